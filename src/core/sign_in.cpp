// This file implements signing in and out: the login form with its
// throttle and password upgrade, the login cookie read back and renewed at
// every request, and the logout that revokes it for every web node.
#include <algorithm>

#include "core/login_cookie.h"
#include "core/login_throttle.h"
#include "core/password.h"
#include "core/request_guard.h"
#include "platform/web/page_text.h"
#include "core/sign_in.h"
#include "platform/web/session.h"
#include "store/dialect.h"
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

std::string LevelColumn(const std::string& protocol) { return SqlDialect{protocol}.Name("Level"); }

}  // namespace

long long Login::NowSeconds() const { return EpochSeconds(sys::Now()); }

long long Login::LoginLifetimeSeconds() const {
  return static_cast<long long>(rq_.config().LoginLifetimeHours * 3600);
}

void Login::CheckLogin(const std::string& login_id, const std::string& password, bool& found,
                     bool& password_ok, std::string* stored_password) {
  db::Query q(rq_.connection());
  q.SQL = "SELECT EmployeeID,Password," + LevelColumn(rq_.config().Protocol) +
                   " FROM Employees WHERE EmployeeID=" + SqlQuote(login_id) +
                   " AND Active=" + rq_.config().TrueValue;
  q.Open();
  found = !q.IsEmpty();
  const std::string stored = found ? q.FieldByName("Password").AsString() : "";
  q.Close();
  const PasswordPolicy policy = PasswordPolicyFromSetting(rq_.config().PasswordHashing);
  // The stored password is compared as stored: trailing blanks never match.
  // Where passwords are hashed, an unknown id costs what a known one does.
  password_ok = found ? PasswordMatches(stored, password, policy)
                      : policy != PasswordPolicy::kPlain && MatchesNoPassword(password);
  if (stored_password) *stored_password = stored;
}

bool Login::SignIn() {
  const std::string password = rq_.FormValue("password", "0");
  const std::string id = rq_.FormValue("LoginID", "0");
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
    rq_.ShowError(std::string("You cannot sign in now: ") + kNoChanges + "<BR><BR>");
    return false;
  }
  std::vector<LoginFailure> failures;
  SignInTablesQuery([&] {
    db::Query q(rq_.connection());
    q.SQL = "SELECT LoginID,FailedAt FROM LoginFailures WHERE Address=" +
                     SqlQuote(address) + " AND FailedAt>" + std::to_string(now - 2 * limits.window);
    q.Open();
    for (q.First(); !q.Eof(); q.Next())
      failures.push_back({q.FieldByName("LoginID").AsString(),
                          q.FieldByName("FailedAt").AsInteger()});
    q.Close();
  });
  if (const long long until = LoginLockedUntil(failures, id, limits, now, own_key)) {
    RunSignInSql("DELETE FROM LoginFailures WHERE " + own_row);
    rq_.ShowError("Too many failed logins. Try again after " +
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
    rq_.ShowError(std::string(busy.what()) + "<BR><BR>");
    return false;
  }
  if (!found || !password_ok) {
    // The attempt's row stays as a failure. An unknown id and a wrong
    // password get the same answer, so it does not tell which ids exist.
    RunSignInSql("DELETE FROM LoginFailures WHERE FailedAt<" + std::to_string(now - 2 * limits.window));
    rq_.ShowError("Password incorrect.<BR><BR>");
    return false;
  }
  std::string cleared;
  for (const std::string& key : AttemptKeysOf(failures, id, own_key))
    cleared += (cleared.empty() ? "" : ",") + SqlQuote(key);
  RunSignInSql("DELETE FROM LoginFailures WHERE Address=" + SqlQuote(address) +
               " AND LoginID IN (" + cleared + ")");
  const PasswordPolicy policy = PasswordPolicyFromSetting(rq_.config().PasswordHashing);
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
  token_ = web::RandomHexId(16);
  SetLoginCookie(id, stored);
  return LookUpSignedIn(id, token_);
}

void Login::IdentifyFromCookie() {
  // A cookie that fails any check counts as no cookie, and is dropped.
  const std::string value = rq_.request().Cookie(kLoginCookieName);
  if (value.empty()) return;
  LoginTicket ticket;
  const long long now = NowSeconds();
  std::string stored;
  if (ParseLoginCookie(value, ticket) && now < ticket.expires &&
      LookUpSignedIn(ticket.login_id, ticket.token, &stored) &&
      VerifyLoginCookie(value, stored, CookieKey(), now)) {
    // Renewed at every request: the lifetime counts from the last one.
    token_ = ticket.token;
    SetLoginCookie(ticket.login_id, stored);
    return;
  }
  rq_.SignOut();
  rq_.response().SetCookie(kLoginCookieName, "", "/", CookieAttributes(true));
}

std::string Login::CookieAttributes(bool gone) const {
  // Over HTTPS the browser is told never to send the cookie in the clear.
  const bool https =
      LowerCase(rq_.request().ServerVariable("HTTPS")) == "on";
  return std::string(gone ? kCookieGone : "") + kCookieAttributes + (https ? "; Secure" : "");
}

bool Login::SignInWriteFailed(const db::DbError& error) {
  rq_.engine().Log("A sign-in table could not be written: " + std::string(error.what()));
  return false;
}

void Login::ReadAnonymousLevel() {
  db::Query q(rq_.connection());
  q.SQL = "SELECT " + LevelColumn(rq_.config().Protocol) +
                   " FROM Employees WHERE EmployeeID=" + SqlQuote(rq_.login_id());
  q.Open();
  q.Close();
}

