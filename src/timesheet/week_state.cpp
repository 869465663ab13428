// This file implements the week rules of week_state.h.
#include "timesheet/week_state.h"

#include <cmath>
#include <cstdlib>

#include "store/literals.h"

namespace {

const char kLocked[] =
    "This week is approved and cannot be changed. A manager must reject it first.";

}  // namespace

WeekPlan PlanWeekAction(WeekAction action, const WeekCounts& before) {
  WeekPlan plan;
  const char* verb = action == WeekAction::kSubmit    ? "submit"
                     : action == WeekAction::kApprove ? "approve"
                                                      : "reject";
  if (before.rows_of_type == 0) {
    plan.message = std::string("Nothing to ") + verb + ": the week has no time of this billing type.";
    return plan;
  }
  switch (action) {
    case WeekAction::kSubmit:
      if (before.approved_in_week > 0) {
        plan.message = kLocked;
        return plan;
      }
      break;
    case WeekAction::kApprove:
      if (before.approved_of_type == before.rows_of_type) {
        plan.message = "This week is already approved.";
        return plan;
      }
      if (before.approved_in_week == 0) plan.bank = +1;
      break;
    case WeekAction::kReject:
      // The week gives back its booking when this leaves no approved row.
      if (before.approved_in_week > 0 && before.approved_in_week == before.approved_of_type)
        plan.bank = -1;
      break;
  }
  plan.act = true;
  return plan;
}

std::string SaveRefusal(const WeekCounts& before) {
  return before.approved_in_week > 0 ? kLocked : std::string();
}

std::string ApprovedNote(const std::string& approver, const std::string& when) {
  if (approver.empty()) return "Approved. The week is read-only until a manager rejects it.";
  return "Approved by " + approver + (when.empty() ? "" : " on " + when) +
         ". The week is read-only until a manager rejects it.";
}

std::string BookingDetails(double hours) {
  return std::string("banked ") + (hours < 0 ? "-" : "+") + SqlNumber(std::fabs(hours));
}

bool ParseBooking(const std::string& details, double& hours) {
  static const char kPrefix[] = "banked ";
  if (details.rfind(kPrefix, 0) != 0) return false;
  std::string number = details.substr(sizeof kPrefix - 1);
  number = number.substr(0, number.find(';'));
  if (number.size() < 2 || (number[0] != '+' && number[0] != '-')) return false;
  char* end = nullptr;
  const double value = std::strtod(number.c_str() + 1, &end);
  if (end == number.c_str() + 1 || *end != '\0') return false;
  hours = number[0] == '-' ? -value : value;
  return true;
}
