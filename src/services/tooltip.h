// A tooltip window that belongs to one owner control: it shows a text of one or more
// lines next to the control while the mouse cursor is over it (optionally only while a
// mouse button is held). It lives on the GUI thread.
#pragma once

#include <string>

#include "ui/wnd.h"

class CControlToolTip : public CWnd {
 public:
  CControlToolTip();
  ~CControlToolTip() override;  // hides and destroys the window

  // Makes the (hidden, zero-size) tooltip window for `owner` and starts its 100 ms
  // timer; an existing tooltip window is destroyed first. Returns 1, or 0 on failure.
  BOOL Create(CWnd* owner);
  // Hides and destroys the window and forgets the owner; 1 when there was no window.
  BOOL Hide();
  // Lines are separated by line feeds (CP949).
  void SetText(const char* text);
  // 0 over the control's top-left corner, 1 below the control, 2 above it.
  void SetPlacement(int placement);
  void SetNeedButton(BOOL need_button) { m_bNeedButton = need_button; }
  // A positive value: the left button; 0 or less: the right button.
  void SetButton(int button) { m_nButton = button; }

  // Timer 1: shows or hides the tooltip by cursor, button and focus.
  void OnTimer(uintptr_t id) override;

  CWnd* m_pOwner = nullptr;
  std::string m_strText;
  RECT m_rcText{0, 0, 0, 0};
  int m_nPlacement = 0;
  BOOL m_bNeedButton = 1;
  int m_nButton = 1;

 protected:
  void OnPaint() override;
  // The input state the timer reads (tests replace it).
  virtual POINT CursorPos() const;
  virtual bool IsButtonDown(int button) const;
  // The parent of the window that has the keyboard focus (nullptr when none has it).
  virtual CWnd* FocusParent() const;

 private:
  void Measure();
  void ShowTip();
};
