// The functions report templates call (WeekDayName, FormatTime, FormatDate,
// FormatCurr, FormatDec, FracRound), as pure functions of their argument and
// the regional and rounding settings.
#pragma once
#include <optional>
#include <string>

#include "platform/sys/datetime.h"

// The declarations registered on the report engine, in registration order,
// with their descriptions.
struct UserFunctionDeclaration {
  const char* declaration;
  const char* description;
};
extern const UserFunctionDeclaration kReportUserFunctions[6];

// The Rounding, Round and RoundUp settings.
struct RoundingRule {
  bool rounding = true;
  double increment = 0.001;
  bool round_up = false;
};

// Full English name of the weekday (Sunday ... Saturday).
std::string WeekDayNameOf(sys::TDateTime date);
// The short time format: the long one without its seconds ("hh:nn:ss" ->
// "hh:nn", "h.nn.ss ampm" -> "h.nn ampm").
std::string ShortTimeFormat(const std::string& long_format);
// Regional short time format; regional short date format.
std::string FormatTimeOf(sys::TDateTime time);
std::string FormatDateOf(sys::TDateTime date);
// "#,##0.00" with the regional separators: 1,234.50, -0.50, 0.00.
std::string FormatDecimal(double value);
// The currency symbol followed by FormatDecimal of the amount held to four
// decimals; a negative amount leads with "-": -$1,234.50.
std::string FormatCurrency(double value, const std::string& symbol);
// The amount rounded to the increment (a quotient within a small epsilon of
// a whole number counts as that number): up to the next multiple with
// round_up, else to the nearest (an exact half to the even multiple); 0 for
// an increment of 0; unchanged when rounding is off.
double FracRoundValue(double value, const RoundingRule& rule);
// The rule as an invoice keeps it ("1 0.25 0": rounding on, the increment,
// round up), and read back; nullopt for a text that is not one.
std::string RoundingRuleText(const RoundingRule& rule);
std::optional<RoundingRule> ParseRoundingRule(const std::string& text);
// A number argument given as text, read with the regional separator; text
// that is no number gives 0.
double NumberArgument(const std::string& text);
