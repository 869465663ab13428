// Regional settings and the number and date texts that follow them.
#include "platform/sys/regional.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/sys/datetime.h"
#include "platform/sys/errors.h"
#include "platform/sys/ini_file.h"

namespace sys {
namespace {

// "%.15g" rewritten: the decimal point becomes `separator`, an exponent is
// written as E followed by its sign (minus only) and digits without leading
// zeros (1E-20, 1E20), and a negative zero is 0.
std::string GeneralForm(double value, char separator) {
  // NaN and the infinities get fixed upper-case texts before snprintf sees them. The zero test
  // also catches -0.0, which compares equal to 0, so negative zero is written "0" and not "-0".
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";
  char buf[64];
  // %.15g drops trailing zeros and switches to exponent form only for very small or large
  // magnitudes: 0.0001 stays "0.0001", while 1.5e20 prints "1.5e+20" and becomes "1.5E20" below.
  std::snprintf(buf, sizeof buf, "%.15g", value);
  std::string in = buf, out;
  const size_t e = in.find('e');
  std::string mantissa = in.substr(0, e);
  for (char& c : mantissa) {
    if (c == '.') c = separator;
  }
  out = mantissa;
  if (e != std::string::npos) {
    std::string exp = in.substr(e + 1);
    bool negative = false;
    if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) {
      negative = exp[0] == '-';
      exp.erase(0, 1);
    }
    // printf writes at least two exponent digits: 1e-5 gives "1e-05", whose exponent "-05" becomes
    // "5" here, so the result is "1E-5".
    const size_t nz = exp.find_first_not_of('0');
    exp = nz == std::string::npos ? "0" : exp.substr(nz);
    out += negative ? "E-" : "E";
    out += exp;
  }
  return out;
}

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

}  // namespace

Regional& GetRegional() {
  static Regional regional;
  return regional;
}

void LoadRegional(const IniFile& ini) {
  Regional& r = GetRegional();
  const Regional defaults;
  // An empty value counts as missing, so a blank key keeps the default; it also means the [0]
  // below always has a character to read.
  const auto text = [&](const char* key, const std::string& def) {
    const std::string value = ini.ReadString("Regional", key, def);
    return value.empty() ? def : value;
  };
  r.short_date_format = text("ShortDateFormat", defaults.short_date_format);
  r.long_time_format = text("LongTimeFormat", defaults.long_time_format);
  // Only the first character of the value is used as the separator.
  r.decimal_separator = text("DecimalSeparator", std::string(1, defaults.decimal_separator))[0];
  r.thousand_separator = text("ThousandSeparator", std::string(1, defaults.thousand_separator))[0];
  r.currency_symbol = text("CurrencySymbol", defaults.currency_symbol);
}

std::string FloatToStr(double value) { return GeneralForm(value, GetRegional().decimal_separator); }

std::string FloatToStrPoint(double value) { return GeneralForm(value, '.'); }

double StrToFloat(const std::string& text) {
  // The message quotes the text as given, blanks included.
  const std::string error = "'" + text + "' is not a valid floating point value";
  size_t b = 0, e = text.size();
  while (b < e && IsBlank(text[b])) ++b;
  while (e > b && IsBlank(text[e - 1])) --e;
  const char separator = GetRegional().decimal_separator;

  // sign? digits* (separator digits*)? ([eE] sign? digits+)? with at least
  // one mantissa digit; rewritten with a point for from_chars.
  std::string normal;
  size_t i = b;
  if (i < e && (text[i] == '+' || text[i] == '-')) {
    // A plus sign is dropped because from_chars does not take a leading '+'.
    if (text[i] == '-') normal += '-';
    ++i;
  }
  int mantissa_digits = 0;
  while (i < e && text[i] >= '0' && text[i] <= '9') {
    normal += text[i++];
    ++mantissa_digits;
  }
  // Only the regional separator starts a fraction; from_chars always wants a point. With '.' set,
  // "1,5" stops at the comma and is then rejected as trailing text.
  if (i < e && text[i] == separator) {
    normal += '.';
    ++i;
    while (i < e && text[i] >= '0' && text[i] <= '9') {
      normal += text[i++];
      ++mantissa_digits;
    }
  }
  // Accepts ".5" and "5.", but rejects ".", "-" and a bare exponent such as "e5".
  if (mantissa_digits == 0) throw ConvertError(error);
  if (i < e && (text[i] == 'e' || text[i] == 'E')) {
    normal += 'e';
    ++i;
    if (i < e && (text[i] == '+' || text[i] == '-')) normal += text[i++];
    int exp_digits = 0;
    while (i < e && text[i] >= '0' && text[i] <= '9') {
      normal += text[i++];
      ++exp_digits;
    }
    if (exp_digits == 0) throw ConvertError(error);
  }
  // Anything left over throws, for example the inner blank of "1 000" or the second point of
  // "1.2.3".
  if (i != e) throw ConvertError(error);

  double value = 0;
  const auto result = std::from_chars(normal.data(), normal.data() + normal.size(), value);
  // The grammar passes "1e999", but from_chars reports it out of range, so it throws here.
  if (result.ec != std::errc() || result.ptr != normal.data() + normal.size()) {
    throw ConvertError(error);
  }
  return value;
}

std::string DateToStr(double date) { return FormatDateTime(GetRegional().short_date_format, date); }

std::string TimeToStr(double time) { return FormatDateTime(GetRegional().long_time_format, time); }

}  // namespace sys
