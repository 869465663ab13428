// Signing in and out within one request: the login form with its throttle
// and password upgrade, the login cookie read back and renewed at every
// request, the logout that revokes it for every web node, and the login
// page. Who signed in is set on the request context.
#pragma once
#include <functional>
#include <optional>
#include <string>

#include "core/request_context.h"
#include "platform/db/connection.h"

// A database failure whose message is written for whoever sees the error
// page: it names no server, statement or file (a missing table and the
// command that creates it, say).
struct PlainDbError : db::DbError {
  using db::DbError::DbError;
};

class Login {
 public:
  explicit Login(RequestContext& rq) : rq_(rq) {}
  Login(const Login&) = delete;
  Login& operator=(const Login&) = delete;

  // The login form: counts the attempt, refuses an id or address with too
  // many recent failures, checks the id and password (an unknown id and a
  // wrong password answer alike), upgrades a stored password when the
  // setting asks, sets a new login cookie and signs the employee in; false
  // (after ShowError) when refused.
  bool SignIn();
  // Signs in the employee named by a valid, unexpired, unrevoked login
  // cookie made for the stored password, and renews the cookie; drops an
  // invalid one.
  void IdentifyFromCookie();
  // Reads the level of the login id of someone not signed in ("www"); the
  // value is not used (level U stands), the read proves the database usable.
  // Throws db::DbError.
  void ReadAnonymousLevel();
  // Revokes the sign-in for every web node, drops the cookie and says so.
  void Logout();
  // The login page, with the notice set by set_notice above its form.
  void ShowLoginPage();
  void set_notice(const std::string& notice) { notice_ = notice; }
  // The signed-in person's division options as the database holds them (its
  // Config row's text, empty when it has none), read with the sign-in;
  // nullopt when nobody is signed in.
  const std::optional<std::string>& division_options() const { return division_options_; }

 private:
  // The address the request came from (ClientAddress in request_guard.h,
  // with the TrustedProxies setting).
  std::string ClientAddress() const;
  // Signs in an existing, active employee (id, level, division) unless the
  // sign-in `token` was revoked; false otherwise. The stored password is
  // returned through stored_password when given.
  bool LookUpSignedIn(const std::string& login_id, const std::string& token,
                      std::string* stored_password = nullptr);
  // found: the employee exists and is active; password_ok: the typed
  // password (trimmed) matches the stored one (password.h). The stored
  // value is returned through stored_password when given.
  void CheckLogin(const std::string& login_id, const std::string& password, bool& found,
                  bool& password_ok, std::string* stored_password = nullptr);
  // The login cookie's attributes: Secure when the request came over HTTPS.
  std::string CookieAttributes(bool gone) const;
  // A sign-in table write the database refused: logged, and false.
  bool SignInWriteFailed(const db::DbError& error);
  // The key that signs the login cookie, created on first use (TSData/).
  std::string CookieKey() const;
  // The clock of the login cookie and counters (EpochSeconds of sys::Now).
  long long NowSeconds() const;
  long long LoginLifetimeSeconds() const;
  void SetLoginCookie(const std::string& login_id, const std::string& stored_password);
  void RunSignInSql(const std::string& sql);
  // Runs work(); a database error caused by a missing sign-in table becomes
  // a message that names the table and the command that creates it.
  void SignInTablesQuery(const std::function<void()>& work);
  void LoginPageTag(const std::string& tag, bool& handled);

  RequestContext& rq_;
  std::string notice_;  // shown by the login page's LOGIN_NOTICE tag
  std::string token_;   // the sign-in the login cookie belongs to
  std::optional<std::string> division_options_;
  mutable std::string cookie_key_;  // CookieKey, once read
};
