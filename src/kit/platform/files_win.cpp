// File operations on Windows: wide path names through the C runtime's descriptor calls, and the
// atomic replace through MoveFileExW.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <random>

#include "kit/platform/files.hpp"
#include "kit/platform/utf16_win.hpp"

namespace kit::platform {
namespace {

int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    default:
      return EIO;
  }
}

// The errno value of a failed CreateFileW: a directory cannot be opened as a file, which POSIX
// reports as EISDIR.
int OpenFailure(const std::wstring& name, DWORD error) {
  const DWORD attributes = ::GetFileAttributesW(name.c_str());
  if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return EISDIR;
  }
  return ErrnoOf(error);
}

// A C runtime descriptor for handle (which it then owns), or -1 with the handle closed.
int DescriptorOf(HANDLE handle, int flags) {
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
  if (fd < 0) ::CloseHandle(handle);
  return fd;
}

}  // namespace

int StatPath(const std::string& path, FileStatus& out, bool follow_links) {
  const std::wstring name = Utf16(path);
  if (!follow_links) {
    // A symbolic link or junction (a reparse point) is described itself, even when it points nowhere.
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      out = FileStatus{};
      out.link = true;
      return 0;
    }
  }
  struct _stat64 info {};
  if (::_wstat64(name.c_str(), &info) != 0) return errno;
  out.directory = (info.st_mode & _S_IFMT) == _S_IFDIR;
  out.regular = (info.st_mode & _S_IFMT) == _S_IFREG;
  out.link = false;
  out.mode = info.st_mode & 0777;
  out.owner = 0;
  out.group = 0;
  return 0;
}

int ReadLink(const std::string&, std::string&) { return EINVAL; }

int MakeDirectory(const std::string& path, unsigned) { return ::_wmkdir(Utf16(path).c_str()) == 0 ? 0 : errno; }

int OpenForReading(const std::string& path, int& fd) {
  fd = -1;
  const std::wstring name = Utf16(path);
  // Shared for deletion too: another process may replace the file (MoveFileExW) while it is read,
  // as a POSIX rename may.
  HANDLE handle = ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return OpenFailure(name, ::GetLastError());
  fd = DescriptorOf(handle, _O_RDONLY | _O_BINARY);
  return fd < 0 ? EMFILE : 0;
}

int OpenForAppending(const std::string& path, unsigned, int& fd) {
  fd = ::_wopen(Utf16(path).c_str(), _O_RDWR | _O_APPEND | _O_CREAT | _O_BINARY | _O_NOINHERIT,
                _S_IREAD | _S_IWRITE);
  return fd < 0 ? errno : 0;
}

int CreateUniqueFile(std::string& path, int& fd) {
  constexpr std::string_view kSuffix = "XXXXXX";
  if (path.size() < kSuffix.size() || path.compare(path.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0) {
    return EINVAL;
  }
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device device;
  std::mt19937 random(device());
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (std::size_t i = path.size() - kSuffix.size(); i < path.size(); ++i) path[i] = kLetters[pick(random)];
    fd = ::_wopen(Utf16(path).c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                  _S_IREAD | _S_IWRITE);
    if (fd >= 0) return 0;
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

long ReadSome(int fd, char* buffer, std::size_t size) {
  const unsigned count = size > 0x40000000u ? 0x40000000u : static_cast<unsigned>(size);
  return ::_read(fd, buffer, count);
}

long WriteSome(int fd, const char* bytes, std::size_t size) {
  const unsigned count = size > 0x40000000u ? 0x40000000u : static_cast<unsigned>(size);
  return ::_write(fd, bytes, count);
}

int CloseFile(int fd) { return ::_close(fd) == 0 ? 0 : errno; }

int SyncFile(int fd) { return ::_commit(fd) == 0 ? 0 : errno; }

int SetFileMode(int, unsigned) { return 0; }

void KeepOwner(int, const FileStatus&) {}

int ReplaceFileAtomically(const std::string& from, const std::string& to) {
  const std::wstring source = Utf16(from);
  const std::wstring target = Utf16(to);
  // MoveFileExW refuses to replace a read-only file, where a POSIX rename replaces it: the target
  // loses the attribute for the move, and the new file gets it back.
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  const bool read_only = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (read_only) ::SetFileAttributesW(target.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  // A reader that opened the target without sharing it for deletion (or a replace of another
  // process still settling) holds the move off for a moment: a few short waits, then the error.
  // A directory in the target's place is refused as POSIX rename refuses it.
  const bool directory = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  bool moved = false;
  DWORD error = ERROR_SUCCESS;
  for (int attempt = 0; attempt < (directory ? 1 : 20); ++attempt) {
    moved = ::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (moved) break;
    error = ::GetLastError();
    if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) break;
    ::Sleep(50);
  }
  if (!moved) {
    const int code = directory ? EISDIR : ErrnoOf(error);
    if (read_only) ::SetFileAttributesW(target.c_str(), attributes);
    return code;
  }
  if (read_only) {
    const DWORD fresh = ::GetFileAttributesW(target.c_str());
    if (fresh != INVALID_FILE_ATTRIBUTES) ::SetFileAttributesW(target.c_str(), fresh | FILE_ATTRIBUTE_READONLY);
  }
  return 0;
}

void SyncDirectory(const std::string&) {}

int RemoveFile(const std::string& path) { return ::_wunlink(Utf16(path).c_str()) == 0 ? 0 : errno; }


int OpenOwnFileForAppending(const std::string& path, int& fd, OpenRefusal& refusal) {
  fd = -1;
  refusal = OpenRefusal::kNone;
  const std::wstring name = Utf16(path);
  // FILE_FLAG_OPEN_REPARSE_POINT opens a symbolic link or junction itself instead of its target, so
  // neither a file elsewhere nor a dangling link's target is opened or created; the link is then
  // refused. Appending only: every write goes to the end.
  HANDLE handle = ::CreateFileW(name.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return OpenFailure(name, ::GetLastError());
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    refusal = OpenRefusal::kNotRegular;
  } else if (!::GetFileInformationByHandle(handle, &info)) {
    const int code = ErrnoOf(::GetLastError());
    ::CloseHandle(handle);
    return code;
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    refusal = OpenRefusal::kSymbolicLink;
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    ::CloseHandle(handle);
    return EISDIR;
  }
  if (refusal != OpenRefusal::kNone) {
    ::CloseHandle(handle);
    return 0;
  }
  fd = DescriptorOf(handle, _O_APPEND | _O_BINARY);
  return fd < 0 ? EMFILE : 0;
}

int OpenRegularFileForReading(const std::string& path, int& fd, std::uint64_t& size, OpenRefusal& refusal) {
  fd = -1;
  size = 0;
  refusal = OpenRefusal::kNone;
  const std::wstring name = Utf16(path);
  HANDLE handle = ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return OpenFailure(name, ::GetLastError());
  LARGE_INTEGER length{};
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    refusal = OpenRefusal::kNotRegular;
    ::CloseHandle(handle);
    return 0;
  }
  if (!::GetFileSizeEx(handle, &length)) {
    const int code = ErrnoOf(::GetLastError());
    ::CloseHandle(handle);
    return code;
  }
  size = length.QuadPart < 0 ? 0 : static_cast<std::uint64_t>(length.QuadPart);
  fd = DescriptorOf(handle, _O_RDONLY | _O_BINARY);
  return fd < 0 ? EMFILE : 0;
}

unsigned FileCreationMask() { return 0; }

}  // namespace kit::platform
