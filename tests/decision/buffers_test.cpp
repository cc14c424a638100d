// The work buffers and image requests: region sizes, the background cut measured from the
// bottom of the frame, the lane rotation, the image notices and the test-mode folders.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "decision/decision_station.h"
#include "platform/trace.h"
#include "sdk/tx_image.h"

using decisiontest::DecisionStation;

namespace {

TEST(WorkBuffers, RegionWidthsAreRoundedUpToFourAndTheStorageMade) {
  DecisionStation st;
  st.UseSizes(640, 480, 201, 100);
  st.set.RECT_IMAGE_RIGHT[1] = st.set.RECT_IMAGE_LEFT[1] + 200;
  CViolationVehicle& e = st.Make();
  EXPECT_EQ(e.m_nImageWidth[0], 204);
  EXPECT_EQ(e.m_nImageWidth[1], 200);
  EXPECT_EQ(e.m_nImageSize[0], 204 * 100);
  // The queue slots and the records' JPEG buffers exist for both cameras.
  for (int cam = 0; cam < 2; ++cam) {
    ASSERT_NE(VehicleQueueSlot(st.Queue(cam), 9), nullptr);
    EXPECT_NE(st.jobs.CarJpeg(st.Record(cam, 9)), nullptr);
    EXPECT_EQ(st.Record(cam, 9).cPlateState, 'X');
    EXPECT_EQ(st.Record(cam, 9).cReason, 'X');
  }
  EXPECT_EQ(st.recognizer.created, 2);
}

class Background : public ::testing::Test {
 protected:
  void SetUp() override {
    // A 64 x 48 frame; camera one's region is 16 x 8 at left 8, with top 4 and bottom 12
    // counted from the bottom of the frame.
    st.UseSizes(64, 48, 16, 8, 8, 4);
    e = &st.Make();
    ASSERT_TRUE(st.Insert(0, -1, 'R', 0, 0));
    DWORD bytes = 0;
    frame = VehicleQueueFullImage(st.Queue(0), &bytes);
    ASSERT_EQ(bytes, 64u * 48u);
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) frame[y * 64 + x] = static_cast<BYTE>(y * 4 + (x & 3));
  }
  DecisionStation st;
  CViolationVehicle* e = nullptr;
  BYTE* frame = nullptr;
};

TEST_F(Background, TheRegionIsCutFromTheBottomOfTheFrameAndShownBySize) {
  st.set.m_nReqImageKind[0] = 1;
  e->ProcessBackgroundImageOne(0);
  const BYTE* region = e->m_pRotationBuffer[0];
  for (int r = 0; r < 8; ++r) {
    for (int x = 0; x < 16; ++x) {
      ASSERT_EQ(region[r * 16 + x], frame[(36 + r) * 64 + 8 + x]) << r << "," << x;  // row 48 - 12 + r
    }
  }
  EXPECT_EQ(st.view.Count("request"), 1);
  st.set.m_nReqImageKind[0] = 0;
  e->ProcessBackgroundImageOne(0);
  EXPECT_EQ(st.view.Count("request small"), 1);
  // Continuous imaging with a whole-frame request also shows the frame as it came.
  st.set.m_nReqImageKind[0] = 2;
  st.set.m_bContImage[0] = 1;
  e->ProcessBackgroundImageOne(0);
  const auto calls = st.view.Calls();
  EXPECT_EQ(calls.back().what, "request");
  EXPECT_EQ(calls.back().a, 64);
  EXPECT_EQ(calls.back().b, 48);
}

TEST_F(Background, ARegionOutsideTheFrameIsCutAsBlack) {
  st.set.RECT_IMAGE_BOTTOM[0] = 52;  // four rows below the frame
  st.set.RECT_IMAGE_LEFT[0] = -4;
  e->ProcessBackgroundImageOne(0);
  const BYTE* region = e->m_pRotationBuffer[0];
  EXPECT_EQ(region[0 * 16 + 8], 0);                   // row 48 - 52 = -4: outside
  EXPECT_EQ(region[4 * 16 + 8], frame[0 * 64 + 4]);   // row 0, column -4 + 8
  EXPECT_EQ(region[4 * 16 + 0], 0);                   // column -4: outside
}

TEST_F(Background, TheLaneRotationTakesTheEntryOfTheTargetLane) {
  CLocalMemorySet& lm = *st.set.m_pLocalMemorySet;
  lm.ROTATE_RATE[0][0] = 1.5f;
  lm.ROTATE_RATE[0][1] = 2.5f;
  lm.ROTATE_RATE[0][2] = 3.5f;
  lm.ROTATE_DIRECT[0][2] = 1;
  st.set.nChasunLane[0][0] = 1;
  st.set.nChasunLane[0][1] = 2;
  st.set.nChasunLane[0][2] = 2;
  st.set.TARGET_LANE[0] = 2;
  EXPECT_FLOAT_EQ(e->LaneRotationAngle(0), -3.5f);  // the last match wins, negated
  st.set.TARGET_LANE[0] = 9;
  EXPECT_FLOAT_EQ(e->LaneRotationAngle(0), 1.5f);  // no match: entry 0
}

