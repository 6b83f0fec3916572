// Reading and writing the service's date-time texts.
#include "api/datetime.hpp"

#include <cstdio>

namespace wd::api {
namespace {

constexpr int64_t kSecondsPerDay = 86400;

// Rounds the quotient toward negative infinity, where C++ `/` truncates toward zero: it subtracts
// one when the remainder is nonzero and the signs differ. For example, FloorDiv(-1, 86400) is -1,
// so the second before the epoch falls on the previous day.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Counts years from March, so January and February belong to the previous year and a leap day is
  // the last day of its year. For example, 2020-02-29 is worked as year 2019.
  y -= m <= 2;
  // An era is 400 years of 146097 days, and yoe is the year within it, in 0..399.
  const int64_t era = FloorDiv(y, 400);
  const int64_t yoe = y - era * 400;
  // Finds the day of the year counted from March 1. (153*mp+2)/5 is the number of days before
  // month index mp, so March (mp 0) gives 0 and February (mp 11) gives 337.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // The constant makes 1970-01-01 come out as 0. That date is worked as year 1969: era 4 and doe
  // 135080 give 584388 + 135080 = 719468.
  return era * 146097 + doe - 719468;
}

struct Civil {
  int64_t year;
  int month;
  int day;
};

// Reverses DaysFromCivil: it moves to a March-based day count, splits it into 400-year eras, and
// then recovers the year of the era, the day of the year and the month.
Civil CivilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = FloorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  // The three subtractions take out the leap days, so every day of a 146097-day era maps to a year
  // in 0..399.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // Adds back the year taken away for January and February, because those months were counted in
  // the year that began the March before.
  return {yoe + era * 400 + (month <= 2), month, day};
}

