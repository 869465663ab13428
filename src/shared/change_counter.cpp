// This file implements the change counter's statements.
#include "shared/change_counter.h"

namespace {

// The tables the selection lists and the page script's maps read. Employees
// is apart: only some of its columns count.
const char* const kCountedTables[] = {"Clients",  "Projects",     "Tasks",
                                      "EmployeeProjects", "EmployeeTasks", "Divisions",
                                      "Config",   "ExpenseTypes"};
// The Employees columns that the lists show or depend on.
const char* const kEmployeeColumns[] = {"EmployeeID", "Name", "DivisionID", "Level"};

// Every dialect's trigger runs this or wraps it, except PostgreSQL, whose function body spells out
// the same UPDATE. It has no WHERE of its own, so it moves every row, and the schema inserts
// exactly one.
const char kBump[] = "UPDATE ListVersion SET Version=Version+1";

// The event goes in as a suffix: ("Clients", "_i") gives "ListVersion_Clients_i", and an empty
// suffix gives "ListVersion_Clients".
std::string TriggerName(const std::string& table, const char* event) {
  return std::string("ListVersion_") + table + event;
}

// A row-level trigger body's condition that one of the counted Employees
// columns changed; `differ` writes the null-safe "differs" test of a column.
template <typename Differ>
std::string EmployeeColumnsChanged(Differ differ) {
  // Joined with " OR ", so any one differing column is enough, e.g. "OLD.EmployeeID IS NOT
  // NEW.EmployeeID OR OLD.Name IS NOT NEW.Name OR ...".
  std::string condition;
  for (const char* column : kEmployeeColumns) {
    if (!condition.empty()) condition += " OR ";
    condition += differ(column);
  }
  return condition;
}

// SQLite and MariaDB/MySQL: one trigger per table and event.
void RowTriggers(const std::string& dialect, std::vector<std::string>& out) {
  // Anything but "sqlite" gets the MySQL form; this function is called only for "sqlite" and
  // "mysql".
  const bool sqlite = dialect == "sqlite";
  auto trigger = [&](const std::string& table, const char* event, const char* suffix,
                     const std::string& condition) {
    std::string sql = "CREATE TRIGGER " + TriggerName(table, suffix) + " AFTER " + event +
                      " ON " + table;
    if (sqlite) {
      // SQLite takes the condition in WHEN and needs the body inside BEGIN ... END.
      if (!condition.empty()) sql += " WHEN " + condition;
      sql += std::string(" BEGIN ") + kBump + "; END";
    } else {
      // Here the body is a single UPDATE, so the condition becomes that UPDATE's WHERE. It reads
      // the triggering row's OLD and NEW, so the counter row changes only when a column differs.
      sql += std::string(" FOR EACH ROW ") + kBump;
      if (!condition.empty()) sql += " WHERE " + condition;
    }
    out.push_back(sql);
  };
  auto all_events = [&](const std::string& table, const std::string& update_condition) {
    // Inserts and deletes always count; only the update trigger takes a condition, and the counted
    // tables pass an empty one, so any update of theirs counts.
    trigger(table, "INSERT", "_i", "");
    trigger(table, "UPDATE", "_u", update_condition);
    trigger(table, "DELETE", "_d", "");
  };
  for (const char* table : kCountedTables) all_events(table, "");
  // The tests are null-safe. SQLite's IS NOT and MySQL's negated <=> treat NULL to NULL as no
  // change, but NULL to 'D1' as a change.
  all_events("Employees", EmployeeColumnsChanged([&](const char* c) {
               const std::string o = std::string("OLD.") + c, n = std::string("NEW.") + c;
               return sqlite ? o + " IS NOT " + n : "NOT (" + o + " <=> " + n + ")";
             }));
}

}  // namespace

// Reads the one row's Version; a reader compares it with the value it last saw.
std::string ChangeCounterSql() { return "SELECT Version FROM ListVersion"; }

