// This file implements the dispatcher: who the user is, the user's level and
// division, and the route that answers the request.
#include "core/login_cookie.h"
#include "core/request_guard.h"
#include "core/tdm.h"
#include "util/util.h"
#include "store/literals.h"

namespace {

enum class Field { kNone, kAction, kPage, kSubmit };

// What a route asks of the request before its work runs. Signing in is
// required unless the route is public; a route that changes data accepts
// only a POST from this site (WriteRefusal).
enum RouteFlags : unsigned {
  kSignInRequired = 0,
  kPublic = 1u << 0,
  kChangesData = 1u << 1,
};

struct Condition {
  Field field = Field::kNone;  // kNone: always true
  const char* value = "";
};

struct Route {
  Condition test;
  Condition also;
  void (TDM::*work)();  // nullptr: the route answers with an empty body
  unsigned flags;
};

// The first rule whose conditions hold answers the request. Action is
// compared in lower case, Page and Submit exactly. A new route names its
// conditions and, when it writes anything, kChangesData: the checks run in
// one place (TDM::RouteAllowed) before its work.
const Route kRoutes[] = {
    {{Field::kPage, ""}, {}, &TDM::ShowLoginPage, kPublic},
    {{Field::kAction, "tsheet"}, {}, &TDM::ShowTimesheet, kSignInRequired},
    {{Field::kPage, "TSheet"}, {Field::kSubmit, "save"}, &TDM::SaveTimesheet, kChangesData},
    {{Field::kPage, "TSheet"}, {Field::kSubmit, "submit"}, &TDM::SubmitTimesheet, kChangesData},
    {{Field::kPage, "TSheet"}, {Field::kSubmit, "reject"}, &TDM::RejectTimesheet, kChangesData},
    {{Field::kPage, "TSheet"}, {Field::kSubmit, "approve"}, &TDM::ApproveTimesheet, kChangesData},
    {{Field::kPage, "TSheet"}, {Field::kSubmit, "load"}, &TDM::ShowTimesheet, kSignInRequired},
    {{Field::kPage, "TSheet"}, {}, nullptr, kSignInRequired},  // any other Submit
    // Logging out is open to everyone and by a plain link: at worst another
    // site ends a login, which the person then renews.
    {{Field::kAction, "logout"}, {}, &TDM::Logout, kPublic},
};

}  // namespace

void TDM::GeneralHttpEngine1ExecRequest() {
  // No route answers soundly without the database, the login page included
  // (it would follow the connection message as half a page): a failed
  // connection ends the request on the engine's error page, with its reason.
  if (!Connection->Connected()) Connection->backend();  // throws db::DbError
  const std::string action = LowerCase(FormValue("Action", ""));
  const std::string page = FormValue("Page", "");
  const std::string submit = FormValue("Submit", "");
  auto holds = [&](const Condition& c) {
    switch (c.field) {
      case Field::kNone:
        return true;
      case Field::kAction:
        return action == c.value;
      case Field::kPage:
        return page == c.value;
      case Field::kSubmit:
        return submit == c.value;
    }
    return false;
  };

  if (page == "Login") {
    // A login writes a cookie (and, later, counters): our own form only.
    if (!RouteAllowed(kPublic | kChangesData)) return;
    if (!SignIn()) return;
  } else {
    IdentifyFromCookie();
  }
  if (SignedIn) {
    const std::string division = SignedInDivision;
    if (division != Config.DivisionID) {
      Config.DivisionID = division;
      Config.LoadOptions();
    }
  }

  for (const Route& route : kRoutes) {
    if (!holds(route.test) || !holds(route.also)) continue;
    if (!RouteAllowed(route.flags)) return;
    if (route.work) (this->*route.work)();
    return;
  }
  // A request that matches no rule: an empty body, once signed in.
  RouteAllowed(kSignInRequired);
}

bool TDM::RouteAllowed(unsigned flags) {
  if (!(flags & kPublic) && !SignedIn) {
    LoginNotice = "Please sign in.";
    ShowLoginPage();
    return false;
  }
  if (flags & kChangesData) {
    const web::Request& r = GeneralHttpEngine1.request();
    WriteOrigin origin;
    origin.method = r.method();
    origin.origin = r.ServerVariable("HTTP_ORIGIN");
    origin.sec_fetch_site = r.ServerVariable("HTTP_SEC_FETCH_SITE");
    origin.host = r.ServerVariable("HTTP_HOST");
    if (origin.host.empty()) {
      origin.host = r.ServerVariable("SERVER_NAME");
      const std::string port = r.ServerVariable("SERVER_PORT");
      if (!origin.host.empty() && !port.empty()) origin.host += ":" + port;
    }
    const std::string refusal = WriteRefusal(origin);
    if (!refusal.empty()) {
      ShowError(refusal);
      return false;
    }
  }
  return true;
}

bool TDM::SignIn() {
  const std::string password = FormValue("password", "0");
  const std::string id = FormValue("LoginID", "0");
  bool found = false, password_ok = false;
  CheckLogin(id, password, found, password_ok);
  if (!found) {
    ShowError("Invalid LoginID.<BR><BR>");
    return false;
  }
  if (!password_ok) {
    ShowError("Password incorrect.<BR><BR>");
    return false;
  }
  GeneralHttpEngine1.response().SetCookie(kLoginCookieName, SignLoginId(id, CookieKey()), "/",
                                          "HttpOnly; SameSite=Lax");
  return LookUpSignedIn(id);
}

void TDM::IdentifyFromCookie() {
  // A cookie whose signature fails counts as no cookie; nothing is read for
  // a request without a valid one.
  std::string id;
  const std::string value = GeneralHttpEngine1.request().Cookie(kLoginCookieName);
  if (!value.empty() && VerifyLoginCookie(value, CookieKey(), id) && !id.empty())
    LookUpSignedIn(id);
}

bool TDM::LookUpSignedIn(const std::string& login_id) {
  MainQuery->Close();
  MainQuery->SQL = std::string(IsOracleProtocol(Config.Protocol)
                                   ? "SELECT \"Level\",DivisionID FROM Employees"
                                   : "SELECT Level,DivisionID FROM Employees") +
                   " WHERE EmployeeID=" + SqlQuote(login_id) + " AND Active=" + Config.TrueValue;
  MainQuery->Open();
  SignedIn = !MainQuery->IsEmpty();
  if (SignedIn) {
    const std::string level = MainQuery->FieldByName("Level").AsString();
    Config.LoginID = login_id;
    Config.Level = (level.empty() || level[0] == '\0') ? 'U' : level[0];
    SignedInDivision = MainQuery->FieldByName("DivisionID").AsString();
  }
  MainQuery->Close();
  return SignedIn;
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

void TDM::ShowLoginPage() { Execute(ffLogin); }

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
