/*
 * Tests the pure functions of home.h: standard hours per month, the precedence of week states, bar
 * chart scaling, escaping and links, and meter fill widths. Each test runs a small table of cases
 * and checks substrings of the produced SVG with Has. The chart and meter tests assert exact
 * coordinates, so they fail on any change to the layout constants.
 */
#include "timesheet/home.h"

#include <gtest/gtest.h>

namespace {

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Each month is tried from three different days; only the month matters, so all three must give
// the same hours.
TEST(Home, StandardHoursOfAMonthCountItsWorkdays) {
  static const struct {
    int y, m;
    double per_week, hours;
  } cases[] = {
      {2024, 3, 40, 168},   // 21 workdays
      {2024, 2, 40, 168},   // leap February: 21
      {2023, 2, 40, 160},   // 20
      {2024, 6, 37.5, 150}, // 20
      {2024, 3, 0, 0},
  };
  // A per-week figure of 0 gives 0 whatever the month.
  for (const auto& c : cases)
    for (int day : {1, 15, 28})
      EXPECT_DOUBLE_EQ(StandardHoursOfMonth(sys::EncodeDate(c.y, c.m, day), c.per_week), c.hours)
          << c.y << "-" << c.m << "-" << day;
}

// A rejection wins only when nothing is submitted or approved, and it also wins with zero rows.
TEST(Home, WeekStates) {
  static const struct {
    int rows, submitted, approved;
    bool rejected;
    const char* state;
  } cases[] = {
      {0, 0, 0, false, "Empty"},     {3, 0, 0, false, "UnSubmitted"},
      {3, 3, 0, false, "Submitted"}, {3, 3, 1, false, "Approved"},
      {3, 0, 0, true, "Rejected"},   {3, 3, 0, true, "Submitted"},
      {0, 0, 0, true, "Rejected"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HomeWeekState(c.rows, c.submitted, c.approved, c.rejected), c.state) << c.state;
}

// Two bars with a target of 40 make a box 2 * 56 = 112 wide, and the target line sits at the plot
// top, y 18.
TEST(Home, BarChartsScaleToTheLargestValueOrTheTarget) {
  const std::string svg = BarChartSvg(
      {{"4 Mar", 20, "Week of 4 Mar: 20 h", "HoralogWeb.exe?a=1&b=2", "state-Approved"},
       {"<11>", 40, "x", "", "state-Empty"}},
      40, "Hours & weeks");
  // Plot of 100 units under a top margin of 18: 40 h fills it, 20 h half.
  EXPECT_TRUE(Has(svg, "y=\"68\" width=\"36\" height=\"50\"")) << svg;
  EXPECT_TRUE(Has(svg, "y=\"18\" width=\"36\" height=\"100\"")) << svg;
  EXPECT_TRUE(Has(svg, "<line class=\"target\" x1=\"0\" x2=\"112\" y1=\"18\" y2=\"18\">"));
  // The href's ampersand is escaped inside the attribute.
  EXPECT_TRUE(Has(svg, "<a href=\"HoralogWeb.exe?a=1&amp;b=2\">"));
  EXPECT_TRUE(Has(svg, ">&lt;11&gt;</text>"));
  EXPECT_TRUE(Has(svg, "aria-label=\"Hours &amp; weeks\""));
  // No target: no line, the largest value fills the plot; no bars: no division by 0.
  const std::string plain = BarChartSvg({{"a", 5, "", "", ""}}, 0, "t");
  EXPECT_FALSE(Has(plain, "class=\"target\""));
  EXPECT_TRUE(Has(plain, "y=\"18\" width=\"36\" height=\"100\""));
  // A 0 value with no target scales against 1 and gives a bar of height 0.
  EXPECT_TRUE(Has(BarChartSvg({{"a", 0, "", "", ""}}, 0, "t"), "height=\"0\""));
}

// Cases cover a negative value clamped to an empty fill, a value past the target drawn full and
// marked over, and a value with no target drawn full.
TEST(Home, MetersFillToTheTarget) {
  static const struct {
    double value, target;
    const char* fill;
    bool over;
  } cases[] = {
      {20, 40, "width=\"150\"", false}, {40, 40, "width=\"300\"", false},
      {50, 40, "width=\"300\"", true},  {0, 40, "width=\"0\"", false},
      {5, 0, "width=\"300\"", false},   {-3, 40, "width=\"0\"", false},
  };
  for (const auto& c : cases) {
    const std::string svg = MeterSvg(c.value, c.target, "t");
    const size_t fill = svg.find("meter-fill");
    ASSERT_NE(fill, std::string::npos);
    // The search starts at meter-fill so that the track's own width of 300 cannot satisfy the
    // check.
    EXPECT_TRUE(Has(svg.substr(fill), c.fill)) << c.value << "/" << c.target << ": " << svg;
    EXPECT_EQ(Has(svg, "meter-over"), c.over) << c.value << "/" << c.target;
  }
}

}  // namespace
