// Header lookups shared by every transport and its callers.
#include "kit/rest/transport.hpp"

#include <algorithm>
#include <cctype>

namespace kit::rest {
namespace {

// Lengths must match first; bytes are then compared through std::tolower on unsigned char, so the
// match ignores case.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

// The first matching header wins. A missing header and an empty value both return empty text;
// HasHeader tells them apart.
std::string HeaderValue(const Headers& headers, std::string_view name) {
  for (const Header& h : headers) {
    if (SameName(h.name, name)) return h.value;
  }
  return {};
}

bool HasHeader(const Headers& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(), [&](const Header& h) { return SameName(h.name, name); });
}

}  // namespace kit::rest
