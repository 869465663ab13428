/*
 * Implements the report templates' user functions as plain functions of their argument and the
 * regional settings read through sys::GetRegional. FormatTimeOf takes its format from the regional
 * long time format through ShortTimeFormat. FormatCurrency first holds the amount to four
 * decimals, then formats it through FormatDecimal, so both share the grouping and separators.
 * RoundingRuleText writes the increment with %.17g, so text it writes for a finite, non-negative
 * increment reads back through ParseRoundingRule as the same double.
 */
#include "reports/report_functions.h"

#include <algorithm>
#include <cfenv>
#include <climits>
#include <cmath>
#include <cstdio>

#include "platform/sys/regional.h"
#include "util/util.h"

// The array bound in the header fixes the count at six, in registration order.
const UserFunctionDeclaration kReportUserFunctions[6] = {
    {"function WeekDayName(adate: TDateTime): string", "returns name of passed day"},
    {"function FormatTime(atime: TDateTime): string", "returns string version of passed time"},
    {"function FormatDate(adate: TDateTime): string", "returns string version of passed date"},
    {"function FormatCurr(dbl: double): string",
     "returns string version of passed currency amount"},
    {"function FormatDec(dbl: double): string", "returns string version of passed decimal number"},
    {"function FracRound(dbl: double): double", "returns decimal number fractionally rounded"},
};

std::string WeekDayNameOf(sys::TDateTime date) { return DayName(sys::DayOfWeek(date), 9); }

std::string ShortTimeFormat(const std::string& long_format) {
  // The seconds run with the separator that leads to it ("hh:nn:ss" ->
  // "hh:nn"); a format that starts with the seconds loses the separator after.
  const size_t s = long_format.find_first_of("sS");
  // No seconds: the format is returned unchanged, e.g. "hh:nn".
  if (s == std::string::npos) return long_format;
  size_t end = s;
  while (end < long_format.size() && (long_format[end] == 's' || long_format[end] == 'S')) ++end;
  auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  size_t begin = s;
  while (begin > 0 && !is_letter(long_format[begin - 1])) --begin;
  // Seconds at the start have no separator before them, so the one after them is dropped:
  // "ss:hh:nn" gives "hh:nn".
  if (begin == 0)
    while (end < long_format.size() && !is_letter(long_format[end])) ++end;
  return long_format.substr(0, begin) + long_format.substr(end);
}

std::string FormatTimeOf(sys::TDateTime time) {
  return sys::FormatDateTime(ShortTimeFormat(sys::GetRegional().long_time_format), time);
}

std::string FormatDateOf(sys::TDateTime date) { return sys::DateToStr(date); }

std::string FormatDecimal(double value) {
  const sys::Regional& r = sys::GetRegional();
  char buffer[64];
  // Rounding to two decimals happens before grouping: 999.999 becomes 1000.00, then 1,000.00.
  std::snprintf(buffer, sizeof buffer, "%.2f", std::fabs(value));
  std::string fixed = buffer;
  const size_t point = fixed.find('.');
  const std::string whole = fixed.substr(0, point), cents = fixed.substr(point + 1);
  std::string grouped;
  for (size_t i = 0; i < whole.size(); ++i) {
    // A separator goes before each digit that has a multiple of three digits after it: 1234567
    // gives 1,234,567. A zero separator means no grouping.
    if (i > 0 && (whole.size() - i) % 3 == 0 && r.thousand_separator != '\0')
      grouped += r.thousand_separator;
    grouped += whole[i];
  }
  // The sign is dropped when the amount prints as 0.00, so -0.001 gives 0.00.
  const bool negative = value < 0 && fixed != "0.00";
  return (negative ? "-" : "") + grouped + r.decimal_separator + cents;
}

std::string FormatCurrency(double value, const std::string& symbol) {
  // Held as money: four decimals.
  const double money = std::round(value * 10000.0) / 10000.0;
  std::string text = FormatDecimal(money);
  // The minus goes before the symbol: -0.5 gives -$0.50.
  if (!text.empty() && text[0] == '-') return "-" + symbol + text.substr(1);
  return symbol + text;
}

double FracRoundValue(double value, const RoundingRule& rule) {
  if (!rule.rounding) return value;
  const double i = rule.increment;
  if (i == 0) return 0;
  double steps = value / i;
  // Decimal amounts are binary fractions: 0.07 / 0.01 is 7.000000000000001.
  // A quotient this close to a whole number is that number.
  constexpr double kEpsilon = 1e-9;
  // The tolerance is relative to the size of the quotient. 0.07/0.01 snaps to 7, so rounding up
  // keeps 0.07 rather than lifting it to 0.08.
  if (std::fabs(steps - std::round(steps)) < kEpsilon * std::max(1.0, std::fabs(steps)))
    steps = std::round(steps);
  if (rule.round_up) {
    const double up = std::ceil(steps);
    // A step count outside the int range yields 0.
    const long long n = (up > INT_MAX || up < INT_MIN) ? 0 : static_cast<long long>(up);
    return i * static_cast<int>(n);
  }
  // Ties go to even under FE_TONEAREST, and the caller's mode is restored afterwards. 1.125/0.25
  // is 4.5, which goes to 4 and gives 1.0; 1.375 gives 5.5, then 6, then 1.5.
  const int saved = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const double nearest = std::nearbyint(steps);
  std::fesetround(saved);
  return i * nearest;
}

double NumberArgument(const std::string& text) { return SafeStrToFloat(text); }

std::string RoundingRuleText(const RoundingRule& rule) {
  char text[64];
  std::snprintf(text, sizeof text, "%d %.17g %d", rule.rounding ? 1 : 0, rule.increment,
                rule.round_up ? 1 : 0);
  return text;
}

std::optional<RoundingRule> ParseRoundingRule(const std::string& text) {
  int rounding = 0, round_up = 0, used = 0;
  double increment = 0;
  // %n counts the characters consumed, so trailing text such as "1 0.25 1 x" is refused. Both
  // flags must be 0 or 1, and the increment finite and non-negative.
  if (std::sscanf(text.c_str(), "%d %lf %d%n", &rounding, &increment, &round_up, &used) != 3 ||
      used != static_cast<int>(text.size()) || (rounding != 0 && rounding != 1) ||
      (round_up != 0 && round_up != 1) || !std::isfinite(increment) || increment < 0)
    return std::nullopt;
  return RoundingRule{rounding == 1, increment, round_up == 1};
}
