/*
 * Lets an operator compose a display content, send it or ask for the present one, and lists the
 * answers. The send button turns the three list selections into bytes with FndDisplayBytes and
 * hands them to the link. The link's answer notice carries only the opcode; the bytes themselves
 * are read from the shared status block, formatted by FndStatusLine and inserted with a time.
 * Without a link object the window still opens, but sending and requesting do nothing.
 */
#include "links/field/fnd_info_dlg.h"

#include <cstdio>
#include <cstring>

#include "links/field/fnd_control.h"

namespace {

using ui::Ctl;

const ui::DlgItem kItems[] = {
    {-1, Ctl::Group, "FND Information", 5, 3, 230, 60},
    {-1, Ctl::Static, "디스플레이 모드", 10, 16, 60, 8},
    {IDC_FND_MODE, Ctl::DropList, "", 75, 14, 90, 80},
    {-1, Ctl::Static, "FND Data #1", 10, 30, 60, 8},
    {IDC_FND_CHAR1, Ctl::DropList, "", 75, 28, 60, 150},
    {-1, Ctl::Static, "FND Data #2", 10, 44, 60, 8},
    {IDC_FND_CHAR2, Ctl::DropList, "", 75, 42, 60, 150},
    {IDC_FND_SEND, Ctl::Button, "표출데이타 전송", 145, 28, 85, 13},
    {IDC_FND_REQUEST, Ctl::Button, "표출데이타 요청", 145, 44, 85, 13},
    {IDC_FND_ICON, Ctl::Icon, "", 215, 12, 14, 14},
    {IDC_FND_LIST, Ctl::ListBox, "", 5, 68, 230, 90},
    {IDC_FND_CLOSE, Ctl::Button, "Close", 180, 162, 55, 13},
};

const ui::DlgTemplate kTemplate{156, "Dialog", 240, 180, "굴림", 9, 0, kItems};

int Entry(int index) { return index >= 0 && index < 40 ? index : 0; }

}  // namespace

std::array<BYTE, 3> FndDisplayBytes(int mode, int char1_entry, int char2_entry) {
  // The mode is range-checked before the cast, so -1 becomes 0 and not 255. Mode 2 with entries -1
  // and 50 gives 2 followed by the value of entry 0 twice.
  const BYTE m = static_cast<BYTE>(mode >= 0 && mode <= 3 ? mode : 0);
  if (m == 0 || m == 1) return {m, 0, 0};
  return {m, kFndChars[Entry(char1_entry)].value, kFndChars[Entry(char2_entry)].value};
}

std::string FndStatusLine(const BYTE data[3]) {
  char text[32];
  // The bytes 2, 'c', '1' print as 26331, since 'c' is 0x63 and '1' is 0x31; three zero bytes
  // print as 000.
  std::snprintf(text, sizeof(text), "%d%x%x", data[0], data[1], data[2]);
  return text;
}

CFndInfoDlg::CFndInfoDlg(CLocalInfoSet* settings, CFndControl* fnd, CWnd* parent)
    : CDialog(kTemplate, parent), m_pEnforceSet(settings), m_pFndControl(fnd) {
  MapClicked(IDC_FND_SEND, [this] { OnSend(); });
  MapClicked(IDC_FND_REQUEST, [this] {
    if (m_pFndControl) m_pFndControl->RequestFndDisplayData();
  });
  MapClicked(IDC_FND_CLOSE, [this] { ShowWindow(SW_HIDE); });
  MapMessage(WM_FND_424, [this](WPARAM w, LPARAM) -> LRESULT {
    if (w == 0xB2) OnDisplayContent();
    return 0;
  });
}

CFndInfoDlg::~CFndInfoDlg() = default;

BOOL CFndInfoDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowText(kFndInfoTitle);
  // The link addresses its answers by window title, so the title is set first.
  if (m_pFndControl) m_pFndControl->SetDisplayWindow(kFndInfoTitle);
  field::AddItems(this, IDC_FND_MODE, kFndModeTexts, 4);
  const char* chars[40];
  for (int i = 0; i < 40; ++i) chars[i] = kFndChars[i].text;
  field::AddItems(this, IDC_FND_CHAR1, chars, 40);
  field::AddItems(this, IDC_FND_CHAR2, chars, 40);
  for (int id : {IDC_FND_MODE, IDC_FND_CHAR1, IDC_FND_CHAR2}) field::SetSel(this, id, 0);
  OpenFndStatusInfo();
  // Set here as well, because the first timer tick comes only after kIconPeriodMs.
  field::ShowLinkIcon(this, IDC_FND_ICON, m_pFndControl && m_pFndControl->PortOpen());
  SetTimer(kIconTimer, kIconPeriodMs);
  return TRUE;
}

// Hiding keeps the window, its list and its title, so answers can still arrive.
void CFndInfoDlg::OnCancel() { ShowWindow(SW_HIDE); }

void CFndInfoDlg::OnTimer(uintptr_t id) {
  if (id == kIconTimer) field::ShowLinkIcon(this, IDC_FND_ICON, m_pFndControl && m_pFndControl->PortOpen());
}

void CFndInfoDlg::OnSend() {
  const auto bytes = FndDisplayBytes(field::GetSel(this, IDC_FND_MODE), field::GetSel(this, IDC_FND_CHAR1),
                                     field::GetSel(this, IDC_FND_CHAR2));
  if (m_pFndControl) m_pFndControl->ControlFndDisplayData(bytes[0], bytes[1], bytes[2]);
}

void CFndInfoDlg::OnDisplayContent() {
  // Zeros stand in when the shared block is not open, and the line then reads 000.
  BYTE data[3] = {};
  if (e_FndStatusMMF != nullptr) std::memcpy(data, e_FndStatusMMF->byData, sizeof(data));
  auto* list = dynamic_cast<CListBox*>(GetDlgItem(IDC_FND_LIST));
  field::InsertTimedLine(list, FndStatusLine(data).c_str(), &m_nLineCount);
  field::TrimDropBlock(list, &m_nLineCount);
}
