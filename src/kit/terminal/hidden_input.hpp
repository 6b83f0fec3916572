// Reading an answer from a console with echo switched off.
#pragma once

#include <istream>
#include <string>

#include "kit/base/error.hpp"

namespace kit::terminal {

// Return one line as ReadLine does. When fd is a console, echo is off during the read and the
// saved console mode is restored on return; an interrupt or termination signal meanwhile
// restores the mode and ends the process with status 2. Otherwise the line is read normally.
Result<std::string> ReadHiddenLine(std::istream& in, int fd);

}  // namespace kit::terminal
