/*
 * Derives a statement dialect from the settings, tests manager levels and finds the start of a
 * date's week by whole-day arithmetic.
 */
#include "shared/config_rules.h"

#include <cmath>

SqlDialect DialectOf(const TConfig& config) {
  SqlDialect d;
  d.protocol = config.Protocol;
  if (!config.TrueValue.empty()) d.true_value = config.TrueValue;
  if (!config.FalseValue.empty()) d.false_value = config.FalseValue;
  return d;
}

bool IsManagerLevel(char level) { return level == 'A' || level == 'M'; }

sys::TDateTime WeekStartFor(int day_of_week, sys::TDateTime date) {
  const long day = static_cast<long>(std::floor(date));
  // Day 0 (1899-12-30) was a Saturday; 0 = Sunday ... 6 = Saturday.
  const int weekday = static_cast<int>(((day + 6) % 7 + 7) % 7);
  // Days to step back. With Monday as the start (1), a Wednesday (3) goes back 2 and a Sunday (0)
  // goes back ((-1 % 7) + 7) % 7 = 6.
  const int back = ((weekday - day_of_week) % 7 + 7) % 7;
  return static_cast<sys::TDateTime>(day - back);
}
