// Tolerant reading of JSON text into a document.
#include "api/json_document.hpp"

#include <exception>

#include <nlohmann/json.hpp>

#include "kit/base/utf8.hpp"

namespace wd::api {
namespace {

// Depth beyond which a document is refused; no answer of the service comes near it.
constexpr int kMaxDepth = 1000;

// Return the value of the four hex digits at text[i], or -1 when there are none.
int Hex4(std::string_view text, size_t i) {
  if (i + 4 > text.size()) return -1;
  int value = 0;
  for (size_t k = i; k < i + 4; ++k) {
    const char c = text[k];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return -1;
    }
    value = value * 16 + digit;
  }
  return value;
}

bool IsHighSurrogate(int unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(int unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Rewrite, in place, every \u escape of half a surrogate pair that lacks its other half as \ufffd:
// such a text is no more readable than invalid UTF-8 and is read the same way, instead of the
// parser refusing the whole document for it. Malformed escapes are left for the parser to report.
void ReplaceLoneSurrogateEscapes(std::string& text) {
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      in_string = !in_string;
      continue;
    }
    if (!in_string || c != '\\') continue;
    if (i + 1 >= text.size() || text[i + 1] != 'u') {
      ++i;  // a two-character escape such as \" or \\ ends here
      continue;
    }
    const int unit = Hex4(text, i + 2);
    if (unit < 0) continue;
    if (IsHighSurrogate(unit) && i + 11 < text.size() && text[i + 6] == '\\' && text[i + 7] == 'u' &&
        IsLowSurrogate(Hex4(text, i + 8))) {
      i += 11;  // a whole pair
      continue;
    }
    if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) text.replace(i + 2, 4, "fffd");
    i += 5;
  }
}

}  // namespace

kit::Result<Json> ParseJsonDocument(std::string_view text) {
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    return kit::Errorf("unexpected end of JSON input");
  }
  std::string clean = kit::ReplaceInvalidUtf8(text);
  ReplaceLoneSurrogateEscapes(clean);
  // Stop at the first level too deep instead of building the rest of such a document.
  struct TooDeep {};
  Json::parser_callback_t limit_depth = [](int depth, Json::parse_event_t, Json&) {
    if (depth > kMaxDepth) throw TooDeep{};
    return true;
  };
  try {
    return Json::parse(clean, limit_depth, /*allow_exceptions=*/true);
  } catch (const TooDeep&) {
    return kit::Errorf("invalid JSON: document nested too deeply");
  } catch (const std::exception& e) {
    std::string message = e.what();
    // Drop the library's "[json.exception.parse_error.101] " tag; the rest describes the fault.
    if (!message.empty() && message.front() == '[') {
      const size_t end = message.find("] ");
      if (end != std::string::npos) message.erase(0, end + 2);
    }
    return kit::Errorf("invalid JSON: " + message);
  }
}

}  // namespace wd::api
