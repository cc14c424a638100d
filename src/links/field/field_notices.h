// Notices of the preset and iris controls to the main window, gathered while a control
// holds its lock and delivered, in order, after it let the lock go: a window that calls
// back into the control from its handler (or waits for it) then never deadlocks with it.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "platform/win_types.h"
#include "settings/shared_word.h"

class CLocalInfoSet;

namespace field {

// The shared settings words several threads use go through the settings accessor.
using settings::LoadShared;
using settings::StoreShared;

inline constexpr UINT WM_MAIN_410 = 0x410;       // wParam code, lParam camera (| value << 16)
inline constexpr WPARAM kShowDisplayText = 240;  // show the settings object's display text
inline constexpr UINT WM_MAIN_421 = 0x421;       // wParam 275: send the DTU its start data again
inline constexpr WPARAM kDtuInitSend = 275;
inline constexpr UINT WM_TRACKING_41A = 0x41A;   // to "VehicleTracking": wParam 0 day, 1 night
inline constexpr const char* kVehicleTrackingTitle = "VehicleTracking";

class CMainNotices {
 public:
  explicit CMainNotices(CLocalInfoSet* settings) : m_pEnforceSet(settings) {}
  ~CMainNotices() { Flush(); }
  CMainNotices(const CMainNotices&) = delete;
  CMainNotices& operator=(const CMainNotices&) = delete;

  // The text into the display text and the debugger output, then 0x410/240 sent to the
  // main window.
  void Show(const char* text);
  // The text into the display text and the debugger output only.
  void Put(const char* text);
  // A message sent (or posted) to the main window.
  void Send(UINT msg, WPARAM wparam, LPARAM lparam);
  void Post(UINT msg, WPARAM wparam, LPARAM lparam);
  // A message sent to another window by title.
  void SendTo(const char* title, UINT msg, WPARAM wparam, LPARAM lparam);
  void Pause(DWORD ms);
  void Trace(const char* text);
  // Any other step, run in its turn.
  void Then(std::function<void()> step);

  // Delivers what was gathered, in order (also done by the destructor).
  void Flush();

 private:
  CLocalInfoSet* m_pEnforceSet;
  std::vector<std::function<void()>> m_steps;
};

// Writes the text into the settings object's display text (m_szLogText, under its lock)
// and the debugger output.
void PutDisplayText(CLocalInfoSet* settings, const char* text);

}  // namespace field
