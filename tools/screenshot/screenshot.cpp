// Opens one of the station's real dialogs over a fixture station, takes a picture of the
// window and writes it to a PNG file:
//     tarvelo-screenshot [--dialog <name>] [--station <folder>] <out.png>
//     tarvelo-screenshot --screen <out.png>
// <name> is a dialog of the table below (default: the first); <folder> holds a station's
// Data folder (default: the red-light fixture station of tests/data/settings). The Data
// folder is copied into the station root ($TARVELO_ROOT, else a scratch folder) and the
// settings are loaded from there, as the station program loads them.
// On an X screen (Xvfb) the picture comes from the X server; on the offscreen platform the
// window renders itself. Ends with 1 when the dialog font has no Hangul or the picture is
// blank. With --screen it writes a picture of the whole X screen it runs on (for example
// the demo station's windows under xvfb-run) and opens no dialog.
#include <unistd.h>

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
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/edition.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "camera/dialogs/dcam_control_dlg.h"
#include "camera/dialogs/digital_image_set.h"
#include "camera/dialogs/net_cam_control_dlg.h"
#include "links/dtu/dtu_ctrl_dlg.h"
#include "links/dtu/dtu_inout_dlg.h"
#include "links/dtu/dtu_lane_set_dlg.h"
#include "plate/plate_region_set.h"
#include "settings/addition_info_dlg.h"
#include "signal/cls_lattice.h"
#include "signal/signal_set_dlg.h"
#include "station_windows_scenes.h"
#include "settings/local_info_set.h"
#include "ui/dialog.h"
#include "ui/gui.h"

#ifndef TARVELO_FIXTURE_STATION
#define TARVELO_FIXTURE_STATION ""
#endif

namespace {

namespace fs = std::filesystem;

// The dialogs the tool can show, each made over the loaded settings.
struct DialogEntry {
  const char* name;
  std::function<std::unique_ptr<CDialog>(CLocalInfoSet*)> make;
  // Fills the shown window as the running station would (may be empty).
  std::function<void(CDialog*)> fill = {};
};

const DialogEntry kDialogs[] = {
    {"addition", [](CLocalInfoSet* s) { return std::make_unique<CAdditionInfoSet>(s); }},
    {"dtu-control", [](CLocalInfoSet* s) { return std::make_unique<CDTUCtrlDlg>(s, nullptr, nullptr); }},
    {"dtu-inout", [](CLocalInfoSet* s) { return std::make_unique<CDtuInOutDlg>(s); }},
    {"dtu-lane", [](CLocalInfoSet* s) { return std::make_unique<CDtuLaneSetDlg>(nullptr, s); }},
    {"camera-control",
     [](CLocalInfoSet* s) { return std::make_unique<CDcamControlDlg>(s, nullptr, nullptr, nullptr, nullptr); }},
    {"digital-image", [](CLocalInfoSet* s) { return std::make_unique<CDigitalImageSet>(s, nullptr, nullptr); }},
    {"plate-region", [](CLocalInfoSet* s) { return std::make_unique<CPlateRegionSet>(s); }},
    {"net-camera", [](CLocalInfoSet* s) { return std::make_unique<CNetCamControlDlg>(s); }},
    {"signal-set", [](CLocalInfoSet* s) { return std::make_unique<CSignalSetDlg>(s, nullptr, nullptr); }},
    {"cls-control", [](CLocalInfoSet* s) { return std::make_unique<CNClsLatticeDlg>(s, nullptr); }},
    {"main", screenshot::MakeMainWindow, screenshot::FillMainWindow},
    {"status", screenshot::MakeStatusWindow, screenshot::FillStatusWindow},
    {"lanelog", screenshot::MakeLaneLog, screenshot::FillLaneLog},
    {"login", screenshot::MakeOperatorLogin, screenshot::FillOperatorLogin},
    {"security", screenshot::MakeLocalLogin},
    {"loginset", screenshot::MakeLoginChange, screenshot::FillLoginChange},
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

int Usage() {
  std::fprintf(stderr,
               "usage: tarvelo-screenshot [--dialog <name>] [--station <folder>] <out.png>\n"
               "       tarvelo-screenshot --screen <out.png>\ndialogs:");
  for (const DialogEntry& d : kDialogs) std::fprintf(stderr, " %s", d.name);
  std::fprintf(stderr, "\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out = "dialog.png";
  std::string dialog_name = kDialogs[0].name;
  std::string station = TARVELO_FIXTURE_STATION;
  bool whole_screen = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--screen") {
      whole_screen = true;
    } else if (arg == "--dialog" && i + 1 < argc) {
      dialog_name = argv[++i];
    } else if (arg == "--station" && i + 1 < argc) {
      station = argv[++i];
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage();
    } else {
      out = arg;
    }
  }
  const DialogEntry* entry = nullptr;
  for (const DialogEntry& d : kDialogs)
    if (dialog_name == d.name) entry = &d;
  if (!entry) return Usage();
  out = fs::absolute(out).string();

  if (whole_screen) {
    QApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr || QGuiApplication::platformName() == QStringLiteral("offscreen")) {
      std::fprintf(stderr, "--screen needs an X screen (DISPLAY)\n");
      return 1;
    }
    const QPixmap shot = screen->grabWindow(0);
    if (!HasContent(shot.toImage()) || !shot.save(QString::fromStdString(out), "PNG")) {
      std::fprintf(stderr, "the screen is blank or %s cannot be written\n", out.c_str());
      return 1;
    }
    std::printf("%s: the screen, %dx%d\n", out.c_str(), shot.width(), shot.height());
    return 0;
  }

