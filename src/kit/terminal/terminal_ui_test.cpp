// Tests of the terminal UI's line output and prompt operations over string streams.
#include "kit/terminal/terminal_ui.hpp"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "kit/i18n/i18n.hpp"
#include "kit/terminal/color.hpp"
#include "support/translations.hpp"

namespace kit::terminal {
namespace {

// A kit catalogue with a few texts replaced, so tests see that the kit's texts are translated.
class FrenchKit : public wd::testing::ScopedFilledT {
 public:
  FrenchKit()
      : ScopedFilledT([](std::string_view id, const kit::i18n::TemplateData& data) {
          // std::less<> lets find take the string_view id without building a std::string. An id
          // not in the map is returned as it is, with its placeholders filled from the data, e.g.
          // Count 3 gives "Entrez un nombre de 1 à 3.".
          static const std::map<std::string, std::string, std::less<>> kTexts = {
              {"OK", "D'ACCORD"},
              {"FAILED", "ÉCHEC"},
              {"Could not read from input: ", "Lecture impossible : "},
              {"\nEnter a number", "\nEntrez un nombre"},
              {"Please enter a number between 1 to {{.Count}}.", "Entrez un nombre de 1 à {{.Count}}."},
          };
          auto it = kTexts.find(id);
          return wd::testing::FillPlaceholders(it == kTexts.end() ? id : std::string_view(it->second), data);
        }) {}
};

struct Console {
  // The streams are declared before ui, so they are constructed before the UI binds references to
  // them. The descriptor -1 gives the UI no descriptor for hidden answers.
  explicit Console(std::string input, bool is_console = false) : in(std::move(input)), ui(in, out, err, is_console, -1) {}
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
  TerminalUI ui;
};

TEST(TerminalUITest, SayWritesTextVerbatim) {
  Console c("");
  // Percent signs are not format directives, and an empty text still writes its line feed.
  c.ui.Say("50% done %s %d");
  c.ui.Say("");
  EXPECT_EQ(c.out.str(), "50% done %s %d\n\n");
  EXPECT_EQ(c.err.str(), "");
}

TEST(TerminalUITest, WarnAndOkAreColouredLinesOnOutput) {
  FrenchKit kit;
  ScopedColor color(true);
  Console c("");
  c.ui.Warn("careful 100%");
  c.ui.Ok();
  // Both lines go to the output stream wrapped in colour sequences, and Ok shows FrenchKit's text
  // for "OK".
  EXPECT_EQ(c.out.str(), "\x1b[35;1mcareful 100%\x1b[0m\n\x1b[32;1mD'ACCORD\x1b[0m\n");
  EXPECT_EQ(c.err.str(), "");
}

TEST(TerminalUITest, FailedWritesThreeLinesOnErrorOnly) {
  FrenchKit kit;
  {
    ScopedColor color(false);
    Console c("");
    c.ui.Failed("x");
    // The three lines are the translated FAILED, the text and an empty line, all on the error
    // stream.
    EXPECT_EQ(c.err.str(), "ÉCHEC\nx\n\n");
    EXPECT_EQ(c.out.str(), "");
  }
  {
    ScopedColor color(true);
    Console c("");
    c.ui.Failed("50% off");
    EXPECT_EQ(c.err.str(), "\x1b[31;1mÉCHEC\x1b[0m\n50% off\n\n");
    EXPECT_EQ(c.out.str(), "");
  }
}

// Lines carry outside values: their control characters show as escapes, multi-line texts keep their
// line feeds, and only the colour helpers' own sequences reach the terminal.
TEST(TerminalUITest, LinesAndPromptsShowControlCharactersAsEscapes) {
  ScopedColor color(true);
  Console c("y\x1b[1A\n");
  c.ui.Say("Gateway " + EntityNameColor("gw\x1b[2J") + " is \xe2\x80\xae" "deleted.");
  c.ui.Warn("w\x07");
  c.ui.Failed("Error code: x\nError message: \x1b]52;c;aGk=\x07\x1b[31;1m");
  // "y" followed by an escape sequence is not a valid answer, so Confirm fails. The echoed answer
  // and the question's control character both appear as escapes.
  Result<bool> answer = c.ui.Confirm("Delete gw\xc2\x9b?");
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(c.out.str(),
            "Gateway \x1b[36;1mgw\\u001b[2J\x1b[0m is \\u202edeleted.\n"
            "\x1b[35;1mw\\u0007\x1b[0m\n"
            "Delete gw\\u009b?\x1b[36;1m>\x1b[0m y\\u001b[1A\n");
  // A failure's text carries no colour of the program's, so even the helpers' sequences are escaped.
  EXPECT_EQ(c.err.str(),
            "\x1b[31;1mFAILED\x1b[0m\nError code: x\nError message: \\u001b]52;c;aGk=\\u0007\\u001b[31;1m\n\n");
}

TEST(TerminalUITest, TableAndWriterUseTheOutputStream) {
  ScopedColor color(false);
  Console c("");
  auto table = c.ui.Table({"A", "BB"});
  table->Add({"x", "y"});
  table->Print();
  c.ui.Writer() << "[]\n";
  EXPECT_EQ(c.out.str(), "A   BB   \nx   y   \n[]\n");
  EXPECT_EQ(c.err.str(), "");
}

TEST(TerminalUITest, Confirm) {
  FrenchKit kit;
  ScopedColor color(false);
  struct Case {
    const char* name;
    std::string input;
    bool console;
    bool expected;
    std::string error;  // empty: no error
    std::string out;
    std::string left;  // input not consumed
  };
  // Confirm reads one line and no more, so "rest\n" and "yes\n" stay unread. "maybe" fails without
  // asking again. Input ending before its line feed is reported as EOF. With console input the
  // answer is not echoed, so the output ends at the prompt mark with no line feed.
  const Case cases[] = {
      {"Yes in any case", "Yes\n", false, true, "", "Delete gw1? [y/N]> Yes\n", ""},
      {"y", "y\nrest\n", false, true, "", "Delete gw1? [y/N]> y\n", "rest\n"},
      {"NO trimmed, carriage return dropped", "  NO \r\n", false, false, "", "Delete gw1? [y/N]> NO\n", ""},
      {"n", "n\n", false, false, "", "Delete gw1? [y/N]> n\n", ""},
      {"empty line declines", "\n", false, false, "", "Delete gw1? [y/N]> \n", ""},
      {"maybe is an error and is not asked again", "maybe\nyes\n", false, false,
       "input must be 'y', 'n', 'yes' or 'no'", "Delete gw1? [y/N]> maybe\n", "yes\n"},
      {"closed input", "", false, false, "Lecture impossible : EOF", "Delete gw1? [y/N]> ", ""},
      {"input ends before the line feed", "yes", false, false, "Lecture impossible : EOF", "Delete gw1? [y/N]> ", ""},
      {"console input is not echoed", "yes\n", true, true, "", "Delete gw1? [y/N]> ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Console console(c.input, c.console);
    Result<bool> answer = console.ui.Confirm("Delete gw1? [y/N]");
    if (c.error.empty()) {
      ASSERT_TRUE(answer.ok()) << answer.error().Text();
      EXPECT_EQ(*answer, c.expected);
    } else {
      ASSERT_FALSE(answer.ok());
      EXPECT_EQ(answer.error().Text(), c.error);
    }
    EXPECT_EQ(console.out.str(), c.out);
    EXPECT_EQ(console.err.str(), "");
    // Reads whatever is left on the input to check how much the prompt consumed.
    std::string left(std::istreambuf_iterator<char>(console.in), {});
    EXPECT_EQ(left, c.left);
  }
}

TEST(TerminalUITest, ConfirmRejectionIsTheNotBoolError) {
  Console c("maybe\n");
  Result<bool> answer = c.ui.Confirm("Sure?");
  ASSERT_FALSE(answer.ok());
  const auto* input = answer.error().As<InputError>();
  ASSERT_NE(input, nullptr);
  // The rejection carries InputProblem::kNotBool, which tells it apart from a failed read.
  EXPECT_EQ(input->problem(), InputProblem::kNotBool);
}

TEST(TerminalUITest, ConfirmPromptMarkIsColoured) {
  ScopedColor color(true);
  Console c("y\n");
  ASSERT_TRUE(c.ui.Confirm("Sure?").ok());
  EXPECT_EQ(c.out.str(), "Sure?\x1b[36;1m>\x1b[0m y\n");
}

TEST(TerminalUITest, ConfirmWithDefaultKeepsTheDefaultOnEmptyAnswer) {
  ScopedColor color(false);
  for (bool def : {true, false}) {
    SCOPED_TRACE(def);
    Console c("\n");
    Result<bool> answer = c.ui.ConfirmWithDefault(def, "Go on?");
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(*answer, def);
    // An empty line keeps either default, and the prompt shows no default.
    EXPECT_EQ(c.out.str(), "Go on?> \n");
  }
}

TEST(TerminalUITest, AskTrimsAndEchoesPipedAnswers) {
  ScopedColor color(false);
  Console c("  my gateway \t\n");
  Result<std::string> answer = c.ui.Ask("Name 100%");
  ASSERT_TRUE(answer.ok());
  // The answer is trimmed of surrounding blanks and the tab, and because the input is not a
  // console, the trimmed answer is echoed.
  EXPECT_EQ(*answer, "my gateway");
  EXPECT_EQ(c.out.str(), "Name 100%> my gateway\n");
}

TEST(TerminalUITest, AskForPasswordNeverEchoesTheAnswer) {
  ScopedColor color(false);
  for (bool console : {false, true}) {
    SCOPED_TRACE(console);
    // Without a console descriptor the answer is read normally; either way only a line feed follows.
    Console c("s3cret\n", console);
    Result<std::string> answer = c.ui.AskForPassword("Password");
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(*answer, "s3cret");
    // Whether or not the input is a console, the output gets only the prompt and a line feed.
    EXPECT_EQ(c.out.str(), "Password> \n");
  }
  Console closed("");
  Result<std::string> answer = closed.ui.AskForPassword("Password");
  ASSERT_FALSE(answer.ok());
  // This text is untranslated because no FrenchKit is in scope here, and the prompt and line feed
  // are still written before the failure.
  EXPECT_EQ(answer.error().Text(), "Could not read from input: EOF");
  EXPECT_EQ(closed.out.str(), "Password> \n");
}

TEST(TerminalUITest, SelectOneAsksUntilANumberInRange) {
  FrenchKit kit;
  ScopedColor color(false);
  Console c("x\n5\n2\n");
  Result<int> chosen = c.ui.SelectOne({"dal10", "wdc04", "lon02"}, "Location");
  ASSERT_TRUE(chosen.ok()) << chosen.error().Text();
  EXPECT_EQ(*chosen, 1);
  const std::string prompt = "Location\n1. dal10\n2. wdc04\n3. lon02\nEntrez un nombre> ";
  const std::string hint = "Entrez un nombre de 1 à 3.\n";
  // "x" is not a number and "5" is out of range; each prints the hint and then the whole prompt
  // again. "2" selects index 1.
  EXPECT_EQ(c.out.str(), prompt + "x\n" + hint + prompt + "5\n" + hint + prompt + "2\n");
}

TEST(TerminalUITest, SelectOneWithoutAChoice) {
  FrenchKit kit;
  ScopedColor color(false);
  {
    Console c("\n");
    Result<int> chosen = c.ui.SelectOne({"a", "b"}, "Pick");
    ASSERT_TRUE(chosen.ok());
    // An empty line selects nothing, which gives -1 without an error.
    EXPECT_EQ(*chosen, -1);
  }
  {
    Console c("0\n");
    Result<int> chosen = c.ui.SelectOne({"a", "b"}, "Pick");
    ASSERT_FALSE(chosen.ok());
    // "0" is out of range, so the prompt is repeated, and the closed input then ends it with an
    // EOF error.
    EXPECT_EQ(chosen.error().Text(), "Lecture impossible : EOF");
    EXPECT_EQ(c.out.str(),
              "Pick\n1. a\n2. b\nEntrez un nombre> 0\nEntrez un nombre de 1 à 2.\n"
              "Pick\n1. a\n2. b\nEntrez un nombre> ");
  }
  {
    // Duplicated choices select the first equal entry.
    Console c("2\n");
    Result<int> chosen = c.ui.SelectOne({"a", "a"}, "Pick");
    ASSERT_TRUE(chosen.ok());
    // SelectOne returns the first index whose text equals the selected entry, so the second "a"
    // maps to 0.
    EXPECT_EQ(*chosen, 0);
  }
}

}  // namespace
}  // namespace kit::terminal
