// Helpers shared by the command actions.
#include "cli/helpers.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>

#include "cli/usage_errors.hpp"
#include "kit/base/display_text.hpp"
#include "kit/i18n/i18n.hpp"
#include "kit/rest/transport.hpp"
#include "kit/terminal/color.hpp"
#include "kit/trace/printer.hpp"
#include "kit/trace/sanitize.hpp"

namespace wd::cli {
namespace {

using kit::i18n::T;
using kit::plugin::PluginContext;
using kit::terminal::UI;

// Builds the invalid-usage error for an absent required flag. `shown` is what the message names,
// which need not be the flag's own name, as GetDirPath shows.
kit::Error MissingFlag(std::string_view shown) {
  return NewInvalidUsageError(T("Flag {{.Flags}} is required.", {{"Flags", FlagListText({std::string(shown)})}}));
}

// A flag given with an empty value counts as set, so this returns "" rather than the error.
kit::Result<std::string> ReadText(const Context& c, std::string_view flag, std::string_view shown) {
  if (!c.IsSet(flag)) return MissingFlag(shown);
  return c.String(flag);
}

// A set flag whose value ParseInteger rejects reads as 0 rather than failing; "0x10" reads as 16
// and "010" as 8.
kit::Result<int64_t> ReadInteger(const Context& c, std::string_view flag) {
  if (!c.IsSet(flag)) return MissingFlag(flag);
  return ParseInteger(c.String(flag)).value_or(0);
}

// Follows Context::Bool, so only the spellings it accepts read as true.
kit::Result<bool> ReadBool(const Context& c, std::string_view flag) {
  if (!c.IsSet(flag)) return MissingFlag(flag);
  return c.Bool(flag);
}

// Returns the digit's value, or -1 for a non-hexadecimal character; callers also compare the
// result with their base.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

kit::Result<std::string> GetName(const Context& c, UI&, PluginContext&) { return ReadText(c, "name", "name"); }
kit::Result<std::string> GetType(const Context& c, UI&, PluginContext&) { return ReadText(c, "type", "type"); }
kit::Result<std::string> GetNetworkID(const Context& c, UI&, PluginContext&) {
  return ReadText(c, "network-id", "network-id");
}
kit::Result<std::string> GetStatus(const Context& c, UI&, PluginContext&) {
  return ReadText(c, "status", "status");
}
// Reads the "file" flag but names it "output directory" when it is missing.
kit::Result<std::string> GetDirPath(const Context& c, UI&, PluginContext&) {
  return ReadText(c, "file", "output directory");
}
kit::Result<std::string> GetInputDirPath(const Context& c, UI&, PluginContext&) {
  // The flag is the single-letter "i"; the message says "Input directory".
  return ReadText(c, "i", "Input directory");
}
kit::Result<int64_t> GetBgpAsn(const Context& c, UI&, PluginContext&) { return ReadInteger(c, "bgp-asn"); }
kit::Result<int64_t> GetSpeedMbps(const Context& c, UI&, PluginContext&) { return ReadInteger(c, "speed-mbps"); }
kit::Result<std::string> GetCrossConnectRouter(const Context& c, UI&, PluginContext&) {
  return ReadText(c, "cross-connect-router", "cross-connect-router");
}
kit::Result<std::string> GetLocationName(const Context& c, UI&, PluginContext&) {
  return ReadText(c, "location-name", "location-name");
}
kit::Result<std::string> GetBgpBaseCidr(const Context& c, UI&, PluginContext&) {
  return ReadText(c, "bgp-base-cidr", "bgp-base-cidr");
}
kit::Result<std::string> GetBgpNorvCidr(const Context& c, UI&, PluginContext&) {
  return ReadText(c, "bgp-norv-cidr", "bgp-norv-cidr");
}
kit::Result<std::string> GetBgpCerCidr(const Context& c, UI&, PluginContext&) {
  return ReadText(c, "bgp-cer-cidr", "bgp-cer-cidr");
}
kit::Result<std::string> GetResourceGroupID(const Context& c, UI&, PluginContext&) {
  return ReadText(c, "resource-group-id", "resource-group-id");
}
kit::Result<std::string> GetCarrierName(const Context& c, UI&, PluginContext&) {
  return ReadText(c, "carrier-name", "carrier-name");
}
kit::Result<std::string> GetCustomerName(const Context& c, UI&, PluginContext&) {
  return ReadText(c, "customer-name", "customer-name");
}
kit::Result<std::string> GetProvider(const Context& c, UI&, PluginContext&) {
  return ReadText(c, "provider", "provider");
}
// The same "global" flag can be read as a boolean here or as raw text by GetGlobalValue.
kit::Result<bool> GetGlobal(const Context& c, UI&, PluginContext&) { return ReadBool(c, "global"); }
kit::Result<std::string> GetGlobalValue(const Context& c, UI&, PluginContext&) {
  return ReadText(c, "global", "global");
}
kit::Result<bool> GetMetered(const Context& c, UI&, PluginContext&) { return ReadBool(c, "metered"); }
kit::Result<std::string> GetLoaRejectReason(const Context& c, UI&, PluginContext&) {
  return ReadText(c, "loa-reject-reason", "loa-reject-reason");
}
kit::Result<std::string> GetGatewayOperationalStatus(const Context& c, UI&, PluginContext&) {
  return ReadText(c, "operational-status", "operational-status");
}

// Accepts an optional sign, then a "0x"/"0X" prefix for hexadecimal or a leading zero for octal.
// Returns nullopt on an empty digit run, a digit outside the base, or a value outside int64_t.
std::optional<int64_t> ParseInteger(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  } else if (text.size() >= 2 && text[0] == '0') {
    base = 8;
    text.remove_prefix(1);
  }
  // "", "+" and "0x" end here with no digits.
  if (text.empty()) return std::nullopt;
  // The magnitude may reach 2^63 for the most negative value.
  const uint64_t limit = negative ? uint64_t{1} << 63 : static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  uint64_t magnitude = 0;
  for (char ch : text) {
    const int digit = HexDigit(ch);
    if (digit < 0 || digit >= base) return std::nullopt;
    // The limit is checked before multiplying. With base 10 and limit INT64_MAX, magnitude
    // 922337203685477580 can take digit 7, since (limit-7)/10 equals it, but not digit 8, since
    // (limit-8)/10 is one less.
    if (magnitude > (limit - static_cast<uint64_t>(digit)) / static_cast<uint64_t>(base)) return std::nullopt;
    magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
  }
  // 2^63 cannot be negated inside int64_t, so the minimum is returned directly.
  if (negative) return magnitude == (uint64_t{1} << 63) ? std::numeric_limits<int64_t>::min()
                                                          : -static_cast<int64_t>(magnitude);
  return static_cast<int64_t>(magnitude);
}

// Not required: an unset output flag yields "".
std::string GetOutputFormat(const Context& c, UI&, PluginContext&) { return c.String("output"); }

// Flushes after writing so a failed write shows in the stream state. The failure is only traced,
// not returned.
void WriteJSON(std::string_view encoded, UI& ui) {
  std::ostream& out = ui.Writer();
  out.write(encoded.data(), static_cast<std::streamsize>(encoded.size()));
  out.flush();
  if (!out) kit::trace::Logger().Print(std::string("Unable to write JSON response:\n") + "write failed");
}

// On an encoding failure the sanitised message is traced, and an empty text is still written and
// flushed.
void WriteJSON(const std::function<kit::Result<std::string>()>& encode, UI& ui) {
  auto encoded = encode();
  if (!encoded.ok()) {
    kit::trace::Logger().Print(kit::trace::Sanitize("Unable to unmarshal JSON response:\n" + encoded.error().Text()));
    WriteJSON(std::string_view(), ui);
    return;
  }
  WriteJSON(std::string_view(*encoded), ui);
}

namespace {

// An instant as whole seconds and the nanoseconds after them. Every four-digit year fits, which
// kit::TimePoint (nanoseconds, about 292 years either side of 1970) cannot promise.
struct UtcStamp {
  std::chrono::sys_seconds seconds;
  // Fraction of the second scaled to nanoseconds, from 0 to 999999999.
  int64_t nanos = 0;
};

// Parse "YYYY-MM-DDTHH:MM:SS[.f{1,9}]Z" into an instant; the error names what is wrong.
kit::Result<UtcStamp> ParseUtcStamp(std::string_view s) {
  const auto fail = [&](std::string_view why) {
    return kit::Errorf("parsing time \"" + std::string(s) + "\": " + std::string(why));
  };
  // Reads exactly n decimal digits at `at`. It returns false past the end or on a non-digit, so
  // the chain below stops at the first mismatch.
  const auto digits = [&](size_t at, size_t n, int& out) {
    if (at + n > s.size()) return false;
    out = 0;
    for (size_t i = at; i < at + n; ++i) {
      if (s[i] < '0' || s[i] > '9') return false;
      out = out * 10 + (s[i] - '0');
    }
    return true;
  };
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // Each separator's position is checked against the size before it is read, so short input fails
  // without reading out of range.
  const bool shape = digits(0, 4, year) && s.size() > 4 && s[4] == '-' && digits(5, 2, month) && s.size() > 7 &&
                     s[7] == '-' && digits(8, 2, day) && s.size() > 10 && s[10] == 'T' && digits(11, 2, hour) &&
                     s.size() > 13 && s[13] == ':' && digits(14, 2, minute) && s.size() > 16 && s[16] == ':' &&
                     digits(17, 2, second);
  if (!shape) return fail("not of the form YYYY-MM-DDTHH:MM:SS[.fraction]Z");
  size_t pos = 19;
  int64_t nanos = 0;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    size_t count = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      // More than nine fraction digits fail rather than being rounded.
      if (++count > 9) return fail("fraction longer than nine digits");
      nanos = nanos * 10 + (s[pos] - '0');
      ++pos;
    }
    if (count == 0) return fail("empty fraction");
    // Scales up to nanoseconds: ".5" has count 1 and becomes 500000000.
    for (; count < 9; ++count) nanos *= 10;
  }
  // Exactly one "Z" must follow, with nothing after it.
  if (pos + 1 != s.size() || s[pos] != 'Z') return fail("extra text or missing Z");
  using namespace std::chrono;
  const year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                            std::chrono::day(static_cast<unsigned>(day))};
  // The month is checked first so an invalid month is not reported as a bad day. date.ok() then
  // rejects a day past the month's end, such as the 29th of February outside a leap year.
  if (!date.month().ok()) return fail("month out of range");
  if (!date.ok()) return fail("day out of range");
  if (hour > 23) return fail("hour out of range");
  if (minute > 59) return fail("minute out of range");
  // A leap second of 60 is rejected.
  if (second > 59) return fail("second out of range");
  return UtcStamp{sys_days(date) + hours(hour) + minutes(minute) + seconds(second), nanos};
}

