/*
 * Checks that inbox line text passes through ParseInboxLine and FormatInboxLine unchanged,
 * including an employee that holds an apostrophe and a '|'. Also checks that malformed lines are
 * refused: missing parts, an empty, repeated, trailing, multi-digit or negative type, or a bad
 * date.
 */
#include "timesheet/approvals.h"

#include <gtest/gtest.h>

#include "util/util.h"

namespace {

TEST(Inbox, LinesRoundTrip) {
  static const struct {
    const char* text;
    const char* week;
    std::vector<int> types;
    const char* employee;
  } cases[] = {
      {"2024-03-04|0|ann", "2024-03-04", {0}, "ann"},
      {"2024-03-04|0,2,3|ann", "2024-03-04", {0, 2, 3}, "ann"},
      // The employee is the rest, whatever it holds.
      {"2024-03-04|1|o'neil|x", "2024-03-04", {1}, "o'neil|x"},
  };
  for (const auto& c : cases) {
    InboxLine line;
    ASSERT_TRUE(ParseInboxLine(c.text, line)) << c.text;
    EXPECT_EQ(FormatIsoDate(line.week), c.week) << c.text;
    EXPECT_EQ(line.types, c.types) << c.text;
    EXPECT_EQ(line.employee, c.employee) << c.text;
    // Formatting the parsed line must give back the exact text, so the two functions stay inverse.
    EXPECT_EQ(FormatInboxLine(line), c.text);
  }
}

TEST(Inbox, BadLinesAreRefused) {
  for (const char* bad :
       {"", "2024-03-04", "2024-03-04|0", "2024-03-04|0|", "2024-03-04||ann", "x|0|ann",
        "2024-03-04|0,,1|ann", "2024-03-04|0,0|ann", "2024-03-04|12|ann", "2024-03-04|-1|ann",
        "2024-03-04|0,|ann", "2024-13-04|0|ann"}) {
    InboxLine line;
    EXPECT_FALSE(ParseInboxLine(bad, line)) << bad;
  }
}

}  // namespace
