// Tests of the configuration files' JSON text form.
#include "kit/config/json_form.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

namespace kit::config {
namespace {

TEST(JsonFormTest, QuotesStrings) {
  struct Case {
    const char* name;
    std::string in;
    std::string want;
  };
  // In the error cases, once a lead byte is refused, each continuation byte after it is refused on
  // its own, so the number of U+FFFD equals the number of bytes.
  const Case cases[] = {
      {"plain", "abc", R"("abc")"},
      {"html characters", "<a href=\"x\">&</a>", R"("\u003ca href=\"x\"\u003e\u0026\u003c/a\u003e")"},
      {"backslash and controls", "a\\b\n\r\t\b\f\x01\x1f", R"("a\\b\n\r\t\b\f\u0001\u001f")"},
      {"non-ASCII stays UTF-8", "Gr\xC3\xBC\xC3\x9F \xE6\x97\xA5 \xF0\x9F\x98\x80", "\"Gr\xC3\xBC\xC3\x9F \xE6\x97\xA5 \xF0\x9F\x98\x80\""},
      {"stray continuation byte", "a\x80z", "\"a\xEF\xBF\xBDz\""},
      {"truncated sequence at end", "a\xE6\x97", "\"a\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"overlong form", "\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"surrogate half", "\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    AppendJsonString(out, c.in, kFileStyle);
    EXPECT_EQ(out, c.want);
  }
}

TEST(JsonFormTest, WritesNumbersInTheirShortestForm) {
  struct Case {
    const char* json;
    std::string want;
  };
  // parse picks the JSON type, and the type picks the writer branch. Integer text stays exact, and
  // "1.0" is a float that prints as "1". 123456789012345678901234 does not fit 64 bits, so it
  // becomes a double and takes its shortest round-trip form with an exponent.
  const Case cases[] = {
      {"1.0", "1"},
      {"-0.0", "-0"},
      {"0.1", "0.1"},
      {"1e21", "1e+21"},
      {"1e20", "100000000000000000000"},
      {"1e-7", "1e-7"},
      {"0.000001", "0.000001"},
      {"1.5e-10", "1.5e-10"},
      {"12345678901234567890", "12345678901234567890"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"123456789012345678901234", "1.2345678901234569e+23"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    Result<std::string> out = EncodeIndented(nlohmann::json::parse(c.json));
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(*out, c.want);
  }
}

TEST(JsonFormTest, IndentsByTwoSpacesWithoutTrailingLineBreak) {
  // ordered_json keeps the order b, a, c, d. Each level adds two spaces, and the empty containers
  // stay on one line.
  nlohmann::ordered_json value = nlohmann::ordered_json::parse(
      R"({"b": [1, {"y": true, "x": null}], "a": {}, "c": [], "d": "<"})");
  Result<std::string> out = EncodeIndented(value);
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(*out,
            "{\n"
            "  \"b\": [\n"
            "    1,\n"
            "    {\n"
            "      \"y\": true,\n"
            "      \"x\": null\n"
            "    }\n"
            "  ],\n"
            "  \"a\": {},\n"
            "  \"c\": [],\n"
            "  \"d\": \"\\u003c\"\n"
            "}");

  // The sorted flavour orders members by byte: upper case before lower case.
  Result<std::string> sorted = EncodeIndented(nlohmann::json::parse(R"({"b": 1, "B": 2, "a": 3})"));
  ASSERT_TRUE(sorted.ok());
  EXPECT_EQ(*sorted, "{\n  \"B\": 2,\n  \"a\": 3,\n  \"b\": 1\n}");
}

TEST(JsonFormTest, RefusesValuesJSONCannotHold) {
  // An error from a value nested in an object passes up through the recursion and fails the whole
  // encoding.
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
    Result<std::string> out = EncodeIndented(nlohmann::json{{"k", bad}});
    ASSERT_FALSE(out.ok());
  }
  // At the top level, the error text also names which value was refused.
  Result<std::string> nan = EncodeIndented(nlohmann::json(std::nan("")));
  ASSERT_FALSE(nan.ok());
  EXPECT_EQ(nan.error().Text(), "json: unsupported value: NaN");
}

TEST(JsonFormTest, FixedFormNeverHasAnExponent) {
  // 1e21 and 1e-7 would take an exponent in FormatNumber but are written out in full here.
  EXPECT_EQ(FormatFixed(3), "3");
  EXPECT_EQ(FormatFixed(0.25), "0.25");
  EXPECT_EQ(FormatFixed(1e21), "1000000000000000000000");
  EXPECT_EQ(FormatFixed(1e-7), "0.0000001");
}

}  // namespace
}  // namespace kit::config
