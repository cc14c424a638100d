/*
 * Shows the state of the second EMU link in a topmost window and turns button clicks into commands
 * on that link. No result comes back through those calls: text arrives as WM_COPYDATA, and each
 * accepted line goes into the list and is followed by a fresh read of the shared status block into
 * the fields. The close button, cancel and close all just hide the window, so its list and line
 * count live on.
 */
#include "links/field/emu_monitor_dlg.h"

#include <cstring>
#include <string>

#include "links/field/emu_control.h"
#include "links/field/emu_control2.h"
#include "platform/trace.h"
#include "settings/shared_word.h"

namespace {

using ui::Ctl;

const ui::DlgItem kItems[] = {
    {-1, Ctl::Static, "Emu 상태", 5, 6, 50, 8},
    {IDC_EMUMON_STATE, Ctl::Static, "", 58, 6, 60, 8, ui::kBorder},
    {-1, Ctl::Static, "Door 상태", 5, 18, 50, 8},
    {IDC_EMUMON_DOOR, Ctl::Static, "", 58, 18, 60, 8, ui::kBorder},
    {-1, Ctl::Static, "Fan 상태", 5, 30, 50, 8},
    {IDC_EMUMON_FAN, Ctl::Static, "", 58, 30, 60, 8, ui::kBorder},
    {-1, Ctl::Static, "Heater 상태", 125, 6, 50, 8},
    {IDC_EMUMON_HEATER, Ctl::Static, "", 178, 6, 60, 8, ui::kBorder},
    {-1, Ctl::Static, "내부온도", 125, 18, 50, 8},
    {IDC_EMUMON_TEMP, Ctl::Static, "", 178, 18, 60, 8, ui::kBorder},
    {-1, Ctl::Static, "Version", 125, 30, 50, 8},
    {IDC_EMUMON_VERSION, Ctl::Static, "", 178, 30, 60, 8, ui::kBorder},
    {IDC_EMUMON_INIT, Ctl::Button, "Mcu Init", 5, 44, 45, 13},
    {IDC_EMUMON_ALIVE, Ctl::Button, "Emu Alive", 53, 44, 45, 13},
    {IDC_EMUMON_RESET, Ctl::Button, "Emu Reset", 101, 44, 45, 13},
    {IDC_EMUMON_WDT, Ctl::Button, "WDT Disable", 149, 44, 45, 13},
    {IDC_EMUMON_STATUS, Ctl::Button, "Emu Status", 197, 44, 45, 13},
    {IDC_EMUMON_LIST, Ctl::ListBox, "", 5, 62, 237, 100},
    {IDC_EMUMON_CLOSE, Ctl::Button, "Close", 187, 166, 55, 13},
};

const ui::DlgTemplate kTemplate{177, kPowerEquipTitle, 247, 184, "굴림", 9, 0, kItems};

}  // namespace

CEmuMonitorDlg::CEmuMonitorDlg(CEmuControl2* emu, void* other1, void* other2, CWnd* parent)
    : CDialog(kTemplate, parent), m_pEmuControl2(emu), m_pOther1(other1), m_pOther2(other2) {
  // The handlers capture this and test the link pointer at each click, so the dialog also works
  // without a link; its buttons then do nothing.
  MapClicked(IDC_EMUMON_INIT, [this] {
    if (m_pEmuControl2) m_pEmuControl2->RequestEmu2Init();
  });
  MapClicked(IDC_EMUMON_ALIVE, [this] {
    if (m_pEmuControl2) m_pEmuControl2->RequestEmu2Status();
  });
  MapClicked(IDC_EMUMON_RESET, [this] {
    if (m_pEmuControl2) m_pEmuControl2->ControlEmu2SoftwareReset();
  });
  MapClicked(IDC_EMUMON_WDT, [this] {
    if (m_pEmuControl2) m_pEmuControl2->ControlEmu2WdtDisable();
  });
  MapClicked(IDC_EMUMON_STATUS, [this] {
    if (m_pEmuControl2) m_pEmuControl2->RequestEmu2Environment();
  });
  MapClicked(IDC_EMUMON_CLOSE, [this] { ShowWindow(SW_HIDE); });
}

CEmuMonitorDlg::~CEmuMonitorDlg() = default;

BOOL CEmuMonitorDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowText(kPowerEquipTitle);
  SetWindowPos(&CWnd::wndTopMost, 1, 50, 408, 340, SWP_SHOWWINDOW);
  // The count must match the empty list, and the block must be open, before the init command goes
  // out, because the command's own text line can come back to OnCopyData.
  m_nLineCount = 0;
  OpenDarnoEmuStatusInfo();
  if (m_pEmuControl2) m_pEmuControl2->RequestEmu2Init();
  return TRUE;
}

void CEmuMonitorDlg::OnCancel() { ShowWindow(SW_HIDE); }
void CEmuMonitorDlg::OnClose() { ShowWindow(SW_HIDE); }

// Returns FALSE for a record with another id or without data, which leaves the list and the fields
// as they were.
BOOL CEmuMonitorDlg::OnCopyData(COPYDATASTRUCT* data) {
  if (data == nullptr || data->dwData != kEmuTextCopyId || data->lpData == nullptr) return FALSE;
  const char* bytes = static_cast<const char*>(data->lpData);
  // The length is bounded by cbData, so a text sent without its terminating zero is not read past
  // its end.
  const std::string text(bytes, strnlen(bytes, data->cbData));
  auto* list = dynamic_cast<CListBox*>(GetDlgItem(IDC_EMUMON_LIST));
  // A failed cast gives a null list; both helpers return at once on that, and the status fields
  // are still refreshed.
  field::InsertTimedLine(list, text.c_str(), &m_nLineCount);
  field::TrimDropBlock(list, &m_nLineCount);
  DarnoEMUInfoDisp();
  return TRUE;
}

void CEmuMonitorDlg::DarnoEMUInfoDisp() {
  try {
    if (e_DarnoEmuStatusMMF == nullptr) return;
    // The links store the block's bytes from their receiving threads: each is loaded whole.
    const BYTE* block = reinterpret_cast<const BYTE*>(e_DarnoEmuStatusMMF);
    // The texts are made from this local copy, so one refresh uses a single value of each byte
    // even while a link goes on writing.
    BYTE data[kDarnoEmuStatusSize];
    for (size_t i = 0; i < sizeof(data); ++i) data[i] = settings::LoadShared(block[i]);
    for (const auto& [id, text] : field::DarnoStatusTexts(data)) SetDlgItemText(id, text.c_str());
  } catch (...) {
    OutputDebugString("Try catch DarnoEMUInfoDisp()");
  }
}
