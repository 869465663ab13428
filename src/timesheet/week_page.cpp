// This file implements the pure parts of week_page.h and what writes the
// week page's notes, audit rows, week version and page data.
#include "timesheet/week_page.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "core/request_context.h"
#include "core/select_lists.h"
#include "platform/sys/regional.h"
#include "platform/web/page_text.h"
#include "platform/web/request.h"
#include "store/literals.h"
#include "timesheet/lists_resource.h"
#include "timesheet/timesheet_internal.h"
#include "util/util.h"

// Builds a version text for a set of time rows that changes when any row's date, keys, hours,
// comments or flags change. Each row becomes one line, and the lines are sorted so the read order
// does not matter. A 64-bit hash then runs over the lines, and the result is the row count, a dash
// and sixteen hex digits.
std::string WeekVersion(std::vector<StoredTimeRow> rows) {
  std::vector<std::string> lines;
  lines.reserve(rows.size());
  for (const StoredTimeRow& r : rows) {
    char hours[32];
    // Six decimals give each hours value one fixed text, so 7.5 is always 7.500000.
    std::snprintf(hours, sizeof hours, "%.6f", r.hours);
    // Fields are separated by a byte that no id or comment typed in a form holds.
    lines.push_back(r.date + '\x1f' + r.client + '\x1f' + r.project + '\x1f' + r.task + '\x1f' +
                    hours + '\x1f' + r.comments + '\x1f' + (r.submitted ? '1' : '0') +
                    (r.approved ? '1' : '0'));
  }
  // The ISO date leads each line, so sorting orders the rows by day and then by keys.
  std::sort(lines.begin(), lines.end());
  // FNV-1a over the sorted rows: a version, not a secret.
  uint64_t h = 14695981039346656037ull;
  for (const std::string& line : lines) {
    for (unsigned char c : line) h = (h ^ c) * 1099511628211ull;
    // A newline after each line marks where one row ends, so text moved from the end of one row to
    // the start of the next still changes the hash.
    h = (h ^ '\n') * 1099511628211ull;
  }
  char out[40];
  // The row count printed before the hash means two sets with different row counts never share a
  // version.
  std::snprintf(out, sizeof out, "%zu-%016llx", lines.size(), static_cast<unsigned long long>(h));
  return out;
}

// Gives day and short month: 2024-03-04 gives "4 Mar". The month is reduced modulo 12 so the index
// stays within the twelve names.
std::string DayMonth(sys::TDateTime date) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int y = 0, m = 1, day = 1;
  sys::DecodeDate(date, y, m, day);
  return std::to_string(day) + " " + kMonths[(m - 1) % 12];
}

// --- Over the request context ---

std::string StoredWeekVersion(RequestContext& rq, const std::string& employee, int billing_type,
                              TDateTime week_start) {
  // Reads every billing type of the week but versions only billing_type; a type with no rows gets
  // a version starting with "0-".
  return ReadStoredWeek(rq, employee, week_start).Version(billing_type);
}

std::vector<StoredTime> StoredWeek::TimeOfType(int billing_type) const {
  std::vector<StoredTime> out;
  for (const Row& r : rows)
    if (r.billing_type == billing_type) out.push_back(r.time);
  return out;
}

// One approved row makes the type Approved at once. Otherwise any submitted row makes it
// Submitted, and a type with no rows counts as UnSubmitted.
std::string StoredWeek::State(int billing_type) const {
  bool submitted = false;
  for (const Row& r : rows) {
    if (r.billing_type != billing_type) continue;
    if (r.approved) return "Approved";
    submitted = submitted || r.submitted;
  }
  return submitted ? "Submitted" : "UnSubmitted";
}

// Counts approved rows across every billing type.
int StoredWeek::ApprovedRows() const {
  int n = 0;
  for (const Row& r : rows) n += r.approved ? 1 : 0;
  return n;
}

// Returns the first non-empty invoice among the type's rows, in client, project, task order, or an
// empty string when none has one.
std::string StoredWeek::InvoiceOfType(int billing_type) const {
  for (const Row& r : rows)
    if (r.billing_type == billing_type && !r.invoice.empty()) return r.invoice;
  return "";
}

std::string StoredWeek::Version(int billing_type) const {
  std::vector<StoredTimeRow> of_type;
  for (const Row& r : rows) {
    if (r.billing_type != billing_type) continue;
    // Dates are turned into ISO text here, and other billing types are left out, so a change to
    // one type leaves another type's version as it was.
    of_type.push_back({FormatIsoDate(r.time.date), r.time.ClientID, r.time.ProjectID,
                       r.time.TaskID, r.time.Comments, r.time.hours, r.submitted, r.approved});
  }
  return WeekVersion(std::move(of_type));
}

