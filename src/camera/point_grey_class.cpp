// The camera driver: construction, connection, address matching, the grab threads and
// their loops, stopping, and the 3-megapixel gates.
#include "camera/point_grey_class.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "camera/camera_time.h"
#include "camera/capture_processes.h"
#include "platform/clock.h"
#include "platform/shared_memory.h"
#include "platform/text.h"
#include "platform/trace.h"
#include "platform/window.h"
#include "services/file_manage.h"
#include "services/trigger_records.h"
#include "services/vehicle_image_queue.h"
#include "settings/local_info_set.h"

namespace {

using platform::DebugTraceF;

// Run-time words of the settings object shared with the trigger loops and dialogs.
using settings::LoadShared;
using settings::StoreShared;

int Clamp(int value, int low, int high) { return std::max(low, std::min(value, high)); }

}  // namespace

void DebugTrace(const char* /*format*/, ...) {}

// ---------------------------------------------------------------------------------------
// Construction and destruction.

BYTE* CPointGreyClass::NewOwnedBuffer(int bytes) {
  ZeroedBytes block(AllocZeroedBytes(static_cast<size_t>(std::max(bytes, 1))));
  if (!block) throw std::bad_alloc();
  m_buffers.push_back(std::move(block));
  return m_buffers.back().get();
}

CPointGreyClass::CPointGreyClass(CLocalInfoSet* settings, CFileManage* file_manage, void* lane_log_window)
    : m_pEnforceSet(settings), m_pFileManage(file_manage), m_pLaneLogWindow(lane_log_window) {
  CLocalMemorySet& lm = *m_pEnforceSet->m_pLocalMemorySet;
  const int cameras = CameraCount();

  // Image regions of the cameras; the width is rounded up to a multiple of 4.
  nBytePerPixel = 1;
  for (int i = 0; i < cameras; ++i) {
    int w = m_pEnforceSet->RECT_IMAGE_RIGHT[i] - m_pEnforceSet->RECT_IMAGE_LEFT[i];
    int h = m_pEnforceSet->RECT_IMAGE_BOTTOM[i] - m_pEnforceSet->RECT_IMAGE_TOP[i];
    if (w < 0) w = 0;
    if (h < 0) h = 0;
    const int r = w % 4;
    if (r != 0) w = w + 4 - r;
    nCropWidth[i] = w;
    nCropHeight[i] = h;
    nCropSize[i] = w * h * nBytePerPixel;
  }
  for (int i = 0; i < std::min(cameras, 2); ++i) {
    pCropImage[i] = NewOwnedBuffer(nCropSize[i]);
  }

  ParseCameraAddresses();

  const int width = std::max(lm.IMAGE_WIDTH, 0);
  const int height = std::max(lm.IMAGE_HEIGHT, 0);
  nFrameSize = width * height * (lm.CAMERA_MODEL == 1 ? 3 : 1);
  // The converted frames are handed on as buffers of nFrameSize bytes, whatever size
  // the camera delivers: each grab loop reserves its image when it starts (a station
  // runs fewer grab loops than the four images).

  m_nMirrorMode = lm.CAM_MIRROR_MODE;
  if (m_nMirrorMode >= 1 && m_nMirrorMode <= 3) {
    for (int i = 0; i < cameras; ++i) {
      pMirrorImage[i] = NewOwnedBuffer(nFrameSize);
    }
  }

  OpenProcessQueueInfo();
  OpenVehicleQueueInfo();
  OpenCameraDtuInfo();
  OpenLocalStatusInfo();
  OpenTrackShareInfo();

  for (int i = 0; i < cameras; ++i) {
    BYTE* frame = NewOwnedBuffer(nFrameSize);
    m_grabRecords[i] = std::make_unique<GrabFrameRecord>();
    *m_grabRecords[i] = GrabFrameRecord{0, 0, 0, 0, frame};
    pGrabFrameRecord[i] = m_grabRecords[i].get();
    bCamAlive[i] = 1;
  }

  Sleep(100);

  // The process-local buffers of CAMERADTUINFO: the capture buffer and the ten frame
  // records of each camera index, with two cut images of the camera's region each; and
  // the slots of the camera's vehicle-image queue with their images.
  if (e_CameraDtuMMF != nullptr) {
    const int units = static_cast<int>(GetShareMemSize(m_hCameraDtuInfo) / kCameraDtuUnit);
    for (int i = 0; i < std::min(cameras, units); ++i) {
      AllocateTriggerBuffers(e_CameraDtuMMF[i], static_cast<DWORD>(std::max(nFrameSize, 1)),
                             static_cast<DWORD>(std::max(nCropSize[i], 1)));
    }
  } else {
    DebugTraceF("[PointGrey] CAMERADTUINFO is not open");
  }
  if (e_pVehicleImageQ != nullptr) {
    const int heads = static_cast<int>(GetShareMemSize(m_hVehicleQueueInfo) / kVehicleQueueUnit);
    for (int i = 0; i < std::min(cameras, heads); ++i) {
      EnsureVehicleImageQueue(e_pVehicleImageQ[i], static_cast<DWORD>(std::max(nCropSize[i], 1)),
                              static_cast<DWORD>(std::max(nFrameSize, 1)));
    }
  }

  StoreShared(m_pEnforceSet->nRecvImageCheck[0], 0);
  StoreShared(m_pEnforceSet->nRecvImageCheck[1], 0);

  TempVehicleImage = NewOwnedBuffer(nFrameSize);
  // Made here, not by the grab threads (the owned list is not theirs to change); a camera
  // that never holds an early frame leaves its block untouched and without pages.
  for (int i = 0; i < std::min(cameras, 4); ++i) pEarlyLoopFrame[i] = NewOwnedBuffer(nFrameSize);

  hCamMutex1 = new platform::Event(true, false);
  hCamMutex2 = new platform::Event(true, false);
  hCamMutex1->Set();
  hCamMutex2->Set();

  // The station's capture processes, until a caller hands the driver others.
  m_pOwnCapture = std::make_unique<CCaptureProcesses>(this);
  m_pCaptureProcess = m_pOwnCapture.get();
}

CPointGreyClass::~CPointGreyClass() {
  StopAllCameras();
  // A grab thread that did not stop in time still reads the cameras and the gates:
  // wait for it before they are freed.
  for (int p = 0; p < 4; ++p) {
    if (pGrabThread[p]) {
      pGrabThread[p]->Join();
      pGrabThread[p].reset();
    }
    if (ppCameras != nullptr && p < m_nCameraTableSize && ppCameras[p] != nullptr) {
      ppCameras[p]->Disconnect();
      delete ppCameras[p];
      ppCameras[p] = nullptr;
    }
  }
  delete[] ppCameras;
  ppCameras = nullptr;
  delete hCamMutex1;
  delete hCamMutex2;
  hCamMutex1 = hCamMutex2 = nullptr;
}

int CPointGreyClass::ThreadCount() const { return Clamp(m_pEnforceSet->ENF_THREAD_CNT, 0, 4); }

int CPointGreyClass::CameraCount() const { return Clamp(m_pEnforceSet->ENF_CAMERA_CNT, 0, 4); }

// ---------------------------------------------------------------------------------------
// Addresses.

namespace {

// The address key of a camera as dotted text: the plain form ("192.168.0.120") and the
// padded form of older files ("192.168.000.120") both parse; blanks around it are
// ignored. False for any other text.
bool ParseAddressKey(const char* key, size_t capacity, camsdk::IPAddress* out) {
  std::string text(key, strnlen(key, capacity));
  const size_t first = text.find_first_not_of(" \t");
  const size_t last = text.find_last_not_of(" \t\r\n");
  if (first == std::string::npos) return false;
  return out->Parse(text.substr(first, last - first + 1));
}

}  // namespace

