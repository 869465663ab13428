// The engine through its public interface: loading, variables, datasets.
#include "platform/report/report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/report/test_support.h"

namespace report {
namespace {

TEST(ReportLoad, MissingFileNamesThePath) {
  Report r;
  try {
    r.LoadFromFile("/nonexistent/dir/Missing.fr3");
    FAIL() << "no error";
  } catch (const ReportError& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent/dir/Missing.fr3"), std::string::npos) << e.what();
  }
}

TEST(ReportLoad, NoTemplateIsAnError) {
  test::TempDir dir;
  std::string path = dir.Write("x.fr3", "<html><body/></html>");
  Report r;
  EXPECT_THROW(r.LoadFromFile(path), ReportError);
}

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
  EXPECT_EQ(r.Variable("SQL"), "SELECT \"a\" FROM t\r\n");
  EXPECT_FALSE(r.HasVariable("Invoice"));
  EXPECT_EQ(r.Variable("Invoice"), "");
  r.SetVariable("varFilters", "'All'");
  r.SetVariable("timesheet", "false");
  EXPECT_EQ(r.Variable("VARFILTERS"), "'All'");
  EXPECT_EQ(r.Variable("Timesheet"), "false");
}

TEST(ReportLoad, OddBytesStillLoad) {
  test::TempDir dir;
  std::string path = dir.Write("odd.fr3",
                               "<?xml version=\"1.0\" encoding=\"utf-8\"?><TfrxReport>"
                               "<Variables><item Name=\"T\" Value=\"Relat\xF3rio\"/></Variables>"
                               "</TfrxReport>\xE9\xE9");
  Report r;
  r.LoadFromFile(path);
  EXPECT_EQ(r.Variable("T"), "Relat\xF3rio");
}

TEST(ReportLoad, AddFunctionRejectsUnreadableDeclarations) {
  Report r;
  auto noop = [](const std::string&, const std::vector<Value>&, Value&) {};
  EXPECT_NO_THROW(r.AddFunction("function FormatDec(dbl: double): string", noop));
  EXPECT_NO_THROW(r.AddFunction("function Two(a, b: double; c: string): string", noop));
  EXPECT_THROW(r.AddFunction("function (x: double): string", noop), ReportError);
  EXPECT_THROW(r.AddFunction("function F(x: double: string", noop), ReportError);
}

TEST(ReportLoad, EverySampleLoads) {
  std::string dir = test::SamplesDir();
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
    if (*c.dataset) {
      auto names = r.DatasetNames();
      EXPECT_NE(std::find(names.begin(), names.end(), c.dataset), names.end()) << c.file;
    }
  }
}

TEST(ReportRowSources, TextTableReadsHeaderAndRowsAgain) {
  test::TempDir dir;
  std::string path = dir.Write("t.csv", "Key\tDayField0\tTotal\r\nK1\t1.50\t3.00\r\n\r\nK2\t\t1.00\r\n");
  auto rows = TextTableRows(path);
  ASSERT_EQ(rows->FieldNames(), (std::vector<std::string>{"Key", "DayField0", "Total"}));
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_TRUE(rows->First());
    EXPECT_EQ(rows->Field(0).text, "K1");
    EXPECT_EQ(rows->Field(2).text, "3.00");
    ASSERT_TRUE(rows->Next());
    EXPECT_EQ(rows->Field(1).text, "");
    EXPECT_EQ(rows->Field(1).kind, Value::Kind::kText);
    EXPECT_FALSE(rows->Next());
  }
  auto missing = TextTableRows(dir.path() + "/none.csv");
  EXPECT_TRUE(missing->FieldNames().empty());
  EXPECT_FALSE(missing->First());
}

}  // namespace
}  // namespace report
