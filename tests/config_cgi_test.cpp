// The configuration page through the real program: shown to and saved by
// administrators only, and read by the requests that follow the save.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "cgi_harness.h"
#include "platform/sys/ini_file.h"

namespace {


// The exact text every non-administrator gets, as MessageText gives it with the message page
// stripped, Back and Main links included; it is compared for equality, so any change in the
// program's wording fails OnlyAdministratorsShowOrSave.
const char kRefusal[] =
    "Only administrators can change configuration options<BR><BR>\r\n"
    "<P><A HREF=\"javascript:history.back(-1)\">Back</A> <A "
    "HREF=\"HoralogWeb.exe?Page=Menu&Action=tsheet\">Main</A>\r\n";
// Looked for with Contains: its presence marks a save that went through, its absence a refusal or
// rejection.
const char kSaved[] = "Configuration saved.";


// Read in binary so the CR LF line ends stay as the program wrote them; a file that cannot be
// opened gives an empty text.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The value posted for a field ("<absent>" when the form has none).
std::string FieldOf(const Fields& fields, const std::string& name) {
  // Only the first field with the name counts; later duplicates are ignored.
  for (const auto& [k, v] : fields)
    if (k == name) return v;
  return "<absent>";
}

// Sets a field, adding it when the form has none; an empty value with
// `remove` drops it (an unticked check box).
void Put(Fields& fields, const std::string& name, const std::string& value, bool remove = false) {
  // Only the first field with the name is changed or dropped, and removing a field the form lacks
  // does nothing.
  for (auto it = fields.begin(); it != fields.end(); ++it) {
    if (it->first != name) continue;
    if (remove) {
      fields.erase(it);
    } else {
      it->second = value;
    }
    return;
  }
  if (!remove) fields.push_back({name, value});
}

// Runs once per backend from TestBackends. In SetUp, ada and root have level "A", ann "U", max "M"
// and low "a". All but root are in division ENG; root has none, so its saves go to the main
// settings file.
class ConfigCgi : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    site_ = std::make_unique<Installation>(GetParam());
    site_->AddEmployee("ada", "pw", "A", "ENG");
    site_->AddEmployee("root", "pw", "A");
    site_->AddEmployee("ann", "pw", "U", "ENG");
    site_->AddEmployee("max", "pw", "M", "ENG");
    site_->AddEmployee("low", "pw", "a", "ENG");  // the rule asks for exactly "A"
    // The administrator's cookie is made once here; the other users log in inside the tests that
    // need them.
    ada_ = site_->Login("ada", "pw");
  }

  CgiResult Show(const std::string& cookie) {
    // The same request the menu sends to open the configuration page.
    return site_->Post(Form({{"Page", "Menu"}, {"Action", "config"}}), cookie);
  }
  CgiResult Save(const std::string& cookie, Fields fields) {
    // Save takes the fields by value, so Page=Config is set on its own copy and the caller's form
    // is left as it was.
    Put(fields, "Page", "Config");
    return site_->Post(Form(fields), cookie);
  }
  // The form of the page as shown, as the browser would post it untouched.
  Fields Shown(const std::string& cookie) {
    const CgiResult page = Show(cookie);
    // EXPECT rather than ASSERT: a page without the form still yields its fields, and the test
    // goes on to report the later mismatches.
    EXPECT_TRUE(Contains(page.body, "id=\"cf-form\"")) << page.body;
    return ShownFields(page.body);
  }
  // The whole text is compared before and after, so any rewrite of the file shows, even one with
  // the same values.
  std::string MainIni() { return FileText(site_->dir() + "/TSData/QXHoralog.ini"); }

  std::unique_ptr<Installation> site_;
  std::string ada_;
};

// Each of the three non-administrators both shows and saves. Afterwards the main file must be byte
// for byte the same, there must be no ENG division file (all three are in ENG), and there must be
// no Config row.
TEST_P(ConfigCgi, OnlyAdministratorsShowOrSave) {
  const std::string main_before = MainIni();
  static const struct {
    const char* who;
    bool save;
  } cases[] = {{"ann", false}, {"ann", true},  {"max", false},
               {"max", true},  {"low", false}, {"low", true}};
  for (const auto& c : cases) {
    const std::string cookie = site_->Login(c.who, "pw");
    const CgiResult r =
        c.save ? Save(cookie, {{"TimesheetRows", "3"}, {"Protocol", "sqlite"}}) : Show(cookie);
    EXPECT_EQ(r.MessageText(), kRefusal) << c.who << (c.save ? " saving" : " showing");
  }
  EXPECT_EQ(MainIni(), main_before);
  EXPECT_FALSE(std::ifstream(site_->dir() + "/TSData/ENGQXHoralog.ini").good());
  EXPECT_EQ(site_->Scalar("SELECT COUNT(*) FROM Config"), "0");
}

