/*
 * Checks that the audit INSERT names Details only when details are given, and that each dialect
 * writes the table name and dates its own way.
 */
#include "shared/audit_sql.h"

#include <gtest/gtest.h>

#include "util/util.h"

namespace {

TEST(AuditSql, DetailsNamedOnlyWhenGiven) {
  const sys::TDateTime week = ParseIsoDate("2024-03-04");
  // Half a day past midnight shows as 12:00:00 in the expected text.
  const sys::TDateTime now = ParseIsoDate("2024-03-05") + 0.5;
  // Each case pairs a built statement with its exact expected text; a quote in details is doubled,
  // so it's becomes it''s.
  const struct {
    const char* name;
    std::string actual, expected;
  } cases[] = {
      {"no details", AuditInsertSql(SqlDialect{"sqlite"}, "E1", "boss", week, now, "approved timesheet"),
       "INSERT INTO Audit (EmployeeID,LoginID,TimesheetDate,ModifyDate,State) VALUES ('E1','boss',"
       "'2024-03-04','2024-03-05 12:00:00','approved timesheet')"},
      {"details", AuditInsertSql(SqlDialect{"postgresql"}, "E1", "boss", week, now,
                                 "changed time row", "row 7: Hours: 8 -> 9; Comments: a -> it's"),
       "INSERT INTO Audit (EmployeeID,LoginID,TimesheetDate,ModifyDate,State,Details) VALUES "
       "('E1','boss','2024-03-04','2024-03-05 12:00:00','changed time row',"
       "'row 7: Hours: 8 -> 9; Comments: a -> it''s')"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
  // Oracle quotes the table name and starts its dates with to_date(; only that prefix is checked.
  const std::string oracle =
      AuditInsertSql(SqlDialect{"oracle"}, "E1", "boss", week, now, "changed time row", "x");
  EXPECT_EQ(oracle.rfind("INSERT INTO \"Audit\" (EmployeeID,LoginID,TimesheetDate,ModifyDate,"
                         "State,Details) VALUES ('E1','boss',to_date(",
                         0),
            0u)
      << oracle;
}

}  // namespace
