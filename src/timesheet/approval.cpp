// This file implements submitting, approving and rejecting a week, with its
// audit rows and banked time.
#include "core/request_context.h"
#include "timesheet/timesheet_handlers.h"
#include "platform/web/request.h"
#include "shared/audit_sql.h"
#include "store/literals.h"
#include "store/locks.h"
#include "timesheet/timesheet_internal.h"
#include "timesheet/week_actions.h"
#include "timesheet/week_page.h"
#include "timesheet/week_state.h"
#include "timesheet/week_writes.h"
#include "util/util.h"

namespace {

const char kManagersOnly[] =
    "Only managers and administrators can approve or reject timesheets.<BR><BR>";

// The first column of the first row as a number; no row or NULL gives 0.
double FirstNumber(db::Connection& connection, const std::string& sql) {
  db::Query q(connection);
  q.SQL = sql;
  q.Open();
  if (q.IsEmpty() || q.Fields(0).IsNull()) return 0;
  return q.Fields(0).AsFloat();
}

void WriteAudit(RequestContext& rq, const std::string& employee, const std::string& state,
                TDateTime week_start, const std::string& details = "") {
  // The person who acted, as signed in: the server's account is the same
  // for everyone.
  db::Exec(rq.connection(), AuditInsertSql(DialectOf(rq.config()), employee, rq.login_id(),
                                           week_start, sys::Now(), state, details));
}

// The week's hours of every billing type.
double WeekTotal(RequestContext& rq, const std::string& employee, TDateTime week_start) {
  return FirstNumber(rq.connection(), WeekTotalSql(employee, week_start));
}

// Why a rejection cannot take back the booking of the rows it would
// un-approve: an approval of an overlapping week (the first day of the week
// has changed since) still holds banked time for them. Empty when none does.
std::string BookedUnderAnotherWeek(RequestContext& rq, const std::string& employee,
                                   TDateTime week_start) {
  db::Query q(rq.connection());
  q.SQL = NeighbourBookingsSql(DialectOf(rq.config()), employee, week_start);
  q.Open();
  std::map<std::string, std::vector<WeekTransition>> weeks;
  for (; !q.Eof(); q.Next()) {
    const std::string week = q.Fields(0).IsNull() ? "" : FormatIsoDate(q.Fields(0).AsDateTime());
    if (week == FormatIsoDate(week_start)) continue;
    weeks[week].push_back({q.Fields(1).AsString(), "", "", q.Fields(2).AsString()});
  }
  for (const auto& [week, rows] : weeks) {
    const WeekBooking booking = BookingOfWeek(rows);
    const std::optional<double> held = RejectionTakesBack(booking);
    if (booking.approval && (!held || *held != 0))
      return "Nothing was changed: the approved rows of this week were approved as the week of " +
             week +
             ", before the first day of the week changed, and that approval's banked time "
             "cannot be taken back from this week. An administrator can clear the rows' "
             "Approved flags and correct the banked time in the data manager.";
  }
  return "";
}

}  // namespace

WeekCounts ReadWeekCounts(RequestContext& rq, const std::string& employee, int billing_type,
                          TDateTime week_start) {
  WeekCounts counts;
  db::Query q(rq.connection());
  q.SQL = WeekFlagCountsSql(DialectOf(rq.config()), employee, week_start);
  q.Open();
  for (q.First(); !q.Eof(); q.Next()) {
    const int n = static_cast<int>(q.FieldByName("N").AsInteger());
    const bool approved = ReadFlag(q.FieldByName("Approved"), rq.config().Protocol);
    const bool of_type = q.FieldByName("BillingType").AsInteger() == billing_type;
    if (of_type) counts.rows_of_type += n;
    if (approved) counts.approved_in_week += n;
    if (approved && of_type) counts.approved_of_type += n;
    const std::string invoice = q.FieldByName("Invoice").AsString();
    if (of_type && !invoice.empty()) counts.invoice_of_type = invoice;
  }
  return counts;
}

