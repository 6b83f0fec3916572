// Fuzzes the hiding of credentials in trace dumps and error texts.
//
// Input: the dump text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "kit/trace/sanitize.hpp"

namespace wd::fuzz {
namespace {

bool StartsWithFolded(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Return whether line is a header line the sanitiser hides: optional blanks, one of the names (any
// letter case; "x-auth" with any further characters up to the colon), optional blanks, a colon. Set
// value_at to where the text after the colon starts.
bool IsSecretHeaderLine(std::string_view line, size_t& value_at) {
  static constexpr std::string_view kNames[] = {"authorization", "proxy-authorization", "www-authenticate",
                                                "cookie",        "set-cookie",          "x-auth"};
  size_t at = 0;
  while (at < line.size() && IsBlank(line[at])) ++at;
  for (std::string_view name : kNames) {
    if (!StartsWithFolded(line.substr(at), name)) continue;
    size_t end = at + name.size();
    if (name == "x-auth") {
      while (end < line.size() && line[end] != ':' && line[end] != ' ' && line[end] != '\t' && line[end] != '\r' &&
             line[end] != '\f') {
        ++end;
      }
    }
    while (end < line.size() && IsBlank(line[end])) ++end;
    if (end < line.size() && line[end] == ':') {
      value_at = end + 1;
      return true;
    }
  }
  return false;
}

// Every header line of the result that names a credential shows the placeholder as its whole value.
void CheckHeaders(std::string_view out) {
  size_t at = 0;
  while (at <= out.size()) {
    const size_t end = out.find('\n', at);
    const std::string_view line = out.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    size_t value_at = 0;
    if (IsSecretHeaderLine(line, value_at)) {
      Check(line.substr(value_at) == " " + std::string(kit::trace::kPrivateDataPlaceholder),
            "a credential header value was kept");
    }
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
}

}  // namespace
}  // namespace wd::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string out = kit::trace::Sanitize(text);
  wd::fuzz::CheckHeaders(out);
  wd::fuzz::Check(kit::trace::Sanitize(out) == out, "sanitising again changed the text");
  return 0;
}
