// Hidden answers on a console: echo off for one read, with the console mode put back even when the
// user interrupts the read (kit/platform does the console's part).
#include "kit/terminal/hidden_input.hpp"

#include <optional>

#include "kit/platform/console.hpp"
#include "kit/terminal/prompt.hpp"

namespace kit::terminal {

Result<std::string> ReadHiddenLine(std::istream& in, int fd) {
  std::optional<Result<std::string>> line;
  if (fd >= 0 && platform::WithEchoOff(fd, [&] { line.emplace(ReadLine(in)); }) && line) return *std::move(line);
  return ReadLine(in);
}

}  // namespace kit::terminal