void Login::SetLoginCookie(const std::string& login_id, const std::string& stored_password) {
  const LoginTicket ticket{login_id, token_, NowSeconds() + LoginLifetimeSeconds()};
  rq_.response().SetCookie(
      kLoginCookieName, MakeLoginCookie(ticket, stored_password, CookieKey()), "/",
      CookieAttributes(false));
}

bool Login::LookUpSignedIn(const std::string& login_id, const std::string& token,
                         std::string* stored_password) {
  bool revoked = false;
  SignInTablesQuery([&] {
    db::Query q(rq_.connection());
    // The division's options (its Config row) come with the person: every
    // page needs them, and a second statement would cost a second round trip
    // to a database server.
    q.SQL = "SELECT Employees.Password,Employees." + LevelColumn(rq_.config().Protocol) +
            ",Employees.DivisionID,(SELECT COUNT(*) FROM RevokedLogins WHERE LoginToken=" +
            SqlQuote(token) +
            ") AS Revoked,Config.ini AS DivisionOptions FROM Employees LEFT JOIN Config ON "
            "Config.DivisionID=Employees.DivisionID WHERE Employees.EmployeeID=" +
            SqlQuote(login_id) + " AND Employees.Active=" + rq_.config().TrueValue;
    q.Open();
    rq_.set_signed_in(!q.IsEmpty());
    division_options_.reset();
    if (rq_.signed_in()) {
      revoked = q.FieldByName("Revoked").AsInteger() != 0;
      const std::string level = q.FieldByName("Level").AsString();
      rq_.SetPerson(login_id, (level.empty() || level[0] == '\0') ? 'U' : level[0],
                   q.FieldByName("DivisionID").AsString());
      if (stored_password) *stored_password = q.FieldByName("Password").AsString();
      const db::Field options = q.FieldByName("DivisionOptions");
      division_options_ = options.IsNull() ? std::string() : options.AsRaw();
    }
    q.Close();
  });
  if (revoked) rq_.set_signed_in(false);
  return rq_.signed_in();
}

void Login::Logout() {
  // What logout ends is kept in the database, so a copy of the cookie is
  // refused by every web node until it would have expired anyway.
  bool recorded = true;
  if (rq_.signed_in() && !token_.empty()) {
    const long long now = NowSeconds();
    try {
      RunSignInSql("INSERT INTO RevokedLogins (LoginToken,LoginID,Expires) VALUES (" +
                   SqlQuote(token_) + "," + SqlQuote(Cut(rq_.login_id(), kStoredIdLength)) +
                   "," + std::to_string(now + LoginLifetimeSeconds()) + ")");
      RunSignInSql("DELETE FROM RevokedLogins WHERE Expires<" + std::to_string(now));
    } catch (const PlainDbError&) {
      throw;
    } catch (const db::DbError& error) {
      recorded = SignInWriteFailed(error);
    }
  }
  rq_.response().SetCookie(kLoginCookieName, "", "/", CookieAttributes(true));
  rq_.engine().session().End(rq_.request(), rq_.response(),
                                   rq_.engine().temp_dir());
  rq_.WriteLine("Logged out");
  rq_.WriteLine("<BR>");
  if (!recorded)
    rq_.WriteLine(std::string("<P>This browser no longer holds your login, but the logout could not "
                          "be recorded: a copy of the login cookie stays valid until it expires, "
                          "because ") + kNoChanges + "</P>");
  rq_.WriteLine("<P>Thank you for using Horalog.</P>");
  rq_.WriteLine("<BR>");
  rq_.WriteLine("<BR>");
  rq_.WriteLine("<P><A HREF=\"HoralogWeb.exe?Page=\">Login</A>");
}

void Login::RunSignInSql(const std::string& sql) {
  SignInTablesQuery([&] {
    db::Query q(rq_.connection());
    q.SQL = sql;
    q.ExecSQL();
  });
}

void Login::SignInTablesQuery(const std::function<void()>& work) {
  try {
    work();
  } catch (const db::DbError&) {
    // A database made before these tables existed: say what to run.
    for (const char* table : {"RevokedLogins", "LoginFailures"}) {
      try {
        db::Query probe(rq_.connection());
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

void Login::ShowLoginPage() {
  rq_.Execute({"TSFiles/login.html",
               [this](const std::string& tag, bool& handled) { LoginPageTag(tag, handled); }});
}

void Login::LoginPageTag(const std::string& tag, bool& handled) {
  const std::string name = UpperCase(tag);
  if (rq_.CommonTag(name)) return;
  if (name == "LOGIN_NOTICE") {
    if (!notice_.empty())
      rq_.Write("<p class=\"notice\" role=\"alert\">" + sys::HtmlEscape(notice_) + "</p>");
  } else {
    handled = false;
  }
}

std::string Login::CookieKey() const {
  // Web nodes in front of one database share the key through their settings.
  // Read once per request: checking a cookie and renewing it both need it.
  if (cookie_key_.empty()) cookie_key_ = InstallationKey(rq_.config().CookieKey, rq_.config().DataDir);
  return cookie_key_;
}

std::string Login::ClientAddress() const {
  const web::Request& r = rq_.request();
  return ::ClientAddress(r.ServerVariable("REMOTE_ADDR"), r.ServerVariable("HTTP_X_FORWARDED_FOR"),
                         rq_.config().TrustedProxies);
}
