// The data module: owns the web engine, the database connection, the queries
// and the template filters of one request, and carries every handler.
//
// Where each group of members is implemented:
//   1. Creation, per-request start-up, database open   core/tdm.cpp
//      (the FastCGI request loop around it: core/fastcgi_loop.cpp)
//   2. Dispatcher and access rules                      app/dispatcher.cpp
//      Login, the login cookie, logout                  core/sign_in.cpp
//   3. Page output (FormValue, Write, ShowError)        core/tdm.cpp
//   4. Common tags and the login page                   core/common_tags.cpp
//   5. Periods, holidays and state queries              timesheet/periods.cpp
//   6. Select lists and the timesheet grid              core/select_lists.cpp, timesheet/grid.cpp
//   7. The timesheet page                               timesheet/timesheet_page.cpp,
//      beside the grid (notes, audit, version, data)    timesheet/week_page.cpp
//   8. Saving a timesheet                               timesheet/save.cpp
//   9. Submit, approve, reject and audit                timesheet/approval.cpp,
//      the approvals inbox                              timesheet/approvals.cpp
//  10. Data manager: editors, navigation, record tags,  datamgr/datamgr_page.cpp
//      SQL tools, expenses, the menu                    (descriptions: datamgr/editors.h)
//  11. The configuration page: free handlers           configpage/config_page.h
//                                                       (form and tags: config/config_form.h)
//  12. The reports page                                reports/reports_page.cpp
//  13. Report run, invoicing, grid file, functions     reports/run_report.cpp,
//      the downloads of a run                          reports/export_download.cpp
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/tconfig.h"
#include "core/request_context.h"
#include "platform/db/connection.h"
#include "platform/sys/datetime.h"
#include "platform/web/engine.h"

struct GridRow;  // timesheet/periods.h
struct WeekCounts;        // timesheet/week_state.h
enum class WeekAction;    // timesheet/week_state.h
struct Editor;            // datamgr/editors.h
struct EditorTag;         // datamgr/editors.h
enum class Seek;          // datamgr/editors.h
enum class ItemList;      // datamgr/editors.h
struct ReportChoices;   // reports/report_filter.h
namespace report {
class Report;
struct Value;
}  // namespace report

// A database failure whose message is written for whoever sees the error
// page: it names no server, statement or file (a missing table and the
// command that creates it, say).
struct PlainDbError : db::DbError {
  using db::DbError::DbError;
};

class TDM {
 public:
  // `connection`: one kept from an earlier request of this process (FastCGI),
  // reused when it still serves the settings' target; null makes a new one.
  TDM(TConfig& config, TSecure& secure, std::unique_ptr<db::Connection> connection = nullptr);
  ~TDM();
  TDM(const TDM&) = delete;
  TDM& operator=(const TDM&) = delete;

  // Runs the CGI request of this process; returns the exit code. Under
  // FastCGI the streams are the request's own. The request is answered by
  // the dispatcher, which the program links in (app/dispatcher.cpp).
  int Run(std::FILE* in = stdin, std::FILE* out = stdout) {
    GeneralHttpEngine1.on_exec_request = [this] { GeneralHttpEngine1ExecRequest(); };
    return GeneralHttpEngine1.RunCgi(in, out);
  }
  // Hands the database connection over to the next request's data module.
  std::unique_ptr<db::Connection> TakeConnection() { return std::move(Connection); }

  // --- 1. Creation and start-up ---
  void DataModuleCreate();
  void DataModuleDestroy();
  void GeneralHttpEngine1FirstExecRequest();
  void SetDBActive();
  void GeneralHttpEngine1LastExecRequest() {}

