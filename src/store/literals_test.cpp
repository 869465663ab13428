/*
 * Tests the helpers that turn values into SQL text: string quoting, date and number literals,
 * protocol classification, flag reading, and SqlDialect's name quoting and date ranges. Each case
 * table is looped over, with the input streamed into the failure message so a failing row names
 * itself. Tests that change the process-wide regional settings save them first and restore them at
 * the end.
 */
#include "store/literals.h"

#include <string>

#include "gtest/gtest.h"
#include "platform/db/connection.h"
#include "platform/sys/regional.h"
#include "store/dialect.h"

namespace {

using sys::EncodeDate;
using sys::EncodeTime;

TEST(Literals, SqlQuote) {
  static const struct {
    const char* text;
    const char* literal;
  } cases[] = {
      {"O'Brien", "'O''Brien'"},
      {"", "''"},
      {"'", "''''"},
      {"''", "''''''"},
      {"a\\b%c_d", "'a\\b%c_d'"},  // nothing but quotes is escaped
      {"line\r\nbreak", "'line\r\nbreak'"},
      {"\"double\"", "'\"double\"'"},
  };
  // Only the single quote is doubled, so "O'Brien" becomes 'O''Brien'. Backslashes, percent signs,
  // underscores, line breaks and double quotes pass through unchanged.
  for (const auto& c : cases) EXPECT_EQ(SqlQuote(c.text), c.literal) << c.text;
}

TEST(Literals, Dates) {
  sys::Regional saved = sys::GetRegional();
  // A non-ISO regional date format shows that the literals ignore it.
  sys::GetRegional().short_date_format = "dd.MM.yyyy";  // must not matter
  const sys::TDateTime date = EncodeDate(2024, 3, 5);
  const sys::TDateTime stamp = date + EncodeTime(14, 7, 9);
  EXPECT_EQ(SqlDate(date), "'2024-03-05'");
  EXPECT_EQ(SqlDate(stamp), "'2024-03-05'");  // time dropped
  EXPECT_EQ(SqlDateTime(stamp), "'2024-03-05 14:07:09'");
  EXPECT_EQ(SqlDateTime(date), "'2024-03-05 00:00:00'");
  EXPECT_EQ(OracleDate(date), "to_date('2024-03-05','YYYY-MM-DD HH24:MI:SS')");
  EXPECT_EQ(OracleDate(stamp), "to_date('2024-03-05','YYYY-MM-DD HH24:MI:SS')");
  EXPECT_EQ(OracleDate(stamp, true), "to_date('2024-03-05 14:07:09','YYYY-MM-DD HH24:MI:SS')");
  // EXPECT_EQ does not abort the test, so this restore runs even when a check above fails.
  sys::GetRegional() = saved;
}

TEST(Literals, DialectClasses) {
  static const struct {
    const char* protocol;
    // Matching is case-sensitive from the first character: "oracle-9i" counts as Oracle, while
    // "Oracle", " oracle" and "mssql2000" match nothing.
    bool oracle, mssql;
  } cases[] = {
      {"oracle", true, false},  {"oracle-9i", true, false},  {"Oracle", false, false},
      {"ORACLE", false, false}, {"oracl", false, false},     {" oracle", false, false},
      {"mssql", false, true},   {"mssql2000", false, false}, {"MSSQL", false, false},
      {"mysql", false, false},  {"sqlite", false, false},    {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsOracleProtocol(c.protocol), c.oracle) << c.protocol;
    EXPECT_EQ(IsMsSqlProtocol(c.protocol), c.mssql) << c.protocol;
  }
}

TEST(Literals, ReadFlag) {
  static const struct {
    const char* protocol;
    db::ValueKind kind;
    const char* text;
    // On MySQL and Oracle only an integer equal to 1 is set. On "mssql" any non-zero integer or
    // the text "true" is set, while "mssql2000" follows the integer-1 rule.
    bool set;
  } cases[] = {
      {"mysql", db::ValueKind::kInteger, "1", true},
      {"mysql", db::ValueKind::kInteger, "0", false},
      {"mysql", db::ValueKind::kInteger, "2", false},  // integer equal to 1 only
      {"mysql", db::ValueKind::kInteger, "-1", false},
      {"mysql", db::ValueKind::kNull, "", false},
      {"oracle", db::ValueKind::kInteger, "1", true},
      {"mssql2000", db::ValueKind::kInteger, "2", false},
      {"mssql", db::ValueKind::kInteger, "2", true},  // boolean: any non-zero
      {"mssql", db::ValueKind::kInteger, "1", true},
      {"mssql", db::ValueKind::kInteger, "0", false},
      {"mssql", db::ValueKind::kText, "true", true},
  };
  const std::string name = "Active";
  for (const auto& c : cases) {
    const db::Value value{c.kind, c.text};
    EXPECT_EQ(ReadFlag(db::Field(&name, &value), c.protocol), c.set) << c.protocol << " " << c.text;
  }
}

TEST(Literals, SqlNumberUsesAPoint) {
  sys::Regional saved = sys::GetRegional();
  // With a comma as the decimal separator the literals still use a point, and 1/3 shows the output
  // is cut to 15 significant digits.
  sys::GetRegional().decimal_separator = ',';
  static const struct {
    double value;
    const char* literal;
  } cases[] = {{8, "8"},       {10, "10"},     {7.5, "7.5"},
               {0.25, "0.25"}, {-1.5, "-1.5"}, {1.0 / 3, "0.333333333333333"},
               {0, "0"}};
  for (const auto& c : cases) EXPECT_EQ(SqlNumber(c.value), c.literal) << c.literal;
  sys::GetRegional() = saved;
}

TEST(Dialect, ReservedNamesAndDatesAsTheServerWantsThem) {
  // 2024-03-04 is a Monday, so DateRange(monday, monday + 6) covers the inclusive week through
  // Sunday 2024-03-10.
  const sys::TDateTime monday = sys::EncodeDate(2024, 3, 4);
  static const struct {
    const char* protocol;
    const char* audit;
    const char* week;
  } cases[] = {
      {"sqlite", "Audit", " AND Date BETWEEN '2024-03-04' AND '2024-03-10'"},
      {"postgresql", "Audit", " AND Date BETWEEN '2024-03-04' AND '2024-03-10'"},
      {"oracle-9i", "\"Audit\"",
       " AND \"Date\" BETWEEN to_date('2024-03-04','YYYY-MM-DD HH24:MI:SS') AND "
       "to_date('2024-03-10','YYYY-MM-DD HH24:MI:SS')"},
  };
  for (const auto& c : cases) {
    const SqlDialect d{c.protocol};
    // Of these protocols only Oracle double-quotes Audit and Date and writes its bounds with
    // to_date.
    EXPECT_EQ(d.Name("Audit"), c.audit) << c.protocol;
    EXPECT_EQ(d.DateRange(monday, monday + 6), c.week) << c.protocol;
  }
}

}  // namespace
