#include "ui/gui.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QString>
#include <QThread>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <mutex>

#include "platform/clock.h"
#include "platform/text.h"
#include "platform/trace.h"
#include "platform/window.h"
#include "ui/wnd_internal.h"

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace ui {

namespace detail {

#if defined(__SANITIZE_THREAD__)
namespace {
char g_posted_mark;
}  // namespace
void NoteEventPosted() { __tsan_release(&g_posted_mark); }
void NoteEventTaken() { __tsan_acquire(&g_posted_mark); }
#else
void NoteEventPosted() {}
void NoteEventTaken() {}
#endif

}  // namespace detail

namespace {

const QEvent::Type kCallEvent = static_cast<QEvent::Type>(QEvent::User + 101);
const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::User + 102);

class CallEvent : public QEvent {
 public:
  explicit CallEvent(std::function<void()> fn) : QEvent(kCallEvent), fn_(std::move(fn)) {}
  std::function<void()> fn_;
};

// Lives on the GUI thread as a child of the QApplication: runs handed-over calls and
// serves the station's message loop when woken.
class Pump : public QObject {
 public:
  explicit Pump(QObject* parent);
  ~Pump() override;
  bool event(QEvent* e) override;
  void Wake();
  void ServeLoop();

 private:
  void ArmTimer();
  QTimer timer_;
  std::atomic<bool> wake_pending_{false};
};

QEventLoop* g_run_loop = nullptr;  // the loop of RunGuiLoop (GUI thread only)
std::mutex g_pump_mutex;
Pump* g_pump = nullptr;  // guarded by g_pump_mutex
platform::MessageLoop* g_loop = nullptr;

std::mutex g_name_mutex;
std::string g_app_name = "M3QT2";

Pump::Pump(QObject* parent) : QObject(parent) {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { ServeLoop(); });
}

Pump::~Pump() {
  std::lock_guard<std::mutex> lock(g_pump_mutex);
  if (g_pump == this) g_pump = nullptr;
}

bool Pump::event(QEvent* e) {
  detail::NoteEventTaken();
  if (e->type() == kCallEvent) {
    auto fn = std::move(static_cast<CallEvent*>(e)->fn_);
    try {
      if (fn) fn();
    } catch (...) {
      platform::DebugTrace("Try catch GUI call");
    }
    return true;
  }
  if (e->type() == kWakeEvent) {
    wake_pending_ = false;
    ServeLoop();
    return true;
  }
  return QObject::event(e);
}

// Called from any thread by the message loop.
void Pump::Wake() {
  if (wake_pending_.exchange(true)) return;
  auto* e = new QEvent(kWakeEvent);
  detail::NoteEventPosted();
  QCoreApplication::postEvent(this, e);
}

void Pump::ServeLoop() {
  if (g_loop) g_loop->ProcessPending();
  // A quit of the message loop ends the event loop of RunGuiLoop.
  if (g_loop && g_run_loop) {
    int code = 0;
    if (g_loop->TakeQuit(&code)) g_run_loop->exit(code);
  }
  ArmTimer();
}

void Pump::ArmTimer() {
  if (!g_loop) return;
  auto due = g_loop->NextTimerDueMs();
  if (!due) {
    timer_.stop();
    return;
  }
  platform::Clock& clock = platform::CurrentClock();
  if (clock.is_fake()) {
    // A fake clock moves when the test says so: look again shortly.
    timer_.start(2);
    return;
  }
  uint64_t now = clock.NowMs();
  uint64_t delay = *due > now ? *due - now : 0;
  timer_.start(static_cast<int>(std::min<uint64_t>(delay, 24u * 3600u * 1000u)));
}

bool PostToPump(QEvent* e) {
  std::lock_guard<std::mutex> lock(g_pump_mutex);
  if (!g_pump) {
    delete e;
    return false;
  }
  detail::NoteEventPosted();
  QCoreApplication::postEvent(g_pump, e);
  return true;
}

}  // namespace

bool InitGui() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  if (!IsGuiThread()) return false;
  {
    std::lock_guard<std::mutex> lock(g_pump_mutex);
    if (g_pump) return true;
  }
  if (!g_loop) {
    g_loop = new platform::MessageLoop();  // lives until the process ends
  }
  g_loop->BindToCurrentThread();
  auto* pump = new Pump(QCoreApplication::instance());
  {
    std::lock_guard<std::mutex> lock(g_pump_mutex);
    g_pump = pump;
  }
  g_loop->SetWakeHook([] {
    std::lock_guard<std::mutex> lock(g_pump_mutex);
    if (g_pump) g_pump->Wake();
  });
  detail::InstallGuiServices();
  pump->Wake();  // serve what was queued before
  return true;
}

bool IsGuiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

platform::MessageLoop& GuiLoop() {
  if (!g_loop) {
    InitGui();
    if (!g_loop) g_loop = new platform::MessageLoop();  // unbound: nothing is served
  }
  return *g_loop;
}

int RunGuiLoop() {
  if (!IsGuiThread() || !InitGui()) return -1;
  int code = 0;
  if (g_loop->TakeQuit(&code)) return code;  // quit before the loop began
  QEventLoop loop;
  QEventLoop* outer = g_run_loop;
  g_run_loop = &loop;
  {
    std::lock_guard<std::mutex> lock(g_pump_mutex);
    if (g_pump) g_pump->Wake();
  }
  code = loop.exec();
  g_run_loop = outer;
  return code;
}

bool RunOnGui(std::function<void()> fn) { return PostToPump(new CallEvent(std::move(fn))); }

bool PumpUntil(const std::function<bool()>& pred, int timeout_ms) {
  QElapsedTimer timer;
  timer.start();
  while (!pred()) {
    if (timer.elapsed() >= timeout_ms) return pred();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (pred()) return true;
    QThread::msleep(1);
  }
  return true;
}

QString ToQString(std::string_view cp949) { return QString::fromStdString(platform::Cp949ToUtf8(cp949)); }

std::string FromQString(const QString& text) { return platform::Utf8ToCp949(text.toStdString()); }

void SetAppName(std::string_view cp949) {
  std::lock_guard<std::mutex> lock(g_name_mutex);
  g_app_name = std::string(cp949);
}

std::string AppName() {
  std::lock_guard<std::mutex> lock(g_name_mutex);
  return g_app_name;
}

}  // namespace ui

// Leak reports of sanitizer builds: fontconfig (under Qt's font database) and libdbus
// (under Qt's X11 platform) keep a few blocks of their own until the process ends, out of
// the leak checker's sight.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }
