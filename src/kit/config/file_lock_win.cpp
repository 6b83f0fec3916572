// The lock between processes on Windows: LockFileEx on the lock file. The lock belongs to the open
// handle, so it is released when the handle is closed or the process ends.
#include <windows.h>

#include <cerrno>

#include "kit/config/file_lock.hpp"
#include "kit/config/persistor.hpp"
#include "kit/platform/utf16_win.hpp"

namespace kit::config::lock_platform {

Result<FileLock::NativeHandle> Open(const std::string& path) {
  HANDLE handle = ::CreateFileW(platform::Utf16(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    return PathError("open", path,
                     error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ENOENT
                     : error == ERROR_ACCESS_DENIED                                   ? EACCES
                                                                                      : EIO);
  }
  return reinterpret_cast<FileLock::NativeHandle>(handle);
}

Result<bool> TryLock(FileLock::NativeHandle handle, const std::string& path) {
  OVERLAPPED whole{};
  if (::LockFileEx(reinterpret_cast<HANDLE>(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                   MAXDWORD, MAXDWORD, &whole)) {
    return true;
  }
  if (::GetLastError() == ERROR_LOCK_VIOLATION) return false;
  return PathError("lock", path, EIO);
}

void Close(FileLock::NativeHandle handle) { ::CloseHandle(reinterpret_cast<HANDLE>(handle)); }

}  // namespace kit::config::lock_platform
