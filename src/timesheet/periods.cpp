// This file implements the pure period rules of periods.h, and the period
// loader and the holiday and state queries of the timesheet handlers.
#include "timesheet/periods.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include "core/request_context.h"
#include "util/util.h"
#include "platform/sys/files.h"
#include "store/literals.h"
#include "timesheet/timesheet_internal.h"

namespace {

// floor drops the time of day, so two times on the same date give the same number.
long DayNumber(TDateTime t) { return static_cast<long>(std::floor(t)); }

// Hours texts are written by the loader itself in the general number form
// (point as separator), so they read back with the C conversion.
double HoursOf(const std::string& text) {
  // An empty cell reads as 0, so the first hours added to a cell start from zero.
  if (text.empty()) return 0;
  return std::strtod(text.c_str(), nullptr);
}

// One empty text per day column, so every index below columns is valid.
GridRow EmptyRow(int columns) {
  GridRow row;
  row.hours.assign(columns, "");
  return row;
}

}  // namespace

// Monthly mode counts the days of start's month whatever day start is; for example, 2024-02-01
// gives 29.
int PeriodColumns(TDateTime start, bool monthly) {
  if (!monthly) return 7;
  int y, m, d;
  sys::DecodeDate(start, y, m, d);
  return sys::DaysInMonth(y, m);
}

// Monthly mode ends on the last day of start's month, even when start is mid-month: 2024-03-04
// gives 2024-03-31.
TDateTime PeriodEnd(TDateTime start, bool monthly) {
  if (!monthly) return DayNumber(start) + 6;
  int y, m, d;
  sys::DecodeDate(start, y, m, d);
  return sys::EncodeDate(y, m, sys::DaysInMonth(y, m));
}

TDateTime PreviousPeriodStart(TDateTime start, bool monthly) {
  if (!monthly) return DayNumber(start) - 7;
  int y, m, d;
  sys::DecodeDate(start, y, m, d);
  // January wraps to December of the year before, so 2024-01-15 gives 2023-12-01.
  if (--m == 0) {
    m = 12;
    --y;
  }
  return sys::EncodeDate(y, m, 1);
}

// Monthly mode ignores start: 2024-03-04 sits in column 3 even when the period starts that day.
int DayColumn(TDateTime date, TDateTime start, bool monthly) {
  if (!monthly) return static_cast<int>(DayNumber(date) - DayNumber(start));
  int y, m, d;
  sys::DecodeDate(date, y, m, d);
  return d - 1;
}

// Days run from start through PeriodEnd inclusive, each with its DayColumn; a monthly period from
// 2024-03-04 gives 28 days in columns 3 to 30.
std::vector<PeriodDay> PeriodDays(TDateTime start, bool monthly) {
  std::vector<PeriodDay> days;
  const long first = DayNumber(start);
  for (long day = first; day <= DayNumber(PeriodEnd(start, monthly)); ++day)
    days.push_back({static_cast<TDateTime>(day), DayColumn(day, first, monthly)});
  return days;
}

// This only appends and never removes rows.
void PadRows(std::vector<GridRow>& rows, int count, int columns) {
  while (static_cast<int>(rows.size()) < count) rows.push_back(EmptyRow(columns));
}

