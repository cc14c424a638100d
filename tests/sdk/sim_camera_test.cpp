// The simulated cameras: triggers, brightness, strobe, registers, faults and the
// configuration file with its image files.
#include "sdk/sim_camera.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>

#include <QImage>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "support/test_support.h"

using namespace camsdk;

namespace {

// EXPECT and not ASSERT, because a gtest ASSERT returns without a value and so cannot stand in a
// function that returns one. After a failed parse the test goes on with whatever address Parse
// left.
IPAddress Addr(const char* text) {
  IPAddress a;
  EXPECT_TRUE(a.Parse(text)) << text;
  return a;
}

// One raw datagram to the simulated cameras' socket, as a fault run sends it.
bool SendSimFaultDatagram(const std::string& text) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string path = SimTriggerSocketPath();
  // The copy takes the path's terminating zero along. It stops one byte short of sun_path's end,
  // and that byte is zero from the initialiser, so the name stays terminated even when a long path
  // is cut.
  std::memcpy(addr.sun_path, path.c_str(), std::min(path.size() + 1, sizeof(addr.sun_path) - 1));
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  // The test of fd comes first, so nothing is sent on a socket that failed to open. A datagram
  // counts as sent only when its full length was taken; with no receiver bound to the path, sendto
  // fails and the result is false.
  const bool sent = fd >= 0 && ::sendto(fd, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&addr),
                                        sizeof(addr)) == static_cast<ssize_t>(text.size());
  if (fd >= 0) ::close(fd);
  return sent;
}

// Reads the frame number that the built-in pattern stores in its first eight pixels, lowest byte
// first. Going from byte 7 down to 0 puts byte 0 in the low end: bytes 1, 1, 0, 0, 0, 0, 0, 0 give
// 257. The image needs at least eight bytes of data.
uint64_t CounterOf(const Image& image) {
  uint64_t v = 0;
  for (int k = 7; k >= 0; --k) v = (v << 8) | image.GetData()[k];
  return v;
}

// One simulated camera on a bus of its own, connected and capturing.
class SimCameraTest : public ::testing::Test {
 protected:
  // Takes the way a real caller takes: look up the identifier by address on the current backend,
  // connect, start the capture. SetUp must have installed the bus before, or the lookup would ask
  // another backend. A failed ASSERT leaves only this method, not the test that called it.
  void Start(SimCameraConfig config) {
    sim = bus->AddCamera(std::move(config));
    ASSERT_NE(sim, nullptr);
    Guid guid;
    ASSERT_EQ(BusManager().GetCameraFromIPAddress(sim->config().address, &guid), ErrorType::kOk);
    ASSERT_EQ(camera.Connect(&guid), ErrorType::kOk);
    ASSERT_EQ(camera.StartCapture(), ErrorType::kOk);
  }
  // Tests that show an image file pass 0 for both sides; the frames then have the size of the
  // file's picture.
  static SimCameraConfig Config(unsigned w = 64, unsigned h = 48) {
    SimCameraConfig c;
    c.address = Addr("192.168.100.101");
    c.width = w;
    c.height = h;
    return c;
  }
  // A frame if one is there now.
  Error Poll(Image* image) {
    // A timeout of 0 makes the retrieval return at once with kTimeout when no frame is ready. The
    // infinite timeout is put back afterwards, because the tests' direct RetrieveBuffer calls are
    // meant to wait.
    camera.SetGrabTimeout(0);
    Error e = camera.RetrieveBuffer(image);
    camera.SetGrabTimeout(kInfiniteTimeout);
    return e;
  }
  // The backend is global to the process, so each test installs its own bus and TearDown removes
  // it; otherwise the next test would find this one's cameras.
  void SetUp() override { SetBackend(bus); }
  void TearDown() override { SetBackend(nullptr); }

  std::shared_ptr<SimBackend> bus = std::make_shared<SimBackend>();
  std::shared_ptr<SimCamera> sim;
  // Declared last and so destroyed first: the handle goes while the fixture still holds the
  // simulated camera and the bus.
  Camera camera;
};

