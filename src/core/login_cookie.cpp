// This file implements the signing of the login cookie.
#include "core/login_cookie.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/sys/errors.h"
#include "platform/sys/files.h"

namespace {

constexpr double kUnixEpochDay = 25569;  // 1970-01-01 as a day number

// The buffer has one extra byte for the NUL that sodium_bin2hex writes, and that byte is then cut
// off, so 32 bytes give 64 lower-case digits.
std::string Hex(const unsigned char* bytes, size_t size) {
  std::string hex(size * 2 + 1, '\0');
  sodium_bin2hex(&hex[0], hex.size(), bytes, size);
  hex.resize(size * 2);
  return hex;
}

// The MAC covers the ticket's parts, each length-prefixed so that no two
// tickets share an input, and a digest of the stored password (the
// password itself never enters the cookie).
std::string Mac(const LoginTicket& t, const std::string& stored_password, const std::string& key) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(stored_password.data()),
                     stored_password.size());
  // The expiry enters as decimal text, the same form MakeLoginCookie puts in the cookie.
  const std::string expires = std::to_string(t.expires);
  crypto_auth_hmacsha256_state st;
  crypto_auth_hmacsha256_init(&st, reinterpret_cast<const unsigned char*>(key.data()), key.size());
  // Length prefixes keep id "a.b" with token "c" apart from id "a" with token "b.c": they hash as
  // "3:a.b1:c" and "1:a3:b.c".
  for (const std::string* part : {&t.login_id, &t.token, &expires}) {
    const std::string length = std::to_string(part->size()) + ":";
    crypto_auth_hmacsha256_update(&st, reinterpret_cast<const unsigned char*>(length.data()),
                                  length.size());
    crypto_auth_hmacsha256_update(&st, reinterpret_cast<const unsigned char*>(part->data()),
                                  part->size());
  }
  // The password digest comes last, so changing the stored password changes the MAC of every
  // cookie.
  crypto_auth_hmacsha256_update(&st, digest, sizeof digest);
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256_final(&st, mac);
  return Hex(mac, sizeof mac);
}

