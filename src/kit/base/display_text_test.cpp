// Tests of how outside text is shown: the escaping of control characters and invalid UTF-8.
#include "kit/base/display_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kit {
namespace {

TEST(DisplayTextTest, EscapesControlCharactersAndKeepsLayout) {
  struct Case {
    const char* name;
    std::string in;
    std::string lines;  // Layout::kLines
    std::string trace;  // Layout::kTrace
  };
  // Overlong and surrogate encodings are rejected by the decoder. Each of their bytes is then
  // replaced on its own, which gives two and three U+FFFD respectively. The trace column differs
  // from the lines column only where a tab or a CR directly before LF is kept.
  const Case cases[] = {
      {"plain ASCII", "gw-1 branch one", "gw-1 branch one", "gw-1 branch one"},
      {"empty", "", "", ""},
      {"NUL", std::string("a\0b", 3), "a\\u0000b", "a\\u0000b"},
      {"lone ESC", "a\x1b", "a\\u001b", "a\\u001b"},
      {"OSC 52 clipboard write", "\x1b]52;c;aGk=\x07", "\\u001b]52;c;aGk=\\u0007", "\\u001b]52;c;aGk=\\u0007"},
      {"CSI clear screen", "\x1b[2J", "\\u001b[2J", "\\u001b[2J"},
      {"DEL", "a\x7f", "a\\u007f", "a\\u007f"},
      {"line feed kept", "a\nb", "a\nb", "a\nb"},
      {"tab kept in the trace only", "a\tb", "a\\u0009b", "a\tb"},
      {"CR before LF kept in the trace only", "H: v\r\n", "H: v\\u000d\n", "H: v\r\n"},
      {"CR elsewhere", "a\rb\r", "a\\u000db\\u000d", "a\\u000db\\u000d"},
      {"CR CR LF", "a\r\r\n", "a\\u000d\\u000d\n", "a\\u000d\r\n"},
      {"C1 CSI", "a\xc2\x9b" "2J", "a\\u009b2J", "a\\u009b2J"},
      {"first and last C1", "\xc2\x80\xc2\x9f", "\\u0080\\u009f", "\\u0080\\u009f"},
      {"U+00A0 is no control", "a\xc2\xa0" "b", "a\xc2\xa0" "b", "a\xc2\xa0" "b"},
      {"right-to-left override", "abc\xe2\x80\xae" "def", "abc\\u202edef", "abc\\u202edef"},
      {"bidirectional embeddings and isolates",
       "\xe2\x80\xaa\xe2\x80\xad\xe2\x81\xa6\xe2\x81\xa9",
       "\\u202a\\u202d\\u2066\\u2069",
       "\\u202a\\u202d\\u2066\\u2069"},
      {"line and paragraph separators", "\xe2\x80\xa8\xe2\x80\xa9", "\\u2028\\u2029", "\\u2028\\u2029"},
      {"neighbours of the ranges stay", "\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa",
       "\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa", "\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa"},
      {"wide and combining characters stay", "\xe6\x9d\xb1" "e\xcc\x81", "\xe6\x9d\xb1" "e\xcc\x81",
       "\xe6\x9d\xb1" "e\xcc\x81"},
      {"four-byte character stays", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
      {"a backslash is not doubled", "a\\u001b", "a\\u001b", "a\\u001b"},
      // Each byte that is not part of valid UTF-8 shows as U+FFFD, so a lone C1 byte never reaches a
      // terminal that reads 8-bit controls.
      {"lone C1 byte", "a\x9b" "2J", "a\xef\xbf\xbd" "2J", "a\xef\xbf\xbd" "2J"},
      {"invalid bytes", "\xff\xfe", "\xef\xbf\xbd\xef\xbf\xbd", "\xef\xbf\xbd\xef\xbf\xbd"},
      {"truncated sequence before ESC", "\xe2\x80\x1b", "\xef\xbf\xbd\xef\xbf\xbd\\u001b",
       "\xef\xbf\xbd\xef\xbf\xbd\\u001b"},
      {"truncated sequence at the end", "a\xe2\x80", "a\xef\xbf\xbd\xef\xbf\xbd", "a\xef\xbf\xbd\xef\xbf\xbd"},
      {"overlong encoding of ESC", "\xc0\x9b", "\xef\xbf\xbd\xef\xbf\xbd", "\xef\xbf\xbd\xef\xbf\xbd"},
      {"encoded surrogate", "\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd",
       "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DisplayText(c.in), c.lines);
    EXPECT_EQ(DisplayText(c.in, Layout::kTrace), c.trace);
    // What is shown holds nothing left to escape.
    EXPECT_EQ(DisplayText(c.lines), c.lines);
    // The trace output is rechecked with the trace layout because the default layout would escape
    // the tabs and CRs that the trace keeps.
    EXPECT_EQ(DisplayText(c.trace, Layout::kTrace), c.trace);
  }
}

TEST(DisplayTextTest, EveryByteValueIsShownSafely) {
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const std::string shown = DisplayText(std::string(1, static_cast<char>(b)));
    if (b == '\n' || (b >= 0x20 && b < 0x7f)) {
      EXPECT_EQ(shown, std::string(1, static_cast<char>(b)));
    } else if (b < 0x80) {
      EXPECT_EQ(shown.size(), 6u);
      EXPECT_EQ(shown.substr(0, 4), "\\u00");
    } else {
      EXPECT_EQ(shown, "\xef\xbf\xbd");
    }
  }
}

}  // namespace
}  // namespace kit
