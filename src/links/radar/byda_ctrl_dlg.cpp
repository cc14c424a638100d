/*
 * Lays out the two windows as control tables, moves the operator's values between the edits and
 * the settings object, and passes radar commands on to the link. Construction picks the trigger
 * sink, builds the link around it and maps the buttons; initialisation fills the controls and only
 * then starts the link, and destruction stops it. The handlers for lengths, lines, mounting values
 * and percentages read all their edits before they store the first one, then save. The link reads
 * lengths, lines and ratios from the same settings object for each track, so a stored value counts
 * from the next track on. Both windows share one class, with m_nRadar choosing the fields.
 */
#include "links/radar/byda_ctrl_dlg.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "links/dtu/dtu_control.h"
#include "platform/trace.h"
#include "platform/window.h"
#include "services/file_manage.h"
#include "settings/local_info_set.h"
#include "ui/gui.h"

using radar::Fmt;

namespace {

using ui::Ctl;

// A row holds control number, kind, caption, x, y, width and height, with an optional style such
// as kNumber at the end. Number -1 marks labels and frames that no handler looks up. Edits for
// values that may be negative or have decimals go without kNumber; their range is checked when
// they are read.
const ui::DlgItem kItems[] = {
    // Commands.
    {IDC_BYDA_CONNECT, Ctl::Button, "Connect", 7, 7, 48, 14},
    {IDC_BYDA_DISCONNECT, Ctl::Button, "DisConnect", 58, 7, 48, 14},
    {IDC_BYDA_CONN_CLOSE, Ctl::Button, "Connection Close", 109, 7, 68, 14},
    {IDC_BYDA_CONN_REQUEST, Ctl::Button, "Connection Request", 180, 7, 76, 14},
    {IDC_BYDA_INSTALL_LOAD, Ctl::Button, "Install Load", 259, 7, 52, 14},
    {IDC_BYDA_LANE_LOAD, Ctl::Button, "Lane Load", 314, 7, 48, 14},
    {IDC_BYDA_DETECT_LOAD, Ctl::Button, "Detection Load", 365, 7, 60, 14},
    {IDC_BYDA_RESET, Ctl::Button, "Reset", 428, 7, 40, 14},
    {IDC_BYDA_COMM_TEST, Ctl::Button, "Comm Test", 471, 7, 48, 14},
    // Texts of the radar.
    {-1, Ctl::Static, "Track Data", 7, 26, 60, 8},
    {IDC_BYDA_TRACK_DATA, Ctl::ListBox, "", 7, 36, 252, 110},
    {-1, Ctl::Static, "Parameter Data", 267, 26, 60, 8},
    {IDC_BYDA_PARAM_DATA, Ctl::ListBox, "", 267, 36, 252, 110},
    // Triggers of lane 1 and lane 2.
    {IDC_BYDA_LANE1_LIST, Ctl::ListCtrl, "", 7, 150, 252, 96},
    {IDC_BYDA_LANE2_LIST, Ctl::ListCtrl, "", 267, 150, 252, 96},
    // Detection lengths and lane lines.
    {-1, Ctl::Group, "검지거리", 7, 250, 120, 34},
    {IDC_BYDA_DETECT1, Ctl::Edit, "", 13, 264, 30, 12, ui::kNumber},
    {IDC_BYDA_DETECT2, Ctl::Edit, "", 46, 264, 30, 12, ui::kNumber},
    {IDC_BYDA_DETECT_SET, Ctl::Button, "검지거리", 80, 263, 42, 14},
    {-1, Ctl::Group, "Line(m)", 131, 250, 150, 34},
    {IDC_BYDA_LINE1, Ctl::Edit, "", 137, 264, 32, 12},
    {IDC_BYDA_LINE2, Ctl::Edit, "", 172, 264, 32, 12},
    {IDC_BYDA_LINE3, Ctl::Edit, "", 207, 264, 32, 12},
    {IDC_BYDA_LINE_SET, Ctl::Button, "Line(m)", 243, 263, 34, 14},
    // Ratios and analysis switches.
    {IDC_BYDA_SPD_RATIO1, Ctl::Edit, "", 287, 252, 30, 12},
    {IDC_BYDA_SPD_RATIO2, Ctl::Edit, "", 320, 252, 30, 12},
    {IDC_BYDA_SPD_SET, Ctl::Button, "I - 설정", 353, 251, 40, 14},
    {IDC_BYDA_RADAR_RATIO1, Ctl::Edit, "", 287, 268, 30, 12},
    {IDC_BYDA_RADAR_RATIO2, Ctl::Edit, "", 320, 268, 30, 12},
    {IDC_BYDA_RADAR_SET, Ctl::Button, "R - 설정", 353, 267, 40, 14},
    {IDC_BYDA_INFO_SAVE, Ctl::Check, "Radar Info Save", 400, 252, 70, 10},
    {IDC_BYDA_DETECT_LOG, Ctl::Check, "Radar Detect Log", 400, 268, 74, 10},
    // Mounting values (radar 1).
    {IDC_BYDA_INSTALL_SET, Ctl::Button, "Install Set", 7, 290, 48, 14},
    {-1, Ctl::Static, "H", 60, 293, 8, 8},
    {IDC_BYDA_HEIGHT, Ctl::Edit, "", 68, 291, 28, 12},
    {-1, Ctl::Static, "D", 100, 293, 8, 8},
    {IDC_BYDA_DISTANCE, Ctl::Edit, "", 108, 291, 28, 12},
    {-1, Ctl::Static, "Pit", 140, 293, 12, 8},
    {IDC_BYDA_PITCH, Ctl::Edit, "", 153, 291, 28, 12},
    {-1, Ctl::Static, "Azi", 185, 293, 12, 8},
    {IDC_BYDA_AZIMUTH, Ctl::Edit, "", 198, 291, 28, 12},
    {-1, Ctl::Static, "Roll", 230, 293, 14, 8},
    {IDC_BYDA_ROLL, Ctl::Edit, "", 245, 291, 28, 12},
    {-1, Ctl::Static, "Dir", 277, 293, 12, 8},
    {IDC_BYDA_DIRECTION, Ctl::Edit, "", 290, 291, 20, 12, ui::kNumber},
    // Image-speed percentages.
    {-1, Ctl::Static, "10~14km", 7, 312, 30, 8},
    {IDC_BYDA_DIV10, Ctl::Edit, "", 38, 310, 22, 12, ui::kNumber},
    {-1, Ctl::Static, "15~19km", 64, 312, 30, 8},
    {IDC_BYDA_DIV15, Ctl::Edit, "", 95, 310, 22, 12, ui::kNumber},
    {-1, Ctl::Static, "20~24km", 121, 312, 30, 8},
    {IDC_BYDA_DIV20, Ctl::Edit, "", 152, 310, 22, 12, ui::kNumber},
    {-1, Ctl::Static, "25~29km", 178, 312, 30, 8},
    {IDC_BYDA_DIV25, Ctl::Edit, "", 209, 310, 22, 12, ui::kNumber},
    {-1, Ctl::Static, "30~34km", 235, 312, 30, 8},
    {IDC_BYDA_DIV30, Ctl::Edit, "", 266, 310, 22, 12, ui::kNumber},
    {-1, Ctl::Static, "35~39km", 292, 312, 30, 8},
    {IDC_BYDA_DIV35, Ctl::Edit, "", 323, 310, 22, 12, ui::kNumber},
    {-1, Ctl::Static, "40~44km", 349, 312, 30, 8},
    {IDC_BYDA_DIV40, Ctl::Edit, "", 380, 310, 22, 12, ui::kNumber},
    {-1, Ctl::Static, "45~km", 406, 312, 24, 8},
    {IDC_BYDA_DIV45, Ctl::Edit, "", 431, 310, 22, 12, ui::kNumber},
    {IDC_BYDA_DIV_SET, Ctl::Button, "I - Div", 459, 309, 40, 14},
};

// Relies on the numbering in BydaDialogControl: 1459 (Install Set) to 1465 (Direction) is one
// unbroken block holding the button and the six mounting edits. A control given a number inside
// this block would vanish from radar 2's window; a new mounting edit numbered outside it would
// appear there.
bool RadarOneOnly(int id) {
  return (id >= IDC_BYDA_INSTALL_SET && id <= IDC_BYDA_DIRECTION) || id == IDC_BYDA_DETECT_LOG;
}

// Radar 2's window: radar 1's without the mounting values and the detection log switch.
const std::vector<ui::DlgItem>& ItemsOfRadar2() {
  // Built once, at the first call, which comes from the initialisation of kTemplate2 below. Being
  // static, the vector lives on after the call, so the returned reference stays valid. kItems must
  // stay defined above it in this file.
  static const std::vector<ui::DlgItem> items = [] {
    std::vector<ui::DlgItem> v;
    for (const ui::DlgItem& item : kItems) {
      if (!RadarOneOnly(item.id)) v.push_back(item);
    }
    return v;
  }();
  return items;
}

const ui::DlgTemplate kTemplate{178, "Radar Ctrl", 526, 330, "굴림", 9, 0, kItems};
const ui::DlgTemplate kTemplate2{202, "Radar Ctrl2", 526, 330, "굴림", 9, 0, ItemsOfRadar2()};

// The order is a contract with the link: ProcessTrack inserts rows of seven cells (time, index in
// the scan, track number, x, y, speeds, lane) by position. A column added or moved here needs the
// same change there. The Spd cell carries three values: measured speed, speed times ratio, and
// whole km/h.
const std::vector<std::pair<const char*, int>> kTrackColumns = {{"Date", 160}, {"curIdx", 50}, {"TrackID", 83},
                                                                 {"Xpos", 45},  {"Ypos", 45},   {"Spd", 110},
                                                                 {"Lane", 45}};

}  // namespace

