#pragma once
// One request as read off a loopback connection.

#include <map>
#include <string>

namespace quenvar {

/// The parsed request: method exactly as sent, path not percent-decoded, query decoded, header
/// names lower-cased, body exactly Content-Length bytes.
struct HTTPRequest {
    std::string method;
    std::string path;
    std::map<std::string, std::string> query;
    std::map<std::string, std::string> headers;
    std::string body;

    /// The value of a header (name in lower case), or none.
    const std::string* header(const std::string& lowerName) const {
        auto it = headers.find(lowerName);
        return it == headers.end() ? nullptr : &it->second;
    }

    friend bool operator==(const HTTPRequest&, const HTTPRequest&) = default;
};

}  // namespace quenvar
