// The real HTTP transport: libcurl, loaded from the system on the first exchange so that a process
// that never talks HTTP (metadata, help) never maps it.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "kit/rest/transport.hpp"

namespace kit::rest {

struct CurlTransportSettings {
  // The shared object to load on the first exchange (on Windows libcurl is linked in, and this is unused).
  std::string library = "libcurl.so.4";
  // A PEM file of the certificate authorities to trust instead of the system's; empty means the system's.
  std::string ca_file{};
};

// One per process: it keeps one libcurl handle, so successive exchanges with the same host reuse the
// connection (and TLS session) when the server allows it. Exchanges are serialised.
class CurlTransport : public Transport {
 public:
  CurlTransport();
  explicit CurlTransport(CurlTransportSettings settings);
  ~CurlTransport() override;
  CurlTransport(const CurlTransport&) = delete;
  CurlTransport& operator=(const CurlTransport&) = delete;

  // Send the request over HTTP/1.1 and return the final response (interim 1xx answers are skipped,
  // redirects are returned, not followed), or a TransportError. Loads libcurl on first use; when that
  // fails, every exchange fails with TransportFailure::kOther. An exception thrown by options.sink is
  // rethrown here once libcurl has returned.
  Result<HttpResponse> RoundTrip(const HttpRequest& request, const ExchangeOptions& options) override;

 private:
  struct Handle;

  CurlTransportSettings settings_;
  std::mutex mutex_;
  std::unique_ptr<Handle> handle_;
};

// Return how a failed certificate check is reported, from the OpenSSL verify result that libcurl
// gives for the connection (0 when the chain itself was fine) and libcurl's error text.
TransportFailure CertificateFailureOf(long verify_result, std::string_view curl_text);

}  // namespace kit::rest
