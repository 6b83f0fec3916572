// fake-wendrel: the stateful fake Wendrel service as a program of its own, for the offline
// demonstration and for trying the plug-in by hand.
//
//   fake-wendrel --port-file PATH [--https [--cert-dir DIR]] [--config-dir DIR] [--empty]
//                [--gateways N] [--page-size N] [--loa-file PATH]
//
// It listens on 127.0.0.1 at a free port, writes the port number (digits and a newline) to PATH once
// it accepts connections, and runs until SIGTERM or SIGINT, or until its standard input reaches end
// of file when that input is a pipe, socket or terminal (/dev/null and regular files are not
// watched, so "fake-wendrel ... &" in a script keeps running). With --config-dir it also writes a
// host configuration (config.json) for a logged-in user whose token the service accepts, with the
// service as token endpoint. With --https the certificate is DIR/cert.pem and DIR/key.pem, made
// there when missing (a fresh one in memory without --cert-dir). --empty starts without the three
// demonstration gateways. For benchmarks: --gateways adds N numbered gateways, --page-size sets the
// size of list pages when a request asks for none (1 to 100), and --loa-file serves the bytes of
// PATH as every gateway's LOA.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include "fake_service/fake_service.hpp"
#include "support/host_config.hpp"

namespace {

constexpr char kUsage[] =
    "usage: fake-wendrel --port-file PATH [--https [--cert-dir DIR]] [--config-dir DIR] [--empty]\n"
    "                    [--gateways N] [--page-size N] [--loa-file PATH]\n";

bool WatchStdin() {
  struct stat st;
  if (::fstat(0, &st) != 0) return false;
  return S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || ::isatty(0) == 1;
}

bool WritePortFile(const std::filesystem::path& path, int port) {
  // Written aside and renamed, so that a reader polling for the file never sees half of it.
  const std::filesystem::path temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << port << "\n";
    if (!out) return false;
  }
  std::error_code ec;
  std::filesystem::rename(temporary, path, ec);
  return !ec;
}

// Read a whole decimal number from min to max; nothing for any other text.
std::optional<int> ParseCount(const std::string& text, int min, int max) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max) return std::nullopt;
  return value;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  std::string port_file, cert_dir, config_dir, loa_file;
  bool https = false, empty = false;
  int gateways = 0, page_size = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string& target) {
      if (i + 1 >= argc) return false;
      target = argv[++i];
      return true;
    };
    auto count = [&](int& target, int min, int max) {
      std::string text;
      if (!value(text)) return false;
      const std::optional<int> parsed = ParseCount(text, min, max);
      if (parsed) target = *parsed;
      return parsed.has_value();
    };
    bool ok = true;
    if (arg == "--port-file") {
      ok = value(port_file);
    } else if (arg == "--cert-dir") {
      ok = value(cert_dir);
    } else if (arg == "--config-dir") {
      ok = value(config_dir);
    } else if (arg == "--https") {
      https = true;
    } else if (arg == "--empty") {
      empty = true;
    } else if (arg == "--gateways") {
      ok = count(gateways, 0, 100000);
    } else if (arg == "--page-size") {
      ok = count(page_size, 1, 100);
    } else if (arg == "--loa-file") {
      ok = value(loa_file);
    } else if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else {
      ok = false;
    }
    if (!ok) {
      std::cerr << "fake-wendrel: bad argument " << arg << "\n" << kUsage;
      return 2;
    }
  }
  if (port_file.empty()) {
    std::cerr << "fake-wendrel: --port-file is required\n" << kUsage;
    return 2;
  }

  // Block the stop signals before any thread starts, so that every thread inherits the mask and
  // only the signalfd below sees them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGHUP);
  ::pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  const int signal_fd = ::signalfd(-1, &stop_signals, SFD_CLOEXEC);
  if (signal_fd < 0) {
    std::cerr << "fake-wendrel: signalfd: " << std::strerror(errno) << "\n";
    return 1;
  }

  wd::fake::FakeService fake;
  if (!empty) fake.Wendrel().SeedDemoData();
  fake.Wendrel().AddNumberedGateways(gateways);
  if (page_size > 0) fake.Wendrel().SetPageSize(page_size);
  if (!loa_file.empty()) {
    std::optional<std::string> document = ReadWholeFile(loa_file);
    if (!document) {
      std::cerr << "fake-wendrel: cannot read " << loa_file << "\n";
      return 1;
    }
    fake.Wendrel().SetLoaDocument(std::move(*document));
  }
  if (https && !cert_dir.empty()) {
    auto certificate = wd::fake::LoadOrCreateCertificate(cert_dir);
    if (!certificate) {
      std::cerr << "fake-wendrel: cannot read or make the certificate in " << cert_dir << "\n";
      return 1;
    }
    fake.SetCertificate(*certificate);
  }
  if (!fake.Start(wd::fake::Mode::kStateful, https ? wd::fake::Scheme::kHttps : wd::fake::Scheme::kHttp)) {
    std::cerr << "fake-wendrel: cannot start the listener\n";
    return 1;
  }
  if (!config_dir.empty()) {
    wd::testing::HostLogin login;
    login.iam_endpoint = fake.BaseURL();
    std::error_code ec;
    std::filesystem::create_directories(config_dir, ec);
    std::ofstream out(std::filesystem::path(config_dir) / "config.json", std::ios::trunc);
    out << wd::testing::HostConfigJson(login).dump(2);
    if (!out) {
      std::cerr << "fake-wendrel: cannot write the host configuration in " << config_dir << "\n";
      return 1;
    }
  }
  if (!WritePortFile(port_file, fake.Port())) {
    std::cerr << "fake-wendrel: cannot write " << port_file << "\n";
    return 1;
  }
  std::cout << "fake-wendrel listening on " << fake.BaseURL() << std::endl;

  const bool watch_stdin = WatchStdin();
  for (;;) {
    pollfd fds[2] = {{signal_fd, POLLIN, 0}, {0, POLLIN, 0}};
    const int ready = ::poll(fds, watch_stdin ? 2 : 1, -1);
    if (ready < 0 && errno != EINTR) break;
    if (fds[0].revents != 0) break;
    if (watch_stdin && fds[1].revents != 0) {
      char buffer[4096];
      const ssize_t n = ::read(0, buffer, sizeof buffer);
      if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) break;
    }
  }
  fake.Stop();
  ::close(signal_fd);
  std::cout << "fake-wendrel stopped" << std::endl;
  return 0;
}
