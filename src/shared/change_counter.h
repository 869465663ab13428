// The change counter: a one-row table (ListVersion) whose Version the
// database itself moves, by triggers, whenever a table the selection lists
// are read from changes. A process that kept lists asks one cheap question
// per request to know whether they still hold, whichever process or web node
// made the change and whichever way (pages, data manager, SQL tools, direct
// SQL). Employees moves it only when a column the lists show changes (id,
// name, division, level), not when banked time is booked.
#pragma once
#include <string>
#include <vector>

// The counter's table.
inline constexpr const char kChangeCounterTable[] = "ListVersion";

// The statement whose one value is the counter. A database made before the
// counter existed fails it (no such table).
std::string ChangeCounterSql();

// The statements that create the counter's table with its row and the
// triggers that move it, for a schema dialect ("sqlite", "mysql",
// "postgresql", "mssql", "oracle"); empty for any other name. Each is one
// statement for the server (trigger bodies included); run after the tables.
std::vector<std::string> ChangeCounterSchemaSql(const std::string& dialect);

// The name of the trigger (or function) a statement of
// ChangeCounterSchemaSql creates; empty for the table and its row.
std::string ChangeCounterObjectOf(const std::string& statement);
