// The misbehaving raw HTTP server of the fault tests (see fault_server.hpp).
#include "fake_service/fault_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fake_service/http_text.hpp"

namespace wd::fake {
namespace {

// How long one wait for the peer may take before the server gives the connection up.
constexpr std::chrono::seconds kPeerWait{10};
// How long a held connection stays open at most when nobody calls Stop().
constexpr std::chrono::seconds kHoldLimit{120};
// The most connections one server accepts, and the largest request it reads.
constexpr int kMaxConnections = 256;
constexpr size_t kMaxRequest = 64u << 20;
// Body bytes per write (and per chunk of a chunked body).
constexpr size_t kWriteSize = 64u << 10;

// Maps the status codes the tests use to their standard reason phrases; any other code gets the
// placeholder phrase "Status", so the status line is always well formed.
std::string ReasonOf(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 307:
      return "Temporary Redirect";
    case 401:
      return "Unauthorized";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    case 429:
      return "Too Many Requests";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    default:
      return "Status";
  }
}

// Computes the gzip trailer's checksum one bit at a time with no table. `0u - (crc & 1u)` is all
// ones when the low bit is set and zero otherwise, so the XOR with the constant happens only for
// odd values, without a branch.
uint32_t Crc32(std::string_view bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Writes the low `bytes` bytes of value, least significant first. For example, 0x1234 with bytes 2
// appends 0x34 then 0x12.
void AppendLittleEndian(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFFu);
}

// Return the request's parts as the service would record them; nothing when the head is malformed.
std::optional<RecordedRequest> ParseRequest(const std::string& raw) {
  // Without the blank line that ends the head there is no request to record, and the caller drops
  // the connection.
  const size_t head_end = raw.find("\r\n\r\n");
  if (head_end == std::string::npos) return std::nullopt;
  std::string_view head = std::string_view(raw).substr(0, head_end);
  // When the head is only the request line there is no CRLF in it, and the line runs to the end of
  // the head.
  const size_t line_end = std::min(head.find("\r\n"), head.size());
  const std::string_view line = head.substr(0, line_end);
  const size_t first = line.find(' ');
  // If there is no first space, the search starts at the end of the line, so `second` is npos as
  // well and both cases fail on the next line.
  const size_t second = line.find(' ', first == std::string_view::npos ? line.size() : first + 1);
  if (first == std::string_view::npos || second == std::string_view::npos) return std::nullopt;
  RecordedRequest request;
  request.method = std::string(line.substr(0, first));
  // For "GET /page?limit=0 HTTP/1.1" the target is "/page?limit=0". That gives path "/page" and
  // raw_query "limit=0"; a target with no '?' leaves raw_query empty.
  const std::string_view target = line.substr(first + 1, second - first - 1);
  const size_t question = target.find('?');
  request.path = std::string(target.substr(0, question));
  if (question != std::string_view::npos) request.raw_query = std::string(target.substr(question + 1));
  request.query = ParseQuery(request.raw_query);
  // The min keeps remove_prefix in range when the request line is the whole head.
  head.remove_prefix(std::min(line_end + 2, head.size()));
  while (!head.empty()) {
    const size_t end = std::min(head.find("\r\n"), head.size());
    const std::string_view header = head.substr(0, end);
    head.remove_prefix(std::min(end + 2, head.size()));
    const size_t colon = header.find(':');
    // Header lines with no colon are skipped, not rejected. Names are kept exactly as sent, and
    // values lose only surrounding spaces and tabs.
    if (colon == std::string_view::npos) continue;
    std::string_view value = header.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    request.headers.emplace_back(std::string(header.substr(0, colon)), std::string(value));
  }
  // The body is every byte after the blank line, which is the Content-Length bytes that
  // ReadRequest waited for plus anything the peer sent with them.
  request.body = raw.substr(head_end + 4);
  return request;
}

size_t ContentLengthOf(const std::string& head) {
  // Only the head is passed in, so the terminator is added back to make ParseRequest accept it.
  std::optional<RecordedRequest> request = ParseRequest(head + "\r\n\r\n");
  if (!request) return 0;
  const std::string value = request->Header("Content-Length");
  // A missing header or a malformed head gives 0, so ReadRequest stops at the head. strtoull also
  // turns a non-numeric value into 0.
  return value.empty() ? 0 : static_cast<size_t>(std::strtoull(value.c_str(), nullptr, 10));
}

}  // namespace

