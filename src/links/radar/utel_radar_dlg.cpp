// The windows of the first-protocol UDP radars (radar 1 and radar 2).
#include <cstdio>
#include <vector>

#include "links/dtu/dtu_control.h"
#include "links/radar/utel_radar_dlg.h"
#include "platform/trace.h"
#include "services/utilities.h"
#include "settings/local_info_set.h"
#include "ui/gui.h"

using radar::Fmt;

namespace {

using ui::Ctl;

// Radar 1's window takes this table as it stands, and ItemsOfRadar2 derives radar 2's from it, so
// a control added here appears in both. Rows with id -1 are captions and frames that no code looks
// up. The edits without ui::kNumber are those whose values can carry a decimal point or a minus
// sign, such as the pitch or the lane offsets.
const ui::DlgItem kItems[] = {
    // Objects and texts.
    {IDC_UT_LANE1_ROWS, Ctl::ListCtrl, "", 7, 7, 300, 100},
    {IDC_UT_LANE2_ROWS, Ctl::ListCtrl, "", 7, 111, 300, 100},
    {IDC_UT_TRACK_TEXT1, Ctl::ListBox, "", 7, 215, 300, 80},
    {IDC_UT_MESSAGES, Ctl::ListBox, "", 315, 215, 210, 80},
    // Single commands.
    {IDC_UT_CONNECT, Ctl::Button, "Connect", 315, 7, 48, 14},
    {IDC_UT_START, Ctl::Button, "Start", 366, 7, 48, 14},
    {IDC_UT_STOP, Ctl::Button, "Stop", 417, 7, 48, 14},
    {IDC_UT_STATUS, Ctl::Button, "Status", 468, 7, 48, 14},
    {IDC_UT_INFO_SAVE, Ctl::Check, "Radar Info Save", 315, 25, 80, 10},
    {-1, Ctl::Static, "Ver.", 400, 26, 16, 8},
    {IDC_UT_VERSION, Ctl::Static, "", 418, 26, 60, 8},
    // Detection distance and trigger mode.
    {-1, Ctl::Group, "검지 거리", 315, 38, 100, 30},
    {-1, Ctl::Static, "거리", 321, 52, 20, 8},
    {IDC_UT_DETECT, Ctl::Edit, "", 343, 50, 26, 12, ui::kNumber},
    {IDC_UT_DETECT_SET, Ctl::Button, "검지거리", 372, 49, 40, 14},
    {-1, Ctl::Static, "Detection Line1", 420, 40, 56, 8},
    {IDC_UT_LINE1, Ctl::Edit, "", 478, 38, 26, 12, ui::kNumber},
    {-1, Ctl::Static, "Detection Line2", 420, 54, 56, 8},
    {IDC_UT_LINE2, Ctl::Edit, "", 478, 52, 26, 12, ui::kNumber},
    {-1, Ctl::Static, "Detection Velocity", 420, 68, 56, 8},
    {IDC_UT_VELOCITY, Ctl::Edit, "", 478, 66, 26, 12, ui::kNumber},
    {-1, Ctl::Static, "Report number", 420, 82, 56, 8},
    {IDC_UT_REPORT, Ctl::Edit, "", 478, 80, 26, 12, ui::kNumber},
    {IDC_UT_TRIGGER_MODE, Ctl::Button, "트리거모드", 478, 94, 44, 14},
    // Radar setup (page 0).
    {-1, Ctl::Static, "CFAR", 315, 74, 20, 8},
    {IDC_UT_CFAR_LOW, Ctl::Edit, "", 337, 72, 26, 12},
    {IDC_UT_CFAR_HIGH, Ctl::Edit, "", 366, 72, 26, 12},
    {-1, Ctl::Static, "Direction", 315, 90, 34, 8},
    {IDC_UT_DIR, Ctl::Edit, "", 366, 88, 26, 12, ui::kNumber},
    {-1, Ctl::Static, "Height", 315, 104, 34, 8},
    {IDC_UT_HEIGHT, Ctl::Edit, "", 366, 102, 26, 12},
    {-1, Ctl::Static, "Angle(Pitch)", 315, 118, 48, 8},
    {IDC_UT_PITCH1, Ctl::Edit, "", 366, 116, 26, 12},
    {-1, Ctl::Static, "Angle(Azimuth)", 315, 132, 50, 8},
    {IDC_UT_AZIMUTH1, Ctl::Edit, "", 366, 130, 26, 12},
    {-1, Ctl::Static, "Lane width", 396, 118, 40, 8},
    {IDC_UT_LANE_WIDTH, Ctl::Edit, "", 440, 116, 26, 12},
    {-1, Ctl::Static, "Number of Lane", 396, 132, 44, 8},
    {IDC_UT_LANE_NUMBER, Ctl::Edit, "", 440, 130, 26, 12, ui::kNumber},
    {-1, Ctl::Static, "Side distance", 396, 146, 44, 8},
    {IDC_UT_SIDE_DISTANCE, Ctl::Edit, "", 440, 144, 26, 12},
    {-1, Ctl::Static, "TX Level", 396, 160, 40, 8},
    {IDC_UT_TX_LEVEL, Ctl::Edit, "", 440, 158, 26, 12, ui::kNumber},
    {-1, Ctl::Static, "Set Degree", 315, 146, 44, 8},
    {IDC_UT_SET_DEGREE, Ctl::Edit, "", 366, 144, 26, 12, ui::kNumber},
    {-1, Ctl::Static, "1 Lane offset", 315, 160, 48, 8},
    {IDC_UT_LANE1_OFFSET, Ctl::Edit, "", 366, 158, 26, 12},
    {-1, Ctl::Static, "2 Lane offset", 315, 174, 48, 8},
    {IDC_UT_LANE2_OFFSET, Ctl::Edit, "", 366, 172, 26, 12},
    {IDC_UT_CONFIG_SEND, Ctl::Button, "Config Send", 470, 140, 50, 14},
    {IDC_UT_CONFIG_RECV, Ctl::Button, "Config Recv", 470, 156, 50, 14},
    // Radar address (radar 1).
    {IDC_UT_IP1, Ctl::Edit, "", 315, 190, 24, 12, ui::kNumber},
    {IDC_UT_IP2, Ctl::Edit, "", 342, 190, 24, 12, ui::kNumber},
    {IDC_UT_IP3, Ctl::Edit, "", 369, 190, 24, 12, ui::kNumber},
    {IDC_UT_IP4, Ctl::Edit, "", 396, 190, 24, 12, ui::kNumber},
    {IDC_UT_IP_SET, Ctl::Button, "IP Set", 424, 189, 36, 14},
    // Ratios and percentages.
    {-1, Ctl::Static, "Lane 1_Ratio", 7, 300, 44, 8},
    {IDC_UT_SPD_RATIO1, Ctl::Edit, "", 52, 298, 28, 12},
    {-1, Ctl::Static, "Lane 2_Ratio", 84, 300, 44, 8},
    {IDC_UT_SPD_RATIO2, Ctl::Edit, "", 129, 298, 28, 12},
    {IDC_UT_SPD_SET, Ctl::Button, "I - 설정", 161, 297, 40, 14},
    {-1, Ctl::Static, "Lane 1_Ratio", 7, 316, 44, 8},
    {IDC_UT_RADAR_RATIO1, Ctl::Edit, "", 52, 314, 28, 12},
    {-1, Ctl::Static, "Lane 2_Ratio", 84, 316, 44, 8},
    {IDC_UT_RADAR_RATIO2, Ctl::Edit, "", 129, 314, 28, 12},
    {IDC_UT_RADAR_SET, Ctl::Button, "R - 설정", 161, 313, 40, 14},
    {-1, Ctl::Static, "I-Div", 210, 300, 20, 8},
    {IDC_UT_IDIV, Ctl::Edit, "", 232, 298, 26, 12, ui::kNumber},
    {IDC_UT_IDIV_SET, Ctl::Button, "I - Div", 262, 297, 36, 14},
    {-1, Ctl::Static, "D-Div", 210, 316, 20, 8},
    {IDC_UT_DDIV, Ctl::Edit, "", 232, 314, 26, 12, ui::kNumber},
    {IDC_UT_DDIV_SET, Ctl::Button, "D - Div", 262, 313, 36, 14},
};

// Radar 2's window: no address edits, and its own numbers for two buttons.
const std::vector<ui::DlgItem>& ItemsOfRadar2() {
  // Built once, on the first call, and static because the function hands out a reference: a plain
  // local vector would be gone when kTemplate2 uses it.
  static const std::vector<ui::DlgItem> items = [] {
    std::vector<ui::DlgItem> v;
    // Each item is taken by value, so changing its id below leaves kItems, and with it radar 1's
    // window, untouched.
    for (ui::DlgItem item : kItems) {
      // The address controls are dropped by id range, not by name. Any other control given an id
      // between IDC_UT_IP1 and IDC_UT_IP_SET would vanish from radar 2's window too.
      if (item.id >= IDC_UT_IP1 && item.id <= IDC_UT_IP_SET) continue;
      // The constructor maps its click handlers to these same replacement ids when the radar index
      // is 1. Both places must change together, or the button does nothing.
      if (item.id == IDC_UT_SPD_SET) item.id = IDC_UT_SPD_SET2;
      if (item.id == IDC_UT_IDIV_SET) item.id = IDC_UT_IDIV_SET2;
      v.push_back(item);
    }
    return v;
  }();
  return items;
}

const ui::DlgTemplate kTemplate{191, "Radar Control 1", 532, 334, "굴림", 9, 0, kItems};
// Namespace objects are initialised in the order they are defined within a file, so this line must
// stay below kItems, which ItemsOfRadar2 reads while the template is being built.
const ui::DlgTemplate kTemplate2{197, "Radar Control 2", 532, 334, "굴림", 9, 0, ItemsOfRadar2()};

// Both lane lists of both windows get these columns, through SetupReportList in OnInitDialog.
const std::vector<std::pair<const char*, int>> kColumns = {{"Date", 145}, {"C", 30},    {"curIdx", 35},
                                                            {"TrackID", 30}, {"Xpos", 50}, {"Ypos", 50},
                                                            {"Spd", 100},    {"Lane", 30}, {"Range", 50}};

// A COLORREF holds its bytes as blue, green, red from high to low: 0xDCF0FA is red 250, green 240,
// blue 220, a pale cream.
constexpr COLORREF kListBack = 0xDCF0FA;

}  // namespace

