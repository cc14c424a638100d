/*
 * Makes, finds and removes the station's shared-memory blocks. A creator in CCreateMMF goes
 * through CreateBlock to CShareMem, which maps the block and enters a ShareMemHandle in one
 * registry per process; an opener goes through OpenBlock and reaches the same bytes by name. The
 * local status block takes another road: it maps a file, and a symbolic link in the alias folder
 * leads from the block name to that file. A block must be created before it can be opened, and
 * running its CCreateMMF creator again wipes it for everyone who has it mapped. At a normal exit
 * the registry supplies the names to remove.
 */
#include "services/shared_memory_blocks.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/paths.h"
#include "platform/trace.h"
#include "services/fatal_exit.h"

namespace {

// Every record this process made, kept reachable until it is closed or the process ends.
struct Registry {
  // Guards the list. A record is filled in completely before Keep adds it, so whoever walks the
  // list under this mutex sees finished records.
  std::mutex mutex;
  std::vector<ShareMemHandle*> handles;
};

Registry& TheRegistry() {
  // Allocated and not freed, so no static destructor can take the registry away from the exit
  // handler or from a thread that is still running.
  static Registry* registry = new Registry;  // lives for the whole process
  return *registry;
}

// At exit the names this process created are removed; the mappings stay in place for the
// threads that may still run.
void RemoveCreatedNames() {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  const int self = static_cast<int>(::getpid());
  for (ShareMemHandle* h : r.handles) {
    // A fork copies both the registry and the registered exit handler, so without this test a
    // child that exits would unlink names its parent still uses.
    if (h->ownerPid != self) continue;  // a forked child leaves its parent's names alone
    if (!h->createdName.empty()) ::shm_unlink(h->createdName.c_str());
    if (!h->aliasPath.empty()) ::unlink(h->aliasPath.c_str());
  }
}

// Enters a finished record in the registry and returns it, so that the create and open operations
// can end with it.
ShareMemHandle* Keep(ShareMemHandle* h) {
  Registry& r = TheRegistry();
  static std::once_flag once;
  // One handler serves the whole list, however many records are made; it is registered with the
  // first one. It runs at a normal exit only, so a killed process leaves its names behind.
  std::call_once(once, [] { std::atexit(RemoveCreatedNames); });
  // Must be set before the record is listed: with the default 0 the exit handler would take it for
  // another process's record and skip its names.
  h->ownerPid = static_cast<int>(::getpid());
  std::lock_guard lock(r.mutex);
  r.handles.push_back(h);
  return h;
}

// Takes a record off the list without freeing it; a record that is not listed changes nothing.
void Forget(ShareMemHandle* h) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  for (auto it = r.handles.begin(); it != r.handles.end(); ++it) {
    if (*it == h) {
      // The erase invalidates the iterator, so the loop must end here. Keep lists a record once,
      // so there is no second entry to look for.
      r.handles.erase(it);
      return;
    }
  }
}

// The folder of the links that name file-backed blocks: <root>/run/mmf.
std::string AliasFolder() { return platform::StationRoot() + "/run/mmf"; }

// Turns each slash of the block name into an underscore, so the link stays a single entry directly
// in the alias folder: "A/B" becomes ".../run/mmf/A_B". Names that differ only in this way share
// one link.
std::string AliasPath(const char* name) {
  std::string out = AliasFolder() + "/";
  for (const char* p = name; *p; ++p) out += (*p == '/') ? '_' : *p;
  return out;
}

// The file-system path of a station path, absolute so that a link can point at it.
std::string AbsoluteFilePath(const char* station_path) {
  std::string target = platform::MapPath(station_path);
  // A relative link target is resolved from the folder of the link, not from the working
  // directory, so a relative path gets the working directory in front. If getcwd fails, the path
  // stays relative.
  if (!target.empty() && target[0] != '/') {
    char cwd[4096];
    if (::getcwd(cwd, sizeof(cwd))) target = std::string(cwd) + "/" + target;
  }
  return target;
}

