// The approvals inbox: every submitted week that is not approved yet, per
// employee and billing type, oldest week first, a page at a time. Pages are
// cut by key (week, employee, billing type), never by counting rows, so a
// page costs the same on a large table.
#pragma once
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/sys/datetime.h"
#include "store/dialect.h"

class RequestContext;

// The key a page of the inbox is ordered and cut by.
struct InboxKey {
  sys::TDateTime week = 0;
  std::string employee;
  int billing_type = 0;
  bool operator<(const InboxKey& o) const {
    return std::tie(week, employee, billing_type) < std::tie(o.week, o.employee, o.billing_type);
  }
};

// "yyyy-MM-dd|type|employee"; Parse gives false for any other text.
std::string FormatInboxCursor(const InboxKey& key);
bool ParseInboxCursor(const std::string& text, InboxKey& key);

// One line of the inbox: an employee's week with the billing types that
// wait in it, approved or rejected together. As a check box posts it:
// "yyyy-MM-dd|0,2|employee"; Parse gives false for any other text (no type,
// a type out of 0..9, a repeated type, no employee).
struct InboxLine {
  sys::TDateTime week = 0;
  std::vector<int> types;
  std::string employee;
};
std::string FormatInboxLine(const InboxLine& line);
bool ParseInboxLine(const std::string& text, InboxLine& line);
// "0,2" of a line's types; false for anything else.
bool ParseBillingTypes(const std::string& text, std::vector<int>& types);

struct InboxFilter {
  std::string division, employee;  // empty: any
};

// The pending time of each day, employee and billing type from the day
// `from` on, after the day key (date, employee, type) `after` when
// has_after, in that order, at most `limit` rows: EmployeeID, BillingType,
// Date, Hours.
std::string PendingDaysSql(const SqlDialect& d, const InboxFilter& filter, sys::TDateTime from,
                           bool has_after, sys::TDateTime after_date,
                           const std::string& after_employee, int after_type, int limit);

// Gathers pending days into weeks. Days must come in the order of
// PendingDaysSql; a week is complete once a day of a later week has come,
// or at the end.
class PendingWeeks {
 public:
  void Add(const InboxKey& week_key, double hours) { open_[week_key] += hours; }
  // Moves the complete weeks (week < before) out, in key order.
  std::vector<std::pair<InboxKey, double>> TakeComplete(sys::TDateTime before);

 private:
  std::map<InboxKey, double> open_;
};

// A line of the inbox as read: an employee's week with the billing types
// that wait in it and their hours; `key` is that of its last billing type,
// where the next page starts after it.
struct InboxPageLine {
  InboxKey key;
  std::vector<int> types;
  double hours = 0;
};
struct InboxPage {
  std::vector<InboxPageLine> lines;
  bool more = false;  // lines follow this page
};
// Up to page_size lines of the inbox in key order after `after` (nullptr:
// from the start), as the filter selects them. Types with an approved row
// wait no more.
InboxPage ReadInboxPage(RequestContext& rq, const InboxFilter& filter, const InboxKey* after,
                        int page_size);

// The name of a billing type on the page.
std::string BillingTypeName(int billing_type);
