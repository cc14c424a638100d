// The DTU trigger loops: vehicle frames become the cameras' trigger records, and a
// vehicle whose camera images are already there is queued for the decision.
//
// Six loops share one body; the table of forms below says where they differ:
//   ReceivedViolationVehicleData      link 1, opcode 0x23 (and 0x31 of a radar station)
//   ReceivedViolationVehicleData3     link 3, the same for camera two (or speed analysis)
//   ReceivedViolationVehicleData_3M   link 1, 0x31 of a 3-megapixel station
//   ReceivedViolationVehicleData_3M2  link 3, the same for camera two
//   ReceivedViolationVehicleData_Loop link 1, 0x31 of a loop-detector station
//   ReceivedViolationVehicleData_Image link 1, 0x36 image check
// Every loop runs on the thread that delivered the frame and works on its camera under
// the camera's trigger lock, which the capture processes take as well.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "camera/camera_time.h"
#include "camera/point_grey_class.h"
#include "links/dtu/dtu_control.h"
#include "links/dtu/dtu_text.h"
#include "platform/clock.h"
#include "platform/trace.h"
#include "platform/window.h"
#include "services/shared_block_lock.h"
#include "services/file_manage.h"
#include "services/link_frame.h"
#include "services/trigger_records.h"
#include "services/vehicle_image_queue.h"
#include "settings/local_info_set.h"

using dtu::Fmt;

namespace {

// How long a window message of the trigger side may wait for its receiver.
constexpr UINT kSendTimeoutMs = 1000;

int Units(CShareMem& mmf, ShareMemHandle* handle, const void* view, size_t unit) {
  if (handle == nullptr || view == nullptr) return 0;
  return static_cast<int>(mmf.GetShareMemSize(handle) / unit);
}

int Word16(const BYTE* p, int at) { return p[at] * 256 + p[at + 1]; }

}  // namespace

// What sets the forms apart.
struct CDtuControl::TriggerForm {
  const char* tag;        // "MainDtu_3M": traces read "[MainDtu_3M] ..." and "[MainDtu_3M %d] ..."
  int link;               // link of the answers: 0 (link 1) or 2 (link 3)
  bool fixed_camera;      // camera 1 and trigger-table row 1, whatever lane the frame names
  int work_bytes;         // working copy: 16 or 20 payload bytes
  bool counts;            // raises the camera's vehicle counters
  bool three_mega;        // event times, capture event, nRecvImageCheck
  bool entry_stamp;       // the record's time stamp and time text
  bool both_states;       // a stored frame sets both image states to 1 (else one of them)
  bool dtu_state;         // the state set alone: bDtuImageRecv (else bRadarImageRecv)
  bool loop;              // the loop-detector rules (entry never completes, exit by kind)
  bool image;             // the image check: exit frames only
  const char* time_trace; // after the entry time text
};

static const CDtuControl::TriggerForm kPlain{"MainDtu", 0, false, 16, true, false, true, true, true, false, false,
                                             "Dtu lVolTime"};
static const CDtuControl::TriggerForm kPlain3{"MainDtu3", 2, true, 16, true, false, true, true, true, false, false,
                                              "Dtu lVolTime2"};
static const CDtuControl::TriggerForm k3M{"MainDtu_3M", 0, false, 16, true, true, true, false, true, false, false,
                                          "Dtu lVolTime"};
static const CDtuControl::TriggerForm k3M2{"MainDtu_3M2", 2, true, 16, true, true, true, false, true, false, false,
                                           "Dtu lVolTime2"};
static const CDtuControl::TriggerForm kLoop{"MainDtu_Loop", 0, false, 20, true, false, false, false, false, true, false,
                                            ""};
static const CDtuControl::TriggerForm kImage{"MainDtu_Image", 0, false, 20, false, false, false, false, false, true,
                                             true, ""};

// ---------------------------------------------------------------------------------------
// The six loops.

void CDtuControl::ReceivedViolationVehicleData(BYTE opcode, BYTE n, const BYTE* data) {
  RunTriggerLoop(kPlain, opcode, n, data);
}

void CDtuControl::ReceivedViolationVehicleData3(BYTE opcode, BYTE n, const BYTE* data) {
  if (m_pEnforceSet != nullptr && m_pEnforceSet->RADAR_NUMBER == 1) {
    SpeedAnalysisRecord(n, data);
    return;
  }
  RunTriggerLoop(kPlain3, opcode, n, data);
}

void CDtuControl::ReceivedViolationVehicleData_3M(BYTE opcode, BYTE n, const BYTE* data) {
  RunTriggerLoop(k3M, opcode, n, data);
}

void CDtuControl::ReceivedViolationVehicleData_3M2(BYTE opcode, BYTE n, const BYTE* data) {
  RunTriggerLoop(k3M2, opcode, n, data);
}

void CDtuControl::ReceivedViolationVehicleData_Loop(BYTE opcode, BYTE n, const BYTE* data) {
  RunTriggerLoop(kLoop, opcode, n, data);
}

void CDtuControl::ReceivedViolationVehicleData_Image(BYTE opcode, BYTE n, const BYTE* data) {
  RunTriggerLoop(kImage, opcode, n, data);
}

// ---------------------------------------------------------------------------------------
// Link 3 without a second camera: the DTU's speeds for the analysis files.

