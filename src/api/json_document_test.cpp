// Tests of the tolerant JSON reader.
#include "api/json_document.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace wd::api {
namespace {

// The UTF-8 bytes of U+FFFD, the value expected wherever half a surrogate pair stood.
constexpr const char* kFffd = "\xEF\xBF\xBD";

// Half a surrogate pair written as an escape reads as U+FFFD, like an invalid byte; whole pairs and
// every other escape keep their meaning.
TEST(ParseJsonDocumentTest, ReadsLoneSurrogateEscapesAsReplacementCharacters) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;  // the value of the one text member
  };
  const Case kCases[] = {
      {"lone low half", R"({"t":"a\udc80b"})", std::string("a") + kFffd + "b"},
      {"lone high half before a letter", R"({"t":"\uD83DX"})", std::string(kFffd) + "X"},
      {"high half at the end", R"({"t":"x\ud83d"})", std::string("x") + kFffd},
      {"two high halves", R"({"t":"\ud83d\ud83d\ude00"})", std::string(kFffd) + "\xF0\x9F\x98\x80"},
      {"a whole pair", R"({"t":"\ud83d\ude00"})", "\xF0\x9F\x98\x80"},
      {"an escaped backslash before u is no escape", R"({"t":"\\udc80"})", "\\udc80"},
      {"in a member name too", R"({"t":"ok","\udc80":1})", "ok"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    kit::Result<Json> doc = ParseJsonDocument(c.text);
    ASSERT_TRUE(doc.ok()) << doc.error().Text();
    EXPECT_EQ((*doc)["t"].get<std::string>(), c.expected);
  }
  EXPECT_EQ(ParseJsonDocument(R"({"t":"\udc"})").error().Text().rfind("invalid JSON: parse error", 0), 0u);
}

TEST(ParseJsonDocumentTest, KeepsMemberOrderAndLetsLaterDuplicatesWin) {
  kit::Result<Json> doc = ParseJsonDocument(R"({"b":1,"a":2,"b":3})");
  ASSERT_TRUE(doc.ok());
  // The ordered document keeps "b" in its first position but with the later value 3.
  EXPECT_EQ(doc->dump(), R"({"b":3,"a":2})");
}

TEST(ParseJsonDocumentTest, RefusesDeepNestingAndSyntaxErrors) {
  // 2000 nested arrays go past the depth limit of 1000, while 500 stay within it.
  std::string deep(2000, '[');
  deep += std::string(2000, ']');
  EXPECT_EQ(ParseJsonDocument(deep).error().Text(), "invalid JSON: document nested too deeply");
  std::string fine(500, '[');
  fine += std::string(500, ']');
  EXPECT_TRUE(ParseJsonDocument(fine).ok());
  // Blank text is refused before parsing, with a message of its own.
  EXPECT_EQ(ParseJsonDocument("\t\r\n ").error().Text(), "unexpected end of JSON input");
  // The library's bracketed tag has been removed, so the message begins right after "invalid JSON:
  // ".
  EXPECT_EQ(ParseJsonDocument("{]").error().Text().rfind("invalid JSON: parse error at line 1, column 2", 0), 0u);
}

}  // namespace
}  // namespace wd::api
