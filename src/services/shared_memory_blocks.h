// The station's nineteen named shared-memory blocks.
//
// CShareMem makes and opens named mappings (page-file blocks become POSIX shared memory,
// the file-backed block maps its file) and hands out one ShareMemHandle per mapping.
// CCreateMMF has one creator and one opener per block; the classes that use blocks
// derive from it and work through its views: the creator's view (c_...) where they
// created the block, the opener's view (e_...) where they opened it.
//
// Blocks live until the process ends: nothing unmaps them. The names this process
// created are removed when it exits, as page-file blocks vanish with their last user; so
// are the names it took over from an earlier run that ended without removing them.
#pragma once

#include <string>

#include "platform/shared_memory.h"
#include "platform/win_types.h"
#include "services/shared_records.h"

// The record of one mapping: the original's four words (file handle, mapping handle,
// view, size) with the platform mapping that stands for them.
struct ShareMemHandle {
  BOOL bFile = FALSE;    // the mapping is backed by a file
  void* pView = nullptr; // start of the block in this process
  DWORD nSize = 0;       // bytes; set by the create operations, and here by the open too
  platform::SharedMemory mapping;
  std::string createdName;  // system name of a named block this process created or took over
  std::string aliasPath;    // the link by which a file-backed block is found by name
  int ownerPid = 0;         // the process that made this record; only it removes the names
};

class CShareMem {
 public:
  CShareMem() = default;
  virtual ~CShareMem() = default;  // unmaps nothing

  // A named page-file block of `size` bytes, zeroed when new; null on failure.
  ShareMemHandle* CreateShareMem(const char* name, DWORD size);
  // Maps the file `path` (a station path), created when missing, as block `name`;
  // zeroes the `size` bytes.
  ShareMemHandle* CreateFileShareMem(const char* path, const char* name, DWORD size);
  // Maps the existing file `path` as block `name` without zeroing; null when the file is
  // missing or shorter than `size`.
  ShareMemHandle* OpenFileShareMem(const char* path, const char* name, DWORD size);
  // Opens an existing block by name (a page-file block or a file-backed one made by any
  // process of this station root) and maps the whole of it.
  ShareMemHandle* OpenShareMem(const char* name);
  // Unmaps and frees the record; removes the name when this process created it.
  BOOL CloseShareMem(ShareMemHandle* handle, BOOL isFile);
  void* GetShareMemView(ShareMemHandle* handle);
  DWORD GetShareMemSize(ShareMemHandle* handle);
};

class CCreateMMF : public CShareMem {
 public:
  CCreateMMF() = default;
  ~CCreateMMF() override = default;

  // Creators: q = queues (QueueCountForCameras), n = ENF_CAMERA_CNT, p = ENF_THREAD_CNT.
  void CreateProcessQueueInfo(int q);
  void CreateVehicleQueueInfo(int q);
  void CreateCameraDtuInfo(int n);
  void CreatePtlcStatusInfo(int p);
  void CreateEmuStatusInfo();
  void CreateFndStatusInfo();
  void CreateDtuStatusInfo(int n);
  void CreateDtuEventInfo();
  void CreateLocalStatusInfo();      // "D:/M3QT2/Data/LocalStatusMMF.dat", current drive
  void CreateLocalStatusInfoTest();  // "D:/M3QT2/DataTest/LocalStatusMMF.dat", current drive
  void CreateLocalTrafficInfo();
  void CreateTrafficSendInfo();
  void CreateIrisControlInfo(int n);
  void CreateTrackShareInfo(int n);
  void CreateTrackQueueInfo(int n);
  void CreateVolQueueInfo(int q);
  void CreatePrepareQueueInfo();
  void CreateTrackVolTimeInfo(int n);
  void CreateDarnoEmuStatusInfo();
  void CreateRadarProcessInfo(int n);

  // Openers: each returns the opener's view (null when the block does not exist).
  ProcessQueueInfo* OpenProcessQueueInfo();
  VehicleQueueInfo* OpenVehicleQueueInfo();
  CameraDtuInfo* OpenCameraDtuInfo();
  PtlcStatusInfo* OpenPtlcStatusInfo();
  EmuStatusInfo* OpenEmuStatusInfo();
  FndStatusInfo* OpenFndStatusInfo();
  DtuSetData* OpenDtuStatusInfo();
  DtuEventInfo* OpenDtuEventInfo();
  LocalStatusInfo* OpenLocalStatusInfo();
  LocalTrafficInfo* OpenLocalTrafficInfo();
  TrafficSendInfo* OpenTrafficSendInfo();
  IrisControlInfo* OpenIrisControlInfo();
  TrackShareInfo* OpenTrackShareInfo();
  TrackQueueInfo* OpenTrackQueueInfo();
  VolQueueInfo* OpenVolQueueInfo();
  PrepareQueueInfo* OpenPrepareQueueInfo();
  TrackVolTimeInfo* OpenTrackVolTimeInfo();
  DarnoEmuStatusInfo* OpenDarnoEmuStatusInfo();
  RadarProcessInfo* OpenRadarProcessInfo();