void CDtuControl::SpeedAnalysisRecord(BYTE n, const BYTE* data) {
  const dtu::Payload<kTriggerPayloadMax> p(n, data);
  const int lane = p[3], io = p[1];
  char text[512];
  if (m_pEnforceSet->m_pLocalMemorySet != nullptr && m_pEnforceSet->m_pLocalMemorySet->bDebugView == 1) {
    OutputDebugString(Fmt(text, "[MainDtu3] >> nDtuCam[%d][%d]  triggerIndex[%d] nInOutStatus[%d] \n", lane - 1, lane,
                          p[2], io));
  }
  if (io != 1 && io != 2) return;
  const SYSTEMTIME t = dtu::LocalNow();
  Fmt(text,
      "%04d/%02d/%02d,%02d:%02d:%02d:%03d,%02d,%02d,%02d,%02d,%03d,%03d.%02d,%03d.%02d,%04d,%04d,%02d,%02d,%02d,%02d,%02d,"
      "%05d",
      t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds, p[0], p[1], p[2], p[3], p[4], p[5],
      p[6], p[7], p[8], Word16(p.b, 9), Word16(p.b, 11), p[13], p[14], p[15], p[16], p[17], Word16(p.b, 18));
  const int enable = m_pEnforceSet->m_pLocalMemorySet ? m_pEnforceSet->m_pLocalMemorySet->ANAYSIS_SPD_SAVE : 0;
  if (lane == 1) WriteDtuSpeedCsvOne(enable, text);
  if (lane == 2) WriteDtuSpeedCsvTwo(enable, text);
  if (io == 2 && m_pVehicleView != nullptr) {
    if (lane == 1) m_pVehicleView->DisplayDtuValueRight(p[2], p[4]);
    if (lane == 2) m_pVehicleView->DisplayDtuValueLeft(p[2], p[4]);
  }
}

// ---------------------------------------------------------------------------------------
// Helpers.

int& CDtuControl::ImageTriggerIndex(int cam) {
  return m_pPointGrey != nullptr ? m_pPointGrey->nImageTriggerIndex[cam] : m_nSpareImageTriggerIndex[cam];
}

int& CDtuControl::OldTriggerIndex(int cam) {
  return m_pPointGrey != nullptr ? m_pPointGrey->nOldTriggerIndex[cam] : m_nSpareOldTriggerIndex[cam];
}

void CDtuControl::SetImageStates(const TriggerForm& form, int cam, int value) {
  CLocalInfoSet& s = *m_pEnforceSet;
  // A stored frame (1) sets the form's state or both; a finished vehicle (3) sets both,
  // except in the loop-detector forms, which keep to bRadarImageRecv.
  const bool both = value == 1 ? form.both_states : !form.loop;
  if (both || form.dtu_state) settings::StoreShared(s.bDtuImageRecv[cam], value);
  if (both || !form.dtu_state) settings::StoreShared(s.bRadarImageRecv[cam], value);
}

void CDtuControl::SetTriggerBusy(int cam, int value) {
  if (value == 1) MarkTriggerBusy(cam, GetTickCount());
  settings::StoreShared(m_pEnforceSet->bDtuTriggerPending[cam], value);
}

int CDtuControl::LaneEnforceMode(int cam) const {
  const int lane = m_pEnforceSet->nCamLoopChasun[cam];
  return lane >= 1 && lane <= 4 ? settings::LoadShared(m_pEnforceSet->ENFORCE_MODE[lane - 1]) : 0;
}

void CDtuControl::GiveUpSlot(const TriggerForm& form, int cam, int slot) {
  ClearTriggerSlot(e_CameraDtuMMF[cam], slot);
  SetTriggerBusy(cam, 0);
  SetImageStates(form, cam, 3);
}

void CDtuControl::ReleaseStaleTriggerBusy() {
  if (m_pEnforceSet == nullptr) return;
  const DWORD now = GetTickCount();
  for (int cam = 0; cam < kTriggerCameras; ++cam) {
    if (settings::LoadShared(m_pEnforceSet->bDtuTriggerPending[cam]) != 1) continue;
    const DWORD held = now - TriggerBusySince(cam);
    if (held < kTriggerBusyLimitMs) continue;
    std::lock_guard<std::recursive_mutex> lock(CameraTriggerLock(cam));
    if (settings::LoadShared(m_pEnforceSet->bDtuTriggerPending[cam]) != 1 || now - TriggerBusySince(cam) < kTriggerBusyLimitMs) {
      continue;
    }
    // The camera image of the waiting vehicle never came (or its vehicle was finished by
    // a frame that did not end the wait): the camera is free again for the timers.
    settings::StoreShared(m_pEnforceSet->bDtuTriggerPending[cam], 0);
    settings::StoreShared(m_pEnforceSet->bDtuImageRecv[cam], 3);
    settings::StoreShared(m_pEnforceSet->bRadarImageRecv[cam], 3);
    char text[160];
    Fmt(text, "[MainDtu] >> camNo[%d] trigger busy for %u ms without its image: released \n", cam,
        static_cast<unsigned>(held));
    OutputDebugString(text);
    Log(text);
    RefuseVehicleWithoutImage("MainDtu", cam);
  }
}

void CDtuControl::RefuseVehicleWithoutImage(const char* tag, int cam) {
  if (cam < 0 || cam >= 4) return;
  const int index = m_nAwaitingImage[cam];
  m_nAwaitingImage[cam] = -1;
  if (index < 0 || index >= kTriggerIndexCount || m_pEnforceSet->bDtuProcess[cam][index] == 1) return;
  // No frame of this vehicle was stored before its camera moved on: nothing can complete it.
  if (e_CameraDtuMMF != nullptr && cam < Units(*this, m_hCameraDtuInfo, e_CameraDtuMMF, kCameraDtuUnit)) {
    CameraDtuInfo& block = e_CameraDtuMMF[cam];
    const int slot = index % 10;
    if (block.DtuDataInfo[slot].byTriggerIndex == index) ClearTriggerSlot(block, slot);
  }
  char text[200];
  Fmt(text, "[%s %d] >> camNo[%d] vehicle [%d] without its camera image: refused \n", tag, cam, cam, index);
  OutputDebugString(text);
  Log(text);
}

