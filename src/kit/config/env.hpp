// Environment-variable lists of the host CLI and the places of its configuration files.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "kit/base/environment.hpp"
#include "kit/base/error.hpp"

namespace kit::config {

// An ordered list of environment-variable names standing for one setting. The first variable with a
// non-empty value wins; a variable set to the empty text counts as unset.
class Env {
 public:
  template <typename... Names>
  constexpr explicit Env(Names... names) : names_{std::string_view(names)...}, size_(sizeof...(Names)) {
    static_assert(sizeof...(Names) >= 1 && sizeof...(Names) <= kMaxNames);
  }

  // Return the value of the first variable whose value is non-empty, or empty text.
  std::string Get(const Environment& env) const;
  // Set every variable of the list in order; stop at the first failure and return it.
  Status Set(Environment& env, std::string_view value) const;

  std::span<const std::string_view> Names() const { return {names_.data(), size_}; }

 private:
  static constexpr std::size_t kMaxNames = 2;
  std::array<std::string_view, kMaxNames> names_;
  std::size_t size_;
};

inline constexpr Env EnvTrace{"NORVCLOUD_TRACE", "HALVANE_TRACE"};
inline constexpr Env EnvColor{"NORVCLOUD_COLOR", "HALVANE_COLOR"};
inline constexpr Env EnvVersionCheck{"NORVCLOUD_VERSION_CHECK", "HALVANE_VERSION_CHECK"};
inline constexpr Env EnvAnalytics{"NORVCLOUD_ANALYTICS", "HALVANE_ANALYTICS"};
inline constexpr Env EnvHTTPTimeout{"NORVCLOUD_HTTP_TIMEOUT", "HALVANE_HTTP_TIMEOUT"};
inline constexpr Env EnvAPIKey{"NORVCLOUD_API_KEY", "HALVANE_API_KEY"};
inline constexpr Env EnvConfigHome{"NORVCLOUD_HOME", "HALVANE_HOME"};
inline constexpr Env EnvConfigDir{"NORVCLOUD_CONFIG_HOME"};
inline constexpr Env EnvCLIName{"NORVCLOUD_CLI", "HALVANE_CLI"};
inline constexpr Env EnvPluginNamespace{"NORVCLOUD_PLUGIN_NAMESPACE", "HALVANE_PLUGIN_NAMESPACE"};

// Return the user's home directory: HOME, else the password database entry of the effective user; on
// Windows HOMEDRIVE followed by HOMEPATH when that is not empty, else USERPROFILE.
std::string UserHomeDir(const Environment& env);

// Return the host's configuration directory, worked out anew on every call: NORVCLOUD_CONFIG_HOME as
// given; else "<home>/.norvcloud" when anything exists there; else "<home>/.halvane".
std::string ConfigDir(const Environment& env);
// Return "<config dir>/config.json".
std::string ConfigFilePath(const Environment& env);
// Return "<config dir>/plugins".
std::string PluginRepoDir(const Environment& env);
// Return "<config dir>/plugins/<name>".
std::string PluginDir(const Environment& env, std::string_view name);
// Return "<config dir>/.cf".
std::string CFConfigDir(const Environment& env);
// Return "<config dir>/.cf/config.json".
std::string CFConfigFilePath(const Environment& env);

}  // namespace kit::config
