// Tests of the column aligner.
#include "cli/help_render.hpp"

#include <gtest/gtest.h>

namespace wd::cli {
namespace {

// In the second-column case only the first line has a terminated cell in column 1. Column 0 is
// therefore max(1+2, 4+2) = 6 wide for both lines, while "b" alone sets column 1 to 3. The
// two-byte "é" counts as one, giving a column width of 4.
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
  // With tab padding, the cell width 8+1 = 9 rounds up to 16. "ab" then needs (16-2+7)/8 = 2 tabs
  // and "abcdefgh" needs (16-8+7)/8 = 1.
  EXPECT_EQ(AlignColumns("ab\tx\nabcdefgh\ty\n", options), "ab\t\tx\nabcdefgh\ty\n");
}

}  // namespace
}  // namespace wd::cli
