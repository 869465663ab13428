/*
 * Checks the counter's schema statements as text for every dialect. The table and its row come
 * first, and each later statement bumps the counter or calls the function that does, and yields an
 * object name. Every list table, Employees and the four counted Employees columns must appear, and
 * the uncounted time columns must not. Employees' update trigger must carry each dialect's own
 * changed-column test. Names read back from trigger and function statements are checked, and the
 * table and row statements must yield none.
 */
#include "shared/change_counter.h"

#include <gtest/gtest.h>

namespace {

// A plain substring test, used to find fragments anywhere in the joined statements.
bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Every dialect counts every list table, and Employees only by the columns
// the lists show (the servers' own runs are in the setup tests; MS SQL and
// Oracle are checked here as text only).
TEST(ChangeCounter, EveryDialectCountsTheListTables) {
  for (const char* dialect : {"sqlite", "mysql", "postgresql", "mssql", "oracle"}) {
    const std::vector<std::string> sql = ChangeCounterSchemaSql(dialect);
    // At least the table, its row and one trigger.
    ASSERT_GE(sql.size(), 3u) << dialect;
    // rfind with position 0 is a prefix test: it returns 0 only when sql[0] starts with the text.
    EXPECT_EQ(sql[0].rfind("CREATE TABLE ListVersion (Version ", 0), 0u) << dialect;
    EXPECT_EQ(sql[1], "INSERT INTO ListVersion (Version) VALUES (1)") << dialect;
    std::string triggers;
    for (size_t i = 2; i < sql.size(); ++i) {
      // PostgreSQL's triggers call the one function that counts.
      EXPECT_TRUE(Has(sql[i], "UPDATE ListVersion SET Version=Version+1") ||
                  Has(sql[i], "EXECUTE PROCEDURE ListVersionBump()"))
          << sql[i];
      // Every statement after the table and its row must name a trigger or function, so each can
      // be dropped or checked by name.
      EXPECT_FALSE(ChangeCounterObjectOf(sql[i]).empty()) << sql[i];
      triggers += sql[i] + "\n";
    }
    // The trailing space in " ON Employees " keeps Employees from being satisfied by " ON
    // EmployeeProjects" or " ON EmployeeTasks".
    for (const char* table : {"Clients", "Projects", "Tasks", "EmployeeProjects",
                              "EmployeeTasks", "Divisions", "Config", "ExpenseTypes",
                              "Employees"})
      EXPECT_TRUE(Has(triggers, std::string(" ON ") + table + " ")) << dialect << " " << table;
    for (const char* column : {"EmployeeID", "Name", "DivisionID", "Level"})
      EXPECT_TRUE(Has(triggers, column)) << dialect << " " << column;
    // Columns outside the four counted ones must not be mentioned, so booking time never moves the
    // counter.
    EXPECT_FALSE(Has(triggers, "BankedTime")) << dialect;
    EXPECT_FALSE(Has(triggers, "EmployeeTime")) << dialect;
  }
  // An unknown dialect name gets no statements at all, not even the table.
  EXPECT_TRUE(ChangeCounterSchemaSql("db2").empty());
}

TEST(ChangeCounter, EmployeesUpdateCountsOnlyChangedListColumns) {
  const struct {
    const char* dialect;
    const char* part;
  } cases[] = {
      {"sqlite", "AFTER UPDATE ON Employees WHEN OLD.EmployeeID IS NOT NEW.EmployeeID OR "
                 "OLD.Name IS NOT NEW.Name OR OLD.DivisionID IS NOT NEW.DivisionID OR "
                 "OLD.Level IS NOT NEW.Level BEGIN UPDATE ListVersion SET Version=Version+1; END"},
      {"mysql", "AFTER UPDATE ON Employees FOR EACH ROW UPDATE ListVersion SET "
                "Version=Version+1 WHERE NOT (OLD.EmployeeID <=> NEW.EmployeeID) OR"},
      {"postgresql", "AFTER UPDATE ON Employees FOR EACH ROW WHEN (OLD.EmployeeID IS DISTINCT "
                     "FROM NEW.EmployeeID OR"},
      {"mssql", "AFTER UPDATE AS SET NOCOUNT ON; IF UPDATE(EmployeeID) OR UPDATE(Name) OR "
                "UPDATE(DivisionID) OR UPDATE([Level]) UPDATE ListVersion"},
      {"oracle", "AFTER INSERT OR DELETE OR UPDATE OF EmployeeID, Name, DivisionID, \"Level\" "
                 "ON Employees BEGIN UPDATE ListVersion SET Version=Version+1; END;"},
  };
  for (const auto& c : cases) {
    std::string all;
    for (const std::string& s : ChangeCounterSchemaSql(c.dialect)) all += s + "\n";
    // Matches against all statements joined, so the case need not know which index holds the
    // Employees update trigger.
    EXPECT_TRUE(Has(all, c.part)) << c.dialect << "\n" << all;
  }
}

TEST(ChangeCounter, ObjectNames) {
  const struct {
    const char* statement;
    const char* name;
  } cases[] = {
      {"CREATE TRIGGER ListVersion_Clients_i AFTER INSERT ON Clients", "ListVersion_Clients_i"},
      {"CREATE FUNCTION ListVersionBump() RETURNS trigger", "ListVersionBump"},
      {"CREATE TABLE ListVersion (Version BIGINT)", ""},
      {"INSERT INTO ListVersion (Version) VALUES (1)", ""},
  };
  // The table and its row are not triggers or functions and must yield an empty name.
  for (const auto& c : cases) EXPECT_EQ(ChangeCounterObjectOf(c.statement), c.name) << c.statement;
}

}  // namespace
