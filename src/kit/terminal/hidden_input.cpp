// Hidden answers on a console: echo off for one read, with the console mode put back even when the
// user interrupts the read.
#include "kit/terminal/hidden_input.hpp"

#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <thread>

#include "kit/terminal/prompt.hpp"

namespace kit::terminal {
namespace {

// While it lives, SIGINT and SIGTERM are blocked in the calling thread and collected by a watcher
// thread instead; on either one the watcher restores the saved console mode and ends the process
// with status 2, so a password prompt never leaves the console without echo.
class SignalWatcher {
 public:
  SignalWatcher(int fd, const termios& saved) : fd_(fd), saved_(saved) {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    // The watcher inherits this mask, so the signals stay pending for the process until it
    // collects them with sigtimedwait.
    blocked_ = pthread_sigmask(SIG_BLOCK, &signals_, &previous_mask_) == 0;
    if (blocked_) thread_ = std::thread([this] { Watch(); });
  }

  ~SignalWatcher() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (blocked_) pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
  }

  SignalWatcher(const SignalWatcher&) = delete;
  SignalWatcher& operator=(const SignalWatcher&) = delete;

 private:
  void Watch() {
    // A short wait in a loop lets the destructor stop the watcher without sending it a signal
    // that could be confused with the user's.
    const timespec tick{0, 50 * 1000 * 1000};
    while (!stop_) {
      int sig = sigtimedwait(&signals_, nullptr, &tick);
      if (sig == SIGINT || sig == SIGTERM) {
        tcsetattr(fd_, TCSANOW, &saved_);
        _exit(2);
      }
    }
  }

  int fd_;
  termios saved_;
  sigset_t signals_{};
  sigset_t previous_mask_{};
  bool blocked_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace

Result<std::string> ReadHiddenLine(std::istream& in, int fd) {
  termios saved{};
  if (fd < 0 || tcgetattr(fd, &saved) != 0) return ReadLine(in);

  SignalWatcher watcher(fd, saved);
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  quiet.c_lflag |= ICANON | ISIG;
  quiet.c_iflag |= ICRNL;
  if (tcsetattr(fd, TCSANOW, &quiet) != 0) return ReadLine(in);

  Result<std::string> line = ReadLine(in);
  tcsetattr(fd, TCSANOW, &saved);
  return line;
}

}  // namespace kit::terminal