void CPointGreyClass::ParseCameraAddresses() {
  const CCcuConfigSet* ccu = m_pEnforceSet->m_pCcuConfigSet;
  for (int i = 0; i < 4; ++i) ipAddress[i] = camsdk::IPAddress();
  if (ccu == nullptr) return;
  for (int i = 0; i < CameraCount(); ++i) {
    if (!ParseAddressKey(ccu->CAMERA_IP[i], sizeof(ccu->CAMERA_IP[i]), &ipAddress[i])) {
      DebugTraceF("CAMERA%d_IP is no address [%.*s]", i + 1, static_cast<int>(sizeof(ccu->CAMERA_IP[i])),
                  ccu->CAMERA_IP[i]);
    }
  }
}

void CPointGreyClass::MatchCameraAddress(int list_no, const camsdk::CameraInfo& info) {
  char mac[32];
  const uint8_t* m = info.macAddress.octets;
  std::snprintf(mac, sizeof(mac), "%02X:%02X:%02X:%02X:%02X:%02X", m[0], m[1], m[2], m[3], m[4], m[5]);
  const std::string ip = info.ipAddress.ToString();
  DebugTraceF("%s", ip.c_str());

  const CCcuConfigSet* ccu = m_pEnforceSet->m_pCcuConfigSet;
  for (int i = 0; i < ThreadCount(); ++i) {
    char key[33] = {};
    if (ccu != nullptr) std::memcpy(key, ccu->CAMERA_IP[i], sizeof(ccu->CAMERA_IP[i]));
    DebugTraceF("fileAddress[%s] [i = %d] ", key, i);
    camsdk::IPAddress configured;
    if (ParseAddressKey(key, sizeof(key), &configured) && configured == info.ipAddress) {
      nListNo[i] = list_no;
      camNo[list_no] = i;
      bCamMatched[i] = 1;
      DebugTraceF("nCamIndex[%d] nListNo[%d] %s", i, list_no, key);
    }
  }

  std::printf("\n*** CAMERA INFORMATION ***\n");
  std::printf("Serial number - %u\n", info.serialNumber);
  std::printf("Camera model - %s\n", info.modelName.c_str());
  std::printf("Camera vendor - %s\n", info.vendorName.c_str());
  std::printf("Sensor - %s\n", info.sensorInfo.c_str());
  std::printf("Resolution - %s\n", info.sensorResolution.c_str());
  std::printf("Firmware version - %s\n", info.firmwareVersion.c_str());
  std::printf("Firmware build time - %s\n", info.firmwareBuildTime.c_str());
  std::printf("GigE version - %u.%u\n", info.gigEMajorVersion, info.gigEMinorVersion);
  std::printf("User defined name - %s\n", info.userDefinedName.c_str());
  std::printf("XML URL 1 - %s\n", info.xmlURL1.c_str());
  std::printf("XML URL 2 - %s\n", info.xmlURL2.c_str());
  std::printf("MAC address - %s\n", mac);
  std::printf("IP address - %s\n", ip.c_str());
  std::printf("Subnet mask - %s\n", info.subnetMask.ToString().c_str());
  std::printf("Default gateway - %s\n", info.defaultGateway.ToString().c_str());
  std::fflush(stdout);
}

// ---------------------------------------------------------------------------------------
// Connection.

int CPointGreyClass::ConnectCamerasAndStartGrab() {
  if (ppCameras != nullptr) return 1;  // connected already
  m_nCameraTableSize = ThreadCount();
  ppCameras = new camsdk::Camera*[std::max(m_nCameraTableSize, 1)]();

  camsdk::BusManager bus;
  unsigned count = 0;
  if (bus.GetNumOfCameras(&count) != camsdk::ErrorType::kOk) {
    DebugTraceF("GetNumOfCameras No Cameras !!!");
    return 1;
  }
  DebugTraceF("GetNumOfCameras Cameras [%d]!!!", static_cast<int>(count));

  for (int p = 0; p < m_nCameraTableSize; ++p) {
    ppCameras[p] = new camsdk::Camera();
    if (bus.GetCameraFromIPAddress(ipAddress[p], &guid[p]) != camsdk::ErrorType::kOk) continue;
    if (ppCameras[p]->Connect(&guid[p]) != camsdk::ErrorType::kOk) {
      DebugTraceF("PGRERROR_OK [%d]", p);
      continue;
    }
    camsdk::CameraInfo info;
    if (ppCameras[p]->GetCameraInfo(&info) != camsdk::ErrorType::kOk) continue;
    MatchCameraAddress(p, info);
    StoreShared(m_pEnforceSet->bCameraConnected[p], 1);
  }

  using Routine = int (*)(CPointGreyClass*);
  static constexpr Routine kRoutines[4] = {&ThreadGrabImageOne, &ThreadGrabImageTwo, &ThreadGrabImageThree,
                                           &ThreadGrabImageFour};
  for (int p = 0; p < m_nCameraTableSize; ++p) {
    if (LoadShared(m_pEnforceSet->bCameraConnected[p]) != 1) continue;
    ppCameras[p]->StartCapture();
    bGrabRunning[p] = 1;
    pGrabThread[p] = std::make_unique<platform::StoppableThread>();
    const std::string name = "CamGrab" + std::to_string(p + 1);
    Routine routine = kRoutines[p];
    pGrabThread[p]->Start(
        [this, routine, p](platform::StopToken& token) {
          m_pGrabToken[p] = &token;
          routine(this);
        },
        name);
  }
  return 1;
}

// ---------------------------------------------------------------------------------------
// Grab threads.

void CPointGreyClass::WriteSystemLog(const char* text) {
  if (m_pFileManage != nullptr) m_pFileManage->WriteSystemLog(0, text);
}

void CPointGreyClass::SendWatchdogRestart() {
  Sleep(1);
  HWND watchdog = FindWindow(nullptr, kWatchdogWindowTitle);
  // A notice: the grab thread may be stopping, and must not wait on the watchdog beyond
  // the stop's join.
  if (watchdog != nullptr) SendNotice(watchdog, kWatchdogMessage, kWatchdogRestartCommand, kWatchdogRestartCamera);
}

int CPointGreyClass::ThreadGrabImageOne(CPointGreyClass* self) {
  DebugTraceF("<CAM1> Point Grey Thread Start!!!");
  const int result = self->DoGrabLoopOne();
  // Stopping the driver ends the thread without its exit steps.
  if (self->m_bShuttingDown) return result;
  DebugTraceF("<CAM1> Point Grey Thread Exit!!!");
  char text[128];
  std::snprintf(text, sizeof(text), "<CAM1> Point Grey Thread Exit [%d] **", 0);
  self->WriteSystemLog(text);
  if (self->m_pEnforceSet->OPERATION_MODE == 0) self->SendWatchdogRestart();
  return result;
}

int CPointGreyClass::ThreadGrabImageTwo(CPointGreyClass* self) {
  DebugTraceF("<CAM2> Point Grey Thread Start!!!");
  const int result = self->DoGrabLoopTwo();
  if (!self->m_bShuttingDown) DebugTraceF("<CAM2> Point Grey Thread End!!!");
  return result;
}

int CPointGreyClass::ThreadGrabImageThree(CPointGreyClass* self) {
  DebugTraceF("<CAM3> Point Grey Thread Start!!!");
  const int result = self->DoGrabLoopThree();
  if (!self->m_bShuttingDown) DebugTraceF("<CAM3> Point Grey Thread End!!!");
  return result;
}

int CPointGreyClass::ThreadGrabImageFour(CPointGreyClass* self) {
  DebugTraceF("<CAM4> Point Grey Thread Start!!!");
  const int result = self->DoGrabLoopFour();
  if (!self->m_bShuttingDown) DebugTraceF("<CAM4> Point Grey Thread Exit!!!");
  return result;
}

