// This file implements the approvals inbox of approvals.h and its handlers:
// the page, its rows, and approve/reject from a row.
#include "timesheet/approvals.h"

#include <algorithm>
#include <limits>

#include "core/request_context.h"
#include "core/select_lists.h"
#include "timesheet/timesheet_handlers.h"
#include "platform/web/request.h"
#include "shared/option_lists.h"
#include "store/literals.h"
#include "timesheet/timesheet_internal.h"
#include "timesheet/week_actions.h"
#include "timesheet/week_page.h"
#include "timesheet/week_state.h"
#include "util/util.h"

// Writes the page cursor as week, billing type and employee joined by '|'. For example, week
// 2024-03-04, type 2 and employee ann give "2024-03-04|2|ann". The employee goes last so it may
// itself hold '|'.
std::string FormatInboxCursor(const InboxKey& key) {
  return FormatIsoDate(key.week) + "|" + std::to_string(key.billing_type) + "|" + key.employee;
}

// Splits at the first two '|' only, so everything after the second is the employee, even if empty.
// A throw from parsing the date or from std::stoi (an out-of-range number) gives false, and key
// may already be partly written.
bool ParseInboxCursor(const std::string& text, InboxKey& key) {
  const size_t a = text.find('|');
  const size_t b = a == std::string::npos ? a : text.find('|', a + 1);
  if (b == std::string::npos) return false;
  try {
    key.week = ParseIsoDate(text.substr(0, a));
    const std::string type = text.substr(a + 1, b - a - 1);
    // Only plain digits pass, so "-1" or "+2" are refused before std::stoi sees them.
    if (type.empty() || type.find_first_not_of("0123456789") != std::string::npos) return false;
    key.billing_type = std::stoi(type);
  } catch (const std::exception&) {
    return false;
  }
  key.employee = text.substr(b + 1);
  return true;
}

// Each comma-separated item must be exactly one digit and must appear only once. "0,2" gives
// {0,2}, while "", "0,", "0,,1", "12" and "0,0" give false. On false, types keeps whatever was
// pushed before the bad item.
bool ParseBillingTypes(const std::string& text, std::vector<int>& types) {
  types.clear();
  size_t at = 0;
  while (true) {
    const size_t comma = text.find(',', at);
    // With no comma left the length is npos, and substr takes the rest of the text.
    const std::string one = text.substr(at, comma == std::string::npos ? comma : comma - at);
    if (one.size() != 1 || one[0] < '0' || one[0] > '9') return false;
    const int type = one[0] - '0';
    for (int seen : types)
      if (seen == type) return false;
    types.push_back(type);
    if (comma == std::string::npos) return true;
    at = comma + 1;
  }
}

// Uses the cursor's layout, with the line's types joined by commas: week 2024-03-04, types {0,2}
// and employee ann give "2024-03-04|0,2|ann".
std::string FormatInboxLine(const InboxLine& line) {
  std::string types;
  for (int t : line.types) types += (types.empty() ? "" : ",") + std::to_string(t);
  return FormatIsoDate(line.week) + "|" + types + "|" + line.employee;
}

// Needs two '|' and a non-empty employee after the second; the employee is the whole rest of the
// text. The types go through ParseBillingTypes, so its rules apply here too.
bool ParseInboxLine(const std::string& text, InboxLine& line) {
  const size_t a = text.find('|');
  const size_t b = a == std::string::npos ? a : text.find('|', a + 1);
  if (b == std::string::npos || b + 1 == text.size()) return false;
  try {
    line.week = ParseIsoDate(text.substr(0, a));
  } catch (const std::exception&) {
    return false;
  }
  line.employee = text.substr(b + 1);
  return ParseBillingTypes(text.substr(a + 1, b - a - 1), line.types);
}

