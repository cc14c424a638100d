// The camera driver against simulated cameras: connection and address matching, the
// grab loops' hand-over to the capture processes, the 3-megapixel gate, errors with
// their log lines and watchdog requests, and stopping.
#include "camera/point_grey_class.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "camera/camera_station.h"
#include "camera/camera_time.h"
#include "platform/clock.h"
#include "platform/trace.h"
#include "platform/window.h"
#include "sdk/sim_camera.h"
#include "services/trigger_records.h"
#include "settings/shared_word.h"
#include "support/held_clock.h"

using cameratest::CameraStation;
using cameratest::FakeWatchdog;

namespace {

uint64_t CounterOf(const std::vector<BYTE>& pixels) {
  uint64_t v = 0;
  for (int k = 7; k >= 0; --k) v = (v << 8) | pixels[k];
  return v;
}

// A trace line that begins with `head` and ends with exactly `tail`.
bool LineEndsWith(const platform::TraceCapture& trace, const std::string& head, const std::string& tail) {
  for (const std::string& line : trace.Lines()) {
    if (line.rfind(head, 0) == 0 && line.size() >= tail.size() &&
        line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
      return true;
  }
  return false;
}

// Smaller frames and image regions than the fixture's keep the tests quick.
void UseFrameSize(CameraStation& st, int width, int height) {
  st.UseFrameSize(width, height);
}

TEST(CameraDriver, ConnectsMatchesAndDeliversOneGreyFramePerSoftwareTrigger) {
  platform::TraceCapture trace;
  CameraStation st("redlight", {"192.168.100.101", "192.168.001.010"});
  auto first = st.AddCamera("192.168.100.101");
  auto second = st.AddCamera("192.168.1.10");
  CPointGreyClass& d = st.MakeDriver();
  EXPECT_EQ(d.nFrameSize, 1600 * 1200);

  ASSERT_EQ(d.ConnectCamerasAndStartGrab(), 1);
  // Both cameras are found, connected and matched; the padded key 192.168.001.010 is
  // the camera's address 192.168.1.10.
  EXPECT_EQ(d.nListNo[0], 0);
  EXPECT_EQ(d.camNo[0], 0);
  EXPECT_EQ(d.bCamMatched[0], 1);
  EXPECT_EQ(d.bCamMatched[1], 1);
  EXPECT_EQ(d.nListNo[1], 1);
  EXPECT_EQ(st.set.bCameraConnected[0], 1);
  EXPECT_EQ(st.set.bCameraConnected[1], 1);
  EXPECT_TRUE(trace.Contains("nCamIndex[0] nListNo[0] 192.168.100.101"));
  EXPECT_TRUE(trace.Contains("fileAddress[192.168.001.010] [i = 1] "));
  EXPECT_TRUE(trace.Contains("nCamIndex[1] nListNo[1] 192.168.001.010"));

  d.CameraSWTrigger(0);
  EXPECT_TRUE(trace.Contains("CameraSWTrigger [0]/[0]"));
  d.CameraSWTrigger(1);
  ASSERT_TRUE(st.capture->WaitForCount(2));

  auto frames = st.capture->Frames();
  ASSERT_EQ(frames.size(), 2u);
  std::sort(frames.begin(), frames.end(), [](auto& a, auto& b) { return a.thread < b.thread; });
  // Loop-detector station: each loop hands its frame to the loop form of process one
  // with its own camera index, so that camera two's vehicles too wait for their exit
  // frame and its speeds.
  EXPECT_EQ(frames[0].method, "CaptureImagePocess1_Loop");
  EXPECT_EQ(frames[0].camera, 0);
  EXPECT_EQ(frames[0].thread, "CamGrab1");
  EXPECT_EQ(frames[1].method, "CaptureImagePocess1_Loop");
  EXPECT_EQ(frames[1].camera, 1);
  EXPECT_EQ(frames[1].thread, "CamGrab2");
  for (int p = 0; p < 2; ++p) {
    EXPECT_EQ(d.image[p].GetCols(), 1600u);
    EXPECT_EQ(d.image[p].GetRows(), 1200u);
    EXPECT_EQ(d.image[p].GetPixelFormat(), camsdk::PixelFormat::kMono8);
    const auto& px = frames[p].pixels;
    EXPECT_EQ(CounterOf(px), 1u);
    EXPECT_EQ(px[1199 * 1600 + 1599], camsdk::TestPatternScene::RampValue(1599, 1199));
  }
  EXPECT_EQ(st.set.bDtuImageRecv[0], 2);  // the frame of camera index 0 was handed on
  EXPECT_EQ(st.set.bDtuImageRecv[1], 2);

  // Loop two, like loop one, drops the frames its camera index does not wait for.
  st.set.bDtuImageRecv[1] = st.set.bRadarImageRecv[1] = 3;
  d.CameraSWTrigger(1);
  ASSERT_TRUE(tvtest::WaitFor([&] { return second->stats().frames_delivered == 2; }));
  ASSERT_TRUE(second->WaitForWaitingRetrieval(5000));
  EXPECT_EQ(st.capture->Count(), 2u);
  st.driver.reset();
  EXPECT_EQ(st.capture->Count(), 2u);
  EXPECT_EQ(first->stats().frames_delivered, 1u);
  EXPECT_EQ(second->stats().frames_delivered, 2u);
}

TEST(CameraDriver, AddressKeysAreReadAsDottedTextPaddedOrPlain) {
  struct Case {
    const char* key;
    uint8_t octets[4];
  };
  const Case cases[] = {
      {"192.168.100.101", {192, 168, 100, 101}},
      {"192.168.001.010", {192, 168, 1, 10}},  // padded, as older files hold it
      {"192.168.0.120", {192, 168, 0, 120}},   // plain, as the network camera window saves it
      {"10.1.1.1", {10, 1, 1, 1}},
      {" 192.168.0.7 ", {192, 168, 0, 7}},
      {"192.168.0.256", {0, 0, 0, 0}},  // no address: nothing is guessed
      {"192.168.0", {0, 0, 0, 0}},
      {"", {0, 0, 0, 0}},
  };
  CameraStation st("redlight", {"x", "x"});
  UseFrameSize(st, 32, 16);
  CPointGreyClass& d = st.MakeDriver();
  for (const Case& c : cases) {
    std::snprintf(st.set.m_pCcuConfigSet->CAMERA_IP[0], 32, "%s", c.key);
    std::snprintf(st.set.m_pCcuConfigSet->CAMERA_IP[3], 32, "%s", "192.168.100.104");
    d.ParseCameraAddresses();
    for (int k = 0; k < 4; ++k) EXPECT_EQ(d.ipAddress[0].octets[k], c.octets[k]) << c.key << " " << k;
    // Entries from ENF_CAMERA_CNT (2) on stay 0.0.0.0.
    EXPECT_EQ(d.ipAddress[3].ToString(), "0.0.0.0");
  }
}

TEST(CameraDriver, PaddedAndPlainKeysBothFindTheirCamera) {
  for (const char* key : {"192.168.000.120", "192.168.0.120"}) {
    SCOPED_TRACE(key);
    CameraStation st("redlight", {key, "192.168.0.121"});
    UseFrameSize(st, 32, 16);
    st.AddCamera("192.168.0.120");
    CPointGreyClass& d = st.MakeDriver();
    ASSERT_EQ(d.ConnectCamerasAndStartGrab(), 1);
    EXPECT_EQ(d.bCamMatched[0], 1);
    EXPECT_EQ(d.nListNo[0], 0);
    EXPECT_EQ(st.set.bCameraConnected[0], 1);
  }
}

TEST(CameraDriver, CamerasThatCannotBeReachedStayUnconnectedWithoutAThread) {
  // The second configured camera is never on the bus; the first refuses the connection
  // or its information.
  struct Case {
    camsdk::SimFault fault;
    bool connect_trace;
  };
  for (const Case& c : {Case{camsdk::SimFault::kConnectRefused, true}, Case{camsdk::SimFault::kInfoRefused, false}}) {
    SCOPED_TRACE(c.connect_trace ? "connect refused" : "information refused");
    platform::TraceCapture trace;
    CameraStation st("redlight", {"192.168.100.101", "192.168.100.102"});
    UseFrameSize(st, 32, 16);
    st.AddCamera("192.168.100.101")->InjectFault(c.fault);
    CPointGreyClass& d = st.MakeDriver();
    ASSERT_EQ(d.ConnectCamerasAndStartGrab(), 1);
    EXPECT_TRUE(trace.Contains("GetNumOfCameras Cameras [1]!!!"));
    EXPECT_EQ(trace.Contains("PGRERROR_OK [0]"), c.connect_trace);
    EXPECT_FALSE(trace.Contains("PGRERROR_OK [1]"));  // not found: no connection tried
    for (int p = 0; p < 2; ++p) {
      EXPECT_EQ(st.set.bCameraConnected[p], 0) << p;
      EXPECT_NE(d.ppCameras[p], nullptr) << p;  // the camera object stays
      EXPECT_EQ(d.pGrabThread[p], nullptr) << p;
    }
  }
}

TEST(CameraDriver, AFailedBusEnumerationConnectsNothing) {
  platform::TraceCapture trace;
  CameraStation st;
  UseFrameSize(st, 32, 16);
  st.AddCamera("192.168.100.101");
  st.bus->SetBusFailure(true);
  CPointGreyClass& d = st.MakeDriver();
  EXPECT_EQ(d.ConnectCamerasAndStartGrab(), 1);
  EXPECT_TRUE(trace.Contains("GetNumOfCameras No Cameras !!!"));
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(st.set.bCameraConnected[p], 0);
    EXPECT_EQ(d.pGrabThread[p], nullptr);
  }
}

// Retrieval errors of loops one and two, in normal and in test operation.
class RetrievalErrorTest : public ::testing::TestWithParam<int> {};

TEST_P(RetrievalErrorTest, NormalOperationLogsAndAsksTheWatchdogTestOperationOnlyTraces) {
  const int operation_mode = GetParam();
  platform::TraceCapture trace;
  FakeWatchdog watchdog;
  CameraStation st;
  UseFrameSize(st, 32, 16);
  auto first = st.AddCamera("192.168.100.101");
  auto second = st.AddCamera("192.168.100.102");
  st.set.OPERATION_MODE = operation_mode;
  CPointGreyClass& d = st.MakeDriver();
  ASSERT_EQ(d.ConnectCamerasAndStartGrab(), 1);

  first->InjectFault(camsdk::SimFault::kRetrieveError);
  ASSERT_TRUE(trace.WaitFor("1-5 error != PGRERROR_IMAGE_CONSISTENCY_ERROR"));
  second->InjectFault(camsdk::SimFault::kImageConsistency);
  ASSERT_TRUE(trace.WaitFor("1-5 error == PGRERROR_IMAGE_CONSISTENCY_ERROR"));
  second->InjectFault(camsdk::SimFault::kRetrieveError);
  ASSERT_TRUE(trace.WaitFor("DoGrabLoopTwo: Grab loop had an error: Simulated retrieval error"));

  // The loops go on: the next frames arrive, after each loop's error handling.
  d.CameraSWTrigger(0);
  d.CameraSWTrigger(1);
  ASSERT_TRUE(st.capture->WaitForCount(2));

  const std::string log = st.SystemLog();
  const auto messages = watchdog.Messages();
  if (operation_mode == 0) {
    // One line and one restart request a camera: loop two's second error within the
    // minute is counted, not reported.
    EXPECT_NE(log.find(" : ** Camera Connect Check [0] ** \n"), std::string::npos) << log;
    EXPECT_NE(log.find(" : ** Camera Connect Check [1] ** \n"), std::string::npos) << log;
    ASSERT_EQ(messages.size(), 2u);
    for (const auto& m : messages) {
      EXPECT_EQ(m.msg, 0x413u);
      EXPECT_EQ(m.wparam, 165u);
      EXPECT_EQ(m.lparam, 1);
    }
  } else {
    EXPECT_EQ(log.find("Camera Connect Check"), std::string::npos) << log;
    EXPECT_TRUE(messages.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(OperationModes, RetrievalErrorTest, ::testing::Values(0, 1));

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

size_t TraceCount(const platform::TraceCapture& trace, const std::string& part) {
  size_t n = 0;
  for (const std::string& line : trace.Lines()) n += line.find(part) != std::string::npos ? 1 : 0;
  return n;
}

// A camera that drops off in normal operation: the loop asks it again once a second, and
// the log line and the restart request come once a minute.
TEST(CameraDriver, ACameraThatDropsOffIsAskedOnceASecondAndReportedOnceAMinute) {
  HeldClock held;
  platform::TraceCapture trace;
  FakeWatchdog watchdog;
  CameraStation st;
  UseFrameSize(st, 32, 16);
  auto first = st.AddCamera("192.168.100.101");
  st.set.OPERATION_MODE = 0;
  CPointGreyClass& d = st.MakeDriver();
  held.Install();  // after the construction's own sleep, before the grab threads
  ASSERT_EQ(d.ConnectCamerasAndStartGrab(), 1);
  ASSERT_TRUE(first->WaitForWaitingRetrieval(5000));
  const char* error_trace = "1-5 error != PGRERROR_IMAGE_CONSISTENCY_ERROR";

  first->InjectFault(camsdk::SimFault::kDisconnect);
  ASSERT_TRUE(trace.WaitFor(error_trace));
  ASSERT_TRUE(held.clock.AdvanceStepwise(59000, 100, 1));
  // One retrieval at the drop and one a second after it.
  const size_t errors = TraceCount(trace, error_trace);
  EXPECT_GE(errors, 55u);
  EXPECT_LE(errors, 61u);
  EXPECT_EQ(Occurrences(st.SystemLog(), "Camera Connect Check [0]"), 1u);
  EXPECT_EQ(watchdog.Messages().size(), 1u);

  // The minute is over: the next error reports again, with the errors it stands for.
  ASSERT_TRUE(held.clock.AdvanceStepwise(2000, 100, 1));
  ASSERT_TRUE(tvtest::WaitFor([&] { return watchdog.Messages().size() == 2; }));
  const std::string log = st.SystemLog();
  EXPECT_EQ(Occurrences(log, "Camera Connect Check [0]"), 2u);
  EXPECT_NE(log.find("** Camera Connect Check [0] ** "), std::string::npos);
  EXPECT_NE(log.find(" errors"), std::string::npos) << log;
  EXPECT_EQ(log.find("Camera Frames Again"), std::string::npos) << log;

  // The camera is back: its next frame is handed on, and one line says the camera sends
  // frames again, with the failures it ends.
  first->Reconnect();
  d.CameraSWTrigger(0);
  ASSERT_TRUE(tvtest::WaitFor([&] {
    held.clock.AdvanceStepwise(100, 100, 0);
    return st.capture->Count() >= 1;
  }));
  ASSERT_TRUE(tvtest::WaitFor([&] { return Occurrences(st.SystemLog(), "Camera Frames Again [0]") == 1; }));
  EXPECT_NE(st.SystemLog().find("** Camera Frames Again [0] ** after "), std::string::npos);

  // Stopping ends the wait between retrievals.
  d.StopAllCameras();
  EXPECT_EQ(d.pGrabThread[0], nullptr);
}

// Frames larger or smaller than IMAGE_WIDTH x IMAGE_HEIGHT are dropped, with one log line
// while they keep that size; a camera of the right size goes on.
TEST(CameraDriver, FramesOfAnotherSizeAreDroppedWithOneLine) {
  platform::TraceCapture trace;
  CameraStation st;
  UseFrameSize(st, 32, 16);
  camsdk::SimCameraConfig wide;
  ASSERT_TRUE(wide.address.Parse("192.168.100.101"));
  wide.width = 40;
  wide.height = 16;
  auto first = st.bus->AddCamera(wide);
  st.AddCamera("192.168.100.102");
  CPointGreyClass& d = st.MakeDriver();
  ASSERT_EQ(d.ConnectCamerasAndStartGrab(), 1);
  for (int i = 0; i < 3; ++i) {
    d.CameraSWTrigger(0);
    ASSERT_TRUE(trace.WaitFor("DoGrabLoopOne 0 - camNo[0] nRecvImageCnt[" + std::to_string(i + 1) + "]"));
  }
  d.CameraSWTrigger(1);
  ASSERT_TRUE(st.capture->WaitForCount(1));
  ASSERT_TRUE(first->WaitForWaitingRetrieval(5000));  // the third frame was handled
  EXPECT_EQ(st.capture->Frames()[0].camera, 1);
  EXPECT_EQ(st.capture->Count(), 1u);
  EXPECT_EQ(Occurrences(st.SystemLog(), "<CAM1> frame size 40x16 is not IMAGE_WIDTH x IMAGE_HEIGHT 32x16: frames dropped"),
            1u);
  EXPECT_EQ(st.SystemLog().find("<CAM2> frame size"), std::string::npos);
}

TEST(CameraDriver, StoppingJoinsEveryGrabThreadWithoutExitStepsAndReleasesTheCameras) {
  platform::TraceCapture trace;
  FakeWatchdog watchdog;
  CameraStation st;
  UseFrameSize(st, 32, 16);
  auto first = st.AddCamera("192.168.100.101");
  auto second = st.AddCamera("192.168.100.102");
  st.set.m_pLocalMemorySet->CAMERA_SN = 1;  // loop one will wait at its 3-megapixel gate
  CPointGreyClass& d = st.MakeDriver();
  ASSERT_EQ(d.ConnectCamerasAndStartGrab(), 1);
  d.CameraResetEvent(0);
  d.CameraSWTrigger(0);
  ASSERT_TRUE(trace.WaitFor("hCamMutex1 wait"));
  ASSERT_TRUE(second->WaitForWaitingRetrieval(5000));  // loop two waits for a frame

  d.StopAllCameras();
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(d.pGrabThread[p], nullptr) << p;  // joined
    EXPECT_EQ(d.bGrabRunning[p], 0) << p;
  }
  EXPECT_EQ(d.ppCameras[0], nullptr);
  EXPECT_EQ(d.ppCameras[1], nullptr);
  EXPECT_FALSE(first->IsConnected());
  EXPECT_FALSE(second->capturing());
  const std::string log = st.SystemLog();
  EXPECT_NE(log.find("CameraStop/Disconnect [0]"), std::string::npos);
  EXPECT_NE(log.find("CameraStop/Disconnect [1]"), std::string::npos);
  EXPECT_EQ(log.find("Thread Exit"), std::string::npos);
  EXPECT_TRUE(watchdog.Messages().empty());
  EXPECT_EQ(st.capture->Count(), 0u);
  EXPECT_EQ(d.CameraAlive(0), 0);  // no camera any more
  d.CameraSWTrigger(0);
  EXPECT_TRUE(trace.Contains("CameraSWTrigger [0]/[0] 카메라 연결안됨!!!"));
}

TEST(CameraDriver, GrabLoopOneStoppedOnItsOwnLogsItsExitAndAsksForARestart) {
  platform::TraceCapture trace;
  FakeWatchdog watchdog;
  CameraStation st;
  UseFrameSize(st, 32, 16);
  auto first = st.AddCamera("192.168.100.101");
  st.AddCamera("192.168.100.102");
  CPointGreyClass& d = st.MakeDriver();
  ASSERT_EQ(d.ConnectCamerasAndStartGrab(), 1);
  ASSERT_TRUE(first->WaitForWaitingRetrieval(5000));  // the loop waits for a frame
  d.StopGrabLoop(0);
  d.CameraSWTrigger(0);  // the loop ends after this frame
  ASSERT_TRUE(trace.WaitFor("<CAM1> Point Grey Thread Exit!!!"));
  EXPECT_TRUE(trace.Contains("DoGrabLoopOne 0 - camNo[0] nRecvImageCnt[1]"));  // still counted
  ASSERT_TRUE(tvtest::WaitFor([&] { return !watchdog.Messages().empty(); }));
  EXPECT_NE(st.SystemLog().find("<CAM1> Point Grey Thread Exit [0] **"), std::string::npos);
  EXPECT_EQ(watchdog.Messages()[0].msg, 0x413u);
  EXPECT_EQ(watchdog.Messages()[0].wparam, 165u);
  EXPECT_EQ(watchdog.Messages()[0].lparam, 1);
  EXPECT_EQ(st.capture->Count(), 0u);
}

// The restart request of a grab loop that ended on its own is a notice: a watchdog that
// does not answer holds the loop less than the stop's join, so stopping the driver
// joins the thread and frees nothing it still reads.
TEST(CameraDriver, AHungWatchdogDoesNotOutlastTheStopOfAnEndingGrabLoop) {
  platform::TraceCapture trace;
  platform::MessageThread watchdog_thread;
  platform::Event entered(true, false), release(true, false);
  platform::FunctionHandler hung([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
    entered.Set();
    release.Wait(30000);
    return 0;
  });
  platform::WindowOptions options;
  options.reachable_from_other_processes = false;
  HWND watchdog = platform::RegisterWindow(watchdog_thread.loop(), &hung, kWatchdogWindowTitle, options);
  CameraStation st;
  UseFrameSize(st, 32, 16);
  auto first = st.AddCamera("192.168.100.101");
  CPointGreyClass& d = st.MakeDriver();
  ASSERT_EQ(d.ConnectCamerasAndStartGrab(), 1);
  ASSERT_TRUE(first->WaitForWaitingRetrieval(5000));
  d.StopGrabLoop(0);
  d.CameraSWTrigger(0);
  ASSERT_TRUE(entered.Wait(5000));  // the loop ended and waits on the watchdog
  d.StopAllCameras();
  EXPECT_EQ(d.pGrabThread[0], nullptr);  // joined
  EXPECT_EQ(d.ppCameras[0], nullptr);
  release.Set();
  platform::UnregisterWindow(watchdog);
}

TEST(CameraDriver, TheDebugViewSwitchTakesEffectWhileLoopOneRuns) {
  platform::TraceCapture trace;
  CameraStation st;
  UseFrameSize(st, 32, 16);
  st.AddCamera("192.168.100.101");
  CPointGreyClass& d = st.MakeDriver();
  ASSERT_EQ(d.ConnectCamerasAndStartGrab(), 1);
  d.CameraSWTrigger(0);
  ASSERT_TRUE(trace.WaitFor("DoGrabLoopOne 0 - camNo[0] nRecvImageCnt[1]"));
  EXPECT_FALSE(trace.Contains("000 카메라에서 영상이 내려왔다!!!"));
  settings::StoreShared(st.set.m_pLocalMemorySet->bDebugView, 1);  // the loop already waits for its next frame
  d.CameraSWTrigger(0);
  ASSERT_TRUE(trace.WaitFor("000 카메라에서 영상이 내려왔다!!!"));
  ASSERT_TRUE(trace.WaitFor("000 카메라에서 영상수신 대기중!!!"));
}

TEST(CameraDriver, CameraAliveFollowsTheConnection) {
  platform::TraceCapture trace;
  CameraStation st;
  UseFrameSize(st, 32, 16);
  st.set.OPERATION_MODE = 1;
  auto first = st.AddCamera("192.168.100.101");
  CPointGreyClass& d = st.MakeDriver();
  ASSERT_EQ(d.ConnectCamerasAndStartGrab(), 1);
  EXPECT_EQ(d.bCamAlive[0], 1);
  EXPECT_EQ(d.CameraAlive(0), 1);
  EXPECT_TRUE(trace.Contains("CameraAlive [0]/[1]"));
  first->InjectFault(camsdk::SimFault::kDisconnect);
  EXPECT_EQ(d.CameraAlive(0), 0);
  EXPECT_TRUE(trace.Contains("CameraAlive [0]/[0]"));
  EXPECT_EQ(d.bCamAlive[0], 0);
  EXPECT_EQ(d.CameraAlive(3), 0);  // beyond the camera table
}

// The normal path's choice of capture process by trigger state and detector kind.
struct NormalPathCase {
  int detector_kind;
  const char* own;     // camera index 0
  const char* second;  // camera index 1 served by the same physical camera
};

class NormalPathTest : public ::testing::TestWithParam<NormalPathCase> {};

TEST_P(NormalPathTest, TriggerStatesChooseTheFrameAndItsCameraIndex) {
  const NormalPathCase c = GetParam();
  platform::TraceCapture trace;
  CameraStation st("redlight", {"192.168.100.101"});
  UseFrameSize(st, 32, 16);
  st.set.ENF_THREAD_CNT = 1;  // one physical camera for two enforcement cameras
  st.set.ENF_CAMERA_CNT = 2;
  st.set.DETECTOR_KIND = c.detector_kind;
  st.AddCamera("192.168.100.101");
  CPointGreyClass& d = st.MakeDriver();
  ASSERT_EQ(d.ConnectCamerasAndStartGrab(), 1);
  EXPECT_NE(d.pGrabThread[0], nullptr);
  EXPECT_EQ(d.pGrabThread[1], nullptr);  // one grab thread
  CLocalInfoSet& s = st.set;

  // At start every frame is wanted; afterwards the states say "handed on".
  d.CameraSWTrigger(0);
  ASSERT_TRUE(st.capture->WaitForCount(1));
  EXPECT_EQ(st.capture->Frames()[0].method, c.own);
  EXPECT_EQ(s.bDtuImageRecv[0], 2);
  EXPECT_EQ(s.bRadarImageRecv[0], 2);

  // States 2 and 3 take no frames: converted and dropped. The grab thread runs: the
  // states are set as the station's threads set them, through the shared-word stores.
  for (int i = 0; i < 2; ++i) {
    settings::StoreShared(s.bDtuImageRecv[i], 3);
    settings::StoreShared(s.bRadarImageRecv[i], 3);
  }
  d.CameraSWTrigger(0);
  ASSERT_TRUE(trace.WaitFor("nRecvImageCnt[2]"));

  // A pending trigger of camera index 1 takes the next frame for index 1.
  settings::StoreShared(s.bDtuImageRecv[1], 1);
  d.CameraSWTrigger(0);
  ASSERT_TRUE(st.capture->WaitForCount(2));
  EXPECT_EQ(st.capture->Frames()[1].method, c.second);
  EXPECT_EQ(st.capture->Frames()[1].camera, 1);
  EXPECT_EQ(settings::LoadShared(s.bDtuImageRecv[1]), 2);

  // Continuous imaging and a background request make frames wanted again.
  settings::StoreShared(s.m_bContImage[0], 1);
  d.CameraSWTrigger(0);
  ASSERT_TRUE(st.capture->WaitForCount(3));
  settings::StoreShared(s.m_bContImage[0], 0);
  settings::StoreShared(s.bDtuImageRecv[0], 3);
  settings::StoreShared(s.m_bBackImage[0], 1);
  d.CameraSWTrigger(0);
  ASSERT_TRUE(st.capture->WaitForCount(4));
  EXPECT_EQ(st.capture->Frames()[3].method, c.own);
  EXPECT_EQ(st.capture->Frames()[3].camera, 0);
}

// A frame that comes while a trigger loop holds its camera (taking the vehicle's entry
// frame, its states not yet set) is judged when the loop lets go, not dropped before.
TEST(CameraDriver, AFrameDuringATriggerLoopIsJudgedByTheStatesTheLoopLeaves) {
  platform::TraceCapture trace;
  CameraStation st("redlight", {"192.168.100.101"});
  UseFrameSize(st, 32, 16);
  st.set.ENF_THREAD_CNT = 1;
  st.set.ENF_CAMERA_CNT = 1;
  st.set.DETECTOR_KIND = 1;
  st.AddCamera("192.168.100.101");
  CPointGreyClass& d = st.MakeDriver();
  ASSERT_EQ(d.ConnectCamerasAndStartGrab(), 1);
  CLocalInfoSet& s = st.set;
  s.bDtuImageRecv[0] = s.bRadarImageRecv[0] = 3;  // the last vehicle is done
  {
    std::lock_guard<std::recursive_mutex> entry(CameraTriggerLock(0));
    d.CameraSWTrigger(0);
    ASSERT_TRUE(trace.WaitFor("nRecvImageCnt[1]"));  // the grab loop has the frame
    // The loop's last steps: the camera waits for this vehicle's image.
    s.bRadarImageRecv[0] = 1;
  }
  ASSERT_TRUE(st.capture->WaitForCount(1));
  EXPECT_EQ(st.capture->Frames()[0].method, "CaptureImagePocess1_Loop");
  EXPECT_EQ(s.bRadarImageRecv[0], 2);
}

// A loop station's frame belongs to the vehicle whose entry frame came in just after it
// was exposed: between the previous entry and this one (with 50 ms of slack, at most half
// the gap), and no more than DTU_IMAGE_MATCHING_TIME before this one.
TEST(CameraDriver, ALoopFrameFitsTheVehicleWhoseEntryCameInJustAfterItsExposure) {
  struct Case {
    const char* name;
    uint64_t exposed, entry, previous;
    int tolerance;
    bool fits;
  } cases[] = {
      {"exposed at the pulse, entry 5 ms later", 10000, 10005, 9800, 900, true},
      {"entry read before the pulse's frame was stamped", 10020, 10005, 9800, 900, true},
      {"exposed 51 ms after the entry: a later pulse's", 10056, 10005, 9800, 900, false},
      {"the previous vehicle's late frame", 9800, 10005, 9800, 900, false},
      {"just after the previous entry, within the slack", 9840, 10005, 9800, 900, false},
      {"after the previous entry and its slack", 9851, 10005, 9800, 900, true},
      {"a short gap halves the slack", 10028, 10005, 9965, 900, false},
      {"a short gap, exposed just before the entry", 9990, 10005, 9965, 900, true},
      {"exposed more than the matching time before its entry", 9000, 10005, 0, 900, false},
      {"exposed exactly the matching time before its entry", 9105, 10005, 0, 900, true},
      {"no previous entry", 9990, 10005, 0, 900, true},
      {"no time stamp on the frame", 0, 10005, 9800, 900, true},
      {"no entry yet", 9990, 0, 0, 900, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CPointGreyClass::LoopFrameFits(c.exposed, c.entry, c.previous, c.tolerance), c.fits) << c.name;
  }
  // A two-image vehicle's second frame: within the matching time of its entry and its
  // last frame (exit or image check).
  struct SecondCase {
    const char* name;
    uint64_t exposed, entry, last_event;
    bool fits;
  } second[] = {
      {"after the image check", 10700, 10005, 10600, true},
      {"the matching time after the image check", 11500, 10005, 10600, true},
      {"later than that", 11501, 10005, 10600, false},
      {"no exit yet, within the matching time of the entry", 10800, 10005, 0, true},
      {"before the entry by more than the matching time", 9000, 10005, 10600, false},
  };
  for (const SecondCase& c : second) {
    EXPECT_EQ(CPointGreyClass::LoopSecondFrameFits(c.exposed, c.entry, c.last_event, 900), c.fits) << c.name;
  }
}

// Under load a vehicle's frame can come after the next vehicle's entry frame: it is still
// that vehicle's (one log line), never filed as the next vehicle's picture, and frames in
// order still pair. Another camera's frame is never offered to a camera that
// has a grab loop of its own.
TEST(CameraDriver, ALateLoopFrameIsNotTakenForTheNextVehicle) {
  HeldClock held;
  platform::TraceCapture trace;
  CameraStation st("redlight", {"192.168.100.101", "192.168.100.102"});
  UseFrameSize(st, 32, 16);
  st.set.ENF_THREAD_CNT = 2;
  st.set.ENF_CAMERA_CNT = 2;
  st.set.DETECTOR_KIND = 1;
  auto cam0 = st.AddCamera("192.168.100.101");
  auto cam1 = st.AddCamera("192.168.100.102");
  CPointGreyClass& d = st.MakeDriver();
  held.Install();
  ASSERT_EQ(d.ConnectCamerasAndStartGrab(), 1);
  ASSERT_TRUE(cam0->WaitForWaitingRetrieval(5000));
  CLocalInfoSet& s = st.set;
  held.clock.Advance(1000);  // time 0 stands for "not known"
  const uint64_t t0 = held.clock.NowMs();
  // Vehicle 13 entered at t0 (pulse and entry frame together), vehicle 14 200 ms later;
  // the camera waits for vehicle 14's image.
  auto enter = [&](int cam, int index, uint64_t at) {
    std::lock_guard<std::recursive_mutex> lock(CameraTriggerLock(cam));
    d.NoteLoopEntry(cam, at);
    d.nImageTriggerIndex[cam] = index;
    s.bRadarImageRecv[cam] = 1;
  };
  held.clock.Advance(200);
  enter(0, 13, t0);
  enter(0, 14, t0 + 200);
  // A frame handed over and the grab loop back at its retrieval: the frame was judged.
  auto deliver = [&](camsdk::SimCamera& cam, uint64_t pulse_ms, uint64_t delivered) {
    ASSERT_TRUE(cam.RaiseHardwareTrigger(0, 0, pulse_ms));
    ASSERT_TRUE(tvtest::WaitFor([&] { return cam.stats().frames_delivered == delivered; }));
    ASSERT_TRUE(cam.WaitForWaitingRetrieval(5000));
  };
  const char* drop_line = "fits no waiting vehicle: dropped";

  // Vehicle 13's frame, late: it is vehicle 13's (the next frame in order after vehicle 14's
  // entry found vehicle 13 still waiting), dropped with one line; vehicle 14 still waits.
  deliver(*cam0, t0, 1);
  EXPECT_EQ(st.capture->Count(), 0u);
  EXPECT_EQ(s.bRadarImageRecv[0], 1);
  std::string log = st.SystemLog();
  EXPECT_EQ(Occurrences(log, "camera frame dropped"), 1u) << log;
  EXPECT_NE(log.find("[MainCam_Loop] >> nCamNo[0] frame exposed -200 ms from the entry of trigger [14] is the frame of "
                     "a vehicle that stopped waiting without it: camera frame dropped"),
            std::string::npos)
      << log;

  // Vehicle 14's own frame pairs.
  deliver(*cam0, t0 + 200, 2);
  ASSERT_TRUE(st.capture->WaitForCount(1));
  EXPECT_EQ(st.capture->Frames()[0].method, "CaptureImagePocess1_Loop");
  EXPECT_EQ(st.capture->Frames()[0].camera, 0);
  EXPECT_EQ(s.bRadarImageRecv[0], 2);

  // The next pulse's frame before its entry frame came in is not vehicle 14's either (as
  // if it still waited for a second frame): it is held for the next entry.
  s.bRadarImageRecv[0] = 1;
  held.clock.Advance(200);
  deliver(*cam0, t0 + 400, 3);
  EXPECT_EQ(st.capture->Count(), 1u);
  EXPECT_EQ(Occurrences(st.SystemLog(), drop_line), 0u);
  EXPECT_EQ(d.nEarlyLoopFrameMs[0], t0 + 400);

  // Camera 1 waits for a vehicle; camera 0's frame, which camera 0 does not want, is
  // not camera 1's picture.
  s.bRadarImageRecv[0] = s.bDtuImageRecv[0] = 3;
  enter(1, 5, t0 + 400);
  deliver(*cam0, t0 + 400, 4);
  EXPECT_EQ(st.capture->Count(), 1u);
  EXPECT_EQ(s.bRadarImageRecv[1], 1);
  // Its own camera's frame is.
  deliver(*cam1, t0 + 400, 1);
  ASSERT_TRUE(st.capture->WaitForCount(2));
  EXPECT_EQ(st.capture->Frames()[1].camera, 1);
  EXPECT_EQ(Occurrences(st.SystemLog(), drop_line), 0u);
}

// The loop-form camera index 0 of a two-camera station, scripted from the test: frames are
// handed as the grab loop hands them, each frame's pixels carrying its vehicle's number.
struct LoopPairingScript {
  platform::TraceCapture trace;
  CameraStation st{"redlight", {"192.168.100.101", "192.168.100.102"}};
  CPointGreyClass& d = Driver(st);
  uint64_t counter = 0;

  static CPointGreyClass& Driver(CameraStation& station) {
    UseFrameSize(station, 32, 16);
    station.set.ENF_THREAD_CNT = 2;
    station.set.ENF_CAMERA_CNT = 2;
    station.set.DETECTOR_KIND = 1;
    station.set.bDtuImageRecv[0] = station.set.bRadarImageRecv[0] = 3;
    return station.MakeDriver();
  }
  // A frame of vehicle `vehicle` exposed at `exposed`; `lost` frames before it were lost in
  // the camera.
  bool Frame(BYTE vehicle, uint64_t exposed, uint64_t lost = 0) {
    counter += 1 + lost;
    std::vector<BYTE> pixels(static_cast<size_t>(d.nFrameSize), vehicle);
    std::lock_guard<std::recursive_mutex> lock(CameraTriggerLock(0));
    return d.LoopFrameArrived(0, pixels.data(), exposed, counter);
  }
  // The vehicles that got a frame, in order, by the number their frame carries.
  std::vector<int> Taken() const {
    std::vector<int> v;
    for (const auto& f : st.capture->Frames()) v.push_back(f.pixels.front());
    return v;
  }
  // The capture process finished the vehicle.
  void Done() { st.set.bDtuImageRecv[0] = st.set.bRadarImageRecv[0] = 3; }
};

// Under load the trigger loops read entry frames late, after the camera's frames of later
// vehicles: exposure times alone then fit a later vehicle's frame to a waiting or entering
// vehicle (the load bench filed pictures of the vehicle behind). Frames and entries of a
// camera come in the same order: a frame goes to a vehicle only when the order and the times
// agree; otherwise it is dropped with a line and its vehicle gets none. Scripted: frames are
// handed as the grab loop hands them, entries as the trigger loop notes them; each
// frame's pixels carry its vehicle's number.
TEST(CameraDriver, LoopFramesGoToTheirOwnVehicleOrToNoneWhenEntriesAreReadLate) {
  LoopPairingScript script;
  CameraStation& st = script.st;
  CPointGreyClass& d = script.d;
  CLocalInfoSet& s = st.set;
  const uint64_t t0 = 100000;
  // The entry frame of trigger `index` read at `at` (as the loop form's entry does).
  auto entry = [&](int index, uint64_t at) {
    std::lock_guard<std::recursive_mutex> lock(CameraTriggerLock(0));
    d.NoteLoopEntry(0, at);
    d.nImageTriggerIndex[0] = index;
    s.bRadarImageRecv[0] = 1;
    d.TakeEarlyLoopFrame(0);
  };

  // Vehicle 13 in time: entry, then its frame.
  entry(13, t0);
  EXPECT_TRUE(script.Frame(13, t0));
  script.Done();
  // Vehicles 14 and 15 pulse the camera (t0+200, t0+400) before the trigger loop reads
  // vehicle 14's entry (t0+450): 14's frame is held, 15's is not kept. Vehicle 14 takes its
  // own; vehicle 15 gets none (not vehicle 16's, which fits its times).
  EXPECT_FALSE(script.Frame(14, t0 + 200));
  EXPECT_FALSE(script.Frame(15, t0 + 400));
  entry(14, t0 + 450);
  script.Done();
  entry(15, t0 + 460);
  EXPECT_EQ(s.bRadarImageRecv[0], 3);  // vehicle 15 waits for no frame
  EXPECT_FALSE(script.Frame(16, t0 + 600));
  entry(16, t0 + 610);
  script.Done();
  EXPECT_EQ(script.Taken(), (std::vector<int>{13, 14, 16}));

  // Vehicle 17's entry is read late (t0+1010), after vehicle 18's pulse (t0+1000); 17's own
  // frame was lost in the camera. 18's frame fits 17's times, but it is the second frame
  // after 16's: 17 gets none. 18 was exposed before 17's entry came in, so it is not
  // surely 18's either: dropped.
  entry(17, t0 + 1010);
  EXPECT_FALSE(script.Frame(18, t0 + 1000, 1));
  EXPECT_EQ(s.bRadarImageRecv[0], 3);
  entry(18, t0 + 1020);
  EXPECT_EQ(s.bRadarImageRecv[0], 3);
  EXPECT_EQ(script.Taken(), (std::vector<int>{13, 14, 16}));

  // Vehicle 19 still waits when vehicle 20's entry comes: 19's late frame is not 20's.
  entry(19, t0 + 1200);
  entry(20, t0 + 1400);
  EXPECT_FALSE(script.Frame(19, t0 + 1200));
  EXPECT_TRUE(script.Frame(20, t0 + 1400));
  script.Done();
  EXPECT_EQ(script.Taken(), (std::vector<int>{13, 14, 16, 20}));

  // A held frame exposed before the previous entry came in (the entries read late): not
  // paired, and the vehicle does not wait for a later vehicle's frame.
  EXPECT_FALSE(script.Frame(21, t0 + 1600));
  entry(21, t0 + 1800);
  script.Done();
  EXPECT_FALSE(script.Frame(22, t0 + 1790));
  entry(22, t0 + 1830);
  EXPECT_EQ(s.bRadarImageRecv[0], 3);
  EXPECT_FALSE(script.Frame(23, t0 + 1900));
  entry(23, t0 + 1910);
  script.Done();
  EXPECT_EQ(script.Taken(), (std::vector<int>{13, 14, 16, 20, 21, 23}));

  // Vehicle 24's frame never comes (no counter tells it lost): vehicle 25's frame, exposed
  // after 24's entry came in, cannot be 24's and pairs with 25.
  entry(24, t0 + 2200);
  entry(25, t0 + 2400);
  EXPECT_TRUE(script.Frame(25, t0 + 2400));
  script.Done();
  EXPECT_EQ(script.Taken(), (std::vector<int>{13, 14, 16, 20, 21, 23, 25}));

  // A pulse without an entry frame (exposed just after vehicle 25's) puts the order one
  // frame ahead: each entry then finds the frame before its own, too early for it, and is
  // refused, never paired with it; after two quiet seconds the order starts afresh.
  EXPECT_FALSE(script.Frame(99, t0 + 2420));
  entry(27, t0 + 2800);
  EXPECT_FALSE(script.Frame(27, t0 + 2790));
  entry(28, t0 + 3000);
  EXPECT_FALSE(script.Frame(28, t0 + 2990));
  EXPECT_EQ(s.bRadarImageRecv[0], 3);
  entry(29, t0 + 5500);
  EXPECT_EQ(s.bRadarImageRecv[0], 1);
  EXPECT_TRUE(script.Frame(29, t0 + 5490));
  EXPECT_EQ(script.Taken(), (std::vector<int>{13, 14, 16, 20, 21, 23, 25, 29}));

  const std::string log = st.SystemLog();
  EXPECT_EQ(Occurrences(log, "camera frame dropped"), 6u) << log;
  EXPECT_EQ(Occurrences(log, "the vehicle gets no frame"), 1u) << log;
  EXPECT_EQ(Occurrences(log, "1 frames lost in the camera before frame"), 1u) << log;
  EXPECT_EQ(Occurrences(log, "1 frames of vehicles that stopped waiting without them did not come"), 1u) << log;
}

// The DTU numbers the pulses of a lane's camera: an entry frame lost on the line shows as a
// skipped trigger index, and an entry refused for its index 0 still pulsed the camera. The
// frames of those pulses are dropped at the next entry (held ones) or as they come, and the
// next vehicles get their own frames at once (no refusals until a quiet time).
TEST(CameraDriver, LoopPulsesWithoutACountedEntryLeaveTheFollowingVehiclesTheirOwnFrames) {
  LoopPairingScript script;
  CameraStation& st = script.st;
  CPointGreyClass& d = script.d;
  CLocalInfoSet& s = st.set;
  const uint64_t t0 = 100000;
  // An entry frame of trigger `index` read at `at`, as the loop form notes it; index 0 is
  // refused after its pulse is noted.
  auto entry = [&](int index, uint64_t at) {
    std::lock_guard<std::recursive_mutex> lock(CameraTriggerLock(0));
    d.NoteLoopTriggerIndex(0, index);
    if (index < 1) {
      d.NoteLoopPulseWithoutEntry(0);
      return;
    }
    d.NoteLoopEntry(0, at);
    d.nImageTriggerIndex[0] = index;
    s.bRadarImageRecv[0] = 1;
    d.TakeEarlyLoopFrame(0);
  };
  // Vehicle n is pulsed at t0 + 300 n; its entry frame is read 10 ms later.
  auto at = [&](int n) { return t0 + 300 * static_cast<uint64_t>(n); };
  auto pass = [&](int n) {
    entry(n, at(n) + 10);
    EXPECT_TRUE(script.Frame(static_cast<BYTE>(n), at(n))) << "vehicle " << n;
    script.Done();
  };

  pass(1);
  pass(2);
  // Vehicle 3's entry frame is lost; its frame comes and is held. Vehicle 4's entry (index
  // 4) drops it, and vehicle 4 takes its own frame.
  EXPECT_FALSE(script.Frame(3, at(3)));
  pass(4);
  pass(5);
  // Vehicle 6's entry frame is lost and its frame comes only after vehicle 7's entry.
  entry(7, at(7) + 10);
  EXPECT_FALSE(script.Frame(6, at(6)));
  EXPECT_TRUE(script.Frame(7, at(7)));
  script.Done();
  pass(8);
  // Vehicle 9's entry comes with index 0 (refused): its frame is not vehicle 10's.
  entry(0, at(9) + 10);
  EXPECT_FALSE(script.Frame(9, at(9)));
  pass(10);
  // Vehicle 11's entry frame and its frame are both lost (the camera's counter tells).
  entry(12, at(12) + 10);
  EXPECT_TRUE(script.Frame(12, at(12), 1));
  script.Done();
  pass(13);
  EXPECT_EQ(script.Taken(), (std::vector<int>{1, 2, 4, 5, 7, 8, 10, 12, 13}));

  const std::string log = st.SystemLog();
  EXPECT_EQ(Occurrences(log, "camera pulses without an entry frame before trigger"), 4u) << log;
  EXPECT_EQ(Occurrences(log, "is the frame of a pulse without an entry frame: camera frame dropped"), 1u) << log;
}

// A frame that comes while no vehicle waits (its entry frame not yet read) is held for the
// next entry, which takes it when it fits; a camera that also serves camera index 1 holds
// nothing (the frame could be either index's).
TEST(CameraDriver, AFrameBeforeItsEntryFrameIsHeldForThatEntry) {
  for (const bool own_loops : {true, false}) {
    SCOPED_TRACE(own_loops ? "a grab loop per camera" : "one camera for two indices");
    HeldClock held;
    platform::TraceCapture trace;
    CameraStation st("redlight", {"192.168.100.101", "192.168.100.102"});
    UseFrameSize(st, 32, 16);
    st.set.ENF_THREAD_CNT = own_loops ? 2 : 1;
    st.set.ENF_CAMERA_CNT = 2;
    st.set.DETECTOR_KIND = 1;
    auto cam0 = st.AddCamera("192.168.100.101");
    if (own_loops) st.AddCamera("192.168.100.102");
    CPointGreyClass& d = st.MakeDriver();
    held.Install();
    ASSERT_EQ(d.ConnectCamerasAndStartGrab(), 1);
    ASSERT_TRUE(cam0->WaitForWaitingRetrieval(5000));
    CLocalInfoSet& s = st.set;
    held.clock.Advance(1000);
    const uint64_t t0 = held.clock.NowMs();
    {
      std::lock_guard<std::recursive_mutex> lock(CameraTriggerLock(0));
      d.NoteLoopEntry(0, t0);  // the last vehicle, done
      d.bLoopEntryServed[0] = true;  // with its frame
    }
    s.bDtuImageRecv[0] = s.bRadarImageRecv[0] = 3;
    s.bDtuImageRecv[1] = s.bRadarImageRecv[1] = 3;
    held.clock.Advance(3000);
    ASSERT_TRUE(cam0->RaiseHardwareTrigger(0, 0, t0 + 3000));
    ASSERT_TRUE(tvtest::WaitFor([&] { return cam0->stats().frames_delivered == 1; }));
    ASSERT_TRUE(cam0->WaitForWaitingRetrieval(5000));
    EXPECT_EQ(st.capture->Count(), 0u);
    // The entry frame of trigger 15 comes in 20 ms after the pulse.
    std::lock_guard<std::recursive_mutex> lock(CameraTriggerLock(0));
    d.NoteLoopEntry(0, t0 + 3020);
    d.nImageTriggerIndex[0] = 15;
    s.bRadarImageRecv[0] = 1;
    EXPECT_EQ(d.TakeEarlyLoopFrame(0), own_loops);
    if (own_loops) {
      ASSERT_EQ(st.capture->Count(), 1u);
      EXPECT_EQ(st.capture->Frames()[0].method, "CaptureImagePocess1_Loop");
      EXPECT_EQ(st.capture->Frames()[0].camera, 0);
      EXPECT_EQ(s.bRadarImageRecv[0], 2);
    } else {
      EXPECT_EQ(st.capture->Count(), 0u);
      EXPECT_EQ(s.bRadarImageRecv[0], 1);
    }
    EXPECT_FALSE(d.TakeEarlyLoopFrame(0));  // offered once
    EXPECT_EQ(st.SystemLog().find("fits no waiting vehicle"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(DetectorKinds, NormalPathTest,
                         ::testing::Values(NormalPathCase{1, "CaptureImagePocess1_Loop", "CaptureImagePocess2_Loop"},
                                           NormalPathCase{2, "CaptureImagePocess1", "CaptureImagePocess2"}),
                         [](const auto& info) { return "DetectorKind" + std::to_string(info.param.detector_kind); });

TEST(CameraDriver, LoopsThreeAndFourOnlyConvertAndIgnoreRetrievalErrors) {
  platform::TraceCapture trace;
  FakeWatchdog watchdog;
  CameraStation st("redlight", {"192.168.100.101", "192.168.100.102", "192.168.100.103", "192.168.100.104"});
  UseFrameSize(st, 32, 16);
  st.set.ENF_THREAD_CNT = 4;
  st.set.ENF_CAMERA_CNT = 4;
  std::shared_ptr<camsdk::SimCamera> cams[4];
  for (int p = 0; p < 4; ++p) cams[p] = st.AddCamera(("192.168.100.10" + std::to_string(p + 1)).c_str());
  CPointGreyClass& d = st.MakeDriver();
  ASSERT_EQ(d.ConnectCamerasAndStartGrab(), 1);
  for (int p = 2; p < 4; ++p) {
    EXPECT_EQ(d.camNo[p], p);
    ASSERT_NE(d.pGrabThread[p], nullptr) << p;
    ASSERT_TRUE(cams[p]->WaitForWaitingRetrieval(5000)) << p;
    cams[p]->InjectFault(camsdk::SimFault::kRetrieveError);
  }
  // Each loop waits out its error's back-off before it retrieves the triggered frame.
  const int after_backoff_ms = static_cast<int>(kRetrieveErrorBackoffMs) + 5000;
  for (int p = 2; p < 4; ++p) {
    d.CameraSWTrigger(p);
    ASSERT_TRUE(tvtest::WaitFor([&] { return cams[p]->stats().frames_delivered == 1; }, after_backoff_ms)) << p;
    ASSERT_TRUE(cams[p]->WaitForWaitingRetrieval(5000)) << p;
    const BYTE* px = d.image[p].GetData();
    EXPECT_EQ(CounterOf(std::vector<BYTE>(px, px + 8)), 1u) << p;  // converted
  }
  EXPECT_EQ(st.capture->Count(), 0u);
  EXPECT_TRUE(watchdog.Messages().empty());
  EXPECT_FALSE(trace.Contains("1-5 error"));
  EXPECT_EQ(st.SystemLog().find("Camera Connect Check"), std::string::npos);

  d.StopGrabLoop(2);
  d.CameraSWTrigger(2);
  ASSERT_TRUE(trace.WaitFor("DoGrabLoopThree nListNo [2]camNo[2] Exit "));
  ASSERT_TRUE(tvtest::WaitFor(
      [&] { return st.SystemLog().find("DoGrabLoopThree nListNo [2]camNo[2] Exit ") != std::string::npos; }));
  // The thread traces its end after the system log line: waited for, not assumed.
  EXPECT_TRUE(trace.WaitFor("<CAM3> Point Grey Thread End!!!"));
  EXPECT_TRUE(watchdog.Messages().empty());
}

TEST(CameraDriver, CameraModelThreeDropsLoopOnesFramesAndLoopTwoHandsOnEveryFrame) {
  platform::TraceCapture trace;
  CameraStation st;
  UseFrameSize(st, 32, 16);
  st.set.m_pLocalMemorySet->CAMERA_SN = 3;
  st.AddCamera("192.168.100.101");
  st.AddCamera("192.168.100.102");
  CPointGreyClass& d = st.MakeDriver();
  ASSERT_EQ(d.ConnectCamerasAndStartGrab(), 1);
  st.set.bDtuImageRecv[1] = st.set.bRadarImageRecv[1] = 3;  // loop two ignores the states
  d.CameraSWTrigger(0);
  ASSERT_TRUE(trace.WaitFor("DoGrabLoopOne 0 - camNo[0] nRecvImageCnt[1]"));
  d.CameraSWTrigger(1);
  d.CameraSWTrigger(1);
  ASSERT_TRUE(st.capture->WaitForCount(2));
  for (const auto& f : st.capture->Frames()) {
    EXPECT_EQ(f.method, "CaptureImagePocess2");
    EXPECT_EQ(f.camera, 1);
  }
}

TEST(CameraDriver, ReceivedFrameCountWrapsAfter9999) {
  platform::TraceCapture trace;
  CameraStation st;
  UseFrameSize(st, 32, 16);
  st.AddCamera("192.168.100.101");
  CPointGreyClass& d = st.MakeDriver();
  d.nRecvImageCnt[0] = 9998;
  ASSERT_EQ(d.ConnectCamerasAndStartGrab(), 1);
  for (const char* expected : {"nRecvImageCnt[9999]", "nRecvImageCnt[0]", "nRecvImageCnt[1]"}) {
    d.CameraSWTrigger(0);
    ASSERT_TRUE(trace.WaitFor(std::string("DoGrabLoopOne 0 - camNo[0] ") + expected)) << expected;
  }
  EXPECT_FALSE(trace.Contains("nRecvImageCnt[10000]"));
}

TEST(CameraDriver, ColourModelFramesAreHandedOnAsFullFrameSizeBuffers) {
  // nFrameSize counts three bytes a pixel while frames arrive as 8-bit grey: the buffer
  // handed on still holds nFrameSize bytes (the recorder copies them all).
  CameraStation st;
  UseFrameSize(st, 32, 16);
  st.set.m_pLocalMemorySet->CAMERA_MODEL = 1;
  st.AddCamera("192.168.100.101");
  CPointGreyClass& d = st.MakeDriver();
  EXPECT_EQ(d.nFrameSize, 32 * 16 * 3);
  ASSERT_EQ(d.ConnectCamerasAndStartGrab(), 1);
  d.CameraSWTrigger(0);
  ASSERT_TRUE(st.capture->WaitForCount(1));
  const auto px = st.capture->Frames()[0].pixels;
  ASSERT_EQ(px.size(), 32u * 16 * 3);
  EXPECT_EQ(CounterOf(px), 1u);
  for (size_t i = 32 * 16; i < px.size(); ++i) ASSERT_EQ(px[i], 0) << i;
}

TEST(CameraDriver, ConstructionSizesTheBuffersAndFillsTheTriggerTable) {
  CameraStation st;
  UseFrameSize(st, 32, 16);
  st.set.RECT_IMAGE_LEFT[0] = 10;
  st.set.RECT_IMAGE_RIGHT[0] = 111;  // 101 pixels: rounded up to 104
  st.set.RECT_IMAGE_TOP[0] = 5;
  st.set.RECT_IMAGE_BOTTOM[0] = 25;
  st.set.RECT_IMAGE_LEFT[1] = 0;
  st.set.RECT_IMAGE_RIGHT[1] = 64;
  st.set.RECT_IMAGE_TOP[1] = 0;
  st.set.RECT_IMAGE_BOTTOM[1] = 8;
  st.set.m_pLocalMemorySet->CAM_MIRROR_MODE = 2;
  CPointGreyClass& d = st.MakeDriver();
  EXPECT_EQ(d.nCropWidth[0], 104);
  EXPECT_EQ(d.nCropHeight[0], 20);
  EXPECT_EQ(d.nCropSize[0], 104 * 20);
  EXPECT_EQ(d.nCropSize[1], 64 * 8);
  EXPECT_NE(d.pCropImage[0], nullptr);
  EXPECT_NE(d.pCropImage[1], nullptr);
  EXPECT_NE(d.pMirrorImage[1], nullptr);
  EXPECT_EQ(d.pMirrorImage[2], nullptr);
  EXPECT_NE(d.TempVehicleImage, nullptr);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(d.nOldTriggerIndex[i], -1);
    EXPECT_EQ(d.bCamAlive[i], i < 2 ? 1 : 0);
    EXPECT_EQ(d.pGrabFrameRecord[i] != nullptr, i < 2);
  }
  EXPECT_TRUE(d.hCamMutex1->IsSet());
  EXPECT_TRUE(d.hCamMutex2->IsSet());
  // CAMERADTUINFO of each camera index points at its capture buffer and ten frame
  // records, each with two cut images of the camera's region.
  ASSERT_NE(d.e_CameraDtuMMF, nullptr);
  for (int i = 0; i < 2; ++i) {
    EXPECT_NE(platform::LocalHandles::Lookup(d.e_CameraDtuMMF[i].pCaptureBuffer), nullptr);
    for (int s = 0; s < kQueueSlots; ++s) {
      auto* f = static_cast<CameraFrameInfo*>(platform::LocalHandles::Lookup(d.e_CameraDtuMMF[i].pFrameInfo[s]));
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(f->bImageRecvFlag, 0u);
      auto* one = static_cast<BYTE*>(platform::LocalHandles::Lookup(f->pImageOne));
      ASSERT_NE(one, nullptr);
      ASSERT_NE(platform::LocalHandles::Lookup(f->pImageTwo), nullptr);
      one[d.nCropSize[i] - 1] = 1;  // the whole region is there
    }
  }
}

// ---- The 3-megapixel path ----

class ThreeMegaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseFrameSize(st, 32, 16);
    st.set.m_pLocalMemorySet->CAMERA_SN = 1;
    st.set.m_pLocalMemorySet->DTU_IMAGE_MATCHING_TIME = 900;
    st.set.DETECTOR_KIND = 1;
    sim = st.AddCamera("192.168.100.101");
    sim_two = st.AddCamera("192.168.100.102");
    st.MakeDriver();
    // Frame times follow the fake clock from here on.
    platform::SetCurrentClock(&clock);
    ASSERT_EQ(d().ConnectCamerasAndStartGrab(), 1);
    st.set.m_nDetectStart[0] = 1;
  }
  void TearDown() override {
    st.driver.reset();
    platform::SetCurrentClock(nullptr);
  }
  CPointGreyClass& d() { return *st.driver; }
  // A DTU event `ago_ms` before the fake clock's now, and a trigger pending.
  void DtuTrigger(int ago_ms, int camera = 0) {
    TIMEB32 t = FtimeNow();
    int64_t ms = static_cast<int64_t>(t.time) * 1000 + t.millitm - ago_ms;
    t.time = static_cast<int32_t>(ms / 1000);
    t.millitm = static_cast<uint16_t>(ms % 1000);
    SetEventTime(st.set, camera, kEventTimeDtu, t);
    st.set.bDtuImageRecv[camera] = 1;
  }
  // Fires a frame of the camera (0: loop one, 1: loop two) and waits until its loop has
  // dealt with it (its next retrieval waits).
  void FrameAndSettle(int camera = 0) {
    camsdk::SimCamera& cam = camera == 0 ? *sim : *sim_two;
    const uint64_t target = cam.stats().frames_delivered + 1;
    d().CameraSWTrigger(camera);
    ASSERT_TRUE(tvtest::WaitFor([&] { return cam.stats().frames_delivered == target; }));
    ASSERT_TRUE(cam.WaitForWaitingRetrieval(5000));
  }

  platform::TraceCapture trace;
  platform::FakeClock clock{platform::MakeSystemTime(2024, 3, 5, 10, 0, 0, 500)};
  CameraStation st;
  std::shared_ptr<camsdk::SimCamera> sim;
  std::shared_ptr<camsdk::SimCamera> sim_two;
};

TEST_F(ThreeMegaTest, ATriggeredFrameWithinTheMatchingTimeGoesToTheCaptureAndClosesTheGate) {
  st.set.nRecvImageCheck[0] = 1;
  DtuTrigger(120);
  d().CameraSWTrigger(0);
  ASSERT_TRUE(st.capture->WaitForCount(1));
  EXPECT_EQ(st.capture->Frames()[0].method, "CaptureImagePocess1_3M");
  EXPECT_EQ(st.capture->Frames()[0].camera, 0);
  EXPECT_EQ(st.set.bDtuImageRecv[0], 2);
  EXPECT_EQ(st.set.bRadarImageRecv[0], 2);
  EXPECT_EQ(st.set.nRecvImageCheck[0], 0);
  EXPECT_FALSE(d().hCamMutex1->IsSet());
  EXPECT_TRUE(trace.Contains("[MainCam_3M] >> nCamNo[0] byTriggerIndex[0]"));
  EXPECT_TRUE(trace.Contains("_[0][120]/[120] !!!!! "));
  const TIMEB32 tc = GetEventTime(st.set, 0, kEventTimeCamera);
  EXPECT_EQ(tc.millitm, 500);

  // With the gate closed the next frame waits in the loop until a trigger opens it.
  d().CameraSWTrigger(0);
  ASSERT_TRUE(tvtest::WaitFor([&] { return sim->stats().frames_delivered == 2; }));
  ASSERT_TRUE(tvtest::WaitFor([&] {
    int n = 0;
    for (const auto& l : trace.Lines()) n += l == "hCamMutex1 wait";
    return n == 2;
  }));
  DtuTrigger(0);
  d().CameraSetEvent(0);
  ASSERT_TRUE(st.capture->WaitForCount(2));
  EXPECT_TRUE(trace.Contains("_[0][0]/[0] "));
}

TEST_F(ThreeMegaTest, TheMatchingTimeIsInclusiveAndALaterFrameIsDroppedWithTheGateLeftOpen) {
  struct Case {
    int ago_ms;
    bool handed;
    const char* tail;
  };
  // ago_ms -1: no DTU event was ever stamped (1970).
  const Case cases[] = {{50, true, "/[50] "},
                        {51, true, "/[51] !!!!! "},
                        {900, true, "/[900] !!!!! "},
                        {901, false, "/[901] check "},
                        {-1, false, "/[2147483647] check "}};
  size_t handed = 0;
  for (const Case& c : cases) {
    if (c.ago_ms < 0) {
      SetEventTime(st.set, 0, kEventTimeDtu, TIMEB32{});
      st.set.bDtuImageRecv[0] = 1;
    } else {
      DtuTrigger(c.ago_ms);
    }
    d().CameraSetEvent(0);
    trace.Clear();
    FrameAndSettle();
    if (c.handed) ++handed;
    EXPECT_EQ(st.capture->Count(), handed) << c.ago_ms;
    EXPECT_TRUE(LineEndsWith(trace, "[MainCam_3M] >> nCamNo[0]", c.tail)) << c.ago_ms;
    EXPECT_EQ(d().hCamMutex1->IsSet(), !c.handed) << c.ago_ms;
  }
  const std::string log = st.SystemLog();
  EXPECT_NE(log.find("[MainCam_3M] >> nCamNo[0] byTriggerIndex[0] EventTimeSec_D["), std::string::npos) << log;
  EXPECT_NE(log.find("/[901] check  \n"), std::string::npos) << log;
}

TEST_F(ThreeMegaTest, AnUntriggeredFrameIsKeptForTheTriggerLoopsUnlessDetectionStopped) {
  st.set.bDtuImageRecv[0] = st.set.bRadarImageRecv[0] = 2;  // nothing pending
  DtuTrigger(0);
  st.set.bDtuImageRecv[0] = 2;
  FrameAndSettle();
  EXPECT_EQ(st.capture->Count(), 0u);
  EXPECT_FALSE(d().hCamMutex1->IsSet());
  EXPECT_EQ(std::memcmp(d().TempVehicleImage, d().image[0].GetData(), 32 * 16), 0);
  EXPECT_EQ(d().TempVehicleImage[0], 1);  // the frame counter of the first frame

  // Detection stopped: no time check, the frame is dropped and the store left alone.
  st.set.m_nDetectStart[0] = DETECTOR_END;
  st.set.nRecvImageCheck[0] = 1;
  SetEventTime(st.set, 0, kEventTimeDtu, TIMEB32{});  // far away: would fail the check
  d().CameraSetEvent(0);
  FrameAndSettle();
  EXPECT_EQ(st.set.nRecvImageCheck[0], 0);
  EXPECT_EQ(d().TempVehicleImage[0], 1);
  EXPECT_FALSE(d().hCamMutex1->IsSet());
  EXPECT_TRUE(trace.Contains("DETECTOR_END return"));
  EXPECT_FALSE(trace.Contains("check "));
}

TEST_F(ThreeMegaTest, ContinuousAndBackgroundImagesSkipTheTimeCheck) {
  for (int background : {0, 1}) {
    SetEventTime(st.set, 0, kEventTimeDtu, TIMEB32{});  // far away: would fail the check
    st.set.bDtuImageRecv[0] = st.set.bRadarImageRecv[0] = 2;
    (background ? st.set.m_bBackImage[0] : st.set.m_bContImage[0]) = 1;
    d().CameraSetEvent(0);
    FrameAndSettle();
    EXPECT_EQ(st.capture->Count(), static_cast<size_t>(background + 1)) << background;
    st.set.m_bContImage[0] = st.set.m_bBackImage[0] = 0;
  }
  EXPECT_FALSE(trace.Contains("[MainCam_3M]"));
}

TEST_F(ThreeMegaTest, LoopTwoGatesItsOwnCameraAndKeepsNoUntriggeredFrame) {
  st.set.m_nDetectStart[1] = 1;
  DtuTrigger(30, 1);
  d().CameraSWTrigger(1);
  ASSERT_TRUE(st.capture->WaitForCount(1));
  EXPECT_EQ(st.capture->Frames()[0].method, "CaptureImagePocess2_3M");
  EXPECT_EQ(st.capture->Frames()[0].camera, 1);
  EXPECT_EQ(st.set.bDtuImageRecv[1], 2);
  EXPECT_FALSE(d().hCamMutex2->IsSet());
  EXPECT_TRUE(d().hCamMutex1->IsSet());
  EXPECT_TRUE(trace.Contains("hCamMutex2 wait"));
  EXPECT_TRUE(LineEndsWith(trace, "[MainCam2_3M] >> nCamNo[1]", "/[30] "));

  // Un-triggered: the gate closes, TempVehicleImage stays as it was (loop one's store).
  d().CameraSetEvent(1);
  FrameAndSettle(1);
  EXPECT_EQ(st.capture->Count(), 1u);
  EXPECT_FALSE(d().hCamMutex2->IsSet());
  EXPECT_TRUE(std::all_of(d().TempVehicleImage, d().TempVehicleImage + 32 * 16, [](BYTE b) { return b == 0; }));
  EXPECT_TRUE(trace.Contains("카메라 영상 TempVehicleImage2 !!! nRecvImageCnt[2] nRecvImageCheck["));

  // Too late: dropped with loop two's log line, the gate left open.
  DtuTrigger(901, 1);
  d().CameraSetEvent(1);
  FrameAndSettle(1);
  EXPECT_EQ(st.capture->Count(), 1u);
  EXPECT_TRUE(d().hCamMutex2->IsSet());
  const std::string log = st.SystemLog();
  EXPECT_NE(log.find("[MainCam2_3M] >> nCamNo[1] byTriggerIndex[0] EventTimeSec_D["), std::string::npos) << log;
  EXPECT_NE(log.find("/[901] check "), std::string::npos) << log;
}

TEST(CameraDriver, FrameEventGapFollowsSecondsAndMilliseconds) {
  struct Case {
    int td_s, td_ms, tc_s, tc_ms;
    int gap, s, m;
  };
  const Case cases[] = {
      {100, 900, 101, 100, 200, 1, 0},
      {101, 100, 100, 950, 150, 1, 0},
      {100, 0, 102, 999, 2000, 2, 0},
      {100, 300, 100, 250, 50, 0, 50},
      // No DTU event stamped yet: the gap is as large as it gets, never wrapped round.
      {0, 0, 1709600000, 500, INT32_MAX, 1709600000, 0},
  };
  for (const Case& c : cases) {
    TIMEB32 td = {};
    TIMEB32 tc = {};
    td.time = c.td_s;
    td.millitm = static_cast<uint16_t>(c.td_ms);
    tc.time = c.tc_s;
    tc.millitm = static_cast<uint16_t>(c.tc_ms);
    int s = -1;
    int m = -1;
    EXPECT_EQ(CPointGreyClass::FrameEventGapMs(tc, td, &s, &m), c.gap) << c.td_s << "." << c.td_ms;
    EXPECT_EQ(s, c.s);
    EXPECT_EQ(m, c.m);
  }
}

}  // namespace
