/*
 * Lets tests talk to a real socket while a handler decides what goes wrong. The constructor opens
 * the listener and starts a thread that accepts a connection, reads the request head, records it,
 * asks the handler for a reply and then waits, hangs up or sends. The waits in that loop are short
 * polls that look at a shared stop flag, so the destructor can end the thread without any client's
 * help. Recorded requests are the only data both sides read and write, under a mutex.
 */
#pragma once
// A tiny blocking HTTP/1.1 server on 127.0.0.1 (port chosen by the system) that stands in for the
// range service: one connection at a time, one request per connection, replies from a handler.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quenvar::testsupport {

class BreachCheckServer {
public:
    struct Request {
        std::string method;
        std::string target;
        /// Header names lower-cased.
        std::map<std::string, std::string> headers;
    };
    struct Reply {
        int status = 200;
        std::string body;
        /// Wait this long before answering (cut short when the client hangs up).
        std::chrono::milliseconds delay{0};
        /// Close the connection without any reply.
        bool hangUp = false;
    };
    using Handler = std::function<Reply(const Request&)>;

    // The handler runs on the server's thread, one call at a time. Whatever it captures by
    // reference must outlive this object.
    explicit BreachCheckServer(Handler handler) : handler_(std::move(handler)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (listener_ < 0) throw std::runtime_error("socket");
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 asks the system for a free port; getsockname below reads back which one it chose.
        addr.sin_port = 0;
        socklen_t len = sizeof addr;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            ::close(listener_);
            throw std::runtime_error("bind/listen");
        }
        port_ = ntohs(addr.sin_port);
        // Started last, when the listener is ready and all members are initialized, since run()
        // uses them at once.
        thread_ = std::thread([this] { run(); });
    }

    ~BreachCheckServer() {
        stop_ = true;
        // The thread still polls the listener until it ends, so the socket is closed only after
        // the join.
        thread_.join();
        ::close(listener_);
    }

    BreachCheckServer(const BreachCheckServer&) = delete;
    BreachCheckServer& operator=(const BreachCheckServer&) = delete;

    std::string baseAddress() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // Returns a copy taken under the lock, so a test can inspect it while the server goes on
    // recording.
    std::vector<Request> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    static const char* reason(int status) {
        switch (status) {
            case 200: return "OK";
            case 404: return "Not Found";
            case 429: return "Too Many Requests";
            case 500: return "Internal Server Error";
            case 503: return "Service Unavailable";
            default: return "Status";
        }
    }

    // True also when the peer has closed, since poll reports that as an event; the following recv
    // then tells the cases apart. False on timeout or error.
    bool waitReadable(int fd, int timeoutMs) {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, timeoutMs) > 0;
    }

    void run() {
        while (!stop_) {
            // Wakes every 20 ms without a client so that the stop flag is seen soon.
            if (!waitReadable(listener_, 20)) continue;
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) continue;
            serve(fd);
            ::close(fd);
        }
    }

    // Every early return leaves the client without a full reply; run() closes the connection in
    // each case.
    void serve(int fd) {
        std::string data;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // The head may arrive in several pieces, so reading goes on until the blank line, for at
        // most five seconds. Anything after the blank line is ignored.
        while (data.find("\r\n\r\n") == std::string::npos) {
            if (stop_ || std::chrono::steady_clock::now() > deadline) return;
            if (!waitReadable(fd, 20)) continue;
            char buf[4096];
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return;
            data.append(buf, static_cast<std::size_t>(n));
        }
        Request req = parse(data.substr(0, data.find("\r\n\r\n")));
        {
            // Recorded before the handler runs, so a client that has its reply finds its request
            // in requests(). The lock is released first, so a slow handler does not block readers.
            std::lock_guard lock(mutex_);
            requests_.push_back(req);
        }
        const Reply reply = handler_(req);
        const auto until = std::chrono::steady_clock::now() + reply.delay;
        while (std::chrono::steady_clock::now() < until) {
            if (stop_) return;
            if (waitReadable(fd, 10)) {
                char c;
                // Peeking returns 0 once the client has closed. Leaving then frees the single
                // thread for the next connection instead of sitting out the delay.
                if (::recv(fd, &c, 1, MSG_PEEK) <= 0) return;  // the client gave up
            }
        }
        if (reply.hangUp) return;
        const std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) +
                                "\r\nContent-Type: text/plain\r\nContent-Length: " +
                                std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n" + reply.body;
        std::size_t sent = 0;
        while (sent < out.size()) {
            // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a vanished
            // client into an error return; otherwise SIGPIPE could end the test process.
            const ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<std::size_t>(n);
        }
    }

    static Request parse(const std::string& head) {
        Request req;
        std::size_t lineEnd = head.find("\r\n");
        const std::string first = head.substr(0, lineEnd);
        // In "GET /range/F3BBB HTTP/1.1" the blanks are at 3 and 16, so the target starts at 4 and
        // is 16 - 3 - 1 = 12 characters long.
        const std::size_t sp1 = first.find(' '), sp2 = first.find(' ', sp1 + 1);
        req.method = first.substr(0, sp1);
        req.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
        while (lineEnd != std::string::npos) {
            const std::size_t start = lineEnd + 2;
            lineEnd = head.find("\r\n", start);
            // The last header has no line break after it, because the caller cut the head off
            // before the blank line.
            const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
            const std::size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::string name = line.substr(0, colon);
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            std::size_t v = colon + 1;
            while (v < line.size() && line[v] == ' ') ++v;
            // A repeated header keeps its last value.
            req.headers[name] = line.substr(v);
        }
        return req;
    }

    Handler handler_;
    int listener_ = -1;
    unsigned short port_ = 0;
    // Set by the destroying thread and read by the server's thread, hence atomic.
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
};

}  // namespace quenvar::testsupport
