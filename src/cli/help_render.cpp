// The column aligner behind every help text.
#include "cli/help_render.hpp"

#include <algorithm>
#include <utility>

namespace wd::cli {
namespace {

size_t CodePoints(std::string_view s) {
  return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

struct Cell {
  std::string_view text;
  size_t width = 0;
};
using Line = std::vector<Cell>;  // every cell but the last was tab-terminated

class Aligner {
 public:
  Aligner(std::vector<Line> lines, const AlignOptions& options, bool ends_with_newline)
      : lines_(std::move(lines)), options_(options), ends_with_newline_(ends_with_newline) {}

  std::string Run() {
    Format(0, lines_.size());
    return std::move(out_);
  }

 private:
  // Lay out lines [line0, line1) whose first widths_.size() columns are already measured.
  void Format(size_t line0, size_t line1) {
    const size_t column = widths_.size();
    for (size_t current = line0; current < line1; ++current) {
      if (column + 1 >= lines_[current].size()) continue;
      // A column block starts here: the run of lines that have a terminated cell in this column.
      WriteLines(line0, current);
      line0 = current;
      size_t width = static_cast<size_t>(options_.min_width);
      for (; current < line1 && column + 1 < lines_[current].size(); ++current) {
        width = std::max(width, lines_[current][column].width + static_cast<size_t>(options_.padding));
      }
      widths_.push_back(width);
      Format(line0, current);
      widths_.pop_back();
      // `current` now names the line that ended the block; it has no cell here, so skip it.
      line0 = current;
    }
    WriteLines(line0, line1);
  }

  void WriteLines(size_t line0, size_t line1) {
    for (size_t i = line0; i < line1; ++i) {
      const Line& line = lines_[i];
      for (size_t j = 0; j < line.size(); ++j) {
        out_ += line[j].text;
        if (j < widths_.size()) Pad(line[j].width, widths_[j]);
      }
      if (i + 1 < lines_.size() || ends_with_newline_) out_ += '\n';
    }
  }

  void Pad(size_t text_width, size_t cell_width) {
    if (options_.pad_char == '\t') {
      if (options_.tab_width <= 0) return;
      const size_t tab = static_cast<size_t>(options_.tab_width);
      cell_width = (cell_width + tab - 1) / tab * tab;
      out_.append((cell_width - text_width + tab - 1) / tab, '\t');
      return;
    }
    if (cell_width > text_width) out_.append(cell_width - text_width, options_.pad_char);
  }

  std::vector<Line> lines_;
  AlignOptions options_;
  bool ends_with_newline_;
  std::vector<size_t> widths_;
  std::string out_;
};

}  // namespace

std::string AlignColumns(std::string_view text, const AlignOptions& options) {
  std::vector<Line> lines;
  Line line;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\t' && text[i] != '\n') continue;
    const std::string_view cell = text.substr(start, i - start);
    line.push_back(Cell{cell, CodePoints(cell)});
    start = i + 1;
    if (text[i] == '\n') {
      lines.push_back(std::move(line));
      line.clear();
    }
  }
  const bool ends_with_newline = start == text.size() && line.empty();
  if (!ends_with_newline || lines.empty()) {
    const std::string_view cell = text.substr(start);
    line.push_back(Cell{cell, CodePoints(cell)});
    lines.push_back(std::move(line));
  }
  if (text.empty()) return {};
  return Aligner(std::move(lines), options, ends_with_newline).Run();
}

}  // namespace wd::cli
