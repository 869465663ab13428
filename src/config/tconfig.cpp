// TConfig: loading and saving the global keys of the main settings file and
// the option keys of the division files, mirrored in the Config table.
#include "config/tconfig.h"

#include <climits>
#include <exception>

#include "platform/db/connection.h"
#include "platform/sys/errors.h"
#include "platform/sys/files.h"
#include "platform/sys/ini_file.h"
#include "platform/sys/regional.h"
#include "store/literals.h"

namespace {

// Section holding the connection, option and limit keys; kDefaults holds the per-installation
// user-interface keys.
const char kOptions[] = "Options";
const char kDefaults[] = "Defaults";
// Used both for the main settings file in DataDir and, prefixed by DivisionID, for each division's
// file. With an empty DivisionID the division file and the main file are the same file.
const char kSettingsFileName[] = "QXHoralog.ini";
const char kErrorLogFileName[] = "QXHErrors.log";

// Reads keys from an INI file, or gives every default when there is none.
class KeyReader {
 public:
  // ini may be null, and then every getter returns its default; ReadOptionKeys(nullptr) relies on
  // this to reset all options.
  explicit KeyReader(const sys::IniFile* ini) : ini_(ini) {}

  std::string String(const char* section, const char* key, const std::string& def) const {
    return ini_ ? ini_->ReadString(section, key, def) : def;
  }
  uint16_t Word(const char* section, const char* key, uint16_t def) const {
    // The integer read goes through StoredWord: outside the int range it gives def, otherwise its
    // low 16 bits, so 70000 gives 4464.
    return ini_ ? settings::StoredWord(ini_->ReadInteger(section, key, def), def) : def;
  }
  bool Bool(const char* section, const char* key, bool def) const {
    return ini_ ? ini_->ReadBool(section, key, def) : def;
  }
  double Float(const char* section, const char* key, double def) const {
    return ini_ ? ini_->ReadFloat(section, key, def) : def;
  }

 private:
  const sys::IniFile* ini_;
};

// The connection keys of the main settings file, with the value a missing
// key reads as. A key the file lacks is written only once its value differs
// from that: a save never adds a server, user or password nobody chose.
struct ConnectionKey {
  const char* key;
  std::string TConfig::*member;
  const char* def;
};

const ConnectionKey kConnectionKeys[] = {
    {"IPAddr", &TConfig::IPAddr, "127.0.0.1"},
    {"Protocol", &TConfig::Protocol, "mysql"},
    {"Port", &TConfig::Port, "0"},
    {"DataBaseName", &TConfig::DataBaseName, "qxhl"},
    {"DBUserName", &TConfig::DBUserName, "root"},
    {"DBPassword", &TConfig::DBPassword, ""},
};

}  // namespace

namespace settings {

// The value is cut to its low 16 bits through unsigned arithmetic, so -1 gives 65535 and 65537
// gives 1; values outside int give def instead.
uint16_t StoredWord(long long value, uint16_t def) {
  if (value < INT_MIN || value > INT_MAX) return def;
  return static_cast<uint16_t>(static_cast<unsigned long long>(value) & 0xFFFFu);
}

// Zero rows becomes 1; every other count is kept.
uint16_t ClampTimesheetRows(uint16_t rows) { return rows == 0 ? 1 : rows; }

// Widths 1 to 9 become 10; 0 and anything above 9 pass through unchanged.
uint16_t ClampAccountColumnWidth(uint16_t width) { return (width >= 1 && width <= 9) ? 10 : width; }

// Adds a trailing '/' unless the text already ends in '/' or '\', so "reports" gives "reports/".
// An empty stored value gives def.
std::string ReportsPathFromStored(const std::string& stored, const std::string& def) {
  if (stored.empty()) return def;
  const char last = stored.back();
  if (last == '/' || last == '\\') return stored;
  return stored + "/";
}

// The default path is stored as an empty text, which ReportsPathFromStored turns back into
// whatever the default is at load time.
std::string ReportsPathToStore(const std::string& path, const std::string& def) {
  if (path == def) return "";
  return sys::StripTrailingBackslash(path);
}

// Refuses '/', '\', ".." and NUL so the id cannot leave DataDir when spliced into a file name. An
// empty id passes and names the main settings file.
bool IsSafeDivisionId(const std::string& id) {
  return id.find('/') == std::string::npos && id.find('\\') == std::string::npos &&
         id.find("..") == std::string::npos && id.find('\0') == std::string::npos;
}

}  // namespace settings

