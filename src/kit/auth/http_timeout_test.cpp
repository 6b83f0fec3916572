// Tests of the exchange time limit shared by the service client and the token refresh.
#include "kit/auth/http_timeout.hpp"

#include <limits>

#include <gtest/gtest.h>

namespace kit::auth {
namespace {

// Each row feeds one text to ParseDecimal. Both 19-digit extremes parse because the digits are
// gathered as a negative number, so the most negative value never has to pass through its positive
// form. One digit past either end gives nothing, and so do a bare sign, leading or trailing
// blanks, an exponent, a hex prefix and a fraction.
TEST(ParseDecimalTest, AcceptsOnlyASignAndDigitsThatFit) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> value;
  };
  const Case kCases[] = {
      {"30", 30},
      {"+7", 7},
      {"-5", -5},
      {"007", 7},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"abc", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"1e3", std::nullopt},
      {"0x10", std::nullopt},
      {"2.5", std::nullopt},
  };
  // SCOPED_TRACE tags any failure with the text under test, so a failing row can be found in the
  // table.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseDecimal(c.text), c.value);
  }
}

// The overload that takes the configured seconds directly is used, so no plug-in context is
// needed, and a map stands in for the process environment.
TEST(ExchangeTimeoutTest, EnvironmentFirstThenTheConfiguredValue) {
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  struct Case {
    const char* name;
    std::map<std::string, std::string, std::less<>> vars;
    std::int64_t configured;
    milliseconds expected;
  };
  // In the "abc" row NORVCLOUD is non-empty, so HALVANE is never read; the parse fails and 30 is
  // used. In the last row, 9223372036854775807 seconds is above max/1000, so it is clamped to
  // max/1000 seconds, which in milliseconds is max/1000*1000 and not zero.
  const Case kCases[] = {
      {"nothing set uses the configured value", {}, 30, seconds(30)},
      {"a number in the environment wins", {{"NORVCLOUD_HTTP_TIMEOUT", "5"}}, 30, seconds(5)},
      {"NORVCLOUD wins over HALVANE", {{"NORVCLOUD_HTTP_TIMEOUT", "5"}, {"HALVANE_HTTP_TIMEOUT", "9"}}, 30, seconds(5)},
      {"HALVANE when NORVCLOUD is empty", {{"NORVCLOUD_HTTP_TIMEOUT", ""}, {"HALVANE_HTTP_TIMEOUT", "9"}}, 30,
       seconds(9)},
      {"not a number falls back to the configured value", {{"NORVCLOUD_HTTP_TIMEOUT", "abc"}}, 30, seconds(30)},
      {"the first non-empty one decides, even when not a number",
       {{"NORVCLOUD_HTTP_TIMEOUT", "abc"}, {"HALVANE_HTTP_TIMEOUT", "9"}}, 30, seconds(30)},
      {"zero removes the limit", {{"NORVCLOUD_HTTP_TIMEOUT", "0"}}, 30, milliseconds(0)},
      {"negative removes the limit", {{"NORVCLOUD_HTTP_TIMEOUT", "-3"}}, 30, milliseconds(0)},
      {"configured zero is no limit", {}, 0, milliseconds(0)},
      {"configured negative is no limit", {}, -1, milliseconds(0)},
      {"a huge value stays a limit", {{"NORVCLOUD_HTTP_TIMEOUT", "9223372036854775807"}}, 30,
       milliseconds(std::numeric_limits<std::int64_t>::max() / 1000 * 1000)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A fresh environment for each row keeps one row's variables out of the next.
    MapEnvironment env(c.vars);
    EXPECT_EQ(ExchangeTimeout(env, c.configured), c.expected);
  }
}

}  // namespace
}  // namespace kit::auth
