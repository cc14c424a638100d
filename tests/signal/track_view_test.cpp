// The tracking view: TrackSetup.ini, tracking starts and lane changes, and its track
// threads handing finished tracks of the simulated junction to the main window.
#include "signal/track_view.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "sdk/junction_scene.h"
#include "signal/signal_violation.h"
#include "signal_station.h"
#include "support/recording_window.h"
#include "track_fixture.h"

namespace {

using clsboard::JunctionScene;
using signaltest::SignalStation;

constexpr const char* kSetupPath = "D:/M3QT2/Data/TrackSetup.ini";

// TrackSetup.ini for the junction, all keys of the tracker's fixture; `skip` names keys
// left out.
std::string JunctionSetup(const std::vector<std::string>& skip = {}) {
  CTrackAnalysis t;
  tracktest::ConfigureForJunction(t, 0);
  std::string ini = "[TrackingArea]\r\n";
  // Appends to the end of the text, so a key lands in the section whose header was added last. A
  // skipped key is left out completely rather than written empty, which is what makes it count as
  // missing.
  auto add = [&](const std::string& key, const std::string& value) {
    for (const auto& s : skip)
      if (s == key) return;
    ini += key + "=" + value + "\r\n";
  };
  auto i = [](int v) { return std::to_string(v); };
  // Three decimals are just enough for the smallest value here: 0.005 stays "0.005" and 0.5
  // becomes "0.500", while anything below 0.0005 would be written as zero.
  auto f = [](float v) {
    char b[32];
    std::snprintf(b, sizeof(b), "%4.3f", v);
    return std::string(b);
  };
  add("DEBUG", "0");
  add("PRINT_TIME", "0");
  add("SBW", i(t.SBW));
  add("SBH", i(t.SBH));
  add("DIFF_BIN_TH", "0");
  add("TH_DEG", i(t.TH_DEG));
  add("TH_DIST", f(t.TH_DIST));
  add("TH_STOPMOVE", f(t.TH_STOPMOVE));
  add("TH_IMGDIFF", i(t.TH_IMGDIFF));
  add("TH_OVER_DIFF", "0");
  add("TH_STOP_IMG_DIFF", i(t.TH_STOP_IMG_DIFF));
  add("TH_PAIR", "0");
  add("TH_STOP_STATE", i(t.TH_STOP_STATE));
  add("SHIFT_DT", "0");
  add("DELETE_CORNER", i(t.DELETE_CORNER));
  add("CORNER_W", "0");
  add("STOP_TIME_DELETE", i(t.STOP_TIME_DELETE));
  add("BLK_PROJECTION", f(t.BLK_PROJECTION));
  add("SEARCH_PROJECTION", f(t.SEARCH_PROJECTION));
  add("TH_ABNORMAL_SPEED", i(t.TH_ABNORMAL_SPEED));
  add("TH_OVER_SPEED", i(t.TH_OVER_SPEED));
  add("TH_LEVEL", "30");
  add("SEARCH_SX", i(t.SEARCH_SX));
  add("SEARCH_EX", i(t.SEARCH_EX));
  add("SEARCH_SY", i(t.SEARCH_SY));
  add("SEARCH_EY", i(t.SEARCH_EY));
  add("TH_FRAME_DIFF", i(t.TH_FRAME_DIFF));
  // NTR_MODE, SAVE_START_POS and START_DELAY repeat the fixture's values as literals, so a change
  // in ConfigureForJunction has to be made here as well.
  add("NTR_MODE", "0");
  add("BRIGHT_SCALE", "1.00");
  add("NORMAL_DX", "5");
  add("LEFT_DIR_PLUS", "0.08");
  add("RIGHT_DIR_PLUS", "0.12");
  add("UP_DIR_MINUS", "0.02");
  add("SAVE_START_POS", "1");
  add("START_DELAY", "0");
  // The fixture fills three lanes; the fourth is written as a newly constructed tracker holds it.
  // Lane keys count from 1 (index 0 gives L1_LEFT_X), unlike the ptEND keys below, which count
  // from 0.
  for (int l = 0; l < 4; ++l) {
    const auto& r = t.m_Lanes[l];
    const std::string p = "L" + std::to_string(l + 1) + "_";
    add(p + "LEFT_X", i(r.left_x));
    add(p + "LEFT_Y", i(r.left_y));
    add(p + "RIGHT_X", i(r.right_x));
    add(p + "RIGHT_Y", i(r.right_y));
  }
  for (int k = 0; k < 10; ++k) {
    add("ptEND" + std::to_string(k) + "_X", i(t.m_ptEnd[k].x));
    add("ptEND" + std::to_string(k) + "_Y", i(t.m_ptEnd[k].y));
  }
  // Has to come after the last tracker key and before the first line key, because add() does not
  // know about sections.
  ini += "[ViolationArea]\r\n";
  add("MdLine00_X", "200");
  add("MdLine00_Y", "100");
  add("MdLine01_X", "210");
  add("MdLine01_Y", "240");
  add("StLine00_X", "0");
  add("StLine00_Y", "150");
  add("StLine01_X", "320");
  add("StLine01_Y", "150");
  add("RdLine10_X", "10");
  add("RdLine10_Y", "100");
  add("RdLine11_X", "20");
  add("RdLine11_Y", "240");
  return ini;
}

// Station, ini and receiving windows are made in SetUp, but the view only in Open(), so a test can
// still change settings before the view loads them.
class TrackViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    st_ = std::make_unique<SignalStation>();
    st_->station.Write(kSetupPath, JunctionSetup(skip_));
    main_ = std::make_unique<tvtest::RecordingWindow>(st_->set.edition().window_title);
    morvik_ = std::make_unique<tvtest::RecordingWindow>("Morvik", 1);
  }
  // Returns void because ASSERT_TRUE needs that. If Create fails, the assertion leaves this helper
  // without setting the main window, but the calling test goes on.
  void Open() {
    view_ = std::make_unique<CTrackView>(&st_->set);
    ASSERT_TRUE(view_->Create(loop_.loop()));
    view_->SetMainWindow(main_->hwnd());
  }
  // Closes the view while the station, the windows and the message loop still exist. The check
  // covers a test that ended without calling Open().
  void TearDown() override {
    if (view_) view_->OnClose();
  }
  // The DTU link's red-lamp start of camera 0 for trigger `trigger`, then the message.
  void StartTracking(int trigger) {
    // The start is recorded before the message goes out, because a message whose trigger differs
    // from the recorded one is refused. Trigger 7 gives 10000 + 700 + 11 = 10711: trigger 07 in
    // the middle digits, then loop lane 1. The trigger must stay below 100, or it would carry into
    // the leading digit.
    st_->DtuTrackingStart(0, trigger, 1, 100);
    SendMessage(view_->GetSafeHwnd(), WM_TRACK_PROCESSING, kTrackingStart, 10000 + trigger * 100 + 11);
  }

  // Read once, when SetUp writes the ini, so it has to be filled before that.
  std::vector<std::string> skip_;
  std::unique_ptr<SignalStation> st_;
  std::unique_ptr<tvtest::RecordingWindow> main_;
  std::unique_ptr<tvtest::RecordingWindow> morvik_;
  platform::MessageThread loop_;
  // Declared last and therefore destroyed first: the view holds a pointer to the station's
  // settings and was created on loop_.
  std::unique_ptr<CTrackView> view_;
};

