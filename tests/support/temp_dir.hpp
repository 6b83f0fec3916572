// Temporary directories and whole-file helpers for tests.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace wd::testing {

// A fresh directory in the system's temporary directory (TMPDIR, else /tmp; %TEMP% on Windows) that is
// removed, with everything in it, when the object ends.
class TempDir {
 public:
  // Create the directory; on failure a test failure is reported and std::runtime_error thrown, so no
  // test goes on in the working directory.
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  TempDir(TempDir&& other) noexcept;
  TempDir& operator=(TempDir&& other) noexcept;

  const std::filesystem::path& Path() const { return path_; }
  // Return the path of relative inside the directory as text, for paths and messages built as strings.
  std::string Path(std::string_view relative) const { return (path_ / relative).string(); }
  // Return the path of name inside the directory.
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

 private:
  void Remove();

  std::filesystem::path path_;
};

// Write content to path, replacing the file and creating missing parent directories.
// Return false, and report a test failure, when that cannot be done.
bool WriteFile(const std::filesystem::path& path, std::string_view content);

// Return the whole content of path, or nothing when it cannot be read (missing, a directory, no
// permission).
std::optional<std::string> ReadFile(const std::filesystem::path& path);

}  // namespace wd::testing
