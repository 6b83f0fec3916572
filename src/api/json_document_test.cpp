// Tests of the tolerant JSON reader.
#include "api/json_document.hpp"

#include <gtest/gtest.h>

namespace wd::api {
namespace {

constexpr const char* kFffd = "\xEF\xBF\xBD";

TEST(ReplaceInvalidUtf8Test, ReplacesEachByteOutsideAWellFormedSequence) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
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

TEST(ParseJsonDocumentTest, KeepsMemberOrderAndLetsLaterDuplicatesWin) {
  kit::Result<Json> doc = ParseJsonDocument(R"({"b":1,"a":2,"b":3})");
  ASSERT_TRUE(doc.ok());
  EXPECT_EQ(doc->dump(), R"({"b":3,"a":2})");
}

TEST(ParseJsonDocumentTest, RefusesDeepNestingAndSyntaxErrors) {
  std::string deep(2000, '[');
  deep += std::string(2000, ']');
  EXPECT_EQ(ParseJsonDocument(deep).error().Text(), "invalid JSON: document nested too deeply");
  std::string fine(500, '[');
  fine += std::string(500, ']');
  EXPECT_TRUE(ParseJsonDocument(fine).ok());
  EXPECT_EQ(ParseJsonDocument("\t\r\n ").error().Text(), "unexpected end of JSON input");
  EXPECT_EQ(ParseJsonDocument("{]").error().Text().rfind("invalid JSON: parse error at line 1, column 2", 0), 0u);
}

}  // namespace
}  // namespace wd::api
