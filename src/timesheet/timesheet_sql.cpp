// This file implements the statement texts of the timesheet subsystem.
#include "timesheet/timesheet_sql.h"

#include "shared/audit_sql.h"
#include "store/literals.h"
#include "store/sql_text.h"

namespace {

// Writes an integer in decimal, so billing types go into the SQL unquoted: 3 gives BillingType=3.
std::string Digits(int n) { return std::to_string(n); }

// The seven days from week_start to week_start + 6, both ends included: 2024-03-04 gives
// 2024-03-04 to 2024-03-10. Dates come from SqlDate and not from a dialect, so every statement
// built on this clause has the same date text on each database.
std::string CommonWeekRange(sys::TDateTime week_start) {
  return " AND Date BETWEEN " + SqlDate(week_start) + " AND " + SqlDate(week_start + 6);
}

// Writes booleans as 1 and 0 in every dialect, unlike d.true_value and d.false_value, which the
// UPDATE and DELETE builders use.
std::string Flag(bool set) { return set ? "1" : "0"; }

}  // namespace

// --- Periods, holidays and state queries ---

std::string PeriodRowsSql(const SqlDialect& d, const std::string& employee, int billing_type,
                          sys::TDateTime first, sys::TDateTime last) {
  // d.Name quotes the Date column where the dialect needs it, as Oracle does; the other columns
  // stay bare.
  std::string sql = "SELECT ClientID,ProjectID,TaskID," + d.Name("Date") + ",Hours,Comments";
  sql += " FROM EmployeeTime WHERE EmployeeID=" + SqlQuote(employee) +
         " AND BillingType=" + Digits(billing_type) + d.DateRange(first, last);
  // The order clause goes on a further line after kSqlLine, which is CR LF in the expected texts.
  return sql + kSqlLine + " ORDER BY ClientID,ProjectID,TaskID";
}

// flag_column is pasted in unquoted twice, as the selected column and in the condition, so it must
// be a column name such as Approved or Submitted. The query returns no rows when the flag is set
// on no row of the week.
std::string PeriodFlagSql(const SqlDialect& d, const std::string& flag_column,
                          const std::string& employee, int billing_type,
                          sys::TDateTime week_start) {
  return "SELECT " + flag_column + " FROM EmployeeTime WHERE EmployeeID=" + SqlQuote(employee) +
         " AND BillingType=" + Digits(billing_type) + d.DateRange(week_start, week_start + 6) +
         " AND " + flag_column + "=" + d.true_value;
}

std::string StoredWeekSql(const SqlDialect& d, const std::string& employee,
                          sys::TDateTime week_start) {
  // Unlike PeriodRowsSql, there is no BillingType filter; the column is selected instead, with the
  // flags and Invoice, so one read covers every type. ReadStoredWeek reads the fields by position
  // in this exact order.
  return "SELECT ClientID,ProjectID,TaskID," + d.Name("Date") +
         ",Hours,Comments,BillingType,Submitted,Approved,Invoice FROM EmployeeTime WHERE "
         "EmployeeID=" +
         SqlQuote(employee) + d.DateRange(week_start, week_start + 6) + kSqlLine +
         " ORDER BY ClientID,ProjectID,TaskID";
}

std::string WeekTrailSql(const SqlDialect& d, const std::string& employee,
                         sys::TDateTime week_start, bool details) {
  // When details is false, the Details column is left out; ReadWeekTrail switches to that form
  // when the first query fails. TimesheetDate is matched to the single day week_start.
  return std::string("SELECT LoginID,State,ModifyDate") + (details ? ",Details" : "") + " FROM " +
         d.Name("Audit") + " WHERE EmployeeID=" + SqlQuote(employee) +
         " AND TimesheetDate=" + d.Day(week_start) + kSqlLine + " ORDER BY ModifyDate";
}

std::string HolidaysBetweenSql(const SqlDialect& d, sys::TDateTime first, sys::TDateTime last,
                               const std::string& division) {
  // Both ends are included. With an empty division nothing is added, so the holidays of every
  // division come back.
  std::string sql = "SELECT HolidayDate,Holiday FROM Holidays WHERE HolidayDate BETWEEN " +
                    d.Day(first) + " AND " + d.Day(last);
  if (!division.empty()) {
    const std::string quoted = SqlQuote(division);
    // The subquery has no date bound. Once the division has any holiday row in any period, only
    // its own rows match, and a week without any of them returns nothing. The quoted division is
    // used in both places.
    sql += kSqlLine + std::string(" AND (DivisionID=") + quoted +
           " OR NOT EXISTS (SELECT HolidayDate FROM Holidays WHERE DivisionID=" + quoted + "))";
  }
  return sql;
}

