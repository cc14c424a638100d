// The decision engine's work buffers and plate records, the test-mode folders, the queue
// entry clearing, the rounding helper, the image requests of the companion programs and
// the background images.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "decision/violation_vehicle.h"
#include "platform/paths.h"
#include "platform/trace.h"
#include "sdk/tx_image.h"
#include "services/file_manage.h"
#include "services/matrix.h"
#include "settings/local_info_set.h"

namespace {

// Sizes and allocates the work memory that plate decisions run in, then uses it to straighten,
// cut, show and save camera images on request. InitCameraLaneParam must run first: it sets the
// frame and region sizes that the later bounds checks compare against, and fills the buffer
// pointers. Memory is owned by engine-wide lists, while a per-camera list of plain pointers lets
// one camera's blocks be released apart from the others. Image requests take a full frame from the
// camera's queue, rotate it by the lane's angle into that camera's work buffer, and pass it to the
// view or the file manager.
constexpr int kCarWidth = 1024;
constexpr int kCarHeight = 960;
constexpr size_t kWorkAreaBytes = 490000;
constexpr int kWindowSize = 700;
constexpr int kWindowOrigin = 100;

// A station code fit to be part of a folder name: no separators, no control bytes, and
// not "." or "..".
bool SafeNamePart(const char* text) {
  if (text == nullptr || text[0] == '\0') return false;
  if (std::strcmp(text, ".") == 0 || std::strcmp(text, "..") == 0) return false;
  for (const char* p = text; *p; ++p) {
    // The unsigned cast matters where char is signed: a byte such as 0xB0 would otherwise be
    // negative, count as below 0x20 and be refused as a control byte.
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7F || std::strchr("/\\:*?\"<>|", c) != nullptr) return false;
  }
  return true;
}

// Pads a width to the next multiple of 4: 701 leaves 1, so 3 is added to give 704, while 704 stays
// as it is.
int RoundUp4(int w) { return w % 4 != 0 ? w + (4 - w % 4) : w; }

int ClampQuality(int q) { return std::clamp(q, 1, 100); }

}  // namespace

// The owner goes into m_buffers before the null check, so the returned pointer is borrowed and
// callers must not free it. A failed allocation throws, so callers need no null test.
BYTE* CViolationVehicle::NewBuffer(size_t bytes, int camera) {
  m_buffers.emplace_back(AllocZeroedBytes(bytes));
  if (!m_buffers.back()) throw std::bad_alloc();
  KeepCameraBlock(camera, m_buffers.back().get(), bytes);
  return m_buffers.back().get();
}

// Notes a block for ReleaseDecisionBuffers without taking ownership. A camera out of range is
// ignored, so such a block belongs to no camera and is not handed back by that route.
void CViolationVehicle::KeepCameraBlock(int camera, BYTE* block, size_t bytes) {
  if (camera < 0 || camera >= kDecisionCameras || block == nullptr) return;
  m_cameraBlocks[camera].emplace_back(block, bytes);
}

// Hands each of the camera's noted blocks to ReleaseZeroedBytes. Neither the list nor the member
// pointers are cleared, so a later call passes the same blocks again. Call it only while nothing
// is using that camera's buffers.
void CViolationVehicle::ReleaseDecisionBuffers(int camera) {
  if (camera < 0 || camera >= kDecisionCameras) return;
  for (const auto& [block, bytes] : m_cameraBlocks[camera]) ReleaseZeroedBytes(block, bytes);
}

