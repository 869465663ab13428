// Approving and rejecting one week of one employee and billing type, for
// every way in (the week page, the approvals inbox, a program acting for a
// manager). Each runs in one transaction under the employee's lock with the
// rules of PlanWeekAction (week_state.h), writes its audit row and moves
// banked time; the caller checks that the person may approve.
#pragma once
#include <string>

#include "platform/sys/datetime.h"

class RequestContext;

// What a state change did: done, or why nothing changed (plain text, for
// the page to escape).
struct WeekChange {
  bool done = false;
  std::string message;
  sys::TDateTime week_start = 0;  // the week acted on
};

// The week holding `date`, as the division options of `employee` start
// weeks; the signed-in person's options are back in place on return.
// Database errors other than a missing Details column are thrown.
WeekChange ApproveWeek(RequestContext& rq, const std::string& employee, int billing_type,
                       sys::TDateTime date);
// `reason` (optional, any text: kept cleaned by CleanReason) is kept in the
// rejection's audit row, where the employee's week page reads it.
WeekChange RejectWeek(RequestContext& rq, const std::string& employee, int billing_type,
                      sys::TDateTime date, const std::string& reason);
