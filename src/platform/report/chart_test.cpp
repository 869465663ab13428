// Charts by the kind of their series (bars, lines, pies), as the chart's
// binary stream names them, in HTML (SVG) and PDF.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "platform/report/propdata.h"
#include "platform/report/report.h"
#include "platform/report/test_pictures.h"
#include "platform/report/test_support.h"

namespace report {
namespace {

using test::N;
using test::T;

std::string Short(const std::string& s) { return std::string(1, static_cast<char>(s.size())) + s; }

// A component of a chart stream: class, name, one property (an
// identifier), the children, the end of the children.
std::string Component(const std::string& cls, const std::string& name, const std::string& children = "") {
  return Short(cls) + Short(name) + Short("Marks.Style") + '\x07' + Short("smsValue") + '\0' + children + '\0';
}

// The hex Chart attribute of a chart whose series are of these classes.
std::string ChartStream(const std::vector<std::string>& classes) {
  std::string series;
  for (size_t i = 0; i < classes.size(); ++i) series += Component(classes[i], "Series" + std::to_string(i + 1));
  return test::HexText("TPF0" + Component("TfrxChart", "Chart", series));
}

TEST(ReportChartStream, SeriesClassesInOrder) {
  // A series written with a child-position prefix (flags 2, an integer).
  const std::string prefixed = test::HexText(
      "TPF0" + Component("TfrxChart", "Chart", std::string("\xF2\x02\x01", 3) + Component("TPieSeries", "S1")));
  const std::string broken = ChartStream({"TLineSeries", "TBarSeries"});
  struct Case {
    const char* name;
    std::string hex;
    std::vector<std::string> classes;
  } cases[] = {
      {"bar and line", ChartStream({"TBarSeries", "TLineSeries"}), {"TBarSeries", "TLineSeries"}},
      {"pie with a prefix", prefixed, {"TPieSeries"}},
      {"no series", ChartStream({}), {}},
      // What follows a part that cannot be read is left out.
      {"cut in the second series' class name",
       broken.substr(0, broken.find(test::HexText("TBarSeries")) + 8), {"TLineSeries"}},
      {"no stream", "", {}},
      {"not a component stream", test::HexText("TPF1xyz"), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(detail::DecodeChartSeriesClasses(c.hex), c.classes) << c.name;
}

// A report title holding one chart over ds, whose series take Source2 from
// the fields named, of the classes given (none: no stream at all).
std::string ChartTemplate(const std::vector<std::string>& fields, const std::vector<std::string>& classes,
                          double w, double h) {
  std::string items;
  for (const auto& f : fields)
    items += "<item DataSetName=\"ds\" Source1=\"ds.&#34;Label&#34;\" Source2=\"ds.&#34;" + f + "&#34;\"/>";
  const std::string stream = classes.empty() ? "" : " Chart=\"" + ChartStream(classes) + "\"";
  return test::Template(test::Band("ReportTitle", "RT", 0, "",
                                   "<TfrxChartView Name=\"C\" Left=\"0\" Top=\"0\" Width=\"" + std::to_string(w) +
                                       "\" Height=\"" + std::to_string(h) + "\"" + stream + "><SeriesData>" + items +
                                       "</SeriesData></TfrxChartView>",
                                   h + 10));
}

std::vector<std::string> All(const std::string& html, const std::string& pattern) {
  std::vector<std::string> out;
  std::regex re(pattern);
  for (std::sregex_iterator it(html.begin(), html.end(), re), end; it != end; ++it) out.push_back((*it)[1].str());
  return out;
}

// Five labels; A, B and C share the circle 1 : 1 : 3 (72, 72 and 216
// degrees, the last the larger arc), D (0) and E (-3) have no slice. Chart 300 x 200: the legend is 25 wide, the circle's
// radius 96 at (135.5, 100).
TEST(ReportChart, PieSlicesHaveTheirShareOfTheCircle) {
  test::VectorRows rows({"Label", "Value", "Other"}, {{T("A"), N(1), N(5)},
                                                     {T("B"), N(1), N(5)},
                                                     {T("C"), N(3), N(5)},
                                                     {T("D"), N(0), N(5)},
                                                     {T("E"), N(-3), N(5)}});
  test::VectorRows one({"Label", "Value"}, {{T("Only"), N(7)}});
  struct Case {
    const char* name;
    std::string xml;
    test::VectorRows* rows;
    std::vector<std::string> slices;  // path data or "circle"
    std::vector<std::string> legend;
    const char* skipped;  // "" none
  } cases[] = {
      {"a pie", ChartTemplate({"Value"}, {"TPieSeries"}, 300, 200), &rows,
       {"M135.5 100L135.5 4A96 96 0 0 1 226.8 70.33Z", "M135.5 100L226.8 70.33A96 96 0 0 1 191.93 177.67Z",
        "M135.5 100L191.93 177.67A96 96 0 1 1 135.5 4Z"},
       {"A", "B", "C"},
       ""},
      {"a pie beside a bar series draws the pie alone", ChartTemplate({"Other", "Value"}, {"TBarSeries", "TPieSeries"}, 300, 200),
       &rows,
       {"M135.5 100L135.5 4A96 96 0 0 1 226.8 70.33Z", "M135.5 100L226.8 70.33A96 96 0 0 1 191.93 177.67Z",
        "M135.5 100L191.93 177.67A96 96 0 1 1 135.5 4Z"},
       {"A", "B", "C"},
       "C (series beside the pie Value not drawn)"},
      {"a donut is drawn as a pie; one slice is the whole circle", ChartTemplate({"Value"}, {"TDonutSeries"}, 300, 200),
       &one, {"circle"}, {"Only"}, "C (TDonutSeries drawn as a pie)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::Exported e = test::Export(c.xml, {{"ds", c.rows}});
    std::vector<std::string> slices = All(e.html, "<path class=\"slice\" d=\"([^\"]*)\"");
    if (e.html.find("<circle class=\"slice\"") != std::string::npos) slices.push_back("circle");
    EXPECT_EQ(slices, c.slices);
    EXPECT_EQ(All(e.html, "<text x=\"[^\"]*\" y=\"[^\"]*\">([^<]*)</text>"), c.legend);
    EXPECT_EQ(e.html.find("<rect x=\"19"), std::string::npos) << "no bars";
    if (*c.skipped) {
      EXPECT_NE(std::find(e.skipped.begin(), e.skipped.end(), c.skipped), e.skipped.end()) << e.html;
    } else {
      EXPECT_TRUE(e.skipped.empty());
    }
  }
}

// Bars and a line on one scale. Chart 408 x 216 with a legend: the plot
// runs from y 26 to 200 (zero), 4.35 pixels a unit up to 40; four slots of
// 100 from x 4, points at their middles. The line has no value for C: two
// runs.
TEST(ReportChart, LinePointsSitOverTheirLabels) {
  test::VectorRows bars({"Label", "Value"}, {{T("A"), N(10)}, {T("B"), N(20)}, {T("C"), N(40)}, {T("D"), N(30)}});
  test::VectorRows line({"Label", "Trend"}, {{T("A"), N(20)}, {T("B"), N(40)}, {T("D"), N(0)}});
  std::string xml = ChartTemplate({"Value"}, {"TBarSeries", "TLineSeries"}, 408, 216);
  // The second series reads another dataset.
  const std::string second = "<item DataSetName=\"ln\" Source1=\"ln.&#34;Label&#34;\" Source2=\"ln.&#34;Trend&#34;\"/>";
  xml.insert(xml.find("</SeriesData>"), second);
  test::Exported e = test::Export(xml, {{"ds", &bars}, {"ln", &line}});
  EXPECT_EQ(All(e.html, "<polyline class=\"line\"[^>]* points=\"([^\"]*)\""),
            (std::vector<std::string>{"54,113 154,26 ", "354,200 "}));
  EXPECT_EQ(All(e.html, "<circle class=\"point\"[^>]*><title>([^<]*)</title>"),
            (std::vector<std::string>{"A, Trend: 20", "B, Trend: 40", "D, Trend: 0"}));
  // The bar series keeps the whole bar width of its slots.
  EXPECT_EQ(All(e.html, "<rect (x=\"[^\"]*\" y=\"[^\"]*\" width=\"[^\"]*\" height=\"[^\"]*\") fill=\"#4a7ebb\"><title>B"),
            std::vector<std::string>{"x=\"119\" y=\"113\" width=\"70\" height=\"87\""});
  EXPECT_EQ(All(e.html, "<text x=\"[^\"]*\" y=\"[^\"]*\">([^<]*)</text>"),
            (std::vector<std::string>{"Value", "Trend"}));
  // Without a stream the same series are bars, as before.
  test::Exported plain = test::Export(ChartTemplate({"Value"}, {}, 408, 216), {{"ds", &bars}});
  EXPECT_EQ(plain.html.find("<polyline"), std::string::npos);
  EXPECT_EQ(All(plain.html, "<rect[^>]*><title>([^<]*)</title>"),
            (std::vector<std::string>{"A: 10", "B: 20", "C: 40", "D: 30"}));
}

// The PDF draws the same slices and lines: pixels inside each slice and on
// the line have the series' colours, the legend reads back as text.
TEST(ReportChart, PieAndLineInPdf) {
  if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext not installed";
  test::VectorRows rows({"Label", "Value"}, {{T("North"), N(1)}, {T("South"), N(1)}, {T("West"), N(2)}});
  std::string pie = ChartTemplate({"Value"}, {"TPieSeries"}, 300, 200);
  std::string line = ChartTemplate({"Value"}, {"TLineSeries"}, 300, 200);
  // One page: the pie's band, then the line's below it (Top 220).
  const std::string line_band = line.substr(line.find("<TfrxReportTitle"),
                                            line.find("</TfrxReportTitle>") + 18 - line.find("<TfrxReportTitle"));
  std::string xml = pie;
  std::string band = line_band;
  band.replace(band.find("ReportTitle"), 11, "ReportSummary");
  band.replace(band.rfind("ReportTitle"), 11, "ReportSummary");
  band.replace(band.find("Top=\"0"), 6, "Top=\"220");
  xml.insert(xml.find("</TfrxReportPage>"), band);
  test::TempDir dir;
  Report r;
  r.LoadFromFile(dir.Write("c.fr3", xml));
  r.BindDataset("ds", &rows);
  r.PrepareReport();
  ASSERT_NO_THROW(r.ExportPdf(dir.path() + "/c.pdf"));
  const std::string text = test::PdfText(dir.path() + "/c.pdf");
  for (const char* label : {"North", "South", "West"}) EXPECT_NE(text.find(label), std::string::npos) << text;
  // The page's margins put the pie chart at (37.8, 37.8) and the line's 210
  // pixels lower (the title band is 210 high). Pie: a legend 49 wide
  // (labels of 5 letters), radius 96 at (37.8 + 123.5, 37.8 + 100). Line:
  // slots of 97.33 from x 41.8, zero at 247.8 + 184, 86 pixels a unit: the
  // first two points at (90.5, 345.8) and (187.8, 345.8).
  struct Case {
    const char* where;
    int x, y;
    int r, g, b;
  } cases[] = {
      {"North, up right", 201, 98, 0x4a, 0x7e, 0xbb},
      {"South, down right", 201, 178, 0xe0, 0x7b, 0x39},
      {"West, left", 111, 138, 0x5a, 0xa4, 0x69},
      {"outside the pie", 251, 48, 255, 255, 255},
      {"the line between the first two points", 139, 345, 0x4a, 0x7e, 0xbb},
  };
  std::vector<std::pair<int, int>> points;
  for (const Case& c : cases) points.push_back({c.x, c.y});
  std::vector<test::Pixel> pixels = test::RasterPixels(dir.path() + "/c.pdf", points);
  if (pixels[0].r < 0) GTEST_SKIP() << "pdftoppm not installed";
  for (size_t i = 0; i < pixels.size(); ++i) {
    EXPECT_NEAR(pixels[i].r, cases[i].r, 20) << cases[i].where;
    EXPECT_NEAR(pixels[i].g, cases[i].g, 20) << cases[i].where;
    EXPECT_NEAR(pixels[i].b, cases[i].b, 20) << cases[i].where;
  }
}

}  // namespace
}  // namespace report
