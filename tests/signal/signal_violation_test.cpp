// The signal-violation object: tracking starts, finished tracks, the join with the plate
// record in either order, the make-file jobs and the speed road.
#include "signal/signal_violation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "services/queue_head.h"
#include "signal_station.h"

namespace {

using signaltest::SignalStation;

constexpr int kTrigger = 7;
const char* const kPlate = "12가3456";

class SignalViolationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    st_ = std::make_unique<SignalStation>();
    CLocalInfoSet& s = st_->set;
    s.nCamLoopChasun[0] = 1;
    s.ENFORCE_MODE[0] = 3;
    s.m_LaneLoopRecord[0] = {1, 2, 1};
    s.m_pLocalMemorySet->SIGNAL_DELAY_TIME = 500;
    s.m_pLocalMemorySet->TRACK_DELAY = 2;
    s.m_pLocalMemorySet->STREET_TYPE = 3;
    // Straight-on line at row 150.
    st_->Share(0).fStLine[0] = 0.0f;
    st_->Share(0).fStLine[1] = -150.5f;
    sv_ = std::make_unique<CSignalViolation>(0, &s, &st_->display, &st_->display);
    sv_->SetLampModelState(1, 1);
    ResetQueueRefusedCounts();
  }

  void Start(int trigger = kTrigger, BYTE lamp = 1, DWORD red = 100) {
    st_->DtuTrackingStart(0, trigger, lamp, red);
    sv_->TrackingStartIndex(0, trigger, 1);
  }
  // The tracking view's hand-over of a finished track that ends at (x, y).
  void Track(int trigger = kTrigger, int y_end = 200, DWORD duration_ms = 1000) {
    TrackShareInfo& share = st_->Share(0);
    TrackQueueSlot& slot = st_->blocks.c_TrackQueueMMF[0].slot[share.queHead];
    const POINT pts[8] = {{100, 100}, {100, 110}, {100, 120}, {100, 130}, {100, 140}, {100, 160}, {100, 180}, {100, y_end}};
    signaltest::FillTrack(slot, trigger, 1, pts);
    slot.dwEndTime = slot.dwStartTime + duration_ms;
    share.queHead = (share.queHead + 1) % 10;
    sv_->TrackingResultRecv(0);
  }
  void Plate(int speed = 50, char state = '1', int trigger = kTrigger) {
    st_->DecidedRecord(0, trigger, kPlate, speed, state);
    sv_->MakeSignalViolationResult(0, trigger % 10);
  }
  // The record of a vehicle the decision failed before building it: reserved, then
  // published 'X' with reason and speed mark 'X' and the rest of its head cleared.
  void FailedRecord(int trigger) {
    VolRecordTicket ticket;
    ASSERT_TRUE(ReserveVolRecord(st_->blocks.c_pVolQueInfo, QueueCountForCameras(st_->set.ENF_CAMERA_CNT), 0, trigger,
                                 &ticket));
    VolInfo& r = st_->Record(0, trigger % 10);
    r.cReason = 'X';
    r.cSpeedOver = 'X';
    settings::StoreShared(r.cPlateState, 'X');
  }
  const TRACKIMAGEINFO& JobImage(int k) {
    return *reinterpret_cast<const TRACKIMAGEINFO*>(st_->Job(k).byJobImage);
  }

  std::unique_ptr<SignalStation> st_;
  std::unique_ptr<CSignalViolation> sv_;
};

