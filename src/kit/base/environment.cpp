// The real and the map-backed environment.
#include "kit/base/environment.hpp"

#include "kit/platform/process.hpp"

namespace kit {

// An unset variable reads as the empty string, so callers cannot tell it from one set to "".
std::string RealEnvironment::Get(std::string_view name) const {
  return platform::EnvironmentValue(name).value_or(std::string());
}

bool RealEnvironment::Set(std::string_view name, std::string_view value) {
  return platform::SetEnvironmentValue(name, value);
}

// A missing name gives the empty string, matching RealEnvironment.
std::string MapEnvironment::Get(std::string_view name) const {
  auto it = vars_.find(name);
  return it == vars_.end() ? std::string() : it->second;
}

// The value overwrites any earlier one, and Set always reports success.
bool MapEnvironment::Set(std::string_view name, std::string_view value) {
  vars_[std::string(name)] = std::string(value);
  return true;
}

}  // namespace kit
