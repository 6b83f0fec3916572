// Tests of the template engine: message placeholders and help templates.
#include "kit/i18n/template.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace kit::i18n {
namespace {

// FillTemplate trims blanks inside the braces, fills a missing name with "<no value>" and leaves
// text without actions as it is.
TEST(FillTemplateTest, FillsNamedValues) {
  EXPECT_EQ(*FillTemplate("Gateway {{.GatewayID}} is deleted.", {{"GatewayID", "g1"}}), "Gateway g1 is deleted.");
  EXPECT_EQ(*FillTemplate("{{ .A }}-{{.B}}", {{"A", "1"}}), "1-<no value>");
  EXPECT_EQ(*FillTemplate("no actions", {}), "no actions");
  // Only {{.Name}} actions are filled; anything else is refused with the action's text.
  const std::pair<std::string, std::string> bad[] = {
      {"open {{.A", "template: unclosed action"},
      {"{{range .}}", "template: bad action \"range .\""},
      {"{{.}}", "template: bad action \".\""},
      {"{{ .A.B }}", "template: bad action \".A.B\""},
      {"{{.1st}}", "template: bad action \".1st\""},
      {"{{\"x\"}}", "template: bad action \"\"x\"\""},
      {"{{.A}} then {{end}}", "template: bad action \"end\""},
  };
  // Several of these, such as {{range .}} and {{ .A.B }}, parse in a help template. Message mode
  // refuses every action but a single name and quotes the trimmed text.
  for (const auto& [text, error] : bad) {
    SCOPED_TRACE(text);
    Result<std::string> filled = FillTemplate(text, {{"A", "1"}});
    ASSERT_FALSE(filled.ok());
    EXPECT_EQ(filled.error().Text(), error);
  }
}

// A record that holds each kind the engine tells apart: text, a two-item list, an empty list,
// empty text and a nested record.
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
  // These cases trace how dot is rebound. with .Aliases makes the list dot, so range . walks gwd
  // and del. with .None sees an empty list, which is false, so nothing prints between x and y.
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
    // ASSERT stops the whole test at the first failing case and prints the engine's error text.
    ASSERT_TRUE(got.ok()) << got.error().Text();
    EXPECT_EQ(*got, c.want);
  }
}

TEST(RenderTemplateTest, RejectsWhatItCannotRender) {
  struct Case {
    std::string templ;
    std::string error;
  };
  // The unclosed action, unclosed block, unexpected end, unsupported action and bad escape fail
  // while parsing. The missing field, range over text, field of a text and literal opening a block
  // fail during evaluation.
  const Case cases[] = {
      {"{{.Missing}}", "template: can't evaluate field Missing"},
      {"{{if .Name}}open", "template: unclosed {{if .Name}}"},
      {"{{end}}", "template: unexpected {{end}}"},
      {"{{.Name", "template: unclosed action"},
      {"{{join .Aliases \", \"}}", "template: unsupported action join .Aliases \", \""},
      {"{{range .Name}}x{{end}}", "template: range can't iterate over a non-list value"},
      {"{{.Name.Deeper}}", "template: can't evaluate field Deeper"},
      {"{{\"\\q\"}}", "template: unknown escape in \"\\q\""},
      {"{{if \"x\"}}y{{end}}", "template: a literal cannot open a block"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.templ);
    auto got = RenderTemplate(c.templ, Data());
    ASSERT_FALSE(got.ok());
    // Compares the full text, including the "template: " prefix that every engine error carries.
    EXPECT_EQ(got.error().Text(), c.error);
  }
}

}  // namespace
}  // namespace kit::i18n
