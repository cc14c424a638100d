/*
 * Draws the whole content of a dialog that has no controls: camera pictures, plate boxes, plate
 * and speed texts, statistics, and lamp, iris and device states. Positions are fixed pixels chosen
 * by camera count; with two cameras, camera 0 has the right half and the other the left. Drawing
 * goes through the display layer, which OnInitDialog points at this window and the destructor
 * releases. The main capture pictures leave their size behind, and the first plate boxes are
 * scaled from it, so a picture has to be drawn before its boxes. Settings, live counters and two
 * shared memory blocks are read at the moment of drawing.
 */
#include "app/vehicle_view.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/trace.h"
#include "services/display.h"
#include "services/shared_block_lock.h"
#include "settings/local_info_set.h"
#include "settings/local_memory_set.h"
#include "settings/shared_word.h"

namespace {

// Template 129: the view has no controls; everything is drawn.
const ui::DlgTemplate kTemplate{129, "VehicleView", 340, 480, "굴림", 9, ui::kDlgChild | ui::kDlgNoClose, {}};

// Vehicle classes 1 to 5 index this table directly; entry 0 only fills the gap, and PlateNumber
// checks the range before it looks a name up.
const char* const kClassNames[6] = {"", "승용", "버스/승합", "대형화물", "소형화물", "특장차"};

// Colour 0 wipes an area before new text goes on it; otherwise the tail of a longer earlier text
// would stay visible. Band does the same in colour 1, behind pictures and titles.
void Clear(int left, int top, int right, int bottom) { DisplayFillRect(left, top, right, bottom, 0); }
void Band(int left, int top, int right, int bottom) { DisplayFillRect(left, top, right, bottom, 1); }

}  // namespace

// The settings object is kept by pointer and read in nearly every method without a null check, so
// it must be valid and outlive the view.
CVehicleView::CVehicleView(CLocalInfoSet* settings, CWnd* parent)
    : CDialog(kTemplate, parent), m_pEnforceSet(settings) {}

CVehicleView::~CVehicleView() {
  // The drawing layer stops drawing here before the window goes.
  CWnd* previous = SetDisplayWindow(nullptr);
  // If another window had taken over the display layer in the meantime, its registration is put
  // back. If it was this window or none, the layer stays without a target.
  if (previous != nullptr && previous != this) SetDisplayWindow(previous);
}

// Only a count of exactly 2 selects the two-camera layout; any other value, 0 included, gets the
// single-camera positions.
bool CVehicleView::TwoCameras() const { return m_pEnforceSet->ENF_CAMERA_CNT == 2; }

// Picks a left edge. For example, Xc(0, 351, 1) gives 351 with two cameras, while camera 1, or
// camera 0 in the single layout, gets 1.
int CVehicleView::Xc(int camera, int x_two_cam_one, int x_other) const {
  return camera == 0 && TwoCameras() ? x_two_cam_one : x_other;
}

BOOL CVehicleView::OnInitDialog() {
  CDialog::OnInitDialog();
  // The results are not looked at here. The methods that read these blocks test their pointers and
  // draw nothing from a block that is not there.
  OpenIrisControlInfo();
  OpenTrackShareInfo();
  SetWindowPos(&wndTop, 1, 54, TwoCameras() ? 706 : 512, 730, SWP_SHOWWINDOW);
  {
    // The background of the view.
    CClientDC dc(this);
    if (dc.IsValid()) dc.FillSolidRect(0, 0, 1024, 1024, RGB(32, 32, 32));
  }
  // From here on the display functions draw into this window, until the destructor takes the
  // registration back.
  SetDisplayWindow(this);
  InitDisplayTools(0);
  // The clamp gives a count of 0 one buffer and keeps a larger count inside the two-element
  // arrays.
  const int cameras = std::clamp(m_pEnforceSet->ENF_CAMERA_CNT, 1, 2);
  for (int k = 0; k < cameras; ++k) {
    const int width = m_pEnforceSet->RECT_IMAGE_RIGHT[k] - m_pEnforceSet->RECT_IMAGE_LEFT[k];
    const int height = m_pEnforceSet->RECT_IMAGE_BOTTOM[k] - m_pEnforceSet->RECT_IMAGE_TOP[k];
    // One byte per pixel, with the width rounded up to a multiple of 4: 1390 x 1040 gets 1392 *
    // 1040 = 1447680 bytes. An empty or inverted rectangle leaves the buffer as it is, and while a
    // buffer has size 0 CopyFrame refuses every frame for it.
    if (width > 0 && height > 0) m_pFrameBuf[k] = ZeroedVector<BYTE>(static_cast<size_t>((width + 3) / 4 * 4) * height);
  }
  return TRUE;
}

BOOL CVehicleView::PreTranslateMessage(MSG* msg) {
  // Esc is swallowed here, because the standard dialog handling would turn it into a cancel
  // command and take the view away.
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) return TRUE;
  return CDialog::PreTranslateMessage(msg);
}

// Returns 0 both for a camera outside 0 to 1 and for a buffer that was not allocated.
size_t CVehicleView::FrameBufferBytes(int camera) const {
  return camera >= 0 && camera < 2 ? m_pFrameBuf[camera].size() : 0;
}

void CVehicleView::SetViewLayout() {
  // The wide window is also needed with one camera when bVideoSize is 1, because
  // DisplayRequestImage then draws a picture 700 pixels wide.
  const bool wide = TwoCameras() || m_pEnforceSet->bVideoSize == 1;
  SetWindowPos(&wndTop, 1, 52, wide ? 706 : 512, 770, 0);
  // Texts sit at different places in the two layouts, so whatever was drawn under the former one
  // has to go.
  ClearView();
}

void CVehicleView::ClearView() { Clear(0, 0, 1024, 758); }

// Zeroes the figures that DisplayCaptureRateStatus and PassVehicleLines show, for the configured
// cameras only. The counters are stored one after another without a common lock, so a reader may
// meet a half-reset set.
void CVehicleView::ResetCounters() {
  const int cameras = std::clamp(m_pEnforceSet->ENF_CAMERA_CNT, 1, 2);
  for (int k = 0; k < cameras; ++k) {
    DecisionViewCounters& c = m_counters[k];
    for (int* counter : {&c.nCaptureCount, &c.nPassCount, &c.nPlateCount, &c.nPendingCount, &c.nDeviationCount,
                         &c.nPositionDeleteCount, &c.nPassPlateCount, &c.nPassCompletePlateCount})
      settings::StoreShared(*counter, 0);
    m_pEnforceSet->nDecisionCount1[k] = 0;
    m_pEnforceSet->nDecisionCount2[k] = 0;
    m_pEnforceSet->nDecisionCount3[k] = 0;
    m_pEnforceSet->nDecisionCount4[k] = 0;
  }
}

// ---------------------------------------------------------------------------------------
// Camera pictures.

bool CVehicleView::CopyFrame(int which, const BYTE* image, int w, int h) {
  // On false the callers return before drawing anything, so the earlier picture stays on the
  // screen.
  if (image == nullptr || w <= 0 || h <= 0) return false;
  // The index is not checked; callers pass the constants 0 or 1.
  ZeroedVector<BYTE>& buffer = m_pFrameBuf[which];
  // Widening before the multiplication keeps a large w * h from overflowing int.
  const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h);
  // A frame that does not fit is refused whole, not cut, and counted. With a buffer of 1447680
  // bytes, a 1600 x 1200 frame needs 1920000 and is dropped.
  if (bytes > buffer.size()) {
    ++m_nRefusedFrames;
    platform::DebugTraceF("[View] frame %dx%d refused: larger than frame buffer %d (%zu bytes)", w, h, which + 1,
                          buffer.size());
    return false;
  }
  std::memcpy(buffer.data(), image, bytes);
  return true;
}

