// The driver's operations that nothing in the station calls: the layer's version, a walk
// over the GigE cameras of the bus, the stream channel trace, a plain connect, the
// display bitmap and the capture bitmap.
#include <cstdio>
#include <cstring>
#include <vector>

#include "camera/point_grey_class.h"
#include "platform/clock.h"
#include "platform/trace.h"
#include "services/gray_bmp.h"
#include "settings/local_info_set.h"
#include "settings/local_memory_set.h"
#include "ui/gdi.h"

using platform::DebugTraceF;

// Queries the camera SDK and prepares or saves pictures. The bus walk opens each GigE camera
// through a local camera object, so the driver's own camera table stays untouched, while the plain
// connect works on an entry of that table and records the outcome in the shared settings. The
// display bitmap allocates a header block and frame buffer for later drawing, and the capture
// bitmap writes the first capture image straight to disk. SDK failures are reported as -1, false
// or a trace, depending on the operation.
std::string CPointGreyClass::GetLibraryVersionText() {
  camsdk::LibraryVersion version;
  camsdk::GetLibraryVersion(&version);
  char text[64];
  std::snprintf(text, sizeof(text), "%u.%u.%u.%u", version.major, version.minor, version.type, version.build);
  return text;
}

int CPointGreyClass::RunGigECameras() {
  constexpr unsigned kMaxCameras = 10;
  camsdk::CameraInfo infos[kMaxCameras];
  // Goes in as the capacity of infos and comes back as the number discovered, which is used for
  // the trace alone.
  unsigned found = kMaxCameras;
  camsdk::BusManager bus;
  if (bus.DiscoverGigECameras(infos, &found) != camsdk::ErrorType::kOk) return -1;
  DebugTraceF("Number of cameras discovered: %u", found);
  // The walk runs over the bus's own count, so it can meet cameras of other interfaces; the type
  // test below passes over them.
  unsigned count = 0;
  if (bus.GetNumOfCameras(&count) != camsdk::ErrorType::kOk) return -1;
  for (unsigned i = 0; i < count; ++i) {
    camsdk::Guid id;
    if (bus.GetCameraFromIndex(i, &id) != camsdk::ErrorType::kOk) return -1;
    camsdk::InterfaceType type = camsdk::InterfaceType::kUnknown;
    if (bus.GetInterfaceTypeFromGuid(id, &type) != camsdk::ErrorType::kOk) return -1;
    // The result is dropped: a camera that fails its run neither stops the walk nor changes the
    // final 0, whereas a failing bus call ends the walk with -1.
    if (type == camsdk::InterfaceType::kGigE) RunSingleCamera(id);
  }
  return 0;
}

// Proves that a camera works by connecting, starting capture and reading its shutter once. Returns
// 0 if all of these succeed; the answer to StopCapture does not count.
int CPointGreyClass::RunSingleCamera(const camsdk::Guid& id) {
  camsdk::Camera spare;
  if (spare.Connect(&id) != camsdk::ErrorType::kOk) return -1;
  camsdk::CameraInfo info;
  if (spare.GetCameraInfo(&info) != camsdk::ErrorType::kOk) return -1;
  DebugTraceF("Starting image capture...\n");
  if (spare.StartCapture() != camsdk::ErrorType::kOk) return -1;
  camsdk::Property shutter(camsdk::PropertyType::kShutter);
  // The outcome is kept rather than returned at once, so that capture is stopped after a failed
  // read too.
  const bool read = spare.GetProperty(&shutter) == camsdk::ErrorType::kOk;
  spare.StopCapture();
  return read ? 0 : -1;
}

