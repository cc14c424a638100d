/*
 * Lets an operator view and change the settings of up to four network cameras, and shows what the
 * cameras report. ShowCamera picks the camera that the buttons act on and loads its edits. From
 * there a change takes two steps: OnCameraSet moves the edits into the settings in memory, and
 * OnSave writes those settings out without reading the edits. Reports arrive separately: OnStatus
 * copies numbers from a status block, OnCopyData adds log lines, and a timer refreshes the
 * connection icons. Closing hides the window, so it keeps its state.
 */
#include "camera/dialogs/net_cam_control_dlg.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/trace.h"
#include "sdk/camera_sdk.h"
#include "settings/ccu_config_set.h"
#include "settings/local_info_set.h"
#include "settings/local_memory_set.h"
#include "ui/controls.h"
#include "ui/dialog_helpers.h"
#include "ui/gdi.h"
#include "ui/message_box.h"

namespace {

using ui::Ctl;

constexpr uintptr_t kStatusTimer = 1001;
constexpr UINT kStatusPeriodMs = 3000;
// Keeps a log line within the 300 bytes of the buffer in AddLogLine: the time and separator take
// 11 characters, so a full text makes 266 plus the final zero.
constexpr size_t kMaxLogText = 255;

const char* const kCameraNames[] = {"Camera #1", "Camera #2", "Camera #3", "Camera #4"};

// EROW makes a label with an edit the operator can change, SROW a label with a bordered static
// text that OnStatus fills. Both expand to two items.
#define EROW(label, id, y) {-1, Ctl::Static, label, 10, y + 2, 70, 8}, {id, Ctl::Edit, "", 82, y, 50, 12, ui::kCenter}
#define SROW(label, id, y) {-1, Ctl::Static, label, 150, y, 70, 8}, {id, Ctl::Static, "", 222, y, 40, 8, ui::kBorder}

// The four icons use consecutive ids starting at IDC_NC_ICON_1, which OnTimer depends on when it
// adds the camera number to that id.
const ui::DlgItem kItems[] = {
    {IDC_NC_CAMERA, Ctl::DropList, "", 8, 6, 60, 80},
    {IDC_NC_CAMERA_NAME, Ctl::Static, "", 74, 8, 60, 8},
    {-1, Ctl::Static, "1", 150, 8, 8, 8},
    {IDC_NC_ICON_1, Ctl::Icon, "", 160, 4, 12, 12},
    {-1, Ctl::Static, "2", 178, 8, 8, 8},
    {IDC_NC_ICON_1 + 1, Ctl::Icon, "", 188, 4, 12, 12},
    {-1, Ctl::Static, "3", 206, 8, 8, 8},
    {IDC_NC_ICON_1 + 2, Ctl::Icon, "", 216, 4, 12, 12},
    {-1, Ctl::Static, "4", 234, 8, 8, 8},
    {IDC_NC_ICON_1 + 3, Ctl::Icon, "", 244, 4, 12, 12},

    {-1, Ctl::Group, "카메라 설정값", 4, 22, 136, 150},
    EROW("Packet Size", IDC_NC_PACKET, 34),
    EROW("Shutter", IDC_NC_SHUTTER, 50),
    EROW("Gain", IDC_NC_GAIN, 66),
    EROW("Strobe Delay", IDC_NC_STROBE, 82),
    EROW("영상 매칭 시간", IDC_NC_MATCHING, 98),
    {IDC_NC_CAMERA_SET, Ctl::Button, "카메라 설정", 10, 114, 60, 14},
    {IDC_NC_SAVE, Ctl::Button, "Save", 74, 114, 58, 14},
    {-1, Ctl::Static, "IP 192.168.0.", 10, 136, 70, 8},
    {IDC_NC_ADDRESS, Ctl::Edit, "", 82, 134, 30, 12, ui::kCenter},
    {IDC_NC_ADDRESS_SET, Ctl::Button, "설정", 114, 133, 22, 14},
    {IDC_NC_CURRENT_IMAGE, Ctl::Button, "현재영상 요청", 10, 152, 70, 14},

    {-1, Ctl::Group, "카메라 범위 / 현재값", 144, 22, 126, 188},
    SROW("Max Packet", IDC_NC_RANGE_MAX_PACKET, 34),
    SROW("Min Shutter", IDC_NC_RANGE_MIN_SHUTTER, 46),
    SROW("Max Shutter", IDC_NC_RANGE_MAX_SHUTTER, 58),
    SROW("Min Gain", IDC_NC_RANGE_MIN_GAIN, 70),
    SROW("Max Gain", IDC_NC_RANGE_MAX_GAIN, 82),
    SROW("Min Strobe", IDC_NC_RANGE_MIN_STROBE, 94),
    SROW("Max Strobe", IDC_NC_RANGE_MAX_STROBE, 106),
    SROW("카메라 상태", IDC_NC_STATE, 122),
    SROW("Packet Size", IDC_NC_NOW_PACKET, 138),
    SROW("Shutter", IDC_NC_NOW_SHUTTER, 150),
    SROW("Gain", IDC_NC_NOW_GAIN, 162),
    SROW("Strobe Delay", IDC_NC_NOW_STROBE, 174),
    SROW("영상 매칭 시간", IDC_NC_NOW_MATCHING, 186),

    {-1, Ctl::Group, "해상도", 4, 174, 136, 36},
    {IDC_NC_WIDTH, Ctl::Edit, "", 10, 188, 34, 12, ui::kCenter},
    {IDC_NC_HEIGHT, Ctl::Edit, "", 48, 188, 34, 12, ui::kCenter},
    {IDC_NC_RESOLUTION_SET, Ctl::Button, "해상도 설정", 86, 187, 50, 14},

    {IDC_NC_LOG, Ctl::ListBox, "", 4, 214, 266, 70},
    {IDC_NC_CLOSE, Ctl::Button, "Close", 214, 288, 56, 16},
};

#undef EROW
#undef SROW

const ui::DlgTemplate kTemplate{154, "Camera Control", 274, 308, "굴림", 9, 0, kItems};

// Both icons are created once, on the first call, and then shared by all four indicators for the
// life of the program. No caller may destroy the handle it gets.
HICON LinkIcon(bool up) {
  static HICON green = ui::CreateSolidIcon(RGB(0, 200, 0), 16);
  static HICON red = ui::CreateSolidIcon(RGB(220, 0, 0), 16);
  return up ? green : red;
}

// Checks the full LPARAM before narrowing it, so a large value from a message cannot turn into a
// valid index by truncation.
int CameraIndex(LPARAM camera) { return camera >= 0 && camera < 4 ? static_cast<int>(camera) : -1; }

}  // namespace

