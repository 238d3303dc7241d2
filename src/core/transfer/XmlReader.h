#pragma once
// Event-driven XML reading on expat: element starts, character data and element ends go to one
// delegate. Untrusted input: a document that declares any entity (in its DTD) is stopped at that
// declaration, so neither entity expansion ("billion laughs") nor external entities can happen;
// nothing is ever fetched. CDATA sections arrive as ordinary character data.

#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace quenvar::Importer {

/// One attribute of an element start: name and value, valid only during the call.
using XmlAttribute = std::pair<std::string_view, std::string_view>;

/// The value of the attribute `name`, or none.
const std::string_view* findAttribute(std::span<const XmlAttribute> attributes, std::string_view name);

/// The receiver of one document's events, in document order. Texts are UTF-8 and valid only
/// during the call; one run of text may arrive in several calls.
class XmlDelegate {
public:
    virtual ~XmlDelegate() = default;
    virtual void didStartElement(std::string_view name, std::span<const XmlAttribute> attributes) = 0;
    virtual void foundCharacters(std::string_view text) = 0;
    virtual void didEndElement(std::string_view name) = 0;
};

/// How a run ended.
struct XmlOutcome {
    enum class Kind { complete, malformed, entityDeclared };
    Kind kind = Kind::complete;
    /// For malformed: expat's description and the line, "mismatched tag at line 12".
    std::string detail;

    bool ok() const { return kind == Kind::complete; }
};

/// A document refused by the XML layer itself: what() is the user's message.
class XmlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Parses `bytes` (UTF-8, UTF-16 or ISO Latin-1 as the document declares) to the end or to the
/// first fault, handing every event before it to `delegate`. Never throws but what the delegate throws.
XmlOutcome readXml(std::string_view bytes, XmlDelegate& delegate);

}  // namespace quenvar::Importer