void CPointGreyClass::ReportRetrieveError(int p, int camera, const camsdk::Error& error, const char* loop_name) {
  if (error == camsdk::ErrorType::kImageConsistency) {
    DebugTraceF("1-5 error == PGRERROR_IMAGE_CONSISTENCY_ERROR");
  } else {
    DebugTraceF("1-5 error != PGRERROR_IMAGE_CONSISTENCY_ERROR");
    if (p == 1) DebugTraceF("%s: Grab loop had an error: %s\n", loop_name, error.GetDescription());
  }
  if (m_pEnforceSet->OPERATION_MODE == 0) {
    // A camera that stays off fails every retrieval: the line and the restart request
    // come at most once a minute, the line with the errors it stands for.
    uint32_t errors = 0;
    if (!m_retrieveErrorReport[p].Due(&errors)) return;
    char text[128];
    if (errors == 1) {
      std::snprintf(text, sizeof(text), "** Camera Connect Check [%d] **", camera);
    } else {
      std::snprintf(text, sizeof(text), "** Camera Connect Check [%d] ** %u errors", camera, errors);
    }
    WriteSystemLog(text);
    m_bRetrieveErrorLogged[p] = true;
    SendWatchdogRestart();
  }
}

void CPointGreyClass::NoteRetrieval(int p, int camera, bool ok) {
  if (!ok) {
    if (m_failedRetrievals[p] < UINT32_MAX) ++m_failedRetrievals[p];
    return;
  }
  // The first frame after failures that were logged: the camera is back, and the log says
  // so (at most as often as the failures are logged).
  if (m_bRetrieveErrorLogged[p]) {
    char text[128];
    std::snprintf(text, sizeof(text), "** Camera Frames Again [%d] ** after %u failed retrievals", camera,
                  m_failedRetrievals[p]);
    DebugTraceF("%s", text);
    WriteSystemLog(text);
    m_bRetrieveErrorLogged[p] = false;
  }
  m_failedRetrievals[p] = 0;
}

bool CPointGreyClass::FrameSizeMatches(int p, const camsdk::Image& raw) {
  const CLocalMemorySet& lm = *m_pEnforceSet->m_pLocalMemorySet;
  const unsigned cols = raw.GetCols();
  const unsigned rows = raw.GetRows();
  const bool right = lm.IMAGE_WIDTH > 0 && lm.IMAGE_HEIGHT > 0 && cols == static_cast<unsigned>(lm.IMAGE_WIDTH) &&
                     rows == static_cast<unsigned>(lm.IMAGE_HEIGHT);
  char text[160];
  if (right) {
    if (m_bBadFrameSize[p]) {
      std::snprintf(text, sizeof(text), "<CAM%d> frame size %ux%u again: frames handed on", p + 1, cols, rows);
      DebugTraceF("%s", text);
      WriteSystemLog(text);
      m_bBadFrameSize[p] = false;
    }
    return true;
  }
  // A frame of another size would be read as rows of the wrong length: dropped, with one
  // line for each size that comes.
  if (!m_bBadFrameSize[p] || cols != m_badFrameCols[p] || rows != m_badFrameRows[p]) {
    std::snprintf(text, sizeof(text), "<CAM%d> frame size %ux%u is not IMAGE_WIDTH x IMAGE_HEIGHT %dx%d: frames dropped",
                  p + 1, cols, rows, lm.IMAGE_WIDTH, lm.IMAGE_HEIGHT);
    DebugTraceF("%s", text);
    WriteSystemLog(text);
    m_bBadFrameSize[p] = true;
    m_badFrameCols[p] = cols;
    m_badFrameRows[p] = rows;
  }
  return false;
}

int CPointGreyClass::RetrieveFrame(int p, camsdk::Image& raw, const char* loop_name, bool debug_traces) {
  const camsdk::Error error = ppCameras[p]->RetrieveBuffer(&raw);
  // Stopping the driver wakes the retrieval; the frame (or its error) is not handled any more.
  if (m_bShuttingDown) return -1;
  if (debug_traces && LoadShared(m_pEnforceSet->m_pLocalMemorySet->bDebugView) == 1) {
    DebugTraceF("000 카메라에서 영상이 내려왔다!!!");
  }
  if (p <= 1) {
    const int i = camNo[p];
    const int count = nRecvImageCnt[i] + 1;
    nRecvImageCnt[i] = count > 9999 ? 0 : count;
    if (p == 0) {
      DebugTraceF("DoGrabLoopOne %d - camNo[%d] nRecvImageCnt[%d]", p, i, nRecvImageCnt[i]);
    } else {
      DebugTraceF("DoGrabLoopTwo %d - camNo[%d] nRecvImageCnt[%d]", p, i, nRecvImageCnt[i]);
    }
    if (error != camsdk::ErrorType::kOk) ReportRetrieveError(p, i, error, loop_name);
    NoteRetrieval(p, i, error == camsdk::ErrorType::kOk);
  }
  if (error != camsdk::ErrorType::kOk) {
    // A damaged frame comes from a working camera; any other error waits before the
    // next retrieval (a stop ends the wait).
    if (error != camsdk::ErrorType::kImageConsistency && m_pGrabToken[p] != nullptr) {
      m_pGrabToken[p]->SleepOrStop(kRetrieveErrorBackoffMs);
    }
    return 0;
  }
  // The run flag cleared while the frame was on its way: the loop ends without it.
  if (!bGrabRunning[p]) return -1;
  return 1;
}

bool CPointGreyClass::CanServe(int camera) const { return camera >= 0 && camera < CameraCount(); }

bool CPointGreyClass::HasOwnGrabLoop(int camera) const {
  for (int p = 1; p < m_nCameraTableSize && p < 4; ++p) {
    if (camNo[p] == camera && bGrabRunning[p]) return true;
  }
  return false;
}

bool CPointGreyClass::LoopVehicleFrame(int camera) const {
  // Continuous and background frames belong to no vehicle.
  const CLocalInfoSet& s = *m_pEnforceSet;
  return LoadShared(s.m_bContImage[camera]) == 0 && LoadShared(s.m_bBackImage[camera]) == 0;
}

bool CPointGreyClass::FrameWanted(int camera) const {
  const CLocalInfoSet& s = *m_pEnforceSet;
  return LoadShared(s.bRadarImageRecv[camera]) == 0 || LoadShared(s.bDtuImageRecv[camera]) == 1 ||
         LoadShared(s.bRadarImageRecv[camera]) == 1 || LoadShared(s.m_bContImage[camera]) == 1 ||
         LoadShared(s.m_bBackImage[camera]) == 1;
}

int CPointGreyClass::FrameEventGapMs(const TIMEB32& tc, const TIMEB32& td, int* seconds, int* millis) {
  const int64_t s = std::llabs(static_cast<int64_t>(tc.time) - td.time);
  const int m = s == 0 ? std::abs(static_cast<int>(tc.millitm) - static_cast<int>(td.millitm)) : 0;
  int gap;
  if (s == 0) {
    gap = m;
  } else if (s == 1) {
    gap = tc.time < td.time ? 1000 - tc.millitm + td.millitm : 1000 - td.millitm + tc.millitm;
  } else {
    // Far apart (a DTU time never stamped is 1970): the gap stays the largest value rather
    // than wrapping round to a small or negative one.
    gap = static_cast<int>(std::min<int64_t>(s * 1000, INT32_MAX));
  }
  if (seconds != nullptr) *seconds = static_cast<int>(std::min<int64_t>(s, INT32_MAX));
  if (millis != nullptr) *millis = m;
  return gap;
}

