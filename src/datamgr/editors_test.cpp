/*
 * Tests the record-editor SQL layer by comparing generated text with literal expectations. It
 * covers the insert, update, exists, delete, owner and newest-key statements, the navigation
 * queries in three dialects, the conversion of form text, key parsing, the duplicate-key messages
 * and the consistency of the editor list. Form builds assignments the way a posted form does: each
 * written column's text goes through ConvertField under a fixed context whose today is 2024-03-06,
 * so dates that default to today come out predictably. Each table-driven test computes every
 * actual string up front and reports the case name on a mismatch.
 */
#include "datamgr/editors.h"

#include <gtest/gtest.h>

#include <map>

#include "util/util.h"

namespace {

// Three dialects whose output differs in the cases below: sqlite ends a navigation query with
// LIMIT 1, mssql starts it with TOP 1, and oracle uses FETCH FIRST, to_date and a quoted "Date"
// column.
const SqlDialect kCommon{"sqlite"};
const SqlDialect kOracle{"oracle-9i"};
const SqlDialect kMsSql{"mssql"};

// Looks up an editor by page name; when the lookup fails, EXPECT_NE records a failure naming the
// page.
const Editor& E(const char* page) {
  const Editor* e = FindEditor(page);
  EXPECT_NE(e, nullptr) << page;
  return *e;
}

// The assignments of a whole form: every written column, its field's text
// converted; fields missing from `form` are empty.
std::vector<Assignment> Form(const Editor& e, const std::map<std::string, std::string>& form,
                             bool insert) {
  // The context positionally gives the dialect, the ISO date format, '.' as decimal separator,
  // today as 2024-03-06 and whether the form inserts; the last one decides which today-on flags
  // apply to an empty date.
  ConvertContext context{kCommon, "yyyy-MM-dd", '.', ParseIsoDate("2024-03-06"), insert};
  std::vector<Assignment> out;
  for (const EditorColumn& c : e.columns) {
    // Generated and shown-only columns are never assigned, so they are absent from the statements;
    // for example, ExpenseID does not appear in the expense insert's column list.
    if (c.flags & (kGenerated | kShownOnly)) continue;
    auto it = form.find(c.field);
    // A field missing from the form converts as empty text, which gives 0 for a number or flag and
    // '' for quoted text, as in the new-client case: Contact '' and Rate 0.
    const Converted v = ConvertField(c, it == form.end() ? "" : it->second, context);
    // A refused conversion in the fixture data shows up here with its field name, rather than only
    // as a wrong statement later.
    EXPECT_EQ(v.error, "") << c.field;
    // Each assignment holds the address of the column inside e.columns together with the converted
    // SQL text.
    out.push_back({&c, v.sql});
  }
  return out;
}

// Pins each statement's exact text, including per-editor differences: spaces around '=' only in
// the expense update, lowercase 'where' in deletes, 'Values' in the invoice insert. Keys are
// quoted or raw per statement: the expense check writes ExpenseID='7' while its update writes
// ExpenseID=7, and the time check writes ID=12 while its delete writes ID='12'.
TEST(EditorSql, StatementTexts) {
  const struct {
    const char* name;
    std::string actual, expected;
  } cases[] = {
      {"new client",
       InsertSql(
           kCommon, E("dmclients"),
           Form(E("dmclients"), {{"ClientID", "C1"}, {"Name", "Baker"}, {"Active", "1"}}, true)),
       "INSERT INTO Clients (ClientID,Name,Contact,Address1,Address2,City,State,Country,Postal,"
       "EMail,Web,Phone,Fax,Rate,Active,AllowOvertime) VALUES('C1','Baker','','','','','','','',"
       "'','','','',0,1,0)"},
      {"division renamed",
       UpdateSql(kCommon, E("dmdivisions"), Form(E("dmdivisions"), {{"DivisionID", "D2"}}, false),
                 {"D1"}),
       "UPDATE Divisions SET DivisionID='D2', Description='', AdminID='' WHERE DivisionID='D1'"},
      {"client check", ExistsSql(kCommon, E("dmclients"), {"O'Neil"}),
       "SELECT Active FROM Clients WHERE ClientID='O''Neil'"},
      {"client delete", DeleteSql(kCommon, E("dmclients"), {"C1"}),
       "DELETE FROM Clients where ClientID='C1'"},
      {"expense update",
       UpdateSql(kCommon, E("dmexpenses"),
                 Form(E("dmexpenses"),
                      {{"Description", "Taxi"},
                       {"ProjectID", "P1"},
                       {"ClientID", "C1"},
                       {"EmployeeID", "E1"},
                       {"Amount", "12.50"},
                       {"Date", "2024-03-05"},
                       {"ExpenseType", "TRAVEL"}},
                      false),
                 {"7"}),
       "UPDATE Expenses SET Description = 'Taxi', ProjectID = 'P1', TaskID = '', ClientID = 'C1', "
       "EmployeeID = 'E1', Invoice = '', Amount = 12.50, ExpenseDate = '2024-03-05', "
       "ExpenseType = 'TRAVEL' WHERE ExpenseID=7"},
      {"expense check quotes the key", ExistsSql(kCommon, E("expenses"), {"7"}),
       "SELECT Amount FROM Expenses WHERE ExpenseID='7'"},
      {"expense insert, date defaults to today",
       InsertSql(kCommon, E("dmexpenses"), Form(E("dmexpenses"), {{"EmployeeID", "E1"}}, true)),
       "INSERT INTO Expenses (Description,ProjectID,TaskID,ClientID,EmployeeID,Invoice,Amount,"
       "ExpenseDate,ExpenseType) VALUES('','','','','E1','',0,'2024-03-06','')"},
      {"time check raw", ExistsSql(kCommon, E("dmemptime"), {"12"}),
       "SELECT Submitted FROM EmployeeTime WHERE ID=12"},
      {"time update",
       UpdateSql(kCommon, E("dmemptime"),
                 Form(E("dmemptime"),
                      {{"EmployeeID", "E1"},
                       {"Date", "2024-03-04"},
                       {"Hours", "7.5"},
                       {"Submitted", "1"},
                       {"Approved", "on"},
                       {"BillingType", "1"}},
                      false),
                 {"12"}),
       "UPDATE EmployeeTime SET EmployeeID='E1', Date='2024-03-04', ClientID='', ProjectID='', "
       "TaskID='', Hours=7.5, Comments='', Submitted=1, Approved=0, ProjectApproved=0, "
       "BillingType=1, Invoice='', Archived=0 WHERE ID=12"},
      {"time delete quotes", DeleteSql(kCommon, E("dmemptime"), {"12"}),
       "DELETE FROM EmployeeTime where ID='12'"},
      {"time, oracle quotes Date",
       InsertSql(kOracle, E("dmemptime"),
                 Form(E("dmemptime"), {{"Date", "2024-03-04"}, {"EmployeeID", "E"}}, true))
           .substr(0, 60),
       "INSERT INTO EmployeeTime (EmployeeID,\"Date\",ClientID,Project"},
      {"assignment check", ExistsSql(kCommon, E("dmempproj"), {"E1", "P1"}),
       "SELECT Rate FROM EmployeeProjects WHERE EmployeeID='E1' AND ProjectID='P1'"},
      {"assignment renamed, rate never written",
       UpdateSql(
           kCommon, E("dmempproj"),
           Form(E("dmempproj"), {{"EmployeeID", "E1"}, {"ProjectID", "P2"}, {"Rate", "9"}}, false),
           {"E1", "P1"}),
       "UPDATE EmployeeProjects SET EmployeeID='E1', ProjectID='P2' WHERE EmployeeID='E1' AND "
       "ProjectID='P1'"},
      {"task assignment insert",
       InsertSql(kCommon, E("dmemptask"),
                 Form(E("dmemptask"), {{"EmployeeID", "E1"}, {"TaskID", "T1"}}, true)),
       "INSERT INTO EmployeeTasks (EmployeeID,TaskID) VALUES('E1','T1')"},
      {"employee insert",
       InsertSql(
           kCommon, E("dmemployees"),
           Form(E("dmemployees"),
                {{"EmployeeID", "E1"}, {"ManagerID", "M1"}, {"Level", "U"}, {"Rate", "-3"}}, true)),
       "INSERT INTO Employees (EmployeeID,Name,DivisionID,ShiftID,Rate,Password,Level,EMail,"
       "Manager,Type,BankedTime,Active) VALUES('E1','','','',-3,'','U','','M1',0,0,0)"},
      {"estimate check", ExistsSql(kCommon, E("dmestimates"), {"3"}),
       "SELECT Priority FROM Estimates WHERE EstimateID='3'"},
      {"estimate insert, dates today",
       InsertSql(kCommon, E("dmestimates"),
                 Form(E("dmestimates"), {{"EstimatedHours", "4"}}, true)),
       "INSERT INTO Estimates (Description,EmployeeID,ClientID,ProjectID,TaskID,EstHrs,ActHrs,"
       "EstCost,ActCost,EstStart,EstFinish,ActStart,ActFinish,Priority,Status) VALUES('','','','',"
       "'',4,0,0,0,'2024-03-06','2024-03-06','2024-03-06','2024-03-06',0,0)"},
      {"expense type delete", DeleteSql(kCommon, E("dmexpensetypes"), {"TRAVEL"}),
       "DELETE FROM ExpenseTypes where ExpenseType='TRAVEL'"},
      {"holiday check converts the date",
       ExistsSql(kCommon, E("dmholidays"), {"2024-12-25", "ENG"}),
       "SELECT HolidayDate FROM Holidays WHERE HolidayDate='2024-12-25' AND DivisionID='ENG'"},
      {"holiday update",
       UpdateSql(kCommon, E("dmholidays"),
                 Form(E("dmholidays"),
                      {{"HolidayDate", "2024-12-26"}, {"DivisionID", "ENG"}, {"Holiday", "Boxing"}},
                      false),
                 {"2024-12-25", "ENG"}),
       "UPDATE Holidays SET HolidayDate='2024-12-26', DivisionID='ENG', Holiday='Boxing' WHERE "
       "HolidayDate='2024-12-25' AND DivisionID='ENG'"},
      {"invoice insert says Values",
       InsertSql(kCommon, E("dminvoices"), Form(E("dminvoices"), {{"Invoice", "I1"}}, true)),
       "INSERT INTO Invoices (Invoice,Date,ClientID,Paid) Values('I1','2024-03-06','',0)"},
      {"project update",
       UpdateSql(kCommon, E("dmprojects"),
                 Form(E("dmprojects"), {{"ProjectID", "P1"}, {"DepositHours", "2.5"}}, false),
                 {"P1"}),
       "UPDATE Projects SET ProjectID='P1', Description='', Rate=0, ClientID='', DivisionID='', "
       "DepositHours=2.5, Active=0 WHERE ProjectID='P1'"},
      {"task insert",
       InsertSql(
           kCommon, E("dmtasks"),
           Form(E("dmtasks"), {{"TaskID", "T1"}, {"ProjectID", "P1"}, {"Active", "1"}}, true)),
       "INSERT INTO Tasks (TaskID,Description,Rate,ProjectID,Active) VALUES('T1','',0,'P1',1)"},
      {"owner", OwnerSql(kCommon, E("dmemptime"), {"5"}),
       "SELECT EmployeeID FROM EmployeeTime WHERE ID=5"},
      {"newest", NewestKeySql(E("expenses"), "ann"),
       "SELECT MAX(ExpenseID) FROM Expenses WHERE EmployeeID='ann'"},
  };
  // Every case is compared, so one wrong statement does not hide the others.
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

// Navigation fetches one row in key order; the restriction sits in WHERE.
TEST(EditorSql, RecordStatements) {
  // The second argument is the employee the rows are limited to (empty: no limit). That limit
  // comes first in WHERE, ahead of the key condition. For the employee editor, ann asking for bob
  // gives EmployeeID='ann' AND EmployeeID='bob', which no row meets. Before and after compare
  // multi-column keys column by column: (a<x OR (a=x AND b<y)), ordered by every key column DESC.
  const struct {
    const char* name;
    std::string actual, expected;
  } cases[] = {
      {"first", RecordSql(kCommon, E("dmclients"), "", Seek::kFirst, {}),
       "SELECT * FROM Clients ORDER BY ClientID LIMIT 1"},
      {"last, own rows", RecordSql(kCommon, E("dmemptime"), "ann", Seek::kLast, {}),
       "SELECT * FROM EmployeeTime WHERE EmployeeID='ann' ORDER BY ID DESC LIMIT 1"},
      {"next", RecordSql(kCommon, E("dmemptime"), "", Seek::kAfter, {"41"}),
       "SELECT * FROM EmployeeTime WHERE ID>41 ORDER BY ID LIMIT 1"},
      {"previous, two columns", RecordSql(kCommon, E("dmempproj"), "", Seek::kBefore, {"E1", "P1"}),
       "SELECT * FROM EmployeeProjects WHERE (EmployeeID<'E1' OR (EmployeeID='E1' AND "
       "ProjectID<'P1')) ORDER BY EmployeeID DESC,ProjectID DESC LIMIT 1"},
      {"at, date key", RecordSql(kCommon, E("dmholidays"), "", Seek::kAt, {"2024-12-25", "A"}),
       "SELECT * FROM Holidays WHERE HolidayDate='2024-12-25' AND DivisionID='A' ORDER BY "
       "HolidayDate,DivisionID LIMIT 1"},
      {"own employee record", RecordSql(kCommon, E("dmemployees"), "ann", Seek::kAt, {"bob"}),
       "SELECT * FROM Employees WHERE EmployeeID='ann' AND EmployeeID='bob' ORDER BY EmployeeID "
       "LIMIT 1"},
      {"mssql", RecordSql(kMsSql, E("dmtasks"), "", Seek::kFirst, {}),
       "SELECT TOP 1 * FROM Tasks ORDER BY TaskID"},
      {"oracle", RecordSql(kOracle, E("dmtasks"), "", Seek::kAfter, {"T'1"}),
       "SELECT * FROM Tasks WHERE TaskID>'T''1' ORDER BY TaskID FETCH FIRST 1 ROWS ONLY"},
  };
  // Each navigation case is checked and named on failure.
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

// Conversions run each conversion kind through accepted and refused inputs. A refused input is
// recognised only by a non-empty error.
TEST(EditorSql, Conversions) {
  // EditorColumn is initialised positionally: column name, request field, conversion, flags; none
  // of these columns has a flag.
  EditorColumn number{"Rate", "Rate", Conversion::kNumber, 0};
  EditorColumn raw{"ID", "ID", Conversion::kRaw, 0};
  EditorColumn flag{"Active", "Active", Conversion::kFlag, 0};
  EditorColumn date{"D", "D", Conversion::kDate, 0};
  EditorColumn quoted{"Name", "Name", Conversion::kQuoted, 0};
  // A dotted context, with dd.MM.yyyy dates and ',' as decimal separator, in which '.' is still
  // accepted: 12,5 and 12.5 both give 12.5.
  const ConvertContext dotted{kCommon, "dd.MM.yyyy", ',', ParseIsoDate("2024-03-06"), false};
  // Today is 0 here; the only oracle case gives its date, so no default is needed.
  const ConvertContext oracle{kOracle, "yyyy-MM-dd", '.', 0, false};
  const struct {
    const EditorColumn& column;
    const char* text;
    const ConvertContext& context;
    const char* sql;  // nullptr: refused
    const char* value = nullptr;  // the value rules compare (not checked when nullptr)
  } cases[] = {
      {number, "", dotted, "0", "0"},
      {number, "12,5", dotted, "12.5", "12.5"},
      {number, "12.5", dotted, "12.5"},
      {number, "-.5", dotted, "-0.5", "-0.5"},
      {number, "7.", dotted, "7", "7"},
      {number, "abc", dotted, nullptr},
      {number, "1;DROP TABLE Clients", dotted, nullptr},
      {number, "1e5", dotted, nullptr},
      {number, "1.2.3", dotted, nullptr},
      {number, "-", dotted, nullptr},
      {raw, "42", dotted, "42", "42"},
      {raw, "", dotted, nullptr},
      {raw, "4.2", dotted, nullptr},
      {raw, "1 OR 1=1", dotted, nullptr},
      {flag, "1", dotted, "1", "1"},
      {flag, "on", dotted, "0", "0"},
      {flag, "", dotted, "0"},
      {date, "06.03.2024", dotted, "'2024-03-06'", "2024-03-06"},
      {date, "2024-03-06", dotted, "'2024-03-06'"},  // what a date input posts
      {date, "2024-03-06", oracle, "to_date('2024-03-06','YYYY-MM-DD HH24:MI:SS')"},
      {date, "", dotted, nullptr},
      {date, "31.02.2024", dotted, nullptr},
      {quoted, "O'Neil <b>&", dotted, "'O''Neil <b>&'", "O'Neil <b>&"},
  };
  // The value is compared only where a case gives one, since some cases only check the SQL.
  for (const auto& c : cases) {
    const Converted v = ConvertField(c.column, c.text, c.context);
    if (c.sql) {
      EXPECT_EQ(v.sql, c.sql) << c.text;
      EXPECT_EQ(v.error, "") << c.text;
      if (c.value) {
        EXPECT_EQ(v.value, c.value) << c.text;
      }
    } else {
      EXPECT_NE(v.error, "") << c.text << " gave " << v.sql;
    }
  }
  // Today's date stands in for an empty date only where the editor says so.
  EditorColumn expense_date{"ExpenseDate", "Date", Conversion::kDate,
                            kTodayOnInsert | kTodayOnUpdate};
  // The dotted context says update, not insert, so the empty date takes today through
  // kTodayOnUpdate.
  EXPECT_EQ(ConvertField(expense_date, "", dotted).sql, "'2024-03-06'");
  EditorColumn estimate{"EstStart", "EstimatedStartDate", Conversion::kDate, kTodayOnInsert};
  // The same empty date with only kTodayOnInsert set is refused in an update context.
  EXPECT_NE(ConvertField(estimate, "", dotted).error, "");
  // The error names the column and shows the value HTML-escaped: <x> becomes &lt;x&gt;.
  EXPECT_EQ(ConvertField(number, "<x>", dotted).error, "Rate: '&lt;x&gt;' is not a number");
  // A number too large to keep (hundreds of digits read as infinity) is
  // refused, never stored.
  for (const std::string big : {"1" + std::string(400, '0'), "-" + std::string(320, '9'),
                                std::string("1000000000000")}) {
    // All three are refused with empty SQL, including the 13-digit 1000000000000, while
    // 999999999999.99 below passes. So the limit lies between these two values, not only at
    // overflow to infinity.
    const Converted v = ConvertField(number, big, dotted);
    EXPECT_EQ(v.error, "Rate: '" + big + "' is too large") << big;
    EXPECT_EQ(v.sql, "") << big;
  }
  EXPECT_EQ(ConvertField(number, "999999999999.99", dotted).error, "");
}

// EditIdParts splits EDIT_ID text on ';' but keeps a double-quoted part whole: "a;b";P1 gives a;b
// and P1. Date parts are read in the given format and stored as ISO: 25.12.2024 gives 2024-12-25.
// A single-part key passed directly keeps its ';'.
TEST(EditorSql, Keys) {
  Key key;
  EXPECT_TRUE(
      ReadKey(E("dmholidays"), EditIdParts(E("dmholidays"), "25.12.2024;ENG"), "dd.MM.yyyy", key));
  EXPECT_EQ(key, (Key{"2024-12-25", "ENG"}));
  EXPECT_TRUE(ReadKey(E("dmempproj"), EditIdParts(E("dmempproj"), "\"a;b\";P1"), "", key));
  EXPECT_EQ(key, (Key{"a;b", "P1"}));
  EXPECT_TRUE(ReadKey(E("dmclients"), {"C;1"}, "", key));
  EXPECT_EQ(key, (Key{"C;1"}));
  // Keys that name no record.
  EXPECT_FALSE(ReadKey(E("dmemptime"), {"x"}, "", key));
  EXPECT_FALSE(ReadKey(E("dmemptime"), {""}, "", key));
  EXPECT_FALSE(ReadKey(E("dmholidays"), {"soon", "ENG"}, "yyyy-MM-dd", key));
}

// The article follows the noun (A client, An invoice, An expense type). A two-column key reads
// "for X and Y", with the values in key order.
TEST(EditorSql, DuplicateKeyMessages) {
  const struct {
    const char* page;
    Key key;
    const char* says;
  } cases[] = {
      {"dmclients", {"ZZCLIENT"}, "A client with the id ZZCLIENT already exists."},
      {"dminvoices", {"INV-7"}, "An invoice with the id INV-7 already exists."},
      {"dmexpensetypes", {"TRAVEL"}, "An expense type with the id TRAVEL already exists."},
      {"dmholidays", {"2024-12-25", "ENG"}, "A holiday for 2024-12-25 and ENG already exists."},
      {"dmempproj", {"ann", "P1"}, "A project assignment for ann and P1 already exists."},
  };
  for (const auto& c : cases) EXPECT_EQ(DuplicateKeyMessage(E(c.page), c.key), c.says) << c.page;
}

// Every page the dispatcher sends here has an editor, and every tag names a
// column the table has.
TEST(EditorSql, DescriptionsAreWhole) {
  // The count of 13 pins the editor list. Each editor needs a key, a noun and an existing check
  // column. A tag's column may be null, but when set it must exist. Own-rows editors need an
  // employee column, because RecordSql limits their rows by EmployeeID.
  EXPECT_EQ(Editors().size(), 13u);
  for (const Editor& e : Editors()) {
    EXPECT_FALSE(e.Keys().empty()) << e.page;
    EXPECT_NE(std::string(e.noun), "") << e.page;
    EXPECT_NE(e.Column(e.check_column), nullptr) << e.page;
    for (const EditorTag& t : e.tags) {
      if (t.column) {
        EXPECT_NE(e.Column(t.column), nullptr) << e.page << " " << t.tag;
      }
    }
    if (e.access == Access::kOwnRows) {
      EXPECT_TRUE(e.HasEmployeeColumn()) << e.page;
    }
  }
  // Both page names find one editor, and the lookup is case-sensitive. ExpensesTemplate keeps the
  // page name requested, so the two names render different templates.
  EXPECT_EQ(FindEditor("expenses"), FindEditor("dmexpenses"));
  EXPECT_EQ(FindEditor("DMClients"), nullptr);
  EXPECT_EQ(ExpensesTemplate("dmexpenses"), "TSFiles/dmexpenses.html");
  EXPECT_EQ(ExpensesTemplate("expenses"), "TSFiles/expenses.html");
}

}  // namespace
