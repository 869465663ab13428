// This file implements the submit, approve, reject and audit portion of TDM
// (section 9).
#include "core/tdm.h"
#include "platform/web/request.h"
#include "shared/audit_sql.h"
#include "store/literals.h"
#include "store/locks.h"
#include "timesheet/timesheet_internal.h"
#include "timesheet/week_page.h"
#include "timesheet/week_state.h"
#include "util/util.h"

namespace {

const char kManagersOnly[] =
    "Only managers and administrators can approve or reject timesheets.<BR><BR>";

void Exec(db::Connection& connection, const std::string& sql) {
  db::Query q(connection);
  q.SQL = sql;
  q.ExecSQL();
}

// The first column of the first row as a number; no row or NULL gives 0.
double FirstNumber(db::Connection& connection, const std::string& sql) {
  db::Query q(connection);
  q.SQL = sql;
  q.Open();
  if (q.IsEmpty() || q.Fields(0).IsNull()) return 0;
  return q.Fields(0).AsFloat();
}

}  // namespace

WeekCounts TDM::ReadWeekCounts(const std::string& employee, int billing_type,
                               TDateTime week_start) {
  WeekCounts counts;
  db::Query q(*Connection);
  q.SQL = WeekFlagCountsSql(DialectOf(Config), employee, week_start);
  q.Open();
  for (q.First(); !q.Eof(); q.Next()) {
    const int n = static_cast<int>(q.FieldByName("N").AsInteger());
    const bool approved = ReadFlag(q.FieldByName("Approved"), Config.Protocol);
    const bool of_type = q.FieldByName("BillingType").AsInteger() == billing_type;
    if (of_type) counts.rows_of_type += n;
    if (approved) counts.approved_in_week += n;
    if (approved && of_type) counts.approved_of_type += n;
  }
  return counts;
}

void TDM::ActOnWeek(WeekAction action, const std::string& employee, int billing_type,
                    TDateTime week_start) {
  const SqlDialect d = DialectOf(Config);
  std::string message;
  try {
    db::InTransaction(*Connection, [&] {
      // The employee first, then the week's rows, so that what is read below
      // holds until commit: two approvals at once book the week once, and
      // banked time is changed by one writer at a time.
      LockEmployees(*Connection, d, {employee});
      Exec(*Connection, LockWeekSql(d, employee, week_start));
      const WeekPlan plan =
          PlanWeekAction(action, ReadWeekCounts(employee, billing_type, week_start));
      if (!plan.act) {
        message = plan.message;
        return;
      }
      // An approval books the week's hours of every billing type against the
      // standard week and records the amount in its audit row; the rejection
      // that empties the week again takes back exactly that amount.
      double booking = 0;
      if (plan.bank > 0) {
        booking =
            Config.HoursPerWeek > 0
                ? FirstNumber(*Connection, WeekTotalSql(employee, week_start)) - Config.HoursPerWeek
                : 0;
      } else if (plan.bank < 0) {
        booking = -BookedByApproval(employee, week_start);
      }
      const std::string details = plan.bank != 0 ? BookingDetails(booking) : std::string();
      switch (action) {
        case WeekAction::kSubmit:
          Exec(*Connection, SubmitSql(d, employee, billing_type, week_start));
          WriteAudit(employee, "submitted timesheet", week_start);
          break;
        case WeekAction::kApprove:
          Exec(*Connection, ApproveSql(d, employee, billing_type, week_start));
          WriteAudit(employee, "approved timesheet", week_start, details);
          break;
        case WeekAction::kReject:
          Exec(*Connection, RejectSql(d, employee, billing_type, week_start));
          WriteAudit(employee, "rejected timesheet", week_start, details);
          break;
      }
      // Relative, under the employee's lock: no booking of another week is lost.
      if (booking != 0) Exec(*Connection, AddBankedTimeSql(employee, booking));
    });
  } catch (const db::DbError&) {
    // A database made before audit rows recorded bookings: say what to run.
    try {
      db::Query probe(*Connection);
      probe.SQL =
          std::string("SELECT Details FROM ") + (d.Oracle() ? "\"Audit\"" : "Audit") + " WHERE 1=0";
      probe.Open();
    } catch (const db::DbError&) {
      ShowError(
          "Nothing was changed: the database's Audit table has no column Details, where "
          "approvals record the banked time they book. Add it with: horalog-setup --ini "
          "TSData/QXHoralog.ini upgrade");
      return;
    }
    throw;
  }
  if (!message.empty()) {
    ShowError(web::HtmlEscape(message));
  } else {
    static const char* const kDone[] = {"Submitted for approval", "Approved ", "Rejected "};
    TimesheetNote = kDone[static_cast<int>(action)];
    if (action != WeekAction::kSubmit)
      TimesheetNote += web::HtmlEscape(employee) + "'s week of " + DayMonth(week_start);
  }
}

