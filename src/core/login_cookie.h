// The login cookie carries the login id with an HMAC-SHA256 over it, so a
// browser cannot make itself someone else by editing the cookie. The key is
// per installation, created on first use.
#pragma once
#include <string>

constexpr const char* kLoginCookieName = "LoginIDCookie";

// "<login id>.<64 hex digits>".
std::string SignLoginId(const std::string& login_id, const std::string& key);
// The login id of a cookie value whose signature checks out; false otherwise
// (a forged, truncated or unsigned value).
bool VerifyLoginCookie(const std::string& value, const std::string& key, std::string& login_id);
// Reads the key file (32 random bytes), creating it with mode 0600 when it
// does not exist; concurrent first uses agree on one key. Throws
// sys::FileError when it can be neither read nor created.
std::string LoadOrCreateCookieKey(const std::string& path);
