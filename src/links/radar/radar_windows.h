// CRadarWindows: the radar windows of a station, as the main dialog makes, shows and ends
// them. Only a radar-triggered station (DETECTOR_KIND 2) has any, and only those of its
// RADAR_KIND:
//   0     the Byda radar windows of radar 1 and, with RADAR_NUMBER 2, of radar 2;
//   1     the radar viewer, which runs the serial radar;
//   2, 3  the UDP radar windows: with XQ_RADAR_PROTOCAL 1 radar 1 and, with RADAR_NUMBER 2,
//         radar 2; with XQ_RADAR_PROTOCAL 2 the new-configuration window.
// Every window is made hidden, so that its link runs from start-up on.
//
// Use (the main dialog, on the GUI thread):
//     m_radarWindows.Create(settings, dtu, files, view);   // start-up, radar step
//     m_radarWindows.ShowRadar1();                          // menu "Radar1 설정"
//     m_radarWindows.ShowRadar2();                          // menu "Radar2 설정"
//     m_radarWindows.Stop();                                // exit: stop commands, links end
#pragma once

#include <memory>

#include "links/radar/byda_ctrl_dlg.h"
#include "links/radar/radar_viewer_dlg.h"
#include "links/radar/utel_radar_dlg.h"

class CRadarWindows {
 public:
  CRadarWindows() = default;
  ~CRadarWindows();
  CRadarWindows(const CRadarWindows&) = delete;
  CRadarWindows& operator=(const CRadarWindows&) = delete;

  // Makes the station's radar windows (hidden) and with them their links. The pointers
  // are kept for the menu commands; options are for tests and the demo.
  void Create(CLocalInfoSet* settings, CDtuControl* dtu, CFileManage* files, CRadarMainView* view,
              CWnd* parent = nullptr, RadarDialogOptions options = {});
  // The radar menu commands: show radar 1's (or 2's) window of the configured kind,
  // making it first when it does not exist yet. The serial radar's viewer is radar 1's.
  void ShowRadar1();
  void ShowRadar2();
  // Program exit: the UDP radars get their stop command, then every link stops (timers,
  // threads, sockets, ports). Once only.
  void Stop();
  // The radar viewer's two notice counts to 0.
  void ClearCounters();

  CBydaCtrlDlg* Byda1() { return m_pBydaCtrlDlg.get(); }
  CBydaCtrlDlg2* Byda2() { return m_pBydaCtrlDlg2.get(); }
  CRadarViewerDlg* Viewer() { return m_pRadarViewerDlg.get(); }
  CUtelRadarDlg* Utel1() { return m_pUtelRadarDlg.get(); }
  CUtelRadar2Dlg* Utel2() { return m_pUtelRadar2Dlg.get(); }
  CUtelRadarNewDlg* UtelNew() { return m_pUtelRadarNewDlg.get(); }

 private:
  template <typename Dialog>
  void Make(std::unique_ptr<Dialog>& dialog);

  CLocalInfoSet* m_pEnforceSet = nullptr;
  CDtuControl* m_pDtuControl = nullptr;
  CFileManage* m_pFileManage = nullptr;
  CRadarMainView* m_pVehicleView = nullptr;
  CWnd* m_pParent = nullptr;
  RadarDialogOptions m_options;
  bool m_bStopped = false;
  std::unique_ptr<CBydaCtrlDlg> m_pBydaCtrlDlg;
  std::unique_ptr<CBydaCtrlDlg2> m_pBydaCtrlDlg2;
  std::unique_ptr<CRadarViewerDlg> m_pRadarViewerDlg;
  std::unique_ptr<CUtelRadarDlg> m_pUtelRadarDlg;
  std::unique_ptr<CUtelRadar2Dlg> m_pUtelRadar2Dlg;
  std::unique_ptr<CUtelRadarNewDlg> m_pUtelRadarNewDlg;
};
