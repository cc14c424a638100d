/*
 * Builds two settings windows and hands each to the caller as sole owner; when Create fails, the
 * local unique_ptr destroys the dialog and the caller gets null.
 */
#include "app/menu_dialogs.h"

#include "links/field/ptlc_ctrl_dlg.h"
#include "settings/addition_info_dlg.h"

std::unique_ptr<CDialog> OpenAdditionInfoWindow(CLocalInfoSet* settings, CWnd* parent) {
  auto dlg = std::make_unique<CAdditionInfoSet>(settings, parent);
  if (!dlg->Create(parent)) return nullptr;
  dlg->ShowWindow(SW_SHOW);
  return dlg;
}

std::unique_ptr<CDialog> CreatePtlcControlWindow(CLocalInfoSet* settings, CPtlcControl* ptlc, CWnd* parent) {
  auto dlg = std::make_unique<CPTLCCtrlDlg>(settings, ptlc, parent);
  if (!dlg->Create(parent)) return nullptr;
  return dlg;
}
