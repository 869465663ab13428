// The configuration form: one table of the posted fields and one of the
// page's tags, each row naming the setting it reads or writes.
#include "config/config_form.h"

#include "platform/sys/errors.h"
#include "platform/sys/regional.h"
#include "platform/sys/text.h"
#include "util/util.h"

namespace {

// A setting of TConfig, by its type.
struct Setting {
  // The helpers below set at most one of these four member pointers, and None() sets none. The
  // reader and the tag writer each dereference only the pointer that matches the row's Read or
  // Show kind, so a row's kind and its helper must agree.
  bool TConfig::*flag = nullptr;
  double TConfig::*number = nullptr;
  uint16_t TConfig::*word = nullptr;
  std::string TConfig::*text = nullptr;
};

// Each helper fills only the slot that matches the member's type, so a table row can name any
// setting without a cast. For example, Flag(&TConfig::HideTaskColumn) yields {that pointer, null,
// null, null}.
constexpr Setting Flag(bool TConfig::*m) { return {m, nullptr, nullptr, nullptr}; }
constexpr Setting Number(double TConfig::*m) { return {nullptr, m, nullptr, nullptr}; }
constexpr Setting Word(uint16_t TConfig::*m) { return {nullptr, nullptr, m, nullptr}; }
constexpr Setting Text(std::string TConfig::*m) { return {nullptr, nullptr, nullptr, m}; }
constexpr Setting None() { return {}; }

// Tells ReadConfigurationForm how to turn one posted value into its setting, and whether it must
// contain a digit.
enum class Read {
  kCheckBox,    // on for exactly "True"
  kFloat,       // ExtractFloat
  kWhole,       // ExtractInt, low 16 bits
  kText,        // as posted
  kConnection,  // as posted; empty keeps the setting (never an invented default)
  kRounding,    // the three-way choice
  kWeekDay,     // DayNumber of the day name, minus 1
};

// name is the key handed to the form reader and def is the fallback it receives. Connection rows
// ignore def and pass the current setting instead. label goes into the error when the field fails.
struct FormField {
  const char* name;
  const char* def;
  const char* label;
  Read read;
  Setting setting;
};

// The fields in the order the form is read.
const FormField kFormFields[] = {
    {"LimitProjectsByEmployee", "", "Limit projects by employee", Read::kCheckBox,
     Flag(&TConfig::LimitProjectsByEmployee)},
    {"LimitTasksByEmployee", "", "Limit tasks by employee", Read::kCheckBox,
     Flag(&TConfig::LimitTasksByEmployee)},
    {"MinimumBillingIncrement", "0", "Minimum billing increment", Read::kFloat,
     Number(&TConfig::MinBill)},
    {"HoursPerWeek", "0", "Hours per week", Read::kFloat, Number(&TConfig::HoursPerWeek)},
    {"MaxHoursPerWeek", "0", "Maximum hours per week", Read::kFloat,
     Number(&TConfig::MaxHoursPerWeek)},
    {"HoursPerDay", "0", "Hours per day", Read::kFloat, Number(&TConfig::HoursPerDay)},
    {"MaxSickDays", "0", "Maximum sick days", Read::kWhole, Word(&TConfig::MaxSickDays)},
    {"Round", "", "Rounding", Read::kRounding, None()},
    {"RoundTimeBy", "0.001", "Rounding step", Read::kFloat, Number(&TConfig::Round)},
    {"InvoicePrefix", "", "Invoice prefix", Read::kText, Text(&TConfig::InvoicePrefix)},
    {"WeekDay", "", "First day of the week", Read::kWeekDay, Word(&TConfig::DayOfWeek)},
    {"PastTimeEntryPeriod", "0", "Past time entry period", Read::kWhole,
     Word(&TConfig::PastTimeEntryPeriod)},
    {"TimesheetRows", "10", "Timesheet rows", Read::kWhole, Word(&TConfig::TimesheetRows)},
    {"ManagersApproveTimesheets", "", "Managers approve timesheets", Read::kCheckBox,
     Flag(&TConfig::ManagersApproveTimesheets)},
    {"HideClientColumn", "", "Hide the client column", Read::kCheckBox,
     Flag(&TConfig::HideClientColumn)},
    {"HideProjectColumn", "", "Hide the project column", Read::kCheckBox,
     Flag(&TConfig::HideProjectColumn)},
    {"HideTaskColumn", "", "Hide the task column", Read::kCheckBox, Flag(&TConfig::HideTaskColumn)},
    {"HideCommentsColumn", "", "Hide the comments column", Read::kCheckBox,
     Flag(&TConfig::HideCommentsColumn)},
    {"DefaultToPreviousWeeksTimesheet", "", "Start an empty period from the previous one",
     Read::kCheckBox, Flag(&TConfig::DefaultToPreviousWeeksTimesheet)},
    {"EmployeeTerm", "Employee", "Employee term", Read::kText, Text(&TConfig::EmployeeTerm)},
    {"ClientTerm", "Client", "Client term", Read::kText, Text(&TConfig::ClientTerm)},
    {"ProjectTerm", "Project", "Project term", Read::kText, Text(&TConfig::ProjectTerm)},
    {"TaskTerm", "Task", "Task term", Read::kText, Text(&TConfig::TaskTerm)},
    // The connection: a field left empty keeps what the settings hold, so a
    // first save never writes a user or server that nobody chose.
    {"IPAddr", "", "Server address", Read::kConnection, Text(&TConfig::IPAddr)},
    {"Protocol", "", "Protocol", Read::kConnection, Text(&TConfig::Protocol)},
    {"DataBaseName", "", "Database name", Read::kConnection, Text(&TConfig::DataBaseName)},
    {"DBUserName", "", "Database user", Read::kConnection, Text(&TConfig::DBUserName)},
    {"DBPassword", "", "Database password", Read::kConnection, Text(&TConfig::DBPassword)},
};

// Tells ConfigurationTag how to render one page tag from the settings.
enum class Show {
  kCheckedAttribute,  // checked="checked" when on
  kCheckedWord,       // checked when on
  kNumber,            // shortest general form, regional separator
  kWhole,             // decimal integer
  kText,              // HTML-escaped
  kRoundUp,
  kRoundDown,
  kRoundNone,
  kWeekDays,  // the seven weekday options
  kNothing,   // the tag is the page's, and writes nothing
};

// tag is compared exactly, so the match is case-sensitive, and the first row whose name matches is
// the one used.
struct PageTag {
  const char* tag;
  Show show;
  Setting setting;
};

// The rounding rows and the password row carry None(), because their Show kind reads no member
// pointer through the Setting.
const PageTag kPageTags[] = {
    {"LIMIT_PROJECTS_BY_EMPLOYEE", Show::kCheckedAttribute,
     Flag(&TConfig::LimitProjectsByEmployee)},
    {"LIMIT_TASKS_BY_EMPLOYEE", Show::kCheckedAttribute, Flag(&TConfig::LimitTasksByEmployee)},
    {"MINIMUM_BILLING_INCREMENT", Show::kNumber, Number(&TConfig::MinBill)},
    {"HOURS_PER_WEEK", Show::kNumber, Number(&TConfig::HoursPerWeek)},
    {"MAX_HOURS_PER_WEEK", Show::kNumber, Number(&TConfig::MaxHoursPerWeek)},
    {"HOURS_PER_DAY", Show::kNumber, Number(&TConfig::HoursPerDay)},
    {"MAX_SICK_DAYS", Show::kWhole, Word(&TConfig::MaxSickDays)},
    {"ROUND_UP", Show::kRoundUp, None()},
    {"ROUND_DOWN", Show::kRoundDown, None()},
    {"ROUND_NONE", Show::kRoundNone, None()},
    {"ROUND_TIME_BY", Show::kNumber, Number(&TConfig::Round)},
    {"INVOICE_PREFIX", Show::kText, Text(&TConfig::InvoicePrefix)},
    {"WEEKDAY_PULL_DOWN_LIST", Show::kWeekDays, Word(&TConfig::DayOfWeek)},
    {"PAST_TIME_ENTRY_PERIOD", Show::kWhole, Word(&TConfig::PastTimeEntryPeriod)},
    {"TIMESHEET_ROWS", Show::kWhole, Word(&TConfig::TimesheetRows)},
    {"MANAGERS_APPROVE_TIMESHEETS", Show::kCheckedWord, Flag(&TConfig::ManagersApproveTimesheets)},
    {"HIDE_CLIENT_COLUMN", Show::kCheckedAttribute, Flag(&TConfig::HideClientColumn)},
    {"HIDE_PROJECT_COLUMN", Show::kCheckedAttribute, Flag(&TConfig::HideProjectColumn)},
    {"HIDE_TASK_COLUMN", Show::kCheckedAttribute, Flag(&TConfig::HideTaskColumn)},
    {"HIDE_COMMENTS_COLUMN", Show::kCheckedAttribute, Flag(&TConfig::HideCommentsColumn)},
    {"DEFAULT_TO_PREVIOUS_PERIODS_TIMESHEET", Show::kCheckedAttribute,
     Flag(&TConfig::DefaultToPreviousWeeksTimesheet)},
    {"EMPLOYEE_TERM", Show::kText, Text(&TConfig::EmployeeTerm)},
    {"CLIENT_TERM", Show::kText, Text(&TConfig::ClientTerm)},
    {"PROJECT_TERM", Show::kText, Text(&TConfig::ProjectTerm)},
    {"TASK_TERM", Show::kText, Text(&TConfig::TaskTerm)},
    {"IP_ADDRESS", Show::kText, Text(&TConfig::IPAddr)},
    {"PROTOCOL", Show::kText, Text(&TConfig::Protocol)},
    {"DATABASE_NAME", Show::kText, Text(&TConfig::DataBaseName)},
    {"DATABASE_USER_NAME", Show::kText, Text(&TConfig::DBUserName)},
    // The database password is never written back into the page: the
    // field stays empty and an empty field keeps the stored password.
    {"DATABASE_PASSWORD", Show::kNothing, None()},
};

// Builds the seven weekday options, numbering the days 1 to 7 for LongDayName and selecting the
// one equal to day_of_week + 1. A stored 0 therefore selects the first option, and a stored 7 or
// more selects none. This +1 undoes the minus 1 applied when the week day is read.
std::string WeekDayOptions(uint16_t day_of_week) {
  std::string html;
  for (int n = 1; n <= 7; ++n) {
    html += "<option";
    if (n == day_of_week + 1) html += " selected=\"selected\"";
    html += ">" + LongDayName(n) + "</option>";
  }
  return html;
}

// Checks for any ASCII digit, so an empty string or "-" alone has none.
bool HasDigit(const std::string& text) {
  for (char c : text)
    if (c >= '0' && c <= '9') return true;
  return false;
}

}  // namespace

