// What the signal-violation objects show on the station's windows. The status window
// and the main view implement these (or an adapter does); a null pointer shows nothing.
#pragma once

#include "platform/win_types.h"

// The status window's lines of a camera.
class CSignalStatusLines {
 public:
  virtual ~CSignalStatusLines() = default;
  virtual void SetMessageText(int camera, const char* text) = 0;
  virtual void SetSignalText(int camera, const char* text) = 0;
  virtual void SetLaneText(int camera, const char* text) = 0;
};

// The main view's signal texts.
class CSignalMainView {
 public:
  virtual ~CSignalMainView() = default;
  // Text over a cleared box at (x, y) in palette colour `colour`; large: the big font.
  virtual void DisplayText(int x, int y, const char* text, int colour, int large) = 0;
  virtual void DisplaySignalText(const char* text) = 0;
  virtual void DisplaySignalLampState(int camera, int verdict, int lamp) = 0;
  virtual void DisplaySignalCycleTextOne(const char* text) = 0;
  virtual void DisplaySignalCycleTextTwo(const char* text) = 0;
  virtual void DisplayCaptureTitle(int camera, int place, const char* text) = 0;
  virtual void DisplayTrackQueue(int head, int tail) = 0;
};
