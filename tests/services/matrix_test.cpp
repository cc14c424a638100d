#include "services/matrix.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

TEST(Matrix, ByteRowsAreOneBlockColumnsApart) {
  unsigned char** m = cmatrix(1280, 960);
  ASSERT_NE(m, nullptr);
  for (int y = 0; y < 960; ++y) ASSERT_EQ(m[y], m[0] + static_cast<size_t>(y) * 1280);
  // The whole block is one allocation of 1,228,800 bytes: a block copy reaches every pixel.
  m[959][1279] = 7;
  EXPECT_EQ(m[0][1280 * 960 - 1], 7);
  EXPECT_EQ(m[500][3], 0);  // cleared
  free_cmatrix(m);
}

TEST(Matrix, ShortRowsAreSigned16Bit) {
  int16_t** m = smatrix(350, 150);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(reinterpret_cast<char*>(m[1]) - reinterpret_cast<char*>(m[0]), 350 * 2);
  m[149][349] = -300;
  EXPECT_EQ(m[0][350 * 150 - 1], -300);
  free_smatrix(m);
}

// Zeroed blocks: large ones are mapped on their own and cost memory only once written;
// both kinds read zero, take writes to their last byte and free.
TEST(Matrix, ZeroedBlocksOfEverySizeReadZeroAndFree) {
  for (size_t bytes : {size_t{0}, size_t{1}, size_t{4095}, size_t{64 * 1024 - 16}, size_t{64 * 1024}, size_t{3} << 20}) {
    unsigned char* block = AllocZeroedBytes(bytes);
    ASSERT_NE(block, nullptr) << bytes;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u) << bytes;
    const size_t n = bytes == 0 ? 1 : bytes;
    size_t nonzero = 0;
    for (size_t i = 0; i < n; i += 997) nonzero += block[i] != 0;
    EXPECT_EQ(nonzero + block[n - 1], 0u) << bytes;
    block[n - 1] = 7;
    FreeZeroedBytes(block);
  }
  FreeZeroedBytes(nullptr);
  ZeroedBytes held(AllocZeroedBytes(1 << 20));
  ASSERT_TRUE(held);
  held[0] = 1;
}

// Sparse clears and copies give exactly what memset and memcpy give, for stretches that
// start anywhere in a page and for blocks with and without content.
TEST(Matrix, SparseClearAndCopyMatchPlainClearAndCopy) {
  const size_t bytes = 5 * 4096 + 123;
  for (size_t offset : {size_t{0}, size_t{1}, size_t{4095}}) {
    ZeroedBytes from(AllocZeroedBytes(bytes + offset));
    ZeroedBytes to(AllocZeroedBytes(bytes + offset));
    ASSERT_TRUE(from && to);
    unsigned char* f = from.get() + offset;
    unsigned char* t = to.get() + offset;
    // `from`: one written stretch in the second page and the last byte; `to`: old content
    // everywhere else, which the copy must clear.
    for (size_t i = 4096; i < 4096 + 300; ++i) f[i] = static_cast<unsigned char>(i);
    f[bytes - 1] = 9;
    for (size_t i = 0; i < bytes; i += 7) t[i] = 5;
    CopyBytesSparse(t, f, bytes);
    EXPECT_EQ(std::memcmp(t, f, bytes), 0) << offset;
    ClearBytesSparse(f, bytes);
    size_t nonzero = 0;
    for (size_t i = 0; i < bytes; ++i) nonzero += f[i] != 0;
    EXPECT_EQ(nonzero, 0u) << offset;
  }
  ClearBytesSparse(nullptr, 10);
  CopyBytesSparse(nullptr, nullptr, 10);
}

// A released block reads zero again and takes new writes, whether it is mapped on its own
// or comes from the heap, and whatever part of it was written.
TEST(Matrix, ReleasedZeroedBlocksReadZeroAndTakeWritesAgain) {
  for (size_t bytes : {size_t{100}, size_t{4096 - 16}, size_t{4096 - 15}, size_t{3 * 4096 + 5}, size_t{1} << 20}) {
    ZeroedBytes block(AllocZeroedBytes(bytes));
    ASSERT_TRUE(block) << bytes;
    for (size_t i = 0; i < bytes; i += 511) block[i] = 3;
    block[bytes - 1] = 4;
    ReleaseZeroedBytes(block.get(), bytes);
    size_t nonzero = 0;
    for (size_t i = 0; i < bytes; ++i) nonzero += block[i] != 0;
    EXPECT_EQ(nonzero, 0u) << bytes;
    block[bytes - 1] = 5;
    EXPECT_EQ(block[bytes - 1], 5) << bytes;
  }
  ReleaseZeroedBytes(nullptr, 10);
}

TEST(MatrixDeathTest, FailedAllocationEndsTheProcessWithAnError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Under AddressSanitizer the allocator must return null, as the system's does, rather
  // than stop the child itself (the child is started afresh and reads this).
  const char* old_asan = std::getenv("ASAN_OPTIONS");
  const std::string saved = old_asan ? old_asan : "";
  setenv("ASAN_OPTIONS", (saved + ":allocator_may_return_null=1").c_str(), 1);
  EXPECT_EXIT(
      {
        setenv("TARVELO_TRACE", "1", 1);
        cmatrix(1 << 30, 1 << 30);
      },
      testing::ExitedWithCode(1), "memory alloc failure in cmatrix\\(\\)");
  EXPECT_EXIT(
      {
        setenv("TARVELO_TRACE", "1", 1);
        smatrix(1 << 30, 1 << 30);
      },
      testing::ExitedWithCode(1), "memory alloc failure in smatrix\\(\\)");
  if (old_asan) {
    setenv("ASAN_OPTIONS", saved.c_str(), 1);
  } else {
    unsetenv("ASAN_OPTIONS");
  }
}

}  // namespace
