// This file implements the saving portion of TDM (section 8) and the grid
// reading of save.h.
#include "timesheet/save.h"

#include "core/tdm.h"
#include "util/util.h"
#include "platform/sys/regional.h"
#include "platform/web/request.h"
#include "store/literals.h"
#include "timesheet/timesheet_internal.h"
#include "timesheet/week_state.h"

LimitedHours LimitHours(double hours, double min_bill) {
  LimitedHours out;
  out.hours = hours;
  if (hours > 18) out.over_18 = true;
  if (hours > 24) {
    out.capped = true;
    out.hours = 24;
  }
  if (min_bill > 0 && out.hours != 0 && out.hours < min_bill) out.hours = min_bill;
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

// --- TDM member ---

void TDM::SaveTimesheet() {
  const std::string employee =
      IsManagerLevel(Config.Level) ? Trim(FormValue("EmployeeID", "")) : Config.LoginID;
  if (employee.empty()) {
    ShowError("Error: Cannot save timesheet. Missing employee ID.");
    return;
  }
  // Conversion errors here reach the engine's error page before anything
  // has changed.
  const int billing_type = StrToInt(FormValue("BillingType", "0"));
  const TDateTime week_start = WeekStart(ParseIsoDate(FormValue("TSDate", "")));

  bool over_18 = false, capped = false;
  std::string refusal;
  try {
    const web::Request& request = GeneralHttpEngine1.request();
    PostedGrid grid;
    grid.has_field = [&](const std::string& name) { return request.HasField(name); };
    grid.value = [&](const std::string& name) { return FormValue(name, ""); };
    const std::vector<SavedCell> cells =
        ReadPostedGrid(grid, Config.TimesheetRows, Config.MinBill, over_18, capped);

    const SqlDialect d = DialectOf(Config);
    // The week is replaced as a whole or not at all.
    db::InTransaction(*Connection, [&] {
      // An approved week stays as approved: nobody's save changes it. The
      // week is locked first, so an approval cannot slip in between.
      db::Query q(*Connection);
      q.SQL = LockWeekSql(d, employee, week_start);
      q.ExecSQL();
      refusal = SaveRefusal(ReadWeekCounts(employee, billing_type, week_start));
      if (!refusal.empty()) return;
      CarriedState state;
      q.SQL = SaveStateSql(employee, billing_type, week_start);
      q.Open();
      if (!q.IsEmpty()) {
        state.submitted = ReadFlag(q.FieldByName("Submitted"), Config.Protocol);
        state.approved = ReadFlag(q.FieldByName("Approved"), Config.Protocol);
        state.project_approved = ReadFlag(q.FieldByName("ProjectApproved"), Config.Protocol);
        state.archived = ReadFlag(q.FieldByName("Archived"), Config.Protocol);
        state.invoice = q.FieldByName("Invoice").AsString();
      }
      q.Close();

      q.SQL = SaveDeleteSql(d, employee, billing_type, week_start, state.approved);
      q.ExecSQL();
      for (const SavedCell& c : cells) {
        q.SQL = CellInsertSql(employee, week_start + (c.day - 1), c.client, c.project, c.task,
                              c.hours, c.comments, state, billing_type);
        q.ExecSQL();
      }
      // After the cells, so a holiday with hours just entered gets no row.
      for (int day = 0; day < 7; ++day) {
        if (!IsUnclaimedHoliday(week_start + day, employee)) continue;
        q.SQL = HolidayInsertSql(employee, week_start + day, Config.HoursPerDay, state);
        q.ExecSQL();
      }
    });
  } catch (const std::exception& e) {
    // Server messages may quote request text.
    ShowError(web::HtmlEscape(e.what()));
    ShowTimesheet();
    return;
  }

  if (!refusal.empty()) {
    ShowError(web::HtmlEscape(refusal));
    ShowTimesheet();
    return;
  }
  if (capped)
    ShowError("At least one day had over 24 hours charged to it. This has been set to 24 hours.");
  else if (over_18)
    ShowError("Are you sure you want to bill over 18 hours a day?");
  ShowTimesheet();
}
