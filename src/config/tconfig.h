// The settings object: every setting of the system and the per-request state
// of the current user. Global keys come from the main settings file; option
// keys per division from the division's option file, which mirrors the
// division's row of the Config table.
#pragma once
#include <cstdint>
#include <string>

namespace db {
class Connection;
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
  std::string LoginID;
  std::string DivisionID;
  std::string LastLogin;
  std::string IniFileName;
  std::string InvoicePrefix;
  std::string ReportsPath;  // always with a trailing '/'
  std::string DataDir;      // program directory + "TSData/"
  std::string ProgramDir;   // with a trailing '/'
  std::string Language;
  char Level = 0;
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

  // Start-up: directories from the program directory, LoadGlobal, then
  // LoadOptions for no division. Also loads the regional settings.
  void Load(const std::string& program_dir);
  void LoadGlobal();
  void LoadOptions();
  void SaveOptions();
  void SaveGlobal();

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
  db::Connection* connection_ = nullptr;
};

// The security switch: on during every request.
struct TSecure {
  bool SecurityOn = false;
};
