// Tests of hidden answers on a pseudo-terminal: echo off during the read, the console mode put
// back afterwards, and status 2 with the mode restored when the read is interrupted.
#include "kit/terminal/hidden_input.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <streambuf>
#include <thread>

#include "kit/terminal/color.hpp"
#include "kit/terminal/terminal_ui.hpp"

namespace kit::terminal {
namespace {

// An input stream buffer reading a file descriptor one byte at a time.
class FdInBuf : public std::streambuf {
 public:
  explicit FdInBuf(int fd) : fd_(fd) {}

 protected:
  int_type underflow() override {
    ssize_t n = ::read(fd_, &byte_, 1);
    if (n != 1) return traits_type::eof();
    setg(&byte_, &byte_, &byte_ + 1);
    return traits_type::to_int_type(byte_);
  }

 private:
  int fd_;
  char byte_ = 0;
};

// A pseudo-terminal pair; the slave side plays the user's console.
struct Pty {
  Pty() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
    const char* name = ::ptsname(master);
    if (name != nullptr) slave = ::open(name, O_RDWR | O_NOCTTY);
  }
  ~Pty() {
    if (slave >= 0) ::close(slave);
    if (master >= 0) ::close(master);
  }
  bool EchoOn() const {
    termios t{};
    return ::tcgetattr(slave, &t) == 0 && (t.c_lflag & ECHO) != 0;
  }
  // Return everything the console showed before the marker that is written after it.
  std::string ShownBeforeMarker() const {
    const std::string marker = "<<END>>";
    if (::write(slave, marker.data(), marker.size()) != static_cast<ssize_t>(marker.size())) return "write failed";
    std::string shown;
    while (shown.find(marker) == std::string::npos) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 10000) != 1) return shown + " (timed out)";
      char buf[256];
      ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) return shown + " (read failed)";
      shown.append(buf, static_cast<std::size_t>(n));
    }
    return shown.substr(0, shown.find(marker));
  }
  int master = -1;
  int slave = -1;
};

// Wait for the condition, for ten seconds at most; return whether it came true.
bool WaitFor(const std::function<bool()>& condition) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

TEST(HiddenInputTest, ConsoleEchoIsOffDuringTheReadAndRestoredAfter) {
  ScopedColor color(false);
  struct Case {
    const char* name;
    bool console;
    std::string shown;
  };
  const Case cases[] = {
      {"console", true, ""},
      // Without the console flag the line is read normally, so the console echoes it itself.
      {"not known as a console", false, "pa ss\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pty pty;
    ASSERT_GE(pty.slave, 0);
    ASSERT_TRUE(pty.EchoOn());
    FdInBuf buf(pty.slave);
    std::istream in(&buf);
    std::ostringstream out;
    std::ostringstream err;
    TerminalUI ui(in, out, err, c.console, c.console ? pty.slave : -1);

    Result<std::string> answer = Errorf("not run");
    std::thread reader([&] { answer = ui.AskForPassword("Password"); });
    if (c.console) {
      EXPECT_TRUE(WaitFor([&] { return !pty.EchoOn(); }));
    }
    ASSERT_EQ(::write(pty.master, "pa ss\n", 6), 6);
    reader.join();

    ASSERT_TRUE(answer.ok()) << answer.error().Text();
    EXPECT_EQ(*answer, "pa ss");
    EXPECT_EQ(out.str(), "Password> \n");
    EXPECT_TRUE(pty.EchoOn());
    EXPECT_EQ(pty.ShownBeforeMarker(), c.shown);
  }
}

TEST(HiddenInputTest, SignalDuringTheReadRestoresTheConsoleAndExitsWithTwo) {
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    Pty pty;
    ASSERT_GE(pty.slave, 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      FdInBuf buf(pty.slave);
      std::istream in(&buf);
      Result<std::string> line = ReadHiddenLine(in, pty.slave);
      _exit(line.ok() ? 0 : 1);
    }
    EXPECT_TRUE(WaitFor([&] { return !pty.EchoOn(); }));
    ASSERT_EQ(::kill(child, sig), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_TRUE(pty.EchoOn());
  }
}

TEST(HiddenInputTest, NotAConsoleReadsNormally) {
  std::istringstream in("  hidden \n");
  Result<std::string> line = ReadHiddenLine(in, -1);
  ASSERT_TRUE(line.ok());
  EXPECT_EQ(*line, "hidden");

  // A descriptor that is not a terminal is read through the stream as well.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::istringstream piped("x\n");
  line = ReadHiddenLine(piped, fds[0]);
  ::close(fds[0]);
  ::close(fds[1]);
  ASSERT_TRUE(line.ok());
  EXPECT_EQ(*line, "x");
}

}  // namespace
}  // namespace kit::terminal
