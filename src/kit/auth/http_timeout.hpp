// The overall time limit of one HTTP exchange, shared by the service client and the token refresh.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "kit/base/environment.hpp"
#include "kit/plugin/plugin_context.hpp"

namespace kit::auth {

// Return the number a decimal integer text denotes (optional "+" or "-", then digits, nothing
// else), or nothing when the text is not one or does not fit in 64 bits.
std::optional<std::int64_t> ParseDecimal(std::string_view text);

// Return the limit of one exchange: the first non-empty of NORVCLOUD_HTTP_TIMEOUT and
// HALVANE_HTTP_TIMEOUT when it is a decimal integer, else context.HTTPTimeout(), in seconds.
// Zero or less means no limit and is returned as zero.
std::chrono::milliseconds ExchangeTimeout(const Environment& env, plugin::PluginContext& context);
// The same rule with the configured number of seconds given directly.
std::chrono::milliseconds ExchangeTimeout(const Environment& env, std::int64_t configured_seconds);

}  // namespace kit::auth
