// The GUI thread: the thread of the QApplication, whose event loop also serves the
// station's window messages and timers (the platform MessageLoop of that thread).
//
// The program (or a test) creates the QApplication; the first window made calls
// InitGui, which binds the GUI thread's MessageLoop to the Qt event loop.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace platform {
class MessageLoop;
}

class QString;

namespace ui {

// Binds the station's message loop to the QApplication's thread. Call on that thread
// after the QApplication exists; later calls do nothing. False without a QApplication
// or on another thread.
bool InitGui();

// True on the thread of the QApplication.
bool IsGuiThread();

// The message loop of the GUI thread (InitGui must have succeeded).
platform::MessageLoop& GuiLoop();

// Hands fn to the GUI thread, where it runs from the event loop. Returns false (and
// drops fn) when there is no QApplication.
bool RunOnGui(std::function<void()> fn);

// Serves the GUI thread's events and its message loop until GuiLoop().Quit(code); returns
// the code. On the GUI thread only (-1 elsewhere or without a QApplication).
int RunGuiLoop();

// Runs the GUI thread's events until pred holds or timeout_ms (real time) passed; for
// tests and tools on the GUI thread. Returns pred's last value.
bool PumpUntil(const std::function<bool()>& pred, int timeout_ms = 5000);

// CP949 <-> Qt text at the edges that show texts.
QString ToQString(std::string_view cp949);
std::string FromQString(const QString& text);

// The application name used as the caption of AfxMessageBox (CP949); "M3QT2" until set.
void SetAppName(std::string_view cp949);
std::string AppName();

}  // namespace ui
