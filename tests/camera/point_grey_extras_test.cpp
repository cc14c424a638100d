// The driver's operations that nothing in the station calls: version text, the walk over
// the bus, the stream channel trace, a plain connect, the display bitmap and the capture
// bitmap.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <regex>

#include "camera/camera_station.h"
#include "camera/point_grey_class.h"
#include "platform/paths.h"
#include "platform/trace.h"
#include "ui/gdi.h"

using cameratest::CameraStation;

namespace {

TEST(CameraDriverExtras, VersionBusWalkAndStreamChannelTrace) {
  platform::TraceCapture trace;
  CameraStation st("redlight", {"192.168.100.101", "192.168.100.102"});
  st.UseFrameSize(32, 16);
  st.AddCamera("192.168.100.101");
  st.AddCamera("192.168.100.102");
  CPointGreyClass& d = st.MakeDriver();

  EXPECT_EQ(d.GetLibraryVersionText(), "1.0.0.1");
  EXPECT_EQ(d.RunGigECameras(), 0);
  int starts = 0;
  for (const std::string& line : trace.Lines()) starts += line.find("Starting image capture...") != std::string::npos;
  EXPECT_EQ(starts, 2);
  EXPECT_EQ(d.RunSingleCamera(camsdk::Guid{{7, 7, 7, 7}}), -1);  // no such camera

  camsdk::GigEStreamChannel channel;
  channel.doNotFragment = true;
  channel.packetSize = 9000;
  ASSERT_TRUE(channel.destinationIpAddress.Parse("192.168.100.1"));
  CPointGreyClass::PrintStreamChannelInfo(channel);
  EXPECT_TRUE(trace.Contains("Do not fragment bit: Enabled"));
  EXPECT_TRUE(trace.Contains("Packet size: 9000"));
  EXPECT_TRUE(trace.Contains("Destination IP address: 192.168.100.1"));
}

TEST(CameraDriverExtras, ConnectDisplayBitmapAndCaptureBitmap) {
  platform::TraceCapture trace;
  // The second key names no camera on the bus: its table entry stays unconnected.
  CameraStation st("redlight", {"192.168.100.101", "192.168.100.102"});
  st.UseFrameSize(32, 16);
  st.AddCamera("192.168.100.101");
  CPointGreyClass& d = st.MakeDriver();
  ASSERT_EQ(d.ConnectCamerasAndStartGrab(), 1);
  ASSERT_EQ(st.set.bCameraConnected[1], 0);

  d.CameraConnect(1);  // to the first camera of the bus
  EXPECT_EQ(st.set.bCameraConnected[1], 1);
  EXPECT_TRUE(trace.Contains("2 CameraConnect Ok"));
  d.CameraConnect(9);  // outside the table: nothing

  d.CreateDisplayBitmap();
  BITMAPINFOHEADER header;
  std::memcpy(&header, d.m_pDisplayBitmapInfo.get(), sizeof(header));
  EXPECT_EQ(header.biSize, 40u);
  EXPECT_EQ(header.biBitCount, 24);
  EXPECT_EQ(header.biSizeImage, static_cast<DWORD>(d.nFrameSize));
  const BYTE* last = d.m_pDisplayBitmapInfo.get() + 40 + 255 * 4;
  EXPECT_EQ(last[0], 255);
  EXPECT_EQ(last[2], 255);

  const std::string folder = platform::MapPath("d:/capture");
  std::filesystem::create_directories(folder);
  EXPECT_FALSE(d.SaveCaptureBitmap("d:/capture", 'C'));  // no frame yet
  d.CameraSWTrigger(0);
  ASSERT_TRUE(st.capture->WaitForCount(1));
  ASSERT_TRUE(d.SaveCaptureBitmap("d:/capture", 'C'));
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    ++files;
    EXPECT_TRUE(std::regex_match(entry.path().filename().string(), std::regex(R"(C-\d\d-\d{6}_\d{3}\.bmp)")))
        << entry.path();
    EXPECT_EQ(std::filesystem::file_size(entry.path()), 1078u + 32u * 16u);
  }
  EXPECT_EQ(files, 1);
}

}  // namespace
