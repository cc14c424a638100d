#include "app/tarvelo_app.h"

#include "app/tarvelo_dlg.h"
#include "platform/trace.h"

int CTarveloApp::InitInstance() {
  if (!m_instance.TryAcquire(m_edition.mutex_name)) return 0;
  platform::MessageLoop loop;
  loop.BindToCurrentThread();
  int code = 0;
  {
    CTarveloDlg dlg(m_edition, loop);
    m_pMainWnd = &dlg;
    if (m_onDialog) m_onDialog(dlg);
    code = dlg.DoModal();
    m_pMainWnd = nullptr;
  }
  platform::DebugTraceF("[Main] %s exit code %d", m_edition.program_name, code);
  return code;
}
