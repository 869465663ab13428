// Rules read off the settings and the user's level, shared by every subsystem.
#pragma once

#include "config/tconfig.h"
#include "platform/sys/datetime.h"
#include "store/dialect.h"

// The dialect of the configured protocol and flag texts.
SqlDialect DialectOf(const TConfig& config);

// True for the levels that pick employees and approve: "A" and "M".
bool IsManagerLevel(char level);

// The start of the week holding `date`: the latest day on or before it whose
// weekday is day_of_week (the DayOfWeek setting: 0 = Sunday ... 6 =
// Saturday), without time of day.
sys::TDateTime WeekStartFor(int day_of_week, sys::TDateTime date);
