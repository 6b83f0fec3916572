// File operations on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "kit/platform/files.hpp"

namespace kit::platform {

int StatPath(const std::string& path, FileStatus& out, bool follow_links) {
  struct stat info {};
  if ((follow_links ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0) return errno;
  out.directory = S_ISDIR(info.st_mode);
  out.regular = S_ISREG(info.st_mode);
  out.link = S_ISLNK(info.st_mode);
  out.mode = info.st_mode & 07777;
  out.owner = info.st_uid;
  out.group = info.st_gid;
  return 0;
}

int ReadLink(const std::string& path, std::string& target) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return errno;
  std::vector<char> buffer(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
  ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
  if (n < 0) return errno;
  target.assign(buffer.data(), static_cast<std::size_t>(n));
  return 0;
}

int MakeDirectory(const std::string& path, unsigned mode) {
  return ::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0 ? 0 : errno;
}

int OpenForReading(const std::string& path, int& fd) {
  fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  return fd < 0 ? errno : 0;
}

int OpenForAppending(const std::string& path, unsigned mode, int& fd) {
  fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, static_cast<mode_t>(mode));
  return fd < 0 ? errno : 0;
}

int CreateUniqueFile(std::string& path, int& fd) {
  fd = ::mkostemp(path.data(), O_CLOEXEC);
  return fd < 0 ? errno : 0;
}

long ReadSome(int fd, char* buffer, std::size_t size) { return static_cast<long>(::read(fd, buffer, size)); }

long WriteSome(int fd, const char* bytes, std::size_t size) {
  return static_cast<long>(::write(fd, bytes, size));
}

int CloseFile(int fd) { return ::close(fd) == 0 ? 0 : errno; }

int SyncFile(int fd) { return ::fsync(fd) == 0 ? 0 : errno; }

int SetFileMode(int fd, unsigned mode) { return ::fchmod(fd, static_cast<mode_t>(mode)) == 0 ? 0 : errno; }

void KeepOwner(int fd, const FileStatus& status) {
  if (status.owner != ::geteuid() || status.group != ::getegid()) {
    // A privileged process keeps the owner of someone else's file; an unprivileged one cannot, and
    // writes the file as its own.
    (void)::fchown(fd, status.owner, status.group);
  }
}

int ReplaceFileAtomically(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

void SyncDirectory(const std::string& dir) {
  int dir_fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    (void)::fsync(dir_fd);
    ::close(dir_fd);
  }
}

int RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

int OpenOwnFileForAppending(const std::string& path, int& fd, OpenRefusal& refusal) {
  refusal = OpenRefusal::kNone;
  // O_NOFOLLOW refuses a link in the last place (ELOOP), so neither an existing file elsewhere nor
  // a dangling link's target is ever opened or created. O_NONBLOCK keeps a FIFO from holding the
  // open; the checks below refuse it before anything is written.
  fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
  if (fd < 0) {
    const int code = errno;
    struct stat link {};
    if (code == ELOOP && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      refusal = OpenRefusal::kSymbolicLink;
      return 0;
    }
    // A FIFO without a reader refuses a non-blocking open for writing with ENXIO.
    if (code == ENXIO) {
      refusal = OpenRefusal::kNotRegular;
      return 0;
    }
    return code;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int code = errno;
    ::close(fd);
    fd = -1;
    return code;
  }
  if (!S_ISREG(info.st_mode)) refusal = OpenRefusal::kNotRegular;
  else if (info.st_uid != ::geteuid()) refusal = OpenRefusal::kOtherOwner;
  if (refusal != OpenRefusal::kNone) {
    ::close(fd);
    fd = -1;
    return 0;
  }
  // Writes to a regular file never wait, but the flag is dropped so the descriptor behaves plainly.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return 0;
}

int OpenRegularFileForReading(const std::string& path, int& fd, std::uint64_t& size, OpenRefusal& refusal) {
  refusal = OpenRefusal::kNone;
  size = 0;
  fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return errno;
  struct stat info {};
  int code = 0;
  if (::fstat(fd, &info) != 0) code = errno;
  else if (S_ISDIR(info.st_mode)) code = EISDIR;
  else if (!S_ISREG(info.st_mode)) refusal = OpenRefusal::kNotRegular;
  if (code != 0 || refusal != OpenRefusal::kNone) {
    ::close(fd);
    fd = -1;
    return code;
  }
  size = info.st_size < 0 ? 0 : static_cast<std::uint64_t>(info.st_size);
  return 0;
}

unsigned FileCreationMask() {
  // The mask can only be read by setting it; it is put back at once. Nothing else in the program
  // creates files at the same moment.
  const mode_t mask = ::umask(077);
  ::umask(mask);
  return static_cast<unsigned>(mask);
}

}  // namespace kit::platform
