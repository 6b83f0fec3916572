// Runs a child process with a hermetic environment and captures its output (see process_runner.hpp).
#include "support/process_runner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>

namespace wd::testing {
namespace {

using Clock = std::chrono::steady_clock;

// How long to keep draining the pipes of a killed child: its descendants might still hold them.
constexpr std::chrono::seconds kDrainAfterKill{5};

#ifdef WD_SPAWN_PROGRAM
constexpr const char* kSpawnProgram = WD_SPAWN_PROGRAM;
#else
constexpr const char* kSpawnProgram = "";
#endif

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { Close(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return fd_; }
  bool Open() const { return fd_ >= 0; }
  void Reset(int fd) {
    Close();
    fd_ = fd;
  }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

bool MakePipe(Fd& read_end, Fd& write_end) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  read_end.Reset(fds[0]);
  write_end.Reset(fds[1]);
  return true;
}

// The parent writes to a child that may have stopped reading; that must be an error, not a signal.
void IgnoreSigpipe() {
  static std::once_flag once;
  std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

std::string ErrnoText(int err) { return std::strerror(err); }

// Read what is available from fd into out; close fd at end of file or on error.
void Drain(Fd& fd, std::string& out) {
  std::array<char, 65536> buffer;
  ssize_t n = ::read(fd.Get(), buffer.data(), buffer.size());
  if (n > 0) {
    out.append(buffer.data(), static_cast<size_t>(n));
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    fd.Close();
  }
}

int StatusOf(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return -1;
}

}  // namespace

void PrintTo(const RunResult& result, std::ostream* os) {
  *os << "{exit_status=" << result.exit_status << (result.timed_out ? " (timed out)" : "") << ",\n out=\"" << result.out
      << "\",\n err=\"" << result.err << "\"";
  if (result.peak_rss_kib > 0) *os << ",\n peak_rss_kib=" << result.peak_rss_kib;
  *os << "}";
}

std::string BinaryPath() {
  const char* value = std::getenv("WD_BINARY");
  return value == nullptr ? std::string() : std::string(value);
}

std::vector<std::string> PluginCommand() {
  std::vector<std::string> words;
  if (const char* command = std::getenv("WD_PLUGIN_COMMAND"); command != nullptr && *command != '\0') {
    std::istringstream in(command);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
  }
  if (std::string binary = BinaryPath(); !binary.empty()) words.push_back(binary);
  return words;
}

std::chrono::milliseconds DefaultTimeLimit() {
  static const std::chrono::milliseconds limit = std::chrono::seconds(PluginUnderWine() ? 120 : 60);
  return limit;
}

bool PluginUnderWine() {
  for (const std::string& word : PluginCommand()) {
    const std::string name = word.substr(word.find_last_of('/') + 1);
    if (name == "wine" || name == "wine64") return true;
  }
  return false;
}

std::string PluginNativePath(std::string path) {
  if (PluginUnderWine()) std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

std::string PluginSystemPath(const std::string& path) {
  return PluginUnderWine() ? "Z:" + PluginNativePath(path) : path;
}

RunResult RunProcess(const RunOptions& options) {
  IgnoreSigpipe();
  RunResult result;
  std::vector<std::string> command{options.program};
  if (options.program.empty()) command = PluginCommand();
  if (command.empty()) {
    result.exit_status = 127;
    result.err = "no program to run: WD_BINARY is not set";
    return result;
  }
  const std::string& program = command.front();

  // Everything the child needs is prepared before fork: other threads of this process (a fake
  // service, say) may hold the allocator's lock at the moment of the fork.
  Fd in_read, in_write, out_read, out_write, err_read, err_write, exec_read, exec_write, report_read, report_write;
  if ((options.stdin_text && !MakePipe(in_read, in_write)) || !MakePipe(out_read, out_write) ||
      !MakePipe(err_read, err_write) || !MakePipe(exec_read, exec_write) || !MakePipe(report_read, report_write)) {
    result.exit_status = 127;
    result.err = "cannot create pipes: " + ErrnoText(errno);
    return result;
  }

  // With the spawner, the child becomes wd-spawn, which starts the program and reports its peak
  // memory on report_write.
  const std::string spawner = kSpawnProgram;
  std::vector<std::string> argv_text;
  if (!spawner.empty()) {
    argv_text = {spawner, std::to_string(report_write.Get()), std::to_string(exec_write.Get())};
  }
  argv_text.insert(argv_text.end(), command.begin(), command.end());
  argv_text.insert(argv_text.end(), options.args.begin(), options.args.end());
  std::map<std::string, std::string> env = options.env;
  if (env.find("PATH") == env.end()) {
    const char* path = std::getenv("PATH");
    env["PATH"] = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  }
  std::vector<std::string> env_text;
  for (const auto& [name, value] : env) env_text.push_back(name + "=" + value);
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  const char* cwd = options.cwd.empty() ? nullptr : options.cwd.c_str();

  const pid_t pid = ::fork();
  if (pid < 0) {
    result.exit_status = 127;
    result.err = "cannot fork: " + ErrnoText(errno);
    return result;
  }
  if (pid == 0) {
    // Child: only async-signal-safe calls from here on.
    ::setpgid(0, 0);
    int in = options.stdin_text ? in_read.Get() : ::open("/dev/null", O_RDONLY);
    if (in < 0 || ::dup2(in, 0) < 0 || ::dup2(out_write.Get(), 1) < 0 || ::dup2(err_write.Get(), 2) < 0 ||
        (cwd != nullptr && ::chdir(cwd) != 0)) {
      int err = errno;
      (void)!::write(exec_write.Get(), &err, sizeof err);
      ::_exit(127);
    }
    // Descriptors that other threads opened without close-on-exec (accepted sockets of a fake
    // service, say) must not reach the child. exec_write stays: it closes on exec by itself, unless
    // the spawner takes it over, together with report_write.
    unsigned low = static_cast<unsigned>(exec_write.Get());
    unsigned high = spawner.empty() ? low : static_cast<unsigned>(report_write.Get());
    if (low > high) std::swap(low, high);
    if (low > 3) ::close_range(3, low - 1, 0);
    if (high > low + 1) ::close_range(low + 1, high - 1, 0);
    ::close_range(high + 1, ~0U, 0);
    if (!spawner.empty()) {
      ::fcntl(exec_write.Get(), F_SETFD, 0);
      ::fcntl(report_write.Get(), F_SETFD, 0);
    }
    ::execve(argv_text[0].c_str(), argv.data(), envp.data());
    int err = errno;
    (void)!::write(exec_write.Get(), &err, sizeof err);
    ::_exit(127);
  }

  // Parent.
  in_read.Close();
  out_write.Close();
  err_write.Close();
  exec_write.Close();
  report_write.Close();
  size_t written = 0;
  const std::string& input = options.stdin_text ? *options.stdin_text : std::string();
  if (in_write.Open()) {
    ::fcntl(in_write.Get(), F_SETFL, ::fcntl(in_write.Get(), F_GETFL) | O_NONBLOCK);
    if (input.empty()) in_write.Close();
  }

  auto deadline = Clock::now() + options.time_limit;
  auto kill_child = [&] {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    result.timed_out = true;
    in_write.Close();
    deadline = Clock::now() + kDrainAfterKill;
  };

  while (out_read.Open() || err_read.Open()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      if (result.timed_out) break;  // descendants keep the pipes open; give up on them
      kill_child();
      continue;
    }
    std::vector<pollfd> fds;
    if (out_read.Open()) fds.push_back({out_read.Get(), POLLIN, 0});
    if (err_read.Open()) fds.push_back({err_read.Get(), POLLIN, 0});
    if (in_write.Open()) fds.push_back({in_write.Get(), POLLOUT, 0});
    int ready = ::poll(fds.data(), fds.size(), static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) break;
    for (const pollfd& p : fds) {
      if (p.revents == 0) continue;
      if (p.fd == out_read.Get()) {
        Drain(out_read, result.out);
      } else if (p.fd == err_read.Get()) {
        Drain(err_read, result.err);
      } else if (p.fd == in_write.Get()) {
        ssize_t n = ::write(in_write.Get(), input.data() + written, input.size() - written);
        if (n > 0) written += static_cast<size_t>(n);
        if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) in_write.Close();
      }
    }
  }
  in_write.Close();
  out_read.Close();
  err_read.Close();