  // --- 2. Dispatcher and login ---
  void GeneralHttpEngine1ExecRequest();
  // The checks a route's flags ask for, made before its work: a signed-in
  // employee (else the login page with "Please sign in."), and for a route
  // that changes data a POST from this site (else ShowError with the
  // reason). Returns whether the work may run.
  bool RouteAllowed(unsigned route_flags);
  // The login form: counts the attempt, refuses an id or address with too
  // many recent failures, checks the id and password (an unknown id and a
  // wrong password answer alike), upgrades a stored password when the
  // setting asks, sets a new login cookie and signs the employee in; false
  // (after ShowError) when refused.
  bool SignIn();
  // The address the request came from (ClientAddress in request_guard.h,
  // with the TrustedProxies setting).
  std::string ClientAddress();
  // Signs in the employee named by a valid, unexpired, unrevoked login
  // cookie made for the stored password, and renews the cookie; drops an
  // invalid one.
  void IdentifyFromCookie();
  // Reads the level of the login id of someone not signed in ("www"); the
  // value is not used (level U stands), the read proves the database usable.
  // Throws db::DbError.
  void ReadAnonymousLevel();
  // Signs in an existing, active employee (LoginID, Level, division) unless
  // the sign-in `token` was revoked; false otherwise. The stored password is
  // returned through stored_password when given.
  bool LookUpSignedIn(const std::string& login_id, const std::string& token,
                      std::string* stored_password = nullptr);
  void ShowLoginPage();
  // found: the employee exists and is active; password_ok: the typed
  // password (trimmed) matches the stored one (password.h). The stored
  // value is returned through stored_password when given.
  void CheckLogin(const std::string& login_id, const std::string& password, bool& found,
                  bool& password_ok, std::string* stored_password = nullptr);
  std::string GetEmployeeDivision(const std::string& login_id);
  void Logout();

  // --- 3. Page output ---
  // The request context's (request_context.h).
  std::string FormValue(const std::string& name, const std::string& def) const {
    return Rq.FormValue(name, def);
  }
  void Write(const std::string& text) { Rq.Write(text); }
  void WriteLine(const std::string& text) { Rq.WriteLine(text); }
  void ShowError(const std::string& message) { Rq.ShowError(message); }
  void Execute(const web::TemplateFilter& filter) { Rq.Execute(filter); }

  // --- 4. Common tags ---
  bool CommonTag(const std::string& name);
  void ffLoginHttpEntry(const std::string& tag, bool& handled);

  // --- 5. Periods, holidays and state queries ---
  sys::TDateTime WeekStart(sys::TDateTime date) const;
  bool LoadPeriodRows(std::vector<GridRow>& rows, const std::string& employee, int billing_type,
                      bool copy_mode, sys::TDateTime period_start);
  bool IsPeriodApproved(const std::string& employee, int billing_type, sys::TDateTime week_start);
  bool IsPeriodSubmitted(const std::string& employee, int billing_type, sys::TDateTime week_start);
  bool DivisionHasHolidays();
  bool IsUnclaimedHoliday(sys::TDateTime date, const std::string& employee);
  std::string GetEmployeeLevel(const std::string& employee);
  bool ClientAllowsOvertime(const std::string& client);
  std::string DivisionEmployeesCondition(const std::string& division);

  // --- 6. Select lists and grid ---
  std::string ClientList();
  std::string DivisionList();
  std::string EmployeeList(const std::string& level);
  std::string EmployeeSelect(bool with_empty, const std::string& selected);
  std::string ProjectList(bool overtime_only, const std::string& employee);
  std::string TaskList(const std::string& employee);
  std::string ExpenseTypeList();
  // Appends the grid's HTML to `out`.
  // compact: each list once for the page script (GridSettings::compact).
  void BuildTimesheetGrid(sys::TDateTime week_start, std::string& out, bool compact = false);
  // Levels A and M: the request field EmployeeID, else the login id;
  // other levels: the login id.
  std::string TimesheetEmployee() const;

