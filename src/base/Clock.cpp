/*
 * Supplies the program's real clock as one static built on first use, and derives Unix
 * milliseconds and seconds from whatever now() a clock returns, so a ManualClock's stored count
 * goes through the same conversions.
 */
#include "base/Clock.h"

namespace scribolta {

namespace {
class SystemClock final : public Clock {
public:
    TimePoint now() const override { return std::chrono::system_clock::now(); }
};
}  // namespace

std::int64_t Clock::unixMillis() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(now().time_since_epoch()).count();
}

std::int64_t Clock::unixSeconds() const {
    // Floor, also before 1970, as Unix seconds are defined.
    auto ms = unixMillis();
    // For -1500 ms, -((1500 + 999) / 1000) gives -2, where plain division would round toward zero
    // to -1.
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

Clock& systemClock() {
    static SystemClock clock;
    return clock;
}

Clock::TimePoint ManualClock::now() const {
    return TimePoint(std::chrono::duration_cast<TimePoint::duration>(std::chrono::milliseconds(millis_.load())));
}

}  // namespace scribolta
