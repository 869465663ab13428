#include "reports/report_filter.h"

#include <initializer_list>

#include "store/literals.h"
#include "store/sql_text.h"
#include "util/util.h"

namespace {

bool ContainsAny(const std::string& s, std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (s.find(name) != std::string::npos) return true;
  return false;
}

const char* const kStatusColumns[] = {"Submitted", "Approved", "ProjectApproved", "Archived"};

}  // namespace

bool IsStatusColumn(const std::string& status) {
  for (const char* column : kStatusColumns)
    if (status == column) return true;
  return false;
}

std::string StatusRefusal(const std::string& status) {
  if (status.empty() || IsStatusColumn(status)) return "";
  return "Unknown timesheet status: " + status +
         " (choose Submitted, Approved, ProjectApproved or Archived).";
}

std::string BuildReportFilter(const std::string& statement, const ReportChoices& c,
                              const SqlDialect& dialect, const DivisionEmployees& division_employees,
                              std::string& description) {
  const std::string s = LowerCase(statement);
  // Only the four flag columns may stand unquoted in the condition.
  if (!c.status.empty() && !IsStatusColumn(c.status)) throw ReportFilterError(StatusRefusal(c.status));
  std::string condition;
  auto add = [&](const std::string& cond, const std::string& label, const std::string& value) {
    condition = AppendAndCondition(condition, cond);
    if (!label.empty()) description = JoinNonEmpty(description, ", ", PassThrough(label) + " " + value);
  };

  if (c.security_on) {
    // Levels other than A and M see their own rows only, whatever was posted.
    const std::string v = (c.level == 'A' || c.level == 'M')
                              ? c.employee_id
                              : (c.login_id.empty() ? std::string("www") : c.login_id);
    if (!v.empty() && ContainsAny(s, {"employeetime", "audit", "employeeprojects", "employees",
                                      "employeetasks", "estimates", "expenses"}))
      add("EmployeeID = " + SqlQuote(v), "Employee:", v);
  }
  if (!c.division.empty()) {
    if (ContainsAny(s, {"employees", "divisions", "holidays", "projects"})) {
      add("DivisionID = " + SqlQuote(c.division), "Division:", c.division);
    } else if (ContainsAny(s, {"employees", "employeetime", "audit", "employeeprojects",
                               "employeetasks", "expenses"})) {
      const std::string alternatives = division_employees(c.division);
      // A division without employees selects nothing, never everything.
      add(alternatives.empty() ? std::string("1 = 0") : "(" + alternatives + ")", "Division:",
          c.division);
    }
  }
  if (!c.client.empty() &&
      ContainsAny(s, {"clients", "employeetime", "estimates", "expenses", "invoices", "projects"}))
    add(GetKeyFieldPrefix(s, "ClientID") + "ClientID = " + SqlQuote(c.client), "Client:", c.client);
  if (!c.project.empty() && ContainsAny(s, {"employeeprojects", "employeetime", "estimates",
                                            "expenses", "projects", "tasks"}))
    add(GetKeyFieldPrefix(s, "ProjectID") + "ProjectID = " + SqlQuote(c.project), "Project:",
        c.project);
  if (!c.task.empty() &&
      ContainsAny(s, {"employeetasks", "employeetime", "estimates", "expenses", "tasks"}))
    add(GetKeyFieldPrefix(s, "TaskID") + "TaskID = " + SqlQuote(c.task), "Task:", c.task);
  if (!c.status.empty())
    description = JoinNonEmpty(description, ", ", PassThrough("Timesheet status:") + " " + c.status);

  const bool time_dates = s.find("null") == std::string::npos &&
                          ContainsAny(s, {"employeetime", "invoices"});
  const bool expense_dates = ContainsAny(s, {"expenses"}) && ContainsAny(s, {"expensedate"});
  // The audit trail by the day of each action, when the statement names that
  // column as an expense statement names its date: the period would
  // otherwise be printed above the whole history. ModifyDate holds a time of
  // day, so the period ends before the day after the to-date.
  const bool audit_dates = ContainsAny(s, {"audit"}) && ContainsAny(s, {"modifydate"});
  if (time_dates || expense_dates || audit_dates) {
    // Both ends written again as yyyy-MM-dd: the dates are compared as text,
    // so "2024-3-4" as typed would leave out the 4th to the 9th.
    const TDateTime to_day = ParseIsoDate(c.to_date);
    const std::string from = FormatIsoDate(ParseIsoDate(c.from_date));
    const std::string to = FormatIsoDate(to_day);
    if (time_dates) {
      const std::string period = "Date Between " + SqlQuote(from) + " And " + SqlQuote(to);
      // Estimates beside time rows have no date: the period narrows the hours only.
      add(s.find("estimates") == std::string::npos ? period : "(Date IS NULL OR " + period + ")",
          "", "");
    }
    if (expense_dates)
      add("ExpenseDate Between " + SqlQuote(from) + " And " + SqlQuote(to), "", "");
    if (audit_dates)
      add("ModifyDate >= " + SqlQuote(from) +
              " AND ModifyDate < " + SqlQuote(FormatIsoDate(to_day + 1)),
          "", "");
  }
  description = JoinNonEmpty(PassThrough("For period") + " " + c.from_date + " " +
                                 PassThrough("to") + " " + c.to_date,
                             ", ", description);
  // The dialect's truth value: "= TRUE" is refused by servers whose flag
  // columns are integers (PostgreSQL).
  if (!c.status.empty() && s.find("employeetime") != std::string::npos)
    add(c.status + " = " + dialect.true_value, "", "");
  return condition;
}
