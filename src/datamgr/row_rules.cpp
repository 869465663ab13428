// This file implements the rules for changes to time rows and expenses in
// the record editors.
#include "datamgr/row_rules.h"

namespace {

// A missing column reads as empty, so a row without Invoice counts as not invoiced and one without
// Approved as not approved.
std::string ValueOf(const RowValues& row, const std::string& column) {
  const auto it = row.find(column);
  return it == row.end() ? std::string() : it->second;
}

// The value a state column takes in a new row.
std::string StateDefault(const EditorColumn& c) {
  // Flags start at "0"; other state columns, such as Invoice, start empty.
  return c.conversion == Conversion::kFlag ? "0" : "";
}

bool IsTimeRows(const Editor& e) { return e.table == std::string("EmployeeTime"); }

// Columns a save writes (and the audit compares).
bool Written(const EditorColumn& c) { return !(c.flags & (kGenerated | kShownOnly)); }

}  // namespace

bool HasStateColumns(const Editor& e) {
  for (const EditorColumn& c : e.columns)
    if (c.flags & kRowState) return true;
  return false;
}

// The invoice is checked before approval, so a time row that is both approved and invoiced reports
// its invoice. An expense is locked only by an invoice.
std::string LockReason(const Editor& e, const RowValues& stored) {
  if (!HasStateColumns(e)) return "";
  const std::string invoice = ValueOf(stored, "Invoice");
  const char* what = IsTimeRows(e) ? "This time row" : "This expense";
  if (!invoice.empty())
    return std::string(what) + " is invoiced (invoice " + invoice +
           "): only an administrator can change or delete it.";
  if (IsTimeRows(e) && ValueOf(stored, "Approved") == "1")
    return "This time row is approved: only an administrator can change or delete it.";
  return "";
}

RowChange CheckRowChange(const Editor& e, bool administrator, const RowValues* stored,
                         const RowValues& posted) {
  RowChange change;
  // Administrators and tables without state columns get an empty RowChange: no refusal and nothing
  // kept.
  if (administrator || !HasStateColumns(e)) return change;
  if (stored) {
    change.refusal = LockReason(e, *stored);
    if (!change.refusal.empty()) return change;
  }
  for (const EditorColumn& c : e.columns) {
    if (!(c.flags & kRowState)) continue;
    // A new row is compared with the defaults. For example, posting Approved 1 and Invoice 9 on a
    // new row keeps Approved "0" and Invoice "".
    const std::string value = stored ? ValueOf(*stored, c.column) : StateDefault(c);
    // Only state columns whose posted value differs go into kept, so a form that leaves them alone
    // yields an empty map.
    if (ValueOf(posted, c.column) != value) change.kept[c.column] = value;
  }
  return change;
}

bool AuditedChange(const Editor& e, const RowValues* before, const RowValues* after) {
  if (!IsTimeRows(e)) return false;
  // Checked before the lock: re-saving an approved row without change is not audited.
  if (before && after && ChangeDetails(e, before, after).empty()) return false;
  // Any change to, or delete of, a row that was approved or invoiced is audited.
  if (before && !LockReason(e, *before).empty()) return true;
  if (!after) return false;
  for (const EditorColumn& c : e.columns) {
    if (!(c.flags & kRowState)) continue;
    const std::string was = before ? ValueOf(*before, c.column) : StateDefault(c);
    // A state column that differs from the stored value, or from the default for a new row, makes
    // the change audited; a delete of an unlocked row already returned false above.
    if (ValueOf(*after, c.column) != was) return true;
  }
  return false;
}

std::string ChangeDetails(const Editor& e, const RowValues* before, const RowValues* after) {
  std::string details;
  for (const EditorColumn& c : e.columns) {
    if (!Written(c)) continue;
    std::string item;
    if (before && after) {
      const std::string was = ValueOf(*before, c.column), now = ValueOf(*after, c.column);
      // An emptied value leaves nothing after the arrow, e.g. "Invoice: 1001 -> ".
      if (was != now) item = std::string(c.column) + ": " + was + " -> " + now;
    } else if (before || after) {
      // For an insert or a delete, empty values are skipped, so an open time row's empty Invoice
      // is not listed.
      const std::string value = ValueOf(before ? *before : *after, c.column);
      if (!value.empty()) item = std::string(c.column) + ": " + value;
    }
    if (!item.empty()) details += (details.empty() ? "" : "; ") + item;
  }
  return details;
}
