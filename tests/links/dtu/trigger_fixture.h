// A station for the trigger loops and the capture processes: the fixture settings with
// small frames, the shared blocks, a camera driver that connects no camera (its capture
// processes are called with frames of the test's own), and a DTU object whose links open
// no port unless asked (its answers wait in its send queues).
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "camera/point_grey_class.h"
#include "dtu_fixture.h"
#include "links/dtu/dtu_control.h"
#include "services/trigger_records.h"
#include "services/vehicle_image_queue.h"

namespace dtutest {

// The 20 data bytes of a vehicle frame; `rest` fills bytes 4 to 19.
inline Bytes Vehicle(BYTE kind, BYTE inout, BYTE index, BYTE lane, const Bytes& rest = {}) {
  Bytes b(20, 0);
  b[0] = kind;
  b[1] = inout;
  b[2] = index;
  b[3] = lane;
  for (size_t i = 0; i < rest.size() && 4 + i < b.size(); ++i) b[4 + i] = rest[i];
  return b;
}

class TriggerStation {
 public:
  // Frames of width x height with the image region (left, top)-(right, bottom) for both
  // cameras; camera 0 on DTU lane 1, camera 1 on lane 3.
  explicit TriggerStation(const std::string& variant = "redlight", int width = 64, int height = 48)
      : station(variant) {
    CLocalInfoSet& s = *station.set;
    s.SINULATION_MODE = 1;
    s.m_pLocalMemorySet->IMAGE_WIDTH = width;
    s.m_pLocalMemorySet->IMAGE_HEIGHT = height;
    for (int i = 0; i < 4; ++i) {
      s.RECT_IMAGE_LEFT[i] = 4;
      s.RECT_IMAGE_TOP[i] = 2;
      s.RECT_IMAGE_RIGHT[i] = width - 4;
      s.RECT_IMAGE_BOTTOM[i] = height - 2;
    }
    s.nCamLoopChasun[0] = 1;
    s.nCamTargetLane[0] = 1;
    s.nCamLoopChasun[1] = 3;
    s.nCamTargetLane[1] = 3;
    s.m_nDetectStart[0] = s.m_nDetectStart[1] = 1;
    main_window = std::make_unique<FakeWindow>(windows.loop(), s.edition().window_title);
    tracking_window = std::make_unique<FakeWindow>(windows.loop(), "VehicleTracking");
  }

  // The driver and then the DTU object; change settings before this.
  void Build() {
    driver = std::make_unique<CPointGreyClass>(station.set.get(), station.files.get(), nullptr);
    control = std::make_unique<CDtuControl>(station.set.get(), driver.get(), &view, &view, station.files.get(), nullptr,
                                            nullptr, main_window->hwnd(), tracking_window->hwnd());
  }

  CLocalInfoSet& Set() { return *station.set; }
  DtuTriggerInfo& Record(int cam, int slot) { return station.blocks.c_CameraDtuMMF[cam].DtuDataInfo[slot]; }
  CameraFrameInfo& FrameRecord(int cam, int slot) { return *FrameRecordOf(station.blocks.c_CameraDtuMMF[cam], slot); }
  BYTE* FrameImage(int cam, int slot, int which) {
    const CameraFrameInfo& f = FrameRecord(cam, slot);
    return FrameRecordImage(which == 1 ? f.pImageOne : f.pImageTwo);
  }
  VehicleQueueInfo& Queue(int cam) { return station.blocks.c_pVehicleImageQ[cam]; }
  VehicleImageSlot& QueueSlot(int cam, int slot) { return *VehicleQueueSlot(Queue(cam), slot); }
  int StartQ(int cam) {
    int start = 0;
    VehicleQueueIndexes(Queue(cam), &start, nullptr);
    return start;
  }

  // The frames waiting on a link's send queue.
  std::vector<Bytes> Sent(int link) {
    std::vector<Bytes> out;
    for (const DtuTxEntry& e : control->TxQueueFrames(link)) out.emplace_back(e.byFrame, e.byFrame + e.nLength);
    return out;
  }

  // A camera frame of the driver's frame size, every byte `value` (the region included).
  std::vector<BYTE> Picture(BYTE value) { return std::vector<BYTE>(static_cast<size_t>(driver->nFrameSize), value); }

  // The camera frame handed over as the grab loop of a loop-detector station does.
  void LoopFrame(int cam, BYTE value) {
    std::vector<BYTE> p = Picture(value);
    CLocalInfoSet& s = Set();
    s.bDtuImageRecv[cam] = 2;
    s.bRadarImageRecv[cam] = 2;
    driver->CaptureImagePocess1_Loop(static_cast<BYTE>(cam), p.data());
  }

  dtutest::DtuStation station;
  platform::MessageThread windows;
  std::unique_ptr<FakeWindow> main_window, tracking_window;
  RecordingView view;
  std::unique_ptr<CPointGreyClass> driver;
  std::unique_ptr<CDtuControl> control;
};

}  // namespace dtutest
