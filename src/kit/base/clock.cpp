// The machine's clock, local time zone and waiting.
#include "kit/base/clock.hpp"

#include <thread>

#include "kit/platform/clock.hpp"

namespace kit {

TimePoint RealClock::Now() const { return std::chrono::system_clock::now(); }

std::chrono::seconds RealClock::UtcOffset(TimePoint at) const {
  return platform::LocalUtcOffset(std::chrono::system_clock::to_time_t(at));
}

void RealClock::Sleep(std::chrono::milliseconds duration) const {
  if (duration.count() > 0) std::this_thread::sleep_for(duration);
}

}  // namespace kit
