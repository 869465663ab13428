// Display formats: FormatFloat pictures, Format's %-directives, date and
// time formats, and the memo display formats built on them.
#include "platform/report/format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/report/expr.h"
#include "platform/report/text_util.h"
#include "platform/sys/datetime.h"
#include "platform/sys/regional.h"

namespace report {
namespace detail {

namespace {

// Numbers beyond this are shown in exponent form; fixed digits would be noise.
constexpr double kFixedLimit = 1e15;

// Groups the integer digits in threes.
std::string GroupThousands(const std::string& digits, char thousand) {
  // A zero separator character turns grouping off.
  if (!thousand) return digits;
  std::string out;
  size_t n = digits.size();
  for (size_t i = 0; i < n; ++i) {
    out += digits[i];
    // Digits still to come on the right. For 1234567 (n = 7), a separator follows the digits that
    // leave 6 and 3, giving 1,234,567.
    size_t left = n - i - 1;
    if (left > 0 && left % 3 == 0) out += thousand;
  }
  return out;
}

// |value| in fixed notation with `decimals` digits, split at the point.
void FixedParts(double value, int decimals, std::string& int_part, std::string& frac_part) {
  char buf[400];
  // The sign is dropped; callers add it themselves. Rounding to the given decimals is printf's.
  std::snprintf(buf, sizeof buf, "%.*f", decimals, std::fabs(value));
  std::string s = buf;
  size_t dot = s.find('.');
  int_part = s.substr(0, dot);
  // With 0 decimals there is no point and the fraction is empty.
  frac_part = dot == std::string::npos ? std::string() : s.substr(dot + 1);
}

// The sections of a picture, split at ';' outside quotes.
std::vector<std::string> Sections(const std::string& picture) {
  // Starts with one empty section, so there is always at least one; "a;;b" yields three, the
  // middle one empty. Quote characters stay in the sections for FormatSection to strip.
  std::vector<std::string> out(1);
  char quote = 0;
  for (char c : picture) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';') {
      out.emplace_back();
      continue;
    }
    out.back() += c;
  }
  return out;
}

// Formats only the magnitude of value; FormatFloat decides on the sign. A first pass counts the
// placeholders and marks the span from the first to the last of them. The number is built once,
// and a second pass puts it in place of that span.
std::string FormatSection(const std::string& pic, double value, const Separators& sep) {
  // First pass: what the digit placeholders ask for.
  int int_zeros = 0, frac_zeros = 0, frac_hashes = 0;
  bool has_point = false, thousands = false, has_digits = false, exponent = false;
  size_t first_digit = std::string::npos, last_digit = 0;
  char quote = 0;
  for (size_t i = 0; i < pic.size(); ++i) {
    char c = pic[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    switch (c) {
      case '"': case '\'': quote = c; break;
      // '0' forces a digit and '#' shows only a significant one. Before the point only zeros are
      // counted; after it, both kinds set the number of decimals.
      case '0': case '#':
        has_digits = true;
        if (first_digit == std::string::npos) first_digit = i;
        last_digit = i;
        if (has_point) (c == '0' ? frac_zeros : frac_hashes)++;
        else if (c == '0') int_zeros++;
        break;
      case '.':
        // Only the first '.' is the decimal point.
        if (!has_point) {
          has_point = true;
          if (first_digit == std::string::npos) first_digit = i;
          last_digit = i;
        }
        break;
      // ',' turns grouping on only after a placeholder, as in #,##0.
      case ',': if (first_digit != std::string::npos) thousands = true; break;
      case 'E': case 'e':
        // E or e counts as an exponent marker only when a sign follows, as in 0.00E+00.
        if (i + 1 < pic.size() && (pic[i + 1] == '+' || pic[i + 1] == '-')) exponent = true;
        break;
      default: break;
    }
  }
  if (!has_digits && !has_point) {
    // No placeholder: the picture is literal text.
    std::string out;
    quote = 0;
    for (char c : pic) {
      // Quote characters are dropped and the text between them kept, so the section 'zero' prints
      // zero.
      if (quote) { if (c == quote) quote = 0; else out += c; }
      else if (c == '"' || c == '\'') quote = c;
      else out += c;
    }
    return out;
  }
  std::string number;
  // Exponent pictures, and magnitudes from 1e15 up, use printf's %E layout. It gets as many
  // decimals as the picture has placeholders after the point.
  if (exponent || std::fabs(value) >= kFixedLimit) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*E", frac_zeros + frac_hashes, std::fabs(value));
    number = buf;
    for (char& c : number)
      if (c == '.') c = sep.decimal;
  } else {
    std::string ip, fp;
    FixedParts(value, frac_zeros + frac_hashes, ip, fp);
    // Optional decimals ('#') drop their trailing zeros.
    while (static_cast<int>(fp.size()) > frac_zeros && !fp.empty() && fp.back() == '0') fp.pop_back();
    // With no '0' before the point, a zero integer part disappears. "#.##" turns 0.3 into .3, and
    // 0 into an empty string that becomes "0" below.
    if (ip == "0" && int_zeros == 0) ip.clear();
    while (static_cast<int>(ip.size()) < int_zeros) ip.insert(ip.begin(), '0');
    number = thousands ? GroupThousands(ip, sep.thousand) : ip;
    if (!fp.empty()) number += sep.decimal + fp;
    if (number.empty()) number = "0";
  }
  // Second pass: literals before and after the placeholders around the number.
  std::string out;
  quote = 0;
  bool placed = false;
  for (size_t i = 0; i < pic.size(); ++i) {
    char c = pic[i];
    if (quote) {
      if (c == quote) quote = 0;
      else out += c;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
      continue;
    }
    // The whole span, separators and point included, is replaced by the number exactly once.
    // Quoted text inside the span is still copied, because quotes are handled first. '$'#,##0 with
    // 1e6 gives $1,000,000.
    if (i >= first_digit && i <= last_digit) {
      if (!placed) out += number;
      placed = true;
      continue;
    }
    // After the number, the picture's own exponent characters are skipped, since %E already wrote
    // the exponent.
    if (exponent && placed && (c == 'E' || c == 'e' || c == '+' || c == '-' || c == '0')) continue;
    out += c;
  }
  return out;
}

}  // namespace

