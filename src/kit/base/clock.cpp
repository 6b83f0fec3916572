// The machine's clock, local time zone and waiting.
#include "kit/base/clock.hpp"

#include <ctime>
#include <thread>

namespace kit {

TimePoint RealClock::Now() const { return std::chrono::system_clock::now(); }

std::chrono::seconds RealClock::UtcOffset(TimePoint at) const {
  std::time_t t = std::chrono::system_clock::to_time_t(at);
  std::tm local{};
  if (::localtime_r(&t, &local) == nullptr) return std::chrono::seconds(0);
  return std::chrono::seconds(local.tm_gmtoff);
}

void RealClock::Sleep(std::chrono::milliseconds duration) const {
  if (duration.count() > 0) std::this_thread::sleep_for(duration);
}

}  // namespace kit
