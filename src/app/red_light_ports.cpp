// The red-light parts behind the main dialog's interfaces (see red_light_ports.h).
#include "app/red_light_ports.h"

#include <memory>
#include <mutex>

#include "evidence/make_violation_file.h"
#include "platform/trace.h"
#include "settings/local_info_set.h"
#include "settings/shared_word.h"
#include "signal/cls_lattice.h"
#include "signal/signal_violation.h"
#include "signal/track_view.h"

namespace {

// CClsLattice with its control object CNClsLatticeDlg.
class CCaptureBoardLink : public CCaptureBoardPort {
 public:
  // Members are built in declaration order, so m_lattice exists by the time m_dialog receives its
  // raw pointer; swapping the two declarations would read m_lattice before it is built.
  explicit CCaptureBoardLink(CLocalInfoSet* settings)
      : m_pEnforceSet(settings),
        m_lattice(std::make_unique<CClsLattice>(settings)),
        m_dialog(std::make_unique<CNClsLatticeDlg>(settings, m_lattice.get())) {
    // The sink keeps this link's address and holds m_csSink for the whole FeedFrame call. That is
    // what makes SetTrackView wait for a frame in progress; a frame that arrives while m_pView is
    // null is dropped.
    m_lattice->SetFrameSink([this](const BYTE* grey) {
      std::lock_guard<std::mutex> lock(m_csSink);
      if (m_pView) m_pView->FeedFrame(grey);
    });
  }
  ~CCaptureBoardLink() override {
    // The capture thread ends before the board object that it reads goes.
    m_dialog->StopCaptureThread();
    SetTrackView(nullptr);
    // The dialog goes first because it was given a raw pointer to the board object.
    m_dialog.reset();
    m_lattice.reset();
    platform::DebugTrace("[MainCCU] capture board released");
  }
  CCaptureBoardLink(const CCaptureBoardLink&) = delete;
  CCaptureBoardLink& operator=(const CCaptureBoardLink&) = delete;

  CClsLattice& Lattice() { return *m_lattice; }
  CNClsLatticeDlg& Dialog() { return *m_dialog; }
  // The view the frames go to (null: none). Returns once no frame is inside the old one.
  void SetTrackView(CTrackView* view) {
    // The mutex is not recursive, so a view must not call this from within FeedFrame: the thread
    // would wait for itself.
    std::lock_guard<std::mutex> lock(m_csSink);
    m_pView = view;
  }

  void InitCaptureBuffers() override { m_lattice->InitCaptureBuffers(); }
  int DeviceInit() override { return m_lattice->DeviceInit(); }
  void GetVideoSync() override { m_lattice->GetVideoSync(); }
  void InitVideoChannels() override { m_lattice->InitVideoChannels(); }
  void StartCaptureThread() override { m_dialog->StartCaptureThread(); }
  void StopCaptureThread() override { m_dialog->StopCaptureThread(); }
  void ApplyDecoderSettings() override { m_dialog->ApplyDecoderSettings(); }
  void SetDayNightDecoder(int night) override { m_dialog->SetDayNightDecoder(night); }
  void OnClsExit() override { m_dialog->OnClsExit(); }
  void SendTrackingImageNotice() override { m_lattice->SendTrackingImageNotice(); }
  void RequestTrackingImage() override {
    settings::StoreShared(m_pEnforceSet->bTrackImageReq[0], 1);
    settings::StoreShared(m_pEnforceSet->bTrackImageReq[1], 1);
  }
  // Same switch as SetCaptureRunning: both end in SetProcessing, so whichever is called last
  // decides for both.
  void SetFeedTrackers(int on) override { m_lattice->SetProcessing(on); }
  // The eight-frame grab starts with its index at 0.
  void StartVirtualTracking(int* counter, int* flag) override {
    m_lattice->RequestEightFrames();
    if (counter) *counter = 0;
    if (flag) *flag = 1;
  }
  int FrameCount() override { return m_lattice->FrameCount(); }
  // Frames since the last check of the main timer.
  int FrameCheckCount() override { return m_lattice->FrameCount() - m_nCheckBase; }
  void ClearFrameCheckCount() override { m_nCheckBase = m_lattice->FrameCount(); }
  int AliveCount() override { return m_lattice->FrameArrived(); }
  void SetCaptureRunning(int on) override { m_lattice->SetProcessing(on); }
  bool RequestEvidencePicture(int camera, const char* path, bool speed) override {
    return m_lattice->RequestEvidencePicture(camera, path, speed);
  }
  CWnd* ControlWindow(CWnd* parent) override {
    // Once the window exists, later calls return it and ignore `parent`, which may then be null.
    // The link keeps ownership; callers must not delete the result.
    if (m_dialog->GetSafeHwnd() != nullptr) return m_dialog.get();
    if (parent == nullptr || !m_dialog->Create(parent)) return nullptr;
    m_dialog->ShowWindow(SW_HIDE);
    return m_dialog.get();
  }