WeekWriteResult ChangeWeekState(RequestContext& rq, WeekAction action, const std::string& employee,
                                int billing_type, TDateTime week_start, const std::string& reason) {
  const TConfig& config = rq.config();
  db::Connection& connection = rq.connection();
  const SqlDialect d = DialectOf(config);
  WeekWriteResult result;
  try {
    db::InTransaction(connection, [&] {
      // The employee first, then the week's rows, so that what is read below
      // holds until commit: two approvals at once book the week once, and
      // banked time is changed by one writer at a time.
      LockEmployees(connection, d, {employee});
      db::Exec(connection, LockWeekSql(d, employee, week_start));
      const WeekPlan plan =
          PlanWeekAction(action, ReadWeekCounts(rq, employee, billing_type, week_start));
      if (!plan.act) {
        result.outcome = WeekWriteResult::kRefused;
        result.message = plan.message;
        return;
      }
      // An approval books the week's hours of every billing type against the
      // standard week and records the amount in its audit row; the rejection
      // that empties the week again takes back exactly that amount.
      // Rows an approval of an overlapping week booked (before the first day
      // of the week changed) are not rejected in pieces.
      if (action == WeekAction::kReject) {
        result.message = BookedUnderAnotherWeek(rq, employee, week_start);
        if (!result.message.empty()) {
          result.outcome = WeekWriteResult::kRefused;
          return;
        }
      }
      double booking = 0;
      if (plan.bank != 0 || action == WeekAction::kApprove) {
        const WeekBooking booked =
            BookingOfWeek(WeekTransitions(ReadWeekTrail(rq, employee, week_start)));
        if (plan.bank > 0) {
          booking = ApprovalBooking(WeekTotal(rq, employee, week_start), config.HoursPerWeek,
                                    booked);
        } else if (plan.bank < 0) {
          if (const std::optional<double> held = RejectionTakesBack(booked)) {
            booking = -*held;
          } else if (booked.approval) {
            // Approved before approvals recorded their booking: worked out
            // as it was then.
            booking = config.HoursPerWeek > 0
                          ? -(WeekTotal(rq, employee, week_start) - config.HoursPerWeek)
                          : 0;
          }
          // No approval of the week at all: its rows were approved beside
          // it (in the data manager), which booked nothing.
        }
      }
      // Every approval says what it booked, nothing included, so that a
      // later rejection goes by the record alone.
      const std::string details =
          plan.bank != 0 || action == WeekAction::kApprove ? BookingDetails(booking) : "";
      switch (action) {
        case WeekAction::kSubmit:
          db::Exec(connection, SubmitSql(d, employee, billing_type, week_start));
          WriteAudit(rq, employee, "submitted timesheet", week_start);
          break;
        case WeekAction::kApprove:
          db::Exec(connection, ApproveSql(d, employee, billing_type, week_start));
          WriteAudit(rq, employee, "approved timesheet", week_start, details);
          break;
        case WeekAction::kReject:
          db::Exec(connection, RejectSql(d, employee, billing_type, week_start));
          WriteAudit(rq, employee, "rejected timesheet", week_start,
                     RejectionDetails(details, CleanReason(reason)));
          break;
      }
      // Relative, under the employee's lock: no booking of another week is lost.
      if (booking != 0) db::Exec(connection, AddBankedTimeSql(employee, booking));
    });
  } catch (const db::DbError& error) {
    result.outcome = WeekWriteResult::kFailed;
    // A database made before audit rows recorded bookings: say what to run.
    try {
      db::Query probe(connection);
      probe.SQL = "SELECT Details FROM " + d.Name("Audit") + " WHERE 1=0";
      probe.Open();
    } catch (const db::DbError&) {
      result.message =
          "Nothing was changed: the database's Audit table has no column Details, where "
          "approvals record the banked time they book. Add it with: horalog-setup --ini "
          "TSData/QXHoralog.ini upgrade";
      return result;
    }
    throw;
  }
  return result;
}