// Both requests carry the administrator's cookie, so only the request's form decides the outcome:
// a POST whose Origin differs from Host, and a GET carrying the same fields in the query, must
// both save nothing.
TEST_P(ConfigCgi, SaveIsAWriteOfThisSite) {
  const std::string main_before = MainIni();
  CgiCall foreign;
  foreign.method = "POST";
  foreign.body = Form({{"Page", "Config"}, {"TimesheetRows", "3"}});
  foreign.cookie = ada_;
  foreign.env = {{"HTTP_ORIGIN", "http://evil.test"}, {"HTTP_HOST", "127.0.0.1"}};
  EXPECT_FALSE(Contains(site_->Run(foreign).body, kSaved));
  const CgiResult get = site_->Get("Page=Config&TimesheetRows=3", ada_);
  EXPECT_FALSE(Contains(get.body, kSaved)) << get.body;
  EXPECT_EQ(MainIni(), main_before);
  EXPECT_EQ(site_->Scalar("SELECT COUNT(*) FROM Config"), "0");
}

// The defaults are asserted first, so the later comparisons prove a change. The edits include an
// unticked check box, a term with quotes, an ampersand and angle brackets that must round-trip
// through the page's entities, and an apostrophe in the prefix.
TEST_P(ConfigCgi, SavedValuesComeBackAndTheNextRequestUsesThem) {
  Fields form = Shown(ada_);
  ASSERT_EQ(FieldOf(form, "TimesheetRows"), "10");
  ASSERT_EQ(FieldOf(form, "WeekDay"), "Monday");
  ASSERT_EQ(FieldOf(form, "Round"), "nearest");
  Put(form, "TimesheetRows", "3");
  Put(form, "WeekDay", "Sunday");
  Put(form, "Round", "up");
  Put(form, "RoundTimeBy", "0.25");
  Put(form, "HoursPerDay", "7.5");
  Put(form, "MinimumBillingIncrement", "0.5h");
  Put(form, "HideTaskColumn", "True");
  Put(form, "ManagersApproveTimesheets", "", true);
  Put(form, "EmployeeTerm", "Staff \"A&B\" <x>");
  Put(form, "InvoicePrefix", "INV-'26");

  const CgiResult saved = Save(ada_, form);
  EXPECT_EQ(saved.status, 200);
  EXPECT_TRUE(Contains(saved.body, kSaved)) << saved.body;
  // The response to the save already shows the form with the new values.
  EXPECT_EQ(FieldOf(ShownFields(saved.body), "TimesheetRows"), "3");

  // What the page shows again is what was posted (the lenient number read).
  Fields expected = form;
  // "0.5h" is read leniently as 0.5, so the page shows 0.5. Both lists are sorted, so only the
  // fields and values are compared, not their order.
  Put(expected, "MinimumBillingIncrement", "0.5");
  Put(expected, "Page", "Config");
  Fields again = Shown(ada_);
  std::sort(expected.begin(), expected.end());
  std::sort(again.begin(), again.end());
  EXPECT_EQ(again, expected);

  // The division's options: its file and its Config row.
  const std::string row = site_->Scalar("SELECT ini FROM Config WHERE DivisionID='ENG'");
  EXPECT_TRUE(Contains(row, "TimesheetRows=3\r\n")) << row;
  EXPECT_TRUE(Contains(row, "RoundUp=1\r\n")) << row;
  EXPECT_TRUE(Contains(FileText(site_->dir() + "/TSData/ENGQXHoralog.ini"), "DayOfWeek=0\r\n"));

  // The timesheet of the division follows: three rows, no task column,
  // weeks from Sunday, the new term.
  const std::string ann = site_->Login("ann", "pw");
  const CgiResult sheet =
      site_->Post(Form({{"Page", "Menu"}, {"Action", "tsheet"}, {"TSDate", "2024-03-06"}}), ann);
  const Fields grid = ShownFields(sheet.body);
  // Rows are numbered from 0: with TimesheetRows=3, D-1-2 is the last row and D-1-3 must not
  // exist.
  EXPECT_NE(FieldOf(grid, "D-1-2"), "<absent>");
  EXPECT_EQ(FieldOf(grid, "D-1-3"), "<absent>");
  EXPECT_FALSE(Contains(sheet.body, "<SELECT name=\"Task-0\""));
  // 2024-03-06 is a Wednesday, so with Sunday as the first day its week starts on 2024-03-03.
  EXPECT_TRUE(Contains(sheet.body, "data-week-start=\"2024-03-03\"")) << "weeks start on Sunday";
  // Another division keeps its own options.
  site_->AddEmployee("sam", "pw", "A", "SALES");
  // sam is an administrator in SALES, which has no saved options, so the page shows the default of
  // 10.
  EXPECT_EQ(FieldOf(Shown(site_->Login("sam", "pw")), "TimesheetRows"), "10");
}