// Radar 1 is index 0 everywhere below: in the per-radar settings arrays, in the link and in the
// choice of button ids.
CUtelRadarDlg::CUtelRadarDlg(CLocalInfoSet* settings, CDtuControl* dtu, CFileManage* files, CRadarMainView* view,
                             CWnd* parent, RadarDialogOptions options)
    : CUtelRadarDlg(0, kTemplate, settings, dtu, files, view, parent, options) {}

// Radar 2 reuses the whole of radar 1's dialog. Index 1 and the second template are the only
// differences passed on, so any behaviour that must differ has to test m_nRadar or the
// constructor's radar argument.
CUtelRadar2Dlg::CUtelRadar2Dlg(CLocalInfoSet* settings, CDtuControl* dtu, CFileManage* files, CRadarMainView* view,
                               CWnd* parent, RadarDialogOptions options)
    : CUtelRadarDlg(1, kTemplate2, settings, dtu, files, view, parent, options) {}

// Builds the link and ties the buttons to it, but does not start it: that waits for OnInitDialog,
// when the controls exist. The link keeps pointers to the settings, the sink and m_lists, so these
// must live until it has stopped.
CUtelRadarDlg::CUtelRadarDlg(int radar, const ui::DlgTemplate& tpl, CLocalInfoSet* settings, CDtuControl* dtu,
                             CFileManage* files, CRadarMainView* view, CWnd* parent, RadarDialogOptions options)
    : CDialog(tpl, parent), m_nRadar(radar), m_pEnforceSet(settings), m_lists(this) {
  (void)view;
  CRadarTriggerSink* sink = options.sink;
  // A sink given in the options takes the place of the DTU one and stays owned by the caller, who
  // must keep it alive as long as the dialog. Without one, the dialog makes and owns a sink that
  // wraps dtu.
  if (sink == nullptr) {
    m_pDtuSink = std::make_unique<CDtuRadarTriggerSink>(dtu);
    sink = m_pDtuSink.get();
  }
  m_pLink = std::make_unique<CUtelRadarLink>(radar, settings, sink, files, &m_lists, options.udp);
  // The handlers capture this and look up m_pLink at the moment of the click. The four command
  // buttons go straight to the link, while the others first read and check edits or change
  // settings.
  MapClicked(IDC_UT_CONNECT, [this] { m_pLink->RadarConnect(); });
  MapClicked(IDC_UT_START, [this] { m_pLink->RadarStart(); });
  MapClicked(IDC_UT_STOP, [this] { m_pLink->RadarStop(); });
  MapClicked(IDC_UT_STATUS, [this] { m_pLink->RadarStatus(); });
  MapClicked(IDC_UT_DETECT_SET, [this] { OnDetectLengthSet(); });
  MapClicked(IDC_UT_TRIGGER_MODE, [this] { OnTriggerMode(); });
  MapClicked(IDC_UT_CONFIG_SEND, [this] { OnConfigSend(); });
  MapClicked(IDC_UT_RADAR_SET, [this] { OnRadarRatioSet(); });
  MapClicked(IDC_UT_DDIV_SET, [this] { OnDiffDivSet(); });
  MapClicked(IDC_UT_INFO_SAVE, [this] { OnInfoSave(); });
  // Two buttons have their own ids in radar 2's window, matching the replacements made in
  // ItemsOfRadar2.
  MapClicked(radar == 0 ? IDC_UT_SPD_SET : IDC_UT_SPD_SET2, [this] { OnSpeedRatioSet(); });
  MapClicked(radar == 0 ? IDC_UT_IDIV_SET : IDC_UT_IDIV_SET2, [this] { OnImageDivSet(); });
  if (radar == 0) {
    MapClicked(IDC_UT_CONFIG_RECV, [] {});
    // Mapped for radar 1 alone, since radar 2's window has no address edits and OnIpSet stores its
    // result under address index 0.
    MapClicked(IDC_UT_IP_SET, [this] { OnIpSet(); });
  }
}