// Connects the controls and the status message to their handlers, then seeds the local packet
// sizes and matching times of the first two cameras from the settings.
CNetCamControlDlg::CNetCamControlDlg(CLocalInfoSet* settings, CWnd* parent)
    : CDialog(kTemplate, parent), m_pEnforceSet(settings) {
  MapSelChange(IDC_NC_CAMERA, [this] {
    const int sel = ui::GetSel(this, IDC_NC_CAMERA);
    if (sel >= 0) ShowCamera(sel);
  });
  MapClicked(IDC_NC_CAMERA_SET, [this] { OnCameraSet(); });
  MapClicked(IDC_NC_ADDRESS_SET, [this] { OnAddressSet(); });
  MapClicked(IDC_NC_SAVE, [this] { OnSave(); });
  // Just writes a request into the slot of the selected camera; nothing here waits for the image
  // or shows it.
  MapClicked(IDC_NC_CURRENT_IMAGE, [this] { m_pEnforceSet->m_nReqImageKind[m_nCamera] = 0; });
  MapClicked(IDC_NC_RESOLUTION_SET, [] {});  // the cameras take no resolution from here
  // The window is hidden, not destroyed, so status messages and log lines are still taken while it
  // is out of sight.
  MapClicked(IDC_NC_CLOSE, [this] { ShowWindow(SW_HIDE); });
  MapMessage(WM_NETCAM_STATUS, [this](WPARAM w, LPARAM l) { return OnStatus(w, l); });
  const CLocalMemorySet* mem = settings ? settings->m_pLocalMemorySet : nullptr;
  if (mem) {
    m_nPacket[0] = mem->CAM_PACKET_SIZE;
    m_nPacket[1] = mem->CAM_PACKET_SIZE2;
    m_nMatching[0] = mem->IMAGE_MATCHING_TIME;
    m_nMatching[1] = mem->IMAGE_MATCHING_TIME2;
  }
}

// The settings have packet sizes for cameras 0 and 1 only, and these win over the local copy.
// Cameras 2 and 3, or a dialog without memory settings, use m_nPacket, and an index outside 0 to 3
// gives 0.
int CNetCamControlDlg::PacketSize(int camera) const {
  const CLocalMemorySet* mem = m_pEnforceSet->m_pLocalMemorySet;
  if (mem && camera == 0) return mem->CAM_PACKET_SIZE;
  if (mem && camera == 1) return mem->CAM_PACKET_SIZE2;
  return camera >= 0 && camera < 4 ? m_nPacket[camera] : 0;
}

