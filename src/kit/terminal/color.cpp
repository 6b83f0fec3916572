// Colour sequences, the colour switch and display widths.
#include "kit/terminal/color.hpp"

#include <re2/re2.h>
#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <atomic>

#include "kit/base/display_text.hpp"
#include "kit/platform/console.hpp"

namespace kit::terminal {
namespace {

// Colour stays off until start-up decides, so that nothing prints escapes by accident.
std::atomic<bool> g_color_on{false};
std::atomic<bool> g_terminal_supports_colors{false};

const RE2& ColorSequence() {
  // Latin-1 so that stray bytes of invalid UTF-8 never stop a match from being found around them.
  static const RE2 re = [] {
    RE2::Options options;
    options.set_encoding(RE2::Options::EncodingLatin1);
    return RE2("\\x1B\\[([0-9]{1,2}(;[0-9]{1,2})?)?[m|K]", options);
  }();
  // RE2 objects are immutable once built; initialisation above runs once.
  return re;
}

struct CodePointRange {
  char32_t first;
  char32_t last;
};

// Generated at configure time from the Unicode data (cmake/east-asian-ambiguous.cmake).
constexpr CodePointRange kAmbiguousWidth[] = {
#include "kit/terminal/east_asian_ambiguous.inc"
};

bool IsAmbiguousWidth(char32_t cp) {
  const auto* end = std::end(kAmbiguousWidth);
  const auto* it = std::upper_bound(std::begin(kAmbiguousWidth), end, cp,
                                    [](char32_t c, const CodePointRange& range) { return c < range.first; });
  return it != std::begin(kAmbiguousWidth) && cp <= (it - 1)->last;
}

}  // namespace

std::string Colorize(std::string_view text, Color color) {
  std::string shown = kit::DisplayText(text);
  if (!ColorOn()) return shown;
  std::string out;
  out.reserve(shown.size() + color.codes.size() + 7);
  out += "\x1b[";
  out += color.codes;
  out += 'm';
  out += shown;
  out += "\x1b[0m";
  return out;
}

std::string DisplayLine(std::string_view text) {
  static const std::array<std::string, 7> kOwnSequences = [] {
    std::array<std::string, 7> sequences;
    const std::array<Color, 7> colors{Color{"0"}, kBold, kYellowBold, kRedBold, kGreenBold, kCyanBold, kMagentaBold};
    for (std::size_t i = 0; i < colors.size(); ++i) sequences[i] = "\x1b[" + std::string(colors[i].codes) + "m";
    return sequences;
  }();
  std::string out;
  out.reserve(text.size());
  std::size_t plain = 0;  // start of the text not yet shown
  for (std::size_t at = text.find('\x1b'); at != std::string_view::npos; at = text.find('\x1b', at + 1)) {
    for (std::string_view own : kOwnSequences) {
      if (text.substr(at, own.size()) != own) continue;
      out += kit::DisplayText(text.substr(plain, at - plain));
      out += own;
      plain = at + own.size();
      at = plain - 1;
      break;
    }
  }
  out += kit::DisplayText(text.substr(plain));
  return out;
}

std::string Decolorize(std::string_view text) {
  std::string out(text);
  RE2::GlobalReplace(&out, ColorSequence(), "");
  return out;
}

std::string HeaderColor(std::string_view text) { return Colorize(text, kBold); }
std::string CommandColor(std::string_view text) { return Colorize(text, kYellowBold); }
std::string FailureColor(std::string_view text) { return Colorize(text, kRedBold); }
std::string SuccessColor(std::string_view text) { return Colorize(text, kGreenBold); }
std::string EntityNameColor(std::string_view text) { return Colorize(text, kCyanBold); }
std::string PromptColor(std::string_view text) { return Colorize(text, kCyanBold); }
std::string TableContentHeaderColor(std::string_view text) { return Colorize(text, kCyanBold); }
std::string WarningColor(std::string_view text) { return Colorize(text, kMagentaBold); }

bool ColorsEnabled(const kit::Environment& env, bool terminal_supports_colors) {
  std::string value = env.Get("NORVCLOUD_COLOR");
  if (value.empty()) value = env.Get("HALVANE_COLOR");
  if (value == "false") return false;
  if (value == "true") return true;
  // The common NO_COLOR convention, beneath the host's own switch: any non-empty value means no colour.
  if (!env.Get("NO_COLOR").empty()) return false;
  return terminal_supports_colors;
}

void InitColorSupport(const kit::Environment& env, bool stdout_is_tty) {
  g_terminal_supports_colors = stdout_is_tty;
  g_color_on = ColorsEnabled(env, stdout_is_tty);
}

bool ColorOn() { return g_color_on.load(); }
bool TerminalSupportsColors() { return g_terminal_supports_colors.load(); }

ScopedColor::ScopedColor(bool on) : saved_(g_color_on.exchange(on)) {}
ScopedColor::~ScopedColor() { g_color_on = saved_; }

bool AmbiguousCharactersAreWide(unsigned code_page) {
  switch (code_page) {
    case 932:    // Japanese (Shift JIS)
    case 936:    // Simplified Chinese (GBK)
    case 949:    // Korean
    case 950:    // Traditional Chinese (Big5)
    case 51932:  // Japanese (EUC-JP)
      return true;
    default:
      return false;
  }
}

std::size_t DisplayWidth(std::string_view text) {
  static const bool ambiguous_wide = AmbiguousCharactersAreWide(kit::platform::ConsoleOutputCodePage());
  return DisplayWidth(text, ambiguous_wide);
}

std::size_t DisplayWidth(std::string_view text, bool ambiguous_wide) {
  const std::string plain = Decolorize(text);
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(plain.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(plain.size());
  std::size_t width = 0;
  while (left > 0) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    if (n <= 0) {
      ++width;  // a byte that starts no valid sequence
      ++p;
      --left;
      continue;
    }
    if (cp != '\n' && kit::IsEscapedForDisplay(static_cast<char32_t>(cp))) {
      width += 6;  // shown as \uXXXX
    } else if (int w = utf8proc_charwidth(cp); w > 0) {
      // Ambiguous combining marks keep their zero.
      if (w == 1 && ambiguous_wide && IsAmbiguousWidth(static_cast<char32_t>(cp))) w = 2;
      width += static_cast<std::size_t>(w);
    }
    p += n;
    left -= n;
  }
  return width;
}

}  // namespace kit::terminal
