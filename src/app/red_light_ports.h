// The red-light side of the main dialog: the capture board with its control object, the
// tracking view and the signal-violation objects behind the main dialog's interfaces.
//
// The capture board hands its grey frames to the tracking view through a sink that the
// view's adapter detaches before the view closes, so no frame is inside a tracker while
// the view releases it, whatever order the two are destroyed in.
#pragma once

#include <memory>

#include "app/main_ports.h"
#include "platform/window.h"
#include "signal/signal_interfaces.h"
#include "ui/wnd.h"

class CLocalInfoSet;
class CMakeViolationFile;

// CClsLattice with its control object CNClsLatticeDlg.
CCaptureBoardPort* NewCaptureBoardLink(CLocalInfoSet* settings);
// The tracking view, registered on `loop`; fed by `board` when it is one that
// NewCaptureBoardLink made. With `surface_parent` (the main window) the view draws the
// tracking picture on a child window of it, made here (GUI thread) and destroyed with the
// view.
CTrackViewPort* NewTrackViewLink(CLocalInfoSet* settings, platform::MessageLoop& loop, CCaptureBoardPort* board,
                                 CWnd* surface_parent = nullptr);
// The tracking picture of a view that NewTrackViewLink made (null without one).
CWnd* TrackViewSurface(CTrackViewPort* view);
// One camera's signal-violation object, with the maker's lamp-file kinds (maker may be
// null), the main window that hears its 0x425 notices, and the main view's and the status
// window's lines it draws on (null: not shown). The object keeps the two adapters.
CSignalViolationPort* NewSignalViolationLink(int camera, CLocalInfoSet* settings, CMakeViolationFile* maker,
                                             HWND main_window, std::unique_ptr<CSignalMainView> view = nullptr,
                                             std::unique_ptr<CSignalStatusLines> status = nullptr);
