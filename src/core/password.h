// Stored passwords: plain text (as databases shared with other programs keep
// them) or an argon2id hash string made by libsodium's crypto_pwhash_str.
// The PasswordHashing setting chooses: 0 plain, 1 hashes stored and plain
// values still accepted (and upgraded at the next login), 2 hashes only.
#pragma once
#include <string>

enum class PasswordPolicy { kPlain = 0, kHashAndUpgrade = 1, kHashOnly = 2 };

// A setting value (0, 1, 2) as a policy; anything else is kPlain.
PasswordPolicy PasswordPolicyFromSetting(int value);

// True for a stored value made by HashPassword ("$argon2id$...").
bool IsPasswordHash(const std::string& stored);
// An argon2id hash string of the password (interactive limits). Throws
// std::runtime_error when libsodium cannot start or runs out of memory.
std::string HashPassword(const std::string& password);
// Whether `typed` matches the stored value: a hash is verified; a plain
// value is compared in constant time unless the policy is kHashOnly.
bool PasswordMatches(const std::string& stored, const std::string& typed, PasswordPolicy policy);
// The value to store for a password the person chose (the employee editor,
// an upgrade at login): its hash unless the policy is kPlain.
std::string StoredPassword(const std::string& password, PasswordPolicy policy);
// True when a stored value that just matched should be replaced by a hash.
bool NeedsUpgrade(const std::string& stored, PasswordPolicy policy);
