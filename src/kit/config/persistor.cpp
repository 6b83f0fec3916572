// Loading and atomic saving of configuration files.
#include "kit/config/persistor.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

namespace kit::config {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxSymlinkHops = 40;

// Close the descriptor on scope exit unless released.
class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  ~FdCloser() {
    if (fd_ >= 0) ::close(fd_);
  }
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Create dir and its missing ancestors with the given mode; existing directories are left as they are.
Status MakeDirs(const fs::path& dir, mode_t mode) {
  fs::path current;
  for (const fs::path& part : dir) {
    current /= part;
    if (part == current.root_path() || part.empty()) continue;
    if (::mkdir(current.c_str(), mode) == 0) continue;
    int code = errno;
    struct stat info {};
    if (code == EEXIST && ::stat(current.c_str(), &info) == 0) {
      if (S_ISDIR(info.st_mode)) continue;
      return PathError("mkdir", current.string(), ENOTDIR);
    }
    return PathError("mkdir", current.string(), code);
  }
  return {};
}

// Follow symbolic links from path to the file that a write must replace (which may not exist yet).
Result<fs::path> ResolveLinks(const fs::path& path) {
  fs::path target = path;
  for (int hop = 0; hop < kMaxSymlinkHops; ++hop) {
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return target;
    std::vector<char> buffer(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
    ssize_t n = ::readlink(target.c_str(), buffer.data(), buffer.size());
    if (n < 0) return PathError("readlink", target.string(), errno);
    fs::path next(std::string(buffer.data(), static_cast<std::size_t>(n)));
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  return PathError("open", path.string(), ELOOP);
}

}  // namespace

int ReadWholeFile(const std::string& path, std::string& out, std::string& failed_operation) {
  failed_operation = "open";
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  FdCloser closer(fd);
  failed_operation = "read";
  char buffer[65536];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return 0;
}

Error PathError(std::string_view operation, std::string_view path, int error_number) {
  std::string reason = std::generic_category().message(error_number);
  if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  return Errorf(std::string(operation) + " " + std::string(path) + ": " + reason);
}

Status WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Errorf(std::generic_category().message(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Result<FileLock> Persistor::Lock(std::chrono::milliseconds) { return FileLock(); }

Result<std::optional<std::string>> Persistor::ReadCurrent() { return Errorf("this store has no file to read"); }

Status Persistor::Update(const Merge&) { return Errorf("this store has no file to update"); }

DiskPersistor::DiskPersistor(std::string file_path, ContentWriter writer)
    : file_path_(std::move(file_path)), writer_(writer ? std::move(writer) : ContentWriter(WriteAll)) {}

bool DiskPersistor::Exists() const {
  struct stat info {};
  return ::stat(file_path_.c_str(), &info) == 0;
}

Status DiskPersistor::Load(DataInterface& data) {
  fs::path parent = fs::path(file_path_).parent_path();
  if (!parent.empty()) {
    if (Status made = MakeDirs(parent, 0700); !made) return made;
  }
  std::string bytes;
  std::string operation;
  if (int code = ReadWholeFile(file_path_, bytes, operation); code != 0) {
    if (code == ENOENT) {
      // A symbolic link that points nowhere is a fault of the configuration, not a missing file:
      // creating the file it names would write wherever the link was made to point.
      struct stat link {};
      if (::lstat(file_path_.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        return Errorf("open " + file_path_ + ": a symbolic link to a file that does not exist");
      }
      return Save(data);
    }
    return PathError(operation, file_path_, code);
  }
  if (bytes.empty()) return Save(data);
  if (Status decoded = data.Unmarshal(bytes); !decoded) {
    return Errorf("cannot load " + file_path_ + ": " + decoded.error().Text());
  }
  return {};
}

Status DiskPersistor::Save(const DataInterface& data) {
  Result<std::string> bytes = data.Marshal();
  if (!bytes) return Errorf("cannot encode " + file_path_ + ": " + bytes.error().Text());
  Result<Replacement> replacement = WriteReplacement(*bytes);
  if (!replacement) return replacement.error();
  return Commit(*replacement);
}

Result<DiskPersistor::Replacement> DiskPersistor::WriteReplacement(std::string_view bytes) const {
  Result<fs::path> resolved = ResolveLinks(file_path_);
  if (!resolved) return resolved.error();
  const fs::path& target = *resolved;

  mode_t mode = 0600;
  struct stat existing {};
  bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists) {
    if (!S_ISREG(existing.st_mode)) return PathError("open", file_path_, S_ISDIR(existing.st_mode) ? EISDIR : EINVAL);
    mode = existing.st_mode & 07777;
  }

  fs::path dir = target.parent_path();
  std::string temp = (dir / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return PathError("create temporary file for", file_path_, errno);
  FdCloser closer(fd);

  auto fail = [&](Error error) -> Error {
    ::close(closer.Release());
    ::unlink(temp.c_str());
    return error;
  };
  if (::fchmod(fd, mode) != 0) return fail(PathError("chmod", temp, errno));
  if (exists && (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid())) {
    // Keep the file's owner when a privileged process rewrites someone else's configuration; an
    // unprivileged one cannot, and writes the file as its own.
    (void)::fchown(fd, existing.st_uid, existing.st_gid);
  }
  if (Status written = writer_(fd, bytes); !written) {
    return fail(Errorf("write " + file_path_ + ": " + written.error().Text()));
  }
  if (::fsync(fd) != 0) return fail(PathError("sync", temp, errno));
  if (::close(closer.Release()) != 0) {
    int code = errno;
    ::unlink(temp.c_str());
    return PathError("close", temp, code);
  }
  return Replacement{temp, target.string()};
}

Status DiskPersistor::Commit(const Replacement& replacement) const {
  if (::rename(replacement.temp.c_str(), replacement.target.c_str()) != 0) {
    int code = errno;
    ::unlink(replacement.temp.c_str());
    return PathError("rename", file_path_, code);
  }
  // Make the rename itself durable; a failure here leaves a complete file either way.
  const fs::path dir = fs::path(replacement.target).parent_path();
  int dir_fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    (void)::fsync(dir_fd);
    ::close(dir_fd);
  }
  return {};
}

Result<FileLock> DiskPersistor::Lock(std::chrono::milliseconds wait) {
  return FileLock::Acquire(file_path_ + ".lock", wait);
}

Result<std::optional<std::string>> DiskPersistor::ReadCurrent() {
  std::string bytes;
  std::string operation;
  if (int code = ReadWholeFile(file_path_, bytes, operation); code != 0) {
    if (code == ENOENT) return std::optional<std::string>();
    return PathError(operation, file_path_, code);
  }
  if (bytes.empty()) return std::optional<std::string>();
  return std::optional<std::string>(std::move(bytes));
}

Status DiskPersistor::Update(const Merge& merge) {
  constexpr int kAttempts = 5;
  for (int attempt = 1;; ++attempt) {
    Result<std::optional<std::string>> before = ReadCurrent();
    if (!before) return before.error();
    Result<std::optional<std::string>> merged = merge(*before);
    if (!merged) return merged.error();
    if (!*merged) return {};
    Result<Replacement> replacement = WriteReplacement(**merged);
    if (!replacement) return replacement.error();
    Result<std::optional<std::string>> now = ReadCurrent();
    if (!now) {
      ::unlink(replacement->temp.c_str());
      return now.error();
    }
    if (*now == *before || attempt == kAttempts) return Commit(*replacement);
    ::unlink(replacement->temp.c_str());
  }
}

}  // namespace kit::config
