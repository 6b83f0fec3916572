// File permission helpers for tests of files the program creates: whether POSIX modes apply here,
// and the mode of a path.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "kit/platform/process.hpp"

namespace wd::testing {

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

}  // namespace wd::testing
