// File operations with UTF-8 path names, on descriptors of the C runtime. Each call that can fail
// returns 0 or an errno value (the callers turn it into their error texts). POSIX permission bits
// and owners are kept where the system has them; on Windows a profile is private to its user, and
// those calls do nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace kit::platform {

// A std::filesystem path from UTF-8 text, and back (the narrow path forms are not UTF-8 on Windows).
inline std::filesystem::path PathFromUtf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}
inline std::string Utf8FromPath(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

struct FileStatus {
  bool directory = false;
  bool regular = false;
  bool link = false;
  unsigned mode = 0;  // permission bits
  unsigned owner = 0;
  unsigned group = 0;
};

// stat (follow_links) or lstat; ENOENT when the path names nothing.
int StatPath(const std::string& path, FileStatus& out, bool follow_links = true);
// The target text of a symbolic link.
int ReadLink(const std::string& path, std::string& target);
// Create one directory (its parent must exist); EEXIST when something is already there.
int MakeDirectory(const std::string& path, unsigned mode);

// Open an existing file for reading (on Windows EISDIR for a directory, which POSIX opens and
// refuses to read).
int OpenForReading(const std::string& path, int& fd);
// Open a file for appending, creating it with mode when missing.
int OpenForAppending(const std::string& path, unsigned mode, int& fd);
// Create a new file from a name ending in "XXXXXX", which is replaced by a unique suffix.
int CreateUniqueFile(std::string& path, int& fd);

// One read or write: the count moved, or -1 with errno set.
long ReadSome(int fd, char* buffer, std::size_t size);
long WriteSome(int fd, const char* bytes, std::size_t size);
int CloseFile(int fd);
// Push the file's data to the disk.
int SyncFile(int fd);
// Set the permission bits; nothing on Windows.
int SetFileMode(int fd, unsigned mode);
// Give the file the owner and group of status when they differ from this process's; nothing on Windows.
void KeepOwner(int fd, const FileStatus& status);
// Replace to by from in one step (rename; on Windows MoveFileExW with replace-existing and
// write-through, a read-only target stays read-only).
int ReplaceFileAtomically(const std::string& from, const std::string& to);
// Make a completed replace in dir durable, where the system allows it; failures are ignored.
void SyncDirectory(const std::string& dir);
int RemoveFile(const std::string& path);

// Why a checked open refused a file it could reach.
enum class OpenRefusal {
  kNone,
  kSymbolicLink,  // the last part of the path is a symbolic link (on Windows: any reparse point)
  kNotRegular,    // a FIFO, socket, device or pipe
  kOtherOwner,    // owned by another user (POSIX; Windows profiles are private to their user)
};

// Open a file for appending, creating it (mode 0600 on POSIX) when missing, with the checks for a
// path that came from outside: a symbolic link as the last part of the path is refused even when it
// points nowhere (nothing is created through it), a FIFO is refused without waiting for a reader,
// anything but a regular file is refused, and on POSIX a file of another user. Returns 0 with fd
// open and refusal kNone; 0 with fd -1 and the refusal; or an errno value (EISDIR for a directory).
int OpenOwnFileForAppending(const std::string& path, int& fd, OpenRefusal& refusal);
// Open an existing regular file for reading, following links, without blocking on a FIFO. Returns 0
// with fd open and size set; 0 with fd -1 and refusal kNotRegular; or an errno value (EISDIR for a
// directory).
int OpenRegularFileForReading(const std::string& path, int& fd, std::uint64_t& size, OpenRefusal& refusal);
// The process's file creation mask (umask); 0 on Windows, which has none.
unsigned FileCreationMask();

}  // namespace kit::platform