// The receive thread uses m_lists and the sink, so it must be joined before the members are
// destroyed, whatever their order. Stop sends nothing to the radar. The link's own destructor
// calls Stop again, so Stop has to tolerate a second call.
CUtelRadarDlg::~CUtelRadarDlg() { m_pLink->Stop(); }

// The order matters: the base class call comes before any control is touched, and the link starts
// last, so that the first datagram finds the lists with their columns and the edits filled.
BOOL CUtelRadarDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  radarui::SetupReportList(this, IDC_UT_LANE1_ROWS, kColumns, kListBack);
  radarui::SetupReportList(this, IDC_UT_LANE2_ROWS, kColumns, kListBack);
  const CLocalMemorySet* mem = m_pEnforceSet->m_pLocalMemorySet;
  // Anything but 1, and also a missing memory block, counts as off, so the flag and the check box
  // start out equal and hold just 0 or 1.
  m_bRadarInfoSave = mem && mem->RADAR_INFO_SAVE == 1 ? 1 : 0;
  CheckDlgButton(IDC_UT_INFO_SAVE, m_bRadarInfoSave);
  FillControls();
  // The link's timers are served by the GUI loop, so it is started only on the thread that runs
  // that loop. On another thread the window is still filled, but no receive thread or timer runs.
  if (ui::IsGuiThread()) m_pLink->Start(ui::GuiLoop());
  return TRUE;
}