TEST_F(TrackViewTest, TheSetupLoadsIntoEveryTrackerAndTheLinesIntoTheSharedBlock) {
  Open();
  EXPECT_EQ(view_->Tracker(3)->SBW, 40);
  EXPECT_FLOAT_EQ(view_->Tracker(2)->BLK_PROJECTION, 0.005f);
  EXPECT_EQ(view_->Tracker(0)->m_ptEnd[5].x, 316);
  EXPECT_FLOAT_EQ(view_->Tracker(0)->RIGHT_DIR_PLUS, 0.12f);
  // Straight line at row 150: slope 0, intercept -150.5; the first road line copied too.
  EXPECT_FLOAT_EQ(+st_->Share(0).fStLine[0], 0.0f);
  EXPECT_FLOAT_EQ(+st_->Share(0).fStLine[1], -150.5f);
  // The lines use pixel centres and a negated y axis. From (200, 100) to (210, 240) the slope is
  // (-240.5 + 100.5) / (210.5 - 200.5) = -14. The road line from (10, 100) to (20, 240) has the
  // same steps and so the same slope.
  EXPECT_FLOAT_EQ(+st_->Share(1).fMdLine[0], -14.0f);
  EXPECT_FLOAT_EQ(+st_->Share(0).fRdLine[0][0], -14.0f);
  EXPECT_EQ(st_->set.m_hTrackView, view_->GetSafeHwnd());
  EXPECT_EQ(FindWindow(nullptr, "VehicleTracking"), view_->GetSafeHwnd());
  // No tracker gets frames before a lane change switches one on.
  for (int t = 0; t < 4; ++t) EXPECT_EQ(view_->TrackingSwitch(t), -1);
}