std::string TConfig::DivisionFileName() const { return DataDir + DivisionID + kSettingsFileName; }

std::string TConfig::DefaultReportsPath() const { return ProgramDir + "TSReports/"; }

std::string TConfig::ErrorLogName() const { return DataDir + kErrorLogFileName; }

// Each message is appended as one line to the error log in DataDir.
void TConfig::LogError(const std::string& message) const {
  sys::AppendLine(ErrorLogName(), message);
}

void TConfig::Load(const std::string& program_dir) {
  ProgramDir = sys::IncludeTrailingSlash(program_dir);
  DataDir = ProgramDir + "TSData/";
  IniFileName = DataDir + kSettingsFileName;
  // With DivisionID empty, DivisionFileName equals IniFileName, so the option keys below come from
  // the main settings file.
  DivisionID.clear();
  // The regional settings come first: the floats of every settings file are
  // written with the regional decimal separator.
  try {
    sys::IniFile ini(IniFileName);
    sys::LoadRegional(ini);
    ReadGlobalKeys(ini);
    // The options of no division come from this same file while no
    // database is open (LoadOptions would find no Config row): the file is
    // parsed once.
    if (connection_ == nullptr || !connection_->Connected()) {
      ReadOptionKeys(&ini);
      return;
    }
  } catch (const std::exception& e) {
    // A file that cannot be opened or parsed is logged and control falls through to LoadOptions,
    // which tries the file again and falls back to defaults.
    LogError(e.what());
  }
  // Reached when a database is connected or when reading the file threw.
  LoadOptions();
}

// Rereads only the global keys; the regional settings and the options keep their current values.
void TConfig::LoadGlobal() {
  try {
    sys::IniFile ini(IniFileName);
    ReadGlobalKeys(ini);
  } catch (const std::exception& e) {
    LogError(e.what());
  }
}

void TConfig::ReadGlobalKeys(const sys::IniFile& ini) {
  const KeyReader r(&ini);
  ShowTips = r.Bool(kDefaults, "ShowTips", true);
  StartingTip = r.Word(kDefaults, "StartingTip", 1);
  LastLogin = r.String(kDefaults, "LastLogin", "Administrator");
  LastTable = r.Word(kDefaults, "LastTable", 0);
  LastTableTab = r.Word(kDefaults, "LastTableTab", 0);
  DefaultToPreviousWeeksTimesheet = r.Bool(kDefaults, "DefaultToPreviousWeeksTimesheet", false);
  IncludePreviousData = r.Bool(kDefaults, "IncludePreviousData", false);
  // Each connection key falls back to its entry in kConnectionKeys.
  for (const ConnectionKey& k : kConnectionKeys) this->*k.member = r.String(kOptions, k.key, k.def);
  // A key present with an empty value also gives the loopback address.
  if (IPAddr.empty()) IPAddr = "127.0.0.1";
  NewExpenseRecordAfterSave = r.Bool(kOptions, "NewExpenseRecordAfterSave", false);
  ClearFieldsOnNewExpenseRecord = r.Bool(kOptions, "ClearFieldsOnNewExpenseRecord", false);
  PasswordHashing = r.Word(kOptions, "PasswordHashing", 0);
  LoginLifetimeHours = r.Float(kOptions, "LoginLifetimeHours", 12);
  // !(x > 0) also catches NaN, which a test of x <= 0 would let through.
  if (!(LoginLifetimeHours > 0)) LoginLifetimeHours = 12;
  // 8 << 20 is 8388608 bytes. The float read lets a value such as 1e7 be written in exponent form.
  MaxRequestBytes = static_cast<long long>(r.Float(kOptions, "MaxRequestBytes", 8 << 20));
  if (MaxRequestBytes <= 0) MaxRequestBytes = 8 << 20;
  // Report limits: a value of 0 or less, or no number, keeps the default
  // (a limit cannot be switched off, only raised).
  auto limit = [&r](const char* key, long long def) {
    const double v = r.Float(kOptions, key, static_cast<double>(def));
    // 0, -5 or a text that is no number give def. 1e19 gives LLONG_MAX rather than an out-of-range
    // cast. 2.7 is cut to 2.
    return !(v > 0) ? def : v >= 9e18 ? LLONG_MAX : static_cast<long long>(v);
  };
  ReportMaxPages = limit("ReportMaxPages", 10000);
  // 200LL << 20 is 209715200 bytes.
  ReportMaxBytes = limit("ReportMaxBytes", 200LL << 20);
  ReportMaxPicturePixels = limit("ReportMaxPicturePixels", 50000000);
  CookieKey = r.String(kOptions, "CookieKey", "");
  TrustedProxies = r.String(kOptions, "TrustedProxies", "");
}

