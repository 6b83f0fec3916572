// The HTTP client every Wendrel operation goes through.
#include "api/client_core.hpp"

#include <random>
#include <vector>

#include "api/retry.hpp"
#include "kit/auth/errors.hpp"
#include "kit/auth/http_timeout.hpp"
#include "kit/platform/process.hpp"
#include "kit/rest/url_encoding.hpp"
#include "kit/trace/printer.hpp"
#include "kit/trace/trace_transport.hpp"

namespace wd::api {
namespace {

using kit::rest::HasHeader;
using kit::rest::HttpRequest;
using kit::rest::HttpResponse;
using kit::rest::TransportFailure;

// Put in front of the transport's text for connect failures only. It ends in a newline, so the
// transport's text starts on its own line.
constexpr std::string_view kProxyTip =
    "TIP: If you are behind a firewall and require an HTTP proxy, verify the https_proxy environment variable is "
    "correctly set. Else, check your network connection.\n";

// The stored login can no longer be used; the user has to log in again.
class LoginExpiredError : public kit::ErrorDetail {
 public:
  // Keeps only the CLI name; the full text comes from LoginExpiredText when Text() is called.
  explicit LoginExpiredError(std::string cli_name) : cli_name_(std::move(cli_name)) {}
  std::string Text() const override { return LoginExpiredText(cli_name_); }

 private:
  std::string cli_name_;
};

// Header values come from the host configuration; a line break in one must not start a new header.
bool IsSendableHeaderValue(std::string_view value) {
  // Refuses ASCII control bytes below 0x20 other than tab, and DEL (0x7f). A CR or LF in a value
  // would otherwise end the header line.
  for (char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
  }
  return true;
}

// Drops the same bytes that IsSendableHeaderValue refuses, e.g. "en\r\nX" becomes "enX". It is
// used for default-header values and the locale, while a refreshed token holding such bytes is
// refused instead.
std::string WithoutControlBytes(std::string_view value) {
  std::string out;
  for (char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c < 0x20 && c != '\t') || c == 0x7f) continue;
    out += ch;
  }
  return out;
}

// Folds ASCII A–Z only; every other byte must match exactly.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const char x = (a[i] >= 'A' && a[i] <= 'Z') ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    const char y = (b[i] >= 'A' && b[i] <= 'Z') ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
    if (x != y) return false;
  }
  return true;
}

// Replace every value of the named header (letter case ignored) by one value at the first one's place.
void ReplaceHeader(kit::rest::Headers& headers, std::string_view name, const std::string& value) {
  // For example, {authorization: a, X: 1, Authorization: b} with "Authorization" → c becomes
  // {authorization: c, X: 1}. The first entry's spelling of the name is kept, and when no entry
  // matches, the header is appended at the end.
  bool placed = false;
  std::vector<kit::rest::Header> out;
  for (kit::rest::Header& header : headers) {
    if (SameName(header.name, name)) {
      if (!placed) out.push_back({header.name, value});
      placed = true;
    } else {
      out.push_back(std::move(header));
    }
  }
  if (!placed) out.push_back({std::string(name), value});
  headers = std::move(out);
}

}  // namespace

std::string ServerError::Text() const {
  return "Error response from server. Status code: " + std::to_string(StatusCode) + "; description: " + Message + ".";
}

std::string InvalidSSLCert::Text() const {
  std::string text = "Received invalid SSL certificate from " + URL;
  // kCertificateInvalid passes an empty reason, so its text ends at the host.
  if (!Reason.empty()) text += " - " + Reason;
  return text;
}

kit::Error NewInvalidSSLCert(std::string url, std::string reason) {
  return kit::MakeError<InvalidSSLCert>(std::move(url), std::move(reason));
}

kit::Error WrapNetworkErrors(const std::string& host, const kit::Error& error) {
  const auto* transport = error.As<kit::rest::TransportError>();
  // NetworkError is itself a TransportError, so an error wrapped earlier would otherwise get the
  // proxy tip a second time. Errors that are not transport errors come back as they are.
  if (transport == nullptr || error.Is<NetworkError>()) return error;
  switch (transport->failure()) {
    case TransportFailure::kCertificateUnknownAuthority:
      return NewInvalidSSLCert(host, "unknown authority");
    case TransportFailure::kCertificateWrongHost:
      return NewInvalidSSLCert(host, "not valid for the requested host");
    case TransportFailure::kCertificateInvalid:
      return NewInvalidSSLCert(host, "");
    case TransportFailure::kConnect:
      // Keeps the kConnect kind, so callers that branch on the failure still match it.
      return kit::MakeError<NetworkError>(TransportFailure::kConnect, std::string(kProxyTip) + error.Text());
    default:
      return error;
  }
}

