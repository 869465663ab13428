// Tests of the database layer: the protocol table and kind mapping as tables,
// SQLite in a temporary file, MariaDB when HORALOG_TEST_MYSQL and PostgreSQL
// when HORALOG_TEST_PG names a server (host:port:user:password).
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "platform/db/backends.h"
#include "platform/db/connection.h"
#include "platform/db/script.h"
#include "platform/sys/errors.h"
#include "platform/sys/regional.h"

namespace db {
namespace {

std::string KindName(ValueKind k) {
  switch (k) {
    case ValueKind::kNull:
      return "null";
    case ValueKind::kInteger:
      return "integer";
    case ValueKind::kFloat:
      return "float";
    case ValueKind::kText:
      return "text";
    case ValueKind::kDate:
      return "date";
    case ValueKind::kDateTime:
      return "datetime";
    case ValueKind::kBlob:
      return "blob";
  }
  return "?";
}

// The message of the DbError that fn throws, or "" when it throws none.
template <typename Fn>
std::string DbErrorOf(Fn fn) {
  try {
    fn();
  } catch (const DbError& e) {
    return e.what();
  }
  return "";
}

TEST(ProtocolTest, SelectsBackendFamily) {
  static const struct {
    const char* protocol;
    Family family;
  } cases[] = {
      {"sqlite", Family::kSqlite},
      {"sqlite-3", Family::kSqlite},
      {"mysql", Family::kMysql},
      {"mysql-5", Family::kMysql},
      {"mariadb", Family::kMysql},
      {"mariadb-10", Family::kMysql},
      {"postgresql", Family::kPostgres},
      {"postgresql-8", Family::kPostgres},
      {"mssql", Family::kMssql},
      {"oracle", Family::kOracle},
      {"oracle-9i", Family::kOracle},
      {"mssql2000", Family::kUnknown},
      {"MySQL", Family::kUnknown},
      {"sqlite3x", Family::kUnknown},
      {"", Family::kUnknown},
      {"firebird", Family::kUnknown},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<int>(c.family), static_cast<int>(ClassifyProtocol(c.protocol)))
        << c.protocol;
  }
}

// "mssql" goes through ODBC where it is installed: odbc_test.cpp.
TEST(ProtocolTest, RefusesProtocolsWithoutBackend) {
  static const struct {
    const char* protocol;
    const char* message;
  } cases[] = {
      {"oracle", "no client for protocol oracle on this system"},
      {"oracle-9i", "no client for protocol oracle-9i on this system"},
      {"firebird-2.5", "unknown database protocol firebird-2.5"},
      {"", "unknown database protocol "},
  };
  for (const auto& c : cases) {
    Connection conn;
    conn.Protocol = c.protocol;
    EXPECT_EQ(c.message, DbErrorOf([&] { conn.Connect(); })) << c.protocol;
    EXPECT_FALSE(conn.Connected()) << c.protocol;
  }
}

// A server on this machine is reached without a TLS or GSSAPI handshake
// unless the environment asks for one; values are quoted so that a blank or
// a quote in a password cannot add a setting.
TEST(ProtocolTest, PostgresConnectInfo) {
  static const struct {
    const char *host, *password, *env_ssl, *env_gss, *expected_tail;
  } cases[] = {
      {"", "pw", nullptr, nullptr, " password='pw' sslmode='disable' gssencmode='disable'"},
      {"/run/postgresql", "pw", nullptr, nullptr,
       " password='pw' sslmode='disable' gssencmode='disable'"},
      {"localhost", "pw", nullptr, nullptr,
       " password='pw' sslmode='disable' gssencmode='disable'"},
      {"127.0.0.1", "pw", "", "", " password='pw' sslmode='disable' gssencmode='disable'"},
      {"127.0.0.1", "pw", "require", nullptr, " password='pw' gssencmode='disable'"},
      {"::1", "pw", nullptr, "prefer", " password='pw' sslmode='disable'"},
      {"db.example.org", "pw", nullptr, nullptr, " password='pw'"},
      {"db.example.org", "a b' sslmode=disable \\", nullptr, nullptr,
       " password='a b\\' sslmode=disable \\\\'"},
  };
  for (const auto& c : cases) {
    ConnectParams p;
    p.host = c.host;
    p.user = "u";
    p.password = c.password;
    const std::string info = PostgresConnectInfo(p, c.env_ssl, c.env_gss);
    const std::string tail = c.expected_tail;
    ASSERT_GE(info.size(), tail.size()) << info;
    EXPECT_EQ(tail, info.substr(info.size() - tail.size())) << c.host;
    EXPECT_EQ(0u, info.find("client_encoding='UTF8'")) << info;
  }
}

// Only single queries and row changes are prepared and kept; anything else
// (several statements, transaction control, settings) runs as it is.
TEST(ProtocolTest, PreparableStatements) {
  static const struct {
    const char* sql;
    bool preparable;
  } cases[] = {
      {"SELECT * FROM T", true},
      {"  \n\tselect 1", true},
      {"Insert INTO T (Name) VALUES ('a')", true},
      {"UPDATE T SET Name = 'b'", true},
      {"DELETE FROM T", true},
      {"WITH x AS (SELECT 1) SELECT * FROM x", true},
      {"VALUES (1)", true},
      {"SELECT 1; SELECT 2", false},
      {"SELECT Name FROM T WHERE Name = 'a;b'", false},
      {"SELECT 1;", false},
      {"SELECT $1", false},
      {"BEGIN", false},
      {"COMMIT", false},
      {"ROLLBACK", false},
      {"START TRANSACTION", false},
      {"SET DateStyle = 'ISO, YMD'", false},
      {"RESET ALL", false},
      {"DEALLOCATE s1", false},
      {"CREATE TABLE X (A INT)", false},
      {"SELECTED", false},
      {"SELECT_ALL", false},
      {"", false},
      {"   ", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.preparable, PreparableStatement(c.sql)) << c.sql;
}

// What a kept server connection may run without its session settings being
// applied again before the next request.
TEST(ProtocolTest, StatementsThatLeaveTheSessionAsIs) {
  static const struct {
    const char* sql;
    bool leaves;
  } cases[] = {
      {"SELECT * FROM T", true},
      {"  insert INTO T (Name) VALUES ('a')", true},
      {"UPDATE T SET Name = 'b'", true},
      {"DELETE FROM T", true},
      {"REPLACE INTO T VALUES (1)", true},
      {"WITH x AS (SELECT 1) SELECT * FROM x", true},
      {"START TRANSACTION", true},
      {"BEGIN", true},
      {"COMMIT", true},
      {"ROLLBACK", true},
      {"SET sql_mode = ''", false},
      {"set autocommit = 0", false},
      {"SET search_path = other", false},
      {"RESET ALL", false},
      {"SELECT set_config('standard_conforming_strings', 'off', false)", false},
      {"SELECT SET_CONFIG('DateStyle', 'SQL', false)", false},
      {"SELECT 1; SET sql_mode = ''", false},
      {"SELECT Name FROM T WHERE Name = 'a;b'", false},  // cannot tell: applied again
      {"CALL p()", false},
      {"DO $$ BEGIN PERFORM 1; END $$", false},
      {"SELECTED", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.leaves, LeavesSessionAsIs(c.sql)) << c.sql;
}

TEST(KindTest, SqliteDeclaredTypes) {
  static const struct {
    const char* declared;
    ValueKind kind;
  } cases[] = {
      {"DATE", ValueKind::kDate},
      {"date", ValueKind::kDate},
      {"DATETIME", ValueKind::kDateTime},
      {"TIMESTAMP", ValueKind::kDateTime},
      {"INTEGER", ValueKind::kInteger},
      {"TINYINT", ValueKind::kInteger},
      {"BOOLEAN", ValueKind::kInteger},
      {"NUMERIC", ValueKind::kFloat},
      {"DECIMAL(12,4)", ValueKind::kFloat},
      {"REAL", ValueKind::kFloat},
      {"DOUBLE PRECISION", ValueKind::kFloat},
      {"VARCHAR(50)", ValueKind::kText},
      {"TEXT", ValueKind::kText},
      {"BLOB", ValueKind::kBlob},
      {"", ValueKind::kNull},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KindName(c.kind), KindName(SqliteDeclaredKind(c.declared))) << c.declared;
  }
}

TEST(KindTest, SqliteCellFollowsStorageWhenDeclaredKindDoesNotFit) {
  static const struct {
    ValueKind declared;
    int storage;
    ValueKind kind;
  } cases[] = {
      {ValueKind::kFloat, SQLITE_INTEGER, ValueKind::kFloat},
      {ValueKind::kFloat, SQLITE_TEXT, ValueKind::kText},  // "abc" typed into Hours
      {ValueKind::kDate, SQLITE_TEXT, ValueKind::kDate},
      {ValueKind::kDate, SQLITE_INTEGER, ValueKind::kInteger},
      {ValueKind::kInteger, SQLITE_FLOAT, ValueKind::kFloat},
      {ValueKind::kNull, SQLITE_FLOAT, ValueKind::kFloat},
      {ValueKind::kText, SQLITE_NULL, ValueKind::kNull},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KindName(c.kind), KindName(SqliteCellKind(c.declared, c.storage)))
        << KindName(c.declared) << " holding storage class " << c.storage;
  }
}

TEST(DateParseTest, AcceptsIsoForms) {
  static const struct {
    const char* text;
    int y, mo, d, h, mi, s;
    bool has_time;
  } cases[] = {
      {"2024-03-05", 2024, 3, 5, 0, 0, 0, false},
      {"1900-1-1", 1900, 1, 1, 0, 0, 0, false},
      {"2024-02-29", 2024, 2, 29, 0, 0, 0, false},
      {"2024-03-05 14:07:09", 2024, 3, 5, 14, 7, 9, true},
      {"2024-03-05T14:07", 2024, 3, 5, 14, 7, 0, true},
      {"2024-03-05 14:07:09.250", 2024, 3, 5, 14, 7, 9, true},
  };
  for (const auto& c : cases) {
    DateTimeParts p;
    ASSERT_TRUE(ParseIsoDateTime(c.text, p)) << c.text;
    EXPECT_EQ(c.y, p.year) << c.text;
    EXPECT_EQ(c.mo, p.month) << c.text;
    EXPECT_EQ(c.d, p.day) << c.text;
    EXPECT_EQ(c.h, p.hour) << c.text;
    EXPECT_EQ(c.mi, p.minute) << c.text;
    EXPECT_EQ(c.s, p.second) << c.text;
    EXPECT_EQ(c.has_time, p.has_time) << c.text;
  }
}

TEST(DateParseTest, RejectsOtherTexts) {
  static const char* rejects[] = {
      "",         "2023-02-29",  "2024-13-01",       "0000-00-00",       "05.03.2024",
      "24-03-05", "2024-03-05x", "2024-03-05 25:00", "2024-03-05 10:60", "abc",
      "2024-03",  "2024-03-05 "};
  for (const char* text : rejects) {
    DateTimeParts p;
    EXPECT_FALSE(ParseIsoDateTime(text, p)) << "'" << text << "'";
  }
}

TEST(ScriptTest, SplitsAtSemicolonsOutsideQuotesAndComments) {
  static const struct {
    const char* script;
    std::vector<std::string> statements;
  } cases[] = {
      {"CREATE TABLE a (x INT);\nCREATE TABLE b (y INT);\n",
       {"CREATE TABLE a (x INT)", "CREATE TABLE b (y INT)"}},
      {"INSERT INTO a VALUES ('x;y');", {"INSERT INTO a VALUES ('x;y')"}},
      {"INSERT INTO a VALUES ('it''s; fine')", {"INSERT INTO a VALUES ('it''s; fine')"}},
      {"-- a comment; with a semicolon\nSELECT 1;", {"SELECT 1"}},
      {"SELECT 1; /* two; */ SELECT 2", {"SELECT 1", "SELECT 2"}},
      {"SELECT \"a;b\" FROM [c;d];;", {"SELECT \"a;b\" FROM [c;d]"}},
      {"SELECT 'a\\'; SELECT 2", {"SELECT 'a\\'", "SELECT 2"}},
      {"SELECT 5-3", {"SELECT 5-3"}},
      {"  \n-- only a comment\n", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.statements, SplitSqlScript(c.script)) << c.script;
  }
}

TEST(ClientLibraryTest, RefusedConnectionsCarryTheClientText) {
  // Nothing listens on port 1: the libraries load and report the refusal.
  static const struct {
    const char* protocol;
    const char* text;
  } cases[] = {
      {"mysql", "Can't connect"},
      {"mariadb-10", "Can't connect"},
#ifdef HAVE_LIBPQ_HEADERS
      {"postgresql", "Connection refused"},
#endif
  };
  for (const auto& c : cases) {
    Connection conn;
    conn.Protocol = c.protocol;
    conn.HostName = "127.0.0.1";
    conn.Port = 1;
    conn.Database = "x";
    conn.User = "u";
    std::string message = DbErrorOf([&] { conn.Connect(); });
    EXPECT_NE(std::string::npos, message.find(c.text)) << c.protocol << ": " << message;
    EXPECT_EQ(std::string::npos, message.find("no client")) << c.protocol;
  }
}

// ------------------------------------------------------------ schema files

// Table name -> column names, from the CREATE TABLE statements of a script.
std::map<std::string, std::vector<std::string>> TablesOf(const std::string& script) {
  auto unquote = [](std::string name) {
    if (name.size() >= 2 && (name[0] == '"' || name[0] == '[' || name[0] == '`')) {
      name = name.substr(1, name.size() - 2);
    }
    return name;
  };
  std::map<std::string, std::vector<std::string>> tables;
  for (const std::string& sql : SplitSqlScript(script)) {
    const std::string kCreate = "CREATE TABLE ";
    if (sql.compare(0, kCreate.size(), kCreate) != 0) continue;
    size_t open = sql.find('(');
    std::string name = unquote(sql.substr(kCreate.size(), open - kCreate.size() - 1));
    std::vector<std::string>& columns = tables[name];
    int depth = 0;
    std::string item;
    for (size_t i = open + 1; i < sql.size(); ++i) {
      const char c = sql[i];
      const bool last = c == ')' && depth == 0;  // the table's closing parenthesis
      if ((c == ',' && depth == 0) || last) {
        size_t b = item.find_first_not_of(" \r\n");
        std::string word = item.substr(b, item.find(' ', b) - b);
        if (word != "PRIMARY") columns.push_back(unquote(word));
        item.clear();
        if (last) break;
        continue;
      }
      if (c == '(') ++depth;
      if (c == ')') --depth;
      item += c;
    }
  }
  return tables;
}

// Index name -> "table(column,column)", from the CREATE INDEX statements of
// a script, names unquoted.
std::map<std::string, std::string> IndexesOf(const std::string& script) {
  std::map<std::string, std::string> indexes;
  const std::string kCreate = "CREATE INDEX ";
  for (const std::string& sql : SplitSqlScript(script)) {
    if (sql.compare(0, kCreate.size(), kCreate) != 0) continue;
    const size_t on = sql.find(" ON ");
    std::string text;
    for (size_t i = on + 4; i < sql.size(); ++i)
      if (sql[i] != ' ' && sql[i] != '"' && sql[i] != '[' && sql[i] != ']' && sql[i] != '`')
        text += sql[i];
    indexes[sql.substr(kCreate.size(), on - kCreate.size())] = text;
  }
  return indexes;
}

std::string ReadSchema(const std::string& name) {
  std::ifstream in(std::string(HORALOG_SCHEMA_DIR) + "/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(SchemaFilesTest, EveryDialectHasTheSameTablesAndColumns) {
  const auto reference = TablesOf(ReadSchema("sqlite.sql"));
  std::vector<std::string> names;
  for (const auto& t : reference) names.push_back(t.first);
  EXPECT_EQ((std::vector<std::string>{"ApiTokens", "Audit", "Clients", "Config", "Divisions", "EmployeeProjects",
                                      "EmployeeTasks", "EmployeeTime", "Employees", "Estimates",
                                      "ExpenseTypes", "Expenses", "Holidays", "Invoices",
                                      "LoginFailures", "Projects", "RevokedLogins", "Tasks"}),
            names);
  EXPECT_EQ((std::vector<std::string>{"ID", "EmployeeID", "Date", "ClientID", "ProjectID", "TaskID",
                                      "Hours", "Comments", "Submitted", "Approved",
                                      "ProjectApproved", "BillingType", "Invoice", "Archived",
                                      "InvoiceRate"}),
            reference.at("EmployeeTime"));
  EXPECT_EQ((std::vector<std::string>{"EmployeeID", "Name", "DivisionID", "ShiftID", "Rate",
                                      "Password", "Level", "EMail", "Manager", "Type",
                                      "BankedTime", "Active", "LockStamp"}),
            reference.at("Employees"));
  // The same indexes on the same columns, so that every server can read
  // the data manager's orders from an index.
  const auto indexes = IndexesOf(ReadSchema("sqlite.sql"));
  EXPECT_EQ(indexes.at("EmployeeTimeByDate"), "EmployeeTime(Date,ID)");
  EXPECT_EQ(indexes.at("ExpensesByDate"), "Expenses(ExpenseDate,ExpenseID)");
  for (const char* dialect : {"mysql.sql", "postgresql.sql", "mssql.sql", "oracle.sql"}) {
    EXPECT_EQ(reference, TablesOf(ReadSchema(dialect))) << dialect;
    EXPECT_EQ(indexes, IndexesOf(ReadSchema(dialect))) << dialect;
  }
}

// ------------------------------------------------------------------ SQLite

class SqliteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/horalog-db-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    dir_ = dir;
    path_ = dir_ + "/test.db";
    // Only the setup tool creates database files; the test makes its own.
    sqlite3* raw = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(path_.c_str(), &raw));
    ASSERT_EQ(SQLITE_OK,
              sqlite3_exec(raw,
                           "CREATE TABLE T (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT,"
                           " Hours NUMERIC, Day DATE, Stamp DATETIME, Flag INTEGER);"
                           "INSERT INTO T (Name, Hours, Day, Stamp, Flag) VALUES"
                           " ('alice', '7.50', '2024-03-05', '2024-03-05 14:07:09', 1),"
                           " ('bob', 8, '2024-03-06', NULL, 0),"
                           " ('carol', 0.25, NULL, NULL, NULL);",
                           nullptr, nullptr, nullptr));
    sqlite3_close(raw);
    conn_.Protocol = "sqlite";
    conn_.Database = path_;
    conn_.Connect();
  }
  // The names of T as one text, kept by the connection's memo; `made`
  // counts how often it was read.
  std::string MemoNames(int& made) {
    return conn_.Memo("names", [&] {
      ++made;
      Query q(conn_);
      q.SQL = "SELECT group_concat(Name) FROM T";
      q.Open();
      return q.Fields(0).AsString();
    });
  }
  // Runs sql on a connection of another process's kind, committed at once.
  void OtherConnection(const char* sql) {
    sqlite3* raw = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(path_.c_str(), &raw));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(raw, sql, nullptr, nullptr, nullptr));
    sqlite3_close(raw);
  }
  void TearDown() override {
    conn_.Disconnect();
    sys::GetRegional() = sys::Regional();
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  long long Count(const std::string& where = "") {
    Query q(conn_);
    q.SQL = "SELECT COUNT(*) AS N FROM T" + where;
    q.Open();
    return q.FieldByName("n").AsInteger();
  }

  std::string dir_, path_;
  Connection conn_;
};