// Builds a keyset query. The nested AND/OR keeps only day keys strictly after (after_date,
// after_employee, after_type) in the ORDER BY's order, so each call continues where the previous
// chunk stopped without an offset. The row limit is spelled per dialect: TOP when the protocol
// contains mssql, FETCH FIRST on Oracle, LIMIT otherwise.
std::string PendingDaysSql(const SqlDialect& d, const InboxFilter& filter, sys::TDateTime from,
                           bool has_after, sys::TDateTime after_date,
                           const std::string& after_employee, int after_type, int limit) {
  const bool mssql = d.protocol.find("mssql") != std::string::npos;
  const std::string date = d.Name("Date");
  auto day = [&](sys::TDateTime t) { return d.Day(t); };
  // Hours are summed per day, employee and billing type, over rows that are submitted and not
  // approved.
  std::string sql = std::string("SELECT ") + (mssql ? "TOP " + std::to_string(limit) + " " : "") +
                    "EmployeeID,BillingType," + date + ",SUM(Hours) AS Hours FROM EmployeeTime" +
                    " WHERE Submitted=" + d.true_value + " AND Approved=" + d.false_value +
                    " AND " + date + ">=" + day(from);
  if (has_after) {
    const std::string e = SqlQuote(after_employee), t = std::to_string(after_type);
    sql += " AND (" + date + ">" + day(after_date) + " OR (" + date + "=" + day(after_date) +
           " AND (EmployeeID>" + e + " OR (EmployeeID=" + e + " AND BillingType>" + t + "))))";
  }
  // An empty filter field adds no condition, so two empty fields list every employee.
  if (!filter.employee.empty()) sql += " AND EmployeeID=" + SqlQuote(filter.employee);
  if (!filter.division.empty())
    sql += " AND EmployeeID IN (SELECT EmployeeID FROM Employees WHERE DivisionID=" +
           SqlQuote(filter.division) + ")";
  sql += kSqlLine + std::string(" GROUP BY ") + date + ",EmployeeID,BillingType";
  sql += kSqlLine + std::string(" ORDER BY ") + date + ",EmployeeID,BillingType";
  if (d.Oracle())
    sql += " FETCH FIRST " + std::to_string(limit) + " ROWS ONLY";
  else if (!mssql)
    sql += " LIMIT " + std::to_string(limit);
  return sql;
}

// open_ is ordered by InboxKey with the week first, so the weeks before `before` form a prefix of
// the map. They are copied out in key order and erased in one step, which leaves later weeks to
// gather more days.
std::vector<std::pair<InboxKey, double>> PendingWeeks::TakeComplete(sys::TDateTime before) {
  std::vector<std::pair<InboxKey, double>> out;
  auto it = open_.begin();
  for (; it != open_.end() && it->first.week < before; ++it) out.emplace_back(*it);
  open_.erase(open_.begin(), it);
  return out;
}

namespace {
// Pending days read per statement.
constexpr int kInboxChunk = 500;
}  // namespace

// Types 0 to 3 have names; any other number is shown as "Type " and the number, so 5 gives "Type
// 5".
std::string BillingTypeName(int billing_type) {
  static const char* const kNames[] = {"Standard", "Holiday", "Other", "Overtime"};
  if (billing_type >= 0 && billing_type < 4) return kNames[billing_type];
  return "Type " + std::to_string(billing_type);
}

