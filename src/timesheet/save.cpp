// This file implements the grid reading of save.h and saving a week.
#include "timesheet/save.h"

#include <cmath>
#include <vector>

#include "core/request_context.h"
#include "timesheet/timesheet_handlers.h"
#include "util/util.h"
#include "platform/sys/regional.h"
#include "platform/web/request.h"
#include "store/literals.h"
#include "timesheet/timesheet_internal.h"
#include "timesheet/week_state.h"
#include "timesheet/week_writes.h"
#include "store/locks.h"

LimitedHours LimitHours(double hours, double min_bill) {
  LimitedHours out;
  out.hours = hours;
  if (hours > 18) out.over_18 = true;
  if (hours > 24) {
    out.capped = true;
    out.hours = 24;
  }
  // A negative value is a correction of hours booked before: raising it to
  // the minimum would turn it into a charge each time the week is saved.
  if (min_bill > 0 && out.hours > 0 && out.hours < min_bill) out.hours = min_bill;
  return out;
}

double CellHours(const std::string& text) {
  const char separator = sys::GetRegional().decimal_separator;
  if (separator == '.') return ExtractFloat(text);
  std::string cell = text;
  for (char& c : cell)
    if (c == '.') c = separator;
  return ExtractFloat(cell);
}

namespace {

std::string RowField(const std::string& name, int r) { return name + "-" + std::to_string(r); }

std::string DayField(int day, int r) {
  return "D-" + std::to_string(day) + "-" + std::to_string(r);
}

}  // namespace

bool GridRowPosted(const PostedGrid& grid, int r) {
  for (const char* name : {"Client", "Project", "Task", "Comments"})
    if (grid.has_field(RowField(name, r))) return true;
  for (int day = 1; day <= 7; ++day)
    if (grid.has_field(DayField(day, r))) return true;
  return false;
}

std::vector<SavedCell> ReadPostedGrid(const PostedGrid& grid, int min_rows, double min_bill,
                                      bool& over_18, bool& capped) {
  std::vector<SavedCell> cells;
  for (int r = 0; r < min_rows || GridRowPosted(grid, r); ++r) {
    SavedCell cell;
    cell.row = r;
    cell.client = grid.value(RowField("Client", r));
    cell.project = grid.value(RowField("Project", r));
    cell.task = grid.value(RowField("Task", r));
    cell.comments = grid.value(RowField("Comments", r));
    for (int day = 1; day <= 7; ++day) {
      const LimitedHours h = LimitHours(CellHours(grid.value(DayField(day, r))), min_bill);
      over_18 = over_18 || h.over_18;
      capped = capped || h.capped;
      if (h.hours == 0) continue;
      cell.day = day;
      cell.hours = h.hours;
      cells.push_back(cell);
    }
  }
  return cells;
}

std::vector<GridRow> PostedGridRows(const PostedGrid& grid, int min_rows) {
  std::vector<GridRow> rows;
  for (int r = 0; r < min_rows || GridRowPosted(grid, r); ++r) {
    GridRow row;
    row.ClientID = grid.value(RowField("Client", r));
    row.ProjectID = grid.value(RowField("Project", r));
    row.TaskID = grid.value(RowField("Task", r));
    row.Comments = grid.value(RowField("Comments", r));
    for (int day = 1; day <= 7; ++day) row.hours.push_back(grid.value(DayField(day, r)));
    rows.push_back(std::move(row));
  }
  return rows;
}

// --- Over the request context ---

PostedGrid RequestGrid(RequestContext& rq) {
  web::Request& request = rq.request();
  PostedGrid grid;
  grid.has_field = [&request](const std::string& name) { return request.HasField(name); };
  grid.value = [&rq](const std::string& name) { return rq.FormValue(name, ""); };
  return grid;
}

namespace {

// The page after a save that changed nothing: the note (HTML) says why,
// and the grid shows the posted entries.
void ShowRefusedSave(RequestContext& rq, const std::string& note_html) {
  WeekPageState page;
  page.note = note_html;
  page.note_bad = true;
  page.show_posted_grid = true;
  ShowWeekPage(rq, page);
}

}  // namespace