TEST_F(SimCameraTest, TriggerModeDeliversOneFramePerSoftwareOrHardwareTrigger) {
  Start(Config());
  Image frame;
  EXPECT_EQ(Poll(&frame), ErrorType::kTimeout);  // trigger mode: nothing without a trigger

  ASSERT_EQ(camera.FireSoftwareTrigger(), ErrorType::kOk);
  ASSERT_EQ(camera.RetrieveBuffer(&frame), ErrorType::kOk);
  EXPECT_EQ(frame.GetRows(), 48u);
  EXPECT_EQ(frame.GetCols(), 64u);
  EXPECT_EQ(frame.GetPixelFormat(), PixelFormat::kMono8);
  EXPECT_EQ(frame.GetFrameCounter(), 1u);
  EXPECT_EQ(CounterOf(frame), 1u);
  // Index 3 * 64 + 10 = 202 is column 10 of row 3, well past the eight pixels that hold the frame
  // number. RampValue takes the column first.
  EXPECT_EQ(frame.GetData()[3 * 64 + 10], TestPatternScene::RampValue(10, 3));
  EXPECT_EQ(Poll(&frame), ErrorType::kTimeout);

  // A hardware pulse counts only on the configured input line.
  EXPECT_FALSE(sim->RaiseHardwareTrigger(2));
  EXPECT_TRUE(sim->RaiseHardwareTrigger(0));
  ASSERT_EQ(camera.RetrieveBuffer(&frame), ErrorType::kOk);
  EXPECT_EQ(frame.GetFrameCounter(), 2u);
  EXPECT_EQ(Poll(&frame), ErrorType::kTimeout);

  // Free run: every retrieval gets the next frame; software triggers are refused.
  TriggerMode free_run;
  ASSERT_EQ(camera.SetTriggerMode(&free_run), ErrorType::kOk);
  EXPECT_EQ(camera.FireSoftwareTrigger(), ErrorType::kFailed);
  EXPECT_FALSE(sim->RaiseHardwareTrigger(0));
  for (uint64_t n = 3; n <= 5; ++n) {
    ASSERT_EQ(camera.RetrieveBuffer(&frame), ErrorType::kOk);
    EXPECT_EQ(frame.GetFrameCounter(), n);
  }
  // Two triggered frames and three from free run; the polls that timed out do not count as
  // deliveries.
  EXPECT_EQ(sim->stats().frames_delivered, 5u);
}

TEST_F(SimCameraTest, FullBufferDropsTheOldestTriggeredFrame) {
  SimCameraConfig c = Config();
  c.buffers = 2;
  Start(c);
  // Triggers 1, 2 and 3 go into two buffers, so frame 1 is pushed out. Numbers belong to the
  // triggers and not to the deliveries, which is why the first frame read is number 2 and a reader
  // can see the gap.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(camera.FireSoftwareTrigger(), ErrorType::kOk);
  Image frame;
  ASSERT_EQ(camera.RetrieveBuffer(&frame), ErrorType::kOk);
  EXPECT_EQ(frame.GetFrameCounter(), 2u);
  ASSERT_EQ(camera.RetrieveBuffer(&frame), ErrorType::kOk);
  EXPECT_EQ(frame.GetFrameCounter(), 3u);
  EXPECT_EQ(sim->stats().frames_dropped, 1u);
}

TEST_F(SimCameraTest, EachTaggedHardwareFrameReachesTheSceneWithItsTag) {
  // The scene writes the tag it was given into the first pixel.
  struct TagScene : SceneSource {
    // An untagged frame shows 0 in the first pixel whether it comes through Render or through
    // RenderTagged with tag 0. Widening w to size_t before the multiplication keeps the byte count
    // from overflowing unsigned.
    void Render(uint64_t, unsigned w, unsigned h, uint8_t* p) override { std::memset(p, 0, size_t{w} * h); }
    void RenderTagged(uint64_t n, uint64_t tag, unsigned w, unsigned h, uint8_t* p) override {
      Render(n, w, h, p);
      p[0] = static_cast<uint8_t>(tag);
    }
  };
  SimCameraConfig c = Config();
  c.buffers = 2;
  c.scene = std::make_shared<TagScene>();
  Start(c);
  // Three tagged pulses into two buffers: the oldest goes with its tag; then an untagged
  // software trigger.
  for (uint64_t tag : {7, 8, 9}) ASSERT_TRUE(sim->RaiseHardwareTrigger(0, tag));
  Image frame;
  ASSERT_EQ(camera.RetrieveBuffer(&frame), ErrorType::kOk);
  EXPECT_EQ(frame.GetData()[0], 8);
  ASSERT_EQ(camera.RetrieveBuffer(&frame), ErrorType::kOk);
  EXPECT_EQ(frame.GetData()[0], 9);
  ASSERT_EQ(camera.FireSoftwareTrigger(), ErrorType::kOk);
  ASSERT_EQ(camera.RetrieveBuffer(&frame), ErrorType::kOk);
  EXPECT_EQ(frame.GetData()[0], 0);
  // A stop of the capture forgets the tags of frames not taken.
  ASSERT_TRUE(sim->RaiseHardwareTrigger(0, 5));
  ASSERT_EQ(camera.StopCapture(), ErrorType::kOk);
  ASSERT_EQ(camera.StartCapture(), ErrorType::kOk);
  ASSERT_EQ(camera.FireSoftwareTrigger(), ErrorType::kOk);
  ASSERT_EQ(camera.RetrieveBuffer(&frame), ErrorType::kOk);
  EXPECT_EQ(frame.GetData()[0], 0);
}