bool IsLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysIn(int month, int64_t year) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be in 1..12 to index the table, and Parse checks the month range before calling
  // this.
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// A cursor over the text being parsed; every reader returns false when the text does not fit.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  bool AtEnd() const { return pos_ == text_.size(); }
  bool Peek(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
  bool DigitAt(size_t offset) const {
    return pos_ + offset < text_.size() && text_[pos_ + offset] >= '0' && text_[pos_ + offset] <= '9';
  }
  bool Literal(char c) {
    if (!Peek(c)) return false;
    ++pos_;
    return true;
  }
  // Exactly `count` digits.
  bool Fixed(int count, int64_t& out) {
    out = 0;
    for (int i = 0; i < count; ++i) {
      if (!DigitAt(0)) return false;
      // Consumes each digit as it reads it. On a failure pos_ stays after the digits already read,
      // and every caller gives up the parse when false comes back.
      out = out * 10 + (text_[pos_++] - '0');
    }
    return true;
  }
  // One or two digits, as hours are read.
  bool Loose(int64_t& out) {
    if (!DigitAt(0)) return false;
    // Greedy: it takes two digits whenever two are there, so "123:" reads 12 and the following
    // Literal(':') fails on the '3'.
    return DigitAt(1) ? Fixed(2, out) : Fixed(1, out);
  }
  // A fraction after "." or ",": any number of digits, kept to nanoseconds (extra digits are cut).
  void Fraction(int32_t& nanos) {
    nanos = 0;
    // Needs a digit after the separator, and otherwise consumes nothing. In "30.Z" the '.' is left
    // in place, so the zone step and AtEnd reject the text.
    if (!(Peek('.') || Peek(',')) || !DigitAt(1)) return;
    ++pos_;
    int digits = 0;
    while (DigitAt(0)) {
      if (digits < 9) {
        nanos = nanos * 10 + (text_[pos_] - '0');
        ++digits;
      }
      ++pos_;
    }
    // Scales the digits that were read up to nanoseconds. For ".9", digits is 1 and nanos is 9,
    // and eight multiplications by 10 give 900000000.
    for (; digits < 9; ++digits) nanos *= 10;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

kit::Error ParseError(std::string_view text, std::string_view reason) {
  return kit::Errorf("parsing time \"" + std::string(text) + "\": " + std::string(reason));
}

void AppendPadded(std::string& out, int64_t value, int width) {
  char buffer[32];
  // Pads with zeros up to `width` but never cuts a wider value, so 12345 at width 4 prints all
  // five digits.
  std::snprintf(buffer, sizeof buffer, "%0*lld", width, static_cast<long long>(value));
  out += buffer;
}

}  // namespace

DateTime DateTime::FromUnix(int64_t seconds, int64_t nanos, int32_t offset_seconds) {
  DateTime t;
  // Carries whole seconds out of `nanos` by floor division. For example, nanos -1 gives seconds -
  // 1 and nanos 999999999.
  t.seconds_ = seconds + FloorDiv(nanos, 1000000000);
  t.nanos_ = static_cast<int32_t>(nanos - FloorDiv(nanos, 1000000000) * 1000000000);
  t.offset_ = offset_seconds;
  return t;
}

kit::Result<DateTime> DateTime::Parse(std::string_view text) {
  // Empty text gives the epoch, not the default unset value.
  if (text.empty()) return FromUnix(0);
  Scanner s(text);
  int64_t year, month, day, hour, minute, second;
  // Every field has a fixed width except the hour. The && chain stops at the first reader that
  // fails, and every such failure reports the same layout error.
  if (!(s.Fixed(4, year) && s.Literal('-') && s.Fixed(2, month) && s.Literal('-') && s.Fixed(2, day) &&
        s.Literal('T') && s.Loose(hour) && s.Literal(':') && s.Fixed(2, minute) && s.Literal(':') &&
        s.Fixed(2, second))) {
    return ParseError(text, "not a date and time of the form 2006-01-02T15:04:05");
  }
  int32_t nanos = 0;
  s.Fraction(nanos);
  int32_t offset = 0;
  // 'Z' and a missing zone both leave offset at 0.
  if (s.Literal('Z')) {
  } else if (s.Peek('+') || s.Peek('-')) {
    const bool west = s.Peek('-');
    s.Literal(west ? '-' : '+');
    int64_t zone_hour, zone_minute;
    if (!(s.Fixed(2, zone_hour) && s.Literal(':') && s.Fixed(2, zone_minute))) {
      return ParseError(text, "zone offset is not of the form +07:00");
    }
    if (zone_hour > 24) return ParseError(text, "zone offset hour out of range");
    if (zone_minute > 60) return ParseError(text, "zone offset minute out of range");
    // For example, "-05:30" gives (5*60+30)*60*-1 = -19800.
    offset = static_cast<int32_t>((zone_hour * 60 + zone_minute) * 60 * (west ? -1 : 1));
  }
  // The whole syntax is checked before the ranges, so a text that is badly formed and also out of
  // range reports the syntax error.
  if (!s.AtEnd()) return ParseError(text, "extra text after the date-time");
  if (month < 1 || month > 12) return ParseError(text, "month out of range");
  if (day < 1 || day > DaysIn(static_cast<int>(month), year)) return ParseError(text, "day out of range");
  // No lower bounds are checked for hour, minute and second, because Fixed and Loose read only
  // digits and so never produce a negative value.
  if (hour > 23) return ParseError(text, "hour out of range");
  if (minute > 59) return ParseError(text, "minute out of range");
  if (second > 59) return ParseError(text, "second out of range");

  // Gives the wall-clock seconds written in the text. Subtracting the offset turns them into UTC:
  // 10:20:30+02:00 is stored as 08:20:30Z, and the offset is kept for output.
  const int64_t local = DaysFromCivil(year, static_cast<int>(month), static_cast<int>(day)) * kSecondsPerDay +
                        hour * 3600 + minute * 60 + second;
  return FromUnix(local - offset, nanos, offset);
}

std::string DateTime::ToString() const {
  // Adds the offset back to show the wall-clock time at that offset.
  const int64_t local = seconds_ + offset_;
  // Floor division keeps of_day in 0..86399 before the epoch: a local time of -3600 gives day -1
  // and of_day 82800, which is 23:00.
  const int64_t days = FloorDiv(local, kSecondsPerDay);
  const int64_t of_day = local - days * kSecondsPerDay;
  const Civil date = CivilFromDays(days);

  std::string out;
  if (date.year < 0) out += '-';
  // Year 1 prints as "0001".
  AppendPadded(out, date.year < 0 ? -date.year : date.year, 4);
  out += '-';
  AppendPadded(out, date.month, 2);
  out += '-';
  AppendPadded(out, date.day, 2);
  out += 'T';
  AppendPadded(out, of_day / 3600, 2);
  out += ':';
  AppendPadded(out, of_day / 60 % 60, 2);
  out += ':';
  AppendPadded(out, of_day % 60, 2);
  out += '.';
  // Milliseconds are found by truncation, so 999999999 prints as 999.
  AppendPadded(out, nanos_ / 1000000, 3);
  // Any zero offset writes 'Z', so an input of "+00:00" comes back as 'Z'.
  if (offset_ == 0) {
    out += 'Z';
  } else {
    // For example, -19800 seconds is 330 minutes, written as "-05:30".
    const int32_t minutes = (offset_ < 0 ? -offset_ : offset_) / 60;
    out += offset_ < 0 ? '-' : '+';
    AppendPadded(out, minutes / 60, 2);
    out += ':';
    AppendPadded(out, minutes % 60, 2);
  }
  return out;
}

}  // namespace wd::api
