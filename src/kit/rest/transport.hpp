// The HTTP exchange seam: one request in, one response or an error out.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "kit/base/error.hpp"

namespace kit::rest {

struct Header {
  std::string name;
  std::string value;
  bool operator==(const Header&) const = default;
};
// Header lines in the order they are sent; a name may repeat (two Accept-Language lines).
using Headers = std::vector<Header>;

// Return the first value of the named header (letter case ignored), or empty text.
std::string HeaderValue(const Headers& headers, std::string_view name);
// Return whether the named header is present (letter case ignored).
bool HasHeader(const Headers& headers, std::string_view name);

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  Headers headers;
  std::string body;
};

struct HttpResponse {
  int status = 0;
  std::string reason;  // the status text of the status line, as "Not Found"
  Headers headers;
  std::string body;
  // True when the body went to ExchangeOptions::sink instead of `body`.
  bool body_streamed = false;
  bool operator==(const HttpResponse&) const = default;
};

// Receives a response body piece by piece instead of it being held in memory.
class BodySink {
 public:
  virtual ~BodySink() = default;
  // Called once the status is known; return true to take the body of this response.
  virtual bool Accept(int status) = 0;
  // Return false to abort the transfer.
  virtual bool Write(std::string_view chunk) = 0;
};

// The most bytes of a response body that an exchange keeps in memory. No answer of a service
// this kit talks to comes near it; a larger body is a fault of the other side, and reading it
// whole would only exhaust the process's memory. Bodies given to a BodySink are not counted.
inline constexpr size_t kMaxBodyInMemory = size_t{32} << 20;

struct ExchangeOptions {
  // Overall limit of the exchange (connect, send, headers, body); zero means none.
  std::chrono::milliseconds timeout{0};
  // An exchange during which nothing at all is received or sent for this long ends as a
  // time-out (TransportFailure::kTimeout), overall limit or not, so a silent peer cannot hold the
  // caller for ever. It is checked about once a second; zero means no such guard.
  std::chrono::milliseconds idle_timeout{std::chrono::seconds(60)};
  // The most body bytes kept in `HttpResponse::body`; a larger body ends the exchange with
  // TransportFailure::kTooLarge.
  size_t max_body_bytes = kMaxBodyInMemory;
  bool verify_tls = true;
  BodySink* sink = nullptr;
};

// How an exchange failed, as far as the caller needs to tell failures apart.
enum class TransportFailure {
  kConnect,                      // could not connect (refused, unreachable, name not resolved)
  kTimeout,                      // the overall limit or the connect limit ran out
  kConnectionLost,               // the connection was reset or closed before the whole answer arrived
  kCertificateUnknownAuthority,  // the server's certificate chain has no trusted root
  kCertificateWrongHost,         // the certificate is not valid for the requested host
  kCertificateInvalid,           // any other certificate failure (expired, not yet valid, ...)
  kAborted,                      // the body sink refused a chunk
  kTooLarge,                     // the body passed ExchangeOptions::max_body_bytes
  kUnrequestedEncoding,          // the body came compressed (Content-Encoding) though nobody asked for it
  kOther,
};

// A failed exchange. Text() is the transport's own description of the failure.
class TransportError : public ErrorDetail {
 public:
  TransportError(TransportFailure failure, std::string text) : failure_(failure), text_(std::move(text)) {}
  TransportFailure failure() const { return failure_; }
  std::string Text() const override { return text_; }

 private:
  TransportFailure failure_;
  std::string text_;
};

class Transport {
 public:
  virtual ~Transport() = default;
  // Send the request and return the whole response, or a TransportError.
  virtual Result<HttpResponse> RoundTrip(const HttpRequest& request, const ExchangeOptions& options) = 0;
};

}  // namespace kit::rest