// A triggered frame carries the time of its pulse (the camera exposes then, however late
// it is read); a pulse time in the future or from long ago counts as the time it came.
TEST_F(SimCameraTest, ATriggeredFrameCarriesItsPulsesTime) {
  Start(Config());
  // Read before any pulse is raised, so it is a lower bound for the stamp of each frame that gets
  // its time of arrival instead.
  const uint64_t now = platform::CurrentClock().NowMs();
  struct Case {
    uint64_t pulse_ms;
    bool kept;
  } cases[] = {{now - 300, true}, {0, false}, {now + 5000, false}, {now - 20000, false}};
  for (const Case& c : cases) {
    ASSERT_TRUE(sim->RaiseHardwareTrigger(0, 0, c.pulse_ms));
    Image frame;
    ASSERT_EQ(camera.RetrieveBuffer(&frame), ErrorType::kOk);
    if (c.kept) {
      EXPECT_EQ(frame.GetTimeStamp(), c.pulse_ms);
    } else {
      EXPECT_GE(frame.GetTimeStamp(), now) << c.pulse_ms;
      EXPECT_LE(frame.GetTimeStamp(), platform::CurrentClock().NowMs()) << c.pulse_ms;
    }
    // Convert has to carry the time stamp over, or a caller that works on the grey copy would lose
    // the time of the pulse.
    Image grey;
    ASSERT_EQ(frame.Convert(PixelFormat::kMono8, &grey), ErrorType::kOk);
    EXPECT_EQ(grey.GetTimeStamp(), frame.GetTimeStamp());
  }
}

// Each thread that retrieves warms the scene once, before it waits for its first frame:
// the first vehicle after start-up does not pay for the scene's per-thread set-up.
TEST_F(SimCameraTest, EachRetrievingThreadWarmsTheSceneOnceBeforeItsFirstFrame) {
  struct WarmScene : SceneSource {
    void Render(uint64_t, unsigned w, unsigned h, uint8_t* p) override {
      // Two threads retrieve in this test and both end up in this list, so both callbacks and the
      // final check take the mutex.
      std::lock_guard<std::mutex> lock(mutex);
      calls.push_back({"render", std::this_thread::get_id()});
      std::memset(p, 0, size_t{w} * h);
    }
    void WarmUp(unsigned, unsigned) override {
      std::lock_guard<std::mutex> lock(mutex);
      calls.push_back({"warm", std::this_thread::get_id()});
    }
    std::mutex mutex;
    std::vector<std::pair<std::string, std::thread::id>> calls;
  };
  auto scene = std::make_shared<WarmScene>();
  SimCameraConfig c = Config();
  c.scene = scene;
  Start(c);
  Image frame;
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(sim->RaiseHardwareTrigger(0, 0));
    ASSERT_EQ(camera.RetrieveBuffer(&frame), ErrorType::kOk);
  }
  // A second thread on the same handle must warm the scene again, since the set-up is per thread.
  // It shares the frame object with the main thread, which is fine only because the main thread
  // does nothing but join meanwhile.
  std::thread other([&] {
    ASSERT_TRUE(sim->RaiseHardwareTrigger(0, 0));
    ASSERT_EQ(camera.RetrieveBuffer(&frame), ErrorType::kOk);
  });
  other.join();
  const auto self = std::this_thread::get_id();
  std::lock_guard<std::mutex> lock(scene->mutex);
  // Expected order: warm, render, render on the main thread, then warm, render on the other. The
  // ASSERT on the size guards the fixed indexes below.
  ASSERT_EQ(scene->calls.size(), 5u);
  EXPECT_EQ(scene->calls[0], std::make_pair(std::string("warm"), self));
  EXPECT_EQ(scene->calls[1].first, "render");
  EXPECT_EQ(scene->calls[2].first, "render");
  EXPECT_EQ(scene->calls[3].first, "warm");
  EXPECT_NE(scene->calls[3].second, self);
  EXPECT_EQ(scene->calls[4], std::make_pair(std::string("render"), scene->calls[3].second));
}

