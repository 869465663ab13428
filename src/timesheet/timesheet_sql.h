// The SQL texts of the timesheet subsystem: periods and state queries, the
// selection lists, saving, and submit/approve/reject/audit. Pure functions of
// their arguments, so every dialect form can be checked as text.
//
// Conventions: employee, client, division and other ids are passed raw and
// quoted here (SqlQuote); dates are day numbers; a clause "added as a further
// line" is preceded by CR LF, as the statement is kept as lines.
#pragma once
#include <string>
#include <vector>

#include "platform/sys/datetime.h"
#include "store/dialect.h"

// --- Periods, holidays and state queries ---

// Rows of employee/billing type between first and last (inclusive), ordered
// by client, project and task.
std::string PeriodRowsSql(const SqlDialect& d, const std::string& employee, int billing_type,
                          sys::TDateTime first, sys::TDateTime last);
// Rows of the seven days from week_start whose flag column ("Approved" or
// "Submitted") is set.
std::string PeriodFlagSql(const SqlDialect& d, const std::string& flag_column,
                          const std::string& employee, int billing_type, sys::TDateTime week_start);
// The employee's stored week, every billing type, in the order the grid
// groups rows (client, project, task): the cells, the type and the flags.
std::string StoredWeekSql(const SqlDialect& d, const std::string& employee,
                          sys::TDateTime week_start);
// The week's audit trail, oldest first: LoginID, State, ModifyDate and, with
// `details`, Details (an Audit table not yet upgraded has no such column).
std::string WeekTrailSql(const SqlDialect& d, const std::string& employee,
                         sys::TDateTime week_start, bool details);
// The holiday dates and names from first to last, both included: of the
// division when it has holidays of its own, else of every division (also
// when `division` is empty). One statement: the choice is a subquery.
std::string HolidaysBetweenSql(const SqlDialect& d, sys::TDateTime first, sys::TDateTime last,
                               const std::string& division);
// Any time row of the employee on the date, any billing type.
std::string EmployeeRowsOnDateSql(const SqlDialect& d, const std::string& employee,
                                  sys::TDateTime date);

// --- Saving ---

// The flags carried over by a save, as stored in the week's first row.
struct CarriedState {
  bool submitted = false, approved = false, project_approved = false, archived = false;
  std::string invoice;
};

std::string SaveStateSql(const std::string& employee, int billing_type, sys::TDateTime week_start);
// Deletes the week's rows whose Approved equals the carried flag.
std::string SaveDeleteSql(const SqlDialect& d, const std::string& employee, int billing_type,
                          sys::TDateTime week_start, bool approved);
// One time row; hours already limited.
std::string CellInsertSql(const std::string& employee, sys::TDateTime day,
                          const std::string& client, const std::string& project,
                          const std::string& task, double hours, const std::string& comments,
                          const CarriedState& state, int billing_type);
// Single-row INSERTs of one table and column list (CellInsertSql) as one
// INSERT with a row of VALUES each; empty for none. Not for the Oracle
// dialect, which has no multi-row VALUES.
std::string JoinedInsertSql(const std::vector<std::string>& inserts);
// The holiday row of a day: billing type 1, ProjectApproved 0, no keys.
std::string HolidayInsertSql(const std::string& employee, sys::TDateTime day, double hours_per_day,
                             const CarriedState& state);

// --- Submit, approve, reject, audit ---

std::string SubmitSql(const SqlDialect& d, const std::string& employee, int billing_type,
                      sys::TDateTime week_start);
std::string ApproveSql(const SqlDialect& d, const std::string& employee, int billing_type,
                       sys::TDateTime week_start);
std::string RejectSql(const SqlDialect& d, const std::string& employee, int billing_type,
                      sys::TDateTime week_start);
// Hours of the week over every billing type.
std::string WeekTotalSql(const std::string& employee, sys::TDateTime week_start);
// Adds `hours` (negative takes back) to the employee's banked time, relative
// to what is stored, so concurrent bookings add up.
std::string AddBankedTimeSql(const std::string& employee, double hours);
// The approval and rejection rows of the weeks that overlap the week
// starting on week_start (those starting up to six days before or after
// it): columns TimesheetDate, State, Details.
std::string NeighbourBookingsSql(const SqlDialect& d, const std::string& employee,
                                 sys::TDateTime week_start);
// Rows of the employee's week (every billing type) counted by billing type
// and Approved: columns BillingType, Approved, N, and Invoice (an invoice
// stamped on a row of the group, NULL or empty when none).
std::string WeekFlagCountsSql(const SqlDialect& d, const std::string& employee,
                              sys::TDateTime week_start);
// A statement that changes nothing but takes the write locks of the
// employee's week, so that the counts read after it stay true until commit.
std::string LockWeekSql(const SqlDialect& d, const std::string& employee,
                        sys::TDateTime week_start);
std::string AuditSql(const SqlDialect& d, const std::string& employee, const std::string& os_user,
                     sys::TDateTime week_start, sys::TDateTime now, const std::string& state);
