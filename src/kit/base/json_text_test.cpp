// Tests of the JSON text writers: characters a terminal could act on are written as escapes, and
// the text still decodes to the same values.
#include "kit/base/json_text.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

namespace kit {
namespace {

TEST(JsonTextTest, ControlCharactersAreWrittenAsEscapes) {
  struct Case {
    const char* name;
    std::string value;
    std::string json;  // the JSON string, quotes included
  };
  const Case cases[] = {
      {"plain", "gw-1", R"("gw-1")"},
      {"OSC 52", "\x1b]52;c;aGk=\x07", R"("\u001b]52;c;aGk=\u0007")"},
      {"DEL", "a\x7f", R"("a\u007f")"},
      {"C1 CSI", "a\xc2\x9b" "2J", R"("a\u009b2J")"},
      {"first and last C1", "\xc2\x80\xc2\x9f", R"("\u0080\u009f")"},
      {"no-break space stays", "\xc2\xa0", "\"\xc2\xa0\""},
      {"right-to-left override", "abc\xe2\x80\xae" "def", R"("abc\u202edef")"},
      {"isolates", "\xe2\x81\xa6x\xe2\x81\xa9", R"("\u2066x\u2069")"},
      {"separators", "\xe2\x80\xa8\xe2\x80\xa9", R"("\u2028\u2029")"},
      {"en dash stays", "\xe2\x80\x93", "\"\xe2\x80\x93\""},
      {"line feed and tab", "a\n\tb", R"("a\n\tb")"},
      {"markup characters", "<&>", R"("\u003c\u0026\u003e")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string appended;
    AppendJsonString(appended, c.value);
    EXPECT_EQ(appended, c.json);
    const nlohmann::json doc = {{"name", c.value}};
    const std::string dumped = DumpJson(doc);
    EXPECT_EQ(dumped, "{\"name\":" + c.json + "}");
    EXPECT_EQ(nlohmann::json::parse(dumped)["name"].get<std::string>(), c.value);
    EXPECT_EQ(nlohmann::json::parse(appended).get<std::string>(), c.value);
  }
}

TEST(JsonTextTest, InvalidUtf8IsReplaced) {
  std::string appended;
  AppendJsonString(appended, "a\x9b" "b");
  EXPECT_EQ(appended, R"("a\ufffdb")");
  EXPECT_EQ(DumpJson(nlohmann::json("a\x9b" "b")), "\"a\xef\xbf\xbd" "b\"");
}

}  // namespace
}  // namespace kit