bool CPointGreyClass::LoopFrameFits(uint64_t exposed_ms, uint64_t entry_ms, uint64_t previous_entry_ms,
                                    int tolerance_ms) {
  if (exposed_ms == 0 || entry_ms == 0) return true;
  const uint64_t tolerance = static_cast<uint64_t>(std::max(tolerance_ms, 0));
  uint64_t slack = std::min<uint64_t>(kLoopFrameAfterEntryMs, tolerance);
  if (previous_entry_ms != 0 && previous_entry_ms < entry_ms) slack = std::min(slack, (entry_ms - previous_entry_ms) / 2);
  if (exposed_ms > entry_ms + slack) return false;  // a later pulse's frame
  if (exposed_ms + tolerance < entry_ms) return false;  // too long before its entry frame
  // Exposed before the previous entry frame came in (or just after it): that vehicle's.
  if (previous_entry_ms != 0 && exposed_ms <= previous_entry_ms + slack) return false;
  return true;
}

bool CPointGreyClass::LoopSecondFrameFits(uint64_t exposed_ms, uint64_t entry_ms, uint64_t last_event_ms,
                                          int tolerance_ms) {
  if (exposed_ms == 0 || entry_ms == 0) return true;
  const uint64_t tolerance = static_cast<uint64_t>(std::max(tolerance_ms, 0));
  return exposed_ms + tolerance >= entry_ms && exposed_ms <= std::max(entry_ms, last_event_ms) + tolerance;
}

bool CPointGreyClass::LoopFrameFitsVehicle(int camera, uint64_t exposed_ms) const {
  if (camera < 0 || camera >= 4) return true;
  const CLocalMemorySet* lm = m_pEnforceSet->m_pLocalMemorySet;
  const int tolerance = lm != nullptr ? lm->DTU_IMAGE_MATCHING_TIME : 900;
  // The capture process's cut state: 1 while a two-image vehicle waits for its second cut.
  if (ThreeCut_InOutInfo[camera] == 1) {
    return LoopSecondFrameFits(exposed_ms, nLoopTriggerMs[camera], nLoopLastEventMs[camera], tolerance);
  }
  return LoopFrameFits(exposed_ms, nLoopTriggerMs[camera], nLoopPrevTriggerMs[camera], tolerance);
}

void CPointGreyClass::NoteLoopEntry(int camera, uint64_t received_ms) {
  if (camera < 0 || camera >= 4) return;
  nLoopPrevTriggerMs[camera] = nLoopTriggerMs[camera];
  nLoopTriggerMs[camera] = received_ms;
  nLoopLastEventMs[camera] = 0;
  // Pulses without a counted entry since the last accepted entry (lost entry frames,
  // index-0 entries): their frames lie between the last vehicle's and this one's.
  int uncounted = nLoopUncountedPulses[camera] + nLoopIndexGap[camera];
  nLoopUncountedPulses[camera] = 0;
  nLoopIndexGap[camera] = 0;
  // A camera quiet for a while (no frame exposed, no entry) has nothing on its way: the
  // order starts afresh (a count that went wrong refuses vehicles until then rather than
  // pair them wrongly).
  if (nLoopLastActivityMs[camera] != 0 && received_ms > nLoopLastActivityMs[camera] + kLoopQuietResetMs) {
    nLoopEarlyFrames[camera] = 0;
    nLoopOwedFrames[camera] = 0;
    nLoopSkippedFrames[camera] = 0;
    nEarlyLoopFrameMs[camera] = 0;
    bLoopEntryServed[camera] = true;
    uncounted = 0;  // their frames, if any came, were counted out with the rest
  }
  nLoopLastActivityMs[camera] = std::max(nLoopLastActivityMs[camera], received_ms);
  // The last vehicle's frame did not come: when it does, it is that vehicle's. Frames of
  // uncounted pulses still to come from before it are owed alike.
  if (!bLoopEntryServed[camera]) nLoopOwedFrames[camera] = std::min(nLoopOwedFrames[camera] + 1, kLoopOrderLimit);
  nLoopOwedFrames[camera] = std::min(nLoopOwedFrames[camera] + nLoopSkippedFrames[camera], kLoopOrderLimit);
  nLoopSkippedFrames[camera] = 0;
  bLoopEntryServed[camera] = false;
  if (uncounted <= 0) return;
  // The uncounted pulses' frames come before this vehicle's: those already here (the held
  // one is the oldest) are dropped, the rest are dropped as they come.
  const int here = std::min(uncounted, nLoopEarlyFrames[camera]);
  nLoopEarlyFrames[camera] -= here;
  if (here > 0) nEarlyLoopFrameMs[camera] = 0;
  nLoopSkippedFrames[camera] = std::min(uncounted - here, kLoopOrderLimit);
  char text[224];
  std::snprintf(text, sizeof(text),
                "[MainCam_Loop] >> nCamNo[%d] %d camera pulses without an entry frame before trigger [%d]: %d of their "
                "frames dropped, %d to come",
                camera, uncounted, nImageTriggerIndex[camera], here, nLoopSkippedFrames[camera]);
  DebugTraceF("%s", text);
  WriteSystemLog(text);
}

void CPointGreyClass::NoteLoopTriggerIndex(int camera, int index) {
  if (camera < 0 || camera >= 4) return;
  const int last = nLoopLastTriggerIndex[camera];
  nLoopLastTriggerIndex[camera] = index;
  nLoopIndexGap[camera] = last >= 1 && index > last + 1 ? index - last - 1 : 0;
}

void CPointGreyClass::NoteLoopPulseWithoutEntry(int camera) {
  if (camera < 0 || camera >= 4) return;
  nLoopUncountedPulses[camera] = std::min(nLoopUncountedPulses[camera] + 1, kLoopOrderLimit);
}

void CPointGreyClass::NoteLoopEvent(int camera, uint64_t received_ms) {
  if (camera >= 0 && camera < 4) nLoopLastEventMs[camera] = received_ms;
}

void CPointGreyClass::HoldEarlyLoopFrame(int camera, const BYTE* pixels, uint64_t exposed_ms) {
  if (camera < 0 || camera >= 4 || pixels == nullptr || exposed_ms == 0 || nFrameSize <= 0) return;
  if (pEarlyLoopFrame[camera] == nullptr) return;
  std::memcpy(pEarlyLoopFrame[camera], pixels, static_cast<size_t>(nFrameSize));
  nEarlyLoopFrameMs[camera] = exposed_ms;
  nLoopLastActivityMs[camera] = std::max(nLoopLastActivityMs[camera], exposed_ms);
}