std::vector<std::string> ChangeCounterSchemaSql(const std::string& dialect) {
  std::vector<std::string> out;
  if (dialect == "sqlite") {
    out.push_back("CREATE TABLE ListVersion (Version INTEGER NOT NULL DEFAULT 0)");
  } else if (dialect == "mysql") {
    out.push_back(
        "CREATE TABLE ListVersion (Version BIGINT NOT NULL DEFAULT 0) ENGINE=InnoDB");
  } else if (dialect == "postgresql" || dialect == "mssql") {
    out.push_back("CREATE TABLE ListVersion (Version BIGINT NOT NULL DEFAULT 0)");
  } else if (dialect == "oracle") {
    out.push_back("CREATE TABLE ListVersion (Version NUMBER(19) DEFAULT 0 NOT NULL)");
  } else {
    return out;
  }
  // The row must exist before any trigger fires, because the bump only updates; with no row the
  // counter would never be set or read. It starts at 1.
  out.push_back("INSERT INTO ListVersion (Version) VALUES (1)");

  if (dialect == "sqlite" || dialect == "mysql") {
    RowTriggers(dialect, out);
  } else if (dialect == "postgresql") {
    // One statement-level trigger per table (TRUNCATE too); Employees' update
    // counts per row, only when a counted column differs.
    out.push_back(
        "CREATE FUNCTION ListVersionBump() RETURNS trigger LANGUAGE plpgsql AS "
        "$$BEGIN UPDATE ListVersion SET Version=Version+1; RETURN NULL; END$$");
    // condition lands in WHEN (...), and level picks STATEMENT or ROW firing.
    auto trigger = [&](const std::string& table, const char* suffix, const char* events,
                       const char* level, const std::string& condition) {
      out.push_back("CREATE TRIGGER " + TriggerName(table, suffix) + " AFTER " + events +
                    " ON " + table + " FOR EACH " + level +
                    (condition.empty() ? "" : " WHEN (" + condition + ")") +
                    " EXECUTE PROCEDURE ListVersionBump()");
    };
    // Statement-level triggers fire once per statement, even one touching no rows, and also see
    // TRUNCATE.
    for (const char* table : kCountedTables)
      trigger(table, "", "INSERT OR UPDATE OR DELETE OR TRUNCATE", "STATEMENT", "");
    // Employees is split because only a row-level trigger's WHEN may read OLD and NEW. The update
    // trigger gets its own "_u" name so the two triggers on the table don't clash.
    trigger("Employees", "", "INSERT OR DELETE OR TRUNCATE", "STATEMENT", "");
    trigger("Employees", "_u", "UPDATE", "ROW", EmployeeColumnsChanged([](const char* c) {
              return std::string("OLD.") + c + " IS DISTINCT FROM NEW." + c;
            }));
  } else if (dialect == "mssql") {
    // Statement-level; Employees' update counts when a counted column is
    // among those it sets.
    auto trigger = [&](const std::string& table, const char* suffix, const char* events,
                       const std::string& condition) {
      // SET NOCOUNT ON keeps the trigger's own UPDATE from reporting a row count; IF guards the
      // bump when a condition is given.
      out.push_back("CREATE TRIGGER " + TriggerName(table, suffix) + " ON " + table +
                    " AFTER " + events + " AS SET NOCOUNT ON; " +
                    (condition.empty() ? "" : "IF " + condition + " ") + kBump);
    };
    for (const char* table : kCountedTables) trigger(table, "", "INSERT, UPDATE, DELETE", "");
    trigger("Employees", "", "INSERT, DELETE", "");
    // UPDATE(col) is true when the statement sets the column at all, even to the same value, so
    // such updates also count. Level is bracket-quoted.
    trigger("Employees", "_u", "UPDATE", EmployeeColumnsChanged([](const char* c) {
              const std::string name = c;
              return "UPDATE(" + (name == "Level" ? "[Level]" : name) + ")";
            }));
  } else {  // oracle
    // One statement-level trigger per table: there is no FOR EACH ROW, and the body is a PL/SQL
    // block ended by "END;".
    auto trigger = [&](const std::string& table, const std::string& events) {
      out.push_back("CREATE TRIGGER " + TriggerName(table, "") + " AFTER " + events + " ON " +
                    table + " BEGIN " + kBump + "; END;");
    };
    for (const char* table : kCountedTables) trigger(table, "INSERT OR UPDATE OR DELETE");
    // Oracle gets no per-row condition. Instead UPDATE OF lists the counted columns, built as
    // EmployeeID, Name, DivisionID, "Level", and fires only when a statement sets one of them.
    std::string columns;
    for (const char* c : kEmployeeColumns) {
      const std::string name = c;
      columns += (columns.empty() ? "" : ", ") + (name == "Level" ? "\"Level\"" : name);
    }
    trigger("Employees", "INSERT OR DELETE OR UPDATE OF " + columns);
  }
  return out;
}

// The name runs from just after the prefix to the first space or '(': "CREATE FUNCTION
// ListVersionBump() RETURNS ..." gives "ListVersionBump". With neither character present, substr
// takes the rest of the text.
std::string ChangeCounterObjectOf(const std::string& statement) {
  for (const char* prefix : {"CREATE TRIGGER ", "CREATE FUNCTION "}) {
    const std::string p = prefix;
    if (statement.compare(0, p.size(), p) != 0) continue;
    const size_t end = statement.find_first_of(" (", p.size());
    return statement.substr(p.size(), end - p.size());
  }
  return std::string();
}