// Copies the three regional settings. The formatting functions take a Separators parameter instead
// of reading these themselves.
Separators RegionalSeparators() {
  const sys::Regional& r = sys::GetRegional();
  Separators s;
  s.decimal = r.decimal_separator;
  s.thousand = r.thousand_separator;
  s.currency = r.currency_symbol;
  return s;
}

std::string FormatFloat(const std::string& picture, double value, const Separators& sep) {
  // Non-finite values never reach the pictures.
  if (!std::isfinite(value)) return std::isnan(value) ? "NAN" : (value > 0 ? "INF" : "-INF");
  if (picture.empty()) return sys::FloatToStr(value);
  std::vector<std::string> sections = Sections(picture);
  // The zero section is used only for an exact 0, and the negative section for any value below 0,
  // when present and not empty. The negative section gets the magnitude, so 0.00;(0.00) shows -2
  // as (2.00).
  if (value == 0 && sections.size() >= 3 && !sections[2].empty()) return FormatSection(sections[2], 0, sep);
  if (value < 0 && sections.size() >= 2 && !sections[1].empty())
    return FormatSection(sections[1], value, sep);
  std::string s = FormatSection(sections[0], value, sep);
  // A negative value shown as zero carries no sign.
  if (value < 0) {
    bool nonzero = false;
    // Any digit 1 to 9 anywhere in the result counts, literals included. -0.001 with #,##0.00
    // gives 0.00 and no sign.
    for (char c : s)
      if (c >= '1' && c <= '9') nonzero = true;
    // The sign goes before everything, a literal prefix included: '$'#,##0 with -5 gives -$5.
    if (nonzero) s.insert(0, "-");
  }
  return s;
}

