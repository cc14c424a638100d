// The camera layer's own pieces: images and their conversion, addresses, the handle's
// checks and the backend registry.
#include "sdk/camera_sdk.h"

#include <gtest/gtest.h>

#include <cstring>

#include "sdk/sim_camera.h"
#include "support/test_support.h"

using namespace camsdk;

namespace {

TEST(CameraImage, ConvertsGreyAndColourToEightBitGrey) {
  // Grey with a padded stride: the rows come out packed.
  Image grey;
  // Three columns in a stride of 4 leave one padding byte per row, so the image holds 2 * 4 = 8
  // bytes; the 99s mark the padding and must not reach the output.
  ASSERT_EQ(grey.SetDimensions(2, 3, 4, PixelFormat::kMono8), ErrorType::kOk);
  const unsigned char rows[8] = {1, 2, 3, 99, 4, 5, 6, 99};
  std::memcpy(grey.GetData(), rows, 8);
  grey.SetFrameCounter(42);
  Image out;
  ASSERT_EQ(grey.Convert(PixelFormat::kMono8, &out), ErrorType::kOk);
  EXPECT_EQ(out.GetRows(), 2u);
  EXPECT_EQ(out.GetCols(), 3u);
  EXPECT_EQ(out.GetStride(), 3u);
  EXPECT_EQ(out.GetFrameCounter(), 42u);
  EXPECT_EQ(std::memcmp(out.GetData(), "\x01\x02\x03\x04\x05\x06", 6), 0);

  // Colour: the luma of each pixel.
  struct Case {
    unsigned char r, g, b, grey;
  };
  // The expected greys follow (77 * r + 150 * g + 29 * b + 128) >> 8. Full green gives (38250 +
  // 128) >> 8 = 149. The weights add up to 256, so equal channels keep their value, as 100 and 255
  // do.
  const Case cases[] = {{255, 0, 0, 77}, {0, 255, 0, 149}, {0, 0, 255, 29}, {100, 100, 100, 100}, {255, 255, 255, 255}};
  Image colour;
  ASSERT_EQ(colour.SetDimensions(1, 5, 0, PixelFormat::kRgb8), ErrorType::kOk);
  for (int i = 0; i < 5; ++i) {
    colour.GetData()[3 * i] = cases[i].r;
    colour.GetData()[3 * i + 1] = cases[i].g;
    colour.GetData()[3 * i + 2] = cases[i].b;
  }
  ASSERT_EQ(colour.Convert(PixelFormat::kMono8, &out), ErrorType::kOk);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(out.GetData()[i], cases[i].grey) << i;

  // An RGB8 target is refused even for an RGB8 source, while an image without dimensions and a
  // null target count as bad parameters.
  EXPECT_EQ(colour.Convert(PixelFormat::kRgb8, &out), ErrorType::kNotSupported);
  EXPECT_EQ(Image().Convert(PixelFormat::kMono8, &out), ErrorType::kInvalidParameter);
  EXPECT_EQ(grey.Convert(PixelFormat::kMono8, nullptr), ErrorType::kInvalidParameter);
}

TEST(CameraImage, ReservedBufferOutlivesSmallerFramesAndStaysZeroPastThem) {
  Image target;
  target.ReserveBytes(64);
  Image small;
  ASSERT_EQ(small.SetDimensions(2, 4, 0, PixelFormat::kMono8), ErrorType::kOk);
  std::memset(small.GetData(), 7, 8);
  ASSERT_EQ(small.Convert(PixelFormat::kMono8, &target), ErrorType::kOk);
  EXPECT_EQ(target.GetDataSize(), 8u);
  // GetDataSize follows the frame, GetBufferSize the memory behind it. This check has to be an
  // ASSERT because the loop below reads all 64 bytes.
  ASSERT_GE(target.GetBufferSize(), 64u);
  for (size_t i = 0; i < 64; ++i) EXPECT_EQ(target.GetData()[i], i < 8 ? 7 : 0) << i;
}

TEST(CameraAddress, ParsesDottedTextsAndPrintsThemWithoutLeadingZeros) {
  struct Case {
    const char* text;
    bool ok;
    const char* printed;
  };
  // Up to three digits per group pass, leading zeros included; a fourth digit fails however small
  // the value, as in 0001. A group above 255, an empty or absent group and trailing text fail too.
  const Case cases[] = {
      {"192.168.100.101", true, "192.168.100.101"}, {"192.168.001.010", true, "192.168.1.10"},
      {"0.0.0.0", true, "0.0.0.0"},                 {"256.1.1.1", false, ""},
      {"1.2.3", false, ""},                         {"1.2.3.4x", false, ""},
      {"1..2.3", false, ""},                        {"0001.2.3.4", false, ""},
  };
  for (const Case& c : cases) {
    IPAddress a;
    EXPECT_EQ(a.Parse(c.text), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(a.ToString(), c.printed) << c.text;
    }
  }
}

TEST(CameraHandle, RefusesEverythingUntilConnected) {
  auto bus = std::make_shared<SimBackend>();
  SetBackend(bus);
  Camera camera;
  Image image;
  Property prop;
  EXPECT_FALSE(camera.IsConnected());
  EXPECT_EQ(camera.RetrieveBuffer(&image), ErrorType::kNotConnected);
  EXPECT_EQ(camera.GetProperty(&prop), ErrorType::kNotConnected);
  EXPECT_EQ(camera.FireSoftwareTrigger(), ErrorType::kNotConnected);
  EXPECT_EQ(camera.Disconnect(), ErrorType::kNotConnected);
  // Connecting with an empty identifier takes the bus's first camera; none here.
  EXPECT_EQ(camera.Connect(nullptr), ErrorType::kNotFound);
  Guid unknown;
  // A non-zero byte keeps this from being the empty identifier, which would ask for the first
  // camera.
  unknown.value[0] = 7;
  EXPECT_EQ(camera.Connect(&unknown), ErrorType::kNotFound);
  SetBackend(nullptr);
}

TEST(CameraBackend, DefaultBackendFollowsTheStationRootsConfiguration) {
  SetBackend(nullptr);
  {
    tvtest::TempStationRoot root;
    tvtest::WriteFileBytes(root.Path("sim/cameras.ini"),
                           "[CAMERA1]\r\nADDRESS=10.0.0.1\r\nWIDTH=16\r\nHEIGHT=8\r\n");
    unsigned count = 0;
    ASSERT_EQ(BusManager().GetNumOfCameras(&count), ErrorType::kOk);
    EXPECT_EQ(count, 1u);
    ASSERT_NE(CurrentSimBackend(), nullptr);
  }
  // No SetBackend call stands between the two roots, so a count of 0 here shows that the default
  // backend is loaded anew when the root changes. Starting at 9 proves that the 0 was written.
  tvtest::TempStationRoot other;
  unsigned count = 9;
  ASSERT_EQ(BusManager().GetNumOfCameras(&count), ErrorType::kOk);
  EXPECT_EQ(count, 0u);
}

}  // namespace
