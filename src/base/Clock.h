#pragma once
// Wall-clock time behind an interface, so that tests can drive periods of
// seconds to hours without sleeping.

#include <atomic>
#include <chrono>
#include <cstdint>

namespace scribolta {

class Clock {
public:
    using TimePoint = std::chrono::system_clock::time_point;
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;

    std::int64_t unixMillis() const;
    std::int64_t unixSeconds() const;
};

// The real clock, shared by the whole program.
Clock& systemClock();

// A clock that only moves when told; safe to read and move from any thread.
class ManualClock final : public Clock {
public:
    explicit ManualClock(std::int64_t unixMillis = 1'700'000'000'000) : millis_(unixMillis) {}
    TimePoint now() const override;
    void setUnixMillis(std::int64_t ms) { millis_.store(ms); }
    void advance(std::chrono::milliseconds d) { millis_.fetch_add(d.count()); }

private:
    std::atomic<std::int64_t> millis_;
};

}  // namespace scribolta
