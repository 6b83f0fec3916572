// File helpers for tests of the configuration stores: a per-test temporary directory and whole-file
// reads and writes.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "kit/platform/process.hpp"
#include "support/temp_dir.hpp"

namespace kit::config::testing {

// A fresh directory in the system's temporary directory, removed with everything in it when the
// object goes.
class TempDir {
 public:
  TempDir() {
    if (dir_.Path().empty()) throw std::runtime_error("cannot create a temporary directory");
  }

  const std::filesystem::path& path() const { return dir_.Path(); }
  std::string Path(const std::string& relative) const { return (dir_.Path() / relative).string(); }

 private:
  wd::testing::TempDir dir_;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteFile(const std::string& path, const std::string& content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

// Whether files keep POSIX permission bits and symbolic links can be made: not on Windows, where a
// user's profile is private to that user and the program sets no modes.
inline bool PosixFiles() { return kit::platform::OperatingSystemName() != "windows"; }
inline constexpr char kNoPosixFiles[] = "POSIX permission bits and symbolic links do not apply on Windows";

// Return the permission bits of the path (following links), or -1 when it does not exist.
inline int Mode(const std::string& path) {
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) return -1;
  return static_cast<int>(status.permissions() & std::filesystem::perms::mask);
}

}  // namespace kit::config::testing
