#pragma once
// A blocking loopback client for tests that talk to the server through real sockets: it writes the
// bytes it is given (in pieces, if asked) and reads whatever comes back until the server closes.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quenvar::testing {

/// One reply as it came off the wire.
struct RawReply {
    bool closedWithoutReply = false;
    std::string raw;
    std::string statusLine;
    int status = 0;
    std::map<std::string, std::string> headers;  // names as written
    std::string body;
};

inline RawReply splitReply(std::string raw) {
    RawReply reply;
    reply.raw = std::move(raw);
    if (reply.raw.empty()) {
        reply.closedWithoutReply = true;
        return reply;
    }
    const std::size_t headEnd = reply.raw.find("\r\n\r\n");
    const std::string head = reply.raw.substr(0, headEnd);
    reply.body = headEnd == std::string::npos ? "" : reply.raw.substr(headEnd + 4);
    std::size_t lineEnd = head.find("\r\n");
    reply.statusLine = head.substr(0, lineEnd);
    if (reply.statusLine.size() >= 12) reply.status = std::stoi(reply.statusLine.substr(9, 3));
    while (lineEnd != std::string::npos) {
        const std::size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        const std::size_t colon = line.find(": ");
        if (colon != std::string::npos) reply.headers[line.substr(0, colon)] = line.substr(colon + 2);
    }
    return reply;
}

class RawConnection {
public:
    explicit RawConnection(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd_ < 0) throw std::runtime_error("socket");
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd_);
            throw std::runtime_error("connect");
        }
    }
    ~RawConnection() {
        if (fd_ >= 0) ::close(fd_);
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    /// Writes all bytes; false when the server has closed the connection.
    bool write(std::string_view bytes) {
        while (!bytes.empty()) {
            ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    /// Ends our side of the stream (the server sees the peer finish).
    void finishSending() { ::shutdown(fd_, SHUT_WR); }

    /// True when the server closed the connection (or reset it) within `timeout`.
    bool closedWithin(std::chrono::milliseconds timeout) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return false;
        char c;
        return ::recv(fd_, &c, 1, MSG_PEEK) <= 0;
    }

    /// Everything the server sends until it closes (or `timeout` passes with nothing new).
    std::string readAll(std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) {
        std::string out;
        char buf[65536];
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) break;
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) break;
            out.append(buf, static_cast<std::size_t>(n));
        }
        return out;
    }

    RawReply reply(std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) {
        return splitReply(readAll(timeout));
    }

private:
    int fd_ = -1;
};

/// Sends the pieces (pausing between them) and returns the reply.
inline RawReply exchange(std::uint16_t port, const std::vector<std::string>& pieces,
                         std::chrono::milliseconds pause = std::chrono::milliseconds(0)) {
    RawConnection c(port);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0 && pause.count() > 0) std::this_thread::sleep_for(pause);
        c.write(pieces[i]);
    }
    return c.reply();
}

/// A request head for 127.0.0.1 with the given extra header lines (each without CR LF).
inline std::string requestText(std::string_view method, std::string_view target,
                               const std::vector<std::string>& headers = {}, std::string_view body = {}) {
    std::string out = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (const auto& h : headers) out += h + "\r\n";
    if (!body.empty()) out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    out += "\r\n";
    out += body;
    return out;
}

}  // namespace quenvar::testing
