// The window of the second-protocol UDP radar.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "links/dtu/dtu_control.h"
#include "links/radar/byda_ctrl_dlg.h"
#include "links/radar/utel_radar_dlg.h"
#include "platform/trace.h"
#include "settings/local_info_set.h"
#include "ui/gui.h"

using radar::Fmt;

namespace {

using ui::Ctl;

// Lays out the second-protocol radar's window and carries its edits into the settings, the shared
// memory and the radar. The constructor builds the link and binds the buttons; OnInitDialog fills
// the controls and then starts the link, which writes its output through m_lists. Plain commands
// go straight to the link, while the setting handlers read and check their fields first and leave
// everything unchanged on a bad value. The settings object is shared with the link's receive
// thread, so the detection distances have their own handler and shared stores.
const ui::DlgItem kItems[] = {
    // Objects and texts.
    {IDC_UT_LANE1_ROWS, Ctl::ListCtrl, "", 7, 7, 320, 90},
    {IDC_UT_LANE2_ROWS, Ctl::ListCtrl, "", 7, 101, 320, 90},
    {IDC_UT_TRACK_TEXT1, Ctl::ListBox, "", 7, 195, 158, 70},
    {IDC_UT_TRACK_TEXT2, Ctl::ListBox, "", 169, 195, 158, 70},
    {IDC_UT_MESSAGES, Ctl::ListBox, "", 7, 269, 320, 60},
    // Single commands and the radar's identity.
    {IDC_UT_CONNECT, Ctl::Button, "Connect", 335, 7, 44, 14},
    {IDC_UT_START, Ctl::Button, "Start", 382, 7, 44, 14},
    {IDC_UT_STOP, Ctl::Button, "Stop", 429, 7, 44, 14},
    {IDC_UT_STATUS, Ctl::Button, "Load", 476, 7, 44, 14},
    {IDC_UT_INFO_SAVE, Ctl::Check, "Radar Info Save", 335, 25, 76, 10},
    {-1, Ctl::Static, "Ver.", 415, 26, 16, 8},
    {IDC_UT_VERSION, Ctl::Static, "", 432, 26, 44, 8},
    {-1, Ctl::Static, "S/N", 478, 26, 14, 8},
    {IDC_UT_SERIAL, Ctl::Static, "", 493, 26, 40, 8},
    // Detection distances.
    {-1, Ctl::Group, "검지 거리", 335, 38, 190, 30},
    {-1, Ctl::Static, "1 Lane", 341, 52, 24, 8},
    {IDC_UT_DETECT, Ctl::Edit, "", 367, 50, 26, 12, ui::kNumber},
    {-1, Ctl::Static, "2 Lane", 397, 52, 24, 8},
    {IDC_UTN_DETECT2, Ctl::Edit, "", 423, 50, 26, 12, ui::kNumber},
    {IDC_UT_DETECT_SET, Ctl::Button, "검지거리", 455, 49, 40, 14},
    // Setup.
    {-1, Ctl::Static, "Mode", 335, 74, 40, 8},
    {IDC_UTN_MODE, Ctl::DropList, "Set Mode\nHidden Set Mode", 380, 72, 70, 60},
    {-1, Ctl::Static, "CFAR Threshold", 335, 90, 44, 8},
    {IDC_UTN_CFAR, Ctl::Edit, "", 380, 88, 30, 12},
    {-1, Ctl::Static, "TX Level", 415, 90, 30, 8},
    {IDC_UTN_TX_LEVEL, Ctl::Edit, "", 448, 88, 30, 12, ui::kNumber},
    {-1, Ctl::Static, "Height", 335, 106, 40, 8},
    {IDC_UTN_HEIGHT, Ctl::Edit, "", 380, 104, 30, 12},
    {-1, Ctl::Static, "Number of Lane", 415, 106, 50, 8},
    {IDC_UTN_LANES, Ctl::DropList, "1\n2\n3\n4", 468, 104, 30, 60},
    {-1, Ctl::Group, "Width of Lane", 335, 120, 190, 40},
    {IDC_UTN_WIDTH1, Ctl::Edit, "", 341, 132, 26, 12},
    {IDC_UTN_WIDTH2, Ctl::Edit, "", 370, 132, 26, 12},
    {IDC_UTN_WIDTH3, Ctl::Edit, "", 399, 132, 26, 12},
    {IDC_UTN_WIDTH4, Ctl::Edit, "", 428, 132, 26, 12},
    {IDC_UTN_USE1, Ctl::Check, "Use1", 341, 146, 26, 10},
    {IDC_UTN_USE2, Ctl::Check, "Use2", 370, 146, 26, 10},
    {IDC_UTN_USE3, Ctl::Check, "Use3", 399, 146, 26, 10},
    {IDC_UTN_USE4, Ctl::Check, "Use4", 428, 146, 26, 10},
    {-1, Ctl::Static, "Detection Max", 335, 166, 48, 8},
    {IDC_UTN_DETECT_MAX, Ctl::Edit, "", 385, 164, 26, 12, ui::kNumber},
    {-1, Ctl::Static, "Detection Min", 415, 166, 48, 8},
    {IDC_UTN_DETECT_MIN, Ctl::Edit, "", 465, 164, 26, 12, ui::kNumber},
    {-1, Ctl::Static, "Detection Velocity", 335, 180, 50, 8},
    {IDC_UTN_VELOCITY, Ctl::Edit, "", 385, 178, 26, 12, ui::kNumber},
    {-1, Ctl::Static, "Radar Position", 415, 180, 48, 8},
    {IDC_UTN_POSITION, Ctl::Edit, "", 465, 178, 26, 12},
    {-1, Ctl::Static, "Angle(Pitch)", 335, 194, 48, 8},
    {IDC_UT_PITCH, Ctl::Edit, "", 385, 192, 26, 12},
    {-1, Ctl::Static, "Angle(Azimuth)", 415, 194, 48, 8},
    {IDC_UT_AZIMUTH, Ctl::Edit, "", 465, 192, 26, 12},
    {-1, Ctl::Static, "1 Lane offset", 335, 208, 48, 8},
    {IDC_UT_OFFSET1, Ctl::Edit, "", 385, 206, 26, 12},
    {-1, Ctl::Static, "2 Lane offset", 415, 208, 48, 8},
    {IDC_UT_OFFSET2, Ctl::Edit, "", 465, 206, 26, 12},
    {-1, Ctl::Static, "Direction", 335, 222, 48, 8},
    {IDC_UT_DIRECTION, Ctl::Edit, "", 385, 220, 26, 12, ui::kNumber},
    {IDC_UTN_CONFIG_SET, Ctl::Button, "Config Set", 465, 219, 50, 14},
    // Position shift and degrees.
    {-1, Ctl::Group, "Pos Shift", 335, 236, 190, 28},
    {IDC_UTN_SHIFT_SIDE, Ctl::DropList, "Both\nRight only\nLeft only", 341, 247, 60, 60},
    {IDC_UTN_LEFT, Ctl::Button, "LEFT", 405, 246, 34, 14},
    {IDC_UTN_RIGHT, Ctl::Button, "RIGHT", 442, 246, 34, 14},
    {IDC_UTN_GET_DEGREE, Ctl::Button, "Get Degree", 335, 268, 48, 14},
    {IDC_UTN_DEFAULT, Ctl::Button, "Default", 386, 268, 40, 14},
    {kUtDegreeEdits[0], Ctl::Edit, "", 335, 284, 22, 12, ui::kReadOnly},
    {kUtDegreeEdits[1], Ctl::Edit, "", 359, 284, 22, 12, ui::kReadOnly},
    {kUtDegreeEdits[2], Ctl::Edit, "", 383, 284, 22, 12, ui::kReadOnly},
    {kUtDegreeEdits[3], Ctl::Edit, "", 407, 284, 22, 12, ui::kReadOnly},
    {kUtDegreeEdits[4], Ctl::Edit, "", 431, 284, 22, 12, ui::kReadOnly},
    {kUtDegreeEdits[5], Ctl::Edit, "", 455, 284, 22, 12, ui::kReadOnly},
    {kUtDegreeEdits[6], Ctl::Edit, "", 479, 284, 22, 12, ui::kReadOnly},
    {kUtDegreeEdits[7], Ctl::Edit, "", 503, 284, 22, 12, ui::kReadOnly},
    // Ratios and percentages.
    {-1, Ctl::Group, "Image Speed", 7, 333, 170, 30},
    {IDC_UT_SPD_RATIO1, Ctl::Edit, "", 13, 345, 28, 12},
    {IDC_UT_SPD_RATIO2, Ctl::Edit, "", 45, 345, 28, 12},
    {IDC_UT_SPD_SET, Ctl::Button, "I - 설정", 78, 344, 40, 14},
    {-1, Ctl::Group, "Radar Speed", 181, 333, 170, 30},
    {IDC_UT_RADAR_RATIO1, Ctl::Edit, "", 187, 345, 28, 12},
    {IDC_UT_RADAR_RATIO2, Ctl::Edit, "", 219, 345, 28, 12},
    {IDC_UT_RADAR_SET, Ctl::Button, "R - 설정", 252, 344, 40, 14},
    {IDC_UT_IDIV, Ctl::Edit, "", 360, 345, 26, 12, ui::kNumber},
    {IDC_UT_IDIV_SET, Ctl::Button, "I - Div", 389, 344, 36, 14},
    {IDC_UT_DDIV, Ctl::Edit, "", 432, 345, 26, 12, ui::kNumber},
    {IDC_UT_DDIV_SET, Ctl::Button, "D - Div", 461, 344, 36, 14},
};

// Positions and sizes in kItems use the same units as the 532 by 368 given here. The lowest groups
// start at 333 and are 30 high, ending at 363, so another row below them needs a taller window.
const ui::DlgTemplate kTemplate{198, "Dialog", 532, 368, "굴림", 9, 0, kItems};

// Heading and width of each report column, in display order. Both lane lists are built from this
// one table, so a change shows in both.
const std::vector<std::pair<const char*, int>> kColumns = {
    {"Date", 145}, {"C", 30},   {"curIdx", 35}, {"TrackID", 30}, {"Xpos", 50}, {"Ypos", 50},
    {"Spd", 100},  {"Lane", 30}, {"Range", 50}, {"CL", 30},      {"CR", 30}};

// A COLORREF holds blue in the high byte and red in the low one, so this is red 0xFA, green 0xF0,
// blue 0xDC: a pale cream, not a pale blue.
constexpr COLORREF kListBack = 0xDCF0FA;
// Indexed by lane, 0 to 3, like UT_WIDTH_LANE. The control ids run downwards (1515 for lane 1,
// 1512 for lane 4), so they cannot be reached by adding the lane to the first id; the table does
// the mapping, as kUseChecks does for the checks.
constexpr int kWidthEdits[4] = {IDC_UTN_WIDTH1, IDC_UTN_WIDTH2, IDC_UTN_WIDTH3, IDC_UTN_WIDTH4};
constexpr int kUseChecks[4] = {IDC_UTN_USE1, IDC_UTN_USE2, IDC_UTN_USE3, IDC_UTN_USE4};

}  // namespace