TEST_F(SignalViolationTest, APlateBeforeItsTrackWaitsAndTheTrackCompletesTheCase) {
  Start();
  Plate();
  EXPECT_EQ(st_->WaitingJobs(), 0);
  Track();
  ASSERT_EQ(st_->WaitingJobs(), 1);
  const MakeFileJob& job = st_->Job(0);
  EXPECT_EQ(+job.byMakeKind, 1);
  EXPECT_EQ(+job.nVolQueue, 0);
  EXPECT_EQ(+job.nVolIndex, 7);
  EXPECT_EQ(+job.dwJobParam1, 12531u);  // lane 1, kind 2, red, straight
  EXPECT_EQ(+job.dwJobParam2, 2u);      // straight
  const TRACKIMAGEINFO& block = JobImage(0);
  EXPECT_EQ(+block.nViolationCode, 12531u);
  EXPECT_EQ(+block.nImageCount, 8u);
  EXPECT_EQ(+block.nLampState, 1u);
  EXPECT_EQ(+block.nRedTime, 100u);
  EXPECT_EQ(+block.nRedTimeMs, 1000u);
  EXPECT_EQ(+block.nRedTrackMs, 2000u);
  DWORD total = 0;
  for (int k = 0; k < 8; ++k) {
    ASSERT_GT(+block.anJpegSize[k], 100u);
    EXPECT_EQ(+block.byJpeg[k][0], 0xFF);
    EXPECT_EQ(+block.byJpeg[k][1], 0xD8);
    total += block.anJpegSize[k];
  }
  EXPECT_EQ(+block.nJpegTotal, total);
  // The record stays for the file maker; the slot is free again.
  EXPECT_EQ(+st_->Record(0, 7).cReason, 'V');
  EXPECT_EQ(+sv_->Match(7).nSlot, -1);
  EXPECT_EQ(sv_->ImageBlock(7).nSlot, 255u);
  EXPECT_EQ(+st_->Share(0).m_QueTail, 1u);
  EXPECT_EQ(+st_->Share(0).nTrackTaken, 1u);
}

TEST_F(SignalViolationTest, ATrackBeforeItsPlateWaitsAndThePlateCompletesTheCase) {
  Start();
  Track();
  EXPECT_EQ(st_->WaitingJobs(), 0);
  EXPECT_EQ(+sv_->Match(7).bFinished, 1u);
  EXPECT_EQ(+sv_->Match(7).nViolationCode, 12531);
  Plate();
  ASSERT_EQ(st_->WaitingJobs(), 1);
  EXPECT_EQ(+st_->Job(0).byMakeKind, 1);
}

TEST_F(SignalViolationTest, ATrackWithoutAMovementGoesDownTheSpeedRoad) {
  Start();
  Track(kTrigger, 140);  // never beyond the straight line: code 26, no violation
  Plate(95);             // but a speed case: 95 km/h at a limit of 70
  ASSERT_EQ(st_->WaitingJobs(), 1);
  EXPECT_EQ(+st_->Job(0).byMakeKind, 2);
  EXPECT_EQ(+st_->Job(0).cReason, 's');
  Start(8);
  Track(8, 140);
  Plate(50, '1', 8);  // neither: dropped, record freed
  EXPECT_EQ(st_->WaitingJobs(), 1);
  EXPECT_EQ(+st_->Record(0, 8).cReason, 'X');
}

TEST_F(SignalViolationTest, FortyOverTheLimitStaysASignalCaseFortyOneBecomesASpeedCase) {
  const int limit = st_->set.CAR_LOAD_SPEED;
  Start();
  Track();
  Plate(limit + 40);
  ASSERT_EQ(st_->WaitingJobs(), 1);
  EXPECT_EQ(+st_->Job(0).byMakeKind, 1);
  Start(8);
  Track(8);
  Plate(limit + 41, '1', 8);
  ASSERT_EQ(st_->WaitingJobs(), 2);
  EXPECT_EQ(+st_->Job(1).byMakeKind, 2);
  EXPECT_EQ(+st_->Job(1).cReason, 's');
  // A lane in signal-only mode keeps every case a signal case.
  st_->set.ENFORCE_MODE[0] = 5;
  Start(9);
  Track(9);
  Plate(limit + 60, '1', 9);
  ASSERT_EQ(st_->WaitingJobs(), 3);
  EXPECT_EQ(+st_->Job(2).byMakeKind, 1);
}

TEST_F(SignalViolationTest, TheTrackDelayBoundIsInclusive) {
  Start();
  Track(kTrigger, 200, 2000);  // (1000 + 2000) / 1000 - 1 = 2 = TRACK_DELAY
  Plate();
  EXPECT_EQ(st_->WaitingJobs(), 1);
  Start(8);
  Track(8, 200, 3000);
  Plate(50, '1', 8);
  EXPECT_EQ(st_->WaitingJobs(), 1);
  EXPECT_EQ(+st_->Record(0, 8).cReason, 'X');
}

