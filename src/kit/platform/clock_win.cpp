// The local time zone on Windows: the local calendar fields read back as if they were UTC.
#include <time.h>

#include "kit/platform/clock.hpp"

namespace kit::platform {

std::chrono::seconds LocalUtcOffset(std::time_t t) {
  std::tm local{};
  if (::localtime_s(&local, &t) != 0) return std::chrono::seconds(0);
  const std::time_t as_utc = ::_mkgmtime(&local);
  if (as_utc == static_cast<std::time_t>(-1)) return std::chrono::seconds(0);
  return std::chrono::seconds(as_utc - t);
}

}  // namespace kit::platform