// ---------------------------------------------------------------------------------------
// The body.

void CDtuControl::RunTriggerLoop(const TriggerForm& form, BYTE opcode, BYTE n, const BYTE* data) {
  if (m_pEnforceSet == nullptr || data == nullptr) return;
  try {
    if (m_pEnforceSet->SINULATION_MODE == 0) {
      std::call_once(m_busyWatchOnce, [this] {
        m_busyWatch.Start(
            [this](platform::StopToken& token) {
              while (token.SleepOrStop(kBusyWatchPeriodMs)) ReleaseStaleTriggerBusy();
            },
            "DtuBusyWatch");
      });
    }
    ReleaseStaleTriggerBusy();
    TriggerFrame(form, opcode, n, data);
  } catch (...) {
    char text[96];
    OutputDebugString(Fmt(text, "Try catch [%s] ReceivedViolationVehicleData \n", form.tag));
  }
}

void CDtuControl::TriggerFrame(const TriggerForm& form, BYTE opcode, BYTE n, const BYTE* data) {
  CLocalInfoSet& s = *m_pEnforceSet;
  char text[320];
  // Before the camera's lock, which a grab loop may hold: the time the frame came in.
  const uint64_t received_ms = platform::CurrentClock().NowMs();
  // 1. The working copy (zero-filled; a longer payload is cut) and the payload as received.
  BYTE work[kTriggerPayloadMax] = {};
  BYTE payload[kTriggerPayloadMax] = {};
  const int size = n < kTriggerPayloadMax ? n : kTriggerPayloadMax;
  std::memcpy(work, data, static_cast<size_t>(size < form.work_bytes ? size : form.work_bytes));
  std::memcpy(payload, data, static_cast<size_t>(size));
  const int inout = work[1], index = work[2], lane = work[3];
  if (n > kTriggerPayloadMax || lane < 1 || lane > kTriggerLanes || inout >= kTriggerInOut ||
      index >= kTriggerIndexCount) {
    // The frame parser refuses these; a loop never indexes its tables with them.
    Fmt(text, "[%s] >> ERROR Vehicle Frame lane[%d] inout[%d] index[%d] size[%d] refused \n", form.tag, lane, inout,
        index, n);
    OutputDebugString(text);
    Log(text);
    return;
  }
  const int row = form.fixed_camera ? 1 : lane - 1;
  settings::StoreShared(nTriggerIndex[row][inout], index);
  const bool debug = s.m_pLocalMemorySet != nullptr && settings::LoadShared(s.m_pLocalMemorySet->bDebugView) == 1;
  if (debug) OutputDebugString(Fmt(text, "[%s] >> nDtuCam[%d][%d]  \n", form.tag, row, lane));
  OutputDebugString(Fmt(text,
                        "[%s] >> [%d][%d][%d][%d] [%d][%d][%d] [%d][%d]  [%d][%d][%d][%d] [%d][%d] [%d] nDataSize[%d]\n",
                        form.tag, work[0], work[1], work[2], work[3], work[4], work[5], work[6], work[7], work[8], work[9],
                        work[10], work[11], work[12], work[13], work[14], work[15], n));

  // 3. The camera of the lane.
  int cam = form.fixed_camera ? 1 : -1;
  if (!form.fixed_camera) {
    const int cameras = s.ENF_CAMERA_CNT < 0 ? 0 : (s.ENF_CAMERA_CNT > 4 ? 4 : s.ENF_CAMERA_CNT);
    for (int c = 0; c < cameras; ++c) {
      if (s.nCamLoopChasun[c] == lane) {
        cam = c;
        break;
      }
    }
  }
  if (cam < 0) {
    OutputDebugString(Fmt(text, "[%s] >> m_pEnforceSet->nCamLoopChasun[%d] != nLane[%d] return \n", form.tag,
                          s.nCamLoopChasun[0], lane));
    OutputDebugString(Fmt(text, "[%s] >> m_pEnforceSet->nCamLoopChasun[%d] != nLane[%d] return \n", form.tag,
                          s.nCamLoopChasun[1], lane));
    return;
  }
  if (cam >= kTriggerCameras || cam >= Units(*this, m_hCameraDtuInfo, e_CameraDtuMMF, kCameraDtuUnit) ||
      cam >= Units(*this, m_hVehicleQueueInfo, e_pVehicleImageQ, kVehicleQueueUnit)) {
    Fmt(text, "[%s] >> camNo[%d] of lane [%d] has no trigger table or queue: frame dropped \n", form.tag, cam, lane);
    OutputDebugString(text);
    Log(text);
    return;
  }
  std::lock_guard<std::recursive_mutex> camera_lock(CameraTriggerLock(cam));
  if (inout == 1) {
    if (form.loop) DropVehicleWithoutImage(form, cam, settings::LoadShared(nTriggerIndex[row][1]));
    // The lane's pulses are numbered: a skipped index is a pulse whose entry frame was lost.
    if (form.loop && !form.image && m_pPointGrey != nullptr) m_pPointGrey->NoteLoopTriggerIndex(cam, index);
    ImageTriggerIndex(cam) = settings::LoadShared(nTriggerIndex[row][1]);
    OutputDebugString(Fmt(text, "[%s] >> DTU->CAM [%d] nInOutStatus[%d] : nTriggerIndex [%d] => nCamNo[%d] "
                                "TriggerIndexForImage[%d] \n",
                          form.tag, row, inout, index, cam, settings::LoadShared(nTriggerIndex[row][1])));
  }

  // 5. Gates.
  const int gate = s.ENF_THREAD_CNT == 1 ? 0 : cam;
  if (settings::LoadShared(s.m_bContImage[gate]) == 1) {
    OutputDebugString(Fmt(text, "[%s] >> m_pEnforceSet->m_bContImage[%d] == TRUE return : [%x] ", form.tag, gate,
                          opcode));
    return;
  }
  if (settings::LoadShared(s.m_nDetectStart[gate]) == DETECTOR_END) {
    OutputDebugString(Fmt(text, "[%s] >> m_pEnforceSet->m_nDetectStart[%d] == DETECTOR_END[%d] return \n", form.tag,
                          cam, DETECTOR_END));
    // A vehicle that leaves the loops while its camera does not detect (its set-up runs
    // again at the day or night switch, or detection was stopped) is given up with a
    // line, one per vehicle, not lost unseen.
    if (inout == 2) {
      Fmt(text, "[%s %d] >> camNo[%d] vehicle of trigger %d (speed %d) came while its camera does not detect: dropped \n",
          form.tag, cam, cam, index, work[4]);
      Log(text);
    }
    return;
  }
  // 6. Trigger index 0.
  if (index < 1) {
    // The camera was pulsed all the same: that frame is no vehicle's.
    if (form.loop && !form.image && inout == 1 && m_pPointGrey != nullptr) m_pPointGrey->NoteLoopPulseWithoutEntry(cam);
    SendTriggerNak(form, opcode);
    Fmt(text, "[%s] >> ERROR DTU Trigger [%d] Index : %d \n", form.tag, row, index);
    OutputDebugString(text);
    Log(text);
    return;
  }
  // 7. Accepted.
  SetTriggerBusy(cam, 1);
  if (form.counts) {
    ++m_n10MinVehicleCnt[cam];
    ++m_nHourVehicleCnt[cam];
  }
  const int slot = index % 10;
  if (inout != 1 && inout != 2) {
    SetTriggerBusy(cam, 0);
    return;
  }
  if (form.image && inout == 1) {
    SetTriggerBusy(cam, 0);
    return;
  }
  if (inout == 1) {
    EntryFrame(form, cam, row, slot, work, payload, size, received_ms);
  } else {
    ExitFrame(form, opcode, cam, row, slot, work, payload, size, received_ms);
  }
}

