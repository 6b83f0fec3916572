// The service's date-time values: an instant together with the zone offset it was written in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kit/base/error.hpp"

namespace wd::api {

class DateTime {
 public:
  // The unset value, the instant 0001-01-01T00:00:00Z.
  DateTime() = default;

  // Return the instant `seconds` after 1970-01-01T00:00:00Z plus `nanos`, shown at `offset_seconds`
  // east of UTC. `nanos` is brought into 0..999999999 by carrying into the seconds.
  static DateTime FromUnix(int64_t seconds, int64_t nanos = 0, int32_t offset_seconds = 0);

  // Read a service timestamp: date "T" time, an optional fraction of any length (after "." or ","),
  // then "Z", a numeric offset "+hh:mm"/"-hh:mm", or nothing (taken as UTC). The empty text reads as
  // 1970-01-01T00:00:00Z. Return the parse error for any other text.
  static kit::Result<DateTime> Parse(std::string_view text);

  int64_t UnixSeconds() const { return seconds_; }
  int32_t Nanos() const { return nanos_; }
  int32_t OffsetSeconds() const { return offset_; }
  bool IsUnset() const { return *this == DateTime(); }

  // Return the fixed form "2006-01-02T15:04:05.000Z07:00": exactly three fraction digits (cut, not
  // rounded) and "Z" whenever the offset is zero, else "+hh:mm"/"-hh:mm".
  std::string ToString() const;

  bool operator==(const DateTime&) const = default;

 private:
  static constexpr int64_t kUnsetSeconds = -62135596800;  // 0001-01-01T00:00:00Z

  int64_t seconds_ = kUnsetSeconds;
  int32_t nanos_ = 0;
  int32_t offset_ = 0;
};

}  // namespace wd::api