CBydaCtrlDlg::CBydaCtrlDlg(CLocalInfoSet* settings, CDtuControl* dtu, CFileManage* files, CRadarMainView* view,
                           CWnd* parent, RadarDialogOptions options)
    : CBydaCtrlDlg(0, kTemplate, settings, dtu, files, view, parent, options) {}

// Both public constructors end here, with radar 0 for the first window and 1 for the second. The
// settings, DTU, file and view pointers are kept as plain pointers and not deleted by this class,
// so their objects must outlive the running link.
CBydaCtrlDlg::CBydaCtrlDlg(int radar, const ui::DlgTemplate& tpl, CLocalInfoSet* settings, CDtuControl* dtu,
                           CFileManage* files, CRadarMainView* view, CWnd* parent, RadarDialogOptions options)
    : CDialog(tpl, parent),
      m_nRadar(radar),
      m_pEnforceSet(settings),
      m_pDtuControl(dtu),
      m_pFileManage(files),
      m_pVehicleView(view),
      m_lists(this) {
  CRadarTriggerSink* sink = options.sink;
  // A sink given in the options is used as it is and stays the caller's. Only without one does the
  // dialog create and own a sink on the DTU object.
  if (sink == nullptr) {
    m_pDtuSink = std::make_unique<CDtuRadarTriggerSink>(dtu);
    sink = m_pDtuSink.get();
  }
  // The link gets plain pointers to the sink and to m_lists. Both are declared before m_pLink in
  // the class, so members are destroyed in the order that removes the link first; keep that
  // declaration order.
  m_pLink = std::make_unique<CBydaRadarLink>(radar, settings, sink, files, view, &m_lists, options.tcp_port);
  MapButtons();
}