StoredWeek ReadStoredWeek(RequestContext& rq, const std::string& employee, TDateTime week_start) {
  const std::string& protocol = rq.config().Protocol;
  db::Query q(rq.connection());
  q.SQL = StoredWeekSql(DialectOf(rq.config()), employee, week_start);
  q.Open();
  StoredWeek week;
  // Field positions follow StoredWeekSql: the keys at 0 to 2, Date at 3, Hours at 4, Comments at
  // 5, BillingType at 6, then Submitted, Approved and Invoice. The protocol tells ReadFlag how to
  // read each flag.
  for (; !q.Eof(); q.Next()) {
    StoredWeek::Row r;
    r.time.ClientID = q.Fields(0).AsString();
    r.time.ProjectID = q.Fields(1).AsString();
    r.time.TaskID = q.Fields(2).AsString();
    r.time.date = q.Fields(3).AsDateTime();
    // A NULL Hours reads as 0.
    r.time.hours = q.Fields(4).IsNull() ? 0 : q.Fields(4).AsFloat();
    r.time.Comments = q.Fields(5).AsString();
    r.billing_type = static_cast<int>(q.Fields(6).AsInteger());
    r.submitted = ReadFlag(q.Fields(7), protocol);
    r.approved = ReadFlag(q.Fields(8), protocol);
    r.invoice = q.Fields(9).AsString();
    week.rows.push_back(std::move(r));
  }
  return week;
}

std::vector<TrailRow> ReadWeekTrail(RequestContext& rq, const std::string& employee,
                                    TDateTime week_start) {
  const SqlDialect d = DialectOf(rq.config());
  db::Query q(rq.connection());
  q.SQL = WeekTrailSql(d, employee, week_start, true);
  // Any DbError from the first Open is treated as a missing Details column: the query is closed,
  // rebuilt without Details and opened again. An error from that second Open is not caught here.
  bool details = true;
  try {
    q.Open();
  } catch (const db::DbError&) {
    // An Audit table not upgraded yet has no Details: the trail without them.
    details = false;
    q.Close();
    q.SQL = WeekTrailSql(d, employee, week_start, false);
    q.Open();
  }
  std::vector<TrailRow> trail;
  for (; !q.Eof(); q.Next()) {
    TrailRow r;
    r.who = q.Fields(0).AsString();
    r.state = q.Fields(1).AsString();
    // stored_when keeps the database text as read; when is filled in ISO form only for a non-NULL
    // ModifyDate.
    r.stored_when = q.Fields(2).AsString();
    if (!q.Fields(2).IsNull()) r.when = FormatIsoDateTime(q.Fields(2).AsDateTime());
    // Field 3 exists only in the first form of the query.
    if (details) r.details = q.Fields(3).AsString();
    trail.push_back(std::move(r));
  }
  return trail;
}

// The trail is oldest first, so scanning backward finds the latest approval. The pointer aims into
// trail and stays valid only while that vector is unchanged; nullptr means there is no approval.
const TrailRow* NewestApproval(const std::vector<TrailRow>& trail) {
  for (auto it = trail.rbegin(); it != trail.rend(); ++it)
    if (it->state == "approved timesheet") return &*it;
  return nullptr;
}

// Keeps only the submit, approve and reject rows, in trail order.
std::vector<WeekTransition> WeekTransitions(const std::vector<TrailRow>& trail) {
  std::vector<WeekTransition> rows;
  for (const TrailRow& t : trail)
    if (t.state == "submitted timesheet" || t.state == "approved timesheet" ||
        t.state == "rejected timesheet")
      rows.push_back({t.state, t.who, t.when, t.details});
  return rows;
}

void WriteTimesheetNote(RequestContext& rq, const WeekPageState& page) {
  // Writes nothing when there is no note. page.note goes into the div as given, without escaping
  // here, and note_bad adds the flash-bad class.
  if (page.note.empty()) return;
  rq.Write(std::string("<div class=\"flash") + (page.note_bad ? " flash-bad" : "") +
           "\" id=\"ts-flash\" role=\"status\">" + page.note + "</div>");
}

void WriteWeekAudit(RequestContext& rq, const std::vector<TrailRow>& trail) {
  if (trail.empty()) return;
  using web::HtmlEscape;
  std::string html =
      "<table class=\"ts-audit\" id=\"ts-audit\"><caption>History of this week</caption>"
      "<tr><th>When</th><th>Who</th><th>What</th></tr>";
  // Every field is escaped; when stays empty for rows whose ModifyDate was NULL.
  for (const TrailRow& r : trail) {
    html += "<tr><td>" + HtmlEscape(r.when) + "</td><td>" + HtmlEscape(r.who) + "</td><td>" +
            HtmlEscape(r.state) + "</td></tr>";
  }
  rq.Write(html + "</table>");
}

