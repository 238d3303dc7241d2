#pragma once
// The current time comes from a Clock so that tests can fix it.

#include "util/Time.h"

namespace quenvar {

class Clock {
public:
    virtual ~Clock() = default;
    virtual Timestamp now() const = 0;

    /// The wall clock.
    static Clock& system();
};

/// A clock that stands still until told otherwise.
class FixedClock : public Clock {
public:
    explicit FixedClock(Timestamp t) : t_(t) {}
    Timestamp now() const override { return t_; }
    void set(Timestamp t) { t_ = t; }
    void advance(std::chrono::microseconds d) { t_ += d; }

private:
    Timestamp t_;
};

/// The clock every "current time" of the engine reads (the system clock unless overridden).
Clock& currentClock();
/// Shorthand for currentClock().now().
Timestamp now();

/// Replaces the engine's clock for the lifetime of this object (tests only; not thread-safe).
class ScopedClockOverride {
public:
    explicit ScopedClockOverride(Clock& clock);
    ~ScopedClockOverride();
    ScopedClockOverride(const ScopedClockOverride&) = delete;
    ScopedClockOverride& operator=(const ScopedClockOverride&) = delete;

private:
    Clock* previous_;
};

}  // namespace quenvar
