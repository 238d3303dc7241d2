#pragma once
// Text that holds a secret (a password, a decrypted payload): its bytes are wiped when it goes or
// moves, the short-string bytes inside the object too (the heap blocks it outgrows are wiped as
// every freed block is). The text counterpart of SecureBytes.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "platform/Memory.h"

namespace quenvar {

class SecureText {
public:
    SecureText() = default;
    /// A copy of `text`.
    explicit SecureText(std::string_view text) { append(text); }
    /// Takes over the buffer of `text` and wipes what the move leaves in it (short texts live
    /// inside the string object itself).
    static SecureText adopt(std::string&& text) {
        SecureText out;
        out.text_ = std::move(text);
        memory::wipe(text);
        return out;
    }

    SecureText(const SecureText& other) : SecureText(other.view()) {}
    SecureText(SecureText&& other) noexcept : text_(std::move(other.text_)) { memory::wipe(other.text_); }
    SecureText& operator=(const SecureText& other) {
        if (this != &other) {
            SecureText copy(other);
            swap(copy);
        }
        return *this;
    }
    SecureText& operator=(SecureText&& other) noexcept {
        if (this != &other) {
            memory::wipe(text_);
            text_ = std::move(other.text_);
            memory::wipe(other.text_);
        }
        return *this;
    }
    ~SecureText() { memory::wipe(text_); }

    void swap(SecureText& other) noexcept { text_.swap(other.text_); }

    std::string_view view() const noexcept { return text_; }
    const char* data() const noexcept { return text_.data(); }
    std::size_t size() const noexcept { return text_.size(); }
    bool empty() const noexcept { return text_.empty(); }

    void append(std::string_view more) { text_.append(more); }
    void push_back(char c) { append(std::string_view(&c, 1)); }
    /// Wipes and empties.
    void clear() noexcept { memory::wipe(text_); }

    friend bool operator==(const SecureText& a, const SecureText& b) noexcept { return a.view() == b.view(); }

private:
    std::string text_;
};

}  // namespace quenvar
