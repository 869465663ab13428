/*
 * Table tests for the pure period rules: grouping stored rows into grid rows, weekly and monthly
 * bounds, the day and column of each period day, reading the default rows file and padding. Rows
 * are rendered as text by Show, so a whole grid is compared in one expectation. Dates come from
 * ISO texts, and the weekly grouping cases use the week starting 2024-03-04.
 */
#include "timesheet/periods.h"

#include <gtest/gtest.h>

#include "util/util.h"

namespace {

TDateTime D(const char* iso) { return ParseIsoDate(iso); }

StoredTime T(const char* c, const char* p, const char* t, const char* comments, const char* date,
             double hours) {
  StoredTime s;
  s.ClientID = c;
  s.ProjectID = p;
  s.TaskID = t;
  s.Comments = comments;
  s.date = D(date);
  s.hours = hours;
  return s;
}

// The rows as "client/project/task/comments:h1,h2,..,h7" texts.
std::vector<std::string> Show(const std::vector<GridRow>& rows) {
  std::vector<std::string> out;
  for (const GridRow& r : rows) {
    std::string s = r.ClientID + "/" + r.ProjectID + "/" + r.TaskID + "/" + r.Comments + ":";
    for (size_t i = 0; i < r.hours.size(); ++i) s += (i ? "," : "") + r.hours[i];
    out.push_back(s);
  }
  return out;
}

TEST(GroupPeriodRows, Table) {
  // Four empty keys and seven empty hours.
  const char* kEmpty = "///:,,,,,,";
  static const struct {
    const char* name;
    std::vector<StoredTime> stored;
    int min_rows;
    bool copy;
    std::vector<std::string> expected;
  } cases[] = {
      {"no rows pads", {}, 2, false, {kEmpty, kEmpty}},
      {"same key same day adds up",
       {T("C", "P", "T", "x", "2024-03-05", 2), T("C", "P", "T", "x", "2024-03-05", 5.5)},
       1,
       false,
       {"C/P/T/x:,7.5,,,,,"}},
      {"different comments split",
       {T("C", "P", "T", "a", "2024-03-04", 1), T("C", "P", "T", "b", "2024-03-10", 2)},
       1,
       false,
       {"C/P/T/a:1,,,,,,", "C/P/T/b:,,,,,,2"}},
      {"alternating comments start a row at every change",
       {T("C", "P", "T", "a", "2024-03-04", 1), T("C", "P", "T", "b", "2024-03-05", 1),
        T("C", "P", "T", "a", "2024-03-06", 1)},
       1,
       false,
       {"C/P/T/a:1,,,,,,", "C/P/T/b:,1,,,,,", "C/P/T/a:,,1,,,,"}},
      {"more keys than rows grow the grid",
       {T("A", "", "", "", "2024-03-04", 1), T("B", "", "", "", "2024-03-04", 1),
        T("C", "", "", "", "2024-03-04", 1)},
       2,
       false,
       {"A///:1,,,,,,", "B///:1,,,,,,", "C///:1,,,,,,"}},
      {"fewer keys keep the padding",
       {T("A", "P", "", "", "2024-03-08", 8)},
       3,
       false,
       {"A/P//:,,,,8,,", kEmpty, kEmpty}},
      {"copy mode keeps keys, no hours",
       {T("C", "P", "T", "x", "2024-03-05", 4)},
       1,
       true,
       {"C/P/T/x:,,,,,,"}},
      {"key comparison is case-sensitive",
       {T("c", "P", "T", "", "2024-03-04", 1), T("C", "P", "T", "", "2024-03-04", 1)},
       1,
       false,
       {"c/P/T/:1,,,,,,", "C/P/T/:1,,,,,,"}},
      {"negative and fractional hours",
       {T("C", "", "", "", "2024-03-04", -2), T("C", "", "", "", "2024-03-04", 0.25)},
       1,
       false,
       {"C///:-1.75,,,,,,"}},
  };
  for (const auto& c : cases) {
    // The five pre-filled rows check that grouping resets the grid rather than appending to it.
    std::vector<GridRow> rows(5);  // replaced, not appended to
    GroupPeriodRows(rows, c.stored, c.min_rows, 7, c.copy, D("2024-03-04"), false);
    EXPECT_EQ(Show(rows), c.expected) << c.name;
  }
}

TEST(GroupPeriodRows, MonthlyColumnsAreDaysOfTheMonth) {
  std::vector<GridRow> rows;
  // 29 February of a leap year lands in the last of 29 columns, index 28.
  GroupPeriodRows(rows, {T("C", "", "", "", "2024-02-29", 3)}, 1, 29, false, D("2024-02-01"), true);
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows[0].hours.size(), 29u);
  EXPECT_EQ(rows[0].hours[28], "3");
}

