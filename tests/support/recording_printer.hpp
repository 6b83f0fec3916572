// A trace printer that keeps what it is given; install it with kit::trace::ScopedLogger.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kit/trace/printer.hpp"

namespace wd::testing {

class RecordingPrinter : public kit::trace::Printer {
 public:
  void Write(std::string_view message) override {
    messages.emplace_back(message);
    text += message;
    if (message.empty() || message.back() != '\n') text += '\n';
  }

  // Every write apart and as it came, so tests see how many there were.
  std::vector<std::string> messages;
  // Everything written, each message ended by a line feed as the writing printers end it.
  std::string text;
};

}  // namespace wd::testing
