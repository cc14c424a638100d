/*
 * Runs the station's login dialogs and the window that changes the local ID and password.
 * CCLogInDlg checks a typed ID against the settings' ID table and the station code, while
 * CSecurityDlg and CLogInChangeDlg work on one local pair kept in the same settings object.
 * CStationLogins owns the login dialog and the change window and builds the local login dialog for
 * each run. The change window must be created once before it can be shown; after that it is only
 * hidden and shown again. CLoginDlgConfirm lets other code ask for a login and get a yes or no.
 */
#include "app/login_dlgs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/trace.h"
#include "settings/local_info_set.h"
#include "settings/password_hash.h"

namespace {

// Labels have the id -1 because no code looks them up; the other ids are how the handlers reach
// their fields.
const ui::DlgItem kLoginItems[] = {
    {-1, ui::Ctl::Static, "아이디", 10, 12, 40, 10},
    {IDC_LOGIN_ID, ui::Ctl::Edit, "", 56, 10, 110, 12},
    {-1, ui::Ctl::Static, "비밀번호", 10, 28, 40, 10},
    {IDC_LOGIN_PW, ui::Ctl::Edit, "", 56, 26, 110, 12, ui::kPassword},
    {IDC_LOGIN_NOTE, ui::Ctl::Edit, "", 10, 44, 156, 40, ui::kMultiline | ui::kWantReturn},
    {IDC_LOGIN_STATUS, ui::Ctl::Static, "", 10, 90, 156, 13, ui::kBorder},
    {IDOK, ui::Ctl::DefButton, "확인", 36, 110, 50, 14},
    {IDCANCEL, ui::Ctl::Button, "취소", 96, 110, 50, 14},
};
const ui::DlgTemplate kLoginTemplate{204, "LogIn", 176, 132, "굴림", 9, 0, kLoginItems};

// IDC_LOGIN_RESET and IDC_LOGIN_INSERT also stand in kChangeItems, so these ids name a control
// only within its own dialog. Here both buttons are hidden and share one place.
const ui::DlgItem kSecurityItems[] = {
    {-1, ui::Ctl::Static, "ID", 10, 12, 24, 10},
    {IDC_SECURITY_ID, ui::Ctl::Edit, "", 38, 10, 90, 12},
    {-1, ui::Ctl::Static, "PW", 10, 28, 24, 10},
    {IDC_SECURITY_PW, ui::Ctl::Edit, "", 38, 26, 90, 12, ui::kPassword},
    {IDOK, ui::Ctl::DefButton, "LOGIN", 134, 10, 44, 28},
    {IDC_SECURITY_AUTO, ui::Ctl::Check, "Auto LogIn", 38, 42, 70, 10},
    {IDC_SECURITY_STATUS, ui::Ctl::Static, "", 10, 56, 168, 13, ui::kBorder},
    {IDC_LOGIN_RESET, ui::Ctl::Button, "Reset", 134, 42, 44, 12, ui::kHidden},
    {IDC_LOGIN_INSERT, ui::Ctl::Button, "LOGIN", 134, 42, 44, 12, ui::kHidden},
};
const ui::DlgTemplate kSecurityTemplate{193, "LogIn", 188, 76, "굴림", 9, 0, kSecurityItems};

const ui::DlgItem kChangeItems[] = {
    {-1, ui::Ctl::Static, "ID", 10, 12, 36, 10},
    {IDC_CHANGE_ID, ui::Ctl::Edit, "", 50, 10, 80, 12},
    {-1, ui::Ctl::Static, "PW", 10, 28, 36, 10},
    {IDC_CHANGE_PW, ui::Ctl::Edit, "", 50, 26, 80, 12, ui::kPassword},
    {-1, ui::Ctl::Static, "New_ID", 10, 44, 36, 10},
    {IDC_CHANGE_NEW_ID, ui::Ctl::Edit, "", 50, 42, 80, 12},
    {-1, ui::Ctl::Static, "New_PW", 10, 60, 36, 10},
    {IDC_CHANGE_NEW_PW, ui::Ctl::Edit, "", 50, 58, 80, 12, ui::kPassword},
    {IDC_CHANGE_AUTO, ui::Ctl::Check, "Auto LogIn", 50, 74, 70, 10},
    {IDC_CHANGE_STATUS, ui::Ctl::Static, "", 10, 88, 186, 13, ui::kBorder},
    {IDC_CHANGE_CHANGE, ui::Ctl::Button, "Change", 140, 10, 56, 14},
    {IDC_CHANGE_CANCEL, ui::Ctl::Button, "Cancel", 140, 28, 56, 14},
    {IDC_LOGIN_RESET, ui::Ctl::Button, "Reset", 140, 46, 56, 14},
    {IDC_LOGIN_INSERT, ui::Ctl::Button, "Insert", 140, 64, 56, 14},
};
const ui::DlgTemplate kChangeTemplate{194, "LogIn Set", 206, 108, "굴림", 9, 0, kChangeItems};

constexpr size_t kFieldBytes = 16;  // every field is read as at most 15 characters
constexpr uintptr_t kResetExitTimer = 1;
constexpr UINT kResetExitDelayMs = 3000;

// The capacity includes a terminating zero: with 16, a text of 20 bytes is cut to 15 without
// notice. Registration and login read through the same cut, so a long entry is shortened alike in
// both.
std::string ReadField(const CWnd* dlg, int id, size_t capacity = kFieldBytes) {
  std::string text = dlg->GetDlgItemText(id);
  if (text.size() > capacity - 1) text.resize(capacity - 1);
  return text;
}

// Stores a local ID (at most 15 bytes) in the settings.
void StoreId(CLocalInfoSet* s, const std::string& id) {
  // The whole field is cleared first, so nothing of a longer former ID stays behind a shorter new
  // one. The copy leaves the last byte alone, which keeps the text terminated.
  std::memset(s->ID, 0, sizeof(s->ID));
  std::memcpy(s->ID, id.data(), std::min(id.size(), sizeof(s->ID) - 1));
}

// The stored local ID equals the typed one.
bool IdMatches(const CLocalInfoSet* s, const std::string& typed) {
  return SecretEquals(s->ID, typed.c_str(), sizeof(s->ID));
}

// Both halves must be empty. This decides whether CSecurityDlg registers a pair or asks for one,
// and whether OnInsert may store one.
bool LocalPairEmpty(const CLocalInfoSet* s) { return s->ID[0] == '\0' && s->LoginPwEmpty(); }

}  // namespace