void CPointGreyClass::PrintStreamChannelInfo(const camsdk::GigEStreamChannel& channel) {
  DebugTraceF("Network interface: %u", channel.networkInterfaceIndex);
  DebugTraceF("Host Port: %u", channel.hostPort);
  DebugTraceF("Do not fragment bit: %s", channel.doNotFragment ? "Enabled" : "Disabled");
  DebugTraceF("Packet size: %u", channel.packetSize);
  DebugTraceF("Inter packet delay: %u", channel.interPacketDelay);
  DebugTraceF("Destination IP address: %s", channel.destinationIpAddress.ToString().c_str());
  DebugTraceF("Source port (on camera): %u", channel.sourcePort);
}

// list_no is a position in the camera table itself, not a camera index that goes through nListNo.
void CPointGreyClass::CameraConnect(int list_no) {
  if (ppCameras == nullptr || list_no < 0 || list_no >= m_nCameraTableSize || ppCameras[list_no] == nullptr) return;
  if (ppCameras[list_no]->Connect(nullptr) == camsdk::ErrorType::kOk) {
    m_pEnforceSet->bCameraConnected[list_no] = 1;
    DebugTraceF("2 CameraConnect Ok");
  } else {
    m_pEnforceSet->bCameraConnected[list_no] = 0;
    DebugTraceF("PGRERROR_OK [%d]", list_no);
  }
}

void CPointGreyClass::CreateDisplayBitmap() {
  // One block holds the header and, directly behind it, 256 palette entries. With the usual Win32
  // sizes that is 40 + 256 * 4 = 1064 bytes.
  constexpr size_t kHeaderBytes = sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD);
  m_pDisplayBitmapInfo = std::make_unique<BYTE[]>(kHeaderBytes);
  BITMAPINFOHEADER header{};
  header.biSize = sizeof(BITMAPINFOHEADER);
  // Without a local memory set, width and height keep the zeros of the initialised header.
  if (const CLocalMemorySet* lm = m_pEnforceSet->m_pLocalMemorySet) {
    header.biWidth = lm->IMAGE_WIDTH;
    header.biHeight = lm->IMAGE_HEIGHT;
  }
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biSizeImage = static_cast<DWORD>(nFrameSize);
  std::memcpy(m_pDisplayBitmapInfo.get(), &header, sizeof(header));
  RGBQUAD* palette = reinterpret_cast<RGBQUAD*>(m_pDisplayBitmapInfo.get() + sizeof(header));
  for (int i = 0; i < 256; ++i) {
    const BYTE v = static_cast<BYTE>(i);
    palette[i] = RGBQUAD{v, v, v, 0};
  }
  // A size of zero or less gives one byte; a negative number cast to size_t would ask for an
  // enormous block.
  m_pDisplayFrame = std::make_unique<BYTE[]>(nFrameSize > 0 ? static_cast<size_t>(nFrameSize) : 1);
}

// Saves image[0] under a name made of kind, day and local time: kind 'A' on the 5th at
// 14:03:09.042 gives "A-05-140309_042.bmp". Returns false for a null folder or an image without
// size or data.
bool CPointGreyClass::SaveCaptureBitmap(const char* folder, char kind) {
  camsdk::Image& frame = image[0];
  const int width = static_cast<int>(frame.GetCols());
  const int height = static_cast<int>(frame.GetRows());
  if (folder == nullptr || width <= 0 || height <= 0 || frame.GetData() == nullptr) return false;
  SYSTEMTIME now;
  GetLocalTime(&now);
  char path[512];
  std::snprintf(path, sizeof(path), "%s/%c-%02d-%02d%02d%02d_%03d.bmp", folder, kind, now.wDay, now.wHour, now.wMinute,
                now.wSecond, now.wMilliseconds);
  std::vector<unsigned char*> rows(static_cast<size_t>(height));
  // Rows are stepped by the stride, not the width, so padding at the end of a row is skipped. With
  // a stride of 1288, row 2 starts at byte 2576.
  for (int y = 0; y < height; ++y) rows[y] = frame.GetData() + static_cast<size_t>(y) * frame.GetStride();
  return SaveGrayBmp(path, width, height, rows.data());
}
