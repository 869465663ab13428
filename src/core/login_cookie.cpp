// This file implements the signing of the login cookie.
#include "core/login_cookie.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/sys/errors.h"
#include "platform/sys/files.h"

namespace {

std::string Mac(const std::string& login_id, const std::string& key) {
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256_state st;
  crypto_auth_hmacsha256_init(&st, reinterpret_cast<const unsigned char*>(key.data()), key.size());
  crypto_auth_hmacsha256_update(&st, reinterpret_cast<const unsigned char*>(login_id.data()),
                                login_id.size());
  crypto_auth_hmacsha256_final(&st, mac);
  char hex[sizeof mac * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, mac, sizeof mac);
  return hex;
}

}  // namespace

std::string SignLoginId(const std::string& login_id, const std::string& key) {
  return login_id + "." + Mac(login_id, key);
}

bool VerifyLoginCookie(const std::string& value, const std::string& key, std::string& login_id) {
  size_t dot = value.rfind('.');
  if (dot == std::string::npos || key.empty()) return false;
  std::string id = value.substr(0, dot);
  std::string mac = value.substr(dot + 1);
  std::string expected = Mac(id, key);
  if (mac.size() != expected.size()) return false;
  if (sodium_memcmp(mac.data(), expected.data(), expected.size()) != 0) return false;
  login_id = id;
  return true;
}

std::string LoadOrCreateCookieKey(const std::string& path) {
  if (sys::FileExists(path)) {
    std::string key = sys::ReadFile(path);
    if (key.size() >= 32) return key;
  }
  if (sodium_init() < 0) throw sys::FileError("random number generator unavailable");
  unsigned char key[32];
  randombytes_buf(key, sizeof key);
  // Write a private temporary file, then link it into place: the first
  // process to link wins, every other one reads the winner's key.
  std::string temp = path + ".tmp" + std::to_string(getpid());
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) throw sys::FileError("Could not create " + path + ": " + std::strerror(errno));
  bool ok = write(fd, key, sizeof key) == static_cast<ssize_t>(sizeof key) && fsync(fd) == 0;
  close(fd);
  if (ok && link(temp.c_str(), path.c_str()) != 0 && errno != EEXIST) ok = false;
  unlink(temp.c_str());
  if (!ok) throw sys::FileError("Could not create " + path + ": " + std::strerror(errno));
  std::string stored = sys::ReadFile(path);
  if (stored.size() < 32) throw sys::FileError("Invalid key file " + path);
  return stored;
}