// Fills the record with matrices sized from the region. Each side is raised to at least 1, so an
// empty region still gets valid pointers. The record only borrows the storage, which m_matrices
// and m_windowTables keep.
void CViolationVehicle::AllocatePlateRecord(PlateWorkRecord* r, int width, int height, int camera) {
  const int w = std::max(width, 1);
  const int h = std::max(height, 1);
  auto matrix = [this, camera](int cols, int rows) {
    cols = std::max(cols, 1);
    rows = std::max(rows, 1);
    BYTE** m = cmatrix(cols, rows);
    m_matrices.push_back(m);
    // Notes the matrix as one block starting at m[0], which relies on cmatrix laying its rows out
    // contiguously.
    KeepCameraBlock(camera, m[0], static_cast<size_t>(cols) * static_cast<size_t>(rows));
    return m;
  };
  // The source matrix has 1.3 times the region's sides, with the fraction dropped: a width of 101
  // gives 131 columns.
  r->ppSource = matrix(static_cast<int>(w * 1.3), static_cast<int>(h * 1.3));
  r->ppWork = matrix(w, h);
  r->ppPlateImage = matrix(w, h);
  r->ppPlateBox = matrix(w + 400, h + 400);
  // The window: 700 rows of 700 bytes, rows and columns addressed from -100.
  BYTE** block = matrix(kWindowSize, kWindowSize);
  BYTE** table = new BYTE*[kWindowSize];
  for (int i = 0; i < kWindowSize; ++i) table[i] = block[i] + kWindowOrigin;
  m_windowTables.push_back(table);
  // Both shifts together make ppWindow[y][x] mean block[y + 100][x + 100], so valid indexes run
  // from -100 to 599. The unshifted table pointer is kept in m_windowTables because only that one
  // can be passed to delete[].
  r->ppWindow = table + kWindowOrigin;
  r->nRefPlateWidth = m_pEnforceSet->m_pLocalMemorySet->PLATE_AVERAGE_WIDTH;
}

// Only resets the fields to their defaults. The record object itself is not deleted, and the
// storage it pointed to stays allocated.
void CViolationVehicle::FreePlateRecord(PlateWorkRecord* r) {
  // The matrices and window tables are freed with the engine (m_matrices, m_windowTables).
  *r = PlateWorkRecord{};
}