TEST_F(SignalViolationTest, AStreetOfTypeOneFilesTheFirstAndSeventhImages) {
  st_->set.m_pLocalMemorySet->STREET_TYPE = 1;
  Start();
  Track();
  Plate();
  ASSERT_EQ(st_->WaitingJobs(), 1);
  const TRACKIMAGEINFO& block = JobImage(0);
  EXPECT_EQ(+block.nImageCount, 2u);
  EXPECT_EQ(+block.anJpegSize[1], +block.anJpegSize[6]);
  EXPECT_EQ(std::memcmp(block.byJpeg[1], block.byJpeg[6], block.anJpegSize[6]), 0);
  EXPECT_EQ(+block.nJpegTotal, block.anJpegSize[0] + block.anJpegSize[6]);
}

// A red-lamp vehicle whose plate was not found: the decision publishes its record without a
// plate picture and sends its message at once. Whichever comes first, track or message, the
// case ends with a line that names the vehicle, and its record is freed; no job is queued.
TEST_F(SignalViolationTest, ARecordWithoutAPlatePictureIsRefusedWithALineInEitherOrder) {
  st_->set.m_pLocalMemorySet->USED_PART_RED = 1;
  for (const int trigger : {7, 8}) {
    const bool track_first = trigger == 8;
    SCOPED_TRACE(track_first ? "track first" : "plate first");
    Start(trigger);
    if (track_first) Track(trigger);
    VolInfo& r = st_->DecidedRecord(0, trigger, "", 42, '0');
    r.nPlateJpegSize = 0;
    sv_->MakeSignalViolationResult(0, trigger);
    if (!track_first) Track(trigger);
    EXPECT_EQ(st_->WaitingJobs(), 0);
    const std::string line = "camNo[0] vehicle of trigger " + std::to_string(trigger) + " without its plate picture: refused";
    EXPECT_NE(st_->SystemLog().find(line), std::string::npos);
    EXPECT_EQ(+st_->Record(0, trigger).cReason, 'X');
  }
}

// Only a record published as read ('1') or not read ('0') joins a track. A violation
// record of the vehicle's slot in any other state (here 'X' with its reason, plate and
// speed, as a record failed and then built over would be) ends the case with a line that
// names the vehicle and its state, whichever comes first; its record is freed, no job.
TEST_F(SignalViolationTest, ARecordInAnotherStateThanReadOrNotReadIsRefusedWithALineInEitherOrder) {
  st_->set.m_pLocalMemorySet->USED_PART_RED = 1;
  for (const int trigger : {7, 8}) {
    const bool track_first = trigger == 8;
    SCOPED_TRACE(track_first ? "track first" : "plate first");
    Start(trigger);
    if (track_first) Track(trigger);
    st_->DecidedRecord(0, trigger, "5750", 42, 'X');
    sv_->MakeSignalViolationResult(0, trigger);
    if (!track_first) Track(trigger);
    EXPECT_EQ(st_->WaitingJobs(), 0);
    const std::string line =
        "camNo[0] vehicle of trigger " + std::to_string(trigger) + " with its record in state 'X': refused";
    EXPECT_NE(st_->SystemLog().find(line), std::string::npos);
    EXPECT_EQ(+st_->Record(0, trigger).cReason, 'X');
    EXPECT_EQ(+sv_->Match(trigger).nSlot, -1);
  }
}

// A red-lamp vehicle whose record the decision failed and never built: the record is
// published 'X' with its head cleared, as the slot's previous vehicle's freed record is, and
// the decision reports the vehicle by its trigger. Whichever comes first, track end or
// report, the case ends with a refusal line naming the vehicle; no job. When the decision
// logged the vehicle's refusal itself, the case ends the same way and its line is traced
// only: the vehicle has one refusal line in the system log.
TEST_F(SignalViolationTest, AFailedRedLampRecordIsRefusedByItsTriggerInEitherOrder) {
  st_->set.m_pLocalMemorySet->USED_PART_RED = 1;
  for (const int trigger : {7, 18, 27, 38}) {
    const bool track_first = trigger % 10 == 8;
    const bool logged = trigger > 20;
    SCOPED_TRACE(std::string(track_first ? "track first" : "report first") + (logged ? ", logged" : ""));
    Start(trigger);
    if (track_first) Track(trigger);
    FailedRecord(trigger);
    if (track_first) {
      // The failed record alone does not end the case: it could be the previous vehicle's.
      EXPECT_EQ(+sv_->Match(trigger).bFinished, 1u);
    }
    sv_->RedLampRecordFailed(0, trigger, logged);
    if (!track_first) Track(trigger);
    EXPECT_EQ(st_->WaitingJobs(), 0);
    const std::string line =
        "camNo[0] vehicle of trigger " + std::to_string(trigger) + " with its record in state 'X': refused";
    EXPECT_EQ(st_->SystemLog().find(line) != std::string::npos, !logged);
    EXPECT_EQ(+sv_->Match(trigger).nSlot, -1);
    EXPECT_EQ(+sv_->Match(trigger).bFinished, 0u);
  }
}

