// Checked opening of files named from outside the program; the system calls are in
// kit/platform/files_*.cpp.
#include "kit/base/files.hpp"

#include <cerrno>
#include <string_view>
#include <system_error>

#include "kit/platform/files.hpp"

namespace kit::files {
namespace {

Error Failure(std::string_view operation, const std::string& path, int error_number) {
  return MakeError<FileError>(std::string(operation), path, error_number, Refusal::kNone);
}

// The error number is 0, so FileError::Text takes the refusal's text rather than the system's.
Error Refused(std::string_view operation, const std::string& path, Refusal refusal) {
  return MakeError<FileError>(std::string(operation), path, 0, refusal);
}

// The platform has no too-large case; that one is decided here from sizes.
Refusal RefusalOf(platform::OpenRefusal why) {
  switch (why) {
    case platform::OpenRefusal::kNone:
      return Refusal::kNone;
    case platform::OpenRefusal::kSymbolicLink:
      return Refusal::kSymbolicLink;
    case platform::OpenRefusal::kNotRegular:
      return Refusal::kNotRegular;
    case platform::OpenRefusal::kOtherOwner:
      return Refusal::kOtherOwner;
  }
  return Refusal::kNone;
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
  // Only an ASCII capital is lowered, turning "No such file or directory" into "no such file or
  // directory".
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

void Descriptor::Reset() {
  // A failed close is ignored; fd_ becomes -1 so a later Reset or the destructor does not close
  // again.
  if (fd_ >= 0) (void)platform::CloseFile(fd_);
  fd_ = -1;
}

Result<Descriptor> OpenOwnFileForAppend(const std::string& path) {
  int fd = -1;
  platform::OpenRefusal why = platform::OpenRefusal::kNone;
  // A nonzero code is a system error; otherwise `why` says whether a check refused the file, and
  // only with neither is fd kept.
  if (const int code = platform::OpenOwnFileForAppending(path, fd, why); code != 0) return Failure("open", path, code);
  if (why != platform::OpenRefusal::kNone) return Refused("open", path, RefusalOf(why));
  return Descriptor(fd);
}

Result<std::string> ReadRegularFile(const std::string& path, std::uint64_t max_bytes) {
  int raw = -1;
  std::uint64_t size = 0;
  platform::OpenRefusal why = platform::OpenRefusal::kNone;
  if (const int code = platform::OpenRegularFileForReading(path, raw, size, why); code != 0) {
    // A directory shows as EISDIR and is named a read failure: "read <dir>: is a directory".
    return Failure(code == EISDIR ? "read" : "open", path, code);
  }
  if (why != platform::OpenRefusal::kNone) return Refused("read", path, RefusalOf(why));
  // From here the descriptor is owned, so every return below closes it.
  Descriptor fd(raw);
  // The opened size is checked first, then the running total below, since the file can grow while
  // read; a 10-byte file with limit 9 is refused here without reading.
  if (size > max_bytes) return Refused("read", path, Refusal::kTooLarge);
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(size));
  char buffer[65536];
  while (true) {
    const long n = platform::ReadSome(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      // A read interrupted by a signal is retried.
      if (errno == EINTR) continue;
      return Failure("read", path, errno);
    }
    if (n == 0) break;
    if (bytes.size() + static_cast<std::uint64_t>(n) > max_bytes) return Refused("read", path, Refusal::kTooLarge);
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

// 0666 under mask 022 gives 0666 & ~022 = 0644; the 07777 keeps only permission, setuid, setgid
// and sticky bits.
unsigned ModeUnderUmask(unsigned mode) { return mode & ~platform::FileCreationMask() & 07777u; }

}  // namespace kit::files
