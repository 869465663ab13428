// Utility functions: delimited fields, lenient numbers, the fixed date forms
// and day names. Other parts of the system depend on these exact forms.
#include "util/util.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "platform/sys/errors.h"
#include "platform/sys/os_user.h"
#include "platform/sys/regional.h"
#include "platform/sys/text.h"

namespace {


// Sunday comes first: day n (1 to 7) is kDayNames[n - 1], so 1 is Sunday and 7 is Saturday.
const char* const kDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};

// A signed decimal text (already checked to be sign and digits) as a 32-bit
// integer; `original` names the input in the error.
int ToInt32(const std::string& digits, const std::string& original) {
  // Cleared first, so an ERANGE seen afterwards comes from this strtoll call.
  errno = 0;
  char* end = nullptr;
  const long long n = std::strtoll(digits.c_str(), &end, 10);
  // The long long range is wider than 32 bits, so a value such as 3000000000 passes strtoll and is
  // caught by the bounds check.
  if (errno == ERANGE || *end != '\0' || n < INT32_MIN || n > INT32_MAX) {
    throw sys::ConvertError("'" + original + "' is not a valid integer value");
  }
  return static_cast<int>(n);
}

}  // namespace

// ---------------------------------------------------------------- text fields

std::string GetField(const std::string& text, char separator, int n) {
  // A negative field number gives empty text. Field 0 is the text up to the first separator.
  if (n < 0) return "";
  size_t i = 0;
  bool quoted = false;
  // Pass n separators outside quotes; a doubled quote does not toggle.
  for (int passed = 0; passed < n; ++i) {
    // With fewer than n separators outside quotes, there is no such field.
    if (i >= text.size()) return "";
    if (text[i] == '"') {
      if (i + 1 < text.size() && text[i + 1] == '"') {
        ++i;
      } else {
        quoted = !quoted;
      }
    } else if (text[i] == separator && !quoted) {
      ++passed;
    }
  }
  // The quote state from the first loop carries on. A doubled quote adds one literal quote; a
  // single quote toggles the state and is kept, to be stripped below.
  std::string field;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      if (i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
        continue;
      }
      quoted = !quoted;
      field += c;
    } else if (c == separator && !quoted) {
      break;
    } else {
      field += c;
    }
  }
  // Example: in x,"a,b",y with ',' as separator, field 1 is read as "a,b" with its quotes, because
  // the inner comma is quoted, and it comes back as a,b. A lone quote counts as both ends and
  // gives empty text.
  if (!field.empty() && field.front() == '"' && field.back() == '"') {
    field = field.size() >= 2 ? field.substr(1, field.size() - 2) : "";
  }
  // Trimmed after the quotes are removed, so blanks just inside them are dropped too.
  return Trim(field);
}

std::string SetField(const std::string& text, const std::string& value, char separator, int n) {
  // Position just past the n-th separator (quotes are not looked at).
  size_t start = 0;
  for (int passed = 0; passed < n; ++passed) {
    const size_t sep = text.find(separator, start);
    if (sep == std::string::npos) return text + value;
    start = sep + 1;
  }
  const size_t next = text.find(separator, start);
  // SetField("a,b,c", "X", ',', 1) finds start 2 and next 3, giving "a,X,c". The value replaces
  // the whole field, and an n of 0 or less replaces the first field.
  return text.substr(0, start) + value + (next == std::string::npos ? "" : text.substr(next));
}

int CountFields(const std::string& text, char separator) {
  // Empty text has no fields. Otherwise the count is the separators outside quotes plus one, so
  // "a," counts 2. A doubled quote toggles twice and leaves the state unchanged.
  if (text.empty()) return 0;
  int count = 1;
  bool quoted = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == separator && !quoted) {
      ++count;
    }
  }
  return count;
}

std::string JoinNonEmpty(const std::string& first, const std::string& separator,
                         const std::string& second) {
  // The separator appears only between two non-empty parts. Otherwise the non-empty part, or empty
  // text, is returned.
  if (!first.empty() && !second.empty()) return first + separator + second;
  return first + second;
}

std::string LeftText(const std::string& text, int n) {
  if (n <= 0) return "";
  // substr clamps, so an n past the end gives the whole text.
  return text.substr(0, static_cast<size_t>(n));
}

