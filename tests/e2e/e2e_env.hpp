// A hermetic environment for running the plug-in as the host would.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace wd::testing {

// The variables the host sets, a private configuration directory, no colour, a C locale.
inline std::map<std::string, std::string> HostEnv(const std::filesystem::path& config_dir) {
  return {{"NORVCLOUD_CONFIG_HOME", config_dir.string()},
          {"NORVCLOUD_CLI", "norvcloud"},
          {"HOME", config_dir.string()},
          {"LANG", "C.UTF-8"}};
}

// Return the positive whole number in the environment variable name, or fallback when it is unset
// or holds anything else. Long campaigns and wrapped runs tune the tests this way.
inline long EnvNumber(const char* name, long fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr) return fallback;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  return (end != text && *end == '\0' && value > 0) ? value : fallback;
}

// Return text followed by blanks up to width columns (ASCII text).
inline std::string Pad(const std::string& text, size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

}  // namespace wd::testing
