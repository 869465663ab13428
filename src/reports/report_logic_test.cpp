// User functions, invoice numbers and statements, the timesheet grid file
// and the run's file helpers.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/sys/files.h"
#include "platform/sys/regional.h"
#include "reports/invoice_sql.h"
#include "reports/report_files.h"
#include "reports/report_functions.h"
#include "util/util.h"

namespace {

// Builds a date from yyyy-MM-dd text for the cases below.
TDateTime D(const char* iso) { return ParseIsoDate(iso); }

// Sets the two separators for a scope and restores the whole saved Regional on exit, so format
// changes made inside the scope are undone too.
class RegionalScope {
 public:
  RegionalScope(char decimal, char thousand) : saved_(sys::GetRegional()) {
    sys::GetRegional().decimal_separator = decimal;
    sys::GetRegional().thousand_separator = thousand;
  }
  ~RegionalScope() { sys::GetRegional() = saved_; }

 private:
  sys::Regional saved_;
};

TEST(ReportFunctions, Formats) {
  RegionalScope regional('.', ',');
  EXPECT_EQ(WeekDayNameOf(D("2024-03-06")), "Wednesday");
  EXPECT_EQ(WeekDayNameOf(D("2024-03-10")), "Sunday");
  // 999.999 rounds into a new group of thousands; -0.001 rounds to zero and loses its sign.
  const struct {
    double value;
    const char *dec, *curr;
  } cases[] = {
      {1234.5, "1,234.50", "$1,234.50"}, {0, "0.00", "$0.00"},
      {-0.5, "-0.50", "-$0.50"},         {1234567.891, "1,234,567.89", "$1,234,567.89"},
      {999.999, "1,000.00", "$1,000.00"}, {-0.001, "0.00", "$0.00"},
      {12, "12.00", "$12.00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatDecimal(c.value), c.dec) << c.value;
    EXPECT_EQ(FormatCurrency(c.value, "$"), c.curr) << c.value;
  }
  // The symbol goes in front exactly as given, space included.
  EXPECT_EQ(FormatCurrency(5, "EUR "), "EUR 5.00");
  // Text that is no number reads as 0.
  EXPECT_EQ(FormatDecimal(NumberArgument("no number")), "0.00");
  EXPECT_DOUBLE_EQ(NumberArgument("2.5"), 2.5);
  {
    // A nested scope with a comma decimal and dot thousands; reading "2,5" follows the same
    // separator.
    RegionalScope comma(',', '.');
    EXPECT_EQ(FormatDecimal(1234.5), "1.234,50");
    EXPECT_DOUBLE_EQ(NumberArgument("2,5"), 2.5);
  }
  sys::GetRegional().short_date_format = "dd.MM.yyyy";
  sys::GetRegional().long_time_format = "hh:nn";
  // FormatDateOf ignores the time part.
  EXPECT_EQ(FormatDateOf(D("2024-03-06") + 0.5), "06.03.2024");
  EXPECT_EQ(FormatTimeOf(D("2024-03-06") + 0.75), "18:00");
  sys::GetRegional().long_time_format = "hh:nn:ss";
  // Five seconds past 18:00 still prints 18:00, because the seconds are cut from the long format.
  EXPECT_EQ(FormatTimeOf(D("2024-03-06") + 0.75 + 5.0 / 86400), "18:00");
}

// The short time format is the long one without its seconds.
TEST(ReportFunctions, ShortTimeFormat) {
  const struct {
    const char* long_format;
    const char* short_format;
  } cases[] = {
      {"hh:nn:ss", "hh:nn"}, {"h.nn.ss", "h.nn"}, {"hh:nn", "hh:nn"},
      {"h:nn:ss ampm", "h:nn ampm"}, {"ss:hh:nn", "hh:nn"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShortTimeFormat(c.long_format), c.short_format) << c.long_format;
}

TEST(ReportFunctions, FracRound) {
  const RoundingRule kNearest{true, 0.25, false}, kUp{true, 0.25, true}, kZero{true, 0, false},
      kOff{false, 0.25, false}, kDefault{}, kCent{true, 0.01, true},
      kCentNearest{true, 0.01, false};
  // With a 0.25 increment, 1.125 is 4.5 steps and goes to the even 4 (1.0); 1.375 is 5.5 and goes
  // to 6 (1.5). The cent cases check that exact decimal amounts are not lifted by binary error.
  const struct {
    double value;
    RoundingRule rule;
    double expected;
  } cases[] = {
      {1.1, kNearest, 1.0},   {1.125, kNearest, 1.0}, {1.375, kNearest, 1.5},
      {-1.375, kNearest, -1.5}, {1.01, kUp, 1.25},    {1.0, kUp, 1.0},
      {7.3, kZero, 0},        {-2, kZero, 0},         {1.1, kOff, 1.1},
      {1.23456, kDefault, 1.235},
      // Binary fractions of decimal amounts stay where they are.
      {0.07, kCent, 0.07},    {1.12, kCent, 1.12},    {0.29, kCent, 0.29},
      {4.35, kCent, 4.35},    {0.071, kCent, 0.08},   {1.121, kCent, 1.13},
      {0.07, kCentNearest, 0.07}, {1.12, kCentNearest, 1.12}, {0.5, kUp, 0.5},
  };
  // Compared within 1e-9, since the products are binary fractions.
  for (const auto& c : cases)
    EXPECT_NEAR(FracRoundValue(c.value, c.rule), c.expected, 1e-9)
        << c.value << " increment " << c.rule.increment << " up " << c.rule.round_up;
}

// What an invoice keeps of its rounding reads back as it was; anything else
// is no rule.
TEST(ReportFunctions, RoundingRuleText) {
  // 0.1 is inexact in binary, so this round trip needs the full-precision text.
  for (const RoundingRule& rule : {RoundingRule{}, RoundingRule{true, 0.25, true},
                                   RoundingRule{false, 1, false}, RoundingRule{true, 0.1, false}}) {
    const std::optional<RoundingRule> back = ParseRoundingRule(RoundingRuleText(rule));
    ASSERT_TRUE(back) << RoundingRuleText(rule);
    EXPECT_EQ(back->rounding, rule.rounding);
    EXPECT_EQ(back->increment, rule.increment);
    EXPECT_EQ(back->round_up, rule.round_up);
  }
  EXPECT_EQ(RoundingRuleText({true, 0.25, true}), "1 0.25 1");
  // Refused are too few fields, trailing text, a flag of 2, a negative increment, nan, and no
  // numbers at all.
  for (const char* text : {"", "1 0.25", "1 0.25 1 x", "2 0.25 0", "1 -1 0", "1 nan 0", "a b c"})
    EXPECT_FALSE(ParseRoundingRule(text)) << text;
}

TEST(Invoices, NextNumber) {
  // Only entries with the prefix followed by digits alone count; the next number is the largest
  // plus one, padded to four digits. Numbers compare by value, even past twenty digits, and with
  // no match the result is 0001.
  const struct {
    const char* prefix;
    std::vector<std::string> in_use;
    const char* expected;
  } cases[] = {
      {"", {}, "0001"},
      {"INV-", {"INV-0041", "INV-0007"}, "INV-0042"},
      {"", {"9999", "0002"}, "10000"},
      {"", {"10000", "9999"}, "10001"},  // text order would pick 9999
      {"", {"99999999999999999999"}, "100000000000000000000"},
      {"INV-", {"0050", "INV-12a", "X-0077", "INV-", "INV-0003"}, "INV-0004"},
      {"", {"INV-0041", "A1"}, "0001"},
      {"2024/", {"2024/0009", "2023/0100"}, "2024/0010"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NextInvoiceNumber(c.prefix, c.in_use), c.expected) << c.prefix << " " << c.expected;
}

TEST(Invoices, Statements) {
  // Stamping touches only rows with no invoice yet (NULL or empty), and the filter is ANDed after
  // that test. The rate is copied from the row's project.
  EXPECT_EQ(StampTimeRowsSql("0007", "ClientID = 'C1'"),
            "UPDATE EmployeeTime SET Invoice = '0007', InvoiceRate = (SELECT Rate FROM Projects "
            "WHERE Projects.ProjectID = EmployeeTime.ProjectID)\r\n WHERE (Invoice IS NULL OR "
            "Invoice = '') AND ClientID = 'C1'");
  // The quote in the number is doubled; an empty filter adds nothing after the uninvoiced test.
  EXPECT_EQ(StampExpensesSql("O'1", ""),
            "UPDATE Expenses SET Invoice = 'O''1'\r\n WHERE (Invoice IS NULL OR Invoice = '')");
  // Only the date part of the timestamp is written, as yyyy-MM-dd.
  EXPECT_EQ(InvoiceInsertSql("0001", D("2024-03-06") + 0.4, "", "1 0.001 0"),
            "INSERT INTO Invoices (Invoice,Date,ClientID,Rounding) Values('0001','2024-03-06','',"
            "'1 0.001 0')");
  EXPECT_EQ(InvoiceInsertSql("0002", D("2024-03-06"), "O'C", "1 0.25 1"),
            "INSERT INTO Invoices (Invoice,Date,ClientID,Rounding) Values('0002','2024-03-06',"
            "'O''C','1 0.25 1')");
  EXPECT_EQ(InvoiceRoundingSql("O'1"), "SELECT Rounding FROM Invoices WHERE Invoice = 'O''1'");
  EXPECT_EQ(InvoiceMainWhere("0001"), " WHERE Invoice = '0001'\r\n");
  // The number alone selects the lines, whatever the filter was.
  EXPECT_EQ(InvoiceSubWhere("0001"), " WHERE Invoice = '0001'\r\n ORDER BY ProjectID, TaskID\r\n");
}

TEST(TimesheetGrid, Pivot) {
  RegionalScope regional('.', ',');
  // 2024-03-04 is a Monday.
  const std::vector<TimesheetEntry> rows = {{"K1", D("2024-03-04"), 3},
                                            {"K2", D("2024-03-04"), 1},
                                            {"K1", D("2024-03-05"), 2.5},
                                            {"K1", D("2024-03-11"), 1},  // a Monday a week later
                                            {"k1", D("2024-03-10"), 0.25},
                                            {" K1", D("2024-03-09"), 4}};
  // Keys group exactly as written: K1, k1 and " K1" are separate rows, kept in first-seen order.
  // DayField0 is Sunday, so Monday 2024-03-04 lands in DayField1, and the next Monday adds to the
  // same cell (3 + 1 = 4.00).
  EXPECT_EQ(TimesheetGridText({"Key", "Date", "Hours"}, rows),
            "Key\tDayField0\tDayField1\tDayField2\tDayField3\tDayField4\tDayField5\tDayField6\tTotal\r\n"
            "K1\t0.00\t4.00\t2.50\t0.00\t0.00\t0.00\t0.00\t6.50\r\n"
            "K2\t0.00\t1.00\t0.00\t0.00\t0.00\t0.00\t0.00\t1.00\r\n"
            "k1\t0.25\t0.00\t0.00\t0.00\t0.00\t0.00\t0.00\t0.25\r\n"
            " K1\t0.00\t0.00\t0.00\t0.00\t0.00\t0.00\t4.00\t4.00\r\n");
  // Columns after the first three come out as empty fields; a tab in the key becomes a space, so
  // the line keeps its columns.
  EXPECT_EQ(TimesheetGridText({"Key", "Date", "Hours", "A", "B"}, {{"a\tb", D("2024-03-06"), 7.5}}),
            "Key\tA\tB\tDayField0\tDayField1\tDayField2\tDayField3\tDayField4\tDayField5\tDayField6\tTotal\r\n"
            "a b\t\t\t0.00\t0.00\t0.00\t7.50\t0.00\t0.00\t0.00\t7.50\r\n");
  // No rows gives the header alone.
  EXPECT_EQ(TimesheetGridText({"K", "D", "H"}, {}),
            "K\tDayField0\tDayField1\tDayField2\tDayField3\tDayField4\tDayField5\tDayField6\tTotal\r\n");
  // Fewer than three column names throw.
  EXPECT_THROW(TimesheetGridText({"K", "D"}, {}), std::runtime_error);
  RegionalScope comma(',', '.');
  // Hours follow the regional decimal separator.
  EXPECT_NE(TimesheetGridText({"K", "D", "H"}, {{"x", D("2024-03-06"), 1.5}}).find("\t1,50\t"),
            std::string::npos);
}

// The download names the grid's day columns by day; only a timesheet
// report's, and only the seven of them.
TEST(TimesheetGrid, DownloadColumnNames) {
  const std::vector<std::string> grid = {"ProjectID", "A",         "DayField0", "DayField1",
                                         "DayField2", "DayField3", "DayField4", "DayField5",
                                         "DayField6", "Total"};
  // Only DayField0 to DayField6 exactly are renamed, Sunday first; DayField7, no digit, two digits
  // and lower case stay as they are.
  EXPECT_EQ(DownloadColumnNames(grid, true),
            (std::vector<std::string>{"ProjectID", "A", "Sunday", "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday", "Total"}));
  EXPECT_EQ(DownloadColumnNames(grid, false), grid);
  const std::vector<std::string> others = {"DayField7", "DayField", "DayField00", "dayfield1"};
  EXPECT_EQ(DownloadColumnNames(others, true), others);
}

TEST(ReportFiles, Names) {
  // The directory and everything from the first dot are dropped.
  EXPECT_EQ(FileNameNoExt("TSReports/my.fr3.fr3"), "my");
  EXPECT_EQ(FileNameNoExt("Hours.fr3"), "Hours");
  EXPECT_EQ(FileNameNoExt("dir/NoExt"), "NoExt");
  // Up to and including the last slash; without one, the result is empty.
  EXPECT_EQ(UrlDirectory("/cgi/HoralogWeb.exe"), "/cgi/");
  EXPECT_EQ(UrlDirectory("HoralogWeb.exe"), "");
  for (const char* ok : {"Hours", "rDetail", "Weekly timesheet", "a.b"})
    EXPECT_TRUE(IsPlainReportName(ok)) << ok;
  // Refused are empty names, any slash or backslash, "..", and an embedded NUL; a dot alone, as in
  // "a.b", passes.
  for (std::string bad : {std::string(""), std::string("../TSData/x"), std::string("a/b"),
                          std::string("a\\b"), std::string(".."), std::string("a\0b", 3)})
    EXPECT_FALSE(IsPlainReportName(bad)) << bad;
  // Two calls give different stems: "rpt-", a token, "-", then the name with its spaces removed.
  const std::string a = ExportStem("Hours by project"), b = ExportStem("Hours by project");
  EXPECT_NE(a, b);
  EXPECT_EQ(a.substr(0, 4), "rpt-");
  EXPECT_EQ(a.substr(a.size() - 15), "-Hoursbyproject");
  // Fields with a comma or quote are quoted, with inner quotes doubled. A leading = gets an
  // apostrophe, while -2.5 is left as it is.
  EXPECT_EQ(CsvLine({"a", "b,c", "say \"hi\"", "=1+1", "-2.5"}),
            "a,\"b,c\",\"say \"\"hi\"\"\",'=1+1,-2.5\r\n");
}

TEST(ReportFiles, DirectoryReplaceAndSweep) {
  char tmpl[] = "/tmp/reports-test-XXXXXX";
  // A unique directory with a trailing slash, since the paths below are joined by concatenation.
  const std::string dir = std::string(mkdtemp(tmpl)) + "/";
  for (const char* f : {"Summary.fr3", "Hours.fr3", "rDetail.fr3", "notes.txt", "my.fr3.fr3"})
    sys::ReplaceFile(dir + f, "x");
  // Names come back in byte order (capitals first), cut at the first dot; notes.txt is left out.
  EXPECT_EQ(GetFileNames(dir, ".fr3"),
            (std::vector<std::string>{"Hours", "Summary", "my", "rDetail"}));
  // A missing directory gives an empty list rather than an error.
  EXPECT_TRUE(GetFileNames(dir + "missing/", ".fr3").empty());

  sys::ReplaceFile(dir + "page.html", "<img src=\"p_1.png\"><img src=\"p_2.png\">");
  // Every occurrence is replaced; the result is false when the text is absent or the file is
  // missing.
  EXPECT_TRUE(ReplaceInFile(dir + "page.html", "<img src=\"", "<img src=\"Temp/"));
  EXPECT_EQ(sys::ReadFile(dir + "page.html"),
            "<img src=\"Temp/p_1.png\"><img src=\"Temp/p_2.png\">");
  EXPECT_FALSE(ReplaceInFile(dir + "page.html", "absent", "x"));
  EXPECT_FALSE(ReplaceInFile(dir + "none.html", "a", "b"));

  sys::ReplaceFile(dir + "rpt-old.html", "x");
  sys::ReplaceFile(dir + "rpt-new.html", "x");
  sys::ReplaceFile(dir + "session-old", "x");
  sys::ReplaceFile(dir + "rpt-recent_1.png", "x");
  // Back-dates files with touch so the one-hour sweep removes only the old rpt- file; the
  // 50-minute one and the non-rpt file stay.
  const std::string old_time = "touch -d '2 hours ago' " + dir + "rpt-old.html " + dir +
                               "session-old; touch -d '50 minutes ago' " + dir + "rpt-recent_1.png";
  ASSERT_EQ(std::system(old_time.c_str()), 0);
  SweepOldExports(dir, 3600);
  EXPECT_FALSE(sys::FileExists(dir + "rpt-old.html"));
  EXPECT_TRUE(sys::FileExists(dir + "rpt-new.html"));
  EXPECT_TRUE(sys::FileExists(dir + "rpt-recent_1.png"));
  EXPECT_TRUE(sys::FileExists(dir + "session-old"));
  std::system(("rm -rf " + dir).c_str());
}

TEST(ReportFiles, DownloadNames) {
  const std::string made = ExportStem("Weekly timesheet");
  const struct {
    std::string name;
    const char* type;
    const char* save_as;
    std::string owner_file;
  } accepted[] = {
      {made + ".csv", "text/csv; charset=utf-8", "Weeklytimesheet.csv", made + ".owner"},
      {made + ".pdf", "application/pdf", "Weeklytimesheet.pdf", made + ".owner"},
      {"rpt-0123456789abcdef01.pdf", "application/pdf", "report.pdf",
       "rpt-0123456789abcdef01.owner"},
      {"rpt-0123456789abcdef01-a_b-C.csv", "text/csv; charset=utf-8", "a_b-C.csv",
       "rpt-0123456789abcdef01-a_b-C.owner"},
  };
  // Accepted names are a stem from ExportStem, or a bare 18-character lower-case token, ending in
  // .csv or .pdf. The save name drops "rpt-" and the token, or is "report" when no name follows;
  // the owner file swaps the extension for .owner.
  for (const auto& c : accepted) {
    ASSERT_TRUE(IsExportFileName(c.name)) << c.name;
    EXPECT_EQ(ExportContentType(c.name), c.type) << c.name;
    EXPECT_EQ(ExportSaveName(c.name), c.save_as) << c.name;
    EXPECT_EQ(ExportOwnerFileName(c.name), c.owner_file) << c.name;
  }
  // Refused are other extensions, path characters, spaces, escapes, text after the extension, an
  // embedded NUL, and a token of the wrong length or case.
  const std::string rejected[] = {
      "",
      "../TSData/QXHoralog.ini",
      "/etc/passwd",
      made + ".html",                      // the page is sent once, never kept
      made + ".owner",                     // who ran it is nobody's download
      made + "-grid.txt",
      "rpt-0123456789abcdef0.csv",        // token too short
      "rpt-0123456789ABCDEF01.csv",       // not as ExportStem writes it
      "rpt-0123456789abcdef01-.csv",
      "rpt-0123456789abcdef01-../x.csv",
      "rpt-0123456789abcdef01-a/b.csv",
      "rpt-0123456789abcdef01-a\\b.csv",
      "rpt-0123456789abcdef01-a b.csv",
      "rpt-0123456789abcdef01-a%2Fb.csv",
      "rpt-0123456789abcdef01.csv/",
      "rpt-0123456789abcdef01.csv.pdf.x",
      std::string("rpt-0123456789abcdef01.csv\0.pdf", 31),
      "rpt-0123456789abcdef01x.csv",
      "x/rpt-0123456789abcdef01.csv",
  };
  for (const std::string& name : rejected) EXPECT_FALSE(IsExportFileName(name)) << name;
}

TEST(ReportFiles, WhoMayFetchADownload) {
  // Owners are compared exactly; an empty owner matches nobody but an administrator.
  const struct {
    const char* owner;
    const char* login_id;
    bool administrator;
    bool allowed;
  } cases[] = {
      {"ann", "ann", false, true},    // the person who ran the report
      {"ann", "bob", false, false},   // anyone else
      {"ann", "Ann", false, false},   // ids compared exactly, as recorded
      {"ann", "root", true, true},    // an administrator fetches anyone's
      {"", "", false, false},         // no recorded owner: nobody but
      {"", "root", true, true},       //   an administrator
  };
  for (const auto& c : cases)
    EXPECT_EQ(MayFetchExport(c.owner, c.login_id, c.administrator), c.allowed)
        << c.owner << " / " << c.login_id << " / " << c.administrator;
}

}  // namespace
