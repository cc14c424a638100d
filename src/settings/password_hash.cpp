/*
 * Turns passwords into text records and checks passwords against such records, with its own
 * SHA-256, HMAC and PBKDF2. HashPassword draws a random salt, derives a key and joins the
 * iteration count, salt and key behind a fixed prefix. VerifyPassword parses the record, derives
 * the key again with the stored salt and count, and compares the two. The derivation runs on
 * HmacKey, which copies prepared Sha256 states for each message. A Sha256 object takes any number
 * of Update calls and then one Final, which leaves its state unfit for another message.
 */
#include "settings/password_hash.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>

namespace settings {

namespace {

// The round constants of the SHA-256 standard. One changed word would change the digests, and
// stored records would no longer verify.
constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must be from 1 to 31, because a shift by 32 is undefined; the calls here use 2 to 25.
inline uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Both sizes are part of the record format: FromBase64 demands their exact text lengths, so a
// change makes existing records unreadable.
constexpr size_t kSaltBytes = 16;
constexpr size_t kKeyBytes = 32;
constexpr std::string_view kPrefix = "$pbkdf2-sha256$";
// Records from a file are checked against this bound, so a damaged file cannot make a
// login check run for minutes.
constexpr uint32_t kMaxIterations = 10000000;

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Writes base64 without '=' at the end. 16 bytes are 128 bits, which give 21 full characters and a
// 22nd for the last 2 bits. Old bits may run out at the top of the 32-bit value, since only the
// lowest count bits are still needed.
std::string Base64(const uint8_t* data, size_t size) {
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (size_t i = 0; i < size; ++i) {
    bits = (bits << 8) | data[i];
    count += 8;
    while (count >= 6) {
      count -= 6;
      out += kBase64[(bits >> count) & 0x3F];
    }
  }
  if (count > 0) out += kBase64[(bits << (6 - count)) & 0x3F];
  return out;
}

// Decodes exactly `size` bytes from unpadded base64; false for any other text.
bool FromBase64(std::string_view text, uint8_t* out, size_t size) {
  // Rounds up to whole characters: 16 bytes need 22 and 32 bytes need 43.
  if (text.size() != (size * 8 + 5) / 6) return false;
  uint32_t bits = 0;
  int count = 0;
  size_t n = 0;
  for (char c : text) {
    const char* at = std::strchr(kBase64, c);
    // strchr also finds the terminator of the alphabet, so a zero character needs its own test.
    if (c == '\0' || at == nullptr) return false;
    bits = (bits << 6) | static_cast<uint32_t>(at - kBase64);
    count += 6;
    if (count >= 8) {
      count -= 8;
      if (n == size) return false;
      out[n++] = static_cast<uint8_t>(bits >> count);
    }
  }
  // The unused low bits of the last character must be zero (one spelling per key).
  return n == size && (bits & ((1u << count) - 1)) == 0;
}

// Reads the system's random device file first. If it cannot be opened or gives too little, only
// the bytes from got onwards come from std::random_device.
void RandomBytes(uint8_t* out, size_t size) {
  size_t got = 0;
  if (std::FILE* f = std::fopen("/dev/urandom", "rb")) {
    got = std::fread(out, 1, size, f);
    std::fclose(f);
  }
  if (got < size) {
    std::random_device device;
    for (size_t i = got; i < size; ++i) out[i] = static_cast<uint8_t>(device());
  }
}

struct Record {
  uint32_t iterations = 0;
  uint8_t salt[kSaltBytes] = {};
  uint8_t key[kKeyBytes] = {};
};

// Accepts the prefix, a decimal count, '$', the salt, '$' and the key, with nothing after it. On
// false the record may be partly filled, so callers must not use it.
bool ParseRecord(std::string_view text, Record* record) {
  if (text.substr(0, kPrefix.size()) != kPrefix) return false;
  text.remove_prefix(kPrefix.size());
  size_t dollar = text.find('$');
  // At most eight digits, so the sum below stays under 100,000,000 and cannot overflow 32 bits
  // before it is compared with the limit.
  if (dollar == std::string_view::npos || dollar == 0 || dollar > 8) return false;
  uint32_t iterations = 0;
  for (char c : text.substr(0, dollar)) {
    if (c < '0' || c > '9') return false;
    iterations = iterations * 10 + static_cast<uint32_t>(c - '0');
  }
  if (iterations == 0 || iterations > kMaxIterations) return false;
  text.remove_prefix(dollar + 1);
  dollar = text.find('$');
  if (dollar == std::string_view::npos) return false;
  if (!FromBase64(text.substr(0, dollar), record->salt, kSaltBytes)) return false;
  if (!FromBase64(text.substr(dollar + 1), record->key, kKeyBytes)) return false;
  record->iterations = iterations;
  return true;
}

}  // namespace

// ---- SHA-256 ----

Sha256::Sha256()
    : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

// Mixes one block into the state; p must point to 64 readable bytes.
void Sha256::Block(const uint8_t* p) {
  uint32_t w[64];
  for (int i = 0; i < 16; ++i) {
    // The bytes are joined with the highest first, so the result does not depend on the byte order
    // of the machine.
    w[i] = (uint32_t{p[4 * i]} << 24) | (uint32_t{p[4 * i + 1]} << 16) | (uint32_t{p[4 * i + 2]} << 8) |
           uint32_t{p[4 * i + 3]};
  }
  for (int i = 16; i < 64; ++i) {
    uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
  for (int i = 0; i < 64; ++i) {
    uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
    uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
  state_[4] += e;
  state_[5] += f;
  state_[6] += g;
  state_[7] += h;
}

// Fills a waiting partial block first, hashes whole blocks straight from the input and keeps the
// rest. 100 bytes given to an empty object hash one block and leave 36. Between calls buffered_
// stays below 64, which Final relies on for its first padding byte.
void Sha256::Update(const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  length_ += size;
  if (buffered_ > 0) {
    size_t take = std::min(size, sizeof(buffer_) - buffered_);
    std::memcpy(buffer_ + buffered_, p, take);
    buffered_ += take;
    p += take;
    size -= take;
    if (buffered_ < sizeof(buffer_)) return;
    Block(buffer_);
    buffered_ = 0;
  }
  for (; size >= 64; size -= 64, p += 64) Block(p);
  if (size > 0) {
    std::memcpy(buffer_, p, size);
    buffered_ = size;
  }
}

Sha256Digest Sha256::Final() {
  const uint64_t bit_length = length_ * 8;
  // The padding goes into the block directly: PBKDF2 finishes two hashes per iteration.
  buffer_[buffered_++] = 0x80;
  // The length needs the last 8 bytes. With 55 bytes waiting, the 0x80 makes 56 and all fits; with
  // 56 it makes 57, so this block is filled with zeros and another one follows.
  if (buffered_ > 56) {
    std::memset(buffer_ + buffered_, 0, sizeof(buffer_) - buffered_);
    Block(buffer_);
    buffered_ = 0;
  }
  std::memset(buffer_ + buffered_, 0, 56 - buffered_);
  for (int i = 0; i < 8; ++i) buffer_[56 + i] = static_cast<uint8_t>(bit_length >> (56 - 8 * i));
  Block(buffer_);
  buffered_ = 0;
  Sha256Digest out;
  for (int i = 0; i < 8; ++i) {
    out[4 * i] = static_cast<uint8_t>(state_[i] >> 24);
    out[4 * i + 1] = static_cast<uint8_t>(state_[i] >> 16);
    out[4 * i + 2] = static_cast<uint8_t>(state_[i] >> 8);
    out[4 * i + 3] = static_cast<uint8_t>(state_[i]);
  }
  return out;
}

Sha256Digest Sha256::Hash(const void* data, size_t size) {
  Sha256 h;
  h.Update(data, size);
  return h.Final();
}

// ---- HMAC and PBKDF2 ----

namespace {

// The inner and outer hash states of an HMAC key, made once and copied per message.
struct HmacKey {
  Sha256 inner;
  Sha256 outer;
  HmacKey(const void* key, size_t key_size) {
    uint8_t block[64] = {};
    // A key longer than 64 bytes is replaced by its digest; a shorter one keeps the zeros behind
    // it.
    if (key_size > sizeof(block)) {
      Sha256Digest d = Sha256::Hash(key, key_size);
      std::memcpy(block, d.data(), d.size());
    } else if (key_size > 0) {
      std::memcpy(block, key, key_size);
    }
    uint8_t pad[64];
    for (int i = 0; i < 64; ++i) pad[i] = block[i] ^ 0x36;
    inner.Update(pad, sizeof(pad));
    for (int i = 0; i < 64; ++i) pad[i] = block[i] ^ 0x5c;
    outer.Update(pad, sizeof(pad));
    std::memset(block, 0, sizeof(block));
    std::memset(pad, 0, sizeof(pad));
  }
  // Works on copies of both states, so one key can serve many messages without hashing its pads
  // again.
  Sha256Digest Mac(const void* message, size_t size) const {
    Sha256 in = inner;
    in.Update(message, size);
    Sha256Digest d = in.Final();
    Sha256 out = outer;
    out.Update(d.data(), d.size());
    return out.Final();
  }
};

}  // namespace

Sha256Digest HmacSha256(const void* key, size_t key_size, const void* message, size_t message_size) {
  return HmacKey(key, key_size).Mac(message, message_size);
}

// Builds the output in pieces of 32 bytes, numbered from 1, and cuts the last one: 40 bytes take
// 32 from the first and 8 from the second. A count of 0 gives the same result as 1, since the
// first MAC is always made.
void Pbkdf2HmacSha256(const void* password, size_t password_size, const void* salt, size_t salt_size,
                      uint32_t iterations, uint8_t* out, size_t out_size) {
  const HmacKey key(password, password_size);
  std::string first(static_cast<const char*>(salt), salt_size);
  first.append(4, '\0');
  for (uint32_t block = 1; out_size > 0; ++block) {
    // The block number goes behind the salt, highest byte first, as PBKDF2 requires.
    first[salt_size] = static_cast<char>(block >> 24);
    first[salt_size + 1] = static_cast<char>(block >> 16);
    first[salt_size + 2] = static_cast<char>(block >> 8);
    first[salt_size + 3] = static_cast<char>(block);
    Sha256Digest u = key.Mac(first.data(), first.size());
    Sha256Digest t = u;
    for (uint32_t i = 1; i < iterations; ++i) {
      u = key.Mac(u.data(), u.size());
      for (size_t j = 0; j < t.size(); ++j) t[j] ^= u[j];
    }
    const size_t take = std::min(out_size, t.size());
    std::memcpy(out, t.data(), take);
    out += take;
    out_size -= take;
  }
}

// Goes through all bytes and collects the differences, with no early exit, so the time does not
// show where the first difference is.
bool ConstantTimeEqual(const void* a, const void* b, size_t size) {
  const volatile uint8_t* x = static_cast<const volatile uint8_t*>(a);
  const volatile uint8_t* y = static_cast<const volatile uint8_t*>(b);
  uint8_t diff = 0;
  for (size_t i = 0; i < size; ++i) diff |= static_cast<uint8_t>(x[i] ^ y[i]);
  return diff == 0;
}

// ---- Records ----

std::string HashPassword(std::string_view password, uint32_t iterations) {
  // Keeps the count within what ParseRecord accepts: 0 becomes 1, and larger counts are cut to the
  // limit.
  iterations = std::clamp<uint32_t>(iterations, 1, kMaxIterations);
  Record r;
  RandomBytes(r.salt, kSaltBytes);
  Pbkdf2HmacSha256(password.data(), password.size(), r.salt, kSaltBytes, iterations, r.key, kKeyBytes);
  std::string text(kPrefix);
  text += std::to_string(iterations);
  text += '$';
  text += Base64(r.salt, kSaltBytes);
  text += '$';
  text += Base64(r.key, kKeyBytes);
  std::memset(r.key, 0, sizeof(r.key));
  return text;
}

// Checks the form only; no key is derived.
bool IsPasswordHash(std::string_view text) {
  Record r;
  return ParseRecord(text, &r);
}

// 0 means that the text is not a record, as ParseRecord rejects a count of 0.
uint32_t PasswordHashIterations(std::string_view record) {
  Record r;
  return ParseRecord(record, &r) ? r.iterations : 0;
}

// Uses the count stored in the record, so older records still verify after new ones get another
// count. A malformed record gives false, just like a wrong password.
bool VerifyPassword(std::string_view record, std::string_view password) {
  Record r;
  if (!ParseRecord(record, &r)) return false;
  uint8_t key[kKeyBytes];
  Pbkdf2HmacSha256(password.data(), password.size(), r.salt, kSaltBytes, r.iterations, key, kKeyBytes);
  const bool same = ConstantTimeEqual(key, r.key, kKeyBytes);
  std::memset(key, 0, sizeof(key));
  return same;
}

}  // namespace settings
