// The machine's regional settings. They come from the [Regional] section of
// the main settings file and are read-only for the program.
#pragma once
#include <string>

namespace sys {

class IniFile;

struct Regional {
  std::string short_date_format = "yyyy-MM-dd";
  std::string long_time_format = "hh:nn:ss";
  char decimal_separator = '.';
  char thousand_separator = ',';
  std::string currency_symbol = "$";
};

// The process-wide settings; defaults until LoadRegional runs.
Regional& GetRegional();
void LoadRegional(const IniFile& ini);

// Shortest general form, up to 15 significant digits, with the regional
// decimal separator: 8, 7.5, 0.333333333333333.
std::string FloatToStr(double value);
// Same form with a point whatever the regional settings (SQL text).
std::string FloatToStrPoint(double value);
// Reads a number written with the regional decimal separator (leading and
// trailing blanks allowed). Throws ConvertError.
double StrToFloat(const std::string& text);
// The date in the regional short date format, the time in the long time format.
std::string DateToStr(double date);
std::string TimeToStr(double time);

}  // namespace sys