// Draws from frame buffer 0 whichever camera is given; the camera only decides the pane. The
// height handed on is h - 4, so the last four rows of the image are not shown.
void CVehicleView::CaptureImageDisplayOne(int camera, const BYTE* image, int w, int h) {
  if (!CopyFrame(0, image, w, h)) return;
  const int x = Xc(camera, 351, 1);
  const int width = TwoCameras() ? 352 : 507;
  const int height = TwoCameras() ? 263 : 336;
  Band(x, 1, x + 350, 260);
  DisplayCaptureImage1(x, 1, width, height, m_pFrameBuf[0].data(), w, h - 4);
  // This size must describe the picture now in the pane, since DrawFirstPlateRectOne divides its
  // coordinates by a scale taken from it.
  NotePicture(PaneOf(camera), w, h);
  platform::DebugTraceF("CaptureImageDisplayOne %d, %d, %d, %d", x, 1, width, height);
}

// Draws straight from the caller's memory instead of a frame buffer, so the buffer size sets no
// limit on the picture here.
void CVehicleView::CaptureImageShowOne(int camera, const BYTE* image, int w, int h) {
  if (image == nullptr) return;
  const int x = Xc(camera, 351, 1);
  Band(x, 1, x + 350, 260);
  DisplayCaptureImage1(x, 1, TwoCameras() ? 352 : 507, TwoCameras() ? 263 : 336, image, w, h - 4);
  NotePicture(PaneOf(camera), w, h);
}

// Follows the same steps as CaptureImageDisplayOne and uses the same buffer 0, so either call
// overwrites the frame held by the other.
void CVehicleView::CaptureIrisImageDisplayOne(int camera, const BYTE* image, int w, int h) {
  if (!CopyFrame(0, image, w, h)) return;
  const int x = Xc(camera, 351, 1);
  const int width = TwoCameras() ? 352 : 507;
  const int height = TwoCameras() ? 263 : 336;
  Band(x, 1, x + 350, 260);
  DisplayCaptureImage1(x, 1, width, height, m_pFrameBuf[0].data(), w, h - 4);
  NotePicture(PaneOf(camera), w, h);
  platform::DebugTraceF("CaptureIrisImageDisplayOne %d, %d, %d, %d", x, 1, width, height);
}

// The camera argument is ignored: the picture goes to the left pane at (1, 1) and its size is
// noted for pane 1.
void CVehicleView::CaptureImageDisplayTwo(int, const BYTE* image, int w, int h) {
  if (image == nullptr) return;
  Band(1, 1, 351, 260);
  DisplayCaptureImage2(1, 1, 352, 263, image, w, h - 4);
  NotePicture(1, w, h);
  platform::DebugTraceF("CaptureImageDisplayTwo %d, %d, %d, %d", 1, 1, 352, 263);
}

void CVehicleView::CaptureImageShowTwo(int, const BYTE* image, int w, int h) {
  if (image == nullptr) return;
  Band(1, 1, 351, 260);
  DisplayCaptureImage2(1, 1, 352, 263, image, w, h - 4);
  NotePicture(1, w, h);
}

// Works from frame buffer 1, which OnInitDialog allocates only when two or more cameras are
// configured. With one camera that buffer is empty, so CopyFrame refuses the frame and nothing is
// drawn.
void CVehicleView::CaptureIrisImageDisplayTwo(int, const BYTE* image, int w, int h) {
  if (!CopyFrame(1, image, w, h)) return;
  Band(1, 1, 351, 260);
  DisplayCaptureImage2(1, 1, 352, 263, m_pFrameBuf[1].data(), w, h - 4);
  NotePicture(1, w, h);
  platform::DebugTraceF("CaptureIrisImageDisplayTwo %d, %d, %d, %d", 1, 1, 352, 263);
}

// Small pictures are half the width of a main pane in the two-camera layout, 176 against 352.
// Their size is not noted, because the second plate boxes use fixed divisors.
void CVehicleView::CaptureImageSmallDisplayOne(int camera, const BYTE* image, int w, int h) {
  int x = 1, y = 263;
  if (!TwoCameras()) {
    x = 325;
    y = 338;
  } else if (camera == 0) {
    x = 527;
    y = 265;
  }
  DisplayCaptureImage1(x, y, 176, 131, image, w, h - 4);
}

void CVehicleView::CaptureImageSmallDisplayTwo(int, const BYTE* image, int w, int h) {
  DisplayCaptureImage2(176, 265, 176, 131, image, w, h - 4);
}

void CVehicleView::DisplayRequestImage(int camera, const BYTE* image, int w, int h) {
  // The camera is checked because it indexes m_nReqImageKind further down.
  if (image == nullptr || camera < 0 || camera > 1) return;
  // In this mode both cameras draw at the same enlarged place, one over the other, and the board
  // number in the text tells them apart.
  if (m_pEnforceSet->bVideoSize == 1) {
    (camera == 0 ? DisplayCameraImage1 : DisplayCameraImage2)(1, 1, 700, 463, image, w, h - 4);
    char text[40];
    std::snprintf(text, sizeof(text), "Board ID = %d", camera);
    ::DisplayColorText(1, 11, 14, text, 1);
    return;
  }
  const int x = Xc(camera, 351, 1);
  (camera == 0 ? DisplayCameraImage1 : DisplayCameraImage2)(x, 1, TwoCameras() ? 352 : 507,
                                                            TwoCameras() ? 263 : 336, image, w, h - 4);
  // Kinds other than 1 to 3 get no label. The size of a requested picture is not noted, so plate
  // boxes keep the scale of the last capture picture.
  const int kind = m_pEnforceSet->m_nReqImageKind[camera];
  const char* label = kind == 1 ? "Init Image" : kind == 2 ? "Soft Trigger" : kind == 3 ? "Remote Trigger" : nullptr;
  if (label != nullptr) ::DisplayColorText(TwoCameras() ? (camera == 0 ? 550 : 200) : 350, 10, 14, label, 0);
}

// The small picture lies in the lower right corner of the main pane. With one camera 388 + 120 =
// 508 and 257 + 80 = 337, the far edges of a 507 x 336 picture at (1, 1).
void CVehicleView::DisplayRequestImageSmall(int camera, const BYTE* image, int w, int h) {
  if (!TwoCameras()) {
    DisplayCameraImage1(388, 257, 120, 80, image, w, h - 4);
  } else if (camera == 0) {
    DisplayCameraImage1(585, 180, 115, 80, image, w, h - 4);
  } else {
    DisplayCameraImage2(235, 180, 115, 80, image, w, h - 4);
  }
}

// Wipes the small picture and the speed and plate lines of TwoCutLines. With two cameras the rows
// from 308 to 368 go, and the first line at 288 stays; with one camera all four lines from 460 to
// 540 go. The rectangles must follow if those positions are moved.
void CVehicleView::Lane1Clear() {
  if (TwoCameras()) {
    Clear(527, 265, 879, 396);
    platform::DebugTraceF("Lane1Clear %d, %d, %d, %d", 527, 265, 879, 396);
    Clear(353, 308, 523, 368);
  } else {
    Clear(325, 338, 677, 469);
    platform::DebugTraceF("Lane1Clear %d, %d, %d, %d", 325, 338, 677, 469);
    Clear(3, 460, 173, 540);
  }
}

