/*
 * Builds the INSERT for one audit row, quoting each text and writing both dates in the dialect's
 * form, and names Details only alongside a non-empty value.
 */
#include "shared/audit_sql.h"

#include "store/literals.h"

std::string AuditInsertSql(const SqlDialect& d, const std::string& employee,
                           const std::string& login_id, sys::TDateTime timesheet_date,
                           sys::TDateTime now, const std::string& state,
                           const std::string& details) {
  const bool o = d.Oracle();
  std::string columns = "EmployeeID,LoginID,TimesheetDate,ModifyDate,State";
  // Oracle takes the modify time through OracleDate, the other dialects as SqlDateTime text.
  std::string values = SqlQuote(employee) + "," + SqlQuote(login_id) + "," +
                       d.Day(timesheet_date) + "," +
                       (o ? OracleDate(now, true) : SqlDateTime(now)) + "," + SqlQuote(state);
  if (!details.empty()) {
    columns += ",Details";
    values += "," + SqlQuote(details);
  }
  return "INSERT INTO " + d.Name("Audit") + " (" + columns +
         ") VALUES (" + values + ")";
}
