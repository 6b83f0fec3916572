// The trace printer and the process-wide Logger.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "kit/base/error.hpp"

namespace kit::trace {

class Printer {
 public:
  virtual ~Printer() = default;
  // Write the message in one piece, with a line feed unless it already ends with one. Messages carry
  // outside text, so the message is shown through kit::DisplayText in the trace layout.
  void Print(std::string_view message);
  // Print the values joined by one blank each.
  void Println(std::initializer_list<std::string_view> values);
  // Write text that is already fit to be shown (the program's own words, colour sequences included,
  // and outside text passed through kit::DisplayText), as Print writes its message.
  virtual void Write(std::string_view text) = 0;
};

// A Printer that can also be closed.
class PrinterCloser : public Printer {
 public:
  // Close the destination when the printer owns one; otherwise succeed without doing anything.
  virtual Status Close() = 0;
};

// Writes nothing.
class NullLogger : public Printer {
 public:
  void Write(std::string_view) override {}
};

// Return the process-wide trace printer (a NullLogger until command mode sets one).
Printer& Logger();
void SetLogger(std::shared_ptr<Printer> printer);

// Puts the previous Logger back when it goes out of scope; for tests.
class ScopedLogger {
 public:
  explicit ScopedLogger(std::shared_ptr<Printer> printer);
  ~ScopedLogger();
  ScopedLogger(const ScopedLogger&) = delete;
  ScopedLogger& operator=(const ScopedLogger&) = delete;

 private:
  std::shared_ptr<Printer> saved_;
};

}  // namespace kit::trace
