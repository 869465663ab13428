// This file implements signing in and out: the login form with its
// throttle and password upgrade, the login cookie read back and renewed at
// every request, and the logout that revokes it for every web node.
#include <algorithm>

#include "core/login_cookie.h"
#include "core/login_throttle.h"
#include "core/password.h"
#include "core/request_guard.h"
#include "core/tdm.h"
#include "platform/web/session.h"
#include "store/literals.h"
#include "util/util.h"

namespace {

const char kCookieGone[] = "expires=Thu, 01 Jan 1970 00:00:00 GMT; Max-Age=0; ";
const char kCookieAttributes[] = "HttpOnly; SameSite=Lax";
const char kNoChanges[] =
    "the database does not accept changes at the moment (it may be read-only). Please tell the "
    "administrator.";
// Stored login ids and addresses are cut to their columns' width.
constexpr size_t kStoredIdLength = kStoredLoginIdLength;
constexpr size_t kStoredAddressLength = 64;

std::string Cut(const std::string& text, size_t length) { return text.substr(0, length); }

std::string LevelColumn(const std::string& protocol) {
  return IsOracleProtocol(protocol) ? "\"Level\"" : "Level";
}

}  // namespace

long long TDM::NowSeconds() const { return EpochSeconds(sys::Now()); }

long long TDM::LoginLifetimeSeconds() const {
  return static_cast<long long>(Config.LoginLifetimeHours * 3600);
}

void TDM::CheckLogin(const std::string& login_id, const std::string& password, bool& found,
                     bool& password_ok, std::string* stored_password) {
  MainQuery->Close();
  MainQuery->SQL = "SELECT EmployeeID,Password," + LevelColumn(Config.Protocol) +
                   " FROM Employees WHERE EmployeeID=" + SqlQuote(login_id) +
                   " AND Active=" + Config.TrueValue;
  MainQuery->Open();
  found = !MainQuery->IsEmpty();
  const std::string stored = found ? MainQuery->FieldByName("Password").AsString() : "";
  MainQuery->Close();
  const PasswordPolicy policy = PasswordPolicyFromSetting(Config.PasswordHashing);
  // The stored password is compared as stored: trailing blanks never match.
  // Where passwords are hashed, an unknown id costs what a known one does.
  password_ok = found ? PasswordMatches(stored, password, policy)
                      : policy != PasswordPolicy::kPlain && MatchesNoPassword(password);
  if (stored_password) *stored_password = stored;
}

