// horalog-setup: creates the schema, loads the demo company and adds
// administrators, on the database that an installation's settings file names.
//
//   horalog-setup --ini <TSData/QXHoralog.ini> <command>...
//     schema               create the tables (SQLite: the database file too)
//     upgrade              add the tables, columns and indexes of the schema that the database lacks
//     demo                 load the demo company into empty tables
//     admin <id> <password>  add an active administrator (the password stored as
//                          the PasswordHashing setting asks, as the employee editor does)
//     check                print the protocol and how many tables exist
//
// Commands run in the order given. Every error ends the run with a message
// and a non-zero exit status; the command that failed leaves the database as
// it was. This is the only program that creates a database file.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "config/tconfig.h"
#include "core/password.h"
#include "platform/db/connection.h"
#include "platform/db/script.h"
#include "platform/sys/datetime.h"
#include "platform/sys/errors.h"
#include "platform/sys/files.h"
#include "platform/sys/ini_file.h"
#include "shared/change_counter.h"
#include "store/dialect.h"
#include "store/literals.h"

// Generated from schema/*.sql at build time; nullptr for an unknown name.
const char* EmbeddedSql(const std::string& name);

namespace {

// A refusal or failure with the message for the user.
struct SetupError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

const char* const kTables[] = {
    "Clients",       "Divisions", "Employees", "EmployeeTime", "EmployeeProjects",
    "EmployeeTasks", "Estimates", "Expenses",  "ExpenseTypes", "Holidays",
    "Invoices",      "Projects",  "Tasks",     "Audit",        "Config",
    "LoginFailures", "RevokedLogins", "ApiTokens"};
constexpr int kTableCount = sizeof(kTables) / sizeof(kTables[0]);

struct Settings {
  std::string protocol, host, database, user, password;
  int port = 0;
  bool sqlite = false;
  PasswordPolicy password_policy = PasswordPolicy::kPlain;
};

std::string ParentDir(const std::string& path) {
  std::string p = sys::StripTrailingBackslash(path);
  size_t slash = p.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : p.substr(0, slash);
}

std::string AbsolutePath(const std::string& path) {
  if (sys::IsAbsolutePath(path)) return path;
  char buffer[4096];
  if (!getcwd(buffer, sizeof buffer)) throw SetupError("cannot read the working directory");
  return std::string(buffer) + "/" + path;
}

// The connection settings as the web program reads them, with the same
// defaults; a relative SQLite file is taken from the installation directory
// (the parent of the settings file's directory).
Settings ReadSettings(const std::string& ini_path) {
  if (!sys::FileExists(ini_path)) throw SetupError("settings file not found: " + ini_path);
  sys::IniFile ini(ini_path);
  Settings s;
  s.protocol = ini.ReadString("Options", "Protocol", "mysql");
  s.host = ini.ReadString("Options", "IPAddr", "127.0.0.1");
  if (s.host.empty()) s.host = "127.0.0.1";
  std::string port = ini.ReadString("Options", "Port", "0");
  try {
    size_t used = 0;
    long value = std::stol(port, &used);
    if (used != port.size() || value < 0 || value > 65535) throw std::invalid_argument(port);
    s.port = static_cast<int>(value);
  } catch (const std::exception&) {
    throw SetupError("the Port setting is not a port number: " + port);
  }
  s.database = ini.ReadString("Options", "DataBaseName", "qxhl");
  s.user = ini.ReadString("Options", "DBUserName", "root");
  s.password = ini.ReadString("Options", "DBPassword", "");
  s.password_policy = PasswordPolicyFromSetting(
      settings::StoredWord(ini.ReadInteger("Options", "PasswordHashing", 0), 0));
  s.sqlite = db::SchemaDialect(s.protocol) == "sqlite";
  if (s.sqlite && !s.database.empty() && !sys::IsAbsolutePath(s.database)) {
    s.database = ParentDir(ParentDir(AbsolutePath(ini_path))) + "/" + s.database;
  }
  return s;
}

// The name at `at` in a statement, without quotes.
std::string NameAt(const std::string& sql, size_t at) {
  size_t end = sql.find_first_of(" (\r\n", at);
  std::string name = sql.substr(at, end == std::string::npos ? std::string::npos : end - at);
  if (name.size() >= 2 && (name[0] == '"' || name[0] == '[' || name[0] == '`'))
    name = name.substr(1, name.size() - 2);
  return name;
}

const char kCreateTable[] = "CREATE TABLE ";
const char kCreateIndex[] = "CREATE INDEX ";

bool StartsWith(const std::string& sql, const char* prefix) {
  return sql.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// The table a CREATE TABLE or CREATE INDEX ... ON statement is about, without
// quotes; empty for any other statement.
std::string TableOfStatement(const std::string& sql) {
  if (StartsWith(sql, kCreateTable)) return NameAt(sql, sizeof kCreateTable - 1);
  if (StartsWith(sql, kCreateIndex)) {
    size_t on = sql.find(" ON ");
    if (on != std::string::npos) return NameAt(sql, on + 4);
  }
  return std::string();
}

// The index a CREATE INDEX statement makes; empty for any other statement.
std::string IndexOfStatement(const std::string& sql) {
  return StartsWith(sql, kCreateIndex) ? NameAt(sql, sizeof kCreateIndex - 1) : std::string();
}

const char kAlterTable[] = "ALTER TABLE ";

// Columns added to tables of the schema after they were first made; the
// upgrade adds each one a table lacks, defined as the schema script defines it.
const struct {
  const char* table;
  const char* column;
} kAddedColumns[] = {{"Audit", "Details"},
                     {"Employees", "LockStamp"},
                     {"EmployeeTime", "InvoiceRate"},
                     {"Invoices", "Rounding"}};

// The definition of `column` in a CREATE TABLE statement, one column a line
// ("Details TEXT"); empty when the statement has none.
std::string ColumnDefinition(const std::string& create_table, const std::string& column) {
  size_t start = 0;
  while (start < create_table.size()) {
    size_t end = create_table.find('\n', start);
    if (end == std::string::npos) end = create_table.size();
    std::string line = create_table.substr(start, end - start);
    start = end + 1;
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    line = line.substr(first);
    while (!line.empty() && (line.back() == ',' || line.back() == ' ' || line.back() == '\r'))
      line.pop_back();
    if (line.compare(0, column.size() + 1, column + " ") == 0) return line;
  }
  return std::string();
}

// "ALTER TABLE t ADD [COLUMN ]c ..." undone: "ALTER TABLE t DROP COLUMN c".
std::string DropOfAddedColumn(const std::string& sql) {
  const size_t add = sql.find(" ADD ");
  size_t at = add + 5;
  if (sql.compare(at, 7, "COLUMN ") == 0) at += 7;
  return sql.substr(0, add) + " DROP COLUMN " + sql.substr(at, sql.find(' ', at) - at);
}

// A query giving how many indexes of that name the table has (0 or 1), as
// each server's catalogue keeps them: PostgreSQL folds the unquoted name to
// lower case, Oracle to upper case.
std::string IndexCountSql(const std::string& dialect, const std::string& table,
                          const std::string& index) {
  const std::string t = SqlQuote(table), i = SqlQuote(index);
  if (dialect == "sqlite")
    return "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = " + i +
           " COLLATE NOCASE";
  if (dialect == "mysql")
    return "SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE()"
           " AND TABLE_NAME = " + t + " AND INDEX_NAME = " + i + " AND SEQ_IN_INDEX = 1";
  if (dialect == "postgresql")
    return "SELECT COUNT(*) FROM pg_indexes WHERE schemaname = current_schema() AND indexname = "
           "LOWER(" + i + ")";
  if (dialect == "mssql")
    return "SELECT COUNT(*) FROM sys.indexes WHERE object_id = OBJECT_ID(" + t +
           ") AND name = " + i;
  return "SELECT COUNT(*) FROM user_indexes WHERE index_name = UPPER(" + i + ")";
}

class Setup {
 public:
  explicit Setup(Settings settings) : settings_(std::move(settings)) {}

  void Schema();
  void Upgrade();
  void Demo();
  void Admin(const std::string& id, const std::string& password);
  void Check();

 private:
  db::Connection& Db();
  std::vector<std::string> ExistingTables();
  bool HasColumn(const std::string& table, const std::string& column);
  bool HasTable(const std::string& table);
  long long Count(const std::string& sql);
  void RunInTransaction(const std::vector<std::string>& statements);
  std::string Script(const std::string& name);
  std::string TableName(const std::string& table) const;

  Settings settings_;
  db::Connection conn_;
};

db::Connection& Setup::Db() {
  if (!conn_.Connected()) {
    conn_.Protocol = settings_.protocol;
    conn_.HostName = settings_.host;
    conn_.Port = settings_.port;
    conn_.Database = settings_.database;
    conn_.User = settings_.user;
    conn_.Password = settings_.password;
    conn_.Connect();
  }
  return conn_;
}

// Audit is written quoted on Oracle, where the schema creates it so.
std::string Setup::TableName(const std::string& table) const {
  return table == "Audit" ? SqlDialect{settings_.protocol}.Name("Audit") : table;
}

long long Setup::Count(const std::string& sql) {
  db::Query q(Db());
  q.SQL = sql;
  q.Open();
  return q.Fields(0).AsInteger();
}

bool Setup::HasColumn(const std::string& table, const std::string& column) {
  try {
    Count("SELECT COUNT(" + column + ") FROM " + TableName(table));
    return true;
  } catch (const db::DbError&) {
    return false;  // no such column
  }
}

bool Setup::HasTable(const std::string& table) {
  try {
    Count("SELECT COUNT(*) FROM " + TableName(table));
    return true;
  } catch (const db::DbError&) {
    return false;  // no such table
  }
}

// The tables of the schema that the database already has.
std::vector<std::string> Setup::ExistingTables() {
  std::vector<std::string> existing;
  for (const char* table : kTables)
    if (HasTable(table)) existing.push_back(table);
  return existing;
}

std::string Setup::Script(const std::string& name) {
  const char* text = EmbeddedSql(name);
  if (!text) throw SetupError("no schema for this protocol: " + name);
  return text;
}

// All or nothing where the server allows it. DDL is not transactional on
// MariaDB/MySQL: the tables and indexes created before a failure are dropped
// again.
void Setup::RunInTransaction(const std::vector<std::string>& statements) {
  db::Connection& conn = Db();
  std::vector<std::string> created;  // DROP statements, in the order made
  conn.StartTransaction();
  try {
    for (const std::string& sql : statements) {
      conn.backend().Exec(sql);
      if (StartsWith(sql, kCreateTable)) {
        size_t end = sql.find_first_of(" (", sizeof kCreateTable - 1);
        created.push_back("DROP TABLE " + sql.substr(sizeof kCreateTable - 1,
                                                     end - (sizeof kCreateTable - 1)));
      } else if (StartsWith(sql, kCreateIndex)) {
        const std::string dialect = db::SchemaDialect(settings_.protocol);
        created.push_back("DROP INDEX " + IndexOfStatement(sql) +
                          (dialect == "mysql" || dialect == "mssql"
                               ? " ON " + TableName(TableOfStatement(sql))
                               : std::string()));
      } else if (StartsWith(sql, kAlterTable)) {
        created.push_back(DropOfAddedColumn(sql));
      } else if (const std::string trigger = ChangeCounterObjectOf(sql);
                 !trigger.empty() && db::SchemaDialect(settings_.protocol) != "postgresql") {
        // PostgreSQL's DDL is undone by the rollback; elsewhere a trigger
        // left behind would fail every write to its table.
        created.push_back("DROP TRIGGER " + trigger);
      }
    }
    conn.Commit();
  } catch (const std::exception& e) {
    std::string message = e.what();
    try {
      conn.Rollback();
      for (auto it = created.rbegin(); it != created.rend(); ++it) {
        try {
          conn.backend().Exec(*it);
        } catch (const db::DbError&) {
          // Already gone with the rollback.
        }
      }
    } catch (const std::exception&) {
      // The first error is the one to report.
    }
    throw SetupError(message);
  }
}

void Setup::Schema() {
  const std::string dialect = db::SchemaDialect(settings_.protocol);
  if (dialect.empty()) throw db::DbError("unknown database protocol " + settings_.protocol);
  bool created_file = false;
  if (settings_.sqlite && !settings_.database.empty() && !sys::FileExists(settings_.database)) {
    // An empty file is an empty SQLite database.
    sys::ForceDirectories(ParentDir(settings_.database));
    int fd = open(settings_.database.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) throw SetupError("cannot create the database file " + settings_.database);
    close(fd);
    created_file = true;
  }
  try {
    std::vector<std::string> existing = ExistingTables();
    if (!existing.empty()) {
      std::string names;
      for (const std::string& t : existing) names += (names.empty() ? "" : ", ") + t;
      throw SetupError("the database already has tables of the schema (" + names +
                       "); nothing was changed");
    }
    // Readers do not wait for a writer, which matters with concurrent CGI
    // requests; the setting is kept in the database file.
    if (settings_.sqlite) Db().backend().Exec("PRAGMA journal_mode=WAL");
    std::vector<std::string> statements = db::SplitSqlScript(Script(dialect + ".sql"));
    for (std::string& sql : ChangeCounterSchemaSql(dialect)) statements.push_back(std::move(sql));
    RunInTransaction(statements);
  } catch (...) {
    if (created_file) {
      conn_.Disconnect();
      std::remove(settings_.database.c_str());
      std::remove((settings_.database + "-wal").c_str());
      std::remove((settings_.database + "-shm").c_str());
    }
    throw;
  }
  std::cout << "schema created: " << kTableCount << " tables and the change counter (" << dialect
            << ")\n";
}

// A database made by an earlier version gets the tables added since, with
// their indexes, and the columns and indexes added since to the tables it
// has; its rows are not touched.
void Setup::Upgrade() {
  const std::string dialect = db::SchemaDialect(settings_.protocol);
  if (dialect.empty()) throw db::DbError("unknown database protocol " + settings_.protocol);
  const std::vector<std::string> existing = ExistingTables();
  if (existing.empty())
    throw SetupError("the database has no tables of the schema; create them with: schema");
  const std::set<std::string> have(existing.begin(), existing.end());
  std::vector<std::string> statements;
  std::string added;
  for (const std::string& sql : db::SplitSqlScript(Script(dialect + ".sql"))) {
    const std::string table = TableOfStatement(sql);
    if (table.empty()) continue;
    std::string made;
    if (!have.count(table)) {
      // A new table's indexes come with it.
      if (StartsWith(sql, kCreateTable)) made = table;
    } else {
      const std::string index = IndexOfStatement(sql);
      if (index.empty() || Count(IndexCountSql(dialect, table, index)) > 0) continue;
      made = "index " + index;
    }
    statements.push_back(sql);
    if (!made.empty()) added += (added.empty() ? "" : ", ") + made;
  }
  // Columns added since, to the tables the database had.
  const std::vector<std::string> script = db::SplitSqlScript(Script(dialect + ".sql"));
  for (const auto& added_column : kAddedColumns) {
    const std::string table = added_column.table, column = added_column.column;
    if (!have.count(table) || HasColumn(table, column)) continue;
    std::string definition;
    for (const std::string& sql : script)
      if (StartsWith(sql, kCreateTable) && TableOfStatement(sql) == table)
        definition = ColumnDefinition(sql, column);
    if (definition.empty()) throw SetupError("the schema script defines no column " + column);
    const bool bare_add = dialect == "mssql" || dialect == "oracle";
    statements.push_back(kAlterTable + TableName(table) + (bare_add ? " ADD " : " ADD COLUMN ") +
                         definition);
    added += (added.empty() ? "" : ", ") + ("column " + table + "." + column);
  }
  // The change counter: until it exists, pages read the lists every request.
  if (!HasTable(kChangeCounterTable)) {
    for (std::string& sql : ChangeCounterSchemaSql(dialect)) statements.push_back(std::move(sql));
    added += (added.empty() ? "" : ", ") + std::string("the change counter");
  }
  if (statements.empty()) {
    std::cout << "upgrade: nothing to do, the database has all " << kTableCount
              << " tables with their columns and indexes\n";
    return;
  }
  RunInTransaction(statements);
  std::cout << "upgrade: created " << added << "\n";
}

// ---------------------------------------------------------------- demo data

std::string Row(const std::string& table, const std::string& columns,
                const std::vector<std::string>& values) {
  std::string sql = "INSERT INTO " + table + " (" + columns + ") VALUES (";
  for (size_t i = 0; i < values.size(); ++i) sql += (i ? ", " : "") + values[i];
  return sql + ")";
}

// The demo rows whose dates depend on today: holidays around today, three
// weeks of time rows before the current week in every timesheet state (and
// the current week so far), expenses, estimates and the audit trail of the
// submitted, approved and rejected weeks. Weeks start on Monday.
std::vector<std::string> DatedDemoRows(sys::TDateTime today, const std::string& audit_table,
                                       const std::string& date_column) {
  std::vector<std::string> sql;
  const sys::TDateTime week = today - (sys::DayOfWeek(today) + 5) % 7;  // this Monday
  auto day = [](sys::TDateTime d) { return SqlDate(d); };

  // Holidays: one in each division inside the demo weeks, two ahead, and the
  // new year and Christmas of this year for everyone.
  struct Holiday {
    sys::TDateTime date;
    const char* division;
    const char* name;
  };
  int year, month, dom;
  sys::DecodeDate(today, year, month, dom);
  std::vector<Holiday> holidays;
  for (const char* division : {"ENG", "SALES"}) {
    holidays.push_back({sys::EncodeDate(year, 1, 1), division, "New Year's Day"});
    holidays.push_back({sys::EncodeDate(year, 12, 25), division, "Christmas Day"});
  }
  holidays.push_back({week - 12, "ENG", "Founders Day"});
  holidays.push_back({week - 3, "SALES", "Sales Kick-off Day"});
  holidays.push_back({week + 14, "ENG", "Company Day"});
  holidays.push_back({week + 18, "SALES", "Trade Fair Day"});
  std::set<std::pair<double, std::string>> seen;
  for (const Holiday& h : holidays) {
    if (!seen.insert({h.date, h.division}).second) continue;  // a computed day met a fixed one
    sql.push_back(Row("Holidays", "HolidayDate, DivisionID, Holiday",
                      {day(h.date), SqlQuote(h.division), SqlQuote(h.name)}));
  }

  // Time rows: per employee and week, the state and what each weekday holds.
  enum State { kUnsubmitted, kSubmitted, kApproved };
  struct Entry {
    const char* client;
    const char* project;
    const char* task;
    const char* hours;
    const char* comment;
    int billing_type;
  };
  struct Week {
    const char* employee;
    int weeks_back;
    State state;
    std::vector<std::vector<Entry>> days;  // Monday first
  };
  const std::vector<Entry> alice_day = {{"ACME", "WEBSHOP", "DEV", "6", "checkout pages", 0},
                                        {"GLOBEX", "MOBILE", "TEST", "1.5", "regression run", 0},
                                        {"INTERNAL", "ADMIN", "MEETING", "0.5", "stand-up", 0}};
  const std::vector<Entry> bob_day = {{"INITECH", "TPS", "MIGRATE", "7.5", "cover sheets", 0},
                                      {"ACME", "WEBSHOP", "DEV", "0.5", "code review", 0}};
  const std::vector<Entry> carol_day = {
      {"NORTHWIND", "CAMPAIGN", "SALESCALL", "7", "customer calls", 0},
      {"INTERNAL", "ADMIN", "MEETING", "1", "pipeline review", 0}};
  const std::vector<Entry> holiday = {{"", "", "", "8", "", 1}};
  const std::vector<Entry> overtime = {{"ACME", "WEBSHOP", "DEV", "2", "release night", 3}};
  const std::vector<Week> weeks = {
      {"alice", 3, kApproved, {alice_day, alice_day, alice_day, alice_day, alice_day}},
      {"alice", 2, kSubmitted, {alice_day, alice_day, holiday, alice_day, alice_day}},
      {"alice", 1, kUnsubmitted, {alice_day, alice_day, alice_day, alice_day}},
      {"alice", 0, kUnsubmitted, {alice_day, alice_day, alice_day, alice_day, alice_day}},
      {"bob", 3, kApproved, {bob_day, bob_day, bob_day, bob_day, bob_day}},
      {"bob", 2, kApproved, {bob_day, bob_day, holiday, bob_day, overtime}},
      {"bob", 1, kSubmitted, {bob_day, bob_day, bob_day, bob_day, bob_day}},
      {"carol", 3, kSubmitted, {carol_day, carol_day, carol_day, carol_day, carol_day}},
      {"carol", 2, kUnsubmitted, {carol_day, carol_day, carol_day}},
  };
  const std::string audit_columns = "EmployeeID, LoginID, TimesheetDate, ModifyDate, State";
  auto audit = [&](const char* employee, sys::TDateTime start, sys::TDateTime when,
                   const char* state) {
    sql.push_back(Row(
        audit_table, audit_columns,
        // The audit names who acted: the employee submits, the manager decides.
        {SqlQuote(employee),
         SqlQuote(std::string(state) == "submitted timesheet" ? employee : "manager"), day(start),
         SqlDateTime(when), SqlQuote(state)}));
  };
  for (const Week& w : weeks) {
    const sys::TDateTime start = week - 7 * w.weeks_back;
    for (size_t d = 0; d < w.days.size(); ++d) {
      const sys::TDateTime date = start + static_cast<double>(d);
      if (date >= today) break;  // nothing recorded ahead of today
      for (const Entry& e : w.days[d]) {
        const bool flagged = w.state != kUnsubmitted;
        sql.push_back(Row(
            "EmployeeTime",
            "EmployeeID, " + date_column +
                ", ClientID, ProjectID, TaskID, Hours, Comments, Submitted,"
                " Approved, ProjectApproved, BillingType, Invoice, Archived",
            {SqlQuote(w.employee), day(date), SqlQuote(e.client), SqlQuote(e.project),
             SqlQuote(e.task), e.hours, SqlQuote(e.comment), flagged ? "1" : "0",
             w.state == kApproved ? "1" : "0", "0", std::to_string(e.billing_type), "''", "0"}));
      }
    }
    const sys::TDateTime friday_evening = start + 4 + sys::EncodeTime(17, 30, 0);
    const sys::TDateTime monday_morning = start + 7 + sys::EncodeTime(9, 15, 0);
    if (w.state != kUnsubmitted) audit(w.employee, start, friday_evening, "submitted timesheet");
    if (w.state == kApproved) audit(w.employee, start, monday_morning, "approved timesheet");
  }
  // Carol's second week was submitted once and sent back.
  audit("carol", week - 14, week - 10 + sys::EncodeTime(16, 0, 0), "submitted timesheet");
  audit("carol", week - 14, week - 9 + sys::EncodeTime(10, 5, 0), "rejected timesheet");

  const std::string expense_columns =
      "Description, ProjectID, TaskID, ClientID, EmployeeID, Invoice, Amount, ExpenseDate,"
      " ExpenseType";
  sql.push_back(Row("Expenses", expense_columns,
                    {"'Train to Acme workshop'", "'WEBSHOP'", "'DESIGN'", "'ACME'", "'alice'", "''",
                     "42.5", day(week - 13), "'TRAVEL'"}));
  sql.push_back(Row("Expenses", expense_columns,
                    {"'Lunch with Initech team'", "'TPS'", "'MIGRATE'", "'INITECH'", "'bob'", "''",
                     "18.75", day(week - 4), "'MEALS'"}));
  sql.push_back(Row("Expenses", expense_columns,
                    {"'Hotel, trade fair'", "'CAMPAIGN'", "'SALESCALL'", "'NORTHWIND'", "'carol'",
                     "''", "129", day(week - 19), "'HOTEL'"}));

  const std::string estimate_columns =
      "Description, EmployeeID, ClientID, ProjectID, TaskID, EstHrs, ActHrs, EstCost, ActCost,"
      " EstStart, EstFinish, ActStart, ActFinish, Priority, Status";
  sql.push_back(
      Row("Estimates", estimate_columns,
          {"'Web shop checkout'", "'alice'", "'ACME'", "'WEBSHOP'", "'DEV'", "120", "90", "13200",
           "9900", day(week - 21), day(week + 28), day(week - 21), "NULL", "1", "1"}));
  sql.push_back(Row(
      "Estimates", estimate_columns,
      {"'TPS cover sheet migration'", "'bob'", "'INITECH'", "'TPS'", "'MIGRATE'", "80", "82.5",
       "7640", "7878.75", day(week - 21), day(week - 7), day(week - 21), day(week - 5), "2", "2"}));
  return sql;
}

void Setup::Demo() {
  if (ExistingTables().size() != static_cast<size_t>(kTableCount)) {
    throw SetupError("the tables are missing: run the schema command first");
  }
  if (Count("SELECT COUNT(*) FROM Employees") > 0) {
    throw SetupError(
        "the database already has employees; the demo company is loaded only into empty tables");
  }
  std::vector<std::string> statements = db::SplitSqlScript(Script("demo.sql"));
  for (std::string& s :
       DatedDemoRows(sys::Today(), TableName("Audit"), SqlDialect{settings_.protocol}.Name("Date"))) {
    statements.push_back(std::move(s));
  }
  RunInTransaction(statements);
  std::cout << "demo data loaded; logins (password = login): admin, manager, alice, bob, carol\n";
}

void Setup::Admin(const std::string& id, const std::string& password) {
  // The login form trims what is typed: an id or password with blanks at
  // either end could never log in.
  auto blank_ends = [](const std::string& s) {
    return s.empty() || static_cast<unsigned char>(s.front()) <= ' ' ||
           static_cast<unsigned char>(s.back()) <= ' ';
  };
  if (blank_ends(id)) throw SetupError("the employee id must not be empty or end in blanks");
  if (blank_ends(password)) throw SetupError("the password must not be empty or end in blanks");
  if (Count("SELECT COUNT(*) FROM Employees WHERE EmployeeID = " + SqlQuote(id)) > 0) {
    throw SetupError("employee " + id + " already exists; nothing was changed");
  }
  const std::string level = SqlDialect{settings_.protocol}.Name("Level");
  RunInTransaction({Row("Employees",
                        "EmployeeID, Name, DivisionID, ShiftID, Rate, Password, " + level +
                            ", EMail, Manager, Type, BankedTime, Active",
                        {SqlQuote(id), SqlQuote(id), "''", "''", "0",
                         SqlQuote(StoredPassword(password, settings_.password_policy)), "'A'", "''",
                         "''", "0", "0", "1"})});
  std::cout << "administrator " << id << " added"
            << (settings_.password_policy == PasswordPolicy::kPlain
                    ? ""
                    : " (password stored as a hash, as PasswordHashing asks)")
            << "\n";
}

void Setup::Check() {
  Db();
  std::cout << "protocol: " << settings_.protocol << "\n"
            << "database: " << settings_.database << "\n"
            << "tables: " << ExistingTables().size() << " of " << kTableCount << "\n";
}

int Usage() {
  std::cerr << "usage: horalog-setup --ini <TSData/QXHoralog.ini> <command>...\n"
               "commands:\n"
               "  schema                 create the tables (SQLite: the database file too)\n"
               "  upgrade                add the tables, columns and indexes of the schema that\n"
               "                         the database lacks\n"
               "  demo                   load the demo company into empty tables\n"
               "  admin <id> <password>  add an active administrator (password stored as\n"
               "                         the PasswordHashing setting asks)\n"
               "  check                  print the protocol and how many tables exist\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 3 || args[0] != "--ini") return Usage();
  // Commands are checked before any runs, so a typo changes nothing.
  for (size_t i = 2; i < args.size(); ++i) {
    const std::string& c = args[i];
    if (c == "admin") {
      if (i + 2 >= args.size()) {
        std::cerr << "horalog-setup: admin needs an employee id and a password\n";
        return 2;
      }
      i += 2;
    } else if (c != "schema" && c != "upgrade" && c != "demo" && c != "check") {
      std::cerr << "horalog-setup: unknown command " << c << "\n";
      return Usage();
    }
  }
  try {
    Setup setup(ReadSettings(args[1]));
    for (size_t i = 2; i < args.size(); ++i) {
      const std::string& c = args[i];
      if (c == "upgrade") {
        setup.Upgrade();
      } else if (c == "schema") {
        setup.Schema();
      } else if (c == "demo") {
        setup.Demo();
      } else if (c == "check") {
        setup.Check();
      } else if (c == "admin") {
        setup.Admin(args[i + 1], args[i + 2]);
        i += 2;
      }
    }
  } catch (const std::exception& e) {
    std::cerr << "horalog-setup: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
