#include "core/login_cookie.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

TEST(LoginCookie, RoundTripAndRejects) {
  const std::string key(32, 'k');
  const std::string other_key(32, 'x');
  std::string id;
  for (const char* login : {"admin", "O'Brien", "a.b.c", "", "ünï"}) {
    std::string value = SignLoginId(login, key);
    ASSERT_TRUE(VerifyLoginCookie(value, key, id)) << login;
    EXPECT_EQ(id, login);
    EXPECT_FALSE(VerifyLoginCookie(value, other_key, id)) << login;
  }
  std::string good = SignLoginId("alice", key);
  struct {
    std::string value;
    const char* why;
  } rejects[] = {
      {"alice", "plain id"},
      {"admin" + good.substr(5), "id swapped, signature kept"},
      {good.substr(0, good.size() - 1), "signature truncated"},
      {good + "0", "signature too long"},
      {good.substr(0, good.size() - 1) + (good.back() == '0' ? "1" : "0"), "one digit changed"},
      {"", "empty"},
      {".", "empty signature"},
  };
  for (const auto& r : rejects) EXPECT_FALSE(VerifyLoginCookie(r.value, key, id)) << r.why;
}

TEST(LoginCookie, KeyFileCreatedPrivateAndStable) {
  char tmpl[] = "/tmp/hlkeyXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string path = std::string(tmpl) + "/cookie.key";
  std::string k1 = LoadOrCreateCookieKey(path);
  std::string k2 = LoadOrCreateCookieKey(path);
  EXPECT_EQ(k1.size(), 32u);
  EXPECT_EQ(k1, k2);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::system(("rm -rf " + std::string(tmpl)).c_str());
}
