// CTarveloApp: the process entry of the station program. It makes sure that only one copy
// of the program runs per station root and runs the main dialog on the calling thread.
#pragma once

#include <functional>

#include "platform/edition.h"
#include "platform/instance_lock.h"
#include "platform/window.h"

class CTarveloDlg;

class CTarveloApp {
 public:
  explicit CTarveloApp(const platform::Edition& edition) : m_edition(edition) {}

  // Runs the station: 0 at once when another copy holds the single-instance lock (that
  // start shows nothing and writes no log), else the main dialog's exit code. The lock is
  // held until the process ends.
  int InitInstance();

  // Called with the main dialog before it starts (the program's signal handling uses it).
  std::function<void(CTarveloDlg&)> m_onDialog;
  CTarveloDlg* m_pMainWnd = nullptr;  // while the main dialog runs

 private:
  const platform::Edition& m_edition;
  platform::InstanceLock m_instance;
};