TEST(Periods, MonthlyAndWeeklyBounds) {
  static const struct {
    const char* start;
    bool monthly;
    int columns;
    const char* end;
    const char* previous;
  } cases[] = {
      {"2024-03-04", false, 7, "2024-03-10", "2024-02-26"},
      {"2024-02-01", true, 29, "2024-02-29", "2024-01-01"},
      {"2023-02-13", true, 28, "2023-02-28", "2023-01-01"},
      {"2024-01-15", true, 31, "2024-01-31", "2023-12-01"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PeriodColumns(D(c.start), c.monthly), c.columns) << c.start;
    EXPECT_EQ(FormatIsoDate(PeriodEnd(D(c.start), c.monthly)), c.end) << c.start;
    EXPECT_EQ(FormatIsoDate(PreviousPeriodStart(D(c.start), c.monthly)), c.previous) << c.start;
  }
}

TEST(PeriodDays, EachDayInItsOwnColumn) {
  static const struct {
    const char* start;
    bool monthly;
    size_t count;
    const char* first;  // "date:column" of the first and the last day
    const char* last;
  } cases[] = {
      {"2024-03-04", false, 7, "2024-03-04:0", "2024-03-10:6"},
      {"2024-02-26", false, 7, "2024-02-26:0", "2024-03-03:6"},  // across a month end
      {"2024-02-01", true, 29, "2024-02-01:0", "2024-02-29:28"},
      {"2024-03-04", true, 28, "2024-03-04:3", "2024-03-31:30"},  // a month from a week start
      {"2023-12-31", true, 1, "2023-12-31:30", "2023-12-31:30"},  // never into the next month
  };
  for (const auto& c : cases) {
    const std::vector<PeriodDay> days = PeriodDays(D(c.start), c.monthly);
    const char* kind = c.monthly ? " monthly" : " weekly";
    ASSERT_EQ(days.size(), c.count) << c.start << kind;
    auto show = [](const PeriodDay& d) {
      return FormatIsoDate(d.date) + ":" + std::to_string(d.column);
    };
    EXPECT_EQ(show(days.front()), c.first) << c.start << kind;
    EXPECT_EQ(show(days.back()), c.last) << c.start << kind;
    // Each day follows the one before with no gap or repeat.
    for (size_t i = 1; i < days.size(); ++i)
      EXPECT_EQ(days[i].date, days[i - 1].date + 1) << c.start << kind << " day " << i;
  }
}

TEST(ParseDefaultRows, Table) {
  static const struct {
    const char* text;
    std::vector<std::string> expected;
  } cases[] = {
      {"", {}},
      {"Meeting;C1;P1;T1;Weekly meeting\r\n", {"C1/P1/T1/Weekly meeting:,,,,,,"}},
      {"a;C1;P1\r\nb;C2;P2;T2;note;ignored\r\n", {"C1/P1//:,,,,,,", "C2/P2/T2/note:,,,,,,"}},
      {"\"x;y\"; C1 ;\"P;1\"; T1 ;\"say \"\"hi\"\"\"\n", {"C1/P;1/T1/say \"hi\":,,,,,,"}},
      {"l;a;b;c\r\n\r\nlabel only\r\n", {"a/b/c/:,,,,,,", "///:,,,,,,", "///:,,,,,,"}},
      {";C9;P9;T9;no label, no line end", {"C9/P9/T9/no label, no line end:,,,,,,"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Show(ParseDefaultRows(c.text, 7)), c.expected) << "text: " << c.text;
}

TEST(PadRows, AppendsOnlyWhenShort) {
  // Padding to fewer rows than there are leaves the vector unchanged.
  std::vector<GridRow> rows(3);
  PadRows(rows, 2, 7);
  EXPECT_EQ(rows.size(), 3u);
  PadRows(rows, 5, 7);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[4].hours.size(), 7u);
}

}  // namespace
