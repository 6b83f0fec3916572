// The aligned table printer behind UI::Table.
#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "kit/terminal/ui.hpp"

namespace kit::terminal {

// Prints rows under bold headers, columns padded to the widest display width seen so far.
// Every cell is followed by three blanks; the last column is never padded; the first cell of
// each row is in TableContentHeaderColor.
class PrintableTable : public Table {
 public:
  PrintableTable(std::ostream& writer, std::vector<std::string> headers);

  void Add(const std::vector<std::string>& cells) override;
  void Print() override;

 private:
  std::string CellText(std::size_t column, const std::string& value) const;

  std::ostream& writer_;
  std::vector<std::string> headers_;
  bool header_printed_ = false;
  // One entry per column; grows past the headers only if a row is longer than they are.
  std::vector<std::size_t> max_sizes_;
  std::vector<std::vector<std::string>> rows_;
};

// Return a table writing to the stream.
std::unique_ptr<Table> NewTable(std::ostream& writer, const std::vector<std::string>& headers);

}  // namespace kit::terminal
