#include "text/SecureText.h"

#include <algorithm>

#include <openssl/crypto.h>

namespace quenvar {

void SecureText::wipe(std::string& text) noexcept {
    // Growing to the capacity writes zeros over what lies beyond the size and reallocates nothing.
    text.resize(text.capacity());
    OPENSSL_cleanse(text.data(), text.size());
    text.clear();
}

void SecureText::append(std::string_view more) {
    if (text_.capacity() - text_.size() < more.size()) {
        std::string bigger;
        bigger.reserve(std::max(text_.size() + more.size(), 2 * text_.capacity()));
        bigger.append(text_);
        // Before the wipe: `more` may be a view of this very text.
        bigger.append(more);
        wipe(text_);
        text_.swap(bigger);
        return;
    }
    text_.append(more);
}

}  // namespace quenvar
