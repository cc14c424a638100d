#include "services/vehicle_image_queue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/shared_memory.h"
#include "platform/trace.h"

namespace {

constexpr DWORD kCut = 24;
constexpr DWORD kFull = 64;

VehicleQueueInfo NewQueue() {
  VehicleQueueInfo q{};
  q.head.hQueueMutex = platform::LocalHandles::CreateMutex();
  EnsureVehicleImageQueue(q, kCut, kFull);
  return q;
}

// A vehicle of trigger index `index`, whose image is filled with the index.
bool InsertVehicle(VehicleQueueInfo& q, int index) {
  return VehicleQueueInsert(q, 0, index % 10, static_cast<BYTE>(index), nullptr, [&](VehicleImageSlot& s) {
    s.cameraNo = 0;
    s.byTriggerIndex = static_cast<BYTE>(index);
    s.nImageSize = kCut;
    s.byImageKind = 'F';
    std::memset(s.pImageOne, index, kCut);
  });
}

TEST(VehicleImageQueue, SlotsStartEmptyAndKeepTheirStorage) {
  VehicleQueueInfo q = NewQueue();
  const DWORD first_slot = q.pSlot[0];
  for (int n = 0; n < kQueueSlots; ++n) {
    VehicleImageSlot* s = VehicleQueueSlot(q, n);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(+s->cameraNo, -1);
    EXPECT_EQ(s->byTriggerIndex, 255);
    EXPECT_EQ(VehicleSlotImageBytes(s), kCut);
  }
  DWORD full_bytes = 0;
  EXPECT_NE(VehicleQueueFullImage(q, &full_bytes), nullptr);
  EXPECT_EQ(full_bytes, kFull);
  EnsureVehicleImageQueue(q, kCut * 2, kFull * 2);  // a second caller keeps what is there
  EXPECT_EQ(DWORD{q.pSlot[0]}, first_slot);
  EXPECT_EQ(VehicleSlotImageBytes(VehicleQueueSlot(q, 0)), kCut);
  EXPECT_EQ(VehicleQueueSlot(q, 10), nullptr);
  EXPECT_EQ(VehicleQueueSlot(q, -1), nullptr);
}

TEST(VehicleImageQueue, TenInsertsWithoutAReaderRefuseTheTenthAndOverwriteNothing) {
  ResetQueueRefusedCounts();
  platform::TraceCapture trace;
  VehicleQueueInfo q = NewQueue();
  for (int index = 1; index <= 9; ++index) ASSERT_TRUE(InsertVehicle(q, index)) << index;
  EXPECT_EQ(VehicleQueueWaiting(q), 9);
  EXPECT_FALSE(InsertVehicle(q, 10));
  EXPECT_EQ(QueueRefusedCount(QueueKind::kVehicleImage, 0), 1u);
  EXPECT_TRUE(trace.Contains("VEHICLEQUEUEINFO[0] full"));
  EXPECT_EQ(+VehicleQueueSlot(q, 0)->cameraNo, -1);  // slot 0 was never written
  EXPECT_EQ(int{q.byLastTriggerIndex}, 9);

  // The reader gets the nine in order, each with its own image.
  for (int index = 1; index <= 9; ++index) {
    VehicleQueueEntry e;
    ASSERT_TRUE(VehicleQueueTake(q, &e));
    EXPECT_EQ(e.slot_number, index % 10);
    EXPECT_EQ(e.slot->byTriggerIndex, index);
    EXPECT_EQ(e.slot->pImageOne[kCut - 1], index);
    VehicleQueueFreeSlot(q, e);
    EXPECT_EQ(+e.slot->cameraNo, -1);
    EXPECT_EQ(e.slot->byTriggerIndex, 255);
    EXPECT_EQ(e.slot->pImageOne[0], 0);
    EXPECT_EQ(e.slot->byImageKind, 'F');  // the reset keeps the letter
  }
  EXPECT_FALSE(VehicleQueueTake(q, nullptr));
  EXPECT_TRUE(InsertVehicle(q, 10));
}

TEST(VehicleImageQueue, AVehicleWhoseSlotIsStillUnreadIsRefused) {
  ResetQueueRefusedCounts();
  VehicleQueueInfo q = NewQueue();
  ASSERT_TRUE(InsertVehicle(q, 1));
  ASSERT_TRUE(InsertVehicle(q, 2));
  EXPECT_FALSE(InsertVehicle(q, 11));  // slot 1 holds vehicle 1, not yet read
  EXPECT_EQ(QueueRefusedCount(QueueKind::kVehicleImage, 0), 1u);
  EXPECT_EQ(VehicleQueueSlot(q, 1)->byTriggerIndex, 1);

  // Taken but not freed: the reader still works on it.
  VehicleQueueEntry e;
  ASSERT_TRUE(VehicleQueueTake(q, &e));
  EXPECT_FALSE(InsertVehicle(q, 21));
  VehicleQueueFreeSlot(q, e);
  EXPECT_TRUE(InsertVehicle(q, 21));
  EXPECT_EQ(VehicleQueueSlot(q, 1)->byTriggerIndex, 21);
}

TEST(VehicleImageQueue, UnTriggeredFramesTakeTheSlotOfTheWritePosition) {
  VehicleQueueInfo q = NewQueue();
  q.head.start_Q = q.head.end_Q = 4;
  auto frame = [&](char kind) {
    return VehicleQueueInsert(q, 0, -1, 0, nullptr, [&](VehicleImageSlot& s) {
      s.cameraNo = 0;
      s.byTriggerIndex = 0;
      s.byImageKind = kind;
    });
  };
  ASSERT_TRUE(frame('R'));
  EXPECT_EQ(+q.qIndex[4], 4);
  EXPECT_EQ(VehicleQueueSlot(q, 4)->byImageKind, 'R');
  ASSERT_TRUE(InsertVehicle(q, 5));  // vehicle 5 in slot 5 at position 5
  ASSERT_TRUE(InsertVehicle(q, 16));  // vehicle 16 in slot 6 at position 6
  // Position 7 is free, and so is slot 7.
  ASSERT_TRUE(frame('b'));
  EXPECT_EQ(+q.qIndex[7], 7);
  // A vehicle that takes slot 8 out of turn leaves position 8 for a frame whose slot 8 is
  // taken: the frame is refused.
  VehicleQueueInfo r = NewQueue();
  ASSERT_TRUE(InsertVehicle(r, 1));  // position 0, slot 1
  EXPECT_FALSE(VehicleQueueInsert(r, 0, -1, 0, nullptr, [](VehicleImageSlot&) { FAIL(); }));  // position 1, slot 1
}

TEST(VehicleImageQueue, TheReaderCanPassAnEntryWithoutClearingIt) {
  VehicleQueueInfo q = NewQueue();
  ASSERT_TRUE(InsertVehicle(q, 3));
  VehicleQueueAdvance(q);
  EXPECT_EQ(VehicleQueueWaiting(q), 0);
  EXPECT_EQ(VehicleQueueSlot(q, 3)->byTriggerIndex, 3);
  VehicleQueueAdvance(q);  // an empty queue stays as it is
  int start = -1, end = -1;
  VehicleQueueIndexes(q, &start, &end);
  EXPECT_EQ(start, 1);
  EXPECT_EQ(end, 1);
}

TEST(VehicleImageQueue, HeadIndexesOutOfRangeAreNeitherWrittenNorRead) {
  ResetQueueRefusedCounts();
  VehicleQueueInfo q = NewQueue();
  q.head.end_Q = 12;
  EXPECT_FALSE(InsertVehicle(q, 1));
  EXPECT_FALSE(VehicleQueueTake(q, nullptr));
  EXPECT_EQ(QueueRefusedCount(QueueKind::kVehicleImage, 0), 1u);
  VehicleQueueInfo none{};
  none.head.hQueueMutex = platform::LocalHandles::CreateMutex();
  EXPECT_FALSE(InsertVehicle(none, 1));  // a queue without slots
}

}  // namespace
