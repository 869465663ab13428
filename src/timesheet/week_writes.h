// The writes of a week that every way in shares: the week page's form and
// the JSON API call these, so a save, submit, approval or rejection follows
// one set of rules (lock, carried state, approved weeks, stale copies).
// REQUIRES for each: the division options of `employee` are loaded
// (UseOptionsOfEmployee) and `week_start` is that division's week start.
#pragma once
#include <string>

#include "platform/sys/datetime.h"
#include "timesheet/week_state.h"

class RequestContext;
struct PostedGrid;

struct WeekWriteResult {
  enum Outcome {
    kDone,     // written
    kRefused,  // a rule refused it (message says which); nothing changed
    kStale,    // expected_version differs from the stored week; nothing changed
    kFailed,   // the database or a value failed (message); nothing changed
  };
  Outcome outcome = kDone;
  std::string message;  // plain text
  bool over_18 = false;  // a cell of more than 18 hours was saved
  bool capped = false;   // a cell of more than 24 hours was saved as 24
};

// Replaces the week of employee/billing type with the grid's cells in one
// transaction under the employee's lock, the stored state carried over.
// An empty expected_version is not compared.
WeekWriteResult SaveWeek(RequestContext& rq, const std::string& employee, int billing_type,
                         sys::TDateTime week_start, const PostedGrid& grid,
                         const std::string& expected_version);

// Submits, approves or rejects the week in one transaction under the
// employee's lock, with its audit row and banked time. A rejection's
// `reason` (may be empty) is kept in its audit row's Details. Who may act
// is the caller's check.
WeekWriteResult ChangeWeekState(RequestContext& rq, WeekAction action, const std::string& employee,
                                int billing_type, sys::TDateTime week_start,
                                const std::string& reason = "");