TEST_F(SqliteTest, KindsAndDisplayTexts) {
  static const struct {
    const char* sql;
    ValueKind kind;
    const char* display;
    const char* raw;
  } cases[] = {
      {"SELECT Hours FROM T WHERE Name='alice'", ValueKind::kFloat, "7.5", "7.5"},
      {"SELECT Hours FROM T WHERE Name='bob'", ValueKind::kFloat, "8", "8"},
      {"SELECT Hours FROM T WHERE Name='carol'", ValueKind::kFloat, "0.25", "0.25"},
      {"SELECT Day FROM T WHERE Name='alice'", ValueKind::kDate, "2024-03-05", "2024-03-05"},
      {"SELECT Stamp FROM T WHERE Name='alice'", ValueKind::kDateTime, "2024-03-05 14:07:09",
       "2024-03-05 14:07:09"},
      {"SELECT Day FROM T WHERE Name='carol'", ValueKind::kNull, "", ""},
      {"SELECT Flag FROM T WHERE Name='alice'", ValueKind::kInteger, "1", "1"},
      {"SELECT Name FROM T WHERE Name='bob'", ValueKind::kText, "bob", "bob"},
      {"SELECT SUM(Hours) FROM T", ValueKind::kFloat, "15.75", "15.75"},
      {"SELECT COUNT(*) FROM T", ValueKind::kInteger, "3", "3"},
      {"SELECT 'x' || 'y'", ValueKind::kText, "xy", "xy"},
  };
  for (const auto& c : cases) {
    Query q(conn_);
    q.SQL = c.sql;
    q.Open();
    ASSERT_EQ(1, q.RecordCount()) << c.sql;
    Field f = q.Fields(0);
    EXPECT_EQ(c.kind == ValueKind::kNull, f.IsNull()) << c.sql;
    EXPECT_EQ(c.display, f.AsString()) << c.sql;
    EXPECT_EQ(c.raw, f.AsRaw()) << c.sql;
  }
}

