// This file implements the pure parts of the home page (home.h).
#include "timesheet/home.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/web/request.h"
#include "store/literals.h"

namespace {

// A number for SVG coordinates: at most one decimal.
std::string Coord(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", v);
  std::string s = text;
  // "%.1f" rounds to one decimal, then a trailing ".0" is dropped so whole numbers print bare:
  // 68.0 gives "68", 12.5 stays "12.5", and "0.0" gives "0".
  if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  return s;
}

// Rounds to hundredths before formatting, e.g. 7.456 becomes 7.46.
std::string Hours(double v) { return SqlNumber(std::round(v * 100) / 100); }


}  // namespace

std::string BarChartSvg(const std::vector<ChartBar>& bars, double target,
                        const std::string& title) {
  using web::HtmlEscape;
  // Each bar sits in a 56-unit slot, 36 wide with 10 on each side. The plot is 100 units tall
  // under an 18-unit top margin, with 22 below for labels, so the box is 140 tall.
  constexpr double kSlot = 56, kBar = 36, kTop = 18, kPlot = 100, kBottom = 22;
  // At least one slot wide, so an empty bar list still yields a 56-unit box.
  const double width = std::max<double>(1, bars.size()) * kSlot;
  const double height = kTop + kPlot + kBottom;
  // The scale top is the largest of the target (when positive) and the values. With nothing
  // positive it becomes 1, so y_of never divides by zero. Example: values 20 and 40 with target 40
  // give a top of 40.
  double top = target > 0 ? target : 0;
  for (const ChartBar& b : bars) top = std::max(top, b.value);
  if (top <= 0) top = 1;
  // Maps hours to a y coordinate: the top value lands at 18 and 0 at 118, and negative values
  // count as 0. With a top of 40, 20 h gives 18 + 100 - 50 = 68.
  auto y_of = [&](double v) { return kTop + kPlot - kPlot * std::max(0.0, v) / top; };
  std::string svg = "<svg class=\"chart\" viewBox=\"0 0 " + Coord(width) + " " + Coord(height) +
                    "\" role=\"img\" aria-label=\"" + HtmlEscape(title) +
                    "\" preserveAspectRatio=\"xMidYMid meet\"><title>" + HtmlEscape(title) +
                    "</title>";
  for (size_t i = 0; i < bars.size(); ++i) {
    const ChartBar& b = bars[i];
    // Bar i starts at i * 56 + 10, so the second bar starts at 66.
    const double x = i * kSlot + (kSlot - kBar) / 2, y = y_of(b.value);
    // The height runs from y down to the baseline at 118, so 20 of 40 gives 50. The value text
    // sits 4 units above the bar, and the label sits at 134, both centred at x + 18.
    std::string bar = "<rect class=\"bar " + HtmlEscape(b.css_class) + "\" x=\"" + Coord(x) +
                      "\" y=\"" + Coord(y) + "\" width=\"" + Coord(kBar) + "\" height=\"" +
                      Coord(kTop + kPlot - y) + "\"><title>" + HtmlEscape(b.tip) +
                      "</title></rect><text class=\"value\" x=\"" + Coord(x + kBar / 2) +
                      "\" y=\"" + Coord(y - 4) + "\">" + Hours(b.value) +
                      "</text><text class=\"label\" x=\"" + Coord(x + kBar / 2) + "\" y=\"" +
                      Coord(height - 6) + "\">" + HtmlEscape(b.label) + "</text>";
    // Only bars with an href are wrapped in a link.
    svg += b.href.empty() ? bar : "<a href=\"" + HtmlEscape(b.href) + "\">" + bar + "</a>";
  }
  // The target line spans the full width at the target's height; with a target of 40 and a top of
  // 40 it lies at y 18.
  if (target > 0)
    svg += "<line class=\"target\" x1=\"0\" x2=\"" + Coord(width) + "\" y1=\"" +
           Coord(y_of(target)) + "\" y2=\"" + Coord(y_of(target)) + "\"><title>Standard: " +
           Hours(target) + " h</title></line>";
  return svg + "</svg>";
}