std::string EmployeeRowsOnDateSql(const SqlDialect& d, const std::string& employee,
                                  sys::TDateTime date) {
  // Matches one exact day across every billing type. Only Approved is selected, which tells
  // whether rows exist and whether any of them is approved.
  return "SELECT Approved FROM EmployeeTime WHERE EmployeeID = " + SqlQuote(employee) +
         " AND " + d.Name("Date") + " =" + d.Day(date);
}

// --- Saving ---

std::string SaveStateSql(const std::string& employee, int billing_type, sys::TDateTime week_start) {
  // Has no dialect argument, so the dates keep the common form even on Oracle.
  return "SELECT Submitted,Approved,ProjectApproved,Archived,Invoice FROM EmployeeTime "
         "WHERE EmployeeID=" +
         SqlQuote(employee) + CommonWeekRange(week_start) +
         " AND BillingType=" + Digits(billing_type);
}

std::string SaveDeleteSql(const SqlDialect& d, const std::string& employee, int billing_type,
                          sys::TDateTime week_start, bool approved) {
  // The delete removes only the rows whose Approved equals the passed flag, compared through the
  // dialect's true or false value.
  return "DELETE FROM EmployeeTime WHERE EmployeeID=" + SqlQuote(employee) +
         CommonWeekRange(week_start) + " AND BillingType=" + Digits(billing_type) + kSqlLine +
         " AND Approved=" + (approved ? d.true_value : d.false_value);
}

std::string CellInsertSql(const std::string& employee, sys::TDateTime day,
                          const std::string& client, const std::string& project,
                          const std::string& task, double hours, const std::string& comments,
                          const CarriedState& state, int billing_type) {
  // Every text value goes through SqlQuote, so it's becomes 'it''s' and an empty invoice is stored
  // as '' rather than NULL. JoinedInsertSql depends on this column list being followed by "
  // VALUES(".
  return "INSERT INTO EmployeeTime (EmployeeID,Date,ClientID,ProjectID,TaskID,Hours,Comments,"
         "Submitted,Approved,ProjectApproved,BillingType,Invoice,Archived) VALUES(" +
         SqlQuote(employee) + "," + SqlDate(day) + "," + SqlQuote(client) + "," +
         SqlQuote(project) + "," + SqlQuote(task) + "," + SqlNumber(hours) + "," +
         SqlQuote(comments) + "," + Flag(state.submitted) + "," + Flag(state.approved) + "," +
         Flag(state.project_approved) + "," + Digits(billing_type) + "," + SqlQuote(state.invoice) +
         "," + Flag(state.archived) + ")";
}

std::string JoinedInsertSql(const std::vector<std::string>& inserts) {
  // No inserts gives an empty string, not a statement.
  if (inserts.empty()) return "";
  // The column list comes before any value, so the first " VALUES(" of each
  // statement starts its row.
  std::string sql = inserts.front();
  // find returns the first " VALUES(", which lies after the column list. Adding 7 skips the space
  // and the word but keeps the "(", so ",(...)" is appended. All inserts must share one table and
  // column list.
  for (size_t i = 1; i < inserts.size(); ++i)
    sql += "," + inserts[i].substr(inserts[i].find(" VALUES(") + 7);
  return sql;
}

std::string HolidayInsertSql(const std::string& employee, sys::TDateTime day, double hours_per_day,
                             const CarriedState& state) {
  // ProjectApproved and BillingType are the literals 0 and 1. The row has no client, project, task
  // or comments, and state.invoice and state.archived are not written.
  return "INSERT INTO EmployeeTime (EmployeeID,Date,Hours,Submitted,Approved,ProjectApproved,"
         "BillingType) VALUES(" +
         SqlQuote(employee) + "," + SqlDate(day) + "," + SqlNumber(hours_per_day) + "," +
         Flag(state.submitted) + "," + Flag(state.approved) + "," + "0,1)";
}

