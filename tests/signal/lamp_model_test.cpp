// The signal-lamp model: the configured cycle, the speed fallback and the return to
// signal mode, the yellow time, lamp faults and the lamp-head check.
#include <gtest/gtest.h>

#include <memory>

#include "platform/clock.h"
#include "signal/signal_lamp_set_list.h"
#include "signal/signal_violation.h"
#include "signal_station.h"
#include "support/recording_window.h"

namespace {

using signaltest::SignalStation;

// Drives one CSignalViolation of camera 0 through lamp reports and reads the outcome from its
// flags, the settings, the shared blocks and two recording windows. Its verdict flags read the
// other way round from their names: 1 means good, 0 means broken.
class LampModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    st_ = std::make_unique<SignalStation>();
    CLocalInfoSet& s = st_->set;
    CLocalMemorySet& m = *s.m_pLocalMemorySet;
    m.SIGNALLAMP_CYCLE_CHECK = 1;
    m.SIGNALLAMP_CYCLE_CNT = 4;
    // The cycle holds lamp numbers, the set below holds the bits a report carries: cycle entry 3
    // is met by a report of 4, entry 4 by a report of 8. Unused places up to ten are zeroed.
    const int cycle[4] = {1, 2, 3, 4};  // red, yellow, left arrow, green
    for (int i = 0; i < 10; ++i) m.SIGNALLAMP_CYCLE[i] = i < 4 ? cycle[i] : 0;
    const int set[4] = {1, 2, 4, 8};
    for (int i = 0; i < 10; ++i) m.SIGNALLAMP_SET[i] = i < 4 ? set[i] : 0;
    m.SIGNALLAMP_ERROR_CNT = 3;
    m.SIGNALLAMP_RECOVER_MODE_USE = 1;
    m.SIGNALLAMP_CHECK_SAVE = 0;
    m.YELLOWLAMP_CHECK_SAVE = 0;
    m.SIGNALLAMP_YELLOW_TIME_CHECK = 0;
    m.SIGNALLAMP_YELLOW_TIME = 4;
    m.RED_LAMP_CYCLE = 0;
    m.SIGNLAMP_TYPE = 3;
    m.LAMP_LEVEL_RED = m.LAMP_LEVEL_YELLOW = m.LAMP_LEVEL_LEFT = m.LAMP_LEVEL_GREEN = 100;
    // 200 lies above the lamp levels of 100 just set. Index 0 is left alone because it is no input
    // level: the lamp-head check puts a letter there.
    for (int i = 1; i <= 4; ++i) st_->blocks.c_LocalStatusMMF->bySignalLamp[i] = 200;  // input levels
    s.OPERATION_MODE = 0;
    for (int i = 0; i < 4; ++i) s.ENFORCE_MODE[i] = i == 0 ? 3 : (i == 1 ? 5 : 1);
    main_ = std::make_unique<tvtest::RecordingWindow>(s.edition().window_title);
    watchdog_ = std::make_unique<tvtest::RecordingWindow>("Quorrel", 1);
    sv_ = std::make_unique<CSignalViolation>(0, &s, &st_->display, &st_->display);
  }
  // The model advances by one step per call, so the order of reports is the whole input of a test;
  // time matters only where a test installs a fake clock.
  void Report(BYTE lamp, int camera = 0) { sv_->SignalLampCycleCheck(camera, lamp, 'u', 0, 0); }
  void Cycle() {
    for (BYTE l : {1, 2, 4, 8}) Report(l);
  }
  // Points into the shared block instead of copying it, so every call shows the modes as they
  // stand at that moment.
  const BYTE* DtuModes(int record = 0) { return st_->blocks.c_DtuStatusMMF[record].byEnforceMode; }

  // Members are destroyed in reverse order: the signal-violation object goes first, while the
  // windows and the station whose settings and display it was given still exist.
  std::unique_ptr<SignalStation> st_;
  std::unique_ptr<tvtest::RecordingWindow> main_;
  std::unique_ptr<tvtest::RecordingWindow> watchdog_;
  std::unique_ptr<CSignalViolation> sv_;
};

