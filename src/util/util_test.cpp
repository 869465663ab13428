/*
 * Checks the text, number, date and day-name helpers of util.h with table-driven tests: most tests
 * hold a static array of cases, loop over it and stream the inputs into the failure message, so a
 * broken case names itself. RegionalScope changes the process-wide decimal separator and short
 * date format for one test and puts the saved settings back when it goes out of scope, so the
 * number and date cases leave no settings behind for later tests. Error cases check for
 * sys::ConvertError, and two tests also pin the exact message text.
 */
#include "util/util.h"

#include <string>

#include "gtest/gtest.h"
#include "platform/sys/errors.h"
#include "platform/sys/regional.h"

namespace {

using sys::EncodeDate;
using sys::EncodeTime;

// Sets the regional settings for one test and restores them afterwards.
class RegionalScope {
 public:
  // Copies the whole Regional before changing two of its members, so the destructor can restore
  // every member, including ones this scope never touched.
  RegionalScope(char decimal_separator, const std::string& short_date_format)
      : saved_(sys::GetRegional()) {
    sys::GetRegional().decimal_separator = decimal_separator;
    sys::GetRegional().short_date_format = short_date_format;
  }
  // Runs at scope exit whether the test finished or an ASSERT returned early, so no later test
  // sees the changed separator or date format.
  ~RegionalScope() { sys::GetRegional() = saved_; }