// The order of the steps matters: region sizes come before the buffers and records built from
// them, and the frame size must be final before any frame buffer is allocated, since later checks
// treat m_nFrameBytes as the capacity of those buffers.
void CViolationVehicle::InitCameraLaneParam() {
  CLocalInfoSet& set = *m_pEnforceSet;
  CLocalMemorySet& lm = *set.m_pLocalMemorySet;

  // 1. Initial state.
  m_nBusPlateDeleteCount = 0;
  for (int c = 0; c < 4; ++c) {
    m_bPlateRectLock[c] = 0;
    m_bPlateMiss[c] = 0;
    m_bNoPlate[c] = 1;
    m_rcPlateBox[c] = plate::PixelRect{};
  }

  // 2. The enforcement speed threshold.
  if (set.THIS_PROGRAM_KIND == 2) {
    // The threshold is set 5 below the configured limit, so a limit of 80 gives 75. Program kinds
    // other than 1 and 2 leave the threshold as it was.
    settings::StoreShared(set.nLimitEnforceSpeed, settings::LoadShared(set.TRUCK_SPEED_LIMIT) - 5);
  } else if (set.THIS_PROGRAM_KIND == 1) {
    settings::StoreShared(set.nLimitEnforceSpeed, settings::LoadShared(set.CAR_SPEED_LIMIT) - 5);
  }

  // 3. Frame size and region geometry.
  const int cameras = std::clamp(set.ENF_CAMERA_CNT, 0, 4);
  platform::DebugTraceF("%d %d nUsedDCamCnt %d =====", lm.IMAGE_WIDTH, lm.IMAGE_HEIGHT, set.ENF_CAMERA_CNT);
  // Negative settings become 0 here, because a negative value converted to size_t would turn into
  // a huge buffer size.
  m_nFrameWidth = std::max(lm.IMAGE_WIDTH, 0);
  m_nFrameHeight = std::max(lm.IMAGE_HEIGHT, 0);
  m_nFrameBytes = static_cast<size_t>(m_nFrameWidth) * m_nFrameHeight;
  if (cameras == 2) {
    // Camera two's frames (IMAGE_WIDTH_TWO x IMAGE_HEIGHT_TWO) pass through the same buffers.
    m_nFrameBytes = std::max(m_nFrameBytes, static_cast<size_t>(std::max(lm.IMAGE_WIDTH_TWO, 0)) *
                                                static_cast<size_t>(std::max(lm.IMAGE_HEIGHT_TWO, 0)));
  }
  for (int c = 0; c < cameras; ++c) {
    const int w = std::max(set.RECT_IMAGE_RIGHT[c] - set.RECT_IMAGE_LEFT[c], 0);
    const int h = std::max(set.RECT_IMAGE_BOTTOM[c] - set.RECT_IMAGE_TOP[c], 0);
    // The stored width is the padded one and also serves as the row stride. With left 100 and
    // right 801 the region is 701 wide and stored as 704; the height is not padded.
    m_nImageWidth[c] = RoundUp4(w);
    m_nImageHeight[c] = h;
    m_nImageSize[c] = m_nImageWidth[c] * m_nImageHeight[c];
  }

  // 4. Buffers and records. Each camera's are its decision thread's own (m_cameraBlocks).
  for (auto& blocks : m_cameraBlocks) blocks.clear();
  // At least one byte is requested, so a frame size of 0 still yields usable pointers.
  const size_t frame = std::max<size_t>(m_nFrameBytes, 1);
  m_pWorkImage1[0] = NewBuffer(frame, 0);
  m_pWorkImage2[0] = NewBuffer(frame, 0);
  // These two are aliases of camera 0's work images, not separate storage: writing through one
  // name changes the other.
  m_pRotateImage = m_pWorkImage1[0];
  m_pRotateImageTwo = m_pWorkImage2[0];
  m_pWorkBuffer[0] = NewBuffer(frame, 0);
  m_pWorkBuffer[1] = NewBuffer(frame, 1);
  m_pRotationBuffer[0] = NewBuffer(frame, 0);
  m_pRotationBuffer[1] = NewBuffer(frame, 1);
  m_pFurtherFrame = NewBuffer(frame);
  for (int c = 0; c < kDecisionCameras; ++c) {
    m_pCarRows[c] = cmatrix(kCarWidth, kCarHeight);
    m_matrices.push_back(m_pCarRows[c]);
    KeepCameraBlock(c, m_pCarRows[c][0], static_cast<size_t>(kCarWidth) * kCarHeight);
    m_pWorkArea[c] = NewBuffer(kWorkAreaBytes, c);
  }
  const bool stacked = lm.BMP_SAVE == 8 || lm.BMP_SAVE == 9 || lm.BMP_SAVE == 11 || set.EVIDENCE_IMAGE_SAVE == 1;
  const int record_cameras = std::min(cameras, kDecisionCameras);
  // Camera 0 gets its records even when no camera is configured. Camera 1's work images and region
  // buffers are made only when it is in use, so code that takes them must test for null.
  for (int c = 0; c < std::max(record_cameras, 1); ++c) {
    if (c == 1) {
      m_pWorkImage1[1] = NewBuffer(frame, 1);
      m_pWorkImage2[1] = NewBuffer(frame, 1);
      m_pRegionBufferTwo = NewBuffer(frame, 1);
      m_pSecondWorkBufferTwo = NewBuffer(frame, 1);
    }
    m_nPlateRecordWidth[c] = std::max(m_nImageWidth[c], 1);
    m_nPlateRecordHeight[c] = std::max(m_nImageHeight[c], 1);
    for (int which = 0; which < 2; ++which) {
      auto* r = new PlateWorkRecord;
      AllocatePlateRecord(r, m_nImageWidth[c], m_nImageHeight[c], c);
      // Two records per camera, side by side: camera 0 has entries 0 and 1, camera 1 has 2 and 3.
      m_pPlateImage[c * 2 + which] = r;
    }
    if (stacked) {
      const int cols = std::max(m_nImageWidth[c], 1);
      // Twice the region height, which leaves room for two region images one above the other.
      const int rows = std::max(2 * m_nImageHeight[c], 1);
      m_pPlateRegionBuffer[c] = cmatrix(cols, rows);
      m_matrices.push_back(m_pPlateRegionBuffer[c]);
      KeepCameraBlock(c, m_pPlateRegionBuffer[c][0], static_cast<size_t>(cols) * static_cast<size_t>(rows));
    }
  }
  m_pFirstPlateInfo = m_pPlateImage[0];
  m_pSecondPlateInfo = m_pPlateImage[1];
  // The queue storage of every camera (the camera driver may have made it already with
  // the same sizes) and the records' JPEG buffers.
  for (int c = 0; c < std::min(cameras, VehicleQueues()); ++c) {
    EnsureVehicleImageQueue(e_pVehicleImageQ[c], static_cast<DWORD>(std::max(m_nImageSize[c], 1)),
                            static_cast<DWORD>(frame));
  }
  Jobs().AttachRecordBuffers(e_pVolQueInfo, VolQueues());

  // 5. Lane scales.
  for (int c = 0; c < 4; ++c) {
    const int plus = lm.PLUS_LANE[c];
    // Each unit of PLUS_LANE adds a tenth to the scale: 3 gives 1.3, and 0 gives 1.0.
    m_fLaneScale[c] = plus != 0 ? static_cast<float>(plus * 0.1 + 1.0) : 1.0f;
  }
  for (int c = 0; c < kDecisionCameras; ++c) m_fPlateFactor[c][0] = m_fPlateFactor[c][1] = 1.0f;
  for (int c = 0; c < kDecisionCameras; ++c) {
    m_RecogParams[c] = RecogParams{};
    // Must follow the reset on the line before, which would otherwise wipe the motorcycle flag.
    m_RecogParams[c].nReserved = set.MOTORCYCLE_USED ? 1 : 0;
  }

  // 6. The local status block for the companion programs.
  DisplayLaneTypeStatus(1);

  // 7. Run-time state.
  for (int c = 0; c < kDecisionCameras; ++c) {
    m_nNightCaptureCnt[c] = 0;
    m_VolRecord[c] = VolRecordRef{};
  }
}

