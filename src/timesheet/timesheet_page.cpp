// This file implements the timesheet page portion of TDM (section 7): the
// entry handler of ffTimeSheet.
#include "core/tdm.h"
#include "util/util.h"
#include "platform/web/request.h"
#include "timesheet/timesheet_internal.h"
#include "timesheet/week_state.h"

namespace {

// The approve/reject cells; `type_attribute` is inserted right after
// "<input" (empty for the image inputs).
std::string ApprovalCells(const std::string& type_attribute) {
  auto cell = [&](const std::string& action, const std::string& title) {
    return "<td style=\"text-align: center;\"><input" + type_attribute +
           " name=\"Submit\" value=\"" + action + "\" src=\"TSFiles/ts-" + action +
           ".gif\" alt=\"" + title + "\" title=\"" + title +
           "\" 16px=\"\" align=\"baseline\" border=\"0\" height=\"24\" type=\"image\" "
           "width=\"24\"></td>";
  };
  return cell("reject", "Reject Timesheet") + cell("approve", "Approve Timesheet");
}

}  // namespace

void TDM::ShowTimesheet() {
  UseOptionsOfEmployee(TimesheetEmployee());
  Execute(ffTimeSheet);
}

void TDM::UseOptionsOfEmployee(const std::string& employee) {
  if (employee.empty() || employee == Rq.login_id()) return;
  const std::string division = GetEmployeeDivision(employee);
  if (division == Config.DivisionID) return;
  Config.DivisionID = division;
  Config.LoadOptions();
}

void TDM::ffTimeSheetHttpEntry(const std::string& tag, bool& handled) {
  const std::string name = UpperCase(tag);
  // Every tag sees the same week; a TSDate that is not a date fails here,
  // at the first tag, whatever the tag is.
  const TDateTime today = sys::Today();
  const TDateTime default_date = WeekStart(Config.DefaultPrevWeek ? today - 7 : today);
  const TDateTime week_start =
      WeekStart(ParseIsoDate(FormValue("TSDate", FormatIsoDate(default_date))));

  if (CommonTag(name)) return;

  const bool manager = IsManagerLevel(Rq.level());
  if (name == "WEEK_START_DATE") {
    Write(FormatIsoDate(week_start));
  } else if (name == "EMPLOYEE_LABEL" && manager) {
    Write(web::HtmlEscape(Config.EmployeeTerm) + ":");
  } else if (name == "ADMIN_EMPLOYEE_SELECT_LIST" && manager) {
    Write("<BR>" + EmployeeSelect(false, FormValue("EmployeeID", Rq.login_id())));
  } else if (name == "ADMIN_TIMESHEET_ICONS" && manager) {
    Write(ApprovalCells(""));
  } else if (name == "IE_ADMIN_TIMESHEET_ICONS" && manager) {
    Write(ApprovalCells(" type=\"submit\""));
  } else if (name == "BILLING_TYPE0") {
    if (FormValue("BillingType", "0") == "0") Write(" Checked");
  } else if (name == "BILLING_TYPE1" || name == "BILLING_TYPE2" || name == "BILLING_TYPE3") {
    if (FormValue("BillingType", "") == name.substr(name.size() - 1)) Write(" Checked");
  } else if (name == "TIME_SHEET_GRID_COMPACT") {
    // The shipped template's grid: each selection list sent once.
    BuildTimesheetGrid(week_start, GeneralHttpEngine1.response().buffer(), true);
  } else if (name == "TIME_SHEET_GRID") {
    // The grid is the bulk of the page: written straight into the response.
    BuildTimesheetGrid(week_start, GeneralHttpEngine1.response().buffer());
  } else if (name == "WEEK_LOCKED") {
    // A week holding approved rows is shown read-only, whatever the level.
    if (ShownWeekApprovedRows(week_start) > 0) Write(" disabled");
  } else if (name == "APPROVED_BY") {
    const std::string employee = TimesheetEmployee();
    if (ShownWeekApprovedRows(week_start) == 0) return;
    db::Query q(*Connection);
    q.SQL = ApprovedBySql(DialectOf(Config), employee, week_start);
    q.Open();
    const std::string who = q.IsEmpty() ? "" : q.FieldByName("LoginID").AsString();
    const std::string when = q.IsEmpty() ? "" : q.FieldByName("ModifyDate").AsString();
    Write("<p class=\"ts-approved-note\" role=\"status\">" +
          web::HtmlEscape(ApprovedNote(who, when)) + "</p>");
  } else if (name == "TIMESHEET_NOTE") {
    WriteTimesheetNote();
  } else if (name == "WEEK_VERSION") {
    Write(web::HtmlEscape(StoredWeekVersion(TimesheetEmployee(),
                                            StrToInt(FormValue("BillingType", "0")), week_start)));
  } else if (name == "TIMESHEET_AUDIT") {
    WriteWeekAudit(TimesheetEmployee(), week_start);
  } else if (name == "TIMESHEET_DATA") {
    WriteTimesheetData(TimesheetEmployee());
  } else if (name == "TIMESHEET_STATUS") {
    Write(TimesheetStatus(week_start));
  } else {
    handled = false;
  }
}

int TDM::ShownWeekApprovedRows(TDateTime week_start) {
  if (ShownWeekApproved < 0)
    ShownWeekApproved =
        ReadWeekCounts(TimesheetEmployee(), StrToInt(FormValue("BillingType", "0")), week_start)
            .approved_in_week;
  return ShownWeekApproved;
}

const std::string& TDM::TimesheetStatus(TDateTime week_start) {
  if (!TimesheetStatusText.empty()) return TimesheetStatusText;
  // The state of the week the grid shows: a level U user always sees their
  // own week, whatever EmployeeID the request carries.
  const std::string employee = TimesheetEmployee();
  const int billing_type = StrToInt(FormValue("BillingType", "0"));
  if (IsPeriodApproved(employee, billing_type, week_start))
    TimesheetStatusText = "Approved";
  else if (IsPeriodSubmitted(employee, billing_type, week_start))
    TimesheetStatusText = "Submitted";
  else
    TimesheetStatusText = "UnSubmitted";
  return TimesheetStatusText;
}