// A class of its own because the ini is written during SetUp, before a test body could name the
// keys to skip.
class TrackViewMissingKeys : public TrackViewTest {
 protected:
  void SetUp() override {
    skip_ = {"SBW", "NORMAL_DX", "START_DELAY"};
    TrackViewTest::SetUp();
  }
};

TEST_F(TrackViewMissingKeys, MissingKeysAreWrittenBackWithTheirDefaultsAndLoggedWithoutABox) {
  Open();
  const std::string ini = st_->station.Read(kSetupPath);
  // SBW was left out of the written text, so finding it now proves that loading wrote the default
  // back.
  EXPECT_NE(ini.find("SBW=40"), std::string::npos);
  EXPECT_NE(ini.find("NORMAL_DX=5"), std::string::npos);
  EXPECT_NE(ini.find("START_DELAY=0"), std::string::npos);
  EXPECT_TRUE(st_->station.boxes.texts.empty());
  EXPECT_NE(st_->SystemLog().find("TrackSetup.ini 키 없음, 기본값 기록: SBW NORMAL_DX START_DELAY"), std::string::npos);
}

TEST_F(TrackViewTest, TrackingStartsChooseTheTrackerAndRefuseAnotherTrigger) {
  Open();
  // Two cameras and three configured loop lanes: the tracker of the loop lane.
  EXPECT_NE(view_->TrackedLaneCount(), st_->set.ENF_CAMERA_CNT);
  st_->DtuTrackingStart(0, 12, 1, 100);
  // 11321 reads as trigger 13, loop lane 2, while trigger 12 is recorded. SendMessage returns
  // after the view has handled the message, so the count can be checked at once.
  SendMessage(view_->GetSafeHwnd(), WM_TRACK_PROCESSING, kTrackingStart, 11321);  // trigger 13
  EXPECT_EQ(+st_->Share(0).nTrackStartCount, 0u);
  SendMessage(view_->GetSafeHwnd(), WM_TRACK_PROCESSING, kTrackingStart, 11221);  // loop lane 2
  EXPECT_EQ(+st_->Share(0).nTrackStartCount, 1u);
  // Loop lanes count from 1 and trackers from 0, so loop lane 2 gives tracker 1.
  EXPECT_EQ(view_->CameraTracker(0), 1);
  EXPECT_EQ(view_->CameraTargetLane(0), 1);
  EXPECT_EQ(view_->TrStart(0), 12);
  SendMessage(view_->GetSafeHwnd(), WM_TRACK_PROCESSING, kTrackingStart, 99999);
  SendMessage(view_->GetSafeHwnd(), WM_TRACK_PROCESSING, kTrackingStart, 11291);  // loop lane 9
  EXPECT_EQ(+st_->Share(0).nTrackStartCount, 1u);
  EXPECT_NE(st_->SystemLog().find("TRACKING_START 값 범위 밖 [99999]"), std::string::npos);
  // Day and night set the low-level threshold of every tracker.
  SendMessage(view_->GetSafeHwnd(), WM_TRACK_PROCESSING, 1, 0);
  // Tracker 2 was not the one started above, so this shows the threshold reaching trackers that
  // are not in use.
  EXPECT_EQ(view_->Tracker(2)->m_nLowLevel, 30);
  SendMessage(view_->GetSafeHwnd(), WM_TRACK_PROCESSING, 0, 0);
  EXPECT_EQ(view_->Tracker(2)->m_nLowLevel, 20);
}

