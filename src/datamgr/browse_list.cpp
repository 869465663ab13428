// This file implements the browse list's columns, orders and statements.
#include "datamgr/browse_list.h"

#include "platform/db/connection.h"
#include "store/literals.h"
#include "util/util.h"

namespace {

using K = BrowseKind;

// The columns of the tables where the first few are not the telling ones.
const struct {
  const char* page;
  std::vector<BrowseColumn> columns;
} kTellingColumns[] = {
    {"dmemptime",
     {{"ID", "ID"},
      {"Date", "Date"},
      {"EmployeeID", "Employee"},
      {"ClientID", "Client"},
      {"ProjectID", "Project"},
      {"TaskID", "Task"},
      {"Hours", "Hours"},
      {nullptr, "State", K::kState}}},
    {"dmexpenses",
     {{"ExpenseID", "ID"},
      {"ExpenseDate", "Date"},
      {"EmployeeID", "Employee"},
      {"Description", "Description"},
      {"Amount", "Amount"},
      {"Invoice", "Invoice"}}},
    {"dmestimates",
     {{"EstimateID", "ID"},
      {"Description", "Description"},
      {"EmployeeID", "Employee"},
      {"EstHrs", "Estimated hours"},
      {"ActHrs", "Actual hours"}}},
};

// The dates an index serves in key order (schema: EmployeeTimeByDate,
// ExpensesByDate).
const struct {
  const char* page;
  const char* column;
} kSortDates[] = {{"dmemptime", "Date"}, {"dmexpenses", "ExpenseDate"}};

void AddCondition(std::string& where, const std::string& condition) {
  where = where.empty() ? condition : where + " AND " + condition;
}

// PostgreSQL and Oracle put rows without a value last in ascending order,
// the others first; the list follows the server, so the index serves it.
bool NullsFirstAscending(const SqlDialect& d) {
  const std::string dialect = db::SchemaDialect(d.protocol);
  return dialect != "postgresql" && dialect != "oracle";
}

// The rows at or beyond `from` in the scan order of `columns` (the last
// one compared with `last_op`, the others with `op` and then equal),
// where a first column that may hold NULL is told by `nullable_first`:
//   c1 op v1 OR (c1 = v1 AND (c2 op v2 OR (c2 = v2 AND c3 last_op v3)))
// A NULL in the first column sorts at the low end when `nulls_low`.
std::string Beyond(const SqlDialect& d, const std::vector<const EditorColumn*>& columns,
                   const ListPosition& from, size_t i, const char* op, const char* last_op,
                   bool nullable_first, bool nulls_low) {
  const std::string column = ColumnSql(d, columns[i]->column);
  if (i + 1 == columns.size())
    return column + last_op + KeyPartLiteral(d, *columns[i], from[i]);
  const std::string rest = Beyond(d, columns, from, i + 1, op, last_op, false, nulls_low);
  if (i == 0 && nullable_first && from[i].empty()) {
    // From a row without a date: the others without one, then (when they
    // come after them) every row with a date.
    const std::string same = "(" + column + " IS NULL AND " + rest + ")";
    return "(" + same + (nulls_low ? " OR " + column + " IS NOT NULL" : "") + ")";
  }
  const std::string literal = KeyPartLiteral(d, *columns[i], from[i]);
  std::string sql = column + op + literal + " OR (" + column + "=" + literal + " AND " + rest + ")";
  if (i == 0 && nullable_first && !nulls_low) sql += " OR " + column + " IS NULL";
  return "(" + sql + ")";
}

}  // namespace

std::vector<BrowseColumn> BrowseColumns(const Editor& e) {
  for (const auto& t : kTellingColumns)
    if (e.page == std::string(t.page)) return t.columns;
  // Otherwise the key, then the first columns that are neither flags nor
  // the password, five in all.
  std::vector<BrowseColumn> columns;
  for (const EditorColumn* k : e.Keys()) columns.push_back({k->column, k->column});
  for (const EditorColumn& c : e.columns) {
    if (columns.size() >= 5) break;
    if ((c.flags & kKey) || c.conversion == Conversion::kFlag || (c.flags & kPassword)) continue;
    columns.push_back({c.column, c.column});
  }
  return columns;
}

const EditorColumn* SortDate(const Editor& e) {
  for (const auto& s : kSortDates)
    if (e.page == std::string(s.page)) return e.Column(s.column);
  return nullptr;
}

