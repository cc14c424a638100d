// The maintenance log record, the station folders and the capture-board set-up.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "app/tarvelo_dlg.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/trace.h"
#include "settings/bus_lane_schedule.h"
#include "settings/local_info_set.h"

namespace {

// Makes the last folder of a station path (its parent must exist); the result is not
// looked at, as a later writer that needs the folder reports the failure.
void MakeFolder(const std::string& station_path) {
  // Trailing slashes are dropped before mkdir, but a lone "/" is kept. A folder that already
  // exists only makes mkdir fail, so repeated starts do no harm.
  std::string path = platform::MapPath(station_path);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  ::mkdir(path.c_str(), 0777);
}

}  // namespace

// The posted message carries only the number 194, so the text travels in the shared status record,
// which is filled before the post. Without a status record only the message and the trace remain.
void CTarveloDlg::PLWX3LogMessage(BYTE code, const char* text) {
  try {
    const SYSTEMTIME t = platform::CurrentClock().LocalTime();
    char time_text[16];
    // The remainders hold each field to its width, so the text is 14 digits and fits the 16 bytes
    // with its terminator.
    std::snprintf(time_text, sizeof(time_text), "%04d%02d%02d%02d%02d%02d", t.wYear % 10000, t.wMonth % 100,
                  t.wDay % 100, t.wHour % 100, t.wMinute % 100, t.wSecond % 100);
    LocalStatusInfo* status = c_LocalStatusMMF ? c_LocalStatusMMF : e_LocalStatusMMF;
    if (status != nullptr) {
      std::snprintf(status->szMaintTime, sizeof(status->szMaintTime), "%s", time_text);
      // The code is stored as hexadecimal text: 0x12 becomes "12".
      std::snprintf(status->szMaintCode, sizeof(status->szMaintCode), "%02x", code);
      std::snprintf(status->szMaintText, sizeof(status->szMaintText), "%s", text ? text : "");
    }
    if (m_pEnforceSet && m_pEnforceSet->bConnectMaintTcp == 1) {
      HWND pellund = FindWindow(nullptr, kPellundWindowTitle);
      if (pellund) PostMessage(pellund, WM_MAINT_LOG, 194, 0);
      platform::DebugTraceF("[MainCCU] Main[Log]->Pellund [%s][%x][%s]", time_text, code, text ? text : "");
    } else {
      platform::DebugTraceF("Graddo Not connect [%x]", code);
    }
  } catch (...) {
    // An exception ends here, so a failed log record does not stop the command that wrote it.
    platform::DebugTrace("<<< Try Catch PLWX3LogMessage !!! >>> \n");
  }
}