// --- Submit, approve, reject, audit ---

namespace {

std::string WeekOfEmployee(const std::string& employee, int billing_type,
                           sys::TDateTime week_start) {
  // Shared by submit, approve and reject: one employee, one billing type and one seven-day week.
  return " WHERE EmployeeID=" + SqlQuote(employee) + " AND BillingType=" + Digits(billing_type) +
         CommonWeekRange(week_start);
}

}  // namespace

std::string SubmitSql(const SqlDialect& d, const std::string& employee, int billing_type,
                      sys::TDateTime week_start) {
  return "UPDATE EmployeeTime SET Submitted = " + d.true_value +
         WeekOfEmployee(employee, billing_type, week_start);
}

std::string ApproveSql(const SqlDialect& d, const std::string& employee, int billing_type,
                       sys::TDateTime week_start) {
  return "UPDATE EmployeeTime SET Approved = " + d.true_value +
         WeekOfEmployee(employee, billing_type, week_start);
}

std::string RejectSql(const SqlDialect& d, const std::string& employee, int billing_type,
                      sys::TDateTime week_start) {
  // Clears both flags together, so a rejected week reads as unsubmitted again.
  return "UPDATE EmployeeTime SET Submitted = " + d.false_value + ", Approved = " + d.false_value +
         WeekOfEmployee(employee, billing_type, week_start);
}

std::string WeekTotalSql(const std::string& employee, sys::TDateTime week_start) {
  // There is no BillingType filter, so the sum covers every type. In SQL, SUM over no rows gives
  // NULL.
  return "SELECT SUM(Hours) AS TotalHours FROM EmployeeTime WHERE EmployeeID=" +
         SqlQuote(employee) + CommonWeekRange(week_start);
}

std::string AddBankedTimeSql(const std::string& employee, double hours) {
  // The sign is written as an operator and the amount as its absolute value, so -1.5 gives "-1.5"
  // and 2.5 gives "+2.5". COALESCE counts a NULL balance as 0.
  return "UPDATE Employees SET BankedTime=COALESCE(BankedTime,0)" +
         std::string(hours < 0 ? "-" : "+") + SqlNumber(hours < 0 ? -hours : hours) +
         " WHERE EmployeeID=" + SqlQuote(employee);
}

std::string NeighbourBookingsSql(const SqlDialect& d, const std::string& employee,
                                 sys::TDateTime week_start) {
  // Covers week_start - 6 to week_start + 6. For 2024-03-04 that is 2024-02-27 to 2024-03-10,
  // which includes every week start that shares a day with this week. The state texts must equal
  // those passed to AuditSql.
  return "SELECT TimesheetDate,State,Details FROM " + d.Name("Audit") +
         " WHERE EmployeeID=" + SqlQuote(employee) + " AND TimesheetDate BETWEEN " +
         d.Day(week_start - 6) + " AND " + d.Day(week_start + 6) +
         " AND State IN ('approved timesheet','rejected timesheet')";
}

std::string WeekFlagCountsSql(const SqlDialect& d, const std::string& employee,
                              sys::TDateTime week_start) {
  // Returns one row per billing type and Approved value. MAX keeps a single invoice per group.
  return "SELECT BillingType,Approved,COUNT(*) AS N,MAX(Invoice) AS Invoice FROM EmployeeTime "
         "WHERE EmployeeID=" +
         SqlQuote(employee) + d.DateRange(week_start, week_start + 6) +
         " GROUP BY BillingType,Approved";
}

std::string LockWeekSql(const SqlDialect& d, const std::string& employee,
                        sys::TDateTime week_start) {
  // Sets Approved to itself on every row of the week, across all billing types: no value changes,
  // but each updated row is still locked.
  return "UPDATE EmployeeTime SET Approved=Approved WHERE EmployeeID=" + SqlQuote(employee) +
         d.DateRange(week_start, week_start + 6);
}

std::string AuditSql(const SqlDialect& d, const std::string& employee, const std::string& os_user,
                     sys::TDateTime week_start, sys::TDateTime now, const std::string& state) {
  // Passes straight through to the shared audit builder: week_start becomes TimesheetDate and now
  // becomes ModifyDate.
  return AuditInsertSql(d, employee, os_user, week_start, now, state);
}
