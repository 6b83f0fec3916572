// A raw TCP server on 127.0.0.1 that answers HTTP requests the way a broken service or network
// would: cutting a body short with a reset, never answering, stalling half-way, sending a body far
// larger than any page, compressing what nobody asked to be compressed, redirecting for ever. The
// HTTP library behind FakeService answers too well for that, so every byte here is written by hand.
//
//   FaultServer server;
//   ASSERT_TRUE(server.Start());
//   server.On("/v1/gateways", RawAnswer()
//                                 .Header("Content-Type", "application/json")
//                                 .Body(RawBody::Text(R"({"gateways":[{"id":"gw-1"}]})"))
//                                 .CutAfter(12)
//                                 .Then(RawEnd::kReset));
//   ... run the binary with NORVCLOUD_WD_API_ENDPOINT=server.BaseURL() ...
//
// Every wait is bounded and Stop() (or the destructor) ends every connection at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "fake_service/exchange.hpp"

namespace wd::fake {

// The bytes of an answer's body: prefix, then unit repeated count times, then suffix. They are
// produced while being sent, so a body of any size costs the server no memory.
struct RawBody {
  std::string prefix;
  std::string unit;
  size_t count = 0;
  std::string suffix;

  size_t Size() const { return prefix.size() + unit.size() * count + suffix.size(); }
  // Return a body of exactly text.
  static RawBody Text(std::string text) { return RawBody{std::move(text), {}, 0, {}}; }
  // Return prefix, unit count times, then suffix.
  static RawBody Repeated(std::string prefix, std::string unit, size_t count, std::string suffix = {}) {
    return RawBody{std::move(prefix), std::move(unit), count, std::move(suffix)};
  }
};

// How the end of the body is told.
enum class Framing {
  kLength,   // a Content-Length header with the whole body's size
  kChunked,  // Transfer-Encoding: chunked, each write one chunk, then the last chunk
  kClose,    // neither: the body ends when the connection closes
};

// What happens once the answer (or the part of it that is sent) has been written.
enum class RawEnd {
  kClose,  // an orderly close
  kReset,  // a reset (SO_LINGER {1, 0}, then close): the peer's next read fails
  kHold,   // the connection stays open and silent until Stop()
};

// One way to answer.
struct RawAnswer {
  int status = 200;
  // Sent in this order after the status line; "Connection: close" and the framing's header follow.
  NameValues headers;
  RawBody body;
  Framing framing = Framing::kLength;
  // Send only this many body bytes (framing bytes not counted); the rest never comes.
  std::optional<size_t> cut_after;
  RawEnd end = RawEnd::kClose;
  // Send nothing at all, not even the status line (the request is still read and recorded).
  bool silent = false;

  // Builders, for answers written in one expression.
  RawAnswer& Status(int code) { return status = code, *this; }
  RawAnswer& Header(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
  }
  RawAnswer& Body(RawBody bytes) { return body = std::move(bytes), *this; }
  RawAnswer& Framed(Framing how) { return framing = how, *this; }
  RawAnswer& CutAfter(size_t bytes) { return cut_after = bytes, *this; }
  RawAnswer& Then(RawEnd how) { return end = how, *this; }
  RawAnswer& Silent() { return silent = true, *this; }
};

// Return a minimal gzip member (RFC 1952) holding bytes in stored deflate blocks: a real gzip body
// that any gzip reader decodes, made without a compression library.
std::string GzipStored(std::string_view bytes);

class FaultServer {
 public:
  FaultServer();
  // Stops the server if it runs.
  ~FaultServer();
  FaultServer(const FaultServer&) = delete;
  FaultServer& operator=(const FaultServer&) = delete;

  // Listen on 127.0.0.1 at a free port; false when that failed.
  bool Start();
  // Stop accepting, end every connection (held, stalled or sending) and wait for their threads.
  // Safe to call more than once.
  void Stop();

  // Return "http://127.0.0.1:PORT".
  std::string BaseURL() const;
  int Port() const { return port_; }

  // Answer every request whose path (without the query) is path with answer. A request for any
  // other path gets 404 with an empty body.
  void On(const std::string& path, RawAnswer answer);
  // Answer the next request for path with answer, once, ahead of the answer given with On. Answers
  // given this way for one path are used in the order given.
  void Once(const std::string& path, RawAnswer answer);

  // Return the requests received so far, in order of arrival (headers in the order sent).
  std::vector<RecordedRequest> Requests() const;

 private:
  void AcceptLoop();
  void Serve(int fd);
  void Respond(int fd, const RawAnswer& answer);
  std::optional<std::string> ReadRequest(int fd);
  bool SendAll(int fd, std::string_view bytes);
  bool SendBody(int fd, const RawAnswer& answer);
  // Wait until fd is ready for events, Stop() is called, or limit passes; true when fd is ready.
  bool WaitFor(int fd, short events, std::chrono::milliseconds limit);

  int listener_ = -1;
  int wake_[2] = {-1, -1};
  int port_ = -1;
  std::thread acceptor_;

  mutable std::mutex mutex_;
  std::vector<std::thread> connections_;
  std::map<std::string, RawAnswer> answers_;
  std::map<std::string, std::deque<RawAnswer>> once_;
  std::vector<RecordedRequest> requests_;
};

}  // namespace wd::fake