std::string GzipStored(std::string_view bytes) {
  std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);  // no name, no time, unknown system
  std::string_view rest = bytes;
  // A do-while, so an empty input still gets one final stored block of size 0. Each block holds at
  // most 65535 bytes: 200000 bytes become blocks of 65535, 65535, 65535 and 3395.
  do {
    const size_t size = std::min<size_t>(rest.size(), 0xFFFF);
    const bool last = size == rest.size();
    out += static_cast<char>(last ? 1 : 0);  // BFINAL, BTYPE 00 (stored), then padding to the byte
    AppendLittleEndian(out, static_cast<uint32_t>(size), 2);
    // A stored block's length is followed by its one's complement, which a reader checks against
    // the length.
    AppendLittleEndian(out, static_cast<uint32_t>(~size & 0xFFFFu), 2);
    out.append(rest.substr(0, size));
    rest.remove_prefix(size);
  } while (!rest.empty());
  AppendLittleEndian(out, Crc32(bytes), 4);
  // The size trailer holds the input length truncated to 32 bits by the cast.
  AppendLittleEndian(out, static_cast<uint32_t>(bytes.size()), 4);
  return out;
}

FaultServer::FaultServer() = default;

FaultServer::~FaultServer() { Stop(); }

bool FaultServer::Start() {
  // Calling Stop first lets Start be called again: the old threads are joined and the old
  // descriptors are closed before new ones are opened.
  Stop();
  // The wake pipe is the one signal every poll in this server also watches. On early failure, the
  // descriptors already opened are closed by the next Stop, which the destructor calls.
  if (::pipe2(wake_, O_CLOEXEC) != 0) return false;
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // The zeroed address leaves port 0, so the kernel picks a free port, and getsockname then reads
  // back which one.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 64) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    return false;
  }
  port_ = ntohs(address.sin_port);
  // The acceptor starts only after port_ is set and every descriptor it polls is open.
  acceptor_ = std::thread([this] { AcceptLoop(); });
  return true;
}

void FaultServer::Stop() {
  // The wake pipe is never drained: once written, it wakes every wait, present and future.
  if (wake_[1] >= 0) (void)!::write(wake_[1], "x", 1);
  // The acceptor is joined before the connection list is taken, so it can no longer add a thread
  // after the swap.
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::thread> connections;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    connections.swap(connections_);
  }
  // The joins happen outside the lock, because each connection thread takes mutex_ in Serve.
  for (std::thread& connection : connections) connection.join();
  // Resetting each descriptor to -1 makes a second Stop skip the wake write and every close.
  for (int* fd : {&listener_, &wake_[0], &wake_[1]}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

std::string FaultServer::BaseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }

void FaultServer::On(const std::string& path, RawAnswer answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A later On for the same path replaces the earlier standing answer.
  answers_[path] = std::move(answer);
}

void FaultServer::Once(const std::string& path, RawAnswer answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Appended to a per-path deque, so Serve uses Once answers first in, first out.
  once_[path].push_back(std::move(answer));
}

std::vector<RecordedRequest> FaultServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // A copy is taken under the lock, so callers never see the vector while connection threads
  // append to it.
  return requests_;
}

bool FaultServer::WaitFor(int fd, short events, std::chrono::milliseconds limit) {
  pollfd fds[2] = {{fd, events, 0}, {wake_[0], POLLIN, 0}};
  const int ready = ::poll(fds, 2, static_cast<int>(limit.count()));
  // A readable wake pipe gives false even when fd is ready too. This way, after Stop, every loop
  // built on WaitFor gives up. A timeout or a poll error also gives false. POLLHUP or POLLERR on
  // fd count as ready, and the following recv or send reports them.
  return ready > 0 && fds[1].revents == 0 && fds[0].revents != 0;
}