CBydaCtrlDlg2::CBydaCtrlDlg2(CLocalInfoSet* settings, CDtuControl* dtu, CFileManage* files, CRadarMainView* view,
                             CWnd* parent, RadarDialogOptions options)
    : CBydaCtrlDlg(1, kTemplate2, settings, dtu, files, view, parent, options) {}

CBydaCtrlDlg::~CBydaCtrlDlg() { StopLink(); }

// May be called more than once, for example at exit and again from the destructor: the link's Stop
// returns at once when it has no window.
void CBydaCtrlDlg::StopLink() {
  if (m_pLink) m_pLink->Stop();
}

void CBydaCtrlDlg::MapButtons() {
  // These eight buttons use the very numbers the link handles in its own command switch, so the
  // number is forwarded unchanged. The lambda captures id by value because the loop variable is
  // gone when the button is clicked.
  for (int id : {IDC_BYDA_CONNECT, IDC_BYDA_DISCONNECT, IDC_BYDA_CONN_CLOSE, IDC_BYDA_CONN_REQUEST,
                 IDC_BYDA_INSTALL_LOAD, IDC_BYDA_LANE_LOAD, IDC_BYDA_DETECT_LOAD, IDC_BYDA_RESET}) {
    MapClicked(id, [this, id] { ForwardToLink(id); });
  }
  MapClicked(IDC_BYDA_DETECT_SET, [this] { OnDetectLengthSet(); });
  MapClicked(IDC_BYDA_LINE_SET, [this] { OnLineSet(); });
  MapClicked(IDC_BYDA_SPD_SET, [this] { OnSpeedRatioSet(); });
  MapClicked(IDC_BYDA_RADAR_SET, [this] { OnRadarRatioSet(); });
  MapClicked(IDC_BYDA_INFO_SAVE, [this] { OnInfoSave(); });
  MapClicked(IDC_BYDA_DIV_SET, [this] { OnDivSet(); });
  MapClicked(IDC_BYDA_COMM_TEST, [] {});
  // Only the first window has these two controls; RadarOneOnly takes them out of the second one's
  // table.
  if (m_nRadar == 0) {
    MapClicked(IDC_BYDA_INSTALL_SET, [this] { OnInstallSet(); });
    MapClicked(IDC_BYDA_DETECT_LOG, [this] { OnDetectLog(); });
  }
}

