/*
 * Tests the settings object in three layers: the pure value rules of the settings namespace,
 * loading and saving the main and division settings files in a fresh temporary program directory,
 * and the division's Config row in a SQLite database beside those files. The ConfigFiles fixture
 * gives each test an empty TSData directory and resets the process-wide regional settings before
 * and after each test, because Load fills them from the settings file. ConfigTable adds a Config
 * table created through raw sqlite3 calls and a db::Connection handed to the object with
 * set_connection. Files are checked as text with CR LF line ends, through KeysOf and HasLine.
 */
#include "config/tconfig.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/db/connection.h"
#include "platform/sys/errors.h"
#include "platform/sys/files.h"
#include "platform/sys/ini_file.h"
#include "platform/sys/regional.h"

namespace {

namespace fs = std::filesystem;

// --- Rules on stored values ---

TEST(SettingsRules, StoredWordKeepsLow16BitsOfA32BitInteger) {
  // Each case pairs a stored integer with the word it must become when the default is 7. The 7
  // results mark values outside the 32-bit range. Two traces: 65537 is 0x10001, whose low 16 bits
  // are 1. The value 2147483648 is one past the largest 32-bit integer, so it gives the default.
  static const struct {
    long long stored;
    uint16_t expected;
  } cases[] = {
      {0, 0},
      {10, 10},
      {65535, 65535},
      {65536, 0},
      {65537, 1},
      {-1, 65535},
      {-65536, 0},
      {2147483647LL, 65535},
      {-2147483648LL, 0},
      {2147483648LL, 7} /* not an integer: default */,
      {-2147483649LL, 7},
      {10000000000LL, 7},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(settings::StoredWord(c.stored, 7), c.expected) << "stored " << c.stored;
  }
}

// One stored value goes through both limits. The rows rule only lifts 0 to 1. The width rule lifts
// 1 to 9 up to 10 and leaves 0 and everything from 10 unchanged, up to 65535.
TEST(SettingsRules, TimesheetLimits) {
  static const struct {
    uint16_t stored, rows, width;
  } cases[] = {
      {0, 1, 0},
      {1, 1, 10},
      {5, 5, 10},
      {9, 9, 10},
      {10, 10, 10},
      {11, 11, 11},
      {65535, 65535, 65535},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(settings::ClampTimesheetRows(c.stored), c.rows) << "stored " << c.stored;
    EXPECT_EQ(settings::ClampAccountColumnWidth(c.stored), c.width) << "stored " << c.stored;
  }
}

// Each stored path is read with the default and the read value is then saved back, so each case
// checks the whole round trip. A stored path equal to the default apart from its trailing '/'
// saves as empty: reading adds the '/', and the result then matches the default exactly. A
// trailing backslash is kept on reading and dropped on saving. The upper-case variant differs from
// the default as text, so it is stored.
TEST(SettingsRules, ReportsPathReadAndStored) {
  const std::string def = "/opt/hl/TSReports/";
  static const struct {
    const char* stored;
    const char* loaded;
    const char* saved;  // what saving the loaded value writes
  } cases[] = {
      {"", "/opt/hl/TSReports/", ""},
      {"/opt/hl/TSReports/", "/opt/hl/TSReports/", ""},
      {"/opt/hl/TSReports", "/opt/hl/TSReports/", ""},
      {"/srv/reports", "/srv/reports/", "/srv/reports"},
      {"/srv/reports/", "/srv/reports/", "/srv/reports"},
      {"D:\\Reports", "D:\\Reports/", "D:\\Reports"},
      {"D:\\Reports\\", "D:\\Reports\\", "D:\\Reports"},
      {"/OPT/hl/TSReports", "/OPT/hl/TSReports/", "/OPT/hl/TSReports"},  // case counts
      {"rel", "rel/", "rel"},
  };
  for (const auto& c : cases) {
    const std::string loaded = settings::ReportsPathFromStored(c.stored, def);
    EXPECT_EQ(loaded, c.loaded) << "stored " << c.stored;
    EXPECT_EQ(settings::ReportsPathToStore(loaded, def), c.saved) << "stored " << c.stored;
  }
}

TEST(SettingsRules, DivisionIdsInFileNames) {
  // The empty id, spaces, single dots and a leading dot are all accepted. Only '/', '\', ".." and
  // NUL are refused.
  for (const std::string id : {"", "SALES", "Dept 7", "a.b", ".hidden", "x-y_z"}) {
    EXPECT_TRUE(settings::IsSafeDivisionId(id)) << id;
  }
  // The NUL case is built with an explicit length of 3. Built from the literal alone, it would
  // stop at the NUL and be just "a".
  for (const std::string& id : std::vector<std::string>{"a/b", "/etc/x", "..", "../x", "a..b",
                                                        "a\\b", std::string("a\0b", 3)}) {
    EXPECT_FALSE(settings::IsSafeDivisionId(id)) << id;
  }
}

// --- Loading and saving files ---

// A program directory with an empty TSData/ in a fresh temporary directory.
class ConfigFiles : public ::testing::Test {
 protected:
  // mkdtemp fills in the XXXXXX in place and returns null on failure. A fatal assertion in SetUp
  // skips the test body, so no test runs without its directory.
  void SetUp() override {
    char tmpl[] = "/tmp/tconfig-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = std::string(tmpl) + "/";
    fs::create_directory(dir_ + "TSData");
    // Assigning a fresh sys::Regional clears whatever separator an earlier test's settings file
    // loaded into the process-wide regional settings.
    sys::GetRegional() = sys::Regional();
  }
  // The regional settings are reset again here, so a separator read from this test's file does not
  // reach later tests.
  void TearDown() override {
    sys::GetRegional() = sys::Regional();
    fs::remove_all(dir_);
  }

