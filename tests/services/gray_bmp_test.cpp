/*
 * Saves small grey matrices with SaveGrayBmp and checks the resulting file byte by byte. Each test
 * fills or allocates a matrix through cmatrix and saves it to a D:/ path; the first two read the
 * file back from folder d under the temporary root, with U32 and U16 picking out the little-endian
 * header fields. The last test takes the failing path, where the same text must reach the trace
 * and a message box.
 */
#include "services/gray_bmp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/trace.h"
#include "services/matrix.h"
#include "support/test_support.h"
#include "ui/message_box.h"

namespace {

uint32_t U32(const std::string& b, size_t at) {
  // Going through unsigned char prevents sign extension: 13246 is stored as BE 33 00 00, and a
  // negative BE would set the upper three bytes of the result.
  return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
uint16_t U16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

TEST(GrayBmp, PlateImageFileLayout) {
  tvtest::TempStationRoot root;
  unsigned char** rows = cmatrix(156, 78);
  for (int y = 0; y < 78; ++y)
    for (int x = 0; x < 156; ++x) rows[y][x] = static_cast<unsigned char>(x + y);
  // Once this write has succeeded, folder d exists for the save that follows.
  ASSERT_TRUE(tvtest::WriteFileBytes(root.Path("d/keep"), ""));
  ASSERT_TRUE(SaveGrayBmp("D:/plate.bmp", 156, 78, rows));
  const std::string b = tvtest::ReadFileBytes(root.Path("d/plate.bmp"));
  ASSERT_EQ(b.size(), 13246u);  // 1078 + 156 x 78
  EXPECT_EQ(b.substr(0, 2), "BM");
  EXPECT_EQ(U32(b, 2), 13246u);
  EXPECT_EQ(U32(b, 6), 0u);
  EXPECT_EQ(U32(b, 10), 1078u);
  EXPECT_EQ(U32(b, 14), 40u);
  EXPECT_EQ(U32(b, 18), 156u);
  EXPECT_EQ(U32(b, 22), 78u);
  EXPECT_EQ(U16(b, 26), 1);
  EXPECT_EQ(U16(b, 28), 8);
  EXPECT_EQ(U32(b, 30), 0u);
  EXPECT_EQ(U32(b, 34), 12168u);
  EXPECT_EQ(U32(b, 38), 11811u);
  EXPECT_EQ(U32(b, 42), 11811u);
  EXPECT_EQ(U32(b, 46), 256u);
  EXPECT_EQ(U32(b, 50), 256u);
  // A palette entry has i in its three colour bytes and 0 in the fourth, so entry 128 reads as
  // 0x808080.
  for (int i : {0, 1, 128, 255}) EXPECT_EQ(U32(b, 54 + 4 * i), static_cast<uint32_t>(i * 0x010101)) << i;
  // Last row first.
  EXPECT_EQ(static_cast<unsigned char>(b[1078]), 77);
  EXPECT_EQ(static_cast<unsigned char>(b[1078 + 155]), static_cast<unsigned char>(155 + 77));
  EXPECT_EQ(static_cast<unsigned char>(b[13246 - 156]), 0);
  free_cmatrix(rows);
}

TEST(GrayBmp, RowsOfOddWidthArePaddedToFourBytes) {
  tvtest::TempStationRoot root;
  unsigned char** rows = cmatrix(5, 2);
  rows[0][4] = 9;
  rows[1][0] = 3;
  ASSERT_TRUE(tvtest::WriteFileBytes(root.Path("d/keep"), ""));
  ASSERT_TRUE(SaveGrayBmp("D:/odd.bmp", 5, 2, rows));
  const std::string b = tvtest::ReadFileBytes(root.Path("d/odd.bmp"));
  // A width of 5 is padded to 8, so two rows take 16 bytes after the 1078 of header and palette.
  ASSERT_EQ(b.size(), 1078u + 16u);
  EXPECT_EQ(U32(b, 2), 1094u);
  EXPECT_EQ(U32(b, 34), 16u);
  EXPECT_EQ(b[1078], 3);          // row 1 first
  EXPECT_EQ(b[1078 + 8 + 4], 9);  // row 0 after 8 padded bytes
  EXPECT_EQ(b[1078 + 5], 0);
  free_cmatrix(rows);
}

TEST(GrayBmp, UncreatableFileIsReportedAndWritesNothing) {
  tvtest::TempStationRoot root;
  // The trace capture and the box recorder must exist before the save, or its messages would go
  // unrecorded.
  platform::TraceCapture trace;
  ui::MessageBoxRecorder boxes;
  unsigned char** rows = cmatrix(4, 4);
  EXPECT_FALSE(SaveGrayBmp("D:/no_such_folder/x.bmp", 4, 4, rows));
  EXPECT_TRUE(trace.Contains("D:/no_such_folder/x.bmp file create error"));
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, "D:/no_such_folder/x.bmp file create error");
  EXPECT_EQ(boxes.boxes()[0].type, MB_OK | MB_ICONSTOP);
  free_cmatrix(rows);
}

}  // namespace