// Compares at most 256 bytes, since larger sizes are lowered to the buffers. Zero padding makes
// the length count too: "1234" and "12345" differ at the fifth byte, where one side holds zero.
// Bytes behind a terminator in either text play no part.
bool SecretEquals(const char* a, const char* b, size_t size) {
  // Both texts are padded with zero bytes to `size` and compared whole.
  char left[256] = {};
  char right[256] = {};
  size = std::min(size, sizeof(left));
  // strnlen stops at size, so a field filled to its end without a terminator is not read beyond
  // it.
  std::memcpy(left, a, strnlen(a, size));
  std::memcpy(right, b, strnlen(b, size));
  const bool equal = settings::ConstantTimeEqual(left, right, size);
  std::memset(left, 0, sizeof(left));
  std::memset(right, 0, sizeof(right));
  return equal;
}

// ---------------------------------------------------------------------------------------
// CCLogInDlg

CCLogInDlg::CCLogInDlg(CLocalInfoSet* settings, CWnd* parent)
    : CDialog(kLoginTemplate, parent), m_pEnforceSet(settings) {}

// The dialog closes only on success; after a failure it stays open for another try.
void CCLogInDlg::OnOK() {
  if (CheckLogin()) {
    platform::DebugTrace("로그인 성공 ");
    EndDialog(IDOK);
    return;
  }
  platform::DebugTrace("로그인 실패 ");
  // This replaces the more detailed text that CheckLogin may have put in the same status field.
  SetDlgItemText(IDC_LOGIN_STATUS, "로그인 실패 ");
}