// Builds the root folder from LOCAL_ADDRESS, then a Vol_L and an Img_L folder per camera, named
// after its target lane. The paths stay in szLaneVehicleText and m_szProofPath. An unfit station
// code stops everything before any path is written.
void CViolationVehicle::MakeTestModeFolders() {
  CLocalInfoSet& set = *m_pEnforceSet;
  if (!SafeNamePart(set.LOCAL_ADDRESS)) {
    WriteEnforceLog(1, 0, "QMWB test folders: LOCAL_ADDRESS is not a folder name; none made");
    return;
  }
  std::snprintf(m_szQmwbRoot, sizeof(m_szQmwbRoot), "d:/qmwb_%s", set.LOCAL_ADDRESS);
  platform::CreateDirectoryTree(m_szQmwbRoot);
  const int cameras = std::clamp(set.ENF_CAMERA_CNT, 0, 4);
  for (int c = 0; c < cameras; ++c) {
    int n = set.nCamTargetLane[c];
    // With two decision threads, a second camera set to lane 1 is given number 2, so its files go
    // to Vol_L2 and Img_L2 and do not mix with those of a first camera on lane 1.
    if (c == 1 && set.ENF_THREAD_CNT == 2 && n == 1) n = 2;
    std::snprintf(set.szLaneVehicleText[c], sizeof(set.szLaneVehicleText[c]), "%s/Vol_L%d", m_szQmwbRoot, n);
    platform::CreateDirectoryTree(set.szLaneVehicleText[c]);
    platform::DebugTrace(set.szLaneVehicleText[c]);
    std::snprintf(m_szProofPath[c], sizeof(m_szProofPath[c]), "%s/Img_L%d", m_szQmwbRoot, n);
    platform::CreateDirectoryTree(m_szProofPath[c]);
    platform::DebugTrace(m_szProofPath[c]);
  }
}