// "none" turns rounding off and leaves round_up as it was. Any other text, including an unknown or
// empty one, turns rounding on. round_up is then set only by exactly "up", so "down" or "" both
// mean rounding down.
void ApplyRoundingChoice(const std::string& choice, bool& rounding, bool& round_up) {
  if (choice == "none") {
    rounding = false;
  } else {
    rounding = true;
    round_up = choice == "up";
  }
}

// Reads kFormFields in table order and stops at the first failing field. It fills error with that
// field's name, label, raw value and reason, then returns false. config changes only when every
// field reads.
bool ReadConfigurationForm(const FormReader& form, TConfig& config, ConfigFormError& error) {
  // Read into a copy: a field that does not read leaves every setting as it was.
  TConfig next = config;
  for (const FormField& f : kFormFields) {
    const Setting& s = f.setting;
    // Connection rows hand the reader the value already held in next, so when the reader falls
    // back, the stored setting comes back unchanged. Other rows fall back to def, e.g. "10" for
    // TimesheetRows.
    const std::string value = form(f.name, f.read == Read::kConnection ? next.*s.text : f.def);
    // Every number on the page is a count or a length of time: read
    // leniently ("0.5h" is 0.5), but a text without a digit is no number
    // and a negative one makes no sense.
    const bool number = f.read == Read::kFloat || f.read == Read::kWhole;
    // This check runs before any conversion. "abc" fails here, while "0.5h" passes and is left to
    // ExtractFloat to read as 0.5.
    if (number && !HasDigit(value)) {
      error = {f.name, f.label, value, "must be a number"};
      return false;
    }
    try {
      switch (f.read) {
        case Read::kCheckBox:
          // Any value other than exactly "True", such as "true", "on" or the empty default, clears
          // the flag.
          next.*s.flag = value == "True";
          break;
        case Read::kFloat: {
          const double v = ExtractFloat(value);
          // A text such as "-2" contains a digit and so passes the earlier check, but it is
          // rejected here.
          if (v < 0) {
            error = {f.name, f.label, value, "cannot be negative"};
            return false;
          }
          next.*s.number = v;
          break;
        }
        case Read::kWhole: {
          const int v = ExtractInt(value);
          if (v < 0) {
            error = {f.name, f.label, value, "cannot be negative"};
            return false;
          }
          // The range check above only rules out negatives, so the cast keeps the low 16 bits. For
          // example, a posted 70000 is stored as 4464.
          next.*s.word = static_cast<uint16_t>(v);
          break;
        }
        case Read::kText:
        case Read::kConnection:
          next.*s.text = value;
          break;
        case Read::kRounding:
          // This row writes two settings, Rounding and RoundUp, directly on next rather than
          // through its empty Setting.
          ApplyRoundingChoice(value, next.Rounding, next.RoundUp);
          break;
        case Read::kWeekDay:
          // The stored day counts from 0, which is the inverse of the +1 in WeekDayOptions.
          next.*s.word = static_cast<uint16_t>(DayNumber(value) - 1);
          break;
      }
    } catch (const sys::ConvertError&) {
      error = {f.name, f.label, value, "must be a number"};
      return false;
    }
  }
  // The copy replaces config only here, after all rows have read.
  config = next;
  return true;
}

