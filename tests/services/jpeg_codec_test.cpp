/*
 * Runs pictures through EncodeJpegBuffer and DecodeJpegBuffer and checks both the pixels and the
 * JPEG bytes in between. The encoder's size argument carries the buffer's capacity in and the
 * JPEG's length out, so it is set again before each encode, and the length is then handed to the
 * decoder. ReadHeader walks the markers to see which quality and subsampling were really used. The
 * last two tests cover refusals: what is returned, and what must stay unchanged.
 */
#include "services/jpeg_codec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

std::vector<BYTE> GreyPicture(int w, int h) {
  std::vector<BYTE> p(static_cast<size_t>(w) * h);
  // Squares of 8 x 8 pixels line up with the JPEG blocks, so each block is flat and loses little.
  // The cast wraps at 256: the bottom right square is (39 + 29) * 16 = 1088, stored as 64.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p[static_cast<size_t>(y) * w + x] = static_cast<BYTE>((x / 8 + y / 8) * 16);
  return p;
}

TEST(JpegCodec, GreyPictureRoundTrip) {
  const int w = 320, h = 240;
  std::vector<BYTE> picture = GreyPicture(w, h);
  std::vector<BYTE> jpeg(76800, 0xEE);
  DWORD size = 76800;
  ASSERT_EQ(EncodeJpegBuffer(w, h, picture.data(), 1, 80, &size, jpeg.data()), 1);
  ASSERT_GT(size, 100u);
  ASSERT_LT(size, 76800u);
  EXPECT_EQ(jpeg[0], 0xFF);  // SOI
  EXPECT_EQ(jpeg[1], 0xD8);
  EXPECT_EQ(jpeg[size - 2], 0xFF);  // EOI ends exactly at the reported length
  EXPECT_EQ(jpeg[size - 1], 0xD9);
  // The byte just past the reported length still holds the fill value, so the encoder wrote
  // nothing there.
  EXPECT_EQ(jpeg[size], 0xEE);

  std::vector<BYTE> out(static_cast<size_t>(w) * h);
  int ow = 0, oh = 0, ch = 0;
  ASSERT_EQ(DecodeJpegBuffer(size, jpeg.data(), &ow, &oh, out.data(), &ch, static_cast<DWORD>(out.size())), 1);
  EXPECT_EQ(ow, w);
  EXPECT_EQ(oh, h);
  EXPECT_EQ(ch, 1);
  int worst = 0;
  for (size_t i = 0; i < out.size(); ++i) worst = std::max(worst, std::abs(out[i] - picture[i]));
  EXPECT_LT(worst, 48);
}

TEST(JpegCodec, ColourComesBackInBlueGreenRedOrder) {
  const int w = 64, h = 48;
  // Left third blue, middle third green, right third red (bytes B, G, R).
  std::vector<BYTE> bgr(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      BYTE* px = &bgr[(static_cast<size_t>(y) * w + x) * 3];
      // Integer division splits the 64 columns at 0-21, 22-42 and 43-63; for example x = 21 gives
      // 63 / 64 = 0 and x = 22 gives 66 / 64 = 1.
      const int third = x * 3 / w;
      px[0] = third == 0 ? 255 : 0;
      px[1] = third == 1 ? 255 : 0;
      px[2] = third == 2 ? 255 : 0;
    }
  }
  std::vector<BYTE> jpeg(bgr.size());
  DWORD size = static_cast<DWORD>(jpeg.size());
  ASSERT_EQ(EncodeJpegBuffer(w, h, bgr.data(), 3, 90, &size, jpeg.data()), 1);

  std::vector<BYTE> out(bgr.size());
  int ow = 0, oh = 0, ch = 0;
  ASSERT_EQ(DecodeJpegBuffer(size, jpeg.data(), &ow, &oh, out.data(), &ch, static_cast<DWORD>(out.size())), 1);
  EXPECT_EQ(ch, 3);
  EXPECT_EQ(ow * oh * ch, static_cast<int>(bgr.size()));
  auto pixel = [&](int x, int y) { return &out[(static_cast<size_t>(y) * w + x) * 3]; };
  // The sampled columns 5, 32 and 58 lie well inside their stripes, because halved chroma and
  // lossy coding blur the colours at the borders.
  const BYTE* blue = pixel(5, 24);
  const BYTE* green = pixel(32, 24);
  const BYTE* red = pixel(58, 24);
  EXPECT_GT(blue[0], 200);
  EXPECT_LT(blue[2], 60);
  EXPECT_GT(green[1], 200);
  EXPECT_LT(green[0], 60);
  EXPECT_GT(red[2], 200);
  EXPECT_LT(red[0], 60);
}

// The first value of the first quantisation table and the sampling factors of the
// frame header, read from a JPEG's markers.
struct JpegHeader {
  int dc_quant = -1;
  std::vector<int> sampling;  // per component: horizontal x 16 + vertical
};