  // The helpers address files inside TSData/, the data directory where the settings object keeps
  // its own files.
  std::string DataFile(const std::string& name) const { return dir_ + "TSData/" + name; }
  void WriteData(const std::string& name, const std::string& text) const {
    sys::SaveText(text, DataFile(name));
  }
  std::string ReadData(const std::string& name) const { return sys::LoadText(DataFile(name)); }
  // Runs the full start-up path on a fresh object, so each call sees the files as they are now,
  // with the fixture directory as the program directory.
  TConfig Loaded() const {
    TConfig config;
    config.Load(dir_);
    return config;
  }

  std::string dir_;
};

// Keys written to a file in the order they appear.
std::vector<std::string> KeysOf(const std::string& text) {
  std::vector<std::string> keys;
  size_t start = 0;
  // Lines are split on '\n' only. With CR LF ends, "TimesheetRows=0\r" still yields the key
  // "TimesheetRows", because the CR falls in the dropped value part. Section headers and comment
  // lines have no '=' and are skipped.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    const size_t eq = line.find('=');
    if (eq != std::string::npos) keys.push_back(line.substr(0, eq));
    start = end + 1;
  }
  return keys;
}

bool HasLine(const std::string& text, const std::string& line) {
  // The leading "\n" lets the first line match. The trailing "\r\n" makes the match whole-line:
  // "Port=0" does not match "Port=0123" or "XPort=0". As a consequence, the last line must also
  // end in CR LF.
  return ("\n" + text).find("\n" + line + "\r\n") != std::string::npos;
}

// Floats are turned into text so that they sit in the same table of expected strings as the other
// settings.
std::string Num(double v) { return sys::FloatToStrPoint(v); }

