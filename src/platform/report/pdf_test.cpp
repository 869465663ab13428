// The PDF export through the horalog-pdf helper, read back with pdftotext.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/report/report.h"
#include "platform/report/test_support.h"

namespace report {
namespace {

using test::PdfText;

// The 30 rows are split into two regions on a small page, so the export must spread the data over
// more than one page; the checks then look for page numbers, group totals and formatted amounts in
// the extracted text.
TEST(ReportPdf, PagesTextsAndTotalsReadBack) {
  // `command -v` exits non-zero when pdftotext is not on PATH, so the test is skipped instead of
  // failing when the PDF cannot be read back.
  if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext not installed";
  std::vector<std::vector<Value>> data;
  // Rows 1 to 15 are "North" and 16 to 30 are "South", so the group condition on Region yields
  // exactly two groups.
  for (int i = 1; i <= 30; ++i) data.push_back({test::T(i <= 15 ? "North" : "South"), test::N(i)});
  test::VectorRows rows({"Region", "Amount"}, data);
  test::TempDir dir;
  // The `&#60;`, `&#62;` and `&#34;` entities are the XML escapes for the angle brackets and
  // quotes the template expressions need inside attribute values.
  std::string xml =
      "<?xml version=\"1.0\"?><TfrxReport><TfrxReportPage Name=\"P\" PaperWidth=\"100\" PaperHeight=\"120\">"
      "<TfrxPageHeader Name=\"PH\" Top=\"0\" Height=\"20\"><TfrxMemoView Name=\"H\" Left=\"0\" Top=\"0\" "
      "Width=\"300\" Height=\"18\" Font.Style=\"1\" Text=\"Hours &#60;b&#62;report&#60;/b&#62; [Page#] of "
      "[TotalPages#]\" AllowHTMLTags=\"True\"/></TfrxPageHeader>"
      "<TfrxGroupHeader Name=\"G\" Top=\"30\" Height=\"20\" Condition=\"ds.&#34;Region&#34;\">"
      "<TfrxMemoView Name=\"GN\" Left=\"0\" Top=\"0\" Width=\"200\" Height=\"18\" Text=\"Region "
      "[ds.&#34;Region&#34;]\" Frame.Typ=\"15\"/></TfrxGroupHeader>"
      "<TfrxMasterData Name=\"D\" Top=\"60\" Height=\"18\" DataSetName=\"ds\">"
      "<TfrxMemoView Name=\"A\" Left=\"0\" Top=\"0\" Width=\"100\" Height=\"18\" HAlign=\"haRight\" "
      "Text=\"[ds.&#34;Amount&#34; #n%2.2f]\"/><TfrxLineView Name=\"L\" Left=\"0\" Top=\"17\" Width=\"100\" "
      "Height=\"0\"/></TfrxMasterData>"
      "<TfrxGroupFooter Name=\"GF\" Top=\"90\" Height=\"20\"><TfrxMemoView Name=\"S\" Left=\"0\" Top=\"0\" "
      "Width=\"200\" Height=\"18\" Text=\"Sum [SUM(&#60;ds.&#34;Amount&#34;&#62;, D)]\"/></TfrxGroupFooter>"
      "</TfrxReportPage></TfrxReport>";
  std::string path = dir.Write("r.fr3", xml);
  Report r;
  r.LoadFromFile(path);
  r.BindDataset("ds", &rows);
  // The header uses [TotalPages#], so PrepareReport runs a counting pass first; without it the
  // header could not print "of n".
  r.PrepareReport();
  std::string pdf = dir.path() + "/r.pdf";
  // ASSERT rather than EXPECT, so a failed export stops the test before it reads a file that may
  // not exist.
  ASSERT_NO_THROW(r.ExportPdf(pdf));
  std::string text = PdfText(pdf);
  ASSERT_FALSE(text.empty());
  // The same number must appear as the total on the first page ("1 of n") and as both numbers on
  // the last ("n of n").
  const std::string n = std::to_string(r.PageCount());
  EXPECT_GE(r.PageCount(), 2);
  // AllowHTMLTags means the tags are not printed, so the bold word reads back as plain "report".
  EXPECT_NE(text.find("Hours report 1 of " + n), std::string::npos) << text;
  EXPECT_NE(text.find("Hours report " + n + " of " + n), std::string::npos) << text;
  EXPECT_NE(text.find("Region North"), std::string::npos);
  EXPECT_NE(text.find("Sum 120"), std::string::npos) << text;  // 1 + ... + 15
  EXPECT_NE(text.find("Sum 345"), std::string::npos) << text;  // 16 + ... + 30
  // The last row's amount, 30, formatted with %2.2f.
  EXPECT_NE(text.find("30.00"), std::string::npos);
  // One form feed after each page.
  size_t feeds = 0;
  // pdftotext ends each page's text with a form feed, so counting them counts the pages written.
  for (char c : text) feeds += c == '\f';
  EXPECT_EQ(feeds, static_cast<size_t>(r.PageCount()));
}

TEST(ReportPdf, ChartOfTwoSeriesDrawsLabelsAndLegend) {
  if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext not installed";
  test::VectorRows rows({"Task", "EstHrs", "ActHrs"}, {{test::T("Design"), test::N(10), test::N(12)},
                                                       {test::T("Build"), test::N(8), test::N(5)}});
  test::TempDir dir;
  // Both series share this prefix: labels come from Task, and the column name appended after it
  // closes the Source2 attribute.
  std::string item = "<item DataSetName=\"ds\" Source1=\"ds.&#34;Task&#34;\" Source2=\"ds.&#34;";
  std::string xml =
      "<?xml version=\"1.0\"?><TfrxReport><TfrxReportPage Name=\"P\"><TfrxReportTitle Name=\"T\" Top=\"0\" "
      "Height=\"200\"><TfrxChartView Name=\"C\" Left=\"0\" Top=\"0\" Width=\"400\" Height=\"200\"><SeriesData>" +
      item + "EstHrs&#34;\"/>" + item + "ActHrs&#34;\"/></SeriesData></TfrxChartView></TfrxReportTitle>"
      "</TfrxReportPage></TfrxReport>";
  Report r;
  r.LoadFromFile(dir.Write("r.fr3", xml));
  r.BindDataset("ds", &rows);
  r.PrepareReport();
  std::string pdf = dir.path() + "/r.pdf";
  ASSERT_NO_THROW(r.ExportPdf(pdf));
  std::string text = PdfText(pdf);
  // The series names must appear as legend entries and the Task values as category labels.
  for (const char* s : {"EstHrs", "ActHrs", "Design", "Build"}) EXPECT_NE(text.find(s), std::string::npos) << s << text;
}

TEST(ReportPdf, MissingHelperIsAClearError) {
  test::TempDir dir;
  std::string path = dir.Write("r.fr3", "<TfrxReport><TfrxReportPage Name=\"P\"/></TfrxReport>");
  // The final argument 1 replaces any existing value, so the export looks for the helper at a path
  // that cannot exist.
  setenv("HORALOG_PDF_HELPER", "/nonexistent/horalog-pdf", 1);
  Report r;
  r.LoadFromFile(path);
  r.PrepareReport();
  try {
    r.ExportPdf(dir.path() + "/r.pdf");
    // Reached only if ExportPdf returns without throwing.
    ADD_FAILURE() << "no error";
  } catch (const ReportError& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent/horalog-pdf is missing"), std::string::npos) << e.what();
  }
  // Removed so that later tests in the same process find the helper in the usual way.
  unsetenv("HORALOG_PDF_HELPER");
}

}  // namespace
}  // namespace report