TEST_F(SqliteTest, DisplayFollowsRegionalSettings) {
  sys::GetRegional().decimal_separator = ',';
  sys::GetRegional().short_date_format = "dd.MM.yyyy";
  Query q(conn_);
  q.SQL = "SELECT Hours, Day, Stamp FROM T WHERE Name='alice'";
  q.Open();
  EXPECT_EQ("7,5", q.FieldByName("Hours").AsString());
  EXPECT_EQ("05.03.2024", q.FieldByName("Day").AsString());
  EXPECT_EQ("05.03.2024 14:07:09", q.FieldByName("Stamp").AsString());
  EXPECT_EQ("7.5", q.FieldByName("Hours").AsRaw());
}

TEST_F(SqliteTest, Conversions) {
  conn_.backend().Exec("INSERT INTO T (Name, Hours, Day) VALUES ('dave', 'abc', '2024-02-30')");
  Query q(conn_);
  q.SQL = "SELECT * FROM T ORDER BY ID";
  q.Open();
  EXPECT_EQ(7.5, q.FieldByName("Hours").AsFloat());
  EXPECT_EQ(8, q.FieldByName("hours").AsInteger());  // 7.5 rounds to 8
  EXPECT_TRUE(q.FieldByName("Flag").AsBoolean());
  EXPECT_DOUBLE_EQ(45356.0, q.FieldByName("Day").AsDateTime());  // 2024-03-05
  q.Next();
  EXPECT_FALSE(q.FieldByName("Flag").AsBoolean());
  q.Next();
  EXPECT_EQ(0, q.FieldByName("Day").AsDateTime());  // NULL
  EXPECT_EQ(0, q.FieldByName("Flag").AsInteger());
  q.Next();
  // What a user typed that is no number or date: shown as typed, refused as a value.
  EXPECT_EQ("abc", q.FieldByName("Hours").AsString());
  EXPECT_EQ("2024-02-30", q.FieldByName("Day").AsString());
  EXPECT_THROW(q.FieldByName("Hours").AsFloat(), sys::ConvertError);
  EXPECT_THROW(q.FieldByName("Hours").AsInteger(), sys::ConvertError);
  EXPECT_THROW(q.FieldByName("Day").AsDateTime(), sys::ConvertError);
  EXPECT_THROW(q.FieldByName("Name").AsBoolean(), sys::ConvertError);
}