// Walks the ID table until an entry matches the typed ID and the typed password equals the station
// code. On success the entry is copied to szLoginId; otherwise szLoginId keeps its former value.
bool CCLogInDlg::CheckLogin() {
  CLocalInfoSet& s = *m_pEnforceSet;
  const std::string id = ReadField(this, IDC_LOGIN_ID);
  std::string pw = ReadField(this, IDC_LOGIN_PW);
  const std::string note = ReadField(this, IDC_LOGIN_NOTE, sizeof(s.szLoginNote));
  // The note is stored before the check, so it replaces the former one even when the login fails.
  std::snprintf(s.szLoginNote, sizeof(s.szLoginNote), "%s", note.c_str());
  // The typed ID only: the password is never traced.
  platform::DebugTraceF("%s", id.c_str());
  // The station code (8 bytes, not always terminated) is the password.
  char expected[sizeof(s.szLoginPassword) + 1] = {};
  // The extra zero byte of the buffer ends the code when all 8 bytes are in use.
  std::memcpy(expected, s.szLoginPassword, sizeof(s.szLoginPassword));
  // The count comes from the settings and is held to 0 to 20 before it bounds the table index.
  // With 0 the loop does not run and the login fails.
  const int entries = std::clamp(s.ID_LIST, 0, 20);
  bool ok = false;
  for (int i = 0; i < entries && !ok; ++i) {
    // Table entries get the same extra zero byte, because strcmp below needs a terminated text.
    char entry[sizeof(s.LOGIN_ID[i]) + 1] = {};
    std::memcpy(entry, s.LOGIN_ID[i], sizeof(s.LOGIN_ID[i]));
    platform::DebugTraceF("%s %s", entry, id.c_str());
    if (std::strcmp(entry, id.c_str()) != 0) {
      char text[80];
      std::snprintf(text, sizeof(text), "%s %s", "아이디 확인하세요", id.c_str());
      platform::DebugTrace(text);
      SetDlgItemText(IDC_LOGIN_STATUS, text);
      continue;
    }
    if (SecretEquals(expected, pw.c_str(), kFieldBytes)) {
      platform::DebugTraceF("%s 확인완료", id.c_str());
      std::memcpy(s.szLoginId, s.LOGIN_ID[i], sizeof(s.szLoginId));
      ok = true;
    } else {
      // An ID may stand in the table more than once: the next entry is tried.
      char text[80];
      std::snprintf(text, sizeof(text), "%s %s", "비밀번호 확인하세요", id.c_str());
      platform::DebugTrace(text);
      SetDlgItemText(IDC_LOGIN_STATUS, "비밀번호 확인하세요");
    }
  }
  std::memset(expected, 0, sizeof(expected));
  std::fill(pw.begin(), pw.end(), '\0');
  return ok;
}

// ---------------------------------------------------------------------------------------
// CLogInChangeDlg

CLogInChangeDlg::CLogInChangeDlg(CLocalInfoSet* settings, CWnd* parent)
    : CDialog(kChangeTemplate, parent), m_pEnforceSet(settings) {
  // Change, Cancel, Reset and Insert get their own handlers here, as none of them uses the
  // standard IDOK or IDCANCEL ids.
  MapClicked(IDC_CHANGE_CHANGE, [this] { OnChange(); });
  MapClicked(IDC_CHANGE_CANCEL, [this] { OnCancel(); });
  MapClicked(IDC_LOGIN_RESET, [this] { OnReset(); });
  MapClicked(IDC_LOGIN_INSERT, [this] { OnInsert(); });
  MapClicked(IDC_CHANGE_AUTO, [this] { OnAutoLogin(); });
}

