/*
 * Each factory composes the sentence the user sees, then passes it with a code and the bare detail
 * to the private constructor, which gives the sentence to std::runtime_error for what().
 */
#include "transfer/ImportError.h"

namespace quenvar::Importer {

ImportError::ImportError(Code code, std::string detail, const std::string& message)
    : std::runtime_error(message), code_(code), detail_(std::move(detail)) {}

ImportError ImportError::zip(std::string detail) {
    // Built before the return because detail is moved there: the evaluation order of a call's
    // arguments is not fixed, so composing the message among them could read an emptied text.
    const std::string message = "Could not open archive: " + detail;
    return ImportError(Code::zip, std::move(detail), message);
}

ImportError ImportError::unreadable() { return ImportError(Code::unreadable, {}, "That file could not be read as text."); }

ImportError ImportError::unknownFormat() {
    return ImportError(Code::unknownFormat, {},
                       "This doesn't look like an export from a password manager or browser. Expected a CSV, JSON, "
                       "XML or .1pux file.");
}

ImportError ImportError::tooLarge(std::string detail) {
    const std::string message = "That file is too large to import: " + detail + ".";
    return ImportError(Code::tooLarge, std::move(detail), message);
}

ImportError ImportError::malformed(std::string detail) {
    const std::string message = "That file could not be read: " + detail + ".";
    return ImportError(Code::malformed, std::move(detail), message);
}

}  // namespace quenvar::Importer