// Text kept by Memo is made again after any change: a write on this
// connection at once, a commit by another process or a schema change from
// the next request on (Reusable starts one); never kept inside a
// transaction.
TEST_F(SqliteTest, MemoFollowsEveryChange) {
  int made = 0;
  auto names = [&] { return MemoNames(made); };
  auto other = [&](const char* sql) { OtherConnection(sql); };
  auto exec = [&](const char* sql) {
    Query q(conn_);
    q.SQL = sql;
    q.ExecSQL();
  };
  EXPECT_EQ("alice,bob,carol", names());
  EXPECT_EQ("alice,bob,carol", names());
  EXPECT_EQ(1, made);

  exec("UPDATE T SET Name='ann' WHERE Name='alice'");
  EXPECT_EQ("ann,bob,carol", names());
  other("INSERT INTO T (Name) VALUES ('dave')");
  EXPECT_EQ("ann,bob,carol", names()) << "the version is read once per request";
  ASSERT_TRUE(conn_.Reusable());
  EXPECT_EQ("ann,bob,carol,dave", names());
  EXPECT_EQ(3, made);
  other("CREATE TABLE U (X INTEGER)");
  ASSERT_TRUE(conn_.Reusable());
  names();
  EXPECT_EQ(4, made);

  conn_.StartTransaction();
  exec("UPDATE T SET Name='amy' WHERE Name='ann'");
  EXPECT_EQ("amy,bob,carol,dave", names());
  conn_.Rollback();
  EXPECT_EQ("ann,bob,carol,dave", names());
  EXPECT_EQ("ann,bob,carol,dave", names());
  EXPECT_EQ(6, made);

  conn_.Disconnect();
  conn_.Connect();
  names();
  EXPECT_EQ(7, made);
}

// With a change counter the memo holds across changes the counter does not
// count, and goes with one it counts; a counter that fails leaves the memo
// to the data version.
TEST_F(SqliteTest, MemoFollowsTheChangeCounter) {
  int made = 0;
  auto names = [&] { return MemoNames(made); };
  auto other = [&](const char* sql) { OtherConnection(sql); };
  conn_.MemoCounterSql = "SELECT V FROM Counter";
  other("CREATE TABLE Counter (V INTEGER); INSERT INTO Counter VALUES (1);"
        "CREATE TABLE Other (X INTEGER)");
  ASSERT_TRUE(conn_.Reusable());
  EXPECT_EQ("alice,bob,carol", names());
  other("INSERT INTO Other VALUES (1)");  // not counted
  ASSERT_TRUE(conn_.Reusable());
  EXPECT_EQ("alice,bob,carol", names());
  EXPECT_EQ(1, made);
  other("UPDATE T SET Name='ann' WHERE Name='alice'; UPDATE Counter SET V=V+1");
  ASSERT_TRUE(conn_.Reusable());
  EXPECT_EQ("ann,bob,carol", names());
  EXPECT_EQ(2, made);

  other("DROP TABLE Counter");
  ASSERT_TRUE(conn_.Reusable());
  names();
  EXPECT_EQ(3, made);
  other("INSERT INTO T (Name) VALUES ('dave')");
  ASSERT_TRUE(conn_.Reusable());
  EXPECT_EQ("ann,bob,carol,dave", names());
}

TEST_F(SqliteTest, MissingFileIsAnErrorAndIsNotCreated) {
  Connection other;
  other.Protocol = "sqlite-3";
  other.Database = dir_ + "/missing.db";
  EXPECT_EQ("database file not found: " + other.Database, DbErrorOf([&] { other.Connect(); }));
  struct stat st;
  EXPECT_NE(0, stat(other.Database.c_str(), &st)) << "the file was created";
  EXPECT_FALSE(other.Connected());

  other.Database = dir_;  // a directory
  EXPECT_NE("", DbErrorOf([&] { other.Connect(); }));
}

TEST_F(SqliteTest, FileThatIsNoDatabaseIsRefusedAtConnect) {
  std::ofstream(dir_ + "/text.db") << "this is not a database, just some text that is long enough"
                                      " to fill a header of one hundred bytes...................";
  Connection other;
  other.Protocol = "sqlite";
  other.Database = dir_ + "/text.db";
  EXPECT_NE(std::string::npos, DbErrorOf([&] { other.Connect(); }).find("not a database"));
  EXPECT_FALSE(other.Connected());
}

TEST_F(SqliteTest, ErrorsCarryTheServerText) {
  Query q(conn_);
  q.SQL = "SELECT * FROM NoSuchTable";
  EXPECT_EQ("no such table: NoSuchTable", DbErrorOf([&] { q.Open(); }));
  q.SQL = "INSERT INTO T (ID, Name) VALUES (1, 'dup')";
  EXPECT_NE(std::string::npos, DbErrorOf([&] { q.ExecSQL(); }).find("UNIQUE constraint"));
  EXPECT_EQ(3, Count());

  Connection closed;
  Query unconnected(closed);
  unconnected.SQL = "SELECT 1";
  EXPECT_EQ("not connected to a database", DbErrorOf([&] { unconnected.Open(); }));
}

TEST_F(SqliteTest, Navigation) {
  Query q(conn_);
  q.SQL = "SELECT ID, Name FROM T ORDER BY ID";
  q.Open();
  ASSERT_EQ(3, q.RecordCount());
  EXPECT_TRUE(q.Bof());
  EXPECT_EQ("alice", q.FieldByName("NAME").AsString());
  std::vector<std::string> seen;
  for (q.First(); !q.Eof(); q.Next()) seen.push_back(q.Fields(1).AsString());
  EXPECT_EQ((std::vector<std::string>{"alice", "bob", "carol"}), seen);
  EXPECT_TRUE(q.FieldByName("Name").IsNull()) << "no current row at Eof";
  q.Last();
  EXPECT_EQ("carol", q.FieldByName("Name").AsString());
  EXPECT_FALSE(q.Eof());
  q.Prior();
  q.Prior();
  EXPECT_FALSE(q.Bof());
  q.Prior();
  EXPECT_TRUE(q.Bof());
  EXPECT_EQ("alice", q.FieldByName("Name").AsString());

  EXPECT_TRUE(q.Locate("name", "bob"));
  EXPECT_EQ(2, q.RecNo());
  EXPECT_FALSE(q.Locate("Name", "Bob")) << "Locate is case-sensitive";
  EXPECT_EQ(2, q.RecNo()) << "a failed Locate stays";
  EXPECT_TRUE(q.Locate("ID", "3"));
  EXPECT_EQ("carol", q.FieldByName("Name").AsString());

  EXPECT_TRUE(q.HasField("iD"));
  EXPECT_FALSE(q.HasField("Nope"));
  EXPECT_EQ("field Nope not found", DbErrorOf([&] { q.FieldByName("Nope"); }));
  EXPECT_EQ("field index 2 out of range", DbErrorOf([&] { q.Fields(2); }));
}

