// The capture processes: frames handed over as the grab loops do, with trigger records
// written as the DTU trigger loops leave them.
#include "camera/capture_processes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "camera/camera_station.h"
#include "camera/camera_time.h"
#include "platform/clock.h"
#include "platform/trace.h"
#include "services/trigger_records.h"
#include "services/vehicle_image_queue.h"

using cameratest::CameraStation;
using cameratest::FakeWatchdog;

namespace {

using Bytes = std::vector<BYTE>;

// The fixture station with frames of width x height (the image region the whole frame),
// detection running on both cameras, and capture processes of the test's own over the
// driver. `prepare` changes the settings before the driver is built.
struct CaptureStation {
  explicit CaptureStation(int width = 32, int height = 16, const std::function<void(CLocalInfoSet&)>& prepare = {}) {
    st.UseFrameSize(width, height);
    if (prepare) prepare(st.set);
    d = &st.MakeDriver();
    cap = std::make_unique<CCaptureProcesses>(d);
    st.set.m_nDetectStart[0] = st.set.m_nDetectStart[1] = 1;
    d->nOldTriggerIndex[0] = d->nOldTriggerIndex[1] = 12;  // in step with the trigger loops
  }
  DtuTriggerInfo& Record(int cam, int slot) { return st.blocks.c_CameraDtuMMF[cam].DtuDataInfo[slot]; }
  CameraFrameInfo& Frame(int cam, int slot) { return *FrameRecordOf(st.blocks.c_CameraDtuMMF[cam], slot); }
  BYTE* Cut(int cam, int slot, int which) {
    return FrameRecordImage(which == 1 ? Frame(cam, slot).pImageOne : Frame(cam, slot).pImageTwo);
  }
  VehicleQueueInfo& Queue(int cam) { return st.blocks.c_pVehicleImageQ[cam]; }
  VehicleImageSlot& Slot(int cam, int slot) { return *VehicleQueueSlot(Queue(cam), slot); }
  int StartQ(int cam) {
    int start = 0;
    VehicleQueueIndexes(Queue(cam), &start, nullptr);
    return start;
  }
  // A trigger record as the trigger loops leave it after an entry (and exit) frame, and
  // the index announced to the camera.
  void Entry(int cam, BYTE index, char kind, bool exit = false) {
    DtuTriggerInfo& r = Record(cam, index % 10);
    std::memset(&r, 0, sizeof(r));
    r.byTriggerIndex = index;
    r.byImageKind = kind;
    r.b2ndRecvFlag = 1;
    for (int i = 0; i < 16; ++i) r.by2ndDtuData[i] = static_cast<BYTE>(100 + i);
    std::memcpy(r.szEntryTime, "20250412101112013", 17);
    if (exit) Exit(cam, index);
    d->nImageTriggerIndex[cam] = index;
  }
  void Exit(int cam, BYTE index) {
    DtuTriggerInfo& r = Record(cam, index % 10);
    r.b3rdRecvFlag = 1;
    for (int i = 0; i < 20; ++i) r.by3rdDtuData[i] = static_cast<BYTE>(200 + i);
  }
  Bytes Picture(BYTE value) { return Bytes(static_cast<size_t>(d->nFrameSize), value); }
  // Hands a frame to a member, with the trigger states as the grab loop sets them.
  void Hand(void (CCaptureProcesses::*member)(BYTE, BYTE*), int cam, Bytes frame) {
    st.set.bDtuImageRecv[cam] = st.set.bRadarImageRecv[cam] = 2;
    st.set.bDtuTriggerPending[cam] = 1;
    ((*cap).*member)(static_cast<BYTE>(cam), frame.data());
  }
  void One(int cam, BYTE value) { Hand(&CCaptureProcesses::CaptureImagePocess1, cam, Picture(value)); }
  void OneLoop(int cam, BYTE value) { Hand(&CCaptureProcesses::CaptureImagePocess1_Loop, cam, Picture(value)); }
  void One3M(int cam, BYTE value) { Hand(&CCaptureProcesses::CaptureImagePocess1_3M, cam, Picture(value)); }
  bool Finished(int cam) {
    return st.set.bDtuTriggerPending[cam] == 0 && st.set.bDtuImageRecv[cam] == 3 && st.set.bRadarImageRecv[cam] == 3;
  }

