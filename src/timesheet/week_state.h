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
  std::string invoice_of_type;  // an invoice stamped on a row of the type; empty when none
};

enum class WeekAction { kSubmit, kApprove, kReject };

struct WeekPlan {
  bool act = false;         // run the action's statement and write its audit row
  int bank = 0;             // +1 book the week into banked time, -1 take it back, 0 neither
  std::string message;      // why nothing was done (empty when act)
};

WeekPlan PlanWeekAction(WeekAction action, const WeekCounts& before);

// The refusal of a save: empty when the week may be saved. An approved week
// waits for a rejection; time already invoiced is changed only by an
// administrator in the data manager, so that an invoice keeps printing what
// it billed.
std::string SaveRefusal(const WeekCounts& before);

// A week whose time is invoiced is shown read-only, and its save refused,
// with this note.
std::string InvoicedNote(const std::string& invoice);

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
// What a week's audit rows (oldest first) say of its banked time. Every
// approval records what it booked ("banked +0" when nothing), a rejection
// what it took back.
struct WeekBooking {
  bool approval = false;  // the week has an approval row at all
  // An approval row without a recorded amount: one older than that record
  // (or one that booked nothing, before such approvals said so).
  bool unrecorded = false;
  // The recorded amounts added up: what the week holds booked. A sum needs
  // no order, and rows of the same second have none; it is whole only
  // while no approval is unrecorded. Rounded to a millionth of an hour.
  double held = 0;
  // The last recorded approval's amount, for a week with unrecorded ones.
  std::optional<double> last_recorded;
};
WeekBooking BookingOfWeek(const std::vector<WeekTransition>& rows);
// What an approval that books the week books: its hours beyond the standard
// week, less what the week still holds booked (rows un-approved without a
// rejection, in the data manager, say); nothing without a standard week.
double ApprovalBooking(double week_total, double hours_per_week, const WeekBooking& booking);
// What the rejection that empties the week takes back: what it holds
// booked; with unrecorded approvals, the last recorded approval's amount.
// nullopt: nothing recorded to go by; the caller decides.
std::optional<double> RejectionTakesBack(const WeekBooking& booking);