// A report of a failed record ends only the case of its own trigger: the slot's vehicle
// whose track has ended and whose plate is still to come keeps its case and is filed; the
// later vehicle of the slot, reported before its track started, is refused at its track's end.
TEST_F(SignalViolationTest, AFailedRecordReportNeverEndsAnotherVehiclesCase) {
  st_->set.m_pLocalMemorySet->USED_PART_RED = 1;
  Start(9);
  Track(9);
  sv_->RedLampRecordFailed(0, 19);
  EXPECT_EQ(+sv_->Match(9).bFinished, 1u);
  EXPECT_EQ(st_->SystemLog().find("refused"), std::string::npos);
  Plate(50, '1', 9);
  ASSERT_EQ(st_->WaitingJobs(), 1);
  EXPECT_EQ(+st_->Job(0).byMakeKind, 1);
  EXPECT_EQ(st_->SystemLog().find("refused"), std::string::npos);
  Start(19);
  FailedRecord(19);
  Track(19);
  EXPECT_EQ(st_->WaitingJobs(), 1);
  EXPECT_NE(st_->SystemLog().find("camNo[0] vehicle of trigger 19 with its record in state 'X': refused, Index:9"),
            std::string::npos);
  // A report left by a vehicle whose track never started is not a later vehicle's.
  sv_->RedLampRecordFailed(0, 29);
  Start(39);
  Track(39);
  EXPECT_EQ(st_->SystemLog().find("trigger 39 with its record"), std::string::npos);
  EXPECT_EQ(+sv_->Match(9).bFinished, 1u);
}

TEST_F(SignalViolationTest, InTestOperationARecordWithoutPlateBecomesAKindSevenJob) {
  st_->set.OPERATION_MODE = 1;
  Start();
  Track();
  Plate(50, '0');
  // With USED_PART_RED 0 only the plate message starts a join for a record without plate.
  ASSERT_EQ(st_->WaitingJobs(), 1);
  EXPECT_EQ(+st_->Job(0).byMakeKind, 7);
}

// A track that ends while the decision still builds the vehicle's record (working state
// 'Z', its pictures not yet in; the plate size may still be the slot's last vehicle's)
// waits: the decision's plate message completes the case once the record is whole.
TEST_F(SignalViolationTest, ATrackDoesNotJoinARecordTheDecisionIsStillBuilding) {
  st_->set.m_pLocalMemorySet->USED_PART_RED = 1;
  Start();
  VolInfo& r = st_->DecidedRecord(0, kTrigger, kPlate, 50, 'Z');
  Track();
  EXPECT_EQ(st_->WaitingJobs(), 0);
  EXPECT_EQ(+sv_->Match(7).bFinished, 1u);
  r.cPlateState = '1';
  sv_->MakeSignalViolationResult(0, 7);
  ASSERT_EQ(st_->WaitingJobs(), 1);
  EXPECT_EQ(+st_->Job(0).byMakeKind, 1);
}

// The decision builds the plate record on its own thread while the track ends on the main
// window's: the object reads the record's fields only once it has seen the state the
// decision changes last (the flag below orders nothing, as no message does between the two).
TEST_F(SignalViolationTest, ATrackEndingWhileTheDecisionBuildsTheRecordReadsItOnlyOnceWhole) {
  st_->set.m_pLocalMemorySet->USED_PART_RED = 1;
  Start();
  std::atomic<bool> built{false};
  std::thread decision([&] {
    st_->DecidedRecord(0, kTrigger, kPlate, 50);
    built.store(true, std::memory_order_relaxed);
  });
  while (!built.load(std::memory_order_relaxed)) std::this_thread::yield();
  Track();
  decision.join();
  ASSERT_EQ(st_->WaitingJobs(), 1);
  EXPECT_EQ(+st_->Job(0).byMakeKind, 1);
}