void CDtuControl::SendTriggerNak(const TriggerForm& form, BYTE opcode) {
  if (form.link == 2) {
    SendResponseStatusMessage3(2, opcode, SerialLinkFrame::kNak, SerialLinkFrame::kNakFrame);
  } else {
    SendResponseStatusMessage(0, opcode, SerialLinkFrame::kNak, SerialLinkFrame::kNakFrame);
  }
}

void CDtuControl::EntryFrame(const TriggerForm& form, int cam, int row, int slot, const BYTE* work,
                             const BYTE* payload, int size, uint64_t received_ms) {
  CLocalInfoSet& s = *m_pEnforceSet;
  CameraDtuInfo& block = e_CameraDtuMMF[cam];
  DtuTriggerInfo& r = block.DtuDataInfo[slot];
  const int entry_index = settings::LoadShared(nTriggerIndex[row][1]);
  char text[320];

  // The camera's frames now belong to this vehicle: one still waiting for its image is refused.
  RefuseVehicleWithoutImage(form.tag, cam);
  if (form.three_mega) SetEventTime(s, cam, kEventTimeDtu, FtimeNow());
  ClearTriggerSlot(block, slot);
  SetImageStates(form, cam, 1);
  s.bDtuProcess[cam][entry_index] = 0;

  r.b2ndRecvFlag = 1;
  r.byTriggerIndex = static_cast<BYTE>(entry_index);
  r.byImageKind = VehicleKindLetter(work[0], s.THIS_PROGRAM_KIND, r.byImageKind);
  if (form.entry_stamp) {
    int year = 0;
    TIMEB32 stamp = FtimeNow(&year);
    if (year < 2000) {
      Sleep(1);
      stamp = FtimeNow(&year);
    }
    r.tEntryTime = stamp;
    const SYSTEMTIME t = dtu::LocalNow();
    char digits[18];
    Fmt(digits, "%04d%02d%02d%02d%02d%02d%03d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond,
        t.wMilliseconds);
    std::memcpy(r.szEntryTime, digits, sizeof(r.szEntryTime));
    OutputDebugString(digits);
    Fmt(text, "Main-START camNo[%d], index[%d]", cam, slot);
    OutputDebugString(text);
    Log(text);
    if (year < 2000) {
      // The clock is still before 2000 after the second look: the record carries a wrong time.
      Fmt(text, "[%s %d] >> ERROR Main-START camNo[%d], index[%d] time stamp Year[%04d] before 2000 \n", form.tag, cam,
          cam, slot, year);
      OutputDebugString(text);
      Log(text);
    }
    OutputDebugString(form.time_trace);
    std::memcpy(r.by2ndDtuData, work, 16);
  } else {
    std::memcpy(r.by2ndDtuData, payload, static_cast<size_t>(size));
  }
  r.b3rdRecvFlag = 0;
  settings::StoreShared(nTriggerIndex[row][2], 0);
  ImageTriggerIndex(cam) = entry_index;
  // The grab loop takes for this vehicle only a frame exposed at about this time.
  if (form.loop && m_pPointGrey != nullptr) m_pPointGrey->NoteLoopEntry(cam, received_ms);
  OutputDebugString(Fmt(text, "[%s %d] >> DTU 2 [%d] nInOutStatus[%d] : nTriggerIndex [%d] => TriggerIndexForImage[%d][%d] "
                              "b2ndRecvFlag[%d] b3rdRecvFlag[%d] \n",
                        form.tag, cam, row, 1, entry_index, cam, ImageTriggerIndex(cam), r.b2ndRecvFlag, r.b3rdRecvFlag));

  // Signal lanes: the lamp state of the entry for the main dialog, and the tracking start.
  const int mode = LaneEnforceMode(cam);
  const bool signal_lane = mode == 3 || mode == 5;
  if (signal_lane && !form.image) {
    const int lamp_byte = form.loop ? 15 : 10;
    if (e_TrackShareMMF != nullptr) {
      CShareBlockLock lock(kTrackShareInfoName);
      e_TrackShareMMF[0].cSignalReason = 118;
      e_TrackShareMMF[0].cSignalLampStatus = work[lamp_byte];
    }
    if (HWND main = m_hMainWnd.load()) {
      if (form.loop) {
        uintptr_t result = 0;
        SendMessageTimeout(main, WM_DTU_MAIN_420, 147, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &result);
      } else {
        PostMessage(main, WM_DTU_MAIN_420, 147, 0);
      }
    }
  }
  OutputDebugString(Fmt(text, "[%s %d] >> DTU 2 [%d] nInOutStatus[%d] : nTriggerIndex [%d] Lamp[%x] bDtuImageRecv[%d] "
                              "b2ndRecvFlag[%d] b3rdRecvFlag[%d] \n",
                        form.tag, cam, row, 1, entry_index, work[form.loop ? 15 : 10], settings::LoadShared(s.bDtuImageRecv[cam]),
                        r.b2ndRecvFlag, r.b3rdRecvFlag));
  if (work[0] != 1 && entry_index > 0 && s.THIS_PROGRAM_KIND == 1 && signal_lane) {
    if (!form.loop) {
      CheckRedLampTrackingStart(cam, entry_index % 10, work);
    } else if (OldTriggerIndex(cam) != -1) {
      CheckRedLampTrackingStart_Loop(cam, entry_index % 10, work);
    }
  }
  OutputDebugString(Fmt(text, "[%s %d] >> DTU 2 진입[%d] : [%d],[%d],[%d],[%d],[%d],[%d],[%d],[%d],[%d],[%d],[%d],[%d],[%d],"
                              "[%d],[%d],[%d],[%d], \n",
                        form.tag, cam, entry_index, work[0], work[1], work[2], work[3], work[4], work[5], work[6], work[7],
                        work[8], Word16(payload, 9), Word16(payload, 11), payload[13], payload[14], payload[15],
                        payload[16], payload[17], Word16(payload, 18)));
  if (form.loop) {
    // The vehicle's frame may have come before this entry frame was read.
    if (m_pPointGrey != nullptr) m_pPointGrey->TakeEarlyLoopFrame(cam);
    return;  // the entry never completes a vehicle here; the busy flag waits
  }

  if (form.three_mega) {
    if (m_pPointGrey != nullptr) m_pPointGrey->CameraSetEvent(cam);
    OutputDebugString(form.fixed_camera ? "MainDtu_3M2 CameraSetEvent 1" : "MainDtu_3M CameraSetEvent 1");
    const CameraFrameInfo* f = FrameRecordOf(block, slot);
    if (settings::LoadShared(s.nRecvImageCheck[cam]) == 1) {
      if (f == nullptr || f->bImageRecvFlag != 1) {
        ImageBeforeTrigger(form, cam);
        return;
      }
      OutputDebugString(Fmt(text, "[%s %d] >> CAMERA Image Recv Index[%d][%d] bImageRecvFlag[%d] \n", form.tag, cam,
                            cam, slot, f->bImageRecvFlag));
    }
  }
  const BYTE kind = work[0];
  if (kind != 1 && kind != 2 && kind != 4) {
    SetTriggerBusy(cam, 0);  // a two-image vehicle waits for its exit frame
    return;
  }
  MatchVehicle(form, cam, slot, entry_index, false, work);
}