BOOL CLogInChangeDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // The box takes its state from AUTO_LOGIN here, when the window is created, and not each time it
  // is shown.
  m_nAutoCheck = 0;
  if (m_pEnforceSet->AUTO_LOGIN == 1) {
    m_nAutoCheck = 1;
    CheckDlgButton(IDC_CHANGE_AUTO, BST_CHECKED);
  }
  return TRUE;
}

void CLogInChangeDlg::ClearFields() {
  // The status line is cleared with the four inputs, so a message from the last use does not greet
  // the next user.
  for (int id : {IDC_CHANGE_ID, IDC_CHANGE_PW, IDC_CHANGE_NEW_ID, IDC_CHANGE_NEW_PW, IDC_CHANGE_STATUS})
    SetDlgItemText(id, "");
}

// Both checks run before the result is chosen, so the text can name the ID, the password or both
// as wrong. Callers take an empty text as a match and otherwise show it unchanged.
const char* CLogInChangeDlg::Mismatch(const char* id, const char* pw) const {
  const bool id_ok = IdMatches(m_pEnforceSet, id);
  const bool pw_ok = m_pEnforceSet->CheckLoginPw(pw);
  if (id_ok && pw_ok) return "";
  if (!id_ok && !pw_ok) return "현재 ID/PW 가 틀립니다 !";
  return id_ok ? "현재 PW 가 틀립니다 ! !" : "현재 ID 가 틀립니다 !";
}

// The current pair must match before the new one is looked at, and both new fields must be filled.
// Only then are the settings changed and saved; on the other paths the stored pair stays as it
// was.
void CLogInChangeDlg::OnChange() {
  CLocalInfoSet& s = *m_pEnforceSet;
  const std::string id = ReadField(this, IDC_CHANGE_ID);
  std::string pw = ReadField(this, IDC_CHANGE_PW);
  const std::string new_id = ReadField(this, IDC_CHANGE_NEW_ID);
  std::string new_pw = ReadField(this, IDC_CHANGE_NEW_PW);
  const char* mismatch = Mismatch(id.c_str(), pw.c_str());
  if (mismatch[0] != '\0') {
    SetDlgItemText(IDC_CHANGE_STATUS, mismatch);
  } else if (new_id.empty() || new_pw.empty()) {
    // An empty pair would let anyone in.
    SetDlgItemText(IDC_CHANGE_STATUS, "ID/PW 입력하세요 !!!");
  } else {
    SetDlgItemText(IDC_CHANGE_ID, "");
    SetDlgItemText(IDC_CHANGE_PW, "");
    StoreId(&s, new_id);
    s.SetLoginPw(new_pw.c_str());
    s.SaveLoginIdPw();
    // The check box has already changed AUTO_LOGIN in the settings object; this is where the
    // change window saves it along with a new pair.
    s.SaveAutoLogin();
    SetDlgItemText(IDC_CHANGE_STATUS, "ID/PW 변경 완료 !");
  }
  std::fill(pw.begin(), pw.end(), '\0');
  std::fill(new_pw.begin(), new_pw.end(), '\0');
}

// Needs the current pair, like OnChange. The typed password is overwritten before the branch, so
// that the refused path is covered as well.
void CLogInChangeDlg::OnReset() {
  CLocalInfoSet& s = *m_pEnforceSet;
  const std::string id = ReadField(this, IDC_CHANGE_ID);
  std::string pw = ReadField(this, IDC_CHANGE_PW);
  const char* mismatch = Mismatch(id.c_str(), pw.c_str());
  std::fill(pw.begin(), pw.end(), '\0');
  if (mismatch[0] != '\0') {
    SetDlgItemText(IDC_CHANGE_STATUS, mismatch);
    return;
  }
  StoreId(&s, "");
  s.SetLoginPw("");
  s.SaveLoginIdPw();
  // Auto login is switched off and saved together with the reset, so the next start does not find
  // it still on.
  s.AUTO_LOGIN = 0;
  s.SaveAutoLogin();
  SetDlgItemText(IDC_CHANGE_STATUS, "ID/PW 초기화 완료 !");
  // The program ends three seconds later; the window's messages go on meanwhile.
  SetTimer(kResetExitTimer, kResetExitDelayMs);
}

