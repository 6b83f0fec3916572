// Tests of the UTF-8 decoder: what is well-formed, and how much of what is not one U+FFFD stands for.
#include "kit/base/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kit {
namespace {

// The UTF-8 bytes of U+FFFD.
constexpr const char* kFffd = "\xEF\xBF\xBD";

// Because each ill-formed byte gets its own replacement, the number of kFffd in each expectation
// equals the number of bad bytes.
TEST(ReplaceInvalidUtf8Test, ReplacesEachByteOutsideAWellFormedSequence) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  // C0 is never a lead and AF is a lone continuation byte, so the overlong slash gives two
  // replacements. F4 rejects 90, so all four bytes of the sequence beyond U+10FFFF are replaced.
  // The NUL case is built with an explicit length because a literal would end at the NUL; byte 0
  // is well-formed ASCII and is kept.
  const Case kCases[] = {
      {"ascii", "plain", "plain"},
      {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"lone continuation byte", "a\x80z", std::string("a") + kFffd + "z"},
      {"overlong slash", "\xC0\xAF", std::string(kFffd) + kFffd},
      {"encoded surrogate", "\xED\xA0\x80", std::string(kFffd) + kFffd + kFffd},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", std::string(kFffd) + kFffd + kFffd + kFffd},
      {"truncated at the end", "ok\xE2\x82", std::string("ok") + kFffd + kFffd},
      {"nul kept", std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReplaceInvalidUtf8(c.text), c.expected);
  }
}

// A truncated sequence covers the lead and its fitting continuation bytes (2 or 3 here). A second
// byte outside the lead's range leaves a step of just the lead.
TEST(DecodeUtf8Test, AnIllFormedStepCoversTheLongestStartOfASequence) {
  struct Case {
    const char* name;
    std::string text;
    bool valid;
    std::size_t length;
    char32_t code_point;
  };
  const Case kCases[] = {
      {"ascii", "a", true, 1, U'a'},
      {"two bytes", "\xC3\xA9", true, 2, U'\u00E9'},
      {"three bytes", "\xE2\x80\xAE", true, 3, U'\u202E'},
      {"four bytes", "\xF0\x9F\x98\x80", true, 4, U'\U0001F600'},
      {"truncated three-byte sequence before a letter", "\xE6\x97X", false, 2, 0},
      {"truncated four-byte sequence at the end", "\xF0\x9F\x98", false, 3, 0},
      {"lone continuation byte", "\x80", false, 1, 0},
      {"overlong lead", "\xC0\xAF", false, 1, 0},
      {"surrogate: ED takes no A0", "\xED\xA0\x80", false, 1, 0},
      {"beyond U+10FFFF: F4 takes no 90", "\xF4\x90\x80\x80", false, 1, 0},
      {"F5 is never a lead", "\xF5\x80", false, 1, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Utf8Step step = DecodeUtf8(c.text, 0);
    EXPECT_EQ(step.valid, c.valid);
    EXPECT_EQ(step.length, c.length);
    // The code point is compared only for valid steps; invalid ones leave it 0.
    if (c.valid) {
      EXPECT_EQ(step.code_point, c.code_point);
    }
  }
}

}  // namespace
}  // namespace kit
