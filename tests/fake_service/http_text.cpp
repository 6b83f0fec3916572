// Query strings, percent-decoding and multipart bodies for the fake service (see http_text.hpp).
#include "fake_service/http_text.hpp"

namespace wd::fake {
namespace {

// Returns -1 for any non-hex character, which callers use as the signal that the escape is
// invalid.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only spaces and tabs are trimmed.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Return the value of parameter name in a header value like `form-data; name="upload"; filename="a"`.
std::string HeaderParameter(std::string_view header_value, std::string_view name) {
  // Walks the ';'-separated items. Items without '=' (such as "form-data") are skipped, and the
  // first item whose name matches ignoring case wins. For `form-data; name="upload"`, "upload" is
  // returned; no match gives an empty string.
  size_t pos = 0;
  while (pos < header_value.size()) {
    size_t semi = header_value.find(';', pos);
    if (semi == std::string_view::npos) semi = header_value.size();
    std::string_view item = Trim(header_value.substr(pos, semi - pos));
    pos = semi + 1;
    const size_t eq = item.find('=');
    if (eq == std::string_view::npos || !EqualsIgnoringCase(Trim(item.substr(0, eq)), name)) continue;
    std::string_view value = Trim(item.substr(eq + 1));
    // Quotes are removed only when the value both starts and ends with one.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return std::string(value);
  }
  return {};
}

}  // namespace

// Case is folded for ASCII letters only; other bytes must match exactly.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string ToLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string PercentDecode(std::string_view text, bool plus_as_space) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // An escape needs two hex digits after the '%'. A '%' without them, as in "100%" or "%zz", is
    // copied as is. With plus_as_space, "a%2Fb+c" becomes "a/b c".
    if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else if (c == '+' && plus_as_space) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

NameValues ParseQuery(std::string_view query) {
  NameValues pairs;
  size_t pos = 0;
  // The empty check makes an empty query yield no pairs. The loop ends when pos steps one past the
  // end after the last item.
  while (pos <= query.size() && !query.empty()) {
    size_t amp = query.find('&', pos);
    if (amp == std::string_view::npos) amp = query.size();
    std::string_view item = query.substr(pos, amp - pos);
    // Empty items, as between "&&" or after a trailing '&', are dropped. "limit=0&&x" gives
    // ("limit", "0") and ("x", "").
    if (!item.empty()) {
      const size_t eq = item.find('=');
      if (eq == std::string_view::npos) {
        pairs.emplace_back(PercentDecode(item, true), "");
      } else {
        pairs.emplace_back(PercentDecode(item.substr(0, eq), true), PercentDecode(item.substr(eq + 1), true));
      }
    }
    pos = amp + 1;
  }
  return pairs;
}

std::string QueryEscape(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    // Letters, digits and "-._~" are kept; every other byte becomes %XX in upper-case hex, so a
    // space becomes "%20".
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' || u == '.' ||
        u == '_' || u == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

std::optional<std::vector<FormPart>> ParseMultipart(std::string_view content_type, std::string_view body) {
  // Returns nullopt for a missing boundary, no opening delimiter, a delimiter followed by neither
  // CRLF nor "--", a part without a blank line after its headers, or a part with no delimiter
  // after it.
  const std::string boundary = HeaderParameter(content_type, "boundary");
  if (boundary.empty()) return std::nullopt;
  const std::string delimiter = "--" + boundary;
  std::vector<FormPart> parts;
  // Any bytes before the first delimiter are skipped as preamble.
  size_t pos = body.find(delimiter);
  if (pos == std::string_view::npos) return std::nullopt;
  for (;;) {
    pos += delimiter.size();
    if (body.substr(pos, 2) == "--") return parts;  // the closing delimiter
    if (body.substr(pos, 2) != "\r\n") return std::nullopt;
    pos += 2;
    const size_t header_end = body.find("\r\n\r\n", pos);
    if (header_end == std::string_view::npos) return std::nullopt;
    FormPart part;
    std::string_view headers = body.substr(pos, header_end - pos);
    size_t line_start = 0;
    // The <= lets the last header line, which has no CRLF after it, be read; stepping 2 past its
    // end then leaves the loop.
    while (line_start <= headers.size()) {
      size_t line_end = headers.find("\r\n", line_start);
      if (line_end == std::string_view::npos) line_end = headers.size();
      std::string_view line = headers.substr(line_start, line_end - line_start);
      const size_t colon = line.find(':');
      if (colon != std::string_view::npos) {
        std::string_view name = Trim(line.substr(0, colon));
        std::string_view value = Trim(line.substr(colon + 1));
        // Header names match ignoring case. Headers other than these two are ignored, and a part
        // without Content-Disposition keeps an empty name.
        if (EqualsIgnoringCase(name, "Content-Disposition")) {
          part.name = HeaderParameter(value, "name");
          part.filename = HeaderParameter(value, "filename");
        } else if (EqualsIgnoringCase(name, "Content-Type")) {
          part.content_type = std::string(value);
        }
      }
      line_start = line_end + 2;
    }
    const size_t content_start = header_end + 4;
    // A part's content ends at the CRLF before the next delimiter, so that CRLF is not part of the
    // content.
    const size_t next = body.find("\r\n" + delimiter, content_start);
    if (next == std::string_view::npos) return std::nullopt;
    part.content = std::string(body.substr(content_start, next - content_start));
    parts.push_back(std::move(part));
    // Moving pos past only the CRLF leaves it on the next delimiter, which the top of the loop
    // then skips.
    pos = next + 2;
  }
}

}  // namespace wd::fake