  // The child may have closed its output and still run: keep to the time limit while waiting.
  int wait_status = 0;
  rusage usage{};
  for (;;) {
    pid_t done = ::wait4(pid, &wait_status, WNOHANG, &usage);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) {
      wait_status = -1;
      break;
    }
    if (Clock::now() >= deadline) {
      if (result.timed_out) {
        ::wait4(pid, &wait_status, 0, &usage);  // SIGKILL has been sent; this returns promptly
        break;
      }
      kill_child();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  result.exit_status = StatusOf(wait_status);
  // Linux counts it in KiB. The spawner's report is the program's own figure; without one (no
  // spawner, or it was killed) the child's, which also counts the pages it shared with this process.
  long reported = 0;
  const bool spawner_reported =
      ::read(report_read.Get(), &reported, sizeof reported) == static_cast<ssize_t>(sizeof reported);
  result.peak_rss_kib = spawner_reported ? reported : usage.ru_maxrss;

  int exec_errno = 0;
  if (::read(exec_read.Get(), &exec_errno, sizeof exec_errno) == static_cast<ssize_t>(sizeof exec_errno)) {
    result.exit_status = 127;
    result.err += "cannot start " + program + ": " + ErrnoText(exec_errno);
  }
  return result;
}

RunResult Run(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
              const std::string& stdin_text, const std::string& cwd) {
  RunOptions options;
  options.args = args;
  options.env = env;
  options.stdin_text = stdin_text;
  options.cwd = cwd;
  return RunProcess(options);
}

RunResult RunWithoutStdin(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                          const std::string& cwd) {
  RunOptions options;
  options.args = args;
  options.env = env;
  options.cwd = cwd;
  return RunProcess(options);
}

}  // namespace wd::testing