// Writes only the global keys and DataPath; the option keys are saved per division by SaveOptions.
// Returns false after logging when the file cannot be written.
bool TConfig::SaveGlobal() {
  try {
    sys::IniFile ini(IniFileName);
    ini.WriteString(kOptions, "DataPath", DataDir);
    ini.WriteBool(kDefaults, "ShowTips", ShowTips);
    ini.WriteInteger(kDefaults, "StartingTip", StartingTip);
    ini.WriteString(kDefaults, "LastLogin", LastLogin);
    ini.WriteInteger(kDefaults, "LastTable", LastTable);
    ini.WriteInteger(kDefaults, "LastTableTab", LastTableTab);
    ini.WriteBool(kDefaults, "DefaultToPreviousWeeksTimesheet", DefaultToPreviousWeeksTimesheet);
    ini.WriteBool(kDefaults, "IncludePreviousData", IncludePreviousData);
    for (const ConnectionKey& k : kConnectionKeys) {
      const std::string& value = this->*k.member;
      // A key already in the file is always rewritten, even back to its default, so a chosen value
      // can be reset.
      if (ini.HasKey(kOptions, k.key) || value != k.def) ini.WriteString(kOptions, k.key, value);
    }
    ini.WriteBool(kOptions, "NewExpenseRecordAfterSave", NewExpenseRecordAfterSave);
    ini.WriteBool(kOptions, "ClearFieldsOnNewExpenseRecord", ClearFieldsOnNewExpenseRecord);
    ini.UpdateFile();
  } catch (const std::exception& e) {
    LogError(e.what());
    return false;
  }
  return true;
}

// When stored holds text, it is used instead of the Config row, which saves a query.
void TConfig::LoadOptions(const std::optional<std::string>& stored) {
  if (!settings::IsSafeDivisionId(DivisionID)) {
    LogError("Division id not usable in a file name, option defaults used: " + DivisionID);
    // All options take their defaults, and no file is read or written.
    ReadOptionKeys(nullptr);
    return;
  }
  const std::string file_name = DivisionFileName();
  std::string text;
  try {
    // ReadDivisionOptions gives an empty text when there is no connection, no row or a NULL ini
    // field.
    text = stored ? *stored : ReadDivisionOptions();
  } catch (const std::exception& e) {
    LogError(e.what());
    text.clear();
  }
  // An empty text leaves the local file alone, so with no row the division keeps whatever file it
  // already has.
  if (!text.empty()) {
    try {
      sys::SaveTextIfChanged(text, file_name);
    } catch (const std::exception& e) {
      LogError(e.what());
    }
  }
  try {
    sys::IniFile ini(file_name);
    ReadOptionKeys(&ini);
  } catch (const std::exception& e) {
    LogError(e.what());
    // An unreadable file resets every option to its default rather than keeping the previous
    // division's values.
    ReadOptionKeys(nullptr);
  }
}