bool TDM::SignIn() {
  const std::string password = FormValue("password", "0");
  const std::string id = FormValue("LoginID", "0");
  const std::string address = Cut(ClientAddress(), kStoredAddressLength);
  const long long now = NowSeconds();
  const LoginLimits limits;

  // The attempt counts before its password is checked (login_throttle.h),
  // so a burst of guesses sent together cannot pass the lock together.
  const std::string own_key = AttemptKey(id, web::RandomHexId(kAttemptTagLength / 2));
  const std::string own_row =
      "LoginID=" + SqlQuote(own_key) + " AND Address=" + SqlQuote(address);
  try {
    RunSignInSql("INSERT INTO LoginFailures (LoginID,Address,FailedAt) VALUES (" +
                 SqlQuote(own_key) + "," + SqlQuote(address) + "," + std::to_string(now) + ")");
  } catch (const PlainDbError&) {
    throw;
  } catch (const db::DbError& error) {
    // Without the count no password is checked.
    SignInWriteFailed(error);
    ShowError(std::string("You cannot sign in now: ") + kNoChanges + "<BR><BR>");
    return false;
  }
  std::vector<LoginFailure> failures;
  SignInTablesQuery([&] {
    MainQuery->Close();
    MainQuery->SQL = "SELECT LoginID,FailedAt FROM LoginFailures WHERE Address=" +
                     SqlQuote(address) + " AND FailedAt>" + std::to_string(now - 2 * limits.window);
    MainQuery->Open();
    for (MainQuery->First(); !MainQuery->Eof(); MainQuery->Next())
      failures.push_back({MainQuery->FieldByName("LoginID").AsString(),
                          MainQuery->FieldByName("FailedAt").AsInteger()});
    MainQuery->Close();
  });
  if (const long long until = LoginLockedUntil(failures, id, limits, now, own_key)) {
    RunSignInSql("DELETE FROM LoginFailures WHERE " + own_row);
    ShowError("Too many failed logins. Try again after " +
              sys::FormatDateTime("hh:nn:ss", FromEpochSeconds(until)) + ".<BR><BR>");
    return false;
  }

  bool found = false, password_ok = false;
  std::string stored;
  try {
    CheckLogin(id, password, found, password_ok, &stored);
  } catch (const HashingBusy& busy) {
    // Nothing was checked: not a failure.
    RunSignInSql("DELETE FROM LoginFailures WHERE " + own_row);
    ShowError(std::string(busy.what()) + "<BR><BR>");
    return false;
  }
  if (!found || !password_ok) {
    // The attempt's row stays as a failure. An unknown id and a wrong
    // password get the same answer, so it does not tell which ids exist.
    RunSignInSql("DELETE FROM LoginFailures WHERE FailedAt<" + std::to_string(now - 2 * limits.window));
    ShowError("Password incorrect.<BR><BR>");
    return false;
  }
  std::string cleared;
  for (const std::string& key : AttemptKeysOf(failures, id, own_key))
    cleared += (cleared.empty() ? "" : ",") + SqlQuote(key);
  RunSignInSql("DELETE FROM LoginFailures WHERE Address=" + SqlQuote(address) +
               " AND LoginID IN (" + cleared + ")");
  const PasswordPolicy policy = PasswordPolicyFromSetting(Config.PasswordHashing);
  if (NeedsUpgrade(stored, policy)) {
    try {
      const std::string upgraded = HashPassword(password);
      RunSignInSql("UPDATE Employees SET Password=" + SqlQuote(upgraded) +
                   " WHERE EmployeeID=" + SqlQuote(id));
      stored = upgraded;
    } catch (const HashingBusy&) {
      // The sign-in stands; the stored value is upgraded at a later one.
    }
  }
  LoginToken = web::RandomHexId(16);
  SetLoginCookie(id, stored);
  return LookUpSignedIn(id, LoginToken);
}

void TDM::IdentifyFromCookie() {
  // A cookie that fails any check counts as no cookie, and is dropped.
  const std::string value = GeneralHttpEngine1.request().Cookie(kLoginCookieName);
  if (value.empty()) return;
  LoginTicket ticket;
  const long long now = NowSeconds();
  std::string stored;
  if (ParseLoginCookie(value, ticket) && now < ticket.expires &&
      LookUpSignedIn(ticket.login_id, ticket.token, &stored) &&
      VerifyLoginCookie(value, stored, CookieKey(), now)) {
    // Renewed at every request: the lifetime counts from the last one.
    LoginToken = ticket.token;
    SetLoginCookie(ticket.login_id, stored);
    return;
  }
  Rq.SignOut();
  GeneralHttpEngine1.response().SetCookie(kLoginCookieName, "", "/", CookieAttributes(true));
}

std::string TDM::CookieAttributes(bool gone) {
  // Over HTTPS the browser is told never to send the cookie in the clear.
  const bool https =
      LowerCase(GeneralHttpEngine1.request().ServerVariable("HTTPS")) == "on";
  return std::string(gone ? kCookieGone : "") + kCookieAttributes + (https ? "; Secure" : "");
}

bool TDM::SignInWriteFailed(const db::DbError& error) {
  GeneralHttpEngine1.Log("A sign-in table could not be written: " + std::string(error.what()));
  return false;
}

void TDM::ReadAnonymousLevel() {
  MainQuery->Close();
  MainQuery->SQL = "SELECT " + LevelColumn(Config.Protocol) +
                   " FROM Employees WHERE EmployeeID=" + SqlQuote(Rq.login_id());
  MainQuery->Open();
  MainQuery->Close();
}

void TDM::SetLoginCookie(const std::string& login_id, const std::string& stored_password) {
  const LoginTicket ticket{login_id, LoginToken, NowSeconds() + LoginLifetimeSeconds()};
  GeneralHttpEngine1.response().SetCookie(
      kLoginCookieName, MakeLoginCookie(ticket, stored_password, CookieKey()), "/",
      CookieAttributes(false));
}