TEST_F(TrackViewTest, AVehicleOnRedIsTrackedAndHandedOverToTheMainWindow) {
  Open();
  // Without the lane change the switch of tracker 0 stays at -1 and the frames fed below would not
  // reach it.
  SendMessage(view_->GetSafeHwnd(), WM_TRACK_PROCESSING, kTrackLaneChange, 111);
  ASSERT_EQ(view_->TrackingSwitch(0), 1);
  JunctionScene scene;
  clsboard::SimVehicleSpec v;
  v.lane = 1;
  const int id = scene.AddVehicle(v);
  std::vector<BYTE> frame(kTrackFrameBytes);
  int64_t n = 0;
  // n is the next frame to render, so the loop below stops before the vehicle's first frame at row
  // 112 or beyond has been fed.
  auto feed = [&] {
    scene.RenderGrey(n++, frame.data(), 320);
    view_->FeedFrame(frame.data());
  };
  while (scene.VehicleAt(id, n).y < 112) feed();
  StartTracking(7);
  // Feeding stops at the first result or after 150 frames. The track thread delivers on its own
  // time, so the wait below still allows for a result that arrives after the last frame.
  for (int k = 0; k < 150 && main_->Count(WM_TRACK_PROCESSING, kTrackResult, 0) == 0; ++k) feed();
  ASSERT_TRUE(main_->WaitFor(WM_TRACK_PROCESSING, kTrackResult, 0));
  // The head is the next slot to write: 1 means that one track was queued, in slot 0. The time
  // record further down is indexed by trigger number instead.
  EXPECT_EQ(+st_->Share(0).queHead, 1u);
  const TrackQueueSlot& slot = st_->blocks.c_TrackQueueMMF[0].slot[0];
  EXPECT_EQ(+slot.nTriggerIndex, 7);
  EXPECT_EQ(+slot.nImageCount, 8);
  EXPECT_EQ(view_->TrEnd(0), 7);
  EXPECT_GT(+st_->blocks.c_TrackVolTimeMMF[0].record[7].tmHandOver.time, 0);
}

TEST_F(TrackViewTest, ATrackOnTheTrackerOfAnotherCameraGoesToTheCameraThatStartedIt) {
  // Camera 0 tracks its loop lane 2 on tracker 1, which camera 1 names as its own since the
  // load: camera 1's track thread leaves the track to camera 0's.
  Open();
  ASSERT_EQ(view_->CameraTracker(1), 1);
  SendMessage(view_->GetSafeHwnd(), WM_TRACK_PROCESSING, kTrackLaneChange, 122);
  ASSERT_EQ(view_->TrackingSwitch(1), 1);
  JunctionScene scene;
  clsboard::SimVehicleSpec v;
  v.lane = 2;
  const int id = scene.AddVehicle(v);
  std::vector<BYTE> frame(kTrackFrameBytes);
  int64_t n = 0;
  auto feed = [&] {
    scene.RenderGrey(n++, frame.data(), 320);
    view_->FeedFrame(frame.data());
  };
  while (scene.VehicleAt(id, n).y < 112) feed();
  st_->DtuTrackingStart(0, 7, 1, 100);
  // 10722 carries trigger 7, matching the start recorded just above, and loop lane 2, which
  // selects tracker 1.
  SendMessage(view_->GetSafeHwnd(), WM_TRACK_PROCESSING, kTrackingStart, 10722);  // loop lane 2
  ASSERT_EQ(view_->CameraTracker(0), 1);
  for (int k = 0; k < 150 && main_->Count(WM_TRACK_PROCESSING, kTrackResult, 0) == 0; ++k) feed();
  ASSERT_TRUE(main_->WaitFor(WM_TRACK_PROCESSING, kTrackResult, 0));
  EXPECT_EQ(+st_->Share(0).queHead, 1u);
  EXPECT_EQ(+st_->blocks.c_TrackQueueMMF[0].slot[0].nTriggerIndex, 7);
  // Camera 1's queue and its result message, told apart by the last message parameter, must both
  // stay untouched.
  EXPECT_EQ(+st_->Share(1).queHead, 0u);
  EXPECT_EQ(main_->Count(WM_TRACK_PROCESSING, kTrackResult, 1), 0u);
}

