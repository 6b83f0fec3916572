// Temporary directories and whole-file helpers for tests.
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace wd::testing {

namespace {

// Creates uniquely named owner-only directories under the system temporary directory and deletes
// them recursively; CannotCreate turns every creation failure into both a reported test failure
// and a thrown exception. Move assignment and the destructor go through Remove, which first gives
// directories back their owner permissions. WriteFile and ReadFile move whole files as raw bytes.
[[noreturn]] void CannotCreate(const std::string& reason) {
  ADD_FAILURE() << "cannot create a temporary directory: " << reason;
  throw std::runtime_error("cannot create a temporary directory: " + reason);
}

}  // namespace

TempDir::TempDir() {
  // A new directory with a random name in the system's temporary directory (/tmp on Linux).
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) CannotCreate("no temporary directory: " + ec.message());
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device device;
  std::mt19937 random(device());
  // kLetters holds 62 letters plus the terminating NUL, so sizeof is 63 and the range 0..61 covers
  // each letter but never the NUL.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = "wd-test-";
    for (int i = 0; i < 6; ++i) name += kLetters[pick(random)];
    // create_directory returns false without an error when the name already exists, so a clash
    // only costs another attempt.
    if (std::filesystem::create_directory(base / name, ec)) {
      // Default replace mode sets the mode to exactly owner read, write and execute (0700).
      std::filesystem::permissions(base / name, std::filesystem::perms::owner_all, ec);
      path_ = base / name;
      return;
    }
    // Only a real error from create_directory reaches here, because success already returned.
    if (ec) CannotCreate(ec.message());
  }
  CannotCreate("every name taken");
}

TempDir::~TempDir() { Remove(); }

// The moved-from object keeps an empty path, so its destructor returns early in Remove and the
// directory is removed only once.
TempDir::TempDir(TempDir&& other) noexcept : path_(std::exchange(other.path_, {})) {}

TempDir& TempDir::operator=(TempDir&& other) noexcept {
  if (this != &other) {
    // The directory this object owned is deleted before it takes over the other's.
    Remove();
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

void TempDir::Remove() {
  if (path_.empty()) return;
  std::error_code ec;
  // A test may have taken permissions away to provoke a failure; give them back so that removal works.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code ignored;
    // Permissions are added while the iterator sits on the directory, before the next increment
    // descends into it. Symlinks are skipped so no change follows a link out of the tree.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  // The iterator never yields path_ itself, so the top directory is fixed separately.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  // Errors are ignored so the destructor cannot throw.
  std::filesystem::remove_all(path_, ec);
  // Clearing makes any later Remove a no-op.
  path_.clear();
}

bool WriteFile(const std::filesystem::path& path, std::string_view content) {
  std::error_code ec;
  // A failure here is ignored; it shows up when opening the file fails.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  // Closing before the check makes a failed final flush count as a write failure.
  out.close();
  if (!out) {
    ADD_FAILURE() << "cannot write " << path;
    return false;
  }
  return true;
}

std::optional<std::string> ReadFile(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // The extra parentheses keep this from parsing as a function declaration.
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Reaching the end sets eofbit, not badbit, so only a real read error rejects the content.
  if (in.bad()) return std::nullopt;
  return content;
}

}  // namespace wd::testing
