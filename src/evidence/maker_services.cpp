// The file maker's services for the main window: counting periods, the ten-minute signal
// fault check, the withdrawal of the last file and the deviation thresholds.
#include <atomic>
#include <cstring>

#include "evidence/make_violation_file.h"
#include "evidence/maker_format.h"
#include "platform/paths.h"
#include "services/file_manage.h"
#include "services/shared_block_lock.h"
#include "settings/local_info_set.h"
#include "settings/shared_word.h"

using maker::Fmt;

// Zeroes the test and fault counters and, when OPERATION_MODE is not 0, also each camera's first
// and last vehicle texts and proof index. The result tells only whether the truck length folder
// could be made, not how the reset went.
int CMakeViolationFile::InitLaneVehicleInfo() {
  std::lock_guard lock(m_csShared);
  m_nTestSpeedCnt = 0;
  m_nTestSignalCnt = 0;
  m_nTestSignalCnt2 = 0;
  m_nTestSignalSubCnt = 0;
  m_nTestSpeedSubCnt = 0;
  m_nSignalFaultCnt = 0;
  CLocalInfoSet& set = *m_pEnforceSet;
  // Keeps the camera loops within 0 to 4: a setting of 6 gives 4, and -1 gives 0.
  const int cameras = set.ENF_CAMERA_CNT < 0 ? 0 : (set.ENF_CAMERA_CNT > 4 ? 4 : set.ENF_CAMERA_CNT);
  if (set.OPERATION_MODE != 0) {
    for (int cam = 0; cam < cameras; ++cam) {
      std::memset(set.FirstVehicleText(cam), 0, 32);
      std::memset(set.LastVehicleText(cam), 0, 32);
      set.m_bFirstVehicleSet[cam] = 0;
      if (m_pVehicleView) m_pVehicleView->DisplayFirstLastTime(cam, set.FirstVehicleText(cam), set.LastVehicleText(cam));
      set.nProofSeqIndex[cam] = 1;
      if (set.QMWB_TEST_MODE == 1 && m_pFileManage) m_pFileManage->SaveProofSeqIndex(cam);
    }
  }
  // With the path emptied, MovePassVehicleFileToDelete returns early, so a file of the previous
  // period can no longer be withdrawn.
  if (set.QMWB_TEST_MODE == 1) {
    for (int cam = 0; cam < cameras; ++cam) {
      std::memset(set.PassFilePath(cam), 0, 64);
      std::memset(set.PassFileName(cam), 0, 64);
      std::memset(set.QmwbVolFile(cam), 0, 128);
      std::memset(set.QmwbImgFile(cam), 0, 128);
    }
  }
  return platform::CreateDirectoryTree(kTruckLengthFolder) ? 1 : 0;
}

void CMakeViolationFile::CheckSignalFaultStop() {
  std::lock_guard lock(m_csShared);
  CLocalInfoSet& set = *m_pEnforceSet;
  if (set.OPERATION_MODE != 0) return;
  // The count covers the time since the last call in mode 0, as it is zeroed below: 10 changes
  // nothing, 11 switches off the lanes of cameras 0 and 1.
  if (m_nSignalFaultCnt > 10) {
    for (int cam = 0; cam < 2; ++cam) {
      // nCamLoopChasun numbers lanes from 1, so a 0 becomes -1 and is skipped instead of being
      // used as an index.
      const int lane = settings::LoadShared(set.nCamLoopChasun[cam]) - 1;
      if (lane >= 0 && lane <= 3) settings::StoreShared(set.ENFORCE_MODE[lane], 0);
    }
    set.SaveEnforceModeOfLane(3);
    Log("신호등 오류로 인한 단속 중지[10분간 10대 이상 신호위반 단속]- 단속중지");
  }
  m_nSignalFaultCnt = 0;
}

