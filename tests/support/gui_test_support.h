// The QApplication of a GUI test program (header only; for the programs that link Qt).
#pragma once

#include <QApplication>
#include <cstdlib>

namespace tvtest {

// Made on first use, on the calling thread (the test program's main thread), offscreen
// unless QT_QPA_PLATFORM says otherwise; it lives until the program ends.
inline QApplication& GuiApp() {
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char arg0[] = "tarvelo-test";
    static char* argv[] = {arg0, nullptr};
    return new QApplication(argc, argv);
  }();
  return *app;
}

}  // namespace tvtest
