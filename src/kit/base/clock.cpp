// The machine's clock and local time zone.
#include "kit/base/clock.hpp"

#include <ctime>

namespace kit {

TimePoint RealClock::Now() const { return std::chrono::system_clock::now(); }

std::chrono::seconds RealClock::UtcOffset(TimePoint at) const {
  std::time_t t = std::chrono::system_clock::to_time_t(at);
  std::tm local{};
  if (::localtime_r(&t, &local) == nullptr) return std::chrono::seconds(0);
  return std::chrono::seconds(local.tm_gmtoff);
}

}  // namespace kit
