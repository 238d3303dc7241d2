#pragma once
// The refusal thrown by the lookups, edits and item operations: an HTTP status and the user's
// message. The REST router answers it as {"error": message} with that status; the MCP tools
// report the message as a tool error. Known also as Router::APIError and McpEndpoint::APIError.

#include <stdexcept>
#include <string>

namespace quenvar {

class APIError : public std::runtime_error {
public:
    APIError(int status, const std::string& message) : std::runtime_error(message), status_(status) {}
    int status() const noexcept { return status_; }
    std::string message() const { return what(); }

private:
    int status_;
};

}  // namespace quenvar