WeekWriteResult SaveWeek(RequestContext& rq, const std::string& employee, int billing_type,
                         TDateTime week_start, const PostedGrid& grid,
                         const std::string& expected_version) {
  const TConfig& config = rq.config();
  db::Connection& connection = rq.connection();
  WeekWriteResult result;
  try {
    const std::vector<SavedCell> cells =
        ReadPostedGrid(grid, config.TimesheetRows, config.MinBill, result.over_18, result.capped);

    const SqlDialect d = DialectOf(config);
    // The week is replaced as a whole or not at all.
    db::InTransaction(connection, [&] {
      // One writer per person: saves of an empty week cannot merge, and an
      // approval cannot slip in between.
      LockEmployees(connection, d, {employee});
      // An approved week stays as approved: nobody's save changes it.
      db::Query q(connection);
      q.SQL = LockWeekSql(d, employee, week_start);
      q.ExecSQL();
      result.message = SaveRefusal(ReadWeekCounts(rq, employee, billing_type, week_start));
      if (!result.message.empty()) {
        result.outcome = WeekWriteResult::kRefused;
        return;
      }
      // A copy made from an older state of the week overwrites nothing.
      if (!expected_version.empty() &&
          StoredWeekVersion(rq, employee, billing_type, week_start) != expected_version) {
        result.outcome = WeekWriteResult::kStale;
        return;
      }
      CarriedState state;
      q.SQL = SaveStateSql(employee, billing_type, week_start);
      q.Open();
      if (!q.IsEmpty()) {
        state.submitted = ReadFlag(q.FieldByName("Submitted"), config.Protocol);
        state.approved = ReadFlag(q.FieldByName("Approved"), config.Protocol);
        state.project_approved = ReadFlag(q.FieldByName("ProjectApproved"), config.Protocol);
        state.archived = ReadFlag(q.FieldByName("Archived"), config.Protocol);
        state.invoice = q.FieldByName("Invoice").AsString();
      }
      q.Close();

      q.SQL = SaveDeleteSql(d, employee, billing_type, week_start, state.approved);
      q.ExecSQL();
      std::vector<std::string> inserts;
      for (const SavedCell& c : cells) {
        inserts.push_back(CellInsertSql(employee, week_start + (c.day - 1), c.client, c.project,
                                        c.task, c.hours, c.comments, state, billing_type));
      }
      // One statement for the week's rows where the dialect allows.
      if (!d.Oracle() && !inserts.empty()) inserts = {JoinedInsertSql(inserts)};
      for (const std::string& insert : inserts) {
        q.SQL = insert;
        q.ExecSQL();
      }
      // After the cells, so a holiday with hours just entered gets no row.
      for (TDateTime date : UnclaimedHolidays(rq, employee, week_start, week_start + 6)) {
        q.SQL = HolidayInsertSql(employee, date, config.HoursPerDay, state);
        q.ExecSQL();
      }
    });
  } catch (const std::exception& e) {
    result.outcome = WeekWriteResult::kFailed;
    result.message = e.what();
  }
  return result;
}

namespace {

// Saves the posted week. A refused save shows the page with the posted
// entries and returns false; a done one leaves its warnings on the page.
bool SavePostedWeek(RequestContext& rq, const PostedWeek& week) {
  const std::string& employee = week.employee;
  const int billing_type = week.billing_type;
  const TDateTime week_start = week.week_start;

  // The version of the week the form was made from; forms without one
  // (other clients) are not compared.
  const WeekWriteResult saved = SaveWeek(rq, employee, billing_type, week_start, RequestGrid(rq),
                                         rq.FormValue("WeekVersion", ""));
  switch (saved.outcome) {
    case WeekWriteResult::kDone:
      break;
    case WeekWriteResult::kStale:
      ShowRefusedSave(rq, 
          "Not saved: this week was changed in another window or by someone else after you "
          "opened it. Your entries are still in the grid below. Save again to replace the stored "
          "week with them, or <a href=\"" +
          web::HtmlEscape(TimesheetLoadUrl(employee, billing_type, week_start)) +
          "\" id=\"ts-reload\">reload the week</a> to see what is stored.");
      return false;
    case WeekWriteResult::kRefused:
    case WeekWriteResult::kFailed:
      // Server messages may quote request text.
      rq.ShowError(web::HtmlEscape(saved.message));
      ShowRefusedSave(rq, "Not saved: nothing was changed. Your entries are still in the grid below.");
      return false;
  }
  if (saved.capped)
    rq.ShowError("At least one day had over 24 hours charged to it. This has been set to 24 hours.");
  else if (saved.over_18)
    rq.ShowError("Are you sure you want to bill over 18 hours a day?");
  return true;
}

}  // namespace

void SaveTimesheet(RequestContext& rq) {
  PostedWeek week;
  if (!ReadPostedWeek(rq, "save", "", week)) return;
  if (!SavePostedWeek(rq, week)) return;
  WeekPageState page;
  page.note = "Week saved";
  ShowWeekPage(rq, page);
}

void SaveAndSubmitTimesheet(RequestContext& rq) {
  PostedWeek week;
  if (!ReadPostedWeek(rq, "submit", "", week)) return;
  if (!SavePostedWeek(rq, week)) return;
  WeekPageState page;
  ActOnWeek(rq, page, WeekAction::kSubmit, week.employee, week.billing_type, week.week_start);
  // A submission refused after the save: the page's error says why.
  page.note = page.note.empty() ? "Week saved, not submitted" : "Week saved and submitted for approval";
  ShowWeekPage(rq, page);
}

std::string TimesheetLoadUrl(const std::string& employee, int billing_type, TDateTime week_start) {
  return "HoralogWeb.exe?Page=TSheet&Submit=load&TSDate=" + FormatIsoDate(week_start) +
         "&BillingType=" + std::to_string(billing_type) + "&EmployeeID=" + web::UrlEncode(employee);
}
