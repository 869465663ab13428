// The statements behind the selection lists of every page.
#pragma once
#include <string>

#include "store/dialect.h"

// level may be empty (every employee).
std::string EmployeeListSql(const std::string& level);
std::string ExpenseTypeListSql(bool id_in_pull_downs);
// limited: LimitProjectsByEmployee is on and the employee is not level A.
// division: the current user's division, empty for none.
std::string ProjectListSql(const SqlDialect& d, bool limited, const std::string& employee,
                           const std::string& division, bool id_in_pull_downs);
// limited: LimitTasksByEmployee is on and the employee is not level A.
std::string TaskListSql(const SqlDialect& d, bool limited, const std::string& employee);
// The ids of a division's employees.
std::string DivisionEmployeesSql(const std::string& division);
// The level letter of an employee.
std::string EmployeeLevelSql(const SqlDialect& d, const std::string& employee);
// Whether a client allows overtime (AllowOvertime).
std::string ClientOvertimeSql(const std::string& client);
