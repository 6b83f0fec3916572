// Opening files that came from outside the program's control (a path from the environment, a file
// the user names) with the checks that keep a command from being turned against the user: no
// following of a planted symbolic link, no blocking on a FIFO, no endless device, no file of
// another user. The system calls for these checks live in kit/platform.
#pragma once

#include <cstdint>
#include <string>

#include "kit/base/error.hpp"

namespace kit::files {

// Why a check refused a file that could be opened.
enum class Refusal {
  kNone,          // not refused: the system call failed, see FileError::error_number
  kSymbolicLink,  // the last part of the path is a symbolic link
  kNotRegular,    // a directory, FIFO, socket or device
  kOtherOwner,    // owned by a user other than the process's
  kTooLarge,      // more bytes than the caller allows
};

// A failed system call or a refused file. Text: "<operation> <path>: <reason>", the reason in lower
// case ("open /x/t.log: no such file or directory", "open /x/t.log: is a symbolic link").
class FileError : public ErrorDetail {
 public:
  FileError(std::string failed_operation, std::string file_path, int system_error, Refusal why)
      : operation(std::move(failed_operation)), path(std::move(file_path)), error_number(system_error), refusal(why) {}
  std::string Text() const override;

  std::string operation;
  std::string path;
  int error_number;  // the system's error number; 0 for a refusal
  Refusal refusal;
};

// Return the reason of a refusal in lower case ("is a symbolic link", "is not a regular file",
// "is owned by another user", "is too large"); empty text for kNone.
std::string RefusalText(Refusal refusal);

// Return the system's text for an error number with its first letter in lower case.
std::string SystemErrorText(int error_number);

// An open file descriptor, closed when the holder goes.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { Reset(); }
  Descriptor(Descriptor&& other) noexcept : fd_(other.Release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = other.Release();
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset();

 private:
  int fd_ = -1;
};

// Open a file of the process's own user for appending, creating it with mode 0600 when missing.
// Refused (nothing written, nothing created): a symbolic link as the last part of the path, even
// one that points nowhere; anything but a regular file (a FIFO is refused without waiting for a
// reader); a file owned by another user. Errors: FileError with operation "open".
Result<Descriptor> OpenOwnFileForAppend(const std::string& path);

// Read a whole regular file of at most max_bytes bytes. Symbolic links are followed. Opening never
// blocks (a FIFO is refused, not waited on), and a file that grows past max_bytes while it is read
// is refused too. Errors: FileError with operation "open" or "read".
Result<std::string> ReadRegularFile(const std::string& path, std::uint64_t max_bytes);

// Return the permission bits mode leaves under the process's file creation mask, as a new file
// created with mode would get them (0666 under the mask 077 gives 0600).
unsigned ModeUnderUmask(unsigned mode);

}  // namespace kit::files