  // --- 7. Timesheet page ---
  void ffTimeSheetHttpEntry(const std::string& tag, bool& handled);
  // The timesheet page of the timesheet employee, with that employee's
  // division options.
  void ShowTimesheet();
  // Loads the division options of `employee` in place of the signed-in
  // person's when their divisions differ: a week is the same seven days,
  // with the same standard hours and holidays, whoever shows or acts on it.
  void UseOptionsOfEmployee(const std::string& employee);
  // A short text that changes with any change of the stored week; a save
  // posted with another one was made on an older copy and is refused.
  std::string StoredWeekVersion(const std::string& employee, int billing_type,
                                sys::TDateTime week_start);
  // The note of what the action before the page did (TimesheetNote).
  void WriteTimesheetNote();
  // The week's audit rows: who, what, when.
  void WriteWeekAudit(const std::string& employee, sys::TDateTime week_start);
  // The page script's data as JSON: employee names (levels A and M), the
  // client of each project, the project of each task, HoursPerWeek.
  void WriteTimesheetData(const std::string& employee);
  // Approved rows (of every billing type) in the week the page shows; read
  // once for the tags that ask.
  int ShownWeekApprovedRows(sys::TDateTime week_start);
  // "Approved", "Submitted" or "UnSubmitted": the state of the week the page
  // shows, read once per page however often the template shows it.
  const std::string& TimesheetStatus(sys::TDateTime week_start);

  // --- 8. Saving ---
  void SaveTimesheet();
  // The page after a save that changed nothing: the note (HTML) says why,
  // and the grid shows the posted entries.
  void ShowRefusedSave(const std::string& note_html);

  // --- 9. Submit, approve, reject ---
  void SubmitTimesheet();
  void ApproveTimesheet();
  void RejectTimesheet();
  void WriteAudit(const std::string& employee, const std::string& state, sys::TDateTime week_start,
                  const std::string& details = "");
  // The banked time the week's approval booked, from its audit row (worked
  // out from the week's hours for an approval older than that record).
  double BookedByApproval(const std::string& employee, sys::TDateTime week_start);
  // Counts of the employee's rows in the week (week_state.h).
  WeekCounts ReadWeekCounts(const std::string& employee, int billing_type,
                            sys::TDateTime week_start);
  // One transaction: the week's rows locked, the action planned from their
  // state (PlanWeekAction), its statement, audit row and banked time; then
  // any reason nothing was done (ShowError) or the note of what was done
  // (TimesheetNote). The caller shows the page that follows.
  void ActOnWeek(WeekAction action, const std::string& employee, int billing_type,
                 sys::TDateTime week_start);

  // --- 9b. The approvals inbox (timesheet/approvals.cpp) ---
  // Levels A and M: every submitted week not yet approved, a page at a time.
  void ShowApprovals();
  void ApproveFromInbox();
  void RejectFromInbox();
  void ActFromInbox(WeekAction action);
  void WriteInboxRows();
  void ffApprovalsHttpEntry(const std::string& tag, bool& handled);

  // --- 10. Data manager ---
  void ShowDataManager();  // the menu of editors and the SQL form
  // The editor named by Page, with Action in lower case.
  void DataMgrEditor();
  // The user's expenses (Action "expenses"): browse only, no save, no move.
  void ExpensesPage();
  void SqlTools();
  // Moves CurrentTable from the record the request names, as the action says.
  void DataMgrNavigate(const std::string& action);
  void ffDataMgrHttpEntry(const std::string& tag, bool& handled);
  // True when the page names a record editor (exact).
  static bool IsEditorPage(const std::string& page);
  // The links of the page menu for the signed-in user's level.
  std::string AppMenu();

  // --- 11. Configuration page: free functions (configpage/config_page.h) ---

  // --- 12. Reports page ---
  void ffReportHttpEntry(const std::string& tag, bool& handled);
  void ShowReports() { Execute(ffReport); }

  // --- 13. Report run ---
  // Runs the template named by Report over the posted period and filter and
  // sends the exported page, with links to its PDF and CSV downloads.
  void RunReport();
  // The filter fields of the request; the employee of a user below manager
  // level is always the signed-in one.
  ReportChoices ReportRequestChoices();
  // The filter condition for a statement or table name; appends the
  // description. Throws sys::ConvertError, ReportFilterError, db::DbError.
  std::string BuildReportFilter(const std::string& statement, std::string& description);
  // Gives out the next invoice number, records it and stamps the period's
  // rows not yet invoiced, in one transaction; returns the number. Refuses
  // (std::runtime_error, nothing changed) a level that may not invoice.
  // Throws db::DbError.
  std::string CreateInvoice();
  // Writes the week grid of ExportQuery's statement to path and returns it.
  std::string ExportTimesheetCSV(const std::string& path);
  void SetReportVariables(report::Report& report);
  void frxReport1UserFunction(const std::string& name, const std::vector<report::Value>& args,
                              report::Value& result);

