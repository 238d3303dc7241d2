#pragma once
// A fixed-size byte buffer for keys and decrypted secrets: wiped when it goes, never reallocated
// (so no stray copies are left behind by growth), compared in constant time.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <utility>

#include <openssl/crypto.h>

#include "platform/Memory.h"

namespace quenvar {

class SecureBytes {
public:
    SecureBytes() = default;
    /// `size` zero bytes.
    explicit SecureBytes(std::size_t size) : SecureBytes(size, 0) {}
    /// `size` zero bytes followed by `padding` more that can be read but are not part of them (a
    /// parser that reads a little past the end of its text works on the bytes where they lie).
    SecureBytes(std::size_t size, std::size_t padding)
        : data_(size + padding ? new std::uint8_t[size + padding]() : nullptr), size_(size), padding_(padding) {}
    /// A copy of `bytes`.
    explicit SecureBytes(std::span<const std::uint8_t> bytes) : SecureBytes(bytes.size()) {
        if (size_) std::memcpy(data_.get(), bytes.data(), size_);
    }

    SecureBytes(const SecureBytes& other) : SecureBytes(other.span()) {}
    SecureBytes(SecureBytes&& other) noexcept
        : data_(std::move(other.data_)),
          size_(std::exchange(other.size_, 0)),
          padding_(std::exchange(other.padding_, 0)) {}
    SecureBytes& operator=(const SecureBytes& other) {
        if (this != &other) {
            SecureBytes copy(other);
            swap(copy);
        }
        return *this;
    }
    SecureBytes& operator=(SecureBytes&& other) noexcept {
        if (this != &other) {
            wipe();
            data_ = std::move(other.data_);
            size_ = std::exchange(other.size_, 0);
            padding_ = std::exchange(other.padding_, 0);
        }
        return *this;
    }
    ~SecureBytes() { wipe(); }

    void swap(SecureBytes& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(padding_, other.padding_);
    }

    /// Keeps the first `size` bytes (no more than there are); the bytes cut off are zeroed and
    /// join the padding.
    void shrink(std::size_t size) noexcept {
        if (size >= size_) return;
        memory::wipe(data_.get() + size, size_ - size);
        padding_ += size_ - size;
        size_ = size;
    }
    /// How many zero bytes can be read past the end.
    std::size_t padding() const noexcept { return padding_; }

    std::uint8_t* data() noexcept { return data_.get(); }
    const std::uint8_t* data() const noexcept { return data_.get(); }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }

    std::span<std::uint8_t> span() noexcept { return {data_.get(), size_}; }
    std::span<const std::uint8_t> span() const noexcept { return {data_.get(), size_}; }
    /// The bytes viewed as text (for decrypted JSON); valid while this object lives.
    std::string_view view() const noexcept { return {reinterpret_cast<const char*>(data_.get()), size_}; }

    /// Constant-time equality; sizes are not secret.
    friend bool operator==(const SecureBytes& a, const SecureBytes& b) noexcept {
        return a.size_ == b.size_ && (a.size_ == 0 || CRYPTO_memcmp(a.data(), b.data(), a.size_) == 0);
    }

private:
    void wipe() noexcept {
        if (data_) memory::wipe(data_.get(), size_ + padding_);
        data_.reset();
        size_ = 0;
        padding_ = 0;
    }

    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t size_ = 0;
    std::size_t padding_ = 0;
};

}  // namespace quenvar
