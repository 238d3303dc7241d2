#include "transfer/XmlReader.h"

#include <expat.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

namespace quenvar::Importer {
namespace {

// expat takes lengths as int; larger documents are fed in slices.
constexpr std::size_t kSlice = std::size_t{64} << 20;

struct Run {
    XML_Parser parser = nullptr;
    XmlDelegate* delegate = nullptr;
    std::vector<XmlAttribute> attributes;
    bool entityDeclared = false;
    // expat is C: an exception must not unwind through it. The first one is kept and rethrown.
    std::exception_ptr failure;

    void stop() { XML_StopParser(parser, XML_FALSE); }
};

template <class F>
void guarded(Run& run, F&& f) {
    if (run.failure) return;
    try {
        f();
    } catch (...) {
        run.failure = std::current_exception();
        run.stop();
    }
}

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto& run = *static_cast<Run*>(data);
    guarded(run, [&] {
        run.attributes.clear();
        for (const XML_Char** a = attributes; a[0] != nullptr; a += 2) run.attributes.emplace_back(a[0], a[1]);
        run.delegate->didStartElement(name, run.attributes);
    });
}

void XMLCALL onEnd(void* data, const XML_Char* name) {
    auto& run = *static_cast<Run*>(data);
    guarded(run, [&] { run.delegate->didEndElement(name); });
}

void XMLCALL onCharacters(void* data, const XML_Char* text, int length) {
    auto& run = *static_cast<Run*>(data);
    guarded(run, [&] { run.delegate->foundCharacters(std::string_view(text, static_cast<std::size_t>(length))); });
}

// Any entity declaration, general or parameter, internal or external, ends the run before the
// entity can be referenced: imports never need one, and expanding them is the classic attack.
void XMLCALL onEntityDeclaration(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                 const XML_Char*, const XML_Char*, const XML_Char*) {
    auto& run = *static_cast<Run*>(data);
    run.entityDeclared = true;
    run.stop();
}

struct ParserDeleter {
    void operator()(XML_ParserStruct* p) const { XML_ParserFree(p); }
};

}  // namespace

const std::string_view* findAttribute(std::span<const XmlAttribute> attributes, std::string_view name) {
    const auto it =
        std::find_if(attributes.begin(), attributes.end(), [&](const XmlAttribute& a) { return a.first == name; });
    return it == attributes.end() ? nullptr : &it->second;
}

XmlOutcome readXml(std::string_view bytes, XmlDelegate& delegate) {
    std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(XML_ParserCreate(nullptr));
    if (!parser) throw std::bad_alloc();
    Run run;
    run.parser = parser.get();
    run.delegate = &delegate;
    XML_SetUserData(run.parser, &run);
    XML_SetElementHandler(run.parser, onStart, onEnd);
    XML_SetCharacterDataHandler(run.parser, onCharacters);
    XML_SetEntityDeclHandler(run.parser, onEntityDeclaration);
    // No external entity handler is installed and parameter-entity parsing stays off, so a DTD
    // that points outside the document is never read.
    XML_SetParamEntityParsing(run.parser, XML_PARAM_ENTITY_PARSING_NEVER);

    XmlOutcome outcome;
    std::size_t at = 0;
    do {
        const std::size_t n = std::min(bytes.size() - at, kSlice);
        const bool last = at + n == bytes.size();
        const XML_Status status =
            XML_Parse(run.parser, bytes.data() + at, static_cast<int>(n), last ? XML_TRUE : XML_FALSE);
        at += n;
        if (run.failure) std::rethrow_exception(run.failure);
        if (run.entityDeclared) return {XmlOutcome::Kind::entityDeclared, {}};
        if (status != XML_STATUS_OK) {
            outcome.kind = XmlOutcome::Kind::malformed;
            outcome.detail = std::string(XML_ErrorString(XML_GetErrorCode(run.parser))) + " at line " +
                             std::to_string(XML_GetCurrentLineNumber(run.parser));
            return outcome;
        }
    } while (at < bytes.size());
    return outcome;
}

}  // namespace quenvar::Importer
