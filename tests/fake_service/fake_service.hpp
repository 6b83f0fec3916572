// A local fake of the Wendrel service for end-to-end tests and the offline demonstration: an HTTP
// or HTTPS listener on 127.0.0.1 at a free port, running on background threads.
//
// In scripted mode, tests queue canned answers per route and inspect what was received; a request
// without a stub is answered 599 "no stub". In stateful mode an in-memory service (and its token
// service at "/identity/token") answers; see stateful_wendrel.hpp. Both modes record every request.
//
//   wd::fake::FakeService fake;
//   ASSERT_TRUE(fake.Start(Mode::kScripted));
//   fake.Stub("GET", "/v1/gateways", JsonAnswer(200, page));
//   ... run the binary with NORVCLOUD_WD_API_ENDPOINT=fake.BaseURL() ...
//   EXPECT_THAT(fake.Verify(), IsEmpty());
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fake_service/exchange.hpp"
#include "fake_service/stateful_wendrel.hpp"
#include "fake_service/tls_certificate.hpp"

namespace httplib {
class Server;
struct Request;
}

namespace wd::fake {

// Return the request as the client sent it: without the pseudo-headers the HTTP library adds, and
// with the fake's raw-body mark taken off the content type.
RecordedRequest RecordRequest(const httplib::Request& req);

enum class Mode { kScripted, kStateful };
enum class Scheme { kHttp, kHttps };
// How often a stub answers: once, or for every matching request from then on.
enum class Times { kOnce, kRepeat };

class FakeService {
 public:
  FakeService();
  // Stops the listener if it runs.
  ~FakeService();
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  // Listen on 127.0.0.1 at a free port. HTTPS uses TestCertificate() unless SetCertificate() gave
  // another. Return false when the listener could not be started. Starting a running service
  // restarts it on a new port; stubs, records and stateful data are kept.
  bool Start(Mode mode, Scheme scheme = Scheme::kHttp);
  // Stop listening, cutting short every stalled answer. Safe to call more than once.
  void Stop();
  // Use certificate for HTTPS listeners started from now on.
  void SetCertificate(TlsCertificate certificate);

  // Return "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT".
  std::string BaseURL() const;
  // Return "127.0.0.1:PORT", the endpoint host without scheme.
  std::string EndpointHost() const;
  int Port() const { return port_; }
  // Return the PEM text of the certificate that HTTPS listeners present.
  std::string CertificatePem() const;

  // Scripted mode. Queue answer for requests whose method is method (upper case) and whose path, as
  // sent, is path. Answers of one route are given in the order queued; when a route has none left,
  // later routes that match are tried. A kRepeat answer is never used up (answers queued after it
  // on the same route are never reached).
  void Stub(const std::string& method, const std::string& path, Answer answer, Times times = Times::kOnce);
  // As Stub, for paths (as sent) that match path_pattern, in which "*" stands for any run of
  // characters other than "/" ("/v1/gateways/*/loas").
  void StubPattern(const std::string& method, const std::string& path_pattern, Answer answer,
                   Times times = Times::kOnce);
  // Queue a 401 answer (UnauthorizedAnswer()) on the route, so that its first request is refused and
  // the next one goes to the stub queued after this one.
  void StubUnauthorizedOnce(const std::string& method, const std::string& path);
  // Return one line "METHOD PATH" per answer never given (a kRepeat answer counts when never given).
  std::vector<std::string> Verify() const;

  // Both modes. Answer the next request whose path begins with path_prefix with
  // UnauthorizedAnswer(), before any stub or the stateful service sees it.
  void AnswerNextWith401(const std::string& path_prefix = "/v1");
  // Hold every request whose path begins with path_prefix for delay before answering (zero turns
  // the stall off). Stop() cuts stalls short.
  void StallRequests(std::chrono::milliseconds delay, const std::string& path_prefix = "/v1");
  // Hold the answer to every request whose path begins with path_prefix until
  // ReleaseHeldRequests() (or Stop()); the request is recorded, and its answer made, on arrival.
  void HoldRequests(const std::string& path_prefix);
  void ReleaseHeldRequests();
  // Return the requests received so far, in order of arrival.
  std::vector<RecordedRequest> Requests() const;
  void ClearRequests();

  // Stateful mode: the in-memory service (usable before Start, too).
  StatefulWendrel& Wendrel() { return wendrel_; }

 private:
  struct Queued {
    Answer answer;
    Times times = Times::kOnce;
    bool used = false;
  };
  struct Route {
    std::string method;
    std::string path;  // the exact path, or the pattern
    bool is_pattern = false;
    std::vector<Queued> queue;
    size_t next = 0;
  };

  // Record request and return its answer, after any stall.
  Answer Respond(RecordedRequest request);
  void AddStub(const std::string& method, const std::string& path, bool is_pattern, Answer answer, Times times);
  Answer Scripted(const RecordedRequest& request, bool& matched);

  StatefulWendrel wendrel_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  Mode mode_ = Mode::kScripted;
  Scheme scheme_ = Scheme::kHttp;
  int port_ = -1;
  std::optional<TlsCertificate> certificate_;

  mutable std::mutex mutex_;
  std::condition_variable stop_signal_;
  bool stopping_ = false;
  std::vector<Route> routes_;
  std::vector<RecordedRequest> requests_;
  std::vector<std::string> unauthorized_prefixes_;
  std::chrono::milliseconds stall_{0};
  std::string stall_prefix_;
  std::optional<std::string> hold_prefix_;
};

}  // namespace wd::fake
