// The file maker's queue thread and its dispatch of jobs to the writers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "maker_station.h"
#include "platform/trace.h"

namespace {

using makertest::MakerStation;
using makertest::RecordSpec;

// Records which writer a job reached.
class DispatchProbe : public CMakeViolationFile {
 public:
  using CMakeViolationFile::CMakeViolationFile;
  // Names are appended, so a job that reached two writers, or one writer twice, would not compare
  // equal to a single name. Empty means no writer was reached.
  std::string called;
  // The overrides stand in for the writers' work: a job passes through the real dispatch and ends
  // in a note of the name.
  int MakeSpeedFile(char, int, int, DWORD) override { return Note("MakeSpeedFile"); }
  int MakeSpeedFile_Loop(char, int, int, DWORD) override { return Note("MakeSpeedFile_Loop"); }
  int MakeSignalViolationFile(DWORD, int, int, DWORD, const BYTE*) override { return Note("MakeSignalViolationFile"); }
  int MakeSignalViolationFile_Loop(DWORD, int, int, DWORD, const BYTE*) override {
    return Note("MakeSignalViolationFile_Loop");
  }
  void MakeSignalNotPlateFile(DWORD, int, int, DWORD, const BYTE*) override { Note("MakeSignalNotPlateFile"); }
  void NotRecogPlate(char, int, int) override { Note("NotRecogPlate"); }
  void NotRecogPlate_Loop(char, int, int) override { Note("NotRecogPlate_Loop"); }
  void MakeTruckLengthFile(int, int) override { Note("MakeTruckLengthFile"); }
  void MakeTruckLengthFile_Loop(int, int) override { Note("MakeTruckLengthFile_Loop"); }
  void MakeSoftTriggerFile(char, int, int) override { Note("MakeSoftTriggerFile"); }
  void MakeSoftTriggerFile_Loop(char, int, int) override { Note("MakeSoftTriggerFile_Loop"); }
  int MakeMaintCaptureFile(DWORD, int, int, DWORD, const BYTE*) override { return Note("MakeMaintCaptureFile"); }
  int MakeMaintCaptureFile_Loop(DWORD, int, int, DWORD, const BYTE*) override {
    return Note("MakeMaintCaptureFile_Loop");
  }
  int MakeTestCarFile(char, int, int, DWORD) override { return Note("MakeTestCarFile"); }

