// Test image replay: in simulation mode the main dialog feeds a stored test image into a
// camera's vehicle-image queue as if the DTU had triggered the camera.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "app/tarvelo_dlg.h"
#include "camera/point_grey_class.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/shared_memory.h"
#include "platform/trace.h"
#include "links/dtu/dtu_control.h"
#include "services/queue_head.h"
#include "services/vehicle_image_queue.h"
#include "settings/local_info_set.h"
#include "settings/shared_word.h"
#include "ui/message_box.h"

namespace {

// The colour table holds four bytes per entry, so 14 + 40 + 256 * 4 = 1078. The replay takes the
// pixels from this fixed offset and does not read the offset stored in the file.
constexpr size_t kBmpHeaderBytes = 1078;  // file header, information header, 256 colours

// The bytes of a file (station path), or false.
bool ReadWholeFile(const std::string& station_path, std::string* out) {
  // MapPath turns the station's drive-letter path into one that can be opened here. Binary mode
  // keeps image bytes unchanged.
  std::ifstream in(platform::MapPath(station_path), std::ios::binary);
  if (!in) return false;
  // assign replaces what the string held, so a second attempt with the same buffer leaves nothing
  // of the first file behind. When the open fails, the buffer is left as it was.
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace

// Fills the list that ReplayTestImage steps through and sets the path of its fallback image. That
// path is set before the list is opened, so it is known even when the list is missing.
void CTarveloDlg::LoadTestImageList() {
  const char drive = m_szBinPath.empty() ? 'd' : m_szBinPath[0];
  const std::string path = platform::WithDrive(m_pEnforceSet->DataFilePath("img_list.txt"), drive);
  // The stored test image of the station, next to its data folder.
  std::string folder = platform::WithDrive(m_edition.data_folder, drive);
  // Drops the last path component, so that m_test is looked for beside the data folder and not
  // inside it.
  folder = folder.substr(0, folder.find_last_of('/'));
  m_szTestImagePath = folder + "/m_test/E-11-133943-서울123가4567[19]-2.bmp";

  std::ifstream in(platform::MapPath(path), std::ios::binary);
  // Without the list file the operator is told and the method ends before any line is added;
  // ReplayTestImage returns early on an empty list.
  if (!in) {
    MessageBox(m_hWnd, "현재 테스트 모드로 설정되어 있다 [확인요망!]...", "M3QT2", MB_OK);
    return;
  }
  std::string line;
  // The size is tested before getline, so reading stops at kTestImageListMax entries. Empty lines
  // are kept as entries: the replay uses the stored test image for them.
  while (static_cast<int>(m_szTestImageList.size()) < kTestImageListMax && std::getline(in, line)) {
    // getline removes only the line feed; the carriage return of a CRLF file would otherwise
    // become part of the file name.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kTestImageLineMax) line.resize(kTestImageLineMax);
    m_szTestImageList.push_back(line);
  }
  m_nTestImagePos = 0;
  platform::DebugTraceF("[MainCCU] test image list: %d lines", static_cast<int>(m_szTestImageList.size()));
}

// Plays one list entry per call: it loads the image, invents a DTU record, puts both into the
// camera's queue and, for program kind 1, also simulates the red lamp. After the list checks, each
// exit goes through next_position, so an entry that fails is skipped and not tried again.
void CTarveloDlg::ReplayTestImage(int camera) {
  CLocalInfoSet& s = *m_pEnforceSet;
  const int queues = s.ENF_CAMERA_CNT == 2 ? 2 : 1;
  if (camera < 0 || camera >= s.ENF_CAMERA_CNT || camera >= queues) {
    // A camera that is not configured has nothing to replay; a timer-driven run ends.
    KillTimer(99);
    return;
  }
  int width = s.RECT_IMAGE_RIGHT[camera] - s.RECT_IMAGE_LEFT[camera];
  // BMP rows are padded to a multiple of four bytes, so the width is rounded up to match: 1390
  // becomes (1393 / 4) * 4 = 1392. The padded width then serves as the row length and as the
  // entry's nWidth.
  width = (width + 3) / 4 * 4;
  const int height = s.RECT_IMAGE_BOTTOM[camera] - s.RECT_IMAGE_TOP[camera];
  // An empty or inverted region gives size 0, which makes the ok test below fail before any pixel
  // is touched.
  m_nTestImageSize = width > 0 && height > 0 ? width * height : 0;
  const int count = static_cast<int>(m_szTestImageList.size());
  // Covers the empty list too, and keeps the index into m_szTestImageList below in range.
  if (m_nTestImagePos >= count) return;

  auto next_position = [&] {
    // With three entries, position 2 steps to 3, wraps to 0 and stops timer 99, so a timer-driven
    // run goes through the list once.
    if (++m_nTestImagePos >= count) {
      m_nTestImagePos = 0;
      KillTimer(99);
    }
  };

  // The image of the list line, else the stored test image: an 8-bit grey BMP whose rows
  // are as wide as the camera's image region.
  const size_t size = static_cast<size_t>(m_nTestImageSize);
  std::string bytes;
  const std::string& named = m_szTestImageList[m_nTestImagePos];
  // The fallback is tried when the entry is empty, cannot be read or is too short. Only a minimum
  // length is required: a 640 x 480 region needs 1078 + 307200 = 308278 bytes, and bytes beyond
  // that are ignored.
  bool ok = size > 0 && ((!named.empty() && ReadWholeFile(named, &bytes) && bytes.size() >= kBmpHeaderBytes + size) ||
                         (ReadWholeFile(m_szTestImagePath, &bytes) && bytes.size() >= kBmpHeaderBytes + size));
  VehicleQueueInfo* head = c_pVehicleImageQ ? &c_pVehicleImageQ[camera] : nullptr;
  const VehicleImageSlot* first_slot = head ? VehicleQueueSlot(*head, 0) : nullptr;
  // The slot that will be filled is not known yet, so slot 0 stands for the whole queue: its
  // buffer size is taken as the limit for each slot.
  const size_t capacity = VehicleSlotImageBytes(first_slot);
  // The copy loop below writes size bytes into each image buffer without a check of its own, so an
  // image that is too large must be turned away here.
  if (ok && size > capacity) {
    WriteMainLogF(1, "[MainCCU] test image of camera %d: %zu bytes do not fit the %zu-byte image buffers", camera, size,
                  capacity);
    ok = false;
  }
  if (!ok || head == nullptr) {
    platform::DebugTraceF("[MainCCU] test image %d of camera %d: not readable", m_nTestImagePos, camera);
    next_position();
    return;
  }
  // Position 0 gives index 1 and position 97 gives 98; position 98 gives 0, so the index stays
  // within 0 to 98.
  const BYTE index = static_cast<BYTE>((m_nTestImagePos + 1) % 99);
  const int lane_mode = settings::LoadShared(s.ENFORCE_MODE[camera]);

  // The DTU vehicle data of the made-up trigger.
  BYTE record[16] = {};
  // The same index goes into the queue entry as byTriggerIndex, so the record and the image name
  // the same trigger.
  record[2] = index;
  record[3] = static_cast<BYTE>(s.nCamLoopChasun[camera]);
  record[4] = 29;
  record[8] = 220;
  record[9] = 3;
  if (lane_mode == 3 || lane_mode == 5) {
    record[10] = 8;
    record[13] = 3;
    record[14] = 255;
  }
  if (lane_mode == 3) record[11] = 5;
  if (lane_mode == 1) record[11] = 1;

  // Points into bytes, which must therefore stay unchanged until the insert has copied the rows.
  const BYTE* pixels = reinterpret_cast<const BYTE*>(bytes.data()) + kBmpHeaderBytes;
  // The entry goes into the slot numbered start_Q, as an un-triggered frame would.
  const bool filled = VehicleQueueInsert(*head, camera, -1, index, m_pFileManage, [&](VehicleImageSlot& entry) {
    const SYSTEMTIME t = platform::CurrentClock().LocalTime();
    entry.cameraNo = camera;
    entry.byTriggerIndex = index;
    entry.nImageSize = static_cast<DWORD>(size);
    entry.nWidth = static_cast<DWORD>(width);
    entry.nHeight = static_cast<DWORD>(height);
    entry.tmImage = TIMEB32{static_cast<int32_t>(StationTime()), t.wMilliseconds, 0, 0, 0};
    char text[48];
    // Makes 17 digits: four for the year, two each for month, day, hour, minute and second, three
    // for the milliseconds.
    std::snprintf(text, sizeof(text), "%04d%02d%02d%02d%02d%02d%03d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond, t.wMilliseconds);
    std::memcpy(entry.szDtuTime, text, sizeof(entry.szDtuTime));
    entry.nLoopData = 1;
    // The record covers only 16 bytes, so both fields are cleared in full first; a reused slot
    // would otherwise keep older data behind it.
    std::memset(entry.byFirstDtuData, 0, sizeof(entry.byFirstDtuData));
    std::memset(entry.bySecondDtuData, 0, sizeof(entry.bySecondDtuData));
    std::memcpy(entry.byFirstDtuData, record, sizeof(record));
    std::memcpy(entry.bySecondDtuData, record, sizeof(record));
    entry.byImageKind = 'V';
    // The file's rows are bottom-up: the last row of the file is the first of the image.
    for (int r = 0; r < height; ++r) {
      // With 480 rows, image row 0 is read from file row 479 and row 479 from file row 0.
      const BYTE* from = pixels + static_cast<size_t>(height - 1 - r) * static_cast<size_t>(width);
      std::memcpy(entry.pImageOne + static_cast<size_t>(r) * width, from, static_cast<size_t>(width));
      std::memcpy(entry.pImageTwo + static_cast<size_t>(r) * width, from, static_cast<size_t>(width));
    }
  });
  if (!filled) {
    platform::DebugTraceF("[MainCCU] test image of camera %d: no free vehicle-image slot", camera);
    next_position();
    return;
  }

  if (s.THIS_PROGRAM_KIND == 1) {
    settings::StoreShared(s.bRedSignalTracking[camera], 1);
    if (c_LocalStatusMMF) c_LocalStatusMMF->bySignalLamp[0] = 1;
    if (m_pSignalViolation[0]) m_pSignalViolation[0]->SetLampModelState(1, 1);
    if (s.ENF_CAMERA_CNT == 2 && m_pSignalViolation[1]) m_pSignalViolation[1]->SetLampModelState(1, 1);
    // The lane number counts from 1 while ENFORCE_MODE counts from 0. A lane outside 1 to 4 gives
    // mode -1, which matches neither signal mode and so starts no tracking.
    const int lane = s.nCamLoopChasun[camera];
    const int mode = lane >= 1 && lane <= 4 ? settings::LoadShared(s.ENFORCE_MODE[lane - 1]) : -1;
    if ((mode == 3 || mode == 5) && m_pDtuControl) {
      const int last = m_pPointGrey ? m_pPointGrey->nImageTriggerIndex[camera] : 0;
      // In C++ the remainder keeps the sign of a negative number, so 10 is added before the second
      // remainder: 23 gives 3 and -3 gives 7. The result is always a digit from 0 to 9.
      m_pDtuControl->CheckRedLampTrackingStart(camera, ((last % 10) + 10) % 10, record);
    }
  }
  // The cycle number 1 and the yellow time 4.1 are fixed display values, not measurements.
  char text[64];
  std::snprintf(text, sizeof(text), "Lamp:Cycle=%d [Speed!]", 1);
  platform::DebugTrace(text);
  if (m_pVehicleView) m_pVehicleView->DisplaySignalCycleTextOne(text);
  std::snprintf(text, sizeof(text), "황색 시간 : %.3f", 4.1);
  if (m_pVehicleView) m_pVehicleView->DisplaySignalCycleTextTwo(text);
  next_position();
}
