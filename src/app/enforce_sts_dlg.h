// CEnforceStsDlg: the status window beside the main view. Per camera it shows the latest
// violation's time, lane and message lines and the signal state; below them the violation
// queue index, the violation counts and the passing vehicles with their speed statistics.
//
// It keeps the per-camera speed statistics in LOCALTRAFFICINFO, builds the 68-byte
// traffic text record TRAFFICSENDINFO for the companion programs, appends that record to
// the daily traffic log every five minutes and owns the children-protection-zone schedule.
//
// The setters may be called from any thread (the framework hands the text to the GUI
// thread); the window itself, its timer and its buttons run on the GUI thread.
#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "app/main_ports.h"
#include "services/shared_memory_blocks.h"
#include "ui/dialog.h"

class CChildZoneSchedule;
class CFileManage;
class CLocalInfoSet;

// Controls of the status window.
inline constexpr int IDC_STS_TIME_ONE = 1000;
inline constexpr int IDC_STS_LANE_ONE = 1001;
inline constexpr int IDC_STS_TIME_TWO = 1002;
inline constexpr int IDC_STS_LANE_TWO = 1003;
inline constexpr int IDC_STS_MESSAGE_ONE = 1005;
inline constexpr int IDC_STS_MESSAGE_TWO = 1006;
inline constexpr int IDC_STS_QUEUE_INDEX = 1008;
inline constexpr int IDC_STS_VIOLATIONS = 1020;
inline constexpr int IDC_STS_SAVE_MODE = 1023;
inline constexpr int IDC_STS_PASS_COUNT = 1024;
inline constexpr int IDC_STS_SIGNAL_ONE = 1026;
inline constexpr int IDC_STS_SIGNAL_TWO = 1027;
inline constexpr int IDC_STS_SPEEDS = 1029;
inline constexpr int IDC_STS_SIGN_TEST = 1180;
inline constexpr int IDC_STS_CODE_ONE = 1540;
inline constexpr int IDC_STS_CODE_TWO = 1541;
// Camera two's group box and captions (hidden on a one-camera station).
inline constexpr int IDC_STS_GROUP_TWO = 1900;
inline constexpr int IDC_STS_CAPTIONS_TWO = 1901;  // 1901 to 1903

// The notice to the companion programs that a traffic record is ready.
inline constexpr UINT kTrafficRecordNotice = 105;

class CEnforceStsDlg : public CDialog, public CCreateMMF, public CStatusWindowPort {
 public:
  explicit CEnforceStsDlg(CLocalInfoSet* settings, CWnd* parent = nullptr);
  ~CEnforceStsDlg() override;

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  void OnTimer(uintptr_t id) override;

  // Setters (any thread).
  void SetTimeTextOne(const char* text);
  void SetTimeTextTwo(const char* text);
  // The time line of the camera's group (camera two's own line, not camera one's).
  void SetTimeText(int camera, const char* text);
  void SetLaneText(int camera, const char* text);
  void SetSignalText(int camera, const char* text);
  void SetMessageText(int camera, const char* text);
  // Where the lane, signal and message lines also go, with the time they were shown
  // (camera, "hh:mm:ss text"); set once before the threads that call the setters start.
  void SetLineLog(std::function<void(int camera, const char* line)> log) { m_fnLineLog = std::move(log); }
  void SetQueueIndex(int index, int code);
  void SetViolationCount(int first, int second);

  // Statistics and traffic.
  void AddSpeedStatistics(int camera, int speed);
  void ShowSpeedStatistics(int camera);
  void ResetTrafficStatistics() override;
  void ClearTrackCounters() override;
  void SendTrafficRecord() override;
  void WriteTrafficLog();
  void LogMessage(int flag, time_t t, const char* text);
  LRESULT RequestMainRefresh();
  void CheckChildrenSafeTime() override;
  void SetChildrenSafeState(int on);

  // Builds TRAFFICSENDINFO from the local time and LOCALTRAFFICINFO into `record` (68
  // bytes); a value too large for its column is clamped to the column's largest value.
  void BuildTrafficRecord(char* record);

  // The daily traffic log of the local date (station path).
  std::string TrafficLogPath() const;

  int m_bSaveMode = 0;
  // Values clamped into their column since start-up, and speeds refused for a camera
  // outside the statistics table.
  int m_nClampedColumns = 0;
  int m_nRefusedCameras = 0;

 private:
  void OnSaveMode();
  void OnSignTest();
  // A camera's lane-line control: camera 0 the upper group, any other the lower one.
  static int ForCamera(int camera, int one, int two) { return camera == 0 ? one : two; }

  // Hands a shown line to the line log (not empty texts).
  void LogLine(int camera, const char* text);

  CLocalInfoSet* m_pEnforceSet;
  std::unique_ptr<CFileManage> m_pFileManage;
  std::function<void(int, const char*)> m_fnLineLog;
  std::unique_ptr<CChildZoneSchedule> m_pSafeSchedule;
  bool m_bTimerArmed = false;
};