bool isURL(std::string_view text) { return text.starts_with("http://") || text.starts_with("https://"); }

std::string cleanPath(std::string_view path) {
  std::vector<std::string_view> segments;
  size_t at = 0;
  // Running while at <= size also visits the segment after the last slash, and the empty path. For
  // "//a/./b/../c//", empty and "." segments are skipped and ".." pops "b", which leaves a and c
  // and gives "/a/c".
  while (at <= path.size()) {
    size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    std::string_view segment = path.substr(at, end - at);
    if (segment == "..") {
      // A ".." with nothing to pop is dropped, so the path never climbs above the root.
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    // After the last segment, end is path.size(), so at becomes size + 1 and the loop ends.
    at = end + 1;
  }
  std::string out;
  for (std::string_view segment : segments) {
    out += '/';
    out += segment;
  }
  // When no segment is left, as for "" or "/../", the result is the root.
  return out.empty() ? "/" : out;
}

std::string normalize(std::string_view locale) {
  std::string out(locale);
  for (char& c : out) {
    if (c == '_') c = '-';
  }
  return out;
}

std::string UserAgent() {
  return std::string(kUserAgentName) + " " + std::string(kUserAgentVersion) + " / " + kit::platform::OperatingSystemName() + " ";
}

std::chrono::milliseconds getTimeout(const kit::Environment& env, kit::plugin::PluginContext& context) {
  return kit::auth::ExchangeTimeout(env, context);
}

std::string HostOf(std::string_view url) {
  kit::Result<kit::rest::Url> parsed = kit::rest::ParseUrl(url);
  if (!parsed.ok()) return "";
  std::string authority = parsed->authority;
  if (size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  return authority;
}

std::string LoginExpiredText(std::string_view cli_name) {
  return "\nYour login state has expired. Use '" + std::string(cli_name) + "' to relogin and try again.\n";
}

namespace {

// Return a share from 0 to 1, uniformly random.
double RandomShare() {
  // Each thread seeds its own engine once from random_device, so calls from different threads
  // share no state.
  thread_local std::mt19937 engine{std::random_device{}()};
  return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
}

}  // namespace

APIClient::APIClient(kit::plugin::PluginContext& context, HTTPDeps deps, URLGetter base_url)
    : BaseURL(std::move(base_url)), Jitter(RandomShare), context_(context), deps_(deps) {}

std::string APIClient::FullURL(std::string_view text) const {
  // Without a base URL getter, relative text is returned unchanged.
  if (isURL(text) || !BaseURL) return std::string(text);
  // The seam is not normalised: base "api.example/v1/" with "/gateways" gives
  // "api.example/v1//gateways".
  std::string joined = BaseURL() + cleanPath(text);
  if (isURL(joined)) return joined;
  return "https://" + joined;
}

kit::Result<HttpRequest> APIClient::MakeRequest(const kit::rest::Request& request) {
  ASSIGN_OR_RETURN(HttpRequest built, request.Build());
  kit::rest::Headers& headers = built.headers;
  // Headers the request already carries come first, then default headers, then the fixed ones. A
  // default name the request already has is skipped with all its values.
  for (const auto& [name, values] : DefaultHeader) {
    if (HasHeader(headers, name)) continue;
    for (const std::string& value : values) headers.push_back({name, WithoutControlBytes(value)});
  }
  if (!HasHeader(headers, "Accept")) headers.push_back({"Accept", "application/json"});
  if (!HasHeader(headers, "User-Agent")) headers.push_back({"User-Agent", UserAgent()});
  if (!HasHeader(headers, "Content-Type")) headers.push_back({"Content-Type", "application/json"});
  if (!HasHeader(headers, "Accept-Language")) {
    const std::string locale = WithoutControlBytes(context_.Locale());
    // The language is the first two characters of the cleaned locale, or empty when it is shorter.
    // For example, "zh_Hans_CN" sends "zh-Hans-CN" and then "zh", and an empty locale sends two
    // empty lines.
    const std::string language = locale.size() < 2 ? std::string() : locale.substr(0, 2);
    headers.push_back({"Accept-Language", normalize(locale)});
    headers.push_back({"Accept-Language", normalize(language)});
  }
  return built;
}

kit::Result<HttpResponse> APIClient::Exchange(const HttpRequest& request, kit::rest::BodySink* sink) {
  kit::rest::ExchangeOptions options;
  options.timeout = getTimeout(deps_.env, context_);
  // Turning SSL off in the context only stops certificate checks; the rest of the exchange is
  // unchanged.
  options.verify_tls = !context_.IsSSLDisabled();
  options.sink = sink;
  kit::Result<HttpResponse> response = [&]() -> kit::Result<HttpResponse> {
    // A caller's transport is used as it is. Otherwise a tracing wrapper over the process's
    // transport is made for this one exchange.
    if (HTTPClient != nullptr) return HTTPClient->RoundTrip(request, options);
    kit::trace::TraceLoggingTransport traced(deps_.http, deps_.clock);
    return traced.RoundTrip(request, options);
  }();
  // The host for the error wording comes from the request's own URL, with its port.
  if (!response.ok()) return WrapNetworkErrors(HostOf(request.url), response.error());
  return response;
}

kit::Result<HttpResponse> APIClient::Do(const kit::rest::Request& request, kit::rest::BodySink* sink) {
  ASSIGN_OR_RETURN(const HttpRequest built, MakeRequest(request));
  return Exchange(built, sink);
}

kit::Status APIClient::RefreshAfter401(kit::rest::Request& request, HttpRequest& built) {
  // A rejected refresh token and an empty new token both give the login-expired error; any other
  // refresh failure is worded with its own text. A token with control bytes is refused, so nothing
  // more is sent.
  kit::Result<std::string> refreshed = context_.RefreshIAMToken();
  if (!refreshed.ok()) {
    if (refreshed.error().Is<kit::auth::InvalidTokenError>()) {
      return kit::MakeError<LoginExpiredError>(context_.CLIName());
    }
    return kit::Errorf("\nAuthentication failed. Unable to refresh auth token: " + refreshed.error().Text() +
                       ". Try again later.\n");
  }
  if (refreshed->empty()) return kit::MakeError<LoginExpiredError>(context_.CLIName());
  if (!IsSendableHeaderValue(*refreshed)) {
    return kit::Errorf("net/http: invalid header field value for \"Authorization\"");
  }
  // Both forms are updated: the caller's Request now holds the new token, and the already built
  // bytes are resent with only Authorization changed.
  request.Set("Authorization", *refreshed);
  ReplaceHeader(built.headers, "Authorization", *refreshed);
  return {};
}

kit::Result<HttpResponse> APIClient::SendRequest(kit::rest::Request& request, kit::rest::BodySink* sink) {
  // An invalid attempts setting ends the call before the token is read or anything is sent.
  ASSIGN_OR_RETURN(const int attempts, MaxAttempts(deps_.env));
  const std::string token = context_.IAMToken();
  if (token.empty()) return kit::MakeError<LoginExpiredError>(context_.CLIName());
  request.Set("Authorization", token);
  // The hook sees the request with its token set but not yet built, so its changes reach every
  // attempt.
  if (Before) RETURN_IF_ERROR(Before(request));

  // The body is produced once: a retry sends the very same bytes (multipart boundary included).
  ASSIGN_OR_RETURN(HttpRequest built, MakeRequest(request));
  const bool repeatable = IsRepeatableMethod(built.method);
  bool refreshed = false;
  // Each pass is one attempt. The exchange after a refresh belongs to the attempt that saw the
  // 401, and the refresh happens at most once per call, in whichever attempt first gets a 401.
  for (int attempt = 1;; ++attempt) {
    kit::Result<HttpResponse> response = Exchange(built, sink);
    if (response.ok() && response->status == 401 && !refreshed) {
      refreshed = true;
      RETURN_IF_ERROR(RefreshAfter401(request, built));
      response = Exchange(built, sink);
    }
    // Methods that may not be repeated, and the last attempt, return their outcome whatever it is.
    if (!repeatable || attempt >= attempts) return response;
    std::optional<std::string> reason = RetryReason(response);
    if (!reason) return response;
    // With no Jitter source the full ceiling is waited. With a share of 0.25, the first retry
    // waits a quarter of the first ceiling (125 ms in the tests).
    std::chrono::milliseconds wait = Backoff(attempt, Jitter ? Jitter() : 1.0);
    if (response.ok()) {
      // Retry-After replaces the back-off only when an answer arrived and its header reads as a
      // wait. A wait above kLongestRetryAfter makes that answer final.
      if (std::optional<std::chrono::milliseconds> asked = RetryAfter(response->headers, deps_.clock.Now())) {
        // A service that asks for a long pause is not waited for: its answer stands.
        if (*asked > kLongestRetryAfter) return response;
        wait = *asked;
      }
    }
    // The line names the attempt about to be made, out of the total allowed.
    kit::trace::Logger().Print(RetryLine(built.method, built.url, *reason, attempt + 1, attempts, wait));
    deps_.clock.Sleep(wait);
  }
}

}  // namespace wd::api