// With no settings file at all, Load must produce every listed default, including a ReportsPath
// derived from the program directory, and must write nothing to the error log.
TEST_F(ConfigFiles, NoSettingsFileGivesEveryDefault) {
  const TConfig c = Loaded();
  const struct {
    const char* name;
    std::string actual, expected;
  } cases[] = {
      {"DataDir", c.DataDir, dir_ + "TSData/"},
      {"IniFileName", c.IniFileName, dir_ + "TSData/QXHoralog.ini"},
      {"Protocol", c.Protocol, "mysql"},
      {"IPAddr", c.IPAddr, "127.0.0.1"},
      {"Port", c.Port, "0"},
      {"DataBaseName", c.DataBaseName, "qxhl"},
      {"DBUserName", c.DBUserName, "root"},
      {"DBPassword", c.DBPassword, ""},
      {"LastLogin", c.LastLogin, "Administrator"},
      {"ShowTips", std::to_string(c.ShowTips), "1"},
      {"StartingTip", std::to_string(c.StartingTip), "1"},
      {"Language", c.Language, "English"},
      {"Terms", c.EmployeeTerm + c.ClientTerm + c.ProjectTerm + c.TaskTerm,
       "EmployeeClientProjectTask"},
      {"TimesheetRows", std::to_string(c.TimesheetRows), "10"},
      {"TimesheetAccountColumnWidth", std::to_string(c.TimesheetAccountColumnWidth), "0"},
      {"DayOfWeek", std::to_string(c.DayOfWeek), "1"},
      {"MaxSickDays", std::to_string(c.MaxSickDays), "3"},
      {"HoursPerWeek", Num(c.HoursPerWeek), "40"},
      {"HoursPerDay", Num(c.HoursPerDay), "8"},
      {"MinBill", Num(c.MinBill), "0"},
      {"Round", Num(c.Round), "0.001"},
      {"Rounding", std::to_string(c.Rounding), "1"},
      {"RoundUp", std::to_string(c.RoundUp), "0"},
      {"ManagersApproveTimesheets", std::to_string(c.ManagersApproveTimesheets), "1"},
      {"UseMonthlyTimesheets", std::to_string(c.UseMonthlyTimesheets), "0"},
      {"InvoicePrefix", c.InvoicePrefix, ""},
      {"ReportsPath", c.ReportsPath, dir_ + "TSReports/"},
  };
  for (const auto& k : cases) EXPECT_EQ(k.actual, k.expected) << k.name;
  EXPECT_FALSE(sys::FileExists(c.ErrorLogName())) << "a missing file is not an error";
}

// Each case writes one main file and loads it afresh. Traces: 65537 keeps its low 16 bits, 1; -1
// becomes 65535; 4294967297 lies outside 32 bits, so the default 10 stays. Rows 0 is lifted to 1,
// and width 5 is lifted to 10. An empty IPAddr gives the default, and Rounding=7 reads as true.
// StartingTip is read from [Defaults], so 65538 gives 2 and an [Options] entry is ignored.
TEST_F(ConfigFiles, StoredValuesAreLimitedOrFallBackToTheDefault) {
  using Get = std::function<std::string(const TConfig&)>;
  const Get rows = [](const TConfig& c) { return std::to_string(c.TimesheetRows); };
  const Get width = [](const TConfig& c) { return std::to_string(c.TimesheetAccountColumnWidth); };
  const Get day = [](const TConfig& c) { return std::to_string(c.DayOfWeek); };
  const Get ip = [](const TConfig& c) { return c.IPAddr; };
  const Get hours = [](const TConfig& c) { return Num(c.HoursPerWeek); };
  const Get rounding = [](const TConfig& c) { return std::to_string(c.Rounding); };
  const Get approve = [](const TConfig& c) { return std::to_string(c.ManagersApproveTimesheets); };
  const Get tips = [](const TConfig& c) { return std::to_string(c.StartingTip); };
  const struct {
    const char* lines;
    Get get;
    const char* expected;
  } cases[] = {
      {"[Options]\r\nTimesheetRows=0", rows, "1"},
      {"[Options]\r\nTimesheetRows=65537", rows, "1"},
      {"[Options]\r\nTimesheetRows=-1", rows, "65535"},
      {"[Options]\r\nTimesheetRows=abc", rows, "10"},
      {"[Options]\r\nTimesheetRows=", rows, "10"},
      {"[Options]\r\nTimesheetRows=4294967297", rows, "10"},
      {"[Options]\r\nTimesheetAccountColumnWidth=5", width, "10"},
      {"[Options]\r\nTimesheetAccountColumnWidth=0", width, "0"},
      {"[Options]\r\nTimesheetAccountColumnWidth=12", width, "12"},
      {"[Options]\r\nDayOfWeek=65535", day, "65535"},
      {"[Options]\r\nDayOfWeek=0", day, "0"},
      {"[Options]\r\nIPAddr=", ip, "127.0.0.1"},
      {"[Options]\r\nIPAddr=db.example", ip, "db.example"},
      {"[Options]\r\nHoursPerWeek=37.5", hours, "37.5"},
      {"[Options]\r\nHoursPerWeek=lots", hours, "40"},
      {"[Options]\r\nRounding=0", rounding, "0"},
      {"[Options]\r\nRounding=7", rounding, "1"},
      {"[Options]\r\nManagersApproveTimesheets=0", approve, "0"},
      {"[Defaults]\r\nStartingTip=65538", tips, "2"},
      {"[Options]\r\nStartingTip=9", tips, "1"},  // a [Defaults] key elsewhere
  };
  for (const auto& k : cases) {
    // The main file is replaced on every pass, so no key from one case survives into the next.
    WriteData("QXHoralog.ini", std::string(k.lines) + "\r\n");
    EXPECT_EQ(k.get(Loaded()), k.expected) << k.lines;
  }
}

