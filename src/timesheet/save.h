// Reading a posted timesheet grid into the cells to store, with the hour
// limits of a save. Pure: the request is reached through callbacks.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "timesheet/periods.h"

// The limits applied to one day cell.
struct LimitedHours {
  double hours = 0;
  bool over_18 = false;  // more than 18 hours: the save asks whether that is meant
  bool capped = false;   // more than 24 hours: stored as 24
};

// > 18 warns; > 24 is capped to 24; with min_bill > 0 a positive value below
// it becomes min_bill (a negative correction is kept as it is).
LimitedHours LimitHours(double hours, double min_bill);

// The hours of one posted day cell, read leniently (ExtractFloat: throws
// sys::ConvertError for a lone "-" or separator). The grid writes hours with
// a point whatever the regional settings say, so a point also counts as the
// decimal separator where the regional one is another character; otherwise
// a week shown and saved again would lose its fractions.
double CellHours(const std::string& text);

// One non-empty day cell of a grid row.
struct SavedCell {
  int row = 0;
  int day = 1;  // 1..7
  std::string client, project, task, comments;
  double hours = 0;
};

struct PostedGrid {
  // True when the request carries the field (even empty).
  std::function<bool(const std::string&)> has_field;
  // The trimmed value, empty when absent.
  std::function<std::string(const std::string&)> value;
};

// True when any field of grid row r (Client-r, Project-r, Task-r,
// Comments-r, D-1-r .. D-7-r) is present.
bool GridRowPosted(const PostedGrid& grid, int r);

// The cells to store, in row and day order. Rows 0 .. min_rows-1 are always
// read, further rows while they are posted, so a grid longer than the
// TimesheetRows setting loses nothing. Cells are read with CellHours, then
// limited; a
// cell that reads as 0 stores nothing. over_18/capped are set when any cell
// triggered them.
std::vector<SavedCell> ReadPostedGrid(const PostedGrid& grid, int min_rows, double min_bill,
                                      bool& over_18, bool& capped);

// The grid rows as posted, every text as typed (trimmed): rows 0 ..
// min_rows-1, further rows while they are posted. A refused save shows
// these, so nothing typed is lost.
std::vector<GridRow> PostedGridRows(const PostedGrid& grid, int min_rows);
