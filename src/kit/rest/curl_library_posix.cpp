// libcurl on POSIX systems: loaded from the system's shared library on the first exchange, so a
// process that never talks HTTP (metadata, help) never maps it.
#include <dlfcn.h>

#include <map>
#include <memory>
#include <mutex>
#include <string_view>

#include "kit/rest/curl_api.hpp"
#include "kit/rest/transport.hpp"

namespace kit::rest {
namespace {

// A failure to provide libcurl: no exchange can start.
Error LoadFailure(std::string text) { return MakeError<TransportError>(TransportFailure::kOther, std::move(text)); }

template <typename Function>
void Resolve(void* library, const char* name, Function& out, std::string& missing) {
  void* symbol = dlsym(library, name);
  if (symbol == nullptr) {
    if (missing.empty()) missing = name;
    return;
  }
  out = reinterpret_cast<Function>(symbol);
}

}  // namespace

Result<const CurlApi*> LoadCurl(const std::string& library) {
  static std::mutex mutex;
  // Deliberately never destroyed, so a transport that outlives static destruction still finds its entry points.
  static auto* loaded = new std::map<std::string, std::unique_ptr<CurlApi>>;
  std::lock_guard lock(mutex);
  if (auto it = loaded->find(library); it != loaded->end()) return it->second.get();

  const std::string unavailable = "HTTP support is unavailable: " + library;
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    return LoadFailure(unavailable + " could not be loaded (" + (why != nullptr ? why : "unknown reason") + ")");
  }
  auto api = std::make_unique<CurlApi>();
  std::string missing;
  Resolve(handle, "curl_global_init", api->global_init, missing);
  Resolve(handle, "curl_easy_init", api->easy_init, missing);
  Resolve(handle, "curl_easy_setopt", api->easy_setopt, missing);
  Resolve(handle, "curl_easy_perform", api->easy_perform, missing);
  Resolve(handle, "curl_easy_getinfo", api->easy_getinfo, missing);
  Resolve(handle, "curl_easy_cleanup", api->easy_cleanup, missing);
  Resolve(handle, "curl_easy_reset", api->easy_reset, missing);
  Resolve(handle, "curl_easy_strerror", api->easy_strerror, missing);
  Resolve(handle, "curl_slist_append", api->slist_append, missing);
  Resolve(handle, "curl_slist_free_all", api->slist_free_all, missing);
  Resolve(handle, "curl_version_info", api->version_info, missing);
  if (!missing.empty()) {
    dlclose(handle);
    return LoadFailure(unavailable + " lacks " + missing);
  }
  if (CURLcode rc = api->global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK) {
    return LoadFailure(unavailable + " could not be initialised (" + api->easy_strerror(rc) + ")");
  }
  const curl_version_info_data* info = api->version_info(CURLVERSION_NOW);
  api->openssl =
      info != nullptr && info->ssl_version != nullptr && std::string_view(info->ssl_version).starts_with("OpenSSL");
  const CurlApi* result = api.get();
  loaded->emplace(library, std::move(api));
  return result;
}

}  // namespace kit::rest