 private:
  // The 0 is the result handed on by the writers that return int; the void ones drop it.
  int Note(const char* name) {
    called += name;
    return 0;
  }
};

// DETECTOR_KIND 1 leads to the _Loop writers and 2 to the plain ones, so kind 2 goes to
// MakeSpeedFile_Loop or MakeSpeedFile. Kinds 7 and 9 have one writer for both modes, and kind 7
// keeps it even in mode 3, where kind 2 reaches none. Kinds 0 and 8 have no writer, yet their
// records must be freed too.
TEST(MakerDispatch, EachKindAndTriggerModeReachesItsWriterAndTheRecordIsFreed) {
  struct Case {
    int kind;
    int mode;
    const char* writer;
  };
  const Case cases[] = {
      {1, 1, "MakeSignalViolationFile_Loop"}, {1, 2, "MakeSignalViolationFile"},
      {2, 1, "MakeSpeedFile_Loop"},           {2, 2, "MakeSpeedFile"},
      {3, 1, "NotRecogPlate_Loop"},           {3, 2, "NotRecogPlate"},
      {4, 1, "MakeTruckLengthFile_Loop"},     {4, 2, "MakeTruckLengthFile"},
      {5, 1, "MakeSoftTriggerFile_Loop"},     {5, 2, "MakeSoftTriggerFile"},
      {6, 1, "MakeMaintCaptureFile_Loop"},    {6, 2, "MakeMaintCaptureFile"},
      {7, 1, "MakeSignalNotPlateFile"},       {7, 2, "MakeSignalNotPlateFile"},
      {9, 1, "MakeTestCarFile"},              {9, 2, "MakeTestCarFile"},
      {8, 2, ""},                             {0, 1, ""},
      {2, 3, ""},                             {7, 3, "MakeSignalNotPlateFile"},
  };
  MakerStation st;
  DispatchProbe probe(st.set.get(), &st.status, &st.view, false);
  int trigger = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " mode " << c.mode);
    // The probe was built with a pointer to these settings, so the new mode holds for the next job
    // without a new probe.
    st.set->DETECTOR_KIND = c.mode;
    RecordSpec r;
    // Twenty cases share ten slots: the eleventh case returns to slot 0, which the first job has
    // freed by then.
    r.trigger = trigger++ % 10;
    const VolRecordTicket t = st.Fill(r);
    // Kinds outside the producers' range cannot be pushed; such a job is written the way
    // a job block of another program could hold it.
    if (c.kind >= 1 && c.kind <= 9) {
      ASSERT_TRUE(st.Push(static_cast<BYTE>(c.kind), t, 's'));
      probe.called.clear();
      ASSERT_TRUE(probe.HandleNextJob());
    } else {
      // HandleJob gets the generation as a separate argument, just as TakeMakeFileJob returns it
      // beside the job, so the block needs no more than kind, queue and slot.
      auto job = std::make_unique<MakeFileJob>();
      std::memset(job.get(), 0, sizeof(MakeFileJob));
      job->byMakeKind = static_cast<BYTE>(c.kind);
      job->nVolQueue = t.nVolQueue;
      job->nVolIndex = t.nVolIndex;
      probe.called.clear();
      probe.HandleJob(*job, t.nGeneration);
    }
    EXPECT_EQ(probe.called, c.writer);
    const VolInfo& rec = st.Record(0, t.nVolIndex);
    const BYTE* head = reinterpret_cast<const BYTE*>(&rec);
    // A freed record has a zeroed 106-byte head except for two 'X' marks, the letter the queue
    // tests read back from cPlateState and cReason.
    for (int i = 0; i < 106; ++i) {
      if (i == 59 || i == 60) {
        EXPECT_EQ(head[i], 'X') << i;
      } else {
        EXPECT_EQ(head[i], 0) << i;
      }
    }
    // Fill had put FF here, the first byte of a JPEG, so a zero shows the picture was wiped.
    EXPECT_EQ(VolCarJpeg(rec)[0], 0);
    // The plate pattern held (349 * 7 + 2) & 0xFF = 141 at this place, so the wipe reaches at
    // least 350 bytes into the plate picture.
    EXPECT_EQ(VolPlateJpeg(rec)[349], 0);
  }
}

// The job is queued with the ticket of trigger 5, then trigger 15 reserves the same slot. When the
// job is taken its generation no longer matches, and freeing the slot at that point would destroy
// the newer vehicle's record.
TEST(MakerDispatch, AJobWhoseRecordANewerVehicleTookIsRefusedAndTheNewRecordKept) {
  MakerStation st;
  DispatchProbe probe(st.set.get(), &st.status, &st.view, false);
  platform::TraceCapture trace;
  RecordSpec r;
  r.trigger = 5;
  const VolRecordTicket old_ticket = st.Fill(r);
  ASSERT_TRUE(st.Push(2, old_ticket, 's'));
  r.trigger = 15;  // the next vehicle of slot 5, while the job waits
  r.plate = "99나9999    ";
  st.Fill(r);
  // True means a job was taken from the queue, even though it was then refused.
  ASSERT_TRUE(probe.HandleNextJob());
  EXPECT_EQ(probe.called, "");
  EXPECT_EQ(probe.m_nJobsRefused, 1u);
  EXPECT_TRUE(trace.Contains("reserved for another vehicle"));
  const VolInfo& rec = st.Record(0, 5);
  EXPECT_EQ(rec.cReason, 's');
  EXPECT_EQ(std::string(rec.szPlateNumber, 12), "99나9999    ");
}

