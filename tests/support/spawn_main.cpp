// wd-spawn: starts a program for the process runner and reports the program's own peak memory.
//
//   wd-spawn REPORT_FD EXEC_ERROR_FD PROGRAM [ARG...]
//
// A child's ru_maxrss also counts the pages it shared with its parent between fork and exec, so a
// program forked straight from a large test process would seem as large as that process. This
// small program is forked and replaced instead; it forks the program from itself, waits for it
// with wait4, writes the program's ru_maxrss (a long, in KiB) to REPORT_FD, and ends as the
// program ended (same exit code, or killed by the same signal). When PROGRAM cannot be started,
// its errno goes to EXEC_ERROR_FD and the status is 127. The environment is passed on unchanged.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 4) return 127;
  const int report = std::atoi(argv[1]);
  const int exec_error = std::atoi(argv[2]);
  // Neither descriptor may reach the program; the error pipe closes itself when the exec succeeds.
  ::fcntl(report, F_SETFD, FD_CLOEXEC);
  ::fcntl(exec_error, F_SETFD, FD_CLOEXEC);
  const pid_t pid = ::fork();
  if (pid < 0) return 127;
  if (pid == 0) {
    ::execve(argv[3], argv + 3, environ);
    const int err = errno;
    (void)!::write(exec_error, &err, sizeof err);
    ::_exit(127);
  }
  ::close(exec_error);
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) return 127;
  }
  const long peak = usage.ru_maxrss;
  (void)!::write(report, &peak, sizeof peak);
  ::close(report);
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);  // the program has dumped its core already, if at all
    ::signal(sig, SIG_DFL);
    ::kill(::getpid(), sig);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 127;
}