// Return the time point nearest to the instant that kit::TimePoint can hold.
kit::TimePoint NearestTimePoint(std::chrono::sys_seconds at) {
  using std::chrono::seconds;
  using Duration = kit::TimePoint::duration;
  // Rounding inward keeps both bounds inside the nanosecond range, so the cast below cannot
  // overflow.
  constexpr seconds kEarliest = std::chrono::ceil<seconds>(Duration::min());
  constexpr seconds kLatest = std::chrono::floor<seconds>(Duration::max());
  const seconds since_epoch = std::clamp(at.time_since_epoch(), kEarliest, kLatest);
  return kit::TimePoint(std::chrono::duration_cast<Duration>(since_epoch));
}

}  // namespace

std::string HumanizeDate(std::string_view text, const kit::Clock& clock) {
  // Only this exact text is the empty sentinel and shows as "-". The same instant written without
  // milliseconds is formatted like any other.
  if (text == "1970-01-01T00:00:00.000Z") return "-";
  auto instant = ParseUtcStamp(text);
  // Unparsable text is traced and returned as it came.
  if (!instant.ok()) {
    kit::trace::Logger().Print(kit::trace::Sanitize("returning as usual " + instant.error().Text() + "\n"));
    return std::string(text);
  }
  using namespace std::chrono;
  // Instants beyond the clock's range take the zone's offset at the nearest one it can hold.
  const seconds offset = clock.UtcOffset(NearestTimePoint(instant->seconds));
  // Shifting by the offset and then splitting by day yields the local date and time of day.
  const sys_seconds local = instant->seconds + offset;
  const auto day_start = floor<days>(local);
  const year_month_day date{day_start};
  const hh_mm_ss<seconds> time{local - day_start};
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  std::string out = buffer;
  // Milliseconds are truncated: 999999 nanoseconds give 0, and no fraction is printed.
  const int64_t millis = instant->nanos / 1000000;
  if (millis > 0) {
    std::snprintf(buffer, sizeof buffer, ".%03d", static_cast<int>(millis));
    std::string fraction = buffer;
    while (fraction.back() == '0') fraction.pop_back();
    out += fraction;
  }
  // The offset is printed as sign, hours and minutes: -19800 seconds gives "-05:30", and any
  // leftover seconds are dropped.
  const auto total = offset.count();
  const auto magnitude = total < 0 ? -total : total;
  std::snprintf(buffer, sizeof buffer, "%c%02d:%02d", total < 0 ? '-' : '+', static_cast<int>(magnitude / 3600),
                static_cast<int>(magnitude % 3600 / 60));
  return out + buffer;
}

