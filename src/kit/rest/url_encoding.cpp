// Percent-encoding, form encoding and URL parsing.
#include "kit/rest/url_encoding.hpp"

#include <cstdio>

namespace kit::rest {
namespace {

// Upper-case hex digits indexed by a nibble value; Escape writes a byte's high nibble, then its
// low one, so 0x2F becomes "%2F" and 0xC3 becomes "%C3".
constexpr char kHex[] = "0123456789ABCDEF";

// Only these ASCII bytes pass through Escape unchanged. Every byte of 0x80 or more is escaped, so
// UTF-8 text comes out one "%XX" per byte. IsHostChar also accepts all of them in a host.
bool IsUnreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// Gives 0..15 for a hex digit of either case and -1 for anything else. FindBadEscape tests for the
// -1; QueryUnescape only decodes after that check has passed.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reserves one byte per input byte, the least the output can take; each escaped byte takes three.
// blank_as_plus picks the query form, where a blank is "+" rather than "%20".
std::string Escape(std::string_view text, bool blank_as_plus) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // Unsigned, so bytes of 0x80 or more give kHex indexes in 0..15 (0xFF gives 15 and 15) instead
    // of depending on the sign of char.
    const auto c = static_cast<unsigned char>(ch);
    if (IsUnreserved(c)) {
      out += ch;
    } else if (c == ' ' && blank_as_plus) {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// The bad escape starting at text[i], as it is named in errors.
Error EscapeError(std::string_view text, size_t i) {
  // substr stops at the end of the text, so a truncated escape names only what is there: "ab%4" at
  // position 2 names "%4", and a lone "%" names "%".
  return Errorf("invalid URL escape \"" + std::string(text.substr(i, 3)) + "\"");
}

// Return the position of the first malformed "%" escape, or npos.
size_t FindBadEscape(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    // Fewer than two bytes after the '%' is also bad: for "%4" the size is 2, and i + 2 = 2 >= 2.
    if (i + 2 >= text.size() || HexValue(text[i + 1]) < 0 || HexValue(text[i + 2]) < 0) return i;
    // Steps over the two digits of a valid escape, so they are never read as the start of another
    // escape.
    i += 2;
  }
  return std::string_view::npos;
}

// Quote text for an error message: printable ASCII as it is, '"' and '\' escaped, control bytes as escapes.
std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      char buffer[8];
      // Lower-case two-digit hex, so 0x7F is written as \x7f; the 8-byte buffer holds those four
      // characters and the terminating NUL.
      std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
      out += buffer;
    } else {
      // Bytes of 0x80 or more are copied unchanged; only ASCII control bytes are rewritten.
      out += ch;
    }
  }
  return out + "\"";
}

