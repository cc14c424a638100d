/*
 * Turns a one-second timer into a clock display: each tick formats the local time into the shared
 * text, and the paint it requests draws whatever that text holds.
 */
#include "services/time_display.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/clock.h"

char TimeDisplayText[32];

LRESULT CTimeDisplayWnd::WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_CREATE:
      SetTimer(0, 1000);
      return 0;
    case WM_TIMER: {
      SYSTEMTIME t;
      GetLocalTime(&t);
      char text[48];
      std::snprintf(text, sizeof(text), " %04d/%02d/%02d  %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour,
                    t.wMinute, t.wSecond);
      // Normally 21 characters; the cut at 31 leaves room for the NUL.
      size_t n = std::min(std::strlen(text), sizeof(TimeDisplayText) - 1);
      std::memcpy(TimeDisplayText, text, n);
      TimeDisplayText[n] = '\0';
      Invalidate(TRUE);
      return 0;
    }
    case WM_PAINT: {
      CPaintDC dc(this);
      CFont font;
      font.CreateFont(30, 15, 0, 0, FW_BOLD, 0, 0, 0, HANGUL_CHARSET, 0, 0, 0, 0, "");
      CFont* before = dc.SelectObject(&font);
      dc.SetTextColor(RGB(0, 0, 255));
      dc.SetBkMode(TRANSPARENT);
      dc.TextOut(2, 4, TimeDisplayText);
      // The font must leave the device context before it is deleted, so the earlier one goes back
      // first.
      dc.SelectObject(before);
      font.DeleteObject();
      return 0;
    }
    default:
      return CWnd::WindowProc(msg, wparam, lparam);
  }
}
