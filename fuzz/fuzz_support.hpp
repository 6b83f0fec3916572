// Shared pieces of the fuzz targets: a reader that cuts the input into a mode byte, numbers and
// NUL-separated texts; a scratch directory made once per process; a plug-in context and a
// transport that never leave the process.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "kit/base/error.hpp"
#include "kit/config/records.hpp"
#include "kit/rest/transport.hpp"
#include "support/fake_context.hpp"

namespace wd::fuzz {

// Stops the process the way a sanitizer report does, so libFuzzer keeps the input: for a broken
// property that is not a memory or UB fault (a result that contradicts the function's contract).
[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "fuzz property broken: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

inline void Check(bool ok, const char* what) {
  if (!ok) Fail(what);
}

// Reads the fuzz input front to back. Past the end every reader gives zeros and empty texts.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : text_(reinterpret_cast<const char*>(data), size) {}

  bool Empty() const { return pos_ >= text_.size(); }
  uint8_t Byte() { return pos_ < text_.size() ? static_cast<uint8_t>(text_[pos_++]) : 0; }
  // The text up to the next NUL byte (consumed, not returned) or the end.
  std::string_view Text() {
    if (pos_ >= text_.size()) return {};
    size_t end = text_.find('\0', pos_);
    if (end == std::string_view::npos) end = text_.size();
    std::string_view text = text_.substr(pos_, end - pos_);
    pos_ = end + 1;
    return text;
  }
  // Everything not read yet.
  std::string_view Rest() {
    std::string_view rest = pos_ < text_.size() ? text_.substr(pos_) : std::string_view();
    pos_ = text_.size();
    return rest;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// A directory under the system's temporary directory, made on first use and removed at exit.
inline const std::string& ScratchDir() {
  static const std::string dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "wd-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) Fail("cannot make a scratch directory");
    static std::string removed_at_exit;
    removed_at_exit = pattern;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(removed_at_exit, ignored);
    });
    return pattern;
  }();
  return dir;
}

// A logged-in user of account "Acme", with a token, in the public cloud.
class Context : public testing::FakePluginContext {
 public:
  kit::config::Account CurrentAccount() override { return kit::config::Account{"acct-1", "Acme", ""}; }
  std::string UserEmail() override { return "jo@example.com"; }
  std::string IAMToken() override { return "Bearer fuzz-token"; }
  std::string IAMRefreshToken() override { return "fuzz-refresh"; }
};

// Answers every exchange with one fixed response; after `limit` exchanges it fails, so a paging
// loop that never ends cannot make an input run forever. The body sink is never fed: downloads
// see only the status and body.
class FixedTransport : public kit::rest::Transport {
 public:
  kit::Result<kit::rest::HttpResponse> RoundTrip(const kit::rest::HttpRequest& request,
                                                 const kit::rest::ExchangeOptions&) override {
    ++exchanges;
    last_request = request;
    if (exchanges > limit) {
      return kit::MakeError<kit::rest::TransportError>(kit::rest::TransportFailure::kOther, "exchange limit reached");
    }
    return answer;
  }

  kit::rest::HttpResponse answer;
  kit::rest::HttpRequest last_request;
  int exchanges = 0;
  int limit = 8;
};

}  // namespace wd::fuzz