bool CPointGreyClass::TakeEarlyLoopFrame(int camera) {
  if (camera < 0 || camera >= 4) return false;
  const uint64_t exposed = nEarlyLoopFrameMs[camera];
  // The entry's frame by the order is the oldest that came before it (the held one, if kept).
  if (nLoopEarlyFrames[camera] == 0 && exposed == 0) return false;  // the vehicle waits for it
  nLoopEarlyFrames[camera] = std::max(nLoopEarlyFrames[camera] - 1, 0);
  nEarlyLoopFrameMs[camera] = 0;
  bLoopEntryServed[camera] = true;
  char text[256];
  if (exposed == 0) {
    // Another frame was held when it came: it was dropped, and no later frame is this vehicle's.
    std::snprintf(text, sizeof(text),
                  "[MainCam_Loop] >> nCamNo[%d] frame of trigger [%d] came before its entry frame and was not kept: "
                  "the vehicle gets no frame",
                  camera, nImageTriggerIndex[camera]);
    DebugTraceF("%s", text);
    WriteSystemLog(text);
    StopLoopWait(camera);
    return false;
  }
  const long long before = static_cast<long long>(nLoopTriggerMs[camera]) - static_cast<long long>(exposed);
  if (!FrameWanted(camera) || !LoopVehicleFrame(camera) || !LoopFrameFitsVehicle(camera, exposed)) {
    // Exposed before the previous entry came in: the previous vehicle's, or this one's with the
    // entry frames read late; a later frame would be the next vehicle's. Not paired.
    std::snprintf(text, sizeof(text),
                  "[MainCam_Loop] >> nCamNo[%d] frame held from %lld ms before the entry of trigger [%d] is not surely "
                  "its: camera frame dropped",
                  camera, before, nImageTriggerIndex[camera]);
    DebugTraceF("%s", text);
    WriteSystemLog(text);
    StopLoopWait(camera);
    return false;
  }
  CLocalInfoSet& s = *m_pEnforceSet;
  StoreShared(s.bDtuImageRecv[camera], 2);
  StoreShared(s.bRadarImageRecv[camera], 2);
  DebugTraceF("[MainCam_Loop] >> nCamNo[%d] frame exposed %lld ms before the entry of trigger [%d] came in: taken for it",
              camera, before, nImageTriggerIndex[camera]);
  CaptureImagePocess1_Loop(static_cast<BYTE>(camera), pEarlyLoopFrame[camera]);
  return true;
}

void CPointGreyClass::StopLoopWait(int camera) {
  CLocalInfoSet& s = *m_pEnforceSet;
  StoreShared(s.bDtuImageRecv[camera], 3);
  StoreShared(s.bRadarImageRecv[camera], 3);
}

void CPointGreyClass::DropOrderFrame(int camera, uint64_t exposed_ms, const char* reason) {
  const long long offset =
      nLoopTriggerMs[camera] == 0 ? 0LL : static_cast<long long>(exposed_ms) - static_cast<long long>(nLoopTriggerMs[camera]);
  char text[256];
  std::snprintf(text, sizeof(text), "[MainCam_Loop] >> nCamNo[%d] frame exposed %+lld ms from the entry of trigger [%d] %s: "
                "camera frame dropped",
                camera, offset, nImageTriggerIndex[camera], reason);
  DebugTraceF("%s", text);
  WriteSystemLog(text);
}

void CPointGreyClass::CountLostLoopFrame(int camera) {
  if (nLoopOwedFrames[camera] > 0) {
    --nLoopOwedFrames[camera];
  } else if (nLoopSkippedFrames[camera] > 0) {
    --nLoopSkippedFrames[camera];
  } else if (!bLoopEntryServed[camera]) {
    bLoopEntryServed[camera] = true;  // the current vehicle's: it gets none
    StopLoopWait(camera);
  } else {
    nLoopEarlyFrames[camera] = std::min(nLoopEarlyFrames[camera] + 1, kLoopOrderLimit);
  }
}

bool CPointGreyClass::LoopFrameArrived(int camera, BYTE* pixels, uint64_t exposed_ms, uint64_t counter) {
  if (camera < 0 || camera >= 4) return false;
  CLocalInfoSet& s = *m_pEnforceSet;
  char text[224];
  nLoopLastActivityMs[camera] = std::max(nLoopLastActivityMs[camera], exposed_ms);
  if (counter != 0) {
    const uint64_t last = nLoopFrameCounter[camera];
    nLoopFrameCounter[camera] = counter;
    if (last != 0 && counter <= last) {
      // The camera counts afresh (restarted): what came before is no vehicle's any more.
      nLoopEarlyFrames[camera] = 0;
      nLoopOwedFrames[camera] = 0;
      nLoopSkippedFrames[camera] = 0;
      nEarlyLoopFrameMs[camera] = 0;
    } else if (last != 0 && counter > last + 1) {
      const uint64_t lost = counter - last - 1;
      std::snprintf(text, sizeof(text), "[MainCam_Loop] >> nCamNo[%d] %llu frames lost in the camera before frame %llu",
                    camera, static_cast<unsigned long long>(lost), static_cast<unsigned long long>(counter));
      DebugTraceF("%s", text);
      WriteSystemLog(text);
      for (uint64_t k = 0; k < std::min<uint64_t>(lost, kLoopOrderLimit); ++k) CountLostLoopFrame(camera);
    }
  }
  if (!LoopVehicleFrame(camera)) {
    // Continuous and background frames belong to no vehicle: taken as before.
    if (!FrameWanted(camera)) return false;
    StoreShared(s.bDtuImageRecv[camera], 2);
    StoreShared(s.bRadarImageRecv[camera], 2);
    CaptureImagePocess1_Loop(static_cast<BYTE>(camera), pixels);
    return true;
  }
  if (nLoopOwedFrames[camera] > 0) {
    // A vehicle that stopped waiting came in at the previous entry at the latest, and a
    // camera exposes before its entry frame comes in: a frame exposed later is none of
    // theirs (their frames were lost where no counter told) and is judged as the current one's.
    const uint64_t previous = nLoopPrevTriggerMs[camera], current = nLoopTriggerMs[camera];
    uint64_t slack = kLoopFrameAfterEntryMs;
    if (previous != 0 && previous < current) slack = std::min(slack, (current - previous) / 2);
    if (previous != 0 && exposed_ms > previous + slack) {
      std::snprintf(text, sizeof(text),
                    "[MainCam_Loop] >> nCamNo[%d] frame exposed %+lld ms from the entry of trigger [%d]: %d frames of "
                    "vehicles that stopped waiting without them did not come",
                    camera, static_cast<long long>(exposed_ms) - static_cast<long long>(current), nImageTriggerIndex[camera],
                    nLoopOwedFrames[camera]);
      DebugTraceF("%s", text);
      WriteSystemLog(text);
      nLoopOwedFrames[camera] = 0;
    } else {
      --nLoopOwedFrames[camera];
      DropOrderFrame(camera, exposed_ms, "is the frame of a vehicle that stopped waiting without it");
      return false;
    }
  }
  if (nLoopSkippedFrames[camera] > 0) {
    // A pulse without an entry frame came before the current vehicle's, and so before its
    // entry frame came in: a frame exposed later is none of those (theirs were lost where
    // no counter told) and is judged as the current one's.
    const uint64_t current = nLoopTriggerMs[camera];
    if (exposed_ms != 0 && current != 0 && exposed_ms > current + kLoopFrameAfterEntryMs) {
      std::snprintf(text, sizeof(text),
                    "[MainCam_Loop] >> nCamNo[%d] frame exposed %+lld ms from the entry of trigger [%d]: %d frames of "
                    "pulses without an entry frame did not come",
                    camera, static_cast<long long>(exposed_ms) - static_cast<long long>(current),
                    nImageTriggerIndex[camera], nLoopSkippedFrames[camera]);
      DebugTraceF("%s", text);
      WriteSystemLog(text);
      nLoopSkippedFrames[camera] = 0;
    } else {
      --nLoopSkippedFrames[camera];
      DropOrderFrame(camera, exposed_ms, "is the frame of a pulse without an entry frame");
      return false;
    }
  }
  const bool waits = FrameWanted(camera);
  if (!bLoopEntryServed[camera]) {
    bLoopEntryServed[camera] = true;
    if (!waits) {
      DropOrderFrame(camera, exposed_ms, "is the frame of a vehicle that no longer waits");
      return false;
    }
    const CLocalMemorySet* lm = s.m_pLocalMemorySet;
    const int tolerance = lm != nullptr ? lm->DTU_IMAGE_MATCHING_TIME : 900;
    if (LoopFrameFitsVehicle(camera, exposed_ms)) {
      StoreShared(s.bDtuImageRecv[camera], 2);
      StoreShared(s.bRadarImageRecv[camera], 2);
      DebugTraceF("CaptureImagePocess1 !!! bDtuImageRecv[%d][%d]", camera, LoadShared(s.bDtuImageRecv[camera]));
      CaptureImagePocess1_Loop(static_cast<BYTE>(camera), pixels);
      return true;
    }
    StopLoopWait(camera);
    if (ThreeCut_InOutInfo[camera] != 1 && exposed_ms != 0 &&
        exposed_ms > nLoopTriggerMs[camera] + std::min<uint64_t>(kLoopFrameAfterEntryMs, static_cast<uint64_t>(std::max(tolerance, 0)))) {
      // A later pulse's: the waiting vehicle's own frame was lost; this one is the next entry's.
      std::snprintf(text, sizeof(text),
                    "[MainCam_Loop] >> nCamNo[%d] frame exposed %+lld ms from the entry of trigger [%d] is a later "
                    "vehicle's: the waiting vehicle's frame was lost, this one held for the next entry",
                    camera, static_cast<long long>(exposed_ms) - static_cast<long long>(nLoopTriggerMs[camera]),
                    nImageTriggerIndex[camera]);
      DebugTraceF("%s", text);
      WriteSystemLog(text);
      nLoopEarlyFrames[camera] = 1;
      HoldEarlyLoopFrame(camera, pixels, exposed_ms);
      return false;
    }
    DropOrderFrame(camera, exposed_ms, "is by the order the waiting vehicle's but not surely by its time");
    return false;
  }
  if (waits) {
    // The current vehicle has its first frame: a two-image vehicle's second, as before.
    if (LoopFrameFitsVehicle(camera, exposed_ms)) {
      StoreShared(s.bDtuImageRecv[camera], 2);
      StoreShared(s.bRadarImageRecv[camera], 2);
      CaptureImagePocess1_Loop(static_cast<BYTE>(camera), pixels);
      return true;
    }
    if (exposed_ms <= std::max(nLoopTriggerMs[camera], nLoopLastEventMs[camera])) {
      DropLoopFrame(camera, exposed_ms);
      return false;
    }
    // Exposed after the vehicle's last frame came in and too late for it: the next entry's.
  }
  // No vehicle waits: the next entry's frame, held for it; a second one is not kept (its
  // entry will find it gone rather than wait for a later vehicle's).
  if (++nLoopEarlyFrames[camera] == 1) {
    HoldEarlyLoopFrame(camera, pixels, exposed_ms);
  } else {
    nLoopEarlyFrames[camera] = std::min(nLoopEarlyFrames[camera], kLoopOrderLimit);
    DropOrderFrame(camera, exposed_ms, "came while an earlier frame waits for its entry frame");
  }
  return false;
}