TEST_F(SimCameraTest, FreeRunFollowsItsFrameRateOnTheStationClock) {
  platform::FakeClock clock(platform::MakeSystemTime(2024, 5, 1, 12));
  // The fake clock goes in before the camera starts, so that the whole frame schedule runs on it.
  // It is a local object, so the pointer has to be taken back before the test returns.
  platform::SetCurrentClock(&clock);
  SimCameraConfig c = Config();
  c.trigger_on = false;
  // 10 frames a second puts the frames 100 ms apart, exactly the step by which the clock is
  // advanced below.
  c.fps = 10;
  Start(c);
  Image frame;
  ASSERT_EQ(camera.RetrieveBuffer(&frame), ErrorType::kOk);  // the first frame at once
  std::atomic<bool> got{false};
  std::thread grab([&] {
    Image next;
    got = camera.RetrieveBuffer(&next) == ErrorType::kOk && next.GetFrameCounter() == 2;
  });
  // Waits until the grabbing thread really sleeps on the fake clock. Without this, got could be
  // false just because the thread had not run yet, and the check below would prove nothing.
  ASSERT_TRUE(clock.WaitForSleepers(1, 5000));
  EXPECT_FALSE(got);
  clock.Advance(100);
  grab.join();
  EXPECT_TRUE(got);
  platform::SetCurrentClock(nullptr);
}

// A triggered frame comes after its readout time, as from a real sensor: the trigger's
// serial frame from the DTU reaches the station before the picture does.
TEST_F(SimCameraTest, ATriggeredFrameComesAfterItsReadoutTime) {
  platform::FakeClock clock(platform::MakeSystemTime(2024, 5, 1, 12));
  platform::SetCurrentClock(&clock);
  SimCameraConfig c = Config();
  c.readout_ms = 40;
  Start(c);
  ASSERT_TRUE(sim->RaiseHardwareTrigger(0, 3));
  Image frame;
  // The pulse is 0 ms old and the readout takes 40, so the frame is not ready. The poll must leave
  // it queued: the retrieval below still gets frame number 1.
  EXPECT_EQ(Poll(&frame), ErrorType::kTimeout);
  std::atomic<bool> got{false};
  std::thread grab([&] { got = camera.RetrieveBuffer(&frame) == ErrorType::kOk; });
  ASSERT_TRUE(clock.WaitForSleepers(1, 5000));
  clock.Advance(39);
  // After 39 of the 40 ms a sleeper has to be there still, which shows that the retrieval is
  // waiting for the last millisecond and has not returned early.
  ASSERT_TRUE(clock.WaitForSleepers(1, 5000));
  EXPECT_FALSE(got);
  clock.Advance(1);
  grab.join();
  EXPECT_TRUE(got);
  EXPECT_EQ(frame.GetFrameCounter(), 1u);
  platform::SetCurrentClock(nullptr);
}

TEST_F(SimCameraTest, ShutterAndGainScaleTheBrightness) {
  tvtest::TempStationRoot root;
  QImage grey(32, 16, QImage::Format_Grayscale8);
  grey.fill(100);
  const std::string path = root.Path("grey.png");
  ASSERT_TRUE(grey.save(QString::fromStdString(path)));
  // Zero sides take the size from the picture, hence the 32 columns checked below.
  SimCameraConfig c = Config(0, 0);
  c.image_files = {path};
  Start(c);
  struct Case {
    unsigned shutter;
    bool shutter_auto;
    unsigned gain;
    unsigned char expected;
  };
  // Shutter 29 with gain 0 leaves the picture's 100 as it is, and the value scales with shutter /
  // 29: 58 gives 200, 87 gives 300 and is clipped to 255, 14 gives 48.3 and comes out as 48. Gain
  // 32 doubles the value. With the shutter on auto its number is ignored.
  const Case cases[] = {
      {29, false, 0, 100}, {58, false, 0, 200}, {87, false, 0, 255},  // clipped
      {14, false, 0, 48},  {29, false, 32, 200}, {87, true, 0, 100},   // auto: as it comes
  };
  for (const Case& k : cases) {
    Property shutter(PropertyType::kShutter);
    shutter.valueA = k.shutter;
    shutter.autoManualMode = k.shutter_auto;
    Property gain(PropertyType::kGain);
    gain.valueA = k.gain;
    ASSERT_EQ(camera.SetProperty(&shutter), ErrorType::kOk);
    ASSERT_EQ(camera.SetProperty(&gain), ErrorType::kOk);
    ASSERT_EQ(camera.FireSoftwareTrigger(), ErrorType::kOk);
    Image frame;
    ASSERT_EQ(camera.RetrieveBuffer(&frame), ErrorType::kOk);
    EXPECT_EQ(frame.GetCols(), 32u);
    EXPECT_EQ(frame.GetData()[5 * 32 + 7], k.expected) << k.shutter << "/" << k.gain;
  }
  // Reads back the gain of the last case, which was 0.
  Property back(PropertyType::kGain);
  ASSERT_EQ(camera.GetProperty(&back), ErrorType::kOk);
  EXPECT_TRUE(back.present);
  EXPECT_EQ(back.valueA, 0u);
}

