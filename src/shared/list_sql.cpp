// This file implements the statement texts of the selection lists.
#include "shared/list_sql.h"

#include "store/literals.h"
#include "store/sql_text.h"

std::string EmployeeListSql(const std::string& level) {
  std::string sql = "SELECT EmployeeID FROM Employees";
  // An empty level adds no WHERE, listing every employee; "M" gives Level='M', quoted by SqlQuote.
  if (!level.empty()) sql += " WHERE Level=" + SqlQuote(level);
  return sql + " ORDER BY EmployeeID";
}

std::string ExpenseTypeListSql(bool id_in_pull_downs) {
  // kSqlLine puts ORDER BY on its own line; the list sorts by id or by description.
  return std::string("SELECT ExpenseType,Description FROM ExpenseTypes") + kSqlLine +
         (id_in_pull_downs ? " ORDER BY ExpenseType" : " ORDER BY Description");
}

std::string ProjectListSql(const SqlDialect& d, bool limited, const std::string& employee,
                           const std::string& division, bool id_in_pull_downs) {
  // Active is compared with the dialect's flag text, "1" unless the settings give another.
  std::string condition = "Active=" + d.true_value;
  std::string sql;
  if (limited) {
    sql = "SELECT P.ProjectID,Description,ClientID FROM Projects P, EmployeeProjects E";
    // The limited list joins EmployeeProjects and keeps only projects assigned to this employee;
    // the id is quoted, so E'1 becomes 'E''1'.
    condition = AppendAndCondition(condition,
                                   "P.ProjectID=E.ProjectID AND EmployeeID=" + SqlQuote(employee));
  } else {
    sql = "SELECT ProjectID,Description,ClientID FROM Projects P";
  }
  // A division filter also admits projects marked 'All' or with no division at all.
  if (!division.empty())
    condition = AppendAndCondition(condition, "(DivisionID=" + SqlQuote(division) +
                                                  " OR DivisionID=" + SqlQuote("All") +
                                                  " OR DivisionID IS Null)");
  sql += kSqlLine + std::string(" WHERE ") + condition;
  return sql + kSqlLine + (id_in_pull_downs ? " ORDER BY P.ProjectID" : " ORDER BY Description");
}

std::string TaskListSql(const SqlDialect& d, bool limited, const std::string& employee) {
  std::string condition = "Active=" + d.true_value;
  std::string sql;
  if (limited) {
    sql = "SELECT T.TaskID,Description FROM Tasks T, EmployeeTasks E";
    condition = AppendAndCondition(condition, "T.TaskID=E.TaskID AND Active=" + d.true_value +
                                                  " AND EmployeeID=" + SqlQuote(employee));
  } else {
    sql = "SELECT TaskID,Description FROM Tasks T";
  }
  // Unlike the project list, tasks get no ORDER BY here.
  return sql + kSqlLine + " WHERE " + condition;
}

std::string DivisionEmployeesSql(const std::string& division) {
  return "SELECT EmployeeID FROM Employees WHERE DivisionID=" + SqlQuote(division);
}

std::string EmployeeLevelSql(const SqlDialect& d, const std::string& employee) {
  // Level goes through d.Name, so an Oracle-class protocol gets "Level" in double quotes.
  return "SELECT " + d.Name("Level") + " From Employees WHERE EmployeeID=" + SqlQuote(employee);
}

std::string ClientOvertimeSql(const std::string& client) {
  return "SELECT AllowOvertime FROM Clients WHERE ClientID=" + SqlQuote(client);
}