// Does nothing while the link has no window, that is before Start and after StopLink.
void CBydaCtrlDlg::ForwardToLink(int id) {
  // The link runs on this window's thread: its window takes the command at once.
  if (HWND link = m_pLink->hwnd()) ::SendMessage(link, WM_COMMAND, static_cast<WPARAM>(id), 0);
}

BOOL CBydaCtrlDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // The lists get their columns and the edits their values before the link starts, because the
  // link adds rows and lines to these controls once it runs.
  radarui::SetupReportList(this, IDC_BYDA_LANE1_LIST, kTrackColumns, RGB(250, 240, 220));
  radarui::SetupReportList(this, IDC_BYDA_LANE2_LIST, kTrackColumns, RGB(250, 240, 220));
  FillControls();
  // The link lives on the GUI loop's timers and messages. When the dialog is initialised on
  // another thread the link is not started, and the command buttons then have no effect.
  if (ui::IsGuiThread()) m_pLink->Start(ui::GuiLoop());
  return TRUE;
}

// Copies settings into the controls, choosing radar 1's or radar 2's fields by m_nRadar. The
// shared memory part may be absent: the ratio edits are then left untouched and both switches
// count as off.
void CBydaCtrlDlg::FillControls() {
  const CLocalInfoSet& s = *m_pEnforceSet;
  const CLocalMemorySet* mem = s.m_pLocalMemorySet;
  const bool two = m_nRadar == 1;
  radarui::SetInt(this, IDC_BYDA_DETECT1, two ? s.RADAR_DETECT_LENGTH_B1 : s.RADAR_DETECT_LENGTH_SET);
  radarui::SetInt(this, IDC_BYDA_DETECT2, two ? s.RADAR_DETECT_LENGTH_B2 : s.RADAR_DETECT_LENGTH_SET2);
  const float* lines = two ? s.RADAR2_LINE : s.RADAR_LINE;
  radarui::SetDecimal(this, IDC_BYDA_LINE1, "%3.2f", lines[0]);
  radarui::SetDecimal(this, IDC_BYDA_LINE2, "%3.2f", lines[1]);
  radarui::SetDecimal(this, IDC_BYDA_LINE3, "%3.2f", lines[2]);
  if (!two) {
    radarui::SetDecimal(this, IDC_BYDA_HEIGHT, "%3.1f", s.HEIGHT);
    radarui::SetDecimal(this, IDC_BYDA_DISTANCE, "%3.1f", s.DISTANCE);
    radarui::SetDecimal(this, IDC_BYDA_PITCH, "%3.1f", s.ANGLE_PITCH);
    radarui::SetDecimal(this, IDC_BYDA_AZIMUTH, "%3.1f", s.ANGLE_AZIMUTH);
    radarui::SetDecimal(this, IDC_BYDA_ROLL, "%3.1f", s.ANGLE_ROLL);
    radarui::SetInt(this, IDC_BYDA_DIRECTION, s.DIRECTION);
  }
  if (mem) {
    radarui::SetDecimal(this, IDC_BYDA_SPD_RATIO1, "%4.2f", mem->SPD_RATIO_1);
    radarui::SetDecimal(this, IDC_BYDA_SPD_RATIO2, "%4.2f", mem->SPD_RATIO_2);
    radarui::SetDecimal(this, IDC_BYDA_RADAR_RATIO1, "%4.2f", mem->RADAR_SPD_RATIO_1);
    radarui::SetDecimal(this, IDC_BYDA_RADAR_RATIO2, "%4.2f", mem->RADAR_SPD_RATIO_2);
  }
  // Index i of the settings array belongs to kSpeedDivEdits[i], and that order is not the one on
  // screen: element 0 is the edit for 45 km/h and more, element 1 is 10~14, element 7 is 40~44.
  for (int i = 0; i < 8; ++i) radarui::SetInt(this, kSpeedDivEdits[i], s.SPEED_DIVIATION_IMAGE[i]);
  if (s.RADAR_NUMBER == 2) {
    // With two radars each window sets the ratios of its own lane.
    const int first = two ? IDC_BYDA_SPD_RATIO1 : IDC_BYDA_SPD_RATIO2;
    const int second = two ? IDC_BYDA_RADAR_RATIO1 : IDC_BYDA_RADAR_RATIO2;
    for (int id : {first, second}) {
      if (CWnd* c = GetDlgItem(id)) c->EnableWindow(FALSE);
    }
  }
  // Only the value 1 means on. The members keep the state as 0 or 1, and the handler for the
  // detection log flips its member instead of reading the check box back.
  m_bRadarInfoSave = mem && mem->RADAR_INFO_SAVE == 1 ? 1 : 0;
  m_bRadarDetectLog = mem && mem->RADAR_DETECT_LOG == 1 ? 1 : 0;
  CheckDlgButton(IDC_BYDA_INFO_SAVE, m_bRadarInfoSave);
  if (!two) CheckDlgButton(IDC_BYDA_DETECT_LOG, m_bRadarDetectLog);
}

