// Checked opening of files named from outside the program (POSIX).
#include "kit/base/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>

namespace kit::files {
namespace {

Error Failure(std::string_view operation, const std::string& path, int error_number) {
  return MakeError<FileError>(std::string(operation), path, error_number, Refusal::kNone);
}

Error Refused(std::string_view operation, const std::string& path, Refusal refusal) {
  return MakeError<FileError>(std::string(operation), path, 0, refusal);
}

}  // namespace

std::string FileError::Text() const {
  const std::string reason = refusal == Refusal::kNone ? SystemErrorText(error_number) : RefusalText(refusal);
  return operation + " " + path + ": " + reason;
}

std::string RefusalText(Refusal refusal) {
  switch (refusal) {
    case Refusal::kNone:
      return "";
    case Refusal::kSymbolicLink:
      return "is a symbolic link";
    case Refusal::kNotRegular:
      return "is not a regular file";
    case Refusal::kOtherOwner:
      return "is owned by another user";
    case Refusal::kTooLarge:
      return "is too large";
  }
  return "";
}

std::string SystemErrorText(int error_number) {
  std::string text = std::generic_category().message(error_number);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

void Descriptor::Reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Result<Descriptor> OpenOwnFileForAppend(const std::string& path) {
  // O_NOFOLLOW refuses a link in the last place (ELOOP), so neither an existing file elsewhere nor
  // a dangling link's target is ever opened or created. O_NONBLOCK keeps a FIFO from holding the
  // open; the checks below refuse it before anything is written.
  Descriptor fd(
      ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600));
  if (fd.get() < 0) {
    const int code = errno;
    struct stat link {};
    if (code == ELOOP && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      return Refused("open", path, Refusal::kSymbolicLink);
    }
    // A FIFO without a reader refuses a non-blocking open for writing with ENXIO.
    if (code == ENXIO) return Refused("open", path, Refusal::kNotRegular);
    return Failure("open", path, code);
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return Failure("open", path, errno);
  if (!S_ISREG(info.st_mode)) return Refused("open", path, Refusal::kNotRegular);
  if (info.st_uid != ::geteuid()) return Refused("open", path, Refusal::kOtherOwner);
  // Writes to a regular file never wait, but the flag is dropped so the descriptor behaves plainly.
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) (void)::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

Result<std::string> ReadRegularFile(const std::string& path, std::uint64_t max_bytes) {
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) return Failure("open", path, errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return Failure("open", path, errno);
  if (S_ISDIR(info.st_mode)) return Failure("read", path, EISDIR);
  if (!S_ISREG(info.st_mode)) return Refused("read", path, Refusal::kNotRegular);
  if (info.st_size < 0 || static_cast<std::uint64_t>(info.st_size) > max_bytes) {
    return Refused("read", path, Refusal::kTooLarge);
  }
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Failure("read", path, errno);
    }
    if (n == 0) break;
    if (bytes.size() + static_cast<std::uint64_t>(n) > max_bytes) return Refused("read", path, Refusal::kTooLarge);
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

unsigned ModeUnderUmask(unsigned mode) {
  // The mask can only be read by setting it; it is put back at once. Nothing else in the program
  // creates files at the same moment.
  const mode_t mask = ::umask(077);
  ::umask(mask);
  return mode & ~static_cast<unsigned>(mask) & 07777u;
}

}  // namespace kit::files
