// The report filter: the choices posted from the reports page turned into an
// SQL condition and a printed description. Pure functions of their inputs;
// the one database look-up (the employees of a division) is passed in.
#pragma once
#include <functional>
#include <stdexcept>
#include <string>

#include "store/dialect.h"

// The choices of one report request. Every value is raw (quoted here).
struct ReportChoices {
  char level = 'U';          // access level of the signed-in employee
  bool security_on = true;   // TSecure::SecurityOn
  std::string login_id;      // the signed-in employee (levels other than A and M see only theirs)
  std::string employee_id;   // EmployeeID field; used for levels A and M only
  std::string division, client, project, task, status;
  std::string from_date, to_date;  // yyyy-MM-dd as posted
};

// A choice that must not reach a statement (an unknown status column).
struct ReportFilterError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The flag columns of EmployeeTime a Status choice may name.
bool IsStatusColumn(const std::string& status);
// The refusal for a Status that is no flag column; empty when it is one (or empty).
std::string StatusRefusal(const std::string& status);

// The employees of a division as alternatives ("EmployeeID='E1' OR ...");
// empty for a division without employees.
using DivisionEmployees = std::function<std::string(const std::string& division)>;

// The condition for `statement` (a statement or a bare table name; tables are
// found by plain substring search in its lower-case text), conditions joined
// with " AND " in the order employee, division, client, project, task, date,
// expense date, audit action date (for a statement naming Audit and its
// ModifyDate: the actions of the days FromDate to ToDate), status. Appends
// the description (period, employee, division, client, project, task,
// status) to `description`.
// On a statement that names Estimates beside the time rows, the period lets
// rows without a date (the estimates) through: "(Date IS NULL OR Date
// Between ...)".
// A division without employees gives a condition that selects no rows.
// Throws sys::ConvertError for a ToDate that is no yyyy-MM-dd date (only when
// a date condition applies; FromDate too for the audit action date) and
// ReportFilterError for an unknown Status.
std::string BuildReportFilter(const std::string& statement, const ReportChoices& choices,
                              const SqlDialect& dialect, const DivisionEmployees& division_employees,
                              std::string& description);
