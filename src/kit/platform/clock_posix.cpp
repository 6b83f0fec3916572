// The local time zone on POSIX systems.
#include <time.h>

#include "kit/platform/clock.hpp"

namespace kit::platform {

std::chrono::seconds LocalUtcOffset(std::time_t t) {
  std::tm local{};
  if (::localtime_r(&t, &local) == nullptr) return std::chrono::seconds(0);
  return std::chrono::seconds(local.tm_gmtoff);
}

}  // namespace kit::platform