// Builds the sink, then the link that is given the sink and m_lists, then the button handlers that
// call the link. The header declares m_pLink after both, so members are destroyed with the link
// first.
CUtelRadarNewDlg::CUtelRadarNewDlg(CLocalInfoSet* settings, CDtuControl* dtu, CFileManage* files,
                                   CRadarMainView* view, CWnd* parent, RadarDialogOptions options)
    : CDialog(kTemplate, parent), m_pEnforceSet(settings), m_lists(this) {
  (void)view;
  CRadarTriggerSink* sink = options.sink;
  // A sink from the caller is used as it is and remains the caller's. Only without one does the
  // window create and own a sink on the DTU, so m_pDtuSink may stay empty.
  if (sink == nullptr) {
    m_pDtuSink = std::make_unique<CDtuRadarTriggerSink>(dtu);
    sink = m_pDtuSink.get();
  }
  m_pLink = std::make_unique<CUtelRadarNewLink>(settings, sink, files, &m_lists, options.udp);
  MapClicked(IDC_UT_CONNECT, [this] { m_pLink->UT_Connect(); });
  MapClicked(IDC_UT_START, [this] { m_pLink->UT_Start(); });
  MapClicked(IDC_UT_STOP, [this] { m_pLink->UT_Stop(); });
  MapClicked(IDC_UT_STATUS, [this] { m_pLink->UT_Status(); });
  // With nothing selected Selection returns CB_ERR, which is -1; max turns that into 0, the list's
  // "Both" entry. "Right only" passes 1 and "Left only" passes 2.
  MapClicked(IDC_UTN_RIGHT, [this] { m_pLink->UT_Right_Shift(std::max(Selection(IDC_UTN_SHIFT_SIDE), 0)); });
  MapClicked(IDC_UTN_LEFT, [this] { m_pLink->UT_LEFT_Shift(std::max(Selection(IDC_UTN_SHIFT_SIDE), 0)); });
  MapClicked(IDC_UTN_GET_DEGREE, [this] { m_pLink->UT_GET_Degree(); });
  MapClicked(IDC_UTN_DEFAULT, [this] { m_pLink->UT_Default_Degree(); });
  MapClicked(IDC_UTN_CONFIG_SET, [this] { OnConfigSet(); });
  MapClicked(IDC_UT_DETECT_SET, [this] { OnDetectLengthSet(); });
  MapClicked(IDC_UT_SPD_SET, [this] { OnSpeedRatioSet(); });
  MapClicked(IDC_UT_RADAR_SET, [this] { OnRadarRatioSet(); });
  MapClicked(IDC_UT_IDIV_SET, [this] { OnImageDivSet(); });
  MapClicked(IDC_UT_DDIV_SET, [this] { OnDiffDivSet(); });
  MapClicked(IDC_UT_INFO_SAVE, [this] { OnInfoSave(); });
}