void TDM::SubmitTimesheet() {
  const std::string employee =
      IsManagerLevel(Rq.level()) ? Trim(FormValue("EmployeeID", "")) : Rq.login_id();
  if (employee.empty()) {
    ShowError("Error: Cannot submit timesheet. Missing employee ID.");
    return;
  }
  UseOptionsOfEmployee(employee);
  const TDateTime week_start = WeekStart(ParseIsoDate(FormValue("TSDate", "1900-1-1")));
  const int billing_type = StrToInt(FormValue("BillingType", "0"));
  ActOnWeek(WeekAction::kSubmit, employee, billing_type, week_start);
  ShowTimesheet();
}

void TDM::ApproveTimesheet() {
  if (!IsManagerLevel(Rq.level())) {
    ShowError(kManagersOnly);
    return;
  }
  const std::string employee = FormValue("EmployeeID", "");
  if (employee.empty()) {
    ShowError("Error: Cannot approve timesheet. Missing employee ID.");
    return;
  }
  UseOptionsOfEmployee(employee);
  const TDateTime week_start = WeekStart(ParseIsoDate(FormValue("TSDate", "1900-1-1")));
  const int billing_type = StrToInt(FormValue("BillingType", "0"));
  ActOnWeek(WeekAction::kApprove, employee, billing_type, week_start);
  ShowTimesheet();
}

void TDM::RejectTimesheet() {
  if (!IsManagerLevel(Rq.level())) {
    ShowError(kManagersOnly);
    return;
  }
  const std::string employee = FormValue("EmployeeID", "");
  if (employee.empty()) {
    ShowError("Error: Cannot reject timesheet. Missing employee ID.");
    return;
  }
  UseOptionsOfEmployee(employee);
  const TDateTime week_start = WeekStart(ParseIsoDate(FormValue("TSDate", "1900-1-1")));
  const int billing_type = StrToInt(FormValue("BillingType", "0"));
  ActOnWeek(WeekAction::kReject, employee, billing_type, week_start);
  ShowTimesheet();
}

void TDM::WriteAudit(const std::string& employee, const std::string& state, TDateTime week_start,
                     const std::string& details) {
  // The person who acted, as signed in: the server's account is the same
  // for everyone.
  Exec(*Connection, AuditInsertSql(DialectOf(Config), employee, Rq.login_id(), week_start,
                                   sys::Now(), state, details));
}

double TDM::BookedByApproval(const std::string& employee, TDateTime week_start) {
  db::Query q(*Connection);
  q.SQL = ApprovalDetailsSql(DialectOf(Config), employee, week_start);
  q.Open();
  for (q.First(); !q.Eof(); q.Next()) {
    double booked = 0;
    if (ParseBooking(q.Fields(0).AsString(), booked)) return booked;
  }
  // Approved before approvals recorded their booking: worked out as it was then.
  if (Config.HoursPerWeek <= 0) return 0;
  return FirstNumber(*Connection, WeekTotalSql(employee, week_start)) - Config.HoursPerWeek;
}