int CNetCamControlDlg::MatchingTime(int camera) const {
  const CLocalMemorySet* mem = m_pEnforceSet->m_pLocalMemorySet;
  if (mem && camera == 0) return mem->IMAGE_MATCHING_TIME;
  if (mem && camera == 1) return mem->IMAGE_MATCHING_TIME2;
  return camera >= 0 && camera < 4 ? m_nMatching[camera] : 0;
}

// Opens the status block first, because OnStatus and OnAddressSet use it through m_pStatus; both
// accept a null pointer if it could not be opened.
BOOL CNetCamControlDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowText("NetCamControl");
  m_pStatus = m_Blocks.OpenLocalStatusInfo();
  m_Blocks.OpenCameraDtuInfo();
  // The list offers at least one camera and no more than the four names in the table: a count of 0
  // gives 1, a count of 9 gives 4.
  int cameras = m_pEnforceSet->ENF_CAMERA_CNT;
  if (cameras < 1) cameras = 1;
  if (cameras > 4) cameras = 4;
  ui::AddTable(this, IDC_NC_CAMERA, ui::TextTable{kCameraNames, 4}, cameras);
  ui::SetSel(this, IDC_NC_CAMERA, 0);
  ShowCamera(0);
  // Called once by hand so that the icons are right at once instead of after the first 3 seconds.
  OnTimer(kStatusTimer);
  SetTimer(kStatusTimer, kStatusPeriodMs);
  return TRUE;
}

// Refusing an index outside 0 to 3 keeps m_nCamera usable as an array index in the other handlers,
// which do not check it again. It is set before the settings are tested, so the selection changes
// even when there is nothing to show.
void CNetCamControlDlg::ShowCamera(int camera) {
  if (camera < 0 || camera > 3) return;
  m_nCamera = camera;
  const CLocalMemorySet* mem = m_pEnforceSet->m_pLocalMemorySet;
  SetDlgItemText(IDC_NC_CAMERA_NAME, kCameraNames[camera]);
  if (mem == nullptr) return;
  SetDlgItemInt(IDC_NC_PACKET, PacketSize(camera));
  // The shutter and gain boxes show the day pair for 0 and the night pair for 1. For another value
  // neither pair applies, so they stay blank, and OnCameraSet then skips them too.
  const int night = m_pEnforceSet->nNightMode[camera];
  if (night == 0 || night == 1) {
    SetDlgItemInt(IDC_NC_SHUTTER, night == 0 ? mem->DAY_SHUTTER[camera] : mem->NIGHT_SHUTTER[camera]);
    SetDlgItemInt(IDC_NC_GAIN, night == 0 ? mem->DAY_GAIN[camera] : mem->NIGHT_GAIN[camera]);
  } else {
    SetDlgItemText(IDC_NC_SHUTTER, "");
    SetDlgItemText(IDC_NC_GAIN, "");
  }
  SetDlgItemInt(IDC_NC_STROBE, mem->LIGHT_DELAY_TIME[camera]);
  SetDlgItemInt(IDC_NC_MATCHING, MatchingTime(camera));
  // The last number of the address, whether the key is padded or plain.
  const CCcuConfigSet* ccu = m_pEnforceSet->m_pCcuConfigSet;
  // The stored address may fill its field without a closing zero, so the length is bounded by 32
  // instead of reading on to a terminator.
  std::string key = ccu ? std::string(ccu->CAMERA_IP[camera], strnlen(ccu->CAMERA_IP[camera], 32)) : "";
  camsdk::IPAddress address;
  if (address.Parse(key)) {
    SetDlgItemInt(IDC_NC_ADDRESS, address.octets[3]);
  } else {
    // For a key that does not parse, the last three characters stand in for the last number. The
    // size test comes first because subtracting 3 from a shorter length would wrap around.
    SetDlgItemText(IDC_NC_ADDRESS, key.size() > 3 ? key.substr(key.size() - 3).c_str() : key.c_str());
  }
  SetDlgItemText(IDC_NC_WIDTH, "0");
  SetDlgItemText(IDC_NC_HEIGHT, "0");
}

