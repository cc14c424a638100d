// Shows a sample dialog with Korean labels, takes a picture of the real window and writes
// it to a PNG file:  tarvelo-screenshot <out.png>
// On an X screen (Xvfb) the picture comes from the X server; on the offscreen platform the
// window renders itself. Ends with 1 when the dialog font has no Hangul or the picture is
// blank.
#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ui/dialog.h"
#include "ui/gui.h"

namespace {

using ui::Ctl;

const ui::DlgItem kItems[] = {
    {-1, Ctl::Group, "야간 통과차량 설정", 7, 7, 226, 62},
    {-1, Ctl::Static, "야간 시작 시간", 14, 22, 60, 10},
    {1123, Ctl::Edit, "", 78, 20, 40, 12},
    {-1, Ctl::Static, "야간 종료 시간", 124, 22, 60, 10},
    {1124, Ctl::Edit, "", 186, 20, 40, 12},
    {-1, Ctl::Static, "위반화일 백업", 14, 38, 60, 10},
    {1127, Ctl::DropList, "None\nBackup", 78, 36, 60, 60},
    {-1, Ctl::Static, "시스템 초기화 시간(매일)", 14, 54, 90, 10},
    {1130, Ctl::DropList, "", 110, 52, 50, 80},
    {1148, Ctl::Check, "정밀차량저장", 166, 53, 62, 10},
    {1260, Ctl::ListBox, "", 7, 75, 226, 50, ui::kSort},
    {1133, Ctl::DefButton, "확   인", 120, 131, 50, 14},
    {1134, Ctl::Button, "취   소", 176, 131, 50, 14},
};

const ui::DlgTemplate kTemplate{148, "기타 기능 설정 ", 240, 152, "굴림", 9, 0, kItems};

class SampleDialog : public CDialog {
 public:
  SampleDialog() : CDialog(kTemplate) {}
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    SetDlgItemInt(1123, 19);
    SetDlgItemInt(1124, 6);
    SetDlgItemText(1127, "Backup");
    auto* reset = static_cast<CComboBox*>(GetDlgItem(1130));
    for (int h = 0; h < 24; ++h) reset->AddString(std::to_string(h).c_str());
    reset->AddString("사용안함");
    reset->SetCurSel(24);
    CheckDlgButton(1148, BST_CHECKED);
    auto* log = static_cast<CListBox*>(GetDlgItem(1260));
    log->AddString("10:00:01 : [MainDtu] 설정정보 요청");
    log->AddString("10:00:02 : [MainDtu] 설정정보 전송 완료");
    log->AddString("10:00:03 : 야간테스트차량 설정 완료.");
    return TRUE;
  }
};

// True when the picture holds more than one colour (a failed capture is uniform).
bool HasContent(const QImage& image) {
  if (image.isNull()) return false;
  QRgb first = image.pixel(0, 0);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != first) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out = argc > 1 ? argv[1] : "dialog.png";
  if (!std::getenv("TARVELO_ROOT")) {
    // The dialog's window socket goes to a scratch station root, not the real one.
    std::string root = QDir::tempPath().toStdString() + "/tarvelo-screenshot";
    QDir().mkpath(QString::fromStdString(root));
    setenv("TARVELO_ROOT", root.c_str(), 1);
  }
  QApplication app(argc, argv);
  if (!ui::InitGui()) return 1;
  SampleDialog dialog;
  if (!dialog.Create()) return 1;
  dialog.ShowWindow(SW_SHOW);
  QWidget* w = ui::WidgetOf(&dialog);
  ui::PumpUntil([&] { return w->windowHandle() && w->windowHandle()->isExposed(); });
  w->repaint();
  QCoreApplication::processEvents();

  QString family = QFontInfo(w->font()).family();
  if (!QFontDatabase::writingSystems(family).contains(QFontDatabase::Korean)) {
    std::fprintf(stderr, "the dialog font %s has no Hangul (install fonts-nanum)\n", family.toUtf8().constData());
    return 1;
  }
  QPixmap shot;
  const char* source = "X server";
  if (QGuiApplication::platformName() != QStringLiteral("offscreen") && w->screen()) {
    shot = w->screen()->grabWindow(w->winId());
  }
  if (!HasContent(shot.toImage())) {
    shot = w->grab();
    source = "window rendering";
  }
  if (!HasContent(shot.toImage())) {
    std::fprintf(stderr, "the picture of the dialog is blank\n");
    return 1;
  }
  if (!shot.save(QString::fromStdString(out), "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", out.c_str());
    return 1;
  }
  std::printf("%s (%dx%d, font %s, platform %s, picture from the %s)\n", out.c_str(), shot.width(), shot.height(),
              family.toUtf8().constData(), QGuiApplication::platformName().toUtf8().constData(), source);
  return 0;
}
