// The process's real standard streams: the one place that uses std::cin, std::cout and std::cerr.
// kit/platform makes them write what the program means on each system (on Windows, UTF-16 to a
// console with colour sequences enabled, UTF-8 bytes to a pipe or file).
#include <iostream>

#include "kit/platform/console.hpp"
#include "kit/terminal/std_streams.hpp"

namespace kit::terminal {

kit::Streams& StdStreams() {
  static kit::Streams streams = [] {
    platform::PrepareStandardStreams();
    constexpr int kStdin = 0;
    return kit::Streams{std::cin,
                        std::cout,
                        std::cerr,
                        platform::IsTerminal(kStdin),
                        platform::IsTerminal(1),
                        platform::IsTerminal(2),
                        kStdin};
  }();
  return streams;
}

}  // namespace kit::terminal
