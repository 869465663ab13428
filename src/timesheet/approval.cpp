// This file implements the submit, approve, reject and audit portion of TDM
// (section 9).
#include "core/tdm.h"
#include "util/util.h"
#include "store/literals.h"
#include "timesheet/timesheet_internal.h"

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

void TDM::SubmitTimesheet() {
  const std::string employee =
      IsManagerLevel(Config.Level) ? Trim(FormValue("EmployeeID", "")) : Config.LoginID;
  if (employee.empty()) {
    ShowError("Error: Cannot submit timesheet. Missing employee ID.");
    return;
  }
  const TDateTime week_start = WeekStart(ParseIsoDate(FormValue("TSDate", "1900-1-1")));
  const int billing_type = StrToInt(FormValue("BillingType", "0"));
  db::InTransaction(*Connection, [&] {
    Exec(*Connection, SubmitSql(DialectOf(Config), employee, billing_type, week_start));
    WriteAudit(employee, "submitted timesheet", week_start);
  });
  ShowTimesheet();
}

void TDM::ApproveTimesheet() {
  if (!IsManagerLevel(Config.Level)) {
    ShowError(kManagersOnly);
    return;
  }
  const std::string employee = FormValue("EmployeeID", "");
  if (employee.empty()) {
    ShowError("Error: Cannot approve timesheet. Missing employee ID.");
    return;
  }
  const TDateTime week_start = WeekStart(ParseIsoDate(FormValue("TSDate", "1900-1-1")));
  const int billing_type = StrToInt(FormValue("BillingType", "0"));
  db::InTransaction(*Connection, [&] {
    Exec(*Connection, ApproveSql(DialectOf(Config), employee, billing_type, week_start));
    if (Config.HoursPerWeek > 0) {
      // The week's hours of every billing type count against the standard week.
      const double difference =
          FirstNumber(*Connection, WeekTotalSql(employee, week_start)) - Config.HoursPerWeek;
      const double banked = FirstNumber(*Connection, BankedTimeSql(employee));
      Exec(*Connection, NewBankedTimeSql(employee, banked + difference));
    }
    WriteAudit(employee, "approved timesheet", week_start);
  });
  ShowTimesheet();
}

void TDM::RejectTimesheet() {
  if (!IsManagerLevel(Config.Level)) {
    ShowError(kManagersOnly);
    return;
  }
  const std::string employee = FormValue("EmployeeID", "");
  if (employee.empty()) {
    ShowError("Error: Cannot reject timesheet. Missing employee ID.");
    return;
  }
  const TDateTime week_start = WeekStart(ParseIsoDate(FormValue("TSDate", "1900-1-1")));
  const int billing_type = StrToInt(FormValue("BillingType", "0"));
  db::InTransaction(*Connection, [&] {
    Exec(*Connection, RejectSql(DialectOf(Config), employee, billing_type, week_start));
    WriteAudit(employee, "rejected timesheet", week_start);
  });
  ShowTimesheet();
}

void TDM::WriteAudit(const std::string& employee, const std::string& state, TDateTime week_start) {
  Exec(*Connection,
       AuditSql(DialectOf(Config), employee, OsUserName(), week_start, sys::Now(), state));
}
