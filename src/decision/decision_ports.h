// What the violation decision calls in the windows and objects of other parts: the main
// view, the status window, the iris controls, the evidence file maker and the plate
// recogniser. The decision holds each through one of these interfaces, so it needs none of
// the classes that implement them; the operations keep the names of those classes' own
// member functions. Every operation has a body that does nothing, so a part that is not
// there (or a test) overrides only what it needs.
#pragma once

#include <cstdint>

#include "decision/plate_work_record.h"
#include "platform/win_types.h"
#include "services/vehicle_record.h"

// The main view's per-camera counters that the decisions raise (read by the view, the
// local status block and the hourly count). Each is a whole 32-bit word.
struct DecisionViewCounters {
  int nCaptureCount = 0;
  int nPlateCount = 0;
  int nPassCount = 0;
  int nPassPlateCount = 0;
  int nPassCompletePlateCount = 0;
  int nPendingCount = 0;
  int nDeviationCount = 0;
  int nPositionDeleteCount = 0;
  int nCountC[2] = {};  // set 0 on a red-light system (THIS_PROGRAM_KIND 1), set 1 otherwise
  int nCountF[2] = {};
  int nCountR[2] = {};
  int nNightPassCount = 0;
  int nDarkPlateCount = 0;
  int nLengthRuleCount = 0;
};

// The two-image speed record shown by the main view: fourteen 32-bit words.
struct TwoCutSpeedInfo {
  int nReserved[4] = {};
  int nPlateKind = 0;
  float fPlateWidth = 0;     // measured plate width, m
  float fPlateHeight = 0;    // estimated plate height, m
  float fSizeRatio = 0;      // second outline box width / first
  float fTravel = 0;         // m
  float fTravelCorrected = 0;
  float fSeconds = 0;        // time between the images
  float fMeasuredSpeed = 0;  // km/h
  float fImageSpeed = 0;     // km/h
  float fImageSpeedRate = 0; // %
};
static_assert(sizeof(TwoCutSpeedInfo) == 56);

// The main view (CVehicleView).
class CDecisionView {
 public:
  virtual ~CDecisionView() = default;
  // Text on the camera's pane: place 1 to 3 the capture titles, 4 the small label.
  virtual void DisplayCaptureTitle(int camera, int place, const char* text) {
    (void)camera, (void)place, (void)text;
  }
  // Clears a box of 250 x 20 (400 x 30 for size 2) at (x, y) and draws the text.
  virtual void DisplayText(int x, int y, const char* text, int colour, int size) {
    (void)x, (void)y, (void)text, (void)colour, (void)size;
  }
  virtual void DisplayQueueIndex(int camera, int kind, int start, int end, int make_start, int make_end) {
    (void)camera, (void)kind, (void)start, (void)end, (void)make_start, (void)make_end;
  }
  // An 8-bit image of width x height bytes in the camera's pane, large or as a thumbnail.
  virtual void DisplayRequestImage(int camera, const BYTE* image, int width, int height) {
    (void)camera, (void)image, (void)width, (void)height;
  }
  virtual void DisplayRequestImageSmall(int camera, const BYTE* image, int width, int height) {
    (void)camera, (void)image, (void)width, (void)height;
  }
  // A short text at the top of the camera's pane ("No Plate", "away Plate", "part Plate").
  virtual void DisplayPlateState(int camera, const char* text) { (void)camera, (void)text; }
  // The plate text and crop of the record with the plate size class and the code letter.
  virtual void DisplayPlateNumberOne(int camera, const PlateWorkRecord* record, int size_class, char code,
                                     int flag) {
    (void)camera, (void)record, (void)size_class, (void)code, (void)flag;
  }
  virtual void DisplayPlateNumberTwo(int camera, const PlateWorkRecord* record, int size_class, char code,
                                     int flag) {
    (void)camera, (void)record, (void)size_class, (void)code, (void)flag;
  }
  virtual void DisplayCaptureRateStatus(int camera, int width, int height, int show) {
    (void)camera, (void)width, (void)height, (void)show;
  }
  // Rectangles in cut pixels on the camera's first-cut pane (search area; plate box in
  // green) and on its second-cut thumbnail.
  virtual void DrawFirstPlateRectOne(int camera, const plate::PixelRect& rect) { (void)camera, (void)rect; }
  virtual void DrawFirstPlateRectOneGreen(int camera, const plate::PixelRect& rect) { (void)camera, (void)rect; }
  virtual void DrawSecondPlateRectOne(int camera, const plate::PixelRect& rect) { (void)camera, (void)rect; }
  // The vehicle being decided: its trigger, its record and its images.
  virtual void DisplayTriggerId(int camera, int trigger_index, int dtu_trigger) {
    (void)camera, (void)trigger_index, (void)dtu_trigger;
  }
  virtual void DisplayAlterRom(int camera, int alter, int rom) { (void)camera, (void)alter, (void)rom; }
  virtual void DisplayPassVehicleInfo_Loop(int camera, const DtuInfoLoop* record) { (void)camera, (void)record; }
  virtual void DisplayPassVehicleInfo(int camera, const DtuInfo* record) { (void)camera, (void)record; }
  virtual void Lane1Clear() {}
  virtual void Lane2Clear() {}
  virtual void CaptureImageShowTwo(int camera, const BYTE* image, int width, int height) {
    (void)camera, (void)image, (void)width, (void)height;
  }
  virtual void CaptureImageSmallDisplayTwo(int camera, const BYTE* image, int width, int height) {
    (void)camera, (void)image, (void)width, (void)height;
  }
  virtual void CaptureImageShowOne(int camera, const BYTE* image, int width, int height) {
    (void)camera, (void)image, (void)width, (void)height;
  }
  virtual void CaptureImageDisplayOne(int camera, const BYTE* image, int width, int height) {
    (void)camera, (void)image, (void)width, (void)height;
  }
  virtual void CaptureImageSmallDisplayOne(int camera, const BYTE* image, int width, int height) {
    (void)camera, (void)image, (void)width, (void)height;
  }
  virtual void DisplaySignalLampState(int camera, int place, BYTE lamp_state) {
    (void)camera, (void)place, (void)lamp_state;
  }
  // The plate position limits (VALIDITY_PLATE_LEFT, _RIGHT, _BTN) on the camera's pane.
  virtual void DisplayLaneLRB(int camera) { (void)camera; }
  virtual void Display2CutSpeedInfoOne(int camera, const TwoCutSpeedInfo& info, const PlateWorkRecord* first,
                                       const PlateWorkRecord* second) {
    (void)camera, (void)info, (void)first, (void)second;
  }
  virtual void Display2CutSpeedInfoTwo(int camera, const TwoCutSpeedInfo& info, const PlateWorkRecord* first,
                                       const PlateWorkRecord* second) {
    (void)camera, (void)info, (void)first, (void)second;
  }
  // The radar track of a vehicle: first and last position and speed, the speed taken and
  // the sample count.
  virtual void DisplayMeasureValuesOne(int camera, float first_pos, float last_pos, float first_speed,
                                       float last_speed, int speed, int count, int flag) {
    (void)camera, (void)first_pos, (void)last_pos, (void)first_speed, (void)last_speed, (void)speed, (void)count,
        (void)flag;
  }
  virtual void DisplayMeasureValuesTwo(int camera, float first_pos, float last_pos, float first_speed,
                                       float last_speed, int speed, int count, int flag) {
    (void)camera, (void)first_pos, (void)last_pos, (void)first_speed, (void)last_speed, (void)speed, (void)count,
        (void)flag;
  }
  // The camera's counters (camera 0 to 3; another index gets camera 0's).
  virtual DecisionViewCounters& Counters(int camera) { return m_counters[camera >= 0 && camera < 4 ? camera : 0]; }

