// Fuzzes the reading of token claims: whole token texts, and claim documents wrapped into a token
// so that the JSON decoding behind the base64url layer is reached directly.
//
// Input: one byte choosing the form, then the token text or the claims document.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "kit/config/token_info.hpp"

namespace wd::fuzz {
namespace {

// Return bytes in unpadded base64url.
std::string EncodeBase64URL(std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t group = (static_cast<uint8_t>(bytes[i]) << 16) | (static_cast<uint8_t>(bytes[i + 1]) << 8) |
                           static_cast<uint8_t>(bytes[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out += kDigits[(group >> shift) & 63];
  }
  if (i + 1 == bytes.size()) {
    const uint32_t group = static_cast<uint8_t>(bytes[i]) << 16;
    out += kDigits[(group >> 18) & 63];
    out += kDigits[(group >> 12) & 63];
  } else if (i + 2 == bytes.size()) {
    const uint32_t group = (static_cast<uint8_t>(bytes[i]) << 16) | (static_cast<uint8_t>(bytes[i + 1]) << 8);
    out += kDigits[(group >> 18) & 63];
    out += kDigits[(group >> 12) & 63];
    out += kDigits[(group >> 6) & 63];
  }
  return out;
}

void Claims(std::string_view token) {
  (void)kit::config::NewIAMTokenInfo(token);
  (void)kit::config::NewUAATokenInfo(token);
}

}  // namespace
}  // namespace wd::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  wd::fuzz::Input in(data, size);
  const uint8_t mode = in.Byte();
  const std::string_view rest = in.Rest();
  if (mode % 3 == 0) {
    wd::fuzz::Claims(rest);
  } else if (mode % 3 == 1) {
    // The claims document as the payload of a bearer token.
    const std::string payload = wd::fuzz::EncodeBase64URL(rest);
    wd::fuzz::Claims("Bearer eyJhbGciOiJIUzI1NiJ9." + payload + ".c2ln");
    // Padded base64url decodes back to the bytes.
    std::string padded = payload;
    while (padded.size() % 4 != 0) padded += '=';
    const std::optional<std::string> decoded = kit::config::DecodeBase64URL(padded);
    wd::fuzz::Check(decoded && *decoded == rest, "base64url does not decode back to its bytes");
  } else {
    (void)kit::config::DecodeBase64URL(rest);
  }
  return 0;
}