bool IsSchemeStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// ParseUrl checks the first byte of a scheme with IsSchemeStart and every later byte with this.
bool IsSchemeChar(char c) { return IsSchemeStart(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

// Characters a host may hold besides letters, digits and escapes.
bool IsHostChar(unsigned char c) {
  // '%' is allowed here because CheckAuthority checks escapes separately with FindBadEscape once
  // every character has passed.
  if (c >= 0x80 || IsUnreserved(c)) return true;
  static constexpr std::string_view kAllowed = "!$&'()*+,;=:[]<>\"%";
  return kAllowed.find(static_cast<char>(c)) != std::string_view::npos;
}

// Check "user@host:port": the port, when given, is digits, and the host holds no forbidden character.
Status CheckAuthority(std::string_view authority) {
  std::string_view host = authority;
  // Everything up to the last '@' is user info and is not checked; only the part after it is
  // treated as host and port.
  if (size_t at = host.rfind('@'); at != std::string_view::npos) host = host.substr(at + 1);
  std::string_view port;
  // In a bracketed host such as "[::1]:443", the colons inside the brackets do not split off a
  // port; the port is whatever follows ']'.
  if (!host.empty() && host.front() == '[') {
    const size_t close = host.find(']');
    if (close == std::string_view::npos) return Errorf("missing ']' in host");
    port = host.substr(close + 1);
    if (!port.empty() && port.front() != ':') {
      return Errorf("invalid port " + Quote(port) + " after host");
    }
  } else if (size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    // The port keeps its leading ':'. That is why the digit check starts at index 1 and why the
    // error quotes ":port".
    port = host.substr(colon);
    host = host.substr(0, colon);
  }
  // An empty port, or a ':' with nothing after it, passes this check.
  for (size_t i = 1; i < port.size(); ++i) {
    if (port[i] < '0' || port[i] > '9') return Errorf("invalid port " + Quote(port) + " after host");
  }
  for (char c : host) {
    if (!IsHostChar(static_cast<unsigned char>(c))) {
      return Errorf("invalid character " + Quote(std::string_view(&c, 1)) + " in host name");
    }
  }
  // This runs only after every host character has passed, so a character error is reported first.
  if (size_t bad = FindBadEscape(host); bad != std::string_view::npos) return EscapeError(host, bad);
  return {};
}

}  // namespace

std::string PathEscape(std::string_view text) { return Escape(text, false); }

std::string QueryEscape(std::string_view text) { return Escape(text, true); }

// The whole text is checked before decoding. A bad escape returns an error with no partial result,
// and the loop can then read text[i + 1] and text[i + 2] without bounds checks.
Result<std::string> QueryUnescape(std::string_view text) {
  if (size_t bad = FindBadEscape(text); bad != std::string_view::npos) return EscapeError(text, bad);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a literal '+' becomes a blank; "%2B" decodes to '+'.
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%') {
      // For "%C3": 12 * 16 + 3 = 195, the byte 0xC3.
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Map iteration gives keys in ascending byte order. Each key is escaped once and written before
// each of its values, and '&' goes before every pair except the first. A key with an empty list
// writes nothing.
std::string EncodeValues(const Values& values) {
  std::string out;
  for (const auto& [key, list] : values) {
    const std::string escaped_key = QueryEscape(key);
    for (const std::string& value : list) {
      if (!out.empty()) out += '&';
      out += escaped_key;
      out += '=';
      out += QueryEscape(value);
    }
  }
  return out;
}

Values ParseQuery(std::string_view raw_query) {
  Values values;
  while (!raw_query.empty()) {
    const size_t amp = raw_query.find('&');
    std::string_view pair = raw_query.substr(0, amp);
    // The last pair has no '&' after it, so the rest is emptied and the loop ends.
    raw_query = amp == std::string_view::npos ? std::string_view() : raw_query.substr(amp + 1);
    if (pair.empty() || pair.find(';') != std::string_view::npos) continue;
    // Only the first '=' splits, so "k=v=w" gives the value "v=w"; a pair with no '=' gets an
    // empty value ("c" gives c: ""). Splitting comes before decoding, so "%26" and "%3D" never
    // split a pair.
    const size_t eq = pair.find('=');
    Result<std::string> key = QueryUnescape(pair.substr(0, eq));
    Result<std::string> value =
        QueryUnescape(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
    // A bad escape in either half drops only that pair; the pairs around it are kept.
    if (!key.ok() || !value.ok()) continue;
    // A repeated key appends its value, so values stay in query order.
    values[*key].push_back(*value);
  }
  return values;
}

// The raw query is parsed again on every call; nothing is cached.
Values Url::Query() const { return ParseQuery(raw_query); }

// The has_ flags, not whether a part is empty, decide whether "//", "?" and "#" are written. So
// "x?" prints back with its "?" even though raw_query is empty.
std::string Url::String() const {
  std::string out;
  if (!scheme.empty()) out += scheme + ":";
  if (has_authority) out += "//" + authority;
  out += path;
  if (has_query) out += "?" + raw_query;
  if (has_fragment) out += "#" + fragment;
  return out;
}

Result<Url> ParseUrl(std::string_view text) {
  // Every error is prefixed with the whole input, quoted.
  auto fail = [&](const Error& reason) { return Errorf("parse " + Quote(text) + ": " + reason.Text()); };
  // Control bytes are checked before anything is split, so this error wins over every other error.
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      return fail(Errorf("net/url: invalid control character in URL"));
    }
  }
  Url url;
  std::string_view rest = text;
  // The fragment is cut off at the first '#' before anything else, so a '?' or ':' inside it
  // counts neither as a query nor as a scheme.
  if (size_t hash = rest.find('#'); hash != std::string_view::npos) {
    url.has_fragment = true;
    url.fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
    if (size_t bad = FindBadEscape(url.fragment); bad != std::string_view::npos) {
      return fail(EscapeError(url.fragment, bad));
    }
  }
  // A scheme is letters first, then scheme characters, up to the first ':'.
  for (size_t i = 0; i < rest.size(); ++i) {
    // The loop stops at the first byte that cannot be in a scheme. A scheme exists only if a ':'
    // is reached first: "a:b/c:d" gives the scheme "a" and leaves "b/c:d", while "1a:b" stops at i
    // = 0 and has no scheme.
    const char c = rest[i];
    if (c == ':') {
      if (i == 0) return fail(Errorf("missing protocol scheme"));
      url.scheme = std::string(rest.substr(0, i));
      // This lower-cases ASCII only ("HTTP" becomes "http"), so String() gives back the scheme in
      // lower case.
      for (char& s : url.scheme) s = (s >= 'A' && s <= 'Z') ? static_cast<char>(s - 'A' + 'a') : s;
      rest = rest.substr(i + 1);
      break;
    }
    if (!(i == 0 ? IsSchemeStart(c) : IsSchemeChar(c))) break;
  }
  if (size_t q = rest.find('?'); q != std::string_view::npos) {
    url.has_query = true;
    url.raw_query = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }
  // Without a scheme, a path not starting with '/' may not have a ':' before its first '/'.
  // Otherwise "1a:b" would be taken for a scheme-like text.
  if (url.scheme.empty() && !rest.empty() && rest.front() != '/') {
    const std::string_view first_segment = rest.substr(0, rest.find('/'));
    if (first_segment.find(':') != std::string_view::npos) {
      return fail(Errorf("first path segment in URL cannot contain colon"));
    }
  }
  // An authority is read only when "//" starts what is left. It runs to the next '/', and that '/'
  // stays at the start of the path.
  if (rest.substr(0, 2) == "//") {
    url.has_authority = true;
    rest = rest.substr(2);
    const size_t slash = rest.find('/');
    url.authority = std::string(rest.substr(0, slash));
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    if (Status s = CheckAuthority(url.authority); !s.ok()) return fail(s.error());
  }
  url.path = std::string(rest);
  // The path is checked for escapes last, and the error names its own bad escape.
  if (size_t bad = FindBadEscape(url.path); bad != std::string_view::npos) return fail(EscapeError(url.path, bad));
  return url;
}

}  // namespace kit::rest
