/*
 * Drives a tooltip over a static control of a small dialog without a real mouse or keyboard. The
 * test class replaces the cursor, button and focus queries with plain fields; a test sets them and
 * calls OnTimer, which decides again whether the tooltip is visible. The fixture's dialog supplies
 * both the control that owns the tooltip and the window that counts as having the focus. The
 * remaining checks cover text measuring, placement and the border around the client area.
 */
#include "services/tooltip.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include "support/gui_test_support.h"
#include "support/test_support.h"
#include "ui/dialog.h"
#include "ui/gui.h"

namespace {

const ui::DlgItem kItems[] = {
    {1100, ui::Ctl::Static, "Lane 1", 10, 10, 60, 12},
};
const ui::DlgTemplate kTemplate{1, "Tracking", 120, 60, "굴림", 9, ui::kDlgVisible, kItems};

// A tooltip whose cursor, buttons and focus the test sets.
class TestToolTip : public CControlToolTip {
 public:
  // Starts far from the dialog, which SetUp moves to 100,100, so a tooltip stays hidden until a
  // test moves the cursor.
  POINT cursor{-500, -500};
  bool left = false, right = false;
  CWnd* focus_parent = nullptr;

 protected:
  POINT CursorPos() const override { return cursor; }
  // A positive argument asks for the left button, zero or a negative one for the right.
  bool IsButtonDown(int button) const override { return button > 0 ? left : right; }
  CWnd* FocusParent() const override { return focus_parent; }
};

class ToolTipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tvtest::GuiApp();
    ASSERT_TRUE(ui::InitGui());
    ASSERT_TRUE(dlg_.Create());
    dlg_.MoveWindow(100, 100, 200, 120);
    owner_ = dlg_.GetDlgItem(1100);
    QCoreApplication::processEvents();
  }
  // Two pixels inside the top left corner, in screen coordinates. The rectangle is read on each
  // call, so it follows the control if the dialog moves.
  POINT OverOwner() const {
    RECT r;
    owner_->GetWindowRect(&r);
    return POINT{r.left + 2, r.top + 2};
  }

  tvtest::TempStationRoot root_;
  CDialog dlg_{kTemplate};
  // Borrowed from dlg_, which owns the control; valid only after SetUp.
  CWnd* owner_ = nullptr;
};

TEST_F(ToolTipTest, TextOfSeveralLinesIsMeasuredByItsWidestLine) {
  TestToolTip tip;
  ASSERT_EQ(tip.Create(owner_), 1);
  tip.SetText("A\nBB\nC");
  CDC dc;
  // The expected sizes are measured with the same stock font, so the test holds no pixel counts
  // that depend on the machine's fonts.
  dc.SelectStockObject(DEFAULT_GUI_FONT);
  SIZE bb = dc.GetTextExtent("BB");
  EXPECT_EQ(tip.m_rcText.left, 0);
  EXPECT_EQ(tip.m_rcText.right, bb.cx + 4);
  EXPECT_EQ(tip.m_rcText.bottom, bb.cy * 3 + 4);
  // A new text is measured afresh: the height drops from three lines plus 4 to one line plus 4.
  tip.SetText("A");
  EXPECT_EQ(tip.m_rcText.bottom, bb.cy + 4);
}

TEST_F(ToolTipTest, ShownOnlyWhileTheLeftButtonIsHeldOverTheControl) {
  TestToolTip tip;
  tip.SetText("Lane 1\nloop 2");
  ASSERT_EQ(tip.Create(owner_), 1);
  tip.focus_parent = &dlg_;
  tip.cursor = OverOwner();
  // Called directly instead of waiting for a timer, so each change of the fields is judged at
  // once.
  tip.OnTimer(1);
  EXPECT_FALSE(tip.IsWindowVisible());  // no button held
  tip.right = true;
  tip.OnTimer(1);
  EXPECT_FALSE(tip.IsWindowVisible());  // the wrong button
  tip.left = true;
  tip.OnTimer(1);
  EXPECT_TRUE(tip.IsWindowVisible());
  tip.cursor = POINT{-500, -500};
  tip.OnTimer(1);
  EXPECT_FALSE(tip.IsWindowVisible());
  // The focus in another window keeps it hidden.
  tip.cursor = OverOwner();
  // The buttons are still held and the cursor is back over the control, so the focus is the one
  // condition that fails.
  tip.focus_parent = nullptr;
  tip.OnTimer(1);
  EXPECT_FALSE(tip.IsWindowVisible());
  // Without the button condition the cursor alone shows it.
  tip.focus_parent = &dlg_;
  tip.left = tip.right = false;
  tip.SetNeedButton(0);
  tip.OnTimer(1);
  EXPECT_TRUE(tip.IsWindowVisible());
}

