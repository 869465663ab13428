// The settings object: every setting of the system and the per-request state
// of the current user. Global keys come from the main settings file; option
// keys per division from the division's option file, which mirrors the
// division's row of the Config table.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace db {
class Connection;
}
namespace sys {
class IniFile;
}

class TConfig {
 public:
  // Fields in declaration order; names are the settings keys.
  std::string Protocol;
  std::string Port;
  std::string DataBaseName;
  std::string DBUserName;
  std::string DBPassword;
  std::string IPAddr;
  std::string TrueValue;
  std::string FalseValue;
  std::string EmployeeTerm, ClientTerm, ProjectTerm, TaskTerm;
  std::string DivisionID;
  // The login id of the last configuration save (written by SaveGlobal).
  std::string LastLogin;
  std::string IniFileName;
  std::string InvoicePrefix;
  std::string ReportsPath;  // always with a trailing '/'
  std::string DataDir;      // program directory + "TSData/"
  std::string ProgramDir;   // with a trailing '/'
  std::string Language;
  uint16_t GridColumns = 0;
  uint16_t PastTimeEntryPeriod = 0, MaxSickDays = 0, TimesheetRows = 0,
           TimesheetAccountColumnWidth = 0, StartingTip = 0, LastTable = 0, LastTableTab = 0,
           DayOfWeek = 0;
  double HoursPerWeek = 0, MaxHoursPerWeek = 0, HoursPerDay = 0, Round = 0, MinBill = 0;
  bool UseMonthlyTimesheets = false, HideClientColumn = false, HideProjectColumn = false,
       HideTaskColumn = false, HideCommentsColumn = false, ForceTask = false,
       ForceProject = false, ForceClient = false, UseWindowsLogin = false,
       DefaultToPreviousWeeksTimesheet = false, IncludePreviousData = false,
       ManagersApproveTimesheets = false, NewExpenseRecordAfterSave = false,
       ClearFieldsOnNewExpenseRecord = false, LimitProjectsByEmployee = false,
       LimitTasksByEmployee = false, IDInPullDowns = false, Rounding = false, RoundUp = false,
       DefaultPrevWeek = false, ShowTips = false;

  // Sign-in and request limits ([Options] of the main settings file; read
  // only, never written back).
  int PasswordHashing = 0;               // 0 plain, 1 hash and upgrade, 2 hashes only
  double LoginLifetimeHours = 12;        // a login cookie holds this long after the last request
  long long MaxRequestBytes = 8 << 20;   // a larger request body is refused (413)
  // A report run stops past these (pages, bytes of one export, pixels of one picture).
  long long ReportMaxPages = 10000, ReportMaxBytes = 200LL << 20, ReportMaxPicturePixels = 50000000;
  // The key that signs login cookies, as hexadecimal digits: web nodes that
  // serve one database share it so that a login made on one holds on all.
  // Empty: the installation's own key file TSData/cookie.key.
  std::string CookieKey;
  // Addresses of the proxies in front of the web server (comma-separated):
  // for a request from one of them, the client address is taken from
  // X-Forwarded-For (ClientAddress in core/request_guard.h). Empty: the
  // header is ignored.
  std::string TrustedProxies;

  // Start-up: directories from the program directory, LoadGlobal, then
  // LoadOptions for no division. Also loads the regional settings.
  void Load(const std::string& program_dir);
  // Never throws: an error is appended to the error log and the keys not yet
  // read keep their values.
  void LoadGlobal();
  // Never throws. The division's Config row, when it has text, first replaces
  // the division file (only when the file holds other text: it is read on
  // every request). A Config read error, a file that cannot be written or
  // read, or a DivisionID unusable in a file name is appended to the error
  // log; the keys then come from the file as it is, or are the defaults.
  // `stored`, when given, is the Config row's text as already read with the
  // sign-in (empty for no row), and is used instead of reading it again.
  void LoadOptions(const std::optional<std::string>& stored = std::nullopt);
  // Writes the option keys to the division file, then stores the file's text
  // as the division's Config row (an empty text is never stored). Throws
  // sys::FileError when the file could not be written (after storing what
  // the file holds) or when DivisionID is unusable in a file name (nothing
  // written); db::DbError from StoreDivisionOptions.
  void SaveOptions();
  // Never throws: an error is appended to the error log, and the result is
  // false (the keys not yet written keep their stored values). A connection
  // key the file lacks (IPAddr, Protocol, Port, DataBaseName, DBUserName,
  // DBPassword) stays absent while its value is what the missing key reads as.
  bool SaveGlobal();

  // The division option file of the current DivisionID.
  std::string DivisionFileName() const;
  std::string DefaultReportsPath() const;
  std::string ErrorLogName() const;

  // The database on which ReadDivisionOptions/StoreDivisionOptions run; both
  // do nothing while it is unset or not connected.
  void set_connection(db::Connection* connection) { connection_ = connection; }
  std::string ReadDivisionOptions();
  // DELETE and INSERT of the division's Config row, in one transaction.
  void StoreDivisionOptions(const std::string& text);

  // The value SecurityOn is saved as ("Security").
  bool security_on_for_save = true;

 private:
  void ReadGlobalKeys(const sys::IniFile& ini);
  // A null ini gives every option key its default.
  void ReadOptionKeys(const sys::IniFile* ini);
  void WriteOptionKeys(sys::IniFile& ini) const;
  void LogError(const std::string& message) const;

  db::Connection* connection_ = nullptr;
};

// Rules on stored values, free of files and databases.
namespace settings {

// An integer key's stored value as an unsigned 16-bit setting: its low 16
// bits (65537 -> 1, -1 -> 65535). A value outside the 32-bit range is not an
// integer and gives the default.
uint16_t StoredWord(long long value, uint16_t def);
// TimesheetRows: 0 becomes 1.
uint16_t ClampTimesheetRows(uint16_t rows);
// TimesheetAccountColumnWidth: 1 to 9 become 10; 0 stays 0.
uint16_t ClampAccountColumnWidth(uint16_t width);
// ReportsPath as read: empty gives the default; a trailing '/' is added
// unless the path ends with '/' or '\'.
std::string ReportsPathFromStored(const std::string& stored, const std::string& def);
// ReportsPath as saved: empty when it equals the default (exact text),
// otherwise the path with one trailing separator removed.
std::string ReportsPathToStore(const std::string& path, const std::string& def);
// A division id becomes part of a file name: refused when it holds '/',
// '\', ".." or a NUL character.
bool IsSafeDivisionId(const std::string& id);

}  // namespace settings

// The security switch: on during every request.
struct TSecure {
  bool SecurityOn = false;
};
