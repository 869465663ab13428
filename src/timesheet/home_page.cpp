// This file implements the home page's handler (ShowHome) and its tags.
#include <algorithm>
#include <cmath>
#include <map>

#include "core/request_context.h"
#include "core/select_lists.h"
#include "platform/web/request.h"
#include "store/literals.h"
#include "timesheet/approvals.h"
#include "timesheet/home.h"
#include "timesheet/timesheet_handlers.h"
#include "timesheet/timesheet_internal.h"
#include "timesheet/week_page.h"
#include "util/util.h"

namespace {

// With 6 weeks, first_week is 35 days before this week.
constexpr int kWeeksShown = 6;       // bars of the last weeks, this week last
constexpr int kPendingShown = 10;    // waiting weeks listed; the inbox has all
// The pending search starts 12 weeks before this week.
constexpr int kPendingWeeksBack = 12;

using web::HtmlEscape;

// Rounds to hundredths and adds " h".
std::string HoursText(double h) { return SqlNumber(std::round(h * 100) / 100) + " h"; }

// The signed-in person's own weeks: this week and month against the
// standard, the last weeks' states, banked time.
void WriteOwnWeeks(RequestContext& rq) {
  const TConfig& config = rq.config();
  const SqlDialect d = DialectOf(config);
  const std::string me = rq.login_id();
  const TDateTime today = sys::DateOf(sys::Today());
  const TDateTime this_week = WeekStartOf(rq, today);
  const TDateTime first_week = this_week - 7 * (kWeeksShown - 1);
  int y = 0, m = 0, day = 0;
  sys::DecodeDate(today, y, m, day);
  const TDateTime month_first = sys::EncodeDate(y, m, 1);
  const TDateTime month_last = sys::EncodeDate(y, m, sys::DaysInMonth(y, m));
  // One query covers both the shown weeks and the whole month, reaching as far as either extends
  // on each side.
  const TDateTime first = std::min(first_week, month_first);
  const TDateTime last = std::max(this_week + 6, month_last);

  struct Week {
    double hours = 0;
    int rows = 0, submitted = 0, approved = 0;
  };
  std::map<TDateTime, Week> weeks;
  double week_hours = 0, month_hours = 0;
  {
    db::Query q(rq.connection());
    q.SQL = HomeRowsSql(d, me, first, last);
    q.Open();
    for (; !q.Eof(); q.Next()) {
      const TDateTime date = sys::DateOf(q.Fields(0).AsDateTime());
      // A null Hours value counts as 0.
      const double hours = q.Fields(1).IsNull() ? 0 : q.Fields(1).AsFloat();
      // Week and month totals are taken before the week-range check, so month rows outside the six
      // weeks still count toward the month.
      if (date >= this_week && date <= this_week + 6) week_hours += hours;
      if (date >= month_first && date <= month_last) month_hours += hours;
      const TDateTime ws = WeekStartOf(rq, date);
      // Only rows whose week start falls within the shown weeks feed the bars and states.
      if (ws < first_week || ws > this_week) continue;
      Week& w = weeks[ws];
      w.hours += hours;
      ++w.rows;
      // The counts add ReadFlag's result for each row, read according to config.Protocol.
      w.submitted += ReadFlag(q.Fields(2), config.Protocol);
      w.approved += ReadFlag(q.Fields(3), config.Protocol);
    }
  }
  // Rejections standing on the weeks shown.
  std::map<TDateTime, std::vector<WeekTransition>> transitions;
  // On a DbError the map stays empty, so no week shows as Rejected.
  try {
    db::Query q(rq.connection());
    q.SQL = HomeTransitionsSql(d, me, first_week, this_week);
    q.Open();
    // Transitions are grouped by the day of TimesheetDate. The SELECT gives LoginID before State,
    // so fields 2 and 1 are swapped to match WeekTransition's order. A null ModifyDate becomes an
    // empty text.
    for (; !q.Eof(); q.Next())
      transitions[sys::DateOf(q.Fields(0).AsDateTime())].push_back(
          {q.Fields(2).AsString(), q.Fields(1).AsString(),
           q.Fields(3).IsNull() ? "" : FormatIsoDateTime(q.Fields(3).AsDateTime()),
           q.Fields(4).AsString()});
  } catch (const db::DbError&) {
    // An Audit table not upgraded yet: no rejections to show.
  }

  const double per_week = config.HoursPerWeek;
  const double per_month = StandardHoursOfMonth(today, per_week);
  // The " of <target>" part appears only when the target is above 0.
  auto meter = [&](const char* id, const std::string& label, double value, double target) {
    return "<div class=\"home-meter\" id=\"" + std::string(id) + "\"><div class=\"home-meter-head\"><span>" +
           label + "</span><strong>" + HoursText(value) +
           (target > 0 ? " <span class=\"muted\">of " + HoursText(target) + "</span>" : "") +
           "</strong></div>" + MeterSvg(value, target, label + ": " + HoursText(value)) + "</div>";
  };
  std::string html = "<section class=\"card home-card\" id=\"home-own\"><h2>Your time</h2>";
  html += meter("home-week", "This week", week_hours, per_week);
  html += meter("home-month", "This month", month_hours, per_month);

  std::vector<ChartBar> bars;
  std::string states = "<ul class=\"home-states\" id=\"home-states\">";
  // Six week starts, 7 days apart. operator[] adds an empty entry for a week without rows, so such
  // a week gets zero hours and an "Empty" or "Rejected" state.
  for (TDateTime ws = first_week; ws <= this_week; ws += 7) {
    const Week& w = weeks[ws];
    const auto& rows = transitions[ws];
    // A rejection stands when CurrentRejection returns non-null for that week's transitions.
    const std::string state = HomeWeekState(w.rows, w.submitted, w.approved,
                                            CurrentRejection(rows, true) != nullptr);
    const std::string href = TimesheetLoadUrl(me, 0, ws);
    const std::string name = "Week of " + DayMonth(ws);
    // The bar's label is the day and month, its tip joins name, hours and state, and its CSS class
    // is "state-" plus the state.
    bars.push_back({DayMonth(ws), w.hours, name + ": " + HoursText(w.hours) + ", " + state, href,
                    "state-" + state});
    states += "<li><a href=\"" + HtmlEscape(href) + "\">" + name + "</a> <span class=\"badge badge-" +
              state + "\">" + state + "</span></li>";
  }
  states += "</ul>";
  html += "<h3>Last weeks</h3>" +
          BarChartSvg(bars, per_week, "Hours of the last " + std::to_string(kWeeksShown) + " weeks") +
          states;

  double banked = 0;
  {
    db::Query q(rq.connection());
    q.SQL = "SELECT BankedTime FROM Employees WHERE EmployeeID=" + SqlQuote(me);
    q.Open();
    // No employee row or a null BankedTime leaves banked at 0.
    if (!q.IsEmpty() && !q.Fields(0).IsNull()) banked = q.Fields(0).AsFloat();
  }
  html += "<p class=\"home-banked\" id=\"home-banked\">Banked time: <strong>" + HoursText(banked) +
          "</strong></p>";
  html += "<p><a class=\"btn btn-primary\" href=\"" + HtmlEscape(TimesheetLoadUrl(me, 0, this_week)) +
          "\">Open this week's timesheet</a></p></section>";
  rq.Write(html);
}

// Managers and administrators: the weeks waiting for approval and who has
// no submitted week for last week.
void WriteTeam(RequestContext& rq) {
  // For lower levels the tag writes nothing.
  if (!IsManagerLevel(rq.level())) return;
  const TConfig& config = rq.config();
  const SqlDialect d = DialectOf(config);
  const TDateTime this_week = WeekStartOf(rq, sys::DateOf(sys::Today()));

  // Waiting weeks, oldest first, as the inbox reads them (its first lines).
  std::vector<std::pair<InboxKey, double>> waiting;
  bool more = false;
  {
    db::Query q(rq.connection());
    // Reads pending days from 12 weeks before this week, with a default InboxFilter.
    q.SQL = PendingDaysSql(d, InboxFilter(), this_week - 7 * kPendingWeeksBack, false, 0, "", 0,
                           2000);
    q.Open();
    // Each line is keyed by the employee's week start for that day's date, the employee id and 0,
    // and sums field 3, with null counting as 0. Several days of one employee's week therefore
    // merge into one line, ordered by InboxKey.
    std::map<InboxKey, double> lines;
    EmployeeWeekStarts week_starts(rq);
    for (; !q.Eof(); q.Next())
      lines[{week_starts.Of(q.Fields(0).AsString(), q.Fields(2).AsDateTime()),
             q.Fields(0).AsString(), 0}] +=
          q.Fields(3).IsNull() ? 0 : q.Fields(3).AsFloat();
    // Keeps the first 10 lines. Finding an eleventh sets more, which only changes the link text
    // below.
    for (const auto& line : lines) {
      if (static_cast<int>(waiting.size()) == kPendingShown) {
        more = true;
        break;
      }
      waiting.push_back(line);
    }
  }
  std::string html = "<section class=\"card home-card\" id=\"home-waiting\"><h2>Waiting for approval</h2>";
  if (waiting.empty()) {
    html += "<p class=\"muted\">No submitted weeks are waiting.</p>";
  } else {
    html += "<ul class=\"home-list\">";
    for (const auto& [key, hours] : waiting)
      html += "<li><a href=\"" + HtmlEscape(TimesheetLoadUrl(key.employee, 0, key.week)) + "\">" +
              HtmlEscape(key.employee) + ", week of " + DayMonth(key.week) + "</a> <span class=\"muted\">" +
              HoursText(hours) + "</span></li>";
    html += "</ul>";
  }
  html += "<p><a href=\"HoralogWeb.exe?Page=Menu&amp;Action=approvals\" id=\"home-inbox\">" +
          std::string(more ? "More in the approvals inbox" : "Open the approvals inbox") +
          "</a></p></section>";

  // The missing list is always about the week before this one.
  const TDateTime last_week = this_week - 7;
  html += "<section class=\"card home-card\" id=\"home-missing\"><h2>Not submitted for the week of " +
          DayMonth(last_week) + "</h2>";
  db::Query q(rq.connection());
  q.SQL = NotSubmittedSql(d, last_week);
  q.Open();
  // An immediately empty result means every active employee has a submitted or approved row.
  if (q.Eof()) {
    html += "<p class=\"muted\">Everyone has submitted last week.</p>";
  } else {
    html += "<ul class=\"home-list\">";
    for (; !q.Eof(); q.Next()) {
      const std::string id = q.Fields(0).AsString(), name = q.Fields(1).AsString();
      // An empty name falls back to the id.
      html += "<li><a href=\"" + HtmlEscape(TimesheetLoadUrl(id, 0, last_week)) + "\">" +
              HtmlEscape(name.empty() ? id : name) + "</a> <span class=\"muted\">(" +
              HtmlEscape(id) + ")</span></li>";
    }
    html += "</ul>";
  }
  rq.Write(html + "</section>");
}

void HomeTag(RequestContext& rq, const std::string& tag, bool& handled) {
  const std::string name = UpperCase(tag);
  // Tags common to all pages are tried first; when CommonTag takes the tag, handled is left
  // untouched.
  if (rq.CommonTag(name)) return;
  if (name == "HOME_OWN") {
    WriteOwnWeeks(rq);
  } else if (name == "HOME_TEAM") {
    WriteTeam(rq);
  } else {
    // Any other tag is reported back as not handled.
    handled = false;
  }
}

}  // namespace

// Renders the home template, sending each of its tags to HomeTag.
void ShowHome(RequestContext& rq) {
  rq.Execute({"TSFiles/home.html",
              [&rq](const std::string& tag, bool& handled) { HomeTag(rq, tag, handled); }});
}
