// The process-wide trace printer.
#include "kit/trace/printer.hpp"

#include <utility>

#include "kit/base/display_text.hpp"

namespace kit::trace {
namespace {

std::shared_ptr<Printer>& Slot() {
  static std::shared_ptr<Printer> logger = std::make_shared<NullLogger>();
  return logger;
}

}  // namespace

void Printer::Print(std::string_view message) { Write(kit::DisplayText(message, kit::Layout::kTrace)); }

void Printer::Println(std::initializer_list<std::string_view> values) {
  std::string message;
  bool first = true;
  for (std::string_view v : values) {
    if (!first) message += ' ';
    message += v;
    first = false;
  }
  Print(message);
}

Printer& Logger() { return *Slot(); }

void SetLogger(std::shared_ptr<Printer> printer) { Slot() = std::move(printer); }

ScopedLogger::ScopedLogger(std::shared_ptr<Printer> printer) : saved_(Slot()) { Slot() = std::move(printer); }

ScopedLogger::~ScopedLogger() { Slot() = std::move(saved_); }

}  // namespace kit::trace