// Two cursors are at work. `after` is the page cursor, a week key from the request. day_date,
// day_employee and day_type hold the last day row read and feed the next chunk's keyset condition.
// Days are summed into PendingWeeks, and only weeks that can get no more days become lines.
InboxPage ReadInboxPage(RequestContext& rq, const InboxFilter& filter, const InboxKey* after,
                        int page_size) {
  // Read pending days in chunks until a page and one more line are complete.
  const SqlDialect d = DialectOf(rq.config());
  PendingWeeks weeks;
  EmployeeWeekStarts week_starts(rq);
  InboxPage page;
  std::vector<InboxPageLine>& rows = page.lines;
  bool& more = page.more;
  bool has_day = false, done = false;
  TDateTime day_date = 0;
  std::string day_employee;
  int day_type = 0;
  while (!done) {
    db::Query q(rq.connection());
    // Every chunk starts at the page cursor's week, so days of weeks up to the cursor are read
    // again and dropped below.
    q.SQL = PendingDaysSql(d, filter, after ? after->week : 0, has_day, day_date, day_employee,
                           day_type, kInboxChunk);
    q.Open();
    int n = 0;
    for (; !q.Eof(); q.Next(), ++n) {
      day_employee = q.Fields(0).AsString();
      day_type = static_cast<int>(q.Fields(1).AsInteger());
      day_date = q.Fields(2).AsDateTime();
      // Each day maps to the week start that week_starts gives for its employee. Days of one week
      // therefore share one key, and Add sums their hours.
      InboxKey key{week_starts.Of(day_employee, day_date), day_employee, day_type};
      // Keys at or before the page cursor belong to earlier pages.
      if (after && !(*after < key)) continue;
      weeks.Add(key, q.Fields(3).IsNull() ? 0 : q.Fields(3).AsFloat());
    }
    // Once any row has been read the keyset condition stays on, so no chunk reads again days
    // already summed.
    has_day = has_day || n > 0;
    // A chunk shorter than kInboxChunk means no rows are left, so every open week is complete and
    // `before` becomes the largest double.
    const bool end = n < kInboxChunk;
    // Days come in date order: a week that ended before the last day read
    // is whole, whichever day its person's weeks start on.
    const TDateTime before = end ? std::numeric_limits<double>::max() : day_date - 6;
    // The billing types of one employee's week come one after the other:
    // they make one line.
    for (const auto& [key, hours] : weeks.TakeComplete(before)) {
      // Weeks come out sorted by week, employee, then type. The types of one employee's week
      // therefore arrive together and extend the last line.
      const bool same_line = !rows.empty() && rows.back().key.week == key.week &&
                             rows.back().key.employee == key.employee;
      if (!same_line) {
        // A line whose every type turned out approved waits for nothing.
        if (!rows.empty() && rows.back().types.empty()) rows.pop_back();
        // The page already holds page_size lines and another one begins. `more` is set, that line
        // is not kept, and the rest of the taken weeks are dropped with it.
        if (static_cast<int>(rows.size()) == page_size) {
          more = true;
          break;
        }
        rows.push_back({key, {}, 0});
      }
      // The key is updated even for approved types, so a line's key is that of its last type and
      // the next page starts after the whole line.
      rows.back().key = key;
      // A type with any approved row is approved, whatever its other rows say.
      if (IsPeriodApproved(rq, key.employee, key.billing_type, key.week)) continue;
      rows.back().types.push_back(key.billing_type);
      rows.back().hours += hours;
    }
    // On the last chunk the final line has no later line to trigger the check above, so an
    // all-approved last line is dropped here.
    if (end && !more && !rows.empty() && rows.back().types.empty()) rows.pop_back();
    // Reading stops when the rows run out or when a line beyond the page was seen; otherwise
    // another chunk is read after the last day.
    done = end || more;
  }
  return page;
}

// --- The handlers ---

