// This file implements the selection lists of select_lists.h: the item lists
// of clients, divisions, employees, projects, tasks and expense types.
#include "core/select_lists.h"

#include "core/request_context.h"
#include "store/literals.h"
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
  // The key's "items" prefix keeps this memo entry apart from FirstValueOf's and ProjectList's
  // entries, which can be built from the same SQL text.
  return connection.Memo("items\n" + sql, [&] {
    db::Query q(connection);
    q.SQL = sql;
    q.Open();
    // The list starts with CR LF, so a query with no rows still yields the single empty item
    // "\r\n".
    std::string items = kCrLf;
    for (; !q.Eof(); q.Next()) items += q.Fields(0).AsString() + kCrLf;
    return items;
  });
}

// The first column of the first row; empty when there is none. Kept as
// ItemsOf keeps its items.
std::string FirstValueOf(db::Connection& connection, const std::string& sql) {
  return connection.Memo("value\n" + sql, [&] {
    db::Query q(connection);
    q.SQL = sql;
    q.Open();
    // With no row the result is "", which is how an unknown employee gets an empty level or
    // division.
    return q.IsEmpty() ? std::string() : q.Fields(0).AsString();
  });
}

// Fields packed one after another, each as its length, a space and its text.
void PackField(std::string& out, const std::string& field) {
  // The length prefix lets a field hold spaces or CR LF without ending early: "ab c" packs as "4
  // ab c".
  out += std::to_string(field.size());
  out += ' ';
  out += field;
}

// The next packed field from `at` on; false at the end.
bool UnpackField(const std::string& packed, size_t& at, std::string& field) {
  const size_t space = packed.find(' ', at);
  if (space == std::string::npos) return false;
  // The digits between `at` and the space give the field's length. For "2 P11 12 C7", reading from
  // 0 finds the space at 1 and a length of 2, so the field is "P1" and the next read starts at 4.
  const size_t size = std::stoul(packed.substr(at, space - at));
  field.assign(packed, space + 1, size);
  at = space + 1 + size;
  return true;
}

}  // namespace

std::string ClientListSql() { return "SELECT ClientID FROM Clients"; }

std::string ClientList(RequestContext& rq) { return ItemsOf(rq.connection(), ClientListSql()); }

std::string DivisionList(RequestContext& rq) {
  return ItemsOf(rq.connection(), "SELECT DivisionID FROM Divisions");
}

std::string EmployeeList(RequestContext& rq, const std::string& level) {
  return ItemsOf(rq.connection(), EmployeeListSql(level));
}

std::string EmployeeSelect(RequestContext& rq, bool with_empty, const std::string& selected) {
  // This shares the memo entry of any other ItemsOf call with the same statement.
  std::vector<std::string> ids = ItemLines(ItemsOf(rq.connection(), "SELECT EmployeeID FROM Employees"));
  ids.erase(ids.begin());  // the empty first item
  return EmployeeSelectHtml(ids, with_empty, selected);
}

std::string ProjectListSqlOf(RequestContext& rq, const std::string& employee) {
  const TConfig& config = rq.config();
  // An "A" level employee is never limited. An unknown employee's level is "", so such an employee
  // is limited whenever the setting is on.
  const bool limited = config.LimitProjectsByEmployee && GetEmployeeLevel(rq, employee) != "A";
  return ProjectListSql(DialectOf(config), limited, employee, config.DivisionID,
                        config.IDInPullDowns);
}

std::string TaskListSqlOf(RequestContext& rq, const std::string& employee) {
  const TConfig& config = rq.config();
  const bool limited = config.LimitTasksByEmployee && GetEmployeeLevel(rq, employee) != "A";
  return TaskListSql(DialectOf(config), limited, employee);
}

std::string ProjectList(RequestContext& rq, bool overtime_only, const std::string& employee) {
  db::Connection& connection = rq.connection();
  const std::string sql = ProjectListSqlOf(rq, employee);
  // The rows are kept (id, whether a description is missing, client); the
  // messages and the overtime filter are the request's own.
  const std::string rows = connection.Memo("projects\n" + sql, [&] {
    db::Query q(connection);
    q.SQL = sql;
    q.Open();
    std::string packed;
    for (; !q.Eof(); q.Next()) {
      PackField(packed, q.Fields(0).AsString());
      // Only whether a description exists is kept: "" when it is missing, "1" when it is present.
      PackField(packed, q.FieldByName("Description").AsString().empty() ? "" : "1");
      PackField(packed, q.FieldByName("ClientID").AsString());
    }
    return packed;
  });
  std::string items = kCrLf;
  std::string id, described, client;
  // The rows are packed in threes, so the loop ends as soon as any of the three fields cannot be
  // read.
  for (size_t at = 0; UnpackField(rows, at, id) && UnpackField(rows, at, described) &&
                      UnpackField(rows, at, client);) {
    // Because the rows come from the memo and the check runs here, the error is shown on every
    // build of the list, memo hit or not.
    if (described.empty()) {
      rq.ShowError(web::HtmlEscape(id) + " " + "has no associated description");
      continue;
    }
    // Each project with a client runs its own overtime query, since ClientAllowsOvertime is not
    // memoized. A project with no client always passes.
    if (overtime_only && !ClientAllowsOvertime(rq, client)) continue;
    items += id + kCrLf;
  }
  return items;
}

