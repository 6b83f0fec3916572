// Tests of the libcurl transport against servers on 127.0.0.1: what goes on the wire, how answers are
// read, how failures are told apart, TLS checks, connection reuse and the late loading of libcurl.
#include "kit/rest/curl_transport.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "support/recording_sink.hpp"

namespace kit::rest {

// Found by gtest through argument-dependent lookup, which is why it sits in kit::rest and not in
// the anonymous namespace: failed header comparisons then print as "name: value" instead of raw
// bytes.
void PrintTo(const Header& header, std::ostream* os) { *os << header.name << ": " << header.value; }

// Only the first 200 bytes of the body are printed, with the full size before them, so a failure
// on a multi-megabyte body still gives a readable message.
void PrintTo(const HttpResponse& response, std::ostream* os) {
  *os << "{" << response.status << " \"" << response.reason << "\", headers [";
  for (const Header& h : response.headers) *os << "\"" << h.name << ": " << h.value << "\" ";
  *os << "], body (" << response.body.size() << " bytes) \"" << response.body.substr(0, 200) << "\", streamed "
      << response.body_streamed << "}";
}

namespace {

using std::chrono::milliseconds;
using wd::testing::RecordingSink;
using namespace std::string_literals;

// ---------------------------------------------------------------------------------------------
// Loopback servers

class Fd {
 public:
  // -1 stands for "no descriptor"; the destructor closes only non-negative values, so a default or
  // moved-from Fd closes nothing.
  explicit Fd(int fd = -1) : fd_(fd) {}
  // The source is left holding -1, so exactly one of the two objects closes the descriptor.
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  // Copying is deleted because two copies would both close the same descriptor.
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// A TCP socket bound to 127.0.0.1 on a free port; listening or not.
Fd BoundSocket(bool listening) {
  // The port in the zero-initialised address stays 0, so bind lets the kernel choose a free port;
  // PortOf reads the chosen one back. SOCK_CLOEXEC keeps the socket out of any program the process
  // execs.
  Fd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions
  // returning void.
  EXPECT_EQ(bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  if (listening) {
    // A backlog of 16 lets the kernel complete handshakes nobody accepts yet, which the time-out
    // tests rely on.
    EXPECT_EQ(listen(fd.get(), 16), 0);
  }
  return fd;
}

int PortOf(const Fd& fd) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  // getsockname gives the port in network byte order; ntohs turns it into the number used in URLs.
  getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &size);
  return ntohs(address.sin_port);
}

// Wait until fd is readable; false when `wake` is readable first or ten seconds pass.
bool WaitReadable(int fd, int wake) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
  // True only when fd is ready and the wake pipe is not: a pending wake byte wins even if a
  // request is also waiting, so shutdown is never delayed. A timeout (poll returns 0) or error
  // also gives false.
  return poll(fds, 2, 10'000) > 0 && fds[1].revents == 0 && fds[0].revents != 0;
}

// A request as the server saw it.
struct ReceivedRequest {
  std::string request_line;
  Headers headers;
  std::string body;
  // The defaulted comparison covers the request line, the header list in order with repeats, and
  // the body, so an extra, missing or reordered header fails a test.
  bool operator==(const ReceivedRequest&) const = default;
};

// Declared next to ReceivedRequest in the anonymous namespace, where argument-dependent lookup
// lets gtest find it.
void PrintTo(const ReceivedRequest& request, std::ostream* os) {
  *os << "{\"" << request.request_line << "\", headers [";
  for (const Header& h : request.headers) *os << "\"" << h.name << ": " << h.value << "\" ";
  *os << "], body (" << request.body.size() << " bytes) \"" << request.body.substr(0, 200) << "\"}";
}

// Split a raw request into its parts. Header values lose the blanks after the colon, nothing else.
ReceivedRequest ParseRequest(const std::string& raw) {
  ReceivedRequest request;
  // The head ends at the first blank line; the body is everything after those four bytes, whatever
  // it contains.
  const size_t head_end = raw.find("\r\n\r\n");
  // The head excludes the terminating "\r\n\r\n", so its last line carries no line break of its
  // own.
  std::string_view head = std::string_view(raw).substr(0, head_end);
  request.body = raw.substr(head_end + 4);
  bool first = true;
  while (!head.empty()) {
    // Clamping to head.size() handles that last line: for "GET / HTTP/1.1\r\nHost: a", the second
    // pass finds no CRLF and takes all of "Host: a".
    const size_t end = std::min(head.find("\r\n"), head.size());
    std::string_view line = head.substr(0, end);
    // end is already at most head.size(), so end + 2 cannot wrap; on the last line the clamp
    // empties head and ends the loop.
    head.remove_prefix(std::min(end + 2, head.size()));
    if (first) {
      request.request_line = std::string(line);
      first = false;
      continue;
    }
    const size_t colon = line.find(':');
    // Only leading blanks are dropped, so a trailing blank survives: the User-Agent case in the
    // first test expects "wd-cli 0.1.3 / linux " with its final space.
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    // The name keeps the case it was sent in, which is what the exact comparisons check.
    request.headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
  }
  return request;
}

size_t ContentLengthOf(std::string_view head) {
  // Appending a blank line lets ParseRequest treat the bare head as a complete request with an
  // empty body.
  const ReceivedRequest request = ParseRequest(std::string(head) + "\r\n\r\n");
  const std::string value = HeaderValue(request.headers, "Content-Length");
  // An empty value, as for a GET without Content-Length, counts as zero, so the request ends at
  // the blank line.
  return value.empty() ? 0 : std::stoul(value);
}

// A one-request-per-connection HTTP server that records each request and answers with fixed bytes.
// After answering it closes the connection, or holds it open without a word more (After::kHold).
class RawServer {
 public:
  // kClose ends each connection after the answer; kHold keeps it open and silent so the client is
  // left waiting.
  enum class After { kClose, kHold };

  // listener_ is declared before port_, so it is already bound when port_ reads its port; keep
  // that order. The thread is started last, in the body, after the wake pipe exists.
  explicit RawServer(std::string answer, After after = After::kClose)
      : answer_(std::move(answer)), after_(after), listener_(BoundSocket(true)), port_(PortOf(listener_)) {
    // The pipe is the stop signal: every wait in the server thread also watches its read end.
    EXPECT_EQ(pipe2(wake_, O_CLOEXEC), 0);
    thread_ = std::thread([this] { Serve(); });
  }
  ~RawServer() {
    (void)!write(wake_[1], "x", 1);
    // Joined before the pipe is closed so the thread never polls a closed descriptor.
    thread_.join();
    close(wake_[0]);
    close(wake_[1]);
  }