// Changes the settings in memory for the selected camera; writing them out is left to OnSave. All
// numbers are read before the first is stored, so one bad entry leaves the whole set unchanged.
void CNetCamControlDlg::OnCameraSet() {
  CLocalMemorySet* mem = m_pEnforceSet->m_pLocalMemorySet;
  if (mem == nullptr) return;
  const int c = m_nCamera;
  const int night = m_pEnforceSet->nNightMode[c];
  int packet = 0, shutter = 0, gain = 0, strobe = 0, matching = 0;
  // With blank shutter and gain boxes a range check would fail each time and block the other
  // fields, so those two are read just when a day or night pair is in use.
  const bool shown = night == 0 || night == 1;
  if (!ui::ReadNumberInRange(this, IDC_NC_PACKET, 0, 65535, &packet) ||
      (shown && !ui::ReadNumberInRange(this, IDC_NC_SHUTTER, 0, 100000, &shutter)) ||
      (shown && !ui::ReadNumberInRange(this, IDC_NC_GAIN, 0, 100000, &gain)) ||
      !ui::ReadNumberInRange(this, IDC_NC_STROBE, 0, 100000, &strobe) ||
      !ui::ReadNumberInRange(this, IDC_NC_MATCHING, 0, 100000, &matching)) {
    ui::ShowMessageBox(GetSafeHwnd(), "Camera Setting ?", "", MB_OK | MB_ICONSTOP);
    return;
  }
  // The settings fields exist for two cameras, while the local copy is updated for whichever one
  // is selected. For cameras 2 and 3 the local copy is the sole place PacketSize can find the new
  // value.
  if (c == 0) mem->CAM_PACKET_SIZE = packet;
  if (c == 1) mem->CAM_PACKET_SIZE2 = packet;
  m_nPacket[c] = packet;
  if (night == 0) {
    mem->DAY_SHUTTER[c] = shutter;
    mem->DAY_GAIN[c] = gain;
  } else if (night == 1) {
    mem->NIGHT_SHUTTER[c] = shutter;
    mem->NIGHT_GAIN[c] = gain;
  }
  mem->LIGHT_DELAY_TIME[c] = strobe;
  if (c == 0) mem->IMAGE_MATCHING_TIME = matching;
  if (c == 1) mem->IMAGE_MATCHING_TIME2 = matching;
  m_nMatching[c] = matching;
}

// Takes the last number of the address, 120 to 149, and saves it at once, unlike OnCameraSet. A
// number such as 150 is refused and the old address stays.
void CNetCamControlDlg::OnAddressSet() {
  CCcuConfigSet* ccu = m_pEnforceSet->m_pCcuConfigSet;
  int last = 0;
  if (ccu == nullptr) return;
  if (!ui::ReadNumberInRange(this, IDC_NC_ADDRESS, 120, 149, &last)) {
    ui::ShowMessageBox(GetSafeHwnd(), "Network Camera IP 120 ~ 149", "", MB_OK | MB_ICONSTOP);
    return;
  }
  // The plain dotted form, which the camera driver reads back.
  std::snprintf(ccu->CAMERA_IP[m_nCamera], sizeof(ccu->CAMERA_IP[m_nCamera]), "192.168.0.%d", last);
  // The bare last number also goes into the status block, so both places agree on the address.
  if (m_pStatus) m_pStatus->nCamAddress[m_nCamera] = static_cast<DWORD>(last);
  ccu->SaveCameraIp(m_nCamera);
}

// Saves what the settings hold, not what the edits show, so typed values have to be applied with
// OnCameraSet first.
void CNetCamControlDlg::OnSave() {
  CLocalMemorySet* mem = m_pEnforceSet->m_pLocalMemorySet;
  const int c = m_nCamera;
  if (mem != nullptr) {
    // Packet size and matching time have saved settings for cameras 0 and 1 only; for the other
    // two they last as long as this dialog object.
    if (c < 2) mem->SaveCamPacketSize(c);
    const int night = m_pEnforceSet->nNightMode[c];
    if (night == 0 || night == 1) mem->SaveCameraDayNightSet(c, night);
    mem->SaveCameraLight(c);
    if (c < 2) mem->SaveImageMatchingTime(c);
  }
  if (m_pEnforceSet->m_pCcuConfigSet) m_pEnforceSet->m_pCcuConfigSet->SaveCameraIp(c);
}

