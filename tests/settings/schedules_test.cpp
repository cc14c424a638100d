// The bus-lane and children-protection-zone schedules on a fake clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/trace.h"
#include "platform/window.h"
#include "settings/bus_lane_schedule.h"
#include "settings/child_zone_schedule.h"
#include "settings/local_info_set.h"
#include "settings/shared_word.h"
#include "support/recording_window.h"
#include "support/test_support.h"

namespace {

using platform::MakeSystemTime;

// Log lines with the station time at which they were written.
struct LogBook {
  struct Line {
    int flag;
    std::string time;  // HH:MM:SS
    std::string text;
  };
  mutable std::mutex mutex;
  std::vector<Line> lines;

  void Add(int flag, const char* text) {
    SYSTEMTIME t;
    GetLocalTime(&t);
    char time[32];
    std::snprintf(time, sizeof(time), "%02d:%02d:%02d", t.wHour, t.wMinute, t.wSecond);
    std::lock_guard<std::mutex> lock(mutex);
    lines.push_back({flag, time, text});
  }
  // Times of the lines equal to `text`.
  std::vector<std::string> TimesOf(const std::string& text) const {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::string> times;
    for (const Line& l : lines) {
      if (l.text == text) times.push_back(l.time);
    }
    return times;
  }
  bool Has(const std::string& text, int flag = 1) const {
    std::lock_guard<std::mutex> lock(mutex);
    for (const Line& l : lines) {
      if (l.text == text && l.flag == flag) return true;
    }
    return false;
  }
};

// A main window with the edition's title that counts the bus-lane notices.
class FakeMainWindow {
 public:
  std::vector<int> cameras() const {
    std::vector<int> out;
    for (const auto& m : window_.Matching(kBusLaneNoticeMessage, kBusLaneNoticeCode))
      out.push_back(static_cast<int>(m.lparam));
    return out;
  }
  size_t notices() const { return cameras().size(); }
  // Waits (bounded) until `count` notices have come, and no more.
  bool WaitNotices(size_t count) const {
    return tvtest::WaitFor([&] { return notices() >= count; }) && notices() == count;
  }

 private:
  tvtest::RecordingWindow window_{platform::Edition2().window_title};
};

// A speed station in normal operation whose camera one watches bus lane 1, on a fake
// clock that starts at `start`.
class ScheduleTest : public ::testing::Test {
 protected:
  void Start(const SYSTEMTIME& start) {
    clock_ = std::make_unique<platform::FakeClock>(start);
    platform::SetCurrentClock(clock_.get());
    set_ = std::make_unique<CLocalInfoSet>(platform::Edition2());
    CLocalInfoSet& s = *set_;
    std::snprintf(s.m_szDataDrive, sizeof(s.m_szDataDrive), "D:\\");
    s.THIS_PROGRAM_KIND = 2;
    s.OPERATION_MODE = 0;
    s.TARGET_LANE[0] = 1;
    s.nBusLaneState = 3;
    bus_ = std::make_unique<CBusLaneSchedule>(set_.get(), [this](int f, const char* t) { log_.Add(f, t); });
    child_ = std::make_unique<CChildZoneSchedule>(set_.get(), [this](int f, const char* t) { log_.Add(f, t); });
  }
  void TearDown() override {
    bus_.reset();  // joins the checking threads before the clock goes
    child_.reset();
    platform::SetCurrentClock(nullptr);
  }
  void WriteCalendar(const std::string& text) {
    std::filesystem::create_directories(root_.Path("d/M3QT2/Data"));
    ASSERT_TRUE(tvtest::WriteFileBytes(root_.Path("d/M3QT2/Data/BusPrivLane.dat"), text));
  }
  // Moves the station time to hh:mm:ss while the checking thread sleeps.
  void JumpTo(int hour, int minute, int second) {
    ASSERT_TRUE(clock_->WaitForSleepers(1, 5000));
    clock_->SetLocalTime(MakeSystemTime(2024, 5, 1, hour, minute, second));
  }
  // Lets the checking thread run `seconds` passes that leave it asleep again.
  void Passes(int seconds) { ASSERT_TRUE(clock_->AdvanceStepwise(seconds * 1000ull, 1000, 1)); }
  // The last pass: the thread ends instead of sleeping.
  void LastPass(const std::function<bool()>& ended) {
    ASSERT_TRUE(clock_->WaitForSleepers(1, 5000));
    clock_->Advance(1000);
    ASSERT_TRUE(tvtest::WaitFor(ended));
  }