  // Url("") gives the bare server address, which the proxy test uses as the proxy URL.
  std::string Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }
  int port() const { return port_; }
  // Returns a copy taken under the lock, since the server thread may be appending at the same
  // time.
  std::vector<ReceivedRequest> Requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void Serve() {
    // At most 64 connections are served; every test here needs far fewer.
    for (int connections = 0; connections < 64; ++connections) {
      if (!WaitReadable(listener_.get(), wake_[0])) return;
      // The Fd closes the connection at the end of each loop pass, which is what ends a kClose
      // answer and lets HTTP/1.0 bodies end at the close.
      Fd connection(accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      std::optional<std::string> raw = ReadRequest(connection.get());
      // A connection that closed or stalled before a whole request arrived is dropped without
      // being recorded.
      if (!raw) continue;
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(ParseRequest(*raw));
      }
      // send may take only part of the answer, so it loops until all bytes are out; an empty
      // answer sends nothing and just closes, which the "closes before the status" case uses.
      for (size_t sent = 0; sent < answer_.size();) {
        // MSG_NOSIGNAL turns a send to a client that already left into an error return instead of
        // SIGPIPE killing the test process.
        const ssize_t n = send(connection.get(), answer_.data() + sent, answer_.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      // With kHold the connection stays open (still in scope) until the wake byte or ten seconds,
      // then Serve ends, so a holding server serves one connection.
      if (after_ == After::kHold) {
        pollfd wake = {wake_[0], POLLIN, 0};
        poll(&wake, 1, 10'000);
        return;
      }
    }
  }

  std::optional<std::string> ReadRequest(int fd) {
    std::string data;
    size_t head_end = std::string::npos;
    size_t body_size = 0;
    // Reads until the head is complete and then until the declared body is in: with the blank line
    // at offset 40 and Content-Length 14, it needs at least 40 + 4 + 14 = 58 bytes.
    while (head_end == std::string::npos || data.size() < head_end + 4 + body_size) {
      // Gives up on a wake byte, a ten-second silence, or more than 64 MiB (64u << 20) received.
      if (!WaitReadable(fd, wake_[0]) || data.size() > (64u << 20)) return std::nullopt;
      // 64 KiB per recv, so the 3 MiB upload arrives over many reads.
      char buffer[65536];
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return std::nullopt;
      data.append(buffer, static_cast<size_t>(n));
      // The length is looked up once, on the read in which the blank line first appears; later
      // reads only add to the body.
      if (head_end == std::string::npos && (head_end = data.find("\r\n\r\n")) != std::string::npos) {
        body_size = ContentLengthOf(std::string_view(data).substr(0, head_end));
      }
    }
    return data;
  }

  std::string answer_;
  After after_;
  Fd listener_;
  int port_;
  int wake_[2] = {-1, -1};
  std::mutex mutex_;
  std::vector<ReceivedRequest> requests_;
  std::thread thread_;
};

// A cpp-httplib server (plain or TLS) listening on 127.0.0.1 for the life of the object.
class RunningServer {
 public:
  explicit RunningServer(std::unique_ptr<httplib::Server> server) : server_(std::move(server)) {
    // The port is chosen and bound before the thread starts, so port() is valid as soon as the
    // constructor returns.
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() is lost on a server whose accept loop has not started yet.
    for (int i = 0; i < 5000 && !server_->is_running(); ++i) std::this_thread::sleep_for(milliseconds(1));
  }
  ~RunningServer() {
    // stop() ends listen_after_bind, which lets the join return.
    server_->stop();
    thread_.join();
  }
  int port() const { return port_; }

 private:
  std::unique_ptr<httplib::Server> server_;
  int port_ = -1;
  std::thread thread_;
};

// Every answer says which client port the request came from, so tests can see connection reuse.
void AnswerWithClientPort(httplib::Server& server) {
  server.Get("/port", [](const httplib::Request& request, httplib::Response& response) {
    // The client's source port identifies the connection: two answers with the same port came over
    // the same connection.
    response.set_content(std::to_string(request.remote_port), "text/plain");
  });
}

// Fields in aggregate order: method, URL, headers (none) and body (empty).
HttpRequest Get(std::string url) { return HttpRequest{"GET", std::move(url), {}, ""}; }

const TransportError* TransportErrorOf(const Result<HttpResponse>& result) {
  // A success gives null, so ASSERT_NE(error, nullptr) both checks that the exchange failed and
  // guards the following dereference.
  return result.ok() ? nullptr : result.error().As<TransportError>();
}

// ---------------------------------------------------------------------------------------------
// What goes on the wire

TEST(CurlTransportTest, SendsMethodHeadersAndBodyExactly) {
  // The s suffix keeps the embedded NUL bytes, which a plain character literal would cut at the
  // first one.
  const std::string binary = "\x00\x01\xff\xfe{\"a\":1}\r\n\x00"s;
  // 3 << 20 is 3 MiB; the pattern i * 7 % 251 makes neighbouring bytes differ, so a dropped or
  // repeated block would change the content.
  std::string large(3 << 20, '\0');
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 % 251);

  struct Case {
    std::string name;
    HttpRequest request;  // the URL here is the path; the server's address goes in front
    std::string request_line;
    Headers headers;  // after the Host line
    std::string body;
  };
  // Read together, the cases show the transport adds Host first and Content-Length for POST, PUT
  // and PATCH (even "0"), adds none to GET or DELETE, adds no Accept, User-Agent or Expect header
  // of its own, and replaces a caller's Content-Length with the real one.
  const Case cases[] = {
      {"GET with the standard headers and two Accept-Language lines",
       {"GET",
        "/v1/gateways?version=2021-09-01&start=a%2Fb",
        {{"Authorization", "Bearer tok.en"},
         {"Accept", "application/json"},
         {"User-Agent", "wd-cli 0.1.3 / linux "},
         {"Content-Type", "application/json"},
         {"Accept-Language", "de-DE"},
         {"Accept-Language", "de"}},
        ""},
       "GET /v1/gateways?version=2021-09-01&start=a%2Fb HTTP/1.1",
       {{"Authorization", "Bearer tok.en"},
        {"Accept", "application/json"},
        {"User-Agent", "wd-cli 0.1.3 / linux "},
        {"Content-Type", "application/json"},
        {"Accept-Language", "de-DE"},
        {"Accept-Language", "de"}},
       ""},
      {"POST with a JSON body",
       {"POST", "/v1/gateways", {{"Content-Type", "application/json"}}, R"({"name":"gw1"})"},
       "POST /v1/gateways HTTP/1.1",
       {{"Content-Type", "application/json"}, {"Content-Length", "14"}},
       R"({"name":"gw1"})"},
      {"PUT with a binary body",
       {"PUT", "/v1/gateways/g1/completion_notice", {{"Content-Type", "application/octet-stream"}}, binary},
       "PUT /v1/gateways/g1/completion_notice HTTP/1.1",
       {{"Content-Type", "application/octet-stream"}, {"Content-Length", std::to_string(binary.size())}},
       binary},
      {"PUT with a body above a megabyte, sent without waiting for 100-continue",
       {"PUT", "/upload", {{"Content-Type", "application/pdf"}}, large},
       "PUT /upload HTTP/1.1",
       {{"Content-Type", "application/pdf"}, {"Content-Length", std::to_string(large.size())}},
       large},
      {"PATCH with an empty body and no content type",
       {"PATCH", "/v1/gateways/g1", {{"Accept", "application/json"}}, ""},
       "PATCH /v1/gateways/g1 HTTP/1.1",
       {{"Accept", "application/json"}, {"Content-Length", "0"}},
       ""},
      {"DELETE without a body",
       {"DELETE", "/v1/gateways/g1", {{"Accept", "application/json"}}, ""},
       "DELETE /v1/gateways/g1 HTTP/1.1",
       {{"Accept", "application/json"}},
       ""},
      {"a header with an empty value, and no Accept added",
       {"GET", "/x", {{"Accept-Language", "C"}, {"Accept-Language", ""}}, ""},
       "GET /x HTTP/1.1",
       {{"Accept-Language", "C"}, {"Accept-Language", ""}},
       ""},
      {"dot segments stay in the path",
       {"GET", "/v1/gateways/../x/./y", {}, ""},
       "GET /v1/gateways/../x/./y HTTP/1.1",
       {},
       ""},
      {"a Content-Length header of the caller does not override the real length",
       {"POST", "/form", {{"Content-Type", "text/plain"}, {"Content-Length", "2"}}, "abcd"},
       "POST /form HTTP/1.1",
       {{"Content-Type", "text/plain"}, {"Content-Length", "4"}},
       "abcd"},
  };

  // Each request arrives on a fresh connection because the server closes after every answer.
  RawServer server("HTTP/1.1 204 No Content\r\n\r\n");
  // One transport serves all cases, so a setting left over from one exchange would show in the
  // next, as the DELETE after the PATCH checks.
  CurlTransport transport;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpRequest request = c.request;
    // Case URLs hold only the path; the server's address is put in front here.
    request.url = server.Url(c.request.url);
    Result<HttpResponse> response = transport.RoundTrip(request, {});
    ASSERT_TRUE(response.ok()) << response.error().Text();
    EXPECT_EQ(response->status, 204);

    // Host comes first, with the port written out; the case's own expected headers follow it.
    ReceivedRequest expected{c.request_line, {{"Host", "127.0.0.1:" + std::to_string(server.port())}}, c.body};
    expected.headers.insert(expected.headers.end(), c.headers.begin(), c.headers.end());
    const std::vector<ReceivedRequest> received = server.Requests();
    ASSERT_FALSE(received.empty());
    // Requests() accumulates across cases, so the newest entry is the one for this case.
    EXPECT_EQ(received.back(), expected);
  }
  // One recorded request per case shows that no exchange was retried or sent twice.
  EXPECT_EQ(server.Requests().size(), std::size(cases));
}

// Each case must fail before anything is sent: the final check finds the server received nothing.
TEST(CurlTransportTest, RefusesRequestsItCannotSendFaithfully) {
  RawServer server("HTTP/1.1 204 No Content\r\n\r\n");
  const std::string url = server.Url("/x");
  struct Case {
    std::string name;
    HttpRequest request;
    std::string text;
  };
  // The error text names the method with only its first letter capitalised, then the quoted URL:
  // "GET /y" becomes "Get /y".
  const Case cases[] = {
      {"header value with a line break",
       {"GET", url, {{"X-Note", "a\r\nX-Injected: 1"}}, ""},
       "Get \"" + url + "\": invalid header field value for \"X-Note\""},
      {"header name with a blank",
       {"GET", url, {{"X Note", "a"}}, ""},
       "Get \"" + url + "\": invalid header field name \"X Note\""},
      {"method with a blank", {"GET /y", url, {}, ""}, "Get /y \"" + url + "\": invalid method \"GET /y\""},
      {"URL with a blank", {"GET", url + " x", {}, ""}, "Get \"" + url + " x\": invalid URL"},
  };
  CurlTransport transport;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<HttpResponse> response = transport.RoundTrip(c.request, {});
    const TransportError* error = TransportErrorOf(response);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->failure(), TransportFailure::kOther);
    EXPECT_EQ(error->Text(), c.text);
  }
  EXPECT_TRUE(server.Requests().empty());
}