// root has no division, so its save rewrites QXHoralog.ini itself. The keys set here and the
// appended comment line are not on the page, and all of them must survive the save.
TEST_P(ConfigCgi, KeysNotOnThePageAreWrittenBackUnchanged) {
  // An administrator without a division saves into the main settings file.
  site_->SetIni("Options", "IDInPullDowns", "1");
  site_->SetIni("Options", "UseMonthlyTimesheets", "1");
  site_->SetIni("Options", "DefaultPrevWeek", "1");
  site_->SetIni("Options", "TimesheetAccountColumnWidth", "12");
  site_->SetIni("Options", "ReportsPath", "/srv/reports");
  site_->SetIni("Options", "Custom", "kept as it is");
  site_->SetIni("Defaults", "LastTable", "4");
  site_->SetIni("Defaults", "ShowTips", "0");
  { std::ofstream(site_->dir() + "/TSData/QXHoralog.ini", std::ios::app) << "; a note\r\n"; }
  const std::string ini = site_->dir() + "/TSData/QXHoralog.ini";
  static const struct {
    const char* section;
    const char* key;
  } kept[] = {{"Options", "Port"},  // "0" when missing, as it is read
              {"Options", "IDInPullDowns"},
              {"Options", "UseMonthlyTimesheets"},
              {"Options", "DefaultPrevWeek"},
              {"Options", "TimesheetAccountColumnWidth"},
              {"Options", "ReportsPath"},
              {"Options", "Custom"},
              {"Defaults", "LastTable"},
              {"Defaults", "ShowTips"},
              {"Regional", "DecimalSeparator"},
              {"Regional", "ShortDateFormat"}};
  std::vector<std::string> before;
  for (const auto& k : kept)
    before.push_back(sys::IniFile(ini).ReadString(k.section, k.key,
                                                  k.key == std::string("Port") ? "0" : "<none>"));

  const std::string root = site_->Login("root", "pw");
  Fields form = Shown(root);
  Put(form, "HoursPerWeek", "38");
  // ASSERT: without a save, the checks on the file below would prove nothing.
  ASSERT_TRUE(Contains(Save(root, form).body, kSaved));

  const sys::IniFile after(ini);
  for (size_t i = 0; i < std::size(kept); ++i)
    EXPECT_EQ(after.ReadString(kept[i].section, kept[i].key,
                               kept[i].key == std::string("Port") ? "0" : "<none>"),
              before[i])
        << kept[i].key;
  EXPECT_EQ(after.ReadString("Options", "HoursPerWeek", ""), "38");
  EXPECT_TRUE(Contains(FileText(ini), "; a note\r\n"));
  // The request after the save still connects and still holds the options.
  EXPECT_EQ(FieldOf(Shown(root), "HoursPerWeek"), "38");
}

TEST_P(ConfigCgi, ConnectionSettingsApplyFromTheNextRequest) {
  Fields form = Shown(ada_);
  // A database that does not exist: under TSData for SQLite, a database name on the server
  // backends.
  Put(form, "DataBaseName", GetParam() == "sqlite" ? "TSData/elsewhere.db" : "hl_elsewhere");
  const CgiResult saved = Save(ada_, form);
  EXPECT_TRUE(Contains(saved.body, kSaved)) << "the save itself runs on the old connection";
  const CgiResult next = site_->Get("", ada_);
  // The saved settings take effect from the next request, which fails to connect and shows the
  // error page with status 500.
  EXPECT_EQ(next.status, 500);
  EXPECT_TRUE(Contains(next.body, "Unhandled Exception: ")) << next.body;
}