TEST_F(LampModelTest, TheThirdMismatchFallsBackToSpeedAndThreeCleanCyclesRestoreTheModes) {
  CLocalMemorySet& m = *st_->set.m_pLocalMemorySet;
  Cycle();
  Report(1);
  EXPECT_EQ(st_->set.m_LampCycle.RecvInitLamp, 1);
  // The expected lamp moves on even after a mismatch: following the 1, the reports 8, 1, 2 are
  // held against 2, 4, 8, which makes three misses in a row.
  Report(8);  // yellow expected
  Report(1);  // left arrow expected
  // Two misses stay below SIGNALLAMP_ERROR_CNT of 3, so nothing is saved and the cycle flag still
  // reads good.
  EXPECT_EQ(m.SIGNALLAMP_CHECK_SAVE, 0);
  EXPECT_EQ(sv_->m_bSignalLampCycleBroken, 1);
  Report(2);  // green expected: the third mismatch
  for (int i = 0; i < 4; ++i) EXPECT_EQ(DtuModes()[i], 1) << i;
  EXPECT_TRUE(main_->WaitFor(0x425, 21, 0));
  EXPECT_EQ(m.SIGNALLAMP_CHECK_SAVE, 1);
  EXPECT_NE(st_->station.Read("D:/M3QT2/Data/LocalMemorySet.ini").find("SIGNALLAMP_CHECK_SAVE=1"), std::string::npos);
  EXPECT_EQ(st_->set.LAMP_ENFORCE_MODE[0], 3);
  EXPECT_EQ(st_->set.LAMP_ENFORCE_MODE[1], 5);
  const std::string log = st_->SystemLog();
  EXPECT_NE(log.find("E[1/3] 체크"), std::string::npos);
  EXPECT_NE(log.find("E[2/3] 체크"), std::string::npos);
  EXPECT_NE(log.find("속도모드 변경"), std::string::npos);

  // Learning again from the next lamp, then three whole clean cycles.
  Report(4);
  // These two reports finish a cycle begun at the left arrow. With the two Cycle() calls below,
  // green arrives three times, and the modes return only during the last of them.
  Report(8);
  EXPECT_EQ(DtuModes()[0], 1);
  Cycle();
  EXPECT_EQ(DtuModes()[0], 1);
  EXPECT_EQ(watchdog_->Count(0x413, 165, 4), 0u);
  Cycle();
  EXPECT_EQ(DtuModes()[0], 5);  // mode 3 (signal and speed)
  EXPECT_EQ(DtuModes()[1], 4);  // mode 5 (signal)
  EXPECT_EQ(DtuModes()[2], 1);
  EXPECT_EQ(m.SIGNALLAMP_CHECK_SAVE, 0);
  EXPECT_TRUE(watchdog_->WaitFor(0x413, 165, 4));
  EXPECT_TRUE(main_->WaitFor(0x425, 21, 0, 2));
  EXPECT_NE(st_->SystemLog().find("신호모드 변경 3 5 1 1"), std::string::npos);
}

TEST_F(LampModelTest, WithoutTheRecoveryModeTheStationStaysInSpeedMode) {
  st_->set.m_pLocalMemorySet->SIGNALLAMP_RECOVER_MODE_USE = 0;
  Cycle();
  Report(1);
  for (BYTE l : {8, 1, 2}) Report(l);
  ASSERT_EQ(DtuModes()[0], 1);
  // Five clean cycles are more than the recovering station needs, so a restore that ignored the
  // switch would show here.
  for (int k = 0; k < 5; ++k) Cycle();
  EXPECT_EQ(DtuModes()[0], 1);
  EXPECT_EQ(watchdog_->Count(0x413, 165, 4), 0u);
}