namespace {

// The columns the division asks to be filled on a row with hours, as a
// JSON array; the page's cell check reminds of them, saving does not
// enforce them.
std::string ForcedColumnsJson(const TConfig& config) {
  std::string json;
  // With ForceClient and ForceTask set this gives ["Client","Task"], and with none set it gives
  // []. A comma goes before every name except the first.
  for (const auto& [on, name] : {std::pair<bool, const char*>{config.ForceClient, "Client"},
                                 {config.ForceProject, "Project"},
                                 {config.ForceTask, "Task"}})
    if (on) json += std::string(json.empty() ? "" : ",") + "\"" + name + "\"";
  return "[" + json + "]";
}

// The week's holidays as {"yyyy-mm-dd": name}, for the day headers.
std::string HolidaysJson(RequestContext& rq, TDateTime week_start) {
  std::string json;
  // Both the ISO date keys and the names are JSON-escaped; a week without holidays gives {}.
  for (const auto& [date, name] : HolidaysBetween(rq, week_start, week_start + 6))
    json += std::string(json.empty() ? "" : ",") + web::JsonString(FormatIsoDate(date)) + ":" +
            web::JsonString(name);
  return "{" + json + "}";
}

}  // namespace

void WriteTimesheetData(RequestContext& rq, const std::string& employee, TDateTime week_start) {
  using web::JsonString;
  // The regional decimal separator as a one-character C string.
  const char separator[2] = {sys::GetRegional().decimal_separator, '\0'};
  // The object goes into a script element typed application/json, found by the id ts-data. The
  // lists script URL depends on the employee and BillingType, with "0" when none is given.
  const std::string json = "{\"login\":" + JsonString(rq.login_id()) +
                           ",\"employee\":" + JsonString(employee) +
                           ",\"decimalSeparator\":" + JsonString(separator) +
                           ",\"hoursPerWeek\":" + SqlNumber(rq.config().HoursPerWeek) +
                           ",\"force\":" + ForcedColumnsJson(rq.config()) +
                           ",\"holidays\":" + HolidaysJson(rq, week_start) + "}";
  // The lists and maps: a response the browser keeps while they stay the
  // same; deferred, so it has run when the page script starts.
  rq.Write("<script type=\"application/json\" id=\"ts-data\">" + json +
           "</script><script src=\"" +
           web::HtmlEscape(TimesheetListsUrl(employee, rq.FormValue("BillingType", "0"))) +
           "\" defer></script>");
}

// Only the exact value "full" counts; a missing Grid reads as empty.
bool FullGridAsked(const RequestContext& rq) { return rq.FormValue("Grid", "") == "full"; }

void WriteFullGridLink(RequestContext& rq, TDateTime week_start) {
  using web::UrlEncode;
  // In full-grid mode, the hidden field goes with the form so saving or moving the week keeps the
  // mode, and no link is written.
  if (FullGridAsked(rq)) {
    // The week saved or moved keeps the full grid.
    rq.Write("<input type=\"hidden\" name=\"Grid\" value=\"full\">");
    return;
  }
  // Each query value is URL-encoded, then the whole URL is HTML-escaped for the href.
  const std::string url = "HoralogWeb.exe?Page=Menu&Action=tsheet&Grid=full&TSDate=" +
                          UrlEncode(FormatIsoDate(week_start)) +
                          "&BillingType=" + UrlEncode(rq.FormValue("BillingType", "0")) +
                          "&EmployeeID=" + UrlEncode(TimesheetEmployee(rq));
  rq.Write("<noscript><p class=\"ts-noscript\">The lists of this page need script: "
           "<a href=\"" + web::HtmlEscape(url) + "\">open this week with the full grid</a>."
           "</p></noscript>");
}

// Manager-level users get the reason field, limited to kMaxReasonBytes by maxlength. The rejection
// note appears only for an unsubmitted week when CurrentRejection finds a rejection among the
// transitions, and its text is escaped.
void WriteRejection(RequestContext& rq, const std::vector<TrailRow>& trail, bool unsubmitted) {
  if (IsManagerLevel(rq.level()))
    rq.Write(
        "<label class=\"ts-reject-reason\">Reason, if you reject "
        "<input type=\"text\" name=\"RejectReason\" id=\"ts-reject-reason\" maxlength=\"" +
        std::to_string(kMaxReasonBytes) + "\"></label>");
  if (!unsubmitted) return;
  const std::vector<WeekTransition> rows = WeekTransitions(trail);
  if (const WeekTransition* r = CurrentRejection(rows, true))
    rq.Write("<p class=\"ts-rejected-note\" id=\"ts-rejected\" role=\"status\">" +
             web::HtmlEscape(RejectedNote(*r)) + "</p>");
}