void CBydaCtrlDlg::Log(const char* text) { radar::SystemLog(m_pFileManage, text); }

void CBydaCtrlDlg::OnDetectLengthSet() {
  using namespace radarrange;
  // The second edit is read only if the first passed, and nothing is stored unless both did, so a
  // rejected entry leaves the old pair in force.
  int d1 = 0, d2 = 0;
  if (!radarui::ReadInt(this, IDC_BYDA_DETECT1, kDetectLengthMin, kDetectLengthMax, "검지거리 1", &d1) ||
      !radarui::ReadInt(this, IDC_BYDA_DETECT2, kDetectLengthMin, kDetectLengthMax, "검지거리 2", &d2)) {
    return;
  }
  CLocalInfoSet& s = *m_pEnforceSet;
  if (m_nRadar == 0) {
    s.RADAR_DETECT_LENGTH_SET = d1;
    s.RADAR_DETECT_LENGTH_SET2 = d2;
    s.SaveRadarDetectLength();
  } else {
    s.RADAR_DETECT_LENGTH_B1 = d1;
    s.RADAR_DETECT_LENGTH_B2 = d2;
    s.SaveRadar2DetectLength();
  }
  char text[96];
  Log(Fmt(text, "%s Detect length Set %d - %d", Tag(), d1, d2));
  // Posted after the new lengths are stored and saved, so the main window finds them in place when
  // it handles the notice. The last argument is 1 from the first window and 2 from the second.
  if (HWND main = radar::MainWindow(s)) {
    ::PostMessage(main, kRadarDetectLengthMsg, kRadarDetectLengthCode, m_nRadar == 0 ? 1 : 2);
  }
}

void CBydaCtrlDlg::OnLineSet() {
  float lines[3];
  const int ids[3] = {IDC_BYDA_LINE1, IDC_BYDA_LINE2, IDC_BYDA_LINE3};
  // All three values go into a local array first; a bad third entry returns before the first two
  // could reach the settings.
  for (int i = 0; i < 3; ++i) {
    if (!radarui::ReadDecimal(this, ids[i], -100.0, 100.0, "Line(m)", &lines[i])) return;
  }
  CLocalInfoSet& s = *m_pEnforceSet;
  float* target = m_nRadar == 0 ? s.RADAR_LINE : s.RADAR2_LINE;
  for (int i = 0; i < 3; ++i) target[i] = lines[i];
  if (m_nRadar == 0) {
    // The writer of [Radar_Info] keys RADAR_LINE_1..3 serves RADAR_KIND 0, which this is.
    s.SaveRadarLine();
  } else {
    s.SaveRadar2Line();
  }
  char text[128];
  Log(Fmt(text, "%s SetRadarLineInfo Set %3.2f %3.2f %3.2f", Tag(), lines[0], lines[1], lines[2]));
}

