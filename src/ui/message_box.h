// Message boxes through one service. On a station with a screen a box is shown and the
// caller waits for the answer, as on the original platform. In tests and unattended runs
// (no GUI application, QT_QPA_PLATFORM=offscreen, or TARVELO_UNATTENDED=1) every box is
// recorded and answered at once, so nothing waits for a person on a roadside cabinet.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win_types.h"

// Box styles and answers of the original platform.
inline constexpr UINT MB_OK = 0x0000;
inline constexpr UINT MB_OKCANCEL = 0x0001;
inline constexpr UINT MB_YESNOCANCEL = 0x0003;
inline constexpr UINT MB_YESNO = 0x0004;
inline constexpr UINT MB_ICONSTOP = 0x0010;
inline constexpr UINT MB_ICONERROR = MB_ICONSTOP;
inline constexpr UINT MB_ICONQUESTION = 0x0020;
inline constexpr UINT MB_ICONWARNING = 0x0030;
inline constexpr UINT MB_ICONEXCLAMATION = MB_ICONWARNING;
inline constexpr UINT MB_ICONINFORMATION = 0x0040;
inline constexpr UINT MB_TYPEMASK = 0x000F;
inline constexpr UINT MB_ICONMASK = 0x00F0;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

namespace ui {

struct RecordedBox {
  std::string text;     // CP949
  std::string caption;  // CP949
  UINT type;
  int answer;
};

// Shows (or records) a box; texts are CP949. Returns IDOK, IDCANCEL, IDYES or IDNO.
// May be called from any thread.
int ShowMessageBox(HWND owner, std::string_view text, std::string_view caption, UINT type);

// True when boxes are recorded rather than shown.
bool MessageBoxesUnattended();

// Test aid: while alive, forces the recorded mode, keeps every box and answers each with
// the function's result (default: IDOK for MB_OK and MB_OKCANCEL, IDYES for the yes/no
// styles).
class MessageBoxRecorder {
 public:
  MessageBoxRecorder();
  explicit MessageBoxRecorder(std::function<int(const RecordedBox&)> answer);
  ~MessageBoxRecorder();
  MessageBoxRecorder(const MessageBoxRecorder&) = delete;
  MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;
  std::vector<RecordedBox> boxes() const;
  void Clear();
};

}  // namespace ui

// The original platform's shapes.
int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
int AfxMessageBox(LPCSTR text, UINT type = MB_OK);