namespace {

// Check every "%" of the text is followed by two hexadecimal digits.
bool ValidEscapes(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') continue;
    // A "%" with fewer than two characters after it fails, so "%4" at the end is rejected.
    if (i + 2 >= s.size()) return false;
    if (HexDigit(s[i + 1]) < 0 || HexDigit(s[i + 2]) < 0) return false;
    i += 2;
  }
  return true;
}

// Decode a query key or value: "+" is a blank, "%XX" a byte. nullopt on a broken escape.
std::optional<std::string> QueryUnescape(std::string_view s) {
  // "a%20b+c" decodes to "a b c". An escape may produce any byte, including ones that are not
  // valid UTF-8.
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%') {
      if (i + 2 >= s.size() || HexDigit(s[i + 1]) < 0 || HexDigit(s[i + 2]) < 0) return std::nullopt;
      out += static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

bool IsAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Allows letters, digits, the listed punctuation, "%" and "@", then requires every "%" to start a
// full escape.
bool ValidUserinfo(std::string_view s) {
  for (char c : s) {
    if (IsAlnum(c) || std::string_view("-._:~!$&'()*+,;=%@").find(c) != std::string_view::npos) continue;
    return false;
  }
  return ValidEscapes(s);
}

// A bracketed host keeps its brackets and takes any text after "]" as the port. Otherwise the last
// colon starts the port, so "h:8080" splits into "h" and ":8080".
bool ValidHost(std::string_view host) {
  std::string_view port;
  if (!host.empty() && host[0] == '[') {
    const size_t close = host.find(']');
    if (close == std::string_view::npos) return false;
    port = host.substr(close + 1);
    host = host.substr(0, close + 1);
  } else if (const size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    port = host.substr(colon);
    host = host.substr(0, colon);
  }
  // The port must be a colon followed by digits only; an empty digit run, as in "h:", passes.
  if (!port.empty()) {
    if (port[0] != ':') return false;
    for (char c : port.substr(1)) {
      if (c < '0' || c > '9') return false;
    }
  }
  for (char c : host) {
    // Bytes of 0x80 and above pass, so UTF-8 host names are accepted byte by byte.
    if (static_cast<unsigned char>(c) >= 0x80 || IsAlnum(c)) continue;
    if (std::string_view("-_.~!$&'()*+,;=:[]<>\"%").find(c) == std::string_view::npos) return false;
  }
  return ValidEscapes(host);
}

// Split a URL reference and return its raw query, or nullopt when it is not a valid URL.
std::optional<std::string_view> RawQuery(std::string_view url) {
  // Control characters and DEL anywhere make the whole reference invalid.
  for (char c : url) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
  }
  std::string_view rest = url;
  if (const size_t hash = rest.find('#'); hash != std::string_view::npos) {
    if (!ValidEscapes(rest.substr(hash + 1))) return std::nullopt;
    rest = rest.substr(0, hash);
  }
  bool has_scheme = false;
  // A scheme is a letter-led run of letters, digits, "+", "-" or "." ending in ":". A digit or
  // "+", "-", "." in first place, or any other character, stops the scan with no scheme.
  for (size_t i = 0; i < rest.size(); ++i) {
    const char c = rest[i];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) continue;
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
      if (i == 0) break;
      continue;
    }
    if (c == ':') {
      if (i == 0) return std::nullopt;  // missing protocol scheme
      has_scheme = true;
      rest = rest.substr(i + 1);
    }
    break;
  }
  std::string_view query;
  if (const size_t q = rest.find('?'); q != std::string_view::npos) {
    query = rest.substr(q + 1);
    rest = rest.substr(0, q);
  }
  // With a scheme and no leading "/", the rest is opaque and only the query is returned, without
  // further checks.
  if (has_scheme && !rest.starts_with("/")) return query;  // opaque form such as "mailto:x?start=1"
  if (!has_scheme) {
    const size_t colon = rest.find(':');
    // Without a scheme, a colon before the first slash, or with no slash at all, fails; "1a:b"
    // fails here.
    if (colon != std::string_view::npos && colon < rest.find('/')) return std::nullopt;
  }
  // An authority runs from "//" to the next "/". The last "@" separates the user info, which is
  // checked apart from the host.
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
      if (!ValidUserinfo(authority.substr(0, at))) return std::nullopt;
      authority = authority.substr(at + 1);
    }
    if (!ValidHost(authority)) return std::nullopt;
  }
  // The remaining path must have well-formed escapes; the query itself is not checked here.
  if (!ValidEscapes(rest)) return std::nullopt;
  return query;
}

}  // namespace

