// Environment-variable lists and configuration paths.
#include "kit/config/env.hpp"

#include "kit/platform/files.hpp"
#include "kit/platform/process.hpp"

namespace kit::config {
namespace {

// dir and a relative name joined by one slash, as std::filesystem's operator/ would join them.
std::string Join(const std::string& dir, std::string_view name) {
  // An empty dir gives the name alone, with no leading slash; for example, Join("", "config.json")
  // gives "config.json".
  if (dir.empty()) return std::string(name);
  std::string out = dir;
  // A dir that already ends in a slash gets no second one, so "/x/cfg/" and "plugins" give
  // "/x/cfg/plugins".
  if (out.back() != '/') out += '/';
  return out.append(name);
}

}  // namespace

std::string Env::Get(const Environment& env) const {
  // Names are tried in the order they were declared, so an earlier variable always takes
  // precedence. When every variable is unset or empty, the result is empty.
  for (std::string_view name : Names()) {
    std::string value = env.Get(name);
    if (!value.empty()) return value;
  }
  return {};
}

Status Env::Set(Environment& env, std::string_view value) const {
  for (std::string_view name : Names()) {
    // On a refusal, the names before it stay set and the names after it are never tried.
    if (!env.Set(name, value)) return Errorf("cannot set environment variable " + std::string(name));
  }
  return {};
}

std::string UserHomeDir(const Environment& env) {
  // The platform helper reads HOME and its other variables only through this lookup, so the given
  // Environment decides the result.
  return platform::UserHomeDirectory([&env](std::string_view name) { return env.Get(name); });
}

std::string ConfigDir(const Environment& env) {
  // The value is returned without checking that the directory exists.
  std::string dir = EnvConfigDir.Get(env);
  if (!dir.empty()) return dir;
  std::string home = EnvConfigHome.Get(env);
  if (home.empty()) home = UserHomeDir(env);
  std::string current = Join(home, ".norvcloud");
  platform::FileStatus info;
  // Anything that can be statted at that path selects it, even a plain file. The .halvane fallback
  // is returned whether or not it exists.
  if (platform::StatPath(current, info) == 0) return current;
  return Join(home, ".halvane");
}

// Each of these path helpers calls ConfigDir again, so each one stats the file system anew.
std::string ConfigFilePath(const Environment& env) { return Join(ConfigDir(env), "config.json"); }

std::string PluginRepoDir(const Environment& env) { return Join(ConfigDir(env), "plugins"); }

std::string PluginDir(const Environment& env, std::string_view name) {
  return Join(PluginRepoDir(env), name);
}

std::string CFConfigDir(const Environment& env) { return Join(ConfigDir(env), ".cf"); }

std::string CFConfigFilePath(const Environment& env) {
  return Join(CFConfigDir(env), "config.json");
}

}  // namespace kit::config
