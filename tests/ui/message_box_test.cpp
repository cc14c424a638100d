/*
 * Checks how message boxes are answered when no person is there to press a button. A
 * MessageBoxRecorder takes the boxes shown while it lives, keeps their text, caption, type and
 * answer, and answers them by default or through a function of its own. Without a recorder the
 * answer comes from an environment variable, which ScopedEnv sets for one case at a time. The last
 * test shows a box from a worker thread and looks for its line in the trace.
 */
#include "ui/message_box.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "platform/trace.h"
#include "ui/gui.h"

namespace {

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  // The old value is copied before setenv, which may invalidate the pointer that getenv returned.
  // The name is kept as a bare pointer and must outlive the object.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    setenv(name, value, 1);
  }
  ~ScopedEnv() {
    // had_ tells a variable that was unset from one that was set to an empty text, so each goes
    // back to its former state.
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

TEST(MessageBoxTest, RecorderKeepsBoxesAndGivesItsAnswers) {
  ui::MessageBoxRecorder recorder;
  EXPECT_TRUE(ui::MessageBoxesUnattended());
  EXPECT_EQ(MessageBox(nullptr, "야간테스트차량 설정 완료.", "M3QT2", MB_OK | MB_ICONINFORMATION), IDOK);
  EXPECT_EQ(MessageBox(nullptr, "설정정보 전송 확인하세요", "DTU", MB_OKCANCEL | MB_ICONSTOP), IDOK);
  EXPECT_EQ(MessageBox(nullptr, "Delete?", nullptr, MB_YESNO | MB_ICONQUESTION), IDYES);
  auto boxes = recorder.boxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].text, "야간테스트차량 설정 완료.");
  EXPECT_EQ(boxes[0].caption, "M3QT2");
  EXPECT_EQ(boxes[1].type, MB_OKCANCEL | MB_ICONSTOP);
  EXPECT_EQ(boxes[2].answer, IDYES);
  recorder.Clear();
  EXPECT_TRUE(recorder.boxes().empty());

  // A recorder with its own answers; the newest recorder takes the boxes.
  ui::MessageBoxRecorder cancelling([](const ui::RecordedBox&) { return IDCANCEL; });
  EXPECT_EQ(AfxMessageBox("x", MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(cancelling.boxes().size(), 1u);
  EXPECT_EQ(cancelling.boxes()[0].caption, ui::AppName());
  // The box went to the inner recorder alone; the outer one is still empty from Clear.
  EXPECT_TRUE(recorder.boxes().empty());
}

TEST(MessageBoxTest, UnattendedAnswerComesFromTheSetting) {
  ASSERT_TRUE(ui::MessageBoxesUnattended());  // the tests run offscreen
  struct Case {
    const char* setting;
    UINT type;
    int answer;
  };
  // The setting is fitted to the buttons the box has: "cancel" gives OK on a box with OK alone and
  // No on a yes/no box, and "no" gives Cancel on an OK/Cancel box. Case is ignored, a number is
  // taken as a button code (7 is IDNO), and an empty or unknown word gives OK or Yes.
  const Case cases[] = {
      {"", MB_OK, IDOK},
      {"", MB_OKCANCEL, IDOK},
      {"", MB_YESNO, IDYES},
      {"cancel", MB_OK, IDOK},
      {"cancel", MB_OKCANCEL, IDCANCEL},
      {"no", MB_OKCANCEL, IDCANCEL},
      {"NO", MB_YESNO, IDNO},
      {"cancel", MB_YESNO, IDNO},
      {"cancel", MB_YESNOCANCEL, IDCANCEL},
      {"ok", MB_YESNOCANCEL, IDYES},
      {"7", MB_YESNO, IDNO},
      {"nonsense", MB_YESNO, IDYES},
  };
  for (const Case& c : cases) {
    ScopedEnv env("TARVELO_BOX_ANSWER", c.setting);
    EXPECT_EQ(ui::ShowMessageBox(nullptr, "text", "caption", c.type), c.answer) << c.setting << " " << c.type;
  }
}

TEST(MessageBoxTest, AWorkerIsAnsweredWithoutWaitingForAPerson) {
  ui::MessageBoxRecorder recorder;
  platform::TraceCapture trace;
  int answer = 0;
  std::thread worker([&] { answer = AfxMessageBox("INI_File Error", MB_OK | MB_ICONWARNING); });
  // The main thread joins without running its event loop, so a box that needed the GUI thread
  // would hang here.
  worker.join();
  EXPECT_EQ(answer, IDOK);
  ASSERT_EQ(recorder.boxes().size(), 1u);
  EXPECT_TRUE(trace.Contains("[MessageBox] M3QT2: INI_File Error -> OK"));
}

}  // namespace
