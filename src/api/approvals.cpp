// This file implements the API's approvals inbox: the submitted weeks not
// approved yet, per employee and billing type, oldest first, a page at a
// time cut by key, read with the inbox's own statement and week gathering
// (timesheet/approvals.h) and its rule that a week with an approved row is
// no longer waiting.
#include <algorithm>
#include <limits>

#include "api/api_internal.h"
#include "core/request_context.h"
#include "platform/db/connection.h"
#include "shared/config_rules.h"
#include "timesheet/approvals.h"
#include "timesheet/timesheet_internal.h"
#include "util/util.h"

namespace {

const char kInboxRefusal[] = "Only managers and administrators can see the approvals inbox.";
constexpr int kDefaultPage = 25;
constexpr int kLargestPage = 200;
// Pending days read per statement.
constexpr int kChunk = 500;

int PageSize(RequestContext& rq) {
  const std::string text = rq.FormValue("limit", "");
  if (text.empty()) return kDefaultPage;
  const bool whole = text.size() <= 4 && text.find_first_not_of("0123456789") == std::string::npos;
  const int limit = whole ? std::stoi(text) : 0;
  if (limit < 1 || limit > kLargestPage)
    throw ApiError(400, "limit must be a whole number from 1 to " + std::to_string(kLargestPage) + ".",
                   "limit");
  return limit;
}

}  // namespace

void GetApprovals(ApiCall& call) {
  RequestContext& rq = call.rq;
  if (!IsManagerLevel(rq.level())) throw ApiError(403, kInboxRefusal);
  InboxFilter filter;
  filter.division = rq.FormValue("division", "");
  filter.employee = rq.FormValue("employee", "");
  const int page_size = PageSize(rq);
  InboxKey after;
  const std::string cursor = rq.FormValue("after", "");
  const bool has_cursor = !cursor.empty();
  if (has_cursor && !ParseInboxCursor(cursor, after))
    throw ApiError(400, "after must be the \"next\" of the page before.", "after");

  // Pending days come in key order, a chunk at a time, until a page and one
  // more week are complete.
  const SqlDialect d = DialectOf(rq.config());
  PendingWeeks weeks;
  std::vector<std::pair<InboxKey, double>> rows;
  bool more = false, has_day = false, done = false;
  TDateTime day_date = 0;
  std::string day_employee;
  int day_type = 0;
  while (!done) {
    db::Query q(rq.connection());
    q.SQL = PendingDaysSql(d, filter, has_cursor ? after.week : 0, has_day, day_date, day_employee,
                           day_type, kChunk);
    q.Open();
    int n = 0;
    for (; !q.Eof(); q.Next(), ++n) {
      day_employee = q.Fields(0).AsString();
      day_type = static_cast<int>(q.Fields(1).AsInteger());
      day_date = q.Fields(2).AsDateTime();
      const InboxKey key{WeekStartOf(rq, day_date), day_employee, day_type};
      if (has_cursor && !(after < key)) continue;
      weeks.Add(key, q.Fields(3).IsNull() ? 0 : q.Fields(3).AsFloat());
    }
    has_day = has_day || n > 0;
    const bool end = n < kChunk;
    const TDateTime before = end ? std::numeric_limits<double>::max() : WeekStartOf(rq, day_date);
    for (const auto& week : weeks.TakeComplete(before)) {
      const InboxKey& key = week.first;
      if (IsPeriodApproved(rq, key.employee, key.billing_type, key.week)) continue;
      if (static_cast<int>(rows.size()) == page_size) {
        more = true;
        break;
      }
      rows.push_back(week);
    }
    done = end || more;
  }

  nlohmann::json out = nlohmann::json::array();
  for (const auto& [key, hours] : rows)
    out.push_back({{"employee", key.employee},
                   {"weekStart", FormatIsoDate(key.week)},
                   {"billingType", key.billing_type},
                   {"hours", hours}});
  call.body = {{"weeks", out},
               {"next", more ? nlohmann::json(FormatInboxCursor(rows.back().first))
                             : nlohmann::json(nullptr)}};
}