// The lens aperture (the pan-tilt-lens unit's iris) scales every later frame, on top of
// the shutter: closing the iris or shortening the shutter darkens what the camera gives.
TEST_F(SimCameraTest, LensApertureAndShutterDarkenTheFrames) {
  tvtest::TempStationRoot root;
  QImage grey(32, 16, QImage::Format_Grayscale8);
  grey.fill(100);
  const std::string path = root.Path("grey.png");
  ASSERT_TRUE(grey.save(QString::fromStdString(path)));
  SimCameraConfig c = Config(0, 0);
  c.image_files = {path};
  Start(c);
  struct Case {
    double aperture;
    unsigned shutter;
    unsigned char expected;
  };
  // The factors multiply: aperture 0.5 with shutter 14 gives 100 * 0.5 * 14 / 29 = 24.1, so 24. A
  // negative aperture gives black instead of wrapping round, and 100 runs into the white limit.
  const Case cases[] = {{1.0, 29, 100}, {0.5, 29, 50}, {0.5, 14, 24}, {2.0, 29, 200}, {-3.0, 29, 0}, {100.0, 29, 255}};
  for (const Case& k : cases) {
    // The aperture is set on the simulated camera, not through the SDK handle, since it belongs to
    // the lens. It has to be set before the trigger whose frame it should change.
    sim->SetLensAperture(k.aperture);
    Property shutter(PropertyType::kShutter);
    shutter.valueA = k.shutter;
    ASSERT_EQ(camera.SetProperty(&shutter), ErrorType::kOk);
    ASSERT_EQ(camera.FireSoftwareTrigger(), ErrorType::kOk);
    Image frame;
    ASSERT_EQ(camera.RetrieveBuffer(&frame), ErrorType::kOk);
    EXPECT_EQ(frame.GetData()[5 * 32 + 7], k.expected) << k.aperture << "/" << k.shutter;
  }
  // The last case asked for 100, so 16 is the upper limit the camera keeps.
  EXPECT_EQ(sim->lens_aperture(), 16.0);  // clamped
}

TEST_F(SimCameraTest, StrobeRegistersAndPowerAreKept) {
  Start(Config());
  StrobeControl strobe;
  strobe.source = 1;
  strobe.onOff = true;
  strobe.polarity = 1;
  strobe.delay = 2.5f;
  ASSERT_EQ(camera.SetStrobe(&strobe), ErrorType::kOk);
  // A fresh object, so the values checked below must come from the camera and not from what the
  // test filled in.
  StrobeControl back;
  ASSERT_EQ(camera.GetStrobe(&back), ErrorType::kOk);
  EXPECT_TRUE(back.onOff);
  EXPECT_EQ(back.source, 1u);
  EXPECT_FLOAT_EQ(back.delay, 2.5f);
  Image frame;
  // One frame taken with the strobe on has to count as exactly one flash.
  ASSERT_EQ(camera.FireSoftwareTrigger(), ErrorType::kOk);
  ASSERT_EQ(camera.RetrieveBuffer(&frame), ErrorType::kOk);
  EXPECT_EQ(sim->stats().strobe_flashes, 1u);

  // Starts at 1 so that the 0 of a register nobody has written must come from the read itself.
  uint32_t value = 1;
  ASSERT_EQ(camera.ReadRegister(0x1104, &value), ErrorType::kOk);
  EXPECT_EQ(value, 0u);
  ASSERT_EQ(camera.WriteRegister(0x1104, 0x40000000), ErrorType::kOk);
  ASSERT_EQ(camera.ReadRegister(0x1104, &value), ErrorType::kOk);
  EXPECT_EQ(value, 0x40000000u);

  // Power off (register 0x610, bit 31 clear): triggers give nothing until power returns.
  ASSERT_EQ(camera.ReadRegister(0x610, &value), ErrorType::kOk);
  EXPECT_EQ(value, 0x80000000u);
  ASSERT_EQ(camera.WriteRegister(0x610, 0), ErrorType::kOk);
  // The trigger call reports kOk even with the power off; the only sign is that no frame follows.
  ASSERT_EQ(camera.FireSoftwareTrigger(), ErrorType::kOk);
  EXPECT_EQ(Poll(&frame), ErrorType::kTimeout);
  ASSERT_EQ(camera.WriteRegister(0x610, 0x80000000), ErrorType::kOk);
  ASSERT_EQ(camera.FireSoftwareTrigger(), ErrorType::kOk);
  EXPECT_EQ(camera.RetrieveBuffer(&frame), ErrorType::kOk);

  EXPECT_EQ(camera.SaveToMemoryChannel(1), ErrorType::kOk);
  EXPECT_EQ(sim->stats().memory_channel_saves, 1u);
}