std::string RightText(const std::string& text, int n) {
  if (n <= 0) return "";
  if (static_cast<size_t>(n) >= text.size()) return text;
  return text.substr(text.size() - static_cast<size_t>(n));
}

std::string PassThrough(const std::string& text) { return text; }

std::string Trim(const std::string& text) { return sys::Trim(text); }
std::string UpperCase(const std::string& text) { return sys::UpperCase(text); }
std::string LowerCase(const std::string& text) { return sys::LowerCase(text); }

// ---------------------------------------------------------------- numbers

int ExtractInt(const std::string& text) {
  // Skips everything before the first digit or minus. It then takes digits and at most one leading
  // minus, stopping at the first other character, so "abc -12x3" gives -12.
  std::string taken;
  size_t i = 0;
  while (i < text.size() && !sys::IsAsciiDigit(text[i]) && text[i] != '-') ++i;
  while (i < text.size()) {
    const char c = text[i];
    if (sys::IsAsciiDigit(c) || (c == '-' && taken.empty())) {
      taken += c;
      ++i;
      // "- 5": a minus cut off from its digits by a blank is no sign; the
      // minus and that blank are dropped and taking goes on.
      if (taken == "-" && i < text.size() && text[i] == ' ') {
        taken.clear();
        ++i;
      }
    } else {
      break;
    }
  }
  // No digits, or only a minus, gives 0 rather than an error. Digits beyond the 32-bit range throw
  // through ToInt32, and the error names the whole input.
  if (taken.empty() || taken == "-") return 0;
  return ToInt32(taken, text);
}

double ExtractFloat(const std::string& text) {
  const std::string t = Trim(text);
  // Uses the regional decimal separator, which is not always '.'; where it is a comma, " 12,5 kg"
  // takes "12,5". Only the first separator is taken, and a second one ends the number.
  const char separator = sys::GetRegional().decimal_separator;
  std::string taken;
  bool have_separator = false;
  size_t i = 0;
  while (i < t.size() && !sys::IsAsciiDigit(t[i]) && t[i] != separator && t[i] != '-') ++i;
  for (; i < t.size(); ++i) {
    const char c = t[i];
    if (sys::IsAsciiDigit(c)) {
      taken += c;
    } else if (c == separator && !have_separator) {
      taken += c;
      have_separator = true;
    } else if (c == '-' && taken.empty()) {
      taken += c;
    } else {
      break;
    }
  }
  if (taken.empty()) return 0;
  // sys::StrToFloat rejects "-", the lone separator and "-" + separator.
  return sys::StrToFloat(taken);
}

// Only ConvertError turns into 0; other exceptions pass through.
double SafeStrToFloat(const std::string& text) {
  try {
    return sys::StrToFloat(text);
  } catch (const sys::ConvertError&) {
    return 0;
  }
}

int StrToInt(const std::string& text) {
  const std::string t = Trim(text);
  size_t i = 0;
  // One optional sign is allowed, and digits must make up all the rest, so "", "-" and "+" alone
  // throw. The error names the untrimmed input.
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
  bool digits = i < t.size();
  for (size_t k = i; k < t.size(); ++k) digits = digits && sys::IsAsciiDigit(t[k]);
  if (!digits) throw sys::ConvertError("'" + text + "' is not a valid integer value");
  return ToInt32(t, text);
}

// ---------------------------------------------------------------- dates

std::string FormatIsoDate(TDateTime date) {
  // Written directly (a page formats dozens): what the general format gives.
  int year, month, day;
  sys::DecodeDate(date, year, month, day);
  // Years outside 0 to 9999 do not fit four digits and go to the general format.
  if (year < 0 || year > 9999) return sys::FormatDateTime("yyyy-MM-dd", date);
  // Ten characters with no terminator. Month and day come from DecodeDate, so two digits each
  // suffice; 2024-03-08 is built digit by digit with the dashes in place.
  char text[10] = {static_cast<char>('0' + year / 1000), static_cast<char>('0' + year / 100 % 10),
                   static_cast<char>('0' + year / 10 % 10), static_cast<char>('0' + year % 10),
                   '-', static_cast<char>('0' + month / 10), static_cast<char>('0' + month % 10),
                   '-', static_cast<char>('0' + day / 10), static_cast<char>('0' + day % 10)};
  return std::string(text, sizeof text);
}

