// Invoice numbers and the statements of an invoice run, as pure functions.
#pragma once
#include <string>
#include <vector>

#include "platform/sys/datetime.h"

// The next number for the prefix: one more than the highest counter of the
// numbers in use that are the prefix followed by decimal digits only (read
// as a number, so 9999 is followed by 10000), at least four digits, zero
// padded; "0001" style when none is in use. Other numbers are ignored.
std::string NextInvoiceNumber(const std::string& prefix, const std::vector<std::string>& in_use);

// Every invoice number in use: the Invoices rows and the numbers stamped on
// time rows and expenses.
std::string InvoiceNumbersSql();
// Whether the number is in use (an Invoices row or stamped rows).
std::string InvoiceExistsSql(const std::string& number);
// The Invoices row; `client` is the one client the invoice bills, empty when
// it bills every client the filter selected; `rounding` how its hours are
// rounded (RoundingRuleText), for every later print.
std::string InvoiceInsertSql(const std::string& number, sys::TDateTime date,
                             const std::string& client, const std::string& rounding);
// The rounding the invoice was made with: column Rounding (NULL for one made
// before invoices kept it).
std::string InvoiceRoundingSql(const std::string& number);
// Stamps the rows of the filter that belong to no invoice yet, time rows
// with their project's rate as it is now (what the invoice bills them at,
// printed again as it was printed first). The filters
// are those of BuildReportFilter for "EmployeeTime" and for the expenses
// with their dates; empty selects every row not yet invoiced.
std::string StampTimeRowsSql(const std::string& number, const std::string& time_filter);
std::string StampExpensesSql(const std::string& number, const std::string& expense_filter);
// What the report's main statement gets appended: " WHERE Invoice = 'N'" CR LF.
std::string InvoiceMainWhere(const std::string& number);
// What the sub-report statement (SubSQL) gets appended: the invoice and the
// order by project and task, each line ended by CR LF. The number alone
// selects the lines: the stamping applied the filter, and applying it again
// would leave out stamped rows (a division's employee on another division's
// project) or print them under other choices.
std::string InvoiceSubWhere(const std::string& number);

// Who may invoice (give out a number, stamp rows, print an invoice again):
// administrators and managers. The refusal for the level; empty when allowed.
std::string InvoiceRefusal(char level);