// Finds tag in kPageTags. On a match it writes the rendering to out and returns true. With no
// match it returns false and leaves out as it was.
bool ConfigurationTag(const TConfig& config, const std::string& tag, std::string& out) {
  for (const PageTag& t : kPageTags) {
    if (tag != t.tag) continue;
    const Setting& s = t.setting;
    switch (t.show) {
      case Show::kCheckedAttribute:
        out = config.*s.flag ? "checked=\"checked\"" : "";
        break;
      case Show::kCheckedWord:
        out = config.*s.flag ? "checked" : "";
        break;
      case Show::kNumber:
        // As the Show comment notes, FloatToStr gives the shortest general form with the regional
        // decimal separator.
        out = sys::FloatToStr(config.*s.number);
        break;
      case Show::kWhole:
        out = std::to_string(config.*s.word);
        break;
      case Show::kText:
        out = sys::HtmlEscape(config.*s.text);
        break;
      case Show::kRoundUp:
        // Exactly one of the three rounding tags yields "checked". ROUND_NONE does when Rounding
        // is off; otherwise RoundUp decides between ROUND_UP and ROUND_DOWN.
        out = config.Rounding && config.RoundUp ? "checked" : "";
        break;
      case Show::kRoundDown:
        out = config.Rounding && !config.RoundUp ? "checked" : "";
        break;
      case Show::kRoundNone:
        out = config.Rounding ? "" : "checked";
        break;
      case Show::kWeekDays:
        out = WeekDayOptions(config.*s.word);
        break;
      case Show::kNothing:
        // The password tag still counts as matched, and out is cleared so it holds no earlier
        // text.
        out.clear();
        break;
    }
    // The search stops at the first matching row, so a duplicate tag name later in the table would
    // never be rendered.
    return true;
  }
  return false;
}
