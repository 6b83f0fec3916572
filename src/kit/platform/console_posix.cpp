// Standard streams and terminal echo on POSIX systems.
#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <thread>

#include "kit/platform/console.hpp"

namespace kit::platform {
namespace {

// While it lives, SIGINT and SIGTERM are blocked in the calling thread and collected by a watcher
// thread instead; on either one the watcher restores the saved terminal mode and ends the process
// with status 2, so a password prompt never leaves the terminal without echo.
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

void PrepareStandardStreams() {}

unsigned ConsoleOutputCodePage() { return 0; }

bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

bool WithEchoOff(int fd, const std::function<void()>& read) {
  termios saved{};
  if (fd < 0 || tcgetattr(fd, &saved) != 0) return false;

  SignalWatcher watcher(fd, saved);
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  quiet.c_lflag |= ICANON | ISIG;
  quiet.c_iflag |= ICRNL;
  if (tcsetattr(fd, TCSANOW, &quiet) != 0) return false;

  read();
  tcsetattr(fd, TCSANOW, &saved);
  return true;
}

}  // namespace kit::platform
