/*
 * Creates the named memory blocks the station shares with companion programs and checks their
 * sizes, start state, lifetime and byte layout. CCreateMMF makes a block with a Create call, which
 * zeroes it and keeps the pointer in a c_ member; an Open call maps an existing block by name into
 * an e_ member, or gives null. Tests write through one object or process and read through another,
 * often at raw offsets, because separate programs must agree on each byte. A temporary station
 * root stands in for the drives, and the data folder must exist before the file-backed status
 * block is created.
 */
#include "services/shared_memory_blocks.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "platform/paths.h"
#include "platform/shared_memory.h"
#include "support/test_support.h"

namespace {

const unsigned char* Bytes(const void* p) { return static_cast<const unsigned char*>(p); }

// Copies the word out because the records are packed: offsets such as 549 are not multiples of
// four, so reading through a cast pointer would be misaligned.
uint32_t U32At(const void* base, size_t at) {
  uint32_t v;
  std::memcpy(&v, Bytes(base) + at, 4);
  return v;
}

// Runs `child` in a forked process; true when it ended with exit code 0.
bool InChildProcess(const std::function<int()>& child) {
  // The child leaves through _exit, so it does not run the exit handlers and test teardown it
  // inherited from the parent. A child killed by a signal counts as failed, like one with a
  // nonzero code.
  pid_t pid = fork();
  if (pid == 0) _exit(child());
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(SharedBlocks, SizesFollowCamerasUnitsAndQueues) {
  struct Case {
    int n;  // ENF_CAMERA_CNT
    int p;  // ENF_THREAD_CNT
  };
  // Cameras and units differ in the last two cases, so a block sized by the wrong count shows up.
  // With one of each, both counts would give the same size.
  for (Case c : {Case{1, 1}, Case{2, 4}, Case{3, 2}}) {
    SCOPED_TRACE(testing::Message() << "n=" << c.n << " p=" << c.p);
    tvtest::TempStationRoot root;
    const int q = QueueCountForCameras(c.n);
    CCreateMMF mmf;
    mmf.CreateProcessQueueInfo(q);
    mmf.CreateVehicleQueueInfo(q);
    mmf.CreateVolQueueInfo(q);
    mmf.CreateTrackShareInfo(c.n);
    mmf.CreateIrisControlInfo(c.n);
    mmf.CreateCameraDtuInfo(c.n);
    mmf.CreatePtlcStatusInfo(c.p);
    mmf.CreateFndStatusInfo();
    mmf.CreateDtuEventInfo();
    mmf.CreateDtuStatusInfo(c.n);
    mmf.CreateEmuStatusInfo();
    mmf.CreateLocalTrafficInfo();
    mmf.CreateTrackVolTimeInfo(c.n);
    mmf.CreateDarnoEmuStatusInfo();
    mmf.CreateRadarProcessInfo(c.n);
    mmf.CreateTrafficSendInfo();
    mmf.CreatePrepareQueueInfo();
    mmf.CreateTrackQueueInfo(c.n);

    // The queue count does not grow with the cameras: two cameras get two queues, while one or
    // three get a single queue.
    EXPECT_EQ(q, c.n == 2 ? 2 : 1);
    EXPECT_EQ(mmf.GetShareMemSize(mmf.m_hProcessQueueInfo), q * 98u);
    EXPECT_EQ(mmf.GetShareMemSize(mmf.m_hVehicleQueueInfo), q * 98u);
    // One queue is a 12-byte head and ten records of 171 bytes: 12 + 1710 = 1722.
    EXPECT_EQ(mmf.GetShareMemSize(mmf.m_hVolQueueInfo), q * 1722u);
    // Each camera has 44 bytes and then ten trigger records of 175 bytes: 44 + 1750 = 1794.
    EXPECT_EQ(mmf.GetShareMemSize(mmf.m_hCameraDtuInfo), c.n * 1794u);
    EXPECT_EQ(mmf.GetShareMemSize(mmf.m_hPtlcStatusInfo), c.p * 36u);
    EXPECT_EQ(mmf.GetShareMemSize(mmf.m_hDtuStatusInfo), c.n * 41u);
    EXPECT_EQ(mmf.GetShareMemSize(mmf.m_hIrisControlInfo), c.n * 48u);
    EXPECT_EQ(mmf.GetShareMemSize(mmf.m_hTrackShareInfo), c.n * 214u);
    EXPECT_EQ(mmf.GetShareMemSize(mmf.m_hTrackQueueInfo), c.n * 7681720u);
    EXPECT_EQ(mmf.GetShareMemSize(mmf.m_hTrackVolTimeInfo), c.n * 6400u);
    EXPECT_EQ(mmf.GetShareMemSize(mmf.m_hRadarProcessInfo), c.n * 244801u);
    EXPECT_EQ(mmf.GetShareMemSize(mmf.m_hEmuStatusInfo), 23u);
    EXPECT_EQ(mmf.GetShareMemSize(mmf.m_hFndStatusInfo), 3u);
    EXPECT_EQ(mmf.GetShareMemSize(mmf.m_hDtuEventInfo), 4u);
    EXPECT_EQ(mmf.GetShareMemSize(mmf.m_hLocalTrafficInfo), 155u);
    EXPECT_EQ(mmf.GetShareMemSize(mmf.m_hTrafficSendInfo), 68u);
    EXPECT_EQ(mmf.GetShareMemSize(mmf.m_hDarnoEmuStatusInfo), 26u);
    EXPECT_EQ(mmf.GetShareMemSize(mmf.m_hPrepareQueueInfo), 7681152u);
    if (c.n == 2) {
      EXPECT_EQ(mmf.GetShareMemSize(mmf.m_hCameraDtuInfo), 3588u);
      EXPECT_EQ(mmf.GetShareMemSize(mmf.m_hVolQueueInfo), 3444u);
    }
    if (c.p == 4) {
      EXPECT_EQ(mmf.GetShareMemSize(mmf.m_hPtlcStatusInfo), 144u);
    }
  }
}

TEST(SharedBlocks, QueueHeadsGetIndexesZeroAndTheirOwnMutex) {
  tvtest::TempStationRoot root;
  CCreateMMF mmf;
  mmf.CreateVolQueueInfo(2);
  mmf.CreateVehicleQueueInfo(2);
  mmf.CreateProcessQueueInfo(2);
  mmf.CreatePrepareQueueInfo();
  const QueueHead* heads[] = {&mmf.c_pVolQueInfo[0].head,    &mmf.c_pVolQueInfo[1].head,
                              &mmf.c_pVehicleImageQ[0].head, &mmf.c_pVehicleImageQ[1].head,
                              &mmf.c_pProcessQueue[0].head,  &mmf.c_pProcessQueue[1].head,
                              &mmf.c_pMakeFileQue->head};
  std::set<uint32_t> handles;
  for (const QueueHead* h : heads) {
    EXPECT_EQ(int{h->start_Q}, 0);  // packed fields are read by value
    EXPECT_EQ(int{h->end_Q}, 0);
    EXPECT_NE(platform::LocalHandles::Mutex(h->hQueueMutex), nullptr);
    handles.insert(DWORD{h->hQueueMutex});
  }
  // Two queues in each of three blocks plus the single make-file queue give seven heads. The set
  // drops duplicates, so a handle shared by two heads would make it smaller.
  EXPECT_EQ(handles.size(), 7u);
  // The second queue of VOLQUEUEINFO starts 1722 bytes in; its head's mutex handle is
  // its first word.
  EXPECT_EQ(U32At(mmf.c_pVolQueInfo, 1722), DWORD{mmf.c_pVolQueInfo[1].head.hQueueMutex});
  EXPECT_EQ(U32At(mmf.c_pVehicleImageQ, 98), DWORD{mmf.c_pVehicleImageQ[1].head.hQueueMutex});
}

TEST(SharedBlocks, AnExistingBlockIsReusedZeroedWithFreshMutexes) {
  tvtest::TempStationRoot root;
  CCreateMMF first;
  first.CreateVolQueueInfo(1);
  first.c_pVolQueInfo->head.start_Q = 7;
  std::memset(first.c_pVolQueInfo->pVolInfo, 'Z', sizeof(first.c_pVolQueInfo->pVolInfo));
  // Copied before the second creation, which writes a new handle over these same shared bytes.
  const uint32_t old_mutex = first.c_pVolQueInfo->head.hQueueMutex;

  CCreateMMF second;
  second.CreateVolQueueInfo(1);
  EXPECT_EQ(int{first.c_pVolQueInfo->head.start_Q}, 0);  // the same bytes, seen by both
  // Byte 12 is the first one after the head, where the 'Z' fill began, so this shows that the
  // records are cleared and not just the indexes.
  EXPECT_EQ(Bytes(first.c_pVolQueInfo)[12], 0);
  EXPECT_NE(second.c_pVolQueInfo->head.hQueueMutex, old_mutex);
}

TEST(SharedBlocks, ANameLeftByAnEarlierRunGoesWhenTheRunThatReusedItEnds) {
  tvtest::TempStationRoot root;
  const std::string name = platform::SharedMemory::SystemName(kVolQueueInfoName);
  // A run that was killed left its block behind.
  const int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, 1722), 0);
  ::close(fd);
  // The next run reuses it and ends normally (in a child, so that its exit runs here).
  EXPECT_TRUE(InChildProcess([]() -> int {
    CCreateMMF station;
    station.CreateVolQueueInfo(1);
    // Calls std::exit instead of returning, because InChildProcess would end the child with _exit
    // and skip the exit-time cleanup this test is about. std::exit does not destroy the local
    // station object, so the name's removal cannot depend on its destructor.
    std::exit(station.c_pVolQueInfo ? 0 : 2);
  }));
  // Opened without O_CREAT, so this succeeds only if the name is still there.
  const int left = ::shm_open(name.c_str(), O_RDONLY, 0);
  EXPECT_LT(left, 0);
  // Removes a name that did survive, so a failed check does not leave a block behind on the
  // system.
  if (left >= 0) {
    ::close(left);
    ::shm_unlink(name.c_str());
  }
}