// Copies the settings into the edits. Values indexed by r belong to this window's radar; the
// ratios and the two percentages are shared, so both windows show the same ones.
void CUtelRadarDlg::FillControls() {
  const CLocalInfoSet& s = *m_pEnforceSet;
  const CLocalMemorySet* mem = s.m_pLocalMemorySet;
  const int r = m_nRadar;
  radarui::SetInt(this, IDC_UT_DETECT, s.RADAR_DETECT_LENGTH_UT[r]);
  radarui::SetInt(this, IDC_UT_LINE1, s.RADAR_DETECT_LENGTH_UT1[r]);
  radarui::SetInt(this, IDC_UT_LINE2, s.RADAR_DETECT_LENGTH_UT2[r]);
  radarui::SetInt(this, IDC_UT_VELOCITY, s.RADAR_DETECT_SPEED_UT[r]);
  radarui::SetInt(this, IDC_UT_REPORT, s.RADAR_DETECT_REPORT_NUM_UT[r]);
  radarui::SetInt(this, IDC_UT_DIR, s.UT_DIRECTION[r]);
  radarui::SetInt(this, IDC_UT_LANE_NUMBER, s.UT_LANE_NUMBER[r]);
  radarui::SetInt(this, IDC_UT_TX_LEVEL, s.UT_TX_LEVEL[r]);
  radarui::SetInt(this, IDC_UT_SET_DEGREE, s.UT_SET_DEGREE[r]);
  radarui::SetInt(this, IDC_UT_LANE1_OFFSET, s.UT_1LANE_OFFSET[r]);
  radarui::SetInt(this, IDC_UT_LANE2_OFFSET, s.UT_2LANE_OFFSET[r]);
  radarui::SetDecimal(this, IDC_UT_CFAR_LOW, "%2.1f", s.UT_CFAR_LOW[r]);
  radarui::SetDecimal(this, IDC_UT_CFAR_HIGH, "%2.1f", s.UT_CFAR_HIGH[r]);
  radarui::SetDecimal(this, IDC_UT_HEIGHT, "%2.1f", s.UT_HEIGHT[r]);
  radarui::SetDecimal(this, IDC_UT_PITCH1, "%2.1f", s.UT_PITCH[r]);
  radarui::SetDecimal(this, IDC_UT_AZIMUTH1, "%2.1f", s.UT_AZIMUTH[r]);
  radarui::SetDecimal(this, IDC_UT_LANE_WIDTH, "%2.1f", s.UT_LANE_WIDTH[r]);
  radarui::SetDecimal(this, IDC_UT_SIDE_DISTANCE, "%2.1f", s.UT_DISTANCE[r]);
  // Without the memory block the four ratio edits stay blank instead of showing a made-up ratio.
  if (mem) {
    radarui::SetDecimal(this, IDC_UT_SPD_RATIO1, "%4.2f", mem->SPD_RATIO_1);
    radarui::SetDecimal(this, IDC_UT_SPD_RATIO2, "%4.2f", mem->SPD_RATIO_2);
    radarui::SetDecimal(this, IDC_UT_RADAR_RATIO1, "%4.2f", mem->RADAR_SPD_RATIO_1);
    radarui::SetDecimal(this, IDC_UT_RADAR_RATIO2, "%4.2f", mem->RADAR_SPD_RATIO_2);
  }
  // Entry 0 is used whichever radar the window belongs to, and OnImageDivSet and OnDiffDivSet
  // write back to the same entry.
  radarui::SetInt(this, IDC_UT_IDIV, s.SPEED_DIVIATION_IMAGE[0]);
  radarui::SetInt(this, IDC_UT_DDIV, s.SPEED_DIVATION_DIFF[0]);
  if (r == 0) {
    // The address edits show the configured address split at its dots.
    const CCcuConfigSet* ccu = s.m_pCcuConfigSet;
    // All ones is set beforehand as the mark for "no usable address". If it is still there after
    // the conversion, the octets keep their earlier values.
    DWORD address = 0xFFFFFFFFu;
    IpStringToNumber(ccu ? ccu->RADAR_IP[0] : "", &address);
    if (address != 0xFFFFFFFFu) {
      // The highest byte is the first octet: for 0x01020304 the shifts 24, 16, 8 and 0 give 1, 2,
      // 3 and 4.
      for (int i = 0; i < 4; ++i) m_nIpOctet[i] = static_cast<int>((address >> (24 - 8 * i)) & 0xFF);
    }
    // Relies on the four address edits having consecutive ids from IDC_UT_IP1; OnIpSet reads them
    // back the same way.
    for (int i = 0; i < 4; ++i) radarui::SetInt(this, IDC_UT_IP1 + i, m_nIpOctet[i]);
  }
  // With two radars each window serves one lane, so the other lane's two ratio edits are greyed:
  // lane 2 in radar 1's window, lane 1 in radar 2's.
  if (s.RADAR_NUMBER == 2) {
    const int first = r == 0 ? IDC_UT_SPD_RATIO2 : IDC_UT_SPD_RATIO1;
    const int second = r == 0 ? IDC_UT_RADAR_RATIO2 : IDC_UT_RADAR_RATIO1;
    for (int id : {first, second}) {
      if (CWnd* c = GetDlgItem(id)) c->EnableWindow(FALSE);
    }
  }
}

