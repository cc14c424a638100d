#include "app/tarvelo_app.h"

#include "app/tarvelo_dlg.h"
#include "platform/trace.h"
#include "ui/gui.h"

int CTarveloApp::InitInstance() {
  if (!m_instance.TryAcquire(m_edition.mutex_name)) return 0;
  // With a GUI application on this thread the main window's messages and timers are
  // served by its event loop, so the station's windows live on the same thread.
  platform::MessageLoop own_loop;
  platform::MessageLoop* loop = &own_loop;
  if (ui::InitGui()) {
    loop = &ui::GuiLoop();
  } else {
    own_loop.BindToCurrentThread();
  }
  int code = 0;
  {
    CTarveloDlg dlg(m_edition, *loop);
    m_pMainWnd = &dlg;
    if (m_onDialog) m_onDialog(dlg);
    code = dlg.DoModal();
    m_pMainWnd = nullptr;
  }
  platform::DebugTraceF("[Main] %s exit code %d", m_edition.program_name, code);
  return code;
}
