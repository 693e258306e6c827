#pragma once
// A point in time on the monotonic clock, for waits that must end at a fixed moment
// however often poll() is interrupted or woken early.

#include <chrono>

namespace kvlib {

class Deadline {
public:
    using Clock = std::chrono::steady_clock;

    // Negative: no limit.
    explicit Deadline(int timeoutMs)
        : infinite_(timeoutMs < 0), end_(Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs))
    {
    }

    // Milliseconds left, rounded up so a wait never ends before the deadline; -1 without limit.
    int remainingMs() const
    {
        if (infinite_)
            return -1;
        auto left = std::chrono::ceil<std::chrono::milliseconds>(end_ - Clock::now()).count();
        return left > 0 ? static_cast<int>(left) : 0;
    }
    bool expired() const { return !infinite_ && Clock::now() >= end_; }

private:
    bool infinite_;
    Clock::time_point end_;
};

}  // namespace kvlib