std::string TaskList(RequestContext& rq, const std::string& employee) {
  return ItemsOf(rq.connection(), TaskListSqlOf(rq, employee));
}

// This list is not memoized, unlike the others, so every call reads the table and reports every
// missing description again.
std::string ExpenseTypeList(RequestContext& rq) {
  db::Query q(rq.connection());
  q.SQL = ExpenseTypeListSql(rq.config().IDInPullDowns);
  q.Open();
  std::string items = kCrLf;
  for (; !q.Eof(); q.Next()) {
    const std::string id = q.FieldByName("ExpenseType").AsString();
    if (q.FieldByName("Description").AsString().empty()) {
      rq.ShowError(web::HtmlEscape(id) + " " + "has no associated description");
      continue;
    }
    items += id + kCrLf;
  }
  return items;
}

std::string GetEmployeeLevel(RequestContext& rq, const std::string& employee) {
  return FirstValueOf(rq.connection(), EmployeeLevelSql(DialectOf(rq.config()), employee));
}

std::string GetEmployeeDivision(RequestContext& rq, const std::string& employee) {
  return FirstValueOf(rq.connection(),
                      "SELECT DivisionID FROM Employees WHERE EmployeeID=" + SqlQuote(employee));
}

sys::TDateTime EmployeeWeekStarts::Of(const std::string& employee, sys::TDateTime date) {
  return WeekStartFor(DayOfWeekOf(employee), date);
}

int EmployeeWeekStarts::DayOfWeekOf(const std::string& employee) {
  auto known = by_employee_.find(employee);
  if (known == by_employee_.end()) {
    // An empty employee, or the signed-in person, uses the request's own DayOfWeek without reading
    // a division.
    const int day_of_week = employee.empty() || employee == rq_.login_id()
                                ? rq_.config().DayOfWeek
                                : DayOfWeekOfDivision(GetEmployeeDivision(rq_, employee));
    // The result is stored, so later calls for the same employee run no query.
    known = by_employee_.emplace(employee, day_of_week).first;
  }
  return known->second;
}

int EmployeeWeekStarts::DayOfWeekOfDivision(const std::string& division) {
  const TConfig& own = rq_.config();
  // The own division's DayOfWeek is already loaded, so no copy of the config is made for it.
  if (division == own.DivisionID) return own.DayOfWeek;
  auto options = by_division_.find(division);
  if (options == by_division_.end()) {
    // The copy differs from the request's config only in DivisionID. Only its DayOfWeek after
    // LoadOptions is stored in by_division_.
    TConfig theirs = own;
    theirs.DivisionID = division;
    theirs.LoadOptions();
    options = by_division_.emplace(division, theirs.DayOfWeek).first;
  }
  return options->second;
}

bool ClientAllowsOvertime(RequestContext& rq, const std::string& client) {
  if (client.empty()) return true;
  db::Query q(rq.connection());
  q.SQL = ClientOvertimeSql(client);
  q.Open();
  // A client with no row does not allow overtime.
  if (q.IsEmpty()) return false;
  const db::Field flag = q.FieldByName("AllowOvertime");
  const std::string& protocol = rq.config().Protocol;
  // Under an MS SQL protocol the flag is read through ReadFlag rather than as a number.
  if (IsMsSqlProtocol(protocol)) return ReadFlag(flag, protocol);
  // Any non-zero value allows overtime, not only 1.
  return !flag.IsNull() && flag.AsFloat() != 0;
}

std::string TimesheetEmployee(const RequestContext& rq) {
  // A manager level may name another employee through the EmployeeID field, and an absent field
  // falls back to the login id. Any other level always gets its own login id.
  if (IsManagerLevel(rq.level())) return rq.FormValue("EmployeeID", rq.login_id());
  return rq.login_id();
}
