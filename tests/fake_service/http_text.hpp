// Small text codecs of HTTP that the fake service needs beyond its HTTP library: query strings in
// the order sent, percent-decoding and multipart form bodies.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fake_service/exchange.hpp"

namespace wd::fake {

// Return text with "%XX" sequences decoded; with plus_as_space, "+" becomes a blank. A "%" not
// followed by two hex digits is kept as it is.
std::string PercentDecode(std::string_view text, bool plus_as_space);

// Return the name and value pairs of a query string or form body ("a=1&b=&c"), decoded, in order.
NameValues ParseQuery(std::string_view query);

// Return text percent-encoded for a query value (letters, digits and "-._~" kept).
std::string QueryEscape(std::string_view text);

// One part of a multipart form body.
struct FormPart {
  std::string name;
  std::string filename;
  std::string content_type;
  std::string content;
};

// Return the parts of a multipart body whose Content-Type header value is content_type, or nothing
// when the boundary is missing or the body does not follow it.
std::optional<std::vector<FormPart>> ParseMultipart(std::string_view content_type, std::string_view body);

// Return true when a and b are equal ignoring ASCII letter case.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// Return text with ASCII letters in lower case.
std::string ToLower(std::string_view text);

}  // namespace wd::fake
