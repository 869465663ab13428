// The statement that adds a row to the audit trail, for every subsystem that
// writes one.
#pragma once
#include <string>

#include "platform/sys/datetime.h"
#include "store/dialect.h"

// One audit row: whose timesheet (`employee`, the week starting
// `timesheet_date`), who acted (`login_id`), when, and what (`state`, the
// fixed texts every look-up on State relies on). `details` says more where a
// State needs it; when empty the Details column is not named, so these rows
// go into an Audit table made before that column existed too.
std::string AuditInsertSql(const SqlDialect& d, const std::string& employee,
                           const std::string& login_id, sys::TDateTime timesheet_date,
                           sys::TDateTime now, const std::string& state,
                           const std::string& details = "");
