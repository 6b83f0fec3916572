// Environment-variable lists and configuration paths.
#include "kit/config/env.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace kit::config {
namespace {

// dir and a relative name joined by one slash, as std::filesystem's operator/ would join them.
std::string Join(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  std::string out = dir;
  if (out.back() != '/') out += '/';
  return out.append(name);
}

}  // namespace

std::string Env::Get(const Environment& env) const {
  for (std::string_view name : Names()) {
    std::string value = env.Get(name);
    if (!value.empty()) return value;
  }
  return {};
}

Status Env::Set(Environment& env, std::string_view value) const {
  for (std::string_view name : Names()) {
    if (!env.Set(name, value)) return Errorf("cannot set environment variable " + std::string(name));
  }
  return {};
}

std::string UserHomeDir(const Environment& env) {
  std::string home = env.Get("HOME");
  if (!home.empty()) return home;
  // Without HOME (some service managers start processes that way) the account's entry still knows it.
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr) {
    return found->pw_dir;
  }
  return {};
}

std::string ConfigDir(const Environment& env) {
  std::string dir = EnvConfigDir.Get(env);
  if (!dir.empty()) return dir;
  std::string home = EnvConfigHome.Get(env);
  if (home.empty()) home = UserHomeDir(env);
  std::string current = Join(home, ".norvcloud");
  struct stat info {};
  if (::stat(current.c_str(), &info) == 0) return current;
  return Join(home, ".halvane");
}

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
