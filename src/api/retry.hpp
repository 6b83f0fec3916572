// When and how soon a failed exchange with the service is tried again: only requests that may be
// repeated without acting twice, only after failures that are likely to pass, a bounded number of
// times, with waits that grow and spread out, and never longer than the service itself asks for
// within reason.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "kit/base/clock.hpp"
#include "kit/base/environment.hpp"
#include "kit/base/error.hpp"
#include "kit/rest/transport.hpp"

namespace wd::api {

// The variable that sets how many attempts a request gets in all.
inline constexpr std::string_view kMaxAttemptsVariable = "NORVCLOUD_WD_MAX_ATTEMPTS";
inline constexpr int kDefaultMaxAttempts = 3;
inline constexpr int kMostAttempts = 10;
// The first wait before a retry, doubled for every further one, and the longest such wait.
inline constexpr std::chrono::milliseconds kFirstBackoff{500};
inline constexpr std::chrono::milliseconds kLongestBackoff{8000};
// The longest Retry-After that is waited for; a longer one ends the retries.
inline constexpr std::chrono::milliseconds kLongestRetryAfter{30000};

// Return the number of attempts per request: kDefaultMaxAttempts when the variable is unset or
// empty, else its value. Errors: a value that is not a whole number from 1 to kMostAttempts.
kit::Result<int> MaxAttempts(const kit::Environment& env);

// Return whether a request with this method may be sent again without a second effect: GET, HEAD
// and PUT (which stores the same bytes again). POST, PATCH and DELETE are never repeated.
bool IsRepeatableMethod(std::string_view method);

// Return why the outcome of an exchange is worth another attempt, as the trace says it ("503",
// "a reset connection"), or nothing when it is not: connections refused, reset or cut off before
// the whole answer, exchanges that timed out, and the answers 429, 502, 503 and 504. Other
// statuses and certificate failures are final.
std::optional<std::string> RetryReason(const kit::Result<kit::rest::HttpResponse>& outcome);

// Return the wait before retry number `retry` (1 for the second attempt): a share `jitter` (0 to 1)
// of kFirstBackoff doubled retry-1 times, at most kLongestBackoff.
std::chrono::milliseconds Backoff(int retry, double jitter);

// Return the wait the answer's Retry-After header asks for, given in seconds or as an HTTP date
// (a date already past asks for none); nothing when the header is missing or unreadable.
std::optional<std::chrono::milliseconds> RetryAfter(const kit::rest::Headers& headers, kit::TimePoint now);

// Return the trace line of one retry: "retrying GET /v1/gateways after 503, attempt 2 of 3,
// waiting 0.7 s". The URL shows by its path alone.
std::string RetryLine(std::string_view method, std::string_view url, std::string_view reason, int attempt, int attempts,
                      std::chrono::milliseconds wait);

}  // namespace wd::api
