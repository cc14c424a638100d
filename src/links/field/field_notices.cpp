/*
 * CMainNotices keeps each notice as a closure in m_steps and runs the closures in call order at
 * Flush or destruction; until then nothing it was given reaches a window, the display text or the
 * debugger output. m_steps has no lock of its own, so two threads must not use one object at once.
 * A local one declared before the lock guard is destroyed after it, so delivery happens unlocked.
 */
#include "links/field/field_notices.h"

#include <cstdio>
#include <mutex>

#include "links/field/field_link.h"
#include "platform/clock.h"
#include "platform/trace.h"
#include "settings/local_info_set.h"

namespace field {

void PutDisplayText(CLocalInfoSet* settings, const char* text) {
  if (text == nullptr) return;
  OutputDebugString(text);
  if (settings == nullptr) return;
  std::lock_guard<std::mutex> lock(settings->m_csLogText);
  std::snprintf(settings->m_szLogText, sizeof(settings->m_szLogText), "%s", text);
}

void CMainNotices::Show(const char* text) {
  // Copied because the caller's buffer may be gone when the step runs.
  std::string copy = text ? text : "";
  CLocalInfoSet* s = m_pEnforceSet;
  m_steps.push_back([s, copy] {
    PutDisplayText(s, copy.c_str());
    // PutDisplayText has released m_csLogText by now, so the window's handler can take that lock
    // to read the text.
    if (s != nullptr) SendToTitle(s->edition().window_title, WM_MAIN_410, kShowDisplayText, 0);
  });
}

void CMainNotices::Put(const char* text) {
  std::string copy = text ? text : "";
  CLocalInfoSet* s = m_pEnforceSet;
  m_steps.push_back([s, copy] { PutDisplayText(s, copy.c_str()); });
}

void CMainNotices::Send(UINT msg, WPARAM wparam, LPARAM lparam) {
  CLocalInfoSet* s = m_pEnforceSet;
  m_steps.push_back([s, msg, wparam, lparam] {
    if (s != nullptr) SendToTitle(s->edition().window_title, msg, wparam, lparam);
  });
}

void CMainNotices::Post(UINT msg, WPARAM wparam, LPARAM lparam) {
  CLocalInfoSet* s = m_pEnforceSet;
  m_steps.push_back([s, msg, wparam, lparam] {
    if (s != nullptr) PostToTitle(s->edition().window_title, msg, wparam, lparam);
  });
}

void CMainNotices::SendTo(const char* title, UINT msg, WPARAM wparam, LPARAM lparam) {
  std::string t = title ? title : "";
  m_steps.push_back([t, msg, wparam, lparam] { SendToTitle(t.c_str(), msg, wparam, lparam); });
}

void CMainNotices::Pause(DWORD ms) {
  m_steps.push_back([ms] { Sleep(ms); });
}

void CMainNotices::Trace(const char* text) {
  std::string copy = text ? text : "";
  m_steps.push_back([copy] { OutputDebugString(copy.c_str()); });
}

void CMainNotices::Then(std::function<void()> step) { m_steps.push_back(std::move(step)); }

void CMainNotices::Flush() {
  std::vector<std::function<void()>> steps;
  // The swap lets a step add notices without disturbing this loop; they wait for the next Flush.
  steps.swap(m_steps);
  for (auto& step : steps) step();
}

}  // namespace field
