#pragma once
// A client waiting for the user to approve its pairing; kept in memory only.

#include <string>

#include "server/APIClient.h"
#include "util/Time.h"
#include "util/Uuid.h"

namespace quenvar {

struct PairRequest {
    /// pending, then approved (carrying the new client's token) or denied.
    struct Status {
        enum class Kind { pending, approved, denied };
        Kind kind = Kind::pending;
        std::string token;  ///< only for approved

        static Status pending() { return {}; }
        static Status approved(std::string token) { return {Kind::approved, std::move(token)}; }
        static Status denied() { return {Kind::denied, {}}; }
        friend bool operator==(const Status&, const Status&) = default;
    };

    Uuid id;
    std::string name;
    APIClient::Kind kind = APIClient::Kind::agent;
    Timestamp createdAt;
    Status status;

    friend bool operator==(const PairRequest&, const PairRequest&) = default;
};

}  // namespace quenvar
