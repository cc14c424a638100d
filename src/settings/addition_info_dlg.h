// CAdditionInfoSet: the other-functions settings dialog "기타 기능 설정 " (template 148):
// violation-file backup, BMP saving, the daily system reset and the program restart,
// the communication-state reset, the traffic-information and status periods, the truck
// length and speed filters, the loop detector kind, the modem power, the night pass-car
// capture, the time-of-day speed limits, the test-car list switch, the pass-car backup
// days and the test data folder.
//
// The main dialog makes a new one for each use of its menu command, creates it modeless
// with itself as parent and shows it. List selections change their settings at once;
// OK and the four "설정" buttons save. Escape does not close it.
#pragma once

#include "ui/dialog.h"

class CLocalInfoSet;

// Control numbers of template 148.
enum AdditionInfoControl : int {
  IDC_ADD_LANE_KIND1 = 1318,
  IDC_ADD_LANE_KIND2 = 1119,
  IDC_ADD_LANE_KIND3 = 1120,
  IDC_ADD_NIGHT_START = 1123,
  IDC_ADD_NIGHT_STOP = 1124,
  IDC_ADD_BRIGHT = 1125,
  IDC_ADD_CONTRAST = 1126,
  IDC_ADD_VOL_BACKUP = 1127,
  IDC_ADD_BMP_SAVE = 1128,
  IDC_ADD_BMP_DIRECTORY = 1129,
  IDC_ADD_DAY_RESET = 1130,
  IDC_ADD_PROCESS_RESTART = 1131,
  IDC_ADD_COMM_RESET = 1132,
  IDC_ADD_OK = 1133,
  IDC_ADD_CANCEL = 1134,
  IDC_ADD_TRAFFIC_PERIOD = 1135,
  IDC_ADD_STATUS_CYCLE = 1136,
  IDC_ADD_LOOP_KIND = 1137,
  IDC_ADD_MODEM_POWER = 1138,
  IDC_ADD_PASS_SAVE = 1139,
  IDC_ADD_PASS_COUNT = 1140,
  IDC_ADD_PASS_START_HOUR = 1141,
  IDC_ADD_PASS_END_HOUR = 1142,
  IDC_ADD_TIMESPEED_USED = 1143,
  IDC_ADD_TIMESPEED_START1 = 1144,
  IDC_ADD_TIMESPEED_END1 = 1145,
  IDC_ADD_TIMESPEED_START2 = 1146,
  IDC_ADD_TIMESPEED_END2 = 1147,
  IDC_ADD_TEST_CAR_USED = 1148,
  IDC_ADD_PASS_LANE = 1149,
  IDC_ADD_PASS_BACKUP = 1150,
  IDC_ADD_PASS_START_MIN = 1151,
  IDC_ADD_PASS_END_MIN = 1152,
  IDC_ADD_MAX_SPEED = 1181,
  IDC_ADD_TRUCK_MAX_SPEED = 1182,
  IDC_ADD_CAR_LIMIT1 = 1183,
  IDC_ADD_CAR_LIMIT2 = 1184,
  IDC_ADD_TRUCK_LIMIT1 = 1185,
  IDC_ADD_TRUCK_LIMIT2 = 1186,
  IDC_ADD_TRUCK_DIV = 1193,
  IDC_ADD_TIMESPEED_SET = 1562,
  IDC_ADD_CAR_LOAD1 = 1563,
  IDC_ADD_TRUCK_LOAD1 = 1564,
  IDC_ADD_TEST_CAR_SET = 1565,
  IDC_ADD_PASS_SET = 1566,
  IDC_ADD_PASS_BACKUP_SET = 1567,
  IDC_ADD_TEST_FILES = 1568,
  IDC_ADD_CAR_LOAD2 = 1076,
  IDC_ADD_TRUCK_LOAD2 = 1085,
};

// The watchdog's window and the notice of the daily reset hour that OK sends it.
inline constexpr const char* kWatchdogTitle = "Quorrel";
inline constexpr UINT kWatchdogMessage = 0x413;
inline constexpr WPARAM kWatchdogResetHour = 241;

class CAdditionInfoSet : public CDialog {
 public:
  explicit CAdditionInfoSet(CLocalInfoSet* settings, CWnd* parent = nullptr);
  ~CAdditionInfoSet() override;

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;  // swallows Escape

 protected:
  void OnCancel() override;  // the close box: ends the dialog, saves nothing

 private:
  void FillLists();
  void ShowSettings();
  // The selection of a list; `value` is kept when nothing is selected.
  void ReadSelection(int id, int* value, int offset = 0) const;
  void InfoBox(const char* text);

  void OnConfirm();        // 1133
  void OnTimeSpeedSet();   // 1562
  void OnTestCarSet();     // 1565
  void OnNightPassSet();   // 1566
  void OnPassBackupSet();  // 1567
  void OnMakeTestFiles();  // 1568

  CLocalInfoSet* m_pEnforceSet;
  CFont m_Font;
};