std::string FormatPercent(const std::string& format, const Value& value, const Separators& sep) {
  // Finds the first '%' that is not part of a "%%" pair. Only that one directive is formatted; the
  // text around it is kept as written.
  size_t pct = format.find('%');
  while (pct != std::string::npos && pct + 1 < format.size() && format[pct + 1] == '%')
    pct = format.find('%', pct + 2);
  // Without a directive, the format itself is the result.
  if (pct == std::string::npos) return format;
  size_t i = pct + 1;
  bool left = false;
  if (i < format.size() && format[i] == '-') {
    left = true;
    ++i;
  }
  int width = 0, prec = -1;
  // Reading stops at 1000 so long digit runs cannot overflow. The width is then capped at 200 and
  // the precision at 30. prec stays -1 when no '.' is given.
  while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i])) && width < 1000)
    width = width * 10 + (format[i++] - '0');
  if (i < format.size() && format[i] == '.') {
    prec = 0;
    ++i;
    while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i])) && prec < 1000)
      prec = prec * 10 + (format[i++] - '0');
  }
  if (i >= format.size()) throw ExprError("format '" + format + "' has no type");
  width = std::min(width, 200);
  prec = std::min(prec, 30);
  // Type letters are case-insensitive.
  char type = LowerChar(format[i]);
  std::string body;
  auto number = [&]() { return ToNumber(value); };
  switch (type) {
    // Truncates toward zero, so 7.9 gives 7. A precision pads the digits with leading zeros after
    // any '-', so %.3d shows -7 as -007.
    case 'd': case 'u': {
      double v = number();
      // Keeps the value inside the long long range before the cast.
      if (std::fabs(v) >= 9.2e18) throw ExprError("number too large for %d");
      char buf[64];
      std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(std::trunc(v)));
      body = buf;
      if (prec > 0) {
        bool neg = body[0] == '-';
        std::string digits = neg ? body.substr(1) : body;
        while (static_cast<int>(digits.size()) < prec) digits.insert(digits.begin(), '0');
        body = (neg ? "-" : "") + digits;
      }
      break;
    }
    case 'f': case 'n': case 'm': {
      double v = number();
      // Two decimals unless a precision is given.
      int decimals = prec < 0 ? 2 : prec;
      // From 1e18 up, the fixed form gives way to %E.
      if (std::fabs(v) >= kFixedLimit * 1000) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*E", decimals, v);
        body = buf;
        break;
      }
      std::string ip, fp;
      FixedParts(v, decimals, ip, fp);
      // n and m group thousands; f never does.
      if (type != 'f') ip = GroupThousands(ip, sep.thousand);
      body = ip + (fp.empty() ? "" : std::string(1, sep.decimal) + fp);
      // A value that rounds to all zeros carries no '-'.
      bool zero = body.find_first_of("123456789") == std::string::npos;
      if (v < 0 && !zero) body.insert(0, "-");
      // The currency goes after the sign: -3 with %2.2m gives -$3.00.
      if (type == 'm') body = v < 0 && !zero ? "-" + sep.currency + body.substr(1) : sep.currency + body;
      break;
    }
    case 'g': case 'e': {
      double v = number();
      char buf[128];
      // %g uses 15 significant digits by default and at least 1. Only the point is localised.
      if (type == 'g') std::snprintf(buf, sizeof buf, "%.*G", prec < 0 ? 15 : std::max(prec, 1), v);
      else std::snprintf(buf, sizeof buf, "%.*E", prec < 0 ? 15 : prec, v);
      body = buf;
      for (char& c : body)
        if (c == '.') c = sep.decimal;
      break;
    }
    case 's':
      body = ToText(value);
      // A precision cuts the text to that many bytes.
      if (prec >= 0 && static_cast<int>(body.size()) > prec) body.resize(prec);
      break;
    case 'x': {
      double v = number();
      if (std::fabs(v) >= 9.2e18) throw ExprError("number too large for %x");
      char buf[64];
      // A negative value prints as the two's complement of its 64-bit integer.
      std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(static_cast<long long>(v)));
      body = buf;
      break;
    }
    default:
      throw ExprError(std::string("format type '") + format[i] + "' is not supported");
  }
  // Pads with blanks to width, on the right when '-' was given. "Total %5.1f h" with 2 gives
  // "Total   2.0 h".
  if (static_cast<int>(body.size()) < width)
    body = left ? body + std::string(width - body.size(), ' ') : std::string(width - body.size(), ' ') + body;
  std::string prefix = format.substr(0, pct), suffix = format.substr(i + 1);
  return prefix + body + suffix;
}