// The [Regional] decimal separator governs how floats are read from the same file. Saving the
// division file uses that separator too, so "7,5" goes in and comes back out unchanged.
TEST_F(ConfigFiles, FloatsUseTheRegionalSeparatorOfTheSameFile) {
  WriteData("QXHoralog.ini",
            "[Regional]\r\nDecimalSeparator=,\r\n[Options]\r\nHoursPerDay=7,5\r\n");
  TConfig c = Loaded();
  EXPECT_EQ(c.HoursPerDay, 7.5);
  c.DivisionID = "SALES";
  c.SaveOptions();
  EXPECT_TRUE(HasLine(ReadData("SALESQXHoralog.ini"), "HoursPerDay=7,5"));
}

// DivisionID stays empty here, and with no division the division file is the main settings file
// itself. That is why SaveOptions rewrites the file that Load read.
TEST_F(ConfigFiles, ReportsPathRoundTrip) {
  const struct {
    std::string stored, loaded, saved_line;
  } cases[] = {
      {"/srv/reports", "/srv/reports/", "ReportsPath=/srv/reports"},
      {"/srv/reports/", "/srv/reports/", "ReportsPath=/srv/reports"},
      {"", dir_ + "TSReports/", "ReportsPath="},
      {dir_ + "TSReports", dir_ + "TSReports/", "ReportsPath="},
  };
  for (const auto& k : cases) {
    WriteData("QXHoralog.ini", "[Options]\r\nReportsPath=" + k.stored + "\r\n");
    TConfig c = Loaded();
    EXPECT_EQ(c.ReportsPath, k.loaded) << k.stored;
    c.SaveOptions();
    EXPECT_TRUE(HasLine(ReadData("QXHoralog.ini"), k.saved_line)) << k.stored;
  }
}

// Checks the exact key order and that the file starts with the [Options] header. Security is
// written from security_on_for_save, whose default gives 1. DayOfWeek 65535 has no limit on
// reading, so it comes back unchanged.
TEST_F(ConfigFiles, SaveOptionsWritesEveryKeyInOrder) {
  TConfig c = Loaded();
  c.DivisionID = "SALES";
  c.TimesheetRows = 0;  // stored as held; only reading turns it into 1
  c.DayOfWeek = 65535;
  c.HoursPerDay = 7.5;
  c.RoundUp = true;
  c.InvoicePrefix = "INV-";
  c.SaveOptions();
  const std::string text = ReadData("SALESQXHoralog.ini");
  const std::vector<std::string> expected = {"Language",
                                             "EmployeeTerm",
                                             "ProjectTerm",
                                             "ClientTerm",
                                             "TaskTerm",
                                             "DefaultPrevWeek",
                                             "PastTimeEntryPeriod",
                                             "TimesheetRows",
                                             "TimesheetAccountColumnWidth",
                                             "ManagersApproveTimesheets",
                                             "DayOfWeek",
                                             "UseMonthlyTimesheets",
                                             "HideClientColumn",
                                             "HideProjectColumn",
                                             "HideTaskColumn",
                                             "HideCommentsColumn",
                                             "ForceProject",
                                             "ForceTask",
                                             "ForceClient",
                                             "MinBill",
                                             "HoursPerWeek",
                                             "MaxHoursPerWeek",
                                             "HoursPerDay",
                                             "MaxSickDays",
                                             "UseWindowsLogin",
                                             "IDInPullDowns",
                                             "LimitProjectsByEmployee",
                                             "LimitTasksByEmployee",
                                             "Round",
                                             "InvoicePrefix",
                                             "ReportsPath",
                                             "Rounding",
                                             "RoundUp",
                                             "Security"};
  EXPECT_EQ(KeysOf(text), expected) << text;
  // rfind with start position 0 only tests for a match at the very beginning, so this is a
  // starts-with check.
  EXPECT_EQ(text.rfind("[Options]\r\n", 0), 0u) << text;
  for (const char* line :
       {"TimesheetRows=0", "DayOfWeek=65535", "HoursPerDay=7.5", "Round=0.001", "RoundUp=1",
        "Rounding=1", "UseMonthlyTimesheets=0", "InvoicePrefix=INV-", "Security=1"}) {
    EXPECT_TRUE(HasLine(text, line)) << line << " in\n" << text;
  }

  // The second object first loads the main file and then switches to SALES. Its values can
  // therefore come only from the division file just written.
  TConfig again = Loaded();
  again.DivisionID = "SALES";
  again.LoadOptions();
  EXPECT_EQ(again.TimesheetRows, 1);
  EXPECT_EQ(again.DayOfWeek, 65535);
  EXPECT_EQ(again.HoursPerDay, 7.5);
  EXPECT_TRUE(again.RoundUp);
  EXPECT_EQ(again.InvoicePrefix, "INV-");
}