 private:
  sys::Regional saved_;
};

// ---------------------------------------------------------------- text fields

TEST(Fields, GetField) {
  // n is a zero-based field index; an index past the last field or below zero gives "" instead of
  // failing.
  static const struct {
    const char* text;
    char separator;
    int n;
    const char* field;
  } cases[] = {
      {"a;\"b;c\";d", ';', 0, "a"},
      {"a;\"b;c\";d", ';', 1, "b;c"},
      {"a;\"b;c\";d", ';', 2, "d"},
      {"a;\"b;c\";d", ';', 3, ""},
      {"a;\"b;c\";d", ';', -1, ""},
      // Doubled quotes are one literal quote; the enclosing pair goes.
      {"\"say \"\"hi\"\"\"", ';', 0, "say \"hi\""},
      {"x;\"a\"\"b\";y", ';', 1, "a\"b"},
      {"x;\"a\"\"b\";y", ';', 2, "y"},
      // Quotes are stripped before trimming: blanks outside keep them.
      {" \"a;b\" ;x", ';', 0, "\"a;b\""},
      {" \"a;b\" ;x", ';', 1, "x"},
      {"\"\"", ';', 0, ""},
      {"\"open;x", ';', 0, "\"open;x"},  // an unclosed quote runs to the end
      {"", ';', 0, ""},
      {"a;", ';', 1, ""},
      {" a , b ", ',', 1, "b"},
      {"\t a \r\n", ',', 0, "a"},
      // Blank-separated words, as the key-field lookup splits table items.
      {"EMPLOYEETIME ET", ' ', 1, "ET"},
      {"EMPLOYEETIME  ET", ' ', 1, ""},
      {"EMPLOYEETIME  ET", ' ', 2, "ET"},
      {"EMPLOYEETIME\tET", ' ', 0, "EMPLOYEETIME\tET"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetField(c.text, c.separator, c.n), c.field)
        << "[" << c.text << "] '" << c.separator << "' " << c.n;
  }
}

// The cases show that empty text has no fields while ";" has two, and that an unclosed quote
// swallows the separators after it ("\"a;b\";\"c" counts 2).
TEST(Fields, CountFields) {
  static const struct {
    const char* text;
    char separator;
    int count;
  } cases[] = {
      {"", ';', 0},          {"a", ';', 1},           {"a;b", ';', 2},  {";", ';', 2},
      {"a;\"b;c\"", ';', 2}, {"\"a;b\";\"c", ';', 2}, {"a,b,", ',', 3}, {"a;;b", ';', 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CountFields(c.text, c.separator), c.count) << "[" << c.text << "]";
  }
}

// SetField counts plain separators and ignores quotes, so in "\"a;b\";c" field 1 is the b after
// the quoted separator. When n is beyond the last separator, the value is appended to the end with
// no separator added.
TEST(Fields, SetField) {
  static const struct {
    const char* text;
    int n;
    const char* result;
  } cases[] = {
      {"a;b;c", 0, "X;b;c"},
      {"a;b;c", 1, "a;X;c"},
      {"a;b;c", 2, "a;b;X"},
      // Fewer than n separators: appended without a separator.
      {"a;b;c", 3, "a;b;cX"},
      {"a;b;c", 5, "a;b;cX"},
      {"", 0, "X"},
      {"", 1, "X"},
      {";", 1, ";X"},
      // Quotes are not looked at.
      {"\"a;b\";c", 1, "\"a;X;c"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SetField(c.text, "X", ';', c.n), c.result) << "[" << c.text << "] " << c.n;
  }
}

// The separator is written only when both sides are non-empty.
TEST(Text, JoinLeftRight) {
  EXPECT_EQ(JoinNonEmpty("a", " OR ", "b"), "a OR b");
  EXPECT_EQ(JoinNonEmpty("", " OR ", "b"), "b");
  EXPECT_EQ(JoinNonEmpty("a", " OR ", ""), "a");
  EXPECT_EQ(JoinNonEmpty("", " OR ", ""), "");

  // A count at or past the length gives the whole text; zero or a negative count gives "".
  static const struct {
    const char* text;
    int n;
    const char *left, *right;
  } cases[] = {
      {"abc", 2, "ab", "bc"}, {"abc", 3, "abc", "abc"}, {"abc", 5, "abc", "abc"},
      {"abc", 0, "", ""},     {"abc", -1, "", ""},      {"", 2, "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LeftText(c.text, c.n), c.left) << c.text << " " << c.n;
    EXPECT_EQ(RightText(c.text, c.n), c.right) << c.text << " " << c.n;
  }
  EXPECT_EQ(PassThrough("any 'text'"), "any 'text'");
}

// Only ASCII letters change case and only codes up to 32 are trimmed, so bytes such as 0xA0, 0xE4
// and 0xC4 pass through unchanged.
TEST(Text, TrimAndCase) {
  EXPECT_EQ(Trim(" \t a b \r\n"), "a b");
  EXPECT_EQ(Trim("\x01x\x1f"), "x");
  EXPECT_EQ(Trim("\xA0x\xA0"), "\xA0x\xA0");  // only codes up to 32 are blanks
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(UpperCase("aBc-z\xE4"), "ABC-Z\xE4");
  EXPECT_EQ(LowerCase("AbC-Z\xC4"), "abc-z\xC4");
}

// ---------------------------------------------------------------- numbers

TEST(Numbers, ExtractInt) {
  // Reading starts at the first digit and stops at the next non-digit ("7.9" gives 7, "a1b2" gives
  // 1, "5-3" gives 5); text without digits gives 0. The sign cases "- 5", "--5" and "- -4" are
  // pinned as they stand.
  static const struct {
    const char* text;
    int value;
  } cases[] = {
      {"12abc", 12},
      {"abc", 0},
      {"- 5", 5},
      {"--5", 0},
      {"x-3y", -3},
      {"", 0},
      {"-", 0},
      {"- ", 0},
      {"7.9", 7},
      {"  42  ", 42},
      {"a1b2", 1},
      {"-0", 0},
      {"5-3", 5},
      {"- -4", -4},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
  };
  for (const auto& c : cases) EXPECT_EQ(ExtractInt(c.text), c.value) << "[" << c.text << "]";
  // Values one beyond either end of the 32-bit range, and far longer digit runs, throw instead of
  // wrapping around.
  for (const char* text : {"2147483648", "-2147483649", "x99999999999999999999"}) {
    EXPECT_THROW(ExtractInt(text), sys::ConvertError) << text;
  }
}

// The decimal separator comes from each case, so "7.5h" gives 7.5 with '.' but 7 with ','. An
// exponent is not read: "1e5" gives 1.
TEST(Numbers, ExtractFloat) {
  static const struct {
    char separator;
    const char* text;
    double value;
  } cases[] = {
      {'.', "7.5h", 7.5}, {'.', "1.2.3", 1.2}, {'.', "1,5", 1},
      {'.', "abc", 0},    {'.', "", 0},        {'.', " -2.5 ", -2.5},
      {'.', ".5", 0.5},   {'.', "5.", 5},      {'.', "x-3.25y", -3.25},
      {'.', "8", 8},      {'.', "1e5", 1},     {'.', "3--", 3},
      {',', "1,5", 1.5},  {',', "7.5h", 7},
  };
  for (const auto& c : cases) {
    RegionalScope scope(c.separator, "yyyy-MM-dd");
    EXPECT_DOUBLE_EQ(ExtractFloat(c.text), c.value) << "[" << c.text << "] " << c.separator;
  }
  // A lone minus or separator is taken but is no number.
  for (const char* text : {"-", ".", "-.", "x - y", "h.h"}) {
    // Each text opens its own scope so the separator is '.' for every throwing case.
    RegionalScope scope('.', "yyyy-MM-dd");
    EXPECT_THROW(ExtractFloat(text), sys::ConvertError) << "[" << text << "]";
  }
}

// Unlike ExtractFloat, the whole trimmed text must be a number: "7.5h" and "1.2.3" give 0 rather
// than a leading part, and nothing throws.
TEST(Numbers, SafeStrToFloat) {
  RegionalScope scope('.', "yyyy-MM-dd");
  static const struct {
    const char* text;
    double value;
  } cases[] = {{"7.5", 7.5}, {" 2 ", 2},   {"-0.25", -0.25}, {"x", 0},
               {"", 0},      {"1.2.3", 0}, {"7.5h", 0},      {"1,5", 0}};
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(SafeStrToFloat(c.text), c.value) << "[" << c.text << "]";
  }
}

// Stricter than ExtractInt: trailing text, inner blanks, a lone sign, a hex prefix and 2147483648
// all throw, while a plus sign and leading zeros are accepted.
TEST(Numbers, StrToInt) {
  static const struct {
    const char* text;
    int value;
  } cases[] = {{"42", 42}, {" 42 ", 42}, {"-7", -7},
               {"+7", 7},  {"007", 7},   {"-2147483648", -2147483647 - 1}};
  for (const auto& c : cases) EXPECT_EQ(StrToInt(c.text), c.value) << "[" << c.text << "]";
  for (const char* text : {"", " ", "abc", "4 2", "1.5", "12abc", "-", "+", "2147483648", "0x10"}) {
    EXPECT_THROW(StrToInt(text), sys::ConvertError) << "[" << text << "]";
  }
  // FAIL stops the test if no exception comes; the catch checks the message wording.
  try {
    StrToInt("abc");
    FAIL() << "no error";
  } catch (const sys::ConvertError& e) {
    EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
  }
}

// ---------------------------------------------------------------- dates

TEST(Dates, FixedFormsIgnoreRegionalSettings) {
  // A comma separator and a day-first date format make any reliance on regional settings show up
  // as a wrong string.
  RegionalScope scope(',', "dd.MM.yyyy");
  const TDateTime t = EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9);
  EXPECT_EQ(FormatIsoDate(t), "2024-03-05");
  EXPECT_EQ(FormatIsoDateTime(t), "2024-03-05 14:07:09");
  EXPECT_EQ(FormatIsoDateTime(EncodeDate(2024, 3, 5)), "2024-03-05 00:00:00");
  EXPECT_EQ(FormatIsoDate(EncodeDate(1900, 1, 1)), "1900-01-01");
  // The direct form agrees with the general one, also just before midnight
  // and at the ends of the years it writes itself.
  for (TDateTime day : {EncodeDate(1, 1, 1), EncodeDate(1899, 12, 20), EncodeDate(2023, 12, 1),
                        EncodeDate(9999, 12, 25)}) {
    // Runs up to 800 days from each start but stops at 9999-12-31, so the loop never goes past
    // that day.
    for (int i = 0; i < 800 && day + i <= EncodeDate(9999, 12, 31); ++i) {
      // 0.99999999 is just before midnight, where a rounding slip would print the next day.
      for (double part : {0.0, 0.5, 0.99999999}) {
        const TDateTime t = day + i + part;
        ASSERT_EQ(FormatIsoDate(t), sys::FormatDateTime("yyyy-MM-dd", t)) << t;
      }
    }
  }
  EXPECT_EQ(ParseIsoDate("2024-03-05"), EncodeDate(2024, 3, 5));
}

