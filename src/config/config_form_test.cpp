/*
 * Tests ReadConfigurationForm and ConfigurationTag against a TConfig whose page settings all
 * differ from the form's defaults, so each default taken and each setting kept can be seen. Posted
 * turns a map of fields into a FormReader, and Shown renders every page setting as text so two
 * configurations compare as whole maps. Each table case starts from a fresh Stored(), so no case
 * sees another's changes. RegionalDecimalSeparator changes the global regional settings and puts
 * back a default-constructed sys::Regional at its end.
 */
#include "config/config_form.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/sys/regional.h"

namespace {

using Fields = std::map<std::string, std::string>;

// A form whose fields are taken as FormValue takes them.
FormReader Posted(const Fields& fields) {
  // The fields are captured by value, so the reader stays valid after the map it was built from is
  // gone; most calls pass a temporary such as Posted({}).
  return [fields](const std::string& name, const std::string& def) {
    auto it = fields.find(name);
    // An empty value gives def just like a missing key, so posting {"X", ""} and not posting X at
    // all read the same.
    return it == fields.end() || it->second.empty() ? def : it->second;
  };
}

// Every setting the page edits, as text.
std::map<std::string, std::string> Shown(const TConfig& c) {
  // Booleans become "1" or "0" so that the expected tables hold only strings.
  auto b = [](bool v) { return std::string(v ? "1" : "0"); };
  // Floats go through sys::FloatToStrPoint; the tables expect texts such as "0.5", "37.5" and
  // "0.001".
  auto n = [](double v) { return sys::FloatToStrPoint(v); };
  // Only the settings the page edits are listed; Port, Language and the other settings left off
  // the page are checked in SettingsNotOnThePageAreLeftAlone.
  return {
      {"LimitProjectsByEmployee", b(c.LimitProjectsByEmployee)},
      {"LimitTasksByEmployee", b(c.LimitTasksByEmployee)},
      {"MinBill", n(c.MinBill)},
      {"HoursPerWeek", n(c.HoursPerWeek)},
      {"MaxHoursPerWeek", n(c.MaxHoursPerWeek)},
      {"HoursPerDay", n(c.HoursPerDay)},
      {"MaxSickDays", std::to_string(c.MaxSickDays)},
      {"Rounding", b(c.Rounding)},
      {"RoundUp", b(c.RoundUp)},
      {"Round", n(c.Round)},
      {"InvoicePrefix", c.InvoicePrefix},
      {"DayOfWeek", std::to_string(c.DayOfWeek)},
      {"PastTimeEntryPeriod", std::to_string(c.PastTimeEntryPeriod)},
      {"TimesheetRows", std::to_string(c.TimesheetRows)},
      {"ManagersApproveTimesheets", b(c.ManagersApproveTimesheets)},
      {"HideClientColumn", b(c.HideClientColumn)},
      {"HideProjectColumn", b(c.HideProjectColumn)},
      {"HideTaskColumn", b(c.HideTaskColumn)},
      {"HideCommentsColumn", b(c.HideCommentsColumn)},
      {"DefaultToPreviousWeeksTimesheet", b(c.DefaultToPreviousWeeksTimesheet)},
      {"EmployeeTerm", c.EmployeeTerm},
      {"ClientTerm", c.ClientTerm},
      {"ProjectTerm", c.ProjectTerm},
      {"TaskTerm", c.TaskTerm},
      {"IPAddr", c.IPAddr},
      {"Protocol", c.Protocol},
      {"DataBaseName", c.DataBaseName},
      {"DBUserName", c.DBUserName},
      {"DBPassword", c.DBPassword},
  };
}

// Settings that differ from every default of the form, so a default taken
// shows as a change.
TConfig Stored() {
  TConfig c;
  c.LimitProjectsByEmployee = c.LimitTasksByEmployee = c.ManagersApproveTimesheets = true;
  c.HideClientColumn = c.HideProjectColumn = c.HideTaskColumn = c.HideCommentsColumn = true;
  c.DefaultToPreviousWeeksTimesheet = true;
  // 9 differs from every float default the form gives (0 for the hour fields and MinBill, 0.001
  // for Round).
  c.MinBill = c.HoursPerWeek = c.MaxHoursPerWeek = c.HoursPerDay = c.Round = 9;
  // 3 differs from the form's whole-number defaults: 0, 10 timesheet rows, and 65535 for a weekday
  // naming no day.
  c.MaxSickDays = c.PastTimeEntryPeriod = c.TimesheetRows = c.DayOfWeek = 3;
  c.Rounding = c.RoundUp = true;
  c.InvoicePrefix = c.EmployeeTerm = c.ClientTerm = c.ProjectTerm = c.TaskTerm = "old";
  // "old" in the connection fields is what lets the empty-form case prove they are kept rather
  // than reset.
  c.IPAddr = c.Protocol = c.DataBaseName = c.DBUserName = c.DBPassword = "old";
  return c;
}

// Form fields and settings do not always share a name: MinimumBillingIncrement sets MinBill,
// RoundTimeBy sets Round, WeekDay sets DayOfWeek, and the field Round carries the rounding choice.
// In the 16-bit case 65537 & 0xFFFF gives 1 and 70000 - 65536 gives 4464.
TEST(ReadConfigurationForm, FieldsTable) {
  static const struct {
    const char* name;
    Fields posted;
    // Only the named keys are compared, so a case such as the check box one says nothing about the
    // settings it leaves out.
    std::map<std::string, std::string> expected;  // the settings named; the rest not checked
  } cases[] = {
      {"an empty form gives every default",
       {},
       {{"LimitProjectsByEmployee", "0"},
        {"LimitTasksByEmployee", "0"},
        {"MinBill", "0"},
        {"HoursPerWeek", "0"},
        {"MaxHoursPerWeek", "0"},
        {"HoursPerDay", "0"},
        {"MaxSickDays", "0"},
        {"Rounding", "1"},
        {"RoundUp", "0"},
        {"Round", "0.001"},
        {"InvoicePrefix", ""},
        {"DayOfWeek", "65535"},
        {"PastTimeEntryPeriod", "0"},
        {"TimesheetRows", "10"},
        {"ManagersApproveTimesheets", "0"},
        {"HideClientColumn", "0"},
        {"HideProjectColumn", "0"},
        {"HideTaskColumn", "0"},
        {"HideCommentsColumn", "0"},
        {"DefaultToPreviousWeeksTimesheet", "0"},
        {"EmployeeTerm", "Employee"},
        {"ClientTerm", "Client"},
        {"ProjectTerm", "Project"},
        {"TaskTerm", "Task"},
        // Empty connection fields keep their settings: no invented server or user.
        {"IPAddr", "old"},
        {"Protocol", "old"},
        {"DataBaseName", "old"},
        {"DBUserName", "old"},
        {"DBPassword", "old"}}},

      {"check boxes are on only for True",
       {{"LimitProjectsByEmployee", "True"},
        {"LimitTasksByEmployee", "true"},
        {"HideClientColumn", "1"},
        {"HideProjectColumn", "on"},
        {"HideTaskColumn", "True"},
        {"ManagersApproveTimesheets", "True"}},
       {{"LimitProjectsByEmployee", "1"},
        {"LimitTasksByEmployee", "0"},
        {"HideClientColumn", "0"},
        {"HideProjectColumn", "0"},
        {"HideTaskColumn", "1"},
        {"ManagersApproveTimesheets", "1"}}},
      {"numbers are read leniently",
       {{"MinimumBillingIncrement", "0.5h"},
        {"HoursPerWeek", "37.5"},
        {"HoursPerDay", "about 7"},
        {"RoundTimeBy", "0.25"},
        {"MaxSickDays", "12 days"}},
       {{"MinBill", "0.5"},
        {"HoursPerWeek", "37.5"},
        {"HoursPerDay", "7"},
        {"Round", "0.25"},
        {"MaxSickDays", "12"}}},
      {"whole numbers keep their low 16 bits",
       {{"TimesheetRows", "0"}, {"MaxSickDays", "65537"}, {"PastTimeEntryPeriod", "70000"}},
       {{"TimesheetRows", "0"}, {"MaxSickDays", "1"}, {"PastTimeEntryPeriod", "4464"}}},
      {"the weekday by its name", {{"WeekDay", "Monday"}}, {{"DayOfWeek", "1"}}},
      {"Sunday is 0", {{"WeekDay", "Sunday"}}, {{"DayOfWeek", "0"}}},
      {"Saturday is 6", {{"WeekDay", "Saturday"}}, {{"DayOfWeek", "6"}}},
      {"a text naming no day", {{"WeekDay", "Funday"}}, {{"DayOfWeek", "65535"}}},
      {"rounding up", {{"Round", "up"}}, {{"Rounding", "1"}, {"RoundUp", "1"}}},
      {"rounding down", {{"Round", "down"}}, {{"Rounding", "1"}, {"RoundUp", "0"}}},
      {"no rounding keeps RoundUp", {{"Round", "none"}}, {{"Rounding", "0"}, {"RoundUp", "1"}}},
      {"the choice is case-sensitive", {{"Round", "NONE"}}, {{"Rounding", "1"}, {"RoundUp", "0"}}},
      {"texts as posted",
       {{"InvoicePrefix", "INV-"},
        {"EmployeeTerm", "Staff <b>"},
        {"Protocol", "sqlite"},
        {"DataBaseName", "TSData/horalog.db"},
        {"DBPassword", "p\"w'&"},
        {"IPAddr", "10.0.0.2"}},
       {{"InvoicePrefix", "INV-"},
        {"EmployeeTerm", "Staff <b>"},
        {"Protocol", "sqlite"},
        {"DataBaseName", "TSData/horalog.db"},
        {"DBPassword", "p\"w'&"},
        {"IPAddr", "10.0.0.2"}}},
  };
  for (const auto& c : cases) {
    // A fresh copy per case means a setting that should take its default really changes from the
    // stored value.
    TConfig config = Stored();
    ConfigFormError error;
    // ASSERT ends the test at the first form that is refused, and the streamed name says which
    // case it was.
    ASSERT_TRUE(ReadConfigurationForm(Posted(c.posted), config, error)) << c.name;
    const auto shown = Shown(config);
    // shown.at throws on a key missing from Shown, so a misspelt expected key fails the test
    // rather than passing unchecked.
    for (const auto& [key, value] : c.expected)
      EXPECT_EQ(shown.at(key), value) << c.name << ": " << key;
  }
}

TEST(ReadConfigurationForm, SettingsNotOnThePageAreLeftAlone) {
  TConfig config = Stored();
  // These settings get values that the empty form below would overwrite if the reader touched
  // them.
  config.Port = "3306";
  config.Language = "English";
  config.UseMonthlyTimesheets = config.IDInPullDowns = config.DefaultPrevWeek = true;
  config.TimesheetAccountColumnWidth = 12;
  ConfigFormError error;
  ASSERT_TRUE(ReadConfigurationForm(Posted({}), config, error));
  EXPECT_EQ(config.Port, "3306");
  EXPECT_EQ(config.Language, "English");
  EXPECT_TRUE(config.UseMonthlyTimesheets && config.IDInPullDowns && config.DefaultPrevWeek);
  EXPECT_EQ(config.TimesheetAccountColumnWidth, 12);
}

TEST(ReadConfigurationForm, NumbersThatDoNotReadChangeNothing) {
  // The problem texts must match those ReadConfigurationForm puts into ConfigFormError::problem
  // exactly.
  static const char kNaN[] = "must be a number";
  static const char kNegative[] = "cannot be negative";
  // "99999999999" is above and "-3000000000" below the 32-bit range. "-", "." and "-." have no
  // digit. "-0.5h" reads leniently as -0.5 and is refused as negative.
  static const struct {
    const char* field;
    const char* value;
    const char* problem;
  } rejects[] = {
      {"MinimumBillingIncrement", "-", kNaN},
      {"HoursPerWeek", ".", kNaN},
      {"HoursPerDay", "-.", kNaN},
      {"RoundTimeBy", "about -", kNaN},
      {"MaxSickDays", "99999999999", kNaN},
      {"TimesheetRows", "-3000000000", kNaN},
      // No digit at all: read leniently it would be a silent 0.
      {"HoursPerDay", "eight", kNaN},
      {"TimesheetRows", "ten", kNaN},
      {"PastTimeEntryPeriod", "none", kNaN},
      // Counts, lengths of time and steps are never negative.
      {"HoursPerDay", "-8", kNegative},
      {"HoursPerWeek", "-40", kNegative},
      {"MaxHoursPerWeek", "-1", kNegative},
      {"RoundTimeBy", "-0.25", kNegative},
      {"MinimumBillingIncrement", "-0.5h", kNegative},
      {"TimesheetRows", "-5", kNegative},
      {"MaxSickDays", "-1", kNegative},
  };
  for (const auto& r : rejects) {
    TConfig config = Stored();
    const auto before = Shown(config);
    ConfigFormError error;
    // Every other field is posted with a value that reads.
    Fields posted = {{"HoursPerWeek", "40"}, {"TimesheetRows", "5"}, {"EmployeeTerm", "Staff"}};
    // When the rejected field is HoursPerWeek or TimesheetRows, its value replaces the valid one
    // posted above.
    posted[r.field] = r.value;
    EXPECT_FALSE(ReadConfigurationForm(Posted(posted), config, error)) << r.field;
    // The whole map of page settings is compared, not just the rejected field.
    EXPECT_EQ(Shown(config), before) << r.field;
    EXPECT_EQ(error.field, r.field);
    EXPECT_EQ(error.value, r.value);
    // Only the presence of a label is checked, not its text.
    EXPECT_FALSE(error.label.empty()) << r.field;
    EXPECT_EQ(error.problem, r.problem) << r.field << " " << r.value;
  }
}

// Leading and trailing text around the number is skipped: " 7.5 hours" gives 7.5 and "h8" gives 8.
// A posted "0" reads because zero is not negative.
TEST(ReadConfigurationForm, LenientNumbersStillRead) {
  static const struct {
    const char* value;
    double expected;
  } cases[] = {{"0.5h", 0.5}, {"0", 0}, {" 7.5 hours", 7.5}, {"h8", 8}};
  for (const auto& c : cases) {
    TConfig config = Stored();
    ConfigFormError error;
    EXPECT_TRUE(ReadConfigurationForm(Posted({{"HoursPerDay", c.value}}), config, error)) << c.value;
    // Exact equality on doubles holds here because 0.5, 0, 7.5 and 8 are all exact in binary.
    EXPECT_EQ(config.HoursPerDay, c.expected) << c.value;
  }
}

TEST(ReadConfigurationForm, RegionalDecimalSeparator) {
  // The decimal separator is global state shared by the reader and the tag writer, so one setting
  // governs both directions.
  sys::GetRegional().decimal_separator = ',';
  TConfig config = Stored();
  ConfigFormError error;
  // With ',' as separator, "7,5" reads as 7.5.
  EXPECT_TRUE(ReadConfigurationForm(Posted({{"HoursPerDay", "7,5"}}), config, error));
  EXPECT_EQ(config.HoursPerDay, 7.5);
  std::string out;
  ASSERT_TRUE(ConfigurationTag(config, "HOURS_PER_DAY", out));
  EXPECT_EQ(out, "7,5");
  // Puts back the default regional settings so later tests read and write with the default
  // separator.
  sys::GetRegional() = sys::Regional();
}

// on is Stored with fractional and escapable values. off clears three check boxes and rounding and
// sets a weekday naming no day. down keeps rounding on but rounds to nearest.
TEST(ConfigurationTag, Table) {
  TConfig on = Stored();
  on.MinBill = 0.25;
  on.HoursPerWeek = 37.5;
  // One third shows as fifteen significant digits, "0.333333333333333".
  on.Round = 1.0 / 3;
  on.DayOfWeek = 1;
  // The prefix holds &, <, " and > so that each escape can be seen in the output.
  on.InvoicePrefix = "A&B <\"x\">";
  // The password is not empty, so the empty DATABASE_PASSWORD output shows it is withheld rather
  // than absent.
  on.DBPassword = "it's";
  TConfig off = on;
  off.LimitProjectsByEmployee = off.ManagersApproveTimesheets = off.HideClientColumn = false;
  off.Rounding = false;
  // 65535 names no day, so no weekday option is marked selected.
  off.DayOfWeek = 65535;
  TConfig down = on;
  down.RoundUp = false;
  // Most check boxes write checked="checked", but MANAGERS_APPROVE_TIMESHEETS and the three ROUND_
  // options write a bare "checked".
  static const struct {
    const char* tag;
    const TConfig* config;
    const char* expected;
  } cases[] = {
      {"LIMIT_PROJECTS_BY_EMPLOYEE", &on, "checked=\"checked\""},
      {"LIMIT_PROJECTS_BY_EMPLOYEE", &off, ""},
      {"HIDE_CLIENT_COLUMN", &on, "checked=\"checked\""},
      {"DEFAULT_TO_PREVIOUS_PERIODS_TIMESHEET", &on, "checked=\"checked\""},
      {"MANAGERS_APPROVE_TIMESHEETS", &on, "checked"},
      {"MANAGERS_APPROVE_TIMESHEETS", &off, ""},
      {"MINIMUM_BILLING_INCREMENT", &on, "0.25"},
      {"HOURS_PER_WEEK", &on, "37.5"},
      {"ROUND_TIME_BY", &on, "0.333333333333333"},
      {"MAX_SICK_DAYS", &on, "3"},
      {"TIMESHEET_ROWS", &on, "3"},
      {"ROUND_UP", &on, "checked"},
      {"ROUND_DOWN", &on, ""},
      {"ROUND_NONE", &on, ""},
      {"ROUND_UP", &down, ""},
      {"ROUND_DOWN", &down, "checked"},
      {"ROUND_UP", &off, ""},  // RoundUp still on, rounding off
      {"ROUND_DOWN", &off, ""},
      {"ROUND_NONE", &off, "checked"},
      {"INVOICE_PREFIX", &on, "A&amp;B &lt;&quot;x&quot;&gt;"},
      {"DATABASE_PASSWORD", &on, ""},  // never sent back to the browser
      {"PROTOCOL", &on, "old"},
      {"WEEKDAY_PULL_DOWN_LIST", &on,
       "<option>Sunday</option><option selected=\"selected\">Monday</option>"
       "<option>Tuesday</option><option>Wednesday</option><option>Thursday</option>"
       "<option>Friday</option><option>Saturday</option>"},
      {"WEEKDAY_PULL_DOWN_LIST", &off,
       "<option>Sunday</option><option>Monday</option><option>Tuesday</option>"
       "<option>Wednesday</option><option>Thursday</option><option>Friday</option>"
       "<option>Saturday</option>"},
  };
  for (const auto& c : cases) {
    // Starting from "unset" proves that a tag expected to be empty really sets out to "".
    std::string out = "unset";
    EXPECT_TRUE(ConfigurationTag(*c.config, c.tag, out)) << c.tag;
    EXPECT_EQ(out, c.expected) << c.tag;
  }
  std::string out;
  // Tags match case-sensitively: the lower-case name, a tag from another page, the empty name and
  // the setting name Port are all refused.
  for (const char* other : {"timesheet_rows", "STATUS_MESSAGE", "", "Port"})
    EXPECT_FALSE(ConfigurationTag(on, other, out)) << other;
}

}  // namespace