// ---------------------------------------------------------------------------------------------
// How answers are read

TEST(CurlTransportTest, ReadsTheFinalAnswer) {
  struct Case {
    std::string name;
    std::string answer;
    HttpResponse expected;
  };
  // The last field of each expected response is body_streamed, false because no sink is given.
  const Case cases[] = {
      {"an error status with repeated headers",
       "HTTP/1.1 404 Not Found\r\nContent-Type: application/json\r\nWarning: one\r\nWarning: two\r\n"
       "Content-Length: 13\r\n\r\n{\"code\":\"nf\"}",
       {404,
        "Not Found",
        {{"Content-Type", "application/json"}, {"Warning", "one"}, {"Warning", "two"}, {"Content-Length", "13"}},
        "{\"code\":\"nf\"}",
        false}},
      {"an interim 100 answer before the real one",
       "HTTP/1.1 100 Continue\r\nX-Interim: yes\r\n\r\n"
       "HTTP/1.1 201 Created\r\nLocation: /v1/gateways/g1\r\nContent-Length: 2\r\n\r\n{}",
       {201, "Created", {{"Location", "/v1/gateways/g1"}, {"Content-Length", "2"}}, "{}", false}},
      {"a status line without a reason",
       "HTTP/1.1 200\r\nContent-Length: 2\r\n\r\nok",
       {200, "", {{"Content-Length", "2"}}, "ok", false}},
      {"a redirect is returned, not followed",
       "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/elsewhere\r\nContent-Length: 5\r\n\r\nmoved",
       {302, "Found", {{"Location", "http://127.0.0.1:1/elsewhere"}, {"Content-Length", "5"}}, "moved", false}},
      {"a chunked body; its trailer is not a header",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTrailer: X-Sum\r\n\r\n"
       "5\r\nhello\r\n6\r\n world\r\n0\r\nX-Sum: 11\r\n\r\n",
       {200, "OK", {{"Transfer-Encoding", "chunked"}, {"Trailer", "X-Sum"}}, "hello world", false}},
      {"a body that ends when the connection closes",
       "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nall of it",
       {200, "OK", {{"Content-Type", "text/plain"}}, "all of it", false}},
      {"no content",
       "HTTP/1.1 204 No Content\r\nX-Request-Id: r1\r\n\r\n",
       {204, "No Content", {{"X-Request-Id", "r1"}}, "", false}},
  };
  CurlTransport transport;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server per case, because each RawServer answers with one fixed text; the transport is
    // still shared.
    RawServer server(c.answer);
    Result<HttpResponse> response = transport.RoundTrip(Get(server.Url("/a")), {});
    ASSERT_TRUE(response.ok()) << response.error().Text();
    EXPECT_EQ(*response, c.expected);
  }
}

