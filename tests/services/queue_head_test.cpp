/*
 * Drives a ring of ten positions through push and pop, where a callback receives the position to
 * fill or read. A push moves start_Q and a pop moves end_Q, and equal indexes mean empty, so at
 * most nine entries can wait. Refused pushes go into counters kept outside the head, by kind and
 * queue number, which is why tests that read them reset them first.
 */
#include "services/queue_head.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/shared_memory.h"
#include "platform/trace.h"

namespace {

QueueHead NewHead() {
  QueueHead h{};
  h.hQueueMutex = platform::LocalHandles::CreateMutex();
  return h;
}

TEST(QueueHead, TakesEntriesInOrderAndWrapsAfterTen) {
  QueueHead head = NewHead();
  std::vector<int> written, taken;
  for (int i = 0; i < 25; ++i) {
    ASSERT_TRUE(QueuePush(head, QueueKind::kVolume, 0, nullptr, [&](int pos) { written.push_back(pos); }));
    ASSERT_TRUE(QueuePop(head, [&](int pos) { taken.push_back(pos); }));
  }
  EXPECT_EQ(written, taken);
  EXPECT_EQ(written[9], 9);
  EXPECT_EQ(written[10], 0);  // index + 1 mod 10
  EXPECT_EQ(int{head.start_Q}, 5);
  EXPECT_EQ(int{head.end_Q}, 5);
  EXPECT_FALSE(QueuePop(head, [](int) { FAIL(); }));
}

TEST(QueueHead, ATenthUnreadEntryIsRefusedTracedAndCounted) {
  ResetQueueRefusedCounts();
  platform::TraceCapture trace;
  QueueHead head = NewHead();
  // Starting at 6 makes the nine entries cross the end of the ring: they take 6 to 9, then 0 to 4,
  // which leaves start_Q at 5, one short of end_Q.
  head.start_Q = head.end_Q = 6;
  for (int i = 0; i < 9; ++i) EXPECT_TRUE(QueuePush(head, QueueKind::kMakeFile, 0, nullptr, [](int) {}));
  EXPECT_EQ(QueueWaiting(head), 9);
  EXPECT_TRUE(QueueFull(head));
  bool filled = false;
  EXPECT_FALSE(QueuePush(head, QueueKind::kMakeFile, 0, nullptr, [&](int) { filled = true; }));
  EXPECT_FALSE(filled);
  EXPECT_EQ(int{head.start_Q}, 5);  // nothing moved: the nine entries still wait
  EXPECT_EQ(QueueWaiting(head), 9);
  EXPECT_EQ(QueueRefusedCount(QueueKind::kMakeFile, 0), 1u);
  EXPECT_EQ(QueueRefusedCount(QueueKind::kMakeFile, 1), 0u);
  EXPECT_TRUE(trace.Contains("PREPAREQUEUEINFO[0] full"));
  // Once the reader took one, there is room again.
  EXPECT_TRUE(QueuePop(head, [](int pos) { EXPECT_EQ(pos, 6); }));
  EXPECT_TRUE(QueuePush(head, QueueKind::kMakeFile, 0, nullptr, [](int pos) { EXPECT_EQ(pos, 5); }));
}

TEST(QueueHead, IndexesOutOfRangeAreNeitherWrittenNorRead) {
  ResetQueueRefusedCounts();
  QueueHead head = NewHead();
  // Only the write index is bad here, yet the pop must refuse as well, though end_Q is still 0.
  head.start_Q = 12;
  EXPECT_FALSE(QueuePush(head, QueueKind::kVehicleImage, 1, nullptr, [](int) { FAIL(); }));
  EXPECT_FALSE(QueuePop(head, [](int) { FAIL(); }));
  EXPECT_EQ(QueueRefusedCount(QueueKind::kVehicleImage, 1), 1u);
}

}  // namespace
