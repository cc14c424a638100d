// The decision engine's reports: the lane-mode banner, the bus-lane period text, the local
// status block for the companion programs, the hourly vehicle counts, the notice to the
// companion programs and the three log writers.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "decision/violation_vehicle.h"
#include "platform/trace.h"
#include "platform/window.h"
#include "services/display.h"
#include "services/file_manage.h"
#include "services/shared_block_lock.h"
#include "settings/local_info_set.h"

namespace {

// Reports what the decisions hold and count: banner and status texts to screen and log, counter
// snapshots to a shared status block, and notices to companion windows. Counts come from two
// sources, the view's per-camera counters, read one by one through LoadShared, and the tracking
// block, copied under its lock into local records whose words TrackWord picks by offset. The
// tracking lock is released before the status block's lock is taken, and the notice goes out after
// that one is released too. The enforcement log lines end in WriteEnforceLog, which copes with a
// missing file manager. A lane mode without a format gives null here, which DisplayLaneModeInit
// tests before formatting.
const char* LaneModeText(int mode) {
  switch (mode) {
    case 1: return "속도위반 초기화 !! (Lane:%d [%d])";
    case 2: return "버스차로 초기화 !! (Lane:%d [%d])";
    case 3: return "신호+속도 초기화 !! (Lane:%d [%d])";
    case 4: return "갓길단속 초기화 !! (Lane:%d [%d])";
    case 5: return "신호위반 초기화 !! (Lane:%d [%d])";
    case 6: return "꼬리물기 초기화 !! (Lane:%d [%d])";
    default: return nullptr;
  }
}

// The 32-bit word at `offset` of a camera's TRACKSHAREINFO record.
int32_t TrackWord(const TrackShareInfo& record, size_t offset) {
  // Copying the bytes avoids reading the record through a pointer of another type. The offset is
  // not checked here, so it must leave four bytes inside the record.
  int32_t v = 0;
  std::memcpy(&v, reinterpret_cast<const BYTE*>(&record) + offset, sizeof(v));
  return v;
}

// Offsets of the tracking block's counters in a camera's record.
constexpr size_t kTrackVolume = 16;
// These offsets must stay within bytes 4 to 87, the part that is copied. In the zeroed local
// records anything outside it would read as 0, not as the live value.
constexpr size_t kTrackCountC = 20, kTrackCountT = 24, kTrackCountB = 28, kTrackCountK = 32, kTrackCountNext = 36;
constexpr size_t kTrackSignalS = 44, kTrackSignalV = 48, kTrackSignalSV = 52, kTrackSignalL = 56,
                 kTrackSignalSmallS = 60;
// The last word starts at 84 and ends with byte 87, which is exactly the end of the copied range.
// The assertion below tests the lowest and the highest offset, so a new one beyond them has to be
// added to it.
constexpr size_t kTrackLamp[5] = {68, 72, 76, 80, 84};  // R, G, L, D, SE
constexpr size_t kTrackTracks[3] = {4, 8, 12};          // two track counters and the field after them
// The status shows the counters only (CopyTrackShareCounters copies bytes 4 to 87).
static_assert(kTrackTracks[0] >= offsetof(TrackShareInfo, nTrackTaken) &&
              kTrackLamp[4] + sizeof(int32_t) <= offsetof(TrackShareInfo, cSignalReason));

// Copies a text of at most `n` bytes into a fixed field of n bytes (NUL-padded).
void CopyField(char* field, size_t n, const char* text) {
  // Clearing first removes the tail of a longer earlier text, and a null text leaves the field
  // blank. A text of n bytes or more fills the field without a terminating NUL, so a caller that
  // needs one passes the size less one.
  std::memset(field, 0, n);
  if (text) std::memcpy(field, text, strnlen(text, n));
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Lane banner and bus-lane status

void DisplayOperationModeText(const CLocalInfoSet& set) {
  // Below the rows of the brightness graph (down to 640), which clears its moving column,
  // and of the signal cycle lines (610 to 650).
  DisplayColorText(10, 670, 12, set.OPERATION_MODE == 0 ? "[ 정상 운영 모드 ]" : "[ 인수 검사 모드 ]", 2);
}

// Shows a camera's lane, loop and mode when its lane is set up, in the status window, on the
// screen and in the log. The same buffer is used twice: the status window gets the plain text
// before the mode text overwrites it.
void CViolationVehicle::DisplayLaneModeInit(int camera, int loop, int lane) {
  CLocalInfoSet& set = *m_pEnforceSet;
  char text[128];
  std::snprintf(text, sizeof(text), "Lane: %d [Loop: %d]", lane, loop);
  m_pEnforceStsDlg->SetLaneText(camera, text);
  // A mode outside 1 to 6 has no format, so the plain "Lane" text stays in the buffer and is what
  // the banner and the log show.
  if (const char* form = LaneModeText(LaneModeOf(camera))) std::snprintf(text, sizeof(text), form, lane, loop);
  // With exactly two cameras, camera 0 is drawn in the right half (x 355) and camera 1 in the left
  // (x 5). With any other count everything goes to the left.
  const bool right = camera == 0 && set.ENF_CAMERA_CNT == 2;
  int x = right ? 355 : 5;
  int y = 100;
  // The 300 x 20 box is blanked first, since a shorter banner would leave the end of the previous
  // one visible.
  DisplayFillRect(x, y, x + 300, y + 20, 0);
  DisplayColorText(x, y, 14, text, 1);
  WriteEnforceLog(1, 0, text);

  x = right ? 360 : 10;
  y = 150;
  DisplayColorText(x, y, 12, set.m_szVersion, 1);
  DisplayColorText(x, y + 30, 12, "프로그램 Version은 일치하는가 ??", 1);
  DisplayColorText(x + 10, y + 60, 12, "떠날땐 로컬상태 확인  !!!", 1);

  DisplayOperationModeText(set);
  WriteEnforceLog(1, 0, set.OPERATION_MODE == 0 ? "[ 정상 운영 모드 ]" : "[ 인수 검사 모드 ]");
  // The call takes no camera, so setting up one camera's lane clears the last-vehicle texts of the
  // other lanes as well.
  m_pMakeViolationFile->InitLaneVehicleInfo();
}

void CViolationVehicle::DisplayBusLaneStatus(int camera, int log_flag) {
  CLocalInfoSet& set = *m_pEnforceSet;
  // The state is read once, so the text shown and the trigger type set below belong to the same
  // state even if it changes meanwhile.
  const int state = settings::LoadShared(set.nBusLaneState);
  const char* text = nullptr;
  switch (state) {
    case 1: text = "  [버스전용차로 설정 장소] "; break;
    case 2:
      text = set.nBusLaneStartKind == 1   ? "  [버스전용 단속 중[주말] !] "
             : set.nBusLaneStartKind == 2 ? "  [버스전용 단속 중[종일] !] "
                                          : "  [버스전용 단속 중[검수] !] ";
      break;
    case 3: text = "  [버스전용 단속 종료 !] "; break;
    case 4: text = "  [버스전용 단속차로 아님 !] "; break;
    case 5: text = "  [버스전용 준비 중 !] "; break;
    case 10: text = "  [달력 없음 -버스전용 해제-] "; break;
    // An unlisted state leaves the title, the log and the trigger type as they were.
    default: return;
  }
  // The DTU's day triggering follows the bus-lane period, and is off at night.
  if (state == 2) settings::StoreShared(set.m_nTriggerType, 1);
  // This must come after the store above: in state 2 at night the type is set to 1 and then to 0,
  // so night wins. By day, a state other than 2 leaves the type unchanged. The range test guards
  // the night-mode index.
  if (camera >= 0 && camera < 4 && settings::LoadShared(set.nNightMode[camera]) == 1) settings::StoreShared(set.m_nTriggerType, 0);
  m_pVehicleView->DisplayCaptureTitle(camera, 4, text);
  if (log_flag != 0) WriteEnforceLog(log_flag, 0, text);
}

// ---------------------------------------------------------------------------------------
// Local status block

void CViolationVehicle::DisplayLaneTypeStatus(int notify) {
  CLocalInfoSet& set = *m_pEnforceSet;
  const CLocalMemorySet& lm = *set.m_pLocalMemorySet;
  const CCcuConfigSet& ccu = *set.m_pCcuConfigSet;
  LocalStatusInfo* st = e_LocalStatusMMF;
  // Without the block there is nothing to tell the companions about, so the notice is skipped as
  // well.
  if (st == nullptr) return;
  // The local track array holds two records, so the loops stop at two cameras. The count written
  // to the block further down is the configured one, not this limit.
  const int cameras = std::clamp(set.ENF_CAMERA_CNT, 0, 2);
  // Camera 0's mode decides for the whole station whether the signal and lamp counters are
  // reported.
  const int signal_system = LaneModeOf(0) == 3 || LaneModeOf(0) == 5;

  // The tracking block's counters, read whole under its lock (only the counters: the
  // track queue's head and tail in the same record have their own lock).
  TrackShareInfo track[2] = {};
  // Counts the whole camera records that fit in the mapped block, or 0 when the block or its
  // handle is absent. It bounds the reads below, so a block mapped for one camera is never read as
  // two.
  const int track_records = e_TrackShareMMF && m_hTrackShareInfo
                                ? static_cast<int>(m_hTrackShareInfo->nSize / kTrackShareUnit)
                                : 0;
  if (track_records > 0) {
    // The lock is held only for the copy. It ends with this scope, so the two block locks are
    // never nested here and cannot deadlock through this method.
    CShareBlockLock lock(kTrackShareInfoName);
    for (int c = 0; c < std::min(cameras, track_records); ++c) CopyTrackShareCounters(&track[c], e_TrackShareMMF[c]);
  }

  {
    CShareBlockLock lock(kLocalStatusInfoName);
    std::memcpy(st->szLocalAddress, set.LOCAL_ADDRESS, sizeof(st->szLocalAddress));
    CopyField(st->szLocalName, sizeof(st->szLocalName), set.LOCAL_NAME);
    // One byte less than the field is passed, so this copy leaves the last byte of the version
    // field alone.
    CopyField(st->szVersion, sizeof(st->szVersion) - 1, set.m_szVersion);
    st->byEnfCameraCnt = static_cast<BYTE>(set.ENF_CAMERA_CNT);
    // The byte fields keep the low 8 bits of a setting, so a value has to lie within 0 to 255 to
    // arrive unchanged.
    st->byCarLoadSpeed = static_cast<BYTE>(settings::LoadShared(set.CAR_LOAD_SPEED));
    st->byCarSpeedLimit = static_cast<BYTE>(settings::LoadShared(set.CAR_SPEED_LIMIT));
    st->byTruckLoadSpeed = static_cast<BYTE>(settings::LoadShared(set.TRUCK_LOAD_SPEED));
    st->byTruckSpeedLimit = static_cast<BYTE>(settings::LoadShared(set.TRUCK_SPEED_LIMIT));
    st->byMaxSpeed = static_cast<BYTE>(lm.MAX_SPEED);
    st->byTruckMaxSpeed = static_cast<BYTE>(lm.TRUCK_MAX_SPEED);
    st->byOperationMode = static_cast<BYTE>(set.OPERATION_MODE);
    for (int i = 0; i < cameras; ++i) {
      st->byLaneMode[i] = static_cast<BYTE>(LaneModeOf(i));
      st->byTargetLane[i] = static_cast<BYTE>(set.TARGET_LANE[i]);
      for (int k = 0; k < 3; ++k) {
        st->byLoopLane[i][k] = static_cast<BYTE>(set.nChasunLoop[i][k]);
        st->byRoadLane[i][k] = static_cast<BYTE>(set.nChasunLane[i][k]);
        st->nPanPreset[i][k] = ccu.PAN_PRESET[i][k];
        st->nTiltPreset[i][k] = ccu.TILT_PRESET[i][k];
      }
      for (int k = 0; k < 2; ++k) {
        st->nFocusDayPreset[i][k] = ccu.FOCUS_DAY_PRESET[i][k];
        st->nFocusNightPreset[i][k] = ccu.FOCUS_NIGHT_PRESET[i][k];
      }
      for (int k = 0; k < 3; ++k) st->bySignalSystem[k] = static_cast<BYTE>(set.LANE_KIND[k]);
      // Other lane kinds write nothing, so the text already in the block stays.
      switch (set.LANE_KIND[i]) {
        case 1: CopyField(st->szLaneText[i], sizeof(st->szLaneText[i]), "좌회전차로"); break;
        case 2: CopyField(st->szLaneText[i], sizeof(st->szLaneText[i]), "직/좌회전차로"); break;
        case 3: CopyField(st->szLaneText[i], sizeof(st->szLaneText[i]), "직진차로"); break;
        default: break;
      }
      // Integer division drops the remainder: a setting of 250 is reported as 2.
      st->nLightDelay[i] = lm.LIGHT_DELAY_TIME[i] / 100;
    }
    std::memcpy(st->szCameraId2, set.CAMERA_ID2, sizeof(st->szCameraId2));
    CopyField(st->szCameraName2, sizeof(st->szCameraName2), set.CAMERA_NAME2);
    st->byLoopDistance = static_cast<BYTE>(lm.LOOP_DISTANCE);
    st->byVehicleCaptureHour = static_cast<BYTE>(lm.VEHICLE_CAPTURE[0]);
    st->byVehicleCaptureCount = static_cast<BYTE>(lm.VEHICLE_CAPTURE[1]);
    // The view keeps two sets of these counts. LogHourlyVehicleCount picks by the same test, and
    // the two must agree or the block and the log would show different counts.
    const int counter_set = set.THIS_PROGRAM_KIND == 1 ? 0 : 1;
    for (int i = 0; i < cameras; ++i) {
      const DecisionViewCounters& v = m_pVehicleView->Counters(i);
      st->nCountC[i] = settings::LoadShared(v.nCountC[counter_set]);
      st->nCountF[i] = settings::LoadShared(v.nCountF[counter_set]);
      st->nCountR[i] = settings::LoadShared(v.nCountR[counter_set]);
      st->nNightPassCount[i] = settings::LoadShared(v.nNightPassCount);
      st->nSpeedDevCount[i] = settings::LoadShared(v.nDeviationCount);
      st->nDarkPlateCount[i] = settings::LoadShared(v.nDarkPlateCount);
      platform::DebugTraceF("nCaptureCount[camNo] %d", st->nCountC[i]);
      const int mode = LaneModeOf(i);
      // Only modes 1, 2 and 4 report these five counters. In other modes, or without a tracking
      // record for the camera, the fields keep their previous values.
      if (i < track_records && (mode == 1 || mode == 2 || mode == 4)) {
        st->nTrackCountC[i] = TrackWord(track[i], kTrackCountC);
        st->nTrackCountT[i] = TrackWord(track[i], kTrackCountT);
        st->nTrackCountB[i] = TrackWord(track[i], kTrackCountB);
        st->nTrackCountK[i] = TrackWord(track[i], kTrackCountK);
        st->nTrackCountNext[i] = TrackWord(track[i], kTrackCountNext);
      }
    }
    if (signal_system) {
      st->bySignLampType = static_cast<BYTE>(lm.SIGNLAMP_TYPE);
      st->nSignalDelayTime = lm.SIGNAL_DELAY_TIME;
      st->byLampEnfSelect = static_cast<BYTE>(lm.LAMP_ENF_SELECT);
      for (int i = 0; i < std::min(cameras, track_records); ++i) {
        st->nSignalCountS[i] = TrackWord(track[i], kTrackSignalS);
        st->nSignalCountV[i] = TrackWord(track[i], kTrackSignalV);
        st->nSignalCountL[i] = TrackWord(track[i], kTrackSignalL);
        st->nSignalCountSV[i] = TrackWord(track[i], kTrackSignalSV);
        st->nSignalCountSmallS[i] = TrackWord(track[i], kTrackSignalSmallS);
      }
      // The lamp and track counts have one field each for the station, so they come from camera
      // 0's record alone.
      if (track_records > 0) {
        st->nLampCountR = TrackWord(track[0], kTrackLamp[0]);
        st->nLampCountG = TrackWord(track[0], kTrackLamp[1]);
        st->nLampCountL = TrackWord(track[0], kTrackLamp[2]);
        st->nLampCountD = TrackWord(track[0], kTrackLamp[3]);
        st->nLampCountSE = TrackWord(track[0], kTrackLamp[4]);
        for (int k = 0; k < 3; ++k) st->nTrackCount[k] = TrackWord(track[0], kTrackTracks[k]);
      }
    }
  }
  // Sent once the block's lock is released, so a companion that reads the block on this notice
  // does not have to wait for this thread.
  if (notify == 1) SendUserMessage(106);
}

// Logs the counters of each camera, up to two, and resets none of them. A signal system gets two
// lines per camera, the other modes one.
void CViolationVehicle::LogHourlyVehicleCount() {
  CLocalInfoSet& set = *m_pEnforceSet;
  const int cameras = std::clamp(set.ENF_CAMERA_CNT, 0, 2);
  const int track_records = e_TrackShareMMF && m_hTrackShareInfo
                                ? static_cast<int>(m_hTrackShareInfo->nSize / kTrackShareUnit)
                                : 0;
  // Zeroed, so a camera without a tracking record logs zeros for those counts while the view's
  // counts are still real.
  TrackShareInfo track[2] = {};
  if (track_records > 0) {
    CShareBlockLock lock(kTrackShareInfoName);
    for (int c = 0; c < std::min(cameras, track_records); ++c) CopyTrackShareCounters(&track[c], e_TrackShareMMF[c]);
  }
  const int counter_set = set.THIS_PROGRAM_KIND == 1 ? 0 : 1;
  const bool signal_system = LaneModeOf(0) == 3 || LaneModeOf(0) == 5;
  char text[256];
  for (int i = 0; i < cameras; ++i) {
    const DecisionViewCounters& v = m_pVehicleView->Counters(i);
    const TrackShareInfo& t = track[i];
    if (signal_system) {
      std::snprintf(text, sizeof(text),
                    "시간당 차량[BD_%d] = C[%d], F[%d], R[%d], Vol[%d]_ S:%d/V:%d/SV:%d/L:%d [야간: %d]", i,
                    settings::LoadShared(v.nCountC[counter_set]), settings::LoadShared(v.nCountF[counter_set]),
                    settings::LoadShared(v.nCountR[counter_set]), TrackWord(t, kTrackVolume), TrackWord(t, kTrackSignalS),
                    TrackWord(t, kTrackSignalV), TrackWord(t, kTrackSignalSV), TrackWord(t, kTrackSignalL),
                    settings::LoadShared(v.nNightPassCount));
      WriteEnforceLog(1, 0, text);
      // Unlike the status block, which takes the lamp counts from camera 0, this line prints those
      // in the camera's own record.
      std::snprintf(text, sizeof(text), "신호등 : [R:%d][G:%d][L:%d][D:%d][SE:%d] (Track:%d/%d) [s:%d]",
                    TrackWord(t, kTrackLamp[0]), TrackWord(t, kTrackLamp[1]), TrackWord(t, kTrackLamp[2]),
                    TrackWord(t, kTrackLamp[3]), TrackWord(t, kTrackLamp[4]), TrackWord(t, kTrackTracks[0]),
                    TrackWord(t, kTrackTracks[1]), TrackWord(t, kTrackSignalSmallS));
      WriteEnforceLog(1, 0, text);
    } else {
      std::snprintf(text, sizeof(text),
                    "시간당 차량[BD_%d] = C[%d], F[%d], R[%d], Vol[%d]_ C:%d/T:%d/B:%d/K:%d [통과: %d]", i,
                    settings::LoadShared(v.nCountC[counter_set]), settings::LoadShared(v.nCountF[counter_set]),
                    settings::LoadShared(v.nCountR[counter_set]), TrackWord(t, kTrackVolume), TrackWord(t, kTrackCountC),
                    TrackWord(t, kTrackCountT), TrackWord(t, kTrackCountB), TrackWord(t, kTrackCountK),
                    settings::LoadShared(v.nPassCount));
      WriteEnforceLog(1, 0, text);
    }
  }
}

// ---------------------------------------------------------------------------------------
// Notices and logs

void CViolationVehicle::SendUserMessage(int code) {
  CLocalInfoSet& set = *m_pEnforceSet;
  auto send = [code](const char* title) {
    // The window is looked up by title on every call, so a companion may start or close at any
    // time. One that is not running is skipped silently.
    if (HWND w = FindWindow(nullptr, title)) SendNotice(w, WM_DECISION_COMPANION_40F, static_cast<WPARAM>(code), 0);
  };
  // Either flag at 1 diverts the notice to the single window in the other branch, and the usual
  // two then get nothing.
  if (settings::LoadShared(set.bMaintTestStart) != 1 && settings::LoadShared(set.bConnectMaintTcp) != 1) {
    send("Morvik");
    send("Kestrav");
    platform::DebugTrace("SendUserMessage");
  } else {
    send("Pellund");
  }
}

void CViolationVehicle::WriteEnforceLog(int flag, time_t t, const char* text) {
  // A null text is dropped here, before it can reach the debug output or the file. With flag 0 the
  // text goes to the debug output only.
  if (text == nullptr) return;
  OutputDebugString(text);
  if (flag != 0 && m_pFileManage != nullptr) m_pFileManage->WriteSystemLog(t, text);
}

// Keeps one refusal line per decision in the log file: within an open reservation the first line
// is filed and later ones go to the debug output only.
void CViolationVehicle::WriteRefusalLine(int camera, time_t t, const char* text) {
  // Outside a decision's reservation every refusal line is logged.
  if (camera < 0 || camera >= kDecisionCameras || m_bRecordOpen[camera] == 0) {
    WriteEnforceLog(1, t, text);
    return;
  }
  // The mark is tested before it is set in the next line; the other way round even the first
  // refusal would stay out of the file.
  WriteEnforceLog(m_bRefusalLogged[camera] == 0 ? 1 : 0, t, text);
  m_bRefusalLogged[camera] = 1;
}

void CViolationVehicle::WriteImageSendLog(int flag, time_t t, const char* text) {
  if (text == nullptr) return;
  OutputDebugString(text);
  if (flag != 0 && m_pFileManage != nullptr) m_pFileManage->WriteIsLog(t, text);
}

// The code and the value reach only the file; the debug output gets the text alone.
void CViolationVehicle::WriteIpCsvLog(int flag, int code, int value, const char* text) {
  if (text == nullptr) return;
  OutputDebugString(text);
  if (flag != 0 && m_pFileManage != nullptr) m_pFileManage->WriteIpCsvLog(code, value, text);
}

void CViolationVehicle::ResetNightCaptureCounters() {
  // Each counter is stored on its own, so a concurrent reader may see some cameras reset and
  // others not yet.
  for (int c = 0; c < kDecisionCameras; ++c) settings::StoreShared(m_nNightCaptureCnt[c], 0);
}
