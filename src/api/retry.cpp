// When and how soon a failed exchange with the service is tried again.
#include "api/retry.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>
#include <iomanip>
#include <locale>
#include <sstream>

#include "kit/rest/url_encoding.hpp"

namespace wd::api {
namespace {

// Return the instant an HTTP date names: the preferred form "Sun, 06 Nov 1994 08:49:37 GMT" or one
// of the two obsolete forms every recipient still has to read.
std::optional<kit::TimePoint> ParseHTTPDate(const std::string& text) {
  // The three forms are tried in turn, each on a fresh stream and a fresh std::tm, so a failed
  // form leaves nothing behind; the first form that reads the whole text wins.
  static constexpr const char* kForms[] = {"%a, %d %b %Y %H:%M:%S GMT", "%A, %d-%b-%y %H:%M:%S GMT",
                                           "%a %b %d %H:%M:%S %Y"};
  for (const char* form : kForms) {
    std::istringstream in(text);
    // The classic locale makes %a, %A and %b read English day and month names whatever the process
    // locale is.
    in.imbue(std::locale::classic());
    std::tm parts{};
    in >> std::get_time(&parts, form);
    if (in.fail()) continue;
    in >> std::ws;
    // Only blanks may follow the date, so "Sun, 06 Nov 1994 08:49:42 GMT please" fails every form
    // and the header counts as unreadable.
    if (!in.eof()) continue;
    // The fields as UTC, an overflowing day of the month carried into the next month as timegm does.
    using namespace std::chrono;
    // A month outside 0 to 11 names no month, so such a parse is dropped before the date is built.
    if (parts.tm_mon < 0 || parts.tm_mon > 11) continue;
    // Example: "Sun, 06 Nov 1994 08:49:42 GMT" gives tm_year 94 and tm_mon 10, so first is
    // 1994-11-01, and 5 days plus 8:49:42 lands on the 6th.
    const sys_days first = year(parts.tm_year + 1900) / month(static_cast<unsigned>(parts.tm_mon + 1)) / 1;
    return time_point_cast<kit::TimePoint::duration>(first + days(parts.tm_mday - 1) + hours(parts.tm_hour) +
                                                     minutes(parts.tm_min) + seconds(parts.tm_sec));
  }
  return std::nullopt;
}

std::string_view Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace

kit::Result<int> MaxAttempts(const kit::Environment& env) {
  const std::string text = env.Get(kMaxAttemptsVariable);
  if (text.empty()) return kDefaultMaxAttempts;
  int value = 0;
  // Every character must be a digit, which rules out signs, blanks and points such as "-1", " 3"
  // or "3.0" whatever from_chars makes of them.
  const bool digits = std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A digit string too long for int makes from_chars fail and ends here with the same message as
  // any other bad value.
  if (!digits || ec != std::errc() || end != text.data() + text.size() || value < 1 || value > kMostAttempts) {
    return kit::Errorf(std::string(kMaxAttemptsVariable) + " is \"" + text +
                       "\"; it must be a whole number from 1 to " + std::to_string(kMostAttempts) + ".");
  }
  return value;
}

bool IsRepeatableMethod(std::string_view method) { return method == "GET" || method == "HEAD" || method == "PUT"; }

std::optional<std::string> RetryReason(const kit::Result<kit::rest::HttpResponse>& outcome) {
  using kit::rest::TransportFailure;
  if (outcome.ok()) {
    const int status = outcome->status;
    // Every other status, 500 and 501 included, gives no reason.
    if (status == 429 || status == 502 || status == 503 || status == 504) return std::to_string(status);
    return std::nullopt;
  }
  const auto* transport = outcome.error().As<kit::rest::TransportError>();
  if (transport == nullptr) return std::nullopt;
  switch (transport->failure()) {
    case TransportFailure::kConnect:
      return "a failed connection";
    case TransportFailure::kConnectionLost:
      return "a lost connection";
    case TransportFailure::kTimeout:
      return "a time-out";
    default:
      return std::nullopt;
  }
}

std::chrono::milliseconds Backoff(int retry, double jitter) {
  std::chrono::milliseconds ceiling = kFirstBackoff;
  // Doubling stops once the ceiling reaches kLongestBackoff, so a huge retry never overflows;
  // retry 3 goes 500, 1000, 2000 ms.
  for (int i = 1; i < retry && ceiling < kLongestBackoff; ++i) ceiling *= 2;
  ceiling = std::min(ceiling, kLongestBackoff);
  // Jitter outside 0 to 1 is clamped, so 7.0 acts as 1.0 and -1.0 as 0.
  const double share = std::clamp(jitter, 0.0, 1.0);
  return std::chrono::milliseconds(std::llround(static_cast<double>(ceiling.count()) * share));
}

std::optional<std::chrono::milliseconds> RetryAfter(const kit::rest::Headers& headers, kit::TimePoint now) {
  if (!kit::rest::HasHeader(headers, "Retry-After")) return std::nullopt;
  const std::string value(Trimmed(kit::rest::HeaderValue(headers, "Retry-After")));
  if (value.empty()) return std::nullopt;
  // Only plain digits take the seconds path; "-5" or "1.5" go on to the date parser, which rejects
  // them.
  if (std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    // A number too large to hold is as good as for ever.
    long long seconds = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    // A wait of more than a year is treated like an overflow and becomes milliseconds::max().
    if (ec != std::errc() || end != value.data() + value.size() || seconds > 365LL * 24 * 3600) {
      return std::chrono::milliseconds::max();
    }
    return std::chrono::seconds(seconds);
  }
  std::optional<kit::TimePoint> at = ParseHTTPDate(value);
  if (!at) return std::nullopt;
  if (*at <= now) return std::chrono::milliseconds(0);
  return std::chrono::ceil<std::chrono::milliseconds>(*at - now);
}

std::string RetryLine(std::string_view method, std::string_view url, std::string_view reason, int attempt, int attempts,
                      std::chrono::milliseconds wait) {
  kit::Result<kit::rest::Url> parsed = kit::rest::ParseUrl(url);
  const std::string path = parsed.ok() && !parsed->path.empty() ? parsed->path : std::string(url);
  // Tenths of a second, halves rounded up.
  const long long tenths = (static_cast<long long>(wait.count()) + 50) / 100;
  // Example: 12345 ms gives (12345 + 50) / 100 = 123 tenths, shown as "12.3"; 700 ms gives 7
  // tenths, "0.7".
  const std::string seconds = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
  return "retrying " + std::string(method) + " " + path + " after " + std::string(reason) + ", attempt " +
         std::to_string(attempt) + " of " + std::to_string(attempts) + ", waiting " + seconds + " s";
}

}  // namespace wd::api
