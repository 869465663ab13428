// Timesheet periods: the grid row type and the pure rules of the period
// loader (grouping stored rows into grid rows).
#pragma once
#include <string>
#include <vector>

#include "platform/sys/datetime.h"
#include "shared/config_rules.h"

using sys::TDateTime;

// One line of the entry grid; all fields are text.
struct GridRow {
  std::string ClientID, ProjectID, TaskID;
  std::vector<std::string> hours;  // one text per day column
  std::string Comments;
};

// A stored time row as the period statement returns it.
struct StoredTime {
  std::string ClientID, ProjectID, TaskID, Comments;
  TDateTime date = 0;
  double hours = 0;
};

// The week start of a date: WeekStartFor (shared/config_rules.h).

// Fills rows from the stored rows in the order given: consecutive rows with
// equal client, project, task and comments share a grid row; a change starts
// the next one. rows is first reset to min_rows empty rows of `columns` day
// texts. `column_of` maps a stored date to its day column (0-based). Unless
// copy_mode, hours of one cell add up; in copy mode hours stay empty.
void GroupPeriodRows(std::vector<GridRow>& rows, const std::vector<StoredTime>& stored,
                     int min_rows, int columns, bool copy_mode, TDateTime period_start,
                     bool monthly);

// Rows of the default rows file, numbered as GetField numbers fields: field 0
// of each ";"-separated line is a label and ignored, fields 1..4 are client,
// project, task and comments; hours empty.
std::vector<GridRow> ParseDefaultRows(const std::string& text, int columns);

// Appends empty rows until rows.size() >= count.
void PadRows(std::vector<GridRow>& rows, int count, int columns);

// Number of day columns and last day of a period: a week from start, or in
// monthly mode the calendar month of start.
int PeriodColumns(TDateTime start, bool monthly);
TDateTime PeriodEnd(TDateTime start, bool monthly);
// The start of the period before: a week earlier, or the first of the month
// before start's month.
TDateTime PreviousPeriodStart(TDateTime start, bool monthly);
// The day column of a stored date: days since start (weekly) or the day of
// the month minus 1 (monthly); may fall outside the columns.
int DayColumn(TDateTime date, TDateTime start, bool monthly);

// A day of a period and the column it is shown in.
struct PeriodDay {
  TDateTime date = 0;
  int column = 0;
};
// The days the loader covers, in date order: the week from start, or in
// monthly mode start to the end of its month, each in its own day column
// (DayColumn), so a day never lands in another day's cell.
std::vector<PeriodDay> PeriodDays(TDateTime start, bool monthly);