// The fraction is kept, so the result becomes a rounded whole number only once it is truncated:
// 2.5 returns 3.5, which truncates to 3, and 2.4 stays 2.4. The negative side compares strictly,
// so -2.5 is unchanged while -2.6 returns -3.6.
double CViolationVehicle::RoundValue(double x) {
  const double f = x - std::trunc(x);
  if (x >= 0) return f >= 0.5 ? x + 1.0 : x;
  return f < -0.5 ? x - 1.0 : x;
}

void CViolationVehicle::ClearVehicleImageQueueEntry(BYTE camera, int slot) {
  VehicleQueueInfo* q = Queue(camera);
  if (q == nullptr) return;
  // The lock is taken before the slot is looked up and held until it is cleared, so other holders
  // of the queue mutex do not see a half-cleared entry.
  platform::LocalMutexLock lock(q->head.hQueueMutex);
  ClearVehicleImageSlot(VehicleQueueSlot(*q, slot));
}

// ---------------------------------------------------------------------------------------
// Rotation of the enforcement lane

float CViolationVehicle::LaneRotationAngle(int camera) const {
  if (camera < 0 || camera > 3) return 0.0f;
  const CLocalInfoSet& set = *m_pEnforceSet;
  // Index 0 is the fallback when no entry matches the target lane. The loop does not stop at a
  // match, so the last one wins: entries 1, 2, 2 with target 2 give index 2.
  int k = 0;
  for (int i = 0; i < 3; ++i) {
    if (set.nChasunLane[camera][i] == set.TARGET_LANE[camera]) k = i;
  }
  return RotationAngleAt(camera, k);
}

// The setting holds a rate and a separate direction; direction 1 flips the sign, so 1.5 becomes
// -1.5. Bad indexes and non-finite values give 0, which StraightenCut treats as a plain copy.
float CViolationVehicle::RotationAngleAt(int camera, int index) const {
  if (camera < 0 || camera > 3 || index < 0 || index > 2) return 0.0f;
  const CLocalMemorySet& lm = *m_pEnforceSet->m_pLocalMemorySet;
  float angle = lm.ROTATE_RATE[camera][index];
  if (lm.ROTATE_DIRECT[camera][index] == 1) angle = -angle;
  return std::isfinite(angle) ? angle : 0.0f;
}

// A null source leaves the target untouched here, whereas StraightenCut would fill it with zeros.
void CViolationVehicle::RotateByLane(int camera, const BYTE* source, int width, int height, BYTE* target) {
  if (source == nullptr) return;
  StraightenCut(LaneRotationAngle(camera), source, width, height, target);
}

// Works on one byte per pixel and writes width x height bytes, so the target must hold that many
// and must not overlap the source. A missing source gives a black image rather than stale pixels.
void CViolationVehicle::StraightenCut(float angle, const BYTE* source, int width, int height, BYTE* target) {
  if (target == nullptr || width < 1 || height < 1) return;
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (source == nullptr) {
    std::memset(target, 0, bytes);
  } else if (angle != 0.0f) {
    TxRotate(source, width, height, 8, target, angle);
  } else {
    std::memcpy(target, source, bytes);
  }
}

// Both cuts get the same angle and land in the camera's two work images. The size is not compared
// with m_nFrameBytes here, so the caller must keep width x height within it.
void CViolationVehicle::StraightenCutsIntoWork(int camera, float angle, const BYTE* first, const BYTE* second,
                                               int width, int height) {
  if (camera < 0 || camera >= kDecisionCameras) return;
  StraightenCut(angle, first, width, height, m_pWorkImage1[camera]);
  StraightenCut(angle, second, width, height, m_pWorkImage2[camera]);
}

// ---------------------------------------------------------------------------------------
// Image requests

int CViolationVehicle::SoftTriggerQuality(int camera) const {
  int q = ImageQuality(camera) - 20;
  // A result under 11 jumps to 30 instead of going lower: quality 80 gives 60, 31 gives 11, but 30
  // gives 10 and so becomes 30.
  if (q < 11) q = 30;
  return ClampQuality(q);
}