void GroupPeriodRows(std::vector<GridRow>& rows, const std::vector<StoredTime>& stored,
                     int min_rows, int columns, bool copy_mode, TDateTime period_start,
                     bool monthly) {
  // Whatever rows held before is dropped; the grid always starts from min_rows empty rows.
  rows.clear();
  PadRows(rows, min_rows, columns);
  if (stored.empty()) return;
  // key is the first stored row of the current group and i is its grid row. Rows are compared only
  // with the group's first row, so equal keys that are not adjacent get separate grid rows.
  const StoredTime* key = &stored.front();
  size_t i = 0;
  for (const StoredTime& t : stored) {
    if (t.ProjectID != key->ProjectID || t.TaskID != key->TaskID || t.ClientID != key->ClientID ||
        t.Comments != key->Comments) {
      key = &t;
      ++i;
    }
    // Grows the grid when there are more groups than min_rows.
    PadRows(rows, static_cast<int>(i) + 1, columns);
    GridRow& row = rows[i];
    row.ClientID = t.ClientID;
    row.ProjectID = t.ProjectID;
    row.TaskID = t.TaskID;
    row.Comments = t.Comments;
    // A stored date outside the columns (which the period statement does not
    // return) would have no cell to land in; it keeps its keys only.
    int column = DayColumn(t.date, period_start, monthly);
    if (!copy_mode && column >= 0 && column < columns) {
      std::string& cell = row.hours[column];
      // The cell's text is read back, summed and written again, so 2 and then 5.5 on one day give
      // "7.5". In copy mode the cells stay empty.
      cell = SqlNumber(HoursOf(cell) + t.hours);
    }
  }
}

// Lines are split on LF with a trailing CR dropped. An empty line still gives an empty row, while
// a final line end does not add one.
std::vector<GridRow> ParseDefaultRows(const std::string& text, int columns) {
  std::vector<GridRow> rows;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? text.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    GridRow row = EmptyRow(columns);
    // Field 0 names the line for whoever keeps the file; it is not read.
    row.ClientID = GetField(line, ';', 1);
    row.ProjectID = GetField(line, ';', 2);
    row.TaskID = GetField(line, ';', 3);
    row.Comments = GetField(line, ';', 4);
    rows.push_back(row);
  }
  return rows;
}

// --- Over the request context ---

TDateTime WeekStartOf(const RequestContext& rq, TDateTime date) {
  // The week start depends on the configured first day of the week.
  return WeekStartFor(rq.config().DayOfWeek, date);
}

namespace {

// The grid of the period from its stored rows (read by the caller), or when
// there are none, the rows a new period starts with.
bool FillRowsOfPeriod(RequestContext& rq, std::vector<GridRow>& rows, const std::string& e,
                      int billing_type, bool copy_mode, TDateTime start, bool monthly,
                      const std::vector<StoredTime>& stored);

}  // namespace

// Uses rows the caller has already read and never runs in copy mode; an empty employee means the
// logged-in person.
bool LoadRowsOfWeek(RequestContext& rq, std::vector<GridRow>& rows, const StoredWeek& week,
                    const std::string& employee, int billing_type, TDateTime week_start) {
  return FillRowsOfPeriod(rq, rows, employee.empty() ? rq.login_id() : employee, billing_type,
                          false, std::floor(week_start), false, week.TimeOfType(billing_type));
}

// Reads the stored rows from start through PeriodEnd, then closes the query before filling. The
// fill can run further queries for the previous period and for holidays.
bool LoadRowsOfPeriod(RequestContext& rq, std::vector<GridRow>& rows, const std::string& employee,
                      int billing_type, bool copy_mode, TDateTime period_start, bool monthly) {
  const TConfig& config = rq.config();
  const TDateTime start = std::floor(period_start);
  const std::string e = employee.empty() ? rq.login_id() : employee;

  db::Query q(rq.connection());
  q.SQL = PeriodRowsSql(DialectOf(config), e, billing_type, start, PeriodEnd(start, monthly));
  q.Open();
  std::vector<StoredTime> stored;
  for (; !q.Eof(); q.Next()) {
    StoredTime t;
    t.ClientID = q.FieldByName("ClientID").AsString();
    t.ProjectID = q.FieldByName("ProjectID").AsString();
    t.TaskID = q.FieldByName("TaskID").AsString();
    t.Comments = q.FieldByName("Comments").AsString();
    t.date = q.FieldByName("Date").AsDateTime();
    t.hours = q.FieldByName("Hours").AsFloat();
    stored.push_back(t);
  }
  q.Close();
  return FillRowsOfPeriod(rq, rows, e, billing_type, copy_mode, start, monthly, stored);
}

