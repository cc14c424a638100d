/*
 * Picks the radar dialogs that match the station's settings, builds them hidden, shows them on
 * request and ends them. Create stores the shared pointers and options before anything else,
 * because both forms of Make read them from the members. The show commands go through Make too, so
 * a dialog that already exists is reused. Stop sets a flag that Make checks, so no dialog is built
 * after it, and the destructor runs Stop for an owner that did not.
 */
#include "links/radar/radar_windows.h"

#include "settings/local_info_set.h"

CRadarWindows::~CRadarWindows() { Stop(); }

template <typename Dialog>
void CRadarWindows::Make(std::unique_ptr<Dialog>& dialog) {
  // The pointer can still be null after this return when Stop has run, so callers test it before
  // use.
  if (dialog || m_bStopped) return;
  dialog = std::make_unique<Dialog>(m_pEnforceSet, m_pDtuControl, m_pFileManage, m_pVehicleView, m_pParent, m_options);
  dialog->Create(m_pParent);
  dialog->ShowWindow(SW_HIDE);
}

// The viewer's constructor takes the sink alone where the other dialogs take the whole options.
// This specialisation must stay above Create, whose call would otherwise instantiate the general
// template first.
template <>
void CRadarWindows::Make(std::unique_ptr<CRadarViewerDlg>& dialog) {
  if (dialog || m_bStopped) return;
  dialog = std::make_unique<CRadarViewerDlg>(m_pEnforceSet, m_pDtuControl, m_pFileManage, m_pVehicleView, m_pParent,
                                             m_options.sink);
  dialog->Create(m_pParent);
  dialog->ShowWindow(SW_HIDE);
}

void CRadarWindows::Create(CLocalInfoSet* settings, CDtuControl* dtu, CFileManage* files, CRadarMainView* view,
                           CWnd* parent, RadarDialogOptions options) {
  m_pEnforceSet = settings;
  m_pDtuControl = dtu;
  m_pFileManage = files;
  m_pVehicleView = view;
  m_pParent = parent;
  m_options = options;
  const CLocalInfoSet& s = *settings;
  if (s.DETECTOR_KIND != 2) return;
  switch (s.RADAR_KIND) {
    case 0:
      Make(m_pBydaCtrlDlg);
      if (s.RADAR_NUMBER == 2) Make(m_pBydaCtrlDlg2);
      break;
    case 1:
      Make(m_pRadarViewerDlg);
      break;
    case 2:
    case 3:
      if (s.XQ_RADAR_PROTOCAL == 1) {
        Make(m_pUtelRadarDlg);
        if (s.RADAR_NUMBER == 2) Make(m_pUtelRadar2Dlg);
      } else if (s.XQ_RADAR_PROTOCAL == 2) {
        Make(m_pUtelRadarNewDlg);
      }
      break;
    default:
      break;
  }
}

void CRadarWindows::ShowRadar1() {
  if (m_pEnforceSet == nullptr) return;
  const CLocalInfoSet& s = *m_pEnforceSet;
  CWnd* window = nullptr;
  switch (s.RADAR_KIND) {
    case 0:
      Make(m_pBydaCtrlDlg);
      window = m_pBydaCtrlDlg.get();
      break;
    case 1:
      Make(m_pRadarViewerDlg);
      window = m_pRadarViewerDlg.get();
      break;
    case 2:
    case 3:
      // Protocol 2 has its own window; every other value falls to the first-protocol window, even
      // one for which Create made nothing.
      if (s.XQ_RADAR_PROTOCAL == 2) {
        Make(m_pUtelRadarNewDlg);
        window = m_pUtelRadarNewDlg.get();
      } else {
        Make(m_pUtelRadarDlg);
        window = m_pUtelRadarDlg.get();
      }
      break;
    default:
      break;
  }
  if (window) window->ShowWindow(SW_SHOW);
}

void CRadarWindows::ShowRadar2() {
  if (m_pEnforceSet == nullptr || m_pEnforceSet->RADAR_NUMBER != 2) return;
  const CLocalInfoSet& s = *m_pEnforceSet;
  CWnd* window = nullptr;
  if (s.RADAR_KIND == 0) {
    Make(m_pBydaCtrlDlg2);
    window = m_pBydaCtrlDlg2.get();
  } else if ((s.RADAR_KIND == 2 || s.RADAR_KIND == 3) && s.XQ_RADAR_PROTOCAL == 1) {
    Make(m_pUtelRadar2Dlg);
    window = m_pUtelRadar2Dlg.get();
  }
  if (window) window->ShowWindow(SW_SHOW);
}

// Works in two passes: the stop commands need links that are still open, so no link is closed
// until every UDP dialog has sent its own.
void CRadarWindows::Stop() {
  if (m_bStopped) return;
  m_bStopped = true;
  if (m_pUtelRadarDlg) m_pUtelRadarDlg->SendStop();
  if (m_pUtelRadar2Dlg) m_pUtelRadar2Dlg->SendStop();
  if (m_pUtelRadarNewDlg) m_pUtelRadarNewDlg->SendStop();
  if (m_pBydaCtrlDlg) m_pBydaCtrlDlg->StopLink();
  if (m_pBydaCtrlDlg2) m_pBydaCtrlDlg2->StopLink();
  if (m_pRadarViewerDlg) m_pRadarViewerDlg->StopLink();
  if (m_pUtelRadarDlg) m_pUtelRadarDlg->StopLink();
  if (m_pUtelRadar2Dlg) m_pUtelRadar2Dlg->StopLink();
  if (m_pUtelRadarNewDlg) m_pUtelRadarNewDlg->StopLink();
}

void CRadarWindows::ClearCounters() {
  if (m_pRadarViewerDlg) m_pRadarViewerDlg->ClearCounters();
}
