// The process's standard streams and the console behind them.
#pragma once

#include <functional>
#include <string>

namespace kit::platform {

// Make std::cout and std::cerr write what the program means on this system: on Windows a console
// receives UTF-16 through WriteConsoleW with virtual-terminal processing switched on (colour
// sequences are dropped where it cannot be), and a pipe or file receives the UTF-8 bytes unchanged.
// Nothing to do on POSIX systems, whose terminals take UTF-8 and colour sequences themselves.
// Safe to call more than once.
void PrepareStandardStreams();

// The output code page of the console the process writes to; 0 where there is none (POSIX systems,
// or no console on Windows).
unsigned ConsoleOutputCodePage();

// Whether the descriptor (0, 1 or 2) is a terminal or console.
bool IsTerminal(int fd);

// Run read with the echo of the console behind fd switched off; an interrupt during the read puts the
// console mode back and ends the process with status 2. Returns false (without reading) when fd is
// not a console whose echo can be switched off.
bool WithEchoOff(int fd, const std::function<void()>& read);

}  // namespace kit::platform
