// The login cookie: who signed in, which sign-in it belongs to, until when it
// holds, and an HMAC-SHA256 over these and a digest of the employee's stored
// password. A browser cannot make itself someone else by editing it; a
// password change ends every cookie made before it; a sign-in that logged
// out is revoked by its token (kept in the database by the caller). The key
// is per installation, created on first use.
#pragma once
#include <string>

#include "platform/sys/datetime.h"

constexpr const char* kLoginCookieName = "LoginIDCookie";

struct LoginTicket {
  std::string login_id;
  std::string token;      // one per sign-in, kept when the cookie is renewed
  long long expires = 0;  // seconds, see EpochSeconds
};

// The clock of the cookie and the login counters: whole seconds since
// 1970-01-01 of sys::TDateTime (local time, so HORALOG_FAKE_TIME pins it).
long long EpochSeconds(sys::TDateTime t);
sys::TDateTime FromEpochSeconds(long long seconds);

// "<login id>.<token>.<expires>.<64 hex digits>"; the login id may hold dots.
std::string MakeLoginCookie(const LoginTicket& ticket, const std::string& stored_password,
                            const std::string& key);
// Splits a cookie value into its ticket; false when malformed. Says nothing
// about the signature: the stored password is needed for that.
bool ParseLoginCookie(const std::string& value, LoginTicket& ticket);
// True when the value is a cookie made with this key for this stored
// password and it has not expired at `now` (seconds).
bool VerifyLoginCookie(const std::string& value, const std::string& stored_password,
                       const std::string& key, long long now);
// Reads the key file (32 random bytes), creating it with mode 0600 when it
// does not exist; concurrent first uses agree on one key. Throws
// sys::FileError when it can be neither read nor created.
std::string LoadOrCreateCookieKey(const std::string& path);
// The key given in the settings (CookieKey): at least 64 hexadecimal digits,
// read as bytes. Throws sys::ConvertError with a message saying what is
// wrong otherwise.
std::string CookieKeyFromSetting(const std::string& hex);
// The installation's key: the CookieKey setting when given (web nodes in
// front of one database share it), else the key file `data_dir`cookie.key.
// Throws as the two functions above.
std::string InstallationKey(const std::string& cookie_key_setting, const std::string& data_dir);