void FaultServer::AcceptLoop() {
  // Only successful accepts count. After 256 connections the loop ends, and later clients wait in
  // the listen backlog unanswered.
  for (int accepted = 0; accepted < kMaxConnections;) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    // The wait has no time limit; only the wake pipe or a poll error other than EINTR ends the
    // loop.
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    // Accepted sockets are non-blocking, so recv and send return EAGAIN instead of blocking, and
    // every wait goes through the bounded, stoppable WaitFor.
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) continue;
    ++accepted;
    std::lock_guard<std::mutex> lock(mutex_);
    // Each connection gets its own thread, which closes its socket after Serve returns. That final
    // close is what sends the FIN or, after kReset, the reset.
    connections_.emplace_back([this, fd] {
      Serve(fd);
      ::close(fd);
    });
  }
}

std::optional<std::string> FaultServer::ReadRequest(int fd) {
  std::string data;
  size_t head_end = std::string::npos;
  size_t body_size = 0;
  // Reads until the head is complete and the body reaches its Content-Length. For a head ending at
  // offset 40 with Content-Length 5, the loop needs 40 + 4 + 5 = 49 bytes.
  while (head_end == std::string::npos || data.size() < head_end + 4 + body_size) {
    // The size check runs before each read, so the data can pass kMaxRequest by up to one buffer.
    // A peer silent for kPeerWait, or a call to Stop, also ends the read.
    if (data.size() > kMaxRequest || !WaitFor(fd, POLLIN, kPeerWait)) return std::nullopt;
    std::array<char, 65536> buffer;
    const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
    // EAGAIN can still follow a successful poll; retrying keeps the same bounded wait.
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    // A peer that closes before the request is complete gets nothing, and nothing is recorded.
    if (n <= 0) return std::nullopt;
    data.append(buffer.data(), static_cast<size_t>(n));
    // The head is searched for only until it is found, so Content-Length is parsed once per
    // request.
    if (head_end == std::string::npos && (head_end = data.find("\r\n\r\n")) != std::string::npos) {
      body_size = ContentLengthOf(data.substr(0, head_end));
    }
  }
  return data;
}

bool FaultServer::SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL makes a write to a closed peer fail with an error instead of raising SIGPIPE in
    // the test process.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      // A full socket buffer waits here. Stop wakes this wait, which is how it ends a connection
      // whose client reads nothing.
      if (!WaitFor(fd, POLLOUT, kPeerWait)) return false;
    } else {
      return false;  // the peer went away
    }
  }
  return true;
}

bool FaultServer::SendBody(int fd, const RawAnswer& answer) {
  const RawBody& body = answer.body;
  // `allowed` is the number of body bytes still to send: the cut if one is set, else the whole
  // body.
  size_t allowed = answer.cut_after.value_or(body.Size());
  const bool chunked = answer.framing == Framing::kChunked;
  const auto write = [&](std::string_view piece) {
    // Each piece is truncated to what is still allowed before it is framed, so a chunk's size line
    // shows the truncated size. With CutAfter(2) on "[ababab]", the chunks are "1\r\n[\r\n" and
    // then "1\r\na\r\n".
    if (piece.size() > allowed) piece = piece.substr(0, allowed);
    allowed -= piece.size();
    if (piece.empty()) return true;
    if (!chunked) return SendAll(fd, piece);
    char size_line[32];
    const int n = std::snprintf(size_line, sizeof size_line, "%zx\r\n", piece.size());
    return SendAll(fd, std::string_view(size_line, static_cast<size_t>(n))) && SendAll(fd, piece) &&
           SendAll(fd, "\r\n");
  };
  if (!write(body.prefix)) return false;
  // Whole units batched into writes of about kWriteSize bytes.
  std::string batch;
  // Units per write for a non-empty unit. For example, 65536 / 4096 = 16 units of 4096 bytes; a
  // unit longer than kWriteSize still goes one at a time.
  const size_t per_batch = body.unit.empty() ? 0 : std::max<size_t>(1, kWriteSize / body.unit.size());
  // The loop also stops once the allowance is used up, so a cut body never builds the rest of its
  // batches.
  for (size_t left = body.count; left > 0 && allowed > 0;) {
    const size_t units = std::min(left, per_batch);
    // The batch string is rebuilt only when the unit count changes: full batches reuse it, and
    // only a shorter last batch rebuilds it.
    if (batch.size() != units * body.unit.size()) {
      batch.clear();
      for (size_t i = 0; i < units; ++i) batch += body.unit;
    }
    if (!write(batch)) return false;
    left -= units;
  }
  if (!write(body.suffix)) return false;
  // The terminating chunk is written only when no cut is set, so a cut chunked body never ends
  // validly.
  if (chunked && !answer.cut_after) return SendAll(fd, "0\r\n\r\n");
  return true;
}

