/*
 * Tests the stored-password rules against libsodium: matching of plain and hashed values under
 * each policy, upgrade decisions for hashes made with other limits, and the hashing slots. The
 * last test holds slots from outside through the same lock files that HashingSlot uses.
 */
#include "core/password.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>

namespace {

TEST(Password, PlainHashAndPolicies) {
  const std::string hash = HashPassword("s3cret");
  EXPECT_TRUE(IsPasswordHash(hash)) << hash;
  // Each call uses a fresh salt, so the same password never gives the same string twice.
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

TEST(Password, HashesOfOtherLimitsVerifyAndAreMadeAgain) {
  const std::string hash = HashPassword("s3cret");
  // The limits are written into the hash text, so this checks kOpsLimit and kMemLimit: two passes,
  // 19 MiB written as 19456 KiB, and one lane.
  EXPECT_NE(hash.find("$m=19456,t=2,p=1$"), std::string::npos) << hash;
  char older[crypto_pwhash_STRBYTES];
  // A hash made directly with libsodium's interactive limits, which differ from the ones
  // HashPassword uses.
  ASSERT_EQ(crypto_pwhash_str_alg(older, "s3cret", 6, crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                  crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13),
            0);
  EXPECT_TRUE(PasswordMatches(older, "s3cret", PasswordPolicy::kHashOnly));
  EXPECT_TRUE(NeedsUpgrade(older, PasswordPolicy::kHashOnly));
  EXPECT_TRUE(NeedsUpgrade(older, PasswordPolicy::kPlain)) << "cheaper to check, still a hash";
  EXPECT_FALSE(NeedsUpgrade(hash, PasswordPolicy::kHashOnly));
  EXPECT_FALSE(MatchesNoPassword("s3cret"));
}

// Two hash computations at once per installation; a third waits for a slot
// and gives up after the wait.
TEST(Password, HashingSlots) {
  char dir_template[] = "/tmp/hashing-XXXXXX";
  // mkdtemp fills in the X's in place; the path has no trailing '/', which LimitHashing adds.
  const std::string dir = mkdtemp(dir_template);
  LimitHashing(dir, 200);
  std::vector<int> held;
  // flock locks taken through separate opens of a file conflict even within one process, so a slot
  // held here counts as taken for HashingSlot. A failing ASSERT leaves only the lambda.
  auto hold = [&](int slot) {
    const int fd = open((dir + "/hashing-" + std::to_string(slot) + ".lock").c_str(),
                        O_RDWR | O_CREAT, 0600);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    held.push_back(fd);
  };
  const std::string hash = HashPassword("s3cret");  // both slots free
  hold(0);
  EXPECT_TRUE(PasswordMatches(hash, "s3cret", PasswordPolicy::kPlain)) << "one slot left";
  hold(1);
  // With both slots held, each call waits the 200 ms given above and then throws.
  EXPECT_THROW(HashPassword("s3cret"), HashingBusy);
  EXPECT_THROW(PasswordMatches(hash, "s3cret", PasswordPolicy::kPlain), HashingBusy);
  EXPECT_TRUE(PasswordMatches("plain", "plain", PasswordPolicy::kPlain)) << "no hash, no slot";
  // Closing slot 1's descriptor frees it, so the next verification gets a slot at once.
  close(held.back());
  EXPECT_TRUE(PasswordMatches(hash, "s3cret", PasswordPolicy::kPlain));
  for (size_t i = 0; i + 1 < held.size(); ++i) close(held[i]);
  // Turns the limit off so that later tests run without slots.
  LimitHashing("");
  std::system(("rm -rf " + dir).c_str());
}

}  // namespace