BrowseOrder ReadBrowseOrder(const Editor& e, const std::string& text) {
  BrowseOrder order;
  std::string name = text;
  if (!name.empty() && name[0] == '-') {
    order.descending = true;
    name.erase(0, 1);
  }
  const EditorColumn* date = SortDate(e);
  if (date && name == date->column) {
    order.date = date;
  } else if (name != e.Keys().front()->column) {
    order.descending = false;
  }
  return order;
}

std::string BrowseOrderText(const Editor& e, const BrowseOrder& order) {
  const std::string name = order.date ? order.date->column : e.Keys().front()->column;
  if (!order.date && !order.descending) return "";
  return (order.descending ? "-" : "") + name;
}

std::string ListPositionText(const ListPosition& position) {
  std::string text;
  for (size_t i = 0; i < position.size(); ++i) {
    const std::string& part = position[i];
    text += i ? ";" : "";
    if (part.find_first_of(";\"") == std::string::npos) {
      text += part;
      continue;
    }
    text += '"';
    for (char c : part) text += c == '"' ? std::string("\"\"") : std::string(1, c);
    text += '"';
  }
  return text;
}

bool ReadListPosition(const Editor& e, const BrowseOrder& order, const std::string& text,
                      const std::string& short_date_format, ListPosition& position) {
  position.clear();
  const size_t keys = e.Keys().size();
  const size_t parts = keys + (order.date ? 1 : 0);
  std::vector<std::string> texts;
  for (size_t i = 0; i < parts; ++i) texts.push_back(GetField(text, ';', static_cast<int>(i)));
  if (parts == 1 ? text.empty() : GetField(text, ';', static_cast<int>(parts)) != "") return false;
  if (order.date) {
    sys::TDateTime date;
    if (texts[0].empty()) {
      position.push_back("");
    } else if (ReadFormDate(texts[0], short_date_format, date)) {
      position.push_back(FormatIsoDate(date));
    } else {
      return false;
    }
    texts.erase(texts.begin());
  }
  Key key;
  if (!ReadKey(e, texts, short_date_format, key)) return false;
  position.insert(position.end(), key.begin(), key.end());
  return true;
}

std::string LikeText(const std::string& text) {
  std::string out = "%";
  for (char c : text) {
    if (c == '%' || c == '_' || c == '!') out += '!';
    out += c;
  }
  return SqlQuote(out + "%") + " ESCAPE '!'";
}

std::string BrowseSql(const SqlDialect& d, const Editor& e, const std::string& employee,
                      const std::string& find, const BrowseOrder& order,
                      const ListPosition& from, bool before, int limit, bool dateless_rows) {
  std::string where = employee.empty() ? std::string() : "EmployeeID=" + SqlQuote(employee);
  if (!find.empty()) {
    std::string any;
    const EditorColumn* key = e.Keys().front();
    if ((key->flags & kGenerated) && !SqlWholeText(find).empty())
      any = ColumnSql(d, key->column) + "=" + SqlWholeText(find);
    for (const EditorColumn& c : e.columns) {
      if (c.conversion != Conversion::kQuoted || (c.flags & kPassword)) continue;
      any += (any.empty() ? "" : " OR ") + ColumnSql(d, c.column) + " LIKE " + LikeText(find);
    }
    if (!any.empty()) AddCondition(where, "(" + any + ")");
  }
  std::vector<const EditorColumn*> columns = e.Keys();
  if (order.date) columns.insert(columns.begin(), order.date);
  // Rows are read in the list's order, or against it for the page before.
  const bool descending = order.descending != before;
  const bool nulls_low = NullsFirstAscending(d) != descending;
  if (from.size() == columns.size()) {
    const char* op = descending ? "<" : ">";
    const char* last_op = before ? op : descending ? "<=" : ">=";
    const std::string beyond =
        Beyond(d, columns, from, 0, op, last_op, order.date && dateless_rows, nulls_low);
    // One key column: "k>v" needs no parentheses of its own.
    AddCondition(where, beyond);
  }
  std::string order_by;
  for (const EditorColumn* c : columns)
    order_by += (order_by.empty() ? "" : ",") + ColumnSql(d, c->column) + (descending ? " DESC" : "");
  return TopRowsSql(d, e.table, where, order_by, limit);
}

std::string DatelessRowSql(const SqlDialect& d, const Editor& e, const std::string& employee,
                           const BrowseOrder& order) {
  std::string where = employee.empty() ? std::string() : "EmployeeID=" + SqlQuote(employee);
  const std::string column = ColumnSql(d, order.date ? order.date->column : e.Keys().front()->column);
  AddCondition(where, column + " IS NULL");
  return TopRowsSql(d, e.table, where, column, 1);
}
