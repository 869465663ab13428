// Templates as people bring them from the designer: inherited templates,
// objects standing on the page, and the object kinds beyond memos and bands,
// each on a small template written here.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

#include "platform/report/report.h"
#include "platform/report/test_support.h"
#include "platform/sys/datetime.h"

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

// Builds the smallest inheriting template: only the ParentReport attribute and an optional body.
// The parent's spelling is passed through as written, so callers can hand it Windows paths,
// relative paths or bad names.
std::string Inherited(const std::string& parent, const std::string& body = "") {
  return "<?xml version=\"1.0\"?><inherited ParentReport=\"" + parent + "\">" + body + "</inherited>";
}

// Three generations of templates share one folder. Each later file must print everything its
// parent prints, plus its own overrides and additions.
TEST(ReportInheritance, ChildOverridesAndAddsOverItsParents) {
  test::TempDir dir;
  dir.Write("Base.fr3", kBase);
  dir.Write("Child.fr3", kChild);
  dir.Write("Grandchild.fr3", kGrandchild);
  // Two rows, a and b, feed the data band in every case. The expected texts therefore show one row
  // line per name, and the summary of the child's generations counts 2.
  auto rows = test::VectorRows({"Name"}, {{T("a")}, {T("b")}});
  struct Case {
    const char* file;
    const char* texts;
  } cases[] = {
      {"Base.fr3", "| Base title row a row b"},
      {"Child.fr3", "| Child title child x base y child z row a row b rows 2"},
      {"Grandchild.fr3", "| Child title child x base y child z item a item b rows 2"},
  };
  // Each template loads, binds, prepares and exports on its own Report. One case's parent chain
  // cannot leak state into the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Report r;
    // Child.fr3 names its parent by an absolute Windows path, and Grandchild.fr3 by
    // "..\child.FR3". Both still resolve to files in this folder, so the parent is found by its
    // file name in the template's folder, and the case of the name does not matter.
    r.LoadFromFile(dir.path() + "/" + c.file);
    r.BindDataset("ds", &rows);
    r.PrepareReport();
    r.ExportHtml(dir.path() + "/out.html");
    EXPECT_EQ(Joined(Texts(test::TempDir::Read(dir.path() + "/out.html"))), c.texts);
    // Variables: the parent's order, the child's new ones after; a category is none.
    if (std::string(c.file) != "Base.fr3") {
      // X and Y keep the base's order and Z comes after them. The base's " Cat" item does not
      // appear, so it is not counted as a variable.
      EXPECT_EQ(r.VariableNames(), (std::vector<std::string>{"X", "Y", "Z"}));
      EXPECT_EQ(r.Variable("X"), "'child x'");
    }
    EXPECT_EQ(r.DatasetNames(), std::vector<std::string>{"ds"});
    // An empty Skipped list means every inherited object found its counterpart in a parent. The
    // streamed front() only runs when the expectation fails, that is, when the list is not empty.
    EXPECT_TRUE(r.Skipped().empty()) << r.Skipped().front();
  }
}

