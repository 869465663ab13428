// This file implements the selection lists portion of TDM: the item lists of
// clients, divisions, employees, projects, tasks and expense types.
#include "core/tdm.h"
#include "platform/sys/text.h"
#include "platform/web/request.h"
#include "shared/config_rules.h"
#include "shared/list_sql.h"
#include "shared/option_lists.h"

namespace {

using sys::kCrLf;

// The first column of every row, each followed by CR LF, after the empty
// first item.
std::string ItemsOf(db::Connection& connection, const std::string& sql) {
  db::Query q(connection);
  q.SQL = sql;
  q.Open();
  std::string items = kCrLf;
  for (; !q.Eof(); q.Next()) items += q.Fields(0).AsString() + kCrLf;
  return items;
}

}  // namespace

std::string TDM::ClientList() { return ItemsOf(*Connection, "SELECT ClientID FROM Clients"); }

std::string TDM::DivisionList() { return ItemsOf(*Connection, "SELECT DivisionID FROM Divisions"); }

std::string TDM::EmployeeList(const std::string& level) {
  return ItemsOf(*Connection, EmployeeListSql(level));
}

std::string TDM::EmployeeSelect(bool with_empty, const std::string& selected) {
  db::Query q(*Connection);
  q.SQL = "SELECT EmployeeID FROM Employees";
  q.Open();
  std::vector<std::string> ids;
  for (; !q.Eof(); q.Next()) ids.push_back(q.Fields(0).AsString());
  return EmployeeSelectHtml(ids, with_empty, selected);
}

std::string TDM::ProjectList(bool overtime_only, const std::string& employee) {
  const bool limited = Config.LimitProjectsByEmployee && GetEmployeeLevel(employee) != "A";
  db::Query q(*Connection);
  q.SQL =
      ProjectListSql(DialectOf(Config), limited, employee, Config.DivisionID, Config.IDInPullDowns);
  q.Open();
  std::string items = kCrLf;
  for (; !q.Eof(); q.Next()) {
    const std::string id = q.Fields(0).AsString();
    if (q.FieldByName("Description").AsString().empty()) {
      ShowError(web::HtmlEscape(id) + " " + "has no associated description");
      continue;
    }
    if (overtime_only && !ClientAllowsOvertime(q.FieldByName("ClientID").AsString())) continue;
    items += id + kCrLf;
  }
  return items;
}

std::string TDM::TaskList(const std::string& employee) {
  const bool limited = Config.LimitTasksByEmployee && GetEmployeeLevel(employee) != "A";
  return ItemsOf(*Connection, TaskListSql(DialectOf(Config), limited, employee));
}

std::string TDM::ExpenseTypeList() {
  db::Query q(*Connection);
  q.SQL = ExpenseTypeListSql(Config.IDInPullDowns);
  q.Open();
  std::string items = kCrLf;
  for (; !q.Eof(); q.Next()) {
    const std::string id = q.FieldByName("ExpenseType").AsString();
    if (q.FieldByName("Description").AsString().empty()) {
      ShowError(web::HtmlEscape(id) + " " + "has no associated description");
      continue;
    }
    items += id + kCrLf;
  }
  return items;
}
