// Runs the built plug-in binary (or any program) as a child process for end-to-end tests: a
// hermetic environment, scripted standard input, standard output and error captured apart, and a
// time limit after which the child is killed.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace wd::testing {

// What a finished child left behind.
struct RunResult {
  // The exit code, or 128 plus the signal number when a signal ended the child; 127 when the
  // program could not be started (the reason is then in err).
  int exit_status = -1;
  std::string out;         // everything written to standard output
  std::string err;         // everything written to standard error
  bool timed_out = false;  // the time limit ran out and the child was killed
  // The program's peak resident memory in KiB (wait4's ru_maxrss), 0 when unknown. The program is
  // started by the small wd-spawn, which measures it, so the figure is the program's own: a child
  // forked straight from this process would also count the pages it shared with it before exec.
  // Not part of equality: tests compare what a run printed and its status whole, and its memory
  // apart, against a bound.
  long peak_rss_kib = 0;

  // Return whether the status, both streams and the time-out flag are equal; the memory is ignored.
  bool operator==(const RunResult& other) const {
    return exit_status == other.exit_status && out == other.out && err == other.err && timed_out == other.timed_out;
  }
};

void PrintTo(const RunResult& result, std::ostream* os);

// How long a run may take before it is killed when the test does not say: 60 seconds, and two
// times that when the plug-in runs under Wine, where the loader and the wine server make every run
// slower and far more sensitive to a loaded machine. The limit only guards against a hang.
std::chrono::milliseconds DefaultTimeLimit();

struct RunOptions {
  // The program to start; empty means the plug-in under test (PluginCommand()).
  std::string program;
  // The arguments after the program name (argv[0] is the program path).
  std::vector<std::string> args;
  // The child's whole environment. PATH is added from this process when the map has none; nothing
  // else is inherited.
  std::map<std::string, std::string> env;
  // Written to the child's standard input, which is then closed. Without a value the child's
  // standard input is /dev/null.
  std::optional<std::string> stdin_text;
  // The child's working directory; empty means this process's.
  std::string cwd;
  // After this long the child's process group is killed.
  std::chrono::milliseconds time_limit = DefaultTimeLimit();
};

// Return the path of the plug-in binary under test: the environment variable WD_BINARY, which ctest
// sets. Empty when it is not set.
std::string BinaryPath();

// Return the command that starts the plug-in under test: the blank-separated words of
// WD_PLUGIN_COMMAND when it is set (for example "/usr/bin/env WINEPREFIX=/root/.wine
// /usr/lib/wine/wine64 build-windows/wd-cli.exe", to run the Windows build under Wine), else
// BinaryPath() alone. Empty when neither is set.
std::vector<std::string> PluginCommand();

// Whether the plug-in command starts the plug-in under Wine (a word names the wine or wine64 loader).
bool PluginUnderWine();
// A path as the plug-in prints it after joining and normalising it with the system's separator:
// under Wine (the Windows build) "/tmp/x/f.pdf" reads "\tmp\x\f.pdf"; otherwise unchanged.
std::string PluginNativePath(std::string path);
// An absolute Linux path as the plug-in under Wine finds it itself (its working directory): on
// Wine's Z: drive, "/tmp/x" reads "Z:\tmp\x"; otherwise unchanged.
std::string PluginSystemPath(const std::string& path);

// Run the program described by options and wait for it to end.
RunResult RunProcess(const RunOptions& options);

// Run the plug-in binary with args and exactly env (plus PATH), feeding stdin_text to its standard
// input and then closing it.
RunResult Run(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
              const std::string& stdin_text, const std::string& cwd = "");

// As Run, with /dev/null as standard input.
RunResult RunWithoutStdin(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                          const std::string& cwd = "");

}  // namespace wd::testing
