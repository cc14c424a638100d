// CVehicleView: the main view beside the main dialog. It shows what the cameras see and
// what the station decides: camera pictures, plate boxes and crops, plate, speed and time
// texts, capture statistics, signal lamps, iris values and short device messages. Every
// picture and text is drawn by one of its display routines, which the decision threads,
// the DTU and radar links, the signal-violation objects, the evidence file maker and the
// main dialog call from their own threads through the drawing layer (services/display.h):
// each routine paints into the view's back buffer and the window repaints on the GUI
// thread.
//
// With two cameras camera two uses the left half and camera one the right half (350
// pixels further right); with one camera everything uses the one-camera positions.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "app/main_ports.h"
#include "decision/decision_ports.h"
#include "links/radar/radar_interfaces.h"
#include "services/matrix.h"
#include "services/shared_memory_blocks.h"
#include "services/vehicle_record.h"
#include "ui/dialog.h"

class CLocalInfoSet;

// A plate reading as the plate lines show it.
struct ViewPlateResult {
  char text[16] = {};            // the plate text (up to 12 characters)
  int kind = 0;                  // plate kind
  int box_width = 0;             // plate box in the picture
  int box_height = 0;
  BYTE* const* rows = nullptr;   // the plate crop, top row first (may be null)
  int crop_width = 0;
  int crop_height = 0;
};

// A two-cut speed measurement.
struct ViewSpeedMeasure {
  float pair[2] = {};
  float speed_one = 0;
  float speed_two = 0;
  float deviation = 0;  // percent
};

class CVehicleView : public CDialog, public CCreateMMF, public CMainViewPort, public CRadarMainView {
 public:
  explicit CVehicleView(CLocalInfoSet* settings, CWnd* parent = nullptr);
  ~CVehicleView() override;

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;

  // --- Layout and counters.
  void SetViewLayout() override;
  void ClearView();
  void ResetCounters() override;

  // --- Camera pictures (8-bit grey, w bytes a row, h rows; h-4 rows are shown).
  void CaptureImageDisplayOne(int camera, const BYTE* image, int w, int h);
  void CaptureImageShowOne(int camera, const BYTE* image, int w, int h);
  void CaptureIrisImageDisplayOne(int camera, const BYTE* image, int w, int h);
  void CaptureImageDisplayTwo(int camera, const BYTE* image, int w, int h);
  void CaptureImageShowTwo(int camera, const BYTE* image, int w, int h);
  void CaptureIrisImageDisplayTwo(int camera, const BYTE* image, int w, int h);
  void CaptureImageSmallDisplayOne(int camera, const BYTE* image, int w, int h);
  void CaptureImageSmallDisplayTwo(int camera, const BYTE* image, int w, int h);
  void DisplayRequestImage(int camera, const BYTE* image, int w, int h);
  void DisplayRequestImageSmall(int camera, const BYTE* image, int w, int h);
  void Lane1Clear();
  void Lane2Clear();

  // --- Plate boxes (image coordinates of the full frame).
  void DrawFirstPlateRectOne(int camera, int left, int top, int right, int bottom);
  void DrawFirstPlateRectTwo(int camera, int left, int top, int right, int bottom);
  void DrawFirstPlateRectOneGreen(int camera, int left, int top, int right, int bottom);
  void DrawFirstPlateRectTwoGreen(int camera, int left, int top, int right, int bottom);
  void DrawSecondPlateRectOne(int camera, int left, int top, int right, int bottom);
  void DrawSecondPlateRectTwo(int camera, int left, int top, int right, int bottom);

  // --- Plate and vehicle texts.
  void DisplayCaptureTitle(int camera, int place, const char* text);
  void DisplayTopText(const char* text) override { DisplayTopText(0, text); }
  void DisplayTopText(int selector, const char* text);
  void DisplayPlateState(int camera, const char* text);
  void DisplayPlateNumberOne(int camera, const ViewPlateResult& plate, int vehicle_class, char result, int score);
  void DisplayPlateNumberTwo(int camera, const ViewPlateResult& plate, int vehicle_class, char result, int score);
  void Display2CutSpeedInfoOne(int camera, const ViewSpeedMeasure& m, const ViewPlateResult& first,
                               const ViewPlateResult& second);
  void Display2CutSpeedInfoTwo(int camera, const ViewSpeedMeasure& m, const ViewPlateResult& first,
                               const ViewPlateResult& second);
  void DisplayMeasureValuesOne(int camera, double a, double b, double c, double d, int p, int q, int show);
  void DisplayMeasureValuesTwo(int camera, double a, double b, double c, double d, int p, int q, int show);
  void DisplayRadarTargetText(int target, double first, double second) override;
  void DisplayRadarTargetTextTwo(int target, double first, double second) override;
  void DisplayDtuValueRight(int unused, int value);
  void DisplayDtuValueLeft(int unused, int value);
  void DisplayPassVehicleInfo_Loop(int camera, const DtuInfoLoop& record);
  void DisplayPassVehicleInfoTwo_Loop(int camera, const DtuInfoLoop& record);
  void DisplayPassVehicleInfo(int camera, const DtuInfo& record);
  void DisplayPassVehicleInfoTwo(int camera, const DtuInfo& record);
  void DisplayDtuPassCarInfo(int camera, time_t t, const BYTE* payload, int length);
  void DisplayFirstLastTime(int camera, const char* first, const char* last);
  void DisplayText(int x, int y, const char* text, int colour, int size);
  void DisplayColorText(int x, int y, int colour, int size, const char* text) override;

