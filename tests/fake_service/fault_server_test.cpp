// Tests of the fault server: the bytes it writes for each framing, cut and ending, the requests it
// records, and a gzip body that a real gzip reader decodes.
#include "fake_service/fault_server.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "support/process_runner.hpp"

namespace wd::fake {
namespace {

// What a client saw: every byte until the server closed, reset or went quiet.
struct Received {
  // Every byte received, in order, across all reads.
  std::string bytes;
  // kClosed is the default and stays when recv returns 0. kReset comes from ECONNRESET, and kQuiet
  // from the receive timeout.
  enum class End { kClosed, kReset, kQuiet } end = End::kClosed;
  // The defaulted comparison checks both bytes and end, which is what EXPECT_EQ compares.
  bool operator==(const Received&) const = default;
};

// GoogleTest uses this overload to print a Received in failure messages, with the end shown as its
// enum's integer value.
void PrintTo(const Received& r, std::ostream* os) {
  *os << "{\"" << r.bytes << "\", end " << static_cast<int>(r.end) << "}";
}

// Send request over a new connection and read until the server closes, resets, or sends nothing
// for quiet_ms.
Received Exchange(int port, const std::string& request, int quiet_ms = 5000) {
  Received received;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Splits milliseconds into seconds and microseconds: 300 becomes {0, 300000}.
  timeval timeout{quiet_ms / 1000, (quiet_ms % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The request must go out in one send; a short send counts as a failure to reach the server.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
    ::close(fd);
    ADD_FAILURE() << "cannot reach the fault server";
    return received;
  }
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n > 0) {
      received.bytes.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == ECONNRESET) received.end = Received::End::kReset;
    // With SO_RCVTIMEO set, a receive timeout returns EAGAIN or EWOULDBLOCK, which is how a held
    // connection shows up as quiet.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) received.end = Received::End::kQuiet;
    break;
  }
  ::close(fd);
  return received;
}

// Carries a query and two headers so the test can check the parsed query, the path without it, and
// the header order.
const std::string kGet = "GET /page?limit=0 HTTP/1.1\r\nHost: x\r\nAccept: application/json\r\n\r\n";

TEST(FaultServerTest, WritesEachFramingCutAndEnding) {
  // The body "[ababab]" is 8 bytes: prefix, three repeats of the unit, and suffix.
  const RawBody body = RawBody::Repeated("[", "ab", 3, "]");
  const std::string json_head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n";
  struct Case {
    const char* name;
    RawAnswer answer;
    Received expected;
  };
  const Case cases[] = {
      {"declared length",
       RawAnswer().Header("Content-Type", "application/json").Body(body),
       {json_head + "Content-Length: 8\r\n\r\n[ababab]", Received::End::kClosed}},
      {"chunked",
       RawAnswer().Header("Content-Type", "application/json").Body(body).Framed(Framing::kChunked),
       {json_head + "Transfer-Encoding: chunked\r\n\r\n1\r\n[\r\n6\r\nababab\r\n1\r\n]\r\n0\r\n\r\n",
        Received::End::kClosed}},
      {"ended by the close, cut short",
       RawAnswer().Header("Content-Type", "application/json").Body(body).Framed(Framing::kClose).CutAfter(4),
       {json_head + "\r\n[aba", Received::End::kClosed}},
      {"chunked, cut short, then reset",
       RawAnswer().Body(body).Framed(Framing::kChunked).CutAfter(2).Then(RawEnd::kReset),
       {"HTTP/1.1 200 OK\r\nConnection: close\r\nTransfer-Encoding: chunked\r\n\r\n1\r\n[\r\n1\r\na\r\n",
        Received::End::kReset}},
      {"a redirect",
       RawAnswer().Status(302).Header("Location", "/page"),
       {"HTTP/1.1 302 Found\r\nLocation: /page\r\nConnection: close\r\nContent-Length: 0\r\n\r\n",
        Received::End::kClosed}},
      {"cut short, then held",
       RawAnswer().Body(body).CutAfter(3).Then(RawEnd::kHold),
       {"HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 8\r\n\r\n[ab", Received::End::kQuiet}},
      {"silent", RawAnswer().Silent().Then(RawEnd::kHold), {"", Received::End::kQuiet}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server per case, so Requests holds exactly this case's one request.
    FaultServer server;
    ASSERT_TRUE(server.Start());
    server.On("/page", c.answer);
    // The 300 ms quiet limit keeps the held cases short, since they end only by the client's
    // timeout.
    EXPECT_EQ(Exchange(server.Port(), kGet, 300), c.expected);
    ASSERT_EQ(server.Requests().size(), 1u);
    // The fields are method, path, raw query, parsed query, headers in sending order, body, and
    // whether a path matched.
    EXPECT_EQ(
        server.Requests()[0],
        (RecordedRequest{
            "GET", "/page", "limit=0", {{"limit", "0"}}, {{"Host", "x"}, {"Accept", "application/json"}}, "", true}));
  }
}

TEST(FaultServerTest, RecordsBodiesAndAnswersOtherPaths404) {
  FaultServer server;
  ASSERT_TRUE(server.Start());
  // An unknown path gets the 404 even with a body, and the 5 body bytes are still read and
  // recorded.
  EXPECT_EQ(
      Exchange(server.Port(), "POST /other HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello"),
      (Received{"HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 0\r\n\r\n", Received::End::kClosed}));
  EXPECT_EQ(server.Requests(),
            (std::vector<RecordedRequest>{{"POST", "/other", "", {}, {{"Content-Length", "5"}}, "hello", false}}));
}

// Answers given with Once come first, in order, each once; then the standing answer of On.
TEST(FaultServerTest, OnceAnswersComeFirstThenTheStandingAnswer) {
  FaultServer server;
  ASSERT_TRUE(server.Start());
  server.Once("/page", RawAnswer().Status(503));
  server.Once("/page", RawAnswer().Status(429));
  server.On("/page", RawAnswer().Body(RawBody::Text("ok")));
  const std::string request = "GET /page HTTP/1.1\r\nHost: x\r\n\r\n";
  const std::string empty = "Connection: close\r\nContent-Length: 0\r\n\r\n";
  // Each Exchange opens a new connection, and the server serves one request per connection.
  EXPECT_EQ(Exchange(server.Port(), request).bytes, "HTTP/1.1 503 Service Unavailable\r\n" + empty);
  EXPECT_EQ(Exchange(server.Port(), request).bytes, "HTTP/1.1 429 Too Many Requests\r\n" + empty);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Exchange(server.Port(), request).bytes,
              "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\nok");
  }
}

