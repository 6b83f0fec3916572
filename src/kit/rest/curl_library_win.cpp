// libcurl on Windows: linked statically (TLS through Schannel), so "loading" it only initialises it.
#include <mutex>
#include <string_view>

#include "kit/rest/curl_api.hpp"
#include "kit/rest/transport.hpp"

namespace kit::rest {

Result<const CurlApi*> LoadCurl(const std::string&) {
  static std::mutex mutex;
  static CurlApi* api = nullptr;
  std::lock_guard lock(mutex);
  if (api != nullptr) return api;
  if (CURLcode rc = ::curl_global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK) {
    return MakeError<TransportError>(TransportFailure::kOther, std::string("HTTP support is unavailable: libcurl could not be initialised (") +
                                                                   ::curl_easy_strerror(rc) + ")");
  }
  // Deliberately never destroyed, so a transport that outlives static destruction still finds its entry points.
  auto* loaded = new CurlApi;
  loaded->global_init = &::curl_global_init;
  loaded->easy_init = &::curl_easy_init;
  loaded->easy_setopt = &::curl_easy_setopt;
  loaded->easy_perform = &::curl_easy_perform;
  loaded->easy_getinfo = &::curl_easy_getinfo;
  loaded->easy_cleanup = &::curl_easy_cleanup;
  loaded->easy_reset = &::curl_easy_reset;
  loaded->easy_strerror = &::curl_easy_strerror;
  loaded->slist_append = &::curl_slist_append;
  loaded->slist_free_all = &::curl_slist_free_all;
  loaded->version_info = &::curl_version_info;
  const curl_version_info_data* info = ::curl_version_info(CURLVERSION_NOW);
  loaded->openssl =
      info != nullptr && info->ssl_version != nullptr && std::string_view(info->ssl_version).starts_with("OpenSSL");
  api = loaded;
  return api;
}

}  // namespace kit::rest
