// Fuzzes the reading and writing of the service's date-times and their display in tables.
//
// Input: two bytes giving the clock's offset from UTC for the display, then the date-time text.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "api/datetime.hpp"
#include "cli/helpers.hpp"
#include "fuzz_support.hpp"
#include "kit/base/clock.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  wd::fuzz::Input in(data, size);
  // Real zones lie within a day of UTC: minutes from -26 h to +26 h.
  const int raw = (in.Byte() << 8) | in.Byte();
  const std::chrono::seconds offset((raw % (2 * 26 * 60 + 1) - 26 * 60) * 60);
  const std::string_view text = in.Rest();

  kit::Result<wd::api::DateTime> parsed = wd::api::DateTime::Parse(text);
  if (parsed.ok()) {
    const std::string written = parsed->ToString();
    // Offsets of a day or more are read (as a tolerant reader does) but have no written form that
    // reads again; every other value writes as text that reads back to the same instant and zone,
    // the fraction cut to milliseconds.
    const int32_t zone = parsed->OffsetSeconds();
    if (zone > -24 * 3600 && zone < 24 * 3600) {
      kit::Result<wd::api::DateTime> again = wd::api::DateTime::Parse(written);
      wd::fuzz::Check(again.ok(), "a written date-time does not read back");
      wd::fuzz::Check(again->UnixSeconds() == parsed->UnixSeconds() && again->OffsetSeconds() == zone &&
                          again->Nanos() == parsed->Nanos() / 1000000 * 1000000,
                      "a written date-time reads back as another instant");
    }
  }
  const kit::FixedClock clock(kit::TimePoint{}, offset);
  (void)wd::cli::HumanizeDate(text, clock);
  return 0;
}
