// The libcurl entry points the transport calls, and how the program comes by them: loaded on demand
// from the system's shared library on POSIX systems (curl_library_posix.cpp), linked in on Windows
// (curl_library_win.cpp).
#pragma once

#include <string>

#define CURL_NO_OLDIES
#define CURL_DISABLE_DEPRECATION
#include <curl/curl.h>

#include "kit/base/error.hpp"

namespace kit::rest {

struct CurlApi {
  decltype(&::curl_global_init) global_init = nullptr;
  decltype(&::curl_easy_init) easy_init = nullptr;
  decltype(&::curl_easy_setopt) easy_setopt = nullptr;
  decltype(&::curl_easy_perform) easy_perform = nullptr;
  decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&::curl_easy_reset) easy_reset = nullptr;
  decltype(&::curl_easy_strerror) easy_strerror = nullptr;
  decltype(&::curl_slist_append) slist_append = nullptr;
  decltype(&::curl_slist_free_all) slist_free_all = nullptr;
  decltype(&::curl_version_info) version_info = nullptr;
  // Whether CURLINFO_SSL_VERIFYRESULT holds OpenSSL's X509_V_ERR codes.
  bool openssl = false;
};

// Return the entry points of libcurl, initialising it on first use (library names the shared object
// where libcurl is loaded at run time). libcurl stays for the life of the process: it and its TLS
// library keep process-wide state.
Result<const CurlApi*> LoadCurl(const std::string& library);

}  // namespace kit::rest
