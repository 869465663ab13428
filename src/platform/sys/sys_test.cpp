/*
 * Tests of the platform layer: trimming and HTML escaping, day-number dates and their texts,
 * regional number texts, INI files, the file helpers, the heap prefault and the account name. The
 * TempDir fixture gives each test its own directory under /tmp and removes it afterwards. Tests
 * that change the process-wide Regional hold a RegionalGuard, so later tests see the settings as
 * they were. The concurrent append test and the page-fault count both fork children: each child
 * has its own heap, and file writes from several processes meet in one file.
 */
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/sys/datetime.h"
#include "platform/sys/errors.h"
#include "platform/sys/files.h"
#include "platform/sys/ini_file.h"
#include "platform/sys/memory.h"
#include "platform/sys/os_user.h"
#include "platform/sys/regional.h"
#include "platform/sys/text.h"

namespace fs = std::filesystem;

namespace sys {
namespace {

// A fresh directory per test, removed afterwards.
class TempDir : public ::testing::Test {
 protected:
  // mkdtemp fills in the X's of tmpl in place. A failed ASSERT in SetUp stops the test before its
  // body runs.
  void SetUp() override {
    char tmpl[] = "/tmp/sys_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  // remove_all also takes whatever files and subdirectories the test left behind.
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // Writes the bytes exactly as given into the same inode, creating or truncating it. This lets
  // tests change a file in place, unlike ReplaceFile, which installs a new inode.
  void Write(const std::string& name, const std::string& content) const {
    FILE* f = fopen(Path(name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(content.data(), 1, content.size(), f);
    fclose(f);
  }
  // Plain file names only; used to show that no temporary file was left and that a missing file
  // was not created.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
    return names;
  }
  std::string dir_;
};

// Restores the process-wide regional settings after a test changes them.
class RegionalGuard {
 public:
  // Copies the whole struct on construction and assigns it back in the destructor. The destructor
  // also runs when an ASSERT leaves the test early.
  RegionalGuard() : saved_(GetRegional()) {}
  ~RegionalGuard() { GetRegional() = saved_; }

 private:
  Regional saved_;
};

// ---------------------------------------------------------------- dates

// Each format names its blanks: the rule must not leak from one to another.
TEST(Text, TrimRules) {
  // With blanks set to nullptr, Trim is used, which drops every code up to 32. So "\r\n a\x01 "
  // becomes "a", while TrimChars with " \t" leaves CR, LF and \x01 in place.
  const struct {
    const char* text;
    const char* blanks;  // nullptr: codes up to 32
    const char* want;
  } cases[] = {
      {"  a b  ", " ", "a b"},
      {"\ta\t", " ", "\ta\t"},
      {" \ta\t ", " \t", "a"},
      {"\r\na\x01", " \t", "\r\na\x01"},
      {"\r\n a\x01 ", nullptr, "a"},
      {"   ", " ", ""},
      {"", nullptr, ""},
      {" \xC3\xA9 ", nullptr, "\xC3\xA9"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.blanks ? sys::TrimChars(c.text, c.blanks) : sys::Trim(c.text), c.want) << c.text;
}

// Only the five characters <, >, &, " and ' are replaced; CR LF and UTF-8 bytes such as \xC3\xA9
// pass through unchanged.
TEST(Text, HtmlEscapeKeepsOtherBytes) {
  EXPECT_EQ(sys::HtmlEscape("<a href=\"x\">O'Neil & co</a>\r\n\xC3\xA9"),
            "&lt;a href=&quot;x&quot;&gt;O&#39;Neil &amp; co&lt;/a&gt;\r\n\xC3\xA9");
  std::string out = "x";
  sys::AppendHtmlEscaped("<", out);
  EXPECT_EQ(out, "x&lt;");
  // Plain runs before, between and after the characters replaced.
  static const struct {
    const char* text;
    const char* want;
  } cases[] = {{"", ""},           {"plain", "plain"},  {"a&", "a&amp;"},
               {"&&", "&amp;&amp;"}, {"1<2>3", "1&lt;2&gt;3"}, {"\"'", "&quot;&#39;"}};
  for (const auto& c : cases) {
    std::string appended = "[";
    sys::AppendHtmlEscaped(c.text, appended);
    EXPECT_EQ(appended, std::string("[") + c.want) << c.text;
  }
}

// Day 0 is 1899-12-30, so 1900-01-01 is day 2. Adding January's 31 days and February's 28 gives 2
// + 31 + 28 = 61 for 1900-03-01, with 1900 treated as a common year. Decoding day + 0.75 shows
// that the time of day never moves the date.
TEST(DateTime, EncodeDecodeRoundTrip) {
  static const struct {
    int y, m, d;
    double day;
  } cases[] = {
      {1899, 12, 30, 0},  {1899, 12, 31, 1},       {1900, 1, 1, 2},     {1899, 12, 29, -1},
      {1900, 3, 1, 61},   {2000, 2, 29, 36585},    {2024, 3, 5, 45356}, {2024, 12, 31, 45657},
      {1, 1, 1, -693593}, {9999, 12, 31, 2958465},
  };
  for (const auto& c : cases) {
    const std::string label =
        std::to_string(c.y) + "-" + std::to_string(c.m) + "-" + std::to_string(c.d);
    EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.day) << label;
    int y, m, d;
    DecodeDate(c.day + 0.75, y, m, d);
    // Packs each date into one number, such as 20240305, so a mismatch prints both dates readably.
    EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d) << label;
  }
}

// Years run from 1 to 9999, months from 1 to 12, and days up to DaysInMonth. 29 February is valid
// only in a leap year.
TEST(DateTime, EncodeRejectsImpossibleDates) {
  static const struct {
    int y, m, d;
  } rejects[] = {{2023, 2, 29}, {2024, 2, 30}, {2024, 4, 31}, {2024, 13, 1},
                 {2024, 0, 1},  {2024, 1, 0},  {0, 1, 1},     {10000, 1, 1}};
  for (const auto& c : rejects) {
    EXPECT_THROW(EncodeDate(c.y, c.m, c.d), ConvertError) << c.y << "-" << c.m << "-" << c.d;
  }
  EXPECT_THROW(EncodeTime(24, 0, 0), ConvertError);
  EXPECT_THROW(EncodeTime(0, 60, 0), ConvertError);
  EXPECT_THROW(EncodeTime(0, 0, -1), ConvertError);
}

// 45356.99999999999 times 86400 rounds to 86400 seconds, so decoding and DateOf give 2024-03-06
// 00:00:00. -0.25 is day -1 plus 0.75, that is 1899-12-29 at 18:00.
TEST(DateTime, TimeOfDay) {
  static const struct {
    double t;
    int y, m, d, h, n, s;
  } cases[] = {
      {45356.5, 2024, 3, 5, 12, 0, 0},
      {45356 + (14 * 3600 + 7 * 60 + 9) / 86400.0, 2024, 3, 5, 14, 7, 9},
      {45356 + 86399 / 86400.0, 2024, 3, 5, 23, 59, 59},
      // A hair below midnight is midnight of the next day for every decoder.
      {45356.99999999999, 2024, 3, 6, 0, 0, 0},
      // Negative day numbers: the fraction still counts forward from midnight.
      {-0.25, 1899, 12, 29, 18, 0, 0},
  };
  for (const auto& c : cases) {
    int y, m, d, h, n, s;
    DecodeDate(c.t, y, m, d);
    DecodeTime(c.t, h, n, s);
    EXPECT_EQ(std::vector<int>({y, m, d, h, n, s}),
              std::vector<int>({c.y, c.m, c.d, c.h, c.n, c.s}))
        << c.t;
    EXPECT_EQ(DateOf(c.t), EncodeDate(c.y, c.m, c.d)) << c.t;
  }
  int y, m, d;
  // NaN is not a date at all: decoding it throws ConvertError rather than producing a date.
  EXPECT_THROW(DecodeDate(NAN, y, m, d), ConvertError);
}

// 1899-12-30, day 0, is a Saturday (7). The added 0.9 of a day checks that the time of day does
// not change the weekday.
TEST(DateTime, DayOfWeek) {
  static const struct {
    int y, m, d, weekday;
  } cases[] = {{2024, 3, 3, 1},   {2024, 3, 4, 2},   {2024, 3, 9, 7},
               {1899, 12, 30, 7}, {1899, 12, 29, 6}, {1900, 1, 1, 2}};
  for (const auto& c : cases) {
    EXPECT_EQ(DayOfWeek(EncodeDate(c.y, c.m, c.d) + 0.9), c.weekday)
        << c.y << "-" << c.m << "-" << c.d;
  }
}

// These bounds also hold when HORALOG_FAKE_TIME pins the clock. The limit of today + 2 leaves room
// for midnight passing between the two reads.
TEST(DateTime, TodayIsTheDateOfNow) {
  const TDateTime today = Today();
  EXPECT_EQ(today, std::floor(today));
  EXPECT_GT(today, EncodeDate(2000, 1, 1));
  const TDateTime now = Now();
  // Now may have passed midnight since Today was read.
  EXPECT_LE(today, now);
  EXPECT_LT(now, today + 2);
}

// m means months except right after an hour, so "hh:mm" gives "14:07". Years below 1000 are padded
// to four digits, as in "0987-01-02".
TEST(DateTime, FormatDateTime) {
  const TDateTime t = EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9);
  static const struct {
    const char* format;
    const char* expected;
  } cases[] = {
      {"yyyy-MM-dd", "2024-03-05"}, {"yyyy-MM-dd hh:nn:ss", "2024-03-05 14:07:09"},
      {"dd.MM.yyyy", "05.03.2024"}, {"d/m/yy", "5/3/24"},
      {"yyyy-mm-dd", "2024-03-05"}, {"h:n:s", "14:7:9"},
      {"hh:mm", "14:07"},  // m right after an hour means minutes
      {"ddd dddd", "Tue Tuesday"},  {"", ""},
      {"at yyyy", "at 2024"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.format, t), c.expected) << c.format;
  EXPECT_EQ(FormatDateTime("yyyy-MM-dd", EncodeDate(987, 1, 2)), "0987-01-02");
}

// Each part may have fewer digits than its format letters ("6.3.2024"), and blanks around the text
// are allowed. Separators must match the format. "yyyyMMdd" has no separators and reads fixed
// widths. Two-digit years map 24 to 2024 and 99 to 1999.
TEST(DateTime, ParseDateFormat) {
  static const struct {
    const char* text;
    const char* format;
    int y, m, d;
  } cases[] = {
      {"06.03.2024", "dd.MM.yyyy", 2024, 3, 6},  {"6.3.2024", "dd.MM.yyyy", 2024, 3, 6},
      {"2024-03-05", "yyyy-MM-dd", 2024, 3, 5},  {" 2024-3-5 ", "yyyy-MM-dd", 2024, 3, 5},
      {"2024-3-5", "yyyy-mm-dd", 2024, 3, 5},    {"20240305", "yyyyMMdd", 2024, 3, 5},
      {"05/03/24", "dd/MM/yy", 2024, 3, 5},      {"05/03/99", "dd/MM/yy", 1999, 3, 5},
      {"29.02.2024", "dd.MM.yyyy", 2024, 2, 29},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseDateFormat(c.text, c.format), EncodeDate(c.y, c.m, c.d))
        << c.text << " as " << c.format;
  }
  static const struct {
    const char* text;
    const char* format;
  } rejects[] = {
      {"", "dd.MM.yyyy"},
      {"2024-03-05", "dd.MM.yyyy"},
      {"06-03-2024", "dd.MM.yyyy"},
      {"06.03", "dd.MM.yyyy"},
      {"06.03.2024x", "dd.MM.yyyy"},
      {"31.02.2024", "dd.MM.yyyy"},
      {"29.02.2023", "dd.MM.yyyy"},
      {"06.13.2024", "dd.MM.yyyy"},
      {"a.b.c", "dd.MM.yyyy"},
      {"2024-03-05 10:00", "yyyy-MM-dd"},
  };
  // Wrong or missing separators, a missing part, trailing text and impossible dates such as 31.02
  // or 29.02.2023 all throw.
  for (const auto& c : rejects) {
    EXPECT_THROW(ParseDateFormat(c.text, c.format), ConvertError) << c.text << " as " << c.format;
  }
}

// ---------------------------------------------------------------- numbers

TEST(Regional, FloatToStr) {
  // The loop below switches decimal_separator between '.' and ','.
  RegionalGuard guard;
  static const struct {
    double value;
    const char* point;
    const char* comma;
  } cases[] = {
      {8, "8", "8"},
      {7.5, "7.5", "7,5"},
      {10, "10", "10"},
      {0.25, "0.25", "0,25"},
      {-2.5, "-2.5", "-2,5"},
      {1.0 / 3, "0.333333333333333", "0,333333333333333"},
      {0.1 + 0.2, "0.3", "0,3"},
      {123456789012345.0, "123456789012345", "123456789012345"},
      {0.0001, "0.0001", "0,0001"},
      {1e-20, "1E-20", "1E-20"},
      {1.5e20, "1.5E20", "1,5E20"},
      {-0.0, "0", "0"},
  };
  // 0.1 + 0.2 is 0.30000000000000004, which prints as "0.3" at 15 digits. FloatToStrPoint is
  // checked while ',' is active, showing that it ignores the setting.
  for (const auto& c : cases) {
    GetRegional().decimal_separator = '.';
    EXPECT_EQ(FloatToStr(c.value), c.point) << c.point;
    GetRegional().decimal_separator = ',';
    EXPECT_EQ(FloatToStr(c.value), c.comma) << c.point;
    EXPECT_EQ(FloatToStrPoint(c.value), c.point) << c.point;
    // What is written reads back as the same number (to 15 digits).
    EXPECT_EQ(FloatToStr(StrToFloat(c.comma)), c.comma) << c.point;
  }
}

// Accepted forms: an optional sign, digits with at most one separator, and an optional exponent.
// Thousands separators, hex, nan, inf, overflow and the separator of the other setting are all
// rejected.
TEST(Regional, StrToFloat) {
  RegionalGuard guard;
  static const struct {
    char separator;
    const char* text;
    double value;
  } cases[] = {
      {'.', "7.5", 7.5}, {'.', " 7.5 ", 7.5},   {'.', "-3", -3},    {'.', "+3", 3},
      {'.', ".5", 0.5},  {'.', "5.", 5},        {'.', "1e3", 1000}, {'.', "1E-2", 0.01},
      {',', "1,5", 1.5}, {',', "-0,25", -0.25},
  };
  for (const auto& c : cases) {
    GetRegional().decimal_separator = c.separator;
    EXPECT_DOUBLE_EQ(StrToFloat(c.text), c.value) << c.text << " with " << c.separator;
  }
  static const struct {
    char separator;
    const char* text;
  } rejects[] = {
      {'.', ""},    {'.', "abc"},   {'.', "1,5"},   {'.', "1.2.3"}, {'.', "-"},
      {'.', "."},   {'.', "1e"},    {'.', "1 000"}, {'.', "0x10"},  {'.', "nan"},
      {'.', "inf"}, {'.', "1e999"}, {'.', "--1"},   {',', "1.5"},
  };
  for (const auto& c : rejects) {
    GetRegional().decimal_separator = c.separator;
    EXPECT_THROW(StrToFloat(c.text), ConvertError) << c.text << " with " << c.separator;
  }
  GetRegional().decimal_separator = '.';
  // The message quotes the input between single quotes.
  try {
    StrToFloat("abc");
  } catch (const ConvertError& e) {
    EXPECT_STREQ(e.what(), "'abc' is not a valid floating point value");
  }
}

// Loads from a [Regional] section that sits beside other sections. The empty ThousandSeparator and
// the absent CurrencySymbol both keep their defaults. LongTimeFormat "hh.nn" turns 09:05 into
// "09.05".
TEST_F(TempDir, LoadRegionalAndDateTexts) {
  RegionalGuard guard;
  Write("main.ini",
        "[Options]\nProtocol=sqlite\n[Regional]\nShortDateFormat=dd.MM.yyyy\n"
        "DecimalSeparator=,\nThousandSeparator=\nLongTimeFormat=hh.nn\n");
  LoadRegional(IniFile(Path("main.ini")));
  const Regional& r = GetRegional();
  EXPECT_EQ(r.short_date_format, "dd.MM.yyyy");
  EXPECT_EQ(r.decimal_separator, ',');
  EXPECT_EQ(r.thousand_separator, ',');  // empty value keeps the default
  EXPECT_EQ(r.currency_symbol, "$");
  const TDateTime t = EncodeDate(2024, 3, 6) + EncodeTime(9, 5, 0);
  EXPECT_EQ(DateToStr(t), "06.03.2024");
  EXPECT_EQ(TimeToStr(t), "09.05");
  EXPECT_EQ(FloatToStr(7.5), "7,5");
}

// ---------------------------------------------------------------- INI files

TEST_F(TempDir, IniReadsValuesWithDefaults) {
  // The [Options] lines end in CR LF and the [defaults] lines in LF only; both read the same.
  // Values are trimmed, so "Protocol = sqlite " reads as "sqlite".
  Write("a.ini",
        "; comment\r\n[Options]\r\nProtocol = sqlite \r\nPORT=3306\r\nNeg=-7\r\nPlus=+4\r\n"
        "Hex=0x10\r\nTail=12abc\r\nSpace=1 2\r\nEmpty=\r\nFrac=1.5\r\nHuge=99999999999999999999\r\n"
        "On=1\r\nOff=0\r\nTwo=2\r\nYes=yes\r\nHours=7.5\r\nBadHours=7,5\r\n"
        "[defaults]\nLastLogin=admin\nlf=only\n");
  const IniFile ini(Path("a.ini"));
  static const struct {
    const char *section, *key, *text;
    long long integer;
    bool flag;
    double number;
  } cases[] = {
      // section, key: ReadString(def "D"), ReadInteger(def -1), ReadBool(def true), ReadFloat(def
      // -1)
      {"Options", "Protocol", "sqlite", -1, true, -1},
      {"options", "protocol", "sqlite", -1, true, -1},
      {"Options", "Port", "3306", 3306, true, 3306},
      {"Options", "Neg", "-7", -7, true, -7},
      {"Options", "Plus", "+4", 4, true, 4},
      {"Options", "Hex", "0x10", -1, true, -1},
      {"Options", "Tail", "12abc", -1, true, -1},
      {"Options", "Space", "1 2", -1, true, -1},
      {"Options", "Empty", "", -1, true, -1},
      {"Options", "Frac", "1.5", -1, true, 1.5},
      {"Options", "Huge", "99999999999999999999", -1, true, 1e20},
      {"Options", "On", "1", 1, true, 1},
      {"Options", "Off", "0", 0, false, 0},
      {"Options", "Two", "2", 2, true, 2},
      {"Options", "Yes", "yes", -1, true, -1},
      {"Options", "Hours", "7.5", -1, true, 7.5},
      {"Options", "BadHours", "7,5", -1, true, -1},
      {"Defaults", "LastLogin", "admin", -1, true, -1},
      {"Defaults", "LF", "only", -1, true, -1},
      {"Options", "Missing", "D", -1, true, -1},
      {"Missing", "Protocol", "D", -1, true, -1},
      {"Options", "LastLogin", "D", -1, true, -1},  // key of another section
  };
  // ReadInteger gives the default for hex, trailing text, inner blanks, empty values, fractions
  // and values beyond long long (Huge). ReadFloat still reads Huge as 1e20 and "7.5", but not
  // "7,5" under the '.' separator.
  for (const auto& c : cases) {
    const std::string label = std::string(c.section) + "/" + c.key;
    EXPECT_EQ(ini.ReadString(c.section, c.key, "D"), c.text) << label;
    EXPECT_EQ(ini.ReadInteger(c.section, c.key, -1), c.integer) << label;
    EXPECT_EQ(ini.ReadBool(c.section, c.key, true), c.flag) << label;
    EXPECT_DOUBLE_EQ(ini.ReadFloat(c.section, c.key, -1), c.number) << label;
  }
  // "yes" is not an integer, so ReadBool returns whichever default it is given.
  EXPECT_FALSE(ini.ReadBool("Options", "Yes", false));
  EXPECT_TRUE(ini.HasKey("OPTIONS", "port"));
  EXPECT_FALSE(ini.HasKey("Options", "Missing"));
}

// The mark is dropped on reading and Text() writes the file without it. The new key Port goes
// after Protocol, still inside [Options] and before [Defaults].
TEST_F(TempDir, IniByteOrderMarkHidesNoSection) {
  // Editors may put a UTF-8 byte order mark before the first section header.
  Write("bom.ini", "\xEF\xBB\xBF[Options]\r\nProtocol=sqlite\r\n[Defaults]\r\nShowTips=0\r\n");
  IniFile ini(Path("bom.ini"));
  EXPECT_EQ(ini.ReadString("Options", "Protocol", "mysql"), "sqlite");
  EXPECT_FALSE(ini.ReadBool("Defaults", "ShowTips", true));
  ini.WriteString("Options", "Port", "0");
  EXPECT_EQ(ini.Text(), "[Options]\r\nProtocol=sqlite\r\nPort=0\r\n[Defaults]\r\nShowTips=0\r\n");
}

// Reading a missing file creates nothing, as the empty directory listing shows.
TEST_F(TempDir, IniMissingFileIsEmpty) {
  const IniFile ini(Path("none.ini"));
  EXPECT_EQ(ini.ReadString("Options", "Protocol", "mysql"), "mysql");
  EXPECT_EQ(ini.Text(), "");
  EXPECT_TRUE(Entries().empty());
}

// The existing key keeps the spelling from the file ("Protocol") even though it was written as
// "PROTOCOL". A new key follows the last non-blank line of its section, so the blank line before
// [Defaults] stays. Because the file's last line "keep=me" is not blank, a blank line is added
// before the new section. LF lines come back as CR LF.
TEST_F(TempDir, IniUpdatesInPlace) {
  Write("a.ini",
        "; settings\n[Options]\nProtocol=mysql\nPort=0\n\n[Defaults]\nShowTips=1\n\n"
        "[Other]\nkeep=me\n");
  IniFile ini(Path("a.ini"));
  ini.WriteString("options", "PROTOCOL", "sqlite");  // existing key keeps its spelling
  ini.WriteInteger("Options", "TimesheetRows", 10);  // new key: end of its section
  ini.WriteBool("Defaults", "ShowTips", false);
  ini.WriteFloat("Defaults", "Round", 0.001);
  ini.WriteString("Regional", "DecimalSeparator", ".");  // new section: end of file
  const std::string expected =
      "; settings\r\n[Options]\r\nProtocol=sqlite\r\nPort=0\r\nTimesheetRows=10\r\n\r\n"
      "[Defaults]\r\nShowTips=0\r\nRound=0.001\r\n\r\n[Other]\r\nkeep=me\r\n\r\n"
      "[Regional]\r\nDecimalSeparator=.\r\n";
  EXPECT_EQ(ini.Text(), expected);
  // Nothing reaches the disk before UpdateFile.
  EXPECT_EQ(IniFile(Path("a.ini")).ReadString("Options", "Protocol", ""), "mysql");
  ini.UpdateFile();
  EXPECT_EQ(ReadFile(Path("a.ini")), expected);
  const IniFile back(Path("a.ini"));
  EXPECT_EQ(back.ReadInteger("Options", "TimesheetRows", 0), 10);
  EXPECT_DOUBLE_EQ(back.ReadFloat("Defaults", "Round", 0), 0.001);
  EXPECT_FALSE(back.ReadBool("Defaults", "ShowTips", true));
}

// CR and LF each become one blank, so "\r\n" leaves two spaces. No second key and no [Evil]
// section can appear.
TEST_F(TempDir, IniValueCannotStartANewLine) {
  IniFile ini(Path("new.ini"));
  ini.WriteString("Options", "EmployeeTerm", "Staff\r\nProtocol=oracle\n[Evil]");
  ini.UpdateFile();
  const IniFile back(Path("new.ini"));
  EXPECT_FALSE(back.HasKey("Options", "Protocol"));
  EXPECT_EQ(back.ReadString("Options", "EmployeeTerm", ""), "Staff  Protocol=oracle [Evil]");
  EXPECT_EQ(back.Text(), "[Options]\r\nEmployeeTerm=Staff  Protocol=oracle [Evil]\r\n");
}

// FileExists is false for a directory, so the constructor yields an empty INI. UpdateFile then
// fails because renaming a file over a directory fails, and the temporary file is removed.
TEST_F(TempDir, IniUnreadableFileThrows) {
  ASSERT_EQ(mkdir(Path("dir.ini").c_str(), 0755), 0);
  // A directory is not a file: it reads as missing rather than failing.
  EXPECT_NO_THROW(IniFile(Path("dir.ini")));
  EXPECT_THROW(IniFile(Path("dir.ini")).UpdateFile(), FileError);
}

// ---------------------------------------------------------------- files

TEST_F(TempDir, LoadTextEndsEveryLineWithCrLf) {
  // An empty file gives an empty text, while "\n" is one empty line and gives "\r\n". SaveText
  // writes exactly what LoadText would read back.
  static const struct {
    const char* content;
    const char* loaded;
  } cases[] = {
      {"", ""},
      {"a", "a\r\n"},
      {"a\nb", "a\r\nb\r\n"},
      {"a\r\nb\r\n", "a\r\nb\r\n"},
      {"a\n\nb\n", "a\r\n\r\nb\r\n"},
      {"\n", "\r\n"},
  };
  for (const auto& c : cases) {
    Write("t.txt", c.content);
    EXPECT_EQ(LoadText(Path("t.txt")), c.loaded) << c.content;
    SaveText(c.content, Path("s.txt"));
    EXPECT_EQ(ReadFile(Path("s.txt")), c.loaded) << c.content;
  }
  EXPECT_EQ(LoadText(Path("missing.txt")), "");
}

// An unchanged inode shows the file was not replaced, since ReplaceFile installs a new inode
// through rename. The comparison is made on bytes after CR LF conversion: an LF file differs from
// the same lines in CR LF, so it is rewritten.
TEST_F(TempDir, SaveTextIfChangedWritesOnlyNewContent) {
  auto inode = [&](const char* name) {
    struct stat st;
    return stat(Path(name).c_str(), &st) == 0 ? st.st_ino : 0;
  };
  static const struct {
    const char* on_disk;  // nullptr: no file
    const char* text;
    bool writes;
  } cases[] = {
      {nullptr, "a\r\nb", true},
      {"a\r\nb\r\n", "a\r\nb", false},   // the same lines
      {"a\r\nb\r\n", "a\nb\n", false},   // the same lines, other line ends in the text
      {"a\nb\n", "a\r\nb", true},         // the file's line ends are made CR LF
      {"a\r\nb\r\n", "a\r\nc", true},
      {"", "", false},
  };
  for (const auto& c : cases) {
    std::remove(Path("d.ini").c_str());
    if (c.on_disk) Write("d.ini", c.on_disk);
    const ino_t before = inode("d.ini");
    EXPECT_EQ(SaveTextIfChanged(c.text, Path("d.ini")), c.writes) << c.text;
    // Whatever the case, the file ends up holding only CR LF lines.
    EXPECT_EQ(ReadFile(Path("d.ini")), LoadText(Path("d.ini"))) << c.text;
    if (!c.writes) {
      EXPECT_EQ(inode("d.ini"), before) << c.text << ": the file was replaced";
    }
  }
  // The missing directory makes the temporary file impossible to create.
  EXPECT_THROW(SaveTextIfChanged("x", Path("no/such/dir.txt")), FileError);
}

// A kept file is read again whenever it may have changed: a recent change,
// any change of its stamp (in place, the modification time set back, the
// same size), a replacement; and it is never stale.
TEST_F(TempDir, ReadFileKeptFollowsEveryChange) {
  // Sets the access and modification times `seconds` into the past. The kernel still sets the
  // change time to now, which is how the stamp notices a rewrite whose modification time was put
  // back.
  auto age = [&](const char* name, int seconds) {  // modification time set back
    struct timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    ASSERT_EQ(0, utimensat(AT_FDCWD, Path(name).c_str(), times, 0));
  };
  std::string text;
  // A missing path and a directory both give false and leave text as it was.
  EXPECT_FALSE(ReadFileKept(Path("t.html"), text));
  EXPECT_FALSE(ReadFileKept(dir_, text)) << "a directory";
  Write("t.html", "one");
  ASSERT_TRUE(ReadFileKept(Path("t.html"), text));
  EXPECT_EQ("one", text);
  // Same size, and very likely in the same second: the nanosecond times and the two-second rule
  // make sure the new bytes are read.
  Write("t.html", "two");  // in place, same size, at once
  ASSERT_TRUE(ReadFileKept(Path("t.html"), text));
  EXPECT_EQ("two", text);
  age("t.html", 60);
  ASSERT_TRUE(ReadFileKept(Path("t.html"), text));
  EXPECT_EQ("two", text);
  ASSERT_TRUE(ReadFileKept(Path("t.html"), text));  // kept now
  EXPECT_EQ("two", text);
  Write("t.html", "six");  // in place, the old times put back: the change time moved
  age("t.html", 60);
  ASSERT_TRUE(ReadFileKept(Path("t.html"), text));
  EXPECT_EQ("six", text);
  // The rename gives a new inode and size, so the stamp differs.
  ReplaceFile(Path("t.html"), "a longer text");
  ASSERT_TRUE(ReadFileKept(Path("t.html"), text));
  EXPECT_EQ("a longer text", text);
  // Once the file is gone, its remembered bytes are not handed back.
  std::remove(Path("t.html").c_str());
  EXPECT_FALSE(ReadFileKept(Path("t.html"), text));
}

// A process that prefaults writes the heap it goes on to use without a page
// fault per page (the allocator set as the program sets it). Each run is a
// child of its own, so both start from the same fresh heap.
TEST(Memory, PrefaultMapsTheHeapAhead) {
  // In the child, the 32 MB mmap threshold keeps the 512 KB block and the small strings on the
  // heap rather than in separate mappings. The 64 MB trim threshold keeps free() from handing the
  // prefaulted pages back. The minor-fault count around the allocations travels to the parent
  // through the pipe: -1 when the prefault failed, and -2 stays in the parent when nothing
  // arrived.
  auto faults_writing_heap = [](bool prefault) {
    int pipe_fds[2];
    EXPECT_EQ(0, pipe(pipe_fds));
    const pid_t child = fork();
    if (child == 0) {
      mallopt(M_MMAP_THRESHOLD, 32 << 20);
      mallopt(M_TRIM_THRESHOLD, 64 << 20);
      mallopt(M_TOP_PAD, 1 << 20);
      long result = -1;
      // Only a successful prefault is measured; the plain run skips it.
      if (!prefault || PrefaultShortRun(512 << 10)) {
        struct rusage before, after;
        getrusage(RUSAGE_SELF, &before);
        std::vector<std::string*> blocks;
        // 1500 strings, each about 200 bytes plus object and allocator overhead, come to roughly
        // 350 KB. That fits within the 512 KB mapped ahead.
        for (int i = 0; i < 1500; ++i) blocks.push_back(new std::string(200, 'x'));  // ~350 KB
        getrusage(RUSAGE_SELF, &after);
        result = after.ru_minflt - before.ru_minflt;
      }
      if (write(pipe_fds[1], &result, sizeof result) != sizeof result) _exit(2);
      _exit(0);
    }
    close(pipe_fds[1]);
    long result = -2;
    EXPECT_EQ(static_cast<ssize_t>(sizeof result), read(pipe_fds[0], &result, sizeof result));
    close(pipe_fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return result;
  };
  // Without prefaulting, the count must exceed 40 for the comparison to mean anything. With
  // prefaulting it must be under a quarter of that count.
  const long plain = faults_writing_heap(false);
  const long prefaulted = faults_writing_heap(true);
  ASSERT_GE(prefaulted, 0) << "the prefault failed";
  EXPECT_GT(plain, 40) << "the heap was mapped anyway: the comparison shows nothing";
  EXPECT_LT(prefaulted, plain / 4) << "plain " << plain << ", prefaulted " << prefaulted;
}

// The 0640 mode survives three replacements. A replacement can also create a new, empty file. Only
// the two targets remain, and no .name.XXXXXX temporary files.
TEST_F(TempDir, ReplaceFileLeavesNoTempFiles) {
  Write("f.ini", "old");
  ASSERT_EQ(chmod(Path("f.ini").c_str(), 0640), 0);
  for (int i = 0; i < 3; ++i) ReplaceFile(Path("f.ini"), "new " + std::to_string(i));
  ReplaceFile(Path("g.ini"), "");
  EXPECT_EQ(ReadFile(Path("f.ini")), "new 2");
  EXPECT_EQ(ReadFile(Path("g.ini")), "");
  struct stat st;
  ASSERT_EQ(stat(Path("f.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  std::vector<std::string> names = Entries();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, std::vector<std::string>({"f.ini", "g.ini"}));

  EXPECT_THROW(ReplaceFile(Path("no/such/dir.ini"), "x"), FileError);
  EXPECT_THROW(ReadFile(Path("missing")), FileError);
  EXPECT_THROW(SaveText("x", Path("no/such/dir.txt")), FileError);
}

// Six children each append 300 lines of about 3 KB. Every line read back must be whole and in each
// child's order.
TEST_F(TempDir, AppendLineFromManyProcesses) {
  const std::string log = Path("errors.log");
  constexpr int kChildren = 6, kLines = 300;
  // Long lines, so that an unlocked writer would have every chance to interleave.
  const std::string pad(3000, 'x');
  std::vector<pid_t> children;
  for (int c = 0; c < kChildren; ++c) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      bool ok = true;
      // AppendLine comes first, so it still runs after an earlier failure; with ok first, the &&
      // would skip it.
      for (int i = 0; i < kLines; ++i) {
        ok = AppendLine(log, "child " + std::to_string(c) + " line " + std::to_string(i) + " " +
                                 pad + " end") &&
             ok;
      }
      _exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::string content = ReadFile(log);
  std::map<int, int> next_line;  // child -> next expected line number
  size_t start = 0;
  int total = 0;
  while (start < content.size()) {
    const size_t end = content.find("\r\n", start);
    ASSERT_NE(end, std::string::npos) << "last line without CR LF";
    const std::string line = content.substr(start, end - start);
    int c = -1, i = -1;
    ASSERT_EQ(sscanf(line.c_str(), "child %d line %d ", &c, &i), 2) << line.substr(0, 40);
    const std::string whole =
        "child " + std::to_string(c) + " line " + std::to_string(i) + " " + pad + " end";
    // Any interleaving of another writer's bytes breaks the equality with the rebuilt line.
    ASSERT_EQ(line, whole) << "line " << total << " is not whole";
    EXPECT_EQ(i, next_line[c]++) << "child " << c;
    ++total;
    start = end + 2;
  }
  EXPECT_EQ(total, kChildren * kLines);
}

// An empty text still writes its CR LF.
TEST_F(TempDir, AppendLineReportsFailure) {
  EXPECT_TRUE(AppendLine(Path("new.log"), "first"));
  EXPECT_TRUE(AppendLine(Path("new.log"), ""));
  EXPECT_EQ(ReadFile(Path("new.log")), "first\r\n\r\n");
  const std::string bad = Path("missing/dir.log");
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(AppendLine(bad, "lost"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Could not access " + bad + "\n");
}

// Path("file/sub"): the recursion reaches ".../file", where mkdir fails with EEXIST, which is let
// through. mkdir of ".../file/sub" then fails because "file" is not a directory, and that throws.
TEST_F(TempDir, ForceDirectoriesAndExistence) {
  ForceDirectories(Path("a/b/c/"));
  EXPECT_TRUE(DirectoryExists(Path("a/b/c")));
  EXPECT_FALSE(FileExists(Path("a/b/c")));
  ForceDirectories(Path("a/b"));  // existing: nothing to do
  Write("file", "x");
  EXPECT_TRUE(FileExists(Path("file")));
  EXPECT_FALSE(DirectoryExists(Path("file")));
  EXPECT_THROW(ForceDirectories(Path("file/sub")), FileError);
}

// Only one trailing separator is stripped ("TSReports//" becomes "TSReports/"), and "/" becomes
// empty. A drive path needs three characters, so "D:" is relative. The slash added is always '/',
// even after backslashes.
TEST(Files, PathTexts) {
  static const struct {
    const char *path, *stripped, *with_slash;
    bool absolute;
  } cases[] = {
      {"", "", "", false},
      {"/", "", "/", true},
      {"/srv/app/", "/srv/app", "/srv/app/", true},
      {"/srv/app", "/srv/app", "/srv/app/", true},
      {"TSReports//", "TSReports/", "TSReports//", false},
      {"D:\\Reports\\", "D:\\Reports", "D:\\Reports\\", true},
      {"D:\\Reports", "D:\\Reports", "D:\\Reports/", true},
      {"\\\\server\\share", "\\\\server\\share", "\\\\server\\share/", true},
      {"D:", "D:", "D:/", false},
      {"rel/dir", "rel/dir", "rel/dir/", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StripTrailingBackslash(c.path), c.stripped) << c.path;
    EXPECT_EQ(IncludeTrailingSlash(c.path), c.with_slash) << c.path;
    EXPECT_EQ(IsAbsolutePath(c.path), c.absolute) << c.path;
  }
}

// The test binary itself is named sys_test and lives in ProgramDir.
TEST(Files, ProgramDirHoldsTheExecutable) {
  const std::string dir = ProgramDir();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
  EXPECT_TRUE(FileExists(dir + "sys_test")) << dir;
}

// ---------------------------------------------------------------- user name

TEST(OsUser, NameRules) {
  // 29 characters pass and 30 give "Error". A name that trims to nothing gives "Blank".
  static const struct {
    const char* raw;
    const char* name;
  } cases[] = {
      {nullptr, "Error"},
      {"", "Blank"},
      {" \t ", "Blank"},
      {" www-data ", "www-data"},
      {"abcdefghijklmnopqrstuvwxyz123", "abcdefghijklmnopqrstuvwxyz123"},  // 29
      {"abcdefghijklmnopqrstuvwxyz1234", "Error"},                         // 30
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CheckedUserName(c.raw), c.name) << (c.raw ? c.raw : "(null)");
  }
  // Every path through OsUserName ends in CheckedUserName, which never returns an empty string.
  EXPECT_FALSE(OsUserName().empty());
}

}  // namespace
}  // namespace sys
