// Refusing repeated failed logins for a while. Failures are kept per login
// id and address (the caller keeps them in the database, where every process
// and web node sees them). A key (one id from one address, or one address)
// is locked when `limit` failures fall within `window` seconds, and stays
// locked for `window` seconds after the failure that reached the limit.
// Attempts refused while locked are not failures: they neither extend the
// wait nor count later.
//
// Order that makes the limit hold under a parallel burst: an attempt is
// recorded first (as a failure, under a key of its own), the address's rows
// are read after that, and the lock is decided from every row but its own.
// Each attempt then sees at least every attempt recorded before it, so once
// `limit` attempts are in, every later one is refused (and removes its row)
// without its password being checked. A checked attempt that fails keeps its
// row; one that succeeds removes the rows of its id and address.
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

// login_id: as stored, an attempt's key (AttemptKey) or a plain login id.
struct LoginFailure {
  std::string login_id;
  long long failed_at = 0;
};

// Width of the stored login id column, and how much of a login id a key keeps.
inline constexpr size_t kStoredLoginIdLength = 100;
inline constexpr size_t kAttemptTagLength = 16;
inline constexpr size_t kAttemptIdLength = kStoredLoginIdLength - 1 - kAttemptTagLength;

// The stored login id of one attempt: the login id (cut to kAttemptIdLength),
// a tab and `tag` (kAttemptTagLength random hex digits), so the attempt's row
// can be told from every other.
std::string AttemptKey(const std::string& login_id, const std::string& tag);
// The login id a stored value stands for (cut to kAttemptIdLength): the part
// before the tag of an attempt's key, or a plain stored id as it is.
std::string AttemptLoginId(const std::string& stored);

// The later of the two locks for a login of `login_id`, given the recent
// failures from its address (every id); 0 when the login may be tried. The
// row stored as `own_key` (the attempt being decided) is not counted.
long long LoginLockedUntil(const std::vector<LoginFailure>& from_address,
                           const std::string& login_id, const LoginLimits& limits, long long now,
                           const std::string& own_key = "");

// The stored values among the rows that belong to `login_id` (what a
// successful sign-in clears), own_key included.
std::vector<std::string> AttemptKeysOf(const std::vector<LoginFailure>& from_address,
                                       const std::string& login_id, const std::string& own_key);