void CDtuControl::DropVehicleWithoutImage(const TriggerForm& form, int cam, int entry_index) {
  // The camera's last vehicle left the loops without its image having come, and the next
  // vehicle's trigger is here: a frame that comes now is taken for the new trigger, so the
  // last vehicle can no longer be completed. It is given up with a line, not lost unseen.
  const int last = ImageTriggerIndex(cam);
  if (last < 1 || last == entry_index || last % 10 == entry_index % 10) return;
  CameraDtuInfo& block = e_CameraDtuMMF[cam];
  const DtuTriggerInfo& r = block.DtuDataInfo[last % 10];
  const CameraFrameInfo* f = FrameRecordOf(block, last % 10);
  if (r.b3rdRecvFlag != 1 || r.byTriggerIndex != last || (f != nullptr && f->bImageRecvFlag == 1)) return;
  ClearTriggerSlot(block, last % 10);
  if (m_nAwaitingImage[cam] == last) m_nAwaitingImage[cam] = -1;  // logged here, once
  char text[200];
  Fmt(text, "[%s %d] >> camNo[%d] vehicle of trigger %d left without its camera image before trigger %d: dropped \n",
      form.tag, cam, cam, last, entry_index);
  OutputDebugString(text);
  Log(text);
}

void CDtuControl::ImageBeforeTrigger(const TriggerForm& form, int cam) {
  CLocalInfoSet& s = *m_pEnforceSet;
  char text[160];
  settings::StoreShared(s.bRadarImageRecv[cam], 2);
  settings::StoreShared(s.bDtuImageRecv[cam], 2);
  OutputDebugString(Fmt(text, "[%s %d] <영상처리DTU_%d> bDtuImageRecv[%d] nRecvImageCheck[%d]", form.tag, cam, cam,
                        settings::LoadShared(s.bDtuImageRecv[cam]), settings::LoadShared(s.nRecvImageCheck[cam])));
  // The camera's last frame came before this frame: it is the vehicle's image.
  if (cam == 0 && m_pPointGrey != nullptr && m_pPointGrey->TempVehicleImage != nullptr) {
    m_pPointGrey->CaptureImagePocess1_3M(0, m_pPointGrey->TempVehicleImage);
  }
}

