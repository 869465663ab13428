// This file implements the login throttle (login_throttle.h).
#include "core/login_throttle.h"

#include <algorithm>

long long LockedUntil(std::vector<long long> failures, int limit, long long window,
                      long long now) {
  if (limit <= 0 || static_cast<int>(failures.size()) < limit) return 0;
  std::sort(failures.begin(), failures.end());
  // Each failure that closes `limit` failures within the window starts a
  // lock; the latest such lock decides.
  long long until = 0;
  for (size_t i = limit - 1; i < failures.size(); ++i)
    if (failures[i] - failures[i - (limit - 1)] < window) until = failures[i] + window;
  return until > now ? until : 0;
}

long long LoginLockedUntil(const std::vector<LoginFailure>& from_address,
                           const std::string& login_id, const LoginLimits& limits, long long now) {
  std::vector<long long> all, of_id;
  for (const LoginFailure& f : from_address) {
    all.push_back(f.failed_at);
    if (f.login_id == login_id) of_id.push_back(f.failed_at);
  }
  return std::max(LockedUntil(of_id, limits.per_id_and_address, limits.window, now),
                  LockedUntil(all, limits.per_address, limits.window, now));
}
