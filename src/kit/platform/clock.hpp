// The local time zone as the system knows it.
#pragma once

#include <chrono>
#include <ctime>

namespace kit::platform {

// The local time zone's offset from UTC at the instant t (east positive); 0 when it cannot be known.
std::chrono::seconds LocalUtcOffset(std::time_t t);

}  // namespace kit::platform
