#pragma once
// Small KeePass 2 XML documents for the parser and importer tests. Texts are inserted as written
// (no escaping), so a test can put markup where it wants it.

#include <string>
#include <string_view>

namespace quenvar::testing::kdbx {

/// A String element; `valueAttributes` goes into the Value start tag (` Protected="True"`).
inline std::string str(std::string_view key, std::string_view value, std::string_view valueAttributes = "") {
    return "<String><Key>" + std::string(key) + "</Key><Value" + std::string(valueAttributes) + ">" +
           std::string(value) + "</Value></String>";
}

/// An entry attachment referring to shared binary `ref` through the Ref attribute.
inline std::string attachment(std::string_view name, std::string_view ref) {
    return "<Binary><Key>" + std::string(name) + "</Key><Value Ref=\"" + std::string(ref) + "\"/></Binary>";
}

inline std::string entry(std::string_view body) {
    return "<Entry><UUID>AAECAwQFBgcICQoLDA0ODw==</UUID>" + std::string(body) + "</Entry>";
}

/// An entry with a Title string followed by `body`.
inline std::string titled(std::string_view title, std::string_view body = "") {
    return entry(str("Title", title) + std::string(body));
}

inline std::string group(std::string_view name, std::string_view body, std::string_view uuid = "") {
    std::string out = "<Group>";
    if (!uuid.empty()) out += "<UUID>" + std::string(uuid) + "</UUID>";
    return out + "<Name>" + std::string(name) + "</Name>" + std::string(body) + "</Group>";
}

/// A whole document: `meta` inside Meta, `root` inside Root.
inline std::string document(std::string_view root, std::string_view meta = "") {
    return "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n<KeePassFile><Meta>" + std::string(meta) +
           "</Meta><Root>" + std::string(root) + "</Root></KeePassFile>";
}

/// A shared binary of the Meta pool.
inline std::string sharedBinary(std::string_view id, std::string_view base64, bool compressed = false) {
    return "<Binary ID=\"" + std::string(id) + "\"" + (compressed ? " Compressed=\"True\"" : "") + ">" +
           std::string(base64) + "</Binary>";
}

}  // namespace quenvar::testing::kdbx
