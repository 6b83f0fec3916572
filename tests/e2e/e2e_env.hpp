// A hermetic environment for running the plug-in as the host would.
#pragma once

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

// Return text followed by blanks up to width columns (ASCII text).
inline std::string Pad(const std::string& text, size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

}  // namespace wd::testing