// The counterpart for the left half: the area of CaptureImageSmallDisplayTwo and the last three
// lines written by Display2CutSpeedInfoTwo.
void CVehicleView::Lane2Clear() {
  Clear(176, 265, 353, 396);
  platform::DebugTraceF("Lane2Clear %d, %d, %d, %d", 176, 265, 353, 396);
  Clear(3, 308, 173, 368);
}

// ---------------------------------------------------------------------------------------
// Plate boxes.

bool CVehicleView::RuleA(double* dx, double* dy) const {
  // RuleA gives the fixed scale used until a picture size is known, and its result says whether a
  // real box can be drawn. It fails only when ENF_THREAD_CNT is 1 and CAMERA_SN is none of 1, 2
  // and 3. A missing memory set counts as 0, so it fails too with one thread.
  const CLocalMemorySet* m = m_pEnforceSet->m_pLocalMemorySet;
  const int sn = m ? m->CAMERA_SN : 0;
  if (m_pEnforceSet->ENF_THREAD_CNT != 1 || sn == 2) {
    *dx = 3.98;
    *dy = 6.84;
    return true;
  }
  if (sn == 1 || sn == 3) {
    *dx = 2.76;
    *dy = 5.35;
    return true;
  }
  return false;
}

// True in exactly the cases where RuleA returns true, for boxes that bring their own divisors. The
// two conditions have to be changed together.
bool CVehicleView::RuleB() const {
  const CLocalMemorySet* m = m_pEnforceSet->m_pLocalMemorySet;
  const int sn = m ? m->CAMERA_SN : 0;
  return !(m_pEnforceSet->ENF_THREAD_CNT == 1 && sn != 1 && sn != 2 && sn != 3);
}

void CVehicleView::PlateRect(int ox, int oy, double dx, double dy, int left, int top, int right, int bottom,
                             int colour) {
  // Zero divisors mean that no scale applies. The box then shrinks to a single point at the pane's
  // origin, and the divisions below are not reached.
  if (dx <= 0 || dy <= 0) {
    DisplayRect(ox, oy, ox, oy, colour);
    return;
  }
  // Corners come in picture pixels and are divided down to pane pixels, with the fraction cut off.
  // A left of 800 with dx 3.98 gives 201, and with origin 351 the edge is drawn at 552.
  DisplayRect(ox + static_cast<int>(left / dx), oy + static_cast<int>(top / dy), ox + static_cast<int>(right / dx),
              oy + static_cast<int>(bottom / dy), colour);
}

void CVehicleView::NotePicture(int pane, int w, int h) {
  // A height of 4 or less would leave no rows once the four undrawn ones are taken off. Such a
  // call keeps the former size instead of storing one that cannot be used.
  if (pane < 0 || pane > 1 || w <= 0 || h <= 4) return;
  m_nPictureW[pane] = w;
  m_nPictureH[pane] = h;
}

// A 1408 x 1056 picture in the two-camera layout gives 1408 / 352 = 4.0 and 1052 / 263 = 4.0.
void CVehicleView::PictureDivisors(int pane, double* dx, double* dy) const {
  const int w = m_nPictureW[pane], h = m_nPictureH[pane];
  // With no usable size the outputs are left alone, so the fixed values that RuleA put there stay
  // in force.
  if (w <= 0 || h <= 4) return;
  // The picture's w x (h - 4) pixels are stretched over the pane.
  *dx = static_cast<double>(w) / (TwoCameras() ? 352 : 507);
  *dy = static_cast<double>(h - 4) / (TwoCameras() ? 263 : 336);
}

void CVehicleView::DrawFirstPlateRectOne(int camera, int left, int top, int right, int bottom) {
  double dx = 0, dy = 0;
  // The order matters: RuleA decides whether there is a scale at all and supplies the fallback,
  // then the real picture size replaces it. When RuleA fails, both stay 0 and PlateRect draws a
  // point.
  if (RuleA(&dx, &dy)) PictureDivisors(PaneOf(camera), &dx, &dy);
  PlateRect(Xc(camera, 351, 1), 1, dx, dy, left, top, right, bottom, 4);
}

void CVehicleView::DrawFirstPlateRectTwo(int camera, int left, int top, int right, int bottom) {
  DrawFirstPlateRectOne(camera, left, top, right, bottom);
}

// Scales just as DrawFirstPlateRectOne does and differs only in the colour, 10 instead of 4.
void CVehicleView::DrawFirstPlateRectOneGreen(int camera, int left, int top, int right, int bottom) {
  double dx = 0, dy = 0;
  if (RuleA(&dx, &dy)) PictureDivisors(PaneOf(camera), &dx, &dy);
  PlateRect(Xc(camera, 351, 1), 1, dx, dy, left, top, right, bottom, 10);
}

void CVehicleView::DrawFirstPlateRectTwoGreen(int camera, int left, int top, int right, int bottom) {
  DrawFirstPlateRectOneGreen(camera, left, top, right, bottom);
}

void CVehicleView::DrawSecondPlateRectOne(int camera, int left, int top, int right, int bottom) {
  const int ox = TwoCameras() && camera == 0 ? 526 : 325;
  const int oy = TwoCameras() && camera == 0 ? 265 : 338;
  const bool ok = RuleB();
  // These divisors are about twice RuleA's 3.98 and 6.84, matching small pictures that are about
  // half the size of a two-camera pane. They do not follow the noted picture size.
  PlateRect(ox, oy, ok ? 7.95 : 0, ok ? 13.74 : 0, left, top, right, bottom, 4);
}

void CVehicleView::DrawSecondPlateRectTwo(int, int left, int top, int right, int bottom) {
  const bool ok = RuleB();
  PlateRect(176, 265, ok ? 7.95 : 0, ok ? 13.74 : 0, left, top, right, bottom, 4);
}

// ---------------------------------------------------------------------------------------
// Plate and vehicle texts.

void CVehicleView::DisplayCaptureTitle(int camera, int place, const char* text) {
  if (text == nullptr) return;
  const int x = Xc(camera, 360, 10);
  // Places 1 and 2 lay a band in colour 1 first and place 3 wipes to colour 0. Place 4 writes over
  // whatever is there, and any other place draws nothing.
  switch (place) {
    case 1:
      Band(x, 100, x + 320, 120);
      ::DisplayColorText(x, 100, 12, text, 1);
      break;
    case 2:
      Band(x, 376, x + 320, 396);
      ::DisplayColorText(x, 376, 14, text, 0);
      break;
    case 3: {
      const int x3 = TwoCameras() ? (camera == 0 ? 550 : 200) : 300;
      Clear(x3, 3, x3 + 150, 23);
      ::DisplayColorText(x3, 3, 12, text, 1);
      break;
    }
    case 4: {
      const int x4 = TwoCameras() ? (camera == 0 ? 540 : 190) : 300;
      DisplaySmallText(x4, 25, 14, text);
      break;
    }
    default: break;
  }
}

void CVehicleView::DisplayTopText(int selector, const char* text) {
  if (text == nullptr) return;
  // Selector 1 has one fixed place, while selector 0 moves with the layout. Other selectors are
  // ignored.
  if (selector == 1) {
    Clear(50, 1, 300, 21);
    DisplaySmallText(50, 1, 14, text);
  } else if (selector == 0) {
    const int x = TwoCameras() ? 400 : 300;
    Clear(x, 1, x + 250, 21);
    DisplaySmallText(x, 1, 14, text);
  }
}

void CVehicleView::DisplayPlateState(int camera, const char* text) {
  const int x = Xc(camera, 352, 2);
  Clear(x, 5, x + 130, 25);
  // A null text is a way to blank the field, as the wipe has already happened.
  if (text) DisplayDefaultText(x, 5, text);
}

