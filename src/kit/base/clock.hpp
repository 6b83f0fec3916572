// Wall-clock time, the local time zone and waiting, as an injectable value.
#pragma once

#include <chrono>
#include <vector>

namespace kit {

using TimePoint = std::chrono::system_clock::time_point;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimePoint Now() const = 0;
  // Return the local zone's offset from UTC at the given instant.
  virtual std::chrono::seconds UtcOffset(TimePoint at) const = 0;
  // Let the given time pass before returning.
  virtual void Sleep(std::chrono::milliseconds duration) const = 0;
};

// The machine's clock and time zone.
class RealClock : public Clock {
 public:
  TimePoint Now() const override;
  std::chrono::seconds UtcOffset(TimePoint at) const override;
  void Sleep(std::chrono::milliseconds duration) const override;
};

// A clock that stands still in a zone with a fixed offset; for tests. Sleep returns at once and
// only records each wait asked for.
class FixedClock : public Clock {
 public:
  explicit FixedClock(TimePoint now, std::chrono::seconds offset = std::chrono::seconds(0))
      : now_(now), offset_(offset) {}
  TimePoint Now() const override { return now_; }
  std::chrono::seconds UtcOffset(TimePoint) const override { return offset_; }
  void Sleep(std::chrono::milliseconds duration) const override { sleeps_.push_back(duration); }

  // The waits asked of Sleep, in order.
  const std::vector<std::chrono::milliseconds>& Sleeps() const { return sleeps_; }

 private:
  TimePoint now_;
  std::chrono::seconds offset_;
  mutable std::vector<std::chrono::milliseconds> sleeps_;
};

}  // namespace kit
