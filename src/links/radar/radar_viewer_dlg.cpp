/*
 * Runs the serial radar's window, which owns the radar link and shows what it reports. Opening the
 * dialog fills the edits from the settings and then starts the link; its notices come back through
 * OnCopyData, which counts them by lane and adds their text to a list. The set buttons read and
 * check their edits, store the values in the shared settings and save them. The link is stopped in
 * the destructor at the latest.
 */
#include "links/radar/radar_viewer_dlg.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "links/dtu/dtu_control.h"
#include "settings/local_info_set.h"

namespace {

using ui::Ctl;

// Items with id -1 are labels and frames the code does not address; the others are reached by
// their IDC_RV_ number, in MapClicked and in the text and list calls.
const ui::DlgItem kItems[] = {
    {-1, Ctl::Static, "Lane 1", 7, 7, 40, 8},
    {IDC_RV_LANE1_LIST, Ctl::ListBox, "", 7, 17, 300, 90},
    {-1, Ctl::Static, "Lane 2", 7, 111, 40, 8},
    {IDC_RV_LANE2_LIST, Ctl::ListBox, "", 7, 121, 300, 90},
    {-1, Ctl::Static, "No Lane", 7, 215, 40, 8},
    {IDC_RV_NO_LANE_LIST, Ctl::ListBox, "", 7, 225, 300, 70},
    {IDC_RV_COUNTS, Ctl::Static, "0 / 0", 60, 7, 80, 8},
    {IDC_RV_LIST_STOP, Ctl::Button, "List Stop", 150, 4, 50, 12},
    // Detection lengths.
    {-1, Ctl::Group, "검지거리", 315, 7, 120, 34},
    {IDC_RV_DETECT1, Ctl::Edit, "", 321, 21, 30, 12, ui::kNumber},
    {IDC_RV_DETECT2, Ctl::Edit, "", 354, 21, 30, 12, ui::kNumber},
    {IDC_RV_DETECT_SET, Ctl::Button, "검지거리", 388, 20, 42, 14},
    // Lane bounds across the road.
    {-1, Ctl::Group, "차선", 315, 45, 120, 50},
    {-1, Ctl::Static, "1", 321, 59, 8, 8},
    {IDC_RV_LANE1_START, Ctl::Edit, "", 330, 57, 34, 12},
    {IDC_RV_LANE1_END, Ctl::Edit, "", 367, 57, 34, 12},
    {-1, Ctl::Static, "2", 321, 75, 8, 8},
    {IDC_RV_LANE2_START, Ctl::Edit, "", 330, 73, 34, 12},
    {IDC_RV_LANE2_END, Ctl::Edit, "", 367, 73, 34, 12},
    {IDC_RV_LANE_SET, Ctl::Button, "차선", 405, 64, 26, 14},
    // Ratios and the analysis switch.
    {IDC_RV_SPD_RATIO1, Ctl::Edit, "", 321, 101, 30, 12},
    {IDC_RV_SPD_RATIO2, Ctl::Edit, "", 354, 101, 30, 12},
    {IDC_RV_SPD_SET, Ctl::Button, "설정", 388, 100, 42, 14},
    {IDC_RV_RADAR_RATIO1, Ctl::Edit, "", 321, 119, 30, 12},
    {IDC_RV_RADAR_RATIO2, Ctl::Edit, "", 354, 119, 30, 12},
    {IDC_RV_RADAR_SET, Ctl::Button, "설정", 388, 118, 42, 14},
    {IDC_RV_INFO_SAVE, Ctl::Check, "Radar Info Save", 321, 139, 80, 10},
};

// The title is the constant declared beside the notice codes, so the link and the window agree on
// the name; a literal here could drift from it.
const ui::DlgTemplate kTemplate{179, kRadarViewerTitle, 442, 302, "굴림", 9, 0, kItems};

// The notice counts run from 0 to 9998.
int Advance(std::atomic<int>& count) {
  int next = count.load() + 1;
  // 9998 + 1 gives 9999, which becomes 0. The load and the store are separate steps, so each count
  // relies on one caller at a time.
  if (next >= 9999) next = 0;
  count = next;
  return next;
}

}  // namespace

