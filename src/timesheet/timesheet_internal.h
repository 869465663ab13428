// Helpers shared by the files that implement the timesheet handlers
// (timesheet_handlers.h). All of them work through the request context.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "shared/config_rules.h"
#include "timesheet/periods.h"
#include "timesheet/timesheet_sql.h"
#include "timesheet/week_state.h"

class RequestContext;

// An employee's stored week, every billing type, read in one statement for
// everything a page or an API answer shows of it: the grid's rows, the
// state, the approved rows that lock it, the version a save compares with.
struct StoredWeek {
  struct Row {
    StoredTime time;
    int billing_type = 0;
    bool submitted = false, approved = false;
    std::string invoice;  // empty when not invoiced
  };
  std::vector<Row> rows;  // by client, project and task, as the grid groups them

  // The rows of one billing type, in the same order.
  std::vector<StoredTime> TimeOfType(int billing_type) const;
  // "Approved" when a row of the type is approved, else "Submitted" when one
  // is submitted, else "UnSubmitted".
  std::string State(int billing_type) const;
  // Approved rows of every billing type: the week is locked when any.
  int ApprovedRows() const;
  // An invoice stamped on a row of the type (the type is locked then);
  // empty when none.
  std::string InvoiceOfType(int billing_type) const;
  // What StoredWeekVersion answers for the type.
  std::string Version(int billing_type) const;
};
StoredWeek ReadStoredWeek(RequestContext& rq, const std::string& employee, TDateTime week_start);

// One row of a week's audit trail.
struct TrailRow {
  std::string who, state;
  std::string stored_when;  // ModifyDate as the database gives it
  std::string when;         // ModifyDate as yyyy-mm-dd hh:nn:ss; empty when none
  std::string details;
};
// The week's audit trail, oldest first (every state, with the details where
// the Audit table has them).
std::vector<TrailRow> ReadWeekTrail(RequestContext& rq, const std::string& employee,
                                    TDateTime week_start);
// The approval an approved week names ("Approved by"): the trail's last
// approval row; nullptr when none. The page and the API both take it from
// the trail, so they name the same person even when two approvals share a
// second (such rows come in no sure order).
const TrailRow* NewestApproval(const std::vector<TrailRow>& trail);
// The trail's submit, approve and reject rows, as the week rules read them.
std::vector<WeekTransition> WeekTransitions(const std::vector<TrailRow>& trail);

// What the week page shows for one request: the note of what the action
// before it did, whether the grid shows the posted entries, and the stored
// week and its audit trail, each read once however often the template asks.
struct WeekPageState {
  std::string note;              // HTML: what the action did ("Week saved")
  bool note_bad = false;         // the note says something was not done
  bool show_posted_grid = false;  // the grid shows the posted entries, not the stored week
  // The first day of the shown week, worked out at the first tag.
  std::optional<TDateTime> week_start;
  // The shown week and its trail, each read once for the tags that ask.
  std::optional<StoredWeek> week;
  std::optional<std::vector<TrailRow>> trail;
};

// The week holding `date` as the settings start weeks.
TDateTime WeekStartOf(const RequestContext& rq, TDateTime date);
// Loads the division options of `employee` in place of the signed-in
// person's when their divisions differ: a week is the same seven days, with
// the same standard hours and holidays, whoever shows or acts on it.
void UseOptionsOfEmployee(RequestContext& rq, const std::string& employee);
// The week a week action's form names (save, submit, approve, reject).
struct PostedWeek {
  std::string employee;
  int billing_type = 0;
  TDateTime week_start = 0;
};
// Reads the form of a week action named by `verb` ("save", "approve"...):
// the employee is the field EmployeeID (trimmed) for levels A and M, else
// the signed-in person; that employee's division options are loaded
// (UseOptionsOfEmployee) and the week of TSDate is taken as they start
// weeks. A missing employee is refused with ShowError and false; a TSDate
// or BillingType that is not a date or a number throws sys::ConvertError,
// which reaches the engine's error page before anything changed. A form
// without TSDate names `missing_date`: a save has none to offer (the error
// page), a submit, approval or rejection the week of 1900-1-1, which holds
// nothing to act on and says so.
bool ReadPostedWeek(RequestContext& rq, const char* verb, const char* missing_date,
                    PostedWeek& week);