TEST_F(SqliteTest, EmptyResultAndStatementsWithoutRows) {
  Query q(conn_);
  q.SQL = "SELECT * FROM T WHERE 1=0";
  q.Open();
  EXPECT_TRUE(q.IsEmpty());
  EXPECT_TRUE(q.Eof());
  EXPECT_TRUE(q.Bof());
  EXPECT_EQ(6, q.FieldCount());
  EXPECT_TRUE(q.FieldByName("Name").IsNull());

  q.SQL = "UPDATE T SET Flag = 1 WHERE Name = 'nobody'";
  q.Open();
  EXPECT_TRUE(q.Active());
  EXPECT_TRUE(q.IsEmpty());
  EXPECT_EQ(0, q.FieldCount());
}

TEST_F(SqliteTest, RowsAffected) {
  static const struct {
    const char* sql;
    long long rows;
  } cases[] = {
      {"UPDATE T SET Flag = 1 WHERE Flag IS NOT NULL", 2},
      {"UPDATE T SET Flag = 1 WHERE Name = 'nobody'", 0},
      {"INSERT INTO T (Name) VALUES ('x')", 1},
      {"CREATE TABLE U (A INTEGER)", 0},
      // Rows a trigger changes are not the statement's, and a statement
      // that changes none after one that did reports none.
      {"INSERT INTO U VALUES (0)", 1},
      {"CREATE TRIGGER Bump AFTER UPDATE ON T BEGIN UPDATE U SET A = A + 1; END", 0},
      {"UPDATE T SET Flag = 0 WHERE Flag IS NOT NULL", 2},
      {"CREATE TABLE V (A INTEGER)", 0},
      {"DELETE FROM T", 4},
  };
  Query q(conn_);
  for (const auto& c : cases) {
    q.SQL = c.sql;
    q.ExecSQL();
    EXPECT_EQ(c.rows, q.RowsAffected()) << c.sql;
  }
}

TEST_F(SqliteTest, EveryStatementOfATextRuns) {
  Query q(conn_);
  q.SQL = "INSERT INTO T (Name) VALUES ('x'); INSERT INTO T (Name) VALUES ('y');";
  q.ExecSQL();
  EXPECT_EQ(2, q.RowsAffected());
  EXPECT_EQ(5, Count());
}

TEST_F(SqliteTest, TransactionsRollBackAndCommit) {
  conn_.StartTransaction();
  EXPECT_TRUE(conn_.InTransaction());
  EXPECT_EQ("a transaction is already active", DbErrorOf([&] { conn_.StartTransaction(); }));
  conn_.backend().Exec("DELETE FROM T");
  EXPECT_EQ(0, Count());
  conn_.Rollback();
  EXPECT_FALSE(conn_.InTransaction());
  EXPECT_EQ(3, Count());

  conn_.StartTransaction();
  conn_.backend().Exec("DELETE FROM T WHERE Name = 'bob'");
  conn_.Commit();
  EXPECT_EQ(2, Count());
  EXPECT_EQ("no transaction is active", DbErrorOf([&] { conn_.Commit(); }));
}

TEST_F(SqliteTest, DisconnectRollsBackAnOpenTransaction) {
  conn_.StartTransaction();
  conn_.backend().Exec("DELETE FROM T");
  conn_.Disconnect();
  conn_.Connect();
  EXPECT_EQ(3, Count());
}

TEST_F(SqliteTest, SecondConnectionSeesCommittedRows) {
  Connection other;
  other.Protocol = "sqlite";
  other.Database = path_;
  other.Connect();
  other.backend().Exec("INSERT INTO T (Name) VALUES ('from other')");
  EXPECT_EQ(1, Count(" WHERE Name = 'from other'"));
}

// The log of a database in write-ahead mode is left empty by every writer, so
// opening the database stays cheap however many writes came before.
TEST_F(SqliteTest, WriterLeavesTheLogEmpty) {
  conn_.backend().Exec("PRAGMA journal_mode=WAL");
  conn_.Disconnect();
  const std::string wal = path_ + "-wal";
  struct stat st;
  for (int round = 0; round < 3; ++round) {
    Connection writer;
    writer.Protocol = "sqlite";
    writer.Database = path_;
    writer.Connect();
    for (int i = 0; i < 50; ++i) writer.backend().Exec("INSERT INTO T (Name) VALUES ('w')");
    ASSERT_EQ(0, stat(wal.c_str(), &st));
    EXPECT_GT(st.st_size, 0) << "round " << round;
    writer.Disconnect();
    ASSERT_EQ(0, stat(wal.c_str(), &st)) << "the log is kept between processes";
    EXPECT_EQ(0, st.st_size) << "round " << round;
  }
  // A reader leaves the log as it found it.
  conn_.Connect();
  EXPECT_EQ(153, Count());
  conn_.Disconnect();
  ASSERT_EQ(0, stat(wal.c_str(), &st));
  EXPECT_EQ(0, st.st_size);
  conn_.Connect();
}

// The file is mapped into memory only by a process that serves many
// requests; a CGI process reads the pages it needs.
TEST_F(SqliteTest, FileMappedOnlyInALongLivedProcess) {
  const struct {
    bool long_lived;
    long long mapped;
  } cases[] = {{false, 0}, {true, 1073741824}, {false, 0}};
  for (const auto& c : cases) {
    SetLongLivedProcess(c.long_lived);
    Connection connection;
    connection.Protocol = "sqlite";
    connection.Database = path_;
    connection.Connect();
    const ResultSet mapped = connection.backend().Query("PRAGMA mmap_size");
    EXPECT_EQ(std::to_string(c.mapped), mapped.rows.at(0).at(0).text)
        << (c.long_lived ? "long-lived" : "one request");
  }
}

// A connection kept between requests keeps its statements prepared under
// their text; what they return must follow every change of the data and of
// the schema, by this connection or another, as if prepared afresh.
TEST_F(SqliteTest, KeptStatementsFollowDataAndSchemaChanges) {
  Connection other;
  other.Protocol = "sqlite";
  other.Database = path_;
  other.Connect();
  auto names = [&] {
    Query q(conn_);
    q.SQL = "SELECT * FROM T ORDER BY ID";
    q.Open();
    std::string text = std::to_string(q.FieldCount()) + ":";
    for (; !q.Eof(); q.Next()) text += q.FieldByName("Name").AsString() + ",";
    return text;
  };
  static const struct {
    const char* change;  // run on the other connection; empty: none
    const char* expected;
  } cases[] = {
      {"", "6:alice,bob,carol,"},
      {"INSERT INTO T (Name) VALUES ('dave')", "6:alice,bob,carol,dave,"},
      {"ALTER TABLE T ADD COLUMN Note TEXT", "7:alice,bob,carol,dave,"},
      {"DELETE FROM T WHERE Name = 'bob'", "7:alice,carol,dave,"},
      {"ALTER TABLE T DROP COLUMN Flag", "6:alice,carol,dave,"},
  };
  for (const auto& c : cases) {
    if (*c.change) other.backend().Exec(c.change);
    EXPECT_TRUE(conn_.Reusable()) << c.change;
    EXPECT_EQ(c.expected, names()) << c.change;
  }
  // A kept statement whose table is gone fails with the server's text, and
  // runs again once the table is back.
  Query q(conn_);
  q.SQL = "SELECT Name FROM T";
  q.Open();
  other.backend().Exec("ALTER TABLE T RENAME TO Gone");
  EXPECT_EQ("no such table: T", DbErrorOf([&] { q.Open(); }));
  other.backend().Exec("ALTER TABLE Gone RENAME TO T");
  q.Open();
  EXPECT_EQ(3, q.RecordCount());
  // More texts than are kept: the first ones are prepared again.
  for (int i = 0; i < 200; ++i) {
    q.SQL = "SELECT " + std::to_string(i) + " AS N";
    q.Open();
    EXPECT_EQ(i, q.FieldByName("N").AsInteger());
  }
  EXPECT_EQ("6:alice,carol,dave,", names());
}