void TConfig::ReadOptionKeys(const sys::IniFile* ini) {
  const KeyReader r(ini);
  Language = r.String(kOptions, "Language", "English");
  EmployeeTerm = r.String(kOptions, "EmployeeTerm", "Employee");
  ClientTerm = r.String(kOptions, "ClientTerm", "Client");
  ProjectTerm = r.String(kOptions, "ProjectTerm", "Project");
  TaskTerm = r.String(kOptions, "TaskTerm", "Task");
  DefaultPrevWeek = r.Bool(kOptions, "DefaultPrevWeek", false);
  PastTimeEntryPeriod = r.Word(kOptions, "PastTimeEntryPeriod", 0);
  // A stored 0 becomes 1 row through ClampTimesheetRows.
  TimesheetRows = settings::ClampTimesheetRows(r.Word(kOptions, "TimesheetRows", 10));
  TimesheetAccountColumnWidth = r.Word(kOptions, "TimesheetAccountColumnWidth", 0);
  ManagersApproveTimesheets = r.Bool(kOptions, "ManagersApproveTimesheets", true);
  TimesheetAccountColumnWidth = settings::ClampAccountColumnWidth(TimesheetAccountColumnWidth);
  // The file default is 1, not the 65535 the form gives for a day name it does not know.
  DayOfWeek = r.Word(kOptions, "DayOfWeek", 1);
  UseMonthlyTimesheets = r.Bool(kOptions, "UseMonthlyTimesheets", false);
  HideClientColumn = r.Bool(kOptions, "HideClientColumn", false);
  HideProjectColumn = r.Bool(kOptions, "HideProjectColumn", false);
  HideTaskColumn = r.Bool(kOptions, "HideTaskColumn", false);
  HideCommentsColumn = r.Bool(kOptions, "HideCommentsColumn", false);
  ForceProject = r.Bool(kOptions, "ForceProject", false);
  ForceTask = r.Bool(kOptions, "ForceTask", false);
  ForceClient = r.Bool(kOptions, "ForceClient", false);
  MinBill = r.Float(kOptions, "MinBill", 0);
  HoursPerWeek = r.Float(kOptions, "HoursPerWeek", 40);
  MaxHoursPerWeek = r.Float(kOptions, "MaxHoursPerWeek", 0);
  HoursPerDay = r.Float(kOptions, "HoursPerDay", 8);
  MaxSickDays = r.Word(kOptions, "MaxSickDays", 3);
  UseWindowsLogin = r.Bool(kOptions, "UseWindowsLogin", false);
  IDInPullDowns = r.Bool(kOptions, "IDInPullDowns", false);
  LimitProjectsByEmployee = r.Bool(kOptions, "LimitProjectsByEmployee", false);
  LimitTasksByEmployee = r.Bool(kOptions, "LimitTasksByEmployee", false);
  Round = r.Float(kOptions, "Round", 0.001);
  Rounding = r.Bool(kOptions, "Rounding", true);
  RoundUp = r.Bool(kOptions, "RoundUp", false);
  InvoicePrefix = r.String(kOptions, "InvoicePrefix", "");
  const std::string reports_default = DefaultReportsPath();
  // The default is passed twice: once as the value of a missing key and once for an empty stored
  // value.
  ReportsPath = settings::ReportsPathFromStored(r.String(kOptions, "ReportsPath", reports_default),
                                                reports_default);
}