// Rotates the slot's frame into the camera's work image and displays it whether or not a remote
// request is pending; saving happens only for a pending one.
void CViolationVehicle::ProcessSoftTriggerImage(BYTE camera, int slot) {
  CLocalInfoSet& set = *m_pEnforceSet;
  VehicleQueueInfo* q = Queue(camera);
  VehicleImageSlot* s = QueueSlot(camera, slot);
  if (q == nullptr || s == nullptr || camera >= kDecisionCameras) return;
  const int w = static_cast<int>(s->nWidth);
  const int h = static_cast<int>(s->nHeight);
  DWORD full_bytes = 0;
  BYTE* full = VehicleQueueFullImage(*q, &full_bytes);
  // The camera's own work image only: another camera's belongs to that camera's decision
  // thread, which writes it and gives it back when idle.
  BYTE* target = m_pWorkImage1[camera];
  const size_t bytes = static_cast<size_t>(std::max(w, 0)) * static_cast<size_t>(std::max(h, 0));
  // The slot's own width and height are checked against both the queue image it is read from and
  // the work buffer it is written to, since either could be smaller than the size claimed.
  if (target == nullptr || full == nullptr || w < 1 || h < 1 || bytes > full_bytes || bytes > m_nFrameBytes) {
    platform::DebugTraceF("[MainCCU] ProcessSoftTriggerImage [%d] refused: %d x %d", camera, w, h);
    return;
  }
  RotateByLane(camera, full, w, h, target);
  m_pVehicleView->DisplayRequestImage(camera, target, w, h);
  platform::DebugTrace("[MainCCU] ProcessSoftTriggerImage");
  if (settings::LoadShared(set.bRemoteSoftTrigger[camera]) == 1 && m_pFileManage != nullptr) {
    if (m_pFileManage->SaveCaptureImage(camera, 102, target, SoftTriggerQuality(camera), w, h)) {
      SendUserMessage(102);
      // The request flags are cleared only after a successful save, so a failed one leaves the
      // request pending for a later image.
      settings::StoreShared(set.bRemoteSoftTrigger[camera], 0);
      settings::StoreShared(set.m_nReqImageKind[camera], 0);
    }
  }
}

// Counterpart of ProcessSoftTriggerImage for an image the caller already holds: no rotation and no
// display, with the same rule that only a successful save ends the request.
void CViolationVehicle::ProcessSoftTriggerImageSend(BYTE camera, BYTE* image, int width, int height) {
  CLocalInfoSet& set = *m_pEnforceSet;
  platform::DebugTrace("[MainCCU] ProcessSoftTriggerImageSend");
  if (camera > 3 || image == nullptr || m_pFileManage == nullptr) return;
  if (settings::LoadShared(set.bRemoteSoftTrigger[camera]) == 1) {
    if (m_pFileManage->SaveCaptureImage(camera, 102, image, SoftTriggerQuality(camera), width, height)) {
      SendUserMessage(102);
      settings::StoreShared(set.bRemoteSoftTrigger[camera], 0);
      settings::StoreShared(set.m_nReqImageKind[camera], 0);
    }
  }
}

// The image is saved only while bConnectMaintTcp is 0, but message 103 is sent either way. The
// return value is 1 on every path, so it says nothing about whether the save worked.
int CViolationVehicle::ProcessCarImageSend(BYTE camera, BYTE* image, int width, int height) {
  CLocalInfoSet& set = *m_pEnforceSet;
  if (camera > 3) return 1;
  if (settings::LoadShared(set.bConnectMaintTcp) == 0 && image != nullptr && m_pFileManage != nullptr) {
    m_pFileManage->SaveCaptureImage(camera, 103, image, ClampQuality(ImageQuality(camera) - 10), width, height);
  }
  SendUserMessage(103);
  // While a maintenance test is running the request flag stays set, so the request is not ended by
  // one image.
  if (settings::LoadShared(set.bMaintTestStart) == 0) settings::StoreShared(set.bMaintCarImage[camera], 0);
  return 1;
}

