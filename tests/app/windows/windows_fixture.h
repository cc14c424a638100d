// A station for the window tests: a fixture station root ("redlight": two cameras,
// "speed": one), its settings loaded, the shared blocks the windows open, and the GUI of
// the test program (Qt offscreen).
#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <memory>
#include <string>

#include "platform/edition.h"
#include "services/shared_memory_blocks.h"
#include "settings/local_info_set.h"
#include "settings/station_fixture.h"
#include "support/gui_test_support.h"
#include "ui/gui.h"
#include "ui/wnd.h"

namespace windowstest {

class WindowStation {
 public:
  explicit WindowStation(const std::string& variant) : station(variant) {
    tvtest::GuiApp();
    EXPECT_TRUE(ui::InitGui());
    settings = std::make_unique<CLocalInfoSet>(platform::Edition2());
    settings->Load();
    const int cameras = settings->ENF_CAMERA_CNT;
    blocks.CreateLocalTrafficInfo();
    blocks.CreateTrackShareInfo(cameras);
    blocks.CreateIrisControlInfo(cameras);
  }

  settingstest::Station station;
  std::unique_ptr<CLocalInfoSet> settings;
  CCreateMMF blocks;
};

// The colour of a pixel of the window's back buffer.
inline QColor PixelOf(const CWnd* wnd, int x, int y) { return ui::BackBufferCopy(wnd).pixelColor(x, y); }

}  // namespace windowstest