// ---------------------------------------------------------------------------------------------
// Failures

TEST(CurlTransportTest, ConnectionRefusedIsAConnectFailure) {
  // Kept bound so no other process takes the port, but with no listen the connect is refused at
  // once.
  const Fd closed = BoundSocket(false);  // bound, so nobody else takes the port, but not listening
  const std::string url = "http://127.0.0.1:" + std::to_string(PortOf(closed)) + "/v1/gateways";
  CurlTransport transport;
  Result<HttpResponse> response = transport.RoundTrip(Get(url), {});
  const TransportError* error = TransportErrorOf(response);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->failure(), TransportFailure::kConnect);
  const std::string prefix = "Get \"" + url + "\": ";
  // Only the "Get \"url\": " prefix is fixed; the detail after it comes from libcurl, so the test
  // checks just that some detail exists.
  EXPECT_EQ(error->Text().substr(0, prefix.size()), prefix);
  EXPECT_GT(error->Text().size(), prefix.size());
}

TEST(CurlTransportTest, TimeLimitEndsAStalledExchange) {
  // A listening socket that never accepts: the kernel completes the handshake and nobody answers.
  const Fd silent = BoundSocket(true);
  // Declares 100 bytes of body but sends 9 and then holds the connection open without closing.
  RawServer half_answer("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly part", RawServer::After::kHold);
  struct Case {
    std::string name;
    std::string url;
  };
  const Case cases[] = {
      {"no answer at all", "http://127.0.0.1:" + std::to_string(PortOf(silent)) + "/slow"},
      {"the body stops halfway", half_answer.Url("/slow")},
  };
  CurlTransport transport;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A one-second overall limit keeps the test short; both stalls must end as kTimeout, not as a
    // lost connection.
    Result<HttpResponse> response = transport.RoundTrip(Get(c.url), {.timeout = milliseconds(1000)});
    const TransportError* error = TransportErrorOf(response);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->failure(), TransportFailure::kTimeout) << error->Text();
    const std::string prefix = "Get \"" + c.url + "\": ";
    EXPECT_EQ(error->Text().substr(0, prefix.size()), prefix);
  }
}

TEST(CurlTransportTest, LostConnectionsAndOtherFailuresAreToldApart) {
  // Closes after 9 of 100 declared bytes, unlike the holding server in the time-out test, so the
  // failure is a lost connection, not a time-out.
  RawServer truncated("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly part");
  RawServer nothing("");
  RawServer garbage("HELLO there\r\n\r\n");
  struct Case {
    std::string name;
    std::string url;
    TransportFailure failure;
  };
  // Early closes before or during the answer are kConnectionLost; a non-HTTP answer and non-HTTP
  // schemes are kOther, and all texts still start with the method and URL.
  const Case cases[] = {
      {"the connection closes before the body is complete", truncated.Url("/short"), TransportFailure::kConnectionLost},
      {"the connection closes before the status", nothing.Url("/"), TransportFailure::kConnectionLost},
      {"the server does not speak HTTP", garbage.Url("/"), TransportFailure::kOther},
      {"a file URL is not read", "file:///etc/hostname", TransportFailure::kOther},
      {"another scheme is not used", "ftp://127.0.0.1:1/file", TransportFailure::kOther},
  };
  CurlTransport transport;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<HttpResponse> response = transport.RoundTrip(Get(c.url), {});
    const TransportError* error = TransportErrorOf(response);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->failure(), c.failure) << error->Text();
    const std::string prefix = "Get \"" + c.url + "\": ";
    EXPECT_EQ(error->Text().substr(0, prefix.size()), prefix);
    EXPECT_GT(error->Text().size(), prefix.size());
  }
}

// Without an overall limit, a peer that goes quiet still cannot hold the exchange: the idle guard
// ends it as a time-out.
TEST(CurlTransportTest, IdleGuardEndsASilentExchangeWithoutAnOverallLimit) {
  const Fd silent = BoundSocket(true);
  RawServer half_answer("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly part", RawServer::After::kHold);
  RawServer half_chunked("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n",
                         RawServer::After::kHold);
  struct Case {
    std::string name;
    std::string url;
  };
  const Case cases[] = {
      {"no answer at all", "http://127.0.0.1:" + std::to_string(PortOf(silent)) + "/slow"},
      {"the body stops halfway", half_answer.Url("/slow")},
      {"a chunked body stops halfway", half_chunked.Url("/slow")},
  };
  CurlTransport transport;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<HttpResponse> response =
        transport.RoundTrip(Get(c.url), {.timeout = milliseconds(0), .idle_timeout = milliseconds(1000)});
    const TransportError* error = TransportErrorOf(response);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->failure(), TransportFailure::kTimeout) << error->Text();
    EXPECT_EQ(error->Text(), "Get \"" + c.url + "\": nothing received or sent for 1 s");
  }
  // Every exchange has the guard unless told otherwise.
  EXPECT_EQ(ExchangeOptions{}.idle_timeout, std::chrono::seconds(60));
}

// ---------------------------------------------------------------------------------------------
// Proxy