// Each broken chain must throw ReportError, not load. The error text has to hold both the full
// path of the template opened and a reason that names the file at fault.
TEST(ReportInheritance, BrokenParentsAreRefusedWithTheirNames) {
  test::TempDir dir;
  std::string sub = dir.path() + "/sub";
  std::filesystem::create_directory(sub);
  // A parent beside the folder, not in it: never read.
  dir.Write("Outside.fr3", kBase);
  dir.Write("sub/A.fr3", Inherited("B.fr3"));
  // B.fr3 points back at "a.fr3". The cycle is caught although the spelling differs in case from
  // A.fr3, and the message lists the chain as written: A.fr3 -> B.fr3 -> a.fr3.
  dir.Write("sub/B.fr3", Inherited("a.fr3"));
  dir.Write("sub/Self.fr3", Inherited("D:\\x\\Self.fr3"));
  dir.Write("sub/Lost.fr3", Inherited("Missing.fr3"));
  dir.Write("sub/Up.fr3", Inherited("../Outside.fr3"));
  // A parent path ending in a backslash has no file name left once its folders are dropped. It
  // gets its own message, not the missing-file one.
  dir.Write("sub/NoName.fr3", Inherited("C:\\Reports\\"));
  dir.Write("sub/Junk.fr3", "this is no template");
  dir.Write("sub/OverJunk.fr3", Inherited("Junk.fr3"));
  // OverLost.fr3 is one level removed from the real fault. The expected message names Missing.fr3,
  // the deepest missing parent, and not Lost.fr3.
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
    // ADD_FAILURE only runs if LoadFromFile returns normally. Any exception other than ReportError
    // escapes the catch and fails the test as well.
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

// An inherited override whose name the parent lacks does not abort loading. It becomes exactly one
// Skipped entry that names the object.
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
  // Three objects sit directly on the page, outside any band: a memo with page counters, a line
  // and a shape. The line's Frame.Typ and zero height are attributes of the template being tested.
  std::string page_objects =
      "<TfrxMemoView Name=\"Mark\" Left=\"10\" Top=\"5\" Width=\"200\" Height=\"18\" Text=\"Page [Page#] of "
      "[TotalPages#]\"/><TfrxLineView Name=\"Rule\" Left=\"0\" Top=\"30\" Width=\"300\" Height=\"0\" "
      "Frame.Typ=\"4\"/><TfrxShapeView Name=\"Box\" Left=\"0\" Top=\"0\" Width=\"20\" Height=\"20\"/>";
  // Twenty rows of 30 on a 120 mm tall page need two pages. The expected texts show rows 1 to 12
  // on the first page and 13 to 20 on the second, with the page memo's counters resolved to "Page
  // 1 of 2" and "Page 2 of 2".
  std::string xml = test::Template(page_objects + Band("MasterData", "D", 40, "RowCount=\"20\"",
                                                       Memo("[Line]"), 30),
                                   "PaperWidth=\"100\" PaperHeight=\"120\"");
  test::Exported run = test::Export(xml);
  ASSERT_EQ(run.pages, 2);
  EXPECT_EQ(Joined(Texts(run.html)), "| Page 1 of 2 1 2 3 4 5 6 7 8 9 10 11 12 | Page 2 of 2 13 14 15 16 17 18 19 20");
  // The line and the shape too, once on each page, before the page's bands.
  for (const char* mark : {"<line", "<rect"}) {
    // The second find starts one past the first match. This locates the next separate occurrence,
    // and the third find after it must come back empty, so each mark is printed exactly twice.
    size_t first = run.html.find(mark), second = run.html.find(mark, first + 1);
    // The page2 div marks the boundary. The first occurrence must precede it and the second must
    // follow it, one per page.
    EXPECT_LT(first, run.html.find("<div class=\"page\" id=\"page2\"")) << mark;
    EXPECT_GT(second, run.html.find("<div class=\"page\" id=\"page2\"")) << mark;
    EXPECT_EQ(run.html.find(mark, second + 1), std::string::npos) << mark;
  }
  EXPECT_TRUE(run.skipped.empty()) << run.skipped.front();

  // A separate PDF run over the same template confirms both page counters in text form. It is
  // skipped when the PDF text tool is absent, which PdfText signals by returning an empty string.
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

namespace report {
namespace {

// The hex PropData of a cross-tab: its Memos document and CellFunctions.
std::string CrossPropData(const std::string& memos, const std::vector<std::string>& functions) {
  // The bytes are built in b first and only turned into hex at the end. The length prefixes and
  // terminators are therefore counted in raw bytes.
  std::string b;
  // Writes a string as one byte holding its length, then its characters. For example, "Memos"
  // becomes the byte 5 followed by the five letters.
  auto short_string = [&b](const std::string& s) {
    b += static_cast<char>(s.size());
    b += s;
  };
  short_string("Memos");
  // After the byte 12 comes the Memos document's length in four bytes, least significant first.
  // For example, a 300-byte document gives 2C 01 00 00.
  b += static_cast<char>(12);
  for (int i = 0; i < 4; ++i) b += static_cast<char>((memos.size() >> (8 * i)) & 255);
  b += memos;
  // The CellFunctions entry is only written when functions are given. Each function name follows a
  // byte 7, and the list is closed by a zero byte.
  if (!functions.empty()) {
    short_string("CellFunctions");
    b += static_cast<char>(1);
    for (const auto& f : functions) {
      b += static_cast<char>(7);
      short_string(f);
    }
    b += '\0';
  }
  // The final zero byte closes the whole property list, whether or not CellFunctions was written.
  b += '\0';
  std::string hex;
  // Each byte becomes two uppercase hex digits, high nibble first. For example, 'M' (0x4D) gives
  // "4D", so the result is always twice the length of b.
  for (unsigned char c : b) {
    const char* digits = "0123456789ABCDEF";
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

// A page with one band holding a cross-tab over ds.
std::string CrossTemplate(const std::string& attrs, const std::string& page = "") {
  // The cross-tab fills a one-row master band. A summary memo "after" follows it, so tests can
  // check that anything printed later moves below the grown table.
  return test::Template(Band("MasterData", "B", 40, "RowCount=\"1\"",
                             "<TfrxDBCrossView Name=\"Cross1\" Left=\"0\" Top=\"0\" Width=\"400\" Height=\"100\" "
                             "DataSet=\"ds\" DataSetName=\"ds\" " +
                                 attrs + "/>") +
                            Band("ReportSummary", "S", 100, "", Memo("after")),
                        page);
}

// The cells of the exported cross-tabs read back as lines of the table:
// texts sorted by their place, "|" between cells, a page as "==".
std::string CrossLines(const std::string& html) {
  // Pages are cut at each page div and parsed one at a time. Cell positions are therefore only
  // compared within a page.
  std::string out;
  size_t page_at = 0;
  while ((page_at = html.find("<div class=\"page\"", page_at)) != std::string::npos) {
    size_t next = html.find("<div class=\"page\"", page_at + 1);
    // For the last page next is npos, and substr then takes everything to the end of the HTML.
    std::string page = html.substr(page_at, next == std::string::npos ? std::string::npos : next - page_at);
    // Keyed by (band top plus cell top, cell left), so the map's order is line by line and, within
    // a line, left to right. A later cell at the same place replaces an earlier one.
    std::map<std::pair<double, double>, std::string> cells;
    // A band's top, then its cells by their place in it.
    std::regex band("<div class=\"band [^\"]*\" style=\"top:([0-9.]+)px[^\"]*\">");
    // Only divs whose class starts with "m n" are read as cells. The text is taken up to the first
    // '<', after an optional span.
    std::regex cell("<div class=\"m n[^\"]*\" style=\"left:([0-9.]+)px;top:([0-9.]+)px;[^\"]*\">(?:<span>)?([^<]*)");
    for (std::sregex_iterator b(page.begin(), page.end(), band), end; b != end; ++b) {
      size_t from = b->position() + b->length();
      // A band's body runs to its first "</div>\n". The cell divs are matched inside that span
      // only, and their tops are offset by the band's top.
      size_t to = page.find("</div>\n", from);
      std::string body = page.substr(from, to - from);
      double top = std::stod((*b)[1]);
      for (std::sregex_iterator c(body.begin(), body.end(), cell); c != end; ++c)
        cells[{top + std::stod((*c)[2]), std::stod((*c)[1])}] = (*c)[3];
    }
    // "==" goes between pages, and it is also written after a page that produced no cells, as long
    // as something was written before.
    if (!out.empty()) out += "==\n";
    double line = -1;
    for (const auto& c : cells) {
      // A new y value starts a new output line. The same y joins the cell to the current line with
      // " | ". The line starts at -1 so the first cell never writes a leading newline.
      if (c.first.first != line) {
        if (line >= 0) out += "\n";
        line = c.first.first;
      } else {
        out += " | ";
      }
      out += c.second;
    }
    if (line >= 0) out += "\n";
    // The loop stops once the last page is handled. Without the break, the next search would start
    // at npos.
    page_at = next;
    if (next == std::string::npos) break;
  }
  return out;
}

// Six rows, two weeks for Ann and Bob and one Sunday for Cid. With weeks from Monday, Ann gets
// 8+4=12 in the week of 01/01 and 2 in the week of 08/01, and Cid's 3 on 14 January falls in the
// week of 08/01.
test::VectorRows WeekHours() {
  // Dates go in as date values, not text, so WeekStart works on real dates here. The
  // shipped-template test feeds text dates instead.
  auto d = [](int y, int m, int day) { return Value::Date(sys::EncodeDate(y, m, day)); };
  return test::VectorRows({"Employee", "Day", "Hours"}, {{T("Bob"), d(2024, 1, 2), N(6)},
                                                         {T("Ann"), d(2024, 1, 1), N(8)},
                                                         {T("Ann"), d(2024, 1, 3), N(4)},
                                                         {T("Bob"), d(2024, 1, 9), N(5)},
                                                         {T("Ann"), d(2024, 1, 8), N(2)},
                                                         {T("Cid"), d(2024, 1, 14), N(3)}});
}

TEST(ReportCross, HoursByEmployeeAndWeekWithTotals) {
  // The memos give cells two decimals and right alignment, column headers a dd/mm date format, the
  // corner the text "Who" and the row-total line the title "All".
  const std::string memos =
      "<cross><cellmemos><TfrxMemoView Name=\"C\" HAlign=\"haRight\" DisplayFormat.Kind=\"fkNumeric\" "
      "DisplayFormat.FormatStr=\"%2.2f\" Frame.Typ=\"15\"/></cellmemos><columnmemos><TfrxMemoView Name=\"H\" "
      "DisplayFormat.Kind=\"fkDateTime\" DisplayFormat.FormatStr=\"dd/mm\"/></columnmemos><cornermemos>"
      "<TfrxMemoView Name=\"K\" Text=\"Who\"/></cornermemos><rowtotalmemos><TfrxMemoView Name=\"RT\" "
      "Text=\"All\"/></rowtotalmemos></cross>";
  struct Case {
    const char* name;
    std::string attrs;
    // Each expected table reads row by row through CrossLines. An empty cell prints as nothing
    // between two separators.
    const char* lines;
  } cases[] = {
      {"weeks from Monday, sums and totals",
       "RowFields.Text=\"Employee\" ColumnFields.Text=\"WeekStart(&#60;ds.&#34;Day&#34;&#62;, 1)\" "
       "CellFields.Text=\"Hours\" PropData=\"" + CrossPropData(memos, {}) + "\"",
       "Who | 01/01 | 08/01 | Total\n"
       "Ann | 12.00 | 2.00 | 14.00\n"
       "Bob | 6.00 | 5.00 | 11.00\n"
       "Cid |  | 3.00 | 3.00\n"
       "All | 18.00 | 10.00 | 28.00\n"},
      {"weeks from Sunday",
       "RowFields.Text=\"Employee\" ColumnFields.Text=\"WeekStart(&#60;ds.&#34;Day&#34;&#62;, 0)\" "
       "CellFields.Text=\"Hours\" PropData=\"" + CrossPropData(memos, {}) + "\"",
       "Who | 31/12 | 07/01 | 14/01 | Total\n"
       "Ann | 12.00 | 2.00 |  | 14.00\n"
       "Bob | 6.00 | 5.00 |  | 11.00\n"
       "Cid |  |  | 3.00 | 3.00\n"
       "All | 18.00 | 7.00 | 3.00 | 28.00\n"},
      {"count and maximum of two cell fields, no total row",
       "RowFields.Text=\"Employee\" ColumnFields.Text=\"WeekStart(&#60;ds.&#34;Day&#34;&#62;, 1)\" "
       "CellFields.Text=\"Hours&#13;&#10;Hours\" ShowRowTotal=\"False\" PropData=\"" +
           CrossPropData("", {"cfCount", "cfMax"}) + "\"",
       "2024-01-01 | 2024-01-08 | Total\n"
       "Employee | Hours | Hours | Hours | Hours | Hours | Hours\n"
       "Ann | 2 | 8 | 1 | 2 | 3 | 8\n"
       "Bob | 1 | 6 | 1 | 5 | 2 | 6\n"
       "Cid |  |  | 1 | 3 | 1 | 3\n"},
      {"no column fields: one column per cell field",
       "RowFields.Text=\"Employee\" CellFields.Text=\"Hours\" CellFunctions.Text=\"cfAvg\"",
       "Employee | Hours\nAnn | 4.66666666666667\nBob | 5.5\nCid | 3\nTotal | 4.66666666666667\n"},
  };
  // Each case makes a fresh copy of the rows, so nothing one export does to the rows reaches the
  // next case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto rows = WeekHours();
    test::Exported run = test::Export(CrossTemplate(c.attrs), {{"ds", &rows}});
    EXPECT_EQ(CrossLines(run.html), c.lines);
    EXPECT_TRUE(run.skipped.empty()) << run.skipped.front();
    // The band grew with the table: what follows comes after it.
    EXPECT_EQ(Texts(run.html).back(), "after");
  }
}

// A table taller and wider than the page goes on in pieces, each with the
// column headers above and the row headers left of it.
TEST(ReportCross, GrowsAcrossPagesRepeatingItsHeaders) {
  // Thirty employees E01 to E30 each get twelve weeks, 0 to 11, and their hours equal their
  // number. Every column total is then 1+2+...+30 = 465.
  std::vector<std::vector<Value>> data;
  for (int e = 1; e <= 30; ++e)
    for (int w = 0; w < 12; ++w) {
      // Eight chars hold "E" plus two digits and the terminator.
      char name[8];
      std::snprintf(name, sizeof name, "E%02d", e);
      data.push_back({T(name), N(w), N(e)});
    }
  // Both page orders must produce the same set of cells. Only the order of the pieces differs.
  for (bool down_then_across : {false, true}) {
    SCOPED_TRACE(down_then_across ? "down then across" : "across then down");
    test::VectorRows rows({"Employee", "Week", "Hours"}, data);
    std::string attrs = "RowFields.Text=\"Employee\" ColumnFields.Text=\"Week\" CellFields.Text=\"Hours\" "
                        "DownThenAcross=\"" + std::string(down_then_across ? "True" : "False") + "\"";
    test::Exported run =
        test::Export(CrossTemplate(attrs, "PaperWidth=\"100\" PaperHeight=\"150\""), {{"ds", &rows}});
    std::string lines = CrossLines(run.html);
    // Every piece starts with the header line and each line with its row's title.
    std::istringstream in(lines);
    std::string line;
    int headers = 0, totals = 0;
    std::map<std::string, int> cells_of;  // employee -> cells printed over all pieces
    while (std::getline(in, line)) {
      if (line == "==") continue;
      std::string head = line.substr(0, line.find(" | "));
      int cells = 0;
      // A line "E01 | 1 | 1 | 1" has three separators, so it counts three cells for E01.
      for (size_t p = 0; (p = line.find(" | ", p)) != std::string::npos; p += 3) ++cells;
      if (head == "Employee") ++headers;
      else if (head == "Total") ++totals;
      else cells_of[head] += cells;
    }
    EXPECT_GT(run.pages, 2);
    EXPECT_GT(headers, 2);
    // All thirty employees must appear, each as the title of at least one row piece.
    ASSERT_EQ(cells_of.size(), 30u) << lines;
    // 12 weeks and the total column, in however many pieces.
    for (const auto& e : cells_of) EXPECT_EQ(e.second, 13) << e.first << "\n" << lines;
    // The total row once under each column range: 465 = 1 + ... + 30 a week.
    EXPECT_GE(totals, 1);
    EXPECT_NE(lines.find("Total | 465 | 465"), std::string::npos) << lines;
    EXPECT_EQ(Texts(run.html).back(), "after");
  }
}

// The shipped template: weeks start on the division's first weekday, given
// as varWeekStartDay; dates come as text from some databases.
TEST(ReportCross, ShippedHoursByEmployeeAndWeek) {
  // The same data runs through the shipped template with the week start set to Monday (1) and to
  // Sunday (0). The dates are text, one of them with a time part.
  struct Case {
    const char* day_of_week;
    const char* lines;
  } cases[] = {
      {"1",
       "Employee | 01 Jan 2024 | 08 Jan 2024 | Total\n"
       "ann | 12.00 | 2.00 | 14.00\nbob | 6.00 | 5.00 | 11.00\ncid |  | 3.00 | 3.00\n"
       "Total | 18.00 | 10.00 | 28.00\n"},
      {"0",
       "Employee | 31 Dec 2023 | 07 Jan 2024 | 14 Jan 2024 | Total\n"
       "ann | 12.00 | 2.00 |  | 14.00\nbob | 6.00 | 5.00 |  | 11.00\ncid |  |  | 3.00 | 3.00\n"
       "Total | 18.00 | 7.00 | 3.00 | 28.00\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.day_of_week);
    // The 2024-01-08 00:00:00 row must land in the week of 08 Jan like a plain date. Otherwise
    // Ann's second-week 2.00 would move or vanish.
    test::VectorRows rows({"EmployeeID", "Date", "Hours"}, {{T("ann"), T("2024-01-01"), N(8)},
                                                             {T("ann"), T("2024-01-03"), N(4)},
                                                             {T("ann"), T("2024-01-08 00:00:00"), N(2)},
                                                             {T("bob"), T("2024-01-02"), N(6)},
                                                             {T("bob"), T("2024-01-09"), N(5)},
                                                             {T("cid"), T("2024-01-14"), N(3)}});
    test::TempDir dir;
    Report r;
    // HORALOG_SHIPPED_REPORTS is a path macro supplied by the build. The template is read from
    // there, not from a temporary folder.
    r.LoadFromFile(std::string(HORALOG_SHIPPED_REPORTS) + "/Hours by employee and week.fr3");
    // The shipped template expects its dataset under the name frxDBDataset1 and the week start in
    // varWeekStartDay, which is given as text.
    r.BindDataset("frxDBDataset1", &rows);
    r.SetVariable("varWeekStartDay", c.day_of_week);
    r.PrepareReport();
    r.ExportHtml(dir.path() + "/w.html");
    std::string lines = CrossLines(test::TempDir::Read(dir.path() + "/w.html"));
    EXPECT_EQ(lines, c.lines);
    EXPECT_TRUE(r.Skipped().empty()) << r.Skipped().front();
  }
}

// Without PropData the cells use no number format, so the PDF shows whole numbers. The regexes
// allow any run of spaces between the columns.
TEST(ReportCross, PdfShowsTheTable) {
  auto rows = WeekHours();
  test::TempDir dir;
  Report r;
  r.LoadFromFile(dir.Write(
      "c.fr3", CrossTemplate("RowFields.Text=\"Employee\" ColumnFields.Text=\"WeekStart(&#60;ds.&#34;Day&#34;&#62;, "
                             "1)\" CellFields.Text=\"Hours\"")));
  r.BindDataset("ds", &rows);
  r.PrepareReport();
  ASSERT_NO_THROW(r.ExportPdf(dir.path() + "/c.pdf"));
  std::string text = test::PdfText(dir.path() + "/c.pdf");
  if (text.empty()) GTEST_SKIP() << "pdftotext not installed";
  // Ann's row is 12, 2 and 14, and the totals are 18, 10 and 28, as in the Monday case above.
  std::regex ann("Ann +12 +2 +14"), total("Total +18 +10 +28");
  EXPECT_TRUE(std::regex_search(text, ann)) << text;
  EXPECT_TRUE(std::regex_search(text, total)) << text;
}

}  // namespace
}  // namespace report

#include "platform/report/layout.h"

namespace report {
namespace {

// A memo as the layout placed it.
struct Placed {
  // The page number comes from the layout, and x and y are relative to that page's left and top.
  int page;
  double x, y, height;
  std::string text;
};

// Lays a template out over the datasets given, memos in printing order.
std::vector<Placed> LayOut(const std::string& xml, std::vector<detail::DatasetBinding> bindings,
                           std::vector<std::string>* skipped = nullptr) {
  // Only the layout stage runs: the template is loaded, an empty function table is given, and no
  // export takes place.
  detail::Template t;
  detail::LoadTemplate(xml, t);
  std::vector<detail::FunctionEntry> functions;
  detail::RunInput input;
  input.tmpl = &t;
  input.bindings = &bindings;
  input.functions = &functions;
  std::vector<Placed> out;
  std::vector<std::string> skip;
  // The callback receives each finished page and keeps only memo objects, in band order. Lines,
  // shapes and sub-report objects are left out.
  detail::RunLayout(
      input,
      [&out](const detail::PageOut& page) {
        for (const auto& b : page.bands)
          for (const auto& o : b.objects)
            if (o.object->kind == detail::ObjectKind::kMemo)
              out.push_back({page.number, o.x - page.left, o.y - page.top, o.height, o.text});
      },
      skip);
  // The skip list is copied out only when a caller asked for it. Otherwise it is dropped with the
  // local vector.
  if (skipped) *skipped = skip;
  return out;
}

// Returns the first memo whose text matches exactly, or null when there is none. Callers must
// check before dereferencing.
const Placed* Find(const std::vector<Placed>& v, const std::string& text) {
  for (const Placed& p : v)
    if (p.text == text) return &p;
  return nullptr;
}

// Orders (the main page) with their items laid out by a sub-report at the
// right of each order row; the items page has its own header and footer.
std::string SubreportTemplate(const std::string& sub_attrs, const std::string& items_rows = "") {
  // In the main page, each order row holds a sub-report at left 150, top 4. The Items page has a
  // header, a master band over items and a footer that counts the item rows. sub_attrs decides
  // which page the sub-report names.
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><TfrxReport>"
         "<TfrxReportPage Name=\"Page1\" PaperWidth=\"100\" PaperHeight=\"120\">" +
         Band("PageHeader", "PH", 0, "", Memo("head [Page#]")) +
         Band("MasterData", "MD", 40, "DataSet=\"orders\" DataSetName=\"orders\"",
              Memo("order [orders.&#34;Id&#34;]") +
                  "<TfrxSubreport Name=\"Sub\" Left=\"150\" Top=\"4\" Width=\"200\" Height=\"10\" " + sub_attrs +
                  "/>",
              24) +
         Band("ReportSummary", "S", 100, "", Memo("after")) +
         "</TfrxReportPage><TfrxReportPage Name=\"Items\">" +
         Band("Header", "IH", 0, "", Memo("items of [orders.&#34;Id&#34;]"), 18) +
         Band("MasterData", "ID", 30, "DataSet=\"items\" DataSetName=\"items\" " + items_rows,
              Memo("[items.&#34;Name&#34;]"), 18) +
         Band("Footer", "IF", 60, "", Memo("[COUNT(ID)] items"), 18) + "</TfrxReportPage></TfrxReport>";
}

// Two orders with three items each. Every order row must print its own copy of the items page,
// header to footer.
TEST(ReportSubreport, LaysItsPageOutInPlaceAndGrowsTheBand) {
  test::VectorRows orders({"Id"}, {{T("A")}, {T("B")}});
  test::VectorRows items({"Name"}, {{T("x")}, {T("y")}, {T("z")}});
  std::vector<std::string> skipped;
  std::vector<Placed> placed =
      LayOut(SubreportTemplate("Page=\"Items\""), {{"orders", &orders}, {"items", &items}}, &skipped);
  std::string texts;
  for (const Placed& p : placed) texts += (texts.empty() ? "" : " ") + p.text;
  // The items page prints inside each order row and never on its own.
  EXPECT_EQ(texts, "head 1 order A items of A x y z 3 items order B items of B x y z 3 items after");
  // Everything fits on one page. The items page adds no page of its own.
  EXPECT_EQ(placed.back().page, 1);
  EXPECT_TRUE(skipped.empty()) << skipped.front();
  // At the object's place: 150 pixels in, 4 down from its band's top.
  const Placed *a = Find(placed, "order A"), *head = Find(placed, "items of A"), *x = Find(placed, "x"),
               *count = Find(placed, "3 items"), *b = Find(placed, "order B");
  ASSERT_TRUE(a && head && x && count && b);
  EXPECT_DOUBLE_EQ(head->x, 150);
  // The items header sits 4 below the order memo, which is the sub-report's Top within the band.
  EXPECT_DOUBLE_EQ(head->y, a->y + 4);
  EXPECT_DOUBLE_EQ(x->x, 150);
  EXPECT_DOUBLE_EQ(x->y, head->y + 18);
  // The order band grew to hold the items: the next order starts under them.
  EXPECT_DOUBLE_EQ(b->y, count->y + 18);
  // Find returns order A's "3 items". After it come 18 down to order B, then B's items page,
  // offset by 4: header, three items and footer, 5 × 18. Then "after" follows the grown band.
  EXPECT_DOUBLE_EQ(Find(placed, "after")->y, Find(placed, "3 items")->y + 18 + 5 * 18 + 4);
}

TEST(ReportSubreport, GoesOnOverPagesUnderThePageHeader) {
  test::VectorRows orders({"Id"}, {{T("A")}});
  std::vector<std::vector<Value>> many;
  // Forty items on a 120 mm page cannot fit under one order, so the sub-report must carry on over
  // later pages.
  for (int i = 1; i <= 40; ++i) many.push_back({N(i)});
  test::VectorRows items({"Name"}, many);
  std::vector<Placed> placed = LayOut(SubreportTemplate("Page=\"Items\""), {{"orders", &orders}, {"items", &items}});
  // Index 0 stays 0 and serves as the lower bound for item 1. Indices 1 to 40 get each item's
  // page.
  std::vector<int> page_of(42, 0);
  for (const Placed& p : placed)
    if (p.x == 150 && !p.text.empty() && std::isdigit(static_cast<unsigned char>(p.text[0])) &&
        p.text.find(' ') == std::string::npos)
      page_of[std::stoi(p.text)] = p.page;
  // Every item once, in order, over at least two pages, each under its header.
  for (int i = 1; i <= 40; ++i) EXPECT_GE(page_of[i], page_of[i - 1]) << i;
  ASSERT_GE(page_of[40], 2);
  for (const Placed& p : placed)
    if (p.text == "head " + std::to_string(p.page)) {
      EXPECT_LT(p.y, 20);
    }
  EXPECT_EQ(Find(placed, "40 items")->page, page_of[40]);
  EXPECT_EQ(placed.back().text, "after");
  EXPECT_EQ(placed.back().page, page_of[40]);
  EXPECT_GT(placed.back().y, Find(placed, "40 items")->y);
}

// A sub-report naming no page, or one laying out the page it stands on,
// is skipped and named; the rest of the report prints.
TEST(ReportSubreport, BrokenReferencesAreSkippedAndNamed) {
  // Page1's S1 lays out Loop, and Loop's own S2 names Loop again. S2 is skipped, and Loop's two
  // rows still print once under S1.
  const std::string self =
      "<?xml version=\"1.0\"?><TfrxReport><TfrxReportPage Name=\"Page1\">" +
      Band("MasterData", "MD", 0, "RowCount=\"1\"",
           Memo("top") + "<TfrxSubreport Name=\"S1\" Left=\"0\" Top=\"20\" Page=\"Loop\"/>", 40) +
      "</TfrxReportPage><TfrxReportPage Name=\"Loop\">" +
      Band("MasterData", "LD", 0, "RowCount=\"2\"",
           Memo("loop") + "<TfrxSubreport Name=\"S2\" Left=\"0\" Top=\"20\" Page=\"Loop\"/>", 40) +
      "</TfrxReportPage></TfrxReport>";
  struct Case {
    const char* name;
    std::string xml;
    const char* texts;
    const char* skipped;
  } cases[] = {
      // The items page, named by no sub-report, prints as a page of its own.
      {"missing page", SubreportTemplate("Page=\"Nowhere\""), "head 1 order A order B after items of A x 1 items",
       "Sub (sub-report page Nowhere not in the template)"},
      {"inside itself", self, "top loop loop", "S2 (sub-report page Loop inside itself)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::VectorRows orders({"Id"}, {{T("A")}, {T("B")}});
    test::VectorRows items({"Name"}, {{T("x")}});
    std::vector<std::string> skipped;
    std::vector<Placed> placed = LayOut(c.xml, {{"orders", &orders}, {"items", &items}}, &skipped);
    std::string texts;
    for (const Placed& p : placed) texts += (texts.empty() ? "" : " ") + p.text;
    EXPECT_EQ(texts, c.texts);
    // Each case has exactly one skip entry: the sub-report's name and the reason.
    EXPECT_EQ(skipped, std::vector<std::string>{c.skipped});
  }
}

TEST(ReportSubreport, PdfAndHtmlShowTheItems) {
  test::VectorRows orders({"Id"}, {{T("A")}, {T("B")}});
  test::VectorRows items({"Name"}, {{T("screws")}, {T("nails")}});
  test::TempDir dir;
  Report r;
  r.LoadFromFile(dir.Write("s.fr3", SubreportTemplate("Page=\"Items\"")));
  r.BindDataset("orders", &orders);
  r.BindDataset("items", &items);
  r.PrepareReport();
  r.ExportHtml(dir.path() + "/s.html");
  // The sub-report must not add pages in the final report either. A single page holds both orders
  // and their items.
  EXPECT_EQ(r.PageCount(), 1);
  EXPECT_EQ(Joined(Texts(test::TempDir::Read(dir.path() + "/s.html"))),
            "| head 1 order A items of A screws nails 2 items order B items of B screws nails 2 items after");
  ASSERT_NO_THROW(r.ExportPdf(dir.path() + "/s.pdf"));
  std::string text = test::PdfText(dir.path() + "/s.pdf");
  if (text.empty()) GTEST_SKIP() << "pdftotext not installed";
  std::regex row("order A +items of A"), item("screws"), after("after");
  EXPECT_TRUE(std::regex_search(text, row)) << text;
  EXPECT_TRUE(std::regex_search(text, item)) << text;
  EXPECT_TRUE(std::regex_search(text, after)) << text;
}

}  // namespace
}  // namespace report

namespace report {
namespace {

using test::Pixel;
using test::RasterPixels;

// Gradient views and gradient fills of a memo and a shape.
const char* kGradients =
    "<TfrxGradientView Name=\"Across\" Left=\"0\" Top=\"0\" Width=\"200\" Height=\"40\" BeginColor=\"255\" "
    "EndColor=\"16711680\" Style=\"gsHorizontal\"/>"
    "<TfrxGradientView Name=\"Plain\" Left=\"220\" Top=\"0\" Width=\"100\" Height=\"40\"/>"
    "<TfrxMemoView Name=\"Down\" Left=\"0\" Top=\"50\" Width=\"200\" Height=\"40\" Text=\"shaded\" "
    "FillType=\"ftGradient\" Fill.GradientStyle=\"gsVertical\" Fill.StartColor=\"65280\" Fill.EndColor=\"0\"/>"
    "<TfrxShapeView Name=\"Round\" Left=\"220\" Top=\"50\" Width=\"100\" Height=\"40\" Shape=\"skEllipse\" "
    "FillType=\"ftGradient\" Fill.GradientStyle=\"gsElliptic\" Fill.StartColor=\"16777215\" "
    "Fill.EndColor=\"8388608\"/>"
    "<TfrxMemoView Name=\"Middle\" Left=\"0\" Top=\"100\" Width=\"200\" Height=\"20\" Fill.BackColor=\"255\" "
    "FillType=\"ftGradient\" Fill.GradientStyle=\"gsHorizCenter\"/>";

// Each mark checks one object's style in the HTML. The ellipse's radial gradient is defined in the
// SVG defs as g1 and referred to by fill.
TEST(ReportGradient, HtmlPaintsEachAsItsTemplateSays) {
  test::Exported run = test::Export(test::Template(Band("ReportTitle", "T", 0, "", kGradients, 130)));
  struct Case {
    const char* object;
    const char* mark;
  } cases[] = {
      {"view, red to blue left to right", "background:linear-gradient(to right,#ff0000,#0000ff)"},
      {"view with the defaults: white to grey", "background:linear-gradient(to right,#ffffff,#808080)"},
      {"memo, green to black downwards", "background:linear-gradient(to bottom,#00ff00,#000000)"},
      {"ellipse, white in the middle to navy",
       "<defs><radialGradient id=\"g1\"><stop offset=\"0\" stop-color=\"#ffffff\"/><stop offset=\"1\" "
       "stop-color=\"#000080\"/></radialGradient></defs><ellipse"},
      {"ellipse painted with it", "fill=\"url(#g1)\""},
      {"memo from both edges to the middle", "linear-gradient(to right,#ffffff,#000000,#ffffff)"},
  };
  // The marks only have to appear somewhere in the HTML; their order is not checked.
  for (const Case& c : cases) EXPECT_NE(run.html.find(c.mark), std::string::npos) << c.object << "\n" << run.html;
  // Only "shaded" is text. The other memo has no text, and gradient views carry none.
  EXPECT_EQ(Joined(Texts(run.html)), "| shaded ");
  EXPECT_TRUE(run.skipped.empty()) << run.skipped.front();
}

TEST(ReportGradient, PdfShadesFromTheBeginToTheEndColour) {
  test::TempDir dir;
  Report r;
  // Zero margins make the raster's pixel coordinates match the template's pixel coordinates. The
  // sample points below can then name spots inside each object.
  r.LoadFromFile(dir.Write("g.fr3", test::Template(Band("ReportTitle", "T", 0, "", kGradients, 130),
                                                   "PaperWidth=\"100\" PaperHeight=\"60\" LeftMargin=\"0\" "
                                                   "TopMargin=\"0\"")));
  r.PrepareReport();
  ASSERT_NO_THROW(r.ExportPdf(dir.path() + "/g.pdf"));
  struct Case {
    const char* where;
    int x, y;
    int r, g, b;
  } cases[] = {
      {"left end of the red-blue view", 2, 20, 255, 0, 0},
      {"right end of the red-blue view", 197, 20, 0, 0, 255},
      {"middle of the red-blue view", 100, 20, 128, 0, 128},
      {"left end of the default view", 222, 20, 255, 255, 255},
      {"right end of the default view", 317, 20, 128, 128, 128},
      {"top of the memo", 100, 51, 0, 255, 0},
      {"bottom of the memo", 100, 89, 0, 0, 0},
      {"middle of the ellipse", 270, 70, 255, 255, 255},
      {"edge of the ellipse", 222, 70, 0, 0, 128},
      {"middle of the centred memo", 100, 110, 0, 0, 0},
      {"edge of the centred memo", 2, 110, 255, 255, 255},
  };
  std::vector<std::pair<int, int>> points;
  for (const Case& c : cases) points.push_back({c.x, c.y});
  std::vector<Pixel> pixels = RasterPixels(dir.path() + "/g.pdf", points);
  // RasterPixels reports a negative red when the rasteriser is missing, so the first pixel alone
  // decides the skip.
  if (pixels[0].r < 0) GTEST_SKIP() << "pdftoppm not installed";
  for (size_t i = 0; i < pixels.size(); ++i) {
    const Case& c = cases[i];
    const Pixel& p = pixels[i];
    // Within a few steps of the colour (the raster blends at its pixels).
    EXPECT_NEAR(p.r, c.r, 14) << c.where;
    EXPECT_NEAR(p.g, c.g, 14) << c.where;
    EXPECT_NEAR(p.b, c.b, 14) << c.where;
  }
  std::string text = test::PdfText(dir.path() + "/g.pdf");
  if (!text.empty()) {
    EXPECT_NE(text.find("shaded"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace report

namespace report {
namespace {

// The barcodes of an HTML export: per barcode, the widths of its top row's
// bars and spaces in modules ("211232..."), and its human-readable texts.
struct ReadBarcode {
  std::string widths;
  // Measured in modules from the top row's first bar start to its last bar end, so the quiet zones
  // are not counted.
  int modules = 0;  // from the first bar's start to the last bar's end
  std::vector<std::string> texts;
  double width = 0, height = 0;  // the symbol's extent
};

std::vector<ReadBarcode> Barcodes(const std::string& html) {
  std::vector<ReadBarcode> out;
  // One match per barcode SVG. The non-greedy body stops at the first closing svg tag, so
  // neighbouring barcodes stay apart.
  std::regex svg("<svg class=\"barcode\"[^>]*>(.*?)</svg>");
  // Each bar is a path of the form M x y h width v height. The captures read back its left edge,
  // top, width and height.
  std::regex bar("M([0-9.]+) ([0-9.]+)h([0-9.]+)v([0-9.]+)");
  std::regex text("<text [^>]*text-anchor[^>]*>([^<]*)</text>");  // not the red reason
  for (std::sregex_iterator s(html.begin(), html.end(), svg), end; s != end; ++s) {
    const std::string body = (*s)[1];
    struct Rect {
      double x, y, w, h;
    };
    std::vector<Rect> rects;
    // The smallest y among the bars marks the top row. A two-dimensional symbol is read along that
    // row only.
    double top = 1e9;
    for (std::sregex_iterator b(body.begin(), body.end(), bar); b != end; ++b) {
      rects.push_back({std::stod((*b)[1]), std::stod((*b)[2]), std::stod((*b)[3]), std::stod((*b)[4])});
      top = std::min(top, rects.back().y);
    }
    ReadBarcode r;
    std::vector<Rect> row;
    // Width and height take the largest right and bottom edges over all bars, not just the top
    // row.
    for (const Rect& x : rects) {
      if (x.y == top) row.push_back(x);
      r.width = std::max(r.width, x.x + x.w);
      r.height = std::max(r.height, x.y + x.h);
    }
    std::sort(row.begin(), row.end(), [](const Rect& a, const Rect& b) { return a.x < b.x; });
    std::vector<double> widths;
    // Bars and the gaps between them alternate, each gap being the distance from one bar's end to
    // the next bar's start. For example, bars at x 0 width 2 and x 3 width 1 give 2, 1, 1.
    for (size_t i = 0; i < row.size(); ++i) {
      if (i > 0) widths.push_back(row[i].x - row[i - 1].x - row[i - 1].w);
      widths.push_back(row[i].w);
    }
    double module = 1e9;
    // The module is the narrowest nonzero element. Each width is divided by it and rounded to a
    // single digit, so 2, 1, 1 becomes "211".
    for (double w : widths)
      if (w > 0.01) module = std::min(module, w);
    for (double w : widths) r.widths += std::to_string(static_cast<int>(std::lround(w / module)));
    // A row with no bars leaves modules at 0. This is what an invalid value shows.
    if (!row.empty()) r.modules = static_cast<int>(std::lround((row.back().x + row.back().w - row.front().x) / module));
    for (std::sregex_iterator t(body.begin(), body.end(), text); t != end; ++t) r.texts.push_back((*t)[1]);
    out.push_back(std::move(r));
  }
  return out;
}

// Places a barcode at the given left and top 0 with the attributes passed in. std::to_string
// writes the numbers with six decimals.
std::string BarcodeView(const std::string& name, double left, double w, double h, const std::string& attrs) {
  return "<TfrxBarCodeView Name=\"" + name + "\" Left=\"" + std::to_string(left) + "\" Top=\"0\" Width=\"" +
         std::to_string(w) + "\" Height=\"" + std::to_string(h) + "\" " + attrs + "/>";
}

// Exports one trivial Code 128 symbol. A skip entry means the barcode helper is unavailable, and
// the barcode tests then skip.
bool HaveBarcodeHelper() {
  test::TempDir dir;
  test::Exported run = test::Export(
      test::Template(Band("ReportTitle", "T", 0, "", BarcodeView("B", 0, 100, 40, "BarType=\"bcCode128\" Text=\"1\""))));
  return run.skipped.empty();
}

TEST(ReportBarcode, SymbolsEncodeTheirValue) {
  if (!HaveBarcodeHelper()) GTEST_SKIP() << "horalog-barcode not built (libzint-dev missing)";
  struct Case {
    const char* name;
    std::string attrs;
    // A zero module count also means "not checked" for that case.
    const char* widths;  // "" when only the checks below apply
    int modules;
    std::vector<std::string> texts;
  } cases[] = {
      // Start C, 00 three times, the check symbol (105 mod 103 = 2), stop.
      {"Code 128 digits", "BarType=\"bcCode128\" Text=\"000000\"",
       "211232" "212222" "212222" "212222" "222221" "2331112", 11 * 5 + 13, {"000000"}},
      // EAN-13 of 12 digits: the check digit 7 added, 95 modules between
      // the guards (101 ... 01010 ... 101).
      {"EAN-13", "BarType=\"bcCodeEAN13\" Text=\"590123412345\"", "", 95, {"5", "901234", "123457"}},
      {"Code 39 without text", "BarType=\"bcCode39\" Text=\"AB\" ShowText=\"False\"", "", 0, {}},
      {"QR code", "BarType=\"bcCodeQR\" Text=\"hello\"", "", 0, {}},
      {"value from an expression", "BarType=\"bcCode128\" Expression=\"'0' + '00000'\"",
       "211232" "212222" "212222" "212222" "222221" "2331112", 68, {"000000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::Exported run =
        test::Export(test::Template(Band("ReportTitle", "T", 0, "", BarcodeView("B", 0, 240, 100, c.attrs), 100)));
    EXPECT_TRUE(run.skipped.empty()) << run.skipped.front();
    std::vector<ReadBarcode> codes = Barcodes(run.html);
    ASSERT_EQ(codes.size(), 1u) << run.html;
    const ReadBarcode& b = codes[0];
    // An empty widths string skips the exact pattern check, and only the case-specific checks
    // below apply.
    if (*c.widths) {
      EXPECT_EQ(b.widths, c.widths);
    }
    if (c.modules) {
      EXPECT_EQ(b.modules, c.modules) << b.widths;
    }
    EXPECT_EQ(b.texts, c.texts);
    if (std::string(c.name) == "EAN-13") {
      // The EAN guards show as bar, space, bar of one module each, at both ends of the top row.
      EXPECT_EQ(b.widths.substr(0, 3), "111");
      EXPECT_EQ(b.widths.substr(b.widths.size() - 3), "111");
    }
    if (std::string(c.name) == "Code 39 without text") {
      // Start and stop are both '*'; each character nine elements and a gap.
      ASSERT_EQ(b.widths.size(), 4u * 10 - 1) << b.widths;
      EXPECT_EQ(b.widths.substr(0, 9), b.widths.substr(30, 9));
      // A symbol without text fills its box's height.
      EXPECT_NEAR(b.height, 100, 0.5);
    }
    if (std::string(c.name) == "QR code") {
      // Square modules (the box is wider than high) and the finder pattern's
      // seven dark modules at both ends of the top row.
      EXPECT_NEAR(b.width, b.height, 0.5);
      EXPECT_NEAR(b.height, 100, 0.5);
      EXPECT_EQ(b.widths.substr(0, 1), "7");
      EXPECT_EQ(b.widths.substr(b.widths.size() - 1), "7");
    }
  }
}

TEST(ReportBarcode, EachRowGetsItsOwnAndBadValuesAreNamed) {
  if (!HaveBarcodeHelper()) GTEST_SKIP() << "horalog-barcode not built (libzint-dev missing)";
  // The middle row is not valid EAN-13. It must give an empty symbol and a skip entry, while the
  // rows on either side still encode their own values.
  test::VectorRows rows({"Code"}, {{T("4006381333931")}, {T("not digits")}, {T("9780201379624")}});
  test::Exported run = test::Export(
      test::Template(Band("MasterData", "D", 0, "DataSet=\"ds\" DataSetName=\"ds\"",
                          BarcodeView("EAN", 0, 240, 60, "BarType=\"bcCodeEAN13\" DataSet=\"ds\" DataField=\"Code\""),
                          70)),
      {{"ds", &rows}});
  std::vector<ReadBarcode> codes = Barcodes(run.html);
  ASSERT_EQ(codes.size(), 3u);
  EXPECT_EQ(codes[0].texts, (std::vector<std::string>{"4", "006381", "333931"}));
  EXPECT_TRUE(codes[1].texts.empty());
  EXPECT_EQ(codes[1].modules, 0);
  EXPECT_EQ(codes[2].texts, (std::vector<std::string>{"9", "780201", "379624"}));
  ASSERT_EQ(run.skipped.size(), 1u);
  // Fourteen characters is the length of "EAN (barcode: ". Only that prefix is fixed, and the
  // reason that follows is not checked.
  EXPECT_EQ(run.skipped[0].compare(0, 14, "EAN (barcode: "), 0) << run.skipped[0];
  // The reason shows in the barcode's place.
  EXPECT_NE(run.html.find("fill=\"#c00\""), std::string::npos);
}

TEST(ReportBarcode, PdfDrawsTheBarsAndTheText) {
  if (!HaveBarcodeHelper()) GTEST_SKIP() << "horalog-barcode not built (libzint-dev missing)";
  test::TempDir dir;
  Report r;
  // 272 pixels for Code 128 "000000" (68 modules): a module is 4 pixels.
  r.LoadFromFile(dir.Write(
      "b.fr3", test::Template(Band("ReportTitle", "T", 0, "",
                                   BarcodeView("B", 0, 272, 60, "BarType=\"bcCode128\" Text=\"000000\""), 60),
                              "PaperWidth=\"100\" PaperHeight=\"40\" LeftMargin=\"0\" TopMargin=\"0\"")));
  r.PrepareReport();
  ASSERT_NO_THROW(r.ExportPdf(dir.path() + "/b.pdf"));
  std::string text = test::PdfText(dir.path() + "/b.pdf");
  if (text.empty()) GTEST_SKIP() << "pdftotext not installed";
  EXPECT_NE(text.find("000000"), std::string::npos) << text;
  // Start C: 2 dark, 1 light, 1 dark, 2 light, 3 dark modules.
  struct Case {
    int x;
    bool dark;
  } cases[] = {{2, true}, {6, true}, {10, false}, {14, true}, {18, false}, {22, false}, {26, true}, {34, true}};
  std::vector<std::pair<int, int>> points;
  for (const Case& c : cases) points.push_back({c.x, 10});
  std::vector<Pixel> pixels = RasterPixels(dir.path() + "/b.pdf", points);
  for (size_t i = 0; i < pixels.size(); ++i) {
    // The skip check is inside the loop, but the first pixel already decides it, since a missing
    // rasteriser leaves every pixel negative.
    if (pixels[i].r < 0) GTEST_SKIP() << "pdftoppm not installed";
    // A red value under 100 counts as a dark bar and anything brighter as a gap, which allows for
    // blending at the module edges.
    EXPECT_EQ(pixels[i].r < 100, cases[i].dark) << "x=" << cases[i].x << " r=" << pixels[i].r;
  }
}

}  // namespace
}  // namespace report
