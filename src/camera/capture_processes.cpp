// The capture processes and the crop operations of the camera driver.
#include "camera/capture_processes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "camera/camera_time.h"
#include "camera/point_grey_class.h"
#include "platform/clock.h"
#include "platform/trace.h"
#include "platform/window.h"
#include "services/file_manage.h"
#include "services/matrix.h"
#include "services/trigger_records.h"
#include "services/vehicle_image_queue.h"
#include "settings/local_info_set.h"

using platform::DebugTraceF;

// Turns a frame from src into dst, both of width * height bytes. The two must not overlap, because
// pixels would be overwritten before they are read. An unknown mode, a null buffer or an empty
// size returns false and leaves dst untouched.
bool MirrorFrame(int mode, const BYTE* src, BYTE* dst, int width, int height) {
  if (src == nullptr || dst == nullptr || width <= 0 || height <= 0) return false;
  const size_t w = static_cast<size_t>(width);
  const size_t h = static_cast<size_t>(height);
  const size_t n = w * h;
  switch (mode) {
    case 1:  // a half turn
      for (size_t i = 0; i < n; ++i) dst[i] = src[n - 1 - i];
      return true;
    case 3:  // a quarter turn clockwise of width rows of height pixels
      // With width 3 and height 2 the source bytes 0 to 5 are read as three rows of two (0 1, 2 3,
      // 4 5); row 0 of dst becomes 4 2 0 and row 1 becomes 5 3 1.
      for (size_t r = 0; r < h; ++r)
        for (size_t k = 0; k < w; ++k) dst[r * w + k] = src[(w - 1 - k) * h + r];
      return true;
    case 2:  // a quarter turn anticlockwise
      // The same six bytes give 1 3 5 and then 0 2 4.
      for (size_t r = 0; r < h; ++r)
        for (size_t k = 0; k < w; ++k) dst[r * w + k] = src[k * h + (h - 1 - r)];
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------------------
// Crop operations.

namespace {

// The region of a camera clipped to nothing: the caller has checked it against the frame
// and the crop buffer.
void CropGrey(const BYTE* frame, int frame_width, BYTE* crop, int crop_width, int left, int top, int right,
              int bottom) {
  // A right edge below the left one would wrap to a huge count here; RegionFits demands right >
  // left before Capture takes a cut.
  const size_t row_bytes = static_cast<size_t>(right - left);
  for (int y = top; y < bottom; ++y) {
    // Rows of the cut lie crop_width bytes apart, so a region narrower than the cut leaves the
    // rest of its row as it was.
    std::memcpy(crop + static_cast<size_t>(y - top) * static_cast<size_t>(crop_width),
                frame + static_cast<size_t>(y) * static_cast<size_t>(frame_width) + static_cast<size_t>(left), row_bytes);
  }
}

}  // namespace

// Cuts from the frame stored in pGrabFrameRecord, so that frame must have been copied and turned
// before. An early return leaves the former cut in the buffer and does not tell the caller. The
// region is not tested here: Capture runs RegionFits first.
void CPointGreyClass::CopyCropImage(BYTE camera) {
  const int cam = camera;
  if (cam >= 2 || pCropImage[cam] == nullptr || pGrabFrameRecord[cam] == nullptr) return;
  const CLocalMemorySet& lm = *m_pEnforceSet->m_pLocalMemorySet;
  // The frames are 8-bit grey and the cut buffers hold one byte a pixel: a colour cut
  // (CAM_KIND 1) is taken as grey rather than left empty.
  if (lm.CAM_KIND != 0 && lm.CAM_KIND != 1) return;
  CropGrey(pGrabFrameRecord[cam]->pImage, lm.IMAGE_WIDTH, pCropImage[cam], nCropWidth[cam],
           m_pEnforceSet->RECT_IMAGE_LEFT[cam], m_pEnforceSet->RECT_IMAGE_TOP[cam], m_pEnforceSet->RECT_IMAGE_RIGHT[cam],
           m_pEnforceSet->RECT_IMAGE_BOTTOM[cam]);
}

void CPointGreyClass::CopyCropImageColor(BYTE camera) {
  const int cam = camera;
  if (cam >= 2 || pCropImage[cam] == nullptr || pGrabFrameRecord[cam] == nullptr) return;
  const CLocalMemorySet& lm = *m_pEnforceSet->m_pLocalMemorySet;
  if (lm.CAM_KIND == 1 && nBytePerPixel == 3) {
    const int left = m_pEnforceSet->RECT_IMAGE_LEFT[cam];
    const int top = m_pEnforceSet->RECT_IMAGE_TOP[cam];
    const int right = m_pEnforceSet->RECT_IMAGE_RIGHT[cam];
    const int bottom = m_pEnforceSet->RECT_IMAGE_BOTTOM[cam];
    const BYTE* frame = pGrabFrameRecord[cam]->pImage;
    for (int y = top; y < bottom; ++y) {
      std::memcpy(pCropImage[cam] + 3 * (static_cast<size_t>(y - top) * static_cast<size_t>(nCropWidth[cam])),
                  frame + 3 * (static_cast<size_t>(y) * static_cast<size_t>(lm.IMAGE_WIDTH) + static_cast<size_t>(left)),
                  3 * static_cast<size_t>(right - left));
    }
    return;
  }
  // Grey frames and a CAM_KIND other than 1 take the path of one byte a pixel, which makes its own
  // CAM_KIND test.
  CopyCropImage(camera);
}

// ---------------------------------------------------------------------------------------
// The members and what sets them apart.

struct CCaptureProcesses::Form {
  Member member;
  const char* name;       // the member's name in its first trace
  const char* tag;        // "[MainCam]" and the like
  const char* pass_name;  // ReceivedPassVehicleImageOne / Two
  bool detect_of_camera0;  // ENF_THREAD_CNT 1: camera 0's detection state for every camera
  // The frame may come before its trigger is announced: Capture then moves it on to the next
  // trigger index.
  bool image_first;
  int cut_rule;            // 0 the model, 1 loop one, 2 loop two
  bool colour_crop;
  bool stamp_every_frame;  // loop forms stamp the frame record at every vehicle frame
  bool one_needs_exit;     // one-image vehicles wait for the exit frame too
  bool v_needs_check;      // two-image vehicles wait for the image-check frame too
  // Resets nRecvImageCheck at the start of the call and compares the frame and trigger times in
  // CheckTimeGap.
  bool three_mega;
};

namespace {

using Member = CCaptureProcesses::Member;

}  // namespace

// Capture picks a row by the numeric value of Member, so the rows must stay in the order of the
// enumerators; it does not compare the member field.
static const CCaptureProcesses::Form kForms[] = {
    {Member::kOne, "CaptureImagePocess1", "[MainCam]", "ReceivedPassVehicleImageOne", false, true, 0, false, false,
     false, false, false},
    {Member::kTwo, "CaptureImagePocess2", "[MainCam2]", "ReceivedPassVehicleImageTwo", true, true, 0, true, false,
     false, false, false},
    {Member::kOneLoop, "CaptureImagePocess1_Loop", "[MainCam_Loop]", "ReceivedPassVehicleImageOne", true, true, 1,
     false, true, true, false, false},
    {Member::kTwoLoop, "CaptureImagePocess2_Loop", "[MainCam_Loop]", "ReceivedPassVehicleImageTwo", true, true, 2,
     false, true, true, true, false},
    {Member::kOne3M, "CaptureImagePocess1_3M", "[MainCam_3M]", "ReceivedPassVehicleImageOne", true, false, 0, false,
     false, false, false, true},
    {Member::kTwo3M, "CaptureImagePocess2_3M", "[MainCam2_3M]", "ReceivedPassVehicleImageTwo", true, false, 0, true,
     false, false, false, true},
};

// The driver and its m_pEnforceSet are dereferenced in the initialisers, so neither may be null.
// The counts are the whole units that fit into the shared memory; Capture drops frames of a camera
// index not below both, so a mapping with room for one unit serves camera 0 alone.
CCaptureProcesses::CCaptureProcesses(CPointGreyClass* driver) : d(*driver), s(*driver->m_pEnforceSet) {
  if (d.e_pVehicleImageQ != nullptr && d.m_hVehicleQueueInfo != nullptr) {
    m_nQueues = static_cast<int>(d.GetShareMemSize(d.m_hVehicleQueueInfo) / kVehicleQueueUnit);
  }
  if (d.e_CameraDtuMMF != nullptr && d.m_hCameraDtuInfo != nullptr) {
    m_nTriggerUnits = static_cast<int>(d.GetShareMemSize(d.m_hCameraDtuInfo) / kCameraDtuUnit);
  }
}

// The six entry points differ only in the row of kForms that steers Capture.
void CCaptureProcesses::CaptureImagePocess1(BYTE c, BYTE* p) { Capture(Member::kOne, c, p); }
void CCaptureProcesses::CaptureImagePocess2(BYTE c, BYTE* p) { Capture(Member::kTwo, c, p); }
void CCaptureProcesses::CaptureImagePocess1_Loop(BYTE c, BYTE* p) { Capture(Member::kOneLoop, c, p); }
void CCaptureProcesses::CaptureImagePocess2_Loop(BYTE c, BYTE* p) { Capture(Member::kTwoLoop, c, p); }
void CCaptureProcesses::CaptureImagePocess1_3M(BYTE c, BYTE* p) { Capture(Member::kOne3M, c, p); }
void CCaptureProcesses::CaptureImagePocess2_3M(BYTE c, BYTE* p) { Capture(Member::kTwo3M, c, p); }

void CCaptureProcesses::Log(const char* text) {
  if (d.m_pFileManage != nullptr) d.m_pFileManage->WriteSystemLog(0, text);
}

// Ends the handling of a trigger, after an insert attempt or when its slot is given up. The return
// that waits for more DTU data must not come through here, since that would drop the pending mark
// of a vehicle still being put together.
void CCaptureProcesses::Finish(int cam) {
  settings::StoreShared(s.bDtuTriggerPending[cam], 0);
  settings::StoreShared(s.bDtuImageRecv[cam], 3);
  settings::StoreShared(s.bRadarImageRecv[cam], 3);
}

bool CCaptureProcesses::FrameFits(int cam) {
  const CLocalMemorySet& lm = *s.m_pLocalMemorySet;
  // The product is formed in 64 bits: 65536 x 65536 would overflow an int and could then pass the
  // comparison with nFrameSize.
  const int64_t pixels = static_cast<int64_t>(lm.IMAGE_WIDTH) * lm.IMAGE_HEIGHT;
  const bool fits = lm.IMAGE_WIDTH > 0 && lm.IMAGE_HEIGHT > 0 && pixels <= d.nFrameSize &&
                    d.pGrabFrameRecord[cam] != nullptr;
  if (fits) {
    m_bFrameRefused[cam] = 0;
    return true;
  }
  // exchange returns the former value, so a run of refused frames is reported once; the next frame
  // that fits clears the mark and a later refusal is reported again.
  if (m_bFrameRefused[cam].exchange(1) == 0) {
    char text[192];
    std::snprintf(text, sizeof(text), "[MainCam] >> nCamNo[%d] frame %dx%d larger than the frame buffer [%d] refused",
                  cam, lm.IMAGE_WIDTH, lm.IMAGE_HEIGHT, d.nFrameSize);
    DebugTraceF("%s", text);
    Log(text);
  }
  return false;
}

bool CCaptureProcesses::RegionFits(int cam) {
  const CLocalMemorySet& lm = *s.m_pLocalMemorySet;
  const int left = s.RECT_IMAGE_LEFT[cam], top = s.RECT_IMAGE_TOP[cam];
  const int right = s.RECT_IMAGE_RIGHT[cam], bottom = s.RECT_IMAGE_BOTTOM[cam];
  // Right and bottom are exclusive, so they may equal the frame size. A region from 100 to 1100
  // takes columns 100 to 1099 and needs a cut at least 1000 wide. These limits are what the
  // unchecked row copies of the crop operations rely on.
  const bool fits = d.pCropImage[cam] != nullptr && left >= 0 && top >= 0 && right > left && bottom > top &&
                    right <= lm.IMAGE_WIDTH && bottom <= lm.IMAGE_HEIGHT && right - left <= d.nCropWidth[cam] &&
                    bottom - top <= d.nCropHeight[cam];
  if (fits) {
    m_bRegionRefused[cam] = 0;
    return true;
  }
  if (m_bRegionRefused[cam].exchange(1) == 0) {
    char text[224];
    std::snprintf(text, sizeof(text),
                  "[MainCam] >> nCamNo[%d] image region [%d,%d]-[%d,%d] outside the frame %dx%d or its cut %dx%d: "
                  "vehicle frame refused",
                  cam, left, top, right, bottom, lm.IMAGE_WIDTH, lm.IMAGE_HEIGHT, d.nCropWidth[cam], d.nCropHeight[cam]);
    DebugTraceF("%s", text);
    Log(text);
  }
  return false;
}

void CCaptureProcesses::RequestRestart() {
  // One restart request a minute at most: a camera whose frames keep arriving late must
  // not make the watchdog restart the station again and again.
  const DWORD now = GetTickCount();
  // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 it is
  // 512 ms. m_bRestartSent lets the first request through, when there is no earlier time to
  // compare with.
  if (m_bRestartSent.load() && now - m_dwLastRestart.load() < kTimeGapRestartIntervalMs) {
    ++m_nRestartHeld;
    return;
  }
  m_bRestartSent = true;
  m_dwLastRestart = now;
  ++m_nRestartRequests;
  // The send has a time limit because it runs on the grab thread while Capture holds the camera's
  // trigger lock; a hung watchdog window must not stop the camera.
  if (HWND watchdog = FindWindow(nullptr, kWatchdogWindowTitle)) {
    uintptr_t result = 0;
    SendMessageTimeout(watchdog, kWatchdogMessage, kWatchdogRestartCommand, kWatchdogRestartCamera, SMTO_ABORTIFHUNG,
                       1000, &result);
  }
}

// Compares the stored times of the camera's last frame and last DTU trigger. The outcome does not
// decide the fate of the frame: Capture goes on with it whatever the gap.
void CCaptureProcesses::CheckTimeGap(const Form& form, int cam, int trigger_index) {
  const TIMEB32 tc = GetEventTime(s, cam, kEventTimeCamera);
  const TIMEB32 td = GetEventTime(s, cam, kEventTimeDtu);
  int sec = 0, ms = 0;
  const int gap = CPointGreyClass::FrameEventGapMs(tc, td, &sec, &ms);
  const int tolerance = s.m_pLocalMemorySet->DTU_IMAGE_MATCHING_TIME;
  // With a tolerance of 100, a gap of 80 ms is marked and logged but nothing more, while 120 ms
  // gets "check " and, in OPERATION_MODE 0, also asks for a restart.
  const char* tail = gap > tolerance ? "check " : (gap > 50 ? "!!!!! " : "");
  char text[320];
  std::snprintf(text, sizeof(text),
                "%s >> nCamNo[%d] byTriggerIndex[%d] EventTimeSec_D[%ld].[%d]-EventTimeSec_C[%ld].[%d]_[%d][%d]/[%d] %s",
                form.tag, cam, trigger_index, static_cast<long>(td.time), td.millitm, static_cast<long>(tc.time),
                tc.millitm, sec, ms, gap, tail);
  DebugTraceF("%s", text);
  if (gap > 50) Log(text);
  if (gap > tolerance && s.OPERATION_MODE == 0) RequestRestart();
}

// Takes one frame through its class, its cut, the match with the trigger record and the insert.
// Index 0 means a continuous or background frame, queued whole; any other index means a vehicle
// frame, queued as one or two cuts. A vehicle can need several calls, so its progress is kept
// outside this method, in ThreeCut_InOutInfo, nOldTriggerIndex and the records of its trigger
// slot.
void CCaptureProcesses::Capture(Member member, BYTE camera, BYTE* pixels) {
  const Form& form = kForms[static_cast<int>(member)];
  const int cam = camera;
  char text[320];
  if (cam >= kTriggerCameras || pixels == nullptr || cam >= m_nQueues || cam >= m_nTriggerUnits) {
    // Only camera indexes 0 and 1 have cut buffers, trigger states and a queue.
    DebugTraceF("%s nCamNo [%d] without a queue: frame dropped", form.name, cam);
    return;
  }
  // Held until the method returns, since the slot, the cut state and the frame record are tested
  // and changed in many separate steps below.
  std::lock_guard<std::recursive_mutex> camera_lock(CameraTriggerLock(cam));
  const CLocalMemorySet& lm = *s.m_pLocalMemorySet;
  if (form.three_mega) settings::StoreShared(s.nRecvImageCheck[cam], 0);
  if (form.three_mega) {
    DebugTraceF("%s nCamNo [%d] nRecvImageCheck[%d]", form.name, cam, settings::LoadShared(s.nRecvImageCheck[cam]));
  } else {
    DebugTraceF("%s nCamNo [%d]", form.name, cam);
  }
  if (!FrameFits(cam)) return;
  GrabFrameRecord& g = *d.pGrabFrameRecord[cam];
  // Reset before the frame is classed, so that an early return does not leave the index and size
  // of the preceding frame in the record.
  g.byTriggerIndex = 0;
  g.nImageSize = 0;
  g.nWidth = 0;
  g.nHeight = 0;

  CameraDtuInfo& block = d.e_CameraDtuMMF[cam];
  VehicleQueueInfo& queue = d.e_pVehicleImageQ[cam];
  int slot = -1;
  BYTE index = 0;
  DtuTriggerInfo* r = nullptr;
  CameraFrameInfo* f = nullptr;

  // 2. The class of the frame.
  if (settings::LoadShared(s.m_bContImage[cam]) == 1) {
    DebugTraceF("[MainCam] >> m_bContImage[%d] byTriggerIndex[%d][%d] \n", cam, g.byTriggerIndex, cam);
  } else if (settings::LoadShared(s.m_bBackImage[cam]) == 1) {
    DebugTraceF("[MainCam] >> m_bBackImage[%d] byTriggerIndex[%d][%d] \n", cam, g.byTriggerIndex, cam);
    // One request gives one background frame. m_bContImage is not reset here, so continuous frames
    // go on until it is changed elsewhere.
    settings::StoreShared(s.m_bBackImage[cam], 0);
    if (settings::LoadShared(s.nNightMode[cam]) == 1) d.CameraStrobeControl(cam, 1);
  } else {
    const int detect_camera = form.detect_of_camera0 && s.ENF_THREAD_CNT == 1 ? 0 : cam;
    if (settings::LoadShared(s.m_nDetectStart[detect_camera]) != 1) {
      // Stopping detection also blocks the vehicle frames that follow a new start, until
      // nOldTriggerIndex has a value again.
      d.nOldTriggerIndex[cam] = -1;
      DebugTraceF("[MainCam] >> CaptureImagePocess m_nDetectStart [%d] nCamNo[%d] byTriggerIndex[%d]m_bBackImage[%d] \n",
                  settings::LoadShared(s.m_nDetectStart[detect_camera]), cam, g.byTriggerIndex, settings::LoadShared(s.m_bBackImage[cam]));
      return;
    }
    // Capture writes a trigger index into nOldTriggerIndex only further down, past this return, so
    // the value that ends the -1 state has to come from other code.
    if (d.nOldTriggerIndex[cam] == -1) {
      DebugTraceF("[MainCam] >> PassCarImage[%d] byTriggerIndex[%d] nOldTriggerIndex[%d] return !!! \n", cam,
                  g.byTriggerIndex, d.nOldTriggerIndex[cam]);
      return;
    }
    index = static_cast<BYTE>(d.nImageTriggerIndex[cam] & 0xFF);
    // nOldTriggerIndex holds the last index whose images were taken, so an equal index means that
    // this frame is one too many for it. The next index leaves out 0, which stands for a frame
    // without a vehicle: 42 is followed by 43, and 99 by 1.
    if (form.image_first && index == d.nOldTriggerIndex[cam]) {
      // The trigger loops have not announced the next trigger yet: the frame came first
      // and belongs to the next trigger index.
      const BYTE next = index + 1 >= 100 ? 1 : static_cast<BYTE>(index + 1);
      DebugTraceF("[MainCam1][영상선처리] >> PassCarImage[%d] byTriggerIndex[%d]->[%d]++ \n", cam,
                  d.nOldTriggerIndex[cam], next);
      index = next;
      slot = index % 10;
      // Ten slots serve all indexes, so index 43 finds slot 3 as index 33 may have left it. The
      // old data has to go before the new frame is put there.
      ClearTriggerSlot(block, slot);
    } else {
      slot = index % 10;
    }
    // Must come before index is used in bDtuProcess. An index of 0 would also be taken further
    // down for a frame without a vehicle.
    if (index >= kTriggerIndexCount || index == 0) {
      std::snprintf(text, sizeof(text), "%s >> nCamNo[%d] trigger index [%d] outside the trigger table: frame refused",
                    form.tag, cam, index);
      DebugTraceF("%s", text);
      Log(text);
      return;
    }
    g.byTriggerIndex = index;
    r = &block.DtuDataInfo[slot];
    f = FrameRecordOf(block, slot);
    if (f == nullptr) {
      DebugTraceF("%s nCamNo [%d] slot [%d] without a frame record: frame dropped", form.name, cam, slot);
      return;
    }
    // Cut set-up from the trigger record's receive flags: the frame becomes the first
    // cut (state 1, the frame record starts afresh) or the second (state 2).
    const bool entry = r->b2ndRecvFlag == 1, exit = r->b3rdRecvFlag == 1, check = r->b4thRecvFlag == 1;
    // A reference into the driver: the state outlives this call and tells the next frame which cut
    // was taken last.
    int& state = d.ThreeCut_InOutInfo[cam];
    int setup = 0;
    // Rule 1 counts frames: two frames with the entry flag set become first and second cut,
    // whatever the exit flag says. The other rules go by the flags: entry alone starts the first
    // cut, entry with exit the second, and rule 2 also wants the check flag for the second. If no
    // case applies, setup stays 0 and the state of the earlier frame remains.
    if (form.cut_rule == 1) {
      if (entry && state == 0) {
        setup = 1;
      } else if (entry && state == 1) {
        setup = 2;
      }
    } else if (entry && !exit) {
      setup = 1;
    } else if (entry && exit && (form.cut_rule != 2 || check)) {
      setup = 2;
    }
    if (setup == 1) {
      state = 1;
      // Both flags are reset, not just the first, so that a second cut left by an earlier vehicle
      // cannot be paired with the new first cut.
      f->bImageRecvFlag = 0;
      f->bImageRecvFlagTwo = 0;
      std::memset(&f->tmFrame, 0, sizeof(f->tmFrame));
      // The image fields are DWORD values, not pointers; FrameRecordImage turns them into an
      // address and its result is tested for null before use.
      for (DWORD h : {f->pImageOne, f->pImageTwo}) {
        if (BYTE* image = FrameRecordImage(h)) ReleaseZeroedBytes(image, FrameRecordImageBytes(h));
      }
    } else if (setup == 2) {
      state = 2;
      // The first cut, its flag and tmFrame are kept, since they belong to the same vehicle.
      f->bImageRecvFlagTwo = 0;
      if (BYTE* image = FrameRecordImage(f->pImageTwo)) ReleaseZeroedBytes(image, FrameRecordImageBytes(f->pImageTwo));
    }
    if (form.three_mega) CheckTimeGap(form, cam, index);
  }

  // 3. The frame into the frame being handled, then its orientation.
  const int width = lm.IMAGE_WIDTH, height = lm.IMAGE_HEIGHT;
  const DWORD frame_bytes = static_cast<DWORD>(width) * static_cast<DWORD>(height);
  // The driver may hand over the record's own buffer; memcpy must not be given overlapping memory.
  if (g.pImage != pixels) std::memcpy(g.pImage, pixels, frame_bytes);
  g.nImageSize = frame_bytes;
  g.nWidth = static_cast<WORD>(width);
  g.nHeight = static_cast<WORD>(height);
  const int mirror = lm.CAM_MIRROR_MODE;
  if (mirror >= 1 && mirror <= 3 && d.pMirrorImage[cam] != nullptr) {
    // MirrorFrame cannot work in place, so the frame is copied aside and turned back into the
    // record. The result is again laid out as width x height, and the image region therefore
    // applies to the turned frame.
    std::memcpy(d.pMirrorImage[cam], g.pImage, frame_bytes);
    MirrorFrame(mirror, d.pMirrorImage[cam], g.pImage, width, height);
  }
  if (index != 0) d.TriggerImageTime[cam] = FtimeNow();

  // 6. A vehicle frame: its cut.
  if (index != 0) {
    // Trigger indexes come round again after 99. Without this reset the mark from the last round
    // would make the check further down take the new vehicle for one already queued.
    if (r->b2ndRecvFlag == 0) {
      s.bDtuProcess[cam][index] = 0;
      DebugTraceF("[MainCam_%d] >> bDtuProcess [%d][%d] Init !!", cam, cam, index);
    }
    // Tested before a cut is taken or copied. The slot is cleared and the trigger finished,
    // because an image that does not fit now would leave the trigger waiting.
    if (!RegionFits(cam) || static_cast<DWORD>(d.nCropSize[cam]) > FrameRecordImageBytes(f->pImageOne)) {
      ClearTriggerSlot(block, slot);
      Finish(cam);
      return;
    }
    const size_t cut_bytes = static_cast<size_t>(d.nCropSize[cam]);
    f->byTriggerIndex = index;
    f->nImageSize = static_cast<DWORD>(d.nCropSize[cam]);
    f->nWidth = static_cast<WORD>(d.nCropWidth[cam]);
    f->nHeight = static_cast<WORD>(d.nCropHeight[cam]);
    // Stamps the frame record, with one more try after 1 ms when the year is before 2000. If that
    // fails too, the error is logged and the early time is stored all the same, so the vehicle is
    // not lost.
    auto stamp = [&] {
      int year = 0;
      TIMEB32 t = FtimeNow(&year);
      if (year < 2000) {
        DebugTraceF("%s One %d, %d, %d , %d Year[%04d] >> \n", form.tag, cam, slot, f->byTriggerIndex, index, year);
        Sleep(1);
        t = FtimeNow(&year);
        if (year < 2000) {
          std::snprintf(text, sizeof(text), "%s >> ERROR nCamNo[%d] index[%d] frame time Year[%04d] before 2000 \n",
                        form.tag, cam, index, year);
          DebugTraceF("%s", text);
          Log(text);
        }
      }
      f->tmFrame = t;
      DebugTraceF("[MainCam] >> Image Time check [%d][%d]-lCamTime[%ld]", cam, slot, static_cast<long>(t.time));
    };
    if (form.stamp_every_frame) stamp();
    if (form.colour_crop) {
      // The exchange keeps this warning to a single time for the life of the object.
      if (lm.CAM_KIND == 1 && d.nBytePerPixel != 3 && m_bColourWarned.exchange(1) == 0) {
        std::snprintf(text, sizeof(text), "%s >> CAM_KIND 1 with grey frames: the cuts are taken as grey", form.tag);
        DebugTraceF("%s", text);
        Log(text);
      }
      d.CopyCropImageColor(camera);
    } else {
      d.CopyCropImage(camera);
    }
    int& state = d.ThreeCut_InOutInfo[cam];
    // The state decides here, not setup: if an earlier frame left it at 1 and no case applied to
    // this one, this frame replaces the first cut. In state 0 neither image is written.
    if (state == 1) {
      // Without stamp_every_frame the time is taken with the first cut, and the second cut does
      // not change it; a two-image vehicle then carries the time of its first image.
      if (!form.stamp_every_frame) stamp();
      DebugTraceF("%s 첫번째 컷 복사!!! ThreeCut_InOutInfo=[%d] \n", form.tag, state);
      if (BYTE* one = FrameRecordImage(f->pImageOne)) std::memcpy(one, d.pCropImage[cam], cut_bytes);
      f->bImageRecvFlag = 1;
    }
    if (state == 2) {
      DebugTraceF("%s 두번째 컷 복사!!! ThreeCut_InOutInfo=[%d] \n", form.tag, state);
      if (BYTE* two = FrameRecordImage(f->pImageTwo)) std::memcpy(two, d.pCropImage[cam], cut_bytes);
      f->bImageRecvFlagTwo = 1;
      // Both images are done, so the image_first forms take a further frame under this index as
      // the next trigger's.
      d.nOldTriggerIndex[cam] = index;
    }
    const char kind = r->byImageKind;
    if ((kind == 'F' || kind == 'O' || kind == 'C') && f->bImageRecvFlag != 1 && f->bImageRecvFlagTwo == 1) {
      // A one-image vehicle whose exit frame came before its frame: the cut it got is its
      // image, not an empty first cut.
      BYTE* one = FrameRecordImage(f->pImageOne);
      BYTE* two = FrameRecordImage(f->pImageTwo);
      if (one != nullptr && two != nullptr) std::memcpy(one, two, cut_bytes);
      f->bImageRecvFlag = 1;
    }
    DebugTraceF("%s One   %d, %d, %d , %d -Flag[%d][%d]/bImageRecvFlag[%d]bImageRecvFlagTwo[%d] byImageKind [%c] >> \n",
                form.tag, cam, slot, f->byTriggerIndex, index, r->b2ndRecvFlag, r->b3rdRecvFlag, f->bImageRecvFlag,
                f->bImageRecvFlagTwo, kind ? kind : ' ');
    // Stays null when nothing more is needed. A kind other than F, O, C or V sets no wait and goes
    // straight to the index comparison.
    const char* wait = nullptr;
    if (kind == 'F' || kind == 'O' || kind == 'C') {
      // Set before the flags are tested: a one-image vehicle needs no further frame, so even when
      // its DTU data is still due the next frame must start a new vehicle.
      state = 0;
      d.nOldTriggerIndex[cam] = index;
      const bool ready = r->b2ndRecvFlag == 1 && (!form.one_needs_exit || r->b3rdRecvFlag == 1);
      if (!ready) wait = "First One";
    } else if (kind == 'V') {
      // A two-image vehicle needs the data of both DTU frames and its second cut; the first cut is
      // tested separately below.
      const bool ready = r->b2ndRecvFlag == 1 && r->b3rdRecvFlag == 1 && f->bImageRecvFlagTwo == 1 &&
                         (!form.v_needs_check || r->b4thRecvFlag == 1);
      if (!ready) {
        wait = "Second One";
      } else if (state == 2) {
        // The second cut is there but the first was never taken. No later frame can supply it, so
        // the vehicle is given up instead of being queued with an empty first image.
        if (f->bImageRecvFlag == 1) {
          state = 0;
        } else {
          DebugTraceF("%s >> Last One DTU Data recv data 확인 [%d][%d] b2ndRecvFlag[%d]/b3rdRecvFlag[%d]/bImageRecvFlag[%d]"
                      "bImageRecvFlagTwo[%d] Dtu wait !!\n",
                      form.tag, cam, slot, r->b2ndRecvFlag, r->b3rdRecvFlag, f->bImageRecvFlag, f->bImageRecvFlagTwo);
          ClearTriggerSlot(block, slot);
          Finish(cam);
          return;
        }
      }
    }
    // Returns without clearing the slot or calling Finish: the cuts and flags gathered so far stay
    // in the records for the step that completes the vehicle.
    if (wait != nullptr) {
      DebugTraceF("%s >> %s DTU Data recv data 확인 [%d][%d] b2ndRecvFlag[%d]/b3rdRecvFlag[%d]/bImageRecvFlag[%d]"
                  "bImageRecvFlagTwo[%d] Dtu wait !!\n",
                  form.tag, wait, cam, slot, r->b2ndRecvFlag, r->b3rdRecvFlag, f->bImageRecvFlag, f->bImageRecvFlagTwo);
      return;
    }
    // 7. The trigger indexes of the record and the frame.
    if (r->byTriggerIndex != index) {
      switch (member) {
        case Member::kOneLoop:
          std::snprintf(text, sizeof(text),
                        "[MainCam_Loop] >> One DTU Data trigger index 확인 [%d][%d] %d/%d-Flag[%d][%d][%d] \n", cam, slot,
                        r->byTriggerIndex, index, r->b2ndRecvFlag, r->b3rdRecvFlag, r->b4thRecvFlag);
          break;
        case Member::kTwoLoop:
          std::snprintf(text, sizeof(text),
                        "[MainCam_Loop %d] >> One DTU Data trigger index 확인 [%d][%d] %d/%d-Flag[%d][%d][%d] \n", cam,
                        cam, slot, r->byTriggerIndex, index, r->b2ndRecvFlag, r->b3rdRecvFlag, r->b4thRecvFlag);
          break;
        default:
          std::snprintf(text, sizeof(text), "%s >> One DTU Data trigger index 확인 [%d][%d] %d/%d-Flag[%d][%d] \n",
                        form.tag, cam, slot, r->byTriggerIndex, index, r->b2ndRecvFlag, r->b3rdRecvFlag);
          break;
      }
      DebugTraceF("%s", text);
      Log(text);
      ClearTriggerSlot(block, slot);
      Finish(cam);
      return;
    }
    // 8. Queued already by the trigger loop?
    DebugTraceF("%s >> OK One DTU Data trigger index Check [%d][%d] Dtu_T[%d]/cam_T[%d]-Flag[%d][%d]/[%d][%d] "
                "byImageKind[%c] \n",
                form.tag, cam, slot, r->byTriggerIndex, index, r->b2ndRecvFlag, r->b3rdRecvFlag, f->bImageRecvFlag,
                f->bImageRecvFlagTwo, kind ? kind : ' ');
    if (s.bDtuProcess[cam][index] == 1) {
      DebugTraceF("%s >> OK One DTU Data trigger index Check [%d][%d] Dtu_T[%d]/cam_T[%d]-Flag[%d][%d] DtuProcess[%d] "
                  "return \n",
                  form.tag, cam, slot, r->byTriggerIndex, index, r->b2ndRecvFlag, r->b3rdRecvFlag, 1);
      return;
    }
    // Marked before the insert, so that another pass for the same index stops at the test above
    // and does not queue the vehicle twice.
    s.bDtuProcess[cam][index] = 1;
    DebugTraceF("[MainCam_%d] >> bDtuProcess [%d][%d] insert !!", cam, cam, index);
  }

  // 7. One insert into this queue at a time.
  DebugTraceF("%s >> One  e_pVehicleImageQ Insert [%d][%d] !!", form.tag, cam, index != 0 ? slot : -1);
  // Sets the flag and reads its former value in one call; 1 means that an insert for this camera
  // is under way, and this frame is dropped. From here to the reset after the insert there must be
  // no return, or later frames of this camera would be turned away. The refusals below therefore
  // fall through.
  if (settings::ExchangeShared(s.bCamDtuSave[cam], 1) == 1) {
    DebugTraceF("%s >> bCamDtuSave[nCamNo][%d] 저장중 !!", form.tag, cam);
    return;
  }
  d.ThreeCut_InOutInfo[cam] = 0;
  DebugTraceF("%s >> nCamNo[%d] byTriggerIndex[%d] bufferQueue[%d] !!", form.tag, cam, index, index != 0 ? slot : -1);

  // 8. The insert.
  bool queued = false;
  char queued_kind = 0;
  if (index == 0) {
    int kind_request = settings::LoadShared(s.m_nReqImageKind[cam]);
    const char kind = kind_request == 1 || kind_request == 2 ? 'R' : (kind_request == 0 ? 'b' : 'T');
    DWORD full_bytes = 0;
    BYTE* full = VehicleQueueFullImage(queue, &full_bytes);
    // The whole frame is copied, not the cut, so the buffer is measured against g.nImageSize.
    if (full == nullptr || full_bytes < g.nImageSize) {
      std::snprintf(text, sizeof(text), "%s >> nCamNo[%d] full-frame buffer [%u] smaller than the frame [%u]: refused",
                    form.tag, cam, full_bytes, g.nImageSize);
      DebugTraceF("%s", text);
      Log(text);
    } else {
      // The time is taken before the insert, which keeps the possible Sleep and the log entry out
      // of the callback.
      int year = 0;
      TIMEB32 now = FtimeNow(&year);
      if (year < 2000) {
        DebugTraceF("%s One %d, %d, %d Year[%04d] >> \n", form.tag, cam, index, kind_request, year);
        Sleep(1);
        now = FtimeNow(&year);
        if (year < 2000) {
          std::snprintf(text, sizeof(text), "%s >> ERROR nCamNo[%d] image time Year[%04d] before 2000 \n", form.tag, cam,
                        year);
          Log(text);
        }
      }
      // No trigger slot belongs to this frame, hence slot -1 and index 0; its pixels go to the
      // queue's full-frame buffer and not to the images of a slot.
      queued = VehicleQueueInsert(queue, cam, -1, 0, d.m_pFileManage, [&](VehicleImageSlot& q) {
        q.cameraNo = cam;
        q.byTriggerIndex = 0;
        q.nImageSize = static_cast<DWORD>(d.nCropSize[cam]);
        q.nWidth = static_cast<DWORD>(d.nCropWidth[cam]);
        q.nHeight = static_cast<DWORD>(d.nCropHeight[cam]);
        std::memcpy(full, g.pImage, g.nImageSize);
        q.tmImage = now;
        q.byImageKind = kind;
      });
      queued_kind = kind;
    }
  } else {
    VehicleImageSlot* target = VehicleQueueSlot(queue, slot);
    const DWORD cut_bytes = static_cast<DWORD>(d.nCropSize[cam]);
    // The callback copies cut_bytes without a test of its own, so the room in the slot has to be
    // checked here.
    if (target == nullptr || VehicleSlotImageBytes(target) < cut_bytes) {
      std::snprintf(text, sizeof(text), "%s >> nCamNo[%d] queue slot [%d] smaller than the cut [%u]: refused", form.tag,
                    cam, slot, cut_bytes);
      DebugTraceF("%s", text);
      Log(text);
    } else {
      // A copy, so that the kind tested several times in the callback and the data stored with it
      // come from one state of the record.
      const DtuTriggerInfo record = *r;
      queued = VehicleQueueInsert(queue, cam, slot, index, d.m_pFileManage, [&](VehicleImageSlot& q) {
        q.cameraNo = cam;
        q.byTriggerIndex = index;
        q.nImageSize = cut_bytes;
        q.nWidth = static_cast<DWORD>(d.nCropWidth[cam]);
        q.nHeight = static_cast<DWORD>(d.nCropHeight[cam]);
        if (BYTE* one = FrameRecordImage(f->pImageOne)) std::memcpy(q.pImageOne, one, cut_bytes);
        if (record.byImageKind == 'V') {
          if (BYTE* two = FrameRecordImage(f->pImageTwo)) std::memcpy(q.pImageTwo, two, cut_bytes);
        }
        q.tmImage = f->tmFrame;
        // The copies in this callback take their length from the queue slot's arrays, so the
        // arrays of the record must be at least as large.
        std::memcpy(q.szDtuTime, record.szEntryTime, sizeof(q.szDtuTime));
        if (record.byImageKind == 'V') {
          std::memcpy(q.byFirstDtuData, record.by2ndDtuData, sizeof(q.byFirstDtuData));
          std::memcpy(q.bySecondDtuData, record.by3rdDtuData, sizeof(q.bySecondDtuData));
        } else if (form.one_needs_exit) {
          // A loop station's one-image vehicle waited for its exit frame, which carries its
          // speeds: the same data as when the trigger loop completes it.
          std::memcpy(q.byFirstDtuData, record.by2ndDtuData, sizeof(q.byFirstDtuData));
          std::memcpy(q.bySecondDtuData, record.by3rdDtuData, sizeof(q.bySecondDtuData));
        } else {
          // This form does not wait for the exit frame, so the entry data goes into
          // bySecondDtuData, and byFirstDtuData is not written here.
          std::memcpy(q.bySecondDtuData, record.by2ndDtuData, sizeof(q.bySecondDtuData));
        }
        DebugTraceF("[MainCam] SecondDtuData %d, %d, byImageKind[%c] [%d, %d] >> \n", cam, slot,
                    record.byImageKind ? record.byImageKind : ' ', q.bySecondDtuData[0], q.bySecondDtuData[1]);
        q.byImageKind = record.byImageKind;
      });
      queued_kind = record.byImageKind;
    }
  }
  settings::StoreShared(s.bCamDtuSave[cam], 0);
  // The slot is cleared after a refused insert too, so a refused vehicle is not tried again and
  // the slot is free for a later index.
  if (index != 0) {
    ClearTriggerSlot(block, slot);
    DebugTraceF("[MainCam] >> %s [%d] CameraDtuMMF index[%d] Clear!! \n", form.pass_name, cam, slot);
  }
  int start = 0, end = 0;
  VehicleQueueIndexes(queue, &start, &end);
  DebugTraceF("[MainCam] >> %s%s [%d] %c[T:%d/%d]/[B:%d]/[S:%d/E:%d] %s", form.pass_name,
              member == Member::kOneLoop || member == Member::kTwoLoop ? "_Loop" : "", cam, queued_kind ? queued_kind : ' ',
              queue.byLastTriggerIndex, index, slot, start, end, queued ? "" : "refused");
  Finish(cam);
}
