#pragma once
// The one error type of the vault, its cryptography and share files; what() is the user message.

#include <stdexcept>
#include <string>

namespace quenvar {

class VaultError : public std::runtime_error {
public:
    /// Cases in declaration order; crypto, badFormat, io and invalidArgument carry a detail text.
    enum class Code { crypto, badFormat, io, wrongPassword, badSecretKey, locked, notFound, invalidArgument };

    /// A cryptographic operation failed; the message is `detail` itself.
    static VaultError crypto(std::string detail);
    /// The bytes are not a vault (or share file); message "This is not a Quenvar vault (detail)."
    static VaultError badFormat(std::string detail);
    /// A file operation failed or a request cannot be carried out; the message is `detail` itself.
    static VaultError io(std::string detail);
    /// An argument the caller can change is out of range (a round count, a number of days); the
    /// message is `detail` itself. Not an I/O failure: edges answer it as the caller's mistake.
    static VaultError invalidArgument(std::string detail);
    /// Authentication of a sealed box failed: wrong master password, Secret Key or key.
    static VaultError wrongPassword();
    /// A Secret Key text that does not hold 20 bytes of base32.
    static VaultError badSecretKey();
    /// The vault is locked.
    static VaultError locked();
    /// The item (or vault) asked for does not exist.
    static VaultError notFound();

    Code code() const noexcept { return code_; }
    /// The detail text of crypto, badFormat, io and invalidArgument; empty for the other cases.
    const std::string& detail() const noexcept { return detail_; }

private:
    VaultError(Code code, std::string detail, const std::string& message);

    Code code_;
    std::string detail_;
};

}  // namespace quenvar
