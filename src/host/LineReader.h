#pragma once
// Reads standard input on a thread of its own and hands each line to the main queue, so the main
// thread never blocks on the user.

#include <functional>
#include <string>
#include <thread>

#include "server/MainQueue.h"

namespace quenvar::host {

class LineReader {
public:
    /// `onLine` and `onEnd` run on the main queue.
    LineReader(MainQueue& main, std::function<void(std::string)> onLine, std::function<void()> onEnd);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    void start();
    /// Wakes the thread and waits for it.
    void stop();

private:
    void run();

    MainQueue& main_;
    std::function<void(std::string)> onLine_;
    std::function<void()> onEnd_;
    int wake_[2] = {-1, -1};
    std::thread thread_;
};

}  // namespace quenvar::host
