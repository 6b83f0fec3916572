// The overall time limit of one HTTP exchange.
#include "kit/auth/http_timeout.hpp"

#include <limits>
#include <string>

#include "kit/config/env.hpp"

namespace kit::auth {

std::optional<std::int64_t> ParseDecimal(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // Accumulate as a negative number so that the most negative value fits too.
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    if (value < (kMin + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (negative) return value;
  if (value == kMin) return std::nullopt;
  return -value;
}

std::chrono::milliseconds ExchangeTimeout(const Environment& env, plugin::PluginContext& context) {
  // The host file is read only when the environment does not decide.
  std::optional<std::int64_t> from_env = ParseDecimal(config::EnvHTTPTimeout.Get(env));
  return ExchangeTimeout(env, from_env ? *from_env : context.HTTPTimeout());
}

std::chrono::milliseconds ExchangeTimeout(const Environment& env, std::int64_t configured_seconds) {
  std::optional<std::int64_t> from_env = ParseDecimal(config::EnvHTTPTimeout.Get(env));
  std::int64_t seconds = from_env ? *from_env : configured_seconds;
  if (seconds <= 0) return std::chrono::milliseconds(0);
  // A limit too large to count in milliseconds is as good as none, but stays a limit.
  constexpr std::int64_t kMaxSeconds = std::numeric_limits<std::int64_t>::max() / 1000;
  if (seconds > kMaxSeconds) seconds = kMaxSeconds;
  return std::chrono::seconds(seconds);
}

}  // namespace kit::auth
