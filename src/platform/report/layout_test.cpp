// Band layout on small templates written here, read back from the HTML
// export as the sequence of printed memo texts.
#include <gtest/gtest.h>

#include "platform/report/report.h"
#include "platform/report/test_support.h"

namespace report {
namespace {

using test::N;
using test::T;

using test::Band;
using test::Export;
using test::Exported;
using test::Joined;
using test::Memo;
using test::Template;
using test::Texts;

// Five order rows for three customers, with amounts summing to 25; A has two rows, B one and C
// two, which the group and highlight tests depend on.
test::VectorRows Orders() {
  return test::VectorRows({"Customer", "Item", "Amount"}, {{T("A"), T("a1"), N(10)},
                                                          {T("A"), T("a2"), N(5)},
                                                          {T("B"), T("b1"), N(7)},
                                                          {T("C"), T("c1"), N(1)},
                                                          {T("C"), T("c2"), N(2)}});
}

// The bands are declared out of order, and the expected text follows their tops instead: title 0,
// header 100, data 200, footer 300, summary 400. The dataset is bound as "DS" while the template
// says "ds", and the rows still print.
TEST(ReportLayout, BandsPrintInTopOrderWithHeaderAndFooterAroundTheData) {
  auto rows = Orders();
  std::string xml = Template(
      Band("Footer", "F", 300, "", Memo("total [SUM(&lt;ds.&#34;Amount&#34;&gt;, D)]")) +
      Band("MasterData", "D", 200, "DataSet=\"ds\" DataSetName=\"ds\"", Memo("[ds.&#34;Item&#34;]")) +
      Band("ReportSummary", "S", 400, "", Memo("end [COUNT(D)]")) +
      Band("Header", "H", 100, "", Memo("items")) + Band("ReportTitle", "T", 0, "", Memo("title")));
  Exported run = Export(xml, {{"DS", &rows}});
  // Each "|" opens a page. SUM(..., D) gives 10+5+7+1+2 = 25 and COUNT(D) counts the five data
  // rows. The footer's sum covers the whole dataset because this band has no group header.
  EXPECT_EQ(Joined(Texts(run.html)), "| title items a1 a2 b1 c1 c2 total 25 end 5");
}

TEST(ReportLayout, NestedGroupsPairFootersByTopAndResetTheirSums) {
  auto rows = test::VectorRows({"Region", "Customer", "Amount"}, {{T("N"), T("A"), N(1)},
                                                                 {T("N"), T("A"), N(2)},
                                                                 {T("N"), T("B"), N(4)},
                                                                 {T("S"), T("C"), N(8)}});
  // Two headers, then data, then two footers: the lower footer pairs with the
  // outer header, the upper one with the inner header.
  std::string sum = "[SUM(&lt;ds.&#34;Amount&#34;&gt;)]";
  // G1's condition is a bare field and G2's is wrapped in angle brackets; both forms must group.
  std::string xml = Template(
      Band("GroupHeader", "G1", 10, "Condition=\"ds.&#34;Region&#34;\"", Memo("R [ds.&#34;Region&#34;]")) +
      Band("GroupHeader", "G2", 40, "Condition=\"&lt;ds.&#34;Customer&#34;&gt;\"", Memo("C [ds.&#34;Customer&#34;]")) +
      Band("MasterData", "D", 70, "DataSetName=\"ds\"", Memo("[ds.&#34;Amount&#34;]")) +
      Band("GroupFooter", "GF2", 100, "", Memo("c-sum [ds.&#34;Customer&#34;] " + sum)) +
      Band("GroupFooter", "GF1", 130, "", Memo("r-sum [ds.&#34;Region&#34;] " + sum)) +
      Band("ReportSummary", "S", 160, "", Memo("all " + sum)));
  Exported run = Export(xml, {{"ds", &rows}});
  // Worked through: customer A sums 1+2 = 3 and B sums 4, so region N sums 7; region S holds only
  // C's 8, and the summary gives 15. Each footer's sum starts again after it prints.
  EXPECT_EQ(Joined(Texts(run.html)),
            "| R N C A 1 2 c-sum A 3 C B 4 c-sum B 4 r-sum N 7 R S C C 8 c-sum C 8 r-sum S 8 all 15");
}

TEST(ReportLayout, DetailBandRunsOncePerMasterRowAndFilterApplies) {
  auto masters = test::VectorRows({"Id"}, {{N(1)}, {N(2)}, {N(3)}});
  auto details = test::VectorRows({"Line"}, {{T("x")}, {T("y")}});
  // The filter drops master 2, so the detail band prints after masters 1 and 3 only.
  std::string xml = Template(
      Band("MasterData", "M", 10, "DataSetName=\"m\" Filter=\"&lt;m.&#34;Id&#34;&gt; &lt;&gt; 2\"",
           Memo("master [m.&#34;Id&#34;]")) +
      Band("DetailData", "DD", 40, "DataSetName=\"d\"", Memo("[d.&#34;Line&#34;][Line]")));
  Exported run = Export(xml, {{"m", &masters}, {"d", &details}});
  // [Line] numbers the detail rows from 1 and starts again for each master, which gives "x1 y2"
  // both times.
  EXPECT_EQ(Joined(Texts(run.html)), "| master 1 x1 y2 master 3 x1 y2");
}

TEST(ReportLayout, MasterWithoutDetailRowsPrintsOnlyWhenAskedTo) {
  auto masters = test::VectorRows({"Id"}, {{N(1)}, {N(2)}});
  auto none = test::VectorRows({"Line"}, {});
  // The empty flag runs the default case and the second runs the PrintIfDetailEmpty case against
  // the same empty detail dataset.
  for (const char* flag : {"", "PrintIfDetailEmpty=\"True\""}) {
    std::string xml = Template(
        Band("MasterData", "M", 10, std::string("DataSetName=\"m\" ") + flag, Memo("master [m.&#34;Id&#34;]")) +
        Band("DetailData", "DD", 40, "DataSetName=\"d\"", Memo("[d.&#34;Line&#34;]")));
    Exported run = Export(xml, {{"m", &masters}, {"d", &none}});
    // By default a master whose detail has no rows is not printed, so the report is one empty page
    // ("|"). With the flag, both masters print.
    EXPECT_EQ(Joined(Texts(run.html)), *flag ? "| master 1 master 2" : "|") << flag;
  }
}

TEST(ReportLayout, PagesBreakWithHeadersFootersAndTotalPages) {
  std::vector<std::vector<Value>> data;
  for (int i = 1; i <= 25; ++i) data.push_back({N(i)});
  auto rows = test::VectorRows({"N"}, data);
  // A 100 mm page with 10 mm margins holds 302 px: header 20 + footer 20
  // leave 262 px, so 13 rows of 20 px per page; the title (above the page
  // header on the first page) takes one row's room.
  std::string xml = Template(
      Band("ReportTitle", "T", 0, "", Memo("title")) +
      Band("PageHeader", "PH", 30, "", Memo("head [Page#]/[TotalPages#]")) +
      Band("MasterData", "D", 50, "DataSetName=\"ds\"", Memo("[ds.&#34;N&#34;]")) +
      Band("PageFooter", "PF", 100, "", Memo("foot [Page] of [TotalPages]")),
      "PaperWidth=\"100\" PaperHeight=\"100\" LeftMargin=\"10\" RightMargin=\"10\" TopMargin=\"10\" "
      "BottomMargin=\"10\"");
  Exported run = Export(xml, {{"ds", &rows}});
  std::string want = "| title head 1/2";
  for (int i = 1; i <= 12; ++i) want += " " + std::to_string(i);
  want += " foot 1 of 2 | head 2/2";
  for (int i = 13; i <= 25; ++i) want += " " + std::to_string(i);
  want += " foot 2 of 2";
  EXPECT_EQ(Joined(Texts(run.html)), want);
  // The page count returned by the run matches the two pages printed.
  EXPECT_EQ(run.pages, 2);
}

TEST(ReportLayout, StartNewPageChildRowCountHighlightAndHideZeros) {
  auto rows = Orders();
  // StartNewPage puts each customer on its own page. The child band C1 prints after every data
  // row, and the band R has no dataset and prints RowCount times.
  std::string xml = Template(
      Band("GroupHeader", "G", 10, "Condition=\"ds.&#34;Customer&#34;\" StartNewPage=\"True\"",
           Memo("[ds.&#34;Customer&#34;]")) +
      Band("MasterData", "D", 40, "DataSetName=\"ds\" Child=\"C1\"",
           Memo("[ds.&#34;Amount&#34; - 10]", "HideZeros=\"True\" Highlight.Condition=\"&lt;Line#&gt; = 2\" "
                                              "Highlight.Fill.BackColor=\"255\"")) +
      Band("Child", "C1", 70, "", Memo("child")) +
      Band("MasterData", "R", 100, "RowCount=\"2\"", Memo("row [Line]")));
  // Amounts minus 10 give A: 0 and -5, B: -3, C: -9 and -8. HideZeros blanks A's 0, which leaves
  // the double space after "A". Band R then prints "row 1" and "row 2".
  Exported run = Export(xml, {{"ds", &rows}});
  EXPECT_EQ(Joined(Texts(run.html)),
            "| A  child -5 child | B -3 child | C -9 child -8 child row 1 row 2");
  // The second line of each group is highlighted red: its style class is
  // used twice.
  std::smatch m;
  // This finds the style class whose rule sets the red background, so its uses can be counted.
  ASSERT_TRUE(std::regex_search(run.html, m, std::regex("\\.(c[0-9]+)\\{[^}]*background:#ff0000")));
  // A use is the class name closing a class attribute, matched as a space, the name, then a quote.
  std::regex use(" " + m[1].str() + "\"");
  EXPECT_EQ(std::distance(std::sregex_iterator(run.html.begin(), run.html.end(), use), std::sregex_iterator()), 2);
}

TEST(ReportLayout, StretchedBandGrowsWithItsText) {
  std::string long_text(120, 'x');
  // A space goes at every 11th index from 10 on, so the text is words of ten x's that wrap within
  // the 100 px memo.
  for (size_t i = 10; i < long_text.size(); i += 11) long_text[i] = ' ';
  std::string stretch = "<TfrxMemoView Name=\"L\" Left=\"0\" Top=\"0\" Width=\"100\" Height=\"18\" "
                        "StretchMode=\"smActualHeight\" Text=\"" + long_text + "\"/>";
  std::string xml = Template(Band("ReportTitle", "T", 0, "Stretched=\"True\"", stretch) +
                             Band("ReportSummary", "S", 100, "Stretched=\"False\"", Memo("after")) +
                             Band("PageFooter", "F", 200, "", stretch));
  Exported run = Export(xml);
  std::vector<double> tops;
  // Captures each band's top and its height when the style states one. A missing height is
  // recorded as 0, meaning the band kept its template height.
  std::regex top("class=\"band [^\"]*\" style=\"top:([0-9.]+)px(;height:([0-9.]+)px)?");
  std::vector<double> heights;
  for (std::sregex_iterator it(run.html.begin(), run.html.end(), top), end; it != end; ++it) {
    tops.push_back(std::stod((*it)[1].str()));
    heights.push_back((*it)[3].matched ? std::stod((*it)[3].str()) : 0);
  }
  // Three bands print: the title, the summary and the page footer, in that order.
  ASSERT_EQ(tops.size(), 3u);
  EXPECT_GT(heights[0], 90) << "the title grew to hold about eight lines";
  // The summary moves down by what the title grew; 0.02 allows for rounding in the written pixel
  // values.
  EXPECT_NEAR(tops[1], tops[0] + heights[0], 0.02) << "the summary follows the grown title";
  // The page footer holds the same stretching memo but the band is not marked Stretched, so it
  // writes no height.
  EXPECT_EQ(heights[2], 0) << "a band that is not stretched keeps its height";
}

TEST(ReportLayout, VariablesFunctionsAndErrorsInPlace) {
  // The variable values cover a quoted string, an arithmetic expression, text that does not parse,
  // a bare word, and a value with CR LF inside.
  std::string vars =
      "<item Name=\"Quoted\" Value=\"'text'\"/><item Name=\"Sum\" Value=\"1 + 2\"/>"
      "<item Name=\"Raw\" Value=\"not an expression (\"/><item Name=\"Word\" Value=\"Horalog\"/><item Name=\"Lines\" Value=\"a&#13;&#10;b\"/>";
  std::string xml = Template(Band("ReportTitle", "T", 0, "",
                                  Memo("[Quoted]|[Sum]|[Raw]|[Word]|[Set]|[Twice(4)]|[Twice()]|[1/0]|[Nope(1)]|"
                                       "[Lines]")),
                             "", vars);
  // The callback sets variables and functions on the Report before the export runs; the value
  // given to SetVariable is itself an expression, here a quoted string.
  Exported run = Export(xml, {}, [](Report& r) {
    r.SetVariable("Set", "'from the application'");
    r.AddFunction("function Twice(x: double): double", [](const std::string& name, const std::vector<Value>& args,
                                                          Value& result) {
      // The callback gets the function name in upper case, as registered in FunctionEntry, and
      // leaves result untouched for any other name.
      if (name == "TWICE") result = Value::Number(args[0].number * 2);
    });
  });
  // Errors print in place of their expression and the rest of the memo still prints: a wrong
  // argument count, a division by zero and an unknown function each give a message. Text that does
  // not parse and the bare word print as written, and CR LF reaches the text as one newline.
  EXPECT_EQ(Joined(Texts(run.html)),
            "| text|3|not an expression (|Horalog|from the application|8|TWICE needs 1 argument|division by zero|"
            "unknown function NOPE|a\nb");
}

TEST(ReportLayout, DataIsEscapedAndOnlyTheAllowedTagsPass) {
  // The data value carries a script tag, an ampersand and a bold tag, which exercise the escaping.
  auto rows = test::VectorRows({"Name"}, {{T("<script>alert(1)</script> & <b>x</b>")}});
  std::string xml = Template(
      Band("MasterData", "D", 0, "DataSetName=\"ds\"",
           Memo("&lt;b&gt;[ds.&#34;Name&#34;]&lt;/b&gt; &lt;img src=x onerror=y&gt; &lt;font color=&#34;red&#34;&gt;r&lt;/font&gt;",
                "AllowHTMLTags=\"True\"") +
               "<TfrxMemoView Name=\"P\" Left=\"0\" Top=\"20\" Width=\"200\" Height=\"18\" "
               "Text=\"[ds.&#34;Name&#34;]\"/>"));
  // Memo D allows HTML tags and memo P, with the same data, does not.
  Exported run = Export(xml, {{"ds", &rows}});
  EXPECT_EQ(run.html.find("<script>"), std::string::npos);
  EXPECT_EQ(run.html.find("<img src=x"), std::string::npos);
  // In the tag-allowing memo, <b> passes even when it comes from the data, while <script> and the
  // ampersand are escaped.
  EXPECT_NE(run.html.find("<b>&lt;script&gt;alert(1)&lt;/script&gt; &amp; <b>x</b></b>"), std::string::npos)
      << "allowed tags pass, even from data, the rest is text";
  // <img> is not an allowed tag, so it is shown as text even in the memo that allows tags.
  EXPECT_NE(run.html.find("&lt;img src=x onerror=y&gt;"), std::string::npos);
  EXPECT_NE(run.html.find("<font color=\"red\">r</font>"), std::string::npos);
  EXPECT_NE(run.html.find("&lt;script&gt;alert(1)&lt;/script&gt; &amp; &lt;b&gt;x&lt;/b&gt;"), std::string::npos)
      << "a memo without AllowHTMLTags shows every tag as text";
}

// A chart of 200 by 100 pixels in the title, one series item each.
std::string Chart(const std::vector<std::string>& series) {
  // Each series attribute string is wrapped as its own <item/> inside SeriesData.
  std::string items;
  for (const std::string& s : series) items += "<item " + s + "/>";
  return Band("ReportTitle", "T", 0, "",
              "<TfrxChartView Name=\"Chart1\" Left=\"0\" Top=\"0\" Width=\"200\" Height=\"100\"><SeriesData>" +
                  items + "</SeriesData></TfrxChartView>",
              100);
}

std::string Series(const std::string& ds, const std::string& label, const std::string& value) {
  // Source1 names the label field and Source2 the value field, both qualified by the dataset name.
  return "DataSetName=\"" + ds + "\" Source1=\"" + ds + ".&#34;" + label + "&#34;\" Source2=\"" + ds + ".&#34;" +
         value + "&#34;\"";
}

// The pieces of the first chart SVG in the HTML, as the chart tests compare them.
struct SvgChart {
  std::vector<std::string> bars;    // "title fill" of each bar, in order
  std::vector<double> bar_x;        // their left sides
  std::vector<std::string> swatches;  // fills of the rectangles without a title
  std::vector<std::string> texts;   // labels, then legend names
};

// Returns an empty SvgChart when the HTML holds no chart, so each comparison then fails on its
// expected contents.
SvgChart ReadChart(const std::string& html) {
  SvgChart c;
  size_t open = html.find("<svg class=\"chart\"");
  if (open == std::string::npos) return c;
  // Only the first chart's SVG is searched, up to its closing tag.
  std::string svg = html.substr(open, html.find("</svg>", open) - open);
  // Bars carry a <title> and legend swatches do not; that is how the two are told apart below.
  std::regex rect("<rect x=\"([-0-9.]+)\"[^>]* fill=\"(#[0-9a-f]{6})\">(?:<title>([^<]*)</title>)?</rect>");
  for (std::sregex_iterator it(svg.begin(), svg.end(), rect), end; it != end; ++it) {
    if ((*it)[3].matched) {
      c.bars.push_back((*it)[3].str() + " " + (*it)[2].str());
      c.bar_x.push_back(std::stod((*it)[1].str()));
    } else {
      c.swatches.push_back((*it)[2].str());
    }
  }
  std::regex text("<text[^>]*>([^<]*)</text>");
  for (std::sregex_iterator it(svg.begin(), svg.end(), text), end; it != end; ++it) c.texts.push_back((*it)[1].str());
  return c;
}

TEST(ReportLayout, ChartDrawsEverySeriesAsGroupedBarsWithALegend) {
  // Both series of this dataset give T1 and T2 bars side by side: Est in the first colour, Act in
  // the second.
  auto tasks = test::VectorRows({"Task", "Est", "Act"}, {{T("T1"), N(10), N(12)}, {T("T2"), N(8), N(5)}});
  // A second dataset with a row for T2 only, one the first lacks, and a
  // value that is no number.
  auto other = test::VectorRows({"Task", "Est"}, {{T("T2"), N(3)}, {T("T9"), T("n/a")}});
  auto awkward = test::VectorRows({"Task", "Est"}, {{T("<b>&"), N(1)}});
  const std::string kBlue = "#4a7ebb", kOrange = "#e07b39";
  struct Case {
    const char* name;
    std::vector<std::string> series;
    std::vector<std::string> bars, swatches, texts;
    const char* skipped;
  } cases[] = {
      {"one series: bars in one colour, no legend",
       {Series("ds", "Task", "Est")},
       {"T1: 10 " + kBlue, "T2: 8 " + kBlue},
       {},
       {"T1", "T2"},
       ""},
      {"two series of one dataset: bars side by side under each label, a legend naming the fields",
       {Series("ds", "Task", "Est"), Series("ds", "Task", "Act")},
       {"T1, Est: 10 " + kBlue, "T1, Act: 12 " + kOrange, "T2, Est: 8 " + kBlue, "T2, Act: 5 " + kOrange},
       {kBlue, kOrange},
       {"T1", "T2", "Est", "Act"},
       ""},
      {"series of different rows meet under their labels; a missing value draws no bar",
       {Series("ds", "Task", "Est"), Series("other", "Task", "Est")},
       {"T1, Est: 10 " + kBlue, "T2, Est: 8 " + kBlue, "T2, Est: 3 " + kOrange, "T9, Est: 0 " + kOrange},
       {kBlue, kOrange},
       {"T1", "T2", "T9", "Est", "Est"},
       ""},
      {"a series without its dataset is named as skipped, the other drawn alone",
       {Series("absent", "Task", "Est"), Series("ds", "Task", "Act")},
       {"T1: 12 " + kBlue, "T2: 5 " + kBlue},
       {},
       {"T1", "T2"},
       "Chart1 (chart dataset absent not available)"},
      {"labels and names are escaped",
       {Series("odd", "Task", "Est"), "DataSetName=\"odd\" Source1=\"odd.&#34;Task&#34;\" "
                                      "Source2=\"odd.&#34;a&lt;b&#34;\""},
       {"&lt;b&gt;&amp;, Est: 1 " + kBlue, "&lt;b&gt;&amp;, a&lt;b: 0 " + kOrange},
       {kBlue, kOrange},
       {"&lt;b&gt;&amp;", "Est", "a&lt;b"},
       ""},
  };
  for (const Case& c : cases) {
    // All three datasets are bound in every case; each case picks its series by name.
    Exported run = Export(Template(Chart(c.series)), {{"ds", &tasks}, {"other", &other}, {"odd", &awkward}});
    SvgChart chart = ReadChart(run.html);
    EXPECT_EQ(chart.bars, c.bars) << c.name;
    EXPECT_EQ(chart.swatches, c.swatches) << c.name;
    EXPECT_EQ(chart.texts, c.texts) << c.name;
    EXPECT_TRUE(std::is_sorted(chart.bar_x.begin(), chart.bar_x.end())) << c.name << ": grouped left to right";
    // An empty expected string is found in any text, so only the case with a named skip checks the
    // skipped list.
    EXPECT_EQ(Joined(run.skipped).find(c.skipped) != std::string::npos, true) << c.name << Joined(run.skipped);
    // The raw label "<b>&" must never reach the HTML unescaped.
    EXPECT_EQ(run.html.find("<b>&"), std::string::npos) << c.name;
  }
}

TEST(ReportLayout, OneSeriesChartKeepsItsShape) {
  // 200 by 100: the bars fill 70% of a 96 pixel slot each, from 12 pixels
  // below the top to the zero line 16 pixels above the bottom.
  auto rows = test::VectorRows({"L", "V"}, {{T("A"), N(10)}, {T("B"), N(5)}});
  // Worked numbers: the plot runs from x 4 to 196, so each of the two slots is 96 wide and each
  // bar is 67.2. The first bar starts at 4 + 14.4 = 18.4 and the second at 114.4. The zero line is
  // at y 84 and the top at 12, so 10 takes 72 px and 5 takes 36 from y 48. Labels sit at the slot
  // middles, 52 and 148.
  Exported run = Export(Template(Chart({Series("ds", "L", "V")})), {{"ds", &rows}});
  for (const char* part :
       {"viewBox=\"0 0 200 100\" font-family=\"Arial\" font-size=\"10\">",
        "<rect x=\"18.4\" y=\"12\" width=\"67.2\" height=\"72\" fill=\"#4a7ebb\"><title>A: 10</title></rect>",
        "<rect x=\"114.4\" y=\"48\" width=\"67.2\" height=\"36\" fill=\"#4a7ebb\"><title>B: 5</title></rect>",
        "<text x=\"52\" y=\"96\" text-anchor=\"middle\">A</text>",
        "<text x=\"148\" y=\"96\" text-anchor=\"middle\">B</text>",
        "<line x1=\"4\" y1=\"84\" x2=\"196\" y2=\"84\" stroke=\"#333\"/>"})
    EXPECT_NE(run.html.find(part), std::string::npos) << part << "\n" << run.html;
}

TEST(ReportLayout, ChartBarsStayCappedWithManySeriesRows) {
  std::vector<std::vector<Value>> data;
  // 1500 labels with two series would make 3000 bars.
  for (int i = 0; i < 1500; ++i) data.push_back({N(i), N(1), N(2)});
  auto rows = test::VectorRows({"L", "A", "B"}, data);
  Exported run = Export(Template(Chart({Series("ds", "L", "A"), Series("ds", "L", "B")})), {{"ds", &rows}});
  SvgChart chart = ReadChart(run.html);
  // The bars stop at 1000, which is 500 labels of two bars each, so the last bar drawn is label
  // 499's second series.
  EXPECT_EQ(chart.bars.size(), 1000u);
  EXPECT_EQ(chart.bars.back(), "499, B: 2 #e07b39");
}

TEST(ReportLayout, UnknownObjectsAndUnboundDatasetsAreSkippedAndNamed) {
  // The script, the dialog page, the dot-matrix memo, the band on an unbound dataset and the
  // unknown band are all things the run skips.
  std::string xml =
      "<?xml version=\"1.0\"?><TfrxReport ScriptText.Text=\"begin ShowMessage('x'); end.\">"
      "<TfrxDialogPage Name=\"Dialog1\"/><TfrxReportPage Name=\"P\">" +
      Band("ReportTitle", "T", 0, "",
           "<TfrxDMPMemoView Name=\"Dot1\" Left=\"0\" Top=\"0\" Width=\"10\" Height=\"10\"/>" + Memo("ok")) +
      Band("MasterData", "D", 30, "DataSetName=\"absent\"", Memo("row")) + "<TfrxWeirdBand Name=\"W\"/>" +
      "</TfrxReportPage></TfrxReport>";
  Exported run = Export(xml);
  // Only the plain memo prints; the band on the unbound dataset prints nothing.
  EXPECT_EQ(Joined(Texts(run.html)), "| ok");
  std::string all = Joined(run.skipped);
  // Each skipped item is named with its kind, its name and, where given, a reason in parentheses.
  for (const char* s : {"script (ScriptText)", "TfrxDialogPage Dialog1", "TfrxDMPMemoView Dot1 (dot-matrix)",
                        "D (dataset absent not bound)", "TfrxWeirdBand W"})
    EXPECT_NE(all.find(s), std::string::npos) << s << " in " << all;
  size_t comment = run.html.find("<!-- skipped:");
  ASSERT_NE(comment, std::string::npos);
  // All skipped items are listed in a single HTML comment.
  EXPECT_EQ(run.html.find("<!--", comment + 1), std::string::npos) << "one comment";
}

}  // namespace
}  // namespace report