// One- or two-digit month and day with a four-digit year are accepted, and surrounding blanks are
// trimmed; impossible dates such as 2023-02-29, a three-digit month, a time part, other separators
// and year 0000 throw.
TEST(Dates, ParseIsoDate) {
  static const struct {
    const char* text;
    int y, m, d;
  } cases[] = {
      {"1900-1-1", 1900, 1, 1},    {"2024-03-05", 2024, 3, 5},     {"2024-3-05", 2024, 3, 5},
      {"2024-02-29", 2024, 2, 29}, {" 2024-12-31 ", 2024, 12, 31},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseIsoDate(c.text), EncodeDate(c.y, c.m, c.d)) << c.text;
  }
  for (const char* text :
       {"", "x", "2024-02-30", "2023-02-29", "2024-13-01", "2024-00-10", "2024/03/05", "05.03.2024",
        "24-03-05", "2024-03-05 10:00", "2024-003-05", "2024-03", "2024--03-05", "-2024-03-05",
        "20240305", "2024-03-05x", "0000-01-01"}) {
    EXPECT_THROW(ParseIsoDate(text), sys::ConvertError) << "[" << text << "]";
  }
  try {
    ParseIsoDate("x");
    FAIL() << "no error";
  } catch (const sys::ConvertError& e) {
    EXPECT_STREQ(e.what(), "'x' is not a valid date");
  }
}

