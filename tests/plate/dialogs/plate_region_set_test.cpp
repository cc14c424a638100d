// The plate-region settings window offscreen over a fixture station.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>

#include "links/dtu/dtu_fixture.h"
#include "plate/plate_region_set.h"
#include "platform/ini.h"
#include "support/gui_test_support.h"
#include "ui/gui.h"

namespace {

TEST(PlateRegionSet, ConfirmWritesTheSectionAndKeepsFiveDigits) {
  tvtest::GuiApp();
  ASSERT_TRUE(ui::InitGui());
  ui::MessageBoxRecorder boxes;
  dtutest::DtuStation station;
  CLocalMemorySet& mem = *station.set->m_pLocalMemorySet;
  // Starts at 1 so that the 0 expected after choosing the first entry can only come from the combo
  // box handler.
  mem.TWICE_PLATE_RECOG = 1;
  // No field below is given this value, so finding 77 in the ini shows that confirming also writes
  // settings taken from the memory set.
  mem.PLATE_IMAGE_COMPRESS = 77;
  CPlateRegionSet dlg(station.set.get());
  ASSERT_TRUE(dlg.Create());
  EXPECT_EQ(dlg.GetDlgItemText(IDC_PR_TWICE), "두번 인식");
  auto* twice = dynamic_cast<QComboBox*>(ui::WidgetOf(dlg.GetDlgItem(IDC_PR_TWICE)));
  twice->setCurrentIndex(0);
  // Qt emits activated only for a user's choice, not for setCurrentIndex, so the signal is raised
  // by hand.
  emit twice->activated(0);
  EXPECT_EQ(mem.TWICE_PLATE_RECOG, 0);  // at once, before any button

  auto type = [&](int id, const char* text) {
    dynamic_cast<QLineEdit*>(ui::WidgetOf(dlg.GetDlgItem(id)))->setText(QString::fromUtf8(text));
  };
  // Seven digits go in and the first five stay: 12345, in memory and in the ini alike.
  type(IDC_PR_WIDTH, "1234567");
  type(IDC_PR_HIGH, "180");
  // An empty field counts as 0 rather than keeping the earlier level.
  type(IDC_PR_LOW, "");
  type(IDC_PR_DELETE_LOW, "40");
  type(IDC_PR_MOVE, "30");
  dynamic_cast<QAbstractButton*>(ui::WidgetOf(dlg.GetDlgItem(IDC_PR_CONFIRM)))->click();
  EXPECT_EQ(mem.PLATE_AVERAGE_WIDTH, 12345);
  EXPECT_EQ(mem.LOW_PLATE_GRAY, 0);
  const char* keys[][2] = {{"TWICE_PLATE_RECOG", "0"}, {"PLATE_AVERAGE_WIDTH", "12345"}, {"HIGH_PLATE_GRAY", "180"},
                           {"LOW_PLATE_GRAY", "0"},    {"DELETE_LOW_PLATE", "40"},       {"MOVE_PLATE_XY", "30"},
                           {"PLATE_IMAGE_COMPRESS", "77"}};
  for (const auto& k : keys) {
    char value[32] = {};
    // The default "?" matches no expected value, so a missing key fails the comparison.
    GetPrivateProfileStringA("PlateRecogInfo", k[0], "?", value, sizeof(value), "D:/M3QT2/Data/LocalMemorySet.ini");
    EXPECT_STREQ(value, k[1]) << k[0];
  }
  // The test sets no value for this key, so only its presence is checked.
  char iris[32] = {};
  GetPrivateProfileStringA("PlateRecogInfo", "IRIS_DIRECT_CONTROL", "?", iris, sizeof(iris), "D:/M3QT2/Data/LocalMemorySet.ini");
  EXPECT_STRNE(iris, "?");
  // No event loop runs here, so objects handed to deleteLater are destroyed only by this call,
  // while dlg and station still exist.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