void CDtuControl::ExitFrame(const TriggerForm& form, BYTE opcode, int cam, int row, int slot, const BYTE* work,
                            const BYTE* payload, int size, uint64_t received_ms) {
  CLocalInfoSet& s = *m_pEnforceSet;
  CameraDtuInfo& block = e_CameraDtuMMF[cam];
  DtuTriggerInfo& r = block.DtuDataInfo[slot];
  const int entry_index = settings::LoadShared(nTriggerIndex[row][1]);
  const int exit_index = settings::LoadShared(nTriggerIndex[row][2]);
  char text[320];

  if (form.three_mega) SetEventTime(s, cam, kEventTimeDtu, FtimeNow());
  if (form.both_states || form.three_mega || form.image) SetImageStates(form, cam, 1);
  if (entry_index != exit_index) {
    SendTriggerNak(form, opcode);
    if (form.loop) {
      Fmt(text, "[%s] >> ERROR Mismatch Trigger [%d] Index : %d != %d \n", form.tag, row, entry_index, exit_index);
    } else {
      Fmt(text, "[%s %d] >> Second ERROR Mismatch Trigger [%d] Index : %d != %d \n", form.tag, cam, row, entry_index,
          exit_index);
    }
    OutputDebugString(text);
    Log(text);
    SetTriggerBusy(cam, 0);
    SetImageStates(form, cam, 3);
    return;
  }

  // A two-image vehicle's second frame comes with its exit or image check.
  if (form.loop && m_pPointGrey != nullptr) m_pPointGrey->NoteLoopEvent(cam, received_ms);
  const BYTE kind = work[0];
  r.byTriggerIndex = static_cast<BYTE>(exit_index);
  if (form.loop || kind != 4) r.byImageKind = VehicleKindLetter(kind, s.THIS_PROGRAM_KIND, r.byImageKind);
  if (form.image) {
    std::memset(r.by4thDtuData, 0, sizeof(r.by4thDtuData));
    std::memcpy(r.by4thDtuData, payload, static_cast<size_t>(size));
    r.b4thRecvFlag = 1;
  } else {
    std::memset(r.by3rdDtuData, 0, sizeof(r.by3rdDtuData));
    std::memcpy(r.by3rdDtuData, payload, static_cast<size_t>(size));
    r.b3rdRecvFlag = 1;
  }
  const char letter = r.byImageKind ? r.byImageKind : ' ';
  OutputDebugString(Fmt(text, "[%s %d] >> DTU %d 진출[%d]/[%c] [%d] : [%d],[%d],[%d],[%d],[%d],[%d],[%d],[%d],[%d],[%d],[%d],"
                              "[%d],[%d],[%d],[%d],[%d],[%d], \n",
                        form.tag, cam, form.image ? 3 : 2, kind, letter, exit_index, work[0], work[1], work[2], work[3],
                        work[4], work[5], work[6], work[7], work[8], Word16(payload, 9), Word16(payload, 11), payload[13],
                        payload[14], payload[15], payload[16], payload[17], Word16(payload, 18)));

  if (form.three_mega) {
    if (m_pPointGrey != nullptr) m_pPointGrey->CameraSetEvent(cam);
    OutputDebugString(form.fixed_camera ? "MainDtu_3M2 CameraSetEvent 2" : "MainDtu_3M CameraSetEvent 2");
    const CameraFrameInfo* f = FrameRecordOf(block, slot);
    if (settings::LoadShared(s.nRecvImageCheck[cam]) == 1) {
      if (f == nullptr || f->bImageRecvFlagTwo != 1) {
        ImageBeforeTrigger(form, cam);
        return;
      }
      OutputDebugString(Fmt(text, "[%s %d] >> CAMERA Image Recv Index[%d][%d] bImageRecvFlagTwo[%d] \n", form.tag, cam,
                            cam, slot, f->bImageRecvFlagTwo));
    }
  }
  if (form.loop && !form.image) {
    if (kind == 1 || kind == 2 || kind == 4) {
      MatchVehicle(form, cam, slot, exit_index, false, work);
    } else if (kind == 3) {
      MatchVehicle(form, cam, slot, exit_index, true, work);
    } else {
      SetTriggerBusy(cam, 0);  // the capture process completes this vehicle
    }
    return;
  }
  MatchVehicle(form, cam, slot, exit_index, true, work);
}

