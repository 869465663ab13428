// Tests of the ODBC backend. There is no SQL Server here, so the backend runs
// against the SQLite ODBC driver (HORALOG_ODBC_CONNECT names it); FreeTDS is
// only asked to reach a closed port. The conversions are tested as tables.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/db/backends.h"
#include "platform/db/connection.h"
#include "platform/sys/regional.h"

#ifdef HAVE_ODBC_HEADERS
#include <sql.h>
#include <sqlext.h>
#endif

namespace db {
namespace {

// The message of the DbError that fn throws, or "" when it throws none.
template <typename Fn>
std::string DbErrorOf(Fn fn) {
  // Only a DbError is caught; any other exception leaves the helper and fails the calling test.
  try {
    fn();
  } catch (const DbError& e) {
    return e.what();
  }
  return "";
}

// ------------------------------------------------------------ conversions

TEST(OdbcConnectStringTest, ValuesThatWouldSplitTheStringAreBraced) {
  // A value is written as it stands unless it is empty, starts or ends with a space, or holds ';',
  // '{', '}' or '='. Otherwise it is wrapped in braces with each '}' doubled, so "a}b" becomes
  // "{a}}b}" and "}" becomes "{}}}".
  static const struct {
    const char* value;
    const char* written;
  } cases[] = {
      {"timesheets", "timesheets"},
      {"db.example", "db.example"},
      {"pa;ss", "{pa;ss}"},
      {"a}b", "{a}}b}"},
      {"}", "{}}}"},
      {"{x", "{{x}"},
      {"k=v", "{k=v}"},
      {" lead", "{ lead}"},
      {"trail ", "{trail }"},
      {"", "{}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.written, OdbcConnectValue(c.value)) << c.value;
  }
}

// The expected 1433 is OpenMssql's fallback for a port that is not above zero. The password "x;y}"
// holds ';' and '}', so it is braced as "{x;y}}}".
TEST(OdbcConnectStringTest, MssqlNamesFreeTdsAndDefaultsThePort) {
  ConnectParams p;
  p.protocol = "mssql";
  p.host = "127.0.0.1";
  p.database = "Horalog";
  p.user = "sa";
  p.password = "x;y}";
  EXPECT_EQ(
      "DRIVER={FreeTDS};SERVER=127.0.0.1;PORT=1433;DATABASE=Horalog;UID=sa;PWD={x;y}}};"
      "TDS_Version=7.4;ClientCharset=UTF-8",
      MssqlConnectString(p));
  // A port above zero is written unchanged.
  p.port = 14330;
  EXPECT_NE(std::string::npos, MssqlConnectString(p).find(";PORT=14330;"));
}

// Keys are trimmed of spaces and compared in upper case, so "driver" and " Driver " both match. A
// braced value is read to its closing brace, with "}}" giving one '}', so the DRIVER inside the
// braced PWD value is never seen as a key. A string with no '=' ends the scan and yields "".
TEST(OdbcConnectStringTest, DriverName) {
  static const struct {
    const char* connect;
    const char* driver;
  } cases[] = {
      {"DRIVER={FreeTDS};SERVER=h", "FreeTDS"},
      {"driver=SQLite3;Database=/tmp/x.db", "SQLite3"},
      {"Database=a; Driver = {SQLite3}", "SQLite3"},
      {"PWD={x;DRIVER=evil}};y};DRIVER={FreeTDS}", "FreeTDS"},
      {"DRIVER={a}}b};X=1", "a}b"},
      {"DSN=timesheets", ""},
      {"", ""},
      {"DRIVER", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.driver, OdbcDriverName(c.connect)) << c.connect;
  }
}

#ifdef HAVE_ODBC_HEADERS
// The expected kinds are keyed by the sql.h constants, which checks the literal codes in
// OdbcTypeKind against the headers. Time, GUID and unknown types fall to the default, text.
TEST(OdbcKindTest, SqlTypes) {
  static const struct {
    int type;
    ValueKind kind;
  } cases[] = {
      {SQL_TYPE_DATE, ValueKind::kDate},
      {SQL_DATE, ValueKind::kDate},
      {SQL_TYPE_TIMESTAMP, ValueKind::kDateTime},
      {SQL_TIMESTAMP, ValueKind::kDateTime},
      {SQL_DECIMAL, ValueKind::kFloat},
      {SQL_NUMERIC, ValueKind::kFloat},
      {SQL_FLOAT, ValueKind::kFloat},
      {SQL_REAL, ValueKind::kFloat},
      {SQL_DOUBLE, ValueKind::kFloat},
      {SQL_INTEGER, ValueKind::kInteger},
      {SQL_SMALLINT, ValueKind::kInteger},
      {SQL_BIGINT, ValueKind::kInteger},
      {SQL_TINYINT, ValueKind::kInteger},
      {SQL_BIT, ValueKind::kInteger},
      {SQL_VARBINARY, ValueKind::kBlob},
      {SQL_LONGVARBINARY, ValueKind::kBlob},
      {SQL_VARCHAR, ValueKind::kText},
      {SQL_WVARCHAR, ValueKind::kText},
      {SQL_WLONGVARCHAR, ValueKind::kText},
      {SQL_TYPE_TIME, ValueKind::kText},
      {SQL_GUID, ValueKind::kText},
      {SQL_UNKNOWN_TYPE, ValueKind::kText},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<int>(c.kind), static_cast<int>(OdbcTypeKind(c.type))) << c.type;
  }
}
#endif

// Fractional seconds are dropped, a missing seconds field becomes 00, and a date kind keeps only
// the date even when the driver sends a time.
TEST(OdbcDateTest, NormalisesDriverForms) {
  static const struct {
    ValueKind kind;
    const char* sent;
    const char* kept;
  } cases[] = {
      {ValueKind::kDate, "2024-03-05", "2024-03-05"},
      {ValueKind::kDate, "2024-03-05 00:00:00.000", "2024-03-05"},
      {ValueKind::kDate, "2024-3-5", "2024-03-05"},
      {ValueKind::kDateTime, "2024-03-05 14:07:09.1234567", "2024-03-05 14:07:09"},
      {ValueKind::kDateTime, "2024-03-05 14:07:09", "2024-03-05 14:07:09"},
      {ValueKind::kDateTime, "2024-03-05T14:07", "2024-03-05 14:07:00"},
      {ValueKind::kDateTime, "2024-03-05", "2024-03-05 00:00:00"},
      {ValueKind::kDateTime, "2024-02-29 23:59:59.999", "2024-02-29 23:59:59"},
  };
  for (const auto& c : cases) {
    std::string text = c.sent;
    EXPECT_TRUE(NormaliseOdbcDateTime(c.kind, text)) << c.sent;
    EXPECT_EQ(c.kept, text) << c.sent;
  }
  // A rejected text must stay as it was sent, because ReadRows keeps it and marks the value as
  // text. "2023-02-29" fails because 2023 is not a leap year.
  static const char* rejects[] = {"", "05.03.2024", "2023-02-29", "2024-03-05 25:00", "today"};
  for (const char* r : rejects) {
    std::string text = r;
    EXPECT_FALSE(NormaliseOdbcDateTime(ValueKind::kDateTime, text)) << r;
    EXPECT_EQ(r, text) << r;
  }
}

// ------------------------------------------- the backend on SQLite's driver

// HORALOG_ODBC_CONNECT set for the life of the object.
class ScopedConnectString {
 public:
  // The final 1 replaces any value already set. TearDown also unsets the variable in case a test
  // leaves it behind.
  explicit ScopedConnectString(const std::string& value) {
    setenv("HORALOG_ODBC_CONNECT", value.c_str(), 1);
  }
  ~ScopedConnectString() { unsetenv("HORALOG_ODBC_CONNECT"); }
};

// Each test gets a new SQLite file in its own temporary directory, opened through the mssql
// protocol with the connect string pointing at the SQLite3 ODBC driver. There are three rows:
// alice, bob, and carol, whose columns other than Name and Hours are NULL.
class OdbcSqliteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the XXXXXX in place, so the template must be a writable array.
    char dir[] = "/tmp/horalog-odbc-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    dir_ = dir;
    connect_ = "DRIVER={SQLite3};Database=" + dir_ + "/test.db";
    std::string message = DbErrorOf([&] { Open(conn_); });
    // OpenMssql builds its driver-not-installed message from NoClientError's text. So both a
    // missing libodbc and a missing SQLite ODBC driver lead to a skip here, not a failure.
    if (message.find("no client") != std::string::npos) {
      GTEST_SKIP() << "*** ODBC TESTS NOT RUN: " << message
                   << " — install unixodbc, unixodbc-dev and libsqliteodbc"
                      " (scripts/install-deps.sh) ***";
    }
    // Any other connection error fails the setup.
    ASSERT_EQ("", message);
    conn_.backend().Exec(
        "CREATE TABLE T (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name VARCHAR(50),"
        " Hours NUMERIC(12,4), Day DATE, Stamp TIMESTAMP, Flag INTEGER, Amount DOUBLE)");
    conn_.backend().Exec(
        "INSERT INTO T (Name, Hours, Day, Stamp, Flag, Amount) VALUES"
        " ('alice', 7.5, '2024-03-05', '2024-03-05 14:07:09', 1, 0.25)");
    conn_.backend().Exec(
        "INSERT INTO T (Name, Hours, Day, Stamp, Flag, Amount) VALUES"
        " ('bob', 8, '2024-03-06', NULL, 0, 8)");
    conn_.backend().Exec("INSERT INTO T (Name, Hours) VALUES ('carol', 0.25)");
  }
  void TearDown() override {
    // The regional settings are process-wide, and KindsAndDisplayTexts changes them. It can stop
    // at an ASSERT before its own restore, so they are reset here too.
    conn_.Disconnect();
    sys::GetRegional() = sys::Regional();
    unsetenv("HORALOG_ODBC_CONNECT");
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  void Open(Connection& c) {
    // OpenMssql reads HORALOG_ODBC_CONNECT only while connecting, so the variable only needs to be
    // set around Connect.
    ScopedConnectString scoped(connect_);
    c.Protocol = "mssql";
    c.Connect();
  }
  // The alias is N but the field is looked up as "n"; these tests rely on field names matching in
  // any case.
  long long Count(Connection& c, const std::string& where = "") {
    Query q(c);
    q.SQL = "SELECT COUNT(*) AS N FROM T" + where;
    q.Open();
    return q.FieldByName("n").AsInteger();
  }

  std::string dir_, connect_;
  Connection conn_;
};

// Regional settings that differ from the driver's forms show that each
// column was read as the kind it is.
TEST_F(OdbcSqliteTest, KindsAndDisplayTexts) {
  // The display text follows the regional settings set below, while the raw text keeps the driver
  // form after normalising. Hours is NUMERIC, so it is read as text, while Amount is DOUBLE, so it
  // is fetched as a double and written by DoubleText. For 0.25, precision 15 already reads back
  // equal, giving "0.25".
  static const struct {
    const char* sql;
    ValueKind kind;
    const char* display;
    const char* raw;
  } cases[] = {
      {"SELECT Hours FROM T WHERE Name='alice'", ValueKind::kFloat, "7,5", "7.5"},
      {"SELECT Hours FROM T WHERE Name='bob'", ValueKind::kFloat, "8", "8"},
      {"SELECT Amount FROM T WHERE Name='alice'", ValueKind::kFloat, "0,25", "0.25"},
      {"SELECT Day FROM T WHERE Name='alice'", ValueKind::kDate, "05.03.2024", "2024-03-05"},
      {"SELECT Stamp FROM T WHERE Name='alice'", ValueKind::kDateTime, "05.03.2024 14:07:09",
       "2024-03-05 14:07:09"},
      {"SELECT Flag FROM T WHERE Name='alice'", ValueKind::kInteger, "1", "1"},
      {"SELECT Name FROM T WHERE Name='bob'", ValueKind::kText, "bob", "bob"},
  };
  sys::GetRegional().decimal_separator = ',';
  sys::GetRegional().short_date_format = "dd.MM.yyyy";
  for (const auto& c : cases) {
    // The backend is queried directly here, so the column kind chosen by OdbcTypeKind is checked
    // before any display formatting.
    ResultSet rows = conn_.backend().Query(c.sql);
    ASSERT_EQ(1u, rows.rows.size()) << c.sql;
    EXPECT_EQ(static_cast<int>(c.kind), static_cast<int>(rows.column_kinds[0])) << c.sql;
    Query q(conn_);
    q.SQL = c.sql;
    q.Open();
    EXPECT_EQ(c.display, q.Fields(0).AsString()) << c.sql;
    EXPECT_EQ(c.raw, q.Fields(0).AsRaw()) << c.sql;
  }
  sys::GetRegional() = sys::Regional();
  Query q(conn_);
  q.SQL = "SELECT Day, Flag FROM T WHERE Name='alice'";
  q.Open();
  // 45356 is 2024-03-05 counted in days from 1899-12-30: 45292 days to 2024-01-01, plus 31, 29 and
  // 4.
  EXPECT_DOUBLE_EQ(45356.0, q.FieldByName("day").AsDateTime());
  EXPECT_TRUE(q.FieldByName("FLAG").AsBoolean());
}

// For SQL_NULL_DATA, GetDouble and GetText return false, and ReadRows then leaves the value's kind
// unset. This holds for the double column Amount and the text-read columns alike.
TEST_F(OdbcSqliteTest, NullsReadAsNull) {
  Query q(conn_);
  q.SQL = "SELECT Day, Stamp, Flag, Amount, Name FROM T WHERE Name='carol'";
  q.Open();
  ASSERT_EQ(1, q.RecordCount());
  for (const char* name : {"Day", "Stamp", "Flag", "Amount"}) {
    EXPECT_TRUE(q.FieldByName(name).IsNull()) << name;
    EXPECT_EQ("", q.FieldByName(name).AsString()) << name;
  }
  EXPECT_FALSE(q.FieldByName("Name").IsNull());
}

// Each SQL_C_CHAR piece in GetText carries at most 8191 data bytes, since the last buffer byte
// holds the terminating zero. A text of 30000 or more bytes therefore arrives in four pieces,
// appended as raw bytes, so characters split across pieces come back whole.
TEST_F(OdbcSqliteTest, LongTextsArriveWhole) {
  // Longer than one read piece, with multi-byte characters across the piece
  // boundaries.
  std::string text;
  for (int i = 0; text.size() < 30000; ++i)
    text += "Zeile " + std::to_string(i) + " \xC3\xA4\xE2\x82\xAC|";
  Query q(conn_);
  q.SQL = "INSERT INTO T (Name) VALUES ('" + text + "')";
  q.ExecSQL();
  q.SQL = "SELECT Name FROM T WHERE ID = (SELECT MAX(ID) FROM T)";
  q.Open();
  EXPECT_EQ(text.size(), q.FieldByName("Name").AsString().size());
  EXPECT_EQ(text, q.FieldByName("Name").AsString());
}

// Only single quotes are doubled; backslashes go through untouched. The round trip shows that no
// layer treats a backslash as an escape.
TEST_F(OdbcSqliteTest, QuotesAndBackslashesRoundTrip) {
  static const char* values[] = {"C:\\dir\\", "O'Brien\\", "\\'", "a\\nb", "50%_\\%", "'';--"};
  for (const char* v : values) {
    std::string quoted = "'";
    for (const char* p = v; *p; ++p) quoted += *p == '\'' ? std::string("''") : std::string(1, *p);
    quoted += "'";
    Query q(conn_);
    q.SQL = "INSERT INTO T (Name) VALUES (" + quoted + ")";
    q.ExecSQL();
    q.SQL = "SELECT Name FROM T WHERE Name = " + quoted;
    q.Open();
    ASSERT_EQ(1, q.RecordCount()) << v;
    EXPECT_EQ(v, q.FieldByName("name").AsString()) << v;
  }
}

// The driver's diagnostic text reaches the DbError through Diagnose. The Statement guard frees the
// statement handle on the throw, so later queries still work.
TEST_F(OdbcSqliteTest, ErrorsCarryTheDriverTextAndLeaveDataAlone) {
  static const struct {
    const char* sql;
    const char* text;
  } cases[] = {
      {"SELECT * FROM NoSuchTable", "no such table: NoSuchTable"},
      {"INSERT INTO T (NoColumn) VALUES (1)", "no column named NoColumn"},
      {"SELEC 1", "syntax error"},
  };
  for (const auto& c : cases) {
    Query q(conn_);
    q.SQL = c.sql;
    std::string message = DbErrorOf([&] { q.Open(); });
    EXPECT_NE(std::string::npos, message.find(c.text)) << c.sql << ": " << message;
  }
  EXPECT_EQ(3, Count(conn_)) << "the connection stays usable";
}

// Flag is non-NULL for alice and bob only, which gives 2. An UPDATE that meets no row returns
// SQL_NO_DATA from the execution, so Run's loop never runs and the result is 0.
TEST_F(OdbcSqliteTest, RowsAffected) {
  static const struct {
    const char* sql;
    long long rows;
  } cases[] = {
      {"UPDATE T SET Flag = 1 WHERE Flag IS NOT NULL", 2},
      {"UPDATE T SET Flag = 1 WHERE Name = 'nobody'", 0},
      {"DELETE FROM T WHERE Name = 'carol'", 1},
  };
  for (const auto& c : cases) {
    Query q(conn_);
    q.SQL = c.sql;
    q.ExecSQL();
    EXPECT_EQ(c.rows, q.RowsAffected()) << c.sql;
  }
  Query q(conn_);
  q.SQL = "UPDATE T SET Flag = 0 WHERE Name = 'nobody'";
  // A result without columns never sets the ResultSet in Run, so Open yields no rows.
  q.Open();
  EXPECT_TRUE(q.IsEmpty()) << "a statement without rows opens empty";
}

// Begin turns autocommit off; both Rollback and Commit end the transaction and turn autocommit
// back on.
TEST_F(OdbcSqliteTest, TransactionsRollBackAndCommit) {
  conn_.StartTransaction();
  conn_.backend().Exec("DELETE FROM T");
  EXPECT_EQ(0, Count(conn_));
  conn_.Rollback();
  EXPECT_EQ(3, Count(conn_));

  conn_.StartTransaction();
  conn_.backend().Exec("DELETE FROM T WHERE Name = 'bob'");
  conn_.Commit();
  EXPECT_EQ(2, Count(conn_));

  // Back in autocommit: a second connection sees a later change at once.
  conn_.backend().Exec("INSERT INTO T (Name) VALUES ('dave')");
  // After the commit, alice and carol remain; with dave added, the second connection should count
  // 3.
  Connection other;
  Open(other);
  EXPECT_EQ(3, Count(other));
}

// OdbcBackend's destructor rolls back while a transaction is open, before it disconnects, so all
// three rows come back.
TEST_F(OdbcSqliteTest, DisconnectRollsBackAnOpenTransaction) {
  conn_.StartTransaction();
  conn_.backend().Exec("DELETE FROM T");
  conn_.Disconnect();
  Open(conn_);
  EXPECT_EQ(3, Count(conn_));
}

// ------------------------------------------------- drivers and servers

TEST(OdbcConnectTest, UnregisteredDriverMeansNoClient) {
  // unixODBC fails for an unknown driver with IM002 or "Can't open lib". OpenMssql then adds the
  // name taken by OdbcDriverName to the no-client message.
  ScopedConnectString scoped("DRIVER={NoSuchDriver};SERVER=127.0.0.1");
  Connection conn;
  conn.Protocol = "mssql";
  std::string message = DbErrorOf([&] { conn.Connect(); });
  // This is the bare NoClientError message, thrown when LoadApi finds no driver manager.
  if (message == "no client for protocol mssql on this system") {
    GTEST_SKIP() << "*** ODBC TESTS NOT RUN: libodbc is not installed"
                    " (scripts/install-deps.sh installs unixodbc) ***";
  }
  EXPECT_EQ("no client for protocol mssql on this system (ODBC driver NoSuchDriver not installed)",
            message);
  EXPECT_FALSE(conn.Connected());
}

TEST(OdbcConnectTest, UnreachableServerIsAnErrorWithTheDriverText) {
  // Nothing listens on port 1: FreeTDS loads and reports the failure.
  unsetenv("HORALOG_ODBC_CONNECT");
  Connection conn;
  conn.Protocol = "mssql";
  conn.HostName = "127.0.0.1";
  conn.Port = 1;
  conn.Database = "x";
  conn.User = "u";
  conn.Password = "p";
  std::string message = DbErrorOf([&] { conn.Connect(); });
  if (message == "no client for protocol mssql on this system") {
    GTEST_SKIP() << "*** ODBC TESTS NOT RUN: libodbc is not installed"
                    " (scripts/install-deps.sh installs unixodbc) ***";
  }
  EXPECT_NE(std::string::npos, message.find("Unable to connect")) << message;
  // The absence of "no client" shows that the FreeTDS driver loaded and the failure came from the
  // connection attempt itself.
  EXPECT_EQ(std::string::npos, message.find("no client")) << message;
  EXPECT_FALSE(conn.Connected());
}

}  // namespace
}  // namespace db
