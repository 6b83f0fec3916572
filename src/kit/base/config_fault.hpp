// The configuration fault: the one failure that unwinds instead of travelling as a value.
#pragma once

#include <stdexcept>
#include <string>

namespace kit {

// Raised when the host configuration cannot be loaded or written. The action wrapper turns it into
// status 1; outside an action it ends the process with its text on standard error.
class ConfigFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace kit
