// An advisory lock between processes on a lock file. Processes that take it around a
// read-modify-write of a shared file (the token refresh of the host configuration) run that change
// one at a time; programs that do not take it are not held back.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "kit/base/error.hpp"

namespace kit::config {

// Another process held the lock for the whole wait.
class LockTimeoutError : public ErrorDetail {
 public:
  LockTimeoutError(std::string path, std::chrono::milliseconds wait) : Path(std::move(path)), Wait(wait) {}
  // Translated through the kit's catalogue; the wait in whole seconds, rounded up.
  std::string Text() const override;

  std::string Path;
  std::chrono::milliseconds Wait;
};

// An exclusive lock on a lock file, held until the object is destroyed (or the process ends: the
// system releases the lock of a process that is killed).
class FileLock {
 public:
  // The operating system's handle of the open lock file.
  using NativeHandle = std::intptr_t;
  static constexpr NativeHandle kNoHandle = -1;

  FileLock() = default;
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  bool Held() const { return handle_ != kNoHandle; }

  // Take the lock on the file at path, creating the file (owner-only, mode 0600) when it is missing.
  // While another holder has it, try again until wait has passed, then return LockTimeoutError.
  // Other errors: the lock file cannot be opened or locked. The lock file is never removed:
  // removing it would let a process that opened the old file and one that created a new file
  // both believe they hold the lock.
  static Result<FileLock> Acquire(const std::string& path, std::chrono::milliseconds wait);

 private:
  explicit FileLock(NativeHandle handle) : handle_(handle) {}
  void Release();

  NativeHandle handle_ = kNoHandle;
};

// The platform's side of FileLock, one implementation per operating system.
namespace lock_platform {
// Open (creating when missing, mode 0600) the lock file for locking.
Result<FileLock::NativeHandle> Open(const std::string& path);
// Try to take the exclusive lock without waiting: true when taken, false when another holds it.
Result<bool> TryLock(FileLock::NativeHandle handle, const std::string& path);
// Release the lock and close the file.
void Close(FileLock::NativeHandle handle);
}  // namespace lock_platform

}  // namespace kit::config