// Saving rewrites only its own keys. A comment line, an unknown key and another section in the
// division file all survive a load followed by a save.
TEST_F(ConfigFiles, SaveOptionsUpdatesAFileInPlace) {
  WriteData("SALESQXHoralog.ini",
            "; kept\r\n[Options]\r\nTaskTerm=Job\r\nCustom=x\r\n[Other]\r\nA=1\r\n");
  TConfig c = Loaded();
  c.DivisionID = "SALES";
  c.LoadOptions();
  c.SaveOptions();
  const std::string text = ReadData("SALESQXHoralog.ini");
  for (const char* line : {"; kept", "TaskTerm=Job", "Custom=x", "[Other]", "A=1"}) {
    EXPECT_TRUE(HasLine(text, line)) << line << " in\n" << text;
  }
}

// Switching division reloads only the option keys. SALES takes them from its own file, and NOFILE
// gets the built-in defaults (10, not the main file's 7) without a file being created. The empty
// division reads the main file again.
TEST_F(ConfigFiles, DivisionSwitchReadsTheDivisionFileOnly) {
  WriteData("QXHoralog.ini", "[Options]\r\nTimesheetRows=7\r\nProtocol=sqlite\r\n");
  WriteData("SALESQXHoralog.ini", "[Options]\r\nTimesheetRows=5\r\nProtocol=other\r\n");
  TConfig c = Loaded();
  EXPECT_EQ(c.TimesheetRows, 7);
  const struct {
    const char* division;
    uint16_t rows;
  } cases[] = {{"SALES", 5}, {"NOFILE", 10}, {"", 7}};
  for (const auto& k : cases) {
    c.DivisionID = k.division;
    c.LoadOptions();
    EXPECT_EQ(c.TimesheetRows, k.rows) << k.division;
    EXPECT_EQ(c.Protocol, "sqlite") << "global keys are never reloaded: " << k.division;
  }
  EXPECT_FALSE(sys::FileExists(DataFile("NOFILEQXHoralog.ini")));
}

// Each refused id falls back to the defaults on loading, so 99 becomes 10, and SaveOptions throws
// FileError. For "../evil" the name would resolve to the planted file beside TSData, so its
// TimesheetRows=3 must neither be read nor overwritten. The final checks show that no file was
// created under a path built from these ids.
TEST_F(ConfigFiles, DivisionIdsOutsideTheDataDirectoryAreRefused) {
  fs::create_directory(dir_ + "evil");
  sys::SaveText("[Options]\r\nTimesheetRows=3\r\n", dir_ + "evilQXHoralog.ini");
  for (const std::string& id :
       std::vector<std::string>{"../", "../evil", "a/b", "a\\b", std::string("x\0y", 3)}) {
    TConfig c = Loaded();
    c.DivisionID = id;
    c.TimesheetRows = 99;
    c.LoadOptions();
    EXPECT_EQ(c.TimesheetRows, 10) << "defaults for " << id;
    EXPECT_THROW(c.SaveOptions(), sys::FileError) << id;
  }
  EXPECT_EQ(sys::LoadText(dir_ + "evilQXHoralog.ini"), "[Options]\r\nTimesheetRows=3\r\n");
  EXPECT_FALSE(sys::FileExists(dir_ + "evil/bQXHoralog.ini"));
  EXPECT_FALSE(sys::FileExists(DataFile("a/bQXHoralog.ini")));
}

