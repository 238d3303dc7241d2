#pragma once
// A result that may need slow work first, such as a key derivation that must not hold up the
// server's main queue. Most results are ready at once. A slow one holds the work, which runs
// beside the main queue on copies of what it needs (it touches no store, registry or service),
// and what turns the work's outcome into the result back on the main queue. A caller that does not
// run work beside its thread (tests, in-process callers) takes get(), which does it all in line.

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace quenvar {

template <class T>
class Eventually {
public:
    /// Runs on the main queue once the work is done: gives the result, or throws the error.
    using Finish = std::function<T()>;
    /// Runs beside the main queue; returns what finishes there. Never throws (see slow()).
    using Work = std::function<Finish()>;

    Eventually(T value) : value_(std::move(value)) {}

    /// A result that needs `work` first. An error the work throws is thrown again by its finish,
    /// on the main queue.
    static Eventually slow(std::function<Finish()> work) {
        Eventually e;
        e.work_ = [work = std::move(work)]() -> Finish {
            try {
                return work();
            } catch (...) {
                return [error = std::current_exception()]() -> T { std::rethrow_exception(error); };
            }
        };
        return e;
    }

    bool ready() const { return !work_; }

    /// The result passed through `f` (on the main queue, at once when ready); errors pass by `f`.
    template <class F>
    auto then(F f) && -> Eventually<std::invoke_result_t<F, T>> {
        using R = std::invoke_result_t<F, T>;
        if (ready()) return Eventually<R>(f(std::move(*value_)));
        return Eventually<R>::slow([work = std::move(work_), f = std::move(f)]() -> typename Eventually<R>::Finish {
            return [finish = work(), f]() -> R { return f(finish()); };
        });
    }

    /// An error of the slow part (or of a later then()) made into a result by `f`, on the main
    /// queue. Errors of a ready result were thrown already, where it was made.
    Eventually recover(std::function<T(std::exception_ptr)> f) && {
        if (ready()) return std::move(*this);
        return slow([work = std::move(work_), f = std::move(f)]() -> Finish {
            return [finish = work(), f]() -> T {
                try {
                    return finish();
                } catch (...) {
                    return f(std::current_exception());
                }
            };
        });
    }

    /// The result, any slow part done on the calling thread. Throws the slow part's error.
    T get() && {
        if (ready()) return std::move(*value_);
        return work_()();
    }

    /// The slow part, for the caller to run beside the main queue (only when not ready()).
    Work takeWork() && { return std::move(work_); }

private:
    Eventually() = default;

    std::optional<T> value_;
    Work work_;
};

}  // namespace quenvar
