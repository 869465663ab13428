/*
 * Builds invoice numbers and the SQL text of an invoice run as plain strings, running no query
 * itself. InvoiceNumbersSql's result feeds NextInvoiceNumber, and the stamping statements mark the
 * chosen rows with the number. InvoiceMainWhere and InvoiceSubWhere then select those rows by
 * number alone. Values pass through SqlQuote, while the stamping filters are joined in as given.
 */
#include "reports/invoice_sql.h"

#include <cstdio>

#include "shared/config_rules.h"
#include "store/literals.h"
#include "util/util.h"

namespace {

// A row counts as not invoiced when Invoice is NULL or empty, so stamping never moves a row that
// already carries a number to another invoice.
const char kNotInvoiced[] = "(Invoice IS NULL OR Invoice = '')";

}  // namespace

std::string NextInvoiceNumber(const std::string& prefix, const std::vector<std::string>& in_use) {
  // Counters as digit strings without leading zeros, compared by length then
  // text, so no counter is too long to read.
  std::string highest = "0";
  // Example with prefix "INV": "INV0042" gives counter "42" and "INV9" gives "9", while "INV",
  // "X1" and "INV4a" are skipped; the highest is "42", so the result is "INV0043".
  for (const std::string& number : in_use) {
    if (number.size() <= prefix.size() || number.compare(0, prefix.size(), prefix) != 0) continue;
    std::string digits = number.substr(prefix.size());
    bool all_digits = true;
    for (char ch : digits) all_digits = all_digits && ch >= '0' && ch <= '9';
    if (!all_digits) continue;
    const size_t first = digits.find_first_not_of('0');
    digits = first == std::string::npos ? "0" : digits.substr(first);
    if (digits.size() > highest.size() || (digits.size() == highest.size() && digits > highest))
      highest = digits;
  }
  // Decimal increment of the digit string.
  std::string next = highest;
  int i = static_cast<int>(next.size()) - 1;
  // Trailing nines roll over to zero with a carry: "999" becomes "000", i drops below zero, and a
  // leading 1 makes "1000".
  for (; i >= 0 && next[i] == '9'; --i) next[i] = '0';
  if (i < 0)
    next.insert(next.begin(), '1');
  else
    ++next[i];
  // Padding only lengthens short results: with nothing in use, "0" increments to "1" and is padded
  // to "0001".
  if (next.size() < 4) next.insert(0, 4 - next.size(), '0');
  return prefix + next;
}

std::string InvoiceNumbersSql() {
  return "SELECT Invoice FROM Invoices UNION SELECT Invoice FROM EmployeeTime WHERE Invoice <> '' "
         "UNION SELECT Invoice FROM Expenses WHERE Invoice <> ''";
}

std::string InvoiceExistsSql(const std::string& number) {
  const std::string n = SqlQuote(number);
  return "SELECT Invoice FROM Invoices WHERE Invoice = " + n +
         " UNION SELECT Invoice FROM EmployeeTime WHERE Invoice = " + n +
         " UNION SELECT Invoice FROM Expenses WHERE Invoice = " + n;
}

std::string InvoiceInsertSql(const std::string& number, sys::TDateTime date,
                             const std::string& client, const std::string& rounding) {
  return "INSERT INTO Invoices (Invoice,Date,ClientID,Rounding) Values(" + SqlQuote(number) + "," +
         SqlQuote(FormatIsoDate(date)) + "," + SqlQuote(client) + "," + SqlQuote(rounding) + ")";
}

std::string InvoiceRoundingSql(const std::string& number) {
  return "SELECT Rounding FROM Invoices WHERE Invoice = " + SqlQuote(number);
}

std::string StampTimeRowsSql(const std::string& number, const std::string& time_filter) {
  // The subquery copies each row's current project Rate into InvoiceRate when the row is stamped,
  // so a later rate change leaves this invoice's lines as they were.
  return "UPDATE EmployeeTime SET Invoice = " + SqlQuote(number) +
         ", InvoiceRate = (SELECT Rate FROM Projects WHERE Projects.ProjectID = "
         "EmployeeTime.ProjectID)\r\n WHERE " +
         kNotInvoiced + (time_filter.empty() ? "" : " AND " + time_filter);
}

std::string StampExpensesSql(const std::string& number, const std::string& expense_filter) {
  return "UPDATE Expenses SET Invoice = " + SqlQuote(number) + "\r\n WHERE " + kNotInvoiced +
         (expense_filter.empty() ? "" : " AND " + expense_filter);
}

std::string InvoiceMainWhere(const std::string& number) {
  return " WHERE Invoice = " + SqlQuote(number) + "\r\n";
}

std::string InvoiceSubWhere(const std::string& number) {
  return " WHERE Invoice = " + SqlQuote(number) + "\r\n ORDER BY ProjectID, TaskID\r\n";
}

std::string InvoiceRefusal(char level) {
  // An empty result means IsManagerLevel accepted the level.
  if (IsManagerLevel(level)) return "";
  return "Invoices are made and printed by administrators and managers; nothing was changed.";
}
