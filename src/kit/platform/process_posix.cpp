// Arguments, environment, home directory and system name on POSIX systems.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>

#include "kit/platform/process.hpp"

namespace kit::platform {

std::vector<std::string> Arguments(int argc, char** argv) {
  // argc 0 would make the range run backwards, so nothing is returned; otherwise argv[0] is
  // skipped, and argc 3 gives two arguments.
  if (argc < 1) return {};
  return std::vector<std::string>(argv + 1, argv + argc);
}

std::optional<std::string> EnvironmentValue(std::string_view name) {
  // getenv needs a NUL-terminated name, and a string_view need not end in one.
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool SetEnvironmentValue(std::string_view name, std::string_view value) {
  return ::setenv(std::string(name).c_str(), std::string(value).c_str(), 1) == 0;
}

std::string UserHomeDirectory(const std::function<std::string(std::string_view)>& get) {
  // Unset and empty HOME both arrive as empty text, and both fall through to the account entry.
  std::string home = get("HOME");
  if (!home.empty()) return home;
  // Without HOME (some service managers start processes that way) the account's entry still knows it.
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system sets no limit, and 16384 bytes is used then.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r may return 0 yet leave found null when the effective user has no entry.
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr) {
    return found->pw_dir;
  }
  return {};
}

const std::string& OperatingSystemName() {
  static const std::string name = [] {
    utsname info{};
    std::string text = ::uname(&info) == 0 ? info.sysname : "linux";
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  }();
  return name;
}

bool IsLoopbackAddress(const std::string& text) {
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

}  // namespace kit::platform
