// Templates as people bring them from the designer: inherited templates,
// objects standing on the page, and the object kinds beyond memos and bands,
// each on a small template written here.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/report/report.h"
#include "platform/report/test_support.h"

namespace report {
namespace {

using test::Band;
using test::Joined;
using test::Memo;
using test::N;
using test::T;
using test::Texts;

// A base template: a page header, a data band over ds, variables X and Y.
const char* kBase =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><TfrxReport>"
    "<Datasets><item DataSet=\"ds\" DataSetName=\"ds\"/></Datasets>"
    "<Variables><item Name=\" Cat\"/><item Name=\"X\" Value=\"'base x'\"/><item Name=\"Y\" Value=\"'base y'\"/>"
    "</Variables><TfrxReportPage Name=\"Page1\">"
    "<TfrxPageHeader Name=\"PH\" Top=\"0\" Height=\"20\"><TfrxMemoView Name=\"Title\" Left=\"0\" Top=\"0\" "
    "Width=\"300\" Height=\"18\" Text=\"Base title\"/></TfrxPageHeader>"
    "<TfrxMasterData Name=\"MD\" Top=\"40\" Height=\"20\" DataSet=\"ds\" DataSetName=\"ds\">"
    "<TfrxMemoView Name=\"Row\" Left=\"0\" Top=\"0\" Width=\"300\" Height=\"18\" Text=\"row [ds.&#34;Name&#34;]\"/>"
    "</TfrxMasterData></TfrxReportPage></TfrxReport>";

// Over the base: the title memo overridden, X replaced, a summary band added.
const char* kChild =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<inherited ParentReport=\"C:\\Reports\\Shared\\Base.fr3\" ScriptText.Text=\"begin end.\">"
    "<Variables><item Name=\"X\" Value=\"'child x'\"/><item Name=\"Z\" Value=\"'child z'\"/></Variables>"
    "<inherited Name=\"Page1\"><inherited Name=\"PH\"><inherited Name=\"Title\" "
    "Text=\"Child title [X] [Y] [Z]\"/></inherited>"
    "<TfrxReportSummary Name=\"Sum\" Top=\"100\" Height=\"20\"><TfrxMemoView Name=\"S\" Left=\"0\" Top=\"0\" "
    "Width=\"300\" Height=\"18\" Text=\"rows [COUNT(MD)]\"/></TfrxReportSummary></inherited></inherited>";

// Over the child, in a relative path's spelling: the row memo overridden.
const char* kGrandchild =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><inherited ParentReport=\"..\\child.FR3\">"
    "<inherited Name=\"Page1\"><inherited Name=\"MD\"><inherited Name=\"Row\" "
    "Text=\"item [ds.&#34;Name&#34;]\"/></inherited></inherited></inherited>";

std::string Inherited(const std::string& parent, const std::string& body = "") {
  return "<?xml version=\"1.0\"?><inherited ParentReport=\"" + parent + "\">" + body + "</inherited>";
}

TEST(ReportInheritance, ChildOverridesAndAddsOverItsParents) {
  test::TempDir dir;
  dir.Write("Base.fr3", kBase);
  dir.Write("Child.fr3", kChild);
  dir.Write("Grandchild.fr3", kGrandchild);
  auto rows = test::VectorRows({"Name"}, {{T("a")}, {T("b")}});
  struct Case {
    const char* file;
    const char* texts;
  } cases[] = {
      {"Base.fr3", "| Base title row a row b"},
      {"Child.fr3", "| Child title child x base y child z row a row b rows 2"},
      {"Grandchild.fr3", "| Child title child x base y child z item a item b rows 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Report r;
    r.LoadFromFile(dir.path() + "/" + c.file);
    r.BindDataset("ds", &rows);
    r.PrepareReport();
    r.ExportHtml(dir.path() + "/out.html");
    EXPECT_EQ(Joined(Texts(test::TempDir::Read(dir.path() + "/out.html"))), c.texts);
    // Variables: the parent's order, the child's new ones after; a category is none.
    if (std::string(c.file) != "Base.fr3") {
      EXPECT_EQ(r.VariableNames(), (std::vector<std::string>{"X", "Y", "Z"}));
      EXPECT_EQ(r.Variable("X"), "'child x'");
    }
    EXPECT_EQ(r.DatasetNames(), std::vector<std::string>{"ds"});
    EXPECT_TRUE(r.Skipped().empty()) << r.Skipped().front();
  }
}

TEST(ReportInheritance, BrokenParentsAreRefusedWithTheirNames) {
  test::TempDir dir;
  std::string sub = dir.path() + "/sub";
  std::filesystem::create_directory(sub);
  // A parent beside the folder, not in it: never read.
  dir.Write("Outside.fr3", kBase);
  dir.Write("sub/A.fr3", Inherited("B.fr3"));
  dir.Write("sub/B.fr3", Inherited("a.fr3"));
  dir.Write("sub/Self.fr3", Inherited("D:\\x\\Self.fr3"));
  dir.Write("sub/Lost.fr3", Inherited("Missing.fr3"));
  dir.Write("sub/Up.fr3", Inherited("../Outside.fr3"));
  dir.Write("sub/NoName.fr3", Inherited("C:\\Reports\\"));
  dir.Write("sub/Junk.fr3", "this is no template");
  dir.Write("sub/OverJunk.fr3", Inherited("Junk.fr3"));
  dir.Write("sub/OverLost.fr3", Inherited("Lost.fr3"));
  struct Case {
    const char* file;
    const char* message;
  } cases[] = {
      {"A.fr3", "the template inherits from itself: A.fr3 -> B.fr3 -> a.fr3"},
      {"Self.fr3", "the template inherits from itself: Self.fr3 -> Self.fr3"},
      {"Lost.fr3", "the parent template Missing.fr3 is missing from the template's folder"},
      {"Up.fr3", "the parent template Outside.fr3 is missing from the template's folder"},
      {"NoName.fr3", "names no parent template"},
      {"OverJunk.fr3", "parent template Junk.fr3: not a report template"},
      {"OverLost.fr3", "the parent template Missing.fr3 is missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Report r;
    const std::string path = sub + "/" + c.file;
    try {
      r.LoadFromFile(path);
      ADD_FAILURE() << "loaded";
    } catch (const ReportError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(path), std::string::npos) << what;
      EXPECT_NE(what.find(c.message), std::string::npos) << what;
    }
  }
}

TEST(ReportInheritance, AnObjectTheParentLacksIsSkippedAndNamed) {
  test::TempDir dir;
  dir.Write("Base.fr3", kBase);
  Report r;
  r.LoadFromFile(dir.Write(
      "C.fr3", Inherited("Base.fr3", "<inherited Name=\"Page1\"><inherited Name=\"Gone\" Text=\"x\"/></inherited>")));
  EXPECT_EQ(r.Skipped(), std::vector<std::string>{"inherited Gone (not in the parent template)"});
}

// Objects standing on the page: on every page at their place, under the bands.
TEST(ReportPageObjects, PrintOnEveryPageUnderTheBands) {
  std::string page_objects =
      "<TfrxMemoView Name=\"Mark\" Left=\"10\" Top=\"5\" Width=\"200\" Height=\"18\" Text=\"Page [Page#] of "
      "[TotalPages#]\"/><TfrxLineView Name=\"Rule\" Left=\"0\" Top=\"30\" Width=\"300\" Height=\"0\" "
      "Frame.Typ=\"4\"/><TfrxShapeView Name=\"Box\" Left=\"0\" Top=\"0\" Width=\"20\" Height=\"20\"/>";
  std::string xml = test::Template(page_objects + Band("MasterData", "D", 40, "RowCount=\"20\"",
                                                       Memo("[Line]"), 30),
                                   "PaperWidth=\"100\" PaperHeight=\"120\"");
  test::Exported run = test::Export(xml);
  ASSERT_EQ(run.pages, 2);
  EXPECT_EQ(Joined(Texts(run.html)), "| Page 1 of 2 1 2 3 4 5 6 7 8 9 10 11 12 | Page 2 of 2 13 14 15 16 17 18 19 20");
  // The line and the shape too, once on each page, before the page's bands.
  for (const char* mark : {"<line", "<rect"}) {
    size_t first = run.html.find(mark), second = run.html.find(mark, first + 1);
    EXPECT_LT(first, run.html.find("<div class=\"page\" id=\"page2\"")) << mark;
    EXPECT_GT(second, run.html.find("<div class=\"page\" id=\"page2\"")) << mark;
    EXPECT_EQ(run.html.find(mark, second + 1), std::string::npos) << mark;
  }
  EXPECT_TRUE(run.skipped.empty()) << run.skipped.front();

  test::TempDir dir;
  Report r;
  r.LoadFromFile(dir.Write("p.fr3", xml));
  r.PrepareReport();
  ASSERT_NO_THROW(r.ExportPdf(dir.path() + "/p.pdf"));
  std::string text = test::PdfText(dir.path() + "/p.pdf");
  if (text.empty()) GTEST_SKIP() << "pdftotext not installed";
  EXPECT_NE(text.find("Page 1 of 2"), std::string::npos) << text;
  EXPECT_NE(text.find("Page 2 of 2"), std::string::npos) << text;
}

}  // namespace
}  // namespace report
