/*
 * Drives the operator login, the local login and the dialog that changes the local ID and password
 * the way a user would: fill controls, call the handlers, then read the status line, the window's
 * visibility and the settings. Each dialog gets a pointer to the settings, so what a handler
 * stores can be checked there directly after the call. The restart test goes through the file
 * instead: one object saves, and a fresh NextStart loads what was written. Status texts are
 * compared word for word, so a changed wording in a dialog fails here.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/login_dlgs.h"
#include "platform/clock.h"
#include "platform/ini.h"
#include "platform/trace.h"
#include "windows_fixture.h"

namespace {

using windowstest::WindowStation;

// Every text of the dialog a person can read: its controls except the masked password
// fields.
std::string ReadableTexts(const CDialog& dlg, const std::vector<int>& masked) {
  std::string all = dlg.GetWindowText();
  for (const ui::DlgItem& item : dlg.GetTemplate().items) {
    // Static labels commonly share the id -1 and cannot be looked up one by one, so their texts
    // are left out.
    if (item.id < 0) continue;
    bool skip = false;
    for (int id : masked) skip = skip || id == item.id;
    // The separator keeps neighbouring texts from joining into a false match: "A12" and "34" in
    // two controls give "A12|34", not "A1234".
    if (!skip) all += "|" + dlg.GetDlgItemText(item.id);
  }
  return all;
}

bool TraceHas(const platform::TraceCapture& trace, const char* text) {
  for (const std::string& line : trace.Lines())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

TEST(OperatorLogin, FailsWithAnEmptyTableAndNeverShowsAPassword) {
  WindowStation ws("redlight");  // station code A1234: the operator password
  CLocalInfoSet& s = *ws.settings;
  std::memcpy(s.szLoginPassword, "A1234\0\0\0", 8);
  // Slot 0 is filled below, yet a count of 0 makes the table empty, so even the right password
  // must fail.
  s.ID_LIST = 0;
  std::memcpy(s.LOGIN_ID[0], "op1", 4);
  CCLogInDlg dlg(&s);
  ASSERT_TRUE(dlg.Create());
  dlg.ShowWindow(SW_SHOW);
  platform::TraceCapture trace;

  dlg.SetDlgItemText(IDC_LOGIN_ID, "op1");
  dlg.SetDlgItemText(IDC_LOGIN_PW, "A1234");
  dlg.SetDlgItemText(IDC_LOGIN_NOTE, "점검");
  dlg.OnOK();
  EXPECT_EQ(dlg.GetDlgItemText(IDC_LOGIN_STATUS), "로그인 실패 ");
  EXPECT_TRUE(dlg.IsWindowVisible());  // stays open for another try
  // The note reaches the settings although the login failed.
  EXPECT_STREQ(s.szLoginNote, "점검");

  // With the ID in the table: a wrong password fails, the right one (the station code)
  // passes; neither password is traced or shown.
  s.ID_LIST = 2;
  // Slot 0 still holds "op1" from above, so both counted entries carry the same ID; the duplicate
  // must not prevent the login.
  std::memcpy(s.LOGIN_ID[1], "op1", 4);
  dlg.SetDlgItemText(IDC_LOGIN_PW, "Wrong77");
  dlg.OnOK();
  EXPECT_EQ(dlg.GetDlgItemText(IDC_LOGIN_STATUS), "로그인 실패 ");
  EXPECT_TRUE(dlg.IsWindowVisible());
  dlg.SetDlgItemText(IDC_LOGIN_PW, "A1234");
  EXPECT_TRUE(dlg.CheckLogin());
  EXPECT_STREQ(s.szLoginId, "op1");
  dlg.OnOK();
  EXPECT_FALSE(dlg.IsWindowVisible());  // ended with IDOK

  // These two matches prove that the capture saw the attempts; with an empty trace the absence
  // checks below would pass without testing anything.
  EXPECT_TRUE(TraceHas(trace, "로그인 실패 "));
  EXPECT_TRUE(TraceHas(trace, "로그인 성공 "));
  EXPECT_FALSE(TraceHas(trace, "Wrong77"));
  EXPECT_FALSE(TraceHas(trace, "A1234"));
  // The password field is left out because reading it may return the typed text itself; the check
  // is about the other controls.
  const std::string shown = ReadableTexts(dlg, {IDC_LOGIN_PW});
  EXPECT_EQ(shown.find("Wrong77"), std::string::npos);
  EXPECT_EQ(shown.find("A1234"), std::string::npos);
}

TEST(OperatorLogin, PasswordComparisonTable) {
  struct Case {
    const char* expected;  // 8 bytes of the station code, maybe without terminator
    const char* typed;
    bool ok;
  } cases[] = {
      {"A1234", "A1234", true},   {"A1234", "A123", false},         {"A1234", "A12345", false},
      {"ABCDEFGH", "ABCDEFGH", true}, {"ABCDEFGH", "ABCDEFGHI", false}, {"", "", true},
  };
  // "ABCDEFGHI" differs from the code only after the eighth byte and must still fail, so typed
  // text may not be cut to the code's length. Two empty strings compare equal, so refusing an
  // empty password is not this function's job.
  for (const Case& c : cases) {
    char code[8] = {};
    std::memcpy(code, c.expected, std::min<size_t>(8, std::strlen(c.expected)));
    // An eight-character code fills code[8] without a terminator; the ninth byte here stays zero
    // and ends the string.
    char expected[9] = {};
    std::memcpy(expected, code, 8);
    EXPECT_EQ(SecretEquals(expected, c.typed, 16), c.ok) << c.expected << " / " << c.typed;
  }
}

TEST(LocalLogin, RegistrationRefusesAnEmptyPairThenRegisters) {
  WindowStation ws("redlight");
  CLocalInfoSet& s = *ws.settings;
  // The pair must be cleared before the dialog exists, since registration mode is already decided
  // once Create has returned.
  std::memset(s.ID, 0, sizeof(s.ID));
  s.SetLoginPw("");
  s.AUTO_LOGIN = 0;
  CSecurityDlg dlg(&s, nullptr);
  ASSERT_TRUE(dlg.Create());
  dlg.ShowWindow(SW_SHOW);
  EXPECT_EQ(dlg.m_bRegister, 1);
  EXPECT_EQ(dlg.GetDlgItemText(IDC_SECURITY_STATUS), "ID/PW 등록하세요 !!!");

  dlg.OnOK();  // both fields empty
  EXPECT_TRUE(dlg.IsWindowVisible());
  EXPECT_TRUE(s.LoginPwEmpty());
  dlg.SetDlgItemText(IDC_SECURITY_ID, "kim");
  // An ID alone is refused as a whole: it must not be stored without its password.
  dlg.OnOK();  // password still empty
  EXPECT_TRUE(dlg.IsWindowVisible());
  EXPECT_STREQ(s.ID, "");

  dlg.SetDlgItemText(IDC_SECURITY_PW, "pw1");
  dlg.OnAutoLogin();
  dlg.OnOK();
  EXPECT_FALSE(dlg.IsWindowVisible());
  EXPECT_STREQ(s.ID, "kim");
  EXPECT_EQ(s.AUTO_LOGIN, 1);
  EXPECT_TRUE(s.CheckLoginPw("pw1"));
}

TEST(LoginChange, InsertChangeAndResetOfTheLocalPair) {
  WindowStation ws("redlight");
  CLocalInfoSet& s = *ws.settings;
  std::snprintf(s.ID, sizeof(s.ID), "%s", "kim");
  s.SetLoginPw("pw1");
  platform::FakeClock clock(platform::MakeSystemTime(2025, 3, 4, 5, 6, 7));
  platform::SetCurrentClock(&clock);
  {
    // The block destroys the dialog while the fake clock is still installed.
    CLogInChangeDlg dlg(&s);
    int exits = 0;
    dlg.m_fnExit = [&] { ++exits; };
    ASSERT_TRUE(dlg.Create());
    dlg.ShowWindow(SW_SHOW);

    dlg.OnInsert();
    EXPECT_EQ(dlg.GetDlgItemText(IDC_CHANGE_STATUS), "이미 ID/PW 등록이 되어 있습니다. !");

    dlg.SetDlgItemText(IDC_CHANGE_ID, "kim");
    dlg.SetDlgItemText(IDC_CHANGE_PW, "bad");
    dlg.SetDlgItemText(IDC_CHANGE_NEW_ID, "lee");
    dlg.SetDlgItemText(IDC_CHANGE_NEW_PW, "pw2");
    // The wrong current password stops the change before the new ID is stored.
    dlg.OnChange();
    EXPECT_EQ(dlg.GetDlgItemText(IDC_CHANGE_STATUS), "현재 PW 가 틀립니다 ! !");
    EXPECT_STREQ(s.ID, "kim");

    dlg.SetDlgItemText(IDC_CHANGE_PW, "pw1");
    dlg.OnChange();
    EXPECT_EQ(dlg.GetDlgItemText(IDC_CHANGE_STATUS), "ID/PW 변경 완료 !");
    EXPECT_STREQ(s.ID, "lee");
    EXPECT_EQ(dlg.GetDlgItemText(IDC_CHANGE_PW), "");

    dlg.ClearFields();
    dlg.SetDlgItemText(IDC_CHANGE_ID, "lee");
    dlg.SetDlgItemText(IDC_CHANGE_PW, "pw2");
    dlg.OnReset();
    EXPECT_EQ(dlg.GetDlgItemText(IDC_CHANGE_STATUS), "ID/PW 초기화 완료 !");
    EXPECT_STREQ(s.ID, "");
    EXPECT_TRUE(s.LoginPwEmpty());
    // OnReset does not call the exit function itself: the count is still 0 when it returns and
    // reaches 1 after the clock has advanced and messages are pumped.
    EXPECT_EQ(exits, 0);
    clock.Advance(3000);
    EXPECT_TRUE(ui::PumpUntil([&] { return exits == 1; }));

    // Goes through the window's command handling, so the button's wiring is tested too.
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CHANGE_CANCEL, BN_CLICKED), 0);
    EXPECT_FALSE(dlg.IsWindowVisible());
  }
  platform::SetCurrentClock(nullptr);
}

// The local login of the next start, over the settings as they load from the files.
struct NextStart {
  NextStart() : settings(platform::Edition2()) { settings.Load(); }
  CLocalInfoSet settings;
  // The status line of the local login.
  std::string LoginStatus() {
    CSecurityDlg dlg(&settings, nullptr);
    EXPECT_TRUE(dlg.Create());
    registering = dlg.m_bRegister;
    return dlg.GetDlgItemText(IDC_SECURITY_STATUS);
  }
  // Stays -1 until LoginStatus has run, which copies the mode out before its dialog is destroyed;
  // call that first.
  int registering = -1;
};

TEST(LocalLogin, AResetPairRegistersAgainAtTheNextStartAMissingOneGetsTheDefault) {
  WindowStation ws("redlight");
  CLocalInfoSet& s = *ws.settings;
  const std::string config = s.m_pConfigProfile->m_szIniPath;
  std::snprintf(s.ID, sizeof(s.ID), "%s", "kim");
  s.SetLoginPw("pw1");
  s.SaveLoginIdPw();
  {
    CLogInChangeDlg dlg(&s);
    // A reset leads to a call of this function, so it is given one that does nothing.
    dlg.m_fnExit = [] {};
    ASSERT_TRUE(dlg.Create());
    dlg.SetDlgItemText(IDC_CHANGE_ID, "kim");
    dlg.SetDlgItemText(IDC_CHANGE_PW, "pw1");
    dlg.OnReset();
    ASSERT_EQ(dlg.GetDlgItemText(IDC_CHANGE_STATUS), "ID/PW 초기화 완료 !");
  }
  // The next start (and the one after it) finds no pair: registration mode, nothing
  // written back.
  for (int start = 0; start < 2; ++start) {
    NextStart next;
    EXPECT_STREQ(next.settings.ID, "") << start;
    EXPECT_TRUE(next.settings.LoginPwEmpty()) << start;
    // A reset pair must stay distinct from a password that was never set, which gets the default
    // further down.
    EXPECT_FALSE(next.settings.CheckLoginPw("9582")) << start;
    EXPECT_EQ(next.LoginStatus(), "ID/PW 등록하세요 !!!") << start;
    EXPECT_EQ(next.registering, 1) << start;
  }
  // Registering a pair ends the reset state.
  {
    // Saving and checking use separate objects, so the pair found afterwards can only come from
    // the file.
    NextStart next;
    std::snprintf(next.settings.ID, sizeof(next.settings.ID), "%s", "lee");
    next.settings.SetLoginPw("pw2");
    next.settings.SaveLoginIdPw();
  }
  {
    NextStart next;
    EXPECT_STREQ(next.settings.ID, "lee");
    EXPECT_TRUE(next.settings.CheckLoginPw("pw2"));
    EXPECT_EQ(next.LoginStatus(), "ID/PW 입력하세요 !!!");
  }

  // A file whose PW is empty or missing (never set) still gets the default password, and
  // an empty ID its default ID: no registration mode.
  for (const char* pw : std::vector<const char*>{"", nullptr}) {
    WritePrivateProfileStringA("LocalInfo", "ID", "", config.c_str());
    // A null value deletes the PW key, while "" keeps the key with an empty value. Both writes
    // must precede NextStart, whose constructor loads the file.
    WritePrivateProfileStringA("LocalInfo", "PW", pw, config.c_str());
    NextStart next;
    EXPECT_TRUE(next.settings.CheckLoginPw("9582")) << (pw ? "empty" : "missing");
    EXPECT_STRNE(next.settings.ID, "");
    EXPECT_EQ(next.LoginStatus(), "ID/PW 입력하세요 !!!");
    EXPECT_EQ(next.registering, 0);
  }
}

}  // namespace