// Unlike ProcessCarImageSend, this saves whatever the maintenance connection state and uses code
// 102. It clears the same bMaintCarImage flag, and also the received camera operation code.
int CViolationVehicle::ProcessRoadImageSend(BYTE camera, BYTE* image, int width, int height) {
  CLocalInfoSet& set = *m_pEnforceSet;
  if (camera > 3) return 1;
  if (image != nullptr && m_pFileManage != nullptr) {
    m_pFileManage->SaveCaptureImage(camera, 102, image, ClampQuality(ImageQuality(camera) - 10), width, height);
  }
  SendUserMessage(102);
  if (settings::LoadShared(set.bMaintTestStart) == 0) settings::StoreShared(set.bMaintCarImage[camera], 0);
  set.bRecvCamOpCode[camera] = 0;
  return 1;
}

// ---------------------------------------------------------------------------------------
// Background images

void CViolationVehicle::ProcessBackgroundImageOne(BYTE camera) { ProcessBackgroundImage(camera); }
// Both names forward to the same routine; the camera argument, not the name, decides which buffers
// are used.
void CViolationVehicle::ProcessBackgroundImageTwo(BYTE camera) { ProcessBackgroundImage(camera); }

// The buffers are fixed to camera 0's, while the argument picks the rectangle. The straightened
// frame must already be in m_pWorkImage1[0].
void CViolationVehicle::CopyImageRegionOne(BYTE camera) {
  CopyImageRegion(camera, m_pWorkImage1[0], m_nFrameWidth, m_nFrameHeight, m_pWorkBuffer[0]);
}

void CViolationVehicle::CopyImageRegionTwo(BYTE camera) {
  const CLocalMemorySet& lm = *m_pEnforceSet->m_pLocalMemorySet;
  CopyImageRegion(camera, m_pWorkImage1[1], lm.IMAGE_WIDTH_TWO, lm.IMAGE_HEIGHT_TWO, m_pRegionBufferTwo);
}

// Cuts the camera's rectangle out of a grey frame into rows of the padded width. The region buffer
// must hold m_nFrameBytes, the limit the size is checked against.
void CViolationVehicle::CopyImageRegion(int camera, const BYTE* frame, int frame_width, int frame_height,
                                        BYTE* region) {
  if (frame == nullptr || region == nullptr || camera < 0 || camera > 3) return;
  const CLocalInfoSet& set = *m_pEnforceSet;
  const int L = set.RECT_IMAGE_LEFT[camera];
  const int B = set.RECT_IMAGE_BOTTOM[camera];
  const int stride = m_nImageWidth[camera];
  const int rows = m_nImageHeight[camera];
  if (set.m_pLocalMemorySet->CAM_KIND == 1) {
    static std::once_flag once;
    std::call_once(once, [] { platform::DebugTrace("[Decision] CAM_KIND 1 with grey frames: regions cut as grey"); });
  }
  if (stride < 1 || rows < 1 || static_cast<size_t>(stride) * rows > m_nFrameBytes) return;
  // Rows are measured from the bottom of the frame; what lies outside the frame is 0.
  for (int r = 0; r < rows; ++r) {
    BYTE* out = region + static_cast<size_t>(r) * stride;
    // With a frame height of 1000, bottom 300 and 200 rows, row 0 reads frame row 700 and row 199
    // reads frame row 899.
    const int sy = frame_height - B + r;
    if (sy < 0 || sy >= frame_height) {
      std::memset(out, 0, static_cast<size_t>(stride));
      continue;
    }
    const BYTE* in = frame + static_cast<size_t>(sy) * frame_width;
    for (int x = 0; x < stride; ++x) {
      const int sx = L + x;
      // The test against the right edge keeps the padding columns black: for left 100, right 801
      // and stride 704, columns 701 to 703 are written as 0.
      out[x] = sx >= 0 && sx < frame_width && sx < set.RECT_IMAGE_RIGHT[camera] ? in[sx] : 0;
    }
  }
}

