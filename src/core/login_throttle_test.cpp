#include "core/login_throttle.h"

#include <gtest/gtest.h>

namespace {

const long long kMin = 60;

TEST(LoginThrottle, LockedUntil) {
  const struct {
    const char* name;
    std::vector<long long> failures;  // minutes
    long long now;                    // minutes
    long long until;                  // minutes, 0: not locked
  } cases[] = {
      {"four failures", {0, 1, 2, 3}, 4, 0},
      {"the fifth locks for 15 minutes", {0, 1, 2, 3, 4}, 5, 19},
      {"still locked just before", {0, 1, 2, 3, 4}, 18, 19},
      {"free when the wait is over", {0, 1, 2, 3, 4}, 19, 0},
      {"spread over more than 15 minutes", {0, 4, 8, 12, 16}, 17, 0},
      {"one failure after a lock does not lock again", {0, 1, 2, 3, 4, 20}, 21, 0},
      {"five more do", {0, 1, 2, 3, 4, 20, 21, 22, 23, 24}, 25, 39},
      {"order does not matter", {4, 0, 3, 1, 2}, 5, 19},
  };
  for (const auto& c : cases) {
    std::vector<long long> seconds;
    for (long long m : c.failures) seconds.push_back(m * kMin);
    EXPECT_EQ(LockedUntil(seconds, 5, 15 * kMin, c.now * kMin), c.until * kMin) << c.name;
  }
}

TEST(LoginThrottle, PerIdAndAddressAndPerAddress) {
  const LoginLimits limits;
  std::vector<LoginFailure> failures;
  for (int i = 0; i < 5; ++i) failures.push_back({"ann", i * kMin});
  // ann is locked from this address; bob is not.
  EXPECT_EQ(LoginLockedUntil(failures, "ann", limits, 5 * kMin), 19 * kMin);
  EXPECT_EQ(LoginLockedUntil(failures, "bob", limits, 5 * kMin), 0);
  // 100 failures of many ids from one address lock the address for everyone.
  failures.clear();
  for (int i = 0; i < 100; ++i) failures.push_back({"id" + std::to_string(i), i * 5});
  EXPECT_EQ(LoginLockedUntil(failures, "bob", limits, 600), 495 + 15 * kMin);
  failures.pop_back();
  EXPECT_EQ(LoginLockedUntil(failures, "bob", limits, 600), 0);
}

}  // namespace
