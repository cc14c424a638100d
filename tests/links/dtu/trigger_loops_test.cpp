// The DTU trigger loops against the real camera driver's records and capture processes,
// without ports: frames are handed to the loops directly, camera frames to the capture
// processes, and the answers wait in the DTU object's send queues.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "camera/camera_time.h"
#include "services/trigger_records.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "sim_frame.h"
#include "support/held_clock.h"
#include "trigger_fixture.h"

namespace {

using dtutest::Bytes;
using dtutest::TriggerStation;
using dtutest::Vehicle;

constexpr UINT kTrack = 0x41A;

Bytes Nak(BYTE opcode) { return sim::EncodeFrame(opcode, {0x15, 0x02}); }

// Sends the priming vehicle of a camera: its exit finds no image while the capture
// process is not yet in step, so the vehicle is given up and the camera is in step.
void Prime(TriggerStation& t, BYTE lane, BYTE index) {
  t.control->ReceivedViolationVehicleData_Loop(0x31, 20, Vehicle(1, 1, index, lane).data());
  t.control->ReceivedViolationVehicleData_Loop(0x31, 20, Vehicle(1, 2, index, lane).data());
}

TEST(TriggerLoops, TriggerIndexZeroIsRefusedUnderTheReceivedOpcodeAndStoresNothing) {
  struct Case {
    const char* form;
    BYTE opcode;
    int link;
    BYTE inout;
    BYTE lane;
    const char* line;
  } cases[] = {
      {"plain", 0x23, 0, 1, 1, "[MainDtu] >> ERROR DTU Trigger [0] Index : 0 \n"},
      {"loop", 0x31, 0, 1, 1, "[MainDtu_Loop] >> ERROR DTU Trigger [0] Index : 0 \n"},
      {"3m", 0x31, 0, 1, 1, "[MainDtu_3M] >> ERROR DTU Trigger [0] Index : 0 \n"},
      {"image", 0x36, 0, 2, 1, "[MainDtu_Image] >> ERROR DTU Trigger [0] Index : 0 \n"},
      {"plain3", 0x23, 2, 1, 3, "[MainDtu3] >> ERROR DTU Trigger [1] Index : 0 \n"},
      {"3m2", 0x31, 2, 1, 4, "[MainDtu_3M2] >> ERROR DTU Trigger [1] Index : 0 \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    TriggerStation t;
    t.Set().RADAR_NUMBER = 2;
    t.Build();
    const Bytes data = Vehicle(1, c.inout, 0, c.lane);
    CDtuControl& d = *t.control;
    const std::string form = c.form;
    if (form == "plain") d.ReceivedViolationVehicleData(c.opcode, 20, data.data());
    if (form == "loop") d.ReceivedViolationVehicleData_Loop(c.opcode, 20, data.data());
    if (form == "3m") d.ReceivedViolationVehicleData_3M(c.opcode, 20, data.data());
    if (form == "image") d.ReceivedViolationVehicleData_Image(c.opcode, 20, data.data());
    if (form == "plain3") d.ReceivedViolationVehicleData3(c.opcode, 20, data.data());
    if (form == "3m2") d.ReceivedViolationVehicleData_3M2(c.opcode, 20, data.data());
    EXPECT_EQ(t.Sent(c.link), std::vector<Bytes>{Nak(c.opcode)});
    EXPECT_NE(t.station.SystemLog().find(c.line), std::string::npos);
    for (int cam = 0; cam < 2; ++cam) EXPECT_EQ(+t.Record(cam, 0).b2ndRecvFlag, 0u);
    EXPECT_EQ(t.Set().bDtuTriggerPending[0], 0);
  }
  // The exact frame of the loop form's answer.
  EXPECT_EQ(Nak(0x31), (Bytes{0x10, 0x02, 0x31, 0x02, 0x15, 0x02, 0x10, 0x03, 0x49, 0x20}));
}

TEST(TriggerLoops, AnExitIndexOtherThanTheLanesEntryIsRefusedAndLeavesTheSlot) {
  struct Case {
    bool loop;
    const char* line;
  } cases[] = {
      {true, "[MainDtu_Loop] >> ERROR Mismatch Trigger [0] Index : 13 != 14 \n"},
      {false, "[MainDtu_3M 0] >> Second ERROR Mismatch Trigger [0] Index : 13 != 14 \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loop ? "loop" : "3m");
    TriggerStation t;
    t.Build();
    CDtuControl& d = *t.control;
    auto frame = [&](BYTE inout, BYTE index) {
      const Bytes v = Vehicle(0, inout, index, 1);
      if (c.loop) {
        d.ReceivedViolationVehicleData_Loop(0x31, 20, v.data());
      } else {
        d.ReceivedViolationVehicleData_3M(0x31, 20, v.data());
      }
    };
    frame(1, 13);
    frame(2, 14);
    EXPECT_EQ(t.Sent(0), std::vector<Bytes>{Nak(0x31)});
    EXPECT_NE(t.station.SystemLog().find(c.line), std::string::npos);
    EXPECT_EQ(+t.Record(0, 3).b2ndRecvFlag, 1u);  // the entry of 13 waits as it was
    EXPECT_EQ(t.Record(0, 3).byTriggerIndex, 13);
    EXPECT_EQ(+t.Record(0, 4).b3rdRecvFlag, 0u);
    EXPECT_EQ(t.Set().bDtuTriggerPending[0], 0);
    EXPECT_EQ(t.Set().bRadarImageRecv[0], 3);
    EXPECT_EQ(t.Set().bDtuImageRecv[0], c.loop ? 0 : 3);  // the loop form keeps the other state
  }
}

TEST(TriggerLoops, LoopFormQueuesAOneImageVehicleAtItsExitWithBothDataBlocks) {
  TriggerStation t;
  t.Build();
  CDtuControl& d = *t.control;
  Prime(t, 1, 12);
  EXPECT_EQ(t.driver->nOldTriggerIndex[0], 12);
  EXPECT_EQ(t.StartQ(0), 0);  // the priming vehicle was given up

  const Bytes entry = Vehicle(1, 1, 13, 1, {60, 60, 0, 59, 50, 1, 44, 1, 84, 0, 0, 0, 7, 0, 0, 0});
  Bytes exit = entry;
  exit[1] = 2;
  exit[4] = 61;
  d.ReceivedViolationVehicleData_Loop(0x31, 20, entry.data());
  EXPECT_EQ(t.driver->nImageTriggerIndex[0], 13);
  EXPECT_EQ(t.Set().bDtuTriggerPending[0], 1);  // the entry waits for its image and exit
  t.LoopFrame(0, 77);
  EXPECT_EQ(+t.FrameRecord(0, 3).bImageRecvFlag, 1u);  // "First One": waits for the exit
  EXPECT_EQ(t.StartQ(0), 0);
  d.ReceivedViolationVehicleData_Loop(0x31, 20, exit.data());

  ASSERT_EQ(t.StartQ(0), 1);
  EXPECT_EQ(+t.Queue(0).qIndex[0], 3);
  EXPECT_EQ(t.Queue(0).byLastTriggerIndex, 13);
  const VehicleImageSlot& v = t.QueueSlot(0, 3);
  EXPECT_EQ(+v.cameraNo, 0);
  EXPECT_EQ(v.byTriggerIndex, 13);
  EXPECT_EQ(v.byImageKind, 'F');
  EXPECT_EQ(Bytes(v.byFirstDtuData, v.byFirstDtuData + 20), entry);
  EXPECT_EQ(Bytes(v.bySecondDtuData, v.bySecondDtuData + 20), exit);
  EXPECT_EQ(+v.nLoopData, 7u);  // payload byte 16
  EXPECT_EQ(+v.nImageSize, static_cast<DWORD>(t.driver->nCropSize[0]));
  EXPECT_EQ(+v.nWidth, 56u);
  EXPECT_EQ(+v.nHeight, 44u);
  EXPECT_EQ(v.pImageOne[0], 77);
  EXPECT_EQ(v.pImageOne[v.nImageSize - 1], 77);
  EXPECT_GT(+v.tmImage.time, 0);
  // The slot is free again and the camera idle.
  EXPECT_EQ(+t.Record(0, 3).b2ndRecvFlag, 0u);
  EXPECT_EQ(+t.FrameRecord(0, 3).bImageRecvFlag, 0u);
  EXPECT_EQ(t.Set().bDtuProcess[0][13], 1);
  EXPECT_EQ(t.Set().bDtuTriggerPending[0], 0);
  EXPECT_EQ(t.Set().bRadarImageRecv[0], 3);
}

// A vehicle that left the loops while its image had not come, followed by the next
// vehicle's entry: it can no longer be completed and is dropped with a line; the next
// vehicle is completed by the frame that comes.
TEST(TriggerLoops, LoopFormDropsAVehicleWhoseImageDidNotComeBeforeTheNextEntryWithALine) {
  TriggerStation t;
  t.Build();
  CDtuControl& d = *t.control;
  Prime(t, 1, 12);
  Bytes entry = Vehicle(1, 1, 13, 1, {60, 60, 0, 59, 50, 1, 44, 1, 84, 0, 0, 0, 7, 0, 0, 0});
  Bytes exit = entry;
  exit[1] = 2;
  d.ReceivedViolationVehicleData_Loop(0x31, 20, entry.data());
  d.ReceivedViolationVehicleData_Loop(0x31, 20, exit.data());  // no image yet: waits
  EXPECT_EQ(+t.Record(0, 3).b3rdRecvFlag, 1u);
  EXPECT_EQ(t.station.SystemLog().find("dropped"), std::string::npos);

  entry[2] = 14;
  exit[2] = 14;
  d.ReceivedViolationVehicleData_Loop(0x31, 20, entry.data());
  EXPECT_NE(t.station.SystemLog().find("camNo[0] vehicle of trigger 13 left without its camera image before trigger 14: "
                                       "dropped"),
            std::string::npos);
  // One line for the vehicle: the entry's refusal of a vehicle still awaiting its image
  // does not log it again.
  EXPECT_EQ(t.station.SystemLog().find("vehicle [13] without its camera image: refused"), std::string::npos);
  EXPECT_EQ(+t.Record(0, 3).b3rdRecvFlag, 0u);
  t.LoopFrame(0, 77);
  d.ReceivedViolationVehicleData_Loop(0x31, 20, exit.data());
  ASSERT_EQ(t.StartQ(0), 1);
  EXPECT_EQ(t.Queue(0).byLastTriggerIndex, 14);
}

// The loop form notes when each entry frame came in, for the grab loop's check of a
// frame's exposure time; an exit frame and the other forms do not.
TEST(TriggerLoops, LoopFormEntriesNoteWhenTheyCameInForTheGrabLoop) {
  TriggerStation t;
  t.Build();  // the driver sleeps while it is built: on the real clock
  HeldClock held;  // taken away before the station goes
  held.Install();
  platform::FakeClock& clock = held.clock;
  CDtuControl& d = *t.control;
  clock.Advance(5000);
  d.ReceivedViolationVehicleData_Loop(0x31, 20, Vehicle(1, 1, 13, 1).data());
  clock.Advance(200);
  d.ReceivedViolationVehicleData_Loop(0x31, 20, Vehicle(1, 2, 13, 1).data());
  EXPECT_EQ(t.driver->nLoopTriggerMs[0], 5000u);
  EXPECT_EQ(t.driver->nLoopLastEventMs[0], 5200u);  // the exit
  clock.Advance(100);
  d.ReceivedViolationVehicleData_Loop(0x31, 20, Vehicle(1, 1, 14, 1).data());
  EXPECT_EQ(t.driver->nLoopTriggerMs[0], 5300u);
  EXPECT_EQ(t.driver->nLoopPrevTriggerMs[0], 5000u);
  EXPECT_EQ(t.driver->nLoopLastEventMs[0], 0u);
  EXPECT_EQ(t.driver->nImageTriggerIndex[0], 14);
  d.ReceivedViolationVehicleData(0x23, 16, Vehicle(1, 1, 41, 3).data());  // a radar station's frame
  EXPECT_EQ(t.driver->nLoopTriggerMs[1], 0u);
}

// Under load a camera's frame can come before the trigger loop has read the entry frame
// of its vehicle (the camera exposes at the DTU's pulse): the grab loop holds it and the
// entry hands it to that vehicle, which is then completed at its exit. A held frame
// exposed before the previous vehicle's entry came in is not the new vehicle's.
TEST(TriggerLoops, LoopFormGivesAFrameThatCameBeforeItsEntryFrameToThatVehicle) {
  TriggerStation t;
  t.Build();  // the driver sleeps while it is built: on the real clock
  HeldClock held;  // taken away before the station goes
  held.Install();
  platform::FakeClock& clock = held.clock;
  CDtuControl& d = *t.control;
  Prime(t, 1, 12);
  auto vehicle = [&](BYTE index, BYTE speed, BYTE inout) {
    Bytes v = Vehicle(1, inout, index, 1, {speed, speed, 0, speed, 0, 1, 44, 1, 84, 0, 0, 0, 7, 0, 0, 0});
    return v;
  };
  auto hold = [&](BYTE value, uint64_t exposed) {
    std::lock_guard<std::recursive_mutex> lock(CameraTriggerLock(0));
    t.driver->HoldEarlyLoopFrame(0, t.Picture(value).data(), exposed);
  };
  // Vehicle 13 in order: entry, frame, exit.
  clock.Advance(5000);
  d.ReceivedViolationVehicleData_Loop(0x31, 20, vehicle(13, 38, 1).data());
  t.LoopFrame(0, 77);
  clock.Advance(300);
  d.ReceivedViolationVehicleData_Loop(0x31, 20, vehicle(13, 38, 2).data());
  ASSERT_EQ(t.StartQ(0), 1);
  EXPECT_EQ(t.Set().bRadarImageRecv[0], 3);  // no vehicle waits

  // Vehicle 14's frame (pulse at 8000) comes before its entry frame is read (8030).
  clock.Advance(2700);
  hold(88, clock.NowMs());
  clock.Advance(30);
  d.ReceivedViolationVehicleData_Loop(0x31, 20, vehicle(14, 42, 1).data());
  EXPECT_EQ(+t.FrameRecord(0, 4).bImageRecvFlag, 1u);  // the held frame is the vehicle's
  EXPECT_EQ(t.Set().bRadarImageRecv[0], 2);
  clock.Advance(300);
  d.ReceivedViolationVehicleData_Loop(0x31, 20, vehicle(14, 42, 2).data());
  ASSERT_EQ(t.StartQ(0), 2);
  const VehicleImageSlot& v = t.QueueSlot(0, 4);
  EXPECT_EQ(v.byTriggerIndex, 14);
  EXPECT_EQ(v.bySecondDtuData[4], 42);
  EXPECT_EQ(v.pImageOne[0], 88);
  EXPECT_EQ(v.pImageOne[v.nImageSize - 1], 88);
  EXPECT_EQ(t.station.SystemLog().find("left without its camera image"), std::string::npos);

  // A frame exposed before vehicle 14's entry came in, held till vehicle 15's entry, is
  // not surely vehicle 15's (the frame before it in the camera's order, or its own with the
  // entry frames read late): dropped, and vehicle 15 waits for no later frame, which
  // could be the next vehicle's; it is refused with a line at the next entry.
  hold(99, clock.NowMs() - 400);
  clock.Advance(200);
  d.ReceivedViolationVehicleData_Loop(0x31, 20, vehicle(15, 50, 1).data());
  EXPECT_EQ(+t.FrameRecord(0, 5).bImageRecvFlag, 0u);
  EXPECT_EQ(t.Set().bRadarImageRecv[0], 3);
  EXPECT_NE(t.station.SystemLog().find("frame held from 600 ms before the entry of trigger [15] is not surely its: "
                                       "camera frame dropped"),
            std::string::npos);
  d.ReceivedViolationVehicleData_Loop(0x31, 20, vehicle(15, 50, 2).data());
  EXPECT_EQ(t.StartQ(0), 2);
  clock.Advance(300);
  d.ReceivedViolationVehicleData_Loop(0x31, 20, vehicle(16, 50, 1).data());
  EXPECT_NE(t.station.SystemLog().find("vehicle of trigger 15 left without its camera image before trigger 16: dropped"),
            std::string::npos);
  // A held frame is offered once.
  EXPECT_FALSE(t.driver->TakeEarlyLoopFrame(0));
}

// An entry frame lost on the line (its trigger index skipped) or refused for its index 0
// still pulsed the camera: that frame goes to no vehicle, and the next vehicles get their
// own frames (frames handed as the grab loop hands a camera's vehicle frames).
TEST(TriggerLoops, LoopFormDropsTheFramesOfPulsesWithoutACountedEntryAndPairsTheNextVehicles) {
  TriggerStation t;
  t.Build();  // the driver sleeps while it is built: on the real clock
  HeldClock held;  // taken away before the station goes
  held.Install();
  platform::FakeClock& clock = held.clock;
  CDtuControl& d = *t.control;
  clock.Advance(5000);
  Prime(t, 1, 20);
  uint64_t counter = 0;
  auto vehicle = [&](BYTE index, BYTE inout) {
    return Vehicle(1, inout, index, 1, {60, 60, 0, 59, 50, 1, 44, 1, 84, 0, 0, 0, 7, 0, 0, 0});
  };
  // A vehicle pulses the camera; its entry frame is read 10 ms later (unless lost), its
  // frame comes 20 ms later, its exit 300 ms later. Vehicles are 1 s apart.
  auto pass = [&](BYTE index, BYTE picture, bool entry_lost = false) {
    clock.Advance(1000);
    const uint64_t pulse = clock.NowMs();
    clock.Advance(10);
    if (!entry_lost) d.ReceivedViolationVehicleData_Loop(0x31, 20, vehicle(index, 1).data());
    clock.Advance(10);
    std::lock_guard<std::recursive_mutex> lock(CameraTriggerLock(0));
    const bool taken = t.driver->LoopFrameArrived(0, t.Picture(picture).data(), pulse, ++counter);
    clock.Advance(300);
    if (!entry_lost) d.ReceivedViolationVehicleData_Loop(0x31, 20, vehicle(index, 2).data());
    return taken;
  };
  EXPECT_TRUE(pass(21, 121));
  EXPECT_FALSE(pass(22, 122, true));  // held for an entry that never comes
  EXPECT_TRUE(pass(23, 123));
  // Trigger index 0: refused with a NAK, but its frame is no vehicle's either.
  clock.Advance(1000);
  const uint64_t pulse = clock.NowMs();
  clock.Advance(10);
  d.ReceivedViolationVehicleData_Loop(0x31, 20, vehicle(0, 1).data());
  clock.Advance(10);
  {
    std::lock_guard<std::recursive_mutex> lock(CameraTriggerLock(0));
    EXPECT_FALSE(t.driver->LoopFrameArrived(0, t.Picture(124).data(), pulse, ++counter));
  }
  EXPECT_TRUE(pass(24, 125));
  EXPECT_TRUE(pass(25, 126));
  ASSERT_EQ(t.StartQ(0), 4) << t.station.SystemLog();
  EXPECT_EQ(t.QueueSlot(0, 1).pImageOne[0], 121);
  EXPECT_EQ(t.QueueSlot(0, 3).pImageOne[0], 123);
  EXPECT_EQ(t.QueueSlot(0, 4).pImageOne[0], 125);
  EXPECT_EQ(t.QueueSlot(0, 5).pImageOne[0], 126);
  const std::string log = t.station.SystemLog();
  EXPECT_NE(log.find("1 camera pulses without an entry frame before trigger [23]: 1 of their frames dropped"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("1 camera pulses without an entry frame before trigger [24]: 1 of their frames dropped"),
            std::string::npos)
      << log;
}

// A two-image vehicle of the loop form: the exit frame and the image check make the
// second cut possible; whichever side completes the vehicle queues it with both cuts.
TEST(TriggerLoops, LoopFormQueuesATwoImageVehicleWithBothCuts) {
  enum Step { kFrameA, kFrameB, kExit, kCheck };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"exit, check, second frame", {kFrameA, kExit, kCheck, kFrameB}},
      {"check, second frame, exit", {kFrameA, kCheck, kFrameB, kExit}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TriggerStation t;
    t.Build();
    CDtuControl& d = *t.control;
    Prime(t, 1, 12);
    const Bytes entry = Vehicle(3, 1, 14, 1, {90});
    Bytes exit = entry;
    exit[1] = 2;
    exit[4] = 91;
    Bytes check = exit;
    check[4] = 92;
    d.ReceivedViolationVehicleData_Loop(0x31, 20, entry.data());
    for (Step s : c.steps) {
      if (s == kFrameA) t.LoopFrame(0, 10);
      if (s == kFrameB) t.LoopFrame(0, 20);
      if (s == kExit) d.ReceivedViolationVehicleData_Loop(0x31, 20, exit.data());
      if (s == kCheck) d.ReceivedViolationVehicleData_Image(0x36, 20, check.data());
    }
    ASSERT_EQ(t.StartQ(0), 1);
    const VehicleImageSlot& v = t.QueueSlot(0, 4);
    EXPECT_EQ(v.byImageKind, 'V');
    EXPECT_EQ(v.byTriggerIndex, 14);
    EXPECT_EQ(v.pImageOne[5], 10);
    EXPECT_EQ(v.pImageTwo[5], 20);
    EXPECT_EQ(Bytes(v.byFirstDtuData, v.byFirstDtuData + 20), entry);
    EXPECT_EQ(Bytes(v.bySecondDtuData, v.bySecondDtuData + 20), exit);
    EXPECT_EQ(t.Set().bDtuTriggerPending[0], 0);
  }
}

TEST(TriggerLoops, LoopFormLeavesAKindZeroVehicleToTheCaptureProcess) {
  TriggerStation t;
  t.Build();
  CDtuControl& d = *t.control;
  Prime(t, 1, 12);
  d.ReceivedViolationVehicleData_Loop(0x31, 20, Vehicle(0, 1, 15, 1).data());
  t.LoopFrame(0, 1);
  // Both cuts present before the exit: the loop form still queues nothing for kind 0.
  CameraFrameInfo& f = t.FrameRecord(0, 5);
  f.bImageRecvFlagTwo = 1;
  d.ReceivedViolationVehicleData_Loop(0x31, 20, Vehicle(0, 2, 15, 1).data());
  EXPECT_EQ(t.StartQ(0), 0);
  EXPECT_EQ(t.Set().bDtuTriggerPending[0], 0);
  EXPECT_EQ(+t.Record(0, 5).b3rdRecvFlag, 1u);
}

TEST(TriggerLoops, ThreeMegapixelFormQueuesAOneImageVehicleAtItsEntryOnlyOnce) {
  TriggerStation t;
  t.Build();
  CDtuControl& d = *t.control;
  t.Set().OPERATION_MODE = 1;  // no restart request for the unstamped camera time
  t.driver->nOldTriggerIndex[0] = 12;
  // The camera's frame came before the DTU frame and waits in the last-frame buffer.
  std::memset(t.driver->TempVehicleImage, 55, static_cast<size_t>(t.driver->nFrameSize));
  t.Set().nRecvImageCheck[0] = 1;
  const Bytes entry = Vehicle(1, 1, 13, 1, {70, 0, 0, 0, 0, 0, 0, 9});
  d.ReceivedViolationVehicleData_3M(0x31, 20, entry.data());
  ASSERT_EQ(t.StartQ(0), 1);
  const VehicleImageSlot& v = t.QueueSlot(0, 3);
  EXPECT_EQ(v.byImageKind, 'F');
  EXPECT_EQ(v.pImageOne[0], 55);
  EXPECT_EQ(Bytes(v.bySecondDtuData, v.bySecondDtuData + 16), Bytes(entry.begin(), entry.begin() + 16));
  EXPECT_EQ(std::string(v.szDtuTime, 4), std::to_string(platform::CurrentClock().LocalTime().wYear));
  EXPECT_EQ(t.Set().nRecvImageCheck[0], 0);
  EXPECT_NE(t.station.SystemLog().find("Main-START camNo[0], index[3]"), std::string::npos);

  d.ReceivedViolationVehicleData_3M(0x31, 20, Vehicle(1, 2, 13, 1).data());
  EXPECT_EQ(t.StartQ(0), 1);  // the exit queues nothing more
  EXPECT_TRUE(t.Sent(0).empty());
}

TEST(TriggerLoops, ThreeMegapixelFormQueuesATwoImageVehicleAtItsExitWithBothImages) {
  TriggerStation t;
  t.Build();
  CDtuControl& d = *t.control;
  t.driver->nOldTriggerIndex[0] = 12;
  const Bytes entry = Vehicle(0, 1, 13, 1, {70, 0, 0, 0, 0, 0, 0, 9});
  d.ReceivedViolationVehicleData_3M(0x31, 20, entry.data());
  EXPECT_EQ(t.Set().bDtuTriggerPending[0], 0);  // a two-image vehicle waits for its exit
  EXPECT_EQ(t.StartQ(0), 0);
  // Both cuts of index 13 are in the frame record.
  CameraFrameInfo& f = t.FrameRecord(0, 3);
  f.byTriggerIndex = 13;
  f.nImageSize = static_cast<DWORD>(t.driver->nCropSize[0]);
  f.nWidth = 56;
  f.nHeight = 44;
  std::memset(t.FrameImage(0, 3, 1), 31, f.nImageSize);
  std::memset(t.FrameImage(0, 3, 2), 32, f.nImageSize);
  f.bImageRecvFlag = f.bImageRecvFlagTwo = 1;
  const TIMEB32 entry_time = t.Record(0, 3).tEntryTime;
  Bytes exit = entry;
  exit[1] = 2;
  exit[11] = 5;
  d.ReceivedViolationVehicleData_3M(0x31, 20, exit.data());
  ASSERT_EQ(t.StartQ(0), 1);
  const VehicleImageSlot& v = t.QueueSlot(0, 3);
  EXPECT_EQ(v.byImageKind, 'V');
  EXPECT_EQ(v.pImageOne[1], 31);
  EXPECT_EQ(v.pImageTwo[1], 32);
  EXPECT_EQ(Bytes(v.byFirstDtuData, v.byFirstDtuData + 16), Bytes(entry.begin(), entry.begin() + 16));
  EXPECT_EQ(Bytes(v.bySecondDtuData, v.bySecondDtuData + 20), exit);
  EXPECT_EQ(+v.tmImage.time, entry_time.time);
  EXPECT_EQ(+v.nLoopData, 5u);  // payload byte 11
  EXPECT_EQ(t.Set().bDtuImageRecv[0], 3);
  EXPECT_EQ(t.Set().bRadarImageRecv[0], 3);
}

TEST(TriggerLoops, AMissingImageWaitsWhileInStepAndIsGivenUpOtherwise) {
  TriggerStation t;
  t.Build();
  CDtuControl& d = *t.control;
  // Not in step (-1): the vehicle is given up and its index remembered.
  d.ReceivedViolationVehicleData(0x23, 20, Vehicle(1, 1, 21, 1).data());
  EXPECT_EQ(t.driver->nOldTriggerIndex[0], 21);
  EXPECT_EQ(+t.Record(0, 1).b2ndRecvFlag, 0u);
  EXPECT_EQ(t.Set().bDtuTriggerPending[0], 0);
  // In step: the record waits for the capture process, busy.
  d.ReceivedViolationVehicleData(0x23, 20, Vehicle(1, 1, 22, 1).data());
  EXPECT_EQ(+t.Record(0, 2).b2ndRecvFlag, 1u);
  EXPECT_EQ(t.Set().bDtuTriggerPending[0], 1);
  EXPECT_EQ(t.Set().bDtuImageRecv[0], 1);
  EXPECT_EQ(t.Set().bRadarImageRecv[0], 1);
}

// A vehicle whose exit frame comes before its camera image waits for the capture process;
// the image comes (queued) or, when the camera's next vehicle enters first, it cannot
// come any more: the waiting vehicle is refused with a log line, not lost.
TEST(TriggerLoops, AnExitWithoutItsImageIsQueuedByTheLateImageOrRefusedAtTheNextEntry) {
  TriggerStation t;
  t.Build();
  CDtuControl& d = *t.control;
  Prime(t, 1, 12);
  // The image comes after the exit frame: the capture process queues the vehicle.
  d.ReceivedViolationVehicleData_Loop(0x31, 20, Vehicle(1, 1, 13, 1).data());
  d.ReceivedViolationVehicleData_Loop(0x31, 20, Vehicle(1, 2, 13, 1).data());
  EXPECT_EQ(t.StartQ(0), 0);
  t.LoopFrame(0, 77);
  EXPECT_EQ(t.StartQ(0), 1);
  // Its image never comes: the next entry gives it up with one line and clears its slot.
  d.ReceivedViolationVehicleData_Loop(0x31, 20, Vehicle(1, 1, 14, 1).data());
  d.ReceivedViolationVehicleData_Loop(0x31, 20, Vehicle(1, 2, 14, 1).data());
  EXPECT_EQ(t.Set().bDtuTriggerPending[0], 1);
  d.ReceivedViolationVehicleData_Loop(0x31, 20, Vehicle(1, 1, 15, 1).data());
  const std::string log = t.station.SystemLog();
  EXPECT_NE(log.find("camNo[0] vehicle of trigger 14 left without its camera image before trigger 15: dropped"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("vehicle [14] without"), std::string::npos) << log;
  EXPECT_EQ(log.find("vehicle [13] without"), std::string::npos) << log;
  EXPECT_EQ(+t.Record(0, 4).b3rdRecvFlag, 0u);
  // The priming vehicle, given up before the capture was in step, was logged as well.
  EXPECT_NE(log.find("vehicle [12] before the capture was in step, without its image: refused"), std::string::npos)
      << log;
  t.LoopFrame(0, 78);  // the new vehicle's image
  d.ReceivedViolationVehicleData_Loop(0x31, 20, Vehicle(1, 2, 15, 1).data());
  EXPECT_EQ(t.StartQ(0), 2);
}

TEST(TriggerLoops, FramesAreGatedByTheirCameraAndTheSharedFlags) {
  TriggerStation t;
  t.Build();
  CDtuControl& d = *t.control;
  CLocalInfoSet& s = t.Set();
  // Lane 4 has no camera: only its table entry changes.
  d.ReceivedViolationVehicleData_Loop(0x31, 20, Vehicle(1, 1, 33, 4).data());
  EXPECT_EQ(d.nTriggerIndex[3][1], 33);
  EXPECT_EQ(+t.Record(0, 3).b2ndRecvFlag, 0u);
  EXPECT_EQ(+t.Record(1, 3).b2ndRecvFlag, 0u);
  // One grab thread: camera 0's flags stand for camera 1.
  s.ENF_THREAD_CNT = 1;
  s.m_nDetectStart[0] = DETECTOR_END;
  d.ReceivedViolationVehicleData_Loop(0x31, 20, Vehicle(1, 1, 34, 3).data());
  EXPECT_EQ(+t.Record(1, 4).b2ndRecvFlag, 0u);
  s.m_nDetectStart[0] = 1;
  s.m_nDetectStart[1] = DETECTOR_END;
  d.ReceivedViolationVehicleData_Loop(0x31, 20, Vehicle(1, 1, 34, 3).data());
  EXPECT_EQ(+t.Record(1, 4).b2ndRecvFlag, 1u);  // stored under camera 1
  EXPECT_EQ(+t.Record(0, 4).b2ndRecvFlag, 0u);
  s.m_bContImage[0] = 1;
  d.ReceivedViolationVehicleData_Loop(0x31, 20, Vehicle(1, 1, 35, 3).data());
  EXPECT_EQ(+t.Record(1, 5).b2ndRecvFlag, 0u);
  EXPECT_TRUE(t.Sent(0).empty());
}

// The camera's set-up runs again at the night switch with detection stopped: a vehicle
// that leaves the loops meanwhile is given up with one line that names it, and the
// vehicles after the set-up are taken as before.
TEST(TriggerLoops, AVehicleLeavingWhileItsCameraDoesNotDetectIsDroppedWithALine) {
  TriggerStation t;
  t.Build();
  CDtuControl& d = *t.control;
  CLocalInfoSet& s = t.Set();
  s.m_nDetectStart[0] = DETECTOR_END;
  Bytes entry = Vehicle(1, 1, 21, 1, {95, 95, 0, 95, 0, 1, 44, 1, 84, 0, 0, 0, 1, 0, 0, 0});
  Bytes exit = entry;
  exit[1] = 2;
  d.ReceivedViolationVehicleData_Loop(0x31, 20, entry.data());
  EXPECT_EQ(t.station.SystemLog().find("does not detect"), std::string::npos);
  d.ReceivedViolationVehicleData_Loop(0x31, 20, exit.data());
  const std::string line = "camNo[0] vehicle of trigger 21 (speed 95) came while its camera does not detect: dropped";
  std::string log = t.station.SystemLog();
  ASSERT_NE(log.find(line), std::string::npos) << log;
  EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << log;  // once
  EXPECT_EQ(+t.Record(0, 1).b2ndRecvFlag, 0u);

  s.m_nDetectStart[0] = 1;
  entry[2] = exit[2] = 22;
  d.ReceivedViolationVehicleData_Loop(0x31, 20, entry.data());
  EXPECT_EQ(+t.Record(0, 2).b2ndRecvFlag, 1u);
  d.ReceivedViolationVehicleData_Loop(0x31, 20, exit.data());
  log = t.station.SystemLog();
  EXPECT_EQ(log.find("vehicle of trigger 22 (speed"), std::string::npos) << log;
}

TEST(TriggerLoops, SlotsFollowTheTriggerIndexAndTheKindLetterTheSystem) {
  TriggerStation t;
  t.Build();
  CDtuControl& d = *t.control;
  d.ReceivedViolationVehicleData_Loop(0x31, 20, Vehicle(1, 1, 13, 1).data());
  EXPECT_EQ(t.Record(0, 3).byTriggerIndex, 13);
  d.ReceivedViolationVehicleData_Loop(0x31, 20, Vehicle(1, 1, 23, 1).data());
  EXPECT_EQ(t.Record(0, 3).byTriggerIndex, 23);
  struct Case {
    int program_kind;
    BYTE kind;
    char letter;
  } cases[] = {{1, 2, 'O'}, {2, 2, 'O'}, {3, 2, 0}, {1, 0, 'V'}, {1, 3, 'V'}, {1, 4, 'C'}, {1, 1, 'F'}, {1, 9, 0}};
  for (const Case& c : cases) {
    t.Set().THIS_PROGRAM_KIND = c.program_kind;
    d.ReceivedViolationVehicleData_Loop(0x31, 20, Vehicle(c.kind, 1, 17, 1).data());
    EXPECT_EQ(t.Record(0, 7).byImageKind, c.letter) << c.program_kind << "/" << int(c.kind);
  }
  // The 3-megapixel form of link 3 takes every lane as camera 1's, on row 1 (in step, the
  // vehicle waits for its image).
  t.driver->nOldTriggerIndex[1] = 5;
  d.ReceivedViolationVehicleData_3M2(0x31, 20, Vehicle(1, 1, 8, 4).data());
  EXPECT_EQ(+t.Record(1, 8).b2ndRecvFlag, 1u);
  EXPECT_EQ(d.nTriggerIndex[1][1], 8);
  EXPECT_EQ(d.nTriggerIndex[3][1], 0);
}

TEST(TriggerLoops, FramesOutsideTheTablesAreRefusedByTheLoopsThemselves) {
  TriggerStation t;
  t.Build();
  CDtuControl& d = *t.control;
  const Bytes lane5 = Vehicle(1, 1, 5, 5);
  const Bytes inout4 = Vehicle(1, 4, 5, 1);
  const Bytes index200 = Vehicle(1, 1, 200, 1);
  Bytes long_frame(40, 0);
  long_frame[1] = 1;
  long_frame[2] = 5;
  long_frame[3] = 1;
  d.ReceivedViolationVehicleData_Loop(0x31, 20, lane5.data());
  d.ReceivedViolationVehicleData(0x23, 20, inout4.data());
  d.ReceivedViolationVehicleData_3M(0x31, 20, index200.data());
  d.ReceivedViolationVehicleData_Image(0x36, 40, long_frame.data());
  for (int cam = 0; cam < 2; ++cam)
    for (int slot = 0; slot < 10; ++slot) EXPECT_EQ(+t.Record(cam, slot).b2ndRecvFlag, 0u);
  EXPECT_EQ(d.nTriggerIndex[0][1], 0);
  EXPECT_NE(t.station.SystemLog().find("[MainDtu_Loop] >> ERROR Vehicle Frame lane[5]"), std::string::npos);
  EXPECT_NE(t.station.SystemLog().find("index[200]"), std::string::npos);
}

TEST(TriggerLoops, ABusyTriggerWhoseImageNeverComesIsReleasedAfterTheBound) {
  {
    TriggerStation t;
    t.Build();  // the driver sleeps while it is built: on the real clock
    HeldClock held;  // taken away before the station goes
    held.Install();
    platform::FakeClock& clock = held.clock;
    CDtuControl& d = *t.control;
    d.ReceivedViolationVehicleData_Loop(0x31, 20, Vehicle(1, 1, 41, 3).data());  // camera 1, speed lane
    ASSERT_EQ(t.Set().bDtuTriggerPending[1], 1);
    clock.Advance(CDtuControl::kTriggerBusyLimitMs - 1);
    d.ReleaseStaleTriggerBusy();
    EXPECT_EQ(t.Set().bDtuTriggerPending[1], 1);
    clock.Advance(1);
    d.ReleaseStaleTriggerBusy();
    EXPECT_EQ(t.Set().bDtuTriggerPending[1], 0);
    EXPECT_EQ(t.Set().bRadarImageRecv[1], 3);
    EXPECT_NE(t.station.SystemLog().find("camNo[1] trigger busy for 10000 ms without its image: released"),
              std::string::npos);
  }
}

TEST(TriggerLoops, TheSecondDtuWithoutASecondCameraWritesSpeedAnalysisLines) {
  TriggerStation t;
  t.Set().RADAR_NUMBER = 1;
  t.Set().m_pLocalMemorySet->ANAYSIS_SPD_SAVE = 1;
  t.Build();
  CDtuControl& d = *t.control;
  const Bytes rest = {87, 5, 25, 1, 2, 3, 10, 20, 4, 5, 6, 7, 8, 9, 1, 2};
  d.ReceivedViolationVehicleData3(0x31, 20, Vehicle(1, 2, 7, 1, rest).data());
  d.ReceivedViolationVehicleData3(0x31, 20, Vehicle(1, 1, 8, 2, rest).data());
  d.ReceivedViolationVehicleData3(0x31, 20, Vehicle(1, 2, 9, 3, rest).data());  // lane 3: nothing
  const SYSTEMTIME now = platform::CurrentClock().LocalTime();
  char folder[96];
  std::snprintf(folder, sizeof(folder), "d:/System_Log/%d/Dtu/%02d%02d/%04d%02d%02d", now.wYear, now.wMonth, now.wDay,
                now.wYear, now.wMonth, now.wDay);
  const std::string one = tvtest::ReadFileBytes(platform::MapPath(std::string(folder) + "_Aanlysis_spd_dtu1.csv"));
  const std::string two = tvtest::ReadFileBytes(platform::MapPath(std::string(folder) + "_Aanlysis_spd_dtu2.csv"));
  EXPECT_NE(one.find(",01,02,07,01,087,005.25,001.02,0778,5124,05,06,07,08,09,00258 \n"), std::string::npos) << one;
  EXPECT_EQ(one.find(",09,03,"), std::string::npos);
  EXPECT_NE(two.find(",01,01,08,02,087,"), std::string::npos) << two;
  const auto shown = t.view.dtu_values();
  ASSERT_EQ(shown.size(), 1u);  // exit frames only
  EXPECT_EQ(shown[0].half, 'R');
  EXPECT_EQ(shown[0].speed, 87);
  for (int slot = 0; slot < 10; ++slot) EXPECT_EQ(+t.Record(1, slot).b2ndRecvFlag, 0u);
  EXPECT_TRUE(t.Sent(2).empty());
}

// ---------------------------------------------------------------------------------------
// Red-lamp tracking start.

TEST(RedLampTracking, TheTrackingViewAndTheMainWindowGetTheirNumbers) {
  TriggerStation t;
  t.Build();
  Bytes data = Vehicle(0, 1, 7, 1);
  data[10] = 1;  // red
  data[13] = 0x01;
  data[14] = 0x2C;
  t.control->CheckRedLampTrackingStart(0, 7, data.data());
  EXPECT_TRUE(t.tracking_window->WaitFor(kTrack, 260, 10711));
  EXPECT_TRUE(t.main_window->WaitFor(kTrack, 260, 10701));
  const TrackShareInfo& share = t.station.blocks.c_TrackShareMMF[0];
  EXPECT_EQ(DWORD{share.startQue}, 7u);
  EXPECT_EQ(DWORD{share.nTriggerIndex}, 7u);
  EXPECT_EQ(share.byTriggerLamp, 1);
  EXPECT_EQ(DWORD{share.nRedTime}, 300u);
  EXPECT_EQ(Bytes(share.byVehicleData, share.byVehicleData + 16), Bytes(data.begin(), data.begin() + 16));

  // Camera 1, index 123, lane 2, enforcement lane 2: the index takes three places.
  t.Set().nCamTargetLane[1] = 2;
  Bytes second = Vehicle(0, 1, 123, 2);
  t.control->CheckRedLampTrackingStart(1, 3, second.data());
  EXPECT_TRUE(t.tracking_window->WaitFor(kTrack, 260, 212322));
  EXPECT_TRUE(t.main_window->WaitFor(kTrack, 260, 212302));
}

TEST(RedLampTracking, YellowAloneIsCountedAndLoggedWithoutTracking) {
  TriggerStation t;
  t.Build();
  Bytes data = Vehicle(0, 1, 7, 1);
  data[10] = 2;
  t.control->CheckRedLampTrackingStart(0, 7, data.data());
  t.control->CheckRedLampTrackingStart(0, 7, data.data());
  EXPECT_EQ(t.Set().nYellowLampCnt[0], 2);
  EXPECT_NE(t.station.SystemLog().find("10711 YELLOW_LAMP[2]/[2] return "), std::string::npos);
  // A message posted after them arrives after anything they might have posted.
  PostMessage(t.tracking_window->hwnd(), WM_USER, 0, 0);
  PostMessage(t.main_window->hwnd(), WM_USER, 0, 0);
  ASSERT_TRUE(t.tracking_window->WaitFor(WM_USER, 0, 0));
  ASSERT_TRUE(t.main_window->WaitFor(WM_USER, 0, 0));
  EXPECT_TRUE(t.tracking_window->Matching(kTrack, 260).empty());
  EXPECT_TRUE(t.main_window->Matching(kTrack, 260).empty());
}

TEST(RedLampTracking, NightRulesTakeOnlyTheLampsOfTheNightEnforcement) {
  struct Case {
    int select;
    int trigger_type;
    int signal_test;
    BYTE lamp;
    bool tracked;
  } cases[] = {
      {0, 0, 0, 1, true},  {0, 0, 0, 5, false}, {0, 0, 0, 3, false}, {1, 0, 0, 4, true},  {1, 0, 0, 5, true},
      {1, 0, 0, 8, false}, {0, 1, 0, 8, true},  {0, 0, 1, 8, true},  {1, 0, 0, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.select << "/" << c.trigger_type << "/" << c.signal_test << " lamp "
                                    << int(c.lamp));
    TriggerStation t;
    t.Build();
    CLocalInfoSet& s = t.Set();
    s.nNightMode[0] = 1;
    s.m_pLocalMemorySet->LAMP_ENF_SELECT = c.select;
    s.m_nTriggerType = c.trigger_type;
    s.bSignalTest[0] = c.signal_test;
    Bytes data = Vehicle(0, 1, 7, 1);
    data[10] = c.lamp;
    t.control->CheckRedLampTrackingStart(0, 7, data.data());
    PostMessage(t.main_window->hwnd(), WM_USER, 0, 0);
    ASSERT_TRUE(t.main_window->WaitFor(WM_USER, 0, 0));
    EXPECT_EQ(t.main_window->Count(kTrack, 260, 10701), c.tracked ? 1u : 0u);
  }
}

TEST(RedLampTracking, AConnectedMaintenanceProgramGetsAVirtualTrackingOfAKindTwoVehicle) {
  TriggerStation t;
  t.Build();
  CLocalInfoSet& s = t.Set();
  s.bConnectMaintTcp = 1;
  s.nNightMode[0] = 1;  // the night rules would refuse the lamp
  Bytes data = Vehicle(2, 1, 7, 1);
  data[10] = 8;
  t.control->CheckRedLampTrackingStart(0, 7, data.data());
  EXPECT_EQ(t.main_window->Count(kTrack, 266, 0), 1u);  // sent: handled before the return
  EXPECT_TRUE(t.tracking_window->Matching(kTrack, 260).empty());
  EXPECT_TRUE(t.main_window->Matching(kTrack, 260).empty());
}

TEST(RedLampTracking, TheLoopFormStartsTrackingFromItsEntryFrameAndWaits) {
  TriggerStation t;
  t.Build();
  CDtuControl& d = *t.control;
  Prime(t, 1, 12);  // the loop form starts tracking only while in step
  Bytes entry = Vehicle(0, 1, 7, 1);
  entry[15] = 1;
  entry[18] = 0x02;
  entry[19] = 0x00;
  d.ReceivedViolationVehicleData_Loop(0x31, 20, entry.data());
  // Sent, not posted: both are there when the loop returns.
  EXPECT_EQ(t.tracking_window->Count(kTrack, 260, 10711), 1u);
  EXPECT_EQ(t.main_window->Count(kTrack, 260, 10701), 1u);
  EXPECT_EQ(t.main_window->Count(0x420, 147, 0), 2u);  // the lamp notice of each entry on lane 1
  EXPECT_EQ(t.station.blocks.c_TrackShareMMF[0].cSignalLampStatus, 1);
  EXPECT_EQ(+t.station.blocks.c_TrackShareMMF[0].cSignalReason, 118);
  EXPECT_EQ(DWORD{t.station.blocks.c_TrackShareMMF[0].nRedTime}, 512u);
  EXPECT_NE(t.station.SystemLog().find("10711"), std::string::npos);
  // Kind 1 vehicles start no tracking.
  d.ReceivedViolationVehicleData_Loop(0x31, 20, Vehicle(1, 1, 8, 1).data());
  EXPECT_EQ(t.tracking_window->Matching(kTrack, 260).size(), 1u);
}

}  // namespace