std::string MeterSvg(double value, double target, const std::string& title) {
  using web::HtmlEscape;
  constexpr double kWidth = 300, kHeight = 16;
  // The filled share of the track, clamped to 0..1: 20 of 40 gives 0.5, so the fill is 150 wide.
  // Without a target the bool gives 1 when value > 0, else 0.
  const double part = target > 0 ? std::min(1.0, std::max(0.0, value) / target) : (value > 0);
  // Past the target the fill stays at the full 300 width and only gains the meter-over class.
  const bool over = target > 0 && value > target;
  return "<svg class=\"meter\" viewBox=\"0 0 " + Coord(kWidth) + " " + Coord(kHeight) +
         "\" role=\"img\" aria-label=\"" + HtmlEscape(title) + "\" preserveAspectRatio=\"none\">"
         "<rect class=\"meter-track\" x=\"0\" y=\"0\" width=\"" + Coord(kWidth) + "\" height=\"" +
         Coord(kHeight) + "\" rx=\"4\"></rect><rect class=\"meter-fill" +
         (over ? " meter-over" : "") + "\" x=\"0\" y=\"0\" width=\"" + Coord(kWidth * part) +
         "\" height=\"" + Coord(kHeight) + "\" rx=\"4\"></rect></svg>";
}

double StandardHoursOfMonth(sys::TDateTime day, double hours_per_week) {
  int y = 0, m = 0, d = 0;
  sys::DecodeDate(day, y, m, d);
  int workdays = 0;
  // Walks day by day from the 1st until the month changes, so month length and leap years come
  // from the date library.
  for (sys::TDateTime t = sys::EncodeDate(y, m, 1); ; t += 1) {
    int ty = 0, tm = 0, td = 0;
    sys::DecodeDate(t, ty, tm, td);
    if (tm != m) break;
    const int weekday = sys::DayOfWeek(t);  // 1 = Sunday ... 7 = Saturday
    // Under this numbering, 2 to 6 are Monday to Friday.
    if (weekday >= 2 && weekday <= 6) ++workdays;
  }
  // Each workday is worth a fifth of the week: March 2024 has 21 workdays, so 40 h per week gives
  // 8 * 21 = 168.
  return hours_per_week / 5 * workdays;
}

// Precedence is approved, then submitted, then rejected. A week with submitted rows and a standing
// rejection reads "Submitted", and a rejection counts even when there are no rows.
std::string HomeWeekState(int rows, int submitted, int approved, bool rejected) {
  if (approved > 0) return "Approved";
  if (submitted > 0) return "Submitted";
  if (rejected) return "Rejected";
  return rows > 0 ? "UnSubmitted" : "Empty";
}

// The Date column name goes through the dialect's Name and both days through Day. BETWEEN includes
// both first and last.
std::string HomeRowsSql(const SqlDialect& d, const std::string& employee, sys::TDateTime first,
                        sys::TDateTime last) {
  const std::string date = d.Name("Date");
  return "SELECT " + date + ",Hours,Submitted,Approved FROM EmployeeTime WHERE EmployeeID=" +
         SqlQuote(employee) + " AND " + date + " BETWEEN " + d.Day(first) + " AND " +
         d.Day(last);
}

std::string HomeTransitionsSql(const SqlDialect& d, const std::string& employee,
                               sys::TDateTime first_week, sys::TDateTime last_week) {
  // Only the three transition states are read. Ordering by ModifyDate keeps each week's events in
  // the order they happened.
  return std::string("SELECT TimesheetDate,LoginID,State,ModifyDate,Details FROM ") +
         d.Name("Audit") + " WHERE EmployeeID=" + SqlQuote(employee) +
         " AND TimesheetDate BETWEEN " + d.Day(first_week) + " AND " + d.Day(last_week) +
         " AND State IN ('submitted timesheet','approved timesheet','rejected timesheet')" +
         " ORDER BY ModifyDate";
}

std::string NotSubmittedSql(const SqlDialect& d, sys::TDateTime week_start) {
  const std::string date = d.Name("Date");
  // The subquery excludes anyone with at least one submitted or approved row in the seven days
  // week_start to week_start + 6.
  return "SELECT EmployeeID,Name FROM Employees WHERE Active=" + d.true_value +
         " AND EmployeeID NOT IN (SELECT EmployeeID FROM EmployeeTime WHERE " + date +
         " BETWEEN " + d.Day(week_start) + " AND " + d.Day(week_start + 6) +
         " AND (Submitted=" + d.true_value + " OR Approved=" + d.true_value +
         "))" + " ORDER BY EmployeeID";
}
