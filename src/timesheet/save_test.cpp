/*
 * Tests the pure parts of the save: LimitHours against a table of hours and minimums,
 * ReadPostedGrid against maps of posted fields, and CellHours under each regional decimal
 * separator. FakeRequest serves a field map through the PostedGrid callbacks. Show flattens the
 * returned cells into one string, so each table row states the expected cells and their order. The
 * CellHours test changes the process-wide regional separator and puts it back at the end.
 */
#include "timesheet/save.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "platform/sys/errors.h"
#include "platform/sys/regional.h"

namespace {

// The last case shows the order of limits: 30 is capped to 24, then 24 is below the minimum 25 and
// becomes 25. A negative value is kept because only positive hours are raised.
TEST(LimitHours, Table) {
  static const struct {
    double in, min_bill, out;
    bool over_18, capped;
  } cases[] =
      {
          {7.5, 0, 7.5, false, false},  {18, 0, 18, false, false},
          {18.5, 0, 18.5, true, false}, {24, 0, 24, true, false},
          {30, 0, 24, true, true},      {0.25, 0.5, 0.5, false, false},
          {0, 0.5, 0, false, false},    {-2, 0.5, -2, false, false},  // a correction stays
          {-2, 0, -2, false, false},    {0.75, 0.5, 0.75, false, false},
          {30, 25, 25, true, true},  // the minimum applies after the cap
      };
  for (const auto& c : cases) {
    const LimitedHours h = LimitHours(c.in, c.min_bill);
    EXPECT_EQ(h.hours, c.out) << c.in << " MinBill " << c.min_bill;
    EXPECT_EQ(h.over_18, c.over_18) << c.in;
    EXPECT_EQ(h.capped, c.capped) << c.in;
  }
}

struct FakeRequest {
  std::map<std::string, std::string> fields;
  PostedGrid Grid() const {
    PostedGrid g;
    // The lambdas capture this, so the returned grid must not outlive its FakeRequest. A field
    // posted with an empty value still counts as present.
    g.has_field = [this](const std::string& n) { return fields.count(n) > 0; };
    g.value = [this](const std::string& n) {
      auto it = fields.find(n);
      return it == fields.end() ? std::string() : it->second;
    };
    return g;
  }
};

std::string Show(const std::vector<SavedCell>& cells) {
  std::string s;
  for (const SavedCell& c : cells) {
    std::ostringstream h;
    // A stream prints 8 as "8" and 7.5 as "7.5", where std::to_string would give "8.000000".
    h << c.hours;
    s += std::to_string(c.row) + ":" + std::to_string(c.day) + ":" + c.client + "/" + c.project +
         "/" + c.task + "/" + c.comments + "=" + h.str() + ";";
  }
  return s;
}

TEST(ReadPostedGrid, Table) {
  static const struct {
    const char* name;
    std::map<std::string, std::string> fields;
    int min_rows;
    double min_bill;
    const char* expected;
    bool over_18, capped;
  } cases[] = {
      {"lenient cells",
       {{"Client-0", "C"}, {"D-1-0", "7.5"}, {"D-2-0", "8h"}, {"D-3-0", "abc"}, {"D-4-0", "-2"}},
       1,
       0,
       "0:1:C///=7.5;0:2:C///=8;0:4:C///=-2;",
       false,
       false},
      {"row without hours stores nothing",
       {{"Client-0", "C"}, {"Project-0", "P"}, {"Comments-0", "idle"}},
       1,
       0,
       "",
       false,
       false},
      {"hours without keys keep empty keys", {{"D-7-0", "1"}}, 1, 0, "0:7:///=1;", false, false},
      {"limits",
       {{"D-1-0", "30"}, {"D-2-0", "20"}, {"D-3-0", "0.25"}},
       1,
       0.5,
       "0:1:///=24;0:2:///=20;0:3:///=0.5;",
       true,
       true},
      {"rows beyond the setting while posted",
       {{"D-1-0", "1"}, {"D-1-1", "2"}, {"Task-2", "T"}, {"D-2-2", "3"}, {"D-1-4", "9"}},
       1,
       0,
       "0:1:///=1;1:1:///=2;2:2://T/=3;",
       false,
       false},
      {"rows up to the setting even when absent",
       {{"D-1-3", "4"}},
       5,
       0,
       "3:1:///=4;",
       false,
       false},
  };
  // In the "beyond the setting" case, rows 1 and 2 are posted and read. Row 3 is absent, which
  // ends the loop, so D-1-4 is never read. With min_rows 5, rows 0 to 4 are read even though rows
  // 0 to 2 are absent.
  for (const auto& c : cases) {
    FakeRequest r{c.fields};
    bool over_18 = false, capped = false;
    EXPECT_EQ(Show(ReadPostedGrid(r.Grid(), c.min_rows, c.min_bill, over_18, capped)), c.expected)
        << c.name;
    EXPECT_EQ(over_18, c.over_18) << c.name;
    EXPECT_EQ(capped, c.capped) << c.name;
  }
}

TEST(ReadPostedGrid, ALoneSignIsAConversionError) {
  FakeRequest r{{{"D-1-0", "-"}}};
  bool over_18 = false, capped = false;
  EXPECT_THROW(ReadPostedGrid(r.Grid(), 1, 0, over_18, capped), sys::ConvertError);
}

TEST(CellHours, PointAndRegionalSeparator) {
  static const struct {
    char separator;
    const char* cell;
    double hours;
  } cases[] = {
      {'.', "7.5", 7.5},  {'.', "7,5", 7},    {'.', " 8h", 8},    {'.', "abc", 0},
      {',', "7.5", 7.5},  {',', "7,5", 7.5},  {',', "1.2.3", 1.2}, {',', "1,2.3", 1.2},
      {',', "-0.5", -0.5}, {',', "", 0},
  };
  sys::Regional& regional = sys::GetRegional();
  const char saved = regional.decimal_separator;
  for (const auto& c : cases) {
    // With ',' the text "1.2.3" becomes "1,2,3", which reads leniently as 1.2. With '.', "7,5"
    // stops at the comma and gives 7.
    regional.decimal_separator = c.separator;
    EXPECT_EQ(CellHours(c.cell), c.hours) << "[" << c.cell << "] with " << c.separator;
  }
  // With ',' a lone point turns into a lone separator, which throws.
  regional.decimal_separator = ',';
  EXPECT_THROW(CellHours("."), sys::ConvertError);
  regional.decimal_separator = saved;
}

}  // namespace