// Common body of DisplayPlateNumberOne and DisplayPlateNumberTwo. It writes one text row and puts
// the plate's cropped picture below it; the flag only enables the lower rows used for CAMERA_SN 1
// and 3.
void CVehicleView::PlateNumber(int camera, const ViewPlateResult& plate, int vehicle_class, char result, int score,
                               bool one) {
  const int k = plate.kind;
  int y = 174;
  // The row depends on the plate kind; kinds not listed here stay at 174.
  if (k == 2 || k == 3 || k == 6 || k == 7) y = 191;
  else if (k == 9 || k == 10 || k == 19) y = 200;
  else if (k == 11) y = 195;
  else if (k == 12) y = 172;
  const CLocalMemorySet* m = m_pEnforceSet->m_pLocalMemorySet;
  const int sn = m ? m->CAMERA_SN : 0;
  // The same CAMERA_SN values for which RuleA has its smaller divisors. The row chosen above is
  // replaced completely: kind 2 moves from 191 to 265.
  if (one && m_pEnforceSet->ENF_THREAD_CNT == 1 && (sn == 1 || sn == 3)) {
    y = (k == 2 || k == 3 || k == 6 || k == 7) ? 265 : (k == 9 || k == 10 || k == 19) ? 270 : 245;
  }
  const int x = Xc(camera, 354, 1);
  Clear(x, y, x + 220, y + 20);
  // 'I' and 'V' have colours of their own; any other result code shares colour 11.
  const int colour = result == 'I' ? 2 : result == 'V' ? 14 : 11;
  char text[64];
  char plate_text[13] = {};
  // Twelve bytes go into a zeroed array of 13, so the string is terminated even when the source
  // fills all twelve. The source must be at least 12 bytes long, and anything beyond is not shown.
  std::memcpy(plate_text, plate.text, 12);
  // A plate "1234" of kind 2 with score 87 reads "1234[2][87]".
  std::snprintf(text, sizeof(text), "%s[%d][%d]", plate_text, k, score);
  ::DisplayColorText(x, y, colour, text, 1);
  // A class outside the name table draws no name.
  if (vehicle_class >= 1 && vehicle_class <= 5) {
    std::snprintf(text, sizeof(text), "[%s]", kClassNames[vehicle_class]);
    DisplaySmallText(x + 160, y, 10, text);
  }
  if (plate.rows != nullptr && plate.crop_width > 0 && plate.crop_height > 0) {
    // The listed kinds are drawn at x with zoom 0.5. Kind 8 has the same zoom but starts 3 pixels
    // further right, and the remaining kinds start there too with zoom 0.6.
    const bool framed = k == 2 || k == 3 || k == 6 || k == 7 || k == 9 || k == 10 || k == 11 || k == 12 || k == 19;
    const double zoom = framed || k == 8 ? 0.5 : 0.6;
    DisplayGrayRows(framed ? x : x + 3, y + 18, plate.rows, plate.crop_width, plate.crop_height, zoom);
  }
}

void CVehicleView::DisplayPlateNumberOne(int camera, const ViewPlateResult& plate, int vehicle_class, char result,
                                         int score) {
  PlateNumber(camera, plate, vehicle_class, result, score, true);
}

void CVehicleView::DisplayPlateNumberTwo(int camera, const ViewPlateResult& plate, int vehicle_class, char result,
                                         int score) {
  PlateNumber(camera, plate, vehicle_class, result, score, false);
}

namespace {

// The plate line of the two-cut display: "전국" at the start becomes four spaces.
void PlateLine(int x, int y, const ViewPlateResult& plate) {
  // One byte more than is copied, so the text ends in a zero; plate.text must supply 16 readable
  // bytes.
  char plate_text[17] = {};
  std::memcpy(plate_text, plate.text, 16);
  // Four bytes are the whole word where a Korean character takes two. Replacing them with as many
  // blanks keeps the rest of the plate in its column.
  if (std::strncmp(plate_text, "전국", 4) == 0) std::memcpy(plate_text, "    ", 4);
  char text[80];
  std::snprintf(text, sizeof(text), "%s[%d][%d/%d]", plate_text, plate.kind, plate.box_width, plate.box_height);
  Clear(x, y, x + 170, y + 20);
  DisplaySmallText(x, y, 10, text);
}

}  // namespace

void CVehicleView::TwoCutLines(int x, int y, int big_x, int big_y, const ViewSpeedMeasure& m,
                               const ViewPlateResult& first, const ViewPlateResult& second) {
  char text[96];
  Clear(x, y, x + 120, y + 20);
  std::snprintf(text, sizeof(text), "[%5.3f / %5.3f]", m.pair[0], m.pair[1]);
  DisplaySmallText(x, y, 10, text);
  Clear(x, y + 20, x + 170, y + 40);
  // The percent sign is passed as a character. Speeds 101.2 and 99.8 with deviation 1.4 read
  // "101.2 K /  99.8 K [1.4%]".
  std::snprintf(text, sizeof(text), "%5.1f K / %5.1f K [%3.1f%c]", m.speed_one, m.speed_two, m.deviation, '%');
  DisplaySmallText(x, y + 20, 10, text);
  Clear(big_x, big_y, big_x + 60, big_y + 25);
  std::snprintf(text, sizeof(text), "%5.1f", m.speed_two);
  ::DisplayColorText(big_x, big_y, 10, text, 1);
  const CLocalMemorySet* mem = m_pEnforceSet->m_pLocalMemorySet;
  // When the first plate is not wanted its line is left untouched, and the second plate keeps its
  // row at y + 60.
  if (mem != nullptr && mem->ANAYSIS_VIEW == 1) PlateLine(x, y + 40, first);
  PlateLine(x, y + 60, second);
}

void CVehicleView::Display2CutSpeedInfoOne(int, const ViewSpeedMeasure& m, const ViewPlateResult& first,
                                           const ViewPlateResult& second) {
  // These origins belong with the rectangles in Lane1Clear, which removes the lines again.
  if (TwoCameras()) {
    TwoCutLines(353, 288, 591, 423, m, first, second);
  } else {
    TwoCutLines(3, 460, 260, 367, m, first, second);
  }
}

void CVehicleView::Display2CutSpeedInfoTwo(int, const ViewSpeedMeasure& m, const ViewPlateResult& first,
                                           const ViewPlateResult& second) {
  TwoCutLines(3, 288, 241, 423, m, first, second);
}

void CVehicleView::DisplayMeasureValuesOne(int camera, double a, double b, double c, double d, int p, int q,
                                           int show) {
  const bool two = TwoCameras();
  const int x = two ? Xc(camera, 353, 3) : 170;
  const int y = two ? 268 : 450;
  char text[96];
  // The wipe comes before the test, so calling with show 0 removes the earlier values.
  Clear(x, y, x + 172, y + 20);
  if (show) {
    std::snprintf(text, sizeof(text), "%6.2f %6.2f %6.2f %6.2f", a, b, c, d);
    DisplaySmallText(x, y, 10, text);
  }
  // For camera 0 of two this starts at 473, exactly where the 120 pixel first line of TwoCutLines
  // ends, so both fit in one row.
  const int x2 = two ? Xc(camera, 473, 353) : 170;
  const int y2 = two ? 288 : 470;
  Clear(x2, y2, x2 + 50, y2 + 20);
  if (show) {
    std::snprintf(text, sizeof(text), "%03d %d", p, q);
    DisplaySmallText(x2, y2, 10, text);
  }
}

