// This file implements the API's weeks: reading one, replacing it as the
// week page's save does, and submitting, approving or rejecting it, each
// through the timesheet's own functions.
#include <cmath>
#include <cstdio>

#include "api/api_internal.h"
#include "core/request_context.h"
#include "core/select_lists.h"
#include "platform/sys/errors.h"
#include "platform/web/request.h"
#include "shared/config_rules.h"
#include "timesheet/save.h"
#include "timesheet/timesheet_internal.h"
#include "timesheet/week_writes.h"
#include "util/util.h"

namespace {

const char kOwnWeekOnly[] = "You can only see and change your own timesheet.";
const char kManagersOnly[] = "Only managers and administrators can approve or reject timesheets.";

// The week a request names: /weeks/{employee}/{date}?billingType=n, with
// the employee's division options loaded. ApiError for another person's
// week asked by level U, an unknown employee, a date or type that is none.
struct WeekAddress {
  std::string employee;
  int billing_type = 0;
  TDateTime week_start = 0;
};

WeekAddress AddressOf(ApiCall& call) {
  RequestContext& rq = call.rq;
  WeekAddress week;
  week.employee = call.parts[1];
  if (!IsManagerLevel(rq.level()) && week.employee != rq.login_id())
    throw ApiError(403, kOwnWeekOnly);
  if (week.employee != rq.login_id() && GetEmployeeLevel(rq, week.employee).empty())
    throw ApiError(404, "There is no employee " + week.employee + ".");
  const std::string type = rq.FormValue("billingType", "0");
  if (type.size() != 1 || type[0] < '0' || type[0] > '3')
    throw ApiError(400, "billingType must be 0, 1, 2 or 3.", "billingType");
  week.billing_type = type[0] - '0';
  UseOptionsOfEmployee(rq, week.employee);
  TDateTime date = 0;
  try {
    date = ParseIsoDate(call.parts[2]);
  } catch (const sys::ConvertError&) {
    throw ApiError(400, "The date must be written yyyy-MM-dd.", "date");
  }
  week.week_start = WeekStartOf(rq, date);
  return week;
}

double CellNumber(const std::string& text) { return text.empty() ? 0 : CellHours(text); }

// The stored week as the API shows it; its version in call.etag.
void WriteWeek(ApiCall& call, const WeekAddress& week) {
  RequestContext& rq = call.rq;
  // One read of the stored week for its rows, state, lock and version.
  const StoredWeek stored = ReadStoredWeek(rq, week.employee, week.week_start);
  std::vector<GridRow> rows;
  LoadRowsOfWeek(rq, rows, stored, week.employee, week.billing_type, week.week_start);
  nlohmann::json out_rows = nlohmann::json::array();
  double days[7] = {0, 0, 0, 0, 0, 0, 0};
  double total = 0;
  for (const GridRow& row : rows) {
    nlohmann::json hours = nlohmann::json::array();
    bool any = false;
    for (size_t d = 0; d < 7; ++d) {
      const double h = d < row.hours.size() ? CellNumber(row.hours[d]) : 0;
      any = any || (d < row.hours.size() && !row.hours[d].empty());
      hours.push_back(h);
      days[d] += h;
      total += h;
    }
    // Rows the page offers without stored hours (defaults, last week's
    // rows) are no part of the stored week.
    if (!any) continue;
    out_rows.push_back({{"client", row.ClientID},
                        {"project", row.ProjectID},
                        {"task", row.TaskID},
                        {"comments", row.Comments},
                        {"hours", hours}});
  }
  const std::string state = stored.State(week.billing_type);
  nlohmann::json approved_by = nullptr;
  if (stored.ApprovedRows() > 0) {
    // The approval the week page names.
    const std::vector<TrailRow> trail = ReadWeekTrail(rq, week.employee, week.week_start);
    if (const TrailRow* approval = NewestApproval(trail))
      approved_by = {{"login", approval->who}, {"at", approval->stored_when}};
  }
  call.etag = stored.Version(week.billing_type);
  call.body = {{"employee", week.employee},
               {"weekStart", FormatIsoDate(week.week_start)},
               {"billingType", week.billing_type},
               {"state", state},
               {"version", call.etag},
               {"rows", out_rows},
               {"dayTotals", days},
               {"total", total},
               {"approvedBy", approved_by}};
}

// A number as the week page's grid writes it: a point, no exponent.
std::string HoursText(double hours) {
  char text[64];
  std::snprintf(text, sizeof text, "%.10f", hours);
  std::string s = text;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

// The API's rows as the grid fields the page's form posts (save.h), so the
// save reads them with the page's own rules.
class RowsAsGrid {
 public:
  explicit RowsAsGrid(const std::vector<ApiWeekRow>& rows) {
    for (size_t r = 0; r < rows.size(); ++r) {
      const std::string n = std::to_string(r);
      fields_["Client-" + n] = rows[r].client;
      fields_["Project-" + n] = rows[r].project;
      fields_["Task-" + n] = rows[r].task;
      fields_["Comments-" + n] = rows[r].comments;
      for (int d = 0; d < 7; ++d)
        if (rows[r].hours[d] != 0)
          fields_["D-" + std::to_string(d + 1) + "-" + n] = HoursText(rows[r].hours[d]);
    }
  }
  PostedGrid Grid() const {
    PostedGrid grid;
    grid.has_field = [this](const std::string& name) { return fields_.count(name) > 0; };
    grid.value = [this](const std::string& name) {
      auto it = fields_.find(name);
      return it == fields_.end() ? std::string() : Trim(it->second);
    };
    return grid;
  }

 private:
  std::map<std::string, std::string> fields_;
};

void Refuse(const WeekWriteResult& result) {
  switch (result.outcome) {
    case WeekWriteResult::kDone:
      return;
    case WeekWriteResult::kRefused:
      throw ApiError(409, result.message);
    case WeekWriteResult::kStale:
      throw ApiError(412,
                     "This week was changed after the version given in If-Match was read; "
                     "nothing was changed. Read the week again.");
    case WeekWriteResult::kFailed:
      throw ApiError(500, result.message);
  }
}

}  // namespace

void GetWeek(ApiCall& call) { WriteWeek(call, AddressOf(call)); }

void PutWeek(ApiCall& call) {
  RequestContext& rq = call.rq;
  const WeekAddress week = AddressOf(call);
  // The body is read whole before anything is written.
  const std::vector<ApiWeekRow> rows = ParseWeekBody(rq.request().body());
  const RowsAsGrid grid(rows);
  const WeekWriteResult saved =
      SaveWeek(rq, week.employee, week.billing_type, week.week_start, grid.Grid(),
               IfMatchTag(rq.request().ServerVariable("HTTP_IF_MATCH")));
  Refuse(saved);
  WriteWeek(call, week);
  nlohmann::json warnings = nlohmann::json::array();
  if (saved.capped)
    warnings.push_back(
        "At least one day had over 24 hours charged to it. This has been set to 24 hours.");
  else if (saved.over_18)
    warnings.push_back("A day has over 18 hours.");
  call.body["warnings"] = warnings;
}

void PostWeekAction(ApiCall& call) {
  RequestContext& rq = call.rq;
  const std::string& verb = call.parts[3];
  const WeekAction action = verb == "submit"    ? WeekAction::kSubmit
                            : verb == "approve" ? WeekAction::kApprove
                                                : WeekAction::kReject;
  if (action != WeekAction::kSubmit && !IsManagerLevel(rq.level()))
    throw ApiError(403, kManagersOnly);
  const WeekAddress week = AddressOf(call);
  std::string reason;
  const std::string& body = rq.request().body();
  if (body.find_first_not_of(" \t\r\n") != std::string::npos) {
    const nlohmann::json object = ParseJsonObject(body);
    const JsonFields fields(object, "",
                            action == WeekAction::kReject ? std::vector<std::string>{"reason"}
                                                          : std::vector<std::string>{});
    reason = fields.Text("reason");
  }
  Refuse(ChangeWeekState(rq, action, week.employee, week.billing_type, week.week_start, reason));
  WriteWeek(call, week);
}
