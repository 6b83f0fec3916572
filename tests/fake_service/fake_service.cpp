// The fake Wendrel service's HTTP(S) listener, stubs and request log (see fake_service.hpp).
#include "fake_service/fake_service.hpp"

#include <httplib.h>
#include <openssl/pem.h>

#include <algorithm>

#include "fake_service/http_text.hpp"
#include "fake_service/loopback_listener.hpp"

namespace wd::fake {
namespace {

// The HTTP library parses multipart bodies itself and then keeps no raw body. The fake marks the
// content type before the body is read so that the library takes the body as plain bytes, and
// takes the mark off again when it records the request.
constexpr char kRawBodyMark[] = "x-fake-raw-body;";

// Pseudo-headers the HTTP library adds to every request; no client sent them.
bool IsLibraryHeader(const std::string& name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

// rfind starting at 0 can only match at the start. An empty prefix matches every text, so the
// default "" prefixes match every path.
bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Return true when text matches pattern, in which "*" stands for any run of characters but "/".
bool MatchesPattern(std::string_view pattern, std::string_view text) {
  // The recursion ends here, where an empty pattern matches only empty text.
  if (pattern.empty()) return text.empty();
  if (pattern.front() == '*') {
    for (size_t n = 0;; ++n) {
      if (MatchesPattern(pattern.substr(1), text.substr(n))) return true;
      if (n == text.size() || text[n] == '/') return false;
    }
  }
  // Every other pattern character must equal the text literally; no character escapes the star.
  return !text.empty() && text.front() == pattern.front() && MatchesPattern(pattern.substr(1), text.substr(1));
}

std::unique_ptr<httplib::Server> MakeTlsServer(const TlsCertificate& certificate) {
  BIO* cert_bio = BIO_new_mem_buf(certificate.certificate_pem.data(), static_cast<int>(certificate.certificate_pem.size()));
  BIO* key_bio = BIO_new_mem_buf(certificate.private_key_pem.data(), static_cast<int>(certificate.private_key_pem.size()));
  // A null BIO or unreadable PEM leaves cert or key null, and then no server is built and Start
  // returns false.
  X509* cert = cert_bio ? PEM_read_bio_X509(cert_bio, nullptr, nullptr, nullptr) : nullptr;
  EVP_PKEY* key = key_bio ? PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr) : nullptr;
  std::unique_ptr<httplib::Server> server;
  if (cert != nullptr && key != nullptr) {
    // The server's TLS context takes its own references to the certificate and the key.
    auto tls = std::make_unique<httplib::SSLServer>(cert, key);
    // An invalid TLS context is discarded, so the caller again gets a null server.
    if (tls->is_valid()) server = std::move(tls);
  }
  // The local references are dropped on every path; these OpenSSL free functions accept null.
  X509_free(cert);
  EVP_PKEY_free(key);
  BIO_free(cert_bio);
  BIO_free(key_bio);
  return server;
}


}  // namespace

RecordedRequest RecordRequest(const httplib::Request& req) {
  RecordedRequest r;
  r.method = req.method;
  const size_t question = req.target.find('?');
  // The target is split at its first '?'. "/v1/g?x=1&y" gives path "/v1/g" and raw_query "x=1&y";
  // without a '?', substr(0, npos) keeps the whole target.
  r.path = req.target.substr(0, question);
  if (question != std::string::npos) r.raw_query = req.target.substr(question + 1);
  r.query = ParseQuery(r.raw_query);
  for (const auto& [name, value] : req.headers) {
    if (IsLibraryHeader(name)) continue;
    if (EqualsIgnoringCase(name, "Content-Type") && StartsWith(value, kRawBodyMark)) {
      // sizeof counts the terminating NUL, hence the -1 to cut exactly the mark's characters.
      r.headers.emplace_back(name, value.substr(sizeof kRawBodyMark - 1));
    } else {
      r.headers.emplace_back(name, value);
    }
  }
  r.body = req.body;
  return r;
}

FakeService::FakeService() = default;

FakeService::~FakeService() { Stop(); }

void FakeService::SetCertificate(TlsCertificate certificate) { certificate_ = std::move(certificate); }

bool FakeService::Start(Mode mode, Scheme scheme) {
  Stop();
  mode_ = mode;
  scheme_ = scheme;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Stop has just set stopping_, and it must be false again or every stall and hold in the new
    // listener would end at once.
    stopping_ = false;
  }

