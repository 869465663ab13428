/*
 * Checks BuildReportFilter against a table of cases, each a statement plus choices derived from
 * one administrator's week, comparing both the returned condition and the text it appends to the
 * description. Each case spells out its whole condition, so the order in which the conditions are
 * joined is part of what is tested. The local Division function is passed as the division look-up,
 * so cases can tell a division with employees from one without. Later tests check that an existing
 * description is extended, and that an unknown status or an unreadable date throws.
 */
#include "reports/report_filter.h"

#include <gtest/gtest.h>

#include "platform/sys/errors.h"

namespace {

// The status case below expects this dialect to write truth as 1.
const SqlDialect kDialect{"mysql"};

// Passed as the DivisionEmployees look-up: only ENG has employees, given as alternatives that
// BuildReportFilter wraps in parentheses. Any other division gets empty text, which must turn into
// 1 = 0.
std::string Division(const std::string& d) {
  if (d == "ENG") return "EmployeeID='alice' OR EmployeeID='bob'";
  return "";  // a division without employees
}

// The base for every case: level A, so a posted employee_id is honoured, and the week 2024-03-04
// to 2024-03-10 behind kPeriod and kDates.
ReportChoices Period() {
  ReportChoices c;
  c.level = 'A';
  c.login_id = "admin";
  c.from_date = "2024-03-04";
  c.to_date = "2024-03-10";
  return c;
}

TEST(ReportFilter, ConditionsAndDescription) {
  const char* const kJoin =
      "SELECT * FROM EmployeeTime et, Projects p WHERE et.ProjectID = p.ProjectID";
  struct Case {
    const char* name;
    std::string statement;
    ReportChoices choices;
    std::string condition, description;
  };
  std::vector<Case> cases;
  // Each case starts from Period() and applies its own change, so it states only what differs from
  // the base.
  auto add = [&](const char* name, std::string statement, auto change, std::string condition,
                 std::string description) {
    ReportChoices c = Period();
    change(c);
    cases.push_back({name, std::move(statement), c, std::move(condition), std::move(description)});
  };
  const std::string kPeriod = "For period 2024-03-04 to 2024-03-10";
  const std::string kDates = "Date Between '2024-03-04' And '2024-03-10'";
  add("administrator, nothing chosen", "SELECT * FROM EmployeeTime", [](ReportChoices&) {}, kDates,
      kPeriod);
  add("administrator picks an employee", "SELECT * FROM EmployeeTime",
      [](ReportChoices& c) { c.employee_id = "O'Neil"; },
      "EmployeeID = 'O''Neil' AND " + kDates, kPeriod + ", Employee: O'Neil");
  // Level U ignores the posted employee_id and uses login_id. The statement names Audit but not
  // ModifyDate, so no date condition is expected.
  add("user sees only the signed-in employee, whatever was posted", "SELECT * FROM Audit",
      [](ReportChoices& c) {
        c.level = 'U';
        c.login_id = "ann";
        c.employee_id = "bob";
      },
      "EmployeeID = 'ann'", kPeriod + ", Employee: ann");
  // An empty login id falls back to 'www', both in the condition and in the description.
  add("user without a login id", "SELECT * FROM Expenses",
      [](ReportChoices& c) {
        c.level = 'U';
        c.login_id = "";
      },
      "EmployeeID = 'www'", kPeriod + ", Employee: www");
  // With security off, a level-U user gets no employee condition. Expenses without ExpenseDate
  // gets no date condition either.
  add("security off: no employee rule", "SELECT * FROM Expenses",
      [](ReportChoices& c) {
        c.level = 'U';
        c.security_on = false;
      },
      "", kPeriod);
  // On Projects the division is a column of its own; on time rows (next case) it becomes the
  // employees' alternatives in parentheses.
  add("division on projects", "SELECT * FROM Projects", [](ReportChoices& c) { c.division = "ENG"; },
      "DivisionID = 'ENG'", kPeriod + ", Division: ENG");
  add("division on time rows: its employees", "SELECT * FROM EmployeeTime",
      [](ReportChoices& c) { c.division = "ENG"; },
      "(EmployeeID='alice' OR EmployeeID='bob') AND " + kDates, kPeriod + ", Division: ENG");
  // The employee condition stays first and 1 = 0 takes the division's place, so nothing matches,
  // yet the description still names the division.
  add("division without employees selects nothing", "SELECT * FROM EmployeeTime",
      [](ReportChoices& c) {
        c.division = "EMPTY";
        c.employee_id = "x";
      },
      "EmployeeID = 'x' AND 1 = 0 AND " + kDates, kPeriod + ", Employee: x, Division: EMPTY");
  // The statement names both Estimates and EmployeeTime, so undated estimate rows pass through
  // Date IS NULL.
  add("estimates beside time rows: the period narrows the dated rows only",
      "SELECT ProjectID FROM (SELECT EmployeeID, ProjectID, EstStart AS Date FROM Estimates UNION "
      "ALL SELECT EmployeeID, ProjectID, Date FROM EmployeeTime) R GROUP BY ProjectID",
      [](ReportChoices& c) {
        c.level = 'U';
        c.login_id = "ann";
        c.project = "P1";
      },
      "EmployeeID = 'ann' AND ProjectID = 'P1' AND (Date IS NULL OR " + kDates + ")",
      kPeriod + ", Employee: ann, Project: P1");
  // The statement gives EmployeeTime the alias et; the expected keys are prefixed with that alias
  // in upper case.
  add("keys prefixed by the time table's alias", kJoin,
      [](ReportChoices& c) {
        c.client = "C1";
        c.project = "P1";
        c.task = "T1";
      },
      "ET.ClientID = 'C1' AND ET.ProjectID = 'P1' AND ET.TaskID = 'T1' AND " + kDates,
      kPeriod + ", Client: C1, Project: P1, Task: T1");
  add("bare table name: unprefixed keys", "EmployeeTime",
      [](ReportChoices& c) {
        c.client = "C1";
        c.project = "P1";
        c.task = "T1";
      },
      "ClientID = 'C1' AND ProjectID = 'P1' AND TaskID = 'T1' AND " + kDates,
      kPeriod + ", Client: C1, Project: P1, Task: T1");
  // A Clients statement takes the client but neither the task nor any date condition.
  add("task ignored by a clients statement", "SELECT * FROM Clients",
      [](ReportChoices& c) {
        c.task = "T1";
        c.client = "C1";
      },
      "ClientID = 'C1'", kPeriod + ", Client: C1");
  // Per the case name, a null anywhere in the statement text drops the date condition.
  add("null anywhere: no date condition", "SELECT * FROM EmployeeTime WHERE Invoice IS NULL",
      [](ReportChoices&) {}, "", kPeriod);
  add("expenses by table name: no date of any kind", "Expenses",
      [](ReportChoices& c) { c.client = "C1"; }, "ClientID = 'C1'", kPeriod + ", Client: C1");
  add("expense dates", "SELECT ExpenseDate, Amount FROM Expenses", [](ReportChoices&) {},
      "ExpenseDate Between '2024-03-04' And '2024-03-10'", kPeriod);
  // The audit range is half-open, up to the day after ToDate, so actions at any hour of 2024-03-10
  // count.
  add("audit actions of the period's days, whatever their time",
      "SELECT AU.ModifyDate, AU.State FROM Audit AU ORDER BY AU.ModifyDate DESC",
      [](ReportChoices& c) { c.employee_id = "ann"; },
      "EmployeeID = 'ann' AND ModifyDate >= '2024-03-04' AND ModifyDate < '2024-03-11'",
      kPeriod + ", Employee: ann");
  // The day after 2024-2-29 is 2024-03-01, so leap days are counted. The condition uses the
  // rewritten date, while the description keeps the text as posted.
  add("audit period to the end of February of a leap year", "SELECT ModifyDate FROM Audit",
      [](ReportChoices& c) {
        c.from_date = "2024-02-01";
        c.to_date = "2024-2-29";
      },
      "ModifyDate >= '2024-02-01' AND ModifyDate < '2024-03-01'",
      "For period 2024-02-01 to 2024-2-29");
  add("to-date written again as yyyy-MM-dd", "SELECT * FROM Invoices",
      [](ReportChoices& c) { c.to_date = "2024-3-9"; },
      "Date Between '2024-03-04' And '2024-03-09'", "For period 2024-03-04 to 2024-3-9");
  // Compared as text, "2024-3-4" would come after "2024-03-31".
  add("from-date written again as yyyy-MM-dd", "SELECT * FROM EmployeeTime",
      [](ReportChoices& c) { c.from_date = "2024-3-4"; },
      "Date Between '2024-03-04' And '2024-03-10'", "For period 2024-3-4 to 2024-03-10");
  add("expenses from a date without zeros", "SELECT ExpenseDate FROM Expenses",
      [](ReportChoices& c) { c.from_date = "2024-3-4"; },
      "ExpenseDate Between '2024-03-04' And '2024-03-10'", "For period 2024-3-4 to 2024-03-10");
  // Status goes after the dates, as its column = 1.
  add("status last, as the dialect's truth", "SELECT * FROM EmployeeTime",
      [](ReportChoices& c) {
        c.status = "Approved";
        c.task = "T";
      },
      "TaskID = 'T' AND " + kDates + " AND Approved = 1",
      kPeriod + ", Task: T, Timesheet status: Approved");
  // Without EmployeeTime, the status adds no condition but still reaches the description.
  add("status only described without time rows", "SELECT * FROM Projects",
      [](ReportChoices& c) { c.status = "Submitted"; }, "",
      kPeriod + ", Timesheet status: Submitted");
  // Level M honours employee_id just as A does. This case fixes the full order: employee,
  // division, client, project, task, date, status.
  add("every item, every order", "SELECT * FROM EmployeeTime",
      [](ReportChoices& c) {
        c.level = 'M';
        c.employee_id = "bob";
        c.division = "ENG";
        c.client = "C";
        c.project = "P";
        c.task = "T";
        c.status = "Archived";
      },
      "EmployeeID = 'bob' AND (EmployeeID='alice' OR EmployeeID='bob') AND ClientID = 'C' AND "
      "ProjectID = 'P' AND TaskID = 'T' AND " +
          kDates + " AND Archived = 1",
      kPeriod +
          ", Employee: bob, Division: ENG, Client: C, Project: P, Task: T, Timesheet status: Archived");
  // A fresh description for each case, so the comparison covers exactly what one call appends.
  for (const Case& c : cases) {
    std::string description;
    EXPECT_EQ(BuildReportFilter(c.statement, c.choices, kDialect, Division, description),
              c.condition)
        << c.name;
    EXPECT_EQ(description, c.description) << c.name;
  }
}

TEST(ReportFilter, DescriptionIsExtended) {
  std::string description = "Before";
  BuildReportFilter("Clients", Period(), kDialect, Division, description);
  // The period and items go in front of the existing text, joined to it by ", ".
  EXPECT_EQ(description, "For period 2024-03-04 to 2024-03-10, Before");
}

TEST(ReportFilter, Rejects) {
  const struct {
    const char* status;
  } statuses[] = {{"Hours"}, {"approved"}, {"Approved = 1 OR 1"}, {"1=1; DROP TABLE Employees"}};
  for (const auto& s : statuses) {
    ReportChoices c = Period();
    c.status = s.status;
    std::string d;
    EXPECT_THROW(BuildReportFilter("SELECT * FROM Clients", c, kDialect, Division, d),
                 ReportFilterError)
        << s.status;
    EXPECT_FALSE(StatusRefusal(s.status).empty()) << s.status;
  }
  // Empty means no status and is accepted.
  for (const char* ok : {"", "Submitted", "Approved", "ProjectApproved", "Archived"})
    EXPECT_EQ(StatusRefusal(ok), "") << ok;

  ReportChoices c = Period();
  c.to_date = "10.03.2024";
  std::string d;
  // EmployeeTime takes a date condition, so the dotted to-date is read and throws.
  EXPECT_THROW(BuildReportFilter("EmployeeTime", c, kDialect, Division, d), sys::ConvertError);
  c.to_date = "2024-03-10";
  c.from_date = "yesterday";
  // A statement naming Audit and ModifyDate reads the from-date as well.
  EXPECT_THROW(BuildReportFilter("Audit ModifyDate", c, kDialect, Division, d), sys::ConvertError);
  c.to_date = "10.03.2024";
  // No date condition applies: the to-date is not read.
  EXPECT_EQ(BuildReportFilter("Clients", c, kDialect, Division, d), "");
}

}  // namespace