// The decision reserves the slot again for the slot's next vehicle (clearing the record
// under the queue's mutex) while the track of the last one ends on the main window's
// thread. The object copies the record under that mutex: it joins the whole published
// record, or it finds the new one being built and waits; the new reservation stands
// either way (under ThreadSanitizer a read outside the mutex is reported as a race).
TEST_F(SignalViolationTest, ATrackEndingWhileTheDecisionReservesTheSlotAgainReadsEitherRecordWhole) {
  st_->set.m_pLocalMemorySet->USED_PART_RED = 1;
  Start();
  st_->DecidedRecord(0, kTrigger, kPlate, 50);
  VolRecordTicket next;
  std::thread decision([&] {
    EXPECT_TRUE(ReserveVolRecord(st_->blocks.c_pVolQueInfo, QueueCountForCameras(st_->set.ENF_CAMERA_CNT), 0,
                                 kTrigger + 10, &next));
  });
  Track();
  decision.join();
  EXPECT_LE(st_->WaitingJobs(), 1);
  if (st_->WaitingJobs() == 1) EXPECT_EQ(+st_->Job(0).byMakeKind, 1);
  EXPECT_NE(VolRecordOf(st_->blocks.c_pVolQueInfo, QueueCountForCameras(st_->set.ENF_CAMERA_CNT), next), nullptr);
  EXPECT_EQ(+st_->Record(0, 7).cPlateState, 'Z');
}

TEST_F(SignalViolationTest, AFullMakeFileQueueRefusesTheJobAndFreesTheRecord) {
  st_->Jobs().head.start_Q = 9;  // nine jobs wait unread
  st_->Jobs().head.end_Q = 0;
  MakeFileJob before;
  std::memcpy(&before, &st_->Jobs().job[9], 32);
  Start();
  Track();
  Plate();
  EXPECT_EQ(+st_->Jobs().head.start_Q, 9);
  EXPECT_EQ(std::memcmp(&before, &st_->Jobs().job[9], 32), 0);
  EXPECT_EQ(sv_->JobsRefused(), 1u);
  EXPECT_EQ(QueueRefusedCount(QueueKind::kMakeFile, 0), 1u);
  EXPECT_EQ(+st_->Record(0, 7).cReason, 'X');
  EXPECT_NE(st_->SystemLog().find("MakeFile Queue 가득참"), std::string::npos);
}

TEST_F(SignalViolationTest, TracksThatDoNotFitTheirStartAreRefused) {
  // An empty queue does nothing.
  sv_->TrackingResultRecv(0);
  EXPECT_EQ(+st_->Share(0).m_QueTail, 0u);
  // A car_id outside 0 to 99, a track without a start, a start of another trigger.
  Track(120);
  EXPECT_EQ(+st_->Share(0).m_QueTail, 1u);
  Track(5);
  EXPECT_EQ(+st_->Share(0).m_QueTail, 2u);
  Start(17);
  Track(kTrigger);
  EXPECT_EQ(+st_->Share(0).m_QueTail, 3u);
  EXPECT_EQ(+sv_->Match(7).bFinished, 0u);
  const std::string log = st_->SystemLog();
  EXPECT_NE(log.find("[SignalVOL]Track car_id Error[1]"), std::string::npos);
  EXPECT_NE(log.find("[SignalVOL]Not Exist Index at Tracking Queue"), std::string::npos);
  EXPECT_NE(log.find("[SignalVOL]Check Exist Index camNo[0]"), std::string::npos);
  // A start whose trigger is not the DTU's stored one is refused.
  st_->DtuTrackingStart(0, 21, 1, 100);
  sv_->TrackingStartIndex(0, 22, 1);
  EXPECT_EQ(+sv_->Request(1).triggerIndex, 0u);
}

TEST_F(SignalViolationTest, TheVirtualRedTestWorksOnlyInTestOperation) {
  CLocalInfoSet& s = st_->set;
  s.bVirtualRedSignal[0] = 1;
  Start(kTrigger, 8, 0);  // green
  EXPECT_EQ(sv_->Request(7).byLampState, 8);
  EXPECT_EQ(s.m_bVirtualSignalTest[0], 0);
  EXPECT_EQ(s.bVirtualRedSignal[0], 0);
  EXPECT_NE(st_->SystemLog().find("가상 신호위반 테스트 거부"), std::string::npos);
  s.OPERATION_MODE = 1;
  s.bVirtualRedSignal[0] = 1;
  Start(kTrigger, 8, 0);
  EXPECT_EQ(sv_->Request(7).byLampState, 1);
  EXPECT_EQ(+sv_->Request(7).nRedTime, 51u);
  EXPECT_EQ(s.m_bVirtualSignalTest[0], 1);
}

