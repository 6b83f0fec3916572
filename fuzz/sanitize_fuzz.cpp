// Fuzzes the hiding of credentials in trace dumps.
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

// Every "Authorization: " line of the result shows the placeholder as its value.
void CheckHeaders(std::string_view out) {
  size_t at = 0;
  while (at <= out.size()) {
    const size_t end = out.find('\n', at);
    const std::string_view line = out.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    if (StartsWithFolded(line, "authorization: ")) {
      Check(line.substr(15).starts_with(kit::trace::kPrivateDataPlaceholder), "an Authorization value was kept");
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
  return 0;
}
