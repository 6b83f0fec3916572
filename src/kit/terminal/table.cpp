// The aligned table printer.
#include "kit/terminal/table.hpp"

#include <algorithm>

#include "kit/base/display_text.hpp"
#include "kit/terminal/color.hpp"

namespace kit::terminal {
namespace {

// Splits at every line feed, so a cell with none (the empty cell included) gives one line and a
// trailing line feed gives a last empty line: "a\nb" gives {"a", "b"} and "a\n" gives {"a", ""}.
std::vector<std::string> SplitLines(const std::string& cell) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    std::size_t nl = cell.find('\n', start);
    if (nl == std::string::npos) {
      lines.push_back(cell.substr(start));
      return lines;
    }
    lines.push_back(cell.substr(start, nl - start));
    start = nl + 1;
  }
}

}  // namespace

PrintableTable::PrintableTable(std::ostream& writer, std::vector<std::string> headers)
    : writer_(writer), headers_(std::move(headers)), max_sizes_(headers_.size(), 0) {}

void PrintableTable::Add(const std::vector<std::string>& cells) {
  std::vector<std::vector<std::string>> split;
  split.reserve(cells.size());
  std::size_t height = 0;
  for (const std::string& cell : cells) {
    // Cells pass through DisplayText before the split, so the control characters they carry become
    // escapes while their line feeds still split them into lines.
    split.push_back(SplitLines(kit::DisplayText(cell)));
    height = std::max(height, split.back().size());
  }
  // The logical row becomes as many physical rows as its tallest cell, and shorter cells are
  // filled with empty strings: {"one\ntwo\nthree", "v"} gives {"one", "v"}, {"two", ""} and
  // {"three", ""}. An empty cells vector gives height 0 and queues nothing.
  for (std::size_t k = 0; k < height; ++k) {
    std::vector<std::string> row;
    row.reserve(split.size());
    for (const auto& lines : split) row.push_back(k < lines.size() ? lines[k] : std::string());
    rows_.push_back(std::move(row));
  }
}

std::string PrintableTable::CellText(std::size_t column, const std::string& value) const {
  std::string text = value;
  // The last header column, and any column past the headers, gets no padding. With a column width
  // of 4, "x" gets 3 blanks of padding and then the 3 separator blanks.
  if (column + 1 < headers_.size()) {
    // The value may already carry HeaderColor or TableContentHeaderColor sequences, and the colour
    // test relies on DisplayWidth giving them no width.
    std::size_t width = DisplayWidth(value);
    if (max_sizes_[column] > width) text.append(max_sizes_[column] - width, ' ');
  }
  text += "   ";
  return text;
}

void PrintableTable::Print() {
  // Widths are taken over the queued rows and the headers on every call and never shrink, so a
  // later Print still pads to a width seen in an earlier one.
  auto widen = [this](const std::vector<std::string>& cells) {
    // A row longer than the headers adds columns here, so indexing max_sizes_ stays in range.
    if (cells.size() > max_sizes_.size()) max_sizes_.resize(cells.size(), 0);
    for (std::size_t i = 0; i < cells.size(); ++i) max_sizes_[i] = std::max(max_sizes_[i], DisplayWidth(cells[i]));
  };
  for (const auto& row : rows_) widen(row);
  widen(headers_);

  std::string out;
  // The header is written on the first Print only, even when no rows are queued.
  if (!header_printed_) {
    for (std::size_t i = 0; i < headers_.size(); ++i) out += CellText(i, HeaderColor(headers_[i]));
    out += '\n';
    header_printed_ = true;
  }
  for (const auto& row : rows_) {
    for (std::size_t i = 0; i < row.size(); ++i) out += CellText(i, i == 0 ? TableContentHeaderColor(row[i]) : row[i]);
    out += '\n';
  }
  // The queue is emptied so that a repeated Print writes no row twice.
  rows_.clear();
  writer_ << out;
  writer_.flush();
}

std::unique_ptr<Table> NewTable(std::ostream& writer, const std::vector<std::string>& headers) {
  return std::make_unique<PrintableTable>(writer, headers);
}

}  // namespace kit::terminal