// The week page with `page`'s note and grid choice.
void ShowWeekPage(RequestContext& rq, WeekPageState& page);

// The period loader with the period kind chosen by the caller: the timesheet
// page and the save always work on weeks, whatever UseMonthlyTimesheets says.
bool LoadRowsOfPeriod(RequestContext& rq, std::vector<GridRow>& rows, const std::string& employee,
                      int billing_type, bool copy_mode, TDateTime period_start, bool monthly);
// The same for a week already read (not in copy mode).
bool LoadRowsOfWeek(RequestContext& rq, std::vector<GridRow>& rows, const StoredWeek& week,
                    const std::string& employee, int billing_type, TDateTime week_start);
// An empty employee means the signed-in person.
bool IsPeriodApproved(RequestContext& rq, const std::string& employee, int billing_type,
                      TDateTime week_start);
// The holidays from first to last of the division whose options are
// loaded (of every division when no division has its own), by whole day,
// with their names.
std::map<TDateTime, std::string> HolidaysBetween(RequestContext& rq, TDateTime first,
                                                 TDateTime last);
// The holidays from first to last (whole days, in date order) on which the
// employee has no time row of any billing type: the days a holiday row is
// given for, in the loaded grid and in a save.
std::vector<TDateTime> UnclaimedHolidays(RequestContext& rq, const std::string& employee,
                                         TDateTime first, TDateTime last);

struct PostedGrid;
// The grid fields of the request being answered.
PostedGrid RequestGrid(RequestContext& rq);
// The link that shows a week (GET): the timesheet page of the employee,
// billing type and week.
std::string TimesheetLoadUrl(const std::string& employee, int billing_type, TDateTime week_start);
// Appends the grid's HTML to `out`; compact: each list once for the page
// script (GridSettings::compact).
void BuildTimesheetGrid(RequestContext& rq, const WeekPageState& page, const StoredWeek& week,
                        TDateTime week_start, std::string& out, bool compact);

// A short text that changes with any change of the stored week; a save
// posted with another one was made on an older copy and is refused.
std::string StoredWeekVersion(RequestContext& rq, const std::string& employee, int billing_type,
                              TDateTime week_start);
// The note of what the action before the page did.
void WriteTimesheetNote(RequestContext& rq, const WeekPageState& page);
// For managers, the field of a rejection's reason; when the week is
// `unsubmitted` and its newest audit row a rejection, the banner that says
// who rejected it, when and why.
void WriteRejection(RequestContext& rq, const std::vector<TrailRow>& trail, bool unsubmitted);
// The week's audit rows: who, what, when.
void WriteWeekAudit(RequestContext& rq, const std::vector<TrailRow>& trail);
// The page script's data as JSON (who signs in, whose week, the decimal
// separator, HoursPerWeek, the columns the division asks for, the week's
// holidays) and the script element of the employee's lists and maps
// (SendTimesheetLists).
void WriteTimesheetData(RequestContext& rq, const std::string& employee, TDateTime week_start);
// Grid=full: the request asks for the full grid, lists in every row (the
// way in for a browser without script).
bool FullGridAsked(const RequestContext& rq);
// Without Grid=full, a <noscript> link to this week with the full grid;
// with it, the hidden field that keeps it.
void WriteFullGridLink(RequestContext& rq, TDateTime week_start);

// Counts of the employee's rows in the week (week_state.h).
WeekCounts ReadWeekCounts(RequestContext& rq, const std::string& employee, int billing_type,
                          TDateTime week_start);
// One transaction: the employee and the week's rows locked, the action
// planned from their state (PlanWeekAction), its statement, audit row and
// banked time; then any reason nothing was done (ShowError) or the note of
// what was done (page.note). The caller shows the page that follows.
// `reason`: a rejection's, kept in its audit row (ignored by other actions).
void ActOnWeek(RequestContext& rq, WeekPageState& page, WeekAction action,
               const std::string& employee, int billing_type, TDateTime week_start,
               const std::string& reason = "");
