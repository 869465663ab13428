// What the timesheet page shows beside the grid: the version of the stored
// week that a save compares with, the week's audit rows, the notes of what
// an action did, and the data the page script works with. Pure parts here;
// what writes them to the page lives in week_page.cpp.
#pragma once
#include <string>
#include <vector>

#include "platform/sys/datetime.h"
#include "store/dialect.h"

// One stored time row as the week's version sees it.
struct StoredTimeRow {
  std::string date, client, project, task, comments;
  double hours = 0;
  bool submitted = false, approved = false;
};

// A short text that changes whenever any row of the week changes, is added
// or removed; the order of the rows does not matter. Empty week: the version
// of no rows (never empty text).
std::string WeekVersion(std::vector<StoredTimeRow> rows);

// "14 Dec": the day and the English short month.
std::string DayMonth(sys::TDateTime date);