// The button condition is off and the focus and cursor are right, so only the missing text can
// keep the tooltip hidden.
TEST_F(ToolTipTest, EmptyTextNeverShows) {
  TestToolTip tip;
  ASSERT_EQ(tip.Create(owner_), 1);
  tip.SetNeedButton(0);
  tip.focus_parent = &dlg_;
  tip.cursor = OverOwner();
  tip.OnTimer(1);
  EXPECT_FALSE(tip.IsWindowVisible());
}

TEST_F(ToolTipTest, PlacedBelowTheControlAndRecreatedForAnotherOwner) {
  TestToolTip tip;
  tip.SetText("speed 57");
  ASSERT_EQ(tip.Create(owner_), 1);
  tip.SetPlacement(1);
  tip.SetPlacement(5);  // ignored
  EXPECT_EQ(tip.m_nPlacement, 1);
  tip.SetNeedButton(0);
  tip.focus_parent = &dlg_;
  tip.cursor = OverOwner();
  tip.OnTimer(1);
  ASSERT_TRUE(tip.IsWindowVisible());
  RECT owner_rect;
  owner_->GetWindowRect(&owner_rect);
  QWidget* w = ui::WidgetOf(&tip);
  EXPECT_EQ(w->pos().x(), owner_rect.left);
  EXPECT_EQ(w->pos().y(), owner_rect.bottom);
  EXPECT_EQ(w->width(), tip.m_rcText.right);

  // Hide does more than make the tooltip invisible: the window and the owner are both gone
  // afterwards, so Create has to run again before it can be shown.
  EXPECT_EQ(tip.Hide(), TRUE);
  EXPECT_EQ(tip.m_pOwner, nullptr);
  EXPECT_EQ(tip.m_hWnd, nullptr);
  EXPECT_EQ(tip.Hide(), 1);  // no window
  ASSERT_EQ(tip.Create(&dlg_), 1);
  EXPECT_EQ(tip.m_pOwner, &dlg_);
}

// The tooltip's border lies outside its client area: what the tooltip paints (its text)
// starts inside the border and is never painted over by it.
class FramingToolTip : public TestToolTip {
 protected:
  // Fills the whole client area with red, so a border pixel inside that area, or paint spilling
  // onto the border, shows up as the wrong colour.
  void OnPaint() override {
    CPaintDC dc(this);
    RECT client;
    GetClientRect(&client);
    dc.FillSolidRect(0, 0, client.right, client.bottom, RGB(255, 0, 0));
  }
};

TEST_F(ToolTipTest, TheBorderIsOutsideTheClientArea) {
  FramingToolTip tip;
  tip.SetText("speed 57");
  ASSERT_EQ(tip.Create(owner_), 1);
  tip.SetNeedButton(0);
  tip.focus_parent = &dlg_;
  tip.cursor = OverOwner();
  tip.OnTimer(1);
  ASSERT_TRUE(tip.IsWindowVisible());
  QWidget* w = ui::WidgetOf(&tip);
  RECT client;
  tip.GetClientRect(&client);
  // One pixel of border on each side takes 2 off the width and the height, and puts the client
  // origin at 1,1 of the widget.
  EXPECT_EQ(client.right, w->width() - 2);
  EXPECT_EQ(client.bottom, w->height() - 2);
  POINT origin{0, 0};
  tip.ClientToScreen(&origin);
  EXPECT_EQ(origin.x, w->mapToGlobal(QPoint(1, 1)).x());
  EXPECT_EQ(origin.y, w->mapToGlobal(QPoint(1, 1)).y());
  const QImage shot = w->grab().toImage();
  const int right = shot.width() - 1, bottom = shot.height() - 1;
  for (const QPoint& edge : {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom), QPoint(right, bottom),
                             QPoint(right / 2, 0), QPoint(0, bottom / 2)})
    EXPECT_EQ(shot.pixelColor(edge), QColor(Qt::black)) << edge.x() << "," << edge.y();
  for (const QPoint& inside : {QPoint(1, 1), QPoint(right - 1, bottom - 1), QPoint(1, bottom - 1)})
    EXPECT_EQ(shot.pixelColor(inside), QColor(Qt::red)) << inside.x() << "," << inside.y();
}

}  // namespace