 private:
  CLocalInfoSet* m_pEnforceSet;
  std::unique_ptr<CClsLattice> m_lattice;
  std::unique_ptr<CNClsLatticeDlg> m_dialog;
  std::mutex m_csSink;
  // Borrowed from the tracking view link, and used only under m_csSink.
  CTrackView* m_pView = nullptr;
  int m_nCheckBase = 0;
};

// The tracking view "VehicleTracking", registered on the main dialog's loop.
class CTrackViewLink : public CTrackViewPort {
 public:
  // board: the capture input that feeds the view (null: none).
  // surface_parent: the window on which the tracking picture is shown (null: none).
  CTrackViewLink(CLocalInfoSet* settings, platform::MessageLoop& loop, CCaptureBoardLink* board, CWnd* surface_parent)
      : m_view(settings), m_pBoard(board) {
    if (surface_parent) {
      // The picture the trackers and the capture input draw on; the view places it.
      m_surface = std::make_unique<CWnd>();
      // Failure is not fatal: the view is then created without a drawing surface, and Surface()
      // returns null.
      if (m_surface->CreateEx(0, kSurfaceClass, "", WS_CHILD | WS_VISIBLE, RECT{0, 0, 325, 320}, surface_parent, 0)) {
        m_view.SetSurface(m_surface.get());
      } else {
        platform::DebugTrace("[MainCCU] tracking picture: window not created");
        m_surface.reset();
      }
    }
    // From this call on frames can reach the view, so it comes after the surface is set and only
    // when Create succeeded. If Create fails or there is no board, the view stays without frames.
    if (m_view.Create(loop) && m_pBoard) m_pBoard->SetTrackView(&m_view);
  }
  ~CTrackViewLink() override {
    // Cutting the feed first waits out a frame inside m_view, so none can arrive while the view
    // closes. The board link must still exist here: delete the tracking view link before the board
    // link.
    if (m_pBoard) m_pBoard->SetTrackView(nullptr);
    m_view.OnClose();  // nothing draws on the picture after this
    // Members are destroyed in reverse order of declaration, which would take the picture after
    // m_view; this reset removes it earlier, once the view has closed.
    m_surface.reset();
    platform::DebugTrace("[MainCCU] tracking view closed");
  }
  CTrackViewLink(const CTrackViewLink&) = delete;
  CTrackViewLink& operator=(const CTrackViewLink&) = delete;

  CTrackView& View() { return m_view; }
  CWnd* Surface() { return m_surface.get(); }
  HWND Window() override { return m_view.GetSafeHwnd(); }
  void SetMainWindow(HWND hwnd) override { m_view.SetMainWindow(hwnd); }
  void LoadTrackSetup() override { m_view.LoadTrackSetup(); }
  void SetTrackingLane(int camera, int loop_lane, int target_lane) override {
    m_view.SetTrackingLane(camera, loop_lane, target_lane);
  }
  int OpenTracks() override { return m_view.OpenTracks(); }