  std::unique_ptr<httplib::Server> server;
  if (scheme == Scheme::kHttps) {
    // A generated certificate is kept in certificate_, so restarts present the same one.
    if (!certificate_) certificate_ = TestCertificate();
    if (!certificate_) return false;
    server = MakeTlsServer(*certificate_);
    if (!server) return false;
  } else {
    server = std::make_unique<httplib::Server>();
  }
  // Bounded waits everywhere, so that a silent client cannot hold a worker or Stop() for long.
  server->set_read_timeout(5, 0);
  server->set_write_timeout(5, 0);
  server->set_keep_alive_timeout(1);
  // Answer at once and keep a client's connection for a whole paged list: with Nagle's algorithm
  // every answer on a reused connection waited for the client's delayed acknowledgement (about
  // 40 ms), and the library's default closed connections after five requests.
  server->set_tcp_nodelay(true);
  server->set_keep_alive_max_count(1000);
  // 64u << 20 is 67108864 bytes, the largest request body accepted.
  server->set_payload_max_length(64u << 20);
  // The handler returns Unhandled, so routing goes on to the handler below with the marked content
  // type.
  server->set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
    // The request object is the library's own mutable one; its handler type only shows it as const.
    for (auto& [name, value] : const_cast<httplib::Request&>(req).headers) {
      if (EqualsIgnoringCase(name, "Content-Type") && StartsWith(value, "multipart/form-data")) {
        value.insert(0, kRawBodyMark);
      }
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // When answer headers name Content-Type more than once the last one wins. When none does, no
  // Content-Type header is sent.
  auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    Answer answer = Respond(RecordRequest(req));
    res.status = answer.status;
    std::string content_type;
    for (const auto& [name, value] : answer.headers) {
      if (EqualsIgnoringCase(name, "Content-Type")) {
        content_type = value;
      } else {
        res.set_header(name, value);
      }
    }
    if (!content_type.empty()) res.set_header("Content-Type", content_type);
    // The body is assigned directly rather than through set_content, so no default content type is
    // added.
    res.body = std::move(answer.body);
  };
  const int port = ServeOnLoopback(*server, handler, thread_);
  server_ = std::move(server);
  if (port <= 0) return false;
  port_ = port;
  // The stateful service learns its own URL on each start, since each start may get a new port.
  wendrel_.SetBaseURL(BaseURL());
  return true;
}

void FakeService::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  // Handler threads blocked in a stall or hold must wake before server_->stop() and the join can
  // finish.
  stop_signal_.notify_all();
  if (server_) server_->stop();
  if (thread_.joinable()) thread_.join();
  server_.reset();
}

std::string FakeService::BaseURL() const {
  return std::string(scheme_ == Scheme::kHttps ? "https://" : "http://") + EndpointHost();
}

std::string FakeService::EndpointHost() const { return "127.0.0.1:" + std::to_string(port_); }

std::string FakeService::CertificatePem() const { return certificate_ ? certificate_->certificate_pem : std::string(); }

void FakeService::Stub(const std::string& method, const std::string& path, Answer answer, Times times) {
  AddStub(method, path, false, std::move(answer), times);
}

void FakeService::StubPattern(const std::string& method, const std::string& path_pattern, Answer answer,
                              Times times) {
  AddStub(method, path_pattern, true, std::move(answer), times);
}

void FakeService::StubUnauthorizedOnce(const std::string& method, const std::string& path) {
  Stub(method, path, UnauthorizedAnswer());
}

void FakeService::AddStub(const std::string& method, const std::string& path, bool is_pattern, Answer answer,
                          Times times) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A route is identified by method, path text and pattern flag, so the same text stubbed exactly
  // and as a pattern makes two routes.
  auto it = std::find_if(routes_.begin(), routes_.end(), [&](const Route& r) {
    return r.method == method && r.path == path && r.is_pattern == is_pattern;
  });
  if (it == routes_.end()) {
    routes_.push_back(Route{method, path, is_pattern, {}, 0});
    // push_back may reallocate, so the iterator is taken afresh from the end.
    it = routes_.end() - 1;
  }
  it->queue.push_back(Queued{std::move(answer), times, false});
}

