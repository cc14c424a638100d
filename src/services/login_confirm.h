// The confirmation that the settings and device dialogs ask for before a protected change
// (speeds, lanes, modes, the DTU settings record). In normal operation with logins in use
// the operator confirms in a box and then logs in; only a login that succeeded lets the
// change through. A cancelled box, a refused login, any other result of the login dialog
// and a missing login dialog all change nothing.
#pragma once

#include <string>

#include "platform/win_types.h"

class CFileManage;
class CLocalInfoSet;

// The operator login that a protected change runs (the main window's login dialog).
class CLoginConfirm {
 public:
  virtual ~CLoginConfirm() = default;
  // Runs the login; true only when a login succeeded (its ID and remark are then in the
  // settings object's szLoginId and szLoginNote).
  virtual bool LoginSucceeded() = 0;
};

// The texts of one protected change. In the lines "%s" stands for the login ID and then
// for the login remark (a line may use none, one or both); other values are already in
// the texts.
struct LoginConfirmTexts {
  std::string question;     // the OK/Cancel box
  std::string cancel_line;  // system log, on Cancel
  std::string accepted;     // debugger output, on a successful login
  std::string logged_line;  // system log, on a successful login: "[%s] ... [%s]"
  std::string done_line;    // system log after logged_line: "[%s] ..."
  std::string refused_line; // system log, on a refused login: "[%s] ... [%s]"
  std::string plain_line;   // system log when no confirmation is asked
};

// Asks for the change when OPERATION_MODE is 0 and LOGIN_USE is 1, logs what happened,
// and returns true when the change may be applied. `log` may be null (nothing logged);
// `login` may be null, which refuses every change that needs a login.
bool ConfirmProtectedChange(CLocalInfoSet& settings, CLoginConfirm* login, CFileManage* log,
                            const LoginConfirmTexts& texts, HWND owner = nullptr);

// True when the settings ask for a login before a protected change.
bool ProtectedChangeNeedsLogin(const CLocalInfoSet& settings);

// Replaces the "%s" marks of `line` with the login ID and then the remark (no other
// directive is read, so a "%" in an ID or remark stays as it is).
std::string FillLoginLine(const std::string& line, const char* id, const char* remark);
