// Stored passwords: plain text (as databases shared with other programs keep
// them) or an argon2id hash string made by libsodium's crypto_pwhash_str.
// The PasswordHashing setting chooses: 0 plain, 1 hashes stored and plain
// values still accepted (and upgraded at the next login), 2 hashes only.
//
// Hashes are argon2id with 19 MiB of memory and two passes, a cost a web
// server can pay for every sign-in. A hash made with other limits still
// verifies (the limits are part of the stored text) and is made again at the
// next sign-in (NeedsUpgrade).
#pragma once
#include <stdexcept>
#include <string>

enum class PasswordPolicy { kPlain = 0, kHashAndUpgrade = 1, kHashOnly = 2 };

// A setting value (0, 1, 2) as a policy; anything else is kPlain.
PasswordPolicy PasswordPolicyFromSetting(int value);

// True for a stored value made by HashPassword ("$argon2id$...").
bool IsPasswordHash(const std::string& stored);
// An argon2id hash string of the password. Throws HashingBusy (see
// LimitHashing), std::runtime_error when libsodium cannot start or runs out
// of memory.
std::string HashPassword(const std::string& password);
// Whether `typed` matches the stored value: a hash is verified; a plain
// value is compared in constant time unless the policy is kHashOnly.
// Throws HashingBusy when verifying a hash (see LimitHashing).
bool PasswordMatches(const std::string& stored, const std::string& typed, PasswordPolicy policy);
// The work of checking a password against a stored hash, for a login id that
// has none: the answer takes as long as for one that has. Always false.
bool MatchesNoPassword(const std::string& typed);
// The value to store for a password the person chose (the employee editor,
// an upgrade at login): its hash unless the policy is kPlain.
std::string StoredPassword(const std::string& password, PasswordPolicy policy);
// True when a stored value that just matched should be replaced by a hash:
// a plain value unless the policy is kPlain, a hash made with other limits.
bool NeedsUpgrade(const std::string& stored, PasswordPolicy policy);

// Each hash computation holds one of kHashingSlots lock files in the
// directory given to LimitHashing, so all processes of an installation
// together compute at most that many at once (each takes 19 MiB). One that
// finds every slot taken waits up to wait_ms, then gives up with HashingBusy.
// Without LimitHashing (or when the directory cannot take the files) there
// is no limit.
inline constexpr int kHashingSlots = 2;
inline constexpr int kHashingWaitMs = 3000;
void LimitHashing(const std::string& lock_dir, int wait_ms = kHashingWaitMs);
struct HashingBusy : std::runtime_error {
  using std::runtime_error::runtime_error;
};
