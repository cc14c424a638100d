#include "services/matrix.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

// A vector on zeroed pages: sized without writing (its elements read as value-initialised,
// its pages come only where written), grown with its elements kept and the new ones zero.
TEST(Matrix, AZeroedVectorReadsValueInitialisedAndTakesPagesOnlyWhereWritten) {
  struct Item {
    int32_t a = 0;
    float b = 0.0f;
  };
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  auto resident_pages = [&](const void* p, size_t bytes) {
    const uintptr_t first = reinterpret_cast<uintptr_t>(p) / page * page;
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes + page - 1) / page * page;
    std::vector<unsigned char> in((end - first) / page);
    if (::mincore(reinterpret_cast<void*>(first), end - first, in.data()) != 0) return size_t{0};
    size_t n = 0;
    for (unsigned char c : in) n += c & 1;
    return n;
  };
  const size_t n = size_t{1} << 20;  // 8 MB
  ZeroedVector<Item> v(n);
  EXPECT_LE(resident_pages(v.data(), n * sizeof(Item)), 2u);
  v[5].a = 7;
  v[n - 1].b = 2.5f;
  EXPECT_LE(resident_pages(v.data(), n * sizeof(Item)), 4u);
  size_t nonzero = 0;
  for (const Item& item : v) nonzero += item.a != 0 || item.b != 0.0f;
  EXPECT_EQ(nonzero, 2u);
  v.resize(n + 1000);
  EXPECT_EQ(v[5].a, 7);
  EXPECT_EQ(v[n - 1].b, 2.5f);
  EXPECT_EQ(v[n + 500].a, 0);
  EXPECT_EQ(v[n + 999].b, 0.0f);
  ZeroedVector<int32_t> filled(1000, 3);  // a value given is written as std::vector writes it
  EXPECT_EQ(std::count(filled.begin(), filled.end(), 3), 1000);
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