namespace {

// Approve or reject with the employee's options, the caller's put back.
WeekChange ReviewWeek(RequestContext& rq, WeekAction action, const std::string& employee,
                      int billing_type, TDateTime date, const std::string& reason) {
  TConfig& config = rq.config();
  const TConfig own = config;
  WeekChange change;
  try {
    UseOptionsOfEmployee(rq, employee);
    change.week_start = WeekStartOf(rq, date);
    const WeekWriteResult result =
        ChangeWeekState(rq, action, employee, billing_type, change.week_start, reason);
    change.done = result.outcome == WeekWriteResult::kDone;
    change.message = result.message;
  } catch (...) {
    config = own;
    throw;
  }
  config = own;
  return change;
}

}  // namespace

WeekChange ApproveWeek(RequestContext& rq, const std::string& employee, int billing_type,
                       TDateTime date) {
  return ReviewWeek(rq, WeekAction::kApprove, employee, billing_type, date, "");
}

WeekChange RejectWeek(RequestContext& rq, const std::string& employee, int billing_type,
                      TDateTime date, const std::string& reason) {
  return ReviewWeek(rq, WeekAction::kReject, employee, billing_type, date, reason);
}

void ActOnWeek(RequestContext& rq, WeekPageState& page, WeekAction action,
               const std::string& employee, int billing_type, TDateTime week_start,
               const std::string& reason) {
  const WeekWriteResult result =
      ChangeWeekState(rq, action, employee, billing_type, week_start, reason);
  if (result.outcome == WeekWriteResult::kFailed) {
    rq.ShowError(result.message);
  } else if (result.outcome != WeekWriteResult::kDone) {
    rq.ShowError(web::HtmlEscape(result.message));
  } else {
    static const char* const kDone[] = {"Submitted for approval", "Approved ", "Rejected "};
    page.note = kDone[static_cast<int>(action)];
    if (action != WeekAction::kSubmit)
      page.note += web::HtmlEscape(employee) + "'s week of " + DayMonth(week_start);
  }
}

namespace {

// The week the request names, acted on with its employee's division
// options; then the week page with the note of what was done. Approving
// and rejecting are for levels A and M.
void ActAndShow(RequestContext& rq, WeekAction action) {
  static const char* const kVerb[] = {"submit", "approve", "reject"};
  if (action != WeekAction::kSubmit && !IsManagerLevel(rq.level())) {
    rq.ShowError(kManagersOnly);
    return;
  }
  PostedWeek week;
  if (!ReadPostedWeek(rq, kVerb[static_cast<int>(action)], "1900-1-1", week)) return;
  WeekPageState page;
  // A rejection's reason, when the page asked for one.
  ActOnWeek(rq, page, action, week.employee, week.billing_type, week.week_start,
            action == WeekAction::kReject ? rq.FormValue("RejectReason", "") : "");
  ShowWeekPage(rq, page);
}

}  // namespace

bool ReadPostedWeek(RequestContext& rq, const char* verb, const char* missing_date,
                    PostedWeek& week) {
  week.employee =
      IsManagerLevel(rq.level()) ? Trim(rq.FormValue("EmployeeID", "")) : rq.login_id();
  if (week.employee.empty()) {
    rq.ShowError(std::string("Error: Cannot ") + verb + " timesheet. Missing employee ID.");
    return false;
  }
  // The week, the holidays and the hours of a day are the employee's
  // division's, whoever acts.
  UseOptionsOfEmployee(rq, week.employee);
  week.billing_type = StrToInt(rq.FormValue("BillingType", "0"));
  week.week_start = WeekStartOf(rq, ParseIsoDate(rq.FormValue("TSDate", missing_date)));
  return true;
}

void SubmitTimesheet(RequestContext& rq) { ActAndShow(rq, WeekAction::kSubmit); }

void ApproveTimesheet(RequestContext& rq) { ActAndShow(rq, WeekAction::kApprove); }

void RejectTimesheet(RequestContext& rq) { ActAndShow(rq, WeekAction::kReject); }
