// The engine through its public interface: loading, variables, datasets.
#include "platform/report/report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <sqlite3.h>

#include "platform/db/connection.h"
#include "platform/report/test_support.h"
#include "platform/sys/datetime.h"

namespace report {
namespace {

// A missing file must throw ReportError, and its message must contain the full path that was asked
// for.
TEST(ReportLoad, MissingFileNamesThePath) {
  Report r;
  try {
    r.LoadFromFile("/nonexistent/dir/Missing.fr3");
    FAIL() << "no error";
  } catch (const ReportError& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent/dir/Missing.fr3"), std::string::npos) << e.what();
  }
}

// A well-formed XML file whose root is not a report template is still refused.
TEST(ReportLoad, NoTemplateIsAnError) {
  test::TempDir dir;
  std::string path = dir.Write("x.fr3", "<html><body/></html>");
  Report r;
  EXPECT_THROW(r.LoadFromFile(path), ReportError);
}

// The item whose name starts with a space stands for a category and must not appear in
// VariableNames.
TEST(ReportLoad, VariablesSkipCategoriesAndCanBeSet) {
  test::TempDir dir;
  std::string path = dir.Write("v.fr3",
                               "<?xml version=\"1.0\"?><TfrxReport><Variables>"
                               "<item Name=\" Category\"/>"
                               "<item Name=\"SQL\" Value=\"SELECT &#34;a&#34; FROM t&#13;&#10;\"/>"
                               "<item Name=\"Timesheet\" Value=\"true\"/>"
                               "</Variables></TfrxReport>");
  Report r;
  r.LoadFromFile(path);
  EXPECT_EQ(r.VariableNames(), (std::vector<std::string>{"SQL", "Timesheet"}));
  EXPECT_TRUE(r.HasVariable("sql"));
  // The XML character references come back decoded: &#34; as a double quote and &#13;&#10; as CR
  // LF.
  EXPECT_EQ(r.Variable("SQL"), "SELECT \"a\" FROM t\r\n");
  EXPECT_FALSE(r.HasVariable("Invoice"));
  EXPECT_EQ(r.Variable("Invoice"), "");
  r.SetVariable("varFilters", "'All'");
  // Setting "timesheet" in lower case replaces the stored "Timesheet" rather than adding a second
  // variable, as the next lines read it back under other letter cases.
  r.SetVariable("timesheet", "false");
  EXPECT_EQ(r.Variable("VARFILTERS"), "'All'");
  EXPECT_EQ(r.Variable("Timesheet"), "false");
}

// A byte that is not valid UTF-8 inside a value, and stray bytes after the root element, must not
// fail the load.
TEST(ReportLoad, OddBytesStillLoad) {
  test::TempDir dir;
  std::string path = dir.Write("odd.fr3",
                               "<?xml version=\"1.0\" encoding=\"utf-8\"?><TfrxReport>"
                               "<Variables><item Name=\"T\" Value=\"Relat\xF3rio\"/></Variables>"
                               "</TfrxReport>\xE9\xE9");
  Report r;
  r.LoadFromFile(path);
  // The value comes back with its byte unchanged, not replaced or dropped.
  EXPECT_EQ(r.Variable("T"), "Relat\xF3rio");
}

TEST(ReportLoad, AddFunctionRejectsUnreadableDeclarations) {
  Report r;
  auto noop = [](const std::string&, const std::vector<Value>&, Value&) {};
  EXPECT_NO_THROW(r.AddFunction("function FormatDec(dbl: double): string", noop));
  // One group may declare several names with one type, and groups are separated by semicolons.
  EXPECT_NO_THROW(r.AddFunction("function Two(a, b: double; c: string): string", noop));
  // A declaration without a function name is refused.
  EXPECT_THROW(r.AddFunction("function (x: double): string", noop), ReportError);
  // A parameter list with no closing parenthesis is refused.
  EXPECT_THROW(r.AddFunction("function F(x: double: string", noop), ReportError);
}

// Each sample must load, and where a dataset is given, DatasetNames must list it.
TEST(ReportLoad, EverySampleLoads) {
  std::string dir = test::SamplesDir();
  // The samples sit outside the tree, so the test is skipped rather than failed when SamplesDir()
  // finds none.
  if (dir.empty()) GTEST_SKIP() << "sample templates not found (set HORALOG_FR3_SAMPLES)";
  static const struct {
    const char* file;
    const char* dataset;
  } cases[] = {
      {"relTeste.fr3", "Mestre"},
      {"RelCliente.fr3", ""},
      {"02-CustomerSales-MasterDetail.fr3", ""},
      {"03-CustomerSales-Aggregated.fr3", "CustomerOrders"},
      {"rptCliente.fr3", ""},
      {"demo-1-v4.fr3", "Customers"},  // inside the hex PropData stream
  };
  for (const auto& c : cases) {
    Report r;
    ASSERT_NO_THROW(r.LoadFromFile(dir + "/" + c.file)) << c.file;
    // An empty dataset name means the case only checks that the file loads.
    if (*c.dataset) {
      auto names = r.DatasetNames();
      EXPECT_NE(std::find(names.begin(), names.end(), c.dataset), names.end()) << c.file;
    }
  }
}

TEST(ReportRowSources, TextTableReadsHeaderAndRowsAgain) {
  test::TempDir dir;
  // The header ends in CR LF, a blank "\r\n" line must be skipped, and K2's middle cell is empty.
  std::string path = dir.Write("t.csv", "Key\tDayField0\tTotal\r\nK1\t1.50\t3.00\r\n\r\nK2\t\t1.00\r\n");
  auto rows = TextTableRows(path);
  ASSERT_EQ(rows->FieldNames(), (std::vector<std::string>{"Key", "DayField0", "Total"}));
  // The second pass proves that First() rewinds, as the engine needs for detail bands and the
  // counting pass.
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_TRUE(rows->First());
    EXPECT_EQ(rows->Field(0).text, "K1");
    EXPECT_EQ(rows->Field(2).text, "3.00");
    ASSERT_TRUE(rows->Next());
    // An empty cell reads as empty text, not as Null.
    EXPECT_EQ(rows->Field(1).text, "");
    EXPECT_EQ(rows->Field(1).kind, Value::Kind::kText);
    EXPECT_FALSE(rows->Next());
  }
  // A missing file gives a source with no fields whose First() is false; making it does not throw.
  auto missing = TextTableRows(dir.path() + "/none.csv");
  EXPECT_TRUE(missing->FieldNames().empty());
  EXPECT_FALSE(missing->First());
}

// The table is written with the sqlite3 API directly and then read back through db::Connection and
// db::Query.
TEST(ReportRowSources, QueryRowsGiveKindsAndAReportRunsOverThem) {
  test::TempDir dir;
  std::string db_path = dir.path() + "/r.db";
  sqlite3* raw = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(db_path.c_str(), &raw));
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(raw,
                                    "CREATE TABLE t(Name TEXT, Hours REAL, Day DATE, Note TEXT);"
                                    "INSERT INTO t VALUES ('Ann', 7.5, '2024-03-06', NULL), ('Bob', 8, '2024-03-07', 'x');",
                                    nullptr, nullptr, nullptr));
  sqlite3_close(raw);
  db::Connection conn;
  conn.Protocol = "sqlite";
  conn.Database = db_path;
  conn.Connect();
  db::Query q(conn);
  q.SQL = "SELECT Name, Hours, Day, Note FROM t ORDER BY Name";
  // A source made before Open() reads as no rows.
  auto closed = QueryRows(q);
  EXPECT_FALSE(closed->First()) << "a closed query reads as no rows";
  q.Open();
  auto rows = QueryRows(q);
  ASSERT_EQ(rows->FieldNames(), (std::vector<std::string>{"Name", "Hours", "Day", "Note"}));
  ASSERT_TRUE(rows->First());
  EXPECT_EQ(rows->Field(0).kind, Value::Kind::kText);
  EXPECT_EQ(rows->Field(1).kind, Value::Kind::kNumber);
  EXPECT_EQ(rows->Field(1).number, 7.5);
  EXPECT_EQ(rows->Field(2).kind, Value::Kind::kDate);
  // A DATE column comes back as the sys day number of that date.
  EXPECT_EQ(rows->Field(2).number, sys::EncodeDate(2024, 3, 6));
  // The SQL NULL in Note reads as a Null value.
  EXPECT_TRUE(rows->Field(3).IsNull());
  ASSERT_TRUE(rows->Next());
  EXPECT_FALSE(rows->Next());

  // The memo prints the name, the hours through the display format "#n%2.2f", and the day through
  // FormatDateTime; &#34; and &#60;/&#62; encode the quotes and angle brackets of the field
  // references.
  std::string path = dir.Write(
      "q.fr3",
      "<TfrxReport><TfrxReportPage Name=\"P\"><TfrxMasterData Name=\"D\" Top=\"0\" Height=\"20\" "
      "DataSetName=\"frxDBDataset1\"><TfrxMemoView Name=\"M\" Left=\"0\" Top=\"0\" Width=\"300\" "
      "Height=\"18\" Text=\"[frxDBDataset1.&#34;Name&#34;]:[frxDBDataset1.&#34;Hours&#34; #n%2.2f]:"
      "[FormatDateTime('dd.mm.yyyy', &#60;frxDBDataset1.&#34;Day&#34;&#62;)]\"/></TfrxMasterData>"
      "</TfrxReportPage></TfrxReport>");
  Report r;
  r.LoadFromFile(path);
  // The upper-case name still binds to the template's DataSetName "frxDBDataset1".
  r.BindDataset("FRXDBDATASET1", rows.get());
  r.PrepareReport();
  r.ExportHtml(dir.path() + "/q.html");
  std::string html = test::TempDir::Read(dir.path() + "/q.html");
  // The master band prints its memo once per row, so both rows appear; Bob's 8 is padded to two
  // decimals.
  EXPECT_NE(html.find("Ann:7.50:06.03.2024"), std::string::npos);
  EXPECT_NE(html.find("Bob:8.00:07.03.2024"), std::string::npos);
}

}  // namespace
}  // namespace report
