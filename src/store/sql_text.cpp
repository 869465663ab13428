// Condition surgery on SQL text by plain substring search. Positions in the
// comments are 1-based, as the callers that keep a position see them.
#include "store/sql_text.h"

#include "util/util.h"

namespace {

// True when `text` (upper case) holds `word` at 0-based index `at`.
bool At(const std::string& text, size_t at, const char* word) {
  return text.compare(at, std::char_traits<char>::length(word), word) == 0;
}

// 1-based position of the first occurrence, 0 when absent.
size_t Pos(const std::string& text, const char* word) {
  const size_t found = text.find(word);
  return found == std::string::npos ? 0 : found + 1;
}

// Tables in which a key column is the one to filter on, in search order.
std::string KeyTables(const std::string& key_field) {
  if (key_field == "ClientID") return "Clients,EmployeeTime,Expenses,Invoices,Projects";
  if (key_field == "ProjectID") return "Projects,EmployeeProjects,EmployeeTime,Expenses,Tasks";
  if (key_field == "TaskID") return "Tasks,EmployeeTasks,EmployeeTime,Expenses";
  return "";
}

}  // namespace

std::string AppendAndCondition(const std::string& existing, const std::string& condition) {
  if (existing.empty()) return condition;
  return existing + " AND " + condition;
}

std::string InsertWhereCondition(const std::string& statement, const std::string& condition) {
  if (condition.empty()) return statement;
  const std::string upper = UpperCase(statement);
  // Each word with its trailing blank: "WHERE" before a line break is not found.
  const size_t where = Pos(upper, "WHERE ");
  const size_t group_by = Pos(upper, "GROUP BY ");
  const size_t having = Pos(upper, "HAVING ");
  const size_t order_by = Pos(upper, "ORDER BY ");
  if (where == 0 && group_by == 0 && having == 0 && order_by == 0) {
    return statement + " WHERE " + condition;
  }
  const size_t insert_at = group_by   ? group_by
                           : having   ? having
                           : order_by ? order_by
                                      : statement.size() + 1;
  const char* connector = where ? " AND " : " WHERE ";
  return statement.substr(0, insert_at - 1) + connector + condition + " " +
         statement.substr(insert_at - 1);
}

std::string GetFromClause(const std::string& statement) {
  const std::string upper = UpperCase(statement);
  const size_t from = upper.find("FROM ");
  if (from == std::string::npos) return "";
  size_t end = from + 5;
  // The stop words without a trailing blank: "ORDER BYX" and "UNIONS" stop too.
  while (end < upper.size() && !At(upper, end, "GROUP BY") && !At(upper, end, "HAVING") &&
         !At(upper, end, "ORDER BY") && !At(upper, end, "UNION")) {
    ++end;
  }
  return statement.substr(from + 5, end - (from + 5));
}

std::string NextJoinItem(const std::string& text, int& position) {
  const std::string upper = UpperCase(text);
  const size_t length = upper.size();
  // `p` is 0-based here; position is 1-based.
  size_t p = position > 0 ? static_cast<size_t>(position - 1) : 0;
  std::string item;
  while (p < length && !At(upper, p, "LEFT ") && !At(upper, p, "RIGHT ") &&
         !At(upper, p, "OUTER ") && !At(upper, p, "JOIN ") && !At(upper, p, "ON ")) {
    item += upper[p++];
  }
  while (p < length && !At(upper, p, "JOIN ") && !At(upper, p, "ON ")) ++p;
  if (p < length && At(upper, p, "JOIN ")) {
    position = static_cast<int>(p + 5) + 1;
  } else {
    // Stopped at "ON " or at the end: the scan is over.
    position = static_cast<int>(length);
  }
  return item;
}

std::string GetKeyFieldPrefix(const std::string& statement, const std::string& key_field) {
  const std::string tables = UpperCase(KeyTables(key_field));
  std::string from = UpperCase(GetFromClause(statement));
  if (UpperCase(statement).find("JOIN") != std::string::npos) {
    std::string items;
    int position = 1;
    while (position < static_cast<int>(from.size())) {
      items += NextJoinItem(from, position) + ",";
    }
    from = items;
  }
  const int table_count = CountFields(tables, ',');
  const int item_count = CountFields(from, ',');
  for (int i = 0; i < item_count; ++i) {
    const std::string item = Trim(GetField(from, ',', i));
    const std::string table = GetField(item, ' ', 0);
    for (int t = 0; t < table_count; ++t) {
      if (table == GetField(tables, ',', t)) {
        const std::string alias = GetField(item, ' ', 1);
        return alias.empty() ? "" : alias + ".";
      }
    }
  }
  return "";
}