  // --- Statistics and status texts.
  void DisplayCaptureRateStatus(int camera, int width, int height, int show);
  void DisplayQueueIndex(int camera, int kind, int s1, int e1, int s2, int e2);
  void DisplayTriggerId(int camera, int c, int d);
  void DisplayLaneLRB(int camera);
  void DisplayWatchDog(int unused, int value) override;
  void DisplayAlterRom(int a, int b);
  void DisplayFrameCount(int count) override;
  void DisplayViolationCount(int v, int v_total, int s, int s_total);
  void DisplayTrackQueue(int head, int tail);
  void DisplaySignalLampState(int camera, int lamps_broken, BYTE lamp);
  void DisplayLampAdValue(int unused, const BYTE* ad);
  void DisplaySignalText(const char* text);
  void DisplaySignalCycleTextOne(const char* text) override;
  void DisplaySignalCycleTextTwo(const char* text) override;
  void ShowDeviceMessage(WPARAM code, LPARAM value) override;
  void DisplayIrisState(int camera, int state);
  void DisplayIrisLevel(int camera, int state);
  void DisplayIrisGraph(int camera);

  // --- Counters, per camera (0 to 3; another index gets camera one's): the decisions count
  // them up directly (through their view port), the view shows them and ResetCounters
  // clears the shown ones. The capture line shows nCaptureCount and nPassCount as "Cap",
  // nPlateCount as "F", nPendingCount as "R", nDeviationCount as "DE" and
  // nPositionDeleteCount in the first bracket after it; the speed line shows
  // nPassCompletePlateCount / nPassPlateCount after its underscore.
  DecisionViewCounters& Counters(int camera) { return m_counters[camera >= 0 && camera < 4 ? camera : 0]; }
  // Frames refused because they were larger than their frame buffer.
  std::atomic<int> m_nRefusedFrames{0};

  // The bytes of a camera's frame buffer (0 when the camera has none).
  size_t FrameBufferBytes(int camera) const;

 private:
  bool TwoCameras() const;
  // x for camera one with two cameras, else x_other.
  int Xc(int camera, int x_two_cam_one, int x_other) const;
  // Copies a frame into camera buffer `which`; false (logged, counted) when it does not fit.
  bool CopyFrame(int which, const BYTE* image, int w, int h);
  void PlateRect(int ox, int oy, double dx, double dy, int left, int top, int right, int bottom, int colour);
  bool RuleA(double* dx, double* dy) const;
  // The first-cut picture panes: 0 camera one's with two cameras, 1 the other. The size of
  // the last picture each pane showed (0: none yet) sets the plate boxes' divisors, so that
  // a box lands on the picture whatever the camera's cut; rule A's fixed divisors stand
  // until a picture was shown.
  int PaneOf(int camera) const { return camera == 0 && TwoCameras() ? 0 : 1; }
  void NotePicture(int pane, int w, int h);
  void PictureDivisors(int pane, double* dx, double* dy) const;
  bool RuleB() const;
  void PlateNumber(int camera, const ViewPlateResult& plate, int vehicle_class, char result, int score, bool one);
  void TwoCutLines(int x, int y_base, int big_x, int big_y, const ViewSpeedMeasure& m, const ViewPlateResult& first,
                   const ViewPlateResult& second);
  template <typename Record>
  void PassVehicleLines(int camera, const Record& record, int interval, bool loop);
  int LaneMode(int camera) const;

  CLocalInfoSet* m_pEnforceSet;
  std::atomic<int> m_nPictureW[2] = {}, m_nPictureH[2] = {};  // see PaneOf
  ZeroedVector<BYTE> m_pFrameBuf[2];  // pages come as frames are copied in
  DecisionViewCounters m_counters[4];  // see Counters
};
