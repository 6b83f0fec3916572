// Standard streams and console echo on Windows. The program writes UTF-8; a console is written in
// UTF-16 through WriteConsoleW (so no console code page garbles it), a pipe or file gets the bytes.
#include <io.h>
#include <windows.h>

#include <atomic>
#include <iostream>
#include <streambuf>
#include <string>

#include "kit/platform/console.hpp"
#include "kit/platform/utf16_win.hpp"

namespace kit::platform {
namespace {

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
// Defined only when the Windows headers in use lack this console mode flag, so ConsoleBuffer can
// still ask the console to process colour sequences.
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

// A handle counts as a console only when GetConsoleMode succeeds on it, which is false for pipes,
// files, a null handle and INVALID_HANDLE_VALUE.
bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

// Length of the longest prefix of text that ends on a whole UTF-8 sequence.
std::size_t CompletePrefix(std::string_view text) {
  std::size_t end = text.size();
  // Counts trailing continuation bytes (10xxxxxx), at most four; for text ending in 0xE6 0x8E back
  // is 1, the lead 0xE6 needs 3 bytes, 2 < 3, so the result is size - 2 and those two bytes wait
  // for the next flush.
  std::size_t back = 0;
  while (back < 4 && back < end && (static_cast<unsigned char>(text[end - 1 - back]) & 0xC0) == 0x80) ++back;
  // Only continuation bytes, or empty text: there is no lead byte to judge, so the whole text is
  // returned.
  if (back == end) return end;
  const auto lead = static_cast<unsigned char>(text[end - 1 - back]);
  // A byte below 0xC0 (ASCII or a stray continuation byte) is complete by itself.
  std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return back + 1 < need ? end - 1 - back : end;
}

// Remove the control sequences (ESC [ parameters intermediates final) from text; an unfinished
// sequence at the end is left in rest.
std::string WithoutSequences(std::string_view text, std::string& rest) {
  std::string out;
  std::size_t i = 0;
  // Any byte but ESC is copied; ESC followed by anything but '[' is dropped with that one byte; a
  // CSI skips the bytes 0x20 to 0x3F and then its final byte, so ESC [ 3 1 m vanishes whole.
  while (i < text.size()) {
    if (text[i] != '\x1b') {
      out += text[i++];
      continue;
    }
    std::size_t j = i + 1;
    // A lone ESC at the end may start a sequence that the next write completes, so it is carried
    // over instead of dropped.
    if (j >= text.size()) {
      rest.assign(text.substr(i));
      return out;
    }
    if (text[j] != '[') {
      i = j + 1;
      continue;
    }
    ++j;
    while (j < text.size() && static_cast<unsigned char>(text[j]) >= 0x20 &&
           static_cast<unsigned char>(text[j]) <= 0x3F) {
      ++j;
    }
    if (j >= text.size()) {
      rest.assign(text.substr(i));
      return out;
    }
    i = j + 1;
  }
  return out;
}

// The stream buffer behind std::cout and std::cerr.
class ConsoleBuffer : public std::streambuf {
 public:
  explicit ConsoleBuffer(DWORD which) : handle_(::GetStdHandle(which)) {
    console_ = IsConsole(handle_);
    if (console_) {
      DWORD mode = 0;
      ::GetConsoleMode(handle_, &mode);
      // True when the console already processes VT sequences or accepts the switch; when false,
      // Flush strips the sequences instead.
      colour_ = (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
                ::SetConsoleMode(handle_, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    }
  }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    pending_ += traits_type::to_char_type(c);
    // Output is only buffered until 16384 bytes or a sync; a failed flush reports eof as the
    // streambuf contract expects.
    if (pending_.size() >= kFlushAt && !Flush()) return traits_type::eof();
    return c;
  }

  std::streamsize xsputn(const char* s, std::streamsize n) override {
    pending_.append(s, static_cast<std::size_t>(n));
    // Returning 0 tells the ostream that nothing was written, which sets its badbit.
    if (pending_.size() >= kFlushAt && !Flush()) return 0;
    return n;
  }

  int sync() override { return Flush() ? 0 : -1; }

 private:
  static constexpr std::size_t kFlushAt = 16384;

  bool Flush() {
    if (pending_.empty()) return true;
    // Pipes and files get the UTF-8 bytes unchanged; WriteFile may take fewer bytes than asked, so
    // the loop goes on from what it took.
    if (!console_) {
      std::string_view left = pending_;
      while (!left.empty()) {
        DWORD written = 0;
        if (!::WriteFile(handle_, left.data(), static_cast<DWORD>(left.size()), &written, nullptr)) {
          // The unwritten bytes are discarded, not retried on the next flush.
          pending_.clear();
          return false;
        }
        left.remove_prefix(written);
      }
      pending_.clear();
      return true;
    }
    std::string rest;
    std::string text = colour_ ? pending_ : WithoutSequences(pending_, rest);
    const std::size_t whole = CompletePrefix(text);
    // An incomplete UTF-8 tail goes in front of any unfinished escape sequence, keeping their
    // order, and both stay in pending_ for the next flush.
    rest.insert(0, text.substr(whole));
    text.resize(whole);
    const std::wstring wide = Utf16(text);
    std::wstring_view left = wide;
    bool ok = true;
    while (!left.empty()) {
      DWORD written = 0;
      // A zero count is treated as failure too, since the loop would otherwise never end.
      if (!::WriteConsoleW(handle_, left.data(), static_cast<DWORD>(left.size()), &written, nullptr) ||
          written == 0) {
        ok = false;
        break;
      }
      left.remove_prefix(written);
    }
    // After a failure even the held-back tail is dropped.
    pending_ = ok ? rest : std::string();
    return ok;
  }

  HANDLE handle_;
  bool console_ = false;
  bool colour_ = false;
  std::string pending_;
};

// The console control handler runs on a thread of its own, so the handle and mode it restores are
// atomics, set before the handler is registered.
std::atomic<HANDLE> g_echo_handle{nullptr};
std::atomic<DWORD> g_echo_mode{0};

BOOL WINAPI RestoreAndExit(DWORD) {
  HANDLE handle = g_echo_handle.load();
  if (handle != nullptr) ::SetConsoleMode(handle, g_echo_mode.load());
  ::ExitProcess(2);
  return TRUE;
}

HANDLE HandleOf(int fd) {
  intptr_t handle = ::_get_osfhandle(fd);
  // _get_osfhandle gives -1 for a descriptor with no handle; it becomes INVALID_HANDLE_VALUE so
  // IsConsole rejects it.
  return handle == -1 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(handle);
}

}  // namespace

void PrepareStandardStreams() {
  // The static initialiser runs once, so later calls change nothing; the buffers are static so
  // they outlive every use of std::cout and std::cerr.
  static bool prepared = [] {
    static ConsoleBuffer out(STD_OUTPUT_HANDLE);
    static ConsoleBuffer err(STD_ERROR_HANDLE);
    // Whatever the old buffers still hold is written out through them before the switch.
    std::cout.flush();
    std::cerr.flush();
    std::cout.rdbuf(&out);
    std::cerr.rdbuf(&err);
    return true;
  }();
  (void)prepared;
}

unsigned ConsoleOutputCodePage() { return ::GetConsoleOutputCP(); }

bool IsTerminal(int fd) { return IsConsole(HandleOf(fd)); }

bool WithEchoOff(int fd, const std::function<void()>& read) {
  HANDLE handle = HandleOf(fd);
  DWORD saved = 0;
  if (!IsConsole(handle) || !::GetConsoleMode(handle, &saved)) return false;
  // Stored before the handler is registered, so an interrupt at any point finds the mode to put
  // back.
  g_echo_mode = saved;
  g_echo_handle = handle;
  ::SetConsoleCtrlHandler(RestoreAndExit, TRUE);
  // Echo goes off, but line input stays on so the read ends at Enter, and processed input stays on
  // so Ctrl+C reaches RestoreAndExit.
  const DWORD quiet = (saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT;
  if (!::SetConsoleMode(handle, quiet)) {
    ::SetConsoleCtrlHandler(RestoreAndExit, FALSE);
    // Cleared so no stale handle is left for a later call.
    g_echo_handle = nullptr;
    return false;
  }
  read();
  ::SetConsoleMode(handle, saved);
  ::SetConsoleCtrlHandler(RestoreAndExit, FALSE);
  g_echo_handle = nullptr;
  return true;
}

}  // namespace kit::platform