namespace {

// Returns whether the period had stored rows, not whether the grid ended up with keys.
bool FillRowsOfPeriod(RequestContext& rq, std::vector<GridRow>& rows, const std::string& e,
                      int billing_type, bool copy_mode, TDateTime start, bool monthly,
                      const std::vector<StoredTime>& stored) {
  const TConfig& config = rq.config();
  const int columns = PeriodColumns(start, monthly);
  const int min_rows = config.TimesheetRows;
  const bool found = !stored.empty();
  if (found) {
    GroupPeriodRows(rows, stored, min_rows, columns, copy_mode, start, monthly);
  } else {
    // The previous period is loaded in copy mode, so only its keys come over. In that nested call
    // copy_mode blocks a further step back, so an empty previous period falls to the default rows
    // file instead.
    if (config.DefaultToPreviousWeeksTimesheet && !copy_mode) {
      LoadRowsOfPeriod(rq, rows, e, billing_type, true, PreviousPeriodStart(start, monthly),
                       monthly);
      // The previous month may have had another number of days.
      for (GridRow& row : rows) row.hours.resize(columns);
    } else {
      const std::string path = config.DataDir + "DefaultTimeSheet.csv";
      if (sys::FileExists(path)) rows = ParseDefaultRows(sys::LoadText(path), columns);
    }
    // Also covers a default file with fewer lines than min_rows, or no file at all.
    PadRows(rows, min_rows, columns);
  }

  // Only billing type 1, and never in copy mode, gets holiday hours. The padding to one row makes
  // rows.front() exist even when min_rows is 0.
  if (!copy_mode && billing_type == 1) {
    PadRows(rows, 1, columns);
    const std::vector<PeriodDay> days = PeriodDays(start, monthly);
    const std::vector<TDateTime> unclaimed =
        days.empty() ? std::vector<TDateTime>{}
                     : UnclaimedHolidays(rq, e, days.front().date, days.back().date);
    for (const PeriodDay& day : days)
      if (std::find(unclaimed.begin(), unclaimed.end(), std::floor(day.date)) != unclaimed.end())
        rows.front().hours[day.column] = SqlNumber(config.HoursPerDay);
  }
  return found;
}

// True when the statement returns at least one row.
bool HasRows(db::Connection& connection, const std::string& sql) {
  db::Query q(connection);
  q.SQL = sql;
  q.Open();
  return !q.IsEmpty();
}

}  // namespace

// Whether the Approved flag is set for that employee, billing type and week; an empty employee
// means the logged-in person.
bool IsPeriodApproved(RequestContext& rq, const std::string& employee, int billing_type,
                      TDateTime week_start) {
  const std::string e = employee.empty() ? rq.login_id() : employee;
  return HasRows(rq.connection(),
                 PeriodFlagSql(DialectOf(rq.config()), "Approved", e, billing_type, week_start));
}

// A map keyed by the floored date, so the holidays come back in date order with one name per date.
std::map<TDateTime, std::string> HolidaysBetween(RequestContext& rq, TDateTime first,
                                                 TDateTime last) {
  std::map<TDateTime, std::string> holidays;
  db::Query q(rq.connection());
  q.SQL = HolidaysBetweenSql(DialectOf(rq.config()), first, last, rq.config().DivisionID);
  q.Open();
  // A date may stand once per division when no division has its own: the
  // first name read stays.
  for (q.First(); !q.Eof(); q.Next())
    holidays.emplace(std::floor(q.Fields(0).AsDateTime()), q.Fields(1).AsString());
  return holidays;
}

// A holiday counts as unclaimed when the employee has no rows on that date; this runs one query
// per holiday.
std::vector<TDateTime> UnclaimedHolidays(RequestContext& rq, const std::string& employee,
                                         TDateTime first, TDateTime last) {
  const SqlDialect d = DialectOf(rq.config());
  std::vector<TDateTime> unclaimed;
  for (const auto& [date, name] : HolidaysBetween(rq, first, last))
    if (!HasRows(rq.connection(), EmployeeRowsOnDateSql(d, employee, date)))
      unclaimed.push_back(date);
  return unclaimed;
}
