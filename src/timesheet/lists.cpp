// This file implements the selection lists portion of TDM (section 6) and
// the pure option builders of lists.h.
#include "timesheet/lists.h"

#include "core/tdm.h"
#include "platform/web/request.h"
#include "store/literals.h"
#include "timesheet/timesheet_internal.h"

namespace {

// The separator of item lists: each item is followed by CR LF.
const char kCrLf[] = "\r\n";

// A single option with no trailing CR LF, unlike the options OptionList builds.
std::string OptionLine(const std::string& item, bool selected) {
  return std::string(selected ? "\t\t\t<OPTION SELECTED>" : "\t\t\t<OPTION>") +
         web::HtmlEscape(item) + "</OPTION>";
}

// The first column of every row, each followed by CR LF, after the empty
// first item.
std::string ItemsOf(db::Connection& connection, const std::string& sql) {
  db::Query q(connection);
  q.SQL = sql;
  q.Open();
  // Starting with CR LF makes the first item empty.
  std::string items = kCrLf;
  for (; !q.Eof(); q.Next()) items += q.Fields(0).AsString() + kCrLf;
  return items;
}

}  // namespace

// Splits on CR LF: "\r\nC1\r\n" gives {"", "C1"}. A trailing CR LF adds no empty line because the
// loop stops at the end, text after the last CR LF becomes the final line, and an empty string
// gives no lines.
std::vector<std::string> ItemLines(const std::string& items) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < items.size()) {
    size_t end = items.find(kCrLf, pos);
    if (end == std::string::npos) {
      lines.push_back(items.substr(pos));
      break;
    }
    lines.push_back(items.substr(pos, end - pos));
    pos = end + 2;
  }
  return lines;
}

// Builds an OptionList for one call; reuse an OptionList when the same items serve many selects.
std::string BuildOptions(const std::string& items, const std::string& selected) {
  std::string html;
  OptionList(items).AppendTo(html, selected);
  return html;
}

// Builds and escapes the options once. marks_ holds the offset just after "<OPTION" for each item,
// where AppendTo inserts " SELECTED".
OptionList::OptionList(const std::string& items) : items_(ItemLines(items)) {
  static const char kOpen[] = "\t\t\t<OPTION";
  marks_.reserve(items_.size());
  for (const std::string& item : items_) {
    html_ += kOpen;
    marks_.push_back(html_.size());
    html_ += '>';
    html_ += web::HtmlEscape(item);
    html_ += "</OPTION>\r\n";
  }
}

// Copies html_ in pieces, inserting " SELECTED" at the mark of every item equal to selected, so
// duplicate items are all marked and a missing key marks none. For items {"", "C1"} and "C1", the
// copy runs through "\t\t\t<OPTION></OPTION>\r\n\t\t\t<OPTION", then " SELECTED", then the rest.
void OptionList::AppendTo(std::string& out, const std::string& selected) const {
  size_t from = 0;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i] != selected) continue;
    out.append(html_, from, marks_[i] - from);
    out += " SELECTED";
    from = marks_[i];
  }
  out.append(html_, from, std::string::npos);
}

std::string EmployeeSelectHtml(const std::vector<std::string>& ids, bool with_empty,
                               const std::string& selected) {
  // An optional empty first option, then one option per id, marked selected where the id equals
  // selected.
  std::string html = "\t\t\t\t\t\t<SELECT name=EmployeeID>";
  if (with_empty) html += "\t\t\t<OPTION></OPTION>";
  for (const std::string& id : ids) html += OptionLine(id, id == selected);
  return html + "</SELECT>";
}

// --- TDM members ---

std::string TDM::ClientList() { return ItemsOf(*Connection, "SELECT ClientID FROM Clients"); }

std::string TDM::DivisionList() { return ItemsOf(*Connection, "SELECT DivisionID FROM Divisions"); }

// The item list of EmployeeListSql's rows for the given level.
std::string TDM::EmployeeList(const std::string& level) {
  return ItemsOf(*Connection, EmployeeListSql(level));
}

// Every employee id, in the order the query returns them.
std::string TDM::EmployeeSelect(bool with_empty, const std::string& selected) {
  db::Query q(*Connection);
  q.SQL = "SELECT EmployeeID FROM Employees";
  q.Open();
  std::vector<std::string> ids;
  for (; !q.Eof(); q.Next()) ids.push_back(q.Fields(0).AsString());
  return EmployeeSelectHtml(ids, with_empty, selected);
}

std::string TDM::ProjectList(bool overtime_only, const std::string& employee) {
  // The list is limited to the employee's own projects only when the setting is on and the
  // employee's level is not "A".
  const bool limited = Config.LimitProjectsByEmployee && GetEmployeeLevel(employee) != "A";
  db::Query q(*Connection);
  q.SQL =
      ProjectListSql(DialectOf(Config), limited, employee, Config.DivisionID, Config.IDInPullDowns);
  q.Open();
  std::string items = kCrLf;
  for (; !q.Eof(); q.Next()) {
    const std::string id = q.Fields(0).AsString();
    // A project without a description is reported through ShowError and left out of the list.
    if (q.FieldByName("Description").AsString().empty()) {
      ShowError(web::HtmlEscape(id) + " " + "has no associated description");
      continue;
    }
    // With overtime_only, projects whose client does not allow overtime are left out.
    if (overtime_only && !ClientAllowsOvertime(q.FieldByName("ClientID").AsString())) continue;
    items += id + kCrLf;
  }
  return items;
}

std::string TDM::TaskList(const std::string& employee) {
  // Tasks are limited under the same rule as projects, with their own setting.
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
    // Expense types without a description are reported and left out, as projects are.
    if (q.FieldByName("Description").AsString().empty()) {
      ShowError(web::HtmlEscape(id) + " " + "has no associated description");
      continue;
    }
    items += id + kCrLf;
  }
  return items;
}