// A kept statement holds no read transaction between uses: another
// connection can still empty the log.
TEST_F(SqliteTest, KeptStatementsLeaveTheLogFree) {
  conn_.backend().Exec("PRAGMA journal_mode=WAL");
  EXPECT_EQ(3, Count());
  EXPECT_THROW(conn_.backend().Exec("INSERT INTO T (ID, Name) VALUES (1, 'same key')"), DbError);
  sqlite3* raw = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(path_.c_str(), &raw));
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(raw, "INSERT INTO T (Name) VALUES ('w')", nullptr, nullptr,
                                    nullptr));
  int log = -1, done = -1;
  EXPECT_EQ(SQLITE_OK,
            sqlite3_wal_checkpoint_v2(raw, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &log, &done));
  EXPECT_EQ(0, log);
  sqlite3_close(raw);
  EXPECT_EQ(4, Count());
}

// ------------------------------------------------------------ server backends

// A server named by an environment variable as host:port:user:password.
struct ServerTarget {
  std::string host, user, password;
  int port = 0;
};

bool TargetFromEnv(const char* variable, ServerTarget& t) {
  const char* v = std::getenv(variable);
  if (!v || !*v) return false;
  std::string s = v;
  std::vector<std::string> parts;
  size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    size_t colon = s.find(':', start);
    if (colon == std::string::npos) return false;
    parts.push_back(s.substr(start, colon - start));
    start = colon + 1;
  }
  parts.push_back(s.substr(start));
  t.host = parts[0];
  t.port = std::atoi(parts[1].c_str());
  t.user = parts[2];
  t.password = parts[3];
  return true;
}

// Doubles single quotes only, as the application writes text literals.
std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

struct ServerKind {
  const char* protocol;
  const char* variable;        // names the server
  const char* socket_variable;  // names its socket (MariaDB) or socket directory
  const char* admin_database;  // to connect to while creating the scratch one
  const char* create_table;
  const char* missing_table_text;
  // A kept statement whose result columns a schema change altered, run
  // inside a transaction: the server's complaint, or "" when it answers
  // with the new columns.
  const char* changed_result_in_transaction;
  // The texts of the statements the server keeps prepared for this
  // session; nullptr when the server does not list them.
  const char* kept_statements_sql;
  // Drops every prepared statement of the session behind the backend's
  // back; nullptr when statements are not kept.
  const char* drop_kept_sql;
};

const ServerKind kServers[] = {
    {"mysql", "HORALOG_TEST_MYSQL", "HORALOG_TEST_MYSQL_SOCKET", "",
     "CREATE TABLE T (ID INT AUTO_INCREMENT PRIMARY KEY, Name VARCHAR(50),"
     " Hours DECIMAL(12,4), Day DATE, Stamp DATETIME, Flag TINYINT, Amount DOUBLE)"
     " ENGINE=InnoDB",
     "NoSuchTable' doesn't exist", "", nullptr, nullptr},
    {"postgresql", "HORALOG_TEST_PG", "HORALOG_TEST_PG_SOCKET", "postgres",
     "CREATE TABLE T (ID SERIAL PRIMARY KEY, Name VARCHAR(50), Hours NUMERIC(12,4), Day DATE,"
     " Stamp TIMESTAMP, Flag SMALLINT, Amount DOUBLE PRECISION)",
     "relation \"nosuchtable\" does not exist", "cached plan must not change result type",
     "SELECT statement FROM pg_prepared_statements", "DEALLOCATE ALL"},
};

class ServerTest : public ::testing::TestWithParam<ServerKind> {
 protected:
  void SetUp() override {
    if (!TargetFromEnv(GetParam().variable, target_)) {
      GTEST_SKIP() << GetParam().variable << " not set";
    }
    std::random_device rd;
    database_ = "hl_dbtest_" + std::to_string(rd() % 1000000);
    Connection admin;
    Configure(admin, GetParam().admin_database);
    admin.Connect();
    admin.backend().Exec("CREATE DATABASE " + database_);
    Configure(conn_, database_);
    conn_.Connect();
    conn_.backend().Exec(GetParam().create_table);
    conn_.backend().Exec(
        "INSERT INTO T (Name, Hours, Day, Stamp, Flag, Amount) VALUES"
        " ('alice', 7.50, '2024-03-05', '2024-03-05 14:07:09', 1, 0.25),"
        " ('bob', 8, '2024-03-06', NULL, 0, 8),"
        " ('carol', 0.25, NULL, NULL, NULL, NULL)");
  }
  void TearDown() override {
    sys::GetRegional() = sys::Regional();
    if (database_.empty()) return;
    conn_.Disconnect();
    Connection admin;
    Configure(admin, GetParam().admin_database);
    admin.Connect();
    admin.backend().Exec("DROP DATABASE " + database_);
  }
  void Configure(Connection& c, const std::string& database) {
    c.Protocol = GetParam().protocol;
    c.HostName = target_.host;
    c.Port = target_.port;
    c.User = target_.user;
    c.Password = target_.password;
    c.Database = database;
  }

  ServerTarget target_;
  std::string database_;
  Connection conn_;
};

// Regional settings that differ from the server's forms show that each
// column was read as the kind it is.
TEST_P(ServerTest, KindsAndDisplayTexts) {
  static const struct {
    const char* sql;
    const char* display;
    const char* raw;
  } cases[] = {
      {"SELECT Hours FROM T WHERE Name='alice'", "7,5", "7.5000"},
      {"SELECT Hours FROM T WHERE Name='bob'", "8", "8.0000"},
      {"SELECT Hours FROM T WHERE Name='carol'", "0,25", "0.2500"},
      {"SELECT Amount FROM T WHERE Name='alice'", "0,25", "0.25"},
      {"SELECT Day FROM T WHERE Name='alice'", "05.03.2024", "2024-03-05"},
      {"SELECT Stamp FROM T WHERE Name='alice'", "05.03.2024 14:07:09", "2024-03-05 14:07:09"},
      {"SELECT Day FROM T WHERE Name='carol'", "", ""},
      {"SELECT Flag FROM T WHERE Name='alice'", "1", "1"},
      {"SELECT Name FROM T WHERE Name='bob'", "bob", "bob"},
      {"SELECT SUM(Hours) FROM T", "15,75", "15.7500"},
      {"SELECT COUNT(*) FROM T", "3", "3"},
  };
  sys::GetRegional().decimal_separator = ',';
  sys::GetRegional().short_date_format = "dd.MM.yyyy";
  for (const auto& c : cases) {
    Query q(conn_);
    q.SQL = c.sql;
    q.Open();
    ASSERT_EQ(1, q.RecordCount()) << c.sql;
    EXPECT_EQ(c.display, q.Fields(0).AsString()) << c.sql;
    EXPECT_EQ(c.raw, q.Fields(0).AsRaw()) << c.sql;
  }
  sys::GetRegional() = sys::Regional();
  Query q(conn_);
  q.SQL = "SELECT Day, Flag FROM T WHERE Name='alice'";
  q.Open();
  EXPECT_DOUBLE_EQ(45356.0, q.FieldByName("day").AsDateTime());
  EXPECT_TRUE(q.FieldByName("FLAG").AsBoolean());
}

