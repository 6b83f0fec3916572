// The HTTP client every Wendrel operation goes through: full URLs, the bearer token, the standard
// headers, one traced exchange with the process's transport, network-error wording, the single
// token refresh after a 401, and the retries of requests that may be repeated (retry.hpp).
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "kit/base/clock.hpp"
#include "kit/base/environment.hpp"
#include "kit/base/error.hpp"
#include "kit/plugin/plugin_context.hpp"
#include "kit/rest/request.hpp"
#include "kit/rest/transport.hpp"
#include "version.hpp"

namespace wd::api {

// Who the plug-in says it is in the User-Agent header.
inline constexpr std::string_view kUserAgentName = "wd-cli";
inline constexpr std::string_view kUserAgentVersion = wd::kVersion;

// What every exchange needs from outside the program's memory. All three outlive the clients.
struct HTTPDeps {
  kit::rest::Transport& http;   // the process's one transport
  const kit::Environment& env;  // the time limit and attempts variables (NORVCLOUD_HTTP_TIMEOUT, ...)
  const kit::Clock& clock;      // trace time stamps, Retry-After dates, the waits between attempts
};

// Yields a share from 0 to 1 of the longest wait before a retry.
using JitterSource = std::function<double()>;

// A non-success answer whose body is not a service error document. Message is the raw body.
class ServerError : public kit::ErrorDetail {
 public:
  ServerError(int status_code, std::string message) : StatusCode(status_code), Message(std::move(message)) {}
  std::string Text() const override;

  int StatusCode;
  std::string Message;
};

// The server's certificate failed verification. URL is the request's host (with its port when
// the URL names one).
class InvalidSSLCert : public kit::ErrorDetail {
 public:
  InvalidSSLCert(std::string url, std::string reason) : URL(std::move(url)), Reason(std::move(reason)) {}
  std::string Text() const override;

  std::string URL;
  std::string Reason;
};

kit::Error NewInvalidSSLCert(std::string url, std::string reason);

// A connection that could not be made, worded with the proxy tip. It stays a TransportError of
// kind kConnect, so code that branches on transport failures still recognises it.
class NetworkError : public kit::rest::TransportError {
 public:
  NetworkError(kit::rest::TransportFailure failure, std::string text)
      : kit::rest::TransportError(failure, std::move(text)) {}
};

// Return the error the user sees for a failed exchange with host: certificate failures become
// InvalidSSLCert, connect failures a NetworkError with the proxy tip in front of the transport's
// text; anything else (time-outs included, which keep their kind) comes back unchanged.
kit::Error WrapNetworkErrors(const std::string& host, const kit::Error& error);

// Return whether text begins with "http://" or "https://".
bool isURL(std::string_view text);  // NOLINT(readability-identifier-naming): the design's name
// Return the path rooted and lexically normalised: "" gives "/", "a//b/./c/../" gives "/a/b".
std::string cleanPath(std::string_view path);  // NOLINT(readability-identifier-naming)
// Return the locale with every "_" replaced by "-".
std::string normalize(std::string_view locale);  // NOLINT(readability-identifier-naming)
// Return "wd-cli <version> / <os> " (note the final blank), the OS name in lower case.
std::string UserAgent();
// Return the overall limit of one exchange (see kit::auth::ExchangeTimeout); zero means none.
std::chrono::milliseconds getTimeout(const kit::Environment& env,  // NOLINT(readability-identifier-naming)
                                     kit::plugin::PluginContext& context);
// Return the host of a URL with its port when it names one, without user information; empty text
// when the URL does not parse.
std::string HostOf(std::string_view url);

// Yields the base URL that relative paths are appended to.
using URLGetter = std::function<std::string()>;
// Runs on each request before it is built and sent; its error ends the call.
using BeforeHandler = std::function<kit::Status(kit::rest::Request&)>;

class APIClient {
 public:
  // `context` and the members of `deps` must outlive the client.
  APIClient(kit::plugin::PluginContext& context, HTTPDeps deps, URLGetter base_url);

  // Headers added to every request that lacks that header name; empty unless a caller fills it.
  kit::rest::HeaderMap DefaultHeader;
  URLGetter BaseURL;
  BeforeHandler Before;
  // When set, exchanges go to this transport as they are, untraced, instead of the process's
  // transport wrapped for tracing. Must outlive the client.
  kit::rest::Transport* HTTPClient = nullptr;
  // Spreads the waits between attempts; uniformly random unless a caller replaces it.
  JitterSource Jitter;

  // Return text unchanged when it is an absolute http(s) URL or there is no base URL; else the base
  // URL followed by cleanPath(text), with "https://" in front unless it already has a scheme.
  std::string FullURL(std::string_view text) const;

  // Send the request with the stored token and return the answer, whatever its status.
  // Errors: an invalid NORVCLOUD_WD_MAX_ATTEMPTS and the login-expired text when no token is stored
  // (nothing is sent in either case), the Before hook's error, the build error, a wrapped network
  // error, and after a 401 the refresh failure texts.
  // After a 401 and a successful refresh the same bytes are sent once more with the new token; the
  // later answer is returned even when it is a 401 again. A GET, HEAD or PUT whose exchange fails in
  // a way that may pass (see RetryReason) is sent again, the same bytes from the start, up to
  // MaxAttempts times in all, after a wait of Backoff or the answer's Retry-After; each retry writes
  // one line to the trace. The outcome of the last attempt is returned as it is. The refresh's
  // exchange is not counted as an attempt. A body sink, when given, receives the body of the
  // answers it accepts; each accepted answer starts the body over.
  kit::Result<kit::rest::HttpResponse> SendRequest(kit::rest::Request& request, kit::rest::BodySink* sink = nullptr);

  // Build the request and send it once, without token handling.
  kit::Result<kit::rest::HttpResponse> Do(const kit::rest::Request& request, kit::rest::BodySink* sink = nullptr);

  // Return the request built and completed with the default headers, "Accept", "User-Agent",
  // "Content-Type" and the two "Accept-Language" lines (full locale, then its language).
  kit::Result<kit::rest::HttpRequest> MakeRequest(const kit::rest::Request& request);

  kit::plugin::PluginContext& context() { return context_; }

 private:
  // One exchange of an already built request; network errors are wrapped.
  kit::Result<kit::rest::HttpResponse> Exchange(const kit::rest::HttpRequest& request, kit::rest::BodySink* sink);
  // Refresh the token after a 401 and put the new one on both forms of the request.
  kit::Status RefreshAfter401(kit::rest::Request& request, kit::rest::HttpRequest& built);

  kit::plugin::PluginContext& context_;
  HTTPDeps deps_;
};

// Return the text shown when the stored login can no longer be used.
std::string LoginExpiredText(std::string_view cli_name);

}  // namespace wd::api
