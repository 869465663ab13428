// Who may change the rows that decide pay and billing (time rows and
// expenses) through the record editors, and what an administrator's change
// leaves in the audit trail. Free of the database: the editor's handlers
// read the stored row, ask here, and write what the answer allows.
#pragma once
#include <map>
#include <string>

#include "datamgr/editors.h"

// A row's values by column name, each in one form whatever wrote it (see
// Converted::value): flags "1"/"0", numbers in shortest form with a point,
// dates yyyy-MM-dd, text as it is.
using RowValues = std::map<std::string, std::string>;

// Whether the editor's table has state columns (time rows, expenses): the
// tables these rules are about.
bool HasStateColumns(const Editor& e);

// Why a non-administrator may not change or delete the stored row: a time
// row that is approved or invoiced, an invoiced expense. Empty when nothing
// locks it (always for editors without state columns).
std::string LockReason(const Editor& e, const RowValues& stored);

struct RowChange {
  std::string refusal;  // nothing may be written, and why; empty: the save goes ahead
  RowValues kept;       // state columns written with these values instead of the posted ones
};

// What a save of `posted` may write; `stored` is nullptr for a new row.
// Administrators change anything. Others change no locked row, and never set
// or clear a state column: a stored row keeps its values, a new row gets
// the defaults (flags 0, no invoice), whatever the form says.
RowChange CheckRowChange(const Editor& e, bool administrator, const RowValues* stored,
                         const RowValues& posted);

// Whether an administrator's change to a time row goes into the audit trail:
// the stored row was approved or invoiced, or a state column changes (a new
// row: differs from the defaults). `after` is nullptr for a delete; a save
// that changes no value is no change.
bool AuditedChange(const Editor& e, const RowValues* before, const RowValues* after);

// The change as the audit trail keeps it: "Column: before -> after" for each
// written column whose value differs, joined by "; ". A new row (`before`
// nullptr) lists its non-empty values as "Column: value", a deleted row
// (`after` nullptr) its stored values the same way.
std::string ChangeDetails(const Editor& e, const RowValues* before, const RowValues* after);
