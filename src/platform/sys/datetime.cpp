// Day-number dates: conversion to and from the calendar, the clock, and the
// format letters of the regional settings.
#include "platform/sys/datetime.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/sys/errors.h"
#include "platform/sys/text.h"

namespace sys {
namespace {

// Day 0 (1899-12-30) counted from 1970-01-01.
constexpr long long kEpochOffset = 25569;
constexpr long long kMsPerDay = 86400000;
// Day numbers of 0001-01-01 and 9999-12-31: the range EncodeDate accepts.
constexpr double kMinDay = -693593;
constexpr double kMaxDay = 2958465;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, int& year, int& month, int& day) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long y = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(y + (month <= 2));
}

// Splits a day number into whole days and milliseconds of the day, rounding
// to the millisecond first so that 0.999999999 of a day is the next midnight
// and every decoder agrees on which day a value belongs to.
void Split(TDateTime t, long long& days, long long& ms) {
  if (!std::isfinite(t) || t < kMinDay - 1 || t > kMaxDay + 1) {
    throw ConvertError("Invalid date value");
  }
  const long long total = std::llround(t * static_cast<double>(kMsPerDay));
  days = total / kMsPerDay;
  ms = total % kMsPerDay;
  if (ms < 0) {
    ms += kMsPerDay;
    --days;
  }
}

std::string Pad(int value, int width) {
  std::string s = std::to_string(value < 0 ? -value : value);
  if (static_cast<int>(s.size()) < width) s.insert(0, width - s.size(), '0');
  return value < 0 ? "-" + s : s;
}

const char* const kShortDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kLongDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

}  // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

TDateTime EncodeDate(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month)) {
    throw ConvertError("Invalid argument to date encode");
  }
  return static_cast<TDateTime>(DaysFromCivil(year, month, day) + kEpochOffset);
}

TDateTime EncodeTime(int hour, int minute, int second) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
    throw ConvertError("Invalid argument to time encode");
  }
  return (hour * 3600 + minute * 60 + second) / 86400.0;
}

void DecodeDate(TDateTime t, int& year, int& month, int& day) {
  long long days, ms;
  Split(t, days, ms);
  CivilFromDays(days - kEpochOffset, year, month, day);
}

void DecodeTime(TDateTime t, int& hour, int& minute, int& second) {
  long long days, ms;
  Split(t, days, ms);
  const long long secs = ms / 1000;
  hour = static_cast<int>(secs / 3600);
  minute = static_cast<int>(secs / 60 % 60);
  second = static_cast<int>(secs % 60);
}

int DayOfWeek(TDateTime t) {
  long long days, ms;
  Split(t, days, ms);
  // Day 0 was a Saturday.
  return static_cast<int>(((days - 1) % 7 + 7) % 7) + 1;
}

TDateTime DateOf(TDateTime t) {
  long long days, ms;
  Split(t, days, ms);
  return static_cast<TDateTime>(days);
}

namespace {

// HORALOG_FAKE_TIME ("yyyy-MM-dd hh:nn:ss" or "yyyy-MM-dd") pins the clock,
// for tests and for demonstrating a given week. The program is linked
// statically, so clock fakers that work by preloading cannot reach it. A
// value that does not read as a date and time is ignored.
bool FakeTime(TDateTime* t) {
  const char* v = std::getenv("HORALOG_FAKE_TIME");
  if (v == nullptr || *v == '\0') return false;
  int y, mo, d, h = 0, mi = 0, s = 0;
  char tail;
  const int n = std::sscanf(v, "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail);
  if (n != 3 && n != 6) return false;
  try {
    *t = EncodeDate(y, mo, d) + EncodeTime(h, mi, s);
  } catch (const ConvertError&) {
    return false;
  }
  return true;
}

}  // namespace

TDateTime Now() {
  TDateTime fake;
  if (FakeTime(&fake)) return fake;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
         EncodeTime(local.tm_hour, local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec);
}

TDateTime Today() { return DateOf(Now()); }

std::string FormatDateTime(const std::string& format, TDateTime t) {
  int year, month, day, hour, minute, second;
  DecodeDate(t, year, month, day);
  DecodeTime(t, hour, minute, second);
  std::string out;
  // An 'm' right after an hour token (separators between allowed) means minutes.
  bool after_hour = false;
  size_t i = 0;
  while (i < format.size()) {
    const char c = format[i];
    const char lc = Lower(c);
    size_t run = 1;
    while (i + run < format.size() && format[i + run] == c) ++run;
    switch (c == 'M' ? 'M' : lc) {
      case 'd':  // d, dd; ddd and dddd give the short and long day name
        if (run <= 2) {
          out += Pad(day, static_cast<int>(run));
        } else {
          out += (run == 3 ? kShortDays : kLongDays)[DayOfWeek(t) - 1];
        }
        after_hour = false;
        break;
      case 'M':  // month, always
        out += Pad(month, run >= 2 ? 2 : 1);
        after_hour = false;
        break;
      case 'm':  // month in a date, minutes right after an hour
        out += Pad(after_hour ? minute : month, run >= 2 ? 2 : 1);
        after_hour = false;
        break;
      case 'y':  // yy two digits, yyyy (or yyy) four
        out += run <= 2 ? Pad(year % 100, 2) : Pad(year, 4);
        after_hour = false;
        break;
      case 'h':
        out += Pad(hour, run >= 2 ? 2 : 1);
        after_hour = true;
        break;
      case 'n':
        out += Pad(minute, run >= 2 ? 2 : 1);
        after_hour = false;
        break;
      case 's':
        out += Pad(second, run >= 2 ? 2 : 1);
        after_hour = false;
        break;
      default:  // a literal separator; it does not end the hour context
        out.append(run, c);
        break;
    }
    i += run;
  }
  return out;
}

TDateTime ParseDateFormat(const std::string& text, const std::string& format) {
  const std::string error = "'" + text + "' is not a valid date";
  // Blanks around the text are allowed, as in every number conversion.
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;

  int year = -1, month = -1, day = -1;
  int year_digits = 0;
  size_t pos = b;
  size_t i = 0;
  while (i < format.size()) {
    const char lc = Lower(format[i]);
    size_t run = 1;
    while (i + run < format.size() && Lower(format[i + run]) == lc) ++run;
    if (lc == 'd' || lc == 'm' || lc == 'y') {
      // Without a separator after the part its width is the token's length.
      const bool fixed = i + run < format.size() && [&] {
        const char next = Lower(format[i + run]);
        return next == 'd' || next == 'm' || next == 'y';
      }();
      const size_t max_digits = fixed ? run : (lc == 'y' ? 4 : 2);
      size_t n = 0;
      int value = 0;
      while (pos < e && n < max_digits && sys::IsAsciiDigit(text[pos])) {
        value = value * 10 + (text[pos] - '0');
        ++pos;
        ++n;
      }
      if (n == 0) throw ConvertError(error);
      if (lc == 'd') {
        day = value;
      } else if (lc == 'm') {
        month = value;
      } else {
        year = value;
        year_digits = static_cast<int>(n);
      }
    } else {
      // Literal separator characters must match exactly.
      for (size_t k = 0; k < run; ++k) {
        if (pos >= e || text[pos] != format[i]) throw ConvertError(error);
        ++pos;
      }
    }
    i += run;
  }
  if (pos != e || year < 0 || month < 0 || day < 0) throw ConvertError(error);
  if (year_digits <= 2) year += year < 50 ? 2000 : 1900;
  try {
    return EncodeDate(year, month, day);
  } catch (const ConvertError&) {
    throw ConvertError(error);
  }
}

}  // namespace sys