// A car or plate picture that does not start as a JPEG (here the zero bytes of a freed
// slot's buffer) reaches no writer: the job is refused with a line naming the picture and
// the vehicle, and the record freed. A plate picture of size 0 (no plate found) is filed.
TEST(MakerDispatch, APictureThatIsNotAJpegIsRefusedAndAPlateOfSizeZeroIsFiled) {
  struct Case {
    const char* name;
    bool car_broken;
    bool plate_broken;
    size_t plate_bytes;
    const char* writer;
    const char* line;
  };
  // The vehicle in the first line comes from RecordSpec's defaults: date and time 20240305 101500,
  // lane 1, speed 095. The two refusal texts differ, so one trace capture can serve all the cases
  // without an earlier line passing for a later one.
  const Case cases[] = {
      {"car", true, false, 3000, "", "refused: car picture not a JPEG (Car:20000, Plate:3000), vehicle 20240305101500 L1 095km"},
      {"plate", false, true, 3000, "", "refused: plate picture not a JPEG (Car:20000, Plate:3000)"},
      {"no plate", false, false, 0, "NotRecogPlate_Loop", nullptr},
      {"whole", false, false, 3000, "NotRecogPlate_Loop", nullptr},
  };
  MakerStation st;
  DispatchProbe probe(st.set.get(), &st.status, &st.view, false);
  platform::TraceCapture trace;
  int trigger = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordSpec r;
    r.trigger = trigger++;
    r.plate_bytes = c.plate_bytes;
    const VolRecordTicket t = st.Fill(r);
    const VolInfo& rec = st.Record(0, t.nVolIndex);
    // Fill writes pictures that begin with FF D8; zeroing those two bytes is enough to make one
    // fail the check, while its size stays valid.
    if (c.car_broken) std::memset(VolCarJpeg(rec), 0, 2);
    if (c.plate_broken) std::memset(VolPlateJpeg(rec), 0, 2);
    // The probe's counter runs on through the cases, so each case compares with the value before
    // its own job.
    const uint32_t refused = probe.m_nJobsRefused;
    ASSERT_TRUE(st.Push(3, t, 's'));
    probe.called.clear();
    ASSERT_TRUE(probe.HandleNextJob());
    EXPECT_EQ(probe.called, c.writer);
    EXPECT_EQ(probe.m_nJobsRefused, refused + (c.line ? 1u : 0u));
    if (c.line) EXPECT_TRUE(trace.Contains(c.line));
    EXPECT_EQ(rec.cPlateState, 'X');  // freed either way
  }
}

TEST(MakerDispatch, TheThreadHandlesQueuedJobsAndTellsTheMainWindowWhenTheQueueIsEmpty) {
  MakerStation st;
  // The window carries the title from the station's settings and exists before the thread starts,
  // so the first notice is not missed.
  tvtest::RecordingWindow main_window(st.set->edition().window_title);
  {
    // The inner block ends the probe before the window and the station it works with.
    DispatchProbe probe(st.set.get(), &st.status, &st.view, false);
    probe.StartThread();
    EXPECT_TRUE(main_window.WaitFor(kMakerQueueMessage, kMakerQueueEmpty, 0));
    RecordSpec r;
    const VolRecordTicket t = st.Fill(r);
    ASSERT_TRUE(st.Push(9, t, 'Y'));
    // The record turning 'X' is the sign that the thread has finished with the job. It is read
    // under the queue's lock because the thread may be writing it.
    EXPECT_TRUE(tvtest::WaitFor([&] { return st.LockedReason(0, t.nVolIndex) == 'X'; }));
    // Each empty pass waits 100 ms of the station clock before the next notice.
    const size_t before = main_window.Count(kMakerQueueMessage, kMakerQueueEmpty, 0);
    // The station runs on a fake clock, so the test moves the time itself; asking for before + 1
    // keeps earlier notices from satisfying the wait.
    st.clock.Advance(100);
    EXPECT_TRUE(main_window.WaitFor(kMakerQueueMessage, kMakerQueueEmpty, 0, before + 1));
    probe.StopThread();
  }
}

}  // namespace