TEST_P(ServerTest, BackslashesAndQuotesRoundTrip) {
  static const char* values[] = {"C:\\dir\\", "O'Brien\\", "\\'", "a\\nb", "50%_\\%", "'';--"};
  for (const char* v : values) {
    Query q(conn_);
    q.SQL = "INSERT INTO T (Name) VALUES (" + Quote(v) + ")";
    q.ExecSQL();
    q.SQL = "SELECT Name FROM T WHERE Name = " + Quote(v);
    q.Open();
    ASSERT_EQ(1, q.RecordCount()) << v;
    EXPECT_EQ(v, q.FieldByName("name").AsString()) << v;
  }
}

TEST_P(ServerTest, ErrorsRowsAffectedAndTransactions) {
  Query q(conn_);
  q.SQL = "SELECT * FROM NoSuchTable";
  std::string message = DbErrorOf([&] { q.Open(); });
  EXPECT_NE(std::string::npos, message.find(GetParam().missing_table_text)) << message;

  q.SQL = "UPDATE T SET Flag = 1 WHERE Flag IS NOT NULL";  // one row already 1
  q.ExecSQL();
  EXPECT_EQ(2, q.RowsAffected()) << "matched rows, as on SQLite";
  q.SQL = "UPDATE T SET Flag = 1 WHERE Name = 'nobody'";
  q.Open();
  EXPECT_TRUE(q.IsEmpty()) << "a statement without rows opens empty";

  conn_.StartTransaction();
  conn_.backend().Exec("DELETE FROM T");
  conn_.Rollback();
  q.SQL = "SELECT COUNT(*) AS N FROM T";
  q.Open();
  EXPECT_EQ(3, q.FieldByName("N").AsInteger());
}

// A connection kept between requests runs the same texts again and again
// (and may keep them prepared); what they return must be what a first run
// returns, and follow every change of the data and of the schema, by this
// connection or another.
TEST_P(ServerTest, RepeatedStatementsFollowDataAndSchemaChanges) {
  const ServerKind& server = GetParam();
  Connection other;
  Configure(other, database_);
  other.Connect();
  // Every cell's raw text and kind, and the column names.
  auto dump = [&](const std::string& sql) {
    Query q(conn_);
    q.SQL = sql;
    q.Open();
    std::string text;
    for (int c = 0; c < q.FieldCount(); ++c) text += q.Fields(c).FieldName() + ",";
    for (; !q.Eof(); q.Next()) {
      text += "\n";
      for (int c = 0; c < q.FieldCount(); ++c) {
        text += q.Fields(c).AsRaw() + "/" + KindName(q.Fields(c).Kind()) + ",";
      }
    }
    return text;
  };
  auto names = [&] {
    Query q(conn_);
    q.SQL = "SELECT * FROM T ORDER BY ID";
    q.Open();
    std::string text = std::to_string(q.FieldCount()) + ":";
    for (; !q.Eof(); q.Next()) text += q.FieldByName("Name").AsString() + ",";
    return text;
  };
  // Repeated runs give what the first run gave, to the byte and kind.
  const std::string all = "SELECT * FROM T ORDER BY ID";
  const std::string first = dump(all);
  EXPECT_EQ(first, dump(all));
  EXPECT_EQ(first, dump(all));
  EXPECT_NE(std::string::npos, first.find("7.5000/float,2024-03-05/date,2024-03-05 14:07:09/")) << first;

  const struct {
    bool self;  // run on this connection rather than the other one
    const char* change;  // empty: none
    const char* expected;
  } cases[] = {
      {false, "", "7:alice,bob,carol,"},
      {false, "", "7:alice,bob,carol,"},
      {false, "INSERT INTO T (Name) VALUES ('dave')", "7:alice,bob,carol,dave,"},
      {true, "INSERT INTO T (Name) VALUES ('erin')", "7:alice,bob,carol,dave,erin,"},
      {false, "ALTER TABLE T ADD Note VARCHAR(20)", "8:alice,bob,carol,dave,erin,"},
      {false, "DELETE FROM T WHERE Name = 'bob'", "8:alice,carol,dave,erin,"},
      {false, "ALTER TABLE T DROP COLUMN Note", "7:alice,carol,dave,erin,"},
      {true, server.drop_kept_sql ? server.drop_kept_sql : "", "7:alice,carol,dave,erin,"},
      {true, "DELETE FROM T WHERE Name = 'erin'", "7:alice,carol,dave,"},
  };
  for (const auto& c : cases) {
    if (*c.change) (c.self ? conn_ : other).backend().Exec(c.change);
    EXPECT_TRUE(conn_.Reusable()) << c.change;
    EXPECT_EQ(c.expected, names()) << c.change;
    EXPECT_EQ(c.expected, names()) << c.change;
  }

  // Inside a transaction a kept statement that fails throws; the
  // transaction rolls back and the statement runs again.
  Query q(conn_);
  q.SQL = "SELECT Flag FROM T WHERE Name = 'alice'";
  for (int i = 0; i < 3; ++i) q.Open();
  conn_.StartTransaction();
  other.backend().Exec("ALTER TABLE T DROP COLUMN Flag");
  EXPECT_NE("", DbErrorOf([&] { q.Open(); }));
  conn_.Rollback();
  other.backend().Exec("ALTER TABLE T ADD Flag SMALLINT");
  other.backend().Exec("UPDATE T SET Flag = 5");
  q.Open();
  EXPECT_EQ(5, q.FieldByName("Flag").AsInteger());
  // A kept statement whose result columns changed, inside a transaction
  // (the column added again moved Flag: the first run prepares afresh).
  EXPECT_EQ("7:alice,carol,dave,", names());
  EXPECT_EQ("7:alice,carol,dave,", names());
  conn_.StartTransaction();
  other.backend().Exec("ALTER TABLE T ADD Note VARCHAR(20)");
  if (*server.changed_result_in_transaction) {
    const std::string message = DbErrorOf([&] { names(); });
    EXPECT_NE(std::string::npos, message.find(server.changed_result_in_transaction)) << message;
  } else {
    EXPECT_EQ("8:alice,carol,dave,", names());
  }
  conn_.Rollback();
  EXPECT_EQ("8:alice,carol,dave,", names());
  EXPECT_EQ("8:alice,carol,dave,", names());

  // Texts with a `;` run as before.
  for (int i = 0; i < 3; ++i) {
    q.SQL = "SELECT COUNT(*) AS N FROM T WHERE Name <> 'x;y'";
    q.Open();
    EXPECT_EQ(3, q.FieldByName("N").AsInteger());
    q.SQL = "UPDATE T SET Note = 'a;b' WHERE Name = 'alice'";
    q.ExecSQL();
    EXPECT_EQ(1, q.RowsAffected());
  }

  // More repeating texts than are kept: every one keeps answering, and the
  // server keeps no more statements than the backend does.
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 100; ++i) {
      q.SQL = "SELECT " + std::to_string(i) + " AS N, Name FROM T WHERE Name = 'carol'";
      q.Open();
      ASSERT_EQ(1, q.RecordCount()) << i;
      EXPECT_EQ(i, q.FieldByName("N").AsInteger()) << i;
    }
  }
  q.SQL = "UPDATE T SET Hours = 1 WHERE Name = 'carol'";
  for (int i = 0; i < 3; ++i) {
    q.ExecSQL();
    EXPECT_EQ(1, q.RowsAffected());
  }
  if (server.kept_statements_sql) {
    auto kept = [&] {
      std::multiset<std::string> texts;
      Query k(conn_);
      k.SQL = server.kept_statements_sql;
      k.Open();
      for (; !k.Eof(); k.Next()) texts.insert(k.Fields(0).AsString());
      return texts;
    };
    const std::string once = "SELECT 'once' AS N";
    const std::string twice = "SELECT 'twice' AS N";
    dump(once);
    dump(twice);
    dump(twice);
    EXPECT_TRUE(conn_.Reusable());
    const auto texts = kept();
    EXPECT_LE(texts.size(), 64u);
    EXPECT_EQ(0u, texts.count(once)) << "a text run once is not prepared";
    EXPECT_EQ(1u, texts.count(twice)) << "kept across the reset";
    EXPECT_EQ(1u, texts.count(q.SQL));
  }
}

