/*
 * Checks each statement builder of timesheet_sql.h by comparing its whole output against the
 * expected SQL text, so any change of spacing, quoting, date form or line break shows up. The
 * cases cover three dialects. The mysql and mssql ones give the common text. The Oracle one quotes
 * the Date and Audit names and wraps every date in to_date. All cases are built around one week
 * starting 2024-03-04 and one clock time on the following day, and a single loop reports each
 * mismatch under the case's name.
 */
#include "timesheet/timesheet_sql.h"

#include <gtest/gtest.h>

#include "util/util.h"

namespace {

// The common dialect: bare Date, dates as quoted text such as '2024-03-04', and 1 and 0 as true
// and false.
const SqlDialect kCommon{"mysql"};
// The Oracle dialect: Date and Audit come out in double quotes, and each day or time stamp becomes
// to_date('...' followed by kTo.
const SqlDialect kOracle{"oracle-9i"};
// Only one case uses this dialect, and it expects exactly the common text. Its range is 31 days,
// and w + 30 ends it on 2024-04-03.
const SqlDialect kMsSql{"mssql"};

// Turns an ISO date into the day number the builders take, so adding 6 gives the last day of a
// week.
TDateTime D(const char* iso) { return ParseIsoDate(iso); }

TEST(TimesheetSql, StatementTexts) {
  // Every week range below runs from w to w + 6, that is to 2024-03-10. The overlapping-weeks case
  // uses w - 6, which crosses 29 February to 2024-02-27.
  const TDateTime w = D("2024-03-04");
  // The day after w plus the fraction for 14:07:09. The audit cases expect it rendered as
  // '2024-03-05 14:07:09', in both dialects.
  const TDateTime now = D("2024-03-05") + sys::EncodeTime(14, 7, 9);
  // The format mask and closing parenthesis that end every Oracle to_date call, appended after
  // each quoted date in the Oracle expectations.
  static const std::string kTo = ",'YYYY-MM-DD HH24:MI:SS')";
  // Each case holds the builder's output, computed when the array is built, next to the full
  // expected text. Several cases target edge input. O'Neil and E'1 must come out as 'O''Neil' and
  // 'E''1'. An empty division must leave out the division clause. A comment holding " VALUES("
  // proves the join cuts at the first occurrence. An empty list must join to an empty string. The
  // holiday row must drop the state's invoice and archived flag.
  const struct {
    const char* name;
    std::string actual, expected;
  } cases[] = {
      {"period rows, common", PeriodRowsSql(kCommon, "E1", 0, w, w + 6),
       "SELECT ClientID,ProjectID,TaskID,Date,Hours,Comments FROM EmployeeTime WHERE "
       "EmployeeID='E1' AND BillingType=0 AND Date BETWEEN '2024-03-04' AND '2024-03-10'"
       "\r\n ORDER BY ClientID,ProjectID,TaskID"},
      {"period rows, oracle", PeriodRowsSql(kOracle, "O'Neil", 3, w, w + 6),
       "SELECT ClientID,ProjectID,TaskID,\"Date\",Hours,Comments FROM EmployeeTime WHERE "
       "EmployeeID='O''Neil' AND BillingType=3 AND \"Date\" BETWEEN to_date('2024-03-04'" +
           kTo + " AND to_date('2024-03-10'" + kTo + "\r\n ORDER BY ClientID,ProjectID,TaskID"},
      {"period rows, mssql is common", PeriodRowsSql(kMsSql, "E", 1, w, w + 30),
       "SELECT ClientID,ProjectID,TaskID,Date,Hours,Comments FROM EmployeeTime WHERE "
       "EmployeeID='E' AND BillingType=1 AND Date BETWEEN '2024-03-04' AND '2024-04-03'"
       "\r\n ORDER BY ClientID,ProjectID,TaskID"},
      {"approved", PeriodFlagSql(kCommon, "Approved", "E1", 2, w),
       "SELECT Approved FROM EmployeeTime WHERE EmployeeID='E1' AND BillingType=2 AND Date "
       "BETWEEN '2024-03-04' AND '2024-03-10' AND Approved=1"},
      {"submitted, oracle", PeriodFlagSql(kOracle, "Submitted", "E1", 0, w),
       "SELECT Submitted FROM EmployeeTime WHERE EmployeeID='E1' AND BillingType=0 AND \"Date\" "
       "BETWEEN to_date('2024-03-04'" +
           kTo + " AND to_date('2024-03-10'" + kTo + " AND Submitted=1"},
      {"holiday, no division", HolidaysBetweenSql(kCommon, w, w, ""),
       "SELECT HolidayDate,Holiday FROM Holidays WHERE HolidayDate BETWEEN '2024-03-04' AND "
       "'2024-03-04'"},
      {"holidays of the week: the division's, or every division's when it has none",
       HolidaysBetweenSql(kCommon, w, w + 6, "R&D"),
       "SELECT HolidayDate,Holiday FROM Holidays WHERE HolidayDate BETWEEN '2024-03-04' AND "
       "'2024-03-10'\r\n AND (DivisionID='R&D' OR NOT EXISTS (SELECT HolidayDate FROM Holidays "
       "WHERE DivisionID='R&D'))"},
      {"holiday, oracle", HolidaysBetweenSql(kOracle, w, w, "S"),
       "SELECT HolidayDate,Holiday FROM Holidays WHERE HolidayDate BETWEEN to_date('2024-03-04'" + kTo +
           " AND to_date('2024-03-04'" + kTo +
           "\r\n AND (DivisionID='S' OR NOT EXISTS (SELECT HolidayDate FROM Holidays WHERE "
           "DivisionID='S'))"},
      {"the stored week, every billing type", StoredWeekSql(kCommon, "E1", w),
       "SELECT ClientID,ProjectID,TaskID,Date,Hours,Comments,BillingType,Submitted,Approved,"
       "Invoice FROM EmployeeTime WHERE EmployeeID='E1' AND Date BETWEEN '2024-03-04' AND "
       "'2024-03-10'\r\n "
       "ORDER BY ClientID,ProjectID,TaskID"},
      {"the week's trail, oracle", WeekTrailSql(kOracle, "E1", w, true),
       "SELECT LoginID,State,ModifyDate,Details FROM \"Audit\" WHERE EmployeeID='E1' AND "
       "TimesheetDate=to_date('2024-03-04'" + kTo + "\r\n ORDER BY ModifyDate"},
      {"cells in one insert",
       JoinedInsertSql({CellInsertSql("E1", w, "C", "P", "T", 1, " VALUES(", {}, 0),
                        CellInsertSql("E1", w + 1, "C", "P", "T", 2, "", {}, 0)}),
       "INSERT INTO EmployeeTime (EmployeeID,Date,ClientID,ProjectID,TaskID,Hours,Comments,"
       "Submitted,Approved,ProjectApproved,BillingType,Invoice,Archived) VALUES('E1',"
       "'2024-03-04','C','P','T',1,' VALUES(',0,0,0,0,'',0),('E1','2024-03-05','C','P','T',2,'',"
       "0,0,0,0,'',0)"},
      {"no cells, no insert", JoinedInsertSql({}), ""},
      {"rows on a date", EmployeeRowsOnDateSql(kCommon, "E1", w),
       "SELECT Approved FROM EmployeeTime WHERE EmployeeID = 'E1' AND Date ='2024-03-04'"},
      {"rows on a date, oracle", EmployeeRowsOnDateSql(kOracle, "E1", w),
       "SELECT Approved FROM EmployeeTime WHERE EmployeeID = 'E1' AND \"Date\" "
       "=to_date('2024-03-04'" +
           kTo},
      {"save state", SaveStateSql("E1", 1, w),
       "SELECT Submitted,Approved,ProjectApproved,Archived,Invoice FROM EmployeeTime WHERE "
       "EmployeeID='E1' AND Date BETWEEN '2024-03-04' AND '2024-03-10' AND BillingType=1"},
      {"save delete, approved", SaveDeleteSql(kCommon, "E1", 0, w, true),
       "DELETE FROM EmployeeTime WHERE EmployeeID='E1' AND Date BETWEEN '2024-03-04' AND "
       "'2024-03-10' AND BillingType=0\r\n AND Approved=1"},
      {"save delete, not approved", SaveDeleteSql(kCommon, "E1", 0, w, false),
       "DELETE FROM EmployeeTime WHERE EmployeeID='E1' AND Date BETWEEN '2024-03-04' AND "
       "'2024-03-10' AND BillingType=0\r\n AND Approved=0"},
      {"cell",
       CellInsertSql("E1", w + 2, "C", "P'", "T", 7.5, "it's",
                     {true, false, true, false, "INV0001"}, 2),
       "INSERT INTO EmployeeTime (EmployeeID,Date,ClientID,ProjectID,TaskID,Hours,Comments,"
       "Submitted,Approved,ProjectApproved,BillingType,Invoice,Archived) VALUES('E1',"
       "'2024-03-06','C','P''','T',7.5,'it''s',1,0,1,2,'INV0001',0)"},
      {"holiday row", HolidayInsertSql("E1", w, 8, {true, true, true, true, "X"}),
       "INSERT INTO EmployeeTime (EmployeeID,Date,Hours,Submitted,Approved,ProjectApproved,"
       "BillingType) VALUES('E1','2024-03-04',8,1,1,0,1)"},
      {"submit", SubmitSql(kCommon, "E1", 0, w),
       "UPDATE EmployeeTime SET Submitted = 1 WHERE EmployeeID='E1' AND BillingType=0 AND Date "
       "BETWEEN '2024-03-04' AND '2024-03-10'"},
      {"approve", ApproveSql(kCommon, "E1", 1, w),
       "UPDATE EmployeeTime SET Approved = 1 WHERE EmployeeID='E1' AND BillingType=1 AND Date "
       "BETWEEN '2024-03-04' AND '2024-03-10'"},
      {"reject", RejectSql(kCommon, "E1", 3, w),
       "UPDATE EmployeeTime SET Submitted = 0, Approved = 0 WHERE EmployeeID='E1' AND "
       "BillingType=3 AND Date BETWEEN '2024-03-04' AND '2024-03-10'"},
      {"week total, every billing type", WeekTotalSql("E1", w),
       "SELECT SUM(Hours) AS TotalHours FROM EmployeeTime WHERE EmployeeID='E1' AND Date "
       "BETWEEN '2024-03-04' AND '2024-03-10'"},
      {"book banked time", AddBankedTimeSql("E'1", 2.5),
       "UPDATE Employees SET BankedTime=COALESCE(BankedTime,0)+2.5 WHERE EmployeeID='E''1'"},
      {"take back banked time", AddBankedTimeSql("E1", -1.5),
       "UPDATE Employees SET BankedTime=COALESCE(BankedTime,0)-1.5 WHERE EmployeeID='E1'"},
      {"audit", AuditSql(kCommon, "E'1", "www-data", w, now, "approved timesheet"),
       "INSERT INTO Audit (EmployeeID,LoginID,TimesheetDate,ModifyDate,State) VALUES ('E''1',"
       "'www-data','2024-03-04','2024-03-05 14:07:09','approved timesheet')"},
      {"audit, oracle", AuditSql(kOracle, "E1", "u", w, now, "rejected timesheet"),
       "INSERT INTO \"Audit\" (EmployeeID,LoginID,TimesheetDate,ModifyDate,State) VALUES ('E1',"
       "'u',to_date('2024-03-04'" +
           kTo + ",to_date('2024-03-05 14:07:09'" + kTo + ",'rejected timesheet')"},
      {"bookings of overlapping weeks", NeighbourBookingsSql(kCommon, "E'1", w),
       "SELECT TimesheetDate,State,Details FROM Audit WHERE EmployeeID='E''1' AND TimesheetDate "
       "BETWEEN '2024-02-27' AND '2024-03-10' AND State IN ('approved timesheet','rejected "
       "timesheet')"},
      {"week flag counts", WeekFlagCountsSql(kCommon, "E1", w),
       "SELECT BillingType,Approved,COUNT(*) AS N,MAX(Invoice) AS Invoice FROM EmployeeTime WHERE "
       "EmployeeID='E1' AND Date BETWEEN '2024-03-04' AND '2024-03-10' GROUP BY "
       "BillingType,Approved"},
      {"lock week, oracle", LockWeekSql(kOracle, "E1", w),
       "UPDATE EmployeeTime SET Approved=Approved WHERE EmployeeID='E1' AND \"Date\" BETWEEN "
       "to_date('2024-03-04'" + kTo + " AND to_date('2024-03-10'" + kTo},
  };
  // EXPECT_EQ keeps going after a mismatch, so one run lists every failing case, each tagged with
  // its name.
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

}  // namespace
