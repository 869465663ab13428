// Refusing repeated failed logins for a while. Failures are kept per login
// id and address (the caller keeps them in the database, where every process
// and web node sees them). A key (one id from one address, or one address)
// is locked when `limit` failures fall within `window` seconds, and stays
// locked for `window` seconds after the failure that reached the limit.
// Attempts refused while locked are not failures: they neither extend the
// wait nor count later.
#pragma once
#include <string>
#include <vector>

struct LoginLimits {
  int per_id_and_address = 5;
  int per_address = 100;
  long long window = 15 * 60;  // seconds
};

// The time (seconds) until which the key of these failure times (any order)
// is locked, or 0 when it is not locked at `now`.
long long LockedUntil(std::vector<long long> failures, int limit, long long window, long long now);

struct LoginFailure {
  std::string login_id;
  long long failed_at = 0;
};

// The later of the two locks for a login of `login_id`, given the recent
// failures from its address (every id); 0 when the login may be tried.
long long LoginLockedUntil(const std::vector<LoginFailure>& from_address,
                           const std::string& login_id, const LoginLimits& limits, long long now);