void CDtuControl::MatchVehicle(const TriggerForm& form, int cam, int slot, int table_index, bool two_images,
                               const BYTE* work) {
  CLocalInfoSet& s = *m_pEnforceSet;
  CameraDtuInfo& block = e_CameraDtuMMF[cam];
  const DtuTriggerInfo& r = block.DtuDataInfo[slot];
  CameraFrameInfo* f = FrameRecordOf(block, slot);
  // The two-image traces of the loop form carry the tag of the image check.
  const char* tag = form.loop && two_images ? "MainDtu_Image" : form.tag;
  const char* nth = two_images ? "2nd" : "First";
  char text[320];

  // 1. The camera images.
  const bool present = f != nullptr && f->bImageRecvFlag == 1 && (!two_images || f->bImageRecvFlagTwo == 1);
  if (!present) {
    OutputDebugString(Fmt(text, "[%s %d] >> %s CAMERA Image Recv Check  Index[%d][%d] : bImageRecvFlag[%d]/"
                                "bImageRecvFlagTwo[%d] \n",
                          tag, cam, nth, cam, slot, f ? static_cast<int>(f->bImageRecvFlag) : -1,
                          f ? static_cast<int>(f->bImageRecvFlagTwo) : -1));
    if (OldTriggerIndex(cam) != -1) {
      m_nAwaitingImage[cam] = table_index;  // the capture process finishes it when the image comes
      return;
    }
    OldTriggerIndex(cam) = table_index;  // its late image will be dropped
    OutputDebugString(Fmt(text, "[%s %d] >> %s CAMERA Image Recv Check2  Index[%d][%d] : %d nOldTriggerIndex[%d] \n", tag,
                          cam, nth, cam, slot, table_index, OldTriggerIndex(cam)));
    GiveUpSlot(form, cam, slot);
    Fmt(text, "[%s %d] >> camNo[%d] vehicle [%d] before the capture was in step, without its image: refused \n", tag,
        cam, cam, table_index);
    OutputDebugString(text);
    Log(text);
    return;
  }
  // 2. A frame of another trigger.
  if (f->byTriggerIndex != table_index) {
    if (form.loop) {
      OutputDebugString(Fmt(text, "[%s] >> ERROR Mismatch CAMERA <-> DTU Trigger Index[%d][%d] : %d != %d \n", tag, cam,
                            slot, f->byTriggerIndex, table_index));
    } else {
      Fmt(text, "[%s %d] >> %s ERROR Mismatch CAMERA <-> DTU Trigger Index[%d][%d] : %d != %d \n", form.tag, cam,
          two_images ? "2nd" : "Firist", cam, slot, f->byTriggerIndex, table_index);
      OutputDebugString(text);
      Log(text);
    }
    GiveUpSlot(form, cam, slot);
    return;
  }
  // 3. Queued already.
  if (s.bDtuProcess[cam][table_index] == 1) {
    OutputDebugString(Fmt(text, "[%s %d] >> OK %s DTU Data trigger index Check [%d][%d] Dtu_T[%d]/cam_T[%d]-Flag[%d][%d] "
                                "DtuProcess[%d] return \n",
                          tag, cam, two_images ? "2nd" : "One", cam, slot, r.byTriggerIndex, f->byTriggerIndex,
                          r.b2ndRecvFlag, r.b3rdRecvFlag, 1));
    return;
  }
  // 4. The vehicle into the queue.
  s.bDtuProcess[cam][table_index] = 1;
  OutputDebugString(Fmt(text, "[%s %d] >> %s OK CAMERA <-> DTU Trigger Index[%d][%d] : %d == %d \n", tag, cam, nth, cam,
                        slot, f->byTriggerIndex, table_index));
  VehicleQueueInfo& queue = e_pVehicleImageQ[cam];
  const int q = table_index % 10;
  VehicleImageSlot* target = VehicleQueueSlot(queue, q);
  const DWORD bytes = f->nImageSize;
  const BYTE* one = FrameRecordImage(f->pImageOne);
  const BYTE* two = FrameRecordImage(f->pImageTwo);
  bool queued = false;
  if (target == nullptr || bytes > VehicleSlotImageBytes(target) || bytes > FrameRecordImageBytes(f->pImageOne) ||
      one == nullptr || (two_images && two == nullptr)) {
    Fmt(text, "[%s %d] >> image of %u bytes does not fit queue slot [%d]: vehicle [%d] refused \n", form.tag, cam,
        static_cast<unsigned>(bytes), q, table_index);
    OutputDebugString(text);
    Log(text);
  } else {
    const int loop_data = form.loop ? work[16] : work[11];
    queued = VehicleQueueInsert(queue, cam, q, static_cast<BYTE>(table_index), m_pFileManage, [&](VehicleImageSlot& v) {
      v.cameraNo = cam;
      v.byTriggerIndex = static_cast<BYTE>(table_index);
      v.nImageSize = bytes;
      v.nWidth = f->nWidth;
      v.nHeight = f->nHeight;
      std::memcpy(v.pImageOne, one, bytes);
      if (two_images) std::memcpy(v.pImageTwo, two, bytes);
      if (form.loop) {
        v.tmImage = f->tmFrame;
      } else {
        v.tmImage = r.tEntryTime;
        std::memcpy(v.szDtuTime, r.szEntryTime, sizeof(v.szDtuTime));
      }
      if (form.loop || two_images) {
        std::memcpy(v.byFirstDtuData, r.by2ndDtuData, sizeof(v.byFirstDtuData));
        std::memcpy(v.bySecondDtuData, r.by3rdDtuData, sizeof(v.bySecondDtuData));
      } else {
        std::memcpy(v.bySecondDtuData, r.by2ndDtuData, sizeof(v.bySecondDtuData));
      }
      v.byImageKind = r.byImageKind;
      v.nLoopData = static_cast<DWORD>(loop_data);
    });
  }
  int start = 0, end = 0;
  VehicleQueueIndexes(queue, &start, &end);
  // 5. The slot is free again.
  ClearTriggerSlot(block, slot);
  SetImageStates(form, cam, 3);
  const char* name = form.loop ? (form.image || two_images ? "ReceivedViolationVehicleData_Image"
                                                           : "ReceivedViolationVehicleData_Loop")
                               : (form.link == 2 ? "ReceivedViolationVehicleData3" : "ReceivedViolationVehicleData");
  OutputDebugString(Fmt(text, "[%s] >> %s%s : [%d] [T:%d/%d]/[B:%d]/[S:%d/E:%d] dtuProcess[%d] %s", tag,
                        two_images && !form.loop ? "2nd " : "", name, cam, queue.byLastTriggerIndex, table_index, q,
                        start, end, s.bDtuProcess[cam][table_index], queued ? "" : "refused"));
  SetTriggerBusy(cam, 0);
}