std::string FormatDateTime(const std::string& format, double date_time) {
  // Non-finite or out-of-range serials are refused before decoding.
  if (!std::isfinite(date_time) || std::fabs(date_time) > 2958465) throw ExprError("date out of range");
  if (format.empty()) return sys::DateToStr(date_time);
  static const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};
  // run collects characters for the common formatter; out holds the finished text.
  std::string out, run;
  int year, month, day;
  sys::DecodeDate(date_time, year, month, day);
  // Sends the collected run to sys::FormatDateTime and empties it. It is called before each piece
  // handled here, so the pieces keep their order.
  auto flush = [&]() {
    if (!run.empty()) out += sys::FormatDateTime(run, date_time);
    run.clear();
  };
  for (size_t i = 0; i < format.size();) {
    char c = format[i];
    if (c == '"' || c == '\'') {
      flush();
      // A quoted piece is copied without its quotes, and an unclosed quote runs to the end of the
      // format. yyyy'-W' gives 2024-W.
      size_t end = format.find(c, i + 1);
      if (end == std::string::npos) end = format.size();
      out += format.substr(i + 1, end - i - 1);
      i = end + 1;
      continue;
    }
    // mmm and mmmm are month names; the rest goes to the common formatter.
    size_t n = 0;
    while (i + n < format.size() && LowerChar(format[i + n]) == 'm' && LowerChar(c) == 'm') ++n;
    if (n >= 3) {
      flush();
      std::string name = kMonths[month - 1];
      out += n == 3 ? name.substr(0, 3) : name;
      i += n;
      continue;
    }
    // A format that is exactly c expands to the regional short date and long time, joined by a
    // blank.
    if (LowerChar(c) == 'c' && format.size() == 1) {
      run += sys::GetRegional().short_date_format + " " + sys::GetRegional().long_time_format;
      ++i;
      continue;
    }
    run += c;
    ++i;
  }
  flush();
  return out;
}

std::string ApplyDisplayFormat(FormatKind kind, const std::string& format, const Value& value,
                               const Separators& sep) {
  // A null value prints empty under every kind.
  if (value.IsNull()) return std::string();
  switch (kind) {
    case FormatKind::kNumeric: {
      double v;
      try {
        // A value that does not convert to a number prints as its text, e.g. "n/a". A text such as
        // "2.5" converts and is formatted.
        v = ToNumber(value);
      } catch (const ExprError&) {
        return ToText(value);
      }
      // A '%' anywhere selects the printf-like directive; otherwise the text is a FormatFloat
      // picture.
      if (format.find('%') != std::string::npos) return FormatPercent(format, Value::Number(v), sep);
      return FormatFloat(format, v, sep);
    }
    case FormatKind::kDateTime: {
      if (value.kind == Value::Kind::kText) {
        // A date sent as text (ISO or regional) still formats.
        try {
          // ISO yyyy-MM-dd is tried first, then the regional short date. Text matching neither is
          // returned unchanged.
          return FormatDateTime(format, sys::ParseDateFormat(value.text, "yyyy-MM-dd"));
        } catch (const std::exception&) {
        }
        try {
          return FormatDateTime(format, sys::ParseDateFormat(value.text, sys::GetRegional().short_date_format));
        } catch (const std::exception&) {
          return value.text;
        }
      }
      // Booleans print as their text.
      if (value.kind == Value::Kind::kBoolean) return ToText(value);
      return FormatDateTime(format, value.number);
    }
    case FormatKind::kBoolean: {
      // The text before the first ',' is shown for false and the rest for true, so "No,Yes" shows
      // true as Yes. Without a comma, "False" and "True" are used.
      size_t comma = format.find(',');
      std::string no = comma == std::string::npos ? "False" : format.substr(0, comma);
      std::string yes = comma == std::string::npos ? "True" : format.substr(comma + 1);
      return ToBoolean(value) ? yes : no;
    }
    case FormatKind::kText:
      break;
  }
  // Text kind, and anything not returned above, prints as plain text.
  return ToText(value);
}

}  // namespace detail
}  // namespace report
