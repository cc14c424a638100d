// The station's capture processes: the step between a camera frame and the decision.
//
// The grab threads hand every wanted frame, converted to 8-bit grey, to one of the six
// members. A frame of continuous imaging or a background request is queued at once as an
// un-triggered frame ('R', 'b' or 'T'). Any other frame is the cut of the vehicle whose
// trigger index the trigger loops announced (nImageTriggerIndex): its image region is cut
// out, kept as the first or second cut in the slot's frame record, and once the trigger
// record and the cuts are complete and their trigger indexes agree the vehicle goes into
// the camera's vehicle-image queue, into the slot of its trigger index.
//
// The members differ as the table of the loop-detector, radar and 3-megapixel paths says
// (cut set-up, when the first cut is stamped, which flags complete a vehicle, the crop,
// the 3-megapixel time check). Each runs under the camera's trigger lock, which the DTU
// trigger loops take too.
#pragma once

#include <atomic>
#include <cstdint>

#include "camera/capture_process.h"
#include "platform/win_types.h"

class CPointGreyClass;
class CLocalInfoSet;
struct VehicleQueueInfo;
struct CameraDtuInfo;

// Orientation of a frame of width x height bytes by CAM_MIRROR_MODE: 1 a half turn, 3 a
// quarter turn clockwise and 2 anticlockwise of a frame delivered as width rows of height
// pixels. Writes dst from src and returns true, or returns false for any other mode
// (nothing written).
bool MirrorFrame(int mode, const BYTE* src, BYTE* dst, int width, int height);

// The fewest milliseconds between two restart requests of the 3-megapixel time check.
inline constexpr DWORD kTimeGapRestartIntervalMs = 60000;

class CCaptureProcesses : public ICaptureProcess {
 public:
  explicit CCaptureProcesses(CPointGreyClass* driver);

  void CaptureImagePocess1(BYTE camera, BYTE* pixels) override;
  void CaptureImagePocess2(BYTE camera, BYTE* pixels) override;
  void CaptureImagePocess1_Loop(BYTE camera, BYTE* pixels) override;
  void CaptureImagePocess2_Loop(BYTE camera, BYTE* pixels) override;
  void CaptureImagePocess1_3M(BYTE camera, BYTE* pixels) override;
  void CaptureImagePocess2_3M(BYTE camera, BYTE* pixels) override;

  // Restart requests the time check asked for, and those it held back (rate limit).
  int RestartRequests() const { return m_nRestartRequests.load(); }
  int RestartRequestsHeld() const { return m_nRestartHeld.load(); }

  enum class Member { kOne, kTwo, kOneLoop, kTwoLoop, kOne3M, kTwo3M };
  struct Form;

 private:
  void Capture(Member member, BYTE camera, BYTE* pixels);
  // The 3-megapixel time check of a vehicle frame (camera and DTU event times).
  void CheckTimeGap(const Form& form, int camera, int trigger_index);
  void RequestRestart();
  // Checks that frame and region fit the buffers; false (logged once per change) drops
  // the frame.
  bool FrameFits(int camera);
  bool RegionFits(int camera);
  void Finish(int camera);
  void Log(const char* text);

  CPointGreyClass& d;
  CLocalInfoSet& s;
  int m_nQueues = 0;      // queue heads in VEHICLEQUEUEINFO
  int m_nTriggerUnits = 0;  // cameras in CAMERADTUINFO
  std::atomic<int> m_nRestartRequests{0};
  std::atomic<int> m_nRestartHeld{0};
  std::atomic<bool> m_bRestartSent{false};
  std::atomic<DWORD> m_dwLastRestart{0};
  std::atomic<int> m_bFrameRefused[4] = {};
  std::atomic<int> m_bRegionRefused[4] = {};
  std::atomic<int> m_bColourWarned{0};
};
