// The libcurl transport: running one exchange on a kept handle, and telling
// its failures apart for the callers.
#include "kit/rest/curl_transport.hpp"

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <chrono>
#include <exception>
#include <map>
#include <new>
#include <utility>

#include "kit/platform/process.hpp"
#include "kit/rest/curl_api.hpp"
#include "kit/rest/http_token.hpp"

namespace kit::rest {

// The easy handle a CurlTransport keeps; outside the file-local namespace because
// CurlTransport::Handle holds one.
struct EasyDeleter {
  const CurlApi* api;
  void operator()(CURL* easy) const { api->easy_cleanup(easy); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

namespace {

Error Failure(TransportFailure failure, std::string text) {
  return MakeError<TransportError>(failure, std::move(text));
}

struct SlistDeleter {
  const CurlApi* api;
  void operator()(curl_slist* list) const { api->slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view Trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool HasControlBreak(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool HasControlOrBlank(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20; });
}

// "GET" becomes "Get": failures read like "Get "https://host/path": <what went wrong>".
std::string MethodWord(std::string_view method) {
  std::string word(method);
  for (size_t i = 1; i < word.size(); ++i) {
    word[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(word[i])));
  }
  return word;
}

// Return the host part of an absolute URL, without brackets, user information or port.
std::string UrlHost(std::string_view url) {
  const size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return {};
  std::string_view rest = url.substr(scheme_end + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  if (rest.starts_with('[')) {
    const size_t close = rest.find(']');
    return close == std::string_view::npos ? std::string() : std::string(rest.substr(1, close - 1));
  }
  return std::string(rest.substr(0, rest.find(':')));
}

bool IsLoopbackHost(const std::string& host) {
  if (SameText(host, "localhost")) return true;
  return platform::IsLoopbackAddress(host);
}

// What the libcurl callbacks collect during one exchange. Callbacks never let an exception escape
// into libcurl: they store it and return a count that makes libcurl abort.
struct ExchangeState {
  BodySink* sink = nullptr;
  size_t max_body = kMaxBodyInMemory;
  // Whether the request asked for a content coding; otherwise a coded body is refused, not read.
  bool coding_asked = false;
  bool head_only = false;
  HttpResponse response;
  bool headers_done = false;
  bool streaming = false;
  bool sink_refused = false;
  bool too_large = false;
  std::string unrequested_coding;  // the Content-Encoding of a body nobody asked to be coded
  bool coding_refused = false;
  // The idle guard: the last moment a byte came or went, and whether the guard ended the exchange.
  std::chrono::milliseconds idle_limit{0};
  std::chrono::steady_clock::time_point last_activity = std::chrono::steady_clock::now();
  curl_off_t uploaded = 0;
  bool idle_expired = false;
  bool out_of_memory = false;
  std::exception_ptr thrown;

  bool Aborted() const { return sink_refused || too_large || coding_refused; }

  void HeaderLine(std::string_view line) {
    last_activity = std::chrono::steady_clock::now();
    if (line.starts_with("HTTP/")) {
      StatusLine(Trim(line));
      return;
    }
    if (headers_done) return;  // trailers of a chunked body are not response headers
    if (Trim(line).empty()) {
      // The end of a header block; interim 1xx answers are followed by the real one.
      if (response.status >= 100 && response.status < 200) return;
      headers_done = true;
      HeadersDone();
      return;
    }
    if ((line.front() == ' ' || line.front() == '\t') && !response.headers.empty()) {
      // An obsolete folded continuation of the previous header line.
      std::string& value = response.headers.back().value;
      if (!value.empty()) value += ' ';
      value += Trim(line);
      return;
    }
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return;
    response.headers.push_back(Header{std::string(line.substr(0, colon)), std::string(Trim(line.substr(colon + 1)))});
  }

  // "HTTP/1.1 404 Not Found" starts a new answer; only the last one's headers are kept.
  void StatusLine(std::string_view line) {
    response.headers.clear();
    response.reason.clear();
    response.status = 0;
    const size_t space = line.find(' ');
    if (space == std::string_view::npos) return;
    std::string_view rest = line.substr(space + 1);
    const size_t code_end = std::min(rest.find(' '), rest.size());
    int status = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + code_end, status);
    if (ec == std::errc() && end == rest.data() + code_end) response.status = status;
    if (code_end < rest.size()) response.reason = std::string(Trim(rest.substr(code_end + 1)));
  }

  // The final answer's headers are complete: refuse what cannot be read before any body arrives.
  void HeadersDone() {
    const std::string coding(Trim(HeaderValue(response.headers, "Content-Encoding")));
    if (!coding_asked && !coding.empty() && !SameText(coding, "identity")) {
      // Refused only once a body byte arrives: an answer without a body is still an answer. The
      // name is shown to the user, so nothing but visible ASCII of it goes into the message.
      unrequested_coding = coding;
      for (char& c : unrequested_coding) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) c = '?';
      }
      return;
    }
    if (sink != nullptr) streaming = sink->Accept(response.status);
    if (streaming || head_only || response.status == 204 || response.status == 304) return;
    // A declared length over the limit fails at once instead of after reading up to the limit.
    const std::string length(Trim(HeaderValue(response.headers, "Content-Length")));
    unsigned long long declared = 0;
    auto [end, ec] = std::from_chars(length.data(), length.data() + length.size(), declared);
    if (ec == std::errc() && end == length.data() + length.size() && !length.empty()) {
      if (declared > max_body) {
        too_large = true;
      } else {
        response.body.reserve(static_cast<size_t>(declared));
      }
    }
  }

  void Body(std::string_view chunk) {
    last_activity = std::chrono::steady_clock::now();
    if (!unrequested_coding.empty()) {
      coding_refused = true;
      return;
    }
    if (streaming) {
      if (!sink->Write(chunk)) sink_refused = true;
      return;
    }
    if (chunk.size() > max_body - response.body.size()) {
      too_large = true;
      return;
    }
    // Capacities are powers of two up to the limit, so the last growth copies at most half the
    // limit into a buffer of the limit (a capacity just short of the limit would be doubled instead).
    if (response.body.capacity() - response.body.size() < chunk.size()) {
      response.body.reserve(std::min(max_body, std::bit_ceil(response.body.size() + chunk.size())));
    }
    response.body.append(chunk);
  }
};

// Return a byte count as "32 MiB" when it is a whole number of MiB, else as "1000 bytes".
std::string ByteCountText(size_t bytes) {
  constexpr size_t kMiB = size_t{1} << 20;
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

template <typename Step>
size_t Guarded(void* user, size_t size, Step step) {
  auto* state = static_cast<ExchangeState*>(user);
  try {
    step(*state);
    return state->Aborted() ? 0 : size;
  } catch (const std::bad_alloc&) {
    state->out_of_memory = true;
  } catch (...) {
    state->thrown = std::current_exception();
  }
  return 0;  // a count other than the one given makes libcurl abort the transfer
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  const size_t n = size * count;
  return Guarded(user, n, [&](ExchangeState& state) { state.HeaderLine(std::string_view(data, n)); });
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  const size_t n = size * count;
  return Guarded(user, n, [&](ExchangeState& state) { state.Body(std::string_view(data, n)); });
}

// Called about once a second even while nothing moves; a non-zero result makes libcurl abort.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) noexcept {
  auto* state = static_cast<ExchangeState*>(user);
  const auto now = std::chrono::steady_clock::now();
  if (uploaded != state->uploaded) {
    state->uploaded = uploaded;
    state->last_activity = now;
    return 0;
  }
  if (state->idle_limit.count() > 0 && now - state->last_activity >= state->idle_limit) {
    state->idle_expired = true;
    return 1;
  }
  return 0;
}

// Return a duration as "60 s" when it is a whole number of seconds, else as "1500 ms".
std::string DurationText(std::chrono::milliseconds duration) {
  if (duration.count() % 1000 == 0) return std::to_string(duration.count() / 1000) + " s";
  return std::to_string(duration.count()) + " ms";
}

// Applies options one after the other and remembers the first refusal.
class Options {
 public:
  Options(const CurlApi& api, CURL* easy) : api_(api), easy_(easy) {}
  void Long(CURLoption option, long value) { Apply(option, value); }
  void Text(CURLoption option, const char* value) { Apply(option, value); }
  void Pointer(CURLoption option, void* value) { Apply(option, value); }
  void Size(CURLoption option, curl_off_t value) { Apply(option, value); }
  void List(CURLoption option, curl_slist* value) { Apply(option, value); }
  void Callback(CURLoption option, curl_write_callback value) { Apply(option, value); }
  void Progress(curl_xferinfo_callback value) { Apply(CURLOPT_XFERINFOFUNCTION, value); }
  CURLcode result() const { return result_; }

