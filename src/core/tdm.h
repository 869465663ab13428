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
//   6. Select lists: wrappers of the free functions      core/select_lists.h
//   7.-9. The timesheet page, saving, submit/approve/   timesheet/timesheet_handlers.h
//      reject, the approvals inbox: free handlers
//  10. Data manager: editors, navigation, saving and   datamgr/datamgr_handlers.h
//      deleting, SQL tools, expenses: free handlers     (descriptions: datamgr/editors.h)
//      The page menu                                    core/common_tags.cpp
//  11. The configuration page: free handlers           configpage/config_page.h
//                                                       (form and tags: config/config_form.h)
//  12.-13. The reports page, report runs, invoicing,  reports/reports_handlers.h
//      the downloads of a run: free handlers
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/tconfig.h"
#include "core/request_context.h"
#include "core/select_lists.h"
#include "platform/db/connection.h"
#include "platform/sys/datetime.h"
#include "platform/web/engine.h"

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

  // --- 6. Select lists (core/select_lists.h, through the request context) ---
  std::string ClientList() { return ::ClientList(Rq); }
  std::string DivisionList() { return ::DivisionList(Rq); }
  std::string EmployeeList(const std::string& level) { return ::EmployeeList(Rq, level); }
  std::string EmployeeSelect(bool with_empty, const std::string& selected) {
    return ::EmployeeSelect(Rq, with_empty, selected);
  }
  std::string ProjectList(bool overtime_only, const std::string& employee) {
    return ::ProjectList(Rq, overtime_only, employee);
  }
  std::string TaskList(const std::string& employee) { return ::TaskList(Rq, employee); }
  std::string ExpenseTypeList() { return ::ExpenseTypeList(Rq); }

  // --- 7.-9. The timesheet page, saving, submit/approve/reject and the
  // approvals inbox: free handlers (timesheet/timesheet_handlers.h) ---

  // --- 10. Data manager: free handlers (datamgr/datamgr_handlers.h) ---
  // The links of the page menu for the signed-in user's level.
  std::string AppMenu();

  // --- 11. Configuration page: free functions (configpage/config_page.h) ---

  // --- 12.-13. The reports page, a report run, its downloads: free
  // handlers (reports/reports_handlers.h) ---

  // Components and members.
  TConfig& Config;
  TSecure& Secure;
  web::Engine GeneralHttpEngine1;
  std::unique_ptr<db::Connection> Connection;
  // What one request has, handed to the handlers; refers to the members
  // above.
  RequestContext Rq;
  std::unique_ptr<db::Query> MainQuery;
  web::TemplateFilter ffLogin;

  // Per-request state, reset when a request starts.
  std::string LoginNotice;        // shown by the login page's LOGIN_NOTICE tag
  std::string LoginToken;         // the sign-in the login cookie belongs to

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
};
