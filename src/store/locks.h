// Row locks that keep one person's time in one writer at a time.
#pragma once
#include <string>
#include <vector>

#include "store/dialect.h"

namespace db {
class Connection;
}

// The statement that locks one employee's row until the transaction ends:
// SELECT ... FOR UPDATE on MariaDB, PostgreSQL and Oracle, an update lock on
// SQL Server; empty on SQLite, whose single writer already serialises.
std::string EmployeeLockSql(const SqlDialect& d, const std::string& employee);

// Locks the rows of these employees, each once and in one order (sorted), so
// two transactions that lock the same people never wait on each other in a
// circle. Every transaction that changes a person's time rows or banked
// time calls it first; a missing employee row locks nothing.
// REQUIRES: a transaction is open on `connection`. Throws db::DbError.
void LockEmployees(db::Connection& connection, const SqlDialect& d,
                   std::vector<std::string> employees);