void CPointGreyClass::DropLoopFrame(int camera, uint64_t exposed_ms) {
  const auto offset = [exposed_ms](uint64_t entry) {
    return entry == 0 ? 0LL : static_cast<long long>(exposed_ms) - static_cast<long long>(entry);
  };
  char text[224];
  std::snprintf(text, sizeof(text),
                "[MainCam_Loop] >> nCamNo[%d] frame exposed %+lld ms from the entry of trigger [%d] (%+lld ms from the "
                "one before) fits no waiting vehicle: dropped",
                camera, offset(nLoopTriggerMs[camera]), nImageTriggerIndex[camera], offset(nLoopPrevTriggerMs[camera]));
  DebugTraceF("%s", text);
  WriteSystemLog(text);
}

bool CPointGreyClass::WaitThreeMegaGate(int p, int camera) {
  CLocalInfoSet& s = *m_pEnforceSet;
  SetEventTime(s, camera, kEventTimeCamera, FtimeNow());
  DebugTraceF("%s", p == 0 ? "hCamMutex1 wait" : "hCamMutex2 wait");
  CamEvent(camera)->Wait(INFINITE);
  if (m_bShuttingDown) return false;  // woken by stopping the driver

  if (LoadShared(s.m_bContImage[camera]) == 0 && LoadShared(s.m_bBackImage[camera]) == 0 &&
      LoadShared(s.m_nDetectStart[camera]) != DETECTOR_END) {
    const TIMEB32 tc = GetEventTime(s, camera, kEventTimeCamera);
    const TIMEB32 td = GetEventTime(s, camera, kEventTimeDtu);
    int sec = 0;
    int ms = 0;
    const int gap = FrameEventGapMs(tc, td, &sec, &ms);
    const int trigger_index = pGrabFrameRecord[camera] ? pGrabFrameRecord[camera]->byTriggerIndex : 0;
    const char* tag = p == 0 ? "[MainCam_3M]" : "[MainCam2_3M]";
    const char* tail = gap > s.m_pLocalMemorySet->DTU_IMAGE_MATCHING_TIME ? "check " : gap > 50 ? "!!!!! " : "";
    char text[320];
    std::snprintf(text, sizeof(text),
                  "%s >> nCamNo[%d] byTriggerIndex[%d] EventTimeSec_D[%ld].[%d]-EventTimeSec_C[%ld].[%d]_[%d][%d]/[%d] %s",
                  tag, camera, trigger_index, static_cast<long>(td.time), td.millitm, static_cast<long>(tc.time),
                  tc.millitm, sec, ms, gap, tail);
    DebugTraceF("%s", text);
    if (gap > s.m_pLocalMemorySet->DTU_IMAGE_MATCHING_TIME) {
      WriteSystemLog(text);
      return false;  // the event stays set
    }
  }
  return true;
}

platform::Event* CPointGreyClass::CamEvent(int camera) const {
  if (camera == 0) return hCamMutex1;
  if (camera == 1) return hCamMutex2;
  return nullptr;
}