JpegHeader ReadHeader(const std::vector<BYTE>& jpeg, DWORD size) {
  JpegHeader h;
  // Starts behind the two-byte SOI. A segment's length counts its own two bytes but not the
  // marker, hence the step of 2 + length.
  for (DWORD i = 2; i + 4 < size;) {
    if (jpeg[i] != 0xFF) break;
    const int marker = jpeg[i + 1];
    const DWORD length = static_cast<DWORD>(jpeg[i + 2] << 8 | jpeg[i + 3]);
    // Offset 4 holds the table's precision and number, so its first value is at 5. The test for a
    // negative value keeps the first table found.
    if (marker == 0xDB && h.dc_quant < 0) h.dc_quant = jpeg[i + 5];
    if (marker == 0xC0) {
      const int components = jpeg[i + 9];
      // Each component takes three bytes, identifier, sampling and table number, starting at
      // offset 10.
      for (int c = 0; c < components; ++c) h.sampling.push_back(jpeg[i + 11 + 3 * c]);
    }
    // Entropy-coded data follows the scan header and has no segment lengths to walk by.
    if (marker == 0xDA) break;
    i += 2 + length;
  }
  return h;
}

TEST(JpegCodec, QualityAndSubsamplingFollowTheArguments) {
  struct Case {
    int channels;
    int quality;
    int dc_quant;               // the standard luminance DC step 16, scaled by the quality
    std::vector<int> sampling;  // grey: one component; colour: 2 x 2 luma, chroma 1 x 1
  };
  // Quality 80 scales the step to 40 percent: (16 * 40 + 50) / 100 = 6 in integers. Quality 50
  // leaves 16, and quality 10 scales by 500 percent to 80.
  const Case cases[] = {
      {1, 80, 6, {0x11}},
      {1, 50, 16, {0x11}},
      {1, 10, 80, {0x11}},
      {3, 80, 6, {0x22, 0x11, 0x11}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels, quality " << c.quality);
    std::vector<BYTE> picture(64 * 48 * static_cast<size_t>(c.channels), 100);
    std::vector<BYTE> jpeg(picture.size() + 2000);
    DWORD size = static_cast<DWORD>(jpeg.size());
    ASSERT_EQ(EncodeJpegBuffer(64, 48, picture.data(), c.channels, c.quality, &size, jpeg.data()), 1);
    const JpegHeader h = ReadHeader(jpeg, size);
    EXPECT_EQ(h.dc_quant, c.dc_quant);
    EXPECT_EQ(h.sampling, c.sampling);
  }
}

TEST(JpegCodec, FailuresReturnZeroAndLeaveTheSizeAlone) {
  std::vector<BYTE> picture = GreyPicture(320, 240);
  std::vector<BYTE> jpeg(76800);
  struct Case {
    const char* what;
    int w, h, channels;
    DWORD capacity;
  };
  // The two-channel picture needs 160 * 120 * 2 = 38400 bytes, which the source holds, so it is
  // the channel count that is refused.
  const Case cases[] = {
      {"output too small", 320, 240, 1, 200},
      {"two channels", 160, 120, 2, 76800},
      {"no width", 0, 240, 1, 76800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DWORD size = c.capacity;
    EXPECT_EQ(EncodeJpegBuffer(c.w, c.h, picture.data(), c.channels, 80, &size, jpeg.data()), 0);
    EXPECT_EQ(size, c.capacity);
  }

  int w = -1, h = -1, ch = -1;
  std::vector<BYTE> out(1000);
  const BYTE garbage[] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(DecodeJpegBuffer(sizeof(garbage), garbage, &w, &h, out.data(), &ch, static_cast<DWORD>(out.size())), 0);
  EXPECT_EQ(DecodeJpegBuffer(0, garbage, &w, &h, out.data(), &ch, static_cast<DWORD>(out.size())), 0);

  // A JPEG cut off inside its picture data is not a picture read whole.
  DWORD size = static_cast<DWORD>(jpeg.size());
  ASSERT_EQ(EncodeJpegBuffer(320, 240, picture.data(), 1, 80, &size, jpeg.data()), 1);
  out.assign(320 * 240, 0);
  EXPECT_EQ(DecodeJpegBuffer(size / 2, jpeg.data(), &w, &h, out.data(), &ch, static_cast<DWORD>(out.size())), 0);
  // The same bytes decode at full length, so the refusal above was due to the cut alone.
  EXPECT_EQ(DecodeJpegBuffer(size, jpeg.data(), &w, &h, out.data(), &ch, static_cast<DWORD>(out.size())), 1);
}

// A picture larger than the caller's buffer is refused, and the buffer is not touched.
TEST(JpegCodec, APictureLargerThanTheBufferIsNotDecoded) {
  std::vector<BYTE> picture = GreyPicture(800, 600);
  std::vector<BYTE> jpeg(800 * 600);
  DWORD size = static_cast<DWORD>(jpeg.size());
  ASSERT_EQ(EncodeJpegBuffer(800, 600, picture.data(), 1, 80, &size, jpeg.data()), 1);
  // The buffer is 16 bytes longer than the capacity passed on, so a small overrun would show up as
  // a changed fill byte.
  std::vector<BYTE> out(640 * 480 + 16, 0xEE);
  int w = 0, h = 0, ch = 0;
  EXPECT_EQ(DecodeJpegBuffer(size, jpeg.data(), &w, &h, out.data(), &ch, 640 * 480), 0);
  // The dimensions are reported even on refusal, so a caller can learn how much room the picture
  // needs.
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  for (BYTE b : out) ASSERT_EQ(b, 0xEE);
  out.assign(800 * 600, 0);
  EXPECT_EQ(DecodeJpegBuffer(size, jpeg.data(), &w, &h, out.data(), &ch, 800 * 600), 1);
  // One byte short of 480000 is already too small.
  EXPECT_EQ(DecodeJpegBuffer(size, jpeg.data(), &w, &h, out.data(), &ch, 800 * 600 - 1), 0);
}

}  // namespace
