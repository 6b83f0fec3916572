// The lock between processes on POSIX systems: flock(2) on the lock file. The lock belongs to the
// open file description, so it is released when the descriptor is closed or the process ends.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "kit/config/file_lock.hpp"
#include "kit/config/persistor.hpp"

namespace kit::config::lock_platform {

Result<FileLock::NativeHandle> Open(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return PathError("open", path, errno);
  // A privileged process locking someone else's configuration gives the lock file to the owner of
  // its directory, so that the owner's own processes can open it later. An unprivileged one cannot,
  // and does not need to.
  struct stat file {};
  struct stat dir {};
  const std::string parent = std::filesystem::path(path).parent_path().string();
  if (::fstat(fd, &file) == 0 && ::stat(parent.empty() ? "." : parent.c_str(), &dir) == 0 &&
      (file.st_uid != dir.st_uid || file.st_gid != dir.st_gid) && file.st_uid == ::geteuid()) {
    (void)::fchown(fd, dir.st_uid, dir.st_gid);
  }
  return static_cast<FileLock::NativeHandle>(fd);
}

Result<bool> TryLock(FileLock::NativeHandle handle, const std::string& path) {
  while (::flock(static_cast<int>(handle), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return false;
    return PathError("lock", path, errno);
  }
  return true;
}

void Close(FileLock::NativeHandle handle) { ::close(static_cast<int>(handle)); }

}  // namespace kit::config::lock_platform