TEST(SharedBlocks, OpenersSeeTheCreatorsBytesAndMissingBlocksGiveNull) {
  tvtest::TempStationRoot root;
  CCreateMMF reader;
  EXPECT_EQ(reader.OpenCameraDtuInfo(), nullptr);
  EXPECT_EQ(reader.e_CameraDtuMMF, nullptr);

  CCreateMMF creator;
  creator.CreateCameraDtuInfo(2);
  // Written as byImageKind and read back below as cKindLetter: both names reach the same byte of
  // the record.
  creator.c_CameraDtuMMF[1].DtuDataInfo[3].byImageKind = 'V';
  CameraDtuInfo* view = reader.OpenCameraDtuInfo();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(reader.e_CameraDtuMMF, view);
  EXPECT_EQ(reader.GetShareMemSize(reader.m_hCameraDtuInfo), 3588u);
  EXPECT_EQ(view[1].DtuDataInfo[3].cKindLetter, 'V');
  // Camera two's trigger record 3 lies at 1794 + 44 + 3 x 175 + 1.
  EXPECT_EQ(Bytes(view)[1794 + 44 + 3 * 175 + 1], 'V');
}

TEST(SharedBlocks, ASecondProcessOpensBlocksByNameAndSeesTheSameBytes) {
  tvtest::TempStationRoot root;
  ASSERT_TRUE(platform::CreateDirectoryTree("D:/M3QT2/Data"));
  CCreateMMF station;
  station.CreateLocalStatusInfo();
  station.CreateTrackShareInfo(2);
  station.CreateVolQueueInfo(2);
  station.c_LocalStatusMMF->nPictureWidth = 320;
  std::strcpy(station.c_LocalStatusMMF->szMaintTime, "20240131235959");
  station.c_TrackShareMMF[1].cSignalLampStatus = 0x0A;
  station.c_pVolQueInfo[1].pVolInfo[9].cReason = 's';

  // The child opens the blocks by name with its own CCreateMMF rather than using the mappings
  // inherited through fork, so it takes the path a separate program would. Each failing step has
  // its own exit code, 2 to 5.
  EXPECT_TRUE(InChildProcess([] {
    CCreateMMF companion;
    LocalStatusInfo* status = companion.OpenLocalStatusInfo();
    TrackShareInfo* track = companion.OpenTrackShareInfo();
    VolQueueInfo* vol = companion.OpenVolQueueInfo();
    if (!status || !track || !vol) return 2;
    if (U32At(status, 549) != 320 || std::strcmp(reinterpret_cast<char*>(status) + 990, "20240131235959") != 0) {
      return 3;
    }
    // The second camera's record starts at 214 and its lamp status lies 92 bytes in, at byte 306.
    if (Bytes(track)[214 + 92] != 0x0A) return 4;
    // Second queue at 1722, past its 12-byte head, nine records of 171 bytes, then cReason at 60:
    // byte 3333.
    if (Bytes(vol)[1722 + 12 + 9 * 171 + 60] != 's') return 5;
    status->nCompanionValue = 77;  // written by the other process
    return 0;
  }));
  EXPECT_EQ(int{station.c_LocalStatusMMF->nCompanionValue}, 77);
  EXPECT_EQ(U32At(station.c_LocalStatusMMF, 2336), 77u);
}

