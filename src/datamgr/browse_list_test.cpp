/*
 * Checks the browse list's pieces against exact expected text: the SQL that BrowseSql and
 * DatelessRowSql build, how Sort texts read and write back, how list positions go into a link and
 * come back, and which columns each editor lists. The editors come from FindEditor and Editors(),
 * so the expected texts depend on the real table descriptions. Each case table pairs an actual
 * value with its expected one and names the case in any failure message.
 */
#include "datamgr/browse_list.h"

#include <gtest/gtest.h>

namespace {

// The dialect decides both the row-limit form (LIMIT, or TOP for mssql) and, through
// NullsFirstAscending, whether rows without a date fall at the low or the high end of a range.
const SqlDialect kCommon{"sqlite"};
const SqlDialect kPostgres{"postgresql"};
const SqlDialect kMsSql{"mssql"};

// Looks up an editor by page name and reports the page name as a failure when FindEditor has none.
const Editor& E(const char* page) {
  const Editor* e = FindEditor(page);
  EXPECT_NE(e, nullptr) << page;
  return *e;
}

// A page of the list is a range of an index: key order, or an indexed date
// and then the key, from a position on; the page before reads the other way.
TEST(BrowseList, Statements) {
  // A default BrowseOrder has no date and is ascending: the key order.
  const BrowseOrder by_key;
  const BrowseOrder by_date = ReadBrowseOrder(E("dmemptime"), "Date");
  const BrowseOrder by_date_down = ReadBrowseOrder(E("dmemptime"), "-Date");
  // "-TaskID" stays descending only because TaskID is the first key column of dmtasks;
  // ReadBrowseOrder drops the "-" for any other non-date column.
  const BrowseOrder by_key_down = ReadBrowseOrder(E("dmtasks"), "-TaskID");
  // Worked case "key descending, the page before": order.descending is true and before is true, so
  // the read runs ascending; op is ">" and last_op is op itself, giving TaskID>'T5' without the
  // row at T5. Read forwards, last_op is "<=", which keeps T5 on its own page.
  const struct {
    const char* name;
    std::string actual, expected;
  } cases[] = {
      {"own rows", BrowseSql(kCommon, E("dmemptime"), "ann", "", by_key, {}, false, 51),
       "SELECT * FROM EmployeeTime WHERE EmployeeID='ann' ORDER BY ID LIMIT 51"},
      {"from a key, searched",
       BrowseSql(kCommon, E("dmempproj"), "", "a%_", by_key, {"E1", "P1"}, false, 51),
       "SELECT * FROM EmployeeProjects WHERE (EmployeeID LIKE '%a!%!_%' ESCAPE '!' OR ProjectID "
       "LIKE '%a!%!_%' ESCAPE '!') AND (EmployeeID>'E1' OR (EmployeeID='E1' AND "
       "ProjectID>='P1')) ORDER BY EmployeeID,ProjectID LIMIT 51"},
      {"the page before", BrowseSql(kMsSql, E("dmtasks"), "", "", by_key, {"T5"}, true, 50),
       "SELECT TOP 50 * FROM Tasks WHERE TaskID<'T5' ORDER BY TaskID DESC"},
      {"key descending", BrowseSql(kCommon, E("dmtasks"), "", "", by_key_down, {"T5"}, false, 51),
       "SELECT * FROM Tasks WHERE TaskID<='T5' ORDER BY TaskID DESC LIMIT 51"},
      {"key descending, the page before",
       BrowseSql(kCommon, E("dmtasks"), "", "", by_key_down, {"T5"}, true, 50),
       "SELECT * FROM Tasks WHERE TaskID>'T5' ORDER BY TaskID LIMIT 50"},
      {"a generated key is found by its number",
       BrowseSql(kCommon, E("dmexpenses"), "", "42", by_key, {}, false, 51),
       "SELECT * FROM Expenses WHERE (ExpenseID=42 OR Description LIKE '%42%' ESCAPE '!' OR "
       "ProjectID LIKE '%42%' ESCAPE '!' OR TaskID LIKE '%42%' ESCAPE '!' OR ClientID LIKE "
       "'%42%' ESCAPE '!' OR EmployeeID LIKE '%42%' ESCAPE '!' OR Invoice LIKE '%42%' ESCAPE "
       "'!' OR ExpenseType LIKE '%42%' ESCAPE '!') ORDER BY ExpenseID LIMIT 51"},
      {"by date, first page", BrowseSql(kCommon, E("dmemptime"), "", "", by_date, {}, false, 51),
       "SELECT * FROM EmployeeTime ORDER BY Date,ID LIMIT 51"},
      {"by date, from a row",
       BrowseSql(kCommon, E("dmemptime"), "", "", by_date, {"2024-03-04", "17"}, false, 51),
       "SELECT * FROM EmployeeTime WHERE (Date>'2024-03-04' OR (Date='2024-03-04' AND ID>=17)) "
       "ORDER BY Date,ID LIMIT 51"},
      {"by date descending, the page before",
       BrowseSql(kCommon, E("dmemptime"), "", "", by_date_down, {"2024-03-04", "17"}, true, 50),
       "SELECT * FROM EmployeeTime WHERE (Date>'2024-03-04' OR (Date='2024-03-04' AND ID>17)) "
       "ORDER BY Date,ID LIMIT 50"},
      // Rows without a date sort first here (SQLite, MariaDB) ...
      {"dateless rows, from a dated row",
       BrowseSql(kCommon, E("dmemptime"), "", "", by_date, {"2024-03-04", "17"}, false, 51, true),
       "SELECT * FROM EmployeeTime WHERE (Date>'2024-03-04' OR (Date='2024-03-04' AND ID>=17)) "
       "ORDER BY Date,ID LIMIT 51"},
      {"dateless rows, from a dateless row",
       BrowseSql(kCommon, E("dmemptime"), "", "", by_date, {"", "17"}, false, 51, true),
       "SELECT * FROM EmployeeTime WHERE ((Date IS NULL AND ID>=17) OR Date IS NOT NULL) "
       "ORDER BY Date,ID LIMIT 51"},
      {"dateless rows, descending from a dated row",
       BrowseSql(kCommon, E("dmemptime"), "", "", by_date_down, {"2024-03-04", "17"}, false, 51,
                 true),
       "SELECT * FROM EmployeeTime WHERE (Date<'2024-03-04' OR (Date='2024-03-04' AND ID<=17) OR "
       "Date IS NULL) ORDER BY Date DESC,ID DESC LIMIT 51"},
      // ... and last on PostgreSQL.
      {"postgresql, dateless rows, from a dated row",
       BrowseSql(kPostgres, E("dmexpenses"), "ann", "", ReadBrowseOrder(E("dmexpenses"), "ExpenseDate"),
                 {"2024-03-04", "17"}, false, 51, true),
       "SELECT * FROM Expenses WHERE EmployeeID='ann' AND (ExpenseDate>'2024-03-04' OR "
       "(ExpenseDate='2024-03-04' AND ExpenseID>=17) OR ExpenseDate IS NULL) ORDER BY "
       "ExpenseDate,ExpenseID LIMIT 51"},
      {"postgresql, dateless rows, from a dateless row",
       BrowseSql(kPostgres, E("dmemptime"), "", "", by_date, {"", "17"}, false, 51, true),
       "SELECT * FROM EmployeeTime WHERE ((Date IS NULL AND ID>=17)) ORDER BY Date,ID LIMIT 51"},
      {"a row without a date", DatelessRowSql(kCommon, E("dmemptime"), "ann", by_date),
       "SELECT * FROM EmployeeTime WHERE EmployeeID='ann' AND Date IS NULL ORDER BY Date LIMIT 1"},
  };
  // Worked case "from a dateless row" on SQLite: ascending, so nulls_low is true and Beyond gives
  // ((Date IS NULL AND ID>=17) OR Date IS NOT NULL). On PostgreSQL nulls_low is false, so the
  // dated rows come before the NULLs and the OR part is dropped.
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
  // The search never looks at passwords.
  EXPECT_EQ(BrowseSql(kCommon, E("dmemployees"), "", "x", by_key, {}, false, 2).find("Password"),
            std::string::npos);
}

// Only the key and an indexed date sort the list; anything else is the key.
TEST(BrowseList, Orders) {
  // Each case holds the Sort text, the date column expected (nullptr for key order), the expected
  // direction and the text BrowseOrderText writes back. "-Hours" reads as the key ascending and
  // writes "", because Hours is neither the key nor an indexed date.
  const struct {
    const char* page;
    const char* text;
    const char* date;  // nullptr: key order
    bool descending;
    const char* written;
  } cases[] = {
      {"dmemptime", "", nullptr, false, ""},
      {"dmemptime", "Date", "Date", false, "Date"},
      {"dmemptime", "-Date", "Date", true, "-Date"},
      {"dmemptime", "-ID", nullptr, true, "-ID"},
      {"dmemptime", "ID", nullptr, false, ""},
      {"dmemptime", "-Hours", nullptr, false, ""},
      {"dmemptime", "Comments", nullptr, false, ""},
      {"dmexpenses", "-ExpenseDate", "ExpenseDate", true, "-ExpenseDate"},
      {"dmclients", "Date", nullptr, false, ""},
      {"dmholidays", "-HolidayDate", nullptr, true, "-HolidayDate"},
  };
  for (const auto& c : cases) {
    const BrowseOrder o = ReadBrowseOrder(E(c.page), c.text);
    // EXPECT_EQ on const char* compares pointers, so this passes only when the order points at the
    // editor's own column, as SortDate's e.Column result does.
    EXPECT_EQ(o.date ? o.date->column : nullptr, c.date ? E(c.page).Column(c.date)->column : nullptr)
        << c.page << " " << c.text;
    EXPECT_EQ(o.descending, c.descending) << c.page << " " << c.text;
    // The key ascending always writes "", so "ID" and "" give the same link text.
    EXPECT_EQ(BrowseOrderText(E(c.page), o), c.written) << c.page << " " << c.text;
  }
}

// A position goes into a link and comes back as it was; a text that names
// no position of the order is refused.
TEST(BrowseList, Positions) {
  // Each round trip checks the text ListPositionText writes, then reads that text back to the same
  // parts. A part holding ";" or a quote is quoted, with inner quotes doubled: P"1 becomes "P""1".
  const BrowseOrder by_date = ReadBrowseOrder(E("dmemptime"), "Date");
  const struct {
    const char* page;
    BrowseOrder order;
    ListPosition position;
    const char* text;
  } round_trips[] = {
      {"dmemptime", by_date, {"2024-03-04", "17"}, "2024-03-04;17"},
      {"dmemptime", by_date, {"", "17"}, ";17"},
      {"dmemptime", {}, {"17"}, "17"},
      {"dmempproj", {}, {"a;b", "P\"1"}, "\"a;b\";\"P\"\"1\""},
      {"dmclients", {}, {"A;B"}, "\"A;B\""},
  };
  for (const auto& c : round_trips) {
    EXPECT_EQ(ListPositionText(c.position), c.text) << c.text;
    ListPosition read;
    EXPECT_TRUE(ReadListPosition(E(c.page), c.order, c.text, "dd.MM.yyyy", read)) << c.text;
    EXPECT_EQ(read, c.position) << c.text;
  }
  ListPosition read;
  // A date typed in the short date format is stored in ISO form, so 04.03.2024 reads as
  // 2024-03-04.
  EXPECT_TRUE(ReadListPosition(E("dmemptime"), by_date, "04.03.2024;17", "dd.MM.yyyy", read));
  EXPECT_EQ(read, (ListPosition{"2024-03-04", "17"}));
  // Worked reject: "a;b;c" on dmempproj asks for two parts, and GetField finds a third field, "c",
  // so reading fails. With a single key part, an empty text fails outright.
  const struct {
    const char* page;
    BrowseOrder order;
    const char* text;
  } rejects[] = {
      {"dmemptime", by_date, "17"},             // no date part
      {"dmemptime", by_date, "soon;17"},        // no date
      {"dmemptime", by_date, "2024-03-04;x"},   // no generated key
      {"dmemptime", {}, "1 OR 1=1"},
      {"dmemptime", {}, ""},
      {"dmempproj", {}, "a;b;c"},               // a part too many
  };
  for (const auto& c : rejects)
    EXPECT_FALSE(ReadListPosition(E(c.page), c.order, c.text, "yyyy-MM-dd", read)) << c.text;
}

// Every listed column is a column of its table; the telling columns of the
// tables that need them.
TEST(BrowseList, Columns) {
  // Every editor must list at least one column, and its first must be the key's first column. Only
  // kValue columns name a table column; a kState column has a null column and is skipped.
  for (const Editor& e : Editors()) {
    const std::vector<BrowseColumn> columns = BrowseColumns(e);
    ASSERT_FALSE(columns.empty()) << e.page;
    EXPECT_EQ(columns.front().column, std::string(e.Keys().front()->column)) << e.page;
    for (const BrowseColumn& c : columns) {
      if (c.kind == BrowseKind::kValue) {
        EXPECT_NE(e.Column(c.column), nullptr) << e.page << " " << c.column;
      }
    }
  }
  // dmemptime takes its columns from the telling-columns table, with the State column last.
  std::string labels;
  for (const BrowseColumn& c : BrowseColumns(E("dmemptime"))) labels += std::string(c.label) + ",";
  EXPECT_EQ(labels, "ID,Date,Employee,Client,Project,Task,Hours,State,");
  labels.clear();
  // dmclients falls to the default: the key ClientID, then the first columns that are not keys,
  // flags or passwords, five in all. Their labels are the column names.
  for (const BrowseColumn& c : BrowseColumns(E("dmclients"))) labels += std::string(c.label) + ",";
  EXPECT_EQ(labels, "ClientID,Name,Contact,Address1,Address2,");
}

}  // namespace
