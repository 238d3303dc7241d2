/*
 * Wraps an asio io_context as a task queue: the work guard keeps run() waiting while nothing is
 * queued, and tasks keep their posting order while a single thread runs the context.
 */
#include "server/MainQueue.h"

#include <asio/post.hpp>

namespace quenvar {

MainQueue::MainQueue() : work_(asio::make_work_guard(io_)) {}

MainQueue::~MainQueue() {
    work_.reset();
}

void MainQueue::post(std::function<void()> task) {
    asio::post(io_, std::move(task));
}

void MainQueue::run() {
    io_.run();
}

void MainQueue::runFor(std::chrono::steady_clock::duration duration) {
    io_.run_for(duration);
}

void MainQueue::stop() {
    io_.stop();
}

void MainQueue::restart() {
    io_.restart();
}

bool MainQueue::isCurrentThread() {
    return io_.get_executor().running_in_this_thread();
}

}  // namespace quenvar