TEST_F(SimCameraTest, InjectedFaultsReachTheCaller) {
  Start(Config());
  Image frame;
  // Faults queue up, and each one is used up by one retrieval in the order of injection. No
  // trigger has been fired and the timeout is infinite, so these two calls return only because a
  // waiting fault comes before the wait for a frame.
  sim->InjectFault(SimFault::kRetrieveError);
  sim->InjectFault(SimFault::kImageConsistency);
  EXPECT_EQ(camera.RetrieveBuffer(&frame), ErrorType::kRetrieveFailed);
  EXPECT_EQ(camera.RetrieveBuffer(&frame), ErrorType::kImageConsistency);
  ASSERT_EQ(camera.FireSoftwareTrigger(), ErrorType::kOk);
  EXPECT_EQ(camera.RetrieveBuffer(&frame), ErrorType::kOk);  // the camera goes on

  // Used up by a single write: the same write goes through on the second try.
  sim->InjectFault(SimFault::kRegisterWriteRefused);
  EXPECT_EQ(camera.WriteRegister(0x1104, 1), ErrorType::kRegisterFailed);
  EXPECT_EQ(camera.WriteRegister(0x1104, 1), ErrorType::kOk);

  // Unlike the faults above, a disconnect lasts until Reconnect. After that the same handle is
  // connected again without another Connect.
  sim->InjectFault(SimFault::kDisconnect);
  EXPECT_FALSE(camera.IsConnected());
  EXPECT_EQ(camera.RetrieveBuffer(&frame), ErrorType::kNotConnected);
  Property prop;
  EXPECT_EQ(camera.GetProperty(&prop), ErrorType::kNotConnected);
  sim->Reconnect();
  EXPECT_TRUE(camera.IsConnected());

  // Refusals at connection time.
  Camera second;
  Guid guid = sim->guid();
  sim->InjectFault(SimFault::kConnectRefused);
  EXPECT_EQ(second.Connect(&guid), ErrorType::kFailed);
  ASSERT_EQ(second.Connect(&guid), ErrorType::kOk);
  sim->InjectFault(SimFault::kInfoRefused);
  CameraInfo info;
  EXPECT_EQ(second.GetCameraInfo(&info), ErrorType::kFailed);
  ASSERT_EQ(second.GetCameraInfo(&info), ErrorType::kOk);
  EXPECT_EQ(info.ipAddress.ToString(), "192.168.100.101");
  EXPECT_EQ(info.interfaceType, InterfaceType::kGigE);

  // This is a switch and not a single fault: it stays on. It stands last because lookups on this
  // bus would fail from here on.
  bus->SetBusFailure(true);
  unsigned count = 0;
  EXPECT_EQ(BusManager().GetNumOfCameras(&count), ErrorType::kBusFailed);
}

TEST_F(SimCameraTest, StopCaptureWakesAWaitingRetrieval) {
  Start(Config());
  std::atomic<int> result{-1};
  std::thread grab([&] {
    Image frame;
    result = static_cast<int>(camera.RetrieveBuffer(&frame).GetType());
  });
  // StopCapture must find the thread already waiting. If it came first, the retrieval would return
  // the same kCaptureNotStarted without ever having been woken, and the test would pass for the
  // wrong reason.
  ASSERT_TRUE(sim->WaitForWaitingRetrieval(5000));
  ASSERT_EQ(camera.StopCapture(), ErrorType::kOk);
  grab.join();
  EXPECT_EQ(result, static_cast<int>(ErrorType::kCaptureNotStarted));
  // A trigger without capture is not kept for a later start.
  ASSERT_EQ(camera.FireSoftwareTrigger(), ErrorType::kOk);
  ASSERT_EQ(camera.StartCapture(), ErrorType::kOk);
  Image frame;
  EXPECT_EQ(Poll(&frame), ErrorType::kTimeout);
}