// Does more than make folders: it also resets the run-time state, disables the second camera's
// buttons and sends the watchdog its values. It therefore belongs to start-up; a later call would
// clear live counters and the exit flags.
void CTarveloDlg::CreateDirectoryTree() {
  CLocalInfoSet& s = *m_pEnforceSet;
  // 1. Run-time counters and flags.
  nComAliveCnt = nVolAliveCnt = nFileAliveCnt = 0;
  for (int& c : nTrackAliveCnt) c = 0;
  if (m_pBusLaneSchedule) m_pBusLaneSchedule->bBusThreadRunFlag = 0;
  m_bFileSave = 0;
  for (int k = 0; k < 4; ++k) {
    if (k < s.ENF_CAMERA_CNT) m_nNoTrafficCnt[k] = 0;
  }
  nAutoShutdown = 0;
  nLoginAutoRest = 0;
  m_hMorvikWnd = m_hPellundWnd = m_hKestravWnd = m_hNalbethWnd = nullptr;
  nDisconnectCnt = 0;
  nCommResetCnt = 0;
  m_bLatticeCheck = 1;
  m_tLastMinuteTick = StationTime();

  // 2. Folders.
  const SYSTEMTIME t = platform::CurrentClock().LocalTime();
  char text[128];
  // An empty BMP_DIRECTORY is skipped, as there is no folder to make.
  if (s.m_pLocalMemorySet && s.m_pLocalMemorySet->BMP_DIRECTORY[0] != '\0') MakeFolder(s.m_pLocalMemorySet->BMP_DIRECTORY);
  MakeFolder("d:/enforce_img/");
  MakeFolder("d:/stopline_img/");
  MakeFolder("d:/enf_Temp_img/");
  if (s.m_pLocalMemorySet && s.m_pLocalMemorySet->USED_VOL_FILE_BACKUP == 1) MakeFolder("d:/backup_vol/");
  MakeFolder("d:/System_Log");
  std::snprintf(text, sizeof(text), "%s/%d", "d:/System_Log", t.wYear);
  MakeFolder(text);
  MakeFolder("d:/Evidence");
  std::snprintf(text, sizeof(text), "%s/%d", "d:/Evidence", t.wYear);
  MakeFolder(text);
  // MakeFolder makes one level only, so the Evidence and year folders come first. On 7 March 2025
  // this gives d:/Evidence/2025/20250307.
  std::snprintf(text, sizeof(text), "%s/%d/%d%02d%02d", "d:/Evidence", t.wYear, t.wYear, t.wMonth, t.wDay);
  MakeFolder(text);
  MakeFolder("d:/Capture_img");
  MakeFolder("d:/not_plate/");
  MakeFolder("d:/Traffic_Log");
  MakeFolder("d:/M3QT2_Log");
  MakeFolder("d:/Comm_Temp");
  MakeFolder("d:/TestCar_img/");
  // The evidence file maker's other folders: its writers do not make folders.
  MakeFolder("d:/maint_img/");
  MakeFolder("d:/Truck_Length/");
  MakeFolder("d:/delete_img");

  // 3. Buttons of a second camera.
  if (s.ENF_CAMERA_CNT != 2) {
    m_controls.Enable(IDC_DCAM_TWO, false);
    m_controls.Enable(IDC_TEST_CAPTURE_TWO, false);
  }
  // Matters with two cameras and one thread: the second camera's control button is disabled while
  // its test capture button stays usable.
  if (s.ENF_THREAD_CNT == 1) m_controls.Enable(IDC_DCAM_TWO, false);

  // 4. The watchdog's start values.
  HWND watchdog = FindWindow(nullptr, kWatchdogTitle);
  if (watchdog) {
    const CLocalMemorySet* m = s.m_pLocalMemorySet;
    const bool normal = s.OPERATION_MODE == 0;
    // The configured value is sent only when OPERATION_MODE is 0 and the settings object exists;
    // otherwise 25 goes out. The same test keeps m from being read when it is null.
    PostMessage(watchdog, WM_WATCHDOG_REQUEST, 241, normal && m ? m->DAY_RESET_TIME : 25);
    Sleep(100);
    PostMessage(watchdog, WM_WATCHDOG_REQUEST, 242, normal && m ? m->PROCESS_RESTART : 25);
  }
}

void CTarveloDlg::CLSBoardCreate() {
  // m_nCaptureBoard doubles as the mark that the board is up. A second call does nothing, while a
  // DeviceInit result of 0 leaves the mark clear, so a later call tries again.
  if (m_nCaptureBoard != 0 || m_pClsLattice == nullptr) return;
  m_pClsLattice->InitCaptureBuffers();
  platform::DebugTrace("VariableInit");
  m_nCaptureBoard = m_pClsLattice->DeviceInit();
  if (m_nCaptureBoard == 0) return;
  platform::DebugTrace("OK to device Init");
  Sleep(100);
  // In simulation mode the buffers and the device are still set up, but the video sync and channel
  // steps are left out.
  if (m_pEnforceSet->SINULATION_MODE == 0) {
    m_pClsLattice->GetVideoSync();
    m_pClsLattice->InitVideoChannels();
    platform::DebugTrace("OK CLSBoardCreate");
  }
}

void CTarveloDlg::StartCaptureBoard() {
  if (m_pEnforceSet->SINULATION_MODE != 0) return;
  if (m_pClsLattice == nullptr) {
    platform::DebugTrace("[MainCCU] capture board: no capture object in this station");
    return;
  }
  CLSBoardCreate();
  // The thread is started first and told to run last, so SetCaptureRunning(1) comes only after the
  // decoder settings have been applied.
  m_pClsLattice->StartCaptureThread();
  Sleep(10);
  m_pClsLattice->ApplyDecoderSettings();
  m_pClsLattice->SetCaptureRunning(1);
}