bool TDM::LookUpSignedIn(const std::string& login_id, const std::string& token,
                         std::string* stored_password) {
  bool revoked = false;
  SignInTablesQuery([&] {
    MainQuery->Close();
    MainQuery->SQL = "SELECT Password," + LevelColumn(Config.Protocol) +
                     ",DivisionID,(SELECT COUNT(*) FROM RevokedLogins WHERE LoginToken=" +
                     SqlQuote(token) + ") AS Revoked FROM Employees WHERE EmployeeID=" +
                     SqlQuote(login_id) + " AND Active=" + Config.TrueValue;
    MainQuery->Open();
    Rq.set_signed_in(!MainQuery->IsEmpty());
    if (Rq.signed_in()) {
      revoked = MainQuery->FieldByName("Revoked").AsInteger() != 0;
      const std::string level = MainQuery->FieldByName("Level").AsString();
      Rq.SetPerson(login_id, (level.empty() || level[0] == '\0') ? 'U' : level[0],
                   MainQuery->FieldByName("DivisionID").AsString());
      if (stored_password) *stored_password = MainQuery->FieldByName("Password").AsString();
    }
    MainQuery->Close();
  });
  if (revoked) Rq.set_signed_in(false);
  return Rq.signed_in();
}

void TDM::Logout() {
  // What logout ends is kept in the database, so a copy of the cookie is
  // refused by every web node until it would have expired anyway.
  bool recorded = true;
  if (Rq.signed_in() && !LoginToken.empty()) {
    const long long now = NowSeconds();
    try {
      RunSignInSql("INSERT INTO RevokedLogins (LoginToken,LoginID,Expires) VALUES (" +
                   SqlQuote(LoginToken) + "," + SqlQuote(Cut(Rq.login_id(), kStoredIdLength)) +
                   "," + std::to_string(now + LoginLifetimeSeconds()) + ")");
      RunSignInSql("DELETE FROM RevokedLogins WHERE Expires<" + std::to_string(now));
    } catch (const PlainDbError&) {
      throw;
    } catch (const db::DbError& error) {
      recorded = SignInWriteFailed(error);
    }
  }
  GeneralHttpEngine1.response().SetCookie(kLoginCookieName, "", "/", CookieAttributes(true));
  GeneralHttpEngine1.session().End(GeneralHttpEngine1.request(), GeneralHttpEngine1.response(),
                                   GeneralHttpEngine1.temp_dir());
  WriteLine("Logged out");
  WriteLine("<BR>");
  if (!recorded)
    WriteLine(std::string("<P>This browser no longer holds your login, but the logout could not "
                          "be recorded: a copy of the login cookie stays valid until it expires, "
                          "because ") + kNoChanges + "</P>");
  WriteLine("<P>Thank you for using Horalog.</P>");
  WriteLine("<BR>");
  WriteLine("<BR>");
  WriteLine("<P><A HREF=\"HoralogWeb.exe?Page=\">Login</A>");
}

void TDM::RunSignInSql(const std::string& sql) {
  SignInTablesQuery([&] {
    MainQuery->Close();
    MainQuery->SQL = sql;
    MainQuery->ExecSQL();
  });
}

void TDM::SignInTablesQuery(const std::function<void()>& work) {
  try {
    work();
  } catch (const db::DbError&) {
    // A database made before these tables existed: say what to run.
    for (const char* table : {"RevokedLogins", "LoginFailures"}) {
      try {
        db::Query probe(*Connection);
        probe.SQL = std::string("SELECT COUNT(*) FROM ") + table + " WHERE 1=0";
        probe.Open();
      } catch (const db::DbError&) {
        throw PlainDbError(std::string("The database has no table ") + table +
                          ", which signing in needs. Create the missing tables with: "
                          "horalog-setup --ini TSData/QXHoralog.ini upgrade");
      }
    }
    throw;
  }
}

void TDM::ShowLoginPage() { Execute(ffLogin); }

std::string TDM::ClientAddress() {
  const web::Request& r = GeneralHttpEngine1.request();
  return ::ClientAddress(r.ServerVariable("REMOTE_ADDR"), r.ServerVariable("HTTP_X_FORWARDED_FOR"),
                         Config.TrustedProxies);
}
