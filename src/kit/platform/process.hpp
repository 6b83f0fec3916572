// What the operating system hands the process: its arguments, its environment, the user's home
// directory and the system's name. Everything crosses this seam as UTF-8.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit::platform {

// The program's arguments after the program name, as UTF-8 (on Windows from the wide command line,
// whatever argv holds).
std::vector<std::string> Arguments(int argc, char** argv);

// The value of an environment variable as UTF-8, or nothing when it is unset.
std::optional<std::string> EnvironmentValue(std::string_view name);

// Set an environment variable of this process; false when the system refuses.
bool SetEnvironmentValue(std::string_view name, std::string_view value);

// The user's home directory as the system defines it, reading variables through get (which returns
// empty text for an unset variable); empty when the system knows none.
std::string UserHomeDirectory(const std::function<std::string(std::string_view)>& get);

// The lower-case name of the operating system, as a User-Agent shows it ("linux", "windows", ...).
const std::string& OperatingSystemName();

// Whether text is an IPv4 address in 127.0.0.0/8 or the IPv6 loopback address, written as a literal.
bool IsLoopbackAddress(const std::string& text);

}  // namespace kit::platform