// Stops the link while the lists and the sink it was given still exist. On program exit StopLink
// has already been called, so Stop has to accept a second call.
CUtelRadarNewDlg::~CUtelRadarNewDlg() { m_pLink->Stop(); }

int CUtelRadarNewDlg::Selection(int id) const {
  // A missing control, or one that is no combo box, gives CB_ERR just as an empty selection does,
  // so callers need a single check for both.
  const CComboBox* combo = dynamic_cast<const CComboBox*>(GetDlgItem(id));
  return combo ? combo->GetCurSel() : CB_ERR;
}

BOOL CUtelRadarNewDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // The lists get their columns and the controls their values before the link starts; rows
  // arriving earlier would find lists without columns.
  radarui::SetupReportList(this, IDC_UT_LANE1_ROWS, kColumns, kListBack);
  radarui::SetupReportList(this, IDC_UT_LANE2_ROWS, kColumns, kListBack);
  const CLocalMemorySet* mem = m_pEnforceSet->m_pLocalMemorySet;
  // Any stored value but 1, and missing shared memory, count as off, so the check box and the
  // member start out equal.
  m_bRadarInfoSave = mem && mem->RADAR_INFO_SAVE == 1 ? 1 : 0;
  CheckDlgButton(IDC_UT_INFO_SAVE, m_bRadarInfoSave);
  FillControls();
  // The link runs on the GUI thread's loop. Created on another thread, the window is filled in but
  // its link does not start.
  if (ui::IsGuiThread()) m_pLink->Start(ui::GuiLoop());
  return TRUE;
}

