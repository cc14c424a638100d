// The date/time window: a child window of the main dialog that shows the local date and
// time, updated every second. The main dialog creates it with
//   CreateEx(0, kTimeDisplayClass, kTimeDisplayClass, WS_CHILD | WS_VISIBLE, rect, this, 0)
// and this class is its window procedure.
#pragma once

#include "ui/wnd.h"

inline constexpr const char* kTimeDisplayClass = "Time Display";

// The last formatted time, shared by the process.
extern char TimeDisplayText[32];

class CTimeDisplayWnd : public CWnd {
 public:
  // WM_CREATE starts timer 0 (1000 ms); WM_TIMER formats the local time into
  // TimeDisplayText and repaints; WM_PAINT writes it in blue. Each returns 0.
  LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) override;
};