void CLogInChangeDlg::OnTimer(uintptr_t id) {
  if (id != kResetExitTimer) return;
  // The timer would fire again every three seconds; stopping it first makes the exit call happen
  // once per reset.
  KillTimer(kResetExitTimer);
  platform::DebugTrace("[LogIn] ID/PW reset: the program ends");
  if (m_fnExit) m_fnExit();
}

void CLogInChangeDlg::OnInsert() {
  CLocalInfoSet& s = *m_pEnforceSet;
  // Insert only fills an empty pair. A stored ID or password alone is enough to refuse it, and
  // replacing a pair goes through OnChange with the current one.
  if (!LocalPairEmpty(&s)) {
    SetDlgItemText(IDC_CHANGE_STATUS, "이미 ID/PW 등록이 되어 있습니다. !");
    return;
  }
  const std::string id = ReadField(this, IDC_CHANGE_ID);
  std::string pw = ReadField(this, IDC_CHANGE_PW);
  if (id.empty() || pw.empty()) {
    SetDlgItemText(IDC_CHANGE_STATUS, "ID/PW 입력하세요 !!!");
    return;
  }
  StoreId(&s, id);
  s.SetLoginPw(pw.c_str());
  std::fill(pw.begin(), pw.end(), '\0');
  s.SaveLoginIdPw();
  SetDlgItemText(IDC_CHANGE_STATUS, "ID/PW 등록 완료 !");
}

// The handler flips its own m_nAutoCheck and sets the box from it, so the two must start out
// equal, which OnInitDialog sees to. The settings object changes at once, without a save here.
void CLogInChangeDlg::OnAutoLogin() {
  m_nAutoCheck = m_nAutoCheck == 0 ? 1 : 0;
  CheckDlgButton(IDC_CHANGE_AUTO, m_nAutoCheck ? BST_CHECKED : BST_UNCHECKED);
  m_pEnforceSet->AUTO_LOGIN = m_nAutoCheck;
}

// Cancel and close only hide the window, since CStationLogins keeps it for the next
// ShowLoginChange. A reset timer already started goes on while it is hidden.
void CLogInChangeDlg::OnCancel() { ShowWindow(SW_HIDE); }
void CLogInChangeDlg::OnClose() { ShowWindow(SW_HIDE); }

// ---------------------------------------------------------------------------------------
// CSecurityDlg

CSecurityDlg::CSecurityDlg(CLocalInfoSet* settings, CLogInChangeDlg* change, CWnd* parent)
    : CDialog(kSecurityTemplate, parent), m_pEnforceSet(settings), m_pLogInChangeDlg(change) {
  MapClicked(IDC_SECURITY_AUTO, [this] { OnAutoLogin(); });
}

BOOL CSecurityDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_bRegister = 0;
  m_nAutoCheck = 0;
  if (m_pEnforceSet->AUTO_LOGIN == 1) {
    m_nAutoCheck = 1;
    CheckDlgButton(IDC_SECURITY_AUTO, BST_CHECKED);
  }
  // The mode is chosen once, when the dialog opens: with no stored pair, OnOK registers what is
  // typed; otherwise it compares.
  if (LocalPairEmpty(m_pEnforceSet)) {
    m_bRegister = 1;
    SetDlgItemText(IDC_SECURITY_STATUS, "ID/PW 등록하세요 !!!");
  } else {
    SetDlgItemText(IDC_SECURITY_STATUS, "ID/PW 입력하세요 !!!");
  }
  return TRUE;
}