// SaveGlobal rewrites the main file in place. Option keys and the [Regional] section already there
// stay, and DataPath is written as the data directory. Reloading returns every connection key
// unchanged, including a password holding '=', ';' and a quote.
TEST_F(ConfigFiles, SaveGlobalRoundTripKeepsOtherKeys) {
  WriteData("QXHoralog.ini",
            "[Options]\r\nTimesheetRows=6\r\n[Regional]\r\nShortDateFormat=dd.MM.yyyy\r\n");
  TConfig c = Loaded();
  c.LastLogin = "jane";
  c.Protocol = "sqlite";
  c.DataBaseName = "/srv/hl/db.sqlite";
  c.DBPassword = "p=w;'x";
  c.IPAddr = "10.0.0.2";
  c.Port = "3307";
  c.DefaultToPreviousWeeksTimesheet = true;
  c.StartingTip = 4;
  c.SaveGlobal();
  const std::string text = ReadData("QXHoralog.ini");
  for (const char* line : {"TimesheetRows=6", "ShortDateFormat=dd.MM.yyyy", "LastLogin=jane",
                           "DefaultToPreviousWeeksTimesheet=1", "ShowTips=1"}) {
    EXPECT_TRUE(HasLine(text, line)) << line << " in\n" << text;
  }
  EXPECT_TRUE(HasLine(text, "DataPath=" + dir_ + "TSData/")) << text;

  const TConfig r = Loaded();
  EXPECT_EQ(r.Protocol, "sqlite");
  EXPECT_EQ(r.DataBaseName, "/srv/hl/db.sqlite");
  EXPECT_EQ(r.DBPassword, "p=w;'x");
  EXPECT_EQ(r.IPAddr, "10.0.0.2");
  EXPECT_EQ(r.Port, "3307");
  EXPECT_EQ(r.LastLogin, "jane");
  EXPECT_EQ(r.StartingTip, 4);
  EXPECT_TRUE(r.DefaultToPreviousWeeksTimesheet);
  EXPECT_EQ(r.TimesheetRows, 6);
}

// A connection key absent from the file stays absent after SaveGlobal, as long as the object's
// value is what the missing key reads as. Setting DBUserName and Port to other values adds exactly
// those two keys. Keys that exist with empty values stay as they are.
TEST_F(ConfigFiles, SaveGlobalAddsNoConnectionKeyNobodyChose) {
  static const struct {
    const char* file;                 // the [Options] lines before the save
    void (*change)(TConfig&);         // what the save is asked to store
    std::vector<std::string> absent;  // connection keys the file still lacks
    std::vector<std::string> lines;   // lines it holds afterwards
  } cases[] = {
      {"Protocol=mysql\r\nDataBaseName=hl",
       [](TConfig&) {},
       {"IPAddr", "Port", "DBUserName", "DBPassword"},
       {"Protocol=mysql", "DataBaseName=hl"}},
      {"Protocol=sqlite\r\nDBUserName=\r\nDBPassword=",
       [](TConfig&) {},
       {"IPAddr", "Port", "DataBaseName"},
       {"DBUserName=", "DBPassword=", "Protocol=sqlite"}},
      {"Protocol=postgresql",
       [](TConfig& c) {
         c.DBUserName = "hl";
         c.Port = "5432";
       },
       {"IPAddr", "DataBaseName", "DBPassword"},
       {"DBUserName=hl", "Port=5432"}},
      {"IPAddr=10.0.0.2\r\nPort=3307",
       [](TConfig& c) {
         c.IPAddr = "127.0.0.1";
         c.Port = "0";
       },
       {"Protocol", "DataBaseName", "DBUserName", "DBPassword"},
       {"IPAddr=127.0.0.1", "Port=0"}},  // a key the file has is always written
  };
  for (const auto& k : cases) {
    WriteData("QXHoralog.ini", "[Options]\r\n" + std::string(k.file) + "\r\n");
    TConfig c = Loaded();
    k.change(c);
    ASSERT_TRUE(c.SaveGlobal()) << k.file;
    const std::string text = ReadData("QXHoralog.ini");
    // The file is parsed with IniFile so that absence is checked per key within [Options], not by
    // a text search that could match another section.
    const sys::IniFile ini(DataFile("QXHoralog.ini"));
    for (const std::string& key : k.absent)
      EXPECT_FALSE(ini.HasKey("Options", key)) << key << " in\n" << text;
    for (const std::string& line : k.lines)
      EXPECT_TRUE(HasLine(text, line)) << line << " in\n" << text;
  }
}