namespace {

// Every handler below shows this when the caller's level is not manager level.
const char kInboxRefusal[] =
    "Only managers and administrators can see the approvals inbox.<BR><BR>";

// A line of the inbox: the key of its last billing type (the page's
// cursor), its waiting types and their hours.
struct InboxRow {
  InboxKey key;
  std::vector<int> types;
  double hours = 0;
  std::string name, submitted_at;
};

// Quoted employee IDs for an IN list; an employee with several lines is listed more than once. It
// is called only after an empty page has returned, so the list is never empty.
std::string InList(const std::vector<InboxRow>& rows) {
  std::string list;
  for (const InboxRow& r : rows) list += (list.empty() ? "" : ",") + SqlQuote(r.key.employee);
  return list;
}

std::string TypeNames(const std::vector<int>& types) {
  std::string names;
  for (int t : types) names += (names.empty() ? "" : ", ") + BillingTypeName(t);
  return names;
}

void WriteInboxRows(RequestContext& rq) {
  const TConfig& config = rq.config();
  InboxFilter filter;
  filter.division = rq.FormValue("FilterDivision", "");
  filter.employee = rq.FormValue("FilterEmployee", "");
  // Rows is clamped to 1..200, so "500" gives 200 and "0" gives 1.
  const int page_size = std::max(1, std::min(200, StrToInt(rq.FormValue("Rows", "25"))));
  InboxKey after;
  // A missing or malformed After starts from the first page. has_cursor also decides whether the
  // hidden fields and the First page link appear.
  const bool has_cursor = ParseInboxCursor(rq.FormValue("After", ""), after);
  const InboxPage page = ReadInboxPage(rq, filter, has_cursor ? &after : nullptr, page_size);
  const bool more = page.more;
  std::vector<InboxRow> rows;
  for (const InboxPageLine& line : page.lines)
    rows.push_back({line.key, line.types, line.hours, "", ""});
  const SqlDialect d = DialectOf(config);
  using web::HtmlEscape;
  if (rows.empty()) {
    rq.Write(
        "<p class=\"muted inbox-empty\" id=\"inbox-empty\">No submitted weeks are waiting for "
        "approval.</p>");
    return;
  }
  // Names and the time of the latest submission, one statement each.
  {
    std::map<std::string, std::string> names;
    db::Query q(rq.connection());
    q.SQL = "SELECT EmployeeID,Name FROM Employees WHERE EmployeeID IN (" + InList(rows) + ")";
    q.Open();
    for (; !q.Eof(); q.Next()) names[q.Fields(0).AsString()] = q.Fields(1).AsString();
    std::map<std::pair<std::string, std::string>, std::string> submitted;
    q.Close();
    // Lines are in week order, so the first and last line bound every week on the page. The latest
    // ModifyDate per employee and timesheet date is kept, keyed by the ISO date string so it
    // matches the line's week.
    q.SQL =
        "SELECT EmployeeID,TimesheetDate,MAX(ModifyDate) FROM " + d.Name("Audit") +
        " WHERE State='submitted timesheet' AND EmployeeID IN (" + InList(rows) + ")" +
        " AND TimesheetDate BETWEEN " +
        d.Day(rows.front().key.week) + " AND " + d.Day(rows.back().key.week) +
        " GROUP BY EmployeeID,TimesheetDate";
    q.Open();
    for (; !q.Eof(); q.Next())
      submitted[{q.Fields(0).AsString(), FormatIsoDate(q.Fields(1).AsDateTime())}] =
          q.Fields(2).IsNull() ? "" : FormatIsoDateTime(q.Fields(2).AsDateTime());
    // An employee or week with no match gets an empty string from operator[]; the shown name then
    // falls back to the ID.
    for (InboxRow& r : rows) {
      r.name = names[r.key.employee];
      r.submitted_at = submitted[{r.key.employee, FormatIsoDate(r.key.week)}];
    }
  }

  // Every form repeats these hidden fields, so after an approve or reject the inbox comes back
  // with the same filters and page.
  const std::string keep = "<input type=\"hidden\" name=\"FilterDivision\" value=\"" +
                           HtmlEscape(filter.division) +
                           "\"><input type=\"hidden\" name=\"FilterEmployee\" value=\"" +
                           HtmlEscape(filter.employee) + "\">" +
                           (has_cursor ? "<input type=\"hidden\" name=\"After\" value=\"" +
                                             HtmlEscape(FormatInboxCursor(after)) + "\">"
                                       : "");
  // The check boxes belong to the form above the table (rows hold forms
  // of their own, and forms do not nest).
  std::string html =
      "<form id=\"inbox-bulk\" class=\"inbox-bulk\" method=\"post\" action=\"HoralogWeb.exe\">"
      "<input type=\"hidden\" name=\"Page\" value=\"Approvals\">" +
      keep +
      "<button class=\"btn btn-approve\" name=\"Submit\" value=\"approveselected\" "
      "id=\"inbox-approve-selected\">Approve selected</button></form>"
      "<table class=\"inbox\" id=\"inbox\"><thead><tr><th>" +
      HtmlEscape(config.EmployeeTerm) +
      "</th><th>Week</th><th>Billing type</th><th class=\"num\">Hours</th><th>Submitted</th>"
      "<th></th></tr></thead><tbody>";
  for (const InboxRow& r : rows) {
    const std::string week = FormatIsoDate(r.key.week);
    const std::string id = HtmlEscape(r.key.employee);
    const std::string who = r.name.empty() ? id : HtmlEscape(r.name);
    std::string types;
    for (int t : r.types) types += (types.empty() ? "" : ",") + std::to_string(t);
    // The check box value is the line in FormatInboxLine form, which ApproveSelected parses. The
    // row's own form posts EmployeeID, TSDate and comma-joined BillingTypes instead. The week link
    // opens the line's first type.
    html +=
        "<tr data-employee=\"" + id + "\" data-week=\"" + week +
        "\"><td><label class=\"inbox-pick\"><input type=\"checkbox\" name=\"Week\" "
        "form=\"inbox-bulk\" value=\"" +
        HtmlEscape(FormatInboxLine({r.key.week, r.types, r.key.employee})) + "\"> " +
        (r.name.empty() ? id : who + " <span class=\"muted\">(" + id + ")</span>") +
        "</label></td><td><a href=\"" +
        HtmlEscape(TimesheetLoadUrl(r.key.employee, r.types.front(), r.key.week)) +
        "\">Week of " + DayMonth(r.key.week) + " " + week.substr(0, 4) + "</a></td><td>" +
        TypeNames(r.types) + "</td><td class=\"num\">" + SqlNumber(r.hours) + "</td><td>" +
        HtmlEscape(r.submitted_at) +
        "</td><td class=\"inbox-actions\"><form method=\"post\" action=\"HoralogWeb.exe\">"
        "<input type=\"hidden\" name=\"Page\" value=\"Approvals\">"
        "<input type=\"hidden\" name=\"EmployeeID\" value=\"" +
        id + "\"><input type=\"hidden\" name=\"TSDate\" value=\"" + week +
        "\"><input type=\"hidden\" name=\"BillingTypes\" value=\"" + types + "\">" + keep +
        "<button class=\"btn btn-approve\" name=\"Submit\" value=\"approve\">Approve</button>"
        "<details class=\"inbox-reject\"><summary class=\"btn btn-reject\">Reject</summary>"
        "<label>Reason (optional) <input type=\"text\" name=\"RejectReason\" maxlength=\"" +
        std::to_string(kMaxReasonBytes) +
        "\"></label> <button class=\"btn btn-reject\" name=\"Submit\" value=\"reject\">Reject "
        "week</button></details></form></td></tr>";
  }
  html += "</tbody></table>";
  // Pages by key: the next begins after this page's last week.
  const std::string base = "HoralogWeb.exe?Page=Menu&amp;Action=approvals&amp;FilterDivision=" +
                           HtmlEscape(web::UrlEncode(filter.division)) +
                           "&amp;FilterEmployee=" + HtmlEscape(web::UrlEncode(filter.employee)) +
                           "&amp;Rows=" + std::to_string(page_size);
  html += "<p class=\"inbox-pages\">";
  // The First page link appears only when a cursor was given.
  if (has_cursor) html += "<a href=\"" + base + "\" id=\"inbox-first\">First page</a> ";
  // The next cursor is the last line's key, which is that of its last billing type.
  if (more)
    html += "<a href=\"" + base +
            "&amp;After=" + HtmlEscape(web::UrlEncode(FormatInboxCursor(rows.back().key))) +
            "\" id=\"inbox-next\">Next page</a>";
  rq.Write(html + "</p>");
}

// Shared tags are tried first, then the four tags of this page. Any other tag sets handled to
// false.
void ApprovalsTag(RequestContext& rq, const WeekPageState& page, const std::string& tag,
                  bool& handled) {
  const std::string name = UpperCase(tag);
  if (rq.CommonTag(name)) return;
  if (name == "APPROVALS_NOTE") {
    WriteTimesheetNote(rq, page);
  } else if (name == "APPROVALS_ROWS") {
    WriteInboxRows(rq);
  } else if (name == "DIVISION_FILTER_OPTIONS") {
    rq.Write(BuildOptions(DivisionList(rq), rq.FormValue("FilterDivision", "")));
  } else if (name == "EMPLOYEE_FILTER_OPTIONS") {
    rq.Write(BuildOptions(EmployeeList(rq, ""), rq.FormValue("FilterEmployee", "")));
  } else {
    handled = false;
  }
}

void ShowInbox(RequestContext& rq, const WeekPageState& page) {
  // The template engine calls the lambda for each tag; rq and page are captured by reference for
  // the duration of Execute.
  rq.Execute({"TSFiles/approvals.html", [&rq, &page](const std::string& tag, bool& handled) {
                ApprovalsTag(rq, page, tag, handled);
              }});
}

// "ann's week of 4 Mar"
std::string WeekName(const std::string& employee, TDateTime week) {
  // The employee ID is HTML-escaped here, so notes built from it go into the page as they are.
  return web::HtmlEscape(employee) + "'s week of " + DayMonth(week);
}

// Approves or rejects every type of one line; adds what was done and what
// was refused to the lists.
void ActOnLine(RequestContext& rq, WeekAction action, const InboxLine& line,
               const std::string& reason, std::vector<std::string>& done,
               std::vector<std::string>& refused) {
  // Every type is tried, even after a refusal. `any` becomes true if one type changed, and only
  // the first refusal message is kept. So types {0,2}, with 0 done and 2 refused, put the week in
  // both lists.
  std::string refusal;
  bool any = false;
  for (int type : line.types) {
    const WeekChange change = action == WeekAction::kApprove
                                  ? ApproveWeek(rq, line.employee, type, line.week)
                                  : RejectWeek(rq, line.employee, type, line.week, reason);
    any = any || change.done;
    if (!change.done && refusal.empty()) refusal = change.message;
  }
  if (any) done.push_back(WeekName(line.employee, line.week));
  if (!refusal.empty())
    refused.push_back(WeekName(line.employee, line.week) + ": " + web::HtmlEscape(refusal));
}

// The inbox again, with a note of what was done and what was refused.
void ShowInboxAfter(RequestContext& rq, WeekAction action, const std::vector<std::string>& done,
                    const std::vector<std::string>& refused) {
  // For example, approving with done {A} and refused {B: msg} gives the note "Approved A. Not
  // approved: B: msg". note_bad is set whenever anything was refused.
  const char* verb = action == WeekAction::kApprove ? "Approved " : "Rejected ";
  WeekPageState page;
  auto join = [](const std::vector<std::string>& list) {
    std::string text;
    for (const std::string& one : list) text += (text.empty() ? "" : "; ") + one;
    return text;
  };
  if (!done.empty()) page.note = verb + join(done);
  if (!refused.empty()) {
    page.note += std::string(page.note.empty() ? "" : ". ") + "Not " +
                 (action == WeekAction::kApprove ? "approved: " : "rejected: ") + join(refused);
    page.note_bad = true;
  }
  ShowInbox(rq, page);
}

void ActFromInbox(RequestContext& rq, WeekAction action) {
  // The level check comes before the form is read, so a caller below manager level changes
  // nothing.
  if (!IsManagerLevel(rq.level())) return rq.ShowError(kInboxRefusal);
  std::vector<std::string> done, refused;
  InboxLine line;
  line.employee = rq.FormValue("EmployeeID", "");
  // Without an EmployeeID nothing is acted on, and the inbox is shown again with an empty note.
  if (!line.employee.empty()) {
    line.week = ParseIsoDate(rq.FormValue("TSDate", "1900-1-1"));
    // A line's types, or the one type of a link made before lines held several.
    const std::string types = rq.FormValue("BillingTypes", "");
    if (types.empty()) {
      line.types = {StrToInt(rq.FormValue("BillingType", "0"))};
    } else if (!ParseBillingTypes(types, line.types)) {
      return rq.ShowError("Nothing was changed: the billing types \"" + web::HtmlEscape(types) +
                          "\" are not a list of digits.");
    }
    ActOnLine(rq, action, line, rq.FormValue("RejectReason", ""), done, refused);
  }
  ShowInboxAfter(rq, action, done, refused);
}

}  // namespace

