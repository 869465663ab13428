#include "shared/config_rules.h"

#include <gtest/gtest.h>

#include "util/util.h"

namespace {

TDateTime D(const char* iso) { return ParseIsoDate(iso); }

TEST(WeekStartFor, Table) {
  static const struct {
    int day_of_week;
    const char* date;
    const char* start;
  } cases[] = {
      {1, "2024-03-06", "2024-03-04"},  // Wednesday -> Monday
      {1, "2024-03-04", "2024-03-04"},  // the weekday itself
      {1, "2024-03-10", "2024-03-04"},  // Sunday belongs to the week before
      {0, "2024-03-10", "2024-03-10"},
      {0, "2024-03-09", "2024-03-03"},
      {6, "2024-03-08", "2024-03-02"},
      {3, "2024-03-05", "2024-02-28"},  // across a month end, leap year
      {1, "1900-01-01", "1900-01-01"},  // a Monday
      {0, "1900-01-01", "1899-12-31"},
      {1, "1899-12-30", "1899-12-25"},  // day 0
      {1, "1899-12-20", "1899-12-18"},  // negative day numbers
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatIsoDate(WeekStartFor(c.day_of_week, D(c.date))), c.start)
        << "DayOfWeek " << c.day_of_week << " date " << c.date;
  }
}

TEST(WeekStartFor, DropsTimeOfDay) {
  EXPECT_EQ(WeekStartFor(1, D("2024-03-06") + 0.75), D("2024-03-04"));
}

}  // namespace