TEST_P(ServerTest, UnknownDatabaseCarriesServerText) {
  Connection bad;
  Configure(bad, database_ + "_missing");
  std::string message = DbErrorOf([&] { bad.Connect(); });
  EXPECT_NE(std::string::npos, message.find(database_ + "_missing")) << message;
  EXPECT_FALSE(bad.Connected());
}

// A host that is a path reaches a server on this machine through its
// socket.
TEST_P(ServerTest, ReachedThroughItsSocket) {
  const char* socket = std::getenv(GetParam().socket_variable);
  if (!socket) GTEST_SKIP() << GetParam().socket_variable << " not set";
  Connection local;
  Configure(local, database_);
  local.HostName = socket;
  local.Connect();
  Query q(local);
  q.SQL = "SELECT COUNT(*) AS N FROM T";
  q.Open();
  EXPECT_EQ(3, q.FieldByName("N").AsInteger());
}

// A kept connection's reset skips its round trip only while nothing could
// have undone the session settings: whatever a statement changed comes back,
// a transaction left open is rolled back, and a connection the server ended
// is not reused.
TEST_P(ServerTest, KeptConnectionComesBackAsNew) {
  const bool mysql = std::string(GetParam().protocol) == "mysql";
  // A literal ending in a backslash reads back whole only while backslashes
  // are ordinary characters; the date style shows in a date's text; and a
  // setting the server does not report with every answer (MariaDB's
  // ANSI_QUOTES, PostgreSQL's search path).
  auto settings = [&] {
    Query q(conn_);
    q.SQL = "SELECT 'a\\' AS Text, " +
            std::string(mysql ? "CAST('2024-03-05' AS CHAR) AS Day, "
                                "IF(@@session.sql_mode LIKE '%ANSI_QUOTES%', 'ansi', '') AS Other"
                              : "CAST(DATE '2024-03-05' AS TEXT) AS Day, "
                                "current_setting('search_path') AS Other");
    q.Open();
    return q.FieldByName("Text").AsString() + " " + q.FieldByName("Day").AsString() + " " +
           q.FieldByName("Other").AsString();
  };
  const std::string as_new = settings();
  ASSERT_EQ("a\\ 2024-03-05 ", as_new.substr(0, 14));
  ASSERT_EQ(std::string::npos, as_new.find("ansi"));
  const struct {
    const char* change;  // run on the kept connection; empty: none
    const char* then;    // then run on it too, when set
  } cases[] = {
      {"", nullptr},
      {"SELECT Name FROM T", nullptr},
      {mysql ? "SET SESSION sql_mode = ''" : "SET standard_conforming_strings = off", nullptr},
      {mysql ? "SET autocommit = 0" : "SET DateStyle = 'SQL, DMY'", nullptr},
      {mysql ? "SET @@session.sql_mode = 'ANSI_QUOTES'"
             : "SELECT set_config('standard_conforming_strings', 'off', false)",
       nullptr},
      {mysql ? "SET @@session.sql_mode = 'ANSI_QUOTES,NO_BACKSLASH_ESCAPES'"
             : "SET search_path = pg_catalog",
       nullptr},
      {mysql ? "START TRANSACTION" : "BEGIN", "UPDATE T SET Name = 'zed' WHERE Name = 'bob'"},
  };
  for (const auto& c : cases) {
    if (*c.change) conn_.backend().Exec(c.change);
    if (c.then) conn_.backend().Exec(c.then);
    ASSERT_TRUE(conn_.Reusable()) << c.change;
    EXPECT_EQ(as_new, settings()) << c.change;
    Query q(conn_);
    q.SQL = "SELECT COUNT(*) AS N FROM T WHERE Name = 'bob'";
    q.Open();
    EXPECT_EQ(1, q.FieldByName("N").AsInteger()) << c.change << ": rolled back";
  }

  // The server ends the connection: it is not reused, and a new one serves.
  Connection admin;
  Configure(admin, database_);
  admin.Connect();
  Query id(conn_);
  id.SQL = mysql ? "SELECT CONNECTION_ID() AS ID" : "SELECT pg_backend_pid() AS ID";
  id.Open();
  admin.backend().Query(mysql ? "KILL " + id.FieldByName("ID").AsString()
                              : "SELECT pg_terminate_backend(" + id.FieldByName("ID").AsString() + ")");
  for (int i = 0; i < 50 && conn_.Reusable(); ++i) usleep(20000);
  EXPECT_FALSE(conn_.Reusable());
  conn_.Connect();
  EXPECT_EQ(as_new, settings());
}

// Two transactions that lock two rows in opposite order: the server gives
// one of them up, and InTransaction runs it again, so both changes land.
TEST_P(ServerTest, DeadlockedTransactionIsRetried) {
  Connection other;
  Configure(other, database_);
  other.Connect();
  std::atomic<int> first_locks{0};
  std::atomic<int> runs{0};
  // Rows by key: a scan would lock every row it passes on MariaDB.
  auto transfer = [&](Connection& c, const char* first, const char* second) {
    InTransaction(c, [&] {
      ++runs;
      c.backend().Exec(std::string("UPDATE T SET Hours=Hours+1 WHERE ID=") + first);
      // Only the first round waits for the other side: then each holds one row.
      if (runs <= 2) {
        ++first_locks;
        while (first_locks < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      c.backend().Exec(std::string("UPDATE T SET Hours=Hours+1 WHERE ID=") + second);
    });
  };
  std::string error;
  std::thread a([&] {
    try {
      transfer(conn_, "1", "2");  // alice, then bob
    } catch (const std::exception& e) {
      error = e.what();
    }
  });
  try {
    transfer(other, "2", "1");
  } catch (const std::exception& e) {
    error = e.what();
  }
  a.join();
  EXPECT_EQ(error, "");
  EXPECT_GE(runs.load(), 3) << "one side ran again";
  Query q(conn_);
  q.SQL = "SELECT Hours FROM T WHERE Name IN ('alice','bob') ORDER BY Name";
  q.Open();
  EXPECT_EQ("9.5", q.Fields(0).AsString());
  q.Next();
  EXPECT_EQ("10", q.Fields(0).AsString());
}

INSTANTIATE_TEST_SUITE_P(Servers, ServerTest, ::testing::ValuesIn(kServers),
                         [](const ::testing::TestParamInfo<ServerKind>& server) {
                           return std::string(server.param.protocol);
                         });

}  // namespace
}  // namespace db
