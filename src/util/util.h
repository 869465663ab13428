// Small free functions on text fields, numbers, the fixed date forms and day
// names. No state, no requests, no database.
#pragma once
#include <string>

#include "platform/sys/datetime.h"

using sys::TDateTime;

// --- Delimited fields (double quotes protect separators) ---
std::string GetField(const std::string& text, char separator, int n);
std::string SetField(const std::string& text, const std::string& value, char separator, int n);
int CountFields(const std::string& text, char separator);
std::string JoinNonEmpty(const std::string& first, const std::string& separator,
                         const std::string& second);
std::string LeftText(const std::string& text, int n);
std::string RightText(const std::string& text, int n);
std::string PassThrough(const std::string& text);
// Trims characters with codes up to 32 from both ends.
std::string Trim(const std::string& text);
std::string UpperCase(const std::string& text);  // ASCII letters only
std::string LowerCase(const std::string& text);  // ASCII letters only

// --- Lenient numbers ---
// Throws sys::ConvertError outside the 32-bit range.
int ExtractInt(const std::string& text);
// Uses the regional decimal separator. Throws sys::ConvertError for a lone
// "-" or separator.
double ExtractFloat(const std::string& text);
double SafeStrToFloat(const std::string& text);
// Strict whole-number conversion (StrToInt): optional sign and digits, blanks
// around allowed. Throws sys::ConvertError.
int StrToInt(const std::string& text);

// --- Fixed date forms ---
std::string FormatIsoDate(TDateTime date);
std::string FormatIsoDateTime(TDateTime date);
// Year-month-day with "-" ("2024-03-05", also "1900-1-1"). Throws sys::ConvertError.
TDateTime ParseIsoDate(const std::string& text);
int DaysInMonthOf(TDateTime date);
TDateTime FirstOfMonth(TDateTime date);
TDateTime LastDayOfMonth(int year, int month);
int MonthOf(TDateTime date);
int YearOf(TDateTime date);
// weekday 1 = Sunday ... 7 = Saturday.
TDateTime WeekStartOn(int weekday, TDateTime date);

// --- Day names (1 = Sunday ... 7 = Saturday) ---
std::string DayName(int n, int length);
std::string LongDayName(int n);
std::string ShortDayName(int n);
int DayNumber(const std::string& text);

// The account name of the process (see sys::OsUserName).
std::string OsUserName();