  CameraStation st{"redlight"};
  CPointGreyClass* d = nullptr;
  std::unique_ptr<CCaptureProcesses> cap;
};

TEST(MirrorFrame, TurnsTheFrameAsItsModeSays) {
  struct Case {
    int mode;
    int width, height;
    Bytes in, out;
  } cases[] = {
      {1, 2, 2, {1, 2, 3, 4}, {4, 3, 2, 1}},
      {3, 3, 2, {1, 2, 3, 4, 5, 6}, {5, 3, 1, 6, 4, 2}},
      {2, 3, 2, {1, 2, 3, 4, 5, 6}, {2, 4, 6, 1, 3, 5}},
  };
  for (const Case& c : cases) {
    Bytes out(c.in.size(), 0);
    EXPECT_TRUE(MirrorFrame(c.mode, c.in.data(), out.data(), c.width, c.height));
    EXPECT_EQ(out, c.out) << c.mode;
  }
  for (int mode : {0, 4, -1}) {
    Bytes in = {1, 2, 3, 4}, out(4, 9);
    EXPECT_FALSE(MirrorFrame(mode, in.data(), out.data(), 2, 2));
    EXPECT_EQ(out, Bytes(4, 9)) << mode;  // nothing written
  }
}

TEST(CaptureProcess, TheMirrorModeTurnsTheQueuedFrame) {
  CaptureStation c(3, 2, [](CLocalInfoSet& s) { s.m_pLocalMemorySet->CAM_MIRROR_MODE = 3; });
  c.st.set.m_bContImage[0] = 1;
  Bytes frame = c.Picture(0);
  for (int i = 0; i < 6; ++i) frame[i] = static_cast<BYTE>(i + 1);
  c.Hand(&CCaptureProcesses::CaptureImagePocess1, 0, frame);
  DWORD bytes = 0;
  const BYTE* full = VehicleQueueFullImage(c.Queue(0), &bytes);
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(Bytes(full, full + 6), (Bytes{5, 3, 1, 6, 4, 2}));
}

TEST(CaptureProcess, UnTriggeredFramesAreQueuedAtOnceWithTheLetterOfTheRequest) {
  CaptureStation c;
  c.st.set.m_bContImage[0] = 1;
  struct Case {
    int request;
    char letter;
  } cases[] = {{1, 'R'}, {2, 'R'}, {0, 'b'}, {3, 'T'}};
  int position = 0;
  for (const Case& k : cases) {
    c.st.set.m_nReqImageKind[0] = k.request;
    c.One(0, static_cast<BYTE>(40 + position));
    ASSERT_EQ(c.StartQ(0), position + 1);
    const VehicleImageSlot& s = c.Slot(0, position);  // the slot of the write position
    EXPECT_EQ(+c.Queue(0).qIndex[position], position);
    EXPECT_EQ(s.byImageKind, k.letter);
    EXPECT_EQ(s.byTriggerIndex, 0);
    EXPECT_EQ(+s.cameraNo, 0);
    EXPECT_EQ(+s.nImageSize, static_cast<DWORD>(c.d->nCropSize[0]));
    EXPECT_GT(+s.tmImage.time, 0);
    DWORD bytes = 0;
    const BYTE* full = VehicleQueueFullImage(c.Queue(0), &bytes);
    EXPECT_EQ(full[bytes - 1], 40 + position);
    EXPECT_TRUE(c.Finished(0));
    ++position;
  }
}

TEST(CaptureProcess, ABackgroundImageAtNightSwitchesTheStrobeOnAgain) {
  platform::TraceCapture trace;
  CameraStation st("redlight", {"192.168.100.101", "192.168.100.102"});
  st.UseFrameSize(32, 16);
  auto camera = st.AddCamera("192.168.100.101");
  CPointGreyClass& d = st.MakeDriver();
  ASSERT_EQ(d.ConnectCamerasAndStartGrab(), 1);
  CCaptureProcesses cap(&d);
  st.set.m_bBackImage[0] = 1;
  st.set.m_nReqImageKind[0] = 0;  // as the background-image timer leaves it
  st.set.nNightMode[0] = 1;
  const uint64_t writes = camera->stats().strobe_writes;
  Bytes frame(static_cast<size_t>(d.nFrameSize), 9);
  cap.CaptureImagePocess1(0, frame.data());
  EXPECT_EQ(st.set.m_bBackImage[0], 0);
  EXPECT_EQ(camera->stats().strobe_writes, writes + 1);
  EXPECT_TRUE(trace.Contains("CameraStrobeControl [0]/[0], nOnOff[1]"));
  EXPECT_EQ(VehicleQueueSlot(st.blocks.c_pVehicleImageQ[0], 0)->byImageKind, 'b');
}

TEST(CaptureProcess, AOneImageVehicleIsQueuedAtItsFirstCutOrAtItsExitInTheLoopForm) {
  CaptureStation c;
  c.Entry(0, 13, 'F');
  c.One(0, 77);
  ASSERT_EQ(c.StartQ(0), 1);
  const VehicleImageSlot& s = c.Slot(0, 3);
  EXPECT_EQ(s.byImageKind, 'F');
  EXPECT_EQ(s.byTriggerIndex, 13);
  EXPECT_EQ(s.pImageOne[0], 77);
  EXPECT_EQ(s.pImageTwo[0], 0);  // one image only
  EXPECT_EQ(s.bySecondDtuData[0], 100);  // the entry data
  EXPECT_EQ(s.byFirstDtuData[0], 0);
  EXPECT_EQ(std::string(s.szDtuTime, 17), "20250412101112013");
  EXPECT_EQ(+c.Record(0, 3).b2ndRecvFlag, 0u);  // the slot is free again
  EXPECT_EQ(c.d->nOldTriggerIndex[0], 13);
  EXPECT_EQ(c.st.set.bDtuProcess[0][13], 1);
  EXPECT_TRUE(c.Finished(0));

  // The loop form keeps the cut and waits for the exit frame (whose trigger loop then
  // queues the vehicle).
  c.Entry(0, 15, 'F');
  c.OneLoop(0, 88);
  EXPECT_EQ(c.StartQ(0), 1);
  EXPECT_EQ(+c.Frame(0, 5).bImageRecvFlag, 1u);
  EXPECT_EQ(c.Frame(0, 5).byTriggerIndex, 15);
  EXPECT_EQ(c.Cut(0, 5, 1)[0], 88);
  EXPECT_EQ(+c.Record(0, 5).b2ndRecvFlag, 1u);
  EXPECT_EQ(c.st.set.bDtuImageRecv[0], 2);  // a wait leaves the states as the grab loop set them
  EXPECT_EQ(c.st.set.bDtuTriggerPending[0], 1);
}

TEST(CaptureProcess, ATwoImageVehicleWhoseExitCameFirst) {
  // The model gives the vehicle up: its first cut is missing.
  {
    platform::TraceCapture trace;
    CaptureStation c;
    c.Entry(0, 14, 'V', true);
    c.One(0, 5);
    EXPECT_EQ(c.StartQ(0), 0);
    EXPECT_TRUE(trace.Contains("[MainCam] >> Last One DTU Data recv data"));
    EXPECT_EQ(+c.Record(0, 4).b2ndRecvFlag, 0u);
    EXPECT_TRUE(c.Finished(0));
  }
  // The loop form takes the first cut at this frame and the second at the next.
  {
    CaptureStation c;
    c.Entry(0, 14, 'V', true);
    c.OneLoop(0, 5);
    EXPECT_EQ(c.StartQ(0), 0);
    c.OneLoop(0, 6);
    ASSERT_EQ(c.StartQ(0), 1);
    const VehicleImageSlot& s = c.Slot(0, 4);
    EXPECT_EQ(s.byImageKind, 'V');
    EXPECT_EQ(s.pImageOne[0], 5);
    EXPECT_EQ(s.pImageTwo[0], 6);
    EXPECT_EQ(s.byFirstDtuData[0], 100);
    EXPECT_EQ(s.bySecondDtuData[0], 200);
  }
}

TEST(CaptureProcess, AOneImageVehicleWhoseExitCameFirstIsQueuedWithItsImage) {
  // Entry and exit stored: the frame is taken as the second cut, and it is the one image
  // of the vehicle, not an empty first cut.
  for (auto member : {&CCaptureProcesses::CaptureImagePocess1, &CCaptureProcesses::CaptureImagePocess1_3M}) {
    CaptureStation c;
    c.st.set.OPERATION_MODE = 1;
    c.Entry(0, 13, 'C', true);
    c.Hand(member, 0, c.Picture(66));
    ASSERT_EQ(c.StartQ(0), 1);
    EXPECT_EQ(c.Slot(0, 3).byImageKind, 'C');
    EXPECT_EQ(c.Slot(0, 3).pImageOne[0], 66);
    EXPECT_EQ(c.Slot(0, 3).pImageOne[c.d->nCropSize[0] - 1], 66);
  }
}

TEST(CaptureProcess, ALoopOneImageVehicleCompletedByItsFrameCarriesItsExitData) {
  // Entry and exit stored before the frame: the loop form queues the vehicle with the exit
  // frame's data (speeds, occupancies), as its trigger loop would.
  CaptureStation c;
  c.Entry(0, 17, 'C', true);
  c.OneLoop(0, 44);
  ASSERT_EQ(c.StartQ(0), 1);
  const VehicleImageSlot& s = c.Slot(0, 7);
  EXPECT_EQ(s.byImageKind, 'C');
  EXPECT_EQ(s.pImageOne[0], 44);
  EXPECT_EQ(s.bySecondDtuData[0], 200);
  EXPECT_EQ(s.bySecondDtuData[19], 219);
  EXPECT_EQ(s.byFirstDtuData[0], 100);
}

TEST(CaptureProcess, AFrameOfAnotherTriggerIsLoggedAndItsSlotCleared) {
  CaptureStation c;
  c.Entry(0, 13, 'F');
  c.d->nImageTriggerIndex[0] = 23;
  c.One(0, 1);
  EXPECT_NE(c.st.SystemLog().find("[MainCam] >> One DTU Data trigger index 확인 [0][3] 13/23-Flag[1][0] \n"),
            std::string::npos);
  EXPECT_EQ(+c.Record(0, 3).b2ndRecvFlag, 0u);
  EXPECT_EQ(+c.Frame(0, 3).bImageRecvFlag, 0u);
  EXPECT_EQ(c.StartQ(0), 0);
  EXPECT_TRUE(c.Finished(0));
}

TEST(CaptureProcess, AFrameBeforeItsTriggerIsTakenForTheNextIndex) {
  CaptureStation c;
  c.d->nOldTriggerIndex[0] = 99;
  c.d->nImageTriggerIndex[0] = 99;
  c.Record(0, 1).b2ndRecvFlag = 1;  // whatever slot 1 held is cleared for index 1
  c.Record(0, 1).byTriggerIndex = 91;
  c.One(0, 1);
  EXPECT_EQ(+c.Record(0, 1).b2ndRecvFlag, 0u);
  EXPECT_NE(c.st.SystemLog().find("[MainCam] >> One DTU Data trigger index 확인 [0][1] 0/1-Flag[0][0] \n"),
            std::string::npos);
  // The 3-megapixel form keeps the frame under its own index.
  CaptureStation m;
  m.st.set.OPERATION_MODE = 1;
  m.Entry(0, 12, 'F');
  m.One3M(0, 4);
  EXPECT_EQ(m.Slot(0, 2).byTriggerIndex, 12);
  EXPECT_EQ(m.StartQ(0), 1);
}

TEST(CaptureProcess, FramesThatWouldBreakTheBuffersAreRefused) {
  platform::TraceCapture trace;
  // A region 101 pixels wide: the cut rows are 104 bytes, and bytes 101 to 103 stay 0.
  CaptureStation c(128, 8, [](CLocalInfoSet& s) {
    s.RECT_IMAGE_LEFT[0] = 0;
    s.RECT_IMAGE_RIGHT[0] = 101;
  });
  EXPECT_EQ(c.d->nCropWidth[0], 104);
  c.Entry(0, 13, 'F');
  c.One(0, 200);
  ASSERT_EQ(c.StartQ(0), 1);
  const BYTE* cut = c.Slot(0, 3).pImageOne;
  EXPECT_EQ(cut[100], 200);
  EXPECT_EQ(cut[101], 0);
  EXPECT_EQ(cut[103], 0);
  EXPECT_EQ(cut[104], 200);

  // A region changed to reach outside the frame: refused, logged once.
  c.st.set.RECT_IMAGE_RIGHT[0] = 129;
  for (BYTE index : {15, 17}) {
    c.Entry(0, index, 'F');
    c.One(0, 1);
    EXPECT_TRUE(c.Finished(0));
    EXPECT_EQ(+c.Record(0, index % 10).b2ndRecvFlag, 0u);
  }
  EXPECT_EQ(c.StartQ(0), 1);
  const std::string log = c.st.SystemLog();
  const std::string line = "image region [0,0]-[129,8] outside the frame 128x8";
  ASSERT_NE(log.find(line), std::string::npos);
  EXPECT_EQ(log.find(line), log.rfind(line));

  // A frame size larger than the driver's buffers: refused.
  c.st.set.RECT_IMAGE_RIGHT[0] = 101;
  c.st.set.m_pLocalMemorySet->IMAGE_WIDTH = 256;
  c.Entry(0, 19, 'F');
  c.One(0, 1);
  EXPECT_EQ(c.StartQ(0), 1);
  EXPECT_NE(c.st.SystemLog().find("frame 256x8 larger than the frame buffer"), std::string::npos);
}

TEST(CaptureProcess, ColourCutsOfGreyFramesAreTakenAsGrey) {
  CaptureStation c(32, 16, [](CLocalInfoSet& s) { s.m_pLocalMemorySet->CAM_KIND = 1; });
  c.Entry(1, 13, 'F');
  c.Hand(&CCaptureProcesses::CaptureImagePocess2, 1, c.Picture(66));
  ASSERT_EQ(c.StartQ(1), 1);
  EXPECT_EQ(c.Slot(1, 3).pImageOne[0], 66);
  EXPECT_EQ(c.Slot(1, 3).pImageOne[c.d->nCropSize[1] - 1], 66);
  EXPECT_NE(c.st.SystemLog().find("[MainCam2] >> CAM_KIND 1 with grey frames: the cuts are taken as grey"),
            std::string::npos);
}

TEST(CaptureProcess, AnInsertRunningOnTheQueueMakesTheFrameWait) {
  CaptureStation c;
  c.Entry(0, 13, 'F');
  c.st.set.bCamDtuSave[0] = 1;
  c.One(0, 1);
  EXPECT_EQ(c.StartQ(0), 0);
  EXPECT_EQ(c.st.set.bDtuTriggerPending[0], 1);  // no finish step
  EXPECT_EQ(c.st.set.bDtuProcess[0][13], 1);
}

TEST(CaptureProcess, AFullQueueRefusesTheVehicleAndFreesTheTrigger) {
  ResetQueueRefusedCounts();
  CaptureStation c;
  c.st.set.m_bContImage[0] = 1;
  c.st.set.m_nReqImageKind[0] = 0;
  for (int i = 0; i < 9; ++i) c.One(0, 1);
  c.st.set.m_bContImage[0] = 0;
  c.Entry(0, 13, 'F');
  c.One(0, 2);
  EXPECT_EQ(c.StartQ(0), 9);
  EXPECT_EQ(QueueRefusedCount(QueueKind::kVehicleImage, 0), 1u);
  EXPECT_EQ(c.Slot(0, 3).byImageKind, 'b');  // the waiting frame in slot 3 is untouched
  EXPECT_EQ(+c.Record(0, 3).b2ndRecvFlag, 0u);
  EXPECT_TRUE(c.Finished(0));
}

// The 3-megapixel time check between the DTU's event and the camera's frame.
TEST(CaptureProcess, TheThreeMegapixelTimeCheckLogsLateFramesAndRequestsRestartsSparingly) {
  struct Case {
    int32_t td_s;
    uint16_t td_ms;
    int32_t tc_s;
    uint16_t tc_ms;
    int gap;
    const char* tail;  // nullptr: traced only
  } cases[] = {
      {100, 900, 101, 100, 200, "!!!!! "}, {101, 100, 100, 950, 150, "!!!!! "}, {100, 0, 100, 50, 50, nullptr},
      {100, 0, 100, 51, 51, "!!!!! "},     {100, 0, 100, 900, 900, "!!!!! "},  {100, 0, 100, 901, 901, "check "},
      {100, 0, 102, 999, 2000, "check "},
  };
  FakeWatchdog watchdog;
  CaptureStation c;
  platform::FakeClock clock(platform::MakeSystemTime(2025, 4, 12, 10, 0, 0));
  platform::SetCurrentClock(&clock);
  BYTE index = 20;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.gap);
    ++index;
    c.Entry(0, index, 'F');
    SetEventTime(c.st.set, 0, kEventTimeDtu, TIMEB32{k.td_s, k.td_ms, 0, 0, 0});
    SetEventTime(c.st.set, 0, kEventTimeCamera, TIMEB32{k.tc_s, k.tc_ms, 0, 0, 0});
    c.One3M(0, 1);
    char text[200];
    std::snprintf(text, sizeof(text), "[MainCam_3M] >> nCamNo[0] byTriggerIndex[%d] EventTimeSec_D[%d].[%d]-"
                  "EventTimeSec_C[%d].[%d]_", index, k.td_s, k.td_ms, k.tc_s, k.tc_ms);
    const std::string log = c.st.SystemLog();
    const size_t at = log.find(text);
    if (k.tail == nullptr) {
      EXPECT_EQ(at, std::string::npos);
    } else {
      ASSERT_NE(at, std::string::npos);
      EXPECT_EQ(log.substr(log.find('/', at + std::strlen(text)), std::to_string(k.gap).size() + 4 + std::strlen(k.tail)),
                "/[" + std::to_string(k.gap) + "] " + k.tail);
    }
    EXPECT_EQ(c.Slot(0, index % 10).byTriggerIndex, index);  // the frame is still queued
    VehicleQueueEntry e;
    ASSERT_TRUE(VehicleQueueTake(c.Queue(0), &e));
    VehicleQueueFreeSlot(c.Queue(0), e);
  }
  // Two gaps beyond the tolerance within a minute: one restart request.
  EXPECT_EQ(c.cap->RestartRequests(), 1);
  EXPECT_EQ(c.cap->RestartRequestsHeld(), 1);
  EXPECT_TRUE(watchdog.WaitFor(kWatchdogMessage, kWatchdogRestartCommand, kWatchdogRestartCamera));
  // A minute later the next one goes out; in test operation none does.
  clock.Advance(kTimeGapRestartIntervalMs);
  c.Entry(0, 40, 'F');
  SetEventTime(c.st.set, 0, kEventTimeDtu, TIMEB32{100, 0, 0, 0, 0});
  SetEventTime(c.st.set, 0, kEventTimeCamera, TIMEB32{110, 0, 0, 0, 0});
  c.One3M(0, 1);
  EXPECT_EQ(c.cap->RestartRequests(), 2);
  clock.Advance(kTimeGapRestartIntervalMs);
  c.st.set.OPERATION_MODE = 1;
  c.Entry(0, 41, 'F');
  c.One3M(0, 1);
  EXPECT_EQ(c.cap->RestartRequests(), 2);
  EXPECT_EQ(c.st.set.nRecvImageCheck[0], 0);
  platform::SetCurrentClock(nullptr);
}

TEST(CaptureProcess, AClockBefore2000IsTakenAgainAndLoggedWhenStillWrong) {
  CaptureStation c;
  platform::FakeClock clock(platform::MakeSystemTime(1999, 12, 31, 23, 0, 0));
  platform::SetCurrentClock(&clock);
  c.Entry(0, 13, 'F');
  std::thread capture([&] { c.One(0, 1); });
  ASSERT_TRUE(clock.WaitForSleepers(1, 5000));  // the 1 ms before the second look
  clock.Advance(1);
  capture.join();
  platform::SetCurrentClock(nullptr);
  EXPECT_NE(c.st.SystemLog().find("[MainCam] >> ERROR nCamNo[0] index[13] frame time Year[1999] before 2000"),
            std::string::npos);
  EXPECT_EQ(c.StartQ(0), 1);
}

}  // namespace