 private:
  DecisionViewCounters m_counters[4];
};

// The status window (CEnforceStsDlg).
class CDecisionStatusWindow {
 public:
  virtual ~CDecisionStatusWindow() = default;
  virtual void SetQueueIndex(int slot, char letter) { (void)slot, (void)letter; }
  virtual void SetMessageText(int camera, const char* text) { (void)camera, (void)text; }
  virtual void SetLaneText(int camera, const char* text) { (void)camera, (void)text; }
  // The time line of the camera's group.
  virtual void SetTimeText(int camera, const char* text) { (void)camera, (void)text; }
  // Adds one vehicle of this speed to the camera's lane statistics.
  virtual void AddSpeedStatistics(int camera, int speed) { (void)camera, (void)speed; }
  // Decisions of the camera that failed (threw) since start; each was logged and freed.
  virtual void SetDecisionFailures(int camera, uint32_t count) { (void)camera, (void)count; }
};

// The iris and lighting control of a camera (CIrisCtrl).
class CDecisionIris {
 public:
  virtual ~CDecisionIris() = default;
  // One iris step on the background brightness of the image; 1 when the adjustment run
  // ends with this image.
  virtual int ControlForBackgroundBright(int camera, BYTE* image, int width, int height, char kind, int flag) {
    (void)camera, (void)image, (void)width, (void)height, (void)kind, (void)flag;
    return 0;
  }
  // The camera's day/night and light decision on its light-state byte.
  virtual void CheckLightOnOffStatus(int camera, BYTE light_state, int flag) {
    (void)camera, (void)light_state, (void)flag;
  }
};

// What the decisions call in the evidence file maker (CMakeViolationFile).
class CDecisionEvidence {
 public:
  virtual ~CDecisionEvidence() = default;
  // Clears the maker's per-lane last-vehicle texts and pass-file paths.
  virtual void InitLaneVehicleInfo() {}
  // The lamp kind of a lamp state: 0, 1, 2, 3, 5 or 6 (0 or less is a lamp error).
  virtual int GetLaneFileKind(BYTE lamp_bits) {
    (void)lamp_bits;
    return 0;
  }
};

// The plate recogniser (the plate finder and the two readers). The base class runs the
// station's own recogniser (plate::CreatePlateRecognizers, plate::RecognizePlate); tests
// put in scripted ones.
class CPlateRecognizer {
 public:
  virtual ~CPlateRecognizer() = default;
  // Builds `count` recogniser instances for images up to max_width x max_height.
  virtual void CreatePlateRecognizers(int count, int max_width, int max_height) {
    plate::CreatePlateRecognizers(count, max_width, max_height);
  }
  // Reads the plate of the image in the record with the instance `instance` (the camera)
  // and leaves the result in the record. May throw; the caller counts and logs it.
  virtual void RecognizePlate(PlateWorkRecord* record, int second_pass, int max_cand, int tilt_mode, float shear,
                              int slant_estimate, int reserved, int instance) {
    plate::RecognizePlate(record, second_pass, max_cand, tilt_mode, shear, slant_estimate, reserved, instance);
  }
  // Gives back the work memory of the instances the calling thread has read with, while
  // it has nothing to read.
  virtual void ReleaseWorkMemory() { plate::ReleasePlateWorkMemory(); }
};
