// This file implements stored passwords (password.h).
#include "core/password.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

// The "$argon2id$" prefix that IsPasswordHash looks for; sizeof counts the closing NUL, hence the
// minus one there, so 10 characters are compared.
const char kArgon2idPrefix[] = "$argon2id$";
constexpr unsigned long long kOpsLimit = 2;
// 19 << 20 bytes is 19 MiB, which libsodium writes into the hash text as m=19456 (KiB);
// NeedsUpgrade compares stored hashes against these two limits.
constexpr size_t kMemLimit = 19u << 20;
// A hash of no one's password made with the limits above (MatchesNoPassword).
const char kNoPasswordHash[] =
    "$argon2id$v=19$m=19456,t=2,p=1$3IcFUUuqyyQNWhvNP5Tizw$"
    "rUVhnlKf87rXmGaD/B+91gUQzMVaJz24wQ0u2aWfxGs";

// Set by LimitHashing and always ending in '/' when not empty; when empty, HashingSlot takes no
// lock.
std::string hashing_lock_dir;
int hashing_wait_ms = kHashingWaitMs;

void StartSodium() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
}

// One of the installation's hashing slots, held for the life of the object.
class HashingSlot {
 public:
  // Tries every slot file in turn and keeps the first one it can lock without blocking; after each
  // full round it sleeps 10 ms until wait_ms has passed. The deadline is checked only after a
  // round, so even a wait of 0 tries every slot once.
  HashingSlot() {
    if (hashing_lock_dir.empty()) return;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(hashing_wait_ms);
    for (;;) {
      for (int i = 0; i < kHashingSlots; ++i) {
        const std::string path = hashing_lock_dir + "hashing-" + std::to_string(i) + ".lock";
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return;  // no place for the slots: no limit
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
          fd_ = fd;
          return;
        }
        // The slot is held elsewhere: the descriptor is closed so that failed tries do not leave
        // open files behind.
        close(fd);
      }
      if (std::chrono::steady_clock::now() >= deadline)
        throw HashingBusy("The server is busy checking other passwords. Please try again in a "
                          "moment.");
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~HashingSlot() {
    if (fd_ >= 0) close(fd_);  // closing releases the lock
  }
  HashingSlot(const HashingSlot&) = delete;
  HashingSlot& operator=(const HashingSlot&) = delete;

 private:
  int fd_ = -1;
};

// Holds a slot only for the verification; every caller starts libsodium first.
bool VerifyHash(const std::string& stored, const std::string& typed) {
  HashingSlot slot;
  return crypto_pwhash_str_verify(stored.c_str(), typed.data(), typed.size()) == 0;
}

}  // namespace

// A lock_dir without a final '/' gets one, so the paths built in HashingSlot join correctly; an
// empty one turns the limit off again.
void LimitHashing(const std::string& lock_dir, int wait_ms) {
  hashing_lock_dir = lock_dir;
  if (!hashing_lock_dir.empty() && hashing_lock_dir.back() != '/') hashing_lock_dir += '/';
  hashing_wait_ms = wait_ms;
}

PasswordPolicy PasswordPolicyFromSetting(int value) {
  switch (value) {
    case 1:
      return PasswordPolicy::kHashAndUpgrade;
    case 2:
      return PasswordPolicy::kHashOnly;
    default:
      return PasswordPolicy::kPlain;
  }
}

bool IsPasswordHash(const std::string& stored) {
  // A value shorter than the prefix, or an empty one, compares unequal and counts as plain.
  return stored.compare(0, sizeof kArgon2idPrefix - 1, kArgon2idPrefix) == 0;
}

std::string HashPassword(const std::string& password) {
  StartSodium();
  char out[crypto_pwhash_STRBYTES];
  // The slot is taken after libsodium starts and held only while hashing; out holds the
  // NUL-terminated hash string that is returned.
  HashingSlot slot;
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), kOpsLimit, kMemLimit,
                            crypto_pwhash_ALG_ARGON2ID13) != 0)
    throw std::runtime_error("Could not hash the password (out of memory)");
  return out;
}

bool PasswordMatches(const std::string& stored, const std::string& typed, PasswordPolicy policy) {
  StartSodium();
  // A hash is verified whatever the policy, so hashes stored under any setting keep matching.
  if (IsPasswordHash(stored)) return VerifyHash(stored, typed);
  if (policy == PasswordPolicy::kHashOnly) return false;
  // Digests of equal length compare in constant time whatever the lengths
  // of the passwords.
  unsigned char a[crypto_hash_sha256_BYTES], b[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(a, reinterpret_cast<const unsigned char*>(stored.data()), stored.size());
  crypto_hash_sha256(b, reinterpret_cast<const unsigned char*>(typed.data()), typed.size());
  return sodium_memcmp(a, b, sizeof a) == 0;
}

std::string StoredPassword(const std::string& password, PasswordPolicy policy) {
  return policy == PasswordPolicy::kPlain ? password : HashPassword(password);
}

bool MatchesNoPassword(const std::string& typed) {
  StartSodium();
  // The verification runs only for its time cost and its result is not used; like any verification
  // it can still throw HashingBusy.
  VerifyHash(kNoPasswordHash, typed);
  return false;
}

bool NeedsUpgrade(const std::string& stored, PasswordPolicy policy) {
  if (IsPasswordHash(stored)) {
    StartSodium();
    // libsodium returns nonzero both when the limits differ and when the string cannot be read, so
    // either case counts as needing a new hash.
    return crypto_pwhash_str_needs_rehash(stored.c_str(), kOpsLimit, kMemLimit) != 0;
  }
  // A plain value needs a hash under either hashing policy and never under kPlain.
  return policy != PasswordPolicy::kPlain;
}
