#include "transfer/Inflate.h"

#include <zlib.h>

#include <algorithm>

#include "transfer/ImportError.h"

namespace quenvar::Importer {
namespace {

// zlib counts in 32-bit uInt; larger buffers are fed in slices of this size.
constexpr std::size_t kSlice = std::size_t{1} << 30;

class Stream {
public:
    explicit Stream(int windowBits) { ok_ = inflateInit2(&z_, windowBits) == Z_OK; }
    ~Stream() {
        if (ok_) inflateEnd(&z_);
    }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    bool ok() const { return ok_; }
    z_stream& z() { return z_; }

private:
    z_stream z_{};
    bool ok_ = false;
};

/// Decodes `in` into `out`, which may grow (in steps, never past `limit`) when `grow` is set.
/// True when the stream ended within `limit` bytes; `out` then holds exactly the output.
bool run(Stream& stream, std::string_view in, std::string& out, std::size_t limit, bool grow) {
    z_stream& z = stream.z();
    std::size_t inUsed = 0;
    std::size_t outUsed = 0;  // bytes of `out` handed to zlib so far
    unsigned char probe = 0;
    bool probing = false;
    z.avail_in = 0;
    z.avail_out = 0;
    for (;;) {
        if (z.avail_in == 0 && inUsed < in.size()) {
            const std::size_t n = std::min(in.size() - inUsed, kSlice);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data() + inUsed));
            z.avail_in = static_cast<uInt>(n);
            inUsed += n;
        }
        if (z.avail_out == 0) {
            if (probing) return false;  // output past the limit
            if (outUsed == out.size() && grow && out.size() < limit) {
                out.resize(std::min(limit, std::max<std::size_t>(out.size() * 2, 4096)));
            }
            if (outUsed < out.size()) {
                const std::size_t n = std::min(out.size() - outUsed, kSlice);
                z.next_out = reinterpret_cast<Bytef*>(out.data() + outUsed);
                z.avail_out = static_cast<uInt>(n);
                outUsed += n;
            } else {
                // One spare byte tells a stream that ends exactly at the limit from a longer one.
                z.next_out = &probe;
                z.avail_out = 1;
                probing = true;
            }
        }
        const int status = inflate(&z, Z_NO_FLUSH);
        if (status == Z_STREAM_END) {
            if (probing && z.avail_out == 0) return false;
            out.resize(probing ? outUsed : outUsed - z.avail_out);
            return true;
        }
        if (status == Z_BUF_ERROR) {
            // No progress: either the input ran out before the stream ended, or zlib wants output.
            if (z.avail_out != 0) return false;
            continue;
        }
        if (status != Z_OK) return false;
    }
}

}  // namespace

void UnpackBudget::spendOnCopies(std::size_t size, std::string_view copies) {
    if (!fits(size)) {
        throw ImportError::tooLarge(std::string(copies) + " pass " + std::to_string(kMaxUnpackedBytesPerImport >> 20) +
                                    " MB");
    }
    spend(size);
}

void requireProportionate(std::size_t addedBytes, std::size_t fileBytes) {
    if (addedBytes <= maxImportAddedBytes(fileBytes)) return;
    throw ImportError::tooLarge("it would add " + std::to_string(addedBytes >> 20) +
                                " MB of attachments and text to the vault, more than " +
                                std::to_string(kMaxImportAddedBytesPerFileByte) + " times its own size");
}

std::optional<std::string> inflateRawExact(std::string_view compressed, std::size_t size) {
    Stream stream(-MAX_WBITS);
    if (!stream.ok()) return std::nullopt;
    std::string out(size, '\0');
    if (!run(stream, compressed, out, size, false) || out.size() != size) return std::nullopt;
    return out;
}

std::optional<std::string> gunzip(std::string_view compressed, std::size_t maxBytes) {
    Stream stream(16 + MAX_WBITS);
    if (!stream.ok()) return std::nullopt;
    std::string out;
    out.resize(std::min(maxBytes, std::max<std::size_t>(compressed.size() * 4, 256)));
    if (!run(stream, compressed, out, maxBytes, true)) return std::nullopt;
    return out;
}

}  // namespace quenvar::Importer