// Sets an environment variable for the life of the object: libcurl reads the proxy variables itself.
class ScopedVariable {
 public:
  // The previous value, if any, is kept so the destructor can put it back; a variable that was
  // unset is unset again.
  ScopedVariable(std::string name, const std::string& value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    setenv(name_.c_str(), value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (old_) {
      setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

TEST(CurlTransportTest, TakesTheProxyFromTheEnvironmentButReachesLoopbackDirectly) {
  RawServer proxy("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nvia proxy");
  RawServer direct("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\ndirect");
  // Every plain HTTP request to a named host should go to this server, which answers "via proxy"
  // whatever it is asked.
  const ScopedVariable http_proxy("http_proxy", proxy.Url(""));
  // Both spellings are set empty so no exemption from the environment applies; the loopback cases
  // go direct anyway.
  const ScopedVariable no_proxy("no_proxy", "");
  const ScopedVariable no_proxy_upper("NO_PROXY", "");
  struct Case {
    std::string name;
    std::string url;
    std::string body;
  };
  const Case cases[] = {
      {"a named host goes through the proxy", "http://service.example/v1/gateways?version=1", "via proxy"},
      {"127.0.0.1 is reached directly", direct.Url("/v1/gateways"), "direct"},
      {"localhost is reached directly", "http://localhost:" + std::to_string(direct.port()) + "/v1", "direct"},
  };
  CurlTransport transport;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<HttpResponse> response = transport.RoundTrip(Get(c.url), {});
    ASSERT_TRUE(response.ok()) << response.error().Text();
    EXPECT_EQ(response->body, c.body);
  }
  const std::vector<ReceivedRequest> proxied = proxy.Requests();
  ASSERT_EQ(proxied.size(), 1u);
  // Through a proxy the request line carries the absolute URL instead of just the path.
  EXPECT_EQ(proxied[0].request_line, "GET http://service.example/v1/gateways?version=1 HTTP/1.1");
  // Both loopback requests, by address and by localhost, reached the direct server.
  EXPECT_EQ(direct.Requests().size(), 2u);
}

// ---------------------------------------------------------------------------------------------
// Streaming bodies

TEST(CurlTransportTest, StreamsAnAcceptedBodyToTheSink) {
  // About 300 KB, large enough that the body reaches the sink in several writes.
  std::string pdf = "%PDF-1.4\n";
  while (pdf.size() < 300'000) pdf += "0123456789abcdef\n";
  RawServer server("HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\nContent-Length: " + std::to_string(pdf.size()) +
                   "\r\n\r\n" + pdf);
  CurlTransport transport;
  // sink.offered records the statuses the sink was shown; as these tests expect, this sink takes a
  // 200 body and declines a 404 one.
  RecordingSink sink(200);
  Result<HttpResponse> response = transport.RoundTrip(Get(server.Url("/loa")), {.sink = &sink});
  ASSERT_TRUE(response.ok()) << response.error().Text();
  const HttpResponse expected{
      200, "OK", {{"Content-Type", "application/pdf"}, {"Content-Length", std::to_string(pdf.size())}}, "", true};
  EXPECT_EQ(*response, expected);
  EXPECT_EQ(sink.offered, std::vector<int>{200});
  EXPECT_EQ(sink.written, pdf);
  EXPECT_GT(sink.writes, 1);  // it did arrive piece by piece
}

TEST(CurlTransportTest, KeepsADeclinedBodyInMemory) {
  RawServer server("HTTP/1.1 404 Not Found\r\nContent-Length: 17\r\n\r\n{\"code\":\"absent\"}");
  CurlTransport transport;
  RecordingSink sink(200);
  Result<HttpResponse> response = transport.RoundTrip(Get(server.Url("/loa")), {.sink = &sink});
  ASSERT_TRUE(response.ok()) << response.error().Text();
  // The declined body stays in memory and body_streamed stays false; no Content-Type is expected
  // because the answer sent none.
  const HttpResponse expected{404, "Not Found", {{"Content-Length", "17"}}, "{\"code\":\"absent\"}", false};
  EXPECT_EQ(*response, expected);
  EXPECT_EQ(sink.offered, std::vector<int>{404});
  EXPECT_EQ(sink.written, "");
}

TEST(CurlTransportTest, ASinkThatRefusesAbortsTheExchange) {
  RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
  CurlTransport transport;
  RecordingSink sink(200);
  // The sink accepts the answer but then refuses the body, which must end the exchange as
  // kAborted.
  sink.refuse = true;
  const std::string url = server.Url("/loa");
  Result<HttpResponse> response = transport.RoundTrip(Get(url), {.sink = &sink});
  const TransportError* error = TransportErrorOf(response);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->failure(), TransportFailure::kAborted);
  EXPECT_EQ(error->Text(), "Get \"" + url + "\": the response body was refused by its receiver");
}

TEST(CurlTransportTest, AnExceptionFromTheSinkReachesTheCallerAndTheTransportStaysUsable) {
  RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
  CurlTransport transport;
  RecordingSink sink(200);
  sink.throws = true;
  // The exception comes out of RoundTrip itself, after libcurl has returned.
  EXPECT_THROW((void)transport.RoundTrip(Get(server.Url("/loa")), {.sink = &sink}), std::runtime_error);

  // A second exchange on the same transport must succeed, so the failed one left neither the
  // handle nor the lock in use.
  Result<HttpResponse> again = transport.RoundTrip(Get(server.Url("/loa")), {});
  ASSERT_TRUE(again.ok()) << again.error().Text();
  EXPECT_EQ(again->body, "hello");
}

TEST(CurlTransportTest, ABodyInMemoryIsCappedButAStreamedOneIsNot) {
  const std::string at_limit(1000, 'x');
  const std::string over_limit(1001, 'x');
  RawServer declared_over("HTTP/1.1 200 OK\r\nContent-Length: 1001\r\n\r\n" + over_limit);
  // Chunk sizes are hexadecimal: 3e8 is 1000 bytes, then one more byte, so 1001 in all with no
  // length declared up front.
  RawServer chunked_over("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3e8\r\n" + at_limit +
                         "\r\n1\r\nx\r\n0\r\n\r\n");
  RawServer closed_over("HTTP/1.0 200 OK\r\n\r\n" + over_limit);
  RawServer error_over("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 1001\r\n\r\n" + over_limit);
  RawServer exactly("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + at_limit);
  RawServer no_body("HTTP/1.1 204 No Content\r\nContent-Length: 5000\r\n\r\n");
  RawServer streamed("HTTP/1.1 200 OK\r\nContent-Length: 1001\r\n\r\n" + over_limit);
  // Only the limit changes; the other options keep their defaults.
  const ExchangeOptions capped{.max_body_bytes = 1000};

  struct Refused {
    std::string name;
    std::string url;
  };
  // The limit holds however the size is learnt (declared, chunked, or until close) and for error
  // statuses too.
  const Refused refused[] = {
      {"declared length over the limit", declared_over.Url("/big")},
      {"chunked body over the limit", chunked_over.Url("/big")},
      {"body ended by the close, over the limit", closed_over.Url("/big")},
      {"an error answer is capped too", error_over.Url("/big")},
  };
  CurlTransport transport;
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.name);
    Result<HttpResponse> response = transport.RoundTrip(Get(c.url), capped);
    const TransportError* error = TransportErrorOf(response);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->failure(), TransportFailure::kTooLarge);
    EXPECT_EQ(error->Text(), "Get \"" + c.url + "\": response body larger than 1000 bytes");
  }

  // Exactly the limit is allowed: 1000 bytes against max_body_bytes = 1000.
  Result<HttpResponse> response = transport.RoundTrip(Get(exactly.Url("/fits")), capped);
  ASSERT_TRUE(response.ok()) << response.error().Text();
  EXPECT_EQ(response->body, at_limit);

  // A length on an answer that has no body is no reason to refuse it.
  response = transport.RoundTrip(Get(no_body.Url("/none")), capped);
  ASSERT_TRUE(response.ok()) << response.error().Text();
  EXPECT_EQ(response->status, 204);

  RecordingSink sink(200);
  ExchangeOptions to_sink = capped;
  to_sink.sink = &sink;
  // The same 1001 bytes go through when streamed, since the limit applies only to a body held in
  // memory.
  response = transport.RoundTrip(Get(streamed.Url("/loa")), to_sink);
  ASSERT_TRUE(response.ok()) << response.error().Text();
  EXPECT_EQ(sink.written, over_limit);
  // The default limit.
  EXPECT_EQ(ExchangeOptions{}.max_body_bytes, size_t{32} << 20);
}

// The transport never asks for a content coding and decodes none: a coded body is refused unless
// the caller asked for a coding itself, in which case it comes back as it came.
TEST(CurlTransportTest, ACompressedBodyIsRefusedUnlessTheCallerAskedForIt) {
  // Seventeen bytes, matching the Content-Length below; the s suffix keeps the embedded NUL bytes.
  const std::string gzip_bytes = "\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\xcb\x48\xcd\xc9\xc9\x07\x00"s;
  const std::string answer = "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 17\r\n\r\n" + gzip_bytes;
  CurlTransport transport;
  {
    RawServer server(answer);
    RecordingSink sink(200);
    const std::string url = server.Url("/loa");
    // A sink is given so the test can check the coded body is refused before the sink is offered
    // anything.
    Result<HttpResponse> response = transport.RoundTrip(Get(url), {.sink = &sink});
    const TransportError* error = TransportErrorOf(response);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->failure(), TransportFailure::kUnrequestedEncoding);
    EXPECT_EQ(error->Text(), "Get \"" + url + "\": response body encoded as \"gzip\", which was not asked for");
    EXPECT_TRUE(sink.offered.empty());  // the receiver never saw it
    // The request carried Host alone, so no Accept-Encoding was sent on the caller's behalf.
    EXPECT_EQ(server.Requests().at(0).headers, (Headers{{"Host", "127.0.0.1:" + std::to_string(server.port())}}));
  }
  {
    RawServer server(answer);
    HttpRequest request = Get(server.Url("/a"));
    // The caller asks for gzip itself, so the coded bytes are returned exactly as received.
    request.headers = {{"Accept-Encoding", "gzip"}};
    Result<HttpResponse> response = transport.RoundTrip(request, {});
    ASSERT_TRUE(response.ok()) << response.error().Text();
    EXPECT_EQ(*response,
              (HttpResponse{200, "OK", {{"Content-Encoding", "gzip"}, {"Content-Length", "17"}}, gzip_bytes, false}));
  }
  {
    // "identity" is no coding, and a coded answer without a body has nothing to refuse.
    RawServer identity("HTTP/1.1 200 OK\r\nContent-Encoding: identity\r\nContent-Length: 2\r\n\r\nok");
    RawServer empty("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 0\r\n\r\n");
    // Both answers must succeed: identity counts as no coding, and a zero-length gzip body has
    // nothing to refuse.
    for (RawServer* server : {&identity, &empty}) {
      Result<HttpResponse> response = transport.RoundTrip(Get(server->Url("/a")), {});
      ASSERT_TRUE(response.ok()) << response.error().Text();
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Connection reuse

TEST(CurlTransportTest, SuccessiveExchangesShareOneConnection) {
  auto server = std::make_unique<httplib::Server>();
  AnswerWithClientPort(*server);
  RunningServer running(std::move(server));
  const std::string url = "http://127.0.0.1:" + std::to_string(running.port()) + "/port";
  CurlTransport transport;
  Result<HttpResponse> first = transport.RoundTrip(Get(url), {});
  // The second exchange has different options and still gets the same connection.
  Result<HttpResponse> second = transport.RoundTrip(Get(url), {.timeout = milliseconds(5000)});
  ASSERT_TRUE(first.ok()) << first.error().Text();
  ASSERT_TRUE(second.ok()) << second.error().Text();
  EXPECT_EQ(second->body, first->body);

  // A second transport has its own handle, hence its own connection.
  CurlTransport other;
  Result<HttpResponse> third = other.RoundTrip(Get(url), {});
  ASSERT_TRUE(third.ok()) << third.error().Text();
  // A different client port means the second transport opened its own connection.
  EXPECT_NE(third->body, first->body);
}

// ---------------------------------------------------------------------------------------------
// TLS

struct KeyFree {
  // Deleters so unique_ptr frees OpenSSL keys and certificates with the matching free function.
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

// Validity is counted in days from now: the defaults make a certificate valid from a day ago until
// thirty days ahead.
struct CertSpec {
  std::string common_name;
  std::string alt_names;  // as "DNS:localhost,IP:127.0.0.1"; empty for none
  bool authority = false;
  long from_days = -1;
  long until_days = 30;
};

void AddExtension(X509* cert, X509V3_CTX* context, int nid, const std::string& value) {
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, context, nid, value.c_str());
  // ASSERT is allowed here because the function returns void; a failure stops only this helper.
  ASSERT_NE(extension, nullptr) << value;
  X509_add_ext(cert, extension, -1);
  // X509_add_ext stores its own copy, so this one is freed right away.
  X509_EXTENSION_free(extension);
}

// Make a certificate for `key`, signed by the issuer, or by itself when there is none.
Cert MakeCert(const CertSpec& spec, EVP_PKEY* key, X509* issuer = nullptr, EVP_PKEY* issuer_key = nullptr) {
  // Atomic and static so every certificate made gets a distinct serial number.
  static std::atomic<long> serial{1};
  Cert cert(X509_new());
  // Version numbers are zero-based, so 2 makes an X.509 v3 certificate, which the extensions below
  // need.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
  // 86400 seconds per day: from_days = -1 sets notBefore one day in the past.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), spec.from_days * 86400);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), spec.until_days * 86400);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(spec.common_name.c_str()),
                             -1, -1, 0);
  // Self-signed certificates name themselves as issuer; issued ones take the issuer's subject
  // name.
  X509_set_issuer_name(cert.get(), issuer != nullptr ? X509_get_subject_name(issuer) : name);
  X509_set_pubkey(cert.get(), key);
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // The context names the issuer and subject certificates the extensions below are built against.
  X509V3_set_ctx(&context, issuer != nullptr ? issuer : cert.get(), cert.get(), nullptr, nullptr, 0);
  // Authorities get CA:TRUE and certificate signing; server certificates get CA:FALSE, key usages
  // for TLS and, below, serverAuth.
  AddExtension(cert.get(), &context, NID_basic_constraints, spec.authority ? "critical,CA:TRUE" : "CA:FALSE");
  AddExtension(cert.get(), &context, NID_key_usage,
               spec.authority ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature,keyEncipherment");
  AddExtension(cert.get(), &context, NID_subject_key_identifier, "hash");
  if (!spec.authority) AddExtension(cert.get(), &context, NID_ext_key_usage, "serverAuth");
  if (!spec.alt_names.empty()) AddExtension(cert.get(), &context, NID_subject_alt_name, spec.alt_names);
  // Signed with the issuer's key when there is one, otherwise with the certificate's own key.
  EXPECT_GT(X509_sign(cert.get(), issuer_key != nullptr ? issuer_key : key, EVP_sha256()), 0);
  return cert;
}

std::string Pem(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  // data points into the BIO, so the PEM text is copied out before BIO_free.
  std::string pem(data, static_cast<size_t>(size));
  BIO_free(bio);
  return pem;
}

// Certificates for the TLS tests, made once: a trusted authority, an unknown one, and server
// certificates for each situation. The trusted authority is the only one in the transport's CA file.
class CurlTransportTlsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // One P-256 key serves every certificate; they differ only in names, issuer and validity.
    key_ = Key(EVP_EC_gen("P-256"));
    trusted_ca_ = MakeCert({"Test Trusted CA", "", true, -1, 3650}, key_.get());
    unknown_ca_ = MakeCert({"Test Unknown CA", "", true, -1, 3650}, key_.get());
    const std::string local = "DNS:localhost,IP:127.0.0.1";
    good_ = MakeCert({"localhost", local}, key_.get(), trusted_ca_.get(), key_.get());
    self_signed_ = MakeCert({"localhost", local}, key_.get());
    from_unknown_ca_ = MakeCert({"localhost", local}, key_.get(), unknown_ca_.get(), key_.get());
    other_host_ = MakeCert({"example.invalid", "DNS:example.invalid"}, key_.get(), trusted_ca_.get(), key_.get());
    // Valid from thirty days ago until yesterday, so it has expired but is otherwise fine.
    expired_ = MakeCert({"localhost", local, false, -30, -1}, key_.get(), trusted_ca_.get(), key_.get());

    char pattern[] = "/tmp/curl_transport_test.XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so pattern then holds the new directory's name.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = pattern;
    ca_file_ = directory_ + "/ca.pem";
    // The unknown authority is left out of the file, which makes it unknown to the transport.
    std::ofstream(ca_file_) << Pem(trusted_ca_.get());
  }
  static void TearDownTestSuite() {
    std::filesystem::remove_all(directory_);
    // Static members outlive the tests, so certificates and key are freed here explicitly.
    for (Cert* cert : {&trusted_ca_, &unknown_ca_, &good_, &self_signed_, &from_unknown_ca_, &other_host_, &expired_}) {
      cert->reset();
    }
    key_.reset();
  }

  static std::unique_ptr<httplib::Server> TlsServer(X509* cert) {
    // The server presents the given certificate with the shared key.
    auto server = std::make_unique<httplib::SSLServer>(cert, key_.get());
    EXPECT_TRUE(server->is_valid());
    AnswerWithClientPort(*server);
    return server;
  }
  // localhost by default, which the DNS:localhost alternative name of the server certificates
  // matches.
  static std::string Url(const RunningServer& server, std::string_view host = "localhost") {
    return "https://" + std::string(host) + ":" + std::to_string(server.port()) + "/port";
  }

  // Transports are made after their server: a connection they keep open would otherwise hold up the
  // server's shutdown until its keep-alive wait ends.
  static CurlTransportSettings TrustingTestCa() { return CurlTransportSettings{.ca_file = ca_file_}; }

  static inline Key key_;
  static inline Cert trusted_ca_, unknown_ca_, good_, self_signed_, from_unknown_ca_, other_host_, expired_;
  static inline std::string directory_, ca_file_;
};

TEST_F(CurlTransportTlsTest, ChecksTheServerCertificateUnlessTold) {
  struct Case {
    std::string name;
    X509* cert;
    bool verify_tls;
    std::optional<TransportFailure> failure;  // none: the exchange succeeds
  };
  // With verify_tls false every certificate is accepted, including the self-signed, wrong-host and
  // expired ones.
  const Case cases[] = {
      {"a certificate from the trusted authority", good_.get(), true, std::nullopt},
      {"a self-signed certificate", self_signed_.get(), true, TransportFailure::kCertificateUnknownAuthority},
      {"a certificate from an unknown authority", from_unknown_ca_.get(), true,
       TransportFailure::kCertificateUnknownAuthority},
      {"a certificate for another host", other_host_.get(), true, TransportFailure::kCertificateWrongHost},
      {"an expired certificate", expired_.get(), true, TransportFailure::kCertificateInvalid},
      {"a self-signed certificate, not checked", self_signed_.get(), false, std::nullopt},
      {"a certificate for another host, not checked", other_host_.get(), false, std::nullopt},
      {"an expired certificate, not checked", expired_.get(), false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh server per case, and the transport made after it, following the note on
    // TrustingTestCa.
    RunningServer server(TlsServer(c.cert));
    CurlTransport transport(TrustingTestCa());
    const std::string url = Url(server);
    Result<HttpResponse> response = transport.RoundTrip(Get(url), {.verify_tls = c.verify_tls});
    if (!c.failure) {
      ASSERT_TRUE(response.ok()) << response.error().Text();
      EXPECT_EQ(response->status, 200);
      continue;
    }
    const TransportError* error = TransportErrorOf(response);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->failure(), *c.failure) << error->Text();
    const std::string prefix = "Get \"" + url + "\": ";
    EXPECT_EQ(error->Text().substr(0, prefix.size()), prefix);
    EXPECT_GT(error->Text().size(), prefix.size());
  }
}

TEST_F(CurlTransportTlsTest, ReusesTheTlsConnectionButNeverAnUncheckedOneForACheckedExchange) {
  RunningServer server(TlsServer(self_signed_.get()));
  CurlTransport transport(TrustingTestCa());
  // Both unchecked exchanges with the self-signed server succeed and share one connection, as the
  // equal client ports show.
  Result<HttpResponse> first = transport.RoundTrip(Get(Url(server)), {.verify_tls = false});
  Result<HttpResponse> second = transport.RoundTrip(Get(Url(server)), {.verify_tls = false});
  ASSERT_TRUE(first.ok()) << first.error().Text();
  ASSERT_TRUE(second.ok()) << second.error().Text();
  EXPECT_EQ(second->body, first->body);

  // The checked exchange must not reuse the open unchecked connection: it has to fail on the
  // self-signed certificate.
  Result<HttpResponse> checked = transport.RoundTrip(Get(Url(server)), {.verify_tls = true});
  const TransportError* error = TransportErrorOf(checked);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->failure(), TransportFailure::kCertificateUnknownAuthority) << error->Text();
}

