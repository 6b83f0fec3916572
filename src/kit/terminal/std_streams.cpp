// The process's real standard streams: the one place that uses std::cin, std::cout, std::cerr and
// isatty. On this platform terminals interpret colour sequences themselves, so the bytes pass
// through unchanged.
#include <unistd.h>

#include <iostream>

#include "kit/terminal/std_streams.hpp"

namespace kit::terminal {

kit::Streams& StdStreams() {
  static kit::Streams streams{std::cin,
                              std::cout,
                              std::cerr,
                              ::isatty(STDIN_FILENO) == 1,
                              ::isatty(STDOUT_FILENO) == 1,
                              ::isatty(STDERR_FILENO) == 1,
                              STDIN_FILENO};
  return streams;
}

}  // namespace kit::terminal