void CUtelRadarNewDlg::FillControls() {
  const CLocalInfoSet& s = *m_pEnforceSet;
  const CLocalMemorySet* mem = s.m_pLocalMemorySet;
  const RadarUtNewInfo& u = s.m_RadarUtNew;
  // The lists count from 0 and the settings from 1: UT_MODE 2 selects entry 1, "Hidden Set Mode".
  // A stored 0 gives -1, which leaves the list empty, and OnConfigSet then refuses to save until a
  // mode is chosen.
  if (auto* c = dynamic_cast<CComboBox*>(GetDlgItem(IDC_UTN_MODE))) c->SetCurSel(u.UT_MODE - 1);
  if (auto* c = dynamic_cast<CComboBox*>(GetDlgItem(IDC_UTN_LANES))) c->SetCurSel(u.UT_LANE_NUMBER - 1);
  // The shift side is not a stored setting; each fill puts it back to "Both".
  if (auto* c = dynamic_cast<CComboBox*>(GetDlgItem(IDC_UTN_SHIFT_SIDE))) c->SetCurSel(0);
  radarui::SetInt(this, IDC_UT_DETECT, u.UT_DETECT_LENGTH);
  radarui::SetInt(this, IDC_UTN_DETECT2, u.UT_DETECT_LENGTH2);
  radarui::SetDecimal(this, IDC_UTN_CFAR, "%2.1f", u.UT_CFAR_THRESHOLD);
  radarui::SetInt(this, IDC_UTN_TX_LEVEL, u.UT_TX_LEVEL_CONTROL);
  radarui::SetDecimal(this, IDC_UTN_HEIGHT, "%4.1f", u.UT_HEIGHT);
  for (int i = 0; i < 4; ++i) {
    radarui::SetDecimal(this, kWidthEdits[i], "%4.1f", u.UT_WIDTH_LANE[i]);
    CheckDlgButton(kUseChecks[i], u.UT_USE_LANE[i] == 1 ? 1 : 0);
  }
  radarui::SetDecimal(this, IDC_UT_PITCH, "%5.1f", u.UT_PITCH);
  radarui::SetDecimal(this, IDC_UT_AZIMUTH, "%5.1f", u.UT_AZIMUTH);
  radarui::SetDecimal(this, IDC_UT_OFFSET1, "%4.1f", u.UT_1LANE_OFFSET);
  radarui::SetDecimal(this, IDC_UT_OFFSET2, "%4.1f", u.UT_2LANE_OFFSET);
  radarui::SetInt(this, IDC_UT_DIRECTION, u.UT_DIRECTION);
  radarui::SetInt(this, IDC_UTN_DETECT_MAX, u.UT_DETECTION_MAX);
  radarui::SetInt(this, IDC_UTN_DETECT_MIN, u.UT_DETECTION_MIN);
  radarui::SetInt(this, IDC_UTN_VELOCITY, u.UT_VELOCITY);
  radarui::SetInt(this, IDC_UTN_POSITION, u.UT_RADAR_POSITION);
  // Without shared memory the four ratio edits stay as they are, while the fields from the
  // settings are still filled.
  if (mem) {
    radarui::SetDecimal(this, IDC_UT_SPD_RATIO1, "%4.2f", mem->SPD_RATIO_1);
    radarui::SetDecimal(this, IDC_UT_SPD_RATIO2, "%4.2f", mem->SPD_RATIO_2);
    radarui::SetDecimal(this, IDC_UT_RADAR_RATIO1, "%4.2f", mem->RADAR_SPD_RATIO_1);
    radarui::SetDecimal(this, IDC_UT_RADAR_RATIO2, "%4.2f", mem->RADAR_SPD_RATIO_2);
  }
  // This window shows and edits entry 0 of both arrays, the same entry OnImageDivSet and
  // OnDiffDivSet write.
  radarui::SetInt(this, IDC_UT_IDIV, s.SPEED_DIVIATION_IMAGE[0]);
  radarui::SetInt(this, IDC_UT_DDIV, s.SPEED_DIVATION_DIFF[0]);
  // With two radars the second ratio of each pair cannot be edited here. The fields are only
  // disabled, so they still show the values filled in above.
  if (s.RADAR_NUMBER == 2) {
    for (int id : {IDC_UT_SPD_RATIO2, IDC_UT_RADAR_RATIO2}) {
      if (CWnd* c = GetDlgItem(id)) c->EnableWindow(FALSE);
    }
  }
}