// Changes and saves the setting only; no command goes to the radar. A refused entry leaves the
// stored length as it was.
void CUtelRadarDlg::OnDetectLengthSet() {
  int d = 0;
  if (!radarui::ReadInt(this, IDC_UT_DETECT, radarrange::kDetectLengthMin, radarrange::kDetectLengthMax, "검지거리",
                        &d)) {
    return;
  }
  settings::StoreShared(m_pEnforceSet->RADAR_DETECT_LENGTH_UT[m_nRadar], d);
  m_pEnforceSet->SaveUtDetectLength(m_nRadar);
}

void CUtelRadarDlg::OnTriggerMode() {
  int l1, l2, v, n;
  // The tests stop at the first refused edit, and nothing is stored until all four have passed, so
  // the settings never hold a mix of old and new values. It also means the four variables are set
  // before they are used.
  if (!radarui::ReadInt(this, IDC_UT_LINE1, 0, radarrange::kDetectLengthMax, "Detection Line1", &l1) ||
      !radarui::ReadInt(this, IDC_UT_LINE2, 0, radarrange::kDetectLengthMax, "Detection Line2", &l2) ||
      !radarui::ReadInt(this, IDC_UT_VELOCITY, 0, 300, "Detection Velocity", &v) ||
      !radarui::ReadInt(this, IDC_UT_REPORT, 0, 255, "Report number", &n)) {
    return;
  }
  CLocalInfoSet& s = *m_pEnforceSet;
  const int r = m_nRadar;
  s.RADAR_DETECT_LENGTH_UT1[r] = l1;
  s.RADAR_DETECT_LENGTH_UT2[r] = l2;
  s.RADAR_DETECT_SPEED_UT[r] = v;
  s.RADAR_DETECT_REPORT_NUM_UT[r] = n;
  // Saved before the command is sent, so the values are kept whether or not the radar answers.
  s.SaveUtDetectInfo(r);
  // Room enough for the worst case: 9 characters of text, four numbers of up to 11 characters,
  // four spaces and the end byte make 58.
  char text[96];
  m_lists.InsertText(IDC_UT_MESSAGES, Fmt(text, r == 0 ? "XQ1 Send %d %d %d %d " : "UT Send %d %d %d %d ", l1, l2, v, n));
  m_pLink->RadarTriggerMode(l1, l2, v, n);
}