TEST_F(LampModelTest, ATooLongYellowFallsBackAndASecondFallbackKeepsTheFirstModes) {
  platform::FakeClock clock(platform::MakeSystemTime(2024, 5, 1, 12));
  platform::SetCurrentClock(&clock);
  CLocalInfoSet& s = st_->set;
  CLocalMemorySet& m = *s.m_pLocalMemorySet;
  m.SIGNALLAMP_YELLOW_TIME_CHECK = 1;
  Report(1);
  Report(2);  // yellow starts
  // The limit of 4 is in seconds and the clock counts milliseconds, so 4000 meets it exactly. The
  // lamps come in the configured order, so the yellow time alone causes this fallback.
  clock.Advance(4000);
  Report(4);  // exactly the limit: too long
  EXPECT_EQ(sv_->m_bSignalLampBroken, 0);
  EXPECT_EQ(m.YELLOWLAMP_CHECK_SAVE, 1);
  EXPECT_EQ(m.SIGNALLAMP_CHECK_SAVE, 1);
  EXPECT_EQ(DtuModes()[0], 1);
  EXPECT_EQ(s.LAMP_ENFORCE_MODE[0], 3);
  // The lanes were set to speed meanwhile; a second fallback reads the first modes back.
  for (int i = 0; i < 4; ++i) s.ENFORCE_MODE[i] = 1;
  // Green, red and yellow carry on the same cycle without a mismatch, so again only the yellow
  // time, now 5 s, triggers. Had the second fallback saved the current modes, 3 and 5 would be
  // lost to 1 and recovery could never bring signal mode back.
  Report(8);
  Report(1);
  Report(2);
  clock.Advance(5000);
  Report(4);
  EXPECT_EQ(s.LAMP_ENFORCE_MODE[0], 3);
  EXPECT_EQ(s.LAMP_ENFORCE_MODE[1], 5);
  EXPECT_NE(st_->SystemLog().find("현재모드2 3 5 1 1"), std::string::npos);
  // The clock is a local of this test while the fixture's objects live until after it, so it must
  // be uninstalled before it goes out of scope.
  platform::SetCurrentClock(nullptr);
}

TEST_F(LampModelTest, FourAllOffReportsMarkTheLampsBroken) {
  for (int k = 0; k < 3; ++k) Report(0);
  EXPECT_EQ(sv_->m_bSignalLampBroken, 1);
  // Three dark reports are tolerated; the fourth clears the flag.
  Report(0);
  EXPECT_EQ(sv_->m_bSignalLampBroken, 0);
  EXPECT_EQ(+st_->blocks.c_LocalStatusMMF->byLampState, 0);
  EXPECT_NE(st_->SystemLog().find("Lamp = 신호등 OFF [0x0]"), std::string::npos);
  for (int k = 0; k < 4; ++k) Report(255);
  EXPECT_EQ(+st_->blocks.c_LocalStatusMMF->byLampState, 255);
}

TEST_F(LampModelTest, BlinkingRedStopsSignalEnforcementAtTheSixthReport) {
  st_->set.m_pLocalMemorySet->RED_LAMP_CYCLE = 10;
  st_->set.m_pLocalMemorySet->SIGNALLAMP_CYCLE_CHECK = 0;
  for (int k = 0; k < 5; ++k) Report(3);
  EXPECT_EQ(sv_->m_bSignalLampBroken, 1);
  Report(3);
  EXPECT_EQ(sv_->m_bSignalLampBroken, 0);
}

TEST_F(LampModelTest, TheLampHeadCheckNamesTheLampThatNeverLit) {
  CLocalMemorySet& m = *st_->set.m_pLocalMemorySet;
  m.SIGNLAMP_TYPE = 1;  // red, yellow, left arrow
  // The cycle check is off because this test repeats red and yellow without the lamps in between.
  m.SIGNALLAMP_CYCLE_CHECK = 0;
  Report(1);
  Report(2);
  sv_->CheckFourLampError(1);
  EXPECT_EQ(sv_->m_bSignalLampBroken, 0);
  // Index 2 counts from zero: the left arrow, third lamp of this head.
  EXPECT_EQ(sv_->m_bLampMiss[2], 1);
  EXPECT_EQ(+st_->blocks.c_LocalStatusMMF->bySignalLamp[0], 'f');
  Report(1);
  Report(2);
  Report(4);  // every lamp of the head seen: the report itself runs the check
  EXPECT_EQ(sv_->m_bSignalNormal, 1);
  EXPECT_EQ(sv_->m_bSignalLampBroken, 1);
}

