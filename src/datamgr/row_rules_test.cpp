/*
 * Tests the row rules on two fixed stored rows, a time row and an expense, with columns overridden
 * per case. One table checks what a non-administrator's save may write (the refusal text and the
 * kept state columns). One checks the lock reasons of stored rows. One checks which administrator
 * changes are audited and the detail text the audit keeps. Expected messages are full literal
 * strings, so any wording change in LockReason fails these tests.
 */
#include "datamgr/row_rules.h"

#include <gtest/gtest.h>

namespace {

// The lookup is dereferenced directly, so every page named in these tables must have an editor.
const Editor& E(const char* page) { return *FindEditor(page); }

// A time row as stored: open, unless changed by `with`.
RowValues TimeRow(const RowValues& with = {}) {
  // The base time row is open: not submitted, not approved, not project-approved and without an
  // invoice. Its ID never appears in the audit details below, because the editor does not write
  // it.
  RowValues row = {{"ID", "7"},        {"EmployeeID", "ann"},   {"Date", "2024-03-04"},
                   {"ClientID", "C1"}, {"ProjectID", "P1"},     {"TaskID", "T1"},
                   {"Hours", "8"},     {"Comments", "x"},       {"Submitted", "0"},
                   {"Approved", "0"},  {"ProjectApproved", "0"}, {"BillingType", "0"},
                   {"Invoice", ""},    {"Archived", "0"}};
  // Each entry of `with` replaces or adds a column, so one base row yields each state a case
  // needs.
  for (const auto& [column, value] : with) row[column] = value;
  return row;
}

// The expense has no state flags: only its Invoice can lock it or be kept.
RowValues Expense(const RowValues& with = {}) {
  RowValues row = {{"ExpenseID", "3"}, {"Description", "Taxi"}, {"ProjectID", ""},
                   {"TaskID", ""},     {"ClientID", ""},        {"EmployeeID", "ann"},
                   {"Invoice", ""},    {"Amount", "10"},        {"ExpenseDate", "2024-03-01"}};
  for (const auto& [column, value] : with) row[column] = value;
  return row;
}

// LockReason's texts, with invoice 1001 set in the invoiced rows below.
const char kApproved[] = "This time row is approved: only an administrator can change or delete it.";
const char kInvoicedRow[] =
    "This time row is invoiced (invoice 1001): only an administrator can change or delete it.";
const char kInvoicedExpense[] =
    "This expense is invoiced (invoice 1001): only an administrator can change or delete it.";

// A kept entry restores the stored value of a state column the form changed, and only that column.
// Ticking Approved on a submitted row keeps Approved "0" but leaves Submitted out, since it did
// not change. Clearing Submitted keeps "1". A manager is passed as a non-administrator, so the
// approved row is refused. Locked rows report a refusal with nothing kept.
TEST(RowRules, WhatANonAdministratorMayWrite) {
  const RowValues open = TimeRow(), submitted = TimeRow({{"Submitted", "1"}});
  const RowValues approved = TimeRow({{"Submitted", "1"}, {"Approved", "1"}});
  const RowValues invoiced = TimeRow({{"Invoice", "1001"}});
  const RowValues open_expense = Expense(), invoiced_expense = Expense({{"Invoice", "1001"}});
  const struct {
    const char* name;
    const char* page;
    bool admin;
    const RowValues* stored;  // nullptr: a new row
    RowValues posted;
    std::string refusal;
    RowValues kept;
  } cases[] = {
      {"hours of an open row", "dmemptime", false, &open, TimeRow({{"Hours", "9"}}), "", {}},
      {"ticking Approved", "dmemptime", false, &submitted,
       TimeRow({{"Submitted", "1"}, {"Approved", "1"}}), "", {{"Approved", "0"}}},
      {"ticking Submitted and Archived", "dmemptime", false, &open,
       TimeRow({{"Submitted", "1"}, {"Archived", "1"}}), "", {{"Submitted", "0"}, {"Archived", "0"}}},
      {"clearing Submitted", "dmemptime", false, &submitted, TimeRow(), "", {{"Submitted", "1"}}},
      {"ticking project approval", "dmemptime", false, &open,
       TimeRow({{"ProjectApproved", "1"}}), "", {{"ProjectApproved", "0"}}},
      {"typing an invoice", "dmemptime", false, &open, TimeRow({{"Invoice", "9"}}), "",
       {{"Invoice", ""}}},
      {"new row approved and invoiced", "dmemptime", false, nullptr,
       TimeRow({{"Approved", "1"}, {"Invoice", "9"}}), "", {{"Approved", "0"}, {"Invoice", ""}}},
      {"hours of an approved row", "dmemptime", false, &approved,
       TimeRow({{"Submitted", "1"}, {"Approved", "1"}, {"Hours", "9"}}), kApproved, {}},
      {"clearing Approved", "dmemptime", false, &approved, TimeRow({{"Submitted", "1"}}), kApproved, {}},
      {"clearing an invoice", "dmemptime", false, &invoiced, TimeRow(), kInvoicedRow, {}},
      {"manager, same as a user", "dmemptime", false, &approved, approved, kApproved, {}},
      {"administrator approves", "dmemptime", true, &submitted,
       TimeRow({{"Submitted", "1"}, {"Approved", "1"}}), "", {}},
      {"administrator changes an invoiced row", "dmemptime", true, &invoiced, TimeRow(), "", {}},
      {"expense amount", "expenses", false, &open_expense, Expense({{"Amount", "12"}}), "", {}},
      {"expense given an invoice", "expenses", false, &open_expense, Expense({{"Invoice", "9"}}),
       "", {{"Invoice", ""}}},
      {"new expense with an invoice", "dmexpenses", false, nullptr, Expense({{"Invoice", "9"}}), "",
       {{"Invoice", ""}}},
      {"invoiced expense changed", "expenses", false, &invoiced_expense,
       Expense({{"Invoice", "1001"}, {"Amount", "1"}}), kInvoicedExpense, {}},
      {"invoiced expense un-invoiced", "expenses", false, &invoiced_expense, Expense(),
       kInvoicedExpense, {}},
      {"administrator un-invoices an expense", "dmexpenses", true, &invoiced_expense, Expense(), "",
       {}},
      {"table without state", "dmclients", false, nullptr, {{"Name", "x"}}, "", {}},
  };
  // Both the refusal and the kept map must match for every case.
  for (const auto& c : cases) {
    const RowChange change = CheckRowChange(E(c.page), c.admin, c.stored, c.posted);
    EXPECT_EQ(change.refusal, c.refusal) << c.name;
    EXPECT_EQ(change.kept, c.kept) << c.name;
  }
}

// Being submitted or project-approved never locks a row; only Approved and Invoice do. Approved
// and invoiced together report the invoice. A client row carrying an Invoice column is not locked,
// since that editor has no state columns.
TEST(RowRules, LockReasonsOfStoredRows) {
  const struct {
    const char* name;
    const char* page;
    RowValues stored;
    std::string reason;
  } cases[] = {
      {"open row", "dmemptime", TimeRow(), ""},
      {"submitted row", "dmemptime", TimeRow({{"Submitted", "1"}}), ""},
      {"project-approved row", "dmemptime", TimeRow({{"ProjectApproved", "1"}}), ""},
      {"approved row", "dmemptime", TimeRow({{"Approved", "1"}}), kApproved},
      {"invoiced row", "dmemptime", TimeRow({{"Invoice", "1001"}}), kInvoicedRow},
      {"approved and invoiced", "dmemptime", TimeRow({{"Approved", "1"}, {"Invoice", "1001"}}),
       kInvoicedRow},
      {"open expense", "expenses", Expense(), ""},
      {"invoiced expense", "dmexpenses", Expense({{"Invoice", "1001"}}), kInvoicedExpense},
      {"a client", "dmclients", {{"Invoice", "1"}}, ""},
  };
  // Each stored row is checked alone; nothing is posted.
  for (const auto& c : cases) EXPECT_EQ(LockReason(E(c.page), c.stored), c.reason) << c.name;
}

// Details are computed even when a change is not audited. Hours on an open row give "Hours: 8 ->
// 9" unaudited, while the same kind of edit on an approved row is audited. A new open row matches
// the defaults and is not audited, but a new approved row is. Deleting follows the stored row's
// lock. Expenses are never audited, yet their details still list "Invoice: 1 -> ".
TEST(RowRules, AdministratorsChangesThatAreAudited) {
  const RowValues open = TimeRow(), approved = TimeRow({{"Submitted", "1"}, {"Approved", "1"}});
  const RowValues invoiced = TimeRow({{"Invoice", "1001"}});
  const RowValues more_hours = TimeRow({{"Submitted", "1"}, {"Approved", "1"}, {"Hours", "9.5"}});
  const RowValues nine = TimeRow({{"Hours", "9"}});
  const RowValues open_expense = Expense(), invoiced_expense = Expense({{"Invoice", "1"}});
  const struct {
    const char* name;
    const char* page;
    const RowValues* before;
    const RowValues* after;
    bool audited;
    std::string details;
  } cases[] = {
      {"hours of an open row", "dmemptime", &open, &nine, false,
       "Hours: 8 -> 9"},
      {"hours of an approved row", "dmemptime", &approved, &more_hours, true, "Hours: 8 -> 9.5"},
      {"approving", "dmemptime", &open, &approved, true, "Submitted: 0 -> 1; Approved: 0 -> 1"},
      {"un-invoicing", "dmemptime", &invoiced, &open, true, "Invoice: 1001 -> "},
      {"approved row saved unchanged", "dmemptime", &approved, &approved, false, ""},
      {"new open row", "dmemptime", nullptr, &open, false,
       "EmployeeID: ann; Date: 2024-03-04; ClientID: C1; ProjectID: P1; TaskID: T1; Hours: 8; "
       "Comments: x; Submitted: 0; Approved: 0; ProjectApproved: 0; BillingType: 0; Archived: 0"},
      {"new approved row", "dmemptime", nullptr, &approved, true,
       "EmployeeID: ann; Date: 2024-03-04; ClientID: C1; ProjectID: P1; TaskID: T1; Hours: 8; "
       "Comments: x; Submitted: 1; Approved: 1; ProjectApproved: 0; BillingType: 0; Archived: 0"},
      {"approved row deleted", "dmemptime", &approved, nullptr, true,
       "EmployeeID: ann; Date: 2024-03-04; ClientID: C1; ProjectID: P1; TaskID: T1; Hours: 8; "
       "Comments: x; Submitted: 1; Approved: 1; ProjectApproved: 0; BillingType: 0; Archived: 0"},
      {"open row deleted", "dmemptime", &open, nullptr, false,
       "EmployeeID: ann; Date: 2024-03-04; ClientID: C1; ProjectID: P1; TaskID: T1; Hours: 8; "
       "Comments: x; Submitted: 0; Approved: 0; ProjectApproved: 0; BillingType: 0; Archived: 0"},
      {"expense un-invoiced: not a time row", "dmexpenses", &invoiced_expense,
       &open_expense, false, "Invoice: 1 -> "},
  };
  // Both functions are checked on the same before/after pair, so the audited flag and its text
  // stay consistent.
  for (const auto& c : cases) {
    EXPECT_EQ(AuditedChange(E(c.page), c.before, c.after), c.audited) << c.name;
    EXPECT_EQ(ChangeDetails(E(c.page), c.before, c.after), c.details) << c.name;
  }
}

}  // namespace