// Every posted Week field is parsed first, matching the field name case-insensitively. The first
// value that is not a line stops the request, so a bad value changes no week at all; only after
// that are the lines approved one by one.
void ApproveSelected(RequestContext& rq) {
  if (!IsManagerLevel(rq.level())) return rq.ShowError(kInboxRefusal);
  std::vector<InboxLine> lines;
  for (const auto& [name, value] : rq.request().fields()) {
    if (LowerCase(name) != "week") continue;
    InboxLine line;
    if (!ParseInboxLine(value, line))
      return rq.ShowError("Nothing was changed: \"" + web::HtmlEscape(value) +
                          "\" does not name a week of the inbox.");
    lines.push_back(std::move(line));
  }
  std::vector<std::string> done, refused;
  // Each week in a transaction of its own: a refused week leaves the others approved.
  for (const InboxLine& line : lines) ActOnLine(rq, WeekAction::kApprove, line, "", done, refused);
  // An empty selection is reported as a refusal, so the note shows it as a failure.
  if (lines.empty()) refused.push_back("no week was selected");
  ShowInboxAfter(rq, WeekAction::kApprove, done, refused);
}

// Opens the inbox with an empty note, behind the same level check as the actions.
void ShowApprovals(RequestContext& rq) {
  if (!IsManagerLevel(rq.level())) return rq.ShowError(kInboxRefusal);
  ShowInbox(rq, WeekPageState());
}

// Approve and reject from a row share ActFromInbox; only the action differs.
void ApproveFromInbox(RequestContext& rq) { ActFromInbox(rq, WeekAction::kApprove); }
void RejectFromInbox(RequestContext& rq) { ActFromInbox(rq, WeekAction::kReject); }
