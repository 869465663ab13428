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
std::string InvoiceInsertSql(const std::string& number, sys::TDateTime date);
// Stamps the rows of the filter that belong to no invoice yet. The filters
// are those of BuildReportFilter for "EmployeeTime" and for the expenses
// with their dates; empty selects every row not yet invoiced.
std::string StampTimeRowsSql(const std::string& number, const std::string& time_filter);
std::string StampExpensesSql(const std::string& number, const std::string& expense_filter);
// What the report's main statement gets appended: " WHERE Invoice = 'N'" CR LF.
std::string InvoiceMainWhere(const std::string& number);
// What the sub-report statement (SubSQL) gets appended: the invoice, the
// time-row filter and the order by project and task, each line ended by CR LF.
std::string InvoiceSubWhere(const std::string& number, const std::string& time_filter);
