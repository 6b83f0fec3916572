// Tests of reading and writing the service's date-time texts.
#include "api/datetime.hpp"

#include <gtest/gtest.h>

namespace wd::api {
namespace {

// Each case parses the text and then writes it back, checking that every accepted form ends in the
// fixed three-digit, Z-or-offset form.
TEST(DateTimeTest, ReadsEveryAcceptedFormAndWritesTheFixedForm) {
  struct Case {
    const char* name;
    const char* text;
    const char* written;
  };
  const Case kCases[] = {
      {"zulu without fraction", "2019-12-18T10:20:30Z", "2019-12-18T10:20:30.000Z"},
      {"six digits with offset", "2019-12-18T10:20:30.123456+02:00", "2019-12-18T10:20:30.123+02:00"},
      {"three digits", "2019-12-18T10:20:30.120Z", "2019-12-18T10:20:30.120Z"},
      {"one digit", "2019-12-18T10:20:30.9Z", "2019-12-18T10:20:30.900Z"},
      {"nine digits are cut, not rounded", "2019-12-18T10:20:30.999999999Z", "2019-12-18T10:20:30.999Z"},
      {"more than nine digits", "2019-12-18T10:20:30.12345678901234Z", "2019-12-18T10:20:30.123Z"},
      {"comma before the fraction", "2019-12-18T10:20:30,5Z", "2019-12-18T10:20:30.500Z"},
      {"no zone is UTC", "2019-12-18T10:20:30", "2019-12-18T10:20:30.000Z"},
      {"no zone with fraction", "2019-12-18T10:20:30.25", "2019-12-18T10:20:30.250Z"},
      {"negative offset", "2019-12-18T01:02:03-05:30", "2019-12-18T01:02:03.000-05:30"},
      {"zero offset prints Z", "2019-12-18T10:20:30+00:00", "2019-12-18T10:20:30.000Z"},
      {"one-digit hour", "2019-12-18T9:20:30Z", "2019-12-18T09:20:30.000Z"},
      {"leap day", "2020-02-29T00:00:00Z", "2020-02-29T00:00:00.000Z"},
      {"empty text is the Unix epoch", "", "1970-01-01T00:00:00.000Z"},
      {"earliest year", "0000-01-01T00:00:00Z", "0000-01-01T00:00:00.000Z"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    kit::Result<DateTime> parsed = DateTime::Parse(c.text);
    // ASSERT ends the test on a parse failure, so parsed is never dereferenced while it holds an
    // error.
    ASSERT_TRUE(parsed.ok()) << parsed.error().Text();
    EXPECT_EQ(parsed->ToString(), c.written);
  }
}

TEST(DateTimeTest, KeepsTheInstantAndTheOffset) {
  kit::Result<DateTime> t = DateTime::Parse("2019-12-18T10:20:30.5+02:00");
  ASSERT_TRUE(t.ok());
  // 10:20:30 at +02:00 is 08:20:30 UTC. The defaulted operator== compares seconds, nanos and
  // offset, so the offset must also match.
  EXPECT_EQ(*t, DateTime::FromUnix(1576657230, 500000000, 7200));
  EXPECT_EQ(DateTime::Parse("1970-01-01T00:00:00Z")->UnixSeconds(), 0);
}

TEST(DateTimeTest, UnsetValueIsTheZeroInstant) {
  DateTime unset;
  EXPECT_TRUE(unset.IsUnset());
  EXPECT_EQ(unset.ToString(), "0001-01-01T00:00:00.000Z");
  // The empty text parses to the epoch, which is not the 0001-01-01 unset value.
  EXPECT_FALSE(DateTime::Parse("")->IsUnset());
}

TEST(DateTimeTest, RejectsTextsThatFitNoLayout) {
  // Covers failures of layout (separators, lowercase t and z, an empty fraction, offset forms,
  // field widths, trailing text) and of range (month 13, February 29 in 2019, April 31, hour 24,
  // minute 60, second 60, offset hour 25).
  const char* kBad[] = {
      "yesterday",
      " ",
      "2019-12-18",
      "2019-12-18 10:20:30Z",
      "2019-12-18t10:20:30Z",
      "2019-12-18T10:20:30z",
      "2019-12-18T10:20:30.Z",
      "2019-12-18T10:20:30+0200",
      "2019-12-18T10:20:30+02",
      "2019-12-18T10:20:30Zjunk",
      "2019-13-01T00:00:00Z",
      "2019-02-29T00:00:00Z",
      "2019-04-31T00:00:00Z",
      "2019-12-18T24:00:00Z",
      "2019-12-18T10:60:00Z",
      "2019-12-18T10:20:60Z",
      "2019-12-18T10:20:30+25:00",
      "19-12-18T10:20:30Z",
      "2019-12-18T123:20:30Z",
      "2019-12-18T10:20:30\xff",
  };
  for (const char* text : kBad) {
    SCOPED_TRACE(text);
    kit::Result<DateTime> parsed = DateTime::Parse(text);
    ASSERT_FALSE(parsed.ok());
    // rfind with position 0 returns 0 only when the error text begins with this prefix.
    EXPECT_EQ(parsed.error().Text().rfind("parsing time \"" + std::string(text) + "\": ", 0), 0u)
        << parsed.error().Text();
  }
}

TEST(DateTimeTest, WritesNegativeInstantsAndOffsetsAcrossMidnight) {
  // FromUnix(-1, 999999999) is the last millisecond before the epoch, and floor division carries
  // it back into 1969.
  EXPECT_EQ(DateTime::FromUnix(-1, 999999999).ToString(), "1969-12-31T23:59:59.999Z");
  // An offset of -3600 moves the epoch's wall clock back over midnight into the previous day.
  EXPECT_EQ(DateTime::FromUnix(0, 0, -3600).ToString(), "1969-12-31T23:00:00.000-01:00");
  // Nanos of -1 carries to seconds -1 and nanos 999999999, the same instant as the first line.
  EXPECT_EQ(DateTime::FromUnix(0, -1).ToString(), "1969-12-31T23:59:59.999Z");
}

}  // namespace
}  // namespace wd::api