void CUtelRadarNewDlg::OnConfigSet() {
  const int mode_sel = Selection(IDC_UTN_MODE);
  const int lanes_sel = Selection(IDC_UTN_LANES);
  // Covers both a list with no selection (-1) and an index that would give a mode other than 1 or
  // 2.
  if (mode_sel < 0 || mode_sel > 1) {
    AfxMessageBox("Mode : 모드를 선택하십시오.", MB_OK | MB_ICONWARNING);
    return;
  }
  if (lanes_sel < 0 || lanes_sel > 3) {
    AfxMessageBox("Number of Lane : 차선 수를 선택하십시오.", MB_OK | MB_ICONWARNING);
    return;
  }
  // Edits go into a copy, so a bad field further down leaves the stored setup untouched. Starting
  // from the stored values also means that fields not read in mode 1, such as the angles, keep
  // what they had.
  RadarUtNewInfo u = m_pEnforceSet->m_RadarUtNew;
  u.UT_MODE = mode_sel + 1;
  u.UT_LANE_NUMBER = lanes_sel + 1;
  // The chain ends at the first bad field and the later ones are not read. 25.5 is 255 tenths, the
  // most an unsigned byte can count.
  if (!radarui::ReadDecimal(this, IDC_UTN_CFAR, 0.0, 25.5, "CFAR Threshold", &u.UT_CFAR_THRESHOLD) ||
      !radarui::ReadInt(this, IDC_UTN_TX_LEVEL, 0, 255, "TX Level", &u.UT_TX_LEVEL_CONTROL) ||
      !radarui::ReadDecimal(this, IDC_UTN_HEIGHT, 0.0, 25.5, "Height", &u.UT_HEIGHT)) {
    return;
  }
  // All four widths are read whatever the number of lanes, so even with one lane the other three
  // fields must hold a value from 0 to 25.5.
  for (int i = 0; i < 4; ++i) {
    if (!radarui::ReadDecimal(this, kWidthEdits[i], 0.0, 25.5, "Width of Lane", &u.UT_WIDTH_LANE[i])) return;
    u.UT_USE_LANE[i] = IsDlgButtonChecked(kUseChecks[i]) == BST_CHECKED ? 1 : 0;
  }
  // Angles, offsets and direction are taken over only in mode 2. In mode 1 their edits are neither
  // read nor checked, so text typed there has no effect. The offset limits of -12.8 and 12.7 are
  // -128 and 127 tenths, exactly a signed byte.
  if (u.UT_MODE == 2) {
    // Angles travel as 16-bit tenths, a negative one in its low byte; offsets as a
    // signed byte of tenths.
    if (!radarui::ReadDecimal(this, IDC_UT_PITCH, -12.8, 180.0, "Angle(Pitch)", &u.UT_PITCH) ||
        !radarui::ReadDecimal(this, IDC_UT_AZIMUTH, -12.8, 180.0, "Angle(Azimuth)", &u.UT_AZIMUTH) ||
        !radarui::ReadDecimal(this, IDC_UT_OFFSET1, -12.8, 12.7, "1 Lane offset", &u.UT_1LANE_OFFSET) ||
        !radarui::ReadDecimal(this, IDC_UT_OFFSET2, -12.8, 12.7, "2 Lane offset", &u.UT_2LANE_OFFSET) ||
        !radarui::ReadInt(this, IDC_UT_DIRECTION, 0, 255, "Direction", &u.UT_DIRECTION)) {
      return;
    }
  }
  // Read in both modes. Position is the one value here that may be negative, within a signed byte;
  // the others span an unsigned one.
  if (!radarui::ReadInt(this, IDC_UTN_DETECT_MAX, 0, 255, "Detection Max", &u.UT_DETECTION_MAX) ||
      !radarui::ReadInt(this, IDC_UTN_DETECT_MIN, 0, 255, "Detection Min", &u.UT_DETECTION_MIN) ||
      !radarui::ReadInt(this, IDC_UTN_VELOCITY, 0, 255, "Detection Velocity", &u.UT_VELOCITY) ||
      !radarui::ReadInt(this, IDC_UTN_POSITION, -128, 127, "Radar Position", &u.UT_RADAR_POSITION)) {
    return;
  }
  // Every value was good: the setup takes them (the detection distances, which the
  // receive thread reads, keep their own button).
  RadarUtNewInfo& t = m_pEnforceSet->m_RadarUtNew;
  // Copied field by field, not as a whole struct: that would also write back the detection
  // distances read when the copy was made, with plain stores the receive thread does not expect. A
  // field added to this window must be added here too, or its edit is lost.
  t.UT_MODE = u.UT_MODE;
  t.UT_CFAR_THRESHOLD = u.UT_CFAR_THRESHOLD;
  t.UT_TX_LEVEL_CONTROL = u.UT_TX_LEVEL_CONTROL;
  t.UT_HEIGHT = u.UT_HEIGHT;
  t.UT_LANE_NUMBER = u.UT_LANE_NUMBER;
  for (int i = 0; i < 4; ++i) {
    t.UT_WIDTH_LANE[i] = u.UT_WIDTH_LANE[i];
    t.UT_USE_LANE[i] = u.UT_USE_LANE[i];
  }
  t.UT_PITCH = u.UT_PITCH;
  t.UT_AZIMUTH = u.UT_AZIMUTH;
  t.UT_1LANE_OFFSET = u.UT_1LANE_OFFSET;
  t.UT_2LANE_OFFSET = u.UT_2LANE_OFFSET;
  t.UT_DIRECTION = u.UT_DIRECTION;
  t.UT_DETECTION_MAX = u.UT_DETECTION_MAX;
  t.UT_DETECTION_MIN = u.UT_DETECTION_MIN;
  t.UT_VELOCITY = u.UT_VELOCITY;
  t.UT_RADAR_POSITION = u.UT_RADAR_POSITION;
  // New_ConfigSend is given no values, so the setup has to be stored before it is called. Saving
  // first also keeps the edit if the radar does not answer.
  m_pEnforceSet->SaveUtNewSetup();
  m_lists.InsertText(IDC_UT_MESSAGES, "new Config Send");
  m_pLink->New_ConfigSend();
}

