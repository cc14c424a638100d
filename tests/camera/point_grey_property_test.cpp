// The driver's property control against simulated cameras: the values and flags each
// operation writes, the read-backs, the register writes and the missing-camera cases.
#include <gtest/gtest.h>

#include <thread>
#include <utility>

#include "camera/camera_station.h"
#include "camera/point_grey_class.h"
#include "platform/clock.h"
#include "platform/trace.h"
#include "sdk/sim_camera.h"
#include "support/test_support.h"

using camsdk::Property;
using camsdk::PropertyType;
using cameratest::CameraStation;

namespace {

// Two matched cameras, connected and grabbing (small frames).
class PropertyTest : public ::testing::Test {
 protected:
  // The cameras are added before the driver is made and connected. The check that entry 1 of
  // nListNo is 1 ties the driver's second index to sim[1]. Without it, a test that drives camera 1
  // could be looking at the wrong simulated camera.
  void SetUp() override {
    st.UseFrameSize(32, 16);
    sim[0] = st.AddCamera("192.168.100.101");
    sim[1] = st.AddCamera("192.168.100.102");
    st.MakeDriver();
    ASSERT_EQ(d().ConnectCamerasAndStartGrab(), 1);
    ASSERT_EQ(d().nListNo[1], 1);
  }
  CPointGreyClass& d() { return *st.driver; }
  // With no write recorded this marks the test failed and returns a default Property, because
  // back() on an empty vector is undefined.
  Property LastWrite(int camera) {
    auto writes = sim[camera]->property_writes();
    EXPECT_FALSE(writes.empty());
    return writes.empty() ? Property() : writes.back();
  }
  // Sets a property inside the camera, as if the camera had changed it itself.
  void CameraHas(int camera, PropertyType type, unsigned value, bool is_auto) {
    // The ASSERT inside this helper ends the helper alone; a calling test carries on after the
    // failure.
    Property p(type);
    p.valueA = value;
    p.autoManualMode = is_auto;
    ASSERT_EQ(sim[camera]->SetProperty(p), camsdk::ErrorType::kOk);
  }