// The message carries just a kind and a camera number, and the numbers are read from the status
// block. The sender must therefore fill the block before it sends. Kind 97 shows the limits, 98
// the current values and 99 the state; other kinds and invalid cameras are ignored.
LRESULT CNetCamControlDlg::OnStatus(WPARAM kind, LPARAM camera) {
  const int c = CameraIndex(camera);
  if (c < 0 || m_pStatus == nullptr) return 0;
  const LocalStatusInfo& s = *m_pStatus;
  if (kind == 97) {
    // Values and control ids are paired by position, so a new entry needs the same place in both
    // arrays and a larger loop count. The arrays for kind 98 work the same way.
    const DWORD values[7] = {s.nCamMaxPacket[c], s.nCamMinShutter[c], s.nCamMaxShutter[c], s.nCamMinGain[c],
                             s.nCamMaxGain[c],   s.nCamMinStrobe[c],  s.nCamMaxStrobe[c]};
    const int ids[7] = {IDC_NC_RANGE_MAX_PACKET, IDC_NC_RANGE_MIN_SHUTTER, IDC_NC_RANGE_MAX_SHUTTER, IDC_NC_RANGE_MIN_GAIN,
                        IDC_NC_RANGE_MAX_GAIN,   IDC_NC_RANGE_MIN_STROBE,  IDC_NC_RANGE_MAX_STROBE};
    for (int k = 0; k < 7; ++k) SetDlgItemInt(ids[k], static_cast<int>(values[k]));
  } else if (kind == 98) {
    const DWORD values[5] = {s.nCamPacket[c], s.nCamShutter[c], s.nCamGain[c], s.nCamStrobeDelay[c],
                             s.nCamMatchingTime[c]};
    const int ids[5] = {IDC_NC_NOW_PACKET, IDC_NC_NOW_SHUTTER, IDC_NC_NOW_GAIN, IDC_NC_NOW_STROBE, IDC_NC_NOW_MATCHING};
    for (int k = 0; k < 5; ++k) SetDlgItemInt(ids[k], static_cast<int>(values[k]));
  } else if (kind == 99) {
    const DWORD state = s.nCamState[c];
    if (state == 0) {
      SetDlgItemText(IDC_NC_STATE, "0:정상");
    } else if (state == 1) {
      SetDlgItemText(IDC_NC_STATE, "1:에러");
    } else {
      SetDlgItemInt(IDC_NC_STATE, static_cast<int>(state));
    }
  }
  return 0;
}

void CNetCamControlDlg::OnTimer(uintptr_t id) {
  if (id != kStatusTimer) return CDialog::OnTimer(id);
  // The icons are refreshed in pairs: a count of 1 or 2 updates two, a count of 3 or 4 updates all
  // four.
  const int icons = m_pEnforceSet->ENF_CAMERA_CNT >= 3 ? 4 : 2;
  for (int n = 0; n < icons; ++n) {
    if (auto* icon = dynamic_cast<CStatic*>(GetDlgItem(IDC_NC_ICON_1 + n))) {
      icon->SetIcon(LinkIcon(m_pEnforceSet->bCameraConnected[n] == 1));
    }
  }
}

// Takes copies marked with kNetCamLogCopyId and passes others, including a null pointer, to the
// base class. The text is copied into a string of its own before use, so nothing refers to the
// sender's data after the return.
BOOL CNetCamControlDlg::OnCopyData(COPYDATASTRUCT* data) {
  if (data == nullptr || data->dwData != kNetCamLogCopyId) return CDialog::OnCopyData(data);
  // The text is what the sender copied, up to its first zero byte, never past cbData.
  const char* bytes = static_cast<const char*>(data->lpData);
  const size_t size = bytes != nullptr ? data->cbData : 0;
  std::string text(bytes != nullptr ? bytes : "", strnlen(bytes != nullptr ? bytes : "", size));
  if (text.size() > kMaxLogText) text.resize(kMaxLogText);
  AddLogLine(text);
  return TRUE;
}

// Puts the newest line at the top, with the local time of arrival in front of it.
void CNetCamControlDlg::AddLogLine(const std::string& text) {
  auto* list = dynamic_cast<CListBox*>(GetDlgItem(IDC_NC_LOG));
  if (list == nullptr) return;
  SYSTEMTIME t;
  GetLocalTime(&t);
  char line[300];
  std::snprintf(line, sizeof(line), "%02d:%02d:%02d : %s", t.wHour, t.wMinute, t.wSecond, text.c_str());
  list->InsertString(0, line);
  if (++m_nLogCount > kLogTrimAbove) {
    // The oldest lines are at the bottom, so deleting row 500 again and again keeps the newest
    // 500. A list of 1200 loses 700 rows. One pass removes at most 1000, so 1800 would go down to
    // 800. The counter then restarts from the real length, which spaces out the trims.
    for (int i = 0; i < 1000 && list->GetCount() > 500; ++i) list->DeleteString(500);
    m_nLogCount = list->GetCount();
  }
}

// Does the same as the Close button and leaves out the base handler, so the window and its log
// survive until it is shown again.
void CNetCamControlDlg::OnClose() { ShowWindow(SW_HIDE); }