void CUtelRadarNewDlg::OnDetectLengthSet() {
  using namespace radarrange;
  // Both distances are read into locals before either is stored, so a bad second value cannot
  // leave the first one changed alone.
  int d1 = 0, d2 = 0;
  if (!radarui::ReadInt(this, IDC_UT_DETECT, kDetectLengthMin, kDetectLengthMax, "검지거리 1 Lane", &d1) ||
      !radarui::ReadInt(this, IDC_UTN_DETECT2, kDetectLengthMin, kDetectLengthMax, "검지거리 2 Lane", &d2)) {
    return;
  }
  CLocalInfoSet& s = *m_pEnforceSet;
  // The receive thread reads these fields while the window writes them, hence the shared stores in
  // place of plain assignments.
  settings::StoreShared(s.m_RadarUtNew.UT_DETECT_LENGTH, d1);
  settings::StoreShared(s.m_RadarUtNew.UT_DETECT_LENGTH2, d2);
  s.SaveUtNewDetectLength();
  // Posted, not sent: the handler does not wait for the main window. With no main window the
  // notice is skipped, and the distances are stored and saved all the same.
  if (HWND main = radar::MainWindow(s)) ::PostMessage(main, kRadarDetectLengthMsg, kRadarDetectLengthCode, 1);
}

