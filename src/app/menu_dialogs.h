// The settings windows that menu commands of the main window open, made here so that the
// main window's source needs none of their headers.
#pragma once

#include <memory>

#include "ui/dialog.h"

class CLocalInfoSet;
class CPtlcControl;

// The other-functions window (a new one for every use), created and shown; null when it
// could not be made.
std::unique_ptr<CDialog> OpenAdditionInfoWindow(CLocalInfoSet* settings, CWnd* parent);
// The PTLC control window, created (not shown); null when it could not be made.
std::unique_ptr<CDialog> CreatePtlcControlWindow(CLocalInfoSet* settings, CPtlcControl* ptlc, CWnd* parent);