void CVehicleView::DisplayMeasureValuesTwo(int, double a, double b, double c, double d, int p, int q, int show) {
  char text[96];
  Clear(3, 268, 175, 288);
  if (show) {
    std::snprintf(text, sizeof(text), "%6.2f %6.2f %6.2f %6.2f", a, b, c, d);
    DisplaySmallText(3, 268, 10, text);
  }
  // 123 is the end of the left half's 120 pixel measurement line that starts at 3, so the pair
  // stands beside it.
  Clear(123, 288, 173, 308);
  if (show) {
    std::snprintf(text, sizeof(text), "%03d %d", p, q);
    DisplaySmallText(123, 288, 10, text);
  }
}

void CVehicleView::DisplayRadarTargetText(int target, double first, double second) {
  // There is no place for this line in the single-camera layout. With two cameras it shares the
  // row at (353, 288) with the first line of TwoCutLines, and whichever is drawn later replaces
  // the other.
  if (!TwoCameras()) return;
  char text[64];
  Clear(353, 288, 523, 308);
  std::snprintf(text, sizeof(text), "%02d - %6.2f / %6.2f", target, first, second);
  DisplaySmallText(353, 288, 10, text);
}

// Unlike the right-hand version, this one draws in either layout, in the first row of
// Display2CutSpeedInfoTwo.
void CVehicleView::DisplayRadarTargetTextTwo(int target, double first, double second) {
  char text[64];
  Clear(3, 288, 173, 308);
  std::snprintf(text, sizeof(text), "%02d - %6.2f / %6.2f", target, first, second);
  DisplaySmallText(3, 288, 10, text);
}

void CVehicleView::DisplayDtuValueRight(int, int value) {
  char text[24];
  // Starts where the 60 pixel wide speed of the right half ends, 591 + 60 = 651. The left version
  // does the same with 241 + 60 = 301. Values are padded to three digits, so 7 reads "007".
  Clear(651, 423, 711, 448);
  std::snprintf(text, sizeof(text), "%03d", value);
  ::DisplayColorText(651, 423, 10, text, 1);
}

void CVehicleView::DisplayDtuValueLeft(int, int value) {
  char text[24];
  Clear(301, 423, 361, 448);
  std::snprintf(text, sizeof(text), "%03d", value);
  ::DisplayColorText(301, 423, 10, text, 1);
}

// A template because the two record types are separate but share the field names used here. The
// flag selects the line widths to wipe, and the caller passes the interval on its own.
template <typename Record>
void CVehicleView::PassVehicleLines(int camera, const Record& r, int interval, bool loop) {
  const bool two = TwoCameras();
  const int x = two ? Xc(camera, 353, 3) : 3;
  const int y = two ? 396 : 340;
  const int first_width = loop ? 350 : (two ? 350 : 320);
  const int second_width = loop ? 295 : (two ? 350 : 320);
  char text[96];
  Clear(x, y, x + first_width, y + 25);
  std::snprintf(text, sizeof(text), "%d/%02d/%02d %02d:%02d:%02d", r.Year, r.cMonth, r.cDay, r.cHour, r.cMinute,
                r.cSecond);
  ::DisplayColorText(x, y, 11, text, 2);
  Clear(x, y + 27, x + second_width, y + 52);
  const CLocalInfoSet& s = *m_pEnforceSet;
  // Camera numbers other than 0 use the second set, which keeps the index inside the array.
  const DecisionViewCounters& c = m_counters[camera == 0 ? 0 : 1];
  // Kind 2 shows the car and truck limits and the two plate counts. Other kinds show the car
  // limit, CAR_LOAD_SPEED and the interval in whole hundreds, so 2350 appears as 23.
  if (s.THIS_PROGRAM_KIND == 2) {
    std::snprintf(text, sizeof(text), "Speed: %3dKm [%d/%d]_%d/%d", r.cSpeed, settings::LoadShared(s.CAR_SPEED_LIMIT), settings::LoadShared(s.TRUCK_SPEED_LIMIT),
                  settings::LoadShared(c.nPassCompletePlateCount), settings::LoadShared(c.nPassPlateCount));
  } else {
    std::snprintf(text, sizeof(text), "Speed: %3d [%d/%d]_%d", r.cSpeed, settings::LoadShared(s.CAR_SPEED_LIMIT), settings::LoadShared(s.CAR_LOAD_SPEED),
                  interval / 100);
  }
  ::DisplayColorText(x, y + 27, 10, text, 1);
}

// The first occupancy value serves as the interval, which PassVehicleLines prints only when
// THIS_PROGRAM_KIND is not 2.
void CVehicleView::DisplayPassVehicleInfo_Loop(int camera, const DtuInfoLoop& record) {
  PassVehicleLines(camera, record, static_cast<int>(record.nOccupancy1), true);
}
void CVehicleView::DisplayPassVehicleInfoTwo_Loop(int camera, const DtuInfoLoop& record) {
  PassVehicleLines(camera, record, static_cast<int>(record.nOccupancy1), true);
}
void CVehicleView::DisplayPassVehicleInfo(int camera, const DtuInfo& record) {
  PassVehicleLines(camera, record, static_cast<int>(record.nOccupancy1), false);
}
void CVehicleView::DisplayPassVehicleInfoTwo(int camera, const DtuInfo& record) {
  PassVehicleLines(camera, record, static_cast<int>(record.nOccupancy1), false);
}

