// What the evidence file maker shows on the windows of the main dialog. The status
// window and the main view implement these; the file maker holds them through the
// interfaces, so that it needs none of the window classes. Calls come from the file
// maker's thread (and from the main window's thread for the withdrawal); texts are CP949.
#pragma once

// The status window (CEnforceStsDlg).
class CMakerStatusWindow {
 public:
  virtual ~CMakerStatusWindow() = default;
  // Camera one's time line.
  virtual void SetTimeTextOne(const char* text) = 0;
  // The lane line of camera one (camera 0) or camera two (any other camera).
  virtual void SetLaneText(int camera, const char* text) = 0;
  // The message line of camera one (camera 0) or camera two (any other camera).
  virtual void SetMessageText(int camera, const char* text) = 0;
  // "%d / %d" of the two cameras' file counts (one number with one camera).
  virtual void SetViolationCount(int count_one, int count_two) = 0;
  // The camera's signal line.
  virtual void SetSignalText(int camera, const char* text) = 0;
};

// The main view (CVehicleView).
class CMakerMainView {
 public:
  virtual ~CMakerMainView() = default;
  // Redraws the camera's capture line from its counters (the file maker passes 0, 0, 0).
  virtual void DisplayCaptureRateStatus(int camera, int plate_width, int plate_height, int flag) = 0;
  // "First: %s" and "Last: %s" of the camera.
  virtual void DisplayFirstLastTime(int camera, const char* first, const char* last) = 0;
  // "V: %d[%d]  S: %d[%d]" (red-light system) or "S: %d[%d]".
  virtual void DisplayViolationCount(int v, int v_bracket, int s, int s_bracket) = 0;
  // Lowers the camera's violation count (raised by the decisions for each record they
  // hand on) by one when it is above 0.
  virtual void DecreaseViolationCount(int camera) = 0;
};
