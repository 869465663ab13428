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
// first item. Kept on the connection while the data stays the same.
std::string ItemsOf(db::Connection& connection, const std::string& sql) {
  return connection.Memo("items\n" + sql, [&] {
    db::Query q(connection);
    q.SQL = sql;
    q.Open();
    std::string items = kCrLf;
    for (; !q.Eof(); q.Next()) items += q.Fields(0).AsString() + kCrLf;
    return items;
  });
}

// Fields packed one after another, each as its length, a space and its text.
void PackField(std::string& out, const std::string& field) {
  out += std::to_string(field.size());
  out += ' ';
  out += field;
}

// The next packed field from `at` on; false at the end.
bool UnpackField(const std::string& packed, size_t& at, std::string& field) {
  const size_t space = packed.find(' ', at);
  if (space == std::string::npos) return false;
  const size_t size = std::stoul(packed.substr(at, space - at));
  field.assign(packed, space + 1, size);
  at = space + 1 + size;
  return true;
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
  const std::string sql =
      ProjectListSql(DialectOf(Config), limited, employee, Config.DivisionID, Config.IDInPullDowns);
  // The rows are kept (id, whether a description is missing, client); the
  // messages and the overtime filter are the request's own.
  const std::string rows = Connection->Memo("projects\n" + sql, [&] {
    db::Query q(*Connection);
    q.SQL = sql;
    q.Open();
    std::string packed;
    for (; !q.Eof(); q.Next()) {
      PackField(packed, q.Fields(0).AsString());
      PackField(packed, q.FieldByName("Description").AsString().empty() ? "" : "1");
      PackField(packed, q.FieldByName("ClientID").AsString());
    }
    return packed;
  });
  std::string items = kCrLf;
  std::string id, described, client;
  for (size_t at = 0; UnpackField(rows, at, id) && UnpackField(rows, at, described) &&
                      UnpackField(rows, at, client);) {
    if (described.empty()) {
      ShowError(web::HtmlEscape(id) + " " + "has no associated description");
      continue;
    }
    if (overtime_only && !ClientAllowsOvertime(client)) continue;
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