// Returns the decoded value of the first "start" parameter in the link's query. It returns "" when
// there is no link, the link is not a valid URL or no such parameter exists. For
// "/v1/x?limit=10&start=ab%3D" it returns "ab=".
std::string GetNext(const std::optional<std::string>& href) {
  if (!href) return "";
  const auto query = RawQuery(*href);
  if (!query) return "";
  std::string_view rest = *query;
  while (!rest.empty()) {
    const size_t amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    // A pair with a semicolon, or with a broken escape, is skipped.
    if (pair.empty() || pair.find(';') != std::string_view::npos) continue;
    const size_t eq = pair.find('=');
    const auto key = QueryUnescape(pair.substr(0, eq));
    const auto value = QueryUnescape(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
    if (!key || !value) continue;
    // The first decodable "start" wins; a bare "start" with no "=" yields "".
    if (*key == "start") return *value;
  }
  return "";
}

namespace {

// Chooses whether the message is shown as it is or passed whole through DisplayText.
enum class Shown { kAsLine, kEscapedWhole };

// Trace the message, then say "FAILED" and the message. The message may carry what a service or a
// file said, an echoed credential among it: the sanitiser sees it before anything is written.
kit::Error Fail(std::string_view message, Shown shown, UI& ui) {
  // Sanitised once, so the trace and the screen show the same text.
  const std::string clean = kit::trace::Sanitize(message);
  kit::trace::Logger().Println({T("Failing with error: "), clean});
  ui.Say(kit::terminal::FailureColor(T("FAILED")));
  ui.Say((shown == Shown::kEscapedWhole ? kit::DisplayText(clean) : clean) + "\n");
  // The exit marker carries status 1 and no text, so the run ends with that status without
  // printing the message again.
  return NewExitMarker(1, "");
}

}  // namespace

// Shows the message as a plain line.
kit::Error FailWithError(std::string_view message, UI& ui) { return Fail(message, Shown::kAsLine, ui); }

kit::Error FailGotError(const kit::Error& error, UI& ui) {
  // A deadline text or a transport failure of kind kTimeout both count as a timeout. Either one
  // gets the fixed connection message instead of the error's own text.
  bool timed_out = error.Text() == "context deadline exceeded";
  if (const auto* transport = error.As<kit::rest::TransportError>()) {
    timed_out = timed_out || transport->failure() == kit::rest::TransportFailure::kTimeout;
  }
  if (timed_out) return FailWithError(T("Timed out trying to connect to Norv Cloud WD services."), ui);
  // Other errors show their text, sanitised and passed whole through DisplayText.
  return Fail(error.Text(), Shown::kEscapedWhole, ui);
}

}  // namespace wd::cli
