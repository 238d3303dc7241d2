#pragma once
// Generator options from a request body (POST /v1/generate) or tool arguments (generate_password).

#include <string>

#include "json/Json.h"

namespace quenvar::api {

/// A password from the generator's defaults adjusted by the body: `words` (an integer above 0:
/// memorable mode with that many words), `length` (integer), `symbols` and `digits` (Booleans);
/// members of another type and other keys are ignored. Never fails.
std::string generate(const json::Json& body);

}  // namespace quenvar::api
