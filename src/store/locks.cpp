#include "store/locks.h"

#include <algorithm>

#include "platform/db/connection.h"
#include "store/literals.h"

std::string EmployeeLockSql(const SqlDialect& d, const std::string& employee) {
  if (d.protocol.rfind("sqlite", 0) == 0) return "";
  const std::string id = SqlQuote(employee);
  if (IsMsSqlProtocol(d.protocol))
    return "SELECT EmployeeID FROM Employees WITH (UPDLOCK, ROWLOCK) WHERE EmployeeID=" + id;
  return "SELECT EmployeeID FROM Employees WHERE EmployeeID=" + id + " FOR UPDATE";
}

void LockEmployees(db::Connection& connection, const SqlDialect& d,
                   std::vector<std::string> employees) {
  std::sort(employees.begin(), employees.end());
  employees.erase(std::unique(employees.begin(), employees.end()), employees.end());
  for (const std::string& employee : employees) {
    const std::string sql = EmployeeLockSql(d, employee);
    if (sql.empty()) return;
    db::Query q(connection);
    q.SQL = sql;
    q.Open();
  }
}
