#pragma once
// The main queue: the one thread on which routing, the registry, the hosting service and the vault
// store run, one task at a time in the order they were posted. The host runs it on its main thread;
// a test runs it wherever it likes.

#include <chrono>
#include <functional>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

namespace quenvar {

class MainQueue {
public:
    MainQueue();
    ~MainQueue();
    MainQueue(const MainQueue&) = delete;
    MainQueue& operator=(const MainQueue&) = delete;

    /// Queues a task; callable from any thread.
    void post(std::function<void()> task);

    /// Runs tasks on the calling thread until stop(); returns at once if already stopped.
    void run();
    /// Runs tasks for at most `duration`, or until stop().
    void runFor(std::chrono::steady_clock::duration duration);
    /// Makes run() return; callable from any thread. Tasks still queued stay queued.
    void stop();
    /// Allows run() again after stop().
    void restart();

    /// True on the thread currently inside run() / runFor().
    bool isCurrentThread();

    /// For timers and descriptors that belong to the main thread.
    asio::io_context& context() { return io_; }

private:
    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> work_;
};

}  // namespace quenvar