// Registers the first pair or checks the typed one, depending on m_bRegister. The dialog ends with
// IDOK only when that worked; a wrong pair leaves it open with its status text unchanged.
void CSecurityDlg::OnOK() {
  CLocalInfoSet& s = *m_pEnforceSet;
  const std::string id = ReadField(this, IDC_SECURITY_ID);
  std::string pw = ReadField(this, IDC_SECURITY_PW);
  bool done = false;
  if (m_bRegister) {
    if (id.empty() || pw.empty()) {
      // An empty pair would let anyone in: the registration waits for both.
      SetDlgItemText(IDC_SECURITY_STATUS, "ID/PW 등록하세요 !!!");
    } else {
      StoreId(&s, id);
      s.SetLoginPw(pw.c_str());
      s.SaveLoginIdPw();
      s.SaveAutoLogin();
      done = true;
    }
  } else if (IdMatches(&s, id) && s.CheckLoginPw(pw.c_str())) {
    // The state of the auto login box is saved only with an accepted pair or a new registration.
    s.SaveAutoLogin();
    done = true;
  }
  std::fill(pw.begin(), pw.end(), '\0');
  if (done) EndDialog(IDOK);
}

void CSecurityDlg::OnAutoLogin() {
  m_nAutoCheck = m_nAutoCheck == 0 ? 1 : 0;
  CheckDlgButton(IDC_SECURITY_AUTO, m_nAutoCheck ? BST_CHECKED : BST_UNCHECKED);
  m_pEnforceSet->AUTO_LOGIN = m_nAutoCheck;
}

BOOL CSecurityDlg::PreTranslateMessage(MSG* msg) {
  // Escape is swallowed here, before the standard dialog handling can turn it into a cancel.
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) return TRUE;
  return CDialog::PreTranslateMessage(msg);
}

// Closing the window gives IDABORT, which RunLocalLogin reports as no login.
void CSecurityDlg::OnClose() { EndDialog(IDABORT); }

// ---------------------------------------------------------------------------------------
// CStationLogins

CStationLogins::CStationLogins(CLocalInfoSet* settings, CWnd* main_window)
    : m_pEnforceSet(settings), m_pMainWnd(main_window), m_pLogInDlg(std::make_unique<CCLogInDlg>(settings)) {}

CStationLogins::~CStationLogins() = default;

// The same dialog object is run each time; the result is IDOK only after CheckLogin has succeeded.
int CStationLogins::RunLogin() { return static_cast<int>(m_pLogInDlg->DoModal()); }

// The dialog lives only for this call. Its pointer to the change window is null if
// CreateLoginChange has not run yet.
bool CStationLogins::RunLocalLogin() {
  CSecurityDlg dlg(m_pEnforceSet, m_pLogInChangeDlg.get());
  const INT_PTR result = dlg.DoModal();
  if (result != IDOK) platform::DebugTrace("[LogIn] local login closed without a login");
  return result == IDOK;
}

void CStationLogins::CreateLoginChange() {
  // A second call keeps the existing window, and with it any reset timer it is running.
  if (m_pLogInChangeDlg) return;
  m_pLogInChangeDlg = std::make_unique<CLogInChangeDlg>(m_pEnforceSet, m_pMainWnd);
  m_pLogInChangeDlg->Create(m_pMainWnd);
  m_pLogInChangeDlg->ShowWindow(SW_HIDE);
}

void CStationLogins::ShowLoginChange() {
  // Does nothing until CreateLoginChange has built the window. The fields are emptied before it
  // appears, so earlier entries are not shown again.
  if (!m_pLogInChangeDlg) return;
  m_pLogInChangeDlg->ClearFields();
  m_pLogInChangeDlg->ShowWindow(SW_SHOW);
}

bool CLoginDlgConfirm::LoginSucceeded() {
  // m_port points to a pointer that is read at each call, so a login port set or removed later is
  // noticed. If either level is null, the answer is no.
  CLoginPort* port = m_port ? *m_port : nullptr;
  if (port == nullptr) {
    platform::DebugTrace("[LogIn] no login dialog: the change is refused");
    return false;
  }
  return port->RunLogin() == IDOK;
}