TEST(LampModelStart, AnAlarmTimeOf255LeavesBothVerdictsGood) {
  SignalStation st;
  st.set.OPERATION_MODE = 0;
  st.set.m_pLocalMemorySet->SIGNAL_ALARM_TIME = 255;
  CSignalViolation sv(0, &st.set, nullptr, nullptr);
  EXPECT_EQ(sv.m_bSignalNormal, 1);
  EXPECT_EQ(sv.m_bSignalLampBroken, 1);
  // The alarm time is read at construction, so the new value needs a new object.
  st.set.m_pLocalMemorySet->SIGNAL_ALARM_TIME = 30;
  CSignalViolation other(1, &st.set, nullptr, nullptr);
  EXPECT_EQ(other.m_bSignalNormal, 0);
}

TEST_F(LampModelTest, CameraOneCannotStartTheCycleAndACycleCountOutsideTheArraysIsHeld) {
  Report(1, 1);
  EXPECT_EQ(st_->set.m_LampCycle.RecvInitLamp, 0);
  st_->set.m_pLocalMemorySet->SIGNALLAMP_CYCLE_CNT = 25;
  // The fixture's object was built with a count of 4; only a new one meets the 25.
  CSignalViolation sv(0, &st_->set, nullptr, nullptr);
  EXPECT_NE(st_->SystemLog().find("SIGNALLAMP_CYCLE_CNT 25 범위 밖"), std::string::npos);
  // Thirty reports exceed the count of 25, so an index that was not held would run past the ten
  // entries.
  for (int k = 0; k < 30; ++k) sv.SignalLampCycleCheck(0, static_cast<BYTE>(1 << (k % 4)), 'u', 0, 0);
  EXPECT_LT(st_->set.m_LampCycle.nSignalLampIndexCurr, 10);
  EXPECT_LT(st_->set.m_LampCycle.nSignalLampIndex, 10);
}

}  // namespace

namespace {

TEST(SignalLampSetList, TenStatesAreKeptAndAnEleventhIsRefused) {
  SignalStation st;
  CSignalLampSetList list;
  EXPECT_TRUE(list.Register(1));
  EXPECT_TRUE(list.Register(0));  // an empty entry still takes a place
  EXPECT_TRUE(list.Register(6));
  list.Save(st.set.m_pLocalMemorySet);
  EXPECT_EQ(st.set.m_pLocalMemorySet->SIGNALLAMP_SET[0], 1);
  EXPECT_EQ(st.set.m_pLocalMemorySet->SIGNALLAMP_SET[1], 0);
  EXPECT_EQ(st.set.m_pLocalMemorySet->SIGNALLAMP_SET[2], 0x0C);
  EXPECT_EQ(st.set.m_pLocalMemorySet->SIGNALLAMP_SET[3], 0);
  // The ini keys count from 1, the array from 0: SIGNALLAMP_SET_3 is entry 2, with state 6 stored
  // as bits 4 and 8.
  EXPECT_NE(st.station.Read("D:/M3QT2/Data/LocalMemorySet.ini").find("SIGNALLAMP_SET_3=12"), std::string::npos);
  for (int k = 3; k < 10; ++k) EXPECT_TRUE(list.Register(2));
  EXPECT_FALSE(list.Register(2));
  EXPECT_EQ(list.Position(), 10);
  // A refused entry leaves the position at 10, so the list stays full until Reset.
  EXPECT_FALSE(list.Register(9));
  list.Reset();
  EXPECT_TRUE(list.Register(4));
  EXPECT_EQ(list.Entry(0), 8);
}

}  // namespace