// Allowing at most 18 digits keeps std::stoll from overflowing, since eighteen nines is below the
// long long maximum of about 9.2e18.
bool AllDigits(const std::string& s) {
  if (s.empty() || s.size() > 18) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

long long EpochSeconds(sys::TDateTime t) {
  // The day number minus the epoch day, times 86400, is rounded to the nearest second to absorb
  // floating error: day 25569 + 1.5 gives 129600.
  return static_cast<long long>(std::llround((t - kUnixEpochDay) * 86400.0));
}

sys::TDateTime FromEpochSeconds(long long seconds) {
  return kUnixEpochDay + static_cast<double>(seconds) / 86400.0;
}

std::string MakeLoginCookie(const LoginTicket& ticket, const std::string& stored_password,
                            const std::string& key) {
  // ParseLoginCookie splits from the right, so the id may hold dots, but a token or expiry
  // containing a dot would not parse back the same.
  return ticket.login_id + "." + ticket.token + "." + std::to_string(ticket.expires) + "." +
         Mac(ticket, stored_password, key);
}

bool ParseLoginCookie(const std::string& value, LoginTicket& ticket) {
  // From the right: the MAC, the expiry and the token hold no dots.
  const size_t mac_dot = value.rfind('.');
  // A dot at position 0 is refused before mac_dot - 1 is taken, because that would wrap to npos
  // and search the whole string again.
  if (mac_dot == std::string::npos || mac_dot == 0) return false;
  const size_t expires_dot = value.rfind('.', mac_dot - 1);
  if (expires_dot == std::string::npos || expires_dot == 0) return false;
  const size_t token_dot = value.rfind('.', expires_dot - 1);
  // token_dot may be 0, which leaves an empty login id; that case is refused at the end rather
  // than here.
  if (token_dot == std::string::npos) return false;
  const std::string token = value.substr(token_dot + 1, expires_dot - token_dot - 1);
  const std::string expires = value.substr(expires_dot + 1, mac_dot - expires_dot - 1);
  // The MAC part must be exactly 64 characters, the length Hex gives. Its digits are checked only
  // by the comparison in VerifyLoginCookie. For "...", the token comes out empty, so the value is
  // refused.
  if (token.empty() || !AllDigits(expires) || value.size() - mac_dot - 1 != 64) return false;
  ticket.login_id = value.substr(0, token_dot);
  ticket.token = token;
  ticket.expires = std::stoll(expires);
  return !ticket.login_id.empty();
}

bool VerifyLoginCookie(const std::string& value, const std::string& stored_password,
                       const std::string& key, long long now) {
  LoginTicket t;
  // An empty key rejects every cookie.
  if (key.empty() || !ParseLoginCookie(value, t)) return false;
  const std::string expected = Mac(t, stored_password, key);
  // A successful parse guarantees that the last 64 characters are the MAC, so this substr is in
  // range. sodium_memcmp compares in constant time.
  const std::string mac = value.substr(value.size() - expected.size());
  if (sodium_memcmp(mac.data(), expected.data(), expected.size()) != 0) return false;
  // The comparison is strict: when now equals expires, the cookie has already expired.
  return now < t.expires;
}

std::string LoadOrCreateCookieKey(const std::string& path) {
  // A long-lived process reads the key again only when the file changed.
  std::string stored_key;
  if (sys::ReadFileKept(path, stored_key) && stored_key.size() >= 32) return stored_key;
  // sodium_init must succeed before randombytes_buf is used.
  if (sodium_init() < 0) throw sys::FileError("random number generator unavailable");
  unsigned char key[32];
  randombytes_buf(key, sizeof key);
  // Write a private temporary file, then link it into place: the first
  // process to link wins, every other one reads the winner's key.
  std::string temp = path + ".tmp" + std::to_string(getpid());
  // The process id in the temporary name keeps concurrent processes from writing the same
  // temporary file.
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) throw sys::FileError("Could not create " + path + ": " + std::strerror(errno));
  bool ok = write(fd, key, sizeof key) == static_cast<ssize_t>(sizeof key) && fsync(fd) == 0;
  close(fd);
  // EEXIST counts as success: another process linked first, and the read below returns its key
  // instead of the one just generated.
  if (ok && link(temp.c_str(), path.c_str()) != 0 && errno != EEXIST) ok = false;
  // The temporary name is removed in every case; a successful link keeps the key under path.
  unlink(temp.c_str());
  if (!ok) throw sys::FileError("Could not create " + path + ": " + std::strerror(errno));
  std::string stored = sys::ReadFile(path);
  if (stored.size() < 32) throw sys::FileError("Invalid key file " + path);
  return stored;
}

// Two hex digits make one byte, and either case is accepted: "00FF" gives the bytes 0x00 and 0xFF.
// Fewer than 64 digits, an odd count, or any other character throws.
std::string CookieKeyFromSetting(const std::string& hex) {
  const std::string problem =
      "The setting CookieKey must be at least 64 hexadecimal digits (32 random bytes, e.g. from "
      "\"openssl rand -hex 32\")";
  if (hex.size() < 64 || hex.size() % 2 != 0) throw sys::ConvertError(problem);
  std::string key;
  for (size_t i = 0; i < hex.size(); i += 2) {
    int byte = 0;
    for (size_t j = i; j < i + 2; ++j) {
      const char c = hex[j];
      int digit = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
      if (digit < 0) throw sys::ConvertError(problem);
      byte = byte * 16 + digit;
    }
    key += static_cast<char>(byte);
  }
  return key;
}

std::string InstallationKey(const std::string& cookie_key_setting, const std::string& data_dir) {
  // A non-empty setting wins, and the key file is then neither read nor created.
  if (!cookie_key_setting.empty()) return CookieKeyFromSetting(cookie_key_setting);
  return LoadOrCreateCookieKey(data_dir + "cookie.key");
}
