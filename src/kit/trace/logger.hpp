// Trace printers that write: to the error stream or appended to a file, chosen by the trace setting.
#pragma once

#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

#include "kit/trace/printer.hpp"

namespace kit::trace {

// Writes each text to a stream in one piece, with a line feed unless it already ends with one.
// Texts from several threads never interleave. Does not own the stream.
class StreamLogger : public PrinterCloser {
 public:
  explicit StreamLogger(std::ostream& out) : out_(out) {}
  void Write(std::string_view text) override;
  Status Close() override { return {}; }

 private:
  std::mutex mutex_;
  std::ostream& out_;
};

// Return a printer writing to the given error stream.
std::shared_ptr<PrinterCloser> NewStdLogger(std::ostream& err);

// Return a printer appending to the file at `path` (created with mode 0600 when missing; the
// parent directory is not created). A symbolic link in the path's last place, anything but a regular
// file (a FIFO included) and a file of another user are refused like a file that cannot be opened:
// write the kit's message "An error occurred when creating log file ..." to `err` and return a
// printer writing to `err`.
std::shared_ptr<PrinterCloser> NewFileLogger(const std::string& path, std::ostream& err);

// Return the printer for a trace setting, compared in lower case: "" and "false" trace nothing,
// "true" traces to `err`, anything else is a file path, used as given.
std::shared_ptr<Printer> NewLogger(std::string_view setting, std::ostream& err);

}  // namespace kit::trace
