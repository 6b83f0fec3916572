// File persistence of the configuration records: load once, save by atomic replacement.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "kit/base/error.hpp"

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
};

class DiskPersistor : public Persistor {
 public:
  // Writes all bytes to an open file descriptor. Tests replace it to interrupt a write half-way.
  using ContentWriter = std::function<Status(int fd, std::string_view bytes)>;

  explicit DiskPersistor(std::string file_path, ContentWriter writer = {});

  const std::string& FilePath() const { return file_path_; }

  bool Exists() const override;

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

 private:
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
