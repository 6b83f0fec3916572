// The writing trace printers and the choice among them.
#include "kit/trace/logger.hpp"

#include <cerrno>
#include <cstring>

#include "kit/base/files.hpp"
#include "kit/i18n/i18n.hpp"
#include "kit/platform/files.hpp"

namespace kit::trace {
namespace {

std::string WithLineFeed(std::string_view message) {
  std::string text(message);
  if (text.empty() || text.back() != '\n') text += '\n';
  return text;
}

// Appends to a file it owns. Each message is one write(2) on an O_APPEND descriptor, so even
// another process tracing into the same file cannot split it.
class FileLogger : public PrinterCloser {
 public:
  explicit FileLogger(int fd) : fd_(fd) {}
  ~FileLogger() override { static_cast<void>(Close()); }
  FileLogger(const FileLogger&) = delete;
  FileLogger& operator=(const FileLogger&) = delete;

  void Write(std::string_view message) override {
    const std::string text = WithLineFeed(message);
    std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ < 0) return;
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
      long n = platform::WriteSome(fd_, p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;  // a failed trace write is ignored
      p += n;
      left -= static_cast<std::size_t>(n);
    }
  }

  Status Close() override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ < 0) return {};
    int code = platform::CloseFile(fd_);
    fd_ = -1;
    if (code != 0) return Errorf(std::strerror(code));
    return {};
  }

 private:
  std::mutex mutex_;
  int fd_;
};

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

void StreamLogger::Write(std::string_view message) {
  const std::string text = WithLineFeed(message);
  std::lock_guard<std::mutex> lock(mutex_);
  out_.write(text.data(), static_cast<std::streamsize>(text.size()));
  out_.flush();
}

std::shared_ptr<PrinterCloser> NewStdLogger(std::ostream& err) { return std::make_shared<StreamLogger>(err); }

std::shared_ptr<PrinterCloser> NewFileLogger(const std::string& path, std::ostream& err) {
  Result<files::Descriptor> file = files::OpenOwnFileForAppend(path);
  if (!file.ok()) {
    // The system's reason keeps the system's own wording; a refused file says why it was refused.
    std::string why = file.error().Text();
    if (const auto* failure = file.error().As<files::FileError>()) {
      why = failure->refusal == files::Refusal::kNone ? std::string(std::strerror(failure->error_number))
                                                      : files::RefusalText(failure->refusal);
    }
    const std::string reason = "open " + path + ": " + why;
    auto fallback = NewStdLogger(err);
    fallback->Print(kit::i18n::KitT("An error occurred when creating log file '{{.Path}}':\n{{.Error}}\n\n",
                                    {{"Path", path}, {"Error", reason}}));
    return fallback;
  }
  return std::make_shared<FileLogger>(file->Release());
}

std::shared_ptr<Printer> NewLogger(std::string_view setting, std::ostream& err) {
  const std::string lowered = Lower(setting);
  if (lowered.empty() || lowered == "false") return std::make_shared<NullLogger>();
  if (lowered == "true") return NewStdLogger(err);
  return NewFileLogger(std::string(setting), err);
}

}  // namespace kit::trace
