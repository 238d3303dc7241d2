/*
 * Runs a small HTTP/1.1 server on its own thread for as long as the object lives. The constructor
 * opens the socket and starts the loop, which passes each accepted connection to serve(); that
 * parses the request, records it and sends what answer() takes from the handler or the script. The
 * script and the recorded requests are shared with the test's thread and guarded by one mutex,
 * while a handler runs without it. Recording comes before replying, so a client that has its reply
 * will find its request in requests().
 */
#pragma once
// A scripted stand-in for the local API on 127.0.0.1 (port chosen by the system): one connection at
// a time, one request per connection, each answered by the next reply of the script (or a handler),
// every request recorded as received.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quenvar::testing {

class StubApi {
public:
    // The target is kept as sent, with its query and percent-encoding, so tests can check the
    // escaping itself.
    struct Request {
        std::string method;
        std::string target;
        /// Header names lower-cased.
        std::map<std::string, std::string> headers;
        std::string body;

        // The name must be given in lower case, as the keys are stored. An absent header and an
        // empty one both return empty text; hasHeader() tells them apart.
        std::string header(const std::string& name) const {
            auto it = headers.find(name);
            return it == headers.end() ? std::string() : it->second;
        }
        bool hasHeader(const std::string& name) const { return headers.count(name) > 0; }
    };
    // An aggregate, so a script entry can stop early: {200, "[]"} leaves hangUp false and adds no
    // headers.
    struct Reply {
        int status = 200;
        std::string body;
        /// Close the connection without any reply.
        bool hangUp = false;
        /// Further header lines ("Location: …").
        std::vector<std::string> headers = {};
    };
    using Handler = std::function<Reply(const Request&)>;

    /// Answers the requests with `script` in order; a request past its end gets 599.
    explicit StubApi(std::vector<Reply> script = {}) : StubApi(Handler{}) {
        // The delegated constructor has already started the thread, hence the lock. No test can
        // send a request too early, because it learns the port only once construction is over.
        std::lock_guard lock(mutex_);
        script_.assign(script.begin(), script.end());
    }

    explicit StubApi(Handler handler) : handler_(std::move(handler)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener_ < 0) throw std::runtime_error("socket");
        // The zeroed address leaves the port at 0, which makes the kernel pick a free one;
        // getsockname() then reads it back into the same struct.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 16) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            ::close(listener_);
            throw std::runtime_error("bind/listen");
        }
        port_ = ntohs(addr.sin_port);
        // Started last, because run() uses the listener at once.
        thread_ = std::thread([this] { run(); });
    }

    ~StubApi() {
        // The order matters: the loop must have ended before the listener is closed, or it could
        // poll a closed or reused descriptor. The join also waits for a connection still being
        // served.
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }

    // The thread holds a pointer to this object, so it must stay where it was built.
    StubApi(const StubApi&) = delete;
    StubApi& operator=(const StubApi&) = delete;

    int port() const { return port_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // Returns a copy made under the lock, so the caller can read it while the server goes on.
    std::vector<Request> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    /// "METHOD target" of every request, in order.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const Request& r : requests()) out.push_back(r.method + " " + r.target);
        return out;
    }

private:
    static const char* reason(int status) {
        switch (status) {
            case 200: return "OK";
            case 201: return "Created";
            case 202: return "Accepted";
            case 204: return "No Content";
            case 401: return "Unauthorized";
            case 403: return "Forbidden";
            case 404: return "Not Found";
            case 409: return "Conflict";
            case 423: return "Locked";
            case 500: return "Internal Server Error";
            default: return "Status";
        }
    }

    // The handler is called on the server thread without the lock, so it may call requests()
    // itself but must guard data it shares with the test.
    Reply answer(const Request& request) {
        if (handler_) return handler_(request);
        std::lock_guard lock(mutex_);
        if (script_.empty()) return {599, "{\"error\":\"unexpected request\"}"};
        Reply r = script_.front();
        script_.pop_front();
        return r;
    }

    void run() {
        while (!stop_) {
            // The wait is cut to 20 ms so that the loop soon notices stop_ when no client
            // connects.
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            serve(fd);
            ::close(fd);
        }
    }

    // Reads with a deadline so that a client that never finishes cannot hang the test.
    bool readSome(int fd, std::string& buffer) {
        // The limit of 10 seconds applies to each wait, not to the whole request. A timeout, an
        // error and a closed connection all return false.
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0) return false;
        char chunk[65536];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buffer.append(chunk, static_cast<std::size_t>(n));
        return true;
    }

    void serve(int fd) {
        std::string buffer;
        std::size_t headEnd;
        // The last read may bring part of the body along; it stays in the buffer after headEnd. A
        // client that leaves before the blank line is not recorded.
        while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
            if (!readSome(fd, buffer)) return;
        }
        Request request;
        const std::string head = buffer.substr(0, headEnd);
        std::size_t lineEnd = head.find("\r\n");
        const std::string first = head.substr(0, lineEnd);
        // For "GET /v1/items HTTP/1.1" the blanks are at 3 and 13, so the target is the 9
        // characters from position 4.
        const std::size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
        request.method = first.substr(0, sp1);
        request.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
        while (lineEnd != std::string::npos) {
            const std::size_t next = head.find("\r\n", lineEnd + 2);
            // lineEnd marks the line break before this header, so the text starts 2 further on.
            // The last header has no break after it, because head stops before the blank line.
            const std::string line = head.substr(lineEnd + 2, next == std::string::npos ? std::string::npos : next - lineEnd - 2);
            lineEnd = next;
            const std::size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::string name = line.substr(0, colon);
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            std::string value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.erase(0, 1);
            request.headers[name] = value;
        }
        std::size_t length = 0;
        if (auto it = request.headers.find("content-length"); it != request.headers.end()) length = std::stoul(it->second);
        // The 4 is the length of the blank-line mark between head and body. Without a
        // Content-Length the body counts as empty.
        while (buffer.size() - headEnd - 4 < length) {
            if (!readSome(fd, buffer)) return;
        }
        request.body = buffer.substr(headEnd + 4, length);
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        const Reply reply = answer(request);
        if (reply.hangUp) return;
        std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) +
                                "\r\nContent-Type: application/json\r\nContent-Length: " +
                                std::to_string(reply.body.size()) + "\r\nConnection: close\r\n";
        for (const std::string& h : reply.headers) out += h + "\r\n";
        out += "\r\n" + reply.body;
        std::size_t sent = 0;
        while (sent < out.size()) {
            // send() may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client
            // that has gone away into an error return instead of a SIGPIPE that would end the test
            // process.
            const ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<std::size_t>(n);
        }
    }

    Handler handler_;
    std::deque<Reply> script_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    // Mutable so that the const requests() can lock it.
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
};

}  // namespace quenvar::testing