  // Declared ahead of the station, so it is built first and destroyed last, and is in place while
  // the station comes up and goes down.
  platform::TraceCapture trace;
  CameraStation st;
  std::shared_ptr<camsdk::SimCamera> sim[2];
};

TEST_F(PropertyTest, ShutterLevelsSendTheirValuesWithEveryFlagOff) {
  // Indexed by level. Levels 0 and 7 share the value 1, so a level cannot be recovered from that
  // value.
  const unsigned expected[8] = {1, 87, 44, 29, 22, 17, 14, 1};  // levels 0 to 7
  for (int level = 0; level <= 7; ++level) {
    d().CameraShutterControl(0, level);
    const Property p = LastWrite(0);
    EXPECT_EQ(p.type, PropertyType::kShutter);
    EXPECT_EQ(p.valueA, expected[level]) << level;
    EXPECT_FALSE(p.autoManualMode);
    EXPECT_FALSE(p.absControl);
    EXPECT_FALSE(p.onOff);
    EXPECT_FALSE(p.onePush);
  }
  EXPECT_EQ(CPointGreyClass::ShutterValueOfLevel(3), 29u);
  EXPECT_EQ(CPointGreyClass::ShutterValueOfLevel(7), 1u);
}

TEST_F(PropertyTest, ShutterReadBackMapsTableValuesToLevelsAndKeepsOthers) {
  struct Case {
    unsigned value;
    bool is_auto;
    int level;
  };
  // Values 87 down to 14 come back as levels 1 to 6. 50 is in no table entry and stays 50. A raw 1
  // stays 1, so a camera set by level 7 reads back as 1, the same number that 87 gives.
  const Case cases[] = {{87, false, 1}, {44, false, 2}, {29, true, 3}, {22, false, 4},
                        {17, false, 5}, {14, false, 6}, {50, false, 50}, {1, false, 1}};
  for (const Case& c : cases) {
    CameraHas(1, PropertyType::kShutter, c.value, c.is_auto);
    d().CameraGetShutter(1);
    EXPECT_EQ(d().nShutterLevel[1], c.level) << c.value;
    EXPECT_EQ(d().bShutterAuto[1], c.is_auto ? 1 : 0) << c.value;
  }
}

TEST_F(PropertyTest, GainAndGammaWritesAndReadBacks) {
  d().CameraGainControl(0, 17);
  Property p = LastWrite(0);
  EXPECT_EQ(p.type, PropertyType::kGain);
  EXPECT_EQ(p.valueA, 17u);
  EXPECT_FALSE(p.onOff);
  EXPECT_FALSE(p.autoManualMode);
  // The value 23 and the auto flag differ from the manual 17 just written, so the read-back has to
  // come from the camera and not from what the driver last sent.
  CameraHas(0, PropertyType::kGain, 23, true);
  d().CameraGetGain(0);
  EXPECT_EQ(d().nGainValue[0], 23);
  EXPECT_EQ(d().bGainAuto[0], 1);

  // Gamma is the one written with its on/off flag set.
  d().CameraGammaControl(0);
  p = LastWrite(0);
  EXPECT_EQ(p.type, PropertyType::kGamma);
  EXPECT_EQ(p.valueA, 1280u);
  EXPECT_TRUE(p.onOff);
  EXPECT_FALSE(p.autoManualMode);
}

TEST_F(PropertyTest, DaySettingsGoToEveryPhysicalCameraInOrder) {
  // Fixture: DAY_SHUTTER 4 and 5, DAY_GAIN 10 and 10.
  // On a fake clock: the writes of each camera in turn, a 10 ms pause after shutter and gain.
  platform::FakeClock clock{platform::MakeSystemTime(2024, 3, 5, 10, 0, 0, 0)};
  // Installed before the thread starts, so that the driver's first pause already falls on the fake
  // clock.
  platform::SetCurrentClock(&clock);
  // ApplyDaySettings blocks in its pauses until the clock is advanced, so it runs on its own
  // thread while this one moves the time.
  std::thread apply([&] { d().ApplyDaySettings(); });
  auto writes = [&] { return std::make_pair(sim[0]->property_writes().size(), sim[1]->property_writes().size()); };
  // Write counts of camera 0 and camera 1 at each pause. Gamma has no pause after it, so the third
  // stop already shows camera 0's gamma and camera 1's shutter, {3, 1}. Camera 1's gamma follows
  // the last advance and is checked after the join.
  const std::pair<size_t, size_t> at_pause[] = {{1, 0}, {2, 0}, {3, 1}, {3, 2}};
  bool in_step = true;
  for (const auto& expected : at_pause) {
    // Time moves once the thread is asleep with the expected writes done; an advance made before
    // it sleeps would not count towards that pause. After one mismatch the short circuit skips the
    // remaining waits.
    in_step = in_step && tvtest::WaitFor([&] { return clock.sleepers() == 1 && writes() == expected; });
    EXPECT_TRUE(in_step) << expected.first << "," << expected.second;
    clock.Advance(10);
  }
  if (!in_step) clock.Advance(1000);  // let a wrongly paced run finish
  apply.join();
  // The clock is a local object, so it is uninstalled before the test can return. This comes after
  // the join, when the driver thread no longer uses it, and before the ASSERT below that could
  // leave early.
  platform::SetCurrentClock(nullptr);
  // Two pauses for each of two cameras, 4 x 10 ms.
  EXPECT_EQ(clock.NowMs(), 40u);
  // The fixture's shutter levels 4 and 5 as table values.
  const unsigned shutter[2] = {22, 17};
  for (int c = 0; c < 2; ++c) {
    const auto writes = sim[c]->property_writes();
    ASSERT_EQ(writes.size(), 3u) << c;
    EXPECT_EQ(writes[0].type, PropertyType::kShutter);
    EXPECT_EQ(writes[0].valueA, shutter[c]);
    EXPECT_EQ(writes[1].type, PropertyType::kGain);
    EXPECT_EQ(writes[1].valueA, 10u);
    EXPECT_EQ(writes[2].type, PropertyType::kGamma);
  }
}

TEST_F(PropertyTest, StrobeIsOnOnlyForOne) {
  // 2 follows 1 so that the strobe is on when it arrives: a call that ignored the 2 would leave
  // the flag set and fail.
  for (int on_off : {1, 2, 0}) {
    d().CameraStrobeControl(1, on_off);
    camsdk::StrobeControl s;
    ASSERT_EQ(sim[1]->GetStrobe(&s), camsdk::ErrorType::kOk);
    EXPECT_EQ(s.onOff, on_off == 1) << on_off;
    EXPECT_EQ(s.source, 1u);
    EXPECT_EQ(s.polarity, 1u);
    EXPECT_EQ(s.delay, 0.0f);
    EXPECT_EQ(s.duration, 0.0f);
  }
  // The trace carries the caller's raw 2, although the strobe was written as off.
  EXPECT_TRUE(trace.Contains("CameraStrobeControl [1]/[1], nOnOff[2]"));

  // The delay goes through the same strobe settings, but with the flag off and polarity 0 where
  // the strobe control writes 1.
  d().CameraDelayControl(0, 120);
  camsdk::StrobeControl s;
  ASSERT_EQ(sim[0]->GetStrobe(&s), camsdk::ErrorType::kOk);
  EXPECT_FALSE(s.onOff);
  EXPECT_EQ(s.source, 1u);
  EXPECT_EQ(s.polarity, 0u);
  EXPECT_FLOAT_EQ(s.delay, 120.0f);
  EXPECT_TRUE(trace.Contains("CameraDelayControl [0]/[0], nSetDelay[120]"));
}

TEST_F(PropertyTest, TriggerMode13AndItsRegister) {
  d().CameraTriggerModeControl(0, 13);
  camsdk::TriggerMode t;
  ASSERT_EQ(sim[0]->GetTriggerMode(&t), camsdk::ErrorType::kOk);
  EXPECT_TRUE(t.onOff);
  EXPECT_EQ(t.mode, 13u);
  EXPECT_EQ(t.source, 0u);
  EXPECT_EQ(t.polarity, 0u);
  EXPECT_EQ(t.parameter, 0u);
  EXPECT_TRUE(trace.Contains("CameraTriggerModeControl [0]/[0], [1][0][0][13][0]"));

  d().CameraWriteRegister(0);
  uint32_t value = 0;
  ASSERT_EQ(sim[0]->ReadRegister(0x1104, &value), camsdk::ErrorType::kOk);
  EXPECT_EQ(value, 0x40000000u);
  EXPECT_TRUE(trace.Contains("CameraWriteRegister [0]/[0] OK !!"));
  // The refusal is set on camera 1 after camera 0 has succeeded, so both trace texts are seen. The
  // power checks further down write to camera 1 again and expect to get through.
  sim[1]->InjectFault(camsdk::SimFault::kRegisterWriteRefused);
  d().CameraWriteRegister(1);
  EXPECT_TRUE(trace.Contains("CameraWriteRegister [1]/[1] Fail !! "));

  d().CameraSaveMemoryChannel(0);
  EXPECT_EQ(sim[0]->stats().memory_channel_saves, 1u);
  EXPECT_TRUE(trace.Contains("CameraSaveMemoryChannel [0]/[0] channel[-1] OK !!"));

  d().CameraPowerControl(1, 0);
  // value still holds 0x40000000 from the earlier read, so the zero expected here must come from
  // the register.
  ASSERT_EQ(sim[1]->ReadRegister(0x610, &value), camsdk::ErrorType::kOk);
  EXPECT_EQ(value, 0u);
  d().CameraPowerControl(1, 1);
  ASSERT_EQ(sim[1]->ReadRegister(0x610, &value), camsdk::ErrorType::kOk);
  EXPECT_EQ(value, 0x80000000u);
}

TEST_F(PropertyTest, SimulationModeSkipsTriggerModeRegisterAndMemoryChannel) {
  // Switched on after SetUp has connected the cameras, so the skipping is due to the mode and not
  // to a missing camera.
  st.set.SINULATION_MODE = 1;
  // Counts are compared with this snapshot, so writes made while connecting do not matter.
  const auto before = sim[0]->stats();
  d().CameraTriggerModeControl(0, 13);
  d().CameraWriteRegister(0);
  d().CameraSaveMemoryChannel(0);
  const auto after = sim[0]->stats();
  EXPECT_EQ(after.trigger_mode_writes, before.trigger_mode_writes);
  EXPECT_EQ(after.register_writes, before.register_writes);
  EXPECT_EQ(after.memory_channel_saves, before.memory_channel_saves);
  EXPECT_FALSE(trace.Contains("CameraTriggerModeControl"));
  EXPECT_FALSE(trace.Contains("CameraWriteRegister"));
}

TEST_F(PropertyTest, AutoModesIrisAndWhiteBalanceReadBeforeTheyWrite) {
  CameraHas(0, PropertyType::kShutter, 44, false);
  d().CameraShutterAuto(0, 1);
  Property p = LastWrite(0);
  EXPECT_EQ(p.type, PropertyType::kShutter);
  EXPECT_TRUE(p.autoManualMode);
  EXPECT_EQ(p.valueA, 44u);  // read first, so the value stays

  d().CameraGainAuto(0, 1);
  EXPECT_TRUE(LastWrite(0).autoManualMode);
  d().CameraIrisControl(0, 5);
  EXPECT_EQ(LastWrite(0).valueA, 5u);
  // Switching to auto must keep the 5 written just before; a write built without reading first
  // would lose it.
  d().CameraIrisAuto(0, 1);
  p = LastWrite(0);
  EXPECT_EQ(p.type, PropertyType::kIris);
  EXPECT_EQ(p.valueA, 5u);
  d().CameraGetIris(0);
  EXPECT_EQ(d().nIrisValue[0], 5);
  EXPECT_EQ(d().bIrisAuto[0], 1);

  d().CameraWhiteBalanceControl(1, 480);
  // Auto is switched off here, and the 480 must survive that write as well.
  d().CameraWhiteBalanceAuto(1, 0);
  d().CameraGetWhiteBalance(1);
  EXPECT_EQ(d().nWhiteBalanceValue[1], 480);
  EXPECT_EQ(d().bWhiteBalanceAuto[1], 0);
}

TEST_F(PropertyTest, SoftwareTriggersFireTheCameraOfTheIndex) {
  d().CameraTriggerModeControl(1, 0);
  d().CameraSWTrigger2(1);
  ASSERT_TRUE(st.capture->WaitForCount(1));
  EXPECT_EQ(sim[1]->stats().software_triggers, 1u);
  EXPECT_EQ(sim[0]->stats().software_triggers, 0u);
  EXPECT_TRUE(trace.Contains("CameraSWTrigger2 [1]/[1]"));
  d().CameraSWTrigger3(0);
  d().CameraSWTrigger4(0);
  // One trigger from each of the two calls above; camera 0 had none before them.
  EXPECT_EQ(sim[0]->stats().software_triggers, 2u);
  // Camera indices beyond the table: nothing fired, the missing-camera trace.
  d().CameraSWTrigger(5);
  // An index past the table is traced with list number -1.
  EXPECT_TRUE(trace.Contains("CameraSWTrigger [5]/[-1] 카메라 연결안됨!!!"));
}

TEST(CameraProperty, WithoutACameraTableTriggersTraceAndTheRestDoesNothing) {
  // Simulation mode: the main dialog never connects the cameras.
  platform::TraceCapture trace;
  CameraStation st;
  st.UseFrameSize(32, 16);
  st.set.SINULATION_MODE = 1;
  // The camera exists but is never connected, so its empty write list shows that the driver sent
  // nothing.
  auto sim = st.AddCamera("192.168.100.101");
  CPointGreyClass& d = st.MakeDriver();
  d.CameraSWTrigger(0);
  d.CameraSWTrigger2(1);
  d.CameraSWTrigger3(0);
  d.CameraSWTrigger4(1);
  EXPECT_TRUE(trace.Contains("CameraSWTrigger [0]/[0] 카메라 연결안됨!!!"));
  // Index 1 shows list number 0 here, where the connected fixture has 1: the list was never filled
  // in.
  EXPECT_TRUE(trace.Contains("CameraSWTrigger2 [1]/[0] 카메라 연결안됨!!!"));
  EXPECT_TRUE(trace.Contains("CameraSWTrigger3 [0]/[0] 카메라 연결안됨!!!"));
  EXPECT_TRUE(trace.Contains("CameraSWTrigger4 [1]/[0] 카메라 연결안됨!!!"));
  d.CameraShutterControl(0, 3);
  d.CameraGetShutter(0);
  d.CameraStrobeControl(0, 1);
  d.CameraPowerControl(0, 0);
  d.ApplyDaySettings();
  EXPECT_TRUE(sim->property_writes().empty());
  EXPECT_EQ(sim->stats().strobe_writes, 0u);
  // The shutter read-back leaves the level at 0 when there is no camera to ask.
  EXPECT_EQ(d.nShutterLevel[0], 0);
  EXPECT_FALSE(trace.Contains("CameraStrobeControl"));
  EXPECT_EQ(d.CameraAlive(0), 0);
}

}  // namespace
