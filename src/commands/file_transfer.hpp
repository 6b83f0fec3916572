// Moving documents between the service and the local disk: where a download goes, a download that
// replaces its target only once the whole document has arrived, and the opening of an upload file.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "api/endpoint.hpp"
#include "kit/base/error.hpp"
#include "kit/rest/transport.hpp"

namespace wd::commands {

// Return the download target: dir (or the working directory when dir is empty), "/" and the file
// name, joined as texts. Errors: the working directory could not be found.
kit::Result<std::string> DownloadTarget(std::string_view dir, std::string_view file_name);

// Return the upload source: dir and the file name joined with the platform's separator and
// normalised; the file name alone when dir is empty.
std::string UploadSource(std::string_view dir, std::string_view file_name);

// The largest completion notice that is uploaded: 64 MiB.
inline constexpr std::uint64_t kMaxUploadBytes = std::uint64_t{64} << 20;
// The largest document that is downloaded: 256 MiB.
inline constexpr std::uint64_t kMaxDownloadBytes = std::uint64_t{256} << 20;

// Return the whole file, read into memory, as a stream. A symbolic link is followed; a FIFO or a
// device is refused without waiting on it. Errors: "open <path>: <system text>" when it cannot be
// opened, "read <path>: is a directory" for a directory, the translation of "{{.Path}} is not a
// regular file and cannot be uploaded." for anything else that is not a regular file, and of
// "{{.Path}} is larger than {{.Limit}} MiB and cannot be uploaded." past max_bytes (whole MiB).
kit::Result<std::shared_ptr<std::istream>> OpenUpload(const std::string& path,
                                                      std::uint64_t max_bytes = kMaxUploadBytes);

// Receives a downloaded document into a temporary file beside the target and puts it in the
// target's place only when Finish succeeds, so a failed transfer neither leaves a partial file nor
// harms an existing one. The directory is never created. The temporary file is removed unless
// Finish succeeded.
//
// A document larger than max_bytes (whole MiB) is stopped as soon as it passes them, with the
// translation of "The download was stopped: the document is larger than {{.Limit}} MiB.".
class FileDownload : public kit::rest::BodySink {
 public:
  explicit FileDownload(std::string target, std::uint64_t max_bytes = kMaxDownloadBytes);
  ~FileDownload() override;
  FileDownload(const FileDownload&) = delete;
  FileDownload& operator=(const FileDownload&) = delete;

  bool Accept(int status) override;
  bool Write(std::string_view chunk) override;

  // Complete the download with the operation's result: its error, or else the bytes it returned
  // when they did not come through this sink. The file gets permission bits 0666 under the
  // process's file creation mask (0644 under the usual mask 022), as any new file. Errors name the
  // target path ("open /x/loa_cfa.pdf: no such file or directory"); an error of the file itself
  // wins over the operation's error, which is then only the aborted transfer.
  kit::Status Finish(const kit::Result<api::Bytes>& answer);

 private:
  // Create a fresh temporary file, dropping any earlier one.
  bool Open();
  bool WriteAll(std::string_view bytes);
  // Stop the download once it would pass max_bytes_; return whether the bytes still fit.
  bool WithinLimit(std::uint64_t more);
  void Discard();
  void Fail(std::string_view operation, int error_number);

  std::string target_;
  std::uint64_t max_bytes_;
  std::uint64_t written_ = 0;
  std::string temp_path_;
  int fd_ = -1;
  bool received_ = false;
  std::optional<kit::Error> error_;
};

}  // namespace wd::commands
