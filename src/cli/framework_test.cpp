// Tests of the command-line framework: flag reading in any position, lookup, help, version.
#include "cli/framework.hpp"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "cli/usage_errors.hpp"
#include "support/cli_fakes.hpp"

namespace wd::cli {
namespace {

using FlagPtr = std::shared_ptr<const FlagDef>;

// Builds a shared value flag whose usage text is "u"; the name string may list several names, as
// in "force, f", which the parser, the Context lookups and RenderFlag all treat as one flag.
FlagPtr Value(std::string name) { return std::make_shared<const FlagDef>(FlagDef{std::move(name), FlagKind::kValue, "u"}); }
// Same as Value but for a boolean flag: given without "=", it reads as "true" and takes no
// following word.
FlagPtr Bool(std::string name) { return std::make_shared<const FlagDef>(FlagDef{std::move(name), FlagKind::kBool, "u"}); }

// What a command line parses to: positional words, and name=value for every flag given.
struct Parsed {
  // Positional words in the order the parser leaves them. After reordering, this need not be the
  // order typed.
  std::vector<std::string> args;
  // Flag values keyed by each flag's first name; flags not given are absent rather than mapped to
  // an empty string.
  std::map<std::string, std::string> set;
  bool operator==(const Parsed&) const = default;
};

// Runs ParseFlags and folds its per-flag optional values into a Parsed; those values line up index
// for index with `flags`. A parse error passes through unchanged.
kit::Result<Parsed> Parse(const std::vector<FlagPtr>& flags, const std::vector<std::string>& words) {
  ASSIGN_OR_RETURN(const auto parsed, ParseFlags(flags, words));
  Parsed out;
  out.args = parsed.args;
  for (size_t i = 0; i < flags.size(); ++i) {
    // Keyed by Names().front(), so Bool("force, f") given as "-f" lands under "force".
    if (parsed.values[i]) out.set[flags[i]->Names().front()] = *parsed.values[i];
  }
  return out;
}

// Flags are read wherever they stand among the positional words, with or without "=", and with one
// or two hyphens.
TEST(ParseFlagsTest, FlagsBeforeOrAfterPositionalWords) {
  const std::vector<FlagPtr> del = {Bool("force, f"), Bool("help, h")};
  const std::vector<FlagPtr> update = {Value("name"), Value("status"), Value("output")};
  const std::vector<FlagPtr> create = {Value("bgp-asn"), Bool("global"), Value("type")};
  struct Case {
    std::string name;
    const std::vector<FlagPtr>* flags;
    std::vector<std::string> words;
    Parsed want;
  };
  // The second-to-last case shows the reordering: in {"gw", "-f", "vc"} the boolean "-f" moves to
  // the front together with "vc", so the positional words come out as "vc", "gw". In the last
  // case, "--" right after a value flag is taken as its value rather than ending the flags.
  const Case cases[] = {
      {"boolean before the id", &del, {"-f", "g1"}, {{"g1"}, {{"force", "true"}}}},
      {"boolean after the id", &del, {"g1", "-f"}, {{"g1"}, {{"force", "true"}}}},
      {"long boolean with a value", &del, {"g1", "--force=false"}, {{"g1"}, {{"force", "false"}}}},
      {"no flags", &del, {"g1", "g2"}, {{"g1", "g2"}, {}}},
      {"values after the ids", &update, {"gw", "vc", "--name", "n", "--status", "attached"},
       {{"gw", "vc"}, {{"name", "n"}, {"status", "attached"}}}},
      {"values before the ids", &update, {"--name", "n", "gw", "vc"}, {{"gw", "vc"}, {{"name", "n"}}}},
      {"value between the ids, with =", &update, {"gw", "--name=n", "vc"}, {{"gw", "vc"}, {{"name", "n"}}}},
      {"one hyphen for a long name", &update, {"gw", "-output", "json"}, {{"gw"}, {{"output", "json"}}}},
      {"empty value counts as given", &update, {"gw", "--name="}, {{"gw"}, {{"name", ""}}}},
      {"the last of a repeated flag wins", &update, {"--name", "a", "--name", "b"}, {{}, {{"name", "b"}}}},
      {"a value may start with a hyphen", &update, {"--name", "-x"}, {{}, {{"name", "-x"}}}},
      {"double hyphen ends flags", &update, {"gw", "--", "--name", "n"}, {{"gw", "--name", "n"}, {}}},
      {"lone hyphen is positional", &update, {"-", "gw"}, {{"-", "gw"}, {}}},
      {"boolean leaves the next word in place", &create, {"--global", "myname", "--bgp-asn", "5"},
       {{"myname"}, {{"global", "true"}, {"bgp-asn", "5"}}}},
      {"boolean before a positional word carries it along", &del, {"gw", "-f", "vc"},
       {{"vc", "gw"}, {{"force", "true"}}}},
      {"a value flag takes a word after --", &update, {"--name", "--", "gw"}, {{"gw"}, {{"name", "--"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = Parse(*c.flags, c.words);
    ASSERT_TRUE(got.ok()) << got.error().Text();
    EXPECT_EQ(got->args, c.want.args);
    EXPECT_EQ(got->set, c.want.set);
  }
}

// Errors name the flag with one hyphen whatever was typed, so "--bogus" reports "-bogus", and
// "-x=1" reports only the part before "=". "--help" is an error of its own here because no help
// flag is declared, and three hyphens or an empty name are syntax errors.
TEST(ParseFlagsTest, ErrorTextsOfTheParser) {
  const std::vector<FlagPtr> flags = {Bool("force, f"), Value("output")};
  struct Case {
    std::vector<std::string> words;
    std::string want;
  };
  const Case cases[] = {
      {{"g1", "--bogus"}, "flag provided but not defined: -bogus"},
      {{"-x=1"}, "flag provided but not defined: -x"},
      {{"--output"}, "flag needs an argument: -output"},
      {{"-f", "--output"}, "flag needs an argument: -output"},
      {{"-f=maybe"}, "invalid boolean value \"maybe\" for -f: parse error"},
      {{"---x"}, "bad flag syntax: ---x"},
      {{"-=x"}, "bad flag syntax: -=x"},
      {{"--help"}, "flag: help requested"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    auto got = Parse(flags, c.words);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().Text(), c.want);
  }
}

// Flag words (with the word after them, unless that one starts with "-" or the flag has "=") move
// in front of the positional words before parsing; "--" and what follows stay where they are.
TEST(ParseFlagsTest, FlagWordsMoveInFrontOfThePositionalWords) {
  const std::vector<FlagPtr> flags = {Value("output"), Bool("force, f")};
  struct Case {
    std::string name;
    std::vector<std::string> words;
    std::vector<std::string> reordered;
    Parsed want;
  };
  // In "value flag last after two words", {"g1", "g2", "-output"} becomes {"-output", "g1", "g2"},
  // so "-output" takes "g1" and only "g2" stays positional. A flag word followed by a word
  // starting with "-" moves alone, but that word is itself a flag word and moves right behind it,
  // which is how "--output" ends up with "-f" as its value.
  const Case cases[] = {
      {"value flag last takes the positional word", {"g1", "--output"}, {"--output", "g1"}, {{}, {{"output", "g1"}}}},
      {"value flag last after two words", {"g1", "g2", "-output"}, {"-output", "g1", "g2"},
       {{"g2"}, {{"output", "g1"}}}},
      {"boolean flag last", {"g1", "-f"}, {"-f", "g1"}, {{"g1"}, {{"force", "true"}}}},
      {"boolean flag carries the next word", {"g1", "--force", "g2"}, {"--force", "g2", "g1"},
       {{"g2", "g1"}, {{"force", "true"}}}},
      {"double hyphen before the flag", {"g1", "--", "--output"}, {"g1", "--", "--output"},
       {{"g1", "--output"}, {}}},
      {"double hyphen after the flag", {"g1", "--output", "--", "x"}, {"--output", "g1", "--", "x"},
       {{"x"}, {{"output", "g1"}}}},
      {"= form takes nothing more", {"g1", "--output=json", "g2"}, {"--output=json", "g1", "g2"},
       {{"g1", "g2"}, {{"output", "json"}}}},
      {"empty = form last", {"g1", "--output="}, {"--output=", "g1"}, {{"g1"}, {{"output", ""}}}},
      {"boolean = form last", {"g1", "-f=false"}, {"-f=false", "g1"}, {{"g1"}, {{"force", "false"}}}},
      {"a hyphen word is not carried as a value", {"g1", "--output", "-f"}, {"--output", "-f", "g1"},
       {{"g1"}, {{"output", "-f"}}}},
      {"a lone hyphen stays positional", {"-", "--output", "json"}, {"--output", "json", "-"},
       {{"-"}, {{"output", "json"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case checks both the reordering and the parse of the original words, so a change to
    // ReorderFlagWords shows in both.
    EXPECT_EQ(ReorderFlagWords(c.words), c.reordered);
    auto got = Parse(flags, c.words);
    ASSERT_TRUE(got.ok()) << got.error().Text();
    EXPECT_EQ(got->args, c.want.args);
    EXPECT_EQ(got->set, c.want.set);
  }
}

// With FlagPlacement::kLeading, parsing ends at the first positional word. "gwd" and everything
// after it, including the undeclared "-f" and the "--", come back untouched as args and raise no
// error.
TEST(ParseFlagsTest, LeadingPlacementStopsAtTheFirstPositionalWord) {
  const std::vector<FlagPtr> flags = {Bool("version, v")};
  auto parsed = ParseFlags(flags, {"-v", "gwd", "-f", "--", "x"}, FlagPlacement::kLeading);
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed->values, (std::vector<std::optional<std::string>>{"true"}));
  EXPECT_EQ(parsed->args, (std::vector<std::string>{"gwd", "-f", "--", "x"}));
}

// Context finds a flag by any of its names. An undeclared name reads as not set, false and ""
// rather than failing.
TEST(ContextTest, FlagsAreFoundByAnyName) {
  App app(std::cout, std::cerr);
  const std::vector<FlagPtr> flags = {Bool("force, f"), Value("output"), Value("global")};
  // Here "--global" is a value flag, so it takes "TRUE" and leaves "g1" as the only positional
  // word.
  auto parsed = ParseFlags(flags, {"-f", "--global", "TRUE", "g1"});
  ASSERT_TRUE(parsed.ok());
  const Context c(app, nullptr, flags, parsed->values, parsed->args);
  EXPECT_TRUE(c.IsSet("force"));
  EXPECT_TRUE(c.IsSet("f"));
  EXPECT_TRUE(c.Bool("force"));
  EXPECT_EQ(c.String("f"), "true");
  EXPECT_FALSE(c.IsSet("output"));
  EXPECT_EQ(c.String("output"), "");
  EXPECT_FALSE(c.IsSet("undeclared"));
  EXPECT_FALSE(c.Bool("undeclared"));
  EXPECT_TRUE(c.Bool("global"));  // a value flag read as a boolean
  EXPECT_EQ(c.Args(), std::vector<std::string>{"g1"});
}

// Bool on a value flag accepts only the spellings true, t, 1, TRUE, T and True. Every other text,
// including "yes", mixed case and the empty string, reads as false.
TEST(ContextTest, ValueFlagReadAsBoolean) {
  App app(std::cout, std::cerr);
  const std::vector<FlagPtr> flags = {Value("global")};
  for (const auto& [value, want] : std::vector<std::pair<std::string, bool>>{
           {"true", true}, {"t", true}, {"1", true}, {"TRUE", true}, {"T", true}, {"True", true},
           {"false", false}, {"yes", false}, {"", false}, {"tRuE", false}}) {
    SCOPED_TRACE(value);
    // Context takes the values directly, one per flag in the same order, without any parsing.
    const Context c(app, nullptr, flags, {value}, {});
    EXPECT_EQ(c.Bool("global"), want);
  }
}

// A name longer than one character gets "--" and a single character gets "-". A value flag puts "
// value" after each of its names, and a tab separates the names from the usage text.
TEST(RenderFlagTest, NamesHyphensAndPlaceholder) {
  EXPECT_EQ(RenderFlag(FlagDef{"output", FlagKind::kValue, "Specify"}), "--output value\tSpecify");
  EXPECT_EQ(RenderFlag(FlagDef{"force, f", FlagKind::kBool, "Force"}), "--force, -f\tForce");
  EXPECT_EQ(RenderFlag(FlagDef{"i", FlagKind::kValue, "Input"}), "-i value\tInput");
  EXPECT_EQ(RenderFlag(FlagDef{"name, n", FlagKind::kValue, "Name"}), "--name value, -n value\tName");
}

// An application over two test commands, with the catalogue's templates and no host name filled.
class AppTest : public ::testing::Test {
 protected:
  // Leaves the "${COMMAND_NAME}" placeholder unfilled in the name and usage, so the expected texts
  // below show it verbatim.
  AppTest() : app_(out_, err_) {
    app_.name = "${COMMAND_NAME} wd";
    app_.usage = "Manage";
    app_.version = "0.1.3";
    app_.command_help_template = HelpTemplate();
    app_.app_help_template = SubcommandHelpTemplate();
    Command del;
    del.name = "gateway-delete";
    del.aliases = {"gwd"};
    del.usage = "${COMMAND_NAME} wd gateway-delete GATEWAY_ID";
    del.description = "Delete a Gateway";
    del.flags = {Bool("force, f")};
    // The action records its positional words and picks its outcome from the first one: "marker"
    // gives an exit marker with status 4 and a message, "silent" gives status 1 with no message,
    // "plain" gives an ordinary error, and anything else succeeds.
    del.action = [this](Context& c) -> kit::Status {
      calls_.push_back(c.Args());
      if (!c.Args().empty() && c.Args()[0] == "marker") return NewExitMarker(4, "marked");
      if (!c.Args().empty() && c.Args()[0] == "silent") return NewExitMarker(1, "");
      if (!c.Args().empty() && c.Args()[0] == "plain") return kit::Errorf("plain failure");
      return {};
    };
    app_.commands = {del};
  }

  testing::ScopedT english_;
  // These output streams are handed to the App; tests clear them with str("") between runs.
  std::ostringstream out_;
  std::ostringstream err_;
  App app_;
  // Positional words of each action call, in call order; empty means the action never ran.
  std::vector<std::vector<std::string>> calls_;
};

// Command help as printed for "gwd": the aliases follow the name, and the flag's usage text "u"
// sits two spaces after its names.
const char kDeleteHelp[] =
    "NAME:\n"
    "    gateway-delete, gwd - Delete a Gateway\n"
    "\n"
    "USAGE:\n"
    "    ${COMMAND_NAME} wd gateway-delete GATEWAY_ID\n"
    "\n"
    "OPTIONS:\n"
    "   --force, -f  u\n"
    "\n";

// Application help: each command is listed with its aliases and description.
const char kAppHelp[] =
    "NAME:\n"
    "   ${COMMAND_NAME} wd - Manage\n"
    "USAGE:\n"
    "   ${COMMAND_NAME} wd command [arguments...] [command options]\n"
    "\n"
    "COMMANDS:\n"
    "   gateway-delete, gwd   Delete a Gateway\n"
    "   \n"
    "Enter '${COMMAND_NAME} wd help [command]' for more information about a command.\n"
    "\n";

// The alias finds the same command, and "-f" after the id is parsed as the command's flag, leaving
// "g1" as the only positional word. Nothing is printed on success.
TEST_F(AppTest, RunsTheCommandNamedByNameOrAlias) {
  for (const std::string word : {"gateway-delete", "gwd"}) {
    SCOPED_TRACE(word);
    calls_.clear();
    const RunOutcome outcome = app_.Run({"wd", word, "g1", "-f"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_FALSE(outcome.error.has_value());
    EXPECT_EQ(calls_, (std::vector<std::vector<std::string>>{{"g1"}}));
  }
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(err_.str(), "");
}

// An exit marker sets the status, and its nonempty message goes to the error stream with a line
// feed without being returned as an error. An empty marker prints nothing. A plain error gives
// status 1 and comes back in the outcome without being printed.
TEST_F(AppTest, OutcomeOfTheAction) {
  struct Case {
    std::string word;
    int status;
    std::string err;
    std::string error;
  };
  const Case cases[] = {
      {"ok", 0, "", ""},
      {"marker", 4, "marked\n", ""},
      {"silent", 1, "", ""},
      {"plain", 1, "", "plain failure"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    err_.str("");
    const RunOutcome outcome = app_.Run({"wd", "gwd", c.word});
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(err_.str(), c.err);
    EXPECT_EQ(outcome.error ? outcome.error->Text() : "", c.error);
  }
  EXPECT_EQ(out_.str(), "");
}

TEST_F(AppTest, NoWordPrintsTheApplicationHelp) {
  // A missing program word, a missing command word and an empty command word all run nothing; each
  // prints the application help with status 0.
  for (const std::vector<std::string>& line : {std::vector<std::string>{"wd"}, {}, {"wd", ""}}) {
    out_.str("");
    const RunOutcome outcome = app_.Run(line);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(out_.str(), kAppHelp);
  }
  EXPECT_EQ(err_.str(), "");
}

// An unknown command word ends with status 3 and a message on the error stream. The following
// "--bogus" is never parsed, so no flag error arises.
TEST_F(AppTest, UnknownFirstWordEndsWithStatus3) {
  const RunOutcome outcome = app_.Run({"wd", "nosuch", "--bogus"});
  EXPECT_EQ(outcome.status, 3);
  EXPECT_FALSE(outcome.error.has_value());
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(err_.str(), "No help topic for 'nosuch'\n");
}

// The command's help flag works in every hyphen form and after the positional word, and it prints
// the help instead of running the action.
TEST_F(AppTest, HelpFlagPrintsCommandHelpWithoutRunningTheAction) {
  for (const std::string flag : {"--help", "-h", "-help", "--h"}) {
    SCOPED_TRACE(flag);
    out_.str("");
    const RunOutcome outcome = app_.Run({"wd", "gwd", "g1", flag});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(out_.str(), kDeleteHelp);
  }
  EXPECT_TRUE(calls_.empty());
}

// A command's flag error gives status 2 and returns the parser's error. It also prints "Incorrect
// Usage:", a blank line and the command help on the output stream.
TEST_F(AppTest, FlagErrorOnACommandPrintsUsageAndHelpAndReturnsTheError) {
  const RunOutcome outcome = app_.Run({"wd", "gwd", "g1", "--bogus"});
  EXPECT_EQ(outcome.status, 2);
  ASSERT_TRUE(outcome.error.has_value());
  EXPECT_EQ(outcome.error->Text(), "flag provided but not defined: -bogus");
  EXPECT_EQ(out_.str(), std::string("Incorrect Usage: flag provided but not defined: -bogus\n\n") + kDeleteHelp);
  EXPECT_EQ(err_.str(), "");
  EXPECT_TRUE(calls_.empty());
}

// Before the command word, the flag is parsed as the application's own. The message then uses
// "Incorrect Usage." with a period and is followed by the application help.
TEST_F(AppTest, FlagErrorBeforeTheCommandWordPrintsTheApplicationHelp) {
  const RunOutcome outcome = app_.Run({"wd", "--bogus", "gwd"});
  EXPECT_EQ(outcome.status, 2);
  ASSERT_TRUE(outcome.error.has_value());
  EXPECT_EQ(out_.str(), std::string("Incorrect Usage. flag provided but not defined: -bogus\n\n") + kAppHelp);
  EXPECT_TRUE(calls_.empty());
}

// The version flag belongs to the application only; after the command word it is undeclared for
// the command.
TEST_F(AppTest, VersionFlagAfterTheCommandWordIsTheCommandsFlag) {
  const RunOutcome outcome = app_.Run({"wd", "gwd", "--version"});
  ASSERT_TRUE(outcome.error.has_value());
  EXPECT_EQ(outcome.error->Text(), "flag provided but not defined: -version");
}

// The version line keeps "${COMMAND_NAME}" unfilled, and the command named after the flag never
// runs.
TEST_F(AppTest, VersionFlagKeepsThePlaceholder) {
  for (const std::string flag : {"--version", "-v"}) {
    SCOPED_TRACE(flag);
    out_.str("");
    const RunOutcome outcome = app_.Run({"wd", flag, "gwd", "g1"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(out_.str(), "${COMMAND_NAME} wd version 0.1.3\n");
  }
  EXPECT_TRUE(calls_.empty());
}

}  // namespace
}  // namespace wd::cli