// Makes the link by which OpenShareMem finds a file-backed block by its name.
void LinkName(ShareMemHandle* h, const char* name, const char* station_path) {
  platform::RunDirectory();
  // Without the folder there is no link: the mapping still works for its holder, but OpenShareMem
  // cannot find the block by name.
  if (!platform::CreateDirectoryTree(AliasFolder())) return;
  std::string alias = AliasPath(name);
  ::unlink(alias.c_str());
  // symlink fails if the name exists, which is why an older link is removed first. The alias is
  // recorded only on success, so close and exit remove only a link this record made.
  if (::symlink(AbsoluteFilePath(station_path).c_str(), alias.c_str()) == 0) h->aliasPath = alias;
}

// Size of an existing named page-file block; 0 when there is none.
size_t NamedBlockSize(const char* name) {
  // Opened without O_CREAT, so asking for the size of a missing block does not create one.
  int fd = ::shm_open(platform::SharedMemory::SystemName(name).c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return 0;
  struct stat st;
  // A failed fstat also gives 0, which OpenShareMem treats as no such block.
  size_t size = (::fstat(fd, &st) == 0) ? static_cast<size_t>(st.st_size) : 0;
  ::close(fd);
  return size;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// CShareMem

ShareMemHandle* CShareMem::CreateShareMem(const char* name, DWORD size) {
  if (!name || size == 0) return nullptr;
  auto* h = new ShareMemHandle;
  if (!h->mapping.Create(name, size)) {
    delete h;
    return nullptr;
  }
  // A new block comes zeroed from the platform; an existing one keeps its bytes. Either
  // way the name is this station's from now on: one left by an earlier run that ended
  // without removing it would otherwise stay for good, as every later run reuses it.
  h->createdName = platform::SharedMemory::SystemName(name);
  h->pView = h->mapping.data();
  h->nSize = size;
  return Keep(h);
}

ShareMemHandle* CShareMem::CreateFileShareMem(const char* path, const char* name, DWORD size) {
  if (!path || !name || size == 0) return nullptr;
  auto* h = new ShareMemHandle;
  if (!h->mapping.CreateFileBacked(path, size)) {
    delete h;
    return nullptr;
  }
  // Clears the file's old contents too, if the file was already there.
  std::memset(h->mapping.data(), 0, size);
  h->bFile = TRUE;
  h->pView = h->mapping.data();
  h->nSize = size;
  // The link is made only after the mapping has succeeded, so a failed call leaves an existing
  // link alone.
  LinkName(h, name, path);
  return Keep(h);
}

ShareMemHandle* CShareMem::OpenFileShareMem(const char* path, const char* name, DWORD size) {
  if (!path || !name || size == 0) return nullptr;
  auto* h = new ShareMemHandle;
  if (!h->mapping.OpenFileBacked(path, size)) {
    delete h;
    return nullptr;
  }
  h->bFile = TRUE;
  h->pView = h->mapping.data();
  h->nSize = size;
  LinkName(h, name, path);
  return Keep(h);
}

// Looks for a page-file block first and for a link second, so a page-file block wins if both carry
// the name. The record gets neither createdName nor aliasPath, so closing it or exiting leaves the
// name to its creator.
ShareMemHandle* CShareMem::OpenShareMem(const char* name) {
  if (!name) return nullptr;
  auto* h = new ShareMemHandle;
  size_t size = NamedBlockSize(name);
  bool ok = size > 0 && h->mapping.Open(name, size);
  if (!ok) {
    // A file-backed block: its link names the file.
    std::string alias = AliasPath(name);
    struct stat st;
    // stat follows the link, so st_size is the size of the file behind it and a dangling link
    // fails here.
    if (::stat(alias.c_str(), &st) == 0 && st.st_size > 0) {
      char target[4096];
      // readlink writes no terminator; one byte of the buffer is held back for the NUL added
      // below.
      ssize_t n = ::readlink(alias.c_str(), target, sizeof(target) - 1);
      if (n > 0) {
        target[n] = '\0';
        size = static_cast<size_t>(st.st_size);
        ok = h->mapping.OpenFileBacked(target, size);
      }
    }
  }
  if (!ok) {
    delete h;
    return nullptr;
  }
  h->pView = h->mapping.data();
  h->nSize = static_cast<DWORD>(size);
  return Keep(h);
}

BOOL CShareMem::CloseShareMem(ShareMemHandle* handle, BOOL /*isFile*/) {
  if (!handle) return TRUE;
  // Comes before the delete: a freed record left in the list would be read by the exit handler.
  Forget(handle);
  if (!handle->aliasPath.empty()) ::unlink(handle->aliasPath.c_str());
  if (!handle->createdName.empty()) ::shm_unlink(handle->createdName.c_str());
  // Views taken from this record end here. Removing the name beforehand does not disturb other
  // processes that already have the block mapped.
  handle->mapping.Close();
  delete handle;
  return TRUE;
}

void* CShareMem::GetShareMemView(ShareMemHandle* handle) { return handle ? handle->pView : nullptr; }

DWORD CShareMem::GetShareMemSize(ShareMemHandle* handle) { return handle ? handle->nSize : 0; }

// ---------------------------------------------------------------------------------------
// CCreateMMF

namespace {

// A count below 1 would make an empty block that every user reads past; such a count
// still gets one record.
size_t Count(int n, const char* name) {
  if (n >= 1) return static_cast<size_t>(n);
  platform::DebugTraceF("[MMF] %s count %d, made for 1", name, n);
  return 1;
}

// Equal indices mean an empty queue. The mutex handle lies inside the block, so this must run
// after CreateBlock has zeroed it; zeroing later would wipe the handle.
void InitQueueHead(QueueHead& head) {
  head.start_Q = 0;
  head.end_Q = 0;
  head.hQueueMutex = platform::LocalHandles::CreateMutex();
}

}  // namespace

void* CCreateMMF::CreateBlock(const char* name, size_t size, ShareMemHandle** handle) {
  ShareMemHandle* h = CreateShareMem(name, static_cast<DWORD>(size));
  // A second attempt at once, with the same arguments, before the failure is treated as final.
  if (!h) h = CreateShareMem(name, static_cast<DWORD>(size));
  if (!h) {
    char text[128];
    std::snprintf(text, sizeof(text), "[MMF] CreateShareMem %s (%zu bytes) failed", name, size);
    FatalAllocExit(text);
  }
  *handle = h;
  // Needed because an existing block keeps its bytes when it is created again, so data of an
  // earlier run could otherwise pass for new.
  std::memset(h->pView, 0, size);
  return h->pView;
}

// Tries twice without waiting, so it does not wait for a creator that has yet to run. On failure
// `handle` keeps its old value, while the calling opener stores the returned null in its e_ view.
void* CCreateMMF::OpenBlock(const char* name, ShareMemHandle** handle) {
  ShareMemHandle* h = OpenShareMem(name);
  if (!h) h = OpenShareMem(name);
  if (!h) {
    platform::DebugTraceF("[MMF] OpenShareMem %s failed", name);
    return nullptr;
  }
  *handle = h;
  return h->pView;
}

// With q = 2 the block has 196 bytes and its heads lie at 0 and 98; each queue gets a mutex of its
// own.
void CCreateMMF::CreateProcessQueueInfo(int q) {
  size_t count = Count(q, kProcessQueueInfoName);
  c_pProcessQueue = static_cast<ProcessQueueInfo*>(
      CreateBlock(kProcessQueueInfoName, count * kProcessQueueUnit, &m_hProcessQueueInfo));
  for (size_t k = 0; k < count; ++k) InitQueueHead(c_pProcessQueue[k].head);
}

void CCreateMMF::CreateVehicleQueueInfo(int q) {
  size_t count = Count(q, kVehicleQueueInfoName);
  c_pVehicleImageQ = static_cast<VehicleQueueInfo*>(
      CreateBlock(kVehicleQueueInfoName, count * kVehicleQueueUnit, &m_hVehicleQueueInfo));
  for (size_t k = 0; k < count; ++k) InitQueueHead(c_pVehicleImageQ[k].head);
}

// One camera takes 44 + 10 x 175 = 1794 bytes. The buffer and frame handles in it start as 0; they
// are not made here.
void CCreateMMF::CreateCameraDtuInfo(int n) {
  c_CameraDtuMMF = static_cast<CameraDtuInfo*>(
      CreateBlock(kCameraDtuInfoName, Count(n, kCameraDtuInfoName) * kCameraDtuUnit, &m_hCameraDtuInfo));
}

void CCreateMMF::CreatePtlcStatusInfo(int p) {
  c_PtlcStatusMMF = static_cast<PtlcStatusInfo*>(
      CreateBlock(kPtlcStatusInfoName, Count(p, kPtlcStatusInfoName) * kPtlcStatusUnit, &m_hPtlcStatusInfo));
}

void CCreateMMF::CreateEmuStatusInfo() {
  c_EmuStatusMMF = static_cast<EmuStatusInfo*>(CreateBlock(kEmuStatusInfoName, kEmuStatusSize, &m_hEmuStatusInfo));
}

void CCreateMMF::CreateFndStatusInfo() {
  c_FndStatusMMF = static_cast<FndStatusInfo*>(CreateBlock(kFndStatusInfoName, kFndStatusSize, &m_hFndStatusInfo));
}

void CCreateMMF::CreateDtuStatusInfo(int n) {
  c_DtuStatusMMF = static_cast<DtuSetData*>(
      CreateBlock(kDtuStatusInfoName, Count(n, kDtuStatusInfoName) * kDtuStatusUnit, &m_hDtuStatusInfo));
}

void CCreateMMF::CreateDtuEventInfo() {
  c_DtuEventMMF = static_cast<DtuEventInfo*>(CreateBlock(kDtuEventInfoName, kDtuEventSize, &m_hDtuEventInfo));
}

// Test and normal operation differ only in the folder, so a test run does not clear the normal
// file. Both are published under the same block name, so openers need not know the mode.
std::string LocalStatusFilePath(bool test_operation) {
  const char* path = test_operation ? "D:/M3QT2/DataTest/LocalStatusMMF.dat" : "D:/M3QT2/Data/LocalStatusMMF.dat";
  return platform::WithDrive(path, platform::CurrentDriveLetter());
}

void CCreateMMF::CreateLocalStatusAt(const char* station_path) {
  ShareMemHandle* h = OpenFileShareMem(station_path, kLocalStatusInfoName, kLocalStatusSize);
  // Reached when the file is missing or too short for the record; the create operation then makes
  // it at full size.
  if (!h) h = CreateFileShareMem(station_path, kLocalStatusInfoName, kLocalStatusSize);
  if (!h) {
    char text[512];
    std::snprintf(text, sizeof(text), "[MMF] CreateFileShareMem %s failed", station_path);
    FatalAllocExit(text);
  }
  m_hLocalStatusInfo = h;
  c_LocalStatusMMF = static_cast<LocalStatusInfo*>(h->pView);
  // The file only backs the block: what an earlier run left there is cleared.
  std::memset(h->pView, 0, kLocalStatusSize);
}

// The temporary path string lives until the call returns, so passing its c_str() is valid as long
// as the callee does not keep the pointer.
void CCreateMMF::CreateLocalStatusInfo() { CreateLocalStatusAt(LocalStatusFilePath(false).c_str()); }

void CCreateMMF::CreateLocalStatusInfoTest() { CreateLocalStatusAt(LocalStatusFilePath(true).c_str()); }

void CCreateMMF::CreateLocalTrafficInfo() {
  c_LocalTrafficMMF =
      static_cast<LocalTrafficInfo*>(CreateBlock(kLocalTrafficInfoName, kLocalTrafficSize, &m_hLocalTrafficInfo));
}

void CCreateMMF::CreateTrafficSendInfo() {
  c_TrafficSendMMF =
      static_cast<TrafficSendInfo*>(CreateBlock(kTrafficSendInfoName, kTrafficSendSize, &m_hTrafficSendInfo));
}

void CCreateMMF::CreateIrisControlInfo(int n) {
  c_IrisControlMMF = static_cast<IrisControlInfo*>(
      CreateBlock(kIrisControlInfoName, Count(n, kIrisControlInfoName) * kIrisControlUnit, &m_hIrisControlInfo));
}

// Zeroing sets queHead and m_QueTail both to 0, so the writing and the taking side start at the
// same slot.
void CCreateMMF::CreateTrackShareInfo(int n) {
  c_TrackShareMMF = static_cast<TrackShareInfo*>(
      CreateBlock(kTrackShareInfoName, Count(n, kTrackShareInfoName) * kTrackShareUnit, &m_hTrackShareInfo));
}

// Ten slots of 768172 bytes make 7681720 per camera. Four cameras need 30726880 bytes, which fits
// the 32-bit size that CreateBlock passes on.
void CCreateMMF::CreateTrackQueueInfo(int n) {
  c_TrackQueueMMF = static_cast<TrackQueueInfo*>(
      CreateBlock(kTrackQueueInfoName, Count(n, kTrackQueueInfoName) * kTrackQueueUnit, &m_hTrackQueueInfo));
}

// A queue takes 12 + 10 x 171 = 1722 bytes, so the head of the second queue lies at 1722.
void CCreateMMF::CreateVolQueueInfo(int q) {
  size_t count = Count(q, kVolQueueInfoName);
  c_pVolQueInfo =
      static_cast<VolQueueInfo*>(CreateBlock(kVolQueueInfoName, count * kVolQueueUnit, &m_hVolQueueInfo));
  for (size_t k = 0; k < count; ++k) InitQueueHead(c_pVolQueInfo[k].head);
}

// A single queue whatever the number of cameras, so there is no count and one head to set up: 12 +
// 10 x 768114 = 7681152 bytes.
void CCreateMMF::CreatePrepareQueueInfo() {
  c_pMakeFileQue =
      static_cast<PrepareQueueInfo*>(CreateBlock(kPrepareQueueInfoName, kPrepareQueueSize, &m_hPrepareQueueInfo));
  InitQueueHead(c_pMakeFileQue->head);
}

// Record r of camera c lies at c x 6400 + r x 32: record 3 of camera 1 at 6496.
void CCreateMMF::CreateTrackVolTimeInfo(int n) {
  c_TrackVolTimeMMF = static_cast<TrackVolTimeInfo*>(
      CreateBlock(kTrackVolTimeInfoName, Count(n, kTrackVolTimeInfoName) * kTrackVolTimeUnit, &m_hTrackVolTimeInfo));
}

void CCreateMMF::CreateDarnoEmuStatusInfo() {
  c_DarnoEmuStatusMMF = static_cast<DarnoEmuStatusInfo*>(
      CreateBlock(kDarnoEmuStatusInfoName, kDarnoEmuStatusSize, &m_hDarnoEmuStatusInfo));
}

void CCreateMMF::CreateRadarProcessInfo(int n) {
  c_RadarProcessMMF = static_cast<RadarProcessInfo*>(
      CreateBlock(kRadarProcessInfoName, Count(n, kRadarProcessInfoName) * kRadarProcessUnit, &m_hRadarProcessInfo));
}

// Like the openers below, stores the view and returns it in one step, so a failed open replaces an
// earlier e_ view with null. The view does not tell how many queues it holds.
ProcessQueueInfo* CCreateMMF::OpenProcessQueueInfo() {
  return e_pProcessQueue = static_cast<ProcessQueueInfo*>(OpenBlock(kProcessQueueInfoName, &m_hProcessQueueInfo));
}

VehicleQueueInfo* CCreateMMF::OpenVehicleQueueInfo() {
  return e_pVehicleImageQ = static_cast<VehicleQueueInfo*>(OpenBlock(kVehicleQueueInfoName, &m_hVehicleQueueInfo));
}

CameraDtuInfo* CCreateMMF::OpenCameraDtuInfo() {
  return e_CameraDtuMMF = static_cast<CameraDtuInfo*>(OpenBlock(kCameraDtuInfoName, &m_hCameraDtuInfo));
}

PtlcStatusInfo* CCreateMMF::OpenPtlcStatusInfo() {
  return e_PtlcStatusMMF = static_cast<PtlcStatusInfo*>(OpenBlock(kPtlcStatusInfoName, &m_hPtlcStatusInfo));
}

EmuStatusInfo* CCreateMMF::OpenEmuStatusInfo() {
  return e_EmuStatusMMF = static_cast<EmuStatusInfo*>(OpenBlock(kEmuStatusInfoName, &m_hEmuStatusInfo));
}

FndStatusInfo* CCreateMMF::OpenFndStatusInfo() {
  return e_FndStatusMMF = static_cast<FndStatusInfo*>(OpenBlock(kFndStatusInfoName, &m_hFndStatusInfo));
}

DtuSetData* CCreateMMF::OpenDtuStatusInfo() {
  return e_DtuStatusMMF = static_cast<DtuSetData*>(OpenBlock(kDtuStatusInfoName, &m_hDtuStatusInfo));
}

DtuEventInfo* CCreateMMF::OpenDtuEventInfo() {
  return e_DtuEventMMF = static_cast<DtuEventInfo*>(OpenBlock(kDtuEventInfoName, &m_hDtuEventInfo));
}

// This block is file-backed, so OpenBlock normally reaches it through the link that
// CreateLocalStatusAt had made.
LocalStatusInfo* CCreateMMF::OpenLocalStatusInfo() {
  return e_LocalStatusMMF = static_cast<LocalStatusInfo*>(OpenBlock(kLocalStatusInfoName, &m_hLocalStatusInfo));
}

LocalTrafficInfo* CCreateMMF::OpenLocalTrafficInfo() {
  return e_LocalTrafficMMF = static_cast<LocalTrafficInfo*>(OpenBlock(kLocalTrafficInfoName, &m_hLocalTrafficInfo));
}

TrafficSendInfo* CCreateMMF::OpenTrafficSendInfo() {
  return e_TrafficSendMMF = static_cast<TrafficSendInfo*>(OpenBlock(kTrafficSendInfoName, &m_hTrafficSendInfo));
}

IrisControlInfo* CCreateMMF::OpenIrisControlInfo() {
  return e_IrisControlMMF = static_cast<IrisControlInfo*>(OpenBlock(kIrisControlInfoName, &m_hIrisControlInfo));
}

TrackShareInfo* CCreateMMF::OpenTrackShareInfo() {
  return e_TrackShareMMF = static_cast<TrackShareInfo*>(OpenBlock(kTrackShareInfoName, &m_hTrackShareInfo));
}

TrackQueueInfo* CCreateMMF::OpenTrackQueueInfo() {
  return e_TrackQueueMMF = static_cast<TrackQueueInfo*>(OpenBlock(kTrackQueueInfoName, &m_hTrackQueueInfo));
}

// The queue mutexes come from the creator and are set up there, not here; opening leaves heads and
// records as they are.
VolQueueInfo* CCreateMMF::OpenVolQueueInfo() {
  return e_pVolQueInfo = static_cast<VolQueueInfo*>(OpenBlock(kVolQueueInfoName, &m_hVolQueueInfo));
}

PrepareQueueInfo* CCreateMMF::OpenPrepareQueueInfo() {
  return e_pMakeFileQue = static_cast<PrepareQueueInfo*>(OpenBlock(kPrepareQueueInfoName, &m_hPrepareQueueInfo));
}

TrackVolTimeInfo* CCreateMMF::OpenTrackVolTimeInfo() {
  return e_TrackVolTimeMMF = static_cast<TrackVolTimeInfo*>(OpenBlock(kTrackVolTimeInfoName, &m_hTrackVolTimeInfo));
}

DarnoEmuStatusInfo* CCreateMMF::OpenDarnoEmuStatusInfo() {
  return e_DarnoEmuStatusMMF =
             static_cast<DarnoEmuStatusInfo*>(OpenBlock(kDarnoEmuStatusInfoName, &m_hDarnoEmuStatusInfo));
}

// The array steps by whole cameras of 1 + 300 x 816 = 244801 bytes, so the first object record of
// camera 1 lies at 244802, after its head byte.
RadarProcessInfo* CCreateMMF::OpenRadarProcessInfo() {
  return e_RadarProcessMMF = static_cast<RadarProcessInfo*>(OpenBlock(kRadarProcessInfoName, &m_hRadarProcessInfo));
}