std::string FormatIsoDateTime(TDateTime date) {
  return sys::FormatDateTime("yyyy-MM-dd hh:nn:ss", date);
}

TDateTime ParseIsoDate(const std::string& text) {
  // yyyy-M-d: four year digits, one or two for month and day. A two-digit
  // year is refused rather than guessed.
  const std::string error = "'" + text + "' is not a valid date";
  const std::string t = Trim(text);
  int parts[3] = {0, 0, 0};
  const size_t max_digits[3] = {4, 2, 2};
  const size_t min_digits[3] = {4, 1, 1};
  size_t i = 0;
  for (int p = 0; p < 3; ++p) {
    if (p > 0) {
      if (i >= t.size() || t[i] != '-') throw sys::ConvertError(error);
      ++i;
    }
    size_t n = 0;
    // Digits stop at the part's maximum, so "2024-123-1" reads month 12 and then fails on '3'
    // where a '-' is needed. "24-3-8" fails because the year has fewer than four digits.
    while (i < t.size() && sys::IsAsciiDigit(t[i]) && n < max_digits[p]) {
      parts[p] = parts[p] * 10 + (t[i] - '0');
      ++i;
      ++n;
    }
    if (n < min_digits[p]) throw sys::ConvertError(error);
  }
  // Any text left after the day is refused.
  if (i != t.size()) throw sys::ConvertError(error);
  try {
    return sys::EncodeDate(parts[0], parts[1], parts[2]);
  } catch (const sys::ConvertError&) {
    throw sys::ConvertError(error);
  }
}

int DaysInMonthOf(TDateTime date) {
  int y, m, d;
  sys::DecodeDate(date, y, m, d);
  return sys::DaysInMonth(y, m);
}

TDateTime FirstOfMonth(TDateTime date) {
  int y, m, d;
  sys::DecodeDate(date, y, m, d);
  return sys::EncodeDate(y, m, 1);
}

TDateTime LastDayOfMonth(int year, int month) {
  // The day before the first of the next month; December rolls over to January of the next year.
  // (2024, 2) gives 2024-03-01 minus one day, which is 2024-02-29.
  if (month == 12) return sys::EncodeDate(year + 1, 1, 1) - 1;
  return sys::EncodeDate(year, month + 1, 1) - 1;
}

int MonthOf(TDateTime date) {
  int y, m, d;
  sys::DecodeDate(date, y, m, d);
  return m;
}

int YearOf(TDateTime date) {
  int y, m, d;
  sys::DecodeDate(date, y, m, d);
  return y;
}

TDateTime WeekStartOn(int weekday, TDateTime date) {
  const int w = sys::DayOfWeek(date);
  // The double modulo keeps the count in 0 to 6 when w comes before weekday: w 1 and weekday 2
  // give (-1 % 7 + 7) % 7 = 6 days back. The time part of date is kept.
  const int back = ((w - weekday) % 7 + 7) % 7;
  return date - back;
}

// ---------------------------------------------------------------- day names

std::string DayName(int n, int length) {
  // Only n of 8 and up wraps: 8 gives 1 (Sunday), but 14 gives 0 and so empty text. A length
  // longer than the name gives the whole name.
  if (n >= 8) n %= 7;
  if (n < 1 || length <= 0) return "";
  return std::string(kDayNames[n - 1]).substr(0, static_cast<size_t>(length));
}

std::string LongDayName(int n) { return n >= 1 && n <= 7 ? kDayNames[n - 1] : ""; }

std::string ShortDayName(int n) {
  return n >= 1 && n <= 7 ? std::string(kDayNames[n - 1]).substr(0, 3) : "";
}

int DayNumber(const std::string& text) {
  // Matches the three-letter names anywhere in the text, case-sensitively, from 7 down. A text
  // holding two names therefore gives the higher number: "Sun to Sat" gives 7.
  for (int n = 7; n >= 1; --n) {
    if (text.find(ShortDayName(n)) != std::string::npos) return n;
  }
  return 0;
}

std::string OsUserName() { return sys::OsUserName(); }
