// This file implements the week page: showing it for the timesheet employee,
// and its tags.
#include "core/request_context.h"
#include "core/select_lists.h"
#include "timesheet/timesheet_handlers.h"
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

// The week the page shows as stored, every billing type, and its audit
// trail: each read once, when a tag first asks, after whatever the request
// did to the week.
const StoredWeek& ShownWeek(RequestContext& rq, WeekPageState& page, TDateTime week_start) {
  if (!page.week) page.week = ReadStoredWeek(rq, TimesheetEmployee(rq), week_start);
  return *page.week;
}

const std::vector<TrailRow>& ShownTrail(RequestContext& rq, WeekPageState& page,
                                        TDateTime week_start) {
  if (!page.trail) page.trail = ReadWeekTrail(rq, TimesheetEmployee(rq), week_start);
  return *page.trail;
}

// Approved rows (of every billing type) in the week the page shows.
int ShownWeekApprovedRows(RequestContext& rq, WeekPageState& page, TDateTime week_start) {
  return ShownWeek(rq, page, week_start).ApprovedRows();
}

// An invoice stamped on the shown billing type's time; empty when none.
std::string ShownWeekInvoice(RequestContext& rq, WeekPageState& page, TDateTime week_start) {
  return ShownWeek(rq, page, week_start).InvoiceOfType(StrToInt(rq.FormValue("BillingType", "0")));
}

// "Approved", "Submitted" or "UnSubmitted": the state of the week the grid
// shows (a level U user always sees their own week, whatever EmployeeID the
// request carries).
std::string TimesheetStatus(RequestContext& rq, WeekPageState& page, TDateTime week_start) {
  return ShownWeek(rq, page, week_start).State(StrToInt(rq.FormValue("BillingType", "0")));
}

void WeekPageTag(RequestContext& rq, WeekPageState& page, const std::string& tag,
                 bool& handled) {
  const TConfig& config = rq.config();
  const std::string name = UpperCase(tag);
  // Every tag sees the same week; a TSDate that is not a date fails here,
  // at the first tag, whatever the tag is.
  if (!page.week_start) {
    const TDateTime today = sys::Today();
    const TDateTime default_date = WeekStartOf(rq, config.DefaultPrevWeek ? today - 7 : today);
    page.week_start =
        WeekStartOf(rq, ParseIsoDate(rq.FormValue("TSDate", FormatIsoDate(default_date))));
  }
  const TDateTime week_start = *page.week_start;

  if (rq.CommonTag(name)) return;

  const bool manager = IsManagerLevel(rq.level());
  if (name == "WEEK_START_DATE") {
    rq.Write(FormatIsoDate(week_start));
  } else if (name == "EMPLOYEE_LABEL" && manager) {
    rq.Write(web::HtmlEscape(config.EmployeeTerm) + ":");
  } else if (name == "ADMIN_EMPLOYEE_SELECT_LIST" && manager) {
    rq.Write("<BR>" + EmployeeSelect(rq, false, rq.FormValue("EmployeeID", rq.login_id())));
  } else if (name == "ADMIN_TIMESHEET_ICONS" && manager) {
    rq.Write(ApprovalCells(""));
  } else if (name == "IE_ADMIN_TIMESHEET_ICONS" && manager) {
    rq.Write(ApprovalCells(" type=\"submit\""));
  } else if (name == "BILLING_TYPE0") {
    if (rq.FormValue("BillingType", "0") == "0") rq.Write(" Checked");
  } else if (name == "BILLING_TYPE1" || name == "BILLING_TYPE2" || name == "BILLING_TYPE3") {
    if (rq.FormValue("BillingType", "") == name.substr(name.size() - 1)) rq.Write(" Checked");
  } else if (name == "TIME_SHEET_GRID_COMPACT") {
    // The shipped template's grid: the lists come in a response of their
    // own, which the page script uses; without script the full grid.
    BuildTimesheetGrid(rq, page, ShownWeek(rq, page, week_start), week_start,
                       rq.response().buffer(), !FullGridAsked(rq));
  } else if (name == "FULL_GRID_LINK") {
    WriteFullGridLink(rq, week_start);
  } else if (name == "TIME_SHEET_GRID") {
    // The grid is the bulk of the page: written straight into the response.
    BuildTimesheetGrid(rq, page, ShownWeek(rq, page, week_start), week_start,
                       rq.response().buffer(), false);
  } else if (name == "WEEK_LOCKED") {
    // A week holding approved rows is shown read-only, whatever the level;
    // so is invoiced time.
    if (ShownWeekApprovedRows(rq, page, week_start) > 0 ||
        !ShownWeekInvoice(rq, page, week_start).empty())
      rq.Write(" disabled");
  } else if (name == "APPROVED_BY") {
    if (ShownWeekApprovedRows(rq, page, week_start) == 0) {
      const std::string invoice = ShownWeekInvoice(rq, page, week_start);
      if (!invoice.empty())
        rq.Write("<p class=\"ts-approved-note\" role=\"status\">" +
                 web::HtmlEscape(InvoicedNote(invoice)) + "</p>");
      return;
    }
    std::string who, when;
    if (const TrailRow* approval = NewestApproval(ShownTrail(rq, page, week_start)))
      who = approval->who, when = approval->stored_when;
    rq.Write("<p class=\"ts-approved-note\" role=\"status\">" +
             web::HtmlEscape(ApprovedNote(who, when)) + "</p>");
  } else if (name == "REJECTED_BY") {
    WriteRejection(rq, ShownTrail(rq, page, week_start),
                   TimesheetStatus(rq, page, week_start) == "UnSubmitted");
  } else if (name == "TIMESHEET_NOTE") {
    WriteTimesheetNote(rq, page);
  } else if (name == "WEEK_VERSION") {
    rq.Write(web::HtmlEscape(
        ShownWeek(rq, page, week_start).Version(StrToInt(rq.FormValue("BillingType", "0")))));
  } else if (name == "TIMESHEET_AUDIT") {
    WriteWeekAudit(rq, ShownTrail(rq, page, week_start));
  } else if (name == "TIMESHEET_DATA") {
    WriteTimesheetData(rq, TimesheetEmployee(rq), week_start);
  } else if (name == "TIMESHEET_STATUS") {
    rq.Write(TimesheetStatus(rq, page, week_start));
  } else {
    handled = false;
  }
}

}  // namespace


void ShowWeekPage(RequestContext& rq, WeekPageState& page) {
  UseOptionsOfEmployee(rq, TimesheetEmployee(rq));
  rq.Execute({"TSFiles/timesheet.html", [&rq, &page](const std::string& tag, bool& handled) {
                WeekPageTag(rq, page, tag, handled);
              }});
}

void ShowTimesheet(RequestContext& rq) {
  WeekPageState page;
  ShowWeekPage(rq, page);
}

void UseOptionsOfEmployee(RequestContext& rq, const std::string& employee) {
  if (employee.empty() || employee == rq.login_id()) return;
  const std::string division = GetEmployeeDivision(rq, employee);
  TConfig& config = rq.config();
  if (division == config.DivisionID) return;
  config.DivisionID = division;
  config.LoadOptions();
}