void CUtelRadarDlg::OnConfigSend() {
  // Decimals go to the radar as tenths in one byte (pitch and azimuth may be negative).
  float cfar_low, cfar_high, height, pitch, azimuth, width, distance;
  int direction, lanes, tx, degree, offset1, offset2;
  // The limits follow from the byte sent: 25.5 becomes 255 tenths, the most an unsigned byte
  // holds, and the offsets span a signed byte, -128 to 127. As in OnTriggerMode, one refused edit
  // ends the handler with nothing stored or sent.
  if (!radarui::ReadDecimal(this, IDC_UT_CFAR_LOW, 0.0, 25.5, "CFAR Low", &cfar_low) ||
      !radarui::ReadDecimal(this, IDC_UT_CFAR_HIGH, 0.0, 25.5, "CFAR High", &cfar_high) ||
      !radarui::ReadInt(this, IDC_UT_DIR, 0, 255, "Direction", &direction) ||
      !radarui::ReadDecimal(this, IDC_UT_HEIGHT, 0.0, 25.5, "Height", &height) ||
      !radarui::ReadDecimal(this, IDC_UT_PITCH1, -12.8, 25.5, "Angle(Pitch)", &pitch) ||
      !radarui::ReadDecimal(this, IDC_UT_AZIMUTH1, -12.8, 25.5, "Angle(Azimuth)", &azimuth) ||
      !radarui::ReadDecimal(this, IDC_UT_LANE_WIDTH, 0.0, 25.5, "Lane width", &width) ||
      !radarui::ReadInt(this, IDC_UT_LANE_NUMBER, 1, 8, "Number of Lane", &lanes) ||
      !radarui::ReadDecimal(this, IDC_UT_SIDE_DISTANCE, 0.0, 25.5, "Side distance", &distance) ||
      !radarui::ReadInt(this, IDC_UT_TX_LEVEL, 0, 255, "TX Level", &tx) ||
      !radarui::ReadInt(this, IDC_UT_SET_DEGREE, 0, 255, "Set Degree", &degree) ||
      !radarui::ReadInt(this, IDC_UT_LANE1_OFFSET, -128, 127, "1 Lane offset", &offset1) ||
      !radarui::ReadInt(this, IDC_UT_LANE2_OFFSET, -128, 127, "2 Lane offset", &offset2)) {
    return;
  }
  CLocalInfoSet& s = *m_pEnforceSet;
  const int r = m_nRadar;
  // UT_ConfigSend2 is given the radar index and not the values, so the settings must be filled
  // before it is called.
  s.UT_CFAR_LOW[r] = cfar_low;
  s.UT_CFAR_HIGH[r] = cfar_high;
  s.UT_DIRECTION[r] = direction;
  s.UT_HEIGHT[r] = height;
  s.UT_PITCH[r] = pitch;
  s.UT_AZIMUTH[r] = azimuth;
  s.UT_LANE_WIDTH[r] = width;
  s.UT_LANE_NUMBER[r] = lanes;
  s.UT_DISTANCE[r] = distance;
  s.UT_TX_LEVEL[r] = tx;
  s.UT_SET_DEGREE[r] = degree;
  s.UT_1LANE_OFFSET[r] = offset1;
  s.UT_2LANE_OFFSET[r] = offset2;
  s.SaveUtRadarSetup(r);
  m_lists.InsertText(IDC_UT_MESSAGES, r == 0 ? "XQ1 Config Send" : "UT Config Send");
  m_pLink->UT_ConfigSend2(r);
}