TEST_F(Background, SoftTriggerAndCarImagesAreSavedAndAnnounced) {
  tvtest::RecordingWindow morvik{"Morvik"};
  std::vector<BYTE> image(16 * 8, 90);
  // A save that fails keeps the soft-trigger request for the next image.
  st.set.bRemoteSoftTrigger[0] = 1;
  st.set.m_nReqImageKind[0] = 2;
  e->ProcessSoftTriggerImageSend(0, image.data(), 0, 0);
  EXPECT_EQ(st.set.bRemoteSoftTrigger[0], 1);
  e->ProcessSoftTriggerImageSend(0, image.data(), 16, 8);
  EXPECT_EQ(st.set.bRemoteSoftTrigger[0], 0);
  EXPECT_EQ(st.set.m_nReqImageKind[0], 0);
  EXPECT_TRUE(platform::FileExists("d:/Capture_img/RoadImage.A1234"));
  EXPECT_EQ(morvik.Count(0x40F, 102, 0), 1u);
  // The car image: announced and its request cleared whatever the save gave.
  st.set.bMaintCarImage[0] = 1;
  EXPECT_EQ(e->ProcessCarImageSend(0, image.data(), 0, 0), 1);
  EXPECT_EQ(st.set.bMaintCarImage[0], 0);
  EXPECT_EQ(morvik.Count(0x40F, 103, 0), 1u);
  // The soft-trigger image of the queue head, straightened and shown.
  st.set.bRemoteSoftTrigger[0] = 1;
  e->ProcessSoftTriggerImage(0, 0);
  EXPECT_GE(st.view.Count("request"), 1);
}

TEST(TestModeFolders, MadeUnderTheStationCodeAndRefusedForACodeThatLeavesIt) {
  DecisionStation st;
  st.UseSizes(64, 48, 32, 16);
  st.set.QMWB_TEST_MODE = 1;
  st.set.nCamTargetLane[0] = 2;
  st.set.nCamTargetLane[1] = 1;
  st.set.ENF_THREAD_CNT = 2;
  CViolationVehicle& e = st.Make();
  EXPECT_TRUE(platform::DirectoryExists("d:/qmwb_A1234/Vol_L2"));
  EXPECT_TRUE(platform::DirectoryExists("d:/qmwb_A1234/Img_L2"));
  EXPECT_TRUE(platform::DirectoryExists("d:/qmwb_A1234/Vol_L2"));  // camera two: lane 1 becomes 2
  EXPECT_STREQ(st.set.szLaneVehicleText[0], "d:/qmwb_A1234/Vol_L2");
  EXPECT_STREQ(e.m_szProofPath[1], "d:/qmwb_A1234/Img_L2");
  platform::TraceCapture trace;
  std::strcpy(st.set.LOCAL_ADDRESS, "../x");
  e.MakeTestModeFolders();
  EXPECT_FALSE(platform::DirectoryExists("d:/x"));
  EXPECT_TRUE(trace.Contains("LOCAL_ADDRESS is not a folder name"));
}

TEST(TxRotate, TurnsAboutTheCentreAndBlanksWhatComesFromOutside) {
  const int w = 5, h = 5;
  std::vector<BYTE> src(w * h), out(w * h, 7);
  for (int i = 0; i < w * h; ++i) src[i] = static_cast<BYTE>(i + 1);
  ASSERT_EQ(TxRotate(src.data(), w, h, 8, out.data(), 0.0), 1);
  EXPECT_EQ(out, src);
  ASSERT_EQ(TxRotate(src.data(), w, h, 8, out.data(), 180.0), 1);
  for (int i = 0; i < w * h; ++i) EXPECT_EQ(out[i], src[w * h - 1 - i]) << i;
  // A quarter turn anticlockwise: the pixel below the centre moves to its right.
  ASSERT_EQ(TxRotate(src.data(), w, h, 8, out.data(), 90.0), 1);
  EXPECT_EQ(out[2 * w + 3], src[3 * w + 2]);
  EXPECT_EQ(out[2 * w + 2], src[2 * w + 2]);
  // A wide image turned by 90 degrees: its corners come from outside.
  std::vector<BYTE> wide(8 * 2, 200), turned(8 * 2, 1);
  ASSERT_EQ(TxRotate(wide.data(), 8, 2, 8, turned.data(), 90.0), 1);
  EXPECT_EQ(turned[0], 0);
  EXPECT_EQ(TxRotate(src.data(), w, h, 24, out.data(), 10.0), 0);
}

}  // namespace