TEST(SharedBlocks, LocalStatusFileReadsAllZeroAfterAStart) {
  tvtest::TempStationRoot root;
  const std::string file = root.Path("d/M3QT2/Data/LocalStatusMMF.dat");
  // Filled with a nonzero byte at full size beforehand, so the zeros read later must come from the
  // start and not from a newly made file.
  ASSERT_TRUE(tvtest::WriteFileBytes(file, std::string(2436, '\x5A')));

  CCreateMMF station;
  station.CreateLocalStatusInfo();
  ASSERT_NE(station.c_LocalStatusMMF, nullptr);
  const std::string bytes = tvtest::ReadFileBytes(file);
  ASSERT_EQ(bytes.size(), 2436u);
  EXPECT_EQ(bytes, std::string(2436, '\0'));

  // What the station writes goes to the file.
  station.c_LocalStatusMMF->bySignalLamp[0] = 0x21;
  // An ordinary file read sees the mapped write at once, with no flush or unmapping in between.
  EXPECT_EQ(tvtest::ReadFileBytes(file)[2211], '\x21');
}

TEST(SharedBlocks, LocalStatusFileIsMadeOnTheCurrentDriveAndInTestData) {
  tvtest::TempStationRoot root;
  ASSERT_TRUE(platform::CreateDirectoryTree("e:/M3QT2/Data"));
  ASSERT_TRUE(platform::CreateDirectoryTree("e:/M3QT2/DataTest"));
  // The current directory belongs to the whole process, so it is saved here and put back before
  // the checks; otherwise later tests would run from inside this temporary root.
  const std::string old_cwd = std::filesystem::current_path().string();
  std::filesystem::current_path(root.Path("e"));

  CCreateMMF normal;
  normal.CreateLocalStatusInfo();
  CCreateMMF test;
  test.CreateLocalStatusInfoTest();
  std::filesystem::current_path(old_cwd);

  EXPECT_EQ(std::filesystem::file_size(root.Path("e/M3QT2/Data/LocalStatusMMF.dat")), 2436u);
  EXPECT_EQ(std::filesystem::file_size(root.Path("e/M3QT2/DataTest/LocalStatusMMF.dat")), 2436u);
  // Without a change of directory, as in the test before, the file is made on d; here the current
  // drive e must win.
  EXPECT_FALSE(std::filesystem::exists(root.Path("d/M3QT2/Data/LocalStatusMMF.dat")));
  // Both map under the one name; the opener finds the one made last.
  test.c_LocalStatusMMF->byLampState = 255;
  CCreateMMF reader;
  ASSERT_NE(reader.OpenLocalStatusInfo(), nullptr);
  EXPECT_EQ(reader.e_LocalStatusMMF->byLampState, 255);
}

