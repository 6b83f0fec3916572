// Loading and atomic saving of configuration files.
#include "kit/config/persistor.hpp"

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "kit/platform/files.hpp"

namespace kit::config {

namespace fs = std::filesystem;
namespace platform = kit::platform;

namespace {

constexpr int kMaxSymlinkHops = 40;

// Close the descriptor on scope exit unless released.
class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  ~FdCloser() {
    if (fd_ >= 0) platform::CloseFile(fd_);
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
Status MakeDirs(const fs::path& dir, unsigned mode) {
  fs::path current;
  for (const fs::path& part : dir) {
    current /= part;
    if (part == current.root_path() || part == current.root_name() || part.empty()) continue;
    const std::string name = platform::Utf8FromPath(current);
    int code = platform::MakeDirectory(name, mode);
    if (code == 0) continue;
    platform::FileStatus info;
    if (code == EEXIST && platform::StatPath(name, info) == 0) {
      if (info.directory) continue;
      return PathError("mkdir", name, ENOTDIR);
    }
    return PathError("mkdir", name, code);
  }
  return {};
}

// Follow symbolic links from path to the file that a write must replace (which may not exist yet).
Result<fs::path> ResolveLinks(const fs::path& path) {
  fs::path target = path;
  for (int hop = 0; hop < kMaxSymlinkHops; ++hop) {
    const std::string name = platform::Utf8FromPath(target);
    platform::FileStatus info;
    if (platform::StatPath(name, info, false) != 0 || !info.link) return target;
    std::string link;
    if (int code = platform::ReadLink(name, link); code != 0) return PathError("readlink", name, code);
    fs::path next = platform::PathFromUtf8(link);
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  return PathError("open", platform::Utf8FromPath(path), ELOOP);
}

}  // namespace

int ReadWholeFile(const std::string& path, std::string& out, std::string& failed_operation) {
  failed_operation = "open";
  int fd = -1;
  if (int code = platform::OpenForReading(path, fd); code != 0) {
    if (code == EISDIR) failed_operation = "read";
    return code;
  }
  FdCloser closer(fd);
  failed_operation = "read";
  char buffer[65536];
  while (true) {
    long n = platform::ReadSome(fd, buffer, sizeof buffer);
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
    long n = platform::WriteSome(fd, bytes.data(), bytes.size());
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
  platform::FileStatus info;
  return platform::StatPath(file_path_, info) == 0;
}

// The parent directory is made (0700 for any missing level) before every read, even when the file
// already exists, and it is skipped when the path has no directory part, such as a bare
// "config.json".
Status DiskPersistor::Load(DataInterface& data) {
  fs::path parent = platform::PathFromUtf8(file_path_).parent_path();
  if (!parent.empty()) {
    RETURN_IF_ERROR(MakeDirs(parent, 0700));
  }
  std::string bytes;
  std::string operation;
  // ReadWholeFile names the step that failed, so a directory at the path is reported as "read
  // <path>: is a directory" and not as an open failure.
  if (int code = ReadWholeFile(file_path_, bytes, operation); code != 0) {
    if (code == ENOENT) {
      // A symbolic link that points nowhere is a fault of the configuration, not a missing file:
      // creating the file it names would write wherever the link was made to point.
      platform::FileStatus link;
      if (platform::StatPath(file_path_, link, /*follow_links=*/false) == 0 && link.link) {
        return Errorf("open " + file_path_ + ": a symbolic link to a file that does not exist");
      }
      // The file is missing, so Save creates it with data's current contents, as a new file with
      // mode 0600.
      return Save(data);
    }
    return PathError(operation, file_path_, code);
  }
  // An empty file counts as missing and is filled the same way, keeping its existing permissions,
  // because WriteReplacement copies them.
  if (bytes.empty()) return Save(data);
  // When decoding fails, the method returns before any Save, so the undecodable file stays byte
  // for byte as it was.
  if (Status decoded = data.Unmarshal(bytes); !decoded) {
    return Errorf("cannot load " + file_path_ + ": " + decoded.error().Text());
  }
  return {};
}

Status DiskPersistor::Save(const DataInterface& data) {
  // The order is encode, write the temporary file, then rename. An encoding failure returns before
  // any file is touched.
  Result<std::string> bytes = data.Marshal();
  if (!bytes) return Errorf("cannot encode " + file_path_ + ": " + bytes.error().Text());
  ASSIGN_OR_RETURN(Replacement replacement, WriteReplacement(*bytes));
  return Commit(replacement);
}

Result<DiskPersistor::Replacement> DiskPersistor::WriteReplacement(std::string_view bytes) const {
  // The path's links are resolved first, so the temporary file is made in the real target's
  // directory, and the rename replaces the target instead of the link.
  ASSIGN_OR_RETURN(const fs::path target, ResolveLinks(platform::PathFromUtf8(file_path_)));
  const std::string target_name = platform::Utf8FromPath(target);

  unsigned mode = 0600;
  platform::FileStatus existing;
  bool exists = platform::StatPath(target_name, existing) == 0;
  if (exists) {
    // Only a regular file is replaced. A directory gives "is a directory" and any other kind gives
    // EINVAL, both reported against file_path_ and not the resolved target.
    if (!existing.regular) return PathError("open", file_path_, existing.directory ? EISDIR : EINVAL);
    // An existing target's mode is copied, so a 0644 file stays 0644. A new file gets 0600.
    mode = existing.mode;
  }

  fs::path dir = target.parent_path();
  // This builds a hidden template beside the target: target dir/config.json gives
  // dir/.config.json.tmp-XXXXXX, which is handed to CreateUniqueFile.
  std::string temp =
      platform::Utf8FromPath(dir / platform::PathFromUtf8("." + platform::Utf8FromPath(target.filename()) + ".tmp-XXXXXX"));
  int fd = -1;
  if (int code = platform::CreateUniqueFile(temp, fd); code != 0) {
    // A failure here names file_path_. For a link into a missing directory this reads "create
    // temporary file for <link>: no such file or directory".
    return PathError("create temporary file for", file_path_, code);
  }
  FdCloser closer(fd);

  // Every failure after the temporary file exists goes through this lambda. It takes the
  // descriptor back from closer so it is closed exactly once, then deletes the partial file, so no
  // temporary is left behind.
  auto fail = [&](Error error) -> Error {
    platform::CloseFile(closer.Release());
    platform::RemoveFile(temp);
    return error;
  };
  if (int code = platform::SetFileMode(fd, mode); code != 0) return fail(PathError("chmod", temp, code));
  // Keep the file's owner when a privileged process rewrites someone else's configuration.
  if (exists) platform::KeepOwner(fd, existing);
  if (Status written = writer_(fd, bytes); !written) {
    return fail(Errorf("write " + file_path_ + ": " + written.error().Text()));
  }
  // The data is flushed before the close and the later rename, so a crash cannot leave a renamed
  // but incomplete file.
  if (int code = platform::SyncFile(fd); code != 0) return fail(PathError("sync", temp, code));
  // The close is done explicitly so its result can be checked. Release keeps closer from closing
  // the descriptor a second time.
  if (int code = platform::CloseFile(closer.Release()); code != 0) {
    platform::RemoveFile(temp);
    return PathError("close", temp, code);
  }
  return Replacement{temp, target_name};
}

Status DiskPersistor::Commit(const Replacement& replacement) const {
  // On failure the temporary file is removed and the target keeps its old bytes.
  if (int code = platform::ReplaceFileAtomically(replacement.temp, replacement.target); code != 0) {
    platform::RemoveFile(replacement.temp);
    return PathError("rename", file_path_, code);
  }
  // Make the rename itself durable; a failure here leaves a complete file either way.
  platform::SyncDirectory(platform::Utf8FromPath(platform::PathFromUtf8(replacement.target).parent_path()));
  return {};
}

Result<FileLock> DiskPersistor::Lock(std::chrono::milliseconds wait) {
  // The lock lives in a separate file, so replacing the configuration by rename never replaces the
  // file that holds the lock.
  return FileLock::Acquire(file_path_ + ".lock", wait);
}

Result<std::optional<std::string>> DiskPersistor::ReadCurrent() {
  std::string bytes;
  std::string operation;
  if (int code = ReadWholeFile(file_path_, bytes, operation); code != 0) {
    // A missing file and, below, an empty file both read as nothing, so Update's merge sees the
    // two cases alike.
    if (code == ENOENT) return std::optional<std::string>();
    return PathError(operation, file_path_, code);
  }
  if (bytes.empty()) return std::optional<std::string>();
  return std::optional<std::string>(std::move(bytes));
}

Status DiskPersistor::Update(const Merge& merge) {
  constexpr int kAttempts = 5;
  for (int attempt = 1;; ++attempt) {
    // This snapshot is what the re-read before the rename is compared against.
    ASSIGN_OR_RETURN(const std::optional<std::string> before, ReadCurrent());
    ASSIGN_OR_RETURN(const std::optional<std::string> merged, merge(before));
    // When merge declines, nothing has been written yet, so the method returns with the file
    // untouched.
    if (!merged) return {};
    // The slow part, writing and flushing the temporary file, happens before the second read,
    // which keeps the gap between the check and the rename short.
    ASSIGN_OR_RETURN(const Replacement replacement, WriteReplacement(*merged));
    Result<std::optional<std::string>> now = ReadCurrent();
    // The temporary file is removed when the second read fails, so nothing is left beside the
    // target.
    if (!now) {
      platform::RemoveFile(replacement.temp);
      return now.error();
    }
    // Worked case: first read "a", and during the write another writer puts "b". The second read
    // sees "b", which differs from "a", so the temporary file is dropped and the loop merges "b".
    // On attempt 5 the rename happens whatever the second read shows.
    if (*now == before || attempt == kAttempts) return Commit(replacement);
    platform::RemoveFile(replacement.temp);
  }
}

}  // namespace kit::config