// With a directory at the main file's path, Load and SaveGlobal must each report the failure to
// the error log instead of throwing. The options still fall back to their defaults.
TEST_F(ConfigFiles, GlobalErrorsGoToTheErrorLog) {
  // A directory where the main settings file should be: it can be neither
  // read nor replaced, even by root.
  fs::create_directory(DataFile("QXHoralog.ini"));
  TConfig c;
  c.Load(dir_);
  EXPECT_EQ(c.TimesheetRows, 10) << "options fall back to their defaults";
  c.SaveGlobal();
  const std::string log = ReadData("QXHErrors.log");
  EXPECT_FALSE(log.empty());
  EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
  // Each LF found is checked for a CR just before it.
  for (size_t pos = 0; (pos = log.find('\n', pos)) != std::string::npos; ++pos) {
    EXPECT_EQ(log[pos - 1], '\r') << "one CR LF line per error:\n" << log;
  }
}

// --- The Config table ---

const char kConfigTable[] =
    "CREATE TABLE Config (DivisionID VARCHAR(50) NOT NULL PRIMARY KEY, ini TEXT)";

// A SQLite database with the Config table beside the settings files, and a
// connection to it.
class ConfigTable : public ConfigFiles {
 protected:
  // The table is created through a separate sqlite3 handle before the connection opens, so the
  // code under test finds an existing table.
  void SetUp() override {
    ConfigFiles::SetUp();
    db_path_ = dir_ + "TSData/horalog.db";
    Sql(kConfigTable);
    connection_.Protocol = "sqlite";
    connection_.Database = db_path_;
    connection_.Connect();
  }
  void TearDown() override {
    connection_.Disconnect();
    ConfigFiles::TearDown();
  }

  // Runs SQL directly, outside the code under test.
  void Sql(const std::string& sql) const {
    // Each call opens and closes its own handle, so its changes are committed and visible to
    // connection_ at once. sqlite3_free accepts a null error pointer.
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(db_path_.c_str(), &handle), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << sql << ": " << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(handle);
  }
  // The rows of Config as "DivisionID=ini" texts.
  std::vector<std::string> Rows() {
    // Ordering by DivisionID gives a fixed row order, so whole vectors can be compared.
    db::Query query(connection_);
    query.SQL = "SELECT DivisionID, ini FROM Config ORDER BY DivisionID";
    query.Open();
    std::vector<std::string> rows;
    for (; !query.Eof(); query.Next()) {
      rows.push_back(query.FieldByName("DivisionID").AsRaw() + "=" +
                     query.FieldByName("Ini").AsRaw());
    }
    return rows;
  }
  // Mirrors a request for a division: start-up from the files, then the connection, then
  // LoadOptions, which is the step that consults the Config row.
  TConfig Switched(const std::string& division) {
    TConfig c = Loaded();
    c.set_connection(&connection_);
    c.DivisionID = division;
    c.LoadOptions();
    return c;
  }

  std::string db_path_;
  db::Connection connection_;
};

// A Config row with text replaces the division file before the file is read. The row's keys win,
// and keys found only in the old file are gone. The file is rewritten with CR LF ends although the
// row holds a bare LF from char(10).
TEST_F(ConfigTable, ConfigRowWinsOverTheFileAndRewritesIt) {
  WriteData("SALESQXHoralog.ini", "[Options]\r\nTimesheetRows=8\r\nTaskTerm=Job\r\n");
  Sql("INSERT INTO Config VALUES('SALES', '[Options]' || char(10) || 'TimesheetRows=5')");
  const TConfig c = Switched("SALES");
  EXPECT_EQ(c.TimesheetRows, 5);
  EXPECT_EQ(c.TaskTerm, "Task") << "the file's old keys are gone";
  EXPECT_EQ(ReadData("SALESQXHoralog.ini"), "[Options]\r\nTimesheetRows=5\r\n");
}

