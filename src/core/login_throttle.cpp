// This file implements the login throttle (login_throttle.h).
#include "core/login_throttle.h"

#include <algorithm>

// Takes failures by value and sorts the copy. Returns when the lock ends, or 0 when unlocked. With
// limit 3 and window 60, failures at 10, 30 and 50 span 40 < 60, so the lock lasts until 110:
// locked at now 100, free at 110.
long long LockedUntil(std::vector<long long> failures, int limit, long long window,
                      long long now) {
  // A limit of zero or less disables the check.
  if (limit <= 0 || static_cast<int>(failures.size()) < limit) return 0;
  std::sort(failures.begin(), failures.end());
  // Each failure that closes `limit` failures within the window starts a
  // lock; the latest such lock decides.
  long long until = 0;
  // Starting at limit - 1 keeps i - (limit - 1) at zero or above.
  for (size_t i = limit - 1; i < failures.size(); ++i)
    if (failures[i] - failures[i - (limit - 1)] < window) until = failures[i] + window;
  return until > now ? until : 0;
}

std::string AttemptKey(const std::string& login_id, const std::string& tag) {
  return login_id.substr(0, kAttemptIdLength) + "\t" + tag.substr(0, kAttemptTagLength);
}

std::string AttemptLoginId(const std::string& stored) {
  const size_t tab = stored.rfind('\t');
  // A stored value counts as keyed only when exactly kAttemptTagLength characters follow its last
  // tab; otherwise the whole value, truncated, is the id.
  const bool keyed = tab != std::string::npos && stored.size() - tab - 1 == kAttemptTagLength;
  return stored.substr(0, keyed ? std::min(tab, kAttemptIdLength) : kAttemptIdLength);
}

long long LoginLockedUntil(const std::vector<LoginFailure>& from_address,
                           const std::string& login_id, const LoginLimits& limits, long long now,
                           const std::string& own_key) {
  const std::string id = login_id.substr(0, kAttemptIdLength);
  std::vector<long long> all, of_id;
  for (const LoginFailure& f : from_address) {
    // Failures stored under own_key are left out of both counts.
    if (!own_key.empty() && f.login_id == own_key) continue;
    all.push_back(f.failed_at);
    if (AttemptLoginId(f.login_id) == id) of_id.push_back(f.failed_at);
  }
  // Whichever lock ends later applies: the per-id-and-address one or the per-address one.
  return std::max(LockedUntil(of_id, limits.per_id_and_address, limits.window, now),
                  LockedUntil(all, limits.per_address, limits.window, now));
}

std::vector<std::string> AttemptKeysOf(const std::vector<LoginFailure>& from_address,
                                       const std::string& login_id, const std::string& own_key) {
  const std::string id = login_id.substr(0, kAttemptIdLength);
  // own_key comes first, followed by each distinct stored key for the same id, with no duplicates.
  std::vector<std::string> keys{own_key};
  for (const LoginFailure& f : from_address)
    if (AttemptLoginId(f.login_id) == id &&
        std::find(keys.begin(), keys.end(), f.login_id) == keys.end())
      keys.push_back(f.login_id);
  return keys;
}
