// The three login dialogs of the station:
//  - CCLogInDlg, the operator login ("LogIn"): an ID of the login table of LogInSet.ini
//    and the station's code as password; run at start when logins are configured and
//    before protected changes of the settings dialogs.
//  - CSecurityDlg, the local login ("LogIn"): the one ID and password pair of [LocalInfo],
//    asked at every start unless automatic login is set, registered on first use.
//  - CLogInChangeDlg, the modeless "LogIn Set" window in which the local pair is changed,
//    registered or reset and automatic login is switched.
// No password is ever shown, traced or logged; the local password is kept as a salted hash
// by the settings object, and every comparison of a secret runs in constant time.
#pragma once

#include <functional>
#include <memory>

#include "app/main_ports.h"
#include "services/login_confirm.h"
#include "ui/dialog.h"

class CLocalInfoSet;

// Controls.
inline constexpr int IDC_LOGIN_ID = 1579;
inline constexpr int IDC_LOGIN_PW = 1580;
inline constexpr int IDC_LOGIN_NOTE = 1583;
inline constexpr int IDC_LOGIN_STATUS = 1519;
inline constexpr int IDC_SECURITY_ID = 1510;
inline constexpr int IDC_SECURITY_PW = 1511;
inline constexpr int IDC_SECURITY_AUTO = 1513;
inline constexpr int IDC_SECURITY_STATUS = 1519;
inline constexpr int IDC_LOGIN_RESET = 1449;
inline constexpr int IDC_LOGIN_INSERT = 1450;
inline constexpr int IDC_CHANGE_NEW_ID = 1512;
inline constexpr int IDC_CHANGE_NEW_PW = 1513;
inline constexpr int IDC_CHANGE_CHANGE = 1514;
inline constexpr int IDC_CHANGE_CANCEL = 1515;
inline constexpr int IDC_CHANGE_ID = 1516;
inline constexpr int IDC_CHANGE_PW = 1517;
inline constexpr int IDC_CHANGE_STATUS = 1518;
inline constexpr int IDC_CHANGE_AUTO = 1519;

// True when the two texts (each read as at most `size` bytes) are equal, in a time that
// does not depend on where they differ.
bool SecretEquals(const char* a, const char* b, size_t size);

class CCLogInDlg : public CDialog {
 public:
  explicit CCLogInDlg(CLocalInfoSet* settings, CWnd* parent = nullptr);
  // "확인": checks the ID and password; IDOK on success, else the failure text and the
  // dialog stays open.
  void OnOK() override;
  // The check of OnOK on the fields' texts; true on success.
  bool CheckLogin();

 private:
  CLocalInfoSet* m_pEnforceSet;
};

class CLogInChangeDlg : public CDialog {
 public:
  explicit CLogInChangeDlg(CLocalInfoSet* settings, CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  // Empties the five fields (the main dialog's menu command calls it before showing).
  void ClearFields();
  void OnChange();
  void OnReset();
  void OnInsert();
  void OnAutoLogin();
  void OnTimer(uintptr_t id) override;

  int m_nAutoCheck = 0;
  // Ends the program after a reset (three seconds after the message); the station ends
  // the process with exit code 1, tests replace it.
  std::function<void()> m_fnExit;

 protected:
  void OnCancel() override;
  void OnClose() override;

 private:
  // The mismatch message of the current ID and password; empty when both match.
  const char* Mismatch(const char* id, const char* pw) const;
  CLocalInfoSet* m_pEnforceSet;
};

class CSecurityDlg : public CDialog {
 public:
  CSecurityDlg(CLocalInfoSet* settings, CLogInChangeDlg* change, CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnAutoLogin();
  BOOL PreTranslateMessage(MSG* msg) override;

  int m_bRegister = 0;
  int m_nAutoCheck = 0;

 protected:
  // Escape never skips the login; closing the window ends it with IDABORT (the station
  // then ends).
  void OnCancel() override {}
  void OnClose() override;

 private:
  CLocalInfoSet* m_pEnforceSet;
  CLogInChangeDlg* m_pLogInChangeDlg;
};

// The login confirmation of the settings and device dialogs over the station's operator
// login: a change goes through only when the login dialog ended with IDOK. No login port
// (a station without its windows) refuses every change.
class CLoginDlgConfirm : public CLoginConfirm {
 public:
  // `port` is read at each login (the main dialog's m_pLogInDlg).
  explicit CLoginDlgConfirm(CLoginPort* const* port) : m_port(port) {}
  bool LoginSucceeded() override;

 private:
  CLoginPort* const* m_port;
};

// The main dialog's login port over the three dialogs: the operator login object, the
// login-change window (made hidden, with the main window as parent) and a local login made
// for each run.
class CStationLogins : public CLoginPort {
 public:
  CStationLogins(CLocalInfoSet* settings, CWnd* main_window);
  ~CStationLogins() override;
  int RunLogin() override;
  bool RunLocalLogin() override;
  void ShowLoginChange() override;

  CCLogInDlg* LogInDlg() { return m_pLogInDlg.get(); }
  CLogInChangeDlg* LogInChangeDlg() { return m_pLogInChangeDlg.get(); }
  // Creates the login-change window, hidden.
  void CreateLoginChange();

 private:
  CLocalInfoSet* m_pEnforceSet;
  CWnd* m_pMainWnd;
  std::unique_ptr<CCLogInDlg> m_pLogInDlg;
  std::unique_ptr<CLogInChangeDlg> m_pLogInChangeDlg;
};
