// This file implements stored passwords (password.h).
#include "core/password.h"

#include <sodium.h>

#include <stdexcept>

namespace {

const char kArgon2idPrefix[] = "$argon2id$";

void StartSodium() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
}

}  // namespace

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
  return stored.compare(0, sizeof kArgon2idPrefix - 1, kArgon2idPrefix) == 0;
}

std::string HashPassword(const std::string& password) {
  StartSodium();
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, password.data(), password.size(),
                            crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                            crypto_pwhash_ALG_ARGON2ID13) != 0)
    throw std::runtime_error("Could not hash the password (out of memory)");
  return out;
}

bool PasswordMatches(const std::string& stored, const std::string& typed, PasswordPolicy policy) {
  StartSodium();
  if (IsPasswordHash(stored))
    return crypto_pwhash_str_verify(stored.c_str(), typed.data(), typed.size()) == 0;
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

bool NeedsUpgrade(const std::string& stored, PasswordPolicy policy) {
  return policy != PasswordPolicy::kPlain && !IsPasswordHash(stored);
}
