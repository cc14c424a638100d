/*
 * Exercises the queue of file jobs together with the tickets that tie a job to one reservation of
 * a record slot. A MakerStation supplies the shared blocks; Fill reserves a slot, writes a record
 * and hands back its ticket, and Push offers a job for that ticket. No maker thread runs, so jobs
 * stay in the queue until a test takes them with TakeMakeFileJob. A ticket is good while its
 * generation matches the slot's, and the refusal tests also look at what was left untouched.
 */
#include "evidence/make_file_queue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "maker_station.h"
#include "platform/trace.h"
#include "services/queue_head.h"

namespace {

using makertest::MakerStation;
using makertest::RecordSpec;

TEST(MakeFileQueue, AFullQueueRefusesAndCountsAndLosesNothingWaiting) {
  // QueueRefusedCount is compared below as a plain total, so it has to start at zero;
  // MakeFileJobsRefused is compared as a difference.
  ResetQueueRefusedCounts();
  MakerStation st(2);
  platform::TraceCapture trace;
  const uint32_t refused_before = MakeFileJobsRefused();
  std::vector<VolRecordTicket> tickets;
  // Camera 0 takes slots 0 to 9 and i = 10 goes to slot 0 of camera 1, so no slot is reserved
  // twice and all eleven tickets stay current.
  for (int i = 0; i < 11; ++i) {
    RecordSpec r;
    r.camera = i < 10 ? 0 : 1;
    r.trigger = i % 10;
    tickets.push_back(st.Fill(r));
  }
  int accepted = 0;
  // The loop number travels as the second job parameter, which lets the loop below prove the
  // order.
  for (int i = 0; i < 11; ++i) accepted += st.Push(2, tickets[i], 's', 0, static_cast<DWORD>(i)) ? 1 : 0;
  // One slot stays free, or a full queue would read empty: nine wait, the tenth and the
  // eleventh are refused.
  EXPECT_EQ(accepted, 9);
  EXPECT_EQ(MakeFileJobsRefused() - refused_before, 2u);
  EXPECT_EQ(QueueRefusedCount(QueueKind::kMakeFile, 0), 2u);
  EXPECT_TRUE(trace.Contains("PREPAREQUEUEINFO[0] full"));
  // The refused jobs' records went back to the decision.
  EXPECT_EQ(st.Record(0, 9).cPlateState, 'X');
  EXPECT_EQ(st.Record(1, 0).cReason, 'X');

  // Every waiting job comes out whole, in order, with its record's generation.
  auto job = std::make_unique<MakeFileJob>();
  for (int i = 0; i < 9; ++i) {
    DWORD generation = 0;
    ASSERT_TRUE(TakeMakeFileJob(st.blocks.c_pMakeFileQue, job.get(), &generation));
    EXPECT_EQ(job->byMakeKind, 2);
    EXPECT_EQ(int{job->nVolQueue}, 0);
    EXPECT_EQ(int{job->nVolIndex}, i);
    EXPECT_EQ(DWORD{job->dwJobParam2}, static_cast<DWORD>(i));
    EXPECT_EQ(generation, tickets[i].nGeneration);
  }
  EXPECT_FALSE(TakeMakeFileJob(st.blocks.c_pMakeFileQue, job.get(), nullptr));
}

// The slot is the trigger number modulo 10, so triggers 13 and 23 share slot 3 and differ in
// generation alone.
TEST(MakeFileQueue, ATicketOfAReReservedSlotIsRefused) {
  MakerStation st;
  RecordSpec r;
  r.trigger = 13;  // slot 3
  const VolRecordTicket old_ticket = st.Fill(r);
  EXPECT_EQ(old_ticket.nVolIndex, 3);
  r.trigger = 23;  // a newer vehicle takes slot 3
  const VolRecordTicket new_ticket = st.Fill(r);
  EXPECT_NE(old_ticket.nGeneration, new_ticket.nGeneration);
  EXPECT_EQ(VolRecordOf(st.blocks.c_pVolQueInfo, st.queues, old_ticket), nullptr);
  EXPECT_FALSE(st.Push(2, old_ticket, 's'));
  // Refusing the stale job did not touch the new vehicle's record, nor does a late free.
  EXPECT_EQ(st.Record(0, 3).cReason, 's');
  EXPECT_FALSE(ReleaseVolRecord(st.blocks.c_pVolQueInfo, st.queues, old_ticket, kCarJpegBytes));
  EXPECT_EQ(st.Record(0, 3).cReason, 's');
  EXPECT_TRUE(st.Push(2, new_ticket, 's'));
}

// Each value lies just past its limit: queue 1 of one, slot 10 of 0 to 9, kinds 0 and 10 around 1
// to 9, an image one byte too long.
TEST(MakeFileQueue, RequestsOutsideTheirRangesAreRefused) {
  MakerStation st;
  RecordSpec r;
  const VolRecordTicket t = st.Fill(r);
  VolRecordTicket bad = t;
  bad.nVolQueue = 1;  // one camera: one queue
  EXPECT_FALSE(st.Push(2, bad, 's'));
  bad = t;
  bad.nVolIndex = 10;
  EXPECT_FALSE(st.Push(2, bad, 's'));
  EXPECT_FALSE(st.Push(0, t, 's'));
  EXPECT_FALSE(st.Push(10, t, 's'));
  std::vector<BYTE> image(kJobImageBytes + 1, 0);
  EXPECT_FALSE(st.Push(1, t, 'V', 0, 0, image.data(), image.size()));
  VolRecordTicket none;
  EXPECT_FALSE(ReserveVolRecord(st.blocks.c_pVolQueInfo, st.queues, 1, 3, &none));
  EXPECT_FALSE(ReserveVolRecord(st.blocks.c_pVolQueInfo, st.queues, 0, -1, &none));
  // A refused request must leave no half-written job behind.
  EXPECT_TRUE(QueueEmpty(st.blocks.c_pMakeFileQue->head));
}

TEST(MakeFileQueue, CurrentTicketFollowsTheSlotsReservation) {
  MakerStation st;
  VolRecordTicket t;
  EXPECT_FALSE(CurrentVolRecordTicket(st.blocks.c_pVolQueInfo, st.queues, 0, 4, &t));  // never reserved
  RecordSpec r;
  r.trigger = 4;
  const VolRecordTicket filled = st.Fill(r);
  ASSERT_TRUE(CurrentVolRecordTicket(st.blocks.c_pVolQueInfo, st.queues, 0, 4, &t));
  EXPECT_EQ(t.nGeneration, filled.nGeneration);
  EXPECT_NE(VolRecordOf(st.blocks.c_pVolQueInfo, st.queues, t), nullptr);
}

TEST(MakeFileQueue, CopyRefusesJpegSizesBeyondTheirBuffers) {
  MakerStation st;
  RecordSpec r;
  const VolRecordTicket t = st.Fill(r);
  // Changes the announced size alone; the picture bytes stay as Fill wrote them.
  st.Record(0, 3).nPlateJpegSize = kPlateJpegBytes + 1;
  VolInfo copy;
  std::vector<BYTE> car(kCarJpegBytes), plate(kPlateJpegBytes);
  const char* why = nullptr;
  EXPECT_FALSE(CopyVolRecord(st.blocks.c_pVolQueInfo, st.queues, t, &copy, car.data(), plate.data(), &why));
  ASSERT_NE(why, nullptr);
  EXPECT_NE(std::string(why).find("JPEG size"), std::string::npos);
}

}  // namespace