// An absent row, an empty one and a NULL one all leave the division file and its keys as they are.
TEST_F(ConfigTable, EmptyOrMissingRowLeavesTheFile) {
  WriteData("SALESQXHoralog.ini", "[Options]\r\nTimesheetRows=8\r\n");
  for (const char* insert :
       {"", "INSERT INTO Config VALUES('SALES', '')", "INSERT INTO Config VALUES('SALES', NULL)"}) {
    Sql("DELETE FROM Config");
    // The empty entry stands for no row, so only the DELETE runs.
    if (*insert) Sql(insert);
    EXPECT_EQ(Switched("SALES").TimesheetRows, 8) << insert;
    EXPECT_EQ(ReadData("SALESQXHoralog.ini"), "[Options]\r\nTimesheetRows=8\r\n") << insert;
  }
}

// SaveOptions writes the file and then stores that exact text as the SALES row, leaving the HR row
// untouched. The quote inside the prefix must survive the SQL.
TEST_F(ConfigTable, SaveOptionsStoresTheFileTextAsTheRow) {
  Sql("INSERT INTO Config VALUES('SALES', 'old'), ('HR', 'other')");
  TConfig c = Switched("SALES");
  c.InvoicePrefix = "O'Brien-";
  c.TimesheetRows = 12;
  c.SaveOptions();
  const std::string text = ReadData("SALESQXHoralog.ini");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"HR=other", "SALES=" + text}));

  // Another process: the row, quotes and line breaks intact, comes back.
  fs::remove(DataFile("SALESQXHoralog.ini"));
  const TConfig r = Switched("SALES");
  EXPECT_EQ(r.InvoicePrefix, "O'Brien-");
  EXPECT_EQ(r.TimesheetRows, 12);
}

// The trigger aborts any insert whose text contains "Refused", so StoreDivisionOptions fails after
// its DELETE. The throw must leave no open transaction and the old row in place. A later store
// with other text must succeed on the same connection.
TEST_F(ConfigTable, FailedInsertKeepsTheOldRow) {
  Sql("INSERT INTO Config VALUES('SALES', 'old')");
  Sql("CREATE TRIGGER refuse BEFORE INSERT ON Config WHEN NEW.ini LIKE '%Refused%' "
      "BEGIN SELECT RAISE(ABORT, 'refused by trigger'); END");
  TConfig c = Switched("SALES");
  EXPECT_THROW(c.StoreDivisionOptions("[Options]\r\nRefused=1\r\n"), db::DbError);
  EXPECT_FALSE(connection_.InTransaction());
  EXPECT_EQ(Rows(), std::vector<std::string>{"SALES=old"});

  c.StoreDivisionOptions("[Options]\r\nAccepted=1\r\n");
  EXPECT_EQ(Rows(), std::vector<std::string>{"SALES=[Options]\r\nAccepted=1\r\n"});
}

// Dropping the table makes reading the row fail. LoadOptions must log an error naming Config and
// then take the keys from the division file.
TEST_F(ConfigTable, UnreadableConfigTableFallsBackToTheFile) {
  Sql("DROP TABLE Config");
  WriteData("SALESQXHoralog.ini", "[Options]\r\nTimesheetRows=8\r\n");
  EXPECT_EQ(Switched("SALES").TimesheetRows, 8);
  const std::string log = ReadData("QXHErrors.log");
  EXPECT_NE(log.find("Config"), std::string::npos) << log;
}

// A disconnected connection counts as none. The row is not read (defaults, not 5),
// ReadDivisionOptions returns empty, and a store neither writes nor throws. SaveOptions with no
// connection at all still writes the file.
TEST_F(ConfigTable, NothingHappensWithoutAnOpenConnection) {
  Sql("INSERT INTO Config VALUES('SALES', '[Options]' || char(10) || 'TimesheetRows=5')");
  connection_.Disconnect();
  TConfig c = Switched("SALES");
  EXPECT_EQ(c.TimesheetRows, 10);
  EXPECT_EQ(c.ReadDivisionOptions(), "");
  c.StoreDivisionOptions("x");  // no database: nothing to store, no error
  c.set_connection(nullptr);
  c.SaveOptions();
  EXPECT_TRUE(sys::FileExists(DataFile("SALESQXHoralog.ini")));
}

}  // namespace
