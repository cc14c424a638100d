/*
 * Puts up a message box on the screen or, when unattended, answers it at once without a person.
 * ShowMessageBox asks MessageBoxesUnattended first; on that path the newest recorder's function,
 * or without a recorder the environment, picks the answer, which is then recorded and traced.
 * Otherwise the box runs on the GUI thread, and a worker thread posts it there and waits. The
 * recorder list is the state shared between threads and is guarded by g_mutex.
 */
#include "ui/message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/sync.h"
#include "platform/trace.h"
#include "ui/gui.h"
#include "ui/wnd.h"

namespace ui {

namespace {

struct RecorderState {
  std::function<int(const RecordedBox&)> answer;
  std::vector<RecordedBox> boxes;
};

// Guards the recorder list and the boxes in it. It is not recursive, so no answer function may run
// while it is held.
std::mutex g_mutex;
// Live recorders in the order they were made; the newest takes the boxes.
std::vector<std::pair<const MessageBoxRecorder*, RecorderState>>& Recorders() {
  // Never deleted, so static objects that are destroyed at exit can still reach the list.
  static auto* r = new std::vector<std::pair<const MessageBoxRecorder*, RecorderState>>();
  return *r;
}

// The caller holds g_mutex and drops the pointer before releasing it, since adding or erasing a
// recorder moves the elements.
RecorderState* StateOf(const MessageBoxRecorder* r) {
  for (auto& [who, state] : Recorders())
    if (who == r) return &state;
  return nullptr;
}

int DefaultAnswer(UINT type) {
  UINT t = type & MB_TYPEMASK;
  return (t == MB_YESNO || t == MB_YESNOCANCEL) ? IDYES : IDOK;
}

// An answer that the box can give: OK and Yes stand for each other, as do Cancel and No.
int FitAnswer(int answer, UINT type) {
  bool positive = answer == IDOK || answer == IDYES;
  switch (type & MB_TYPEMASK) {
    case MB_OK:
      return IDOK;
    case MB_OKCANCEL:
      return positive ? IDOK : IDCANCEL;
    case MB_YESNO:
      return positive ? IDYES : IDNO;
    case MB_YESNOCANCEL:
      // No and Cancel are separate buttons here, so only OK needs a substitute.
      return answer == IDOK ? IDYES : answer;
    default:
      return answer;
  }
}

// The unattended answer chosen by TARVELO_BOX_ANSWER (ok, cancel, yes, no or a number).
int ChosenAnswer(UINT type) {
  const char* v = std::getenv("TARVELO_BOX_ANSWER");
  if (!v || !*v) return DefaultAnswer(type);
  std::string s(v);
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  int answer = 0;
  if (s == "ok") {
    answer = IDOK;
  } else if (s == "cancel") {
    answer = IDCANCEL;
  } else if (s == "yes") {
    answer = IDYES;
  } else if (s == "no") {
    answer = IDNO;
  } else {
    // Text that is no number gives 0, which the check below turns into the default. "6" gives
    // IDYES, which FitAnswer makes IDOK for an MB_OKCANCEL box.
    answer = std::atoi(v);
  }
  if (answer != IDOK && answer != IDCANCEL && answer != IDYES && answer != IDNO) return DefaultAnswer(type);
  return FitAnswer(answer, type);
}

const char* AnswerName(int answer) {
  switch (answer) {
    case IDOK:
      return "OK";
    case IDCANCEL:
      return "Cancel";
    case IDYES:
      return "Yes";
    case IDNO:
      return "No";
    default:
      return "?";
  }
}

int ShowOnScreen(HWND owner, const std::string& text, const std::string& caption, UINT type) {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  switch (type & MB_ICONMASK) {
    case MB_ICONSTOP:
      icon = QMessageBox::Critical;
      break;
    case MB_ICONQUESTION:
      icon = QMessageBox::Question;
      break;
    case MB_ICONWARNING:
      icon = QMessageBox::Warning;
      break;
    case MB_ICONINFORMATION:
      icon = QMessageBox::Information;
      break;
    default:
      break;
  }
  QMessageBox::StandardButtons buttons = QMessageBox::Ok;
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      buttons = QMessageBox::Ok | QMessageBox::Cancel;
      break;
    case MB_YESNO:
      buttons = QMessageBox::Yes | QMessageBox::No;
      break;
    case MB_YESNOCANCEL:
      buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
      break;
    default:
      break;
  }
  QMessageBox box(icon, ToQString(caption), ToQString(text), buttons, WidgetOf(FromHandle(owner)));
  switch (box.exec()) {
    case QMessageBox::Ok:
      return IDOK;
    case QMessageBox::Yes:
      return IDYES;
    case QMessageBox::No:
      return IDNO;
    case QMessageBox::Cancel:
      return IDCANCEL;
    default:
      return (type & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;  // closed by the window's close box
  }
}

}  // namespace

bool MessageBoxesUnattended() {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!Recorders().empty()) return true;
  }
  const char* unattended = std::getenv("TARVELO_UNATTENDED");
  if (unattended && std::strcmp(unattended, "1") == 0) return true;
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  // Compares only the first nine characters, so a platform name followed by options matches too.
  if (qpa && std::strncmp(qpa, "offscreen", 9) == 0) return true;
  // The cast gives null without an application and also for one that is not a QApplication, which
  // cannot show widgets.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return true;
  return QGuiApplication::platformName() == QStringLiteral("offscreen");
}

