// Tests of the aligned table printer.
#include "kit/terminal/table.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "kit/terminal/color.hpp"

namespace kit::terminal {
namespace {

// Builds a table over a string stream, queues all rows, prints once and returns everything
// written.
std::string Print(const std::vector<std::string>& headers, const std::vector<std::vector<std::string>>& rows) {
  std::ostringstream out;
  auto table = NewTable(out, headers);
  for (const auto& row : rows) table->Add(row);
  table->Print();
  return out.str();
}

TEST(TableTest, LayoutWithoutColour) {
  ScopedColor color(false);
  struct Case {
    const char* name;
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
    std::string expected;
  };
  // Traced case: in the first one, column 0's widest cell is "long" (4), so "x" gets 3 blanks of
  // padding plus 3 separator blanks. "BB" is the last column and stays unpadded. In "empty cell",
  // each empty cell is padded to width 1 and then gets 3 blanks, which gives 8 blanks before "c".
  // In "multi-line first cell", "three" sets the width to 5. The continuation rows' empty second
  // cell is in the last column, so it shows only the 3 blanks.
  const Case cases[] = {
      {"columns padded to the widest cell, last column never",
       {"A", "BB"},
       {{"x", "y"}, {"long", "z"}},
       "A      BB   \n"
       "x      y   \n"
       "long   z   \n"},
      {"header wider than the cells",
       {"NAME", "ID"},
       {{"a", "1234567"}},
       "NAME   ID   \n"
       "a      1234567   \n"},
      {"multi-line cell spans physical rows",
       {"K", "V"},
       {{"k", "a\nb"}},
       "K   V   \n"
       "k   a   \n"
       "    b   \n"},
      {"multi-line first cell, short second",
       {"K", "V"},
       {{"one\ntwo\nthree", "v"}},
       "K       V   \n"
       "one     v   \n"
       "two        \n"
       "three      \n"},
      {"empty cell is one empty line", {"A", "B", "C"}, {{"", "", "c"}}, "A   B   C   \n        c   \n"},
      {"short row ends early", {"A", "B", "C"}, {{"x"}}, "A   B   C   \nx   \n"},
      {"full-width characters count two columns",
       {"N", "X"},
       {{"\xe6\x9d\xb1\xe4\xba\xac", "1"}, {"ab", "2"}},
       "N      X   \n"
       "\xe6\x9d\xb1\xe4\xba\xac   1   \n"
       "ab     2   \n"},
      {"no rows prints the header only", {"A", "BB"}, {}, "A   BB   \n"},
      {"an empty row adds nothing", {"A", "B"}, {{}}, "A   B   \n"},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE labels any failure with the case name.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Print(c.headers, c.rows), c.expected);
  }
}

TEST(TableTest, ColourSequencesDoNotDisturbAlignment) {
  ScopedColor color(true);
  const std::string cyan = "\x1b[36;1m";
  const std::string bold = "\x1b[1m";
  const std::string reset = "\x1b[0m";
  // "gateway-2" (9) pads "ID" with 7 + 3 blanks and "gw1" with 6 + 3. "name2" (5) pads "NAME" with
  // 1 + 3. The colour sequences add no width.
  std::string out = Print({"ID", "NAME", "STATE"}, {{"gw1", "n", "ok"}, {"gateway-2", "name2", "x"}});
  EXPECT_EQ(out, bold + "ID" + reset + "          " + bold + "NAME" + reset + "    " + bold + "STATE" + reset + "   \n" +
                     cyan + "gw1" + reset + "         n       ok   \n" +  //
                     cyan + "gateway-2" + reset + "   name2   x   \n");
}

// Cells are outside text: every control character shows as a six-column escape and the columns
// stay aligned; only the table's own colour sequences reach the terminal.
TEST(TableTest, ControlCharactersInCellsAreShownAsEscapes) {
  ScopedColor color(true);
  const std::string cyan = "\x1b[36;1m";
  const std::string bold = "\x1b[1m";
  const std::string reset = "\x1b[0m";
  std::string out = Print({"ID", "NAME", "X"}, {{"g\x1b[1A", "\x1b[36;1mn\x1b[0m", "1"},
                                                {"gw2", "a\tb\nc\xe2\x80\xae", "2"}});
  // Widths: "g\u001b[1A" 10 columns; "\u001b[36;1mn\u001b[0m" 22.
  auto blanks = [](std::size_t n) { return std::string(n, ' '); };
  EXPECT_EQ(out, bold + "ID" + reset + blanks(8 + 3) + bold + "NAME" + reset + blanks(18 + 3) + bold + "X" + reset +
                     "   \n" +                                                                //
                     cyan + "g\\u001b[1A" + reset + "   \\u001b[36;1mn\\u001b[0m   1   \n" +  //
                     cyan + "gw2" + reset + blanks(7 + 3) + "a\\u0009b" + blanks(14 + 3) + "2   \n" +  //
                     cyan + reset + blanks(10 + 3) + "c\\u202e" + blanks(15 + 3) + "   \n");
}

TEST(TableTest, HeaderOnceAndWidthsOnlyGrow) {
  ScopedColor color(false);
  std::ostringstream out;
  PrintableTable table(out, {"A", "B"});
  table.Add({"wide-cell", "1"});
  // The second Print pads "x" to the width of "wide-cell" from the first. The third Print has
  // nothing queued and writes nothing, not even the header.
  table.Print();
  table.Add({"x", "2"});
  table.Print();
  table.Print();
  EXPECT_EQ(out.str(),
            "A           B   \n"
            "wide-cell   1   \n"
            "x           2   \n");
}

TEST(TableTest, RowLongerThanHeadersDoesNotCrash) {
  ScopedColor color(false);
  // Cells past the single header are never padded. With no headers, the header line is a lone line
  // feed.
  EXPECT_EQ(Print({"A"}, {{"x", "yy", "z"}, {"xx", "y", "z"}}), "A   \nx   yy   z   \nxx   y   z   \n");
  EXPECT_EQ(Print({}, {{"x"}}), "\nx   \n");
}

}  // namespace
}  // namespace kit::terminal
