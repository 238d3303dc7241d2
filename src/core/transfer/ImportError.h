#pragma once
// The one error type of imports; what() is the message the user sees.

#include <stdexcept>
#include <string>

namespace quenvar::Importer {

class ImportError : public std::runtime_error {
public:
    /// Cases in declaration order; zip, tooLarge and malformed carry a detail text.
    enum class Code { zip, unreadable, unknownFormat, tooLarge, malformed };

    /// An archive (or a reader's container) could not be opened: "Could not open archive: " + detail.
    static ImportError zip(std::string detail);
    /// A text source whose bytes decode in none of the text encodings.
    static ImportError unreadable();
    /// Nothing here reads the file: detection found no source, or a reader refuses its input.
    static ImportError unknownFormat();
    /// The input passes one of the import limits (ImportLimits.h): "That file is too large to
    /// import: " + detail + ".".
    static ImportError tooLarge(std::string detail);
    /// The file is of its kind but damaged where reading on would lose or garble entries:
    /// "That file could not be read: " + detail + ".".
    static ImportError malformed(std::string detail);

    Code code() const noexcept { return code_; }
    /// The detail text of zip, tooLarge and malformed; empty for the other cases.
    const std::string& detail() const noexcept { return detail_; }

private:
    ImportError(Code code, std::string detail, const std::string& message);

    Code code_;
    std::string detail_;
};

}  // namespace quenvar::Importer