void CVehicleView::DisplayDtuPassCarInfo(int camera, time_t t, const BYTE* payload, int length) {
  const bool two = TwoCameras();
  const int x = two ? Xc(camera, 353, 3) : 3;
  const int y = two ? 396 : 340;
  // The same two rows as PassVehicleLines, so the newer of the two replaces the older.
  Clear(x, y, x + 350, y + 50);
  std::tm tm{};
  // Converts to local time in a structure of its own instead of the static one that localtime
  // shares between callers.
  localtime_r(&t, &tm);
  char text[96];
  std::snprintf(text, sizeof(text), "%d/%02d/%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  ::DisplayColorText(x, y, 11, text, 2);
  // The last byte read below is payload[14], so 15 bytes are the least that will do. With a
  // shorter or missing payload the time still stands and the speed line stays blank.
  if (payload == nullptr || length < 15) return;
  std::snprintf(text, sizeof(text), "Speed: %3dKm [%d]_[%d/%d]", payload[4], payload[12], payload[13], payload[14]);
  ::DisplayColorText(x, y + 27, 15, text, 1);
}

void CVehicleView::DisplayFirstLastTime(int camera, const char* first, const char* last) {
  const int x = Xc(camera, 353, 3);
  const int kind = m_pEnforceSet->THIS_PROGRAM_KIND;
  // In the single-camera layout, kinds 1 and 2 put the times at 430. Otherwise 368 is used, which
  // with two cameras is just below the last line of TwoCutLines.
  const int y = !TwoCameras() && (kind == 1 || kind == 2) ? 430 : 368;
  Clear(x, y, x + 170, y + 30);
  char text[96];
  // A null time prints the label alone, because passing null to %s is undefined.
  std::snprintf(text, sizeof(text), "First: %s", first ? first : "");
  DisplaySmallText(x, y, 10, text);
  std::snprintf(text, sizeof(text), "Last: %s", last ? last : "");
  DisplaySmallText(x, y + 15, 10, text);
}

void CVehicleView::DisplayText(int x, int y, const char* text, int colour, int size) {
  // Size 2 wipes a larger area than the other sizes. The wipe also happens for a null text, which
  // makes such a call an eraser.
  if (size == 2) {
    Clear(x, y, x + 400, y + 30);
  } else {
    Clear(x, y, x + 250, y + 20);
  }
  if (text) ::DisplayColorText(x, y, colour, text, size);
}

// Writes without wiping, unlike DisplayText. This member hides the display layer's function of the
// same name inside the class, hence the leading :: on calls to that one; it also takes text and
// size in the opposite order.
void CVehicleView::DisplayColorText(int x, int y, int colour, int size, const char* text) {
  if (text) ::DisplayColorText(x, y, colour, text, size);
}

// ---------------------------------------------------------------------------------------
// Statistics and status texts.

int CVehicleView::LaneMode(int camera) const {
  if (camera < 0 || camera > 3) return -1;
  // The setting counts lanes from 1: a value of 2 reads ENFORCE_MODE[1]. A value of 0, or one
  // above 4, gives -1, which callers treat as no mode.
  const int lane = m_pEnforceSet->nCamLoopChasun[camera] - 1;
  return lane >= 0 && lane < 4 ? settings::LoadShared(m_pEnforceSet->ENFORCE_MODE[lane]) : -1;
}

void CVehicleView::DisplayCaptureRateStatus(int camera, int width, int height, int show) {
  if (camera < 0 || camera > 1) return;
  const bool two = TwoCameras();
  const int x = two ? Xc(camera, 353, 3) : 3;
  const int y = two ? 446 : 395;
  const int line = two ? 345 : 320;
  const int k = camera;
  const CLocalInfoSet& s = *m_pEnforceSet;
  const DecisionViewCounters& c = m_counters[k];
  // Each of these counters is loaded once, so the counts printed in the first line and the rates
  // worked out below come from the same values.
  const int cap = settings::LoadShared(c.nCaptureCount);
  const int found = settings::LoadShared(c.nPlateCount);
  const int read = settings::LoadShared(c.nPendingCount);
  char text[160];
  if (show == 1) {
    Clear(x, y, x + line, y + 20);
    std::snprintf(text, sizeof(text), "Cap:%d/%d[W:%d H:%d] F:%d R:%d DE:%d[%d][%d]_[%d][%d][%d]", cap,
                  settings::LoadShared(c.nPassCount), width & 0xFFFF, height & 0xFFFF, found, read,
                  settings::LoadShared(c.nDeviationCount), settings::LoadShared(c.nPositionDeleteCount),
                  s.nDecisionCount1[k], s.nDecisionCount2[k], s.nDecisionCount3[k], s.nDecisionCount4[k]);
    DisplaySmallText(x, y, 14, text);
  }
  // The rate line is wiped whatever show says, so every early return below leaves it blank rather
  // than out of date.
  Clear(x, y + 20, x + 270, y + 35);
  // The rates divide by the capture count, and there is no rate before the first capture.
  if (cap <= 0) return;
  // FR comes from nPendingCount and CR from nPlateCount. With 200 captures, 180 pending and 190
  // plates they are 90.0 and 95.0.
  const double fr = static_cast<double>(read) / cap * 100.0;
  const double cr = static_cast<double>(found) / cap * 100.0;
  // The size of the shared block tells how many records it holds; a camera beyond them must not be
  // read.
  const int records =
      m_hTrackShareInfo != nullptr ? static_cast<int>(m_hTrackShareInfo->nSize / kTrackShareUnit) : 0;
  if (e_TrackShareMMF == nullptr || k >= records) return;
  TrackShareInfo t = {};
  {
    // The lock covers only the copy. Formatting and drawing work on the local record, so other
    // users of the block do not wait for the screen.
    CShareBlockLock lock(kTrackShareInfoName);  // the counters, whole
    CopyTrackShareCounters(&t, e_TrackShareMMF[k]);
  }
  // The lane's mode decides which counts follow the rates. Modes without a case, and -1 for no
  // lane, draw nothing.
  switch (LaneMode(camera)) {
    case 1:
      std::snprintf(text, sizeof(text), "FR:%3.1f CR:%3.1f OC:%d [C:%d/ T:%d]", fr, cr, t.nAllFileCount,
                    t.nCarSpeedCount, t.nTruckSpeedCount);
      break;
    case 2:
      std::snprintf(text, sizeof(text), "FR:%3.1f CR:%3.1f OC:%d BC:%d", fr, cr, t.nAllFileCount, t.nBusLaneCount);
      break;
    case 4: std::snprintf(text, sizeof(text), "FR:%3.1f CR:%3.1f SC:%d", fr, cr, t.nShoulderCount); break;
    case 3:
    case 5:
      std::snprintf(text, sizeof(text), "FR:%3.1f CR:%3.1f VOL:%d [V:%d/S:%d]", fr, cr, t.nAllFileCount,
                    t.nSignalFileCount[0], t.nOtherLaneSpeedCount);
      break;
    case 6: std::snprintf(text, sizeof(text), "FR:%3.1f CR:%3.1f CC:%d", fr, cr, t.nTailGateCount); break;
    default: return;
  }
  DisplaySmallText(x, y + 20, 14, text);
}

void CVehicleView::DisplayQueueIndex(int camera, int kind, int s1, int e1, int s2, int e2) {
  char text[96];
  // Kind 1 shows two queues and any other kind a single one from s1 and e1. With one camera both
  // forms use (280, 580) and replace each other.
  if (kind == 1) {
    int x = 5, y = 483;
    if (!TwoCameras()) {
      x = 280;
      y = 580;
    } else if (camera == 0) {
      x = 350;
    }
    Clear(x, y, x + 220, y + 15);
    std::snprintf(text, sizeof(text), "Image_Q=S:%d,E:%d[Make_Q=S:%d,E:%d]", s1, e1, s2, e2);
    DisplaySmallText(x, y, 12, text);
    return;
  }
  const int x = TwoCameras() ? 5 : 280;
  const int y = TwoCameras() ? 503 : 580;
  Clear(x, y, x + 270, y + 15);
  std::snprintf(text, sizeof(text), "Dcam_Q = S:%d, E:%d", s1, e1);
  DisplaySmallText(x, y, 2, text);
}

void CVehicleView::DisplayTriggerId(int camera, int c, int d) {
  const int y = TwoCameras() ? 483 : 460;
  Clear(575, y, 845, y + 15);
  char text[64];
  std::snprintf(text, sizeof(text), "T_Id[%d]= C[%d]_D[%d]", camera, c, d);
  DisplaySmallText(575, y, 12, text);
}

void CVehicleView::DisplayLaneLRB(int camera) {
  if (m_pEnforceSet->bVideoSize == 1) return;
  const CLocalMemorySet* m = m_pEnforceSet->m_pLocalMemorySet;
  // The limits come from the memory set alone, so without it the old text is left as it is.
  if (m == nullptr) return;
  int x = camera == 0 ? 353 : 3, y = 460;
  if (!TwoCameras()) {
    x = 5;
    y = 500;
  }
  Clear(x, y, x + 300, y + 20);
  char text[64];
  std::snprintf(text, sizeof(text), "L= %d, R= %d, B= %d", m->VALIDITY_PLATE_LEFT, m->VALIDITY_PLATE_RIGHT,
                m->VALIDITY_PLATE_BTN);
  DisplaySmallText(x, y, 3, text);
}

void CVehicleView::DisplayWatchDog(int, int value) {
  if (m_pEnforceSet->bVideoSize == 1) return;
  // With one camera this line, DisplayAlterRom and DisplayFrameCount all start at (545, 560), so
  // they draw over one another. With two cameras they have separate rows, 15 pixels apart.
  const int y = TwoCameras() ? 495 : 560;
  Clear(545, y, 715, y + 15);
  char text[40];
  std::snprintf(text, sizeof(text), "Watch Dog : %d", value);
  DisplaySmallText(545, y, 13, text);
}

void CVehicleView::DisplayAlterRom(int a, int b) {
  if (m_pEnforceSet->bVideoSize == 1) return;
  const int y = TwoCameras() ? 525 : 560;
  Clear(545, y, 665, y + 15);
  char text[48];
  std::snprintf(text, sizeof(text), "alter : %d Rom : %d", a, b);
  DisplaySmallText(545, y, 13, text);
}

void CVehicleView::DisplayFrameCount(int count) {
  if (m_pEnforceSet->bVideoSize == 1) return;
  const int y = TwoCameras() ? 510 : 560;
  Clear(545, y, 645, y + 15);
  char text[40];
  std::snprintf(text, sizeof(text), "FrameCnt : %d", count);
  DisplaySmallText(545, y, 13, text);
}

void CVehicleView::DisplayViolationCount(int v, int v_total, int s, int s_total) {
  // Nothing is drawn or wiped while m_bContImage is 1 for either camera; DisplayTrackQueue and
  // DisplaySignalLampState hold to the same rule.
  if (m_pEnforceSet->m_bContImage[0] == 1 || m_pEnforceSet->m_bContImage[1] == 1) return;
  Clear(280, 420, 580, 440);
  char text[64];
  if (m_pEnforceSet->THIS_PROGRAM_KIND == 1) {
    std::snprintf(text, sizeof(text), "V: %d[%d]  S: %d[%d]", v, v_total, s, s_total);
  } else {
    std::snprintf(text, sizeof(text), "S: %d[%d]", s, s_total);
  }
  DisplaySmallText(280, 420, 3, text);
}

void CVehicleView::DisplayTrackQueue(int head, int tail) {
  if (m_pEnforceSet->m_bContImage[0] == 1 || m_pEnforceSet->m_bContImage[1] == 1) return;
  const int x = TwoCameras() ? 355 : 5;
  const int y = TwoCameras() ? 520 : 600;
  Clear(x, y, x + 180, y + 20);
  char text[64];
  std::snprintf(text, sizeof(text), "Track Queue(H:T) = %d : %d", head, tail);
  DisplaySmallText(x, y, 10, text);
}

void CVehicleView::DisplaySignalLampState(int camera, int lamps_broken, BYTE lamp) {
  if (m_pEnforceSet->m_bContImage[0] == 1 || m_pEnforceSet->m_bContImage[1] == 1) return;
  const int y = TwoCameras() ? 520 : 560;
  // Wiping before the mode is checked removes the lamp text of a lane that has since left modes 3
  // and 5.
  Clear(3, y, 273, y + 20);
  const int mode = LaneMode(camera);
  if (mode != 3 && mode != 5) return;
  // With lamps_broken 0 the byte is compared as a whole code, and an unlisted code shows no lamp.
  // Otherwise the low four bits are tested one by one, each with its own column, so 0x05 shows
  // "RR" at 3 and "<-" at 63.
  if (lamps_broken == 0) {
    switch (lamp) {
      case 0x21: DisplaySmallText(3, y, 12, "E_Red Lamp!"); break;
      case 0x41: DisplaySmallText(3, y, 13, "E_Yellow Lamp!"); break;
      case 0x66: DisplaySmallText(3, y, 13, "E_Left Lamp!"); break;
      case 0x88: DisplaySmallText(3, y, 10, "E_Direct Lamp!"); break;
      case 0: DisplaySmallText(3, y, 13, "Lamp Off"); break;
      default: break;
    }
  } else {
    if (lamp & 0x01) DisplaySmallText(3, y, 12, "RR");
    if (lamp & 0x02) DisplaySmallText(33, y, 14, "YY");
    if (lamp & 0x04) DisplaySmallText(63, y, 10, "<-");
    if (lamp & 0x08) DisplaySmallText(93, y, 10, "GG");
    if (lamp == 0) DisplaySmallText(3, y, 13, "Lamp Off");
  }
  platform::DebugTraceF("camNo[%d], m_bSignalLampBroken[%d], signLamp[0x%x] ", camera, lamps_broken, lamp);
  const CLocalMemorySet* m = m_pEnforceSet->m_pLocalMemorySet;
  const int type = m ? m->SIGNLAMP_TYPE : 0;
  // The label depends only on the configured type and is drawn in both cases; other types have
  // none.
  const char* label = type == 1 ? "[R/Y/<-]" : type == 2 ? "[R/Y/G]" : type == 3 ? "[R/Y/<-/G]" : nullptr;
  if (label) DisplaySmallText(123, y, 14, label);
}

void CVehicleView::DisplayLampAdValue(int, const BYTE* ad) {
  if (ad == nullptr) return;
  const int y = TwoCameras() ? 480 : 580;
  Clear(5, y, 275, y + 20);
  DisplaySmallText(5, y, 13, "Lamp AD :");
  const int xs[4] = {80, 110, 140, 170};
  const int colours[4] = {12, 14, 15, 10};
  for (int i = 0; i < 4; ++i) {
    char text[8];
    // The values shown are bytes 1 to 4, so the caller must supply at least five bytes; byte 0 is
    // not displayed.
    std::snprintf(text, sizeof(text), "%d", ad[i + 1]);
    DisplaySmallText(xs[i], y, colours[i], text);
  }
}

void CVehicleView::DisplaySignalText(const char* text) {
  if (m_pEnforceSet->bVideoSize == 1 || text == nullptr) return;
  const int y = TwoCameras() ? 500 : 540;
  Clear(3, y, 273, y + 20);
  DisplaySmallText(3, y, 2, text);
}

void CVehicleView::DisplaySignalCycleTextOne(const char* text) {
  if (m_pEnforceSet->bVideoSize == 1 || text == nullptr) return;
  // This row ends at 630, where the row of DisplaySignalCycleTextTwo begins, so both texts can
  // stand together.
  Clear(3, 610, 273, 630);
  DisplaySmallText(3, 610, 2, text);
}

void CVehicleView::DisplaySignalCycleTextTwo(const char* text) {
  if (m_pEnforceSet->bVideoSize == 1 || text == nullptr) return;
  Clear(3, 630, 273, 650);
  DisplaySmallText(3, 630, 2, text);
}

// Turns a device message into a text or passes it on to one of the methods here. The value packs
// two numbers: bits 0 to 7 and bits 16 to 23. 0x00010002 gives camera 2 and second 1. Unknown
// codes are ignored.
void CVehicleView::ShowDeviceMessage(WPARAM code, LPARAM value) {
  const int camera = static_cast<int>(value & 0xFF);
  const int second = static_cast<int>((value >> 16) & 0xFF);
  const int x = (TwoCameras() ? 10 : 200) + (TwoCameras() && camera == 0 ? 350 : 0);
  char text[96];
  // The lambda prints the shared text buffer, so a case must fill it before calling. A negative
  // size selects the default text, for which the colour has no effect. The text also goes to the
  // trace.
  auto show = [&](int left, int top, int right, int bottom, int colour, int size, bool clear) {
    if (clear) Clear(left, top, right, bottom);
    if (size < 0) {
      DisplayDefaultText(left, top, text);
    } else {
      ::DisplayColorText(left, top, colour, text, size);
    }
    platform::DebugTrace(text);
  };
  switch (code) {
    case 0:
      std::snprintf(text, sizeof(text), "LIGHT_OFF ~~~~~~ [%d]", camera);
      show(x, 200, x + 270, 220, 14, 2, true);
      break;
    case 1:
      std::snprintf(text, sizeof(text), "LIGHT_ON !!!!! [%d]", camera);
      show(x, 200, x + 270, 220, 14, 2, true);
      break;
    case 116:
      std::snprintf(text, sizeof(text), "Find Focus!!!! [%d]", camera);
      show(x, 200, x + 200, 220, 0, -1, true);
      break;
    case 117:
      std::snprintf(text, sizeof(text), "Find Pan/TILT!!!! [%d]", camera);
      show(x, 200, x + 200, 220, 0, -1, true);
      break;
    case 118:
      std::snprintf(text, sizeof(text), "Pan/TILT/FOCUS Error!!!! [%d]", camera);
      show(x, 200, x + 200, 220, 0, -1, true);
      break;
    case 119:
      std::snprintf(text, sizeof(text), "Change Shutter & Offset [%d]", camera);
      show(x, 200, x + 200, 220, 14, 0, true);
      break;
    // The watchdog gets the whole value, not just its low byte.
    case 204: DisplayWatchDog(0, static_cast<int>(value)); break;
    case 205:
      std::snprintf(text, sizeof(text), "Request Image (Display) [%d]", camera);
      show(x, 200, x, 200, 14, 1, false);
      break;
    // Here the two packed bytes are queue positions, not a camera, so they reach at most 255.
    case 210: DisplayQueueIndex(0, 2, camera, second, 0, 0); break;
    case 231:
      std::snprintf(text, sizeof(text), second == 1 ? "Found Ground Level [%d]_%d" : "Not Found Ground Level [%d]_%d",
                    camera, second);
      show(x, 200, x + 150, 220, 14, 0, true);
      break;
    case 233:
      std::snprintf(text, sizeof(text), "Initial Iris/Focus [%d]", camera);
      show(x, 200, x + 270, 220, 12, 0, true);
      break;
    case 234: DisplayIrisState(camera, second); break;
    case 239:
      std::snprintf(text, sizeof(text), "Current Light ON ! [%d]", camera);
      show(x, 200, x + 270, 220, 12, 0, true);
      break;
    case 252: DisplayIrisGraph(camera); break;
    case 253: DisplayIrisLevel(camera, second); break;
    case 271:
      std::snprintf(text, sizeof(text), "Camera [#%d] Setting OK!! \n", camera);
      show(x, 80, x + 200, 100, 14, 0, true);
      break;
    case 272:
      std::snprintf(text, sizeof(text), "Dtu Setting OK!! \n");
      show(x, 120, x + 200, 140, 14, 0, true);
      break;
    default: break;
  }
}

// ---------------------------------------------------------------------------------------
// Iris displays.

namespace {

// Finds one camera's record, or null if the block is not open or too small for that camera. The
// pointer leads into the shared block itself, so it must not be kept beyond the time the block
// stays open.
const IrisControlInfo* IrisRecord(const CCreateMMF& view, int camera) {
  if (view.e_IrisControlMMF == nullptr || view.m_hIrisControlInfo == nullptr || camera < 0) return nullptr;
  const int records = static_cast<int>(view.m_hIrisControlInfo->nSize / kIrisControlUnit);
  return camera < records ? &view.e_IrisControlMMF[camera] : nullptr;
}

}  // namespace

void CVehicleView::DisplayIrisState(int camera, int state) {
  if (m_pEnforceSet->bVideoSize == 1) return;
  const IrisControlInfo* iris = IrisRecord(*this, camera);
  if (iris == nullptr) return;
  const bool two = TwoCameras();
  int x = two ? Xc(camera, 360, 10) : 280;
  int y = two ? 628 : 540;
  char text[80];
  // State 6 prints the measured numbers in a field of their own. The other states use a second
  // field, 170 pixels to the right with two cameras or 20 below with one, so both remain visible.
  if (state == 6) {
    Clear(x, y, x + 165, y + 20);
    std::snprintf(text, sizeof(text), "R.G:%3d M.C:%2d [%d/%d]", iris->nValue[3], iris->nValue[2], iris->nValue[1],
                  iris->nValue[0]);
    DisplaySmallText(x, y, 14, text);
    return;
  }
  if (two) x += 170;
  else y += 20;
  Clear(x, y, x + 165, y + 20);
  static const char* const kNames[6] = {nullptr, "Iris Open", "Iris Close", "Iris Stable", "Not Control", "Iris LOCK"};
  // Returning after the wipe leaves the field blank for an unknown state and keeps the index
  // inside kNames.
  if (state < 1 || state > 5) return;
  const CLocalMemorySet* m = m_pEnforceSet->m_pLocalMemorySet;
  std::snprintf(text, sizeof(text), "%s [H:%d, L:%d]", kNames[state], m ? m->HIGH_REGION_GRAY : 0,
                m ? m->LOW_REGION_GRAY : 0);
  DisplaySmallText(x, y, 12, text);
}

void CVehicleView::DisplayIrisLevel(int camera, int state) {
  const IrisControlInfo* iris = IrisRecord(*this, camera);
  if (iris == nullptr) return;
  const bool two = TwoCameras();
  int x = two ? Xc(camera, 355, 5) : 290;
  const int y = two ? 550 : 460;
  char text[64];
  if (state == 6) {
    // The numbers stand 120 pixels to the right, clear of the state name and the bar that the
    // other states draw.
    x += 120;
    Clear(x, y, x + 100, y + 80);
    std::snprintf(text, sizeof(text), "H:%3d", iris->nValue[6]);
    DisplaySmallText(x, y, 10, text);
    std::snprintf(text, sizeof(text), "L:%3d", iris->nValue[7]);
    DisplaySmallText(x, y + 30, 10, text);
    std::snprintf(text, sizeof(text), "P.G:%3d G:%3d", iris->nValue[10], iris->nValue[8]);
    DisplaySmallText(x, y + 50, 2, text);
    return;
  }
  Clear(x, y, x + 100, y + 20);
  static const char* const kNames[4] = {nullptr, "Iris Open", "Iris Close", "Iris Stable"};
  if (state >= 1 && state <= 3) DisplaySmallText(x, y, 12, kNames[state]);
  // A bar between two values at a quarter of their size, measured up from y + 50. With nValue[1]
  // at 200 and nValue[0] at 100 it runs from y to y + 25. It is drawn for every state except 6,
  // even one without a name.
  DisplayFillRect(x, y + 50 - iris->nValue[1] / 4, x + 10, y + 50 - iris->nValue[0] / 4, 11);
}

void CVehicleView::DisplayIrisGraph(int camera) {
  const IrisControlInfo* iris = IrisRecord(*this, camera);
  if (iris == nullptr) return;
  const bool two = TwoCameras();
  const int x = two ? Xc(camera, 355, 5) : 290;
  const int y = two ? 600 : 510;
  const int b = y + 40;
  const int* v = iris->nValue;
  // Heights are a quarter of the value, measured up from b, so 200 lies 50 pixels above it. The
  // two limit lines are moved 2 pixels outward, so a curve running exactly on a limit remains
  // visible.
  DisplayLine(x, b - v[6] / 4 - 2, x + 100, b - v[6] / 4 - 2, 11);
  DisplayLine(x, b - v[7] / 4 + 2, x + 100, b - v[7] / 4 + 2, 11);
  // Only a 6 pixel wide column around the current position is wiped, so the rest of the curve
  // stays as the position moves on.
  Clear(x + 2 * v[9] - 2, y - 35, x + 2 * v[9] + 4, y + 30);
  // One call draws one 2 pixel wide piece, from v[11] on its left to v[10] on its right. With v[9]
  // at 10 it spans x + 18 to x + 20, and the piece for 11 starts where this one ends.
  DisplayLine(x + 2 * v[9] - 2, b - v[11] / 4, x + 2 * v[9], b - v[10] / 4, 14);
}
