// Internal to platform/report: the display formats of templates, with the
// separators given (the regional ones unless a memo names its own).
#pragma once
#include <string>

#include "platform/report/model.h"
#include "platform/report/report.h"

namespace report {
namespace detail {

struct Separators {
  char decimal = '.';
  char thousand = ',';
  std::string currency = "$";
};
// The regional settings of platform/sys.
Separators RegionalSeparators();

// A Delphi FormatFloat picture: '0' digit, '#' optional digit, '.' decimal
// point, ',' thousands, 'E+00' exponent, "..."/'...' literals, up to three
// sections (positive;negative;zero).
std::string FormatFloat(const std::string& picture, double value, const Separators& sep);

// A Delphi Format of one value: text around one %[-][width][.prec]type with
// type d, u, f, n (thousands), m (money), g, e, s, x. Throws ExprError when
// the value does not suit the type.
std::string FormatPercent(const std::string& format, const Value& value, const Separators& sep);

// A Delphi FormatDateTime: d dd ddd dddd, m mm mmm mmmm (minutes after h),
// M MM, yy yyyy, h hh, n nn, s ss, "..."/'...' literals.
std::string FormatDateTime(const std::string& format, double date_time);

// A memo's display format (DisplayFormat.Kind/FormatStr), or the suffix of
// an expression ([x #n%2.2f]: kind letter n/d/t/b). A numeric format with a
// '%' is FormatPercent, otherwise FormatFloat; a date format FormatDateTime;
// a boolean format "no,yes". A value that does not suit the kind is shown
// as text. Throws ExprError.
std::string ApplyDisplayFormat(FormatKind kind, const std::string& format, const Value& value,
                               const Separators& sep);

}  // namespace detail
}  // namespace report