// Rotates the queued full frame, cuts the camera's region from it and displays the result
// according to the request kind. The rotation buffer is used twice, first for the whole frame and
// then for the cut region.
void CViolationVehicle::ProcessBackgroundImage(int camera) {
  const char* name = camera == 0 ? "ProcessBackgroundImageOne" : "ProcessBackgroundImageTwo";
  try {
    CLocalInfoSet& set = *m_pEnforceSet;
    const CLocalMemorySet& lm = *set.m_pLocalMemorySet;
    if (camera < 0 || camera >= kDecisionCameras) return;
    // Read once, so a request that changes meanwhile cannot switch the display branch halfway
    // through.
    const int kind = settings::LoadShared(set.m_nReqImageKind[camera]);
    const int w = m_nImageWidth[camera];
    const int h = m_nImageHeight[camera];
    const size_t region_bytes = static_cast<size_t>(m_nImageSize[camera]);
    if (camera == 0) {
      platform::DebugTraceF("ProcessBackgroundImageOne m_pEnforceSet->m_nReqImageKind[%d]", kind);
      platform::DebugTraceF("ProcessBackgroundImageOne [%zu] %d %d 1", region_bytes, w, h);
    } else {
      platform::DebugTraceF("<<<< ProcessBackgroundImageTwo >>>> [%d] %zu %d %d ", camera, region_bytes, w, h);
    }
    const int fw = camera == 0 ? lm.IMAGE_WIDTH : lm.IMAGE_WIDTH_TWO;
    const int fh = camera == 0 ? lm.IMAGE_HEIGHT : lm.IMAGE_HEIGHT_TWO;
    VehicleQueueInfo* q = Queue(camera);
    DWORD full_bytes = 0;
    BYTE* full = q ? VehicleQueueFullImage(*q, &full_bytes) : nullptr;
    BYTE* rotation = m_pRotationBuffer[camera];
    BYTE* first = m_pWorkImage1[camera];
    BYTE* region = camera == 0 ? m_pWorkBuffer[0] : m_pRegionBufferTwo;
    const size_t frame_bytes = static_cast<size_t>(std::max(fw, 0)) * static_cast<size_t>(std::max(fh, 0));
    if (full == nullptr || rotation == nullptr || first == nullptr || region == nullptr || fw < 1 || fh < 1 ||
        frame_bytes > full_bytes || frame_bytes > m_nFrameBytes || region_bytes > m_nFrameBytes) {
      platform::DebugTraceF("%s [%d]: no frame of %d x %d to take", name, camera, fw, fh);
      return;
    }
    RotateByLane(camera, full, fw, fh, rotation);
    // The region copy reads from m_pWorkImage1, not from the rotation buffer, so the straightened
    // frame has to be put there first.
    std::memcpy(first, rotation, frame_bytes);
    if (camera == 0) {
      CopyImageRegionOne(static_cast<BYTE>(camera));
    } else {
      CopyImageRegionTwo(static_cast<BYTE>(camera));
    }
    // Only valid after the cut, which reads this image. It must also come before the kind 2
    // branch, which refills the same buffer.
    std::memset(first, 0, frame_bytes);
    std::memcpy(rotation, region, region_bytes);
    if (kind == 1) {
      m_pVehicleView->DisplayRequestImage(camera, rotation, w, h);
    } else if (kind == 0) {
      m_pVehicleView->DisplayRequestImageSmall(camera, rotation, w, h);
    }
    // For kind 2 in continuous mode the whole frame is shown as it came from the queue, neither
    // rotated nor cut.
    if (settings::LoadShared(set.m_bContImage[camera]) == 1 && kind == 2) {
      std::memcpy(first, full, frame_bytes);
      m_pVehicleView->DisplayRequestImage(camera, first, fw, fh);
    }
    if (camera == 0) platform::DebugTraceF("ProcessBackgroundImageOne [%zu] %d %d3", region_bytes, w, h);
  } catch (...) {
    // A C++ exception ends here as a log entry, so one failed request does not unwind into the
    // caller.
    char text[96];
    std::snprintf(text, sizeof(text), "<<<< Try catch %s >>>> [%d]", name, camera);
    WriteEnforceLog(1, 0, text);
  }
}