CRadarViewerDlg::CRadarViewerDlg(CLocalInfoSet* settings, CDtuControl* dtu, CFileManage* files, CRadarMainView* view,
                                 CWnd* parent, CRadarTriggerSink* sink)
    : CDialog(kTemplate, parent),
      m_pEnforceSet(settings),
      m_pDtuControl(dtu),
      m_pFileManage(files),
      m_pVehicleView(view),
      m_pSink(sink),
      m_lists(this) {
  // Without a sink from the caller, the window makes one over the DTU object and owns it through
  // m_pDtuSink; m_pSink only points to the one in use. A sink passed in stays the caller's and
  // must outlive the link.
  if (m_pSink == nullptr) {
    m_pDtuSink = std::make_unique<CDtuRadarTriggerSink>(dtu);
    m_pSink = m_pDtuSink.get();
  }
  MapClicked(IDC_RV_DETECT_SET, [this] { OnDetectLengthSet(); });
  MapClicked(IDC_RV_LIST_STOP, [this] { OnListStop(); });
  MapClicked(IDC_RV_LANE_SET, [this] { OnLaneSet(); });
  MapClicked(IDC_RV_SPD_SET, [this] { OnSpeedRatioSet(); });
  MapClicked(IDC_RV_RADAR_SET, [this] { OnRadarRatioSet(); });
  MapClicked(IDC_RV_INFO_SAVE, [this] { OnInfoSave(); });
}

// Stopping here joins the link's threads before any member is destroyed, while the sink they send
// triggers to still exists.
CRadarViewerDlg::~CRadarViewerDlg() { StopLink(); }

void CRadarViewerDlg::StopLink() {
  // The link exists only from OnInitDialog on, so a dialog that was never opened has nothing to
  // stop.
  if (m_pRadarControl) m_pRadarControl->Stop();
}

void CRadarViewerDlg::ClearCounters() {
  m_nCount1015 = 0;
  m_nCount1016 = 0;
  ShowCounts();
}

BOOL CRadarViewerDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_nCount1015 = 0;
  m_nCount1016 = 0;
  m_bListRun = true;
  // The settings object is used without a null test here and in the button handlers, so the
  // constructor must be given one; only its imaging settings may be null, and then the ratio edits
  // stay blank.
  const CLocalInfoSet& s = *m_pEnforceSet;
  const CLocalMemorySet* mem = s.m_pLocalMemorySet;
  radarui::SetInt(this, IDC_RV_DETECT1, s.RADAR_DETECT_LENGTH_SET);
  radarui::SetInt(this, IDC_RV_DETECT2, s.RADAR_DETECT_LENGTH_SET2);
  radarui::SetDecimal(this, IDC_RV_LANE2_START, "%6.2f", s.RADAR_LANE_2_S);
  radarui::SetDecimal(this, IDC_RV_LANE2_END, "%6.2f", s.RADAR_LANE_2_E);
  radarui::SetDecimal(this, IDC_RV_LANE1_START, "%6.2f", s.RADAR_LANE_1_S);
  radarui::SetDecimal(this, IDC_RV_LANE1_END, "%6.2f", s.RADAR_LANE_1_E);
  if (mem) {
    radarui::SetDecimal(this, IDC_RV_SPD_RATIO1, "%4.2f", mem->SPD_RATIO_1);
    radarui::SetDecimal(this, IDC_RV_SPD_RATIO2, "%4.2f", mem->SPD_RATIO_2);
    radarui::SetDecimal(this, IDC_RV_RADAR_RATIO1, "%4.2f", mem->RADAR_SPD_RATIO_1);
    radarui::SetDecimal(this, IDC_RV_RADAR_RATIO2, "%4.2f", mem->RADAR_SPD_RATIO_2);
    // Only a stored 1 counts as on. The result is 0 or 1, the form the toggle in OnInfoSave works
    // on.
    m_bRadarInfoSave = mem->RADAR_INFO_SAVE == 1 ? 1 : 0;
    CheckDlgButton(IDC_RV_INFO_SAVE, m_bRadarInfoSave);
  }
  m_pRadarControl = std::make_unique<CRadarControl>(m_pEnforceSet, m_pSink, m_pVehicleView, m_pFileManage);
  // Started last, because notices can arrive as soon as the threads run and the counts, m_bListRun
  // and the edits must be set by then. The result is not used, so the window opens even if the
  // port does not.
  m_pRadarControl->Start();
  return TRUE;
}

void CRadarViewerDlg::ShowCounts() {
  char text[48];
  // Lane 2's count stands first: five lane 2 notices and three of lane 1 show as "5 / 3".
  std::snprintf(text, sizeof(text), "%d / %d", m_nCount1016.load(), m_nCount1015.load());
  SetDlgItemText(IDC_RV_COUNTS, text);
}