TEST_F(TrackViewTest, TracksNotHandedOverAreLoggedAndNoticed) {
  // A frame step above the limit ends every track at once (reason 2); then a track whose
  // box starts outside the end region leaves at once, without moving (no motion).
  Open();
  view_->Tracker(0)->TH_FRAME_DIFF = 0;
  SendMessage(view_->GetSafeHwnd(), WM_TRACK_PROCESSING, kTrackLaneChange, 111);
  std::vector<BYTE> frame(kTrackFrameBytes, 90);
  StartTracking(7);
  view_->FeedFrame(frame.data());
  view_->FeedFrame(frame.data());
  EXPECT_TRUE(main_->WaitFor(WM_TRACK_PROCESSING, kTrackDroppedNotice, 7));
  EXPECT_TRUE(tvtest::WaitFor([&] { return st_->SystemLog().find("종료코드[2]") != std::string::npos; }));

  // Back to the fixture's limit, so that the second track is not ended by the frame step as well.
  view_->Tracker(0)->TH_FRAME_DIFF = 10;
  // Rows 70 become 200 and rows 236 stay, leaving a region from row 200 to 236. As in the fixture,
  // the region is set before InitTracker is called.
  for (auto& p : view_->Tracker(0)->m_ptEnd) p.y = p.y > 100 ? 236 : 200;  // the end region starts below the start box
  view_->Tracker(0)->InitTracker(320, 240, 320, 240, 0, 1, 1.0);
  StartTracking(8);
  view_->FeedFrame(frame.data());
  view_->FeedFrame(frame.data());
  EXPECT_TRUE(main_->WaitFor(WM_TRACK_PROCESSING, kTrackDroppedNotice, 8));
  EXPECT_TRUE(tvtest::WaitFor([&] { return st_->SystemLog().find("[Track Thread One]- Finish[0], [0]") != std::string::npos; }));
  EXPECT_EQ(+st_->Share(0).queHead, 0u);
  EXPECT_EQ(view_->TracksDropped(0), 2u);
}

TEST_F(TrackViewTest, AFullTrackQueueRefusesTheTrackAndOverwritesNothing) {
  st_->set.OPERATION_MODE = 1;  // every normally finished track would be handed over
  Open();
  // The ring has ten slots: with the tail at 5 and the head at 4, slots 5 to 9 and 0 to 3 are
  // unread. One more track would move the head onto the tail, which is how an empty queue looks.
  st_->Share(0).queHead = 4;
  st_->Share(0).m_QueTail = 5;  // nine unread
  // A marker in the slot at the head, where a track that was wrongly accepted would be written.
  st_->blocks.c_TrackQueueMMF[0].slot[4].nTriggerIndex = 44;
  for (auto& p : view_->Tracker(0)->m_ptEnd) p.y = p.y > 100 ? 236 : 200;
  view_->TrackingLaneChange(0, 1, 1);
  std::vector<BYTE> frame(kTrackFrameBytes, 90);
  StartTracking(9);
  view_->FeedFrame(frame.data());
  view_->FeedFrame(frame.data());
  EXPECT_TRUE(main_->WaitFor(WM_TRACK_PROCESSING, kTrackDroppedNotice, 9));
  EXPECT_EQ(view_->QueueRefused(0), 1u);
  EXPECT_EQ(+st_->Share(0).queHead, 4u);
  EXPECT_EQ(+st_->blocks.c_TrackQueueMMF[0].slot[4].nTriggerIndex, 44);
  EXPECT_TRUE(tvtest::WaitFor([&] { return st_->SystemLog().find("Track queue of camera 0 full") != std::string::npos; }));
}

TEST_F(TrackViewTest, ARequestedTrackingImageIsWrittenAndAnnounced) {
  Open();
  std::vector<BYTE> frame(kTrackFrameBytes, 77);
  // Gives the view a picture before the request is made; no lane change is needed for this.
  view_->FeedFrame(frame.data());
  settings::StoreShared(st_->set.bTrackImageReq[0], 1);  // as the remote request does
  // The flag going back to 0 is the sign that the request was served, so the file is looked for
  // only after that.
  EXPECT_TRUE(tvtest::WaitFor([&] { return settings::LoadShared(st_->set.bTrackImageReq[0]) == 0; }));
  const std::string path = std::string("d:/Capture_img/TrackingImage.") + st_->set.LOCAL_ADDRESS;
  EXPECT_TRUE(st_->station.Exists(path));
  EXPECT_TRUE(morvik_->WaitFor(0x40F, 104, 0));
}

}  // namespace