// Posting all six connection fields empty must leave each stored value as it was, with a missing
// key kept missing (HasKey tells it apart from an empty one). The next request must still connect.
TEST_P(ConfigCgi, EmptyConnectionFieldsKeepTheSettings) {
  // A fresh installation's file: the user and password written empty, no port.
  if (GetParam() == "sqlite") {
    site_->SetIni("Options", "DBUserName", "");
    site_->SetIni("Options", "DBPassword", "");
  }
  const char* const kKeys[] = {"IPAddr",       "Protocol",   "Port",
                               "DataBaseName", "DBUserName", "DBPassword"};
  const std::string ini = site_->dir() + "/TSData/QXHoralog.ini";
  auto stored = [&] {
    std::vector<std::string> values;
    const sys::IniFile file(ini);
    for (const char* key : kKeys)
      values.push_back(file.HasKey("Options", key) ? file.ReadString("Options", key, "")
                                                   : "<absent>");
    return values;
  };
  const std::vector<std::string> before = stored();
  Fields form = Shown(ada_);
  for (const char* key : kKeys) Put(form, key, "");
  ASSERT_TRUE(Contains(Save(ada_, form).body, kSaved));
  EXPECT_EQ(stored(), before);
  // The next request still connects with them.
  EXPECT_EQ(FieldOf(Shown(ada_), "TimesheetRows"), "10");
}

// Each bad number also carries a valid TimesheetRows=4 change. The whole save is refused, and the
// page shows the stored 10. The form is reloaded on each pass, so one attempt does not carry into
// the next.
TEST_P(ConfigCgi, ANumberThatCannotBeTakenSavesNothing) {
  const std::string main_before = MainIni();
  static const struct {
    const char* field;
    const char* value;
    const char* message;
  } rejects[] = {
      {"HoursPerDay", "-", "Nothing was saved: Hours per day must be a number"},
      {"HoursPerDay", ".", "Nothing was saved: Hours per day must be a number"},
      {"HoursPerDay", "eight", "Nothing was saved: Hours per day must be a number"},
      {"RoundTimeBy", "-0.25", "Nothing was saved: Rounding step cannot be negative"},
      {"MaxHoursPerWeek", "-1", "Nothing was saved: Maximum hours per week cannot be negative"},
  };
  for (const auto& bad : rejects) {
    Fields form = Shown(ada_);
    Put(form, "TimesheetRows", "4");
    Put(form, bad.field, bad.value);
    const CgiResult r = Save(ada_, form);
    EXPECT_EQ(r.status, 200) << bad.value;
    EXPECT_TRUE(Contains(r.body, bad.message)) << r.body;
    EXPECT_FALSE(Contains(r.body, kSaved)) << bad.value;
    EXPECT_EQ(FieldOf(ShownFields(r.body), "TimesheetRows"), "10") << bad.value;
  }
  EXPECT_EQ(MainIni(), main_before);
  EXPECT_EQ(site_->Scalar("SELECT COUNT(*) FROM Config"), "0");
}

// The server backends already store a password; for SQLite one is saved first. The text search
// runs only for that planted value, while the empty field is checked on every backend.
TEST_P(ConfigCgi, TheDatabasePasswordNeverReachesThePage) {
  const std::string ini = site_->dir() + "/TSData/QXHoralog.ini";
  auto stored = [&] { return sys::IniFile(ini).ReadString("Options", "DBPassword", ""); };
  if (stored().empty()) {
    // SQLite needs no password: give the file one to keep.
    Fields form = Shown(ada_);
    Put(form, "DBPassword", "s3cret-pw");
    ASSERT_TRUE(Contains(Save(ada_, form).body, kSaved));
  }
  const std::string password = stored();
  ASSERT_FALSE(password.empty());
  const CgiResult page = Show(ada_);
  if (password == "s3cret-pw") EXPECT_FALSE(Contains(page.body, password)) << page.body;
  EXPECT_EQ(FieldOf(ShownFields(page.body), "DBPassword"), "");
  // The form posted back as shown keeps the stored password.
  const CgiResult saved = Save(ada_, ShownFields(page.body));
  EXPECT_TRUE(Contains(saved.body, kSaved)) << saved.body;
  EXPECT_EQ(FieldOf(ShownFields(saved.body), "DBPassword"), "");
  EXPECT_EQ(stored(), password);
}

// Each test is named after its backend, for example
// Backends/ConfigCgi.SaveIsAWriteOfThisSite/sqlite.
INSTANTIATE_TEST_SUITE_P(Backends, ConfigCgi, ::testing::ValuesIn(TestBackends()),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

}  // namespace
