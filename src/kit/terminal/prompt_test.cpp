// Tests of Prompt::Resolve: prompt texts, conversions, hints and the NoLoop option.
#include "kit/terminal/prompt.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "kit/i18n/i18n.hpp"
#include "kit/terminal/color.hpp"
#include "support/translations.hpp"

namespace kit::terminal {
namespace {

struct Outcome {
  Status status;
  std::string out;
};

// PromptIO{in, out} leaves reader_is_console false, so every answer read is echoed into out after
// the prompt, which is why each expected transcript contains the typed answers; non-empty choices
// make a choices prompt.
Outcome Resolve(const std::string& input, const std::string& message, PromptOptions options, Destination destination,
            std::vector<std::string> choices = {}) {
  std::istringstream in(input);
  std::ostringstream out;
  Prompt prompt = choices.empty() ? NewPrompt(message, std::move(options), PromptIO{in, out})
                                  : NewChoicesPrompt(message, std::move(choices), std::move(options), PromptIO{in, out});
  Status status = prompt.Resolve(destination);
  return {status, out.str()};
}

PromptOptions Required() {
  PromptOptions o;
  o.Required = true;
  return o;
}

PromptOptions NoLoop() {
  PromptOptions o;
  o.NoLoop = true;
  return o;
}

TEST(PromptTest, BoolPromptTextAndHints) {
  ScopedColor color(false);
  struct Case {
    const char* name;
    bool start;
    PromptOptions options;
    std::string input;
    bool expected;
    std::string out;
  };
  // In the required case the empty line gets the value hint, "maybe" gets the yes/no hint, and
  // "YES" is lowered to true; an empty answer is echoed as an empty line.
  const Case cases[] = {
      {"default false", false, {}, "\n", false, "Go? [y/N]> \n"},
      {"default true", true, {}, "\n", true, "Go? [Y/n]> \n"},
      {"required asks again on empty and on nonsense", false, Required(), "\nmaybe\nYES\n", true,
       "Go? [y/n]> \nPlease enter value.\nGo? [y/n]> maybe\nPlease enter 'y', 'n', 'yes' or 'no'.\nGo? [y/n]> YES\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool value = c.start;
    // Passing &value selects the bool* alternative of Destination.
    Outcome run = Resolve(c.input, "Go?", c.options, &value);
    ASSERT_TRUE(run.status.ok()) << run.status.error().Text();
    EXPECT_EQ(value, c.expected);
    EXPECT_EQ(run.out, c.out);
  }
}

TEST(PromptTest, NumbersAndTexts) {
  ScopedColor color(false);
  {
    int count = 5;
    // "99999999999" parses as int64 but exceeds INT_MAX, so it gets the number hint; the empty
    // line then keeps 5.
    Outcome run = Resolve("abc\n99999999999\n\n", "Count", {}, &count);
    ASSERT_TRUE(run.status.ok());
    EXPECT_EQ(count, 5);  // an empty answer keeps the starting value
    EXPECT_EQ(run.out,
              "Count (5)> abc\nPlease enter a valid number.\n"
              "Count (5)> 99999999999\nPlease enter a valid number.\n"
              "Count (5)> \n");
  }
  {
    std::int64_t n = 0;
    // The leading '+' is stripped before parsing.
    Outcome run = Resolve("+42\n", "N", {}, &n);
    ASSERT_TRUE(run.status.ok());
    EXPECT_EQ(n, 42);
  }
  {
    std::uint64_t n = 3;
    // "-1" is refused for an unsigned target, while the largest uint64 value is accepted whole.
    Outcome run = Resolve("-1\n18446744073709551615\n", "N", {}, &n);
    ASSERT_TRUE(run.status.ok());
    EXPECT_EQ(n, 18446744073709551615ULL);
    EXPECT_EQ(run.out, "N (3)> -1\nPlease enter a valid number.\nN (3)> 18446744073709551615\n");
  }
  {
    double ratio = 1.5;
    // The decimal comma fails the end check; "-2.25e1" is -22.5.
    Outcome run = Resolve("1,5\n-2.25e1\n", "Ratio", {}, &ratio);
    ASSERT_TRUE(run.status.ok());
    EXPECT_EQ(ratio, -22.5);
    EXPECT_EQ(run.out, "Ratio (1.5)> 1,5\nPlease enter a valid floating number.\nRatio (1.5)> -2.25e1\n");
  }
  {
    double big = 2000000;
    // 2000000 has decimal exponent 6, so its default is shown in exponent form.
    Outcome run = Resolve("\n", "Big", {}, &big);
    EXPECT_EQ(run.out, "Big (2e+06)> \n");
  }
  {
    std::string name = "gw";
    Outcome run = Resolve("\n", "Name", Required(), &name);
    // Required text prompts show no default; with nothing but an empty line the input runs out.
    ASSERT_FALSE(run.status.ok());
    EXPECT_EQ(run.status.error().Text(), "Could not read from input: EOF");
    EXPECT_EQ(run.out, "Name> \nPlease enter value.\nName> ");
    EXPECT_EQ(name, "gw");
  }
}

TEST(PromptTest, NoLoopReturnsTheFirstError) {
  ScopedColor color(false);
  struct Case {
    const char* name;
    Destination destination;
    std::string input;
    InputProblem problem;
    std::string text;
  };
  bool b = false;
  int i = 0;
  double d = 0;
  std::string s;
  const Case cases[] = {
      {"bool", &b, "maybe\n", InputProblem::kNotBool, "input must be 'y', 'n', 'yes' or 'no'"},
      {"int", &i, "1.5\n", InputProblem::kNotNumber, "input is not a number"},
      {"float", &d, "x\n", InputProblem::kNotFloatNumber, "input is not a floating point number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The appended "1" would be a valid int answer; with NoLoop the prompt returns after the first
    // line, so the int case fails instead of reading it.
    Outcome run = Resolve(c.input + "1\n", "Q", NoLoop(), c.destination);
    ASSERT_FALSE(run.status.ok());
    ASSERT_NE(run.status.error().As<InputError>(), nullptr);
    EXPECT_EQ(run.status.error().As<InputError>()->problem(), c.problem);
    EXPECT_EQ(run.status.error().Text(), c.text);
  }
  PromptOptions required_once = Required();
  required_once.NoLoop = true;
  // With Required and NoLoop together, the empty answer returns kEmpty at once instead of asking
  // again.
  Outcome run = Resolve("\n", "Q", required_once, &s);
  ASSERT_FALSE(run.status.ok());
  EXPECT_EQ(run.status.error().Text(), "input is empty");
}

TEST(PromptTest, ValidateFuncRejectsWithItsOwnText) {
  ScopedColor color(false);
  PromptOptions options;
  options.HideDefault = true;
  options.ValidateFunc = [](const std::string& answer) -> Status {
    if (answer.size() < 3) return Errorf("too short: " + answer);
    return {};
  };
  std::string name;
  // HideDefault leaves the message bare; "ab" is rejected with the validator's own text, then
  // "abc" passes and is stored.
  Outcome run = Resolve("ab\nabc\n", "Name", options, &name);
  ASSERT_TRUE(run.status.ok());
  EXPECT_EQ(name, "abc");
  EXPECT_EQ(run.out, "Name> ab\ntoo short: ab\nName> abc\n");
}

TEST(PromptTest, HintsAreInFailureColour) {
  ScopedColor color(true);
  int n = 0;
  PromptOptions options;
  options.HideDefault = true;
  Outcome run = Resolve("x\n7\n", "N", options, &n);
  ASSERT_TRUE(run.status.ok());
  EXPECT_EQ(n, 7);
  // With colour on, the prompt mark and the hint carry the bytes that PromptColor and FailureColor
  // add.
  const std::string mark = "\x1b[36;1m>\x1b[0m ";
  EXPECT_EQ(run.out, "N" + mark + "x\n\x1b[31;1mPlease enter a valid number.\x1b[0m\nN" + mark + "7\n");
}

TEST(PromptTest, ChoicesPromptText) {
  wd::testing::ScopedFilledT kit;
  ScopedColor color(false);
  struct Case {
    const char* name;
    std::string start;
    PromptOptions options;
    std::string input;
    std::string expected;
    std::string out;
  };
  PromptOptions hide;
  hide.HideDefault = true;
  // "b" is the second entry so the hint is (2); "z" is not a choice so the hint is empty and "1"
  // picks a; "+2" parses as 2; a required empty answer gets the range hint and the whole list is
  // written again.
  const Case cases[] = {
      {"current value numbered", "b", {}, "\n", "b", "Pick\n1. a\n2. b\nEnter a number (2)> \n"},
      {"no current choice", "z", {}, "1\n", "a", "Pick\n1. a\n2. b\nEnter a number ()> 1\n"},
      {"hidden default", "b", hide, "+2\n", "b", "Pick\n1. a\n2. b\nEnter a number> +2\n"},
      {"required", "", Required(), "\n2\n", "b",
       "Pick\n1. a\n2. b\nEnter a number> \nPlease enter a number between 1 to 2.\n"
       "Pick\n1. a\n2. b\nEnter a number> 2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string value = c.start;
    Outcome run = Resolve(c.input, "Pick", c.options, &value, {"a", "b"});
    ASSERT_TRUE(run.status.ok()) << run.status.error().Text();
    EXPECT_EQ(value, c.expected);
    EXPECT_EQ(run.out, c.out);
  }
}

TEST(PromptTest, ChoicesNoLoopErrors) {
  ScopedColor color(false);
  std::string value;
  // "two" is not a number, and "3" is beyond the two choices.
  Outcome not_number = Resolve("two\n", "Pick", NoLoop(), &value, {"a", "b"});
  ASSERT_FALSE(not_number.status.ok());
  EXPECT_EQ(not_number.status.error().Text(), "input is not a number");
  Outcome out_of_range = Resolve("3\n", "Pick", NoLoop(), &value, {"a", "b"});
  ASSERT_FALSE(out_of_range.status.ok());
  EXPECT_EQ(out_of_range.status.error().Text(), "input is out of range");
}

TEST(PromptTest, UnusableDestinationsFailWithoutReading) {
  ScopedColor color(false);
  bool flag = false;
  // A null bool pointer, and a bool destination on a choices prompt, both fail before any output,
  // so out stays empty.
  Outcome nil = Resolve("y\n", "Q", {}, static_cast<bool*>(nullptr));
  ASSERT_FALSE(nil.status.ok());
  EXPECT_EQ(nil.status.error().Text(), "Q (invalid destination: nil)");
  EXPECT_EQ(nil.out, "");

  Outcome wrong = Resolve("1\n", "Q", {}, &flag, {"a"});
  ASSERT_FALSE(wrong.status.ok());
  EXPECT_EQ(wrong.status.error().Text(), "Q (unsupported destination type: *bool)");
  EXPECT_EQ(wrong.out, "");
}

TEST(PromptTest, ReadLine) {
  struct Case {
    const char* name;
    std::string input;
    bool ok;
    std::string line;
  };
  // The CRLF case shows the carriage return trimmed and "next" left unread; "abc" fails even
  // though bytes were read, since no line feed came; bytes that are not valid UTF-8 pass through,
  // as Trim removes only ASCII white space.
  const Case cases[] = {
      {"trims both ends", " \t a b \r\nnext", true, "a b"},
      {"empty line", "\n", true, ""},
      {"end of input", "", false, "EOF"},
      {"no line feed", "abc", false, "EOF"},
      {"invalid UTF-8 kept", "\xff\xfe\n", true, "\xff\xfe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream in(c.input);
    Result<std::string> line = ReadLine(in);
    ASSERT_EQ(line.ok(), c.ok);
    EXPECT_EQ(line.ok() ? *line : line.error().Text(), c.line);
  }
}

}  // namespace
}  // namespace kit::terminal
