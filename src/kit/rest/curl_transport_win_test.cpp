// libcurl as the Windows build links it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/rest/curl_api.hpp"
#include "kit/rest/curl_transport.hpp"

namespace kit::rest {
namespace {

// LoadCurl("") must succeed. The linked libcurl must then report an Schannel TLS backend, a false
// openssl flag on the loaded API, and exactly the protocols http and https, in that order.
TEST(CurlTransportWinTest, LibcurlIsLinkedInWithSchannelForHttpAndHttpsOnly) {
  Result<const CurlApi*> api = LoadCurl("");
  ASSERT_TRUE(api.ok()) << api.error().Text();
  const curl_version_info_data* info = (*api)->version_info(CURLVERSION_NOW);
  ASSERT_NE(info, nullptr);
  ASSERT_NE(info->ssl_version, nullptr);
  EXPECT_NE(std::string(info->ssl_version).find("Schannel"), std::string::npos) << info->ssl_version;
  EXPECT_FALSE((*api)->openssl);
  std::vector<std::string> protocols;
  // info->protocols is a list that ends with a null pointer; the loop also stops at once if the
  // list itself is null, which leaves the vector empty.
  for (const char* const* p = info->protocols; p != nullptr && *p != nullptr; ++p) protocols.emplace_back(*p);
  EXPECT_EQ(protocols, (std::vector<std::string>{"http", "https"}));
}

TEST(CurlTransportWinTest, RefusedConnectionIsATransportError) {
  CurlTransport transport;
  HttpRequest request;
  request.method = "GET";
  // Nothing is expected to accept connections at this address, so the exchange fails before any
  // response and the error detail must be a TransportError.
  request.url = "http://127.0.0.1:9/";
  Result<HttpResponse> response = transport.RoundTrip(request, ExchangeOptions{});
  ASSERT_FALSE(response.ok());
  EXPECT_NE(response.error().As<TransportError>(), nullptr) << response.error().Text();
}

TEST(CurlTransportWinTest, ServerTests) {
  GTEST_SKIP() << "the transport's HTTP and TLS server tests need cpp-httplib and OpenSSL, which the "
                  "Windows build does not have; the end-to-end tests drive wd-cli.exe against the Linux fake "
                  "service over HTTP and HTTPS instead";
}

}  // namespace
}  // namespace kit::rest