 private:
  static constexpr const char* kSurfaceClass = "TrackingPicture";
  std::unique_ptr<CWnd> m_surface;
  CTrackView m_view;
  CCaptureBoardLink* m_pBoard;
};

// One camera's signal-violation object.
class CSignalViolationLink : public CSignalViolationPort {
 public:
  // The object draws through `view` and `status` (either may be null), which it keeps.
  CSignalViolationLink(int camera, CLocalInfoSet* settings, std::unique_ptr<CSignalMainView> view,
                       std::unique_ptr<CSignalStatusLines> status)
      : m_view(std::move(view)), m_status(std::move(status)), m_object(camera, settings, m_view.get(), m_status.get()) {}
  ~CSignalViolationLink() override {
    platform::DebugTraceF("[MainCCU] signal violation object %d released", m_object.m_nCamera);
  }
  CSignalViolationLink(const CSignalViolationLink&) = delete;
  CSignalViolationLink& operator=(const CSignalViolationLink&) = delete;

  CSignalViolation& Object() { return m_object; }
  void TrackingStartIndex(int camera, int trigger_index, int loop_lane) override {
    m_object.TrackingStartIndex(camera, trigger_index, loop_lane);
  }
  void TrackingResultRecv(int camera) override { m_object.TrackingResultRecv(camera); }
  void TrackingDropped(int camera, int trigger_index) override { m_object.TrackingDropped(camera, trigger_index); }
  void MakeSignalViolationResult(int camera, int slot) override { m_object.MakeSignalViolationResult(camera, slot); }
  void RedLampRecordFailed(int camera, int trigger_index, bool logged) override {
    m_object.RedLampRecordFailed(camera, trigger_index, logged);
  }
  void GiveUpOpenTracks() override { m_object.GiveUpOpenTracks(); }
  void CheckSignalLampKind(int camera, BYTE lamp_state) override { m_object.CheckSignalLampKind(camera, lamp_state); }
  void SignalLampCycleCheck(int camera, BYTE lamp_state, char reason, int32_t red_time, BYTE data0) override {
    m_object.SignalLampCycleCheck(camera, lamp_state, reason, red_time, data0);
  }
  void CheckFourLampError(int by_timer) override { m_object.CheckFourLampError(by_timer); }
  void SetLampModelState(int normal, int broken) override { m_object.SetLampModelState(normal, broken); }

 private:
  // Declared before the object: they outlive it.
  std::unique_ptr<CSignalMainView> m_view;
  std::unique_ptr<CSignalStatusLines> m_status;
  // Takes its raw pointers from m_view and m_status, not from the constructor's parameters, which
  // are already moved from and empty at that point.
  CSignalViolation m_object;
};

}  // namespace

CCaptureBoardPort* NewCaptureBoardLink(CLocalInfoSet* settings) { return new CCaptureBoardLink(settings); }

CTrackViewPort* NewTrackViewLink(CLocalInfoSet* settings, platform::MessageLoop& loop, CCaptureBoardPort* board,
                                 CWnd* surface_parent) {
  // The view needs the concrete link for SetTrackView, which the port does not offer. The cast
  // gives null for a null port or one of another class, and the view is then made without a frame
  // source.
  return new CTrackViewLink(settings, loop, dynamic_cast<CCaptureBoardLink*>(board), surface_parent);
}

// Null also comes back for a port of another class and for a link whose picture window is absent.
// The window belongs to the link, so the pointer is dead once the link is deleted.
CWnd* TrackViewSurface(CTrackViewPort* view) {
  auto* link = dynamic_cast<CTrackViewLink*>(view);
  return link ? link->Surface() : nullptr;
}

CSignalViolationPort* NewSignalViolationLink(int camera, CLocalInfoSet* settings, CMakeViolationFile* maker,
                                             HWND main_window, std::unique_ptr<CSignalMainView> view,
                                             std::unique_ptr<CSignalStatusLines> status) {
  auto* link = new CSignalViolationLink(camera, settings, std::move(view), std::move(status));
  // The lambda keeps the bare `maker` pointer, so the maker must live for as long as the object
  // may ask for a file kind. Without a maker no lookup is installed.
  if (maker) link->Object().SetLaneFileKind([maker](BYTE lamp) { return maker->GetLaneFileKind(lamp); });
  link->Object().SetMainWindow(main_window);
  return link;
}