void CBydaCtrlDlg::OnInstallSet() {
  float h, d, pitch, azimuth, roll;
  int direction;
  // The chain stops at the first edit that fails, and the settings are written only after all six
  // have passed. The values are stored and saved; this handler makes no call to the link.
  if (!radarui::ReadDecimal(this, IDC_BYDA_HEIGHT, 0.0, 30.0, "Height", &h) ||
      !radarui::ReadDecimal(this, IDC_BYDA_DISTANCE, -100.0, 100.0, "Distance", &d) ||
      !radarui::ReadDecimal(this, IDC_BYDA_PITCH, -90.0, 90.0, "Pitch", &pitch) ||
      !radarui::ReadDecimal(this, IDC_BYDA_AZIMUTH, -90.0, 90.0, "Azimuth", &azimuth) ||
      !radarui::ReadDecimal(this, IDC_BYDA_ROLL, -90.0, 90.0, "Roll", &roll) ||
      !radarui::ReadInt(this, IDC_BYDA_DIRECTION, 0, 255, "Direction", &direction)) {
    return;
  }
  CLocalInfoSet& s = *m_pEnforceSet;
  s.HEIGHT = h;
  s.DISTANCE = d;
  s.ANGLE_PITCH = pitch;
  s.ANGLE_AZIMUTH = azimuth;
  s.ANGLE_ROLL = roll;
  s.DIRECTION = direction;
  s.SaveRadarPosition();
  // text is larger than line because it takes the whole of line behind a prefix of 33 characters:
  // 33 + 199 + the closing null is 233, within 240.
  char line[200], text[240];
  Fmt(line, "[Set - Install] H: %d m, D: %d m, A(Pit): %d deg, A(Azi): %d deg, A(Roll): %d deg, Dir: %d",
      static_cast<int>(h * 10), static_cast<int>(d * 10), static_cast<int>(pitch * 10), static_cast<int>(azimuth * 10),
      static_cast<int>(roll * 10), direction);
  m_lists.AppendText(IDC_BYDA_PARAM_DATA, line);
  Log(Fmt(text, "[Radar1] SetRadarInstallInfo Set %s", line));
}

void CBydaCtrlDlg::OnSpeedRatioSet() {
  radarui::SetRatioPair(this, m_pEnforceSet->m_pLocalMemorySet, radarui::RatioPair::kSpeed,
                        radarui::RadarLaneEdits(m_nRadar, m_pEnforceSet->RADAR_NUMBER, IDC_BYDA_SPD_RATIO1,
                                                IDC_BYDA_SPD_RATIO2));
}

void CBydaCtrlDlg::OnRadarRatioSet() {
  radarui::SetRatioPair(this, m_pEnforceSet->m_pLocalMemorySet, radarui::RatioPair::kRadar,
                        radarui::RadarLaneEdits(m_nRadar, m_pEnforceSet->RADAR_NUMBER, IDC_BYDA_RADAR_RATIO1,
                                                IDC_BYDA_RADAR_RATIO2));
}

void CBydaCtrlDlg::OnInfoSave() {
  radarui::ToggleRadarInfoSave(this, m_pEnforceSet->m_pLocalMemorySet, IDC_BYDA_INFO_SAVE, &m_bRadarInfoSave);
}

void CBydaCtrlDlg::OnDetectLog() {
  CLocalMemorySet* mem = m_pEnforceSet->m_pLocalMemorySet;
  // Without shared memory there is nowhere to store the switch, so the member is not flipped
  // either.
  if (mem == nullptr) return;
  m_bRadarDetectLog = m_bRadarDetectLog ? 0 : 1;
  settings::StoreShared(mem->RADAR_DETECT_LOG, m_bRadarDetectLog);
  mem->SaveRadarDetectLog();
  // The box is set from the member, so what is shown follows the stored state whatever the click
  // did to the box.
  CheckDlgButton(IDC_BYDA_DETECT_LOG, m_bRadarDetectLog);
}

void CBydaCtrlDlg::OnDivSet() {
  // All eight percentages must be within 0 to kPercentMax before one is stored. The image and the
  // file arrays then receive the same values, in the order of kSpeedDivEdits, and each is saved by
  // its own writer.
  int values[8];
  for (int i = 0; i < 8; ++i) {
    if (!radarui::ReadInt(this, kSpeedDivEdits[i], 0, radarrange::kPercentMax, "I - Div", &values[i])) return;
  }
  CLocalInfoSet& s = *m_pEnforceSet;
  for (int i = 0; i < 8; ++i) {
    s.SPEED_DIVIATION_IMAGE[i] = values[i];
    s.FILE_DIVIATION_IMAGE[i] = values[i];
  }
  s.SaveSpeedDeviationImage();
  s.SaveFileDeviationImage();
  // Only the first window sends the notice; percentages set in the second one are stored and saved
  // without it.
  if (m_nRadar == 0) {
    if (HWND main = radar::MainWindow(s)) ::PostMessage(main, kRemoteControlMsg, kSpeedDeviationCode, 0);
  }
}
