// The account name of the process, with the limits of the name buffer the
// rest of the system was written against.
#include "platform/sys/os_user.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace sys {
namespace {

// The name buffer holds 30 bytes with its terminator.
constexpr size_t kMaxNameLength = 29;

}  // namespace

std::string CheckedUserName(const char* name) {
  if (name == nullptr || std::strlen(name) > kMaxNameLength) return "Error";
  std::string s = name;
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  s = s.substr(b, e - b);
  return s.empty() ? "Blank" : s;
}

std::string OsUserName() {
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* result = nullptr;
  if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &result) == 0 && result != nullptr &&
      result->pw_name != nullptr) {
    return CheckedUserName(result->pw_name);
  }
  // No passwd entry (e.g. a container user): the login environment may still know.
  if (const char* user = std::getenv("USER")) return CheckedUserName(user);
  if (const char* logname = std::getenv("LOGNAME")) return CheckedUserName(logname);
  return CheckedUserName(nullptr);
}

}  // namespace sys
