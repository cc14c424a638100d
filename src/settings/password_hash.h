// Salted password hashes for the login passwords kept in settings files: SHA-256,
// HMAC-SHA-256 and PBKDF2-HMAC-SHA-256, and the text record that holds a hash in a file:
//
//   $pbkdf2-sha256$<iterations>$<salt, base64>$<key, base64>
//
// (standard base64 alphabet without padding; a 16-byte random salt and a 32-byte key).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace settings {

using Sha256Digest = std::array<uint8_t, 32>;

class Sha256 {
 public:
  Sha256();
  void Update(const void* data, size_t size);
  // The digest of everything given; the object must not be used afterwards.
  Sha256Digest Final();
  static Sha256Digest Hash(const void* data, size_t size);

 private:
  void Block(const uint8_t* block);
  uint32_t state_[8];
  uint64_t length_ = 0;  // bytes given so far
  uint8_t buffer_[64];
  size_t buffered_ = 0;
};

Sha256Digest HmacSha256(const void* key, size_t key_size, const void* message, size_t message_size);

// PBKDF2 with HMAC-SHA-256: `out_size` bytes of key from the password and salt.
void Pbkdf2HmacSha256(const void* password, size_t password_size, const void* salt, size_t salt_size,
                      uint32_t iterations, uint8_t* out, size_t out_size);

// Compares two byte strings of equal size in a time that does not depend on where they
// differ.
bool ConstantTimeEqual(const void* a, const void* b, size_t size);

// Iterations of a new password record (current guidance for PBKDF2-HMAC-SHA-256).
// A record keeps its own count: older records with fewer iterations still verify.
inline constexpr uint32_t kPasswordIterations = 600000;

// A new record for the password, with a fresh random salt.
std::string HashPassword(std::string_view password, uint32_t iterations = kPasswordIterations);
// The iteration count of a well-formed record, else 0.
uint32_t PasswordHashIterations(std::string_view record);
// True when the text is a well-formed password record.
bool IsPasswordHash(std::string_view text);
// True when the password gives the record's key; false for a malformed record.
bool VerifyPassword(std::string_view record, std::string_view password);

}  // namespace settings
