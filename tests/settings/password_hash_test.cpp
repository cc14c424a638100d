/*
 * Checks password hashing from the bottom up: SHA-256, HMAC and PBKDF2 against published test
 * vectors, then the records that HashPassword writes and VerifyPassword reads. The digest tests
 * turn raw bytes into hex text to compare them with the vectors. The record tests alter either the
 * password or the record and expect verification to fail.
 */
#include "settings/password_hash.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using settings::HashPassword;
using settings::IsPasswordHash;
using settings::VerifyPassword;

// Writes two lowercase digits per byte, high half first, so 0xba becomes "ba"; size zero gives an
// empty string.
std::string Hex(const uint8_t* data, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

// The call inside passes two arguments, so it reaches the pointer version above and not itself.
template <class D>
std::string Hex(const D& digest) {
  return Hex(digest.data(), digest.size());
}

TEST(Sha256, StandardVectors) {
  struct Case {
    std::string message;
    const char* digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Hex(settings::Sha256::Hash(c.message.data(), c.message.size())), c.digest) << c.message.substr(0, 20);
  }
  // Fed in uneven pieces, across the 55/56/64-byte padding edges, the digest is the same.
  for (size_t size : {55u, 56u, 63u, 64u, 65u, 119u, 200u}) {
    std::string m(size, 'x');
    for (size_t i = 0; i < size; ++i) m[i] = static_cast<char>('a' + i % 26);
    settings::Sha256 h;
    // Pieces of seven do not line up with 64-byte blocks: in the 200-byte case the tenth starts at
    // byte 63 and crosses into the second block. The last may be shorter: for 55 bytes it starts
    // at 49 and holds 6.
    for (size_t at = 0; at < size; at += 7) h.Update(m.data() + at, std::min<size_t>(7, size - at));
    EXPECT_EQ(Hex(h.Final()), Hex(settings::Sha256::Hash(m.data(), m.size()))) << size;
  }
}

TEST(Sha256, HmacVectors) {
  const std::string key1(20, '\x0b');
  EXPECT_EQ(Hex(settings::HmacSha256(key1.data(), key1.size(), "Hi There", 8)),
            "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
  const std::string msg2 = "what do ya want for nothing?";
  EXPECT_EQ(Hex(settings::HmacSha256("Jefe", 4, msg2.data(), msg2.size())),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  // A key longer than a block is hashed first.
  const std::string key3(131, '\xaa');
  const std::string msg3 = "Test Using Larger Than Block-Size Key - Hash Key First";
  EXPECT_EQ(Hex(settings::HmacSha256(key3.data(), key3.size(), msg3.data(), msg3.size())),
            "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

TEST(Sha256, Pbkdf2Vectors) {
  uint8_t out[64];
  // 64 bytes of output take two 32-byte HMAC blocks, so this also covers the second block.
  settings::Pbkdf2HmacSha256("passwd", 6, "salt", 4, 1, out, 64);
  EXPECT_EQ(Hex(out, 64),
            "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
            "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
  settings::Pbkdf2HmacSha256("password", 8, "salt", 4, 4096, out, 32);
  EXPECT_EQ(Hex(out, 32), "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a");
}

TEST(PasswordRecord, NewRecordsUseTheCurrentIterationCount) {
  const std::string r = HashPassword("9582");
  // rfind from position 0 can match only at the start, and the closing $ keeps a longer number
  // from passing.
  EXPECT_EQ(r.rfind("$pbkdf2-sha256$600000$", 0), 0u) << r;
  EXPECT_EQ(settings::PasswordHashIterations(r), 600000u);
  EXPECT_TRUE(VerifyPassword(r, "9582"));
  EXPECT_FALSE(VerifyPassword(r, "9583"));
}

TEST(PasswordRecord, SaltedRecordsVerifyOnlyTheirPassword) {
  // Records of a small count, as an older station wrote them, keep the test quick.
  const std::string a = HashPassword("9582", 1000);
  const std::string b = HashPassword("9582", 1000);
  EXPECT_EQ(a.rfind("$pbkdf2-sha256$1000$", 0), 0u);
  EXPECT_TRUE(IsPasswordHash(a));
  EXPECT_NE(a, b);  // a fresh salt each time
  EXPECT_EQ(a.find("9582"), std::string::npos);
  EXPECT_TRUE(VerifyPassword(a, "9582"));
  EXPECT_TRUE(VerifyPassword(b, "9582"));
  for (const char* wrong : {"", "958", "95821", "9583", " 9582"}) EXPECT_FALSE(VerifyPassword(a, wrong)) << wrong;

  // A damaged or foreign record verifies nothing and is not taken for a hash.
  std::vector<std::string> bad = {
      "9582",
      "$pbkdf2-sha256$",
      a.substr(0, a.size() - 1),
      a + "A",
      "$pbkdf2-sha256$0$" + a.substr(a.find('$', 16) + 1),
      "$pbkdf2-sha256$99999999$" + a.substr(a.find('$', 16) + 1),
      "$pbkdf2-sha256$x1$" + a.substr(a.find('$', 16) + 1),
  };
  std::string flipped = a;
  // The new character differs from the old one whatever that was. The record may then be
  // malformed, so the key check below runs only if it is still accepted.
  flipped[flipped.size() - 1] = flipped.back() == 'A' ? 'B' : 'A';
  // The bare "9582" must fail even against the same password, so plain text is not compared
  // directly. The last three entries keep the salt and key of a: its count starts at index 15, so
  // a search from 16 finds the $ after it.
  for (const std::string& r : bad) {
    EXPECT_FALSE(IsPasswordHash(r)) << r;
    EXPECT_FALSE(VerifyPassword(r, "9582")) << r;
  }
  // A well-formed record with another key does not verify.
  if (IsPasswordHash(flipped)) {
    EXPECT_FALSE(VerifyPassword(flipped, "9582"));
  }
}

TEST(PasswordRecord, ConstantTimeEqualComparesEveryByte) {
  const uint8_t x[4] = {1, 2, 3, 4};
  const uint8_t y[4] = {1, 2, 3, 5};
  EXPECT_TRUE(settings::ConstantTimeEqual(x, x, 4));
  EXPECT_FALSE(settings::ConstantTimeEqual(x, y, 4));
  // The arrays differ only in their fourth byte, so a length of 3 must not look at it.
  EXPECT_TRUE(settings::ConstantTimeEqual(x, y, 3));
}

}  // namespace