TEST_F(SignalViolationTest, ATrackThatWasNotHandedOverFreesItsWaitingPlateRecord) {
  Start();
  Plate();
  sv_->TrackingDropped(0, kTrigger);
  EXPECT_EQ(st_->WaitingJobs(), 0);
  EXPECT_EQ(+st_->Record(0, 7).cReason, 'X');
  // A speeding vehicle still becomes a speed case.
  Start(8);
  sv_->TrackingDropped(0, 8);
  Plate(95, '1', 8);
  ASSERT_EQ(st_->WaitingJobs(), 1);
  EXPECT_EQ(+st_->Job(0).byMakeKind, 2);
}

TEST_F(SignalViolationTest, AtTheEndEachVehicleWhoseTrackIsStillOpenIsGivenUpWithALogLine) {
  // Trigger 7: plate read, track still running. Trigger 8: track running, no plate yet.
  // Trigger 3: track and plate joined (a job). Trigger 4: track back, waiting for its plate.
  Start(7);
  Plate(50, '1', 7);
  Start(8);
  Start(3);
  Track(3);
  Plate(50, '1', 3);
  Start(4);
  Track(4);
  ASSERT_EQ(st_->WaitingJobs(), 1);
  EXPECT_EQ(sv_->OpenTrack(7), 7);
  EXPECT_EQ(sv_->OpenTrack(3), -1);

  EXPECT_EQ(sv_->GiveUpOpenTracks(), 2);
  EXPECT_EQ(sv_->TracksGivenUp(), 2u);
  const std::string log = st_->SystemLog();
  EXPECT_NE(log.find("[SignalVOL]NO Terminate TRACKING...give up at exit!![0] car_id:7, Index:7 [12"),
            std::string::npos);
  EXPECT_NE(log.find("[SignalVOL]NO Terminate TRACKING...give up at exit!![0] car_id:8, Index:8 [-]"), std::string::npos);
  EXPECT_EQ(log.find("car_id:3, Index:3"), std::string::npos);
  EXPECT_EQ(log.find("car_id:4, Index:4"), std::string::npos);
  // The waiting plate record is freed; the filed one stays for the file maker, and the
  // finished track still waits for its plate.
  EXPECT_EQ(+st_->Record(0, 7).cReason, 'X');
  EXPECT_EQ(+st_->Record(0, 3).cReason, 'V');
  EXPECT_EQ(st_->WaitingJobs(), 1);
  EXPECT_EQ(+sv_->Match(4).bFinished, 1u);
  // Once given up, a vehicle is not given up again.
  EXPECT_EQ(sv_->GiveUpOpenTracks(), 0);
  EXPECT_EQ(sv_->TracksGivenUp(), 2u);
}

TEST_F(SignalViolationTest, AGivenUpTrackLeavesAnotherVehiclesRecordOfTheSlotAlone) {
  // The slot's record belongs to an older trigger of the same slot (17), not to the open track (7).
  st_->DecidedRecord(0, 17, kPlate, 50);
  Start(7);
  EXPECT_EQ(sv_->GiveUpOpenTracks(), 1);
  EXPECT_EQ(+st_->Record(0, 7).cReason, 'V');
  EXPECT_NE(st_->SystemLog().find("car_id:7, Index:7 [-]"), std::string::npos);
}

TEST_F(SignalViolationTest, LampVerdictsThatForbidSignalEnforcementMakeTheCaseASpeedCase) {
  sv_->SetLampModelState(0, 1);
  Start();
  Track();
  Plate(95);
  ASSERT_EQ(st_->WaitingJobs(), 1);
  EXPECT_EQ(+st_->Job(0).byMakeKind, 2);
  EXPECT_TRUE(st_->display.Saw("과속밖에 안됩니다 !!!"));
}

TEST_F(SignalViolationTest, TestCarsAreFoundByTheirWholePlate) {
  std::snprintf(st_->set.CAR_NUMBER[3], 20, "%s", kPlate);
  EXPECT_EQ(sv_->CheckTestCarPlate("  12가3456"), 1);
  EXPECT_EQ(sv_->CheckTestCarPlate("12가345"), 0);
  EXPECT_EQ(sv_->CheckTestCarPlate("   "), 0);
}

}  // namespace