  // Components and members.
  TConfig& Config;
  TSecure& Secure;
  web::Engine GeneralHttpEngine1;
  std::unique_ptr<db::Connection> Connection;
  // What one request has, handed to the handlers; refers to the members
  // above.
  RequestContext Rq;
  std::unique_ptr<db::Query> MainQuery, ExportQuery, HelperQuery, InvoiceQuery, TableQuery;
  web::TemplateFilter ffTimeSheet, ffApprovals, ffLogin, ffReport, ffDataMgr;
  db::Query* CurrentTable = nullptr;  // the record a data manager page shows

  // Data manager state of the request.
  const Editor* CurrentEditor = nullptr;
  bool DataMgrInsertMode = false;
  bool DataMgrPosted = false;  // a refused save: the form shows what was posted
  std::string DataMgrMessage;  // "Saved.", "Deleted."
  std::string SqlResults;      // the SQL tools' result, HTML

  // Per-request state, reset when a request starts.
  std::string LoginNotice;        // shown by the login page's LOGIN_NOTICE tag
  std::string LoginToken;         // the sign-in the login cookie belongs to
  std::string TimesheetStatusText;  // TimesheetStatus, once read
  int ShownWeekApproved = -1;       // ShownWeekApprovedRows, once read

  // Per-request state of the timesheet page, reset when a request starts.
  std::string TimesheetNote;     // HTML: what the action did ("Week saved")
  bool TimesheetNoteBad = false;  // the note says something was not done
  bool ShowPostedGrid = false;    // the grid shows the posted entries, not the stored week

 private:
  // What the error page tells someone who is not an administrator.
  std::string ErrorSentence(const std::exception& error) const;
  // The login cookie's attributes: Secure when the request came over HTTPS.
  std::string CookieAttributes(bool gone);
  // A sign-in table write the database refused: logged, and false.
  bool SignInWriteFailed(const db::DbError& error);
  // The key that signs the login cookie, created on first use (TSData/).
  std::string CookieKey();
  // The clock of the login cookie and counters (EpochSeconds of sys::Now).
  long long NowSeconds() const;
  long long LoginLifetimeSeconds() const;
  void SetLoginCookie(const std::string& login_id, const std::string& stored_password);
  void RunSignInSql(const std::string& sql);
  // Runs work(); a database error caused by a missing sign-in table becomes
  // a message that names the table and the command that creates it.
  void SignInTablesQuery(const std::function<void()>& work);

  // Data manager internals (datamgr/datamgr_page.cpp).
  void RunEditor(const Editor& editor, const std::string& action, const std::string& page);
  // The employee whose rows a non-administrator is limited to; empty when
  // the user sees every row.
  std::string OwnRowsOf() const;
  std::vector<std::string> RequestKeyTexts() const;
  void ShowRecord(Seek seek, const std::vector<std::string>& key);
  bool MayWriteRow(const std::vector<std::string>& key);
  // False after ShowError; `shown` is the key to show, `found` whether it is one.
  bool SaveRecord(std::vector<std::string>& shown, bool& found);
  bool DeleteRecord();
  // An audit row "changed time row" for the employee's week holding `date`
  // (yyyy-MM-dd; empty: today), naming the signed-in person, with the change
  // in Details.
  void AuditTimeRow(const std::string& employee, const std::string& date,
                    const std::string& details);
  std::string DataMgrItems(ItemList list);
  void WritePostedTag(const EditorTag& tag);
  // The browse list: a page of records in key order, with a search box.
  void WriteBrowseList();
  // has_row: the current record exists and is shown; value: its column's text.
  void WriteRecordTag(const EditorTag& tag, bool has_row, const std::string& value);
};
