#pragma once
// Masks secrets in a stream that arrives in pieces (a child's output under `qvr run`): everything is
// passed on at once except a tail that is still the beginning of some secret, so a secret split
// across writes is masked like a whole one and memory stays within the longest secret.

#include <string>
#include <string_view>
#include <vector>

namespace quenvar::cli {

class StreamMasker {
public:
    /// Every occurrence of a secret's bytes becomes `replacement`; where several secrets start at
    /// one position the longest wins, and scanning goes on after it. Secrets must not be empty.
    StreamMasker(std::vector<std::string> secrets, std::string_view replacement);

    /// Appends to `out` what can be written now, given the next `piece` of the stream.
    void feed(std::string_view piece, std::string& out);
    /// Appends to `out` what was held back; the stream has ended.
    void finish(std::string& out);

private:
    // Masks `data` into `out` and returns how much of it was decided; with `final` all of it.
    std::size_t scan(std::string_view data, bool final, std::string& out) const;

    std::vector<std::string> secrets_;  // longest first
    std::string replacement_;
    bool starts_[256] = {};
    std::string held_;
};

}  // namespace quenvar::cli
