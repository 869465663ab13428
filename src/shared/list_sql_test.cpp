/*
 * Compares each selection-list statement with its exact expected text. It uses a MySQL-named
 * dialect and an Oracle-class one, and covers doubled quotes in ids, CR LF clause breaks, the
 * limited joins and the division filter. It also checks that only a protocol starting with
 * lower-case "oracle" quotes Level.
 */
#include "shared/list_sql.h"

#include <gtest/gtest.h>

namespace {

// Default flag texts, so every Active test reads Active=1.
const SqlDialect kCommon{"mysql"};
// Counts as Oracle because only the first six characters are compared.
const SqlDialect kOracle{"oracle-9i"};

TEST(ListSql, StatementTexts) {
  const struct {
    const char* name;
    std::string actual, expected;
  } cases[] = {
      {"employee list", EmployeeListSql(""),
       "SELECT EmployeeID FROM Employees ORDER BY EmployeeID"},
      {"employee list of a level", EmployeeListSql("M"),
       "SELECT EmployeeID FROM Employees WHERE Level='M' ORDER BY EmployeeID"},
      {"expense types by id", ExpenseTypeListSql(true),
       "SELECT ExpenseType,Description FROM ExpenseTypes\r\n ORDER BY ExpenseType"},
      {"expense types by description", ExpenseTypeListSql(false),
       "SELECT ExpenseType,Description FROM ExpenseTypes\r\n ORDER BY Description"},
      {"projects, open", ProjectListSql(kCommon, false, "E1", "", false),
       "SELECT ProjectID,Description,ClientID FROM Projects P\r\n WHERE Active=1\r\n ORDER BY "
       "Description"},
      {"projects, limited, division", ProjectListSql(kCommon, true, "E'1", "SALES", true),
       "SELECT P.ProjectID,Description,ClientID FROM Projects P, EmployeeProjects E\r\n WHERE "
       "Active=1 AND P.ProjectID=E.ProjectID AND EmployeeID='E''1' AND (DivisionID='SALES' OR "
       "DivisionID='All' OR DivisionID IS Null)\r\n ORDER BY P.ProjectID"},
      {"tasks, open", TaskListSql(kCommon, false, "E1"),
       "SELECT TaskID,Description FROM Tasks T\r\n WHERE Active=1"},
      {"tasks, limited", TaskListSql(kCommon, true, "E1"),
       "SELECT T.TaskID,Description FROM Tasks T, EmployeeTasks E\r\n WHERE Active=1 AND "
       "T.TaskID=E.TaskID AND Active=1 AND EmployeeID='E1'"},
      {"division employees", DivisionEmployeesSql("D'1"),
       "SELECT EmployeeID FROM Employees WHERE DivisionID='D''1'"},
      {"level", EmployeeLevelSql(kCommon, "E1"),
       "SELECT Level From Employees WHERE EmployeeID='E1'"},
      {"level, oracle", EmployeeLevelSql(kOracle, "E1"),
       "SELECT \"Level\" From Employees WHERE EmployeeID='E1'"},
      {"level, Oracle spelled otherwise is common", EmployeeLevelSql(SqlDialect{"Oracle"}, "E1"),
       "SELECT Level From Employees WHERE EmployeeID='E1'"},
      {"overtime", ClientOvertimeSql("C'1"),
       "SELECT AllowOvertime FROM Clients WHERE ClientID='C''1'"},
  };
  // Each case's name tags its failure, since the texts alone are hard to tell apart.
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

}  // namespace