TEST(SimCameraConfigFile, CamerasComeFromTheStationRootsFileAndItsImages) {
  tvtest::TempStationRoot root;
  std::filesystem::create_directories(root.Path("sim"));
  std::filesystem::create_directories(root.Path("jpeg"));
  // A grey ramp as BMP, a flat colour as PNG, a flat grey as JPEG (scaled 2:1 on load).
  QImage ramp(8, 4, QImage::Format_Grayscale8);
  for (int y = 0; y < 4; ++y) {
    // With y below 4, 10 * x + y differs for every pixel, so a picture that is shifted, flipped or
    // read with swapped axes cannot pass the comparison below.
    for (int x = 0; x < 8; ++x) ramp.scanLine(y)[x] = static_cast<uchar>(10 * x + y);
  }
  ASSERT_TRUE(ramp.save(QString::fromStdString(root.Path("sim/ramp.bmp"))));
  QImage red(6, 6, QImage::Format_RGB888);
  red.fill(QColor(200, 40, 10));
  ASSERT_TRUE(red.save(QString::fromStdString(root.Path("sim/red.png"))));
  QImage flat(40, 20, QImage::Format_Grayscale8);
  flat.fill(120);
  ASSERT_TRUE(flat.save(QString::fromStdString(root.Path("jpeg/flat.jpg")), "JPG", 95));
  // The scene has to be registered before the file is loaded. The file names it as Stripes, so the
  // match must ignore case.
  RegisterScene("stripes", [] {
    struct Stripes : SceneSource {
      void Render(uint64_t n, unsigned w, unsigned h, uint8_t* p) override {
        for (unsigned i = 0; i < w * h; ++i) p[i] = static_cast<uint8_t>(n + i % 2);
      }
    };
    return std::make_shared<Stripes>();
  });
  tvtest::WriteFileBytes(root.Path("sim/cameras.ini"),
                         "[CAMERA1]\r\nADDRESS=192.168.100.101\r\nSOURCE=ramp.bmp\r\n"
                         "[CAMERA2]\r\nADDRESS=192.168.001.010\r\nPIXEL_FORMAT=RGB8\r\nSOURCE=red.png\r\n"
                         "[CAMERA3]\r\nADDRESS=10.1.1.3\r\nWIDTH=20\r\nHEIGHT=10\r\nSOURCE=" +
                             root.Path("jpeg/flat.jpg") +
                             "\r\n"
                             "[CAMERA4]\r\nADDRESS=10.1.1.4\r\nWIDTH=4\r\nHEIGHT=2\r\nSOURCE=SCENE:Stripes\r\n"
                             "[CAMERA5]\r\nADDRESS=10.1.1.500\r\n"
                             "[CAMERA6]\r\nADDRESS=10.1.1.6\r\nSOURCE=missing.png\r\n"
                             "[CAMERA7]\r\nADDRESS=10.1.1.7\r\nWIDTH=-2\r\n"
                             "[CAMERA8]\r\nADDRESS=10.1.1.8\r\nTRIGGER=0\r\nWIDTH=16\r\nHEIGHT=8\r\n"
                             "[CAMERA9]\r\nADDRESS=10.1.1.9\r\nWIDTH=40000\r\nHEIGHT=20000\r\n"
                             "PIXEL_FORMAT=RGB8\r\nSOURCE=ramp.bmp\r\n"
                             "[CAMERA10]\r\nADDRESS=10.1.1.10\r\nWIDTH=50000\r\nHEIGHT=50000\r\n");
  auto bus = LoadSimBackend(SimConfigPath());
  SetBackend(bus);
  unsigned count = 0;
  ASSERT_EQ(BusManager().GetNumOfCameras(&count), ErrorType::kOk);
  // Skipped: the bad address, the missing file and the frames larger than an image holds.
  EXPECT_EQ(count, 5u);

  // Takes one frame from the camera at the address and hands it back as grey, so that colour and
  // grey cameras can be checked alike. A failed ASSERT leaves only the lambda; the image then
  // still holds the result of the call before.
  auto grab = [&](const char* address, Image* grey) {
    IPAddress a;
    ASSERT_TRUE(a.Parse(address));
    Guid guid;
    ASSERT_EQ(BusManager().GetCameraFromIPAddress(a, &guid), ErrorType::kOk);
    Camera camera;
    ASSERT_EQ(camera.Connect(&guid), ErrorType::kOk);
    ASSERT_EQ(camera.StartCapture(), ErrorType::kOk);
    TriggerMode mode;
    ASSERT_EQ(camera.GetTriggerMode(&mode), ErrorType::kOk);
    // A camera in free run refuses software triggers and needs none; CAMERA8 is such a one.
    if (mode.onOff) {
      ASSERT_EQ(camera.FireSoftwareTrigger(), ErrorType::kOk);
    }
    Image raw;
    ASSERT_EQ(camera.RetrieveBuffer(&raw), ErrorType::kOk);
    ASSERT_EQ(raw.Convert(PixelFormat::kMono8, grey), ErrorType::kOk);
  };
  Image g;
  grab("192.168.100.101", &g);
  ASSERT_EQ(g.GetCols(), 8u);
  ASSERT_EQ(g.GetRows(), 4u);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x) EXPECT_EQ(g.GetData()[y * 8 + x], 10 * x + y);
  }
  grab("192.168.1.10", &g);
  EXPECT_EQ(g.GetCols(), 6u);
  // The flat colour 200, 40, 10 gives (15400 + 6000 + 290 + 128) >> 8 = 85.
  EXPECT_EQ(g.GetData()[0], (77 * 200 + 150 * 40 + 29 * 10 + 128) >> 8);
  grab("10.1.1.3", &g);
  ASSERT_EQ(g.GetCols(), 20u);
  ASSERT_EQ(g.GetRows(), 10u);
  // JPEG is lossy and the picture is scaled from 40 x 20 to 20 x 10, so a pixel in the middle is
  // compared with a tolerance.
  EXPECT_NEAR(g.GetData()[5 * 20 + 10], 120, 3);
  grab("10.1.1.4", &g);
  // The first frame is number 1, so the stripes alternate between 1 and 1 + 1 = 2.
  EXPECT_EQ(g.GetData()[0], 1);
  EXPECT_EQ(g.GetData()[1], 2);
  grab("10.1.1.8", &g);  // free run from power-up, the built-in pattern
  EXPECT_EQ(g.GetCols(), 16u);
  EXPECT_EQ(CounterOf(g), 1u);
  SetBackend(nullptr);
}

}  // namespace

