#include "store/locks.h"

#include <algorithm>

#include "platform/db/connection.h"
#include "store/literals.h"

namespace {

// The row lock: SELECT ... FOR UPDATE, an update lock on SQL Server.
std::string RowLockSql(const SqlDialect& d, const std::string& employee) {
  const std::string id = SqlQuote(employee);
  if (IsMsSqlProtocol(d.protocol))
    return "SELECT EmployeeID FROM Employees WITH (UPDLOCK, ROWLOCK) WHERE EmployeeID=" + id;
  return "SELECT EmployeeID FROM Employees WHERE EmployeeID=" + id + " FOR UPDATE";
}

// The row lock taken by writing the row. The value must change: an update
// that leaves the row as it was writes nothing, and a cluster would have
// nothing to certify.
std::string StampLockSql(const std::string& employee) {
  return "UPDATE Employees SET LockStamp=LockStamp+1 WHERE EmployeeID=" + SqlQuote(employee);
}

void Select(db::Connection& connection, const std::string& sql) {
  db::Query q(connection);
  q.SQL = sql;
  q.Open();
}

// Whether the Employees table has the column LockStamp (a database made
// before it and not upgraded yet has not).
bool HasLockStamp(db::Connection& connection) {
  try {
    Select(connection, "SELECT LockStamp FROM Employees WHERE 1=0");
    return true;
  } catch (const db::DbError&) {
    return false;
  }
}

// Locks with a write that the cluster replicates, or on a database not
// upgraded yet with the row lock alone, which serialises on a single server
// as before. (MariaDB refuses the unknown column before touching anything,
// and the transaction goes on.)
void StampLock(db::Connection& connection, const SqlDialect& d, const std::string& employee) {
  try {
    db::Exec(connection, StampLockSql(employee));
  } catch (const db::TransactionConflict&) {
    throw;
  } catch (const db::DbError&) {
    if (HasLockStamp(connection)) throw;
    Select(connection, RowLockSql(d, employee));
  }
}

}  // namespace

void LockEmployees(db::Connection& connection, const SqlDialect& d,
                   std::vector<std::string> employees) {
  const std::string dialect = db::SchemaDialect(d.protocol);
  if (dialect == "sqlite") return;
  std::sort(employees.begin(), employees.end());
  employees.erase(std::unique(employees.begin(), employees.end()), employees.end());
  for (const std::string& employee : employees) {
    if (dialect == "mysql")
      StampLock(connection, d, employee);
    else
      Select(connection, RowLockSql(d, employee));
  }
}
