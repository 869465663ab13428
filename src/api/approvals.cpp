// This file implements the API's approvals inbox: the lines of the inbox
// page (an employee's week with the billing types waiting in it), oldest
// first, a page at a time cut by key, read by the inbox's own reading
// (timesheet/approvals.h).
#include "timesheet/approvals.h"

#include "api/api_internal.h"
#include "core/request_context.h"
#include "shared/config_rules.h"
#include "util/util.h"

namespace {

const char kInboxRefusal[] = "Only managers and administrators can see the approvals inbox.";
constexpr int kDefaultPage = 25;
constexpr int kLargestPage = 200;

int PageSize(RequestContext& rq) {
  const std::string text = rq.FormValue("limit", "");
  if (text.empty()) return kDefaultPage;
  const bool whole = text.size() <= 4 && text.find_first_not_of("0123456789") == std::string::npos;
  const int limit = whole ? std::stoi(text) : 0;
  if (limit < 1 || limit > kLargestPage)
    throw ApiError(400,
                   "limit must be a whole number from 1 to " + std::to_string(kLargestPage) + ".",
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

  const InboxPage page = ReadInboxPage(rq, filter, has_cursor ? &after : nullptr, page_size);
  nlohmann::json out = nlohmann::json::array();
  for (const InboxPageLine& line : page.lines)
    out.push_back({{"employee", line.key.employee},
                   {"weekStart", FormatIsoDate(line.key.week)},
                   {"billingTypes", line.types},
                   {"hours", line.hours}});
  call.body = {{"weeks", out},
               {"next", page.more ? nlohmann::json(FormatInboxCursor(page.lines.back().key))
                                  : nlohmann::json(nullptr)}};
}