TEST(CertificateFailureOfTest, TellsFailuresApartByVerifyResultThenText) {
  struct Case {
    long verify_result;
    std::string text;
    TransportFailure expected;
  };
  // A verify result the function recognises decides alone; for 1 or 0 the libcurl text decides, so
  // 1 with the host-name message is a wrong host while 1 with a generic message is an invalid
  // certificate.
  const Case cases[] = {
      {18, "SSL certificate problem: self-signed certificate", TransportFailure::kCertificateUnknownAuthority},
      {19, "", TransportFailure::kCertificateUnknownAuthority},
      {20, "", TransportFailure::kCertificateUnknownAuthority},
      {21, "", TransportFailure::kCertificateUnknownAuthority},
      {27, "", TransportFailure::kCertificateUnknownAuthority},
      {2, "", TransportFailure::kCertificateUnknownAuthority},
      {62, "", TransportFailure::kCertificateWrongHost},
      {64, "", TransportFailure::kCertificateWrongHost},
      {10, "SSL certificate problem: certificate has expired", TransportFailure::kCertificateInvalid},
      {9, "", TransportFailure::kCertificateInvalid},
      {26, "", TransportFailure::kCertificateInvalid},
      {1, "SSL: no alternative certificate subject name matches target host name 'localhost'",
       TransportFailure::kCertificateWrongHost},
      {1, "SSL: certificate verification failed", TransportFailure::kCertificateInvalid},
      {0, "SSL: no alternative certificate subject name matches target host name 'localhost'",
       TransportFailure::kCertificateWrongHost},
      {0, "SSL: certificate subject name 'a' does not match target host name 'b'",
       TransportFailure::kCertificateWrongHost},
      {0, "The certificate issuer is unknown.", TransportFailure::kCertificateUnknownAuthority},
      {0, "certificate has expired", TransportFailure::kCertificateInvalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.verify_result) + " " + c.text);
    EXPECT_EQ(CertificateFailureOf(c.verify_result, c.text), c.expected);
  }
}

