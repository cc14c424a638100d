// The violation decision's displays on the station's windows: the main view (CVehicleView)
// and the status window (CEnforceStsDlg). The decision threads call these; the windows'
// routines paint into their back buffers from any thread.
#pragma once

#include "decision/decision_ports.h"
#include "evidence/maker_interfaces.h"
#include "signal/signal_interfaces.h"

class CEnforceStsDlg;
class CVehicleView;
struct ViewPlateResult;
struct ViewSpeedMeasure;

// A plate record as the plate lines show it: its text, kind, plate box and the plate crop
// the recogniser left (no crop without its rows or outside the saved plate size).
ViewPlateResult ViewPlateOf(const PlateWorkRecord* record);
// A two-image measurement as the speed lines show it: the plate width and the size ratio
// of the two boxes, the measured and the image speed and the image speed's deviation.
ViewSpeedMeasure ViewSpeedOf(const TwoCutSpeedInfo& info);

class CDecisionViewPort : public CDecisionView {
 public:
  explicit CDecisionViewPort(CVehicleView* view) : m_view(view) {}

  void DisplayCaptureTitle(int camera, int place, const char* text) override;
  void DisplayText(int x, int y, const char* text, int colour, int size) override;
  void DisplayQueueIndex(int camera, int kind, int start, int end, int make_start, int make_end) override;
  void DisplayRequestImage(int camera, const BYTE* image, int width, int height) override;
  void DisplayRequestImageSmall(int camera, const BYTE* image, int width, int height) override;
  void DisplayPlateState(int camera, const char* text) override;
  void DisplayPlateNumberOne(int camera, const PlateWorkRecord* record, int size_class, char code, int flag) override;
  void DisplayPlateNumberTwo(int camera, const PlateWorkRecord* record, int size_class, char code, int flag) override;
  void DisplayCaptureRateStatus(int camera, int width, int height, int show) override;
  void DrawFirstPlateRectOne(int camera, const plate::PixelRect& rect) override;
  void DrawFirstPlateRectOneGreen(int camera, const plate::PixelRect& rect) override;
  void DrawSecondPlateRectOne(int camera, const plate::PixelRect& rect) override;
  void DisplayTriggerId(int camera, int trigger_index, int dtu_trigger) override;
  void DisplayAlterRom(int camera, int alter, int rom) override;
  void DisplayPassVehicleInfo_Loop(int camera, const DtuInfoLoop* record) override;
  void DisplayPassVehicleInfo(int camera, const DtuInfo* record) override;
  void Lane1Clear() override;
  void Lane2Clear() override;
  void CaptureImageShowTwo(int camera, const BYTE* image, int width, int height) override;
  void CaptureImageSmallDisplayTwo(int camera, const BYTE* image, int width, int height) override;
  void CaptureImageShowOne(int camera, const BYTE* image, int width, int height) override;
  void CaptureImageDisplayOne(int camera, const BYTE* image, int width, int height) override;
  void CaptureImageSmallDisplayOne(int camera, const BYTE* image, int width, int height) override;
  void DisplaySignalLampState(int camera, int place, BYTE lamp_state) override;
  void DisplayLaneLRB(int camera) override;
  void Display2CutSpeedInfoOne(int camera, const TwoCutSpeedInfo& info, const PlateWorkRecord* first,
                               const PlateWorkRecord* second) override;
  void DisplayMeasureValuesOne(int camera, float first_pos, float last_pos, float first_speed, float last_speed,
                               int speed, int count, int flag) override;
  void Display2CutSpeedInfoTwo(int camera, const TwoCutSpeedInfo& info, const PlateWorkRecord* first,
                               const PlateWorkRecord* second) override;
  void DisplayMeasureValuesTwo(int camera, float first_pos, float last_pos, float first_speed, float last_speed,
                               int speed, int count, int flag) override;
  // The view's own counters, which its capture and speed lines show (the port's without a
  // view).
  DecisionViewCounters& Counters(int camera) override;

 private:
  CVehicleView* m_view;
};

class CDecisionStatusPort : public CDecisionStatusWindow {
 public:
  explicit CDecisionStatusPort(CEnforceStsDlg* status) : m_status(status) {}
  void SetQueueIndex(int slot, char letter) override;
  void SetMessageText(int camera, const char* text) override;
  void SetLaneText(int camera, const char* text) override;
  void SetTimeText(int camera, const char* text) override;
  void AddSpeedStatistics(int camera, int speed) override;

 private:
  CEnforceStsDlg* m_status;
};

// The signal-violation objects' lines and texts on the main view (red-light stations).
class CSignalViewPort : public CSignalMainView {
 public:
  explicit CSignalViewPort(CVehicleView* view) : m_view(view) {}
  void DisplayText(int x, int y, const char* text, int colour, int large) override;
  void DisplaySignalText(const char* text) override;
  void DisplaySignalLampState(int camera, int verdict, int lamp) override;
  void DisplaySignalCycleTextOne(const char* text) override;
  void DisplaySignalCycleTextTwo(const char* text) override;
  void DisplayCaptureTitle(int camera, int place, const char* text) override;
  void DisplayTrackQueue(int head, int tail) override;

 private:
  CVehicleView* m_view;
};

// The status window's lines for the signal-violation objects (message, signal and lane
// lines) and for the evidence file maker (those, the time line and the file counts).
class CStatusLinesPort : public CSignalStatusLines, public CMakerStatusWindow {
 public:
  explicit CStatusLinesPort(CEnforceStsDlg* status) : m_status(status) {}
  void SetMessageText(int camera, const char* text) override;
  void SetSignalText(int camera, const char* text) override;
  void SetLaneText(int camera, const char* text) override;
  void SetTimeTextOne(const char* text) override;
  void SetViolationCount(int count_one, int count_two) override;

 private:
  CEnforceStsDlg* m_status;
};

// The evidence file maker's capture line, first and last vehicle and test counts on the
// main view.
class CMakerViewPort : public CMakerMainView {
 public:
  explicit CMakerViewPort(CVehicleView* view) : m_view(view) {}
  void DisplayCaptureRateStatus(int camera, int plate_width, int plate_height, int flag) override;
  void DisplayFirstLastTime(int camera, const char* first, const char* last) override;
  void DisplayViolationCount(int v, int v_bracket, int s, int s_bracket) override;
  // The view keeps no violation count of its own that a withdrawal could lower.
  void DecreaseViolationCount(int) override {}

 private:
  CVehicleView* m_view;
};