  // Per block: the record of the mapping (whichever of creator and opener ran last), the
  // creator's view and the opener's view. Views of per-camera and per-queue blocks are
  // arrays indexed by camera or queue.
  ShareMemHandle* m_hProcessQueueInfo = nullptr;
  ProcessQueueInfo* c_pProcessQueue = nullptr;
  ProcessQueueInfo* e_pProcessQueue = nullptr;

  ShareMemHandle* m_hVehicleQueueInfo = nullptr;
  VehicleQueueInfo* c_pVehicleImageQ = nullptr;
  VehicleQueueInfo* e_pVehicleImageQ = nullptr;

  ShareMemHandle* m_hCameraDtuInfo = nullptr;
  CameraDtuInfo* c_CameraDtuMMF = nullptr;
  CameraDtuInfo* e_CameraDtuMMF = nullptr;

  ShareMemHandle* m_hPtlcStatusInfo = nullptr;
  PtlcStatusInfo* c_PtlcStatusMMF = nullptr;
  PtlcStatusInfo* e_PtlcStatusMMF = nullptr;

  ShareMemHandle* m_hEmuStatusInfo = nullptr;
  EmuStatusInfo* c_EmuStatusMMF = nullptr;
  EmuStatusInfo* e_EmuStatusMMF = nullptr;

  ShareMemHandle* m_hFndStatusInfo = nullptr;
  FndStatusInfo* c_FndStatusMMF = nullptr;
  FndStatusInfo* e_FndStatusMMF = nullptr;

  ShareMemHandle* m_hDtuStatusInfo = nullptr;
  DtuSetData* c_DtuStatusMMF = nullptr;
  DtuSetData* e_DtuStatusMMF = nullptr;

  ShareMemHandle* m_hDtuEventInfo = nullptr;
  DtuEventInfo* c_DtuEventMMF = nullptr;
  DtuEventInfo* e_DtuEventMMF = nullptr;

  ShareMemHandle* m_hLocalStatusInfo = nullptr;
  LocalStatusInfo* c_LocalStatusMMF = nullptr;
  LocalStatusInfo* e_LocalStatusMMF = nullptr;

  ShareMemHandle* m_hLocalTrafficInfo = nullptr;
  LocalTrafficInfo* c_LocalTrafficMMF = nullptr;
  LocalTrafficInfo* e_LocalTrafficMMF = nullptr;

  ShareMemHandle* m_hTrafficSendInfo = nullptr;
  TrafficSendInfo* c_TrafficSendMMF = nullptr;
  TrafficSendInfo* e_TrafficSendMMF = nullptr;

  ShareMemHandle* m_hIrisControlInfo = nullptr;
  IrisControlInfo* c_IrisControlMMF = nullptr;
  IrisControlInfo* e_IrisControlMMF = nullptr;

  ShareMemHandle* m_hTrackShareInfo = nullptr;
  TrackShareInfo* c_TrackShareMMF = nullptr;
  TrackShareInfo* e_TrackShareMMF = nullptr;

  ShareMemHandle* m_hTrackQueueInfo = nullptr;
  TrackQueueInfo* c_TrackQueueMMF = nullptr;
  TrackQueueInfo* e_TrackQueueMMF = nullptr;

  ShareMemHandle* m_hVolQueueInfo = nullptr;
  VolQueueInfo* c_pVolQueInfo = nullptr;
  VolQueueInfo* e_pVolQueInfo = nullptr;

  ShareMemHandle* m_hPrepareQueueInfo = nullptr;
  PrepareQueueInfo* c_pMakeFileQue = nullptr;
  PrepareQueueInfo* e_pMakeFileQue = nullptr;

  ShareMemHandle* m_hTrackVolTimeInfo = nullptr;
  TrackVolTimeInfo* c_TrackVolTimeMMF = nullptr;
  TrackVolTimeInfo* e_TrackVolTimeMMF = nullptr;

  ShareMemHandle* m_hDarnoEmuStatusInfo = nullptr;
  DarnoEmuStatusInfo* c_DarnoEmuStatusMMF = nullptr;
  DarnoEmuStatusInfo* e_DarnoEmuStatusMMF = nullptr;

  ShareMemHandle* m_hRadarProcessInfo = nullptr;
  RadarProcessInfo* c_RadarProcessMMF = nullptr;
  RadarProcessInfo* e_RadarProcessMMF = nullptr;

 private:
  // Makes a page-file block (two attempts), zeroes it and returns its view; a block that
  // cannot be made ends the process.
  void* CreateBlock(const char* name, size_t size, ShareMemHandle** handle);
  void* OpenBlock(const char* name, ShareMemHandle** handle);
  void CreateLocalStatusAt(const char* station_path);
};

// The station path of LocalStatusMMF.dat for normal or test operation, with the drive
// letter of the current directory.
std::string LocalStatusFilePath(bool test_operation);