  if (!std::getenv("TARVELO_ROOT")) {
    // The station goes to a scratch station root, never the real one.
    std::string root = QDir::tempPath().toStdString() + "/tarvelo-screenshot";
    QDir().mkpath(QString::fromStdString(root));
    setenv("TARVELO_ROOT", root.c_str(), 1);
  }
  platform::SetStationFileMask();
  // The fixture's Data folder becomes the station's, fresh for every picture.
  const platform::Edition& edition = platform::Edition2();
  const std::string data = platform::MapPath(edition.data_folder);
  std::error_code ec;
  fs::remove_all(data, ec);
  if (!platform::CreateDirectoryTree(edition.data_folder) ||
      (fs::copy(station + "/Data", data, fs::copy_options::recursive, ec), ec)) {
    std::fprintf(stderr, "cannot copy the station %s/Data to %s\n", station.c_str(), data.c_str());
    return 1;
  }
  if (::chdir(platform::DriveRoot('d').c_str()) != 0) return 1;

  QApplication app(argc, argv);
  if (!ui::InitGui()) return 1;
  auto settings = std::make_unique<CLocalInfoSet>(edition);
  settings->Load();
  std::unique_ptr<CDialog> dialog = entry->make(settings.get());
  if (!dialog->Create()) return 1;
  dialog->ShowWindow(SW_SHOW);
  if (entry->fill) entry->fill(dialog.get());
  QWidget* w = ui::WidgetOf(dialog.get());
  ui::PumpUntil([&] { return w->windowHandle() && w->windowHandle()->isExposed(); });
  // Changes handed to the GUI thread (texts of the scenes) are applied first.
  ui::PumpUntil([] { return false; }, 300);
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
  const ui::DlgTemplate& tpl = dialog->GetTemplate();
  std::printf("%s: dialog %s, template %d \"%s\", %zu controls, station %s (%dx%d, font %s, platform %s, picture from "
              "the %s)\n",
              out.c_str(), entry->name, tpl.id, platform::Cp949ToUtf8(tpl.caption).c_str(), tpl.items.size(),
              station.c_str(), shot.width(), shot.height(), family.toUtf8().constData(),
              QGuiApplication::platformName().toUtf8().constData(), source);
  dialog->DestroyWindow();
  return 0;
}