int CPointGreyClass::DoGrabLoopOne() {
  constexpr int p = 0;
  image[p].ReserveBytes(static_cast<size_t>(std::max(nFrameSize, 1)));
  const int i = camNo[p];
  CLocalInfoSet& s = *m_pEnforceSet;
  // The debug view is switched at run time: read it where it is used.
  const int& debug_view = s.m_pLocalMemorySet->bDebugView;
  DebugTraceF("DoGrabLoopOne %d - camNo[%d]", p, i);
  while (bGrabRunning[p]) {
    camsdk::Image raw;
    if (LoadShared(debug_view) == 1) DebugTraceF("000 카메라에서 영상수신 대기중!!!");
    const int got = RetrieveFrame(p, raw, "DoGrabLoopOne", true);
    if (got < 0) break;
    if (got == 0) continue;
    if (!FrameSizeMatches(p, raw)) continue;

    raw.Convert(camsdk::PixelFormat::kMono8, &image[p]);
    BYTE* pixels = image[p].GetData();
    DebugTraceF("000 카메라에서 영상 CaptureImagePocess1 !!! bRadarImageRecv[0]-[%d] bRadarImageRecv[1]-[%d]",
                LoadShared(s.bRadarImageRecv[0]), LoadShared(s.bRadarImageRecv[1]));
    DebugTraceF("000 카메라에서 영상 CaptureImagePocess1 !!! bDtuImageRecv[0]-[%d] bDtuImageRecv[1]-[%d]",
                LoadShared(s.bDtuImageRecv[0]), LoadShared(s.bDtuImageRecv[1]));
    if (!CanServe(i)) continue;  // a camera index without buffers takes no frames

    const int camera_sn = s.m_pLocalMemorySet->CAMERA_SN;
    if (camera_sn == 1) {
      if (i > 1) continue;  // only camera indices 0 and 1 have a 3-megapixel gate
      if (!WaitThreeMegaGate(p, i)) {
        if (!bGrabRunning[p]) break;
        continue;
      }
      if (FrameWanted(i)) {
        StoreShared(s.nRecvImageCheck[i], 0);
        StoreShared(s.bDtuImageRecv[i], 2);
        StoreShared(s.bRadarImageRecv[i], 2);
        DebugTraceF("CaptureImagePocess1_3M CameraResetEvent");
        CameraResetEvent(i);
        DebugTraceF("CaptureImagePocess1_3M !!! bRadarImageRecv[0][%d]", LoadShared(s.bRadarImageRecv[i]));
        CaptureImagePocess1_3M(static_cast<BYTE>(i), pixels);
      } else {
        DebugTraceF("CaptureImagePocess1_3M TempVehicleImage CameraResetEvent");
        CameraResetEvent(i);
        if (LoadShared(s.m_nDetectStart[i]) == DETECTOR_END) {
          StoreShared(s.nRecvImageCheck[i], 0);
          DebugTraceF("카메라 영상 TempVehicleImage !!! nRecvImageCnt[%d] DETECTOR_END return", nRecvImageCnt[i]);
          continue;
        }
        {
          // A 3-megapixel trigger loop may be reading the last frame under this lock.
          std::lock_guard<std::recursive_mutex> lock(CameraTriggerLock(i));
          std::memset(TempVehicleImage, 0, static_cast<size_t>(nFrameSize));
          std::memcpy(TempVehicleImage, pixels, static_cast<size_t>(nFrameSize));
        }
        DebugTraceF(
            "카메라 영상 TempVehicleImage !!! nRecvImageCnt[%d] nRecvImageCheck[%d] bRadarImageRecv[%d] "
            "bDtuImageRecv[%d]",
            nRecvImageCnt[i], LoadShared(s.nRecvImageCheck[i]), LoadShared(s.bRadarImageRecv[i]),
            LoadShared(s.bDtuImageRecv[i]));
      }
    } else if (camera_sn == 2) {
      const int detector = s.DETECTOR_KIND;
      // The trigger states are read under the camera's trigger lock: a trigger loop that
      // is still taking a vehicle's entry frame finishes it before the frame is judged.
      // On a loop station the frame must also fit the waiting vehicle's entry in time.
      const uint64_t exposed = raw.GetTimeStamp();
      if (detector == 1 && exposed != 0 && !(CanServe(1) && !HasOwnGrabLoop(1) && i != 1)) {
        // A camera index of its own: its frames are paired by their order and times.
        std::lock_guard<std::recursive_mutex> lock(CameraTriggerLock(i));
        LoopFrameArrived(i, pixels, exposed, raw.GetFrameCounter());
        continue;
      }
      bool taken = false;
      int misfit = -1;  // the camera index whose vehicle the frame did not fit
      {
        std::lock_guard<std::recursive_mutex> lock(CameraTriggerLock(i));
        if (FrameWanted(i) && detector == 1 && LoopVehicleFrame(i) && !LoopFrameFitsVehicle(i, exposed)) {
          misfit = i;
        } else if (FrameWanted(i)) {
          taken = true;
          StoreShared(s.bDtuImageRecv[i], 2);
          StoreShared(s.bRadarImageRecv[i], 2);
          if (detector == 1) {
            DebugTraceF("CaptureImagePocess1 !!! bDtuImageRecv[0][%d]", LoadShared(s.bDtuImageRecv[i]));
            CaptureImagePocess1_Loop(static_cast<BYTE>(i), pixels);
          } else if (detector == 2) {
            CaptureImagePocess1(static_cast<BYTE>(i), pixels);
          }
        }
      }
      // The second enforcement camera, served by this physical camera (its own lock), when
      // no grab loop of its own serves it: another camera's frame is not its vehicle's.
      if (!taken && CanServe(1) && !HasOwnGrabLoop(1)) {
        std::lock_guard<std::recursive_mutex> lock(CameraTriggerLock(1));
        const bool wanted = LoadShared(s.bDtuImageRecv[1]) == 1 || LoadShared(s.bRadarImageRecv[1]) == 1;
        if (wanted && detector == 1 && LoopVehicleFrame(1) && !LoopFrameFitsVehicle(1, exposed)) {
          if (misfit < 0) misfit = 1;
        } else if (wanted) {
          taken = true;
          misfit = -1;
          StoreShared(s.bDtuImageRecv[1], 2);
          StoreShared(s.bRadarImageRecv[1], 2);
          if (detector == 1) {
            DebugTraceF("CaptureImagePocess2 !!! bDtuImageRecv[1][%d]", LoadShared(s.bDtuImageRecv[1]));
            CaptureImagePocess2_Loop(1, pixels);
          } else if (detector == 2) {
            CaptureImagePocess2(1, pixels);
          }
        }
      }
      if (!taken && misfit >= 0) {
        std::lock_guard<std::recursive_mutex> lock(CameraTriggerLock(misfit));
        DropLoopFrame(misfit, exposed);
      } else if (!taken && detector == 1 && !(CanServe(1) && !HasOwnGrabLoop(1) && i != 1)) {
        // No vehicle waits yet: its entry frame may still be on its way.
        std::lock_guard<std::recursive_mutex> lock(CameraTriggerLock(i));
        if (!FrameWanted(i) && LoopVehicleFrame(i)) HoldEarlyLoopFrame(i, pixels, exposed);
      }
    }
  }
  if (!m_bShuttingDown && LoadShared(debug_view) == 1) {
    DebugTraceF("DoGrabLoopOne nListNo [%d]camNo[%d] Exit ", p, i);
    DebugTraceF("000 카메라 쓰레드가 종료되었다!!!");
  }
  return 0;
}

