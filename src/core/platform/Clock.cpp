/*
 * Supplies the current time through one atomic pointer: null selects the system clock, and a
 * scoped override swaps in another until it is destroyed.
 */
#include "platform/Clock.h"

#include <atomic>

namespace quenvar {
namespace {

class SystemClock final : public Clock {
public:
    Timestamp now() const override { return systemNow(); }
};

std::atomic<Clock*> gOverride{nullptr};

}  // namespace

Clock& Clock::system() {
    static SystemClock clock;
    return clock;
}

Clock& currentClock() {
    Clock* c = gOverride.load(std::memory_order_acquire);
    return c ? *c : Clock::system();
}

Timestamp now() { return currentClock().now(); }

// Keeps the earlier override for the destructor, so nested scopes must end in reverse order.
ScopedClockOverride::ScopedClockOverride(Clock& clock) : previous_(gOverride.exchange(&clock)) {}

ScopedClockOverride::~ScopedClockOverride() { gOverride.store(previous_); }

}  // namespace quenvar