 private:
  template <typename T>
  void Apply(CURLoption option, T value) {
    if (result_ == CURLE_OK) result_ = api_.easy_setopt(easy_, option, value);
  }
  const CurlApi& api_;
  CURL* easy_;
  CURLcode result_ = CURLE_OK;
};

// OpenSSL's X509_V_ERR codes that the classification needs (kept here so that the transport does not
// depend on OpenSSL's headers).
constexpr long kVerifyOk = 0;
// libcurl reports this placeholder when its own host name check failed before it read OpenSSL's result.
constexpr long kVerifyUnspecified = 1;
constexpr long kUnableToGetIssuerCert = 2;
constexpr long kDepthZeroSelfSignedCert = 18;
constexpr long kSelfSignedCertInChain = 19;
constexpr long kUnableToGetIssuerCertLocally = 20;
constexpr long kUnableToVerifyLeafSignature = 21;
constexpr long kCertUntrusted = 27;
constexpr long kHostnameMismatch = 62;
constexpr long kIpAddressMismatch = 64;

bool Mentions(const std::string& lower_text, std::initializer_list<std::string_view> words) {
  return std::any_of(words.begin(), words.end(),
                     [&](std::string_view w) { return lower_text.find(w) != std::string::npos; });
}

}  // namespace

TransportFailure CertificateFailureOf(long verify_result, std::string_view curl_text) {
  switch (verify_result) {
    case kVerifyOk:
    case kVerifyUnspecified:
      break;
    case kUnableToGetIssuerCert:
    case kDepthZeroSelfSignedCert:
    case kSelfSignedCertInChain:
    case kUnableToGetIssuerCertLocally:
    case kUnableToVerifyLeafSignature:
    case kCertUntrusted:
      return TransportFailure::kCertificateUnknownAuthority;
    case kHostnameMismatch:
    case kIpAddressMismatch:
      return TransportFailure::kCertificateWrongHost;
    default:
      return TransportFailure::kCertificateInvalid;
  }
  // No chain verdict (libcurl's own host name check failed first, or the TLS library is not OpenSSL):
  // the text is all there is to go by.
  std::string lower(curl_text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  if (Mentions(lower, {"host name", "hostname", "subject name"})) return TransportFailure::kCertificateWrongHost;
  if (Mentions(lower, {"self signed", "self-signed", "issuer", "unknown ca", "untrusted", "not trusted"})) {
    return TransportFailure::kCertificateUnknownAuthority;
  }
  return TransportFailure::kCertificateInvalid;
}

struct CurlTransport::Handle {
  const CurlApi& api;
  EasyHandle easy;
  char error_text[CURL_ERROR_SIZE] = {};

  Result<HttpResponse> Exchange(const HttpRequest& request, const ExchangeOptions& options,
                                const CurlTransportSettings& settings);
  Error Classify(CURLcode rc, const std::string& context);
};

Result<HttpResponse> CurlTransport::Handle::Exchange(const HttpRequest& request, const ExchangeOptions& options,
                                                     const CurlTransportSettings& settings) {
  const std::string context = MethodWord(request.method) + " \"" + request.url + "\"";
  const auto fail = [&](TransportFailure failure, const std::string& detail) {
    return Failure(failure, context + ": " + detail);
  };
  if (!IsToken(request.method)) return fail(TransportFailure::kOther, "invalid method \"" + request.method + "\"");
  if (request.url.empty() || HasControlOrBlank(request.url)) return fail(TransportFailure::kOther, "invalid URL");

  // libcurl adds some headers of its own unless told not to: "Accept: */*", a form Content-Type for
  // bodies, and "Expect: 100-continue" (which stalls large uploads for a second). A "Name:" line
  // removes one; "Name;" sends a header with an empty value.
  Slist header_lines(nullptr, SlistDeleter{&api});
  const auto add_line = [&](const std::string& line) {
    curl_slist* grown = api.slist_append(header_lines.get(), line.c_str());
    if (grown == nullptr) throw std::bad_alloc();
    (void)header_lines.release();
    header_lines.reset(grown);
  };
  const bool sends_body =
      !request.body.empty() || request.method == "POST" || request.method == "PUT" || request.method == "PATCH";
  try {
    for (const Header& header : request.headers) {
      if (!IsToken(header.name)) {
        return fail(TransportFailure::kOther, "invalid header field name \"" + header.name + "\"");
      }
      if (HasControlBreak(header.value)) {
        return fail(TransportFailure::kOther, "invalid header field value for \"" + header.name + "\"");
      }
      // The length always follows the body that is actually sent.
      if (SameText(header.name, "Content-Length")) continue;
      add_line(header.value.empty() ? header.name + ";" : header.name + ": " + header.value);
    }
    if (!HasHeader(request.headers, "Accept")) add_line("Accept:");
    if (sends_body && !HasHeader(request.headers, "Content-Type")) add_line("Content-Type:");
    if (!HasHeader(request.headers, "Expect")) add_line("Expect:");
  } catch (const std::bad_alloc&) {
    return fail(TransportFailure::kOther, "out of memory");
  }

  CURL* easy_handle = easy.get();
  api.easy_reset(easy_handle);  // keeps the connection and TLS session caches
  ExchangeState state;
  state.sink = options.sink;
  state.max_body = options.max_body_bytes;
  state.coding_asked = HasHeader(request.headers, "Accept-Encoding");
  state.head_only = request.method == "HEAD";
  error_text[0] = '\0';

  Options set(api, easy_handle);
  set.Pointer(CURLOPT_ERRORBUFFER, error_text);
  set.Text(CURLOPT_URL, request.url.c_str());
  set.Long(CURLOPT_NOSIGNAL, 1L);
  set.Long(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  // The path goes out exactly as built: a "." or ".." segment is data here, not navigation.
  set.Long(CURLOPT_PATH_AS_IS, 1L);
  set.Long(CURLOPT_FOLLOWLOCATION, 0L);
  set.Long(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  set.Long(CURLOPT_CONNECTTIMEOUT, 30L);
  set.Long(CURLOPT_TCP_KEEPALIVE, 1L);
  set.Long(CURLOPT_TCP_KEEPIDLE, 30L);
  set.Long(CURLOPT_TCP_KEEPINTVL, 30L);
  if (options.timeout.count() > 0) set.Long(CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
  if (options.idle_timeout.count() > 0) {
    // Not CURLOPT_LOW_SPEED_TIME: its speed is an average over several seconds, so a few bytes
    // before the silence would put the end off by that much.
    state.idle_limit = options.idle_timeout;
    state.last_activity = std::chrono::steady_clock::now();
    set.Long(CURLOPT_NOPROGRESS, 0L);
    set.Progress(OnProgress);
    set.Pointer(CURLOPT_XFERINFODATA, &state);
  }
  if (!options.verify_tls) {
    set.Long(CURLOPT_SSL_VERIFYPEER, 0L);
    set.Long(CURLOPT_SSL_VERIFYHOST, 0L);
  }
  if (!settings.ca_file.empty()) {
    set.Text(CURLOPT_CAINFO, settings.ca_file.c_str());
    set.Text(CURLOPT_CAPATH, nullptr);
  }
  // The proxy comes from the environment (libcurl reads http_proxy, https_proxy and no_proxy), except
  // that loopback addresses are always reached directly.
  if (IsLoopbackHost(UrlHost(request.url))) set.Text(CURLOPT_PROXY, "");
  set.List(CURLOPT_HTTPHEADER, header_lines.get());
  if (request.method == "HEAD") {
    set.Long(CURLOPT_NOBODY, 1L);
  } else if (request.method != "GET" || sends_body) {
    set.Text(CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  if (sends_body) {
    set.Size(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    set.Pointer(CURLOPT_POSTFIELDS, const_cast<char*>(request.body.data()));
  }
  set.Callback(CURLOPT_HEADERFUNCTION, OnHeader);
  set.Pointer(CURLOPT_HEADERDATA, &state);
  set.Callback(CURLOPT_WRITEFUNCTION, OnBody);
  set.Pointer(CURLOPT_WRITEDATA, &state);
  // Only http and https, whatever the URL says; CURLOPT_PROTOCOLS_STR is new in 7.85.
  CURLcode setup = api.easy_setopt(easy_handle, CURLOPT_PROTOCOLS_STR, "http,https");
  if (setup == CURLE_UNKNOWN_OPTION) {
    setup = api.easy_setopt(easy_handle, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
  }
  if (setup == CURLE_OK) setup = set.result();
  if (setup != CURLE_OK) {
    return fail(TransportFailure::kOther, std::string("HTTP client setup failed: ") + api.easy_strerror(setup));
  }

  const CURLcode rc = api.easy_perform(easy_handle);
  if (state.thrown) std::rethrow_exception(state.thrown);
  if (state.out_of_memory) return fail(TransportFailure::kOther, "out of memory while reading the response");
  if (state.sink_refused) return fail(TransportFailure::kAborted, "the response body was refused by its receiver");
  if (state.too_large) {
    return fail(TransportFailure::kTooLarge, "response body larger than " + ByteCountText(state.max_body));
  }
  if (state.idle_expired) {
    return fail(TransportFailure::kTimeout, "nothing received or sent for " + DurationText(state.idle_limit));
  }
  if (state.coding_refused) {
    return fail(TransportFailure::kUnrequestedEncoding,
                "response body encoded as \"" + state.unrequested_coding + "\", which was not asked for");
  }
  if (rc != CURLE_OK) return Classify(rc, context);

  if (state.response.status == 0) {
    long status = 0;
    api.easy_getinfo(easy_handle, CURLINFO_RESPONSE_CODE, &status);
    state.response.status = static_cast<int>(status);
  }
  state.response.body_streamed = state.streaming;
  return std::move(state.response);
}

Error CurlTransport::Handle::Classify(CURLcode rc, const std::string& context) {
  const std::string detail = error_text[0] != '\0' ? std::string(error_text) : std::string(api.easy_strerror(rc));
  const auto fail = [&](TransportFailure failure) { return Failure(failure, context + ": " + detail); };
  switch (rc) {
    case CURLE_OPERATION_TIMEDOUT:
      return fail(TransportFailure::kTimeout);
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return fail(TransportFailure::kConnect);
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      return fail(TransportFailure::kConnectionLost);
    case CURLE_PEER_FAILED_VERIFICATION: {
      long verify_result = 0;
      if (!api.openssl || api.easy_getinfo(easy.get(), CURLINFO_SSL_VERIFYRESULT, &verify_result) != CURLE_OK) {
        verify_result = 0;
      }
      return fail(CertificateFailureOf(verify_result, detail));
    }
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
      return fail(TransportFailure::kCertificateInvalid);
    default:
      return fail(TransportFailure::kOther);
  }
}

CurlTransport::CurlTransport() : CurlTransport(CurlTransportSettings{}) {}

CurlTransport::CurlTransport(CurlTransportSettings settings) : settings_(std::move(settings)) {}

CurlTransport::~CurlTransport() = default;

Result<HttpResponse> CurlTransport::RoundTrip(const HttpRequest& request, const ExchangeOptions& options) {
  std::lock_guard lock(mutex_);
  if (handle_ == nullptr) {
    ASSIGN_OR_RETURN(const CurlApi* api, LoadCurl(settings_.library));
    CURL* easy = api->easy_init();
    if (easy == nullptr) {
      return Failure(TransportFailure::kOther, "HTTP support is unavailable: libcurl could not make a transfer handle");
    }
    handle_.reset(new Handle{*api, EasyHandle(easy, EasyDeleter{api})});
  }
  return handle_->Exchange(request, options, settings_);
}

}  // namespace kit::rest
