// What submit, approve, reject and save may do to a week, decided from the
// week's rows before the action. Banked time follows the week's state: a
// week books (total - HoursPerWeek) when it first holds approved rows and
// gives it back when it holds none again, so banked time is the sum over the
// approved weeks. Pure, so the rules are tested as a table.
#pragma once
#include <string>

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
