// Arguments, environment, home directory and system name on Windows: the wide forms, as UTF-8.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <shellapi.h>

#include "kit/platform/process.hpp"
#include "kit/platform/utf16_win.hpp"

namespace kit::platform {

// argv is ignored, and the wide command line is split again so that non-ANSI text survives.
std::vector<std::string> Arguments(int, char**) {
  std::vector<std::string> args;
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return args;
  // Index 0, the program name, is skipped as on POSIX.
  for (int i = 1; i < count; ++i) args.push_back(Utf8(wide[i]));
  ::LocalFree(wide);
  return args;
}

std::optional<std::string> EnvironmentValue(std::string_view name) {
  const std::wstring wide_name = Utf16(name);
  // With no buffer, the call returns the size needed, counting the terminating NUL.
  DWORD size = ::GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (size == 0) {
    // Any failure other than not-found reads as a variable set to empty text.
    if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring value(size, L'\0');
  DWORD length = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
  // A success returns the length without the NUL, so "hello" gives size 6 and length 5; a larger
  // return means the value grew between the calls, and the result is emptied.
  value.resize(length < size ? length : 0);
  return Utf8(value);
}

bool SetEnvironmentValue(std::string_view name, std::string_view value) {
  return ::SetEnvironmentVariableW(Utf16(name).c_str(), Utf16(value).c_str()) != 0;
}

std::string UserHomeDirectory(const std::function<std::string(std::string_view)>& get) {
  // Either part alone still counts, so "D:" alone is returned; USERPROFILE is read only when both
  // are empty.
  std::string home = get("HOMEDRIVE") + get("HOMEPATH");
  if (!home.empty()) return home;
  return get("USERPROFILE");
}

const std::string& OperatingSystemName() {
  static const std::string name = "windows";
  return name;
}

bool IsLoopbackAddress(const std::string& text) {
  in_addr v4{};
  if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (::inet_pton(AF_INET6, text.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

}  // namespace kit::platform
