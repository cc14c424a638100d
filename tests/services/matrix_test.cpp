#include "services/matrix.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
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