// ---------------------------------------------------------------------------------------
// Red-lamp tracking start.

void CDtuControl::CheckRedLampTrackingStart(int cam, int slot, const BYTE* data) { RedLampStart(false, cam, slot, data); }

void CDtuControl::CheckRedLampTrackingStart3(int cam, int slot, const BYTE* data) { RedLampStart(false, cam, slot, data); }

void CDtuControl::CheckRedLampTrackingStart_Loop(int cam, int slot, const BYTE* data) {
  RedLampStart(true, cam, slot, data);
}

void CDtuControl::RedLampStart(bool loop, int cam, int slot, const BYTE* data) {
  if (m_pEnforceSet == nullptr || data == nullptr || cam < 0 || cam > 3) return;
  CLocalInfoSet& s = *m_pEnforceSet;
  const int bytes = loop ? 20 : 16;
  BYTE p[20] = {};
  std::memcpy(p, data, static_cast<size_t>(bytes));
  const int lamp = loop ? p[15] : p[10];
  const int value = loop ? Word16(p, 18) : Word16(p, 13);
  char text[200];

  // 1. The maintenance program runs a virtual tracking instead.
  if (settings::LoadShared(s.bConnectMaintTcp) == 1 && p[0] == 2) {
    if (HWND main = FindWindow(nullptr, s.edition().window_title)) {
      uintptr_t result = 0;
      SendMessageTimeout(main, 0x41A, 266, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &result);
    }
    return;
  }
  // 2. At night, by the lamps that the night enforcement takes.
  const int select = s.m_pLocalMemorySet != nullptr ? s.m_pLocalMemorySet->LAMP_ENF_SELECT : 0;
  if (settings::LoadShared(s.nNightMode[cam]) == 1) {
    const int trigger_type = settings::LoadShared(s.m_nTriggerType);
    OutputDebugString(Fmt(text, "Night m_nTriggerType[%d] camNo[%d] nLampEnfSelect[%d] bySignalLampStatus[%d]",
                          trigger_type, cam, select, lamp));
    if (trigger_type == 0 && settings::LoadShared(s.bSignalTest[cam]) == 0) {
      if (select == 0 && lamp != 1) {
        OutputDebugString(Fmt(text, "야간 적색 단속 camNo[%d] nLampEnfSelect[%d] bySignalLampStatus[%d] return ", cam,
                              select, lamp));
        return;
      }
      if (select == 1 && lamp != 5 && lamp != 1 && lamp != 4) {
        OutputDebugString(Fmt(text, "야간 적+좌 단속 camNo[%d] nLampEnfSelect[%d] bySignalLampStatus[%d] return ", cam,
                              select, lamp));
        return;
      }
    }
  }
  const int enforce_lane = s.nCamTargetLane[cam];
  // 3. Yellow alone: counted, no tracking.
  if (lamp == 2) {
    const int count = settings::AddShared(s.nYellowLampCnt[cam], 1) + 1;
    Fmt(text, "%d%02d%d%d YELLOW_LAMP[%d]/[%d] return ", cam + 1, p[2], p[3], enforce_lane, lamp, count);
    OutputDebugString(text);
    Log(text);
    return;
  }
  // 4. The vehicle for the tracker.
  if (cam < Units(*this, m_hTrackShareInfo, e_TrackShareMMF, kTrackShareUnit)) {
    CShareBlockLock lock(kTrackShareInfoName);
    TrackShareInfo& t = e_TrackShareMMF[cam];
    t.startQue = static_cast<DWORD>(slot);
    t.nTriggerIndex = p[2];
    t.byTriggerLamp = static_cast<BYTE>(lamp);
    t.nRedTime = static_cast<DWORD>(value);
    std::memcpy(t.byVehicleData, p, static_cast<size_t>(bytes));
  }
  // 5. and 6. The tracking view, then the main dialog.
  char digits[48];
  Fmt(digits, "%d%02d%d%d", cam + 1, p[2], p[3], enforce_lane);
  const LPARAM track_number = static_cast<LPARAM>(std::strtoll(digits, nullptr, 10));
  DeliverTrackStart(loop, m_hTrackingWnd.load(), track_number);
  OutputDebugString(Fmt(text, "Track-TrackStart-[%d %02d %d %d]", cam + 1, p[2], p[3], enforce_lane));
  if (loop) Log(digits);
  Fmt(digits, "%d%02d%02d", cam + 1, p[2], p[3]);
  DeliverTrackStart(loop, m_hMainWnd.load(), static_cast<LPARAM>(std::strtoll(digits, nullptr, 10)));
  OutputDebugString(Fmt(text, "Main-TrackStart-[%d %02d %02d]", cam + 1, p[2], p[3]));
  // 7.
  if (lamp == 1) OutputDebugString(Fmt(text, "[%d] RED Lamp Tracking START... : q:%d, trig:%d", cam, slot, p[2]));
}

void CDtuControl::DeliverTrackStart(bool send, HWND window, LPARAM number) {
  if (window == nullptr) return;
  if (send) {
    uintptr_t result = 0;
    SendMessageTimeout(window, 0x41A, 260, number, SMTO_ABORTIFHUNG, kSendTimeoutMs, &result);
  } else {
    PostMessage(window, 0x41A, 260, number);
  }
}