void CUtelRadarDlg::OnIpSet() {
  int octets[4];
  for (int i = 0; i < 4; ++i) {
    // This checks each octet by itself, so 0 and 255 pass; whether the four together make a usable
    // address is decided by RadarIpSet.
    if (!radarui::ReadInt(this, IDC_UT_IP1 + i, 0, 255, "IP", &octets[i])) return;
  }
  // The radar is told its new address at its present one; the link then follows it.
  if (!m_pLink->RadarIpSet(octets)) {
    // Nothing was sent in this case, and the remembered octets and the saved address stay as they
    // were.
    AfxMessageBox("IP : 사용할 수 없는 주소입니다.", MB_OK | MB_ICONWARNING);
    return;
  }
  // Reached only once the link has accepted the address, so a refused one is never saved. Nothing
  // here waits for an answer from the radar.
  for (int i = 0; i < 4; ++i) m_nIpOctet[i] = octets[i];
  if (CCcuConfigSet* ccu = m_pEnforceSet->m_pCcuConfigSet) {
    // The longest text, four three-digit octets and three dots, takes 15 characters and an end
    // byte. FillControls splits this same text when the window is opened.
    std::snprintf(ccu->RADAR_IP[0], sizeof(ccu->RADAR_IP[0]), "%d.%d.%d.%d", octets[0], octets[1], octets[2],
                  octets[3]);
    ccu->SaveRadarIp(0);
  }
}

// The radar index and RADAR_NUMBER go along because with two radars only one lane's edit is
// enabled in this window. OnRadarRatioSet does the same for the other pair of ratios.
void CUtelRadarDlg::OnSpeedRatioSet() {
  radarui::SetRatioPair(this, m_pEnforceSet->m_pLocalMemorySet, radarui::RatioPair::kSpeed,
                        radarui::RadarLaneEdits(m_nRadar, m_pEnforceSet->RADAR_NUMBER, IDC_UT_SPD_RATIO1,
                                                IDC_UT_SPD_RATIO2));
}

void CUtelRadarDlg::OnRadarRatioSet() {
  radarui::SetRatioPair(this, m_pEnforceSet->m_pLocalMemorySet, radarui::RatioPair::kRadar,
                        radarui::RadarLaneEdits(m_nRadar, m_pEnforceSet->RADAR_NUMBER, IDC_UT_RADAR_RATIO1,
                                                IDC_UT_RADAR_RATIO2));
}

// The percentage goes into shared entry 0, so setting it in either radar's window changes it for
// both. The other window's edit is not refreshed from here.
void CUtelRadarDlg::OnImageDivSet() {
  int value = 0;
  if (!radarui::ReadInt(this, IDC_UT_IDIV, 0, radarrange::kPercentMax, "I-Div", &value)) return;
  m_pEnforceSet->SPEED_DIVIATION_IMAGE[0] = value;
  m_pEnforceSet->SaveSpeedDeviationImage();
}

void CUtelRadarDlg::OnDiffDivSet() {
  int value = 0;
  if (!radarui::ReadInt(this, IDC_UT_DDIV, 0, radarrange::kPercentMax, "D-Div", &value)) return;
  m_pEnforceSet->SPEED_DIVATION_DIFF[0] = value;
  m_pEnforceSet->SaveSpeedDeviationDiff();
}

// The helper gets the address of m_bRadarInfoSave, the flag OnInitDialog loaded from the memory
// block, so that flag, check box and setting can change together.
void CUtelRadarDlg::OnInfoSave() {
  radarui::ToggleRadarInfoSave(this, m_pEnforceSet->m_pLocalMemorySet, IDC_UT_INFO_SAVE, &m_bRadarInfoSave);
}
