/*
 * Replaces secrets in a byte stream by scanning from left to right and copying out what is already
 * decided. feed keeps the undecided tail in held_ and puts it in front of the next piece, so
 * pieces must arrive in stream order, with finish after the last.
 */
#include "StreamMasker.h"

#include <algorithm>
#include <cstring>

namespace quenvar::cli {

StreamMasker::StreamMasker(std::vector<std::string> secrets, std::string_view replacement)
    : secrets_(std::move(secrets)), replacement_(replacement) {
    std::stable_sort(secrets_.begin(), secrets_.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    // Lets scan pass over a byte that begins no secret without comparing; front() needs every
    // secret to be non-empty.
    for (const std::string& s : secrets_) starts_[static_cast<unsigned char>(s.front())] = true;
}

std::size_t StreamMasker::scan(std::string_view data, bool final, std::string& out) const {
    std::size_t i = 0, copiedFrom = 0;
    while (i < data.size()) {
        if (!starts_[static_cast<unsigned char>(data[i])]) {
            ++i;
            continue;
        }
        const std::size_t available = data.size() - i;
        const std::string* hit = nullptr;
        bool undecided = false;
        // Longest first: a longer secret whose beginning is all there is so far must wait for
        // more bytes before a shorter one that matches here may win.
        for (const std::string& s : secrets_) {
            // With secrets abcd and ab, the data xab stops at index 1: ab may still grow into
            // abcd, so x is written and 1 returned. With `final` set, abcd is passed over and ab
            // is masked.
            if (s.size() > available) {
                if (!final && std::memcmp(data.data() + i, s.data(), available) == 0) {
                    undecided = true;
                    break;
                }
            } else if (std::memcmp(data.data() + i, s.data(), s.size()) == 0) {
                hit = &s;
                break;
            }
        }
        if (undecided) break;
        if (!hit) {
            ++i;
            continue;
        }
        out.append(data.substr(copiedFrom, i - copiedFrom));
        out += replacement_;
        i += hit->size();
        copiedFrom = i;
    }
    // After an undecided stop, i is where the possible secret starts, so its bytes are neither
    // written nor counted.
    out.append(data.substr(copiedFrom, i - copiedFrom));
    return i;
}

void StreamMasker::feed(std::string_view piece, std::string& out) {
    if (held_.empty()) {
        held_.assign(piece.substr(scan(piece, false, out)));
        return;
    }
    held_.append(piece);
    const std::size_t decided = scan(held_, false, out);
    held_.erase(0, decided);
}

void StreamMasker::finish(std::string& out) {
    scan(held_, true, out);
    held_.clear();
}

}  // namespace quenvar::cli
