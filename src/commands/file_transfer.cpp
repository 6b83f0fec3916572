// Moving documents between the service and the local disk.
#include "commands/file_transfer.hpp"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <system_error>
#include <utility>

#include "kit/platform/files.hpp"

#include "kit/base/files.hpp"
#include "kit/i18n/i18n.hpp"

namespace wd::commands {

using kit::i18n::T;
namespace platform = kit::platform;

using kit::files::SystemErrorText;

kit::Result<std::string> DownloadTarget(std::string_view dir, std::string_view file_name) {
  std::string base(dir);
  if (base.empty()) {
    std::error_code ec;
    std::filesystem::path cwd = std::filesystem::current_path(ec);
    // The error_code overload keeps a missing working directory from throwing; it becomes an error
    // with the "getwd: " prefix.
    if (ec) return kit::Errorf("getwd: " + SystemErrorText(ec.value()));
    base = platform::Utf8FromPath(cwd);
  }
  // Joined as text, so dir stays as given: "/tmp/out/" gives "/tmp/out//loa_cfa.pdf".
  return base + "/" + std::string(file_name);
}

std::string UploadSource(std::string_view dir, std::string_view file_name) {
  // lexically_normal folds "." and ".." without touching the disk: "a/./b/../c" becomes
  // "a/c/completion_notice.pdf", and an empty dir leaves the file name alone.
  return platform::Utf8FromPath((platform::PathFromUtf8(dir) / platform::PathFromUtf8(file_name)).lexically_normal());
}

kit::Result<std::shared_ptr<std::istream>> OpenUpload(const std::string& path, std::uint64_t max_bytes) {
  kit::Result<std::string> bytes = kit::files::ReadRegularFile(path, max_bytes);
  if (!bytes.ok()) {
    const auto* failure = bytes.error().As<kit::files::FileError>();
    // Only the not-regular and too-large refusals are reworded; every other failure is returned
    // unchanged.
    if (failure != nullptr && failure->refusal == kit::files::Refusal::kNotRegular) {
      return kit::Errorf(T("{{.Path}} is not a regular file and cannot be uploaded.", {{"Path", path}}));
    }
    if (failure != nullptr && failure->refusal == kit::files::Refusal::kTooLarge) {
      // The limit is shown in whole MiB by shifting right by 20: 1 << 20 bytes prints as 1.
      return kit::Errorf(T("{{.Path}} is larger than {{.Limit}} MiB and cannot be uploaded.",
                           {{"Path", path}, {"Limit", std::to_string(max_bytes >> 20)}}));
    }
    return bytes.error();
  }
  // The string stream owns the bytes, so the caller needs only the shared pointer to keep them
  // alive.
  return std::shared_ptr<std::istream>(std::make_shared<std::istringstream>(std::move(bytes).value()));
}

FileDownload::FileDownload(std::string target, std::uint64_t max_bytes)
    : target_(std::move(target)), max_bytes_(max_bytes) {}

FileDownload::~FileDownload() { Discard(); }

// Repeated calls do nothing more once fd_ is -1 and temp_path_ is empty, which lets Fail, Open,
// Finish and the destructor all call it.
void FileDownload::Discard() {
  if (fd_ >= 0) platform::CloseFile(fd_);
  fd_ = -1;
  if (!temp_path_.empty()) platform::RemoveFile(temp_path_);
  temp_path_.clear();
}

void FileDownload::Fail(std::string_view operation, int error_number) {
  // Only the first error is kept, so a later cleanup failure does not hide the cause.
  if (!error_) error_ = kit::Errorf(std::string(operation) + " " + target_ + ": " + SystemErrorText(error_number));
  Discard();
}

bool FileDownload::Open() {
  // Dropping any earlier file first means a repeated Accept, a fresh answer, starts from nothing.
  Discard();
  // The temporary file lives in the target's directory, so the final rename stays on one file system.
  const std::filesystem::path target = platform::PathFromUtf8(target_);
  const std::string name = platform::Utf8FromPath(target.filename());
  // The pattern looks like "dir/.doc.pdf.tmp-XXXXXX"; after CreateUniqueFile it holds the name of
  // the created file, which is kept for the later rename or removal.
  std::string pattern =
      platform::Utf8FromPath(target.parent_path() / platform::PathFromUtf8("." + name + ".tmp-XXXXXX"));
  int fd = -1;
  if (int code = platform::CreateUniqueFile(pattern, fd); code != 0) {
    Fail("open", code);
    return false;
  }
  fd_ = fd;
  temp_path_ = pattern;
  // Resetting the count gives a restarted answer the whole limit again.
  written_ = 0;
  return true;
}

bool FileDownload::WithinLimit(std::uint64_t more) {
  // Comparing with the room left avoids overflow in written_ + more, and written_ never passes
  // max_bytes_, so the subtraction cannot wrap. With a 1 MiB limit and 1 MiB written the room is 0
  // and one more byte is refused.
  if (more <= max_bytes_ - written_) {
    written_ += more;
    return true;
  }
  if (!error_) {
    error_ = kit::Errorf(T("The download was stopped: the document is larger than {{.Limit}} MiB.",
                           {{"Limit", std::to_string(max_bytes_ >> 20)}}));
  }
  // Stopping also removes the temporary file at once, so nothing partial is left behind.
  Discard();
  return false;
}

// The status is not looked at. A false return when no file can be opened refuses the body, which
// then arrives in memory.
bool FileDownload::Accept(int) {
  if (error_) return false;
  // Marks that the body came through the sink, so Finish does not write the answer's bytes a
  // second time.
  received_ = true;
  return Open();
}

bool FileDownload::WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const long written = platform::WriteSome(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      // A write interrupted by a signal is retried; a short write moves on by the count written.
      if (errno == EINTR) continue;
      Fail("write", errno);
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

bool FileDownload::Write(std::string_view chunk) {
  // Writes are refused after any failure and before Accept has opened a file.
  if (error_ || fd_ < 0) return false;
  return WithinLimit(chunk.size()) && WriteAll(chunk);
}

kit::Status FileDownload::Finish(const kit::Result<api::Bytes>& answer) {
  // A file error wins over the operation's result, which is then only the aborted transfer.
  if (error_) return *error_;
  if (!answer.ok()) {
    Discard();
    return answer.error();
  }
  if (!received_) {
    // The body bypassed the sink, so it is opened, checked against the limit and written here;
    // each of these steps sets error_ when it fails.
    if (!Open() || !WithinLimit(answer->size()) || !WriteAll(*answer)) return *error_;
  }
  if (fd_ < 0) return kit::Errorf("open " + target_ + ": " + SystemErrorText(EBADF));
  // 0666 under the creation mask: with 022 the file gets 0644, with 077 it gets 0600.
  if (int code = platform::SetFileMode(fd_, kit::files::ModeUnderUmask(0666)); code != 0) {
    Fail("chmod", code);
    return *error_;
  }
  // Syncing before the rename means the target is only replaced by data already on disk.
  if (int code = platform::SyncFile(fd_); code != 0) {
    Fail("sync", code);
    return *error_;
  }
  // fd_ is cleared before closing so that, if the close fails, Discard does not close the
  // descriptor again.
  const int fd = fd_;
  fd_ = -1;
  if (int code = platform::CloseFile(fd); code != 0) {
    Fail("close", code);
    return *error_;
  }
  // The temporary file is in the target's directory, so the rename replaces it in one step; on
  // failure Fail removes the temporary file and leaves the target as it was.
  if (int code = platform::ReplaceFileAtomically(temp_path_, target_); code != 0) {
    Fail("rename", code);
    return *error_;
  }
  // Cleared so the destructor's Discard does not remove the file that now has the target's name.
  temp_path_.clear();
  return {};
}

}  // namespace wd::commands
