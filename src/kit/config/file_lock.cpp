// Waiting for the lock between processes; the system calls are in file_lock_posix.cpp and file_lock_win.cpp.
#include "kit/config/file_lock.hpp"

#include <algorithm>
#include <thread>

#include "kit/i18n/i18n.hpp"

namespace kit::config {

std::string LockTimeoutError::Text() const {
  const auto seconds = std::chrono::ceil<std::chrono::seconds>(Wait).count();
  return i18n::KitT("Another process held the lock {{.Path}} for more than {{.Seconds}} seconds",
                    {{"Path", Path}, {"Seconds", std::to_string(seconds)}});
}

FileLock::FileLock(FileLock&& other) noexcept : handle_(other.handle_) { other.handle_ = kNoHandle; }

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    Release();
    handle_ = other.handle_;
    other.handle_ = kNoHandle;
  }
  return *this;
}

FileLock::~FileLock() { Release(); }

void FileLock::Release() {
  if (handle_ == kNoHandle) return;
  lock_platform::Close(handle_);
  handle_ = kNoHandle;
}

Result<FileLock> FileLock::Acquire(const std::string& path, std::chrono::milliseconds wait) {
  ASSIGN_OR_RETURN(NativeHandle opened, lock_platform::Open(path));
  FileLock lock(opened);  // closes the file on every early return
  const auto deadline = std::chrono::steady_clock::now() + wait;
  // Short pauses first, so that a queue of processes each holding the lock briefly moves on
  // quickly; longer ones later, so that a long wait costs little.
  std::chrono::milliseconds pause(1);
  constexpr std::chrono::milliseconds kLongestPause(50);
  while (true) {
    ASSIGN_OR_RETURN(bool taken, lock_platform::TryLock(lock.handle_, path));
    if (taken) return lock;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return MakeError<LockTimeoutError>(path, wait);
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, kLongestPause);
  }
}

}  // namespace kit::config