// ---------------------------------------------------------------------------------------------
// Loading libcurl

bool LibcurlMapped() {
  // Any mapped file whose path contains "libcurl" counts.
  std::ifstream maps("/proc/self/maps");
  const std::string text((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
  return text.find("libcurl") != std::string::npos;
}

// The threadsafe death-test style runs the body in a newly started copy of the test binary, so
// libcurl starts unmapped even after other tests loaded it.
TEST(CurlTransportLoadTest, LibcurlIsLoadedByTheFirstExchangeOnly) {
  // A fresh process, so that no earlier test has loaded libcurl already.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child reports its three checks on stderr and exits 0; both the exit code and the printed
  // line must match.
  EXPECT_EXIT(
      {
        const bool at_start = LibcurlMapped();
        CurlTransport transport;
        const bool after_construction = LibcurlMapped();
        const Fd closed = BoundSocket(false);
        (void)transport.RoundTrip(Get("http://127.0.0.1:" + std::to_string(PortOf(closed)) + "/"), {});
        const bool after_exchange = LibcurlMapped();
        std::fprintf(stderr, "mapped: at start %d, after construction %d, after the exchange %d\n", at_start,
                     after_construction, after_exchange);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "mapped: at start 0, after construction 0, after the exchange 1");
}

TEST(CurlTransportLoadTest, EveryExchangeFailsClearlyWhenLibcurlIsMissing) {
  // A library name that cannot be found, so loading fails on the first exchange.
  CurlTransport transport(CurlTransportSettings{.library = "libwd-missing-curl.so.4"});
  // The text names the library, then, in parentheses, the message for the failed load.
  const std::string expected =
      "HTTP support is unavailable: libwd-missing-curl.so.4 could not be loaded (libwd-missing-curl.so.4: cannot "
      "open shared object file: No such file or directory)";
  // Two attempts show that the failure is reported again, with the same text, on every later
  // exchange.
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    // Port 1 is never contacted, since the exchange fails before any connection is tried.
    Result<HttpResponse> response = transport.RoundTrip(Get("http://127.0.0.1:1/"), {});
    const TransportError* error = TransportErrorOf(response);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->failure(), TransportFailure::kOther);
    EXPECT_EQ(error->Text(), expected);
  }
}

}  // namespace
}  // namespace kit::rest
