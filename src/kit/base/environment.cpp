// The real and the map-backed environment.
#include "kit/base/environment.hpp"

#include <cstdlib>

namespace kit {

std::string RealEnvironment::Get(std::string_view name) const {
  const char* value = std::getenv(std::string(name).c_str());
  return value == nullptr ? std::string() : std::string(value);
}

bool RealEnvironment::Set(std::string_view name, std::string_view value) {
  return ::setenv(std::string(name).c_str(), std::string(value).c_str(), 1) == 0;
}

std::string MapEnvironment::Get(std::string_view name) const {
  auto it = vars_.find(name);
  return it == vars_.end() ? std::string() : it->second;
}

bool MapEnvironment::Set(std::string_view name, std::string_view value) {
  vars_[std::string(name)] = std::string(value);
  return true;
}

}  // namespace kit
