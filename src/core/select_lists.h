// The selection lists every page offers (clients, divisions, employees,
// projects, tasks, expense types) and the employee facts they depend on,
// read through the request context. Item lists are the ids, each followed by
// CR LF, after an empty first item (shared/option_lists.h builds options).
#pragma once
#include <map>
#include <string>

#include "platform/sys/datetime.h"

class RequestContext;

std::string ClientList(RequestContext& rq);
std::string DivisionList(RequestContext& rq);
// level: "" every employee, else only those of that level.
std::string EmployeeList(RequestContext& rq, const std::string& level);
// The <SELECT> of employee ids (EmployeeSelectHtml).
std::string EmployeeSelect(RequestContext& rq, bool with_empty, const std::string& selected);
// The projects the employee may book (LimitProjectsByEmployee), of clients
// that allow overtime when overtime_only; a project without a description
// is left out with a ShowError saying so.
std::string ProjectList(RequestContext& rq, bool overtime_only, const std::string& employee);
std::string TaskList(RequestContext& rq, const std::string& employee);
// The statements ClientList, ProjectList and TaskList read for the employee:
// together with the overtime choice they name everything but the data that
// the lists depend on.
std::string ClientListSql();
std::string ProjectListSqlOf(RequestContext& rq, const std::string& employee);
std::string TaskListSqlOf(RequestContext& rq, const std::string& employee);
// As ProjectList, for expense types.
std::string ExpenseTypeList(RequestContext& rq);

// The employee's level letter as stored; empty for an unknown employee.
std::string GetEmployeeLevel(RequestContext& rq, const std::string& employee);
// The employee's division; empty for an unknown employee.
std::string GetEmployeeDivision(RequestContext& rq, const std::string& employee);
// The first day of the week holding a date as the employee's division
// starts weeks, for what lists or records several people's weeks (the
// approvals inbox, the home page's team, the data manager's audit rows):
// each person's weeks are the seven days their own timesheet shows. Each
// employee's division and each division's options are read once.
class EmployeeWeekStarts {
 public:
  explicit EmployeeWeekStarts(RequestContext& rq) : rq_(rq) {}
  sys::TDateTime Of(const std::string& employee, sys::TDateTime date);
  // The first day of the week (0 Sunday ... 6 Saturday, as the DayOfWeek
  // setting) of the employee's division, and of a division.
  int DayOfWeekOf(const std::string& employee);
  int DayOfWeekOfDivision(const std::string& division);

 private:
  RequestContext& rq_;
  std::map<std::string, int> by_employee_, by_division_;  // first day of the week
};
// An empty client allows overtime; an unknown one does not.
bool ClientAllowsOvertime(RequestContext& rq, const std::string& client);

// The employee whose time the request is about: for levels A and M the
// request field EmployeeID, else (and when it is absent) the signed-in person.
std::string TimesheetEmployee(const RequestContext& rq);