  tvtest::TempStationRoot root_;
  FakeMainWindow main_;
  LogBook log_;
  std::unique_ptr<platform::FakeClock> clock_;
  std::unique_ptr<CLocalInfoSet> set_;
  std::unique_ptr<CBusLaneSchedule> bus_;
  std::unique_ptr<CChildZoneSchedule> child_;
};

constexpr const char* kPeriod = "2024/05/01 07:00:00 09:00:00\n";

TEST_F(ScheduleTest, BusLanePeriodOfTheCalendarStartsAndEndsOnTheClock) {
  WriteCalendar(std::string("# 2024 bus lane calendar\n") + "2024/04/30 07:00:00 09:00:00\n" + kPeriod);
  Start(MakeSystemTime(2024, 5, 1, 6, 0, 0));
  CLocalInfoSet& s = *set_;
  s.nNightMode[0] = 1;

  EXPECT_EQ(bus_->LoadBusLaneCalendar(0), 1);
  EXPECT_EQ(bus_->m_nBusLaneCount, 2);
  EXPECT_EQ(bus_->m_nBusLaneIndex, 1);
  EXPECT_EQ(settings::LoadShared(s.nBusLaneStartKind), 1);
  EXPECT_EQ(settings::LoadShared(s.nBusLaneState), 5);
  EXPECT_EQ(bus_->m_bCreateBusThread, 1);
  EXPECT_TRUE(log_.Has("버스전용 시간 : 20240501070000"));
  EXPECT_TRUE(log_.Has("[0] BUS_LANE: 단속 중비중... "));
  ASSERT_TRUE(main_.WaitNotices(1));

  JumpTo(6, 59, 58);
  Passes(1);  // 06:59:59
  EXPECT_EQ(settings::LoadShared(s.nBusLaneState), 5);
  Passes(1);  // 07:00:00
  EXPECT_EQ(settings::LoadShared(s.nBusLaneState), 2);
  EXPECT_EQ(settings::LoadShared(s.m_nTriggerType), 1);
  EXPECT_EQ(bus_->m_bBusLaneActive, 1);
  EXPECT_EQ(log_.TimesOf("[0] Start BUS_LANE ~~ (2)"), std::vector<std::string>{"07:00:00"});
  ASSERT_TRUE(main_.WaitNotices(2));

  // An hourly check while the period runs changes nothing.
  EXPECT_EQ(bus_->LoadBusLaneCalendar(0), 1);
  EXPECT_EQ(settings::LoadShared(s.nBusLaneState), 2);

  JumpTo(8, 59, 58);
  Passes(1);  // 08:59:59
  EXPECT_EQ(settings::LoadShared(s.nBusLaneState), 2);
  // 09:00:00: the stop runs twice in the pass and once more at the end of the thread.
  LastPass([&] { return bus_->bBusThreadRunFlag == 0 && bus_->m_nBusLaneCount == 0; });
  EXPECT_EQ(log_.TimesOf("[0] Stop BUS_LANE !! (3)"), (std::vector<std::string>{"09:00:00", "09:00:00", "09:00:00"}));
  EXPECT_EQ(log_.TimesOf("[0] Start BUS_LANE ~~ (2)").size(), 1u);
  EXPECT_EQ(settings::LoadShared(s.nBusLaneState), 3);
  EXPECT_EQ(settings::LoadShared(s.m_nTriggerType), 0);  // night mode
  EXPECT_EQ(bus_->m_bCreateBusThread, 0);
  EXPECT_EQ(bus_->m_bBusLaneActive, 0);
  ASSERT_TRUE(main_.WaitNotices(5));
  for (int camera : main_.cameras()) EXPECT_EQ(camera, 0);
}

TEST_F(ScheduleTest, BusLaneCheckInsideThePeriodStartsAtOnce) {
  WriteCalendar(kPeriod);
  Start(MakeSystemTime(2024, 5, 1, 8, 30, 0));
  ASSERT_EQ(bus_->LoadBusLaneCalendar(0), 1);
  ASSERT_TRUE(tvtest::WaitFor([&] { return settings::LoadShared(set_->nBusLaneState) == 2; }));
  EXPECT_EQ(log_.TimesOf("[0] Start BUS_LANE ~~ (2)"), std::vector<std::string>{"08:30:00"});
}

TEST_F(ScheduleTest, BusLaneSecondPeriodOfTheDayIsChosenAfterTheFirst) {
  WriteCalendar(std::string(kPeriod) + "2024/05/01 17:00:00 19:00:00\n2024/05/02 07:00:00 09:00:00\n");
  Start(MakeSystemTime(2024, 5, 1, 10, 0, 0));
  ASSERT_EQ(bus_->LoadBusLaneCalendar(0), 1);
  EXPECT_EQ(bus_->m_nBusLaneIndex, 1);
  EXPECT_TRUE(log_.Has("버스전용 시간 : 20240501170000"));
  EXPECT_EQ(settings::LoadShared(set_->nBusLaneState), 5);
}

TEST_F(ScheduleTest, BusLaneEndedDailyPeriodStopsTwiceAtOnce) {
  WriteCalendar(kPeriod);
  Start(MakeSystemTime(2024, 5, 1, 20, 0, 0));
  set_->nBusLaneStartTime = 700;
  set_->nBusLaneStopTime = 900;
  ASSERT_EQ(bus_->LoadBusLaneCalendar(0), 1);
  EXPECT_EQ(settings::LoadShared(set_->nBusLaneStartKind), 2);
  EXPECT_TRUE(log_.Has("종일 버스전용[시작] : 20240501070000"));
  EXPECT_TRUE(log_.Has("종일 버스전용[종료] : 20240501089900"));
  EXPECT_TRUE(log_.Has("[0] BUS_LANE: 전일 차로제 시행 ~~ "));
  ASSERT_TRUE(tvtest::WaitFor(
      [&] { return bus_->bBusThreadRunFlag == 0 && log_.TimesOf("[0] Stop BUS_LANE !! (3)").size() == 2; }));
  EXPECT_TRUE(log_.TimesOf("[0] Start BUS_LANE ~~ (2)").empty());
  EXPECT_EQ(settings::LoadShared(set_->nBusLaneState), 3);
  ASSERT_TRUE(main_.WaitNotices(3));  // preparing, then the two stops
}

TEST_F(ScheduleTest, BusLaneChecksThatStartNoThread) {
  Start(MakeSystemTime(2024, 5, 1, 6, 0, 0));
  CLocalInfoSet& s = *set_;
  // No calendar file.
  EXPECT_EQ(bus_->LoadBusLaneCalendar(0), 0);
  EXPECT_EQ(settings::LoadShared(s.nBusLaneState), 3);
  // Shorter than one line: no calendar.
  WriteCalendar("2024/05/01 07:00\n");
  EXPECT_EQ(bus_->LoadBusLaneCalendar(0), 0);
  EXPECT_EQ(settings::LoadShared(s.nBusLaneState), 10);
  // Another day and no daily times: a bus-lane place without a period today.
  WriteCalendar("2024/05/02 07:00:00 09:00:00\n");
  EXPECT_EQ(bus_->LoadBusLaneCalendar(0), 1);
  EXPECT_EQ(settings::LoadShared(s.nBusLaneState), 1);
  EXPECT_EQ(bus_->m_nBusLaneCount, 0);
  EXPECT_TRUE(log_.Has("[0] BUS_LANE: 설정지역 (달력 존재) ~~ "));
  // The camera's target lane is no bus lane.
  s.TARGET_LANE[1] = 2;
  EXPECT_EQ(bus_->LoadBusLaneCalendar(1), 1);
  EXPECT_EQ(settings::LoadShared(s.nBusLaneState), 4);
  EXPECT_TRUE(log_.Has("[1] BUS_LANE: 단속차로 아니다 ~~ "));
  ASSERT_TRUE(main_.WaitNotices(4));
  EXPECT_EQ(main_.cameras().back(), 1);
  // A red-light station, test operation and a camera out of the table do nothing.
  s.THIS_PROGRAM_KIND = 1;
  EXPECT_EQ(bus_->LoadBusLaneCalendar(0), 1);
  s.THIS_PROGRAM_KIND = 2;
  s.OPERATION_MODE = 1;
  EXPECT_EQ(bus_->LoadBusLaneCalendar(0), 1);
  s.OPERATION_MODE = 0;
  EXPECT_EQ(bus_->LoadBusLaneCalendar(4), 0);
  EXPECT_EQ(bus_->LoadBusLaneCalendar(-1), 0);
  EXPECT_EQ(settings::LoadShared(s.nBusLaneState), 4);
  EXPECT_EQ(clock_->sleepers(), 0);
}

TEST_F(ScheduleTest, BusLaneRecheckJoinsTheWaitingThread) {
  WriteCalendar(kPeriod);
  Start(MakeSystemTime(2024, 5, 1, 6, 0, 0));
  platform::TraceCapture trace;
  ASSERT_EQ(bus_->LoadBusLaneCalendar(0), 1);
  ASSERT_TRUE(clock_->WaitForSleepers(1, 5000));
  // A companion command checks again: the waiting thread is ended and joined, and one
  // thread watches the new choice.
  bus_->CheckBusLaneTime(0);
  EXPECT_TRUE(trace.Contains(" hBusLaneThread TerminateThread !!! "));
  ASSERT_TRUE(clock_->WaitForSleepers(1, 5000));
  EXPECT_EQ(clock_->sleepers(), 1);
  JumpTo(6, 59, 59);
  Passes(1);
  EXPECT_EQ(log_.TimesOf("[0] Start BUS_LANE ~~ (2)"), std::vector<std::string>{"07:00:00"});
  // Ending the schedule wakes and joins its thread at once.
  bus_.reset();
  EXPECT_EQ(clock_->sleepers(), 0);
}

// A check that starts no period leaves the running period's thread alone; a check that
// starts a new one ends it, with the stop line of the period it ran.
TEST_F(ScheduleTest, BusLaneRecheckEndsTheRunningThreadOnlyForANewOne) {
  WriteCalendar(kPeriod);
  Start(MakeSystemTime(2024, 5, 1, 8, 30, 0));
  CLocalInfoSet& s = *set_;
  platform::TraceCapture trace;
  ASSERT_EQ(bus_->LoadBusLaneCalendar(0), 1);
  ASSERT_TRUE(tvtest::WaitFor([&] { return settings::LoadShared(s.nBusLaneState) == 2; }));
  ASSERT_TRUE(clock_->WaitForSleepers(1, 5000));
  // The lane is no bus lane for this check: no thread starts, the running one goes on.
  s.TARGET_LANE[0] = 2;
  bus_->CheckBusLaneTime(0);
  EXPECT_EQ(settings::LoadShared(s.nBusLaneState), 4);
  EXPECT_FALSE(trace.Contains(" hBusLaneThread TerminateThread !!! "));
  EXPECT_EQ(bus_->bBusThreadRunFlag, 1);
  EXPECT_EQ(bus_->m_bBusLaneActive, 1);
  EXPECT_TRUE(log_.TimesOf("[0] Stop BUS_LANE !! (3)").empty());
  // Back to a bus lane, checked again: the running thread ends with its stop line, and
  // the new thread starts the period at once.
  s.TARGET_LANE[0] = 1;
  bus_->CheckBusLaneTime(0);
  EXPECT_TRUE(trace.Contains(" hBusLaneThread TerminateThread !!! "));
  EXPECT_EQ(log_.TimesOf("[0] Stop BUS_LANE !! (3)"), std::vector<std::string>{"08:30:00"});
  EXPECT_EQ(bus_->m_bCreateBusThread, 1);
  ASSERT_TRUE(tvtest::WaitFor([&] { return settings::LoadShared(s.nBusLaneState) == 2; }));
  EXPECT_EQ(log_.TimesOf("[0] Start BUS_LANE ~~ (2)").size(), 2u);
  ASSERT_TRUE(clock_->WaitForSleepers(1, 5000));
  EXPECT_EQ(clock_->sleepers(), 1);
}

TEST_F(ScheduleTest, LongAndMalformedCalendarLinesAreSkipped) {
  std::string text = "2024/05/01 07:00:00 09:00:00 and a long remark that runs on and on and on\n";
  text += "2024/05/01 0x:00:00 09:00:00\n";  // not a number
  text += "20\n";
  text += std::string(7000, '2');  // one long line without a line end
  Start(MakeSystemTime(2024, 5, 1, 6, 0, 0));
  WriteCalendar(text);
  EXPECT_EQ(bus_->LoadBusLaneCalendar(0), 1);
  ASSERT_EQ(bus_->m_nBusLaneCount, 1);
  EXPECT_EQ(bus_->Calendar()[0].end, 20240501090000);
}

// --- Children-protection zone.

class ChildZoneTest : public ScheduleTest {
 protected:
  void StartZone(int hour, int minute, int second, int kind, int used) {
    Start(MakeSystemTime(2024, 5, 1, hour, minute, second));
    CLocalInfoSet& s = *set_;
    s.USED_CHILDREN_SAFE = used;
    s.SAFE_TIME_KIND = kind;
    s.nSafeGotoStart = 730;
    s.nSafeGotoEnd = 900;
    s.nSafeAfterStart = 1300;
    s.nSafeAfterEnd = 1600;
    s.ENFORCE_MODE[0] = 1;
    child_->m_nSavedLaneMode = 1;
  }
};

TEST_F(ChildZoneTest, MorningPeriodStopsLaneOneAndRestoresIt) {
  StartZone(6, 0, 0, 1, 1);
  CLocalInfoSet& s = *set_;
  EXPECT_EQ(child_->CheckChildrenSafeTime(), 1);
  EXPECT_EQ(child_->m_nSafePeriod, 0);
  EXPECT_EQ(child_->m_bSafeThreadMade, 1);
  JumpTo(7, 29, 59);
  Passes(1);  // 07:30:00
  EXPECT_EQ(settings::LoadShared(s.nChildrenSafeActive), 1);
  EXPECT_EQ(settings::LoadShared(s.ENFORCE_MODE[0]), 0);
  EXPECT_EQ(log_.TimesOf("CHILDREN Safe Start ~~~ 1 [73000]"), std::vector<std::string>{"07:30:00"});
  // A check while the period runs only traces.
  EXPECT_EQ(child_->CheckChildrenSafeTime(), 1);

  JumpTo(8, 59, 59);
  LastPass([&] { return child_->m_bSafeThreadMade == 0; });  // 09:00:00
  EXPECT_EQ(log_.TimesOf("CHILDREN Safe STOP !!! 0 [90000]"), (std::vector<std::string>{"09:00:00", "09:00:00"}));
  EXPECT_EQ(settings::LoadShared(s.nChildrenSafeActive), 0);
  EXPECT_EQ(settings::LoadShared(s.ENFORCE_MODE[0]), 1);
}

TEST_F(ChildZoneTest, PeriodChoiceByKindAndTime) {
  struct Case {
    int hour, minute, kind;
    int period;  // -1 none
  };
  const Case cases[] = {
      {9, 0, 1, -1},  // after the start and not before the end
      {8, 0, 1, 0},   // inside the morning period
      {8, 0, 2, -1},  // kind 2 waits for the morning's end
      {10, 0, 2, 1},  // the afternoon period
      {10, 0, 3, 1},  // kind 3: the afternoon wins
      {6, 0, 3, 0},  {6, 0, 4, -1}, {17, 0, 2, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hour << ":" << c.minute << " kind " << c.kind);
    StartZone(c.hour, c.minute, 0, c.kind, 2);
    EXPECT_EQ(child_->CheckChildrenSafeTime(), 1);
    EXPECT_EQ(child_->m_nSafePeriod, c.period);
    EXPECT_EQ(child_->m_bSafeThreadMade, c.period >= 0 ? 1 : 0);
    if (c.period < 0) {
      char text[96];
      std::snprintf(text, sizeof(text), "어린이보호구역 설정시각 아님!!![Kind: %d/ Time: %02d%02d00]", c.kind, c.hour,
                    c.minute);
      EXPECT_TRUE(log_.Has(text, 0));
    }
    TearDown();
  }
}

TEST_F(ChildZoneTest, APeriodThatEndsInTheFirstPassLeavesNoThreadMarked) {
  // An end before the start: at 08:00 the morning period is picked, and the thread's first
  // pass stops it at once; the next check may pick again.
  StartZone(8, 0, 0, 1, 1);
  set_->nSafeGotoStart = 900;
  set_->nSafeGotoEnd = 730;
  ASSERT_EQ(child_->CheckChildrenSafeTime(), 1);
  ASSERT_TRUE(tvtest::WaitFor([&] { return child_->m_bSafeThreadMade == 0; }));
  EXPECT_EQ(log_.TimesOf("CHILDREN Safe STOP !!! 0 [73000]"), std::vector<std::string>{"08:00:00"});
  EXPECT_EQ(settings::LoadShared(set_->ENFORCE_MODE[0]), 1);
  ASSERT_EQ(child_->CheckChildrenSafeTime(), 1);
  ASSERT_TRUE(tvtest::WaitFor([&] { return log_.TimesOf("CHILDREN Safe STOP !!! 0 [73000]").size() == 2; }));
}

TEST_F(ChildZoneTest, SurchargeZoneLeavesTheLanesAlone) {
  StartZone(8, 0, 0, 1, 2);
  ASSERT_EQ(child_->CheckChildrenSafeTime(), 1);
  ASSERT_TRUE(tvtest::WaitFor([&] { return settings::LoadShared(set_->nChildrenSafeActive) == 1; }));
  EXPECT_EQ(settings::LoadShared(set_->ENFORCE_MODE[0]), 1);
  set_->OPERATION_MODE = 1;
  EXPECT_EQ(child_->CheckChildrenSafeTime(), 0);
}

}  // namespace