// The 0.75 day (18:00) shows the month helpers ignore the time of day; 2100 is not a leap year,
// 2000 is.
TEST(Dates, MonthParts) {
  static const struct {
    int y, m, d, days_in_month;
  } cases[] = {{2024, 2, 10, 29}, {2023, 2, 10, 28},  {2100, 2, 1, 28}, {2000, 2, 1, 29},
               {2024, 4, 30, 30}, {2024, 12, 31, 31}, {2024, 1, 1, 31}};
  for (const auto& c : cases) {
    const TDateTime t = EncodeDate(c.y, c.m, c.d) + 0.75;
    EXPECT_EQ(DaysInMonthOf(t), c.days_in_month) << c.y << "-" << c.m;
    EXPECT_EQ(FirstOfMonth(t), EncodeDate(c.y, c.m, 1)) << c.y << "-" << c.m;
    EXPECT_EQ(MonthOf(t), c.m);
    EXPECT_EQ(YearOf(t), c.y);
    EXPECT_EQ(LastDayOfMonth(c.y, c.m), EncodeDate(c.y, c.m, c.days_in_month)) << c.y << "-" << c.m;
  }
  EXPECT_EQ(LastDayOfMonth(2023, 12), EncodeDate(2023, 12, 31));
  // Month 13 throws rather than rolling into the next year.
  EXPECT_THROW(LastDayOfMonth(2024, 13), sys::ConvertError);
}

// The result is the latest day on or before date that falls on weekday, with the time of day kept.
// Example: Sunday 2024-03-10 with weekday 2 (Monday) goes back six days to 2024-03-04.
TEST(Dates, WeekStartOn) {
  static const struct {
    int weekday;
    TDateTime date, start;
  } cases[] = {
      {2, EncodeDate(2024, 3, 10), EncodeDate(2024, 3, 4)},  // Sunday -> Monday before
      {2, EncodeDate(2024, 3, 4), EncodeDate(2024, 3, 4)},   // Monday stays
      {1, EncodeDate(2024, 3, 9), EncodeDate(2024, 3, 3)},   // Saturday -> Sunday before
      {1, EncodeDate(2024, 3, 3), EncodeDate(2024, 3, 3)},
      {7, EncodeDate(2024, 3, 8), EncodeDate(2024, 3, 2)},              // Friday -> Saturday before
      {4, EncodeDate(2024, 3, 1), EncodeDate(2024, 2, 28)},             // across a month end
      {2, EncodeDate(2024, 3, 6) + 0.5, EncodeDate(2024, 3, 4) + 0.5},  // time carried
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WeekStartOn(c.weekday, c.date), c.start)
        << FormatIsoDateTime(c.date) << " weekday " << c.weekday;
  }
}

// ---------------------------------------------------------------- day names

TEST(DayNames, DayName) {
  // length cuts the name to that many letters; a length longer than the name gives the whole name,
  // and length 0 gives "".
  static const struct {
    int n, length;
    const char* name;
  } cases[] = {{1, 3, "Sun"}, {7, 2, "Sa"}, {4, 10, "Wednesday"}, {8, 3, "Sun"}, {15, 3, "Sun"},
               {14, 3, ""},   {0, 3, ""},   {-1, 3, ""},          {4, 0, ""},    {13, 6, "Friday"}};
  for (const auto& c : cases) {
    EXPECT_EQ(DayName(c.n, c.length), c.name) << c.n << " " << c.length;
  }
}

TEST(DayNames, LongAndShort) {
  static const char* const kLong[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};
  static const char* const kShort[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  for (int n = 1; n <= 7; ++n) {
    EXPECT_EQ(LongDayName(n), kLong[n - 1]) << n;
    EXPECT_EQ(ShortDayName(n), kShort[n - 1]) << n;
  }
  for (int n : {0, 8, -1}) {
    EXPECT_EQ(LongDayName(n), "") << n;
    EXPECT_EQ(ShortDayName(n), "") << n;
  }
}

// Matching is case-sensitive ("wednesday" gives 0), and the three-letter form is found as well
// ("Thu" gives 5); text with no day name gives 0.
TEST(DayNames, DayNumber) {
  static const struct {
    const char* text;
    int n;
  } cases[] = {{"Monday", 2}, {"Saturday", 7},    {"Wednesday", 4}, {"wednesday", 0},
               {"", 0},       {"Sun and Mon", 2}, {"SatSun", 7},    {"Thu", 5}};
  for (const auto& c : cases) EXPECT_EQ(DayNumber(c.text), c.n) << "[" << c.text << "]";
}

}  // namespace