std::vector<std::string> FakeService::Verify() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> unused;
  for (const Route& route : routes_) {
    for (const Queued& q : route.queue) {
      // The route is listed once per unused entry, so two unused answers on one route give two
      // equal lines.
      if (!q.used) unused.push_back(route.method + " " + route.path);
    }
  }
  return unused;
}

void FakeService::AnswerNextWith401(const std::string& path_prefix) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Each call queues one prefix and each prefix is used up by one request, so calling twice
  // refuses two requests.
  unauthorized_prefixes_.push_back(path_prefix);
}

void FakeService::StallRequests(std::chrono::milliseconds delay, const std::string& path_prefix) {
  std::lock_guard<std::mutex> lock(mutex_);
  // There is a single stall setting that each call replaces; Respond treats a zero or negative
  // delay as off.
  stall_ = delay;
  stall_prefix_ = path_prefix;
}

void FakeService::HoldRequests(const std::string& path_prefix) {
  std::lock_guard<std::mutex> lock(mutex_);
  // There is a single hold prefix that each call replaces.
  hold_prefix_ = path_prefix;
}

void FakeService::ReleaseHeldRequests() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The prefix is reset under the lock before the notify, so waiting requests see no hold and
    // return.
    hold_prefix_.reset();
  }
  stop_signal_.notify_all();
}

std::vector<RecordedRequest> FakeService::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void FakeService::ClearRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.clear();
}

// Respond calls this with mutex_ held. Routes are tried in the order they were first stubbed.
Answer FakeService::Scripted(const RecordedRequest& request, bool& matched) {
  for (Route& route : routes_) {
    if (route.method != request.method) continue;
    const bool path_matches =
        route.is_pattern ? MatchesPattern(route.path, request.path) : route.path == request.path;
    // A route whose queue is used up is skipped, so a later matching route, such as a pattern, may
    // answer.
    if (!path_matches || route.next >= route.queue.size()) continue;
    Queued& q = route.queue[route.next];
    q.used = true;
    // A kRepeat entry never advances next, which keeps entries queued after it unreachable.
    if (q.times == Times::kOnce) ++route.next;
    matched = true;
    // The answer is copied, so the queue entry stays for Verify and for repeats.
    return q.answer;
  }
  matched = false;
  Answer answer;
  answer.status = 599;
  answer.headers = {{"Content-Type", "text/plain"}};
  answer.body = "no stub for " + request.method + " " + request.path;
  return answer;
}

// Every decision is taken at arrival under one lock, so later setting changes do not affect a
// request already in flight.
Answer FakeService::Respond(RecordedRequest request) {
  Answer answer;
  bool answered = false;
  std::chrono::milliseconds stall{0};
  bool hold = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stall_.count() > 0 && StartsWith(request.path, stall_prefix_)) stall = stall_;
    hold = hold_prefix_ && StartsWith(request.path, *hold_prefix_);
    auto prefix = std::find_if(unauthorized_prefixes_.begin(), unauthorized_prefixes_.end(),
                               [&](const std::string& p) { return StartsWith(request.path, p); });
    if (prefix != unauthorized_prefixes_.end()) {
      // Only the earliest queued matching prefix is used up.
      unauthorized_prefixes_.erase(prefix);
      answer = UnauthorizedAnswer();
      answered = true;
    } else if (mode_ == Mode::kScripted) {
      // Scripted writes matched into the request before it is recorded, so Requests shows
      // unmatched requests.
      answer = Scripted(request, request.matched);
      answered = true;
    }
    // The request is recorded before any stall or hold, so a test can see held requests while they
    // wait.
    requests_.push_back(request);
  }
  // The stateful service is called outside mutex_, so it does not block recording or stubbing.
  if (!answered) answer = wendrel_.Handle(request);
  // The wait is the longer of the two; a 200 ms stall and a 50 ms answer delay wait 200 ms.
  const auto delay = std::max(stall, answer.delay);
  if (delay.count() > 0) {
    std::unique_lock<std::mutex> lock(mutex_);
    // wait_for returns early only when Stop sets stopping_.
    stop_signal_.wait_for(lock, delay, [this] { return stopping_; });
  }
  if (hold) {
    std::unique_lock<std::mutex> lock(mutex_);
    // A held request waits for a release or Stop, even if HoldRequests has since switched to
    // another prefix.
    stop_signal_.wait(lock, [this] { return stopping_ || !hold_prefix_; });
  }
  return answer;
}

}  // namespace wd::fake
