// This file implements the week rules of week_state.h.
#include "timesheet/week_state.h"

#include <cmath>
#include <cstdlib>

#include "store/literals.h"

namespace {

// Shared by the submit branch of PlanWeekAction and by SaveRefusal. Both refuse as soon as any row
// of the week is approved, of any billing type.
const char kLocked[] =
    "This week is approved and cannot be changed. A manager must reject it first.";

}  // namespace

// The empty-type check comes first, so an empty type refuses every action even when other types
// are approved: {0, 0, 2} gives "Nothing to reject" and no plan. Banking moves only when the whole
// week gains its first approved row or loses its last.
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
      // Approving {3, 0, 0} books the week (+1). Approving {2, 0, 3} books nothing, because
      // another type's approval already booked it.
      if (before.approved_in_week == 0) plan.bank = +1;
      break;
    // {3, 3, 3} gives -1. {3, 3, 5} keeps the booking, because two approved rows of another type
    // remain. A week that is only submitted, {3, 0, 0}, is rejected with bank 0.
    case WeekAction::kReject:
      // The week gives back its booking when this leaves no approved row.
      if (before.approved_in_week > 0 && before.approved_in_week == before.approved_of_type)
        plan.bank = -1;
      break;
  }
  plan.act = true;
  return plan;
}

// Approval is checked before the invoice, so a week that is both approved and invoiced gets the
// approval refusal.
std::string SaveRefusal(const WeekCounts& before) {
  if (before.approved_in_week > 0) return kLocked;
  if (!before.invoice_of_type.empty()) return InvoicedNote(before.invoice_of_type);
  return "";
}

std::string InvoicedNote(const std::string& invoice) {
  return "This week's time is invoiced (invoice " + invoice +
         "): only an administrator can change it, in the data manager.";
}

std::string ApprovedNote(const std::string& approver, const std::string& when) {
  if (approver.empty()) return "Approved. The week is read-only until a manager rejects it.";
  return "Approved by " + approver + (when.empty() ? "" : " on " + when) +
         ". The week is read-only until a manager rejects it.";
}

// The sign is written out and the number given as its magnitude, so zero and positive amounts
// carry "+", as in "banked +0".
std::string BookingDetails(double hours) {
  return std::string("banked ") + (hours < 0 ? "-" : "+") + SqlNumber(std::fabs(hours));
}

// Leaves hours untouched on false. Text after the first ';' is dropped, the sign is required, and
// strtod must consume everything after it. "banked -2.5; reason: x" yields -2.5, while "banked 5"
// and "banked +5x" fail.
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

std::string CleanReason(const std::string& reason) {
  std::string out;
  // Works byte by byte, so the bytes of multi-byte UTF-8 characters, all 0x80 or above, pass
  // through unchanged. "\r\n" becomes two spaces.
  for (unsigned char c : reason) out += (c < 0x20 || c == 0x7f) ? ' ' : static_cast<char>(c);
  const size_t first = out.find_first_not_of(' ');
  // Trimming after the mapping also removes leading and trailing tabs and line breaks. An
  // all-blank reason gives empty text.
  if (first == std::string::npos) return "";
  out = out.substr(first, out.find_last_not_of(' ') - first + 1);
  if (out.size() > kMaxReasonBytes) {
    // Example: 499 'x' followed by a two-byte character makes 501 bytes. Byte 500 is a
    // continuation byte, so cut steps back to 499, the lead byte, and the whole character is
    // dropped.
    size_t cut = kMaxReasonBytes;
    // Back to the first byte of a UTF-8 character.
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  return out;
}

namespace {
const char kReasonLabel[] = "reason: ";
}  // namespace

std::string RejectionDetails(const std::string& booking, const std::string& reason) {
  // Without a reason the Details is the booking alone, which may itself be empty.
  if (reason.empty()) return booking;
  return (booking.empty() ? "" : booking + "; ") + kReasonLabel + reason;
}

std::string RejectionReason(const std::string& details) {
  // A leading label means no booking. Everything after it is the reason, even further "reason: "
  // text inside it.
  if (details.rfind(kReasonLabel, 0) == 0) return details.substr(sizeof kReasonLabel - 1);
  // After a booking: "banked -2.5; reason: ...".
  double booked = 0;
  // The first "; reason: " counts only if the text before it parses as a booking. So "note;
  // reason: x" yields no reason, while "banked +1; reason: a; b" yields "a; b".
  const size_t at = details.find(std::string("; ") + kReasonLabel);
  if (at == std::string::npos || !ParseBooking(details.substr(0, at), booked)) return "";
  return details.substr(at + 2 + sizeof kReasonLabel - 1);
}

const WeekTransition* CurrentRejection(const std::vector<WeekTransition>& rows,
                                       bool unsubmitted) {
  // The returned pointer points into rows and stays valid only while that vector is unchanged.
  if (!unsubmitted || rows.empty()) return nullptr;
  const std::string& newest = rows.back().when;
  // The `when` texts are compared exactly, and the walk stops at the first older row.
  for (auto it = rows.rbegin(); it != rows.rend() && it->when == newest; ++it)
    if (it->state == "rejected timesheet") return &*it;
  return nullptr;
}

std::string RejectedNote(const WeekTransition& r) {
  std::string note = "Rejected";
  if (!r.who.empty()) note += " by " + r.who;
  if (!r.when.empty()) note += " on " + r.when;
  note += ". Correct the week and submit it again.";
  const std::string reason = RejectionReason(r.details);
  return reason.empty() ? note : note + " Reason: " + reason;
}

WeekBooking BookingOfWeek(const std::vector<WeekTransition>& rows) {
  WeekBooking booking;
  for (const WeekTransition& r : rows) {
    // Submitted rows are skipped. A rejection whose Details holds no booking is simply ignored,
    // while an approval without one marks the week unrecorded.
    const bool approval = r.state == "approved timesheet";
    if (!approval && r.state != "rejected timesheet") continue;
    booking.approval = booking.approval || approval;
    double amount = 0;
    if (!ParseBooking(r.details, amount)) {
      booking.unrecorded = booking.unrecorded || approval;
      continue;
    }
    booking.held += amount;
    // Overwritten at each parsed approval, so it ends as the last one in read order.
    if (approval) booking.last_recorded = amount;
  }
  // Amounts such as 0.1 do not add up exactly in binary: the sum is rounded
  // to the millionth of an hour, far below any amount a week books.
  booking.held = std::round(booking.held * 1e6) / 1e6;
  return booking;
}

double ApprovalBooking(double week_total, double hours_per_week, const WeekBooking& booking) {
  // Example with 45 hours and a 40-hour standard: booked is 5. With 8 held it books 5 - 8 = -3.
  // With nothing held, or with an unrecorded approval, it books the full 5.
  if (hours_per_week <= 0) return 0;
  const double booked = week_total - hours_per_week;
  if (booking.unrecorded || booking.held == 0) return booked;
  return std::round((booked - booking.held) * 1e6) / 1e6;
}

std::optional<double> RejectionTakesBack(const WeekBooking& booking) {
  // This may itself be nullopt when no approval amount was recorded at all.
  if (booking.unrecorded) return booking.last_recorded;
  if (!booking.approval) return std::nullopt;
  return booking.held;
}
