#include "core/password.h"

#include <gtest/gtest.h>

namespace {

TEST(Password, PlainHashAndPolicies) {
  const std::string hash = HashPassword("s3cret");
  EXPECT_TRUE(IsPasswordHash(hash)) << hash;
  EXPECT_NE(HashPassword("s3cret"), hash) << "salted";
  using P = PasswordPolicy;
  const struct {
    std::string stored;
    const char* typed;
    P policy;
    bool matches;
  } cases[] = {
      {"s3cret", "s3cret", P::kPlain, true},
      {"s3cret", "S3cret", P::kPlain, false},
      {"s3cret", "s3cre", P::kPlain, false},
      {"s3cret ", "s3cret", P::kPlain, false},  // stored as stored
      {"s3cret", "s3cret", P::kHashAndUpgrade, true},
      {"s3cret", "s3cret", P::kHashOnly, false},
      {hash, "s3cret", P::kPlain, true},  // a hash is accepted whatever the setting
      {hash, "s3cret", P::kHashOnly, true},
      {hash, "wrong", P::kHashAndUpgrade, false},
      {hash, hash.c_str(), P::kPlain, false},  // the hash itself is no password
  };
  for (const auto& c : cases)
    EXPECT_EQ(PasswordMatches(c.stored, c.typed, c.policy), c.matches)
        << c.stored.substr(0, 12) << " / " << c.typed << " / " << static_cast<int>(c.policy);

  EXPECT_FALSE(NeedsUpgrade("s3cret", P::kPlain));
  EXPECT_TRUE(NeedsUpgrade("s3cret", P::kHashAndUpgrade));
  EXPECT_FALSE(NeedsUpgrade(hash, P::kHashAndUpgrade));
  EXPECT_EQ(StoredPassword("x", P::kPlain), "x");
  EXPECT_TRUE(IsPasswordHash(StoredPassword("x", P::kHashOnly)));
  EXPECT_EQ(PasswordPolicyFromSetting(7), P::kPlain);
}

}  // namespace
