// What submit, approve, reject and save may do to a week, decided from the
// week's rows before the action. Banked time follows the week's state: a
// week books (total - HoursPerWeek) when it first holds approved rows and
// gives it back when it holds none again, so banked time is the sum over the
// approved weeks. Pure, so the rules are tested as a table.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// Counts of one employee's rows in one week.
struct WeekCounts {
  int rows_of_type = 0;      // rows of the billing type acted on
  int approved_of_type = 0;  // of those, approved
  int approved_in_week = 0;  // approved rows of every billing type
};

enum class WeekAction { kSubmit, kApprove, kReject };

struct WeekPlan {
  bool act = false;         // run the action's statement and write its audit row
  int bank = 0;             // +1 book the week into banked time, -1 take it back, 0 neither
  std::string message;      // why nothing was done (empty when act)
};

WeekPlan PlanWeekAction(WeekAction action, const WeekCounts& before);

// The refusal of a save: empty when the week may be saved.
std::string SaveRefusal(const WeekCounts& before);

// A week with approved rows is shown read-only with this note.
std::string ApprovedNote(const std::string& approver, const std::string& when);

// The Details of the audit row of an approval or rejection that moved banked
// time: "banked +5", "banked -2.5". A rejection takes back exactly what the
// week's approval booked, read from its row, not worked out again from
// hours and a standard week that may have changed since.
std::string BookingDetails(double hours);
// Reads the amount of BookingDetails back (text after "; " is ignored); false
// for anything else, such as the empty Details of an older row.
bool ParseBooking(const std::string& details, double& hours);

// A rejection's reason as it is kept: blanks trimmed, line breaks and other
// control characters made spaces, at most kMaxReasonBytes bytes (never a
// character cut in half).
constexpr size_t kMaxReasonBytes = 500;
std::string CleanReason(const std::string& reason);
// The Details of a rejection's audit row: the booking it took back
// (BookingDetails, or empty) and the reason (or empty): "banked -2.5;
// reason: Friday is missing", "reason: Friday is missing".
std::string RejectionDetails(const std::string& booking, const std::string& reason);
// The reason RejectionDetails kept; empty when none.
std::string RejectionReason(const std::string& details);

// One audit row of a week's submit, approve or reject, in the order read.
struct WeekTransition {
  std::string state;  // "submitted timesheet", "approved timesheet", "rejected timesheet"
  std::string who, when, details;
};
// The rejection the week is in: rows oldest first (by ModifyDate); the week
// is rejected when it holds no submitted or approved row (`unsubmitted`)
// and its newest row is a rejection. Rows of the same second come in no
// sure order, so a rejection among the newest counts. nullptr: not rejected.
const WeekTransition* CurrentRejection(const std::vector<WeekTransition>& rows, bool unsubmitted);
// The banner of a rejected week.
std::string RejectedNote(const WeekTransition& rejection);
// What the week's approvals booked and its rejections have not yet taken
// back: the sum of the amounts its rows record (BookingDetails), which needs
// no order (rows of the same second have none). nullopt when no approval of
// the week recorded its amount (one older than that record): the caller
// works it out from the week's hours as approvals then did.
std::optional<double> BookedByWeek(const std::vector<WeekTransition>& rows);
