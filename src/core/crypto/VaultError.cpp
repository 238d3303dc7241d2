/*
 * Named factories build each error through the one private constructor, pairing a code with the
 * user message that what() returns and, for four of the codes, a separate detail text.
 */
#include "crypto/VaultError.h"

#include <utility>

namespace quenvar {

VaultError::VaultError(Code code, std::string detail, const std::string& message)
    : std::runtime_error(message), code_(code), detail_(std::move(detail)) {}

VaultError VaultError::crypto(std::string detail) {
    // Copied before `detail` is moved from: the constructor takes the message by reference, so
    // passing `detail` for both would leave what() reading an emptied string.
    std::string message = detail;
    return VaultError(Code::crypto, std::move(detail), message);
}

VaultError VaultError::badFormat(std::string detail) {
    // badFormat("salt") reads "This is not a Quenvar vault (salt)." in what(), while detail()
    // stays "salt".
    std::string message = "This is not a Quenvar vault (" + detail + ").";
    return VaultError(Code::badFormat, std::move(detail), message);
}

VaultError VaultError::io(std::string detail) {
    std::string message = detail;
    return VaultError(Code::io, std::move(detail), message);
}

VaultError VaultError::invalidArgument(std::string detail) {
    std::string message = detail;
    return VaultError(Code::invalidArgument, std::move(detail), message);
}

VaultError VaultError::wrongPassword() {
    // One message names both secrets because deriveKEK mixes them into a single key, so a failed
    // authentication cannot tell which was wrong.
    return VaultError(Code::wrongPassword, {}, "Wrong master password or Secret Key.");
}

VaultError VaultError::badSecretKey() {
    return VaultError(Code::badSecretKey, {},
                      "That Secret Key is not valid. It looks like QV-XXXX-XXXX-XXXX-XXXX-XXXX-XXXX-XXXX-XXXX.");
}

VaultError VaultError::locked() { return VaultError(Code::locked, {}, "The vault is locked."); }

VaultError VaultError::notFound() { return VaultError(Code::notFound, {}, "Item not found."); }

}  // namespace quenvar
