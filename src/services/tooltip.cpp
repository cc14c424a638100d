/*
 * Polls for its state: a 100 ms timer compares the cursor, the mouse button and the focused
 * window's parent with the owner, then shows or hides a popup. Each text change is measured into
 * m_rcText, which sizing, placing and painting all use. Hide destroys the window but keeps the
 * text, so a later Create can measure and show it again.
 */
#include "services/tooltip.h"

#include <QCursor>
#include <QGuiApplication>
#include <algorithm>

namespace {

// The background of tooltips.
constexpr COLORREF kInfoBackground = RGB(255, 255, 225);
constexpr uintptr_t kTimerId = 1;

}  // namespace

CControlToolTip::CControlToolTip() = default;

CControlToolTip::~CControlToolTip() { Hide(); }

BOOL CControlToolTip::Create(CWnd* owner) {
  // Hide also resets m_pOwner, so it has to run before the new owner is stored.
  if (m_hWnd && !Hide()) return 0;
  m_pOwner = owner;
  if (!CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, "ControlToolTip", "", WS_POPUP | WS_BORDER, RECT{0, 0, 0, 0}, nullptr,
                0)) {
    m_pOwner = nullptr;
    return 0;
  }
  SetBackColor(kInfoBackground);
  // Text set before the window existed was only stored; passing it through SetText again measures
  // it now.
  SetText(m_strText.c_str());
  SetTimer(kTimerId, 100);
  return 1;
}

BOOL CControlToolTip::Hide() {
  if (!m_hWnd) return 1;
  ShowWindow(SW_HIDE);
  KillTimer(kTimerId);
  m_pOwner = nullptr;
  return DestroyWindow();
}

void CControlToolTip::SetText(const char* text) {
  m_strText = text ? text : "";
  if (!m_hWnd) return;
  Measure();
  if (IsWindowVisible()) ShowTip();
}

void CControlToolTip::SetPlacement(int placement) {
  if (placement < 0 || placement > 2) return;
  m_nPlacement = placement;
  if (IsWindowVisible()) ShowTip();
}

// One line is measured whole; several lines are as wide as the widest and as high as
// the whole text's extent times the number of lines.
void CControlToolTip::Measure() {
  CDC dc;
  dc.SelectStockObject(DEFAULT_GUI_FONT);
  int lines = static_cast<int>(std::count(m_strText.begin(), m_strText.end(), '\n')) + 1;
  SIZE whole = dc.GetTextExtent(m_strText.c_str());
  int width = whole.cx;
  int height = whole.cy;
  if (lines > 1) {
    width = 0;
    size_t start = 0;
    for (;;) {
      size_t end = m_strText.find('\n', start);
      std::string line = m_strText.substr(start, end == std::string::npos ? std::string::npos : end - start);
      width = std::max<int>(width, dc.GetTextExtent(line.c_str()).cx);
      if (end == std::string::npos) break;
      start = end + 1;
    }
    height = whole.cy * lines;
  }
  // Adds 4 pixels each way: three lines of height 13 give 39, so the rectangle is 43 high.
  m_rcText = RECT{0, 0, width + 4, height + 4};
}

void CControlToolTip::ShowTip() {
  if (m_strText.empty() || !m_pOwner) {
    ShowWindow(SW_HIDE);
    return;
  }
  POINT at{0, 0};
  RECT owner_client;
  m_pOwner->GetClientRect(&owner_client);
  // Offsets are in the owner's client coordinates until ClientToScreen: an owner 20 high gives y =
  // 20 for placement 1, a tip 17 high gives y = -17 for placement 2.
  if (m_nPlacement == 1) at.y += owner_client.bottom - owner_client.top;
  if (m_nPlacement == 2) at.y -= m_rcText.bottom - m_rcText.top;
  m_pOwner->ClientToScreen(&at);
  // Showing without activation leaves the keyboard focus where it was; OnTimer compares the
  // focused window's parent, so a tip that took the focus would upset that test.
  SetWindowPos(&wndTopMost, at.x, at.y, m_rcText.right - m_rcText.left, m_rcText.bottom - m_rcText.top,
               SWP_SHOWWINDOW | SWP_NOACTIVATE);
  Invalidate(TRUE);
  UpdateWindow();
}

void CControlToolTip::OnTimer(uintptr_t id) {
  if (id != kTimerId || !m_pOwner) return;
  CWnd* reference = FocusParent();
  bool button_ok = !m_bNeedButton || IsButtonDown(m_nButton);
  RECT r;
  m_pOwner->GetWindowRect(&r);
  POINT cursor = CursorPos();
  bool inside = cursor.x >= r.left && cursor.x <= r.right && cursor.y >= r.top && cursor.y <= r.bottom;
  bool visible = IsWindowVisible();
  if (inside && button_ok) {
    // The cursor alone is not enough: when the focus moves to a window with another parent, a
    // visible tip is hidden even though the cursor is still over the owner.
    bool same_parent = m_pOwner->GetParent() == reference;
    if (!visible && same_parent) {
      ShowTip();
    } else if (visible && !same_parent) {
      ShowWindow(SW_HIDE);
    }
  } else if (visible) {
    ShowWindow(SW_HIDE);
  }
}

void CControlToolTip::OnPaint() {
  CPaintDC dc(this);
  dc.SelectStockObject(DEFAULT_GUI_FONT);
  dc.SetBkMode(TRANSPARENT);
  RECT r = m_rcText;
  dc.DrawText(m_strText.c_str(), -1, &r, 0);
}

POINT CControlToolTip::CursorPos() const {
  QPoint p = QCursor::pos();
  return POINT{p.x(), p.y()};
}

bool CControlToolTip::IsButtonDown(int button) const {
  Qt::MouseButtons held = QGuiApplication::mouseButtons();
  return (held & (button > 0 ? Qt::LeftButton : Qt::RightButton)) != 0;
}

CWnd* CControlToolTip::FocusParent() const {
  CWnd* focus = CWnd::GetFocus();
  return focus ? focus->GetParent() : nullptr;
}