// Stop() ends a held connection and one whose large body nobody reads: both clients then see the
// connection closed, the second one short of the body.
TEST(FaultServerTest, StopEndsHeldAndBlockedConnections) {
  FaultServer server;
  ASSERT_TRUE(server.Start());
  server.On("/held", RawAnswer().Silent().Then(RawEnd::kHold));
  // 4096 × 65536 bytes is 256 MiB, far more than the socket buffers hold, so the server blocks in
  // SendAll while nobody reads.
  const RawBody large = RawBody::Repeated("", std::string(4096, 'x'), 1u << 16);
  server.On("/large", RawAnswer().Body(large));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(server.Port()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int fds[2];
  for (int i = 0; i < 2; ++i) {
    fds[i] = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval timeout{5, 0};
    ::setsockopt(fds[i], SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ASSERT_EQ(::connect(fds[i], reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string request = i == 0 ? "GET /held HTTP/1.1\r\n\r\n" : "GET /large HTTP/1.1\r\n\r\n";
    ASSERT_EQ(::send(fds[i], request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
  }
  // Serve runs on its own threads, so this polls for up to about five seconds until both requests
  // are recorded.
  for (int i = 0; i < 5000 && server.Requests().size() < 2; ++i) ::usleep(1000);
  ASSERT_EQ(server.Requests().size(), 2u);
  server.Stop();
  char byte;
  // The held connection ends with an orderly close, so the client reads end of stream rather than
  // a reset.
  EXPECT_EQ(::recv(fds[0], &byte, 1, 0), 0);
  size_t received = 0;
  char buffer[65536];
  ssize_t n;
  while ((n = ::recv(fds[1], buffer, sizeof buffer, 0)) > 0) received += static_cast<size_t>(n);
  EXPECT_EQ(n, 0);
  EXPECT_LT(received, large.Size());
  for (int fd : fds) ::close(fd);
}

TEST(GzipStoredTest, IsDecodedByGzip) {
  // 200000 bytes need four stored blocks, so the block boundaries get tested; the empty string
  // tests the zero-length block.
  std::string large(200000, '\0');
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 31 % 256);
  for (const std::string& text : {std::string(), std::string(R"({"gateways":[]})"), large}) {
    SCOPED_TRACE(text.size());
    wd::testing::RunOptions gunzip;
    gunzip.program = "/bin/gzip";
    gunzip.args = {"-dc"};
    gunzip.stdin_text = GzipStored(text);
    const wd::testing::RunResult r = wd::testing::RunProcess(gunzip);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    // EXPECT_TRUE reports only the expression, so a mismatch does not print the whole 200000-byte
    // strings.
    EXPECT_TRUE(r.out == text);
  }
}

}  // namespace
}  // namespace wd::fake
