// File persistence of the configuration records: load once, save by atomic replacement.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "kit/base/error.hpp"
#include "kit/config/file_lock.hpp"

namespace kit::config {

// What a storable record offers: its file bytes, and decoding from them.
class DataInterface {
 public:
  virtual ~DataInterface() = default;
  virtual Result<std::string> Marshal() const = 0;
  virtual Status Unmarshal(std::string_view bytes) = 0;
};

// A store of one record in one file.
class Persistor {
 public:
  virtual ~Persistor() = default;
  // Return whether anything exists at the file's path (following symbolic links).
  virtual bool Exists() const = 0;
  // Read the file into data; see DiskPersistor::Load.
  virtual Status Load(DataInterface& data) = 0;
  // Write data to the file.
  virtual Status Save(const DataInterface& data) = 0;
  // Name the store in error texts (the file's path).
  virtual std::string Location() const { return "configuration"; }

  // Gives the bytes to write in place of the file's current bytes (nothing when the file is missing
  // or empty), or nothing to leave the file as it is.
  using Merge = std::function<Result<std::optional<std::string>>(const std::optional<std::string>& current)>;

  // The operations of a change that other processes may race with. A store that is not a file
  // offers none of them: Lock holds nothing, the others fail.
  //
  // Take the lock between processes that guards a read-modify-write of the file, waiting at most
  // wait for another holder.
  virtual Result<FileLock> Lock(std::chrono::milliseconds wait);
  // Return the file's bytes as they are now, nothing when the file is missing.
  virtual Result<std::optional<std::string>> ReadCurrent();
  // Replace the file with what merge makes of its current bytes.
  virtual Status Update(const Merge& merge);
};

class DiskPersistor : public Persistor {
 public:
  // Writes all bytes to an open file descriptor. Tests replace it to interrupt a write half-way.
  using ContentWriter = std::function<Status(int fd, std::string_view bytes)>;

  explicit DiskPersistor(std::string file_path, ContentWriter writer = {});

  const std::string& FilePath() const { return file_path_; }

  bool Exists() const override;
  std::string Location() const override { return file_path_; }

  // Create the parent directory (mode 0700, with missing ancestors), then decode the file into data.
  // A missing or empty file is created holding data as it is. Any other failure is returned: access
  // denied, an unreadable file, a symbolic link that points to no file (nothing is created), or
  // content that does not decode, in which case the file is left as it is.
  Status Load(DataInterface& data) override;

  // Replace the file with data's bytes without ever leaving a partial file: the bytes go to a
  // temporary file beside the target (same permissions as the target, 0600 for a new file), which is
  // flushed to disk and renamed over the target. When the path is a symbolic link, the file it
  // points to is replaced and the link stays.
  Status Save(const DataInterface& data) override;

  // The lock file is the file's path followed by ".lock".
  Result<FileLock> Lock(std::chrono::milliseconds wait) override;
  Result<std::optional<std::string>> ReadCurrent() override;
  // Like Save, with the bytes merge makes of the file as it is now. Another writer that does not
  // take the lock can still replace the file between the read and the rename; to keep that window
  // as short as possible, the new bytes are written and flushed to the temporary file first, the
  // file is read again just before the rename, and when it changed meanwhile, merge runs again on
  // the new content (a few times at most; the last attempt is renamed in any case).
  Status Update(const Merge& merge) override;

 private:
  // A complete temporary file beside the target, waiting to be renamed over it.
  struct Replacement {
    std::string temp;
    std::string target;
  };
  Result<Replacement> WriteReplacement(std::string_view bytes) const;
  Status Commit(const Replacement& replacement) const;

  std::string file_path_;
  ContentWriter writer_;
};

// Append the whole file to out. On failure return errno, name the failed step ("open", "read") in
// failed_operation and leave out undefined; return 0 on success.
int ReadWholeFile(const std::string& path, std::string& out, std::string& failed_operation);

// Write all bytes to the descriptor, retrying short and interrupted writes.
Status WriteAll(int fd, std::string_view bytes);

// Return "<operation> <path>: <reason>" for a failed system call, the reason in lower case.
Error PathError(std::string_view operation, std::string_view path, int error_number);

}  // namespace kit::config
