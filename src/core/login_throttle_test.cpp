#include "core/login_throttle.h"

#include <gtest/gtest.h>

#include <algorithm>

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

TEST(LoginThrottle, AttemptKeys) {
  const std::string tag = "0123456789abcdef";
  const std::string long_id(120, 'x');
  const struct {
    const char* name;
    std::string stored;
    std::string login_id;
  } cases[] = {
      {"a key", AttemptKey("ann", tag), "ann"},
      {"an id with a tab of its own", AttemptKey("a\tb", tag), "a\tb"},
      {"a long id is cut", AttemptKey(long_id, tag), long_id.substr(0, kAttemptIdLength)},
      {"a plain id stored earlier", "ann", "ann"},
      {"a plain id with a short tab tail", "ann\tx", "ann\tx"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AttemptLoginId(c.stored), c.login_id) << c.name;
    EXPECT_LE(c.stored.size(), kStoredLoginIdLength) << c.name;
  }
}

// A burst of attempts for one id from one address, sent together. Each is
// recorded, reads the rows present at some later moment, and is checked only
// when not locked without its own row; a refused one removes its row, a
// checked one keeps it (a wrong guess). Whatever the interleaving, no more
// than the limit are checked.
TEST(LoginThrottle, BurstChecksAtMostTheLimit) {
  const long long now = 1000;
  const LoginLimits limits;
  const int n = 40;
  enum Order { kAllThenDecide, kEachAtOnce, kReverse };
  const struct {
    const char* name;
    Order order;
    int earlier_failures;  // of the same id, a minute before
    int checked;
  } cases[] = {
      {"all recorded, then all decided", kAllThenDecide, 0, 5},
      {"each decided right after being recorded", kEachAtOnce, 0, 5},
      {"decided in reverse order", kReverse, 0, 5},
      {"two failures before the burst", kAllThenDecide, 2, 3},
      {"five failures before the burst", kReverse, 5, 0},
  };
  for (const auto& c : cases) {
    // ('r', i): attempt i is recorded; ('d', i): attempt i reads and decides.
    std::vector<std::pair<char, int>> steps;
    if (c.order == kEachAtOnce) {
      for (int i = 0; i < n; ++i) steps.insert(steps.end(), {{'r', i}, {'d', i}});
    } else {
      for (int i = 0; i < n; ++i) steps.push_back({'r', i});
      for (int i = 0; i < n; ++i) steps.push_back({'d', c.order == kReverse ? n - 1 - i : i});
    }
    std::vector<LoginFailure> table;
    for (int i = 0; i < c.earlier_failures; ++i)
      table.push_back({AttemptKey("ann", "e" + std::string(15, 'a' + i)), now - 60});
    auto key = [](int i) {
      std::string tag = std::to_string(i);
      return AttemptKey("ann", std::string(kAttemptTagLength - tag.size(), '0') + tag);
    };
    int checked = 0;
    for (const auto& [what, i] : steps) {
      if (what == 'r') {
        table.push_back({key(i), now});
      } else if (LoginLockedUntil(table, "ann", limits, now, key(i)) != 0) {
        table.erase(std::find_if(table.begin(), table.end(),
                                 [&](const LoginFailure& f) { return f.login_id == key(i); }));
      } else {
        ++checked;
      }
    }
    EXPECT_EQ(checked, c.checked) << c.name;
    EXPECT_EQ(table.size(), static_cast<size_t>(c.earlier_failures + c.checked)) << c.name;
  }
}

TEST(LoginThrottle, SuccessClearsTheRowsOfItsIdOnly) {
  const std::vector<LoginFailure> rows = {{AttemptKey("ann", std::string(16, '1')), 1},
                                          {"ann", 2},
                                          {AttemptKey("bob", std::string(16, '2')), 3},
                                          {AttemptKey("ann", std::string(16, '3')), 4}};
  const std::string own = AttemptKey("ann", std::string(16, '3'));
  EXPECT_EQ(AttemptKeysOf(rows, "ann", own),
            (std::vector<std::string>{own, rows[0].login_id, "ann"}));
}

}  // namespace