namespace {

TEST(SimCameraConfigFile, CamerasTakeHardwarePulsesFromOtherProcesses) {
  tvtest::TempStationRoot root;
  tvtest::WriteFileBytes(root.Path("sim/cameras.ini"),
                         "[CAMERA1]\r\nADDRESS=192.168.100.101\r\nWIDTH=16\r\nHEIGHT=8\r\n");
  // Drops any installed backend after the file is written, so that the lookup below loads the
  // cameras from this root.
  SetBackend(nullptr);
  IPAddress address;
  ASSERT_TRUE(address.Parse("192.168.100.101"));
  Guid guid;
  ASSERT_EQ(BusManager().GetCameraFromIPAddress(address, &guid), ErrorType::kOk);
  Camera camera;
  ASSERT_EQ(camera.Connect(&guid), ErrorType::kOk);
  ASSERT_EQ(camera.StartCapture(), ErrorType::kOk);
  // Comes after the lookup, which has loaded the default backend. The test needs the simulated
  // camera itself to read its counters.
  auto sim = CurrentSimBackend()->Find(address);
  ASSERT_NE(sim, nullptr);

  // Datagrams keep their order: the pulse on another line is seen, then the frame's.
  ASSERT_TRUE(SendSimHardwareTrigger(address, 1));
  // Taken before the pulse is sent, so the frame's time stamp cannot be earlier.
  const uint64_t sent_ms = platform::CurrentClock().NowMs();
  ASSERT_TRUE(SendSimHardwareTrigger(address, 0));
  // A limited wait, so that a lost datagram fails the test instead of hanging it.
  camera.SetGrabTimeout(5000);
  Image frame;
  ASSERT_EQ(camera.RetrieveBuffer(&frame), ErrorType::kOk);
  EXPECT_EQ(frame.GetFrameCounter(), 1u);
  // The pulse's time travels with it.
  EXPECT_GE(frame.GetTimeStamp(), sent_ms);
  EXPECT_LE(frame.GetTimeStamp(), sent_ms + 1000);
  EXPECT_EQ(sim->stats().hardware_triggers, 2u);

  // A fault datagram: the next two retrievals fail, then frames come again. Words that do
  // not name a fault or a count out of range change nothing.
  ASSERT_TRUE(tvtest::WaitFor([&] { return SendSimFaultDatagram("192.168.100.101 fault melt 2"); }));
  ASSERT_TRUE(SendSimFaultDatagram("192.168.100.101 fault retrieve 5000"));
  ASSERT_TRUE(SendSimFaultDatagram("192.168.100.101 fault retrieve 2"));
  // No trigger is pending, so these calls can end only through the fault or the timeout. Had the
  // count of 5000 been accepted, the retrieval after the next pulse would fail as well.
  EXPECT_EQ(camera.RetrieveBuffer(&frame), ErrorType::kRetrieveFailed);
  EXPECT_EQ(camera.RetrieveBuffer(&frame), ErrorType::kRetrieveFailed);
  ASSERT_TRUE(SendSimHardwareTrigger(address, 0));
  EXPECT_EQ(camera.RetrieveBuffer(&frame), ErrorType::kOk);
  camera.Disconnect();
}

}  // namespace
