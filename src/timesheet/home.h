// The home page after sign-in: a person's own hours this week and this month
// against the standard week, the state of the last weeks and banked time;
// for managers and administrators also the weeks waiting for approval and
// who has no submitted week for last week. The charts are inline SVG, drawn
// by the pure functions here; the page itself is home_page.cpp.
#pragma once
#include <string>
#include <vector>

#include "platform/sys/datetime.h"
#include "store/dialect.h"

// One bar of a chart. `href` empty: not a link.
struct ChartBar {
  std::string label;      // under the bar
  double value = 0;       // its height, in hours
  std::string tip;        // the bar's title (shown on hover and read aloud)
  std::string href;
  std::string css_class;  // e.g. "state-Approved"
};

// Columns of hours, scaled to the largest of the values and `target`, with
// a dashed line at `target` when it is more than 0. Scales with the width
// of its box (viewBox). Texts are escaped.
std::string BarChartSvg(const std::vector<ChartBar>& bars, double target,
                        const std::string& title);
// One horizontal bar of `value` hours out of `target` (full at target,
// marked past it); without a target the bar is full when value > 0.
std::string MeterSvg(double value, double target, const std::string& title);

// The standard hours of the month holding `day`: hours_per_week / 5 for
// each Monday to Friday of the month.
double StandardHoursOfMonth(sys::TDateTime day, double hours_per_week);

// A week's state as the home page names it, from its rows (any billing
// type): "Approved" when any row is approved, else "Submitted" when any is
// submitted, else "Rejected" when a rejection stands, else "UnSubmitted"
// when it has rows, else "Empty".
std::string HomeWeekState(int rows, int submitted, int approved, bool rejected);

// The employee's time rows from `first` to `last`: Date, Hours, Submitted, Approved.
std::string HomeRowsSql(const SqlDialect& d, const std::string& employee, sys::TDateTime first,
                        sys::TDateTime last);
// The submit/approve/reject audit rows of the employee's weeks starting
// from first_week to last_week, oldest first: TimesheetDate, LoginID, State,
// ModifyDate, Details.
std::string HomeTransitionsSql(const SqlDialect& d, const std::string& employee,
                               sys::TDateTime first_week, sys::TDateTime last_week);
// Active employees with no submitted or approved row in the week from
// week_start, by id: EmployeeID, Name.
std::string NotSubmittedSql(const SqlDialect& d, sys::TDateTime week_start);
