// The process's own standard streams as a kit::Streams.
#pragma once

#include "kit/base/streams.hpp"

namespace kit::terminal {

// Return standard input, output and error with whether each is a terminal, and the descriptor
// of standard input. The only place in the program that touches the real standard streams.
kit::Streams& StdStreams();

}  // namespace kit::terminal
