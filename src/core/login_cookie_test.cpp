/*
 * Tests the login cookie functions. Cookies are made, parsed and verified for ids holding quotes,
 * dots and non-ASCII letters, and a table of tampered, expired and malformed values must all fail
 * verification. Further tests cover the epoch-second conversion in both directions, creation of
 * the key file with mode 0600 and its stability across calls, and reading the key from hexadecimal
 * settings.
 */
#include "core/login_cookie.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/sys/errors.h"

namespace {

// Fixed keys make the cookies repeatable. other_key differs from this one, so a cookie made with
// kKey must fail under it.
const std::string kKey(32, 'k');
const long long kNow = 1709719200;  // 2024-03-06 10:00:00

TEST(LoginCookie, RoundTripAndRejects) {
  const std::string other_key(32, 'x');
  // "a.b.c" checks that dots in the id survive, since parsing splits from the right.
  for (const char* login : {"admin", "O'Brien", "a.b.c", "ünï"}) {
    const LoginTicket t{login, "0123abcd", kNow + 60};
    const std::string value = MakeLoginCookie(t, "pw", kKey);
    LoginTicket back;
    ASSERT_TRUE(ParseLoginCookie(value, back)) << login;
    EXPECT_EQ(back.login_id, login);
    EXPECT_EQ(back.token, "0123abcd");
    EXPECT_EQ(back.expires, kNow + 60);
    EXPECT_TRUE(VerifyLoginCookie(value, "pw", kKey, kNow)) << login;
    EXPECT_FALSE(VerifyLoginCookie(value, "pw", other_key, kNow)) << login;
  }
  const LoginTicket alice{"alice", "t0k3n", kNow + 60};
  const std::string good = MakeLoginCookie(alice, "pw", kKey);
  // mac keeps its leading dot, so appending it to a new prefix rebuilds a full cookie with the old
  // signature.
  const std::string mac = good.substr(good.rfind('.'));
  // Each case changes one thing relative to good. "expiry pushed out" keeps the MAC made over kNow
  // + 60, so the MAC recomputed for kNow + 9999 differs. "expired" passes now equal to expires,
  // which the strict comparison refuses.
  const struct {
    std::string value;
    std::string stored_password;
    long long now;
    const char* why;
  } rejects[] = {
      {"alice", "pw", kNow, "plain id"},
      {"admin" + good.substr(5), "pw", kNow, "id swapped, signature kept"},
      {"alice.t0k3n." + std::to_string(kNow + 9999) + mac, "pw", kNow, "expiry pushed out"},
      {"alice.other." + std::to_string(kNow + 60) + mac, "pw", kNow, "token swapped"},
      {good, "new password", kNow, "password changed since"},
      {good, "pw", kNow + 60, "expired"},
      {good.substr(0, good.size() - 1), "pw", kNow, "signature truncated"},
      {good + "0", "pw", kNow, "signature too long"},
      {good.substr(0, good.size() - 1) + (good.back() == '0' ? "1" : "0"), "pw", kNow,
       "one digit changed"},
      {"", "pw", kNow, "empty"},
      {"...", "pw", kNow, "only dots"},
      {".t0k3n." + std::to_string(kNow + 60) + mac, "pw", kNow, "no id"},
  };
  for (const auto& r : rejects)
    EXPECT_FALSE(VerifyLoginCookie(r.value, r.stored_password, kKey, r.now)) << r.why;
}

TEST(LoginCookie, EpochSecondsRoundTrip) {
  // A day and a half past the epoch day is 1.5 × 86400 = 129600 seconds.
  EXPECT_EQ(EpochSeconds(25569), 0);
  EXPECT_EQ(EpochSeconds(25569 + 1.5), 129600);
  EXPECT_EQ(EpochSeconds(FromEpochSeconds(kNow)), kNow);
}

TEST(LoginCookie, KeyFileCreatedPrivateAndStable) {
  char tmpl[] = "/tmp/hlkeyXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string path = std::string(tmpl) + "/cookie.key";
  std::string k1 = LoadOrCreateCookieKey(path);
  // The second call finds the file and must return the same 32 bytes rather than make a new key.
  std::string k2 = LoadOrCreateCookieKey(path);
  EXPECT_EQ(k1.size(), 32u);
  EXPECT_EQ(k1, k2);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // Only the permission bits are compared.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::system(("rm -rf " + std::string(tmpl)).c_str());
}

TEST(LoginCookie, KeyFromTheSettings) {
  const std::string hex64(64, 'a');
  EXPECT_EQ(CookieKeyFromSetting(hex64), std::string(32, '\xaa'));
  // This checks that a zero byte is kept and that upper-case digits are accepted.
  EXPECT_EQ(CookieKeyFromSetting("00FF" + std::string(60, '1')).substr(0, 2), std::string("\x00\xff", 2));
  // The bad values are 62 digits (too short), 65 (odd), a non-hex 'g', and spaces.
  for (const std::string& bad : {std::string(62, 'a'), std::string(65, 'a'),
                                 std::string(63, 'a') + "g", std::string(64, ' ')})
    EXPECT_THROW(CookieKeyFromSetting(bad), sys::ConvertError) << bad;
}

}  // namespace
