// This file implements the dispatcher: who the user is, the user's level and
// division, and the route that answers the request.
#include <functional>

#include "core/login_cookie.h"
#include "core/tdm.h"
#include "util/util.h"
#include "store/literals.h"

namespace {

enum class Field { kAction, kPage };

struct Route {
  Field field;
  const char* value;
  void (TDM::*work)();
};

// Page "TSheet": the button pressed decides.
void TimesheetSubmit(TDM& dm) {
  static const struct {
    const char* submit;
    void (TDM::*work)();
  } kSubmits[] = {
      {"save", &TDM::SaveTimesheet},       {"submit", &TDM::SubmitTimesheet},
      {"reject", &TDM::RejectTimesheet},   {"approve", &TDM::ApproveTimesheet},
      {"load", &TDM::ShowTimesheet},
  };
  std::string submit = dm.FormValue("Submit", "");
  for (const auto& s : kSubmits)
    if (submit == s.submit) return (dm.*s.work)();
}

}  // namespace

void TDM::GeneralHttpEngine1ExecRequest() {
  // The first rule that matches answers the request. Action is compared in
  // lower case, Page exactly.
  static const Route kRoutes[] = {
      {Field::kAction, "tsheet", &TDM::ShowTimesheet},
      {Field::kPage, "TSheet", nullptr},  // by Submit, see TimesheetSubmit
      {Field::kAction, "logout", &TDM::Logout},
  };

  GeneralHttpEngine1.session().Open(GeneralHttpEngine1.request(), GeneralHttpEngine1.response(),
                                    GeneralHttpEngine1.temp_dir(), sys::Now() + 1.0 / 24);
  const std::string action = LowerCase(FormValue("Action", ""));
  const std::string page = FormValue("Page", "");

  if (page == "Login") {
    const std::string password = FormValue("password", "0");
    const std::string id = FormValue("LoginID", "0");
    bool found = false, password_ok = false;
    CheckLogin(id, password, found, password_ok);
    if (!found) return ShowError("Invalid LoginID.<BR><BR>");
    if (!password_ok) return ShowError("Password incorrect.<BR><BR>");
    Config.LoginID = id;
    GeneralHttpEngine1.response().SetCookie(kLoginCookieName, SignLoginId(id, CookieKey()), "/",
                                            "HttpOnly; SameSite=Lax");
  } else {
    // A cookie whose signature fails counts as no cookie.
    std::string id;
    std::string value = GeneralHttpEngine1.request().Cookie(kLoginCookieName);
    if (value.empty() || !VerifyLoginCookie(value, CookieKey(), id) || id.empty()) id = "www";
    Config.LoginID = id;
  }

  const std::string level = GetEmployeeLevel(Config.LoginID);
  Config.Level = (level.empty() || level[0] == '\0') ? 'U' : level[0];

  const std::string division = GetEmployeeDivision(Config.LoginID);
  if (division != Config.DivisionID) {
    Config.DivisionID = division;
    Config.LoadOptions();
  }

  if (page.empty()) return Execute(ffLogin);

  for (const Route& route : kRoutes) {
    const std::string& value = route.field == Field::kAction ? action : page;
    if (value != route.value) continue;
    if (route.work)
      (this->*route.work)();
    else
      TimesheetSubmit(*this);
    return;
  }
}

void TDM::CheckLogin(const std::string& login_id, const std::string& password, bool& found,
                     bool& password_ok) {
  MainQuery->Close();
  MainQuery->SQL = std::string(IsOracleProtocol(Config.Protocol)
                                   ? "SELECT EmployeeID,Password,\"Level\" FROM Employees"
                                   : "SELECT EmployeeID,Password,Level FROM Employees") +
                   " WHERE EmployeeID=" + SqlQuote(login_id) + " AND Active=" + Config.TrueValue;
  MainQuery->Open();
  found = !MainQuery->IsEmpty();
  // The stored password is compared as stored: trailing blanks never match.
  password_ok = found && MainQuery->FieldByName("Password").AsString() == password;
  MainQuery->Close();
}

std::string TDM::GetEmployeeDivision(const std::string& login_id) {
  MainQuery->Close();
  MainQuery->SQL = "SELECT DivisionID FROM Employees WHERE EmployeeID=" + SqlQuote(login_id);
  MainQuery->Open();
  std::string division =
      MainQuery->IsEmpty() ? std::string() : MainQuery->FieldByName("DivisionID").AsString();
  MainQuery->Close();
  return division;
}

bool TDM::AdministratorOnly(const std::string& refusal) {
  if (Config.Level == 'A' || !Secure.SecurityOn) return true;
  ShowError(refusal);
  return false;
}

void TDM::Logout() {
  web::Session& session = GeneralHttpEngine1.session();
  session.Open(GeneralHttpEngine1.request(), GeneralHttpEngine1.response(),
               GeneralHttpEngine1.temp_dir(), sys::Now() + 1.0 / 24);
  session.End(GeneralHttpEngine1.response());
  WriteLine("Logged out");
  WriteLine("<BR>");
  WriteLine("<P>Thank you for using Horalog.</P>");
  WriteLine("<BR>");
  WriteLine("<BR>");
  WriteLine("<P><A HREF=\"HoralogWeb.exe?Page=\">Login</A>");
}
