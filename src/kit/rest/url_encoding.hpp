// Percent-encoding, form encoding and the small URL parser that requests are built with.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "kit/base/error.hpp"

namespace kit::rest {

// Form or query values: keys in ascending byte order, each key's values in insertion order.
using Values = std::map<std::string, std::vector<std::string>>;

// Return text escaped as one path segment: every byte but ASCII letters, digits, '-', '.', '_' and
// '~' becomes "%XX" (upper-case hex), so "/" and "?" cannot leave the segment.
std::string PathEscape(std::string_view text);

// Return text escaped for a query key or value: as PathEscape, but a blank becomes "+".
std::string QueryEscape(std::string_view text);

// Return the text with "+" read as a blank and "%XX" decoded, or an error naming the first bad
// escape (`invalid URL escape "%zz"`).
Result<std::string> QueryUnescape(std::string_view text);

// Return "k=v&k=v…" in form encoding: keys ascending, values in order, both QueryEscape'd.
std::string EncodeValues(const Values& values);

// Return the pairs of a raw query ("a=1&b=x+y"), decoded. Pairs that do not decode, and pairs with a
// semicolon, are left out, as a tolerant reader does; empty pairs are skipped.
Values ParseQuery(std::string_view raw_query);

// A URL split into the parts a request needs. Parts are kept as written (still escaped), so that
// String() gives back the text that was parsed, with the scheme in lower case.
struct Url {
  std::string scheme;     // without ":"; empty for a relative reference
  bool has_authority = false;
  std::string authority;  // "user@host:port" after "//"
  std::string path;       // everything up to "?" or "#" (for "mailto:x", the "x")
  bool has_query = false;
  std::string raw_query;  // after "?", without it
  bool has_fragment = false;
  std::string fragment;   // after "#", without it

  // Return the decoded query pairs (see ParseQuery).
  Values Query() const;
  // Return the URL as text.
  std::string String() const;
};

// Parse a URL or a relative reference. Errors read `parse "<url>": <reason>` for control characters,
// a missing scheme before ":", a colon in the first segment of a relative path, an invalid port or an
// invalid "%" escape.
Result<Url> ParseUrl(std::string_view text);

}  // namespace kit::rest
