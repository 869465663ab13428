// Dates as day numbers: whole days since 1899-12-30 with the time of day as
// the fraction (the representation every date rule of the system is written
// against). Local time zone throughout.
#pragma once
#include <string>

namespace sys {

using TDateTime = double;

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
// Throws ConvertError for an impossible date or time.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second);
void DecodeDate(TDateTime t, int& year, int& month, int& day);
void DecodeTime(TDateTime t, int& hour, int& minute, int& second);
// 1 = Sunday ... 7 = Saturday.
int DayOfWeek(TDateTime t);
// The date without its time of day.
TDateTime DateOf(TDateTime t);

// The system clock in the local time zone; the environment variable
// HORALOG_FAKE_TIME ("yyyy-MM-dd hh:nn:ss") pins it.
TDateTime Now();
TDateTime Today();

// Formats with the letters d/dd, M/MM (m/mm outside a time), yy/yyyy, h/hh,
// n/nn, s/ss; every other character is copied as a literal separator.
std::string FormatDateTime(const std::string& format, TDateTime t);
// Reads a date written in the given date format (d, M/m, y letters only; the
// separators between the parts are taken from the format). Throws ConvertError.
TDateTime ParseDateFormat(const std::string& text, const std::string& format);

}  // namespace sys
