// Row locks that keep one person's time in one writer at a time.
#pragma once
#include <string>
#include <vector>

#include "store/dialect.h"

namespace db {
class Connection;
}

// Locks the rows of these employees, each once and in one order (sorted), so
// two transactions that lock the same people never wait on each other in a
// circle. Every transaction that changes a person's time rows or banked
// time calls it first; a missing employee row locks nothing.
// SELECT ... FOR UPDATE on PostgreSQL and Oracle, an update lock on SQL
// Server; nothing on SQLite, whose single writer already serialises. On
// MariaDB and MySQL the lock writes the row (Employees.LockStamp + 1): a
// Galera cluster replicates no row lock, only writes, so two transactions
// that lock the same person through two cluster nodes conflict when they
// commit, and one is run again, as after a deadlock. A database without
// that column (not upgraded yet) gets the row lock alone, which holds on one
// server only.
// REQUIRES: a transaction is open on `connection`. Throws db::DbError.
void LockEmployees(db::Connection& connection, const SqlDialect& d,
                   std::vector<std::string> employees);