TEST(SharedBlocksDeathTest, ABlockThatCannotBeMadeEndsTheProcess) {
  // The threadsafe style starts the test program afresh for the child, which runs this test from
  // its beginning and so sets up its own empty root.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  tvtest::TempStationRoot root;  // no data folder: LocalStatusMMF.dat cannot be made
  EXPECT_EXIT(
      {
        CCreateMMF station;
        station.CreateLocalStatusInfo();
      },
      testing::ExitedWithCode(1), "CreateFileShareMem");
}

// The offsets that companion programs and other parts read, checked on the raw bytes.
TEST(SharedRecords, FieldsLieAtTheirOffsets) {
  LocalStatusInfo s{};
  // One row holds a setter for a single field, the offset where its first byte must lie and the
  // value expected there.
  struct Field {
    const char* name;
    std::function<void(LocalStatusInfo&)> set;
    size_t offset;
    unsigned char first_byte;
  };
  const Field fields[] = {
      {"lane mode", [](LocalStatusInfo& x) { x.byLaneMode[0] = 5; }, 240, 5},
      {"camera address", [](LocalStatusInfo& x) { x.nCamAddress[0] = 120; }, 245, 120},
      {"camera state 3", [](LocalStatusInfo& x) { x.nCamState[3] = 1; }, 453 + 12, 1},
      {"ptlc answer", [](LocalStatusInfo& x) { x.nPtlcSetAnswer[0] = 6; }, 501, 6},
      {"ptlc reason", [](LocalStatusInfo& x) { x.nPtlcSetReason[0] = 9; }, 517, 9},
      {"width", [](LocalStatusInfo& x) { x.nPictureWidth = 64; }, 549, 64},
      {"height", [](LocalStatusInfo& x) { x.nPictureHeight = 240; }, 553, 240},
      {"emu state", [](LocalStatusInfo& x) { x.byEmuState[0] = 1; }, 967, 1},
      {"ptlc status", [](LocalStatusInfo& x) { x.byPtlcStatus[1][1] = 3; }, 983, 3},
      {"ptlc last", [](LocalStatusInfo& x) { x.byPtlcLastStatus[0] = 4; }, 988, 4},
      {"maint time", [](LocalStatusInfo& x) { x.szMaintTime[0] = '2'; }, 990, '2'},
      {"maint code", [](LocalStatusInfo& x) { x.szMaintCode[0] = '0'; }, 1006, '0'},
      {"maint text", [](LocalStatusInfo& x) { x.szMaintText[0] = 'a'; }, 1010, 'a'},
      {"lamp", [](LocalStatusInfo& x) { x.bySignalLamp[0] = 0x21; }, 2211, 0x21},
      {"lamp state", [](LocalStatusInfo& x) { x.byLampState = 255; }, 2216, 255},
      {"companion value", [](LocalStatusInfo& x) { x.nCompanionValue = 7; }, 2336, 7},
      {"last evidence", [](LocalStatusInfo& x) { x.szLastEvidence[0] = '2'; }, 2372, '2'},
  };
  // Each pass clears the record, sets one field and compares the whole record, which catches a
  // field that moved as well as one that spills into its neighbours. The values fit in one byte,
  // so on a little-endian machine a wider field changes only its first byte. For example,
  // nCamState[3] sits three 4-byte entries past 453, at 465.
  for (const Field& f : fields) {
    SCOPED_TRACE(f.name);
    std::memset(&s, 0, sizeof(s));
    f.set(s);
    for (size_t i = 0; i < sizeof(s); ++i) {
      // ASSERT stops at the first wrong byte instead of reporting up to 2436 of them.
      ASSERT_EQ(Bytes(&s)[i], i == f.offset ? f.first_byte : 0) << "byte " << i;
    }
  }

  VehicleQueueInfo v{};
  v.byLastTriggerIndex = 13;
  v.qIndex[1] = 0x55;
  v.pSlot[9] = 0x66;
  EXPECT_EQ(Bytes(&v)[13], 13);
  EXPECT_EQ(Bytes(&v)[18 + 4], 0x55);
  // The tenth 4-byte slot starts at 58 + 36 = 94 and ends at 98, the size of one queue in this
  // block.
  EXPECT_EQ(Bytes(&v)[58 + 36], 0x66);

  TrackShareInfo t{};
  t.nAllFileCount = 1;
  t.cSignalReason = 'v';
  // Each field gets a different value, so two swapped fields cannot pass for each other.
  t.startQue = 0x11;
  t.nRedTime = 0x22;
  t.queHead = 0x33;
  t.m_QueTail = 0x44;
  EXPECT_EQ(Bytes(&t)[16], 1);
  EXPECT_EQ(Bytes(&t)[88], 'v');
  EXPECT_EQ(Bytes(&t)[93], 0x11);
  EXPECT_EQ(Bytes(&t)[102], 0x22);
  EXPECT_EQ(Bytes(&t)[206], 0x33);
  EXPECT_EQ(Bytes(&t)[210], 0x44);

  VolInfo r{};
  r.cPlateState = 'Z';
  // Two different bytes show the order as well as the place: the low byte 0x02 comes first, at
  // 151.
  r.nCarJpegSize = 0x0102;
  EXPECT_EQ(Bytes(&r)[59], 'Z');
  EXPECT_EQ(Bytes(&r)[151], 0x02);
  EXPECT_EQ(Bytes(&r)[152], 0x01);

  MakeFileJob j{};
  // Offset 5 is odd, so this index keeps its place only while the record is packed; padding would
  // move it.
  j.nVolIndex = 9;
  j.dwJobParam2 = 1;
  EXPECT_EQ(Bytes(&j)[5], 9);
  EXPECT_EQ(Bytes(&j)[14], 1);
}

}  // namespace