BOOL CRadarViewerDlg::OnCopyData(COPYDATASTRUCT* data) {
  if (data == nullptr) return FALSE;
  std::string text;
  if (data->lpData != nullptr && data->cbData > 0) {
    const char* bytes = static_cast<const char*>(data->lpData);
    // The payload need not end in a zero byte, so the length is bounded by cbData; the string copy
    // then supplies the terminator InsertText relies on. A notice without data gives an empty text
    // but is still counted.
    text.assign(bytes, strnlen(bytes, data->cbData));
  }
  switch (data->dwData) {
    case kRadarNoticeLane1:
      Advance(m_nCount1015);
      ShowCounts();
      // m_bListRun holds back only the list lines; the lane counts above go on while the lists are
      // paused.
      if (m_bListRun) m_lists.InsertText(IDC_RV_LANE1_LIST, text.c_str());
      break;
    case kRadarNoticeLane2:
      Advance(m_nCount1016);
      ShowCounts();
      if (m_bListRun) m_lists.InsertText(IDC_RV_LANE2_LIST, text.c_str());
      break;
    case kRadarNoticeNoLane:
      if (m_bListRun) m_lists.InsertText(IDC_RV_NO_LANE_LIST, text.c_str());
      break;
    default:
      break;
  }
  // Every non-null message goes on to the base class, including codes the switch does not handle.
  return CDialog::OnCopyData(data);
}

void CRadarViewerDlg::OnDetectLengthSet() {
  using namespace radarrange;
  int d1 = 0, d2 = 0;
  // Both lengths are read before either is stored. With 50 and 300 the second is refused, as 300
  // is above 250, and the 50 is dropped too; the user sees one message box, since || stops at the
  // first refusal.
  if (!radarui::ReadInt(this, IDC_RV_DETECT1, kDetectLengthMin, kDetectLengthMax, "검지거리 1", &d1) ||
      !radarui::ReadInt(this, IDC_RV_DETECT2, kDetectLengthMin, kDetectLengthMax, "검지거리 2", &d2)) {
    return;
  }
  CLocalInfoSet& s = *m_pEnforceSet;
  settings::StoreShared(s.RADAR_DETECT_LENGTH_SET, d1);
  settings::StoreShared(s.RADAR_DETECT_LENGTH_SET2, d2);
  s.SaveRadarDetectLength();
  // Comes after the store and the save, so the DTU is addressed only once both new lengths are in
  // the settings.
  if (m_pDtuControl) m_pDtuControl->DtuInitSend(0);
}

void CRadarViewerDlg::OnListStop() {
  if (m_bListRun) {
    m_bListRun = false;
    SetDlgItemText(IDC_RV_LIST_STOP, "List Stop");
  } else {
    m_bListRun = true;
    SetDlgItemText(IDC_RV_LIST_STOP, "List Start");
  }
}

void CRadarViewerDlg::OnLaneSet() {
  // The serial radar's Range_Y spans -524.288 m to 524.224 m.
  float v[4];
  // The order of ids fixes the meaning of v: 0 and 1 are lane 1's start and end, 2 and 3 lane 2's.
  // The stores below must follow any change here.
  const int ids[4] = {IDC_RV_LANE1_START, IDC_RV_LANE1_END, IDC_RV_LANE2_START, IDC_RV_LANE2_END};
  for (int i = 0; i < 4; ++i) {
    // A refusal leaves before the first store, so the four bounds change together or not at all.
    // An empty edit reads as 0 and lies inside this range, so it is accepted as a bound of 0 m.
    if (!radarui::ReadDecimal(this, ids[i], -524.288, 524.224, "차선", &v[i])) return;
  }
  CLocalInfoSet& s = *m_pEnforceSet;
  settings::StoreShared(s.RADAR_LANE_1_S, v[0]);
  settings::StoreShared(s.RADAR_LANE_1_E, v[1]);
  settings::StoreShared(s.RADAR_LANE_2_S, v[2]);
  settings::StoreShared(s.RADAR_LANE_2_E, v[3]);
  s.SaveRadarLine();
}

void CRadarViewerDlg::OnSpeedRatioSet() {
  // Both lanes are marked as read because this window shows both, so neither ratio falls back on
  // its stored value. SetRatioPair returns at once if the imaging settings are null.
  radarui::SetRatioPair(this, m_pEnforceSet->m_pLocalMemorySet, radarui::RatioPair::kSpeed,
                        {IDC_RV_SPD_RATIO1, true, IDC_RV_SPD_RATIO2, true});
}

void CRadarViewerDlg::OnRadarRatioSet() {
  radarui::SetRatioPair(this, m_pEnforceSet->m_pLocalMemorySet, radarui::RatioPair::kRadar,
                        {IDC_RV_RADAR_RATIO1, true, IDC_RV_RADAR_RATIO2, true});
}

void CRadarViewerDlg::OnInfoSave() {
  // The new state comes from m_bRadarInfoSave rather than from the check box, which is then set to
  // match it.
  radarui::ToggleRadarInfoSave(this, m_pEnforceSet->m_pLocalMemorySet, IDC_RV_INFO_SAVE, &m_bRadarInfoSave);
}