int CPointGreyClass::DoGrabLoopTwo() {
  constexpr int p = 1;
  image[p].ReserveBytes(static_cast<size_t>(std::max(nFrameSize, 1)));
  const int i = camNo[p];
  CLocalInfoSet& s = *m_pEnforceSet;
  DebugTraceF("DoGrabLoopTwo %d - %d", p, i);
  while (bGrabRunning[p]) {
    camsdk::Image raw;
    const int got = RetrieveFrame(p, raw, "DoGrabLoopTwo", false);
    if (got < 0) break;
    if (got == 0) continue;
    if (!FrameSizeMatches(p, raw)) continue;

    raw.Convert(camsdk::PixelFormat::kMono8, &image[p]);
    BYTE* pixels = image[p].GetData();
    DebugTraceF("000 카메라에서 영상 CaptureImagePocess2[%d] !!! bRadarImageRecv[0]-[%d] bRadarImageRecv[1]-[%d]", i,
                LoadShared(s.bRadarImageRecv[0]), LoadShared(s.bRadarImageRecv[1]));
    DebugTraceF("000 카메라에서 영상 CaptureImagePocess2[%d] !!! bDtuImageRecv[0]-[%d] bDtuImageRecv[1]-[%d]", i,
                LoadShared(s.bDtuImageRecv[0]), LoadShared(s.bDtuImageRecv[1]));
    if (!CanServe(i)) continue;

    if (s.m_pLocalMemorySet->CAMERA_SN == 1) {
      if (i > 1) continue;
      if (!WaitThreeMegaGate(p, i)) {
        if (!bGrabRunning[p]) break;
        continue;
      }
      if (FrameWanted(i)) {
        StoreShared(s.nRecvImageCheck[i], 0);
        StoreShared(s.bDtuImageRecv[i], 2);
        StoreShared(s.bRadarImageRecv[i], 2);
        DebugTraceF("CaptureImagePocess2_3M CameraResetEvent");
        CameraResetEvent(i);
        CaptureImagePocess2_3M(static_cast<BYTE>(i), pixels);
      } else {
        DebugTraceF("CaptureImagePocess2_3M TempVehicleImage CameraResetEvent");
        CameraResetEvent(i);
        if (LoadShared(s.m_nDetectStart[i]) == DETECTOR_END) {
          StoreShared(s.nRecvImageCheck[i], 0);
          DebugTraceF("카메라 영상 TempVehicleImage2 !!! nRecvImageCnt[%d] DETECTOR_END return", nRecvImageCnt[i]);
        } else {
          DebugTraceF(
              "카메라 영상 TempVehicleImage2 !!! nRecvImageCnt[%d] nRecvImageCheck[%d] bRadarImageRecv[%d] "
              "bDtuImageRecv[%d]",
              nRecvImageCnt[i], LoadShared(s.nRecvImageCheck[i]), LoadShared(s.bRadarImageRecv[i]),
              LoadShared(s.bDtuImageRecv[i]));
        }
      }
    } else if (s.m_pLocalMemorySet->CAMERA_SN == 2 && s.DETECTOR_KIND == 1) {
      // A loop station: the second camera's vehicles wait for their exit frame, which
      // carries the speeds, as the first camera's do (the radar form would queue them with
      // the entry frame, which has none).
      std::lock_guard<std::recursive_mutex> lock(CameraTriggerLock(i));  // see DoGrabLoopOne
      if (raw.GetTimeStamp() != 0) {
        LoopFrameArrived(i, pixels, raw.GetTimeStamp(), raw.GetFrameCounter());
      } else if (FrameWanted(i) && LoopVehicleFrame(i) && !LoopFrameFitsVehicle(i, raw.GetTimeStamp())) {
        DropLoopFrame(i, raw.GetTimeStamp());
      } else if (FrameWanted(i)) {
        StoreShared(s.bDtuImageRecv[i], 2);
        StoreShared(s.bRadarImageRecv[i], 2);
        DebugTraceF("CaptureImagePocess1 !!! bDtuImageRecv[%d][%d]", i, LoadShared(s.bDtuImageRecv[i]));
        CaptureImagePocess1_Loop(static_cast<BYTE>(i), pixels);
      } else if (LoopVehicleFrame(i)) {
        HoldEarlyLoopFrame(i, pixels, raw.GetTimeStamp());  // see DoGrabLoopOne
      }
    } else {
      CaptureImagePocess2(static_cast<BYTE>(i), pixels);
    }
  }
  if (!m_bShuttingDown) DebugTraceF("DoGrabLoopTwo nListNo [%d]camNo[%d] Exit ", p, i);
  return 0;
}

int CPointGreyClass::DoGrabLoopThree() {
  constexpr int p = 2;
  image[p].ReserveBytes(static_cast<size_t>(std::max(nFrameSize, 1)));
  DebugTraceF("DoGrabLoopThree %d - %d", p, camNo[p]);
  while (bGrabRunning[p]) {
    camsdk::Image raw;
    const int got = RetrieveFrame(p, raw, "DoGrabLoopThree", false);
    if (got < 0) break;
    if (got > 0) raw.Convert(camsdk::PixelFormat::kMono8, &image[p]);
  }
  if (!m_bShuttingDown) {
    char text[128];
    std::snprintf(text, sizeof(text), "DoGrabLoopThree nListNo [%d]camNo[%d] Exit ", p, camNo[p]);
    DebugTraceF("%s", text);
    WriteSystemLog(text);
  }
  return 0;
}

int CPointGreyClass::DoGrabLoopFour() {
  constexpr int p = 3;
  image[p].ReserveBytes(static_cast<size_t>(std::max(nFrameSize, 1)));
  while (bGrabRunning[p]) {
    camsdk::Image raw;
    const int got = RetrieveFrame(p, raw, "DoGrabLoopFour", false);
    if (got < 0) break;
    if (got > 0) raw.Convert(camsdk::PixelFormat::kMono8, &image[p]);
  }
  if (!m_bShuttingDown) {
    char text[128];
    std::snprintf(text, sizeof(text), "DoGrabLoopFour nListNo [%d]camNo[%d] Exit ", p, camNo[p]);
    DebugTraceF("%s", text);
    WriteSystemLog(text);
  }
  return 0;
}

// ---------------------------------------------------------------------------------------
// Stopping, liveness and the 3-megapixel gates.

void CPointGreyClass::StopAllCameras() {
  if (ppCameras == nullptr) return;
  m_bShuttingDown = true;
  for (int p = 0; p < m_nCameraTableSize; ++p) bGrabRunning[p] = 0;
  // A loop waiting at its 3-megapixel gate wakes and sees its run flag cleared.
  if (hCamMutex1 != nullptr) hCamMutex1->Set();
  if (hCamMutex2 != nullptr) hCamMutex2->Set();
  for (int p = 0; p < m_nCameraTableSize; ++p) {
    bool stopped = true;
    if (pGrabThread[p]) {
      // Stopping capture wakes a retrieval that waits for a frame.
      if (ppCameras[p] != nullptr) ppCameras[p]->StopCapture();
      stopped = pGrabThread[p]->Stop(kGrabThreadStopTimeoutMs);
      if (stopped) {
        pGrabThread[p].reset();
      } else {
        DebugTraceF("[PointGrey] grab thread [%d] did not stop", p);
      }
    }
    if (ppCameras[p] != nullptr && stopped) {
      ppCameras[p]->Disconnect();
      delete ppCameras[p];
      ppCameras[p] = nullptr;
      char text[64];
      std::snprintf(text, sizeof(text), "CameraStop/Disconnect [%d]", p);
      WriteSystemLog(text);
    }
  }
}

void CPointGreyClass::StopGrabLoop(int list_no) {
  if (list_no >= 0 && list_no < 4) bGrabRunning[list_no] = 0;
}

int CPointGreyClass::CameraAlive(int list_no) {
  if (ppCameras == nullptr || list_no < 0 || list_no >= m_nCameraTableSize || ppCameras[list_no] == nullptr) return 0;
  const int alive = ppCameras[list_no]->IsConnected() ? 1 : 0;
  DebugTraceF("CameraAlive [%d]/[%d]", list_no, alive);
  if (alive == 0) bCamAlive[list_no] = 0;
  return alive;
}

void CPointGreyClass::CameraSetEvent(int camera) {
  if (platform::Event* e = CamEvent(camera)) e->Set();
}

void CPointGreyClass::CameraResetEvent(int camera) {
  if (platform::Event* e = CamEvent(camera)) e->Reset();
}

// ---------------------------------------------------------------------------------------
// Capture processes.

void CPointGreyClass::CaptureImagePocess1(BYTE camera, BYTE* pixels) {
  if (m_pCaptureProcess != nullptr) m_pCaptureProcess->CaptureImagePocess1(camera, pixels);
}

void CPointGreyClass::CaptureImagePocess2(BYTE camera, BYTE* pixels) {
  if (m_pCaptureProcess != nullptr) m_pCaptureProcess->CaptureImagePocess2(camera, pixels);
}

void CPointGreyClass::CaptureImagePocess1_Loop(BYTE camera, BYTE* pixels) {
  if (m_pCaptureProcess != nullptr) m_pCaptureProcess->CaptureImagePocess1_Loop(camera, pixels);
}

void CPointGreyClass::CaptureImagePocess2_Loop(BYTE camera, BYTE* pixels) {
  if (m_pCaptureProcess != nullptr) m_pCaptureProcess->CaptureImagePocess2_Loop(camera, pixels);
}

void CPointGreyClass::CaptureImagePocess1_3M(BYTE camera, BYTE* pixels) {
  if (m_pCaptureProcess != nullptr) m_pCaptureProcess->CaptureImagePocess1_3M(camera, pixels);
}

void CPointGreyClass::CaptureImagePocess2_3M(BYTE camera, BYTE* pixels) {
  if (m_pCaptureProcess != nullptr) m_pCaptureProcess->CaptureImagePocess2_3M(camera, pixels);
}
