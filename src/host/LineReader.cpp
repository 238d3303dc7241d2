/*
 * Turns standard input into whole lines, read on a separate thread and posted to the main queue.
 * The thread waits in poll on both standard input and a pipe; stop() writes a byte to that pipe to
 * end the wait, joins the thread and closes both ends. Text not yet ended by a newline is carried
 * over between reads.
 */
#include "LineReader.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>


#include "platform/Memory.h"
#include "platform/Terminal.h"

namespace quenvar::host {
namespace {

// A line longer than this is cut: no command or password comes near it.
constexpr std::size_t kMaxLineBytes = 64 * 1024;

}  // namespace

LineReader::LineReader(MainQueue& main, std::function<void(std::string)> onLine, std::function<void()> onEnd)
    : main_(main), onLine_(std::move(onLine)), onEnd_(std::move(onEnd)) {}

LineReader::~LineReader() { stop(); }

void LineReader::start() {
    // Without the pipe no thread is started, since stop() would have no way to wake it.
    if (::pipe2(wake_, O_CLOEXEC) != 0) return;
    thread_ = std::thread([this] { run(); });
}

void LineReader::stop() {
    if (thread_.joinable()) {
        const char c = 'x';
        while (::write(wake_[1], &c, 1) < 0 && errno == EINTR) {
        }
        thread_.join();
    }
    // Resetting to -1 lets stop() run again, as it does when the destructor follows an explicit
    // call.
    for (int& fd : wake_) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

void LineReader::run() {
    std::string pending;
    char buf[4096];
    for (;;) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents != 0) break;  // stop()
        if (fds[0].revents == 0) continue;
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
            // Input that ends without a newline still delivers its last line, and the end is
            // posted after it. The posted tasks own copies of the callback and the text, so they
            // don't depend on this reader.
            if (!pending.empty()) main_.post([f = onLine_, line = std::move(pending)]() mutable { f(std::move(line)); });
            main_.post(onEnd_);
            return;
        }
        pending.append(buf, static_cast<std::size_t>(n));
        memory::wipe(buf, static_cast<std::size_t>(n));
        std::size_t newline;
        // One read can hold several lines or part of one: "a\r\nb\nc" posts "a" and "b" and leaves
        // "c" pending.
        while ((newline = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, newline);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // A line may be a master password: leave no copy of it behind in the buffers.
            memory::wipe(pending.data(), newline + 1);
            pending.erase(0, newline + 1);
            main_.post([f = onLine_, line = std::move(line)]() mutable { f(std::move(line)); });
        }
        if (pending.size() > kMaxLineBytes) memory::wipe(pending);
    }
    memory::wipe(pending);
}

}  // namespace quenvar::host