void FaultServer::Respond(int fd, const RawAnswer& answer) {
  if (!answer.silent) {
    // Builds the whole head in one string and sends it in one SendAll, ahead of any body byte.
    std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " " + ReasonOf(answer.status) + "\r\n";
    for (const auto& [name, value] : answer.headers) head += name + ": " + value + "\r\n";
    // Always present, so the client expects the server to close after this answer.
    head += "Connection: close\r\n";
    // Announces the full Size even when cut_after sends less, so the client sees a body shorter
    // than declared.
    if (answer.framing == Framing::kLength) head += "Content-Length: " + std::to_string(answer.body.Size()) + "\r\n";
    if (answer.framing == Framing::kChunked) head += "Transfer-Encoding: chunked\r\n";
    head += "\r\n";
    // If the head or body fails to send, no ending is applied; the connection thread's close ends
    // the connection.
    if (!SendAll(fd, head) || !SendBody(fd, answer)) return;
  }
  switch (answer.end) {
    case RawEnd::kClose:
      ::shutdown(fd, SHUT_WR);
      return;
    case RawEnd::kReset: {
      // Linger on with a zero timeout makes the following close discard unsent data and send a
      // reset instead of a FIN.
      const linger abort_on_close{1, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
      return;  // the caller's close sends the reset
    }
    case RawEnd::kHold:
      // Silent until Stop(), the peer closing its side, or the hold limit.
      for (auto until = std::chrono::steady_clock::now() + kHoldLimit; std::chrono::steady_clock::now() < until;) {
        // A false WaitFor means a timeout or Stop. The zero-timeout poll of the wake pipe tells
        // them apart: after Stop it returns, and after a plain timeout it keeps holding.
        if (!WaitFor(fd, POLLIN, kPeerWait)) {
          pollfd wake = {wake_[0], POLLIN, 0};
          if (::poll(&wake, 1, 0) > 0) return;
          continue;
        }
        std::array<char, 4096> discard;
        const ssize_t n = ::recv(fd, discard.data(), discard.size(), 0);
        // recv returning 0 means the peer closed its side, so holding ends.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return;
      }
      return;
  }
}

void FaultServer::Serve(int fd) {
  std::optional<std::string> raw = ReadRequest(fd);
  if (!raw) return;
  std::optional<RecordedRequest> request = ParseRequest(*raw);
  // A connection that never sent a complete, parseable request leaves no record and gets no
  // answer.
  if (!request) return;
  RawAnswer answer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(*request);
    auto once = once_.find(request->path);
    auto it = answers_.find(request->path);
    // Once answers come ahead of the standing answer. An emptied deque stays in the map and is
    // skipped by the empty check.
    if (once != once_.end() && !once->second.empty()) {
      answer = std::move(once->second.front());
      once->second.pop_front();
    } else if (it != answers_.end()) {
      // Copied, not moved, because the standing answer serves every later request for the path.
      answer = it->second;
    } else {
      // The default RawAnswer has an empty body, so unknown paths get a 404 with Content-Length 0,
      // and the record is marked unmatched.
      answer.status = 404;
      requests_.back().matched = false;
    }
  }
  // Respond runs outside the lock, so a held or slow answer never blocks other connections, On,
  // Once or Requests.
  Respond(fd, answer);
}

}  // namespace wd::fake