// Takes back the camera's last file: copies it to the delete folder, deletes the original and
// lowers its counts. The path is cleared on the way, so a second call returns early and the same
// file is not subtracted twice.
void CMakeViolationFile::MovePassVehicleFileToDelete(int camera) {
  if (camera < 0 || camera > 3) {
    Log(Fmt("[MakeFile] withdrawal of camera %d refused: no such camera", camera));
    return;
  }
  std::lock_guard lock(m_csShared);
  CLocalInfoSet& set = *m_pEnforceSet;
  platform::CreateDirectoryTree(kDeleteImgFolder);
  char* path = set.PassFilePath(camera);
  if (path[0] == 0 && path[1] == 0) return;
  char* name = set.PassFileName(camera);
  const std::string target = Fmt("%s/%s", kDeleteImgFolder, maker::Field(name, 64).c_str());
  const std::string from = maker::Field(path, 64);
  if (!platform::CopyFileTo(from, target, false)) Log(Fmt("[MakeFile] withdrawal copy of %s failed", from.c_str()));
  platform::DeleteFileAt(from);
  std::memset(path, 0, 64);

  LogShow(camera, Fmt("PassVehicle[0]: %s", maker::Field(name, 64).c_str()));
  std::memset(name, 0, 64);
  if (m_pVehicleView) m_pVehicleView->DecreaseViolationCount(camera);

  if (TrackShareInfo* c = Counts(camera)) {
    const int mode = LaneModeOfCamera(camera);
    // m_csShared is already held here; code that needs both locks must take them in this order, or
    // two threads can block each other.
    CShareBlockLock block(kTrackShareInfoName);  // the status views read the counters under it
    if (c->nAllFileCount > 0) {
      --c->nAllFileCount;
      // The counters lie packed in the block: each is changed by name, never through a
      // pointer.
      auto down = [](DWORD v) { return v > 0 ? v - 1 : v; };
      // Modes 3 and 5 keep the last kind in a field of their own: kind 3 there lowers
      // nSignalFileCount[1], while in the other modes kind 3 lowers nBusLaneCount. The counters
      // are unsigned, so down() stops at 0 where a plain subtraction would wrap round.
      if (mode == 3 || mode == 5) {
        switch (c->nOtherLaneLastKind) {
          case 1: c->nOtherLaneSpeedCount = down(c->nOtherLaneSpeedCount); break;
          case 2: c->nSignalFileCount[0] = down(c->nSignalFileCount[0]); break;
          case 3: c->nSignalFileCount[1] = down(c->nSignalFileCount[1]); break;
          case 4: c->nSignalFileCount[2] = down(c->nSignalFileCount[2]); break;
          default: break;
        }
      } else {
        switch (c->nLastFileKind) {
          case 1: c->nCarSpeedCount = down(c->nCarSpeedCount); break;
          case 2: c->nTruckSpeedCount = down(c->nTruckSpeedCount); break;
          case 3: c->nBusLaneCount = down(c->nBusLaneCount); break;
          case 4: c->nShoulderCount = down(c->nShoulderCount); break;
          case 5: c->nTailGateCount = down(c->nTailGateCount); break;
          default: break;
        }
      }
    }
    // Kind 0 matches no case above, so an old kind cannot lower a counter again.
    c->nLastFileKind = 0;
    c->nOtherLaneLastKind = 0;
  }

  for (char* copy : {set.QmwbVolFile(camera), set.QmwbImgFile(camera)}) {
    if (copy[0] != 0) platform::DeleteFileAt(maker::Field(copy, 128));
    std::memset(copy, 0, 128);
  }
  if (set.nProofSeqIndex[camera] >= 1) --set.nProofSeqIndex[camera];
}

void CMakeViolationFile::LoadFileDiviationImage() {
  // Loading and copying under one lock keeps a reader that also holds m_csShared from seeing old
  // and new thresholds mixed.
  std::lock_guard lock(m_csShared);
  m_pEnforceSet->LoadFileDeviationImage();
  for (int i = 0; i < 8; ++i) m_nFileDiviationImage[i] = m_pEnforceSet->FILE_DIVIATION_IMAGE[i];
}
