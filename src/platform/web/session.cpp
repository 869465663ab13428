// File-based sessions: one file per session under <temp dir>/, named
// "HoralogSession-<id>", holding the expiry as a day number.
#include "platform/web/session.h"

#include <dirent.h>
#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "platform/sys/datetime.h"
#include "platform/sys/errors.h"
#include "platform/sys/files.h"
#include "platform/web/request.h"
#include "platform/web/response.h"

namespace web {

namespace {

constexpr size_t kIdBytes = 16;
constexpr const char* kFilePrefix = "HoralogSession-";
// Expired files looked at per Open; enough to keep the directory from
// growing, cheap enough for every request.
constexpr size_t kSweepPerOpen = 16;
// Listing the directory costs in proportion to the sessions it holds, so
// only about one open in kSweepOdds looks for expired files.
constexpr uint32_t kSweepOdds = 32;

std::string SessionFile(const std::string& dir, const std::string& id) {
  return sys::IncludeTrailingSlash(dir) + kFilePrefix + id;
}

// The expiry stored in a session file; false when the file is missing or
// does not hold one.
bool ReadExpiry(const std::string& path, double* expiry) {
  if (!sys::FileExists(path)) return false;
  std::string text;
  try {
    text = sys::ReadFile(path);
  } catch (const sys::FileError&) {
    return false;
  }
  const char* begin = text.c_str();
  char* end = nullptr;
  double value = std::strtod(begin, &end);
  if (end == begin) return false;
  while (*end == '\r' || *end == '\n' || *end == ' ') ++end;
  if (*end != '\0') return false;
  *expiry = value;
  return true;
}

std::string ExpiryText(double expiry) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.8f\r\n", expiry);
  return buf;
}

}  // namespace

std::string RandomHexId(size_t bytes) {
  if (sodium_init() < 0) throw std::runtime_error("The random number generator cannot start");
  std::vector<unsigned char> raw(bytes);
  randombytes_buf(raw.data(), raw.size());
  std::string hex(bytes * 2 + 1, '\0');
  sodium_bin2hex(&hex[0], hex.size(), raw.data(), raw.size());
  hex.resize(bytes * 2);
  return hex;
}

bool IsSessionId(const std::string& id) {
  if (id.size() != kIdBytes * 2) return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

int SweepExpiredSessions(const std::string& dir, double now, size_t max_files) {
  std::vector<std::string> ids;
  if (DIR* d = opendir(dir.c_str())) {
    const std::string prefix = kFilePrefix;
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name.compare(0, prefix.size(), prefix) == 0 && IsSessionId(name.substr(prefix.size())))
        ids.push_back(name.substr(prefix.size()));
    }
    closedir(d);
  }
  // Directory order is fixed, so a random sample lets every file come up in
  // time even when only a few are examined per call.
  if (ids.size() > max_files) {
    for (size_t i = 0; i < max_files; ++i) {
      size_t j = i + randombytes_uniform(static_cast<uint32_t>(ids.size() - i));
      std::swap(ids[i], ids[j]);
    }
    ids.resize(max_files);
  }
  int removed = 0;
  for (const std::string& id : ids) {
    std::string path = SessionFile(dir, id);
    double expiry = 0;
    // A file without a readable expiry may be one being written right now.
    if (ReadExpiry(path, &expiry) && expiry < now && std::remove(path.c_str()) == 0) ++removed;
  }
  return removed;
}

void Session::Open(const Request& request, Response& response, const std::string& temp_dir,
                   double expiry) {
  sys::ForceDirectories(temp_dir);
  const double now = sys::Now();
  id_.clear();
  std::string cookie = request.Cookie(kCookieName);
  // Only a well-formed id ever becomes part of a path.
  if (IsSessionId(cookie)) {
    double old_expiry = 0;
    std::string path = SessionFile(temp_dir, cookie);
    if (ReadExpiry(path, &old_expiry)) {
      if (old_expiry >= now)
        id_ = cookie;
      else
        std::remove(path.c_str());
    }
  }
  if (id_.empty()) id_ = RandomHexId(kIdBytes);
  file_ = SessionFile(temp_dir, id_);
  // Sessions hold nothing worth a disk flush per request.
  sys::ReplaceFile(file_, ExpiryText(expiry), /*durable=*/false);
  response.SetCookie(kCookieName, id_, "/", "HttpOnly; SameSite=Lax");
  if (randombytes_uniform(kSweepOdds) == 0) SweepExpiredSessions(temp_dir, now, kSweepPerOpen);
}

void Session::End(const Request& request, Response& response, const std::string& temp_dir) {
  const std::string cookie = request.Cookie(kCookieName);
  if (file_.empty() && IsSessionId(cookie)) file_ = SessionFile(temp_dir, cookie);
  End(response);
}

void Session::End(Response& response) {
  if (!file_.empty()) std::remove(file_.c_str());
  id_.clear();
  file_.clear();
  response.SetCookie(kCookieName, "", "/",
                     "expires=Thu, 01 Jan 1970 00:00:00 GMT; Max-Age=0; HttpOnly; SameSite=Lax");
}

}  // namespace web
