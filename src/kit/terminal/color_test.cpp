// Tests of the colour helpers, the colour decision and display widths.
#include "kit/terminal/color.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace kit::terminal {
namespace {

using Vars = std::map<std::string, std::string, std::less<>>;

// ScopedColor(true) turns the switch on whatever the environment is. "50%" holds nothing that the
// display escaping changes, so each result is just the helper's select sequence, the text, and
// "\x1b[0m".
TEST(ColorTest, HelpersWrapTextInTheirSequenceWhenOn) {
  ScopedColor color(true);
  struct Case {
    const char* name;
    std::string (*helper)(std::string_view);
    std::string expected;
  };
  const Case cases[] = {
      {"header", HeaderColor, "\x1b[1m50%\x1b[0m"},
      {"command", CommandColor, "\x1b[33;1m50%\x1b[0m"},
      {"failure", FailureColor, "\x1b[31;1m50%\x1b[0m"},
      {"success", SuccessColor, "\x1b[32;1m50%\x1b[0m"},
      {"entity", EntityNameColor, "\x1b[36;1m50%\x1b[0m"},
      {"prompt", PromptColor, "\x1b[36;1m50%\x1b[0m"},
      {"table content header", TableContentHeaderColor, "\x1b[36;1m50%\x1b[0m"},
      {"warning", WarningColor, "\x1b[35;1m50%\x1b[0m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.helper("50%"), c.expected);
  }
  EXPECT_EQ(EntityNameColor("gw1"), "\x1b[36;1mgw1\x1b[0m");
  // An outside value is escaped before it is wrapped; the helper's own sequences stay.
  EXPECT_EQ(EntityNameColor("a\x1b[2J\xe2\x80\xae"), "\x1b[36;1ma\\u001b[2J\\u202e\x1b[0m");
}

TEST(ColorTest, HelpersShowTextWithoutSequencesWhenOff) {
  ScopedColor color(false);
  EXPECT_EQ(HeaderColor("50% done"), "50% done");
  EXPECT_EQ(FailureColor(""), "");
  EXPECT_EQ(Colorize("x\x1b", kCyanBold), "x\\u001b");
}

// DisplayLine does not read the colour switch. Only exact byte matches of "\x1b[0m" and the
// helpers' select sequences survive. A bare reset "\x1b[m", other SGR codes, erase line, cursor
// movement, OSC links and a select sequence cut short at the end of the line all have their ESC
// escaped. Line feeds are kept, and the two-byte control U+009B is escaped.
TEST(ColorTest, DisplayLineKeepsOnlyTheHelpersOwnSequences) {
  struct Case {
    const char* name;
    std::string in;
    std::string expected;
  };
  const Case cases[] = {
      {"plain line", "Listing Gateways...", "Listing Gateways..."},
      {"own select and reset", "Gateway \x1b[36;1mgw1\x1b[0m is deleted.", "Gateway \x1b[36;1mgw1\x1b[0m is deleted."},
      {"every helper's sequence", "\x1b[1m\x1b[33;1m\x1b[31;1m\x1b[32;1m\x1b[35;1mx\x1b[0m",
       "\x1b[1m\x1b[33;1m\x1b[31;1m\x1b[32;1m\x1b[35;1mx\x1b[0m"},
      {"other SGR sequences", "\x1b[8mhidden\x1b[m", "\\u001b[8mhidden\\u001b[m"},
      {"erase line", "a\x1b[K", "a\\u001b[K"},
      {"cursor up between own sequences", "\x1b[36;1ma\x1b[0m\x1b[1Ab", "\x1b[36;1ma\x1b[0m\\u001b[1Ab"},
      {"OSC 8 hyperlink", "\x1b]8;;http://x\x1b\\a\x1b]8;;\x1b\\", "\\u001b]8;;http://x\\u001b\\a\\u001b]8;;\\u001b\\"},
      {"lone ESC at the end", "a\x1b", "a\\u001b"},
      {"an own sequence cut short", "a\x1b[36;1", "a\\u001b[36;1"},
      {"multi-line text keeps its line feeds", "Error code: x\nError message: \xc2\x9b", "Error code: x\nError message: \\u009b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DisplayLine(c.in), c.expected);
  }
}

// Each ScopedColor saves the state it replaces. When inner is destroyed it puts back outer's
// false, and outer then restores what the process had before the test.
TEST(ColorTest, ScopedColorPutsThePreviousStateBack) {
  ScopedColor outer(false);
  {
    ScopedColor inner(true);
    EXPECT_TRUE(ColorOn());
  }
  EXPECT_FALSE(ColorOn());
}

TEST(ColorTest, ColorsEnabledDecision) {
  struct Case {
    const char* name;
    Vars vars;
    bool tty;
    bool expected;
  };
  // Only the exact texts "true" and "false" decide. Any other non-empty first variable stops the
  // fallback from being read and leaves the choice to NO_COLOR and then the terminal: "yes" with a
  // fallback of "true" on redirected output gives false. An empty first variable counts as unset.
  const Case cases[] = {
      {"unset, console", {}, true, true},
      {"unset, redirected", {}, false, false},
      {"false on a console", {{"NORVCLOUD_COLOR", "false"}}, true, false},
      {"true redirected", {{"NORVCLOUD_COLOR", "true"}}, false, true},
      {"TRUE is neither, redirected", {{"NORVCLOUD_COLOR", "TRUE"}}, false, false},
      {"FALSE is neither, console", {{"NORVCLOUD_COLOR", "FALSE"}}, true, true},
      {"blank-padded true is neither", {{"NORVCLOUD_COLOR", " true"}}, false, false},
      {"fallback variable", {{"HALVANE_COLOR", "true"}}, false, true},
      {"fallback false", {{"HALVANE_COLOR", "false"}}, true, false},
      {"first variable wins", {{"NORVCLOUD_COLOR", "false"}, {"HALVANE_COLOR", "true"}}, true, false},
      {"first variable wins even when undecided",
       {{"NORVCLOUD_COLOR", "yes"}, {"HALVANE_COLOR", "true"}},
       false,
       false},
      {"empty first variable falls through", {{"NORVCLOUD_COLOR", ""}, {"HALVANE_COLOR", "true"}}, false, true},
      {"NO_COLOR on a console", {{"NO_COLOR", "1"}}, true, false},
      {"NO_COLOR with any text", {{"NO_COLOR", "false"}}, true, false},
      {"empty NO_COLOR is not set", {{"NO_COLOR", ""}}, true, true},
      {"true beats NO_COLOR", {{"NORVCLOUD_COLOR", "true"}, {"NO_COLOR", "1"}}, false, true},
      {"fallback true beats NO_COLOR", {{"HALVANE_COLOR", "true"}, {"NO_COLOR", "1"}}, true, true},
      {"false with NO_COLOR", {{"NORVCLOUD_COLOR", "false"}, {"NO_COLOR", "1"}}, true, false},
      {"undecided value leaves it to NO_COLOR", {{"NORVCLOUD_COLOR", "yes"}, {"NO_COLOR", "1"}}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kit::MapEnvironment env(c.vars);
    EXPECT_EQ(ColorsEnabled(env, c.tty), c.expected);
  }
}

// ScopedColor puts the colour switch back at the end. The second InitColorSupport overrides the
// first: forced on with redirected output leaves colour on, and forced off on a terminal leaves it
// off while TerminalSupportsColors still reports true.
TEST(ColorTest, InitColorSupportSetsTheSwitchAndRemembersTheTerminal) {
  ScopedColor restore(false);
  kit::MapEnvironment forced_on(Vars{{"NORVCLOUD_COLOR", "true"}});
  InitColorSupport(forced_on, false);
  EXPECT_TRUE(ColorOn());
  EXPECT_FALSE(TerminalSupportsColors());
  // The helper's output confirms that it reads the switch InitColorSupport has just set.
  EXPECT_EQ(SuccessColor("OK"), "\x1b[32;1mOK\x1b[0m");

  kit::MapEnvironment forced_off(Vars{{"NORVCLOUD_COLOR", "false"}});
  InitColorSupport(forced_off, true);
  EXPECT_FALSE(ColorOn());
  EXPECT_TRUE(TerminalSupportsColors());
  EXPECT_EQ(SuccessColor("OK"), "OK");
}

TEST(ColorTest, Decolorize) {
  struct Case {
    const char* name;
    std::string in;
    std::string expected;
  };
  // The pattern takes one or two codes of one or two digits each, ending in 'm', 'K' or '|'.
  // "1;2;3", "100" and a final 'J' do not match and stay. Invalid UTF-8 bytes next to a sequence
  // are kept, and only the sequence is removed.
  const Case cases[] = {
      {"select and reset", "\x1b[36;1mgw1\x1b[0m", "gw1"},
      {"bare reset and erase", "a\x1b[mb\x1b[Kc", "abc"},
      {"bar terminator", "a\x1b[1|b", "ab"},
      {"three codes are not a colour sequence", "\x1b[1;2;3mx", "\x1b[1;2;3mx"},
      {"three digits are not a colour sequence", "\x1b[100mx", "\x1b[100mx"},
      {"other final letters stay", "\x1b[2Jx", "\x1b[2Jx"},
      {"invalid UTF-8 around a sequence", "\xff\x1b[1m\xfe", "\xff\xfe"},
      {"plain text", "plain", "plain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decolorize(c.in), c.expected);
  }
}

TEST(ColorTest, DisplayWidth) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t expected;
  };
  // Traced: colour sequences are removed before counting, leaving "gw1" = 3; "a\0b" is 1 + 6 + 1 =
  // 8; ESC and U+202E are 6 + 6 = 12; "\xe6\x9d" is a truncated sequence, so each of its two bytes
  // counts 1.
  const Case cases[] = {
      {"ascii", "long", 4},
      {"empty", "", 0},
      {"colour sequences count nothing", "\x1b[36;1mgw1\x1b[0m", 3},
      {"full-width characters count two", "\xe6\x9d\xb1\xe4\xba\xac", 4},           // two CJK ideographs
      {"full-width latin", "\xef\xbc\xa1", 2},                                       // FULLWIDTH LATIN CAPITAL A
      {"combining mark counts zero", "e\xcc\x81", 1},                                // e + COMBINING ACUTE
      {"precomposed accent", "\xc3\xa9t\xc3\xa9", 3},                                // été
      // A character shown as an escape takes the escape's six columns.
      {"NUL counts six", std::string("a\0b", 3), 8},
      {"ESC and U+202E count six", "\x1b\xe2\x80\xae", 12},
      {"line feed counts nothing", "a\nb", 2},
      {"invalid bytes count one each", "a\xff\xfe" "b", 4},
      {"truncated sequence", "\xe6\x9d", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DisplayWidth(c.text), c.expected);
  }
}

TEST(ColorTest, AmbiguousWidthFollowsTheConsoleCodePage) {
  for (unsigned code_page : {932u, 936u, 949u, 950u, 51932u}) {
    EXPECT_TRUE(AmbiguousCharactersAreWide(code_page)) << code_page;
  }
  // Code pages that are not in the switch are narrow, among them 65001 and 20932.
  for (unsigned code_page : {0u, 437u, 850u, 1252u, 65001u, 20932u}) {
    EXPECT_FALSE(AmbiguousCharactersAreWide(code_page)) << code_page;
  }
  struct Case {
    const char* name;
    std::string text;
    std::size_t narrow;  // ambiguous characters count one
    std::size_t wide;    // ambiguous characters count two
  };
  // The two-argument form fixes the choice, so these results do not depend on the console. A
  // character is doubled only when its width is 1 and it is ambiguous: the combining acute has
  // width 0 and stays 0, and the Hangul syllable is already 2. Each é in "été" adds one column,
  // giving 3 and 5.
  const Case cases[] = {
      {"ascii", "gw-1", 4, 4},
      {"plus-minus and white circle", "\xc2\xb1\xe2\x97\x8b", 2, 4},  // U+00B1 U+25CB
      {"accented latin", "\xc3\xa9t\xc3\xa9", 3, 5},                  // été
      {"ambiguous combining mark stays zero", "e\xcc\x81", 1, 1},     // e + U+0301
      {"wide characters count two either way", "\xe6\x9d\xb1\xe4\xba\xac", 4, 4},
      {"hangul syllable", "\xea\xb0\x80", 2, 2},                      // U+AC00
      {"euro sign", "\xe2\x82\xac", 1, 2},                            // U+20AC
      {"replacement character", "\xef\xbf\xbd", 1, 2},                // U+FFFD
      {"private use plane", "\xf3\xb0\x80\x80", 1, 2},                // U+F0000
      {"ambiguous latin letter", "\xc4\x81", 1, 2},                   // U+0101 a with macron
      {"neutral latin letter beside it", "\xc4\x80", 1, 1},           // U+0100
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DisplayWidth(c.text, false), c.narrow);
    // Each case is checked under both choices, narrow and wide, against its own expected count.
    EXPECT_EQ(DisplayWidth(c.text, true), c.wide);
  }
}

}  // namespace
}  // namespace kit::terminal