void CUtelRadarNewDlg::OnSpeedRatioSet() {
  // kSpeed stands for the pair behind the "Image Speed" group, SPD_RATIO_1 and SPD_RATIO_2 in
  // FillControls. OnRadarRatioSet makes the same call for the radar pair, and mixing up the two
  // would change the wrong speed factor.
  radarui::SetRatioPair(this, m_pEnforceSet->m_pLocalMemorySet, radarui::RatioPair::kSpeed,
                        {IDC_UT_SPD_RATIO1, true, IDC_UT_SPD_RATIO2, true});
}

void CUtelRadarNewDlg::OnRadarRatioSet() {
  radarui::SetRatioPair(this, m_pEnforceSet->m_pLocalMemorySet, radarui::RatioPair::kRadar,
                        {IDC_UT_RADAR_RATIO1, true, IDC_UT_RADAR_RATIO2, true});
}

void CUtelRadarNewDlg::OnImageDivSet() {
  int value = 0;
  // A value outside 0 to kPercentMax leaves both the running setting and the saved one as they
  // were.
  if (!radarui::ReadInt(this, IDC_UT_IDIV, 0, radarrange::kPercentMax, "I-Div", &value)) return;
  m_pEnforceSet->SPEED_DIVIATION_IMAGE[0] = value;
  m_pEnforceSet->SaveSpeedDeviationImage();
}

void CUtelRadarNewDlg::OnDiffDivSet() {
  int value = 0;
  if (!radarui::ReadInt(this, IDC_UT_DDIV, 0, radarrange::kPercentMax, "D-Div", &value)) return;
  // Kept apart from the image percentage, with its own array and its own save call, so setting one
  // does not write the other.
  m_pEnforceSet->SPEED_DIVATION_DIFF[0] = value;
  m_pEnforceSet->SaveSpeedDeviationDiff();
}

void CUtelRadarNewDlg::OnInfoSave() {
  // The member is passed by address so that the helper can keep it in step with the check box;
  // OnInitDialog gave both their first value from the shared flag.
  radarui::ToggleRadarInfoSave(this, m_pEnforceSet->m_pLocalMemorySet, IDC_UT_INFO_SAVE, &m_bRadarInfoSave);
}
