// Tests of the JSON writer: characters a terminal could act on are written as escapes, the text still
// decodes to the same values, and the style's options each change only what they name.
#include "kit/base/json_text.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

namespace kit {
namespace {

// The styles of the program's documents: the metadata answer (every escape but the short five as
// \u, invalid bytes as \ufffd) and the printed answers and request bodies (JSON's short escapes, a
// truncated sequence replaced once).
constexpr JsonStyle kMetadataLike{.short_escapes = false, .escape_replacement = true};
// Apart from the replacement mode, this style keeps the defaults: short escapes, display escaping
// and the U+FFFD written as bytes.
constexpr JsonStyle kDocumentLike{.replace = JsonStyle::Replace::kEachSubpart};

// The cases avoid backspace, form feed and ill-formed bytes, the only inputs where the two styles
// differ, so one expected text serves both.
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
    for (const JsonStyle& style : {kMetadataLike, kDocumentLike}) {
      std::string appended;
      AppendJsonString(appended, c.value, style);
      EXPECT_EQ(appended, c.json);
      // Parsing the escaped text back must give the original bytes, so no escape loses
      // information.
      EXPECT_EQ(nlohmann::json::parse(appended).get<std::string>(), c.value);
      const nlohmann::json doc = {{"name", c.value}};
      Result<std::string> written = WriteJson(doc, style);
      ASSERT_TRUE(written.ok());
      // The default indent is negative, so the document is compact, with no blank after the colon.
      EXPECT_EQ(*written, "{\"name\":" + c.json + "}");
      EXPECT_EQ(nlohmann::json::parse(*written)["name"].get<std::string>(), c.value);
    }
  }
}

TEST(JsonTextTest, EachOptionChangesOnlyWhatItNames) {
  struct Case {
    const char* name;
    JsonStyle style;
    std::string value;
    std::string json;
  };
  const JsonStyle plain{.escape_for_display = false};
  // A lone continuation byte such as \x9b is a step of length 1, so it gives one U+FFFD under
  // either replacement mode. \xE6\x97 is a step of length 2, so kEachByte gives two and
  // kEachSubpart one. In \xED\xA0\x80 the lead ED takes no A0, so each of the three bytes is its
  // own step and even kEachSubpart gives three.
  const Case cases[] = {
      {"short escapes", JsonStyle{}, "\b\f\x01", R"("\b\f\u0001")"},
      {"no short escapes", JsonStyle{.short_escapes = false}, "\b\f\x01", R"("\u0008\u000c\u0001")"},
      {"display characters kept", plain, "\x7f\xc2\x9b\xe2\x80\xae<", "\"\x7f\xc2\x9b\xe2\x80\xae\\u003c\""},
      {"stray byte", JsonStyle{}, "a\x9b" "b", "\"a\xef\xbf\xbd" "b\""},
      {"stray byte escaped", kMetadataLike, "a\x9b" "b", R"("a\ufffdb")"},
      {"truncated sequence, each byte", JsonStyle{}, "a\xe6\x97" "b", "\"a\xef\xbf\xbd\xef\xbf\xbd" "b\""},
      {"truncated sequence, once", kDocumentLike, "a\xe6\x97" "b", "\"a\xef\xbf\xbd" "b\""},
      {"truncated at the end, once", kDocumentLike, "a\xf0\x9f\x98", "\"a\xef\xbf\xbd\""},
      {"surrogate, each byte either way", kDocumentLike, "\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string appended;
    AppendJsonString(appended, c.value, c.style);
    EXPECT_EQ(appended, c.json);
  }
}

TEST(JsonTextTest, WritesMemberByMemberAsFromADocument) {
  // An ordered_json keeps the keys in source order (b, a, c, d, e), so the streamed calls below
  // can follow the same order and give the same text.
  const nlohmann::ordered_json doc = nlohmann::ordered_json::parse(
      R"({"b": [1, {"y": true, "x": null}], "a": {}, "c": [], "d": -2, "e": 18446744073709551615})");
  JsonWriter streamed(JsonStyle{.indent = 4});
  streamed.BeginObject();
  streamed.Key("b");
  streamed.BeginArray();
  streamed.Integer(1);
  streamed.BeginObject();
  streamed.Key("y");
  streamed.Bool(true);
  streamed.Key("x");
  streamed.Null();
  streamed.EndObject();
  streamed.EndArray();
  streamed.Key("a");
  streamed.BeginObject();
  streamed.EndObject();
  streamed.Key("c");
  streamed.BeginArray();
  streamed.EndArray();
  streamed.Key("d");
  streamed.Integer(-2);
  streamed.Key("e");
  // This is 2^64 - 1, the largest uint64, which only the Unsigned path can write exactly.
  streamed.Unsigned(18446744073709551615u);
  streamed.EndObject();
  const std::string text = streamed.Take();
  EXPECT_EQ(text,
            "{\n"
            "    \"b\": [\n"
            "        1,\n"
            "        {\n"
            "            \"y\": true,\n"
            "            \"x\": null\n"
            "        }\n"
            "    ],\n"
            "    \"a\": {},\n"
            "    \"c\": [],\n"
            "    \"d\": -2,\n"
            "    \"e\": 18446744073709551615\n"
            "}");
  Result<std::string> from_doc = WriteJson(doc, JsonStyle{.indent = 4});
  ASSERT_TRUE(from_doc.ok());
  EXPECT_EQ(*from_doc, text);
  // For this document, the default compact style writes the same text as nlohmann's own dump.
  EXPECT_EQ(*WriteJson(doc, JsonStyle{}), doc.dump());
}

}  // namespace
}  // namespace kit