int ShowMessageBox(HWND owner, std::string_view text, std::string_view caption, UINT type) {
  if (MessageBoxesUnattended()) {
    RecordedBox box{std::string(text), std::string(caption), type, 0};
    std::function<int(const RecordedBox&)> answer_fn;
    const MessageBoxRecorder* recorder = nullptr;
    {
      // The function is copied under the lock and called after it, so it may show another box or
      // read boxes() without a deadlock.
      std::lock_guard<std::mutex> lock(g_mutex);
      if (!Recorders().empty()) {
        recorder = Recorders().back().first;
        answer_fn = Recorders().back().second.answer;
      }
    }
    box.answer = answer_fn ? answer_fn(box) : ChosenAnswer(type);
    if (recorder) {
      std::lock_guard<std::mutex> lock(g_mutex);
      // The recorder may have been destroyed while the answer was worked out, so it is looked up
      // again by address.
      if (RecorderState* state = StateOf(recorder)) state->boxes.push_back(box);
    }
    platform::DebugTraceF("[MessageBox] %s: %s -> %s", box.caption.c_str(), box.text.c_str(), AnswerName(box.answer));
    return box.answer;
  }
  std::string t(text), c(caption);
  if (IsGuiThread()) return ShowOnScreen(owner, t, c, type);
  // A worker waits until the person at the screen answers the box on the GUI thread.
  struct Pending {
    platform::Event done{true, false};
    int answer;
  };
  auto pending = std::make_shared<Pending>();
  // This answer stands when the box never gets to run: IDOK for MB_OK, IDCANCEL for the other
  // styles, even MB_YESNO.
  pending->answer = (type & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;
  struct Release {
    std::shared_ptr<Pending> p;
    ~Release() {
      if (p) p->done.Set();
    }  // also when the call is dropped with the application
  };
  // The event is set when the last reference to this object goes, whether the posted call has run
  // or was discarded.
  auto release = std::shared_ptr<Release>(new Release{pending});
  if (!RunOnGui([release, owner, t, c, type] { release->p->answer = ShowOnScreen(owner, t, c, type); })) {
    return pending->answer;
  }
  // The worker's own reference must go before the wait, or the event could never be set.
  release.reset();
  pending->done.Wait();
  return pending->answer;
}

MessageBoxRecorder::MessageBoxRecorder() : MessageBoxRecorder(nullptr) {}

MessageBoxRecorder::MessageBoxRecorder(std::function<int(const RecordedBox&)> answer) {
  // An empty function is replaced here, so while a recorder lives TARVELO_BOX_ANSWER is not
  // consulted.
  if (!answer) answer = [](const RecordedBox& b) { return DefaultAnswer(b.type); };
  std::lock_guard<std::mutex> lock(g_mutex);
  Recorders().emplace_back(this, RecorderState{std::move(answer), {}});
}

MessageBoxRecorder::~MessageBoxRecorder() {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto& r = Recorders();
  // Recorders may die in any order, so the entry is searched for rather than taken from the end.
  for (auto it = r.begin(); it != r.end(); ++it) {
    if (it->first == this) {
      r.erase(it);
      break;
    }
  }
}

std::vector<RecordedBox> MessageBoxRecorder::boxes() const {
  std::lock_guard<std::mutex> lock(g_mutex);
  const RecorderState* state = StateOf(this);
  return state ? state->boxes : std::vector<RecordedBox>{};
}

void MessageBoxRecorder::Clear() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (RecorderState* state = StateOf(this)) state->boxes.clear();
}

}  // namespace ui

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  // Only a null caption becomes "Error"; an empty one stays empty.
  return ui::ShowMessageBox(owner, text ? text : "", caption ? caption : "Error", type);
}

int AfxMessageBox(LPCSTR text, UINT type) { return ui::ShowMessageBox(nullptr, text ? text : "", ui::AppName(), type); }
