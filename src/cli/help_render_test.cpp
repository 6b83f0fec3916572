// Tests of the help template engine and the column aligner.
#include "cli/help_render.hpp"

#include <gtest/gtest.h>

namespace wd::cli {
namespace {

TemplateValue Data() {
  TemplateValue data = TemplateValue::Record();
  data.Set("Name", TemplateValue::Text("gateway-delete"))
      .Set("Aliases", TemplateValue::List({TemplateValue::Text("gwd"), TemplateValue::Text("del")}))
      .Set("None", TemplateValue::List({}))
      .Set("Empty", TemplateValue::Text(""))
      .Set("Inner", TemplateValue::Record().Set("Leaf", TemplateValue::Text("leaf")));
  return data;
}

TEST(RenderTemplateTest, SupportedConstructs) {
  struct Case {
    std::string name;
    std::string templ;
    std::string want;
  };
  const Case cases[] = {
      {"plain text", "no actions\n", "no actions\n"},
      {"field", "[{{.Name}}]", "[gateway-delete]"},
      {"nested field", "{{.Inner.Leaf}}", "leaf"},
      {"blanks inside braces", "{{ .Name }}", "gateway-delete"},
      {"string literal with escapes", "a{{\"\\t\"}}b{{\"\\n\"}}", "a\tb\n"},
      {"with and range over aliases", "{{.Name}}{{with .Aliases}}{{range .}}, {{.}}{{end}}{{end}}",
       "gateway-delete, gwd, del"},
      {"with skips an empty list", "x{{with .None}}{{range .}}, {{.}}{{end}}{{end}}y", "xy"},
      {"if on empty text", "{{if .Empty}}yes{{else}}no{{end}}", "no"},
      {"if on a record", "{{if .Inner}}yes{{end}}", "yes"},
      {"range else", "{{range .None}}item{{else}}none{{end}}", "none"},
      {"with rebinds dot", "{{with .Inner}}{{.Leaf}}{{end}}", "leaf"},
      {"dot of a list", "{{.Aliases}}", "[gwd del]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = RenderTemplate(c.templ, Data());
    ASSERT_TRUE(got.ok()) << got.error().Text();
    EXPECT_EQ(*got, c.want);
  }
}

TEST(RenderTemplateTest, RejectsWhatItCannotRender) {
  const std::string bad[] = {"{{.Missing}}", "{{if .Name}}open", "{{end}}", "{{.Name", "{{join .Aliases \", \"}}",
                             "{{range .Name}}x{{end}}", "{{.Name.Deeper}}", "{{\"\\q\"}}"};
  for (const std::string& templ : bad) {
    SCOPED_TRACE(templ);
    EXPECT_FALSE(RenderTemplate(templ, Data()).ok());
  }
}

TEST(AlignColumnsTest, ElasticTabStops) {
  struct Case {
    std::string name;
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"one cell padded by two", "a\tb\n", "a  b\n"},
      {"column width from the widest cell", "aaa\tb\nc\td\n", "aaa  b\nc    d\n"},
      {"a line without tabs ends the column", "a\tb\nxyz\nccc\td\n", "a  b\nxyz\nccc  d\n"},
      {"second column only where lines have it", "a\tb\tc\naaaa\tbb\n", "a     b  c\naaaa  bb\n"},
      {"last cell is not aligned", "x\tlong last cell\nyy\tz\n", "x   long last cell\nyy  z\n"},
      {"no final line feed", "a\tb", "a  b"},
      {"empty cell", "\tx\n", "  x\n"},
      {"code points, not bytes", "\xc3\xa9\tx\nab\ty\n", "\xc3\xa9   x\nab  y\n"},
      {"text without tabs unchanged", "NAME:\n   x - y\n\n", "NAME:\n   x - y\n\n"},
      {"empty text", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AlignColumns(c.in), c.want);
  }
}

TEST(AlignColumnsTest, TabPaddingRoundsToTabStops) {
  AlignOptions options;
  options.pad_char = '\t';
  options.padding = 1;
  EXPECT_EQ(AlignColumns("ab\tx\nabcdefgh\ty\n", options), "ab\t\tx\nabcdefgh\ty\n");
}

}  // namespace
}  // namespace wd::cli
