// The station's windows as the screenshot tool shows them: each scene makes its window
// over the loaded settings and fills it as a running station would.
#pragma once

#include <memory>

#include "ui/dialog.h"

class CLocalInfoSet;

namespace screenshot {

// The main window with two cameras: simulated frames with their plate boxes and texts in
// the main view, and the status window.
std::unique_ptr<CDialog> MakeMainWindow(CLocalInfoSet* settings);
void FillMainWindow(CDialog* main);
std::unique_ptr<CDialog> MakeStatusWindow(CLocalInfoSet* settings);
void FillStatusWindow(CDialog* status);
std::unique_ptr<CDialog> MakeLaneLog(CLocalInfoSet* settings);
void FillLaneLog(CDialog* log);
std::unique_ptr<CDialog> MakeOperatorLogin(CLocalInfoSet* settings);
void FillOperatorLogin(CDialog* login);
std::unique_ptr<CDialog> MakeLocalLogin(CLocalInfoSet* settings);
std::unique_ptr<CDialog> MakeLoginChange(CLocalInfoSet* settings);
void FillLoginChange(CDialog* change);

}  // namespace screenshot
