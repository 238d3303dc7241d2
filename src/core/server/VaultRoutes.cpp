// The vault and item routes.

#include "server/LocalServer.h"

namespace quenvar {

HTTPResponse LocalServer::routeVault(const HTTPRequest&, VaultStore&, const APIClient&) {
    throw APIError(404, "No such route");
}

}  // namespace quenvar