// Writes every key ReadOptionKeys reads, in a different order, plus Security from
// security_on_for_save, which ReadOptionKeys does not read back.
void TConfig::WriteOptionKeys(sys::IniFile& ini) const {
  ini.WriteString(kOptions, "Language", Language);
  ini.WriteString(kOptions, "EmployeeTerm", EmployeeTerm);
  ini.WriteString(kOptions, "ProjectTerm", ProjectTerm);
  ini.WriteString(kOptions, "ClientTerm", ClientTerm);
  ini.WriteString(kOptions, "TaskTerm", TaskTerm);
  ini.WriteBool(kOptions, "DefaultPrevWeek", DefaultPrevWeek);
  ini.WriteInteger(kOptions, "PastTimeEntryPeriod", PastTimeEntryPeriod);
  ini.WriteInteger(kOptions, "TimesheetRows", TimesheetRows);
  ini.WriteInteger(kOptions, "TimesheetAccountColumnWidth", TimesheetAccountColumnWidth);
  ini.WriteBool(kOptions, "ManagersApproveTimesheets", ManagersApproveTimesheets);
  ini.WriteInteger(kOptions, "DayOfWeek", DayOfWeek);
  ini.WriteBool(kOptions, "UseMonthlyTimesheets", UseMonthlyTimesheets);
  ini.WriteBool(kOptions, "HideClientColumn", HideClientColumn);
  ini.WriteBool(kOptions, "HideProjectColumn", HideProjectColumn);
  ini.WriteBool(kOptions, "HideTaskColumn", HideTaskColumn);
  ini.WriteBool(kOptions, "HideCommentsColumn", HideCommentsColumn);
  ini.WriteBool(kOptions, "ForceProject", ForceProject);
  ini.WriteBool(kOptions, "ForceTask", ForceTask);
  ini.WriteBool(kOptions, "ForceClient", ForceClient);
  ini.WriteFloat(kOptions, "MinBill", MinBill);
  ini.WriteFloat(kOptions, "HoursPerWeek", HoursPerWeek);
  ini.WriteFloat(kOptions, "MaxHoursPerWeek", MaxHoursPerWeek);
  ini.WriteFloat(kOptions, "HoursPerDay", HoursPerDay);
  ini.WriteInteger(kOptions, "MaxSickDays", MaxSickDays);
  ini.WriteBool(kOptions, "UseWindowsLogin", UseWindowsLogin);
  ini.WriteBool(kOptions, "IDInPullDowns", IDInPullDowns);
  ini.WriteBool(kOptions, "LimitProjectsByEmployee", LimitProjectsByEmployee);
  ini.WriteBool(kOptions, "LimitTasksByEmployee", LimitTasksByEmployee);
  ini.WriteFloat(kOptions, "Round", Round);
  ini.WriteString(kOptions, "InvoicePrefix", InvoicePrefix);
  ini.WriteString(kOptions, "ReportsPath",
                  settings::ReportsPathToStore(ReportsPath, DefaultReportsPath()));
  ini.WriteBool(kOptions, "Rounding", Rounding);
  ini.WriteBool(kOptions, "RoundUp", RoundUp);
  ini.WriteBool(kOptions, "Security", security_on_for_save);
}

// An unsafe id throws before any file or database write.
void TConfig::SaveOptions() {
  if (!settings::IsSafeDivisionId(DivisionID)) {
    throw sys::FileError("The options of division " + DivisionID +
                         " cannot be saved: its id cannot be part of a file name");
  }
  const std::string file_name = DivisionFileName();
  // The write error is held back so the Config row can be brought in line with the file before the
  // caller hears of the failure.
  std::exception_ptr write_error;
  try {
    sys::IniFile ini(file_name);
    WriteOptionKeys(ini);
    ini.UpdateFile();
  } catch (const std::exception& e) {
    LogError(e.what());
    write_error = std::current_exception();
  }
  // The Config row follows the file even after a failed write: the file,
  // replaced atomically, holds either the new text or the previous one. An
  // empty text (no file at all) would only erase the division's row.
  const std::string text = sys::LoadText(file_name);
  if (!text.empty()) StoreDivisionOptions(text);
  // The caller receives the original write exception once the row has been stored.
  if (write_error) std::rethrow_exception(write_error);
}

// Returns the raw ini text of the division's Config row, or an empty text without a connection,
// without a row or for a NULL field.
std::string TConfig::ReadDivisionOptions() {
  if (connection_ == nullptr || !connection_->Connected()) return "";
  db::Query query(*connection_);
  query.SQL = "SELECT ini FROM Config WHERE DivisionID =" + SqlQuote(DivisionID);
  query.Open();
  if (query.IsEmpty()) return "";
  const db::Field ini = query.FieldByName("ini");
  return ini.IsNull() ? std::string() : ini.AsRaw();
}

void TConfig::StoreDivisionOptions(const std::string& text) {
  // Without an open connection nothing is stored, and the file remains the only copy.
  if (connection_ == nullptr || !connection_->Connected()) return;
  const std::string division = SqlQuote(DivisionID);
  // DELETE and INSERT commit together: two overlapping saves never leave the
  // division without its row, and a failed INSERT keeps the old one.
  db::InTransaction(*connection_, [&] {
    db::Query query(*connection_);
    query.SQL = "DELETE FROM Config WHERE DivisionID =" + division;
    query.ExecSQL();
    query.SQL =
        "INSERT INTO Config (ini,DivisionID) VALUES(" + SqlQuote(text) + "," + division + ")";
    query.ExecSQL();
  });
}
