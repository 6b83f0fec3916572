// The terminal UI: lines, the OK and FAILED forms, prompts and tables.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "kit/base/error.hpp"

namespace kit::terminal {

// A table printer that aligns columns by display width.
class Table {
 public:
  virtual ~Table() = default;
  // Queue one logical row; a cell with line feeds spans several physical rows. Cells are plain
  // text, shown through kit::DisplayText.
  virtual void Add(const std::vector<std::string>& cells) = 0;
  // Write the header (the first time only) and the queued rows, then empty the queue.
  virtual void Print() = 0;
};

class UI {
 public:
  virtual ~UI() = default;
  // Write the text and a line feed to the output stream. Control characters are shown as escapes
  // (DisplayLine); the colour helpers' own sequences stay. The same holds for every text below.
  virtual void Say(std::string_view text) = 0;
  // Write the text in the warning colour and a line feed to the output stream.
  virtual void Warn(std::string_view text) = 0;
  // Write the kit's "OK" in the success colour.
  virtual void Ok() = 0;
  // Write "FAILED" in the failure colour, the text and an empty line to the error stream. The text
  // carries no colour sequence of the program's own: all of it is shown through kit::DisplayText.
  virtual void Failed(std::string_view text) = 0;
  // Ask a yes/no question. Return false with an error when the answer is not y/n/yes/no
  // or input could not be read.
  virtual Result<bool> Confirm(std::string_view text) = 0;
  virtual Result<bool> ConfirmWithDefault(bool default_value, std::string_view text) = 0;
  virtual Result<std::string> Ask(std::string_view text) = 0;
  virtual Result<std::string> AskForPassword(std::string_view text) = 0;
  // Return the 0-based position of the chosen entry, -1 when nothing was chosen.
  virtual Result<int> SelectOne(const std::vector<std::string>& choices, std::string_view text) = 0;
  // Return a new table over the output stream.
  virtual std::unique_ptr<terminal::Table> Table(const std::vector<std::string>& headers) = 0;
  // Return the output stream itself.
  virtual std::ostream& Writer() = 0;
};

}  // namespace kit::terminal
