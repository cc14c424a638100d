// A simulated capture board behind the capture-board layer.
//
// It keeps the board's four rings of sixteen DMA buffers with their status records and
// one capture event, and fills the buffers of every channel whose DMA is on with the
// fields of that channel's source (a JunctionScene, or any FieldSource). Fields come at
// the board's rate on a thread of its own once capture is started (free run), or one at a
// time when a test calls DeliverField. A buffer the reader has not handed back is never
// overwritten: the field is dropped and counted as an overrun. The decoder registers are
// kept as the board keeps them; brightness (register 1 of a channel) and contrast
// (register 2, 100 = unchanged) act on the luma of that channel's fields. A test can make
// the board fail to open, give failed fields, or lose a channel's video signal.
//
// Configuration file <station root>/sim/capture_board.ini (see LoadSimCaptureBoard).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sync.h"
#include "sdk/capture_board.h"
#include "sdk/junction_scene.h"
#include "sdk/sim_datagram_listener.h"

namespace clsboard {

// Vehicles and lamp changes that a simulator of another process reports while the board
// is open (datagrams on <station root>/run/sim-capture-board: "vehicle LANE KMH" when a
// vehicle reaches the loop of DTU lane LANE, "lamp BITS" when the signal head changes),
// drawn into channel 0's junction scene.
struct SimBoardTraffic {
  int scene_lane[5] = {};       // DTU lane 1 to 4 -> lane of the scene (0: not seen)
  double loop_y = 110;          // row of a reported vehicle's front in the next frame
  double rows_per_kmh = 0.075;  // its speed at the stop line, rows a frame per km/h
  bool enabled() const { return scene_lane[1] || scene_lane[2] || scene_lane[3] || scene_lane[4]; }
};

struct SimCaptureBoardConfig {
  double fps = 30.0;       // fields a second per channel in free run
  bool free_run = true;    // deliver fields on the board's own thread while capturing
  std::shared_ptr<FieldSource> source[kChannels];  // channels without a source stay dark
  SimBoardTraffic traffic;  // with a JunctionScene on channel 0
};

struct SimCaptureBoardStats {
  uint64_t fields_delivered = 0;
  uint64_t overruns = 0;      // fields dropped because the next buffer was not handed back
  uint64_t error_fields = 0;  // fields marked failed
  int starts = 0;
  int stops = 0;
  int decoder_resets = 0;
  int opens = 0;
  int closes = 0;
};

struct DecoderWrite {
  BYTE bus;
  BYTE reg;
  BYTE value;
};

class SimCaptureBoard : public CaptureBoard {
 public:
  explicit SimCaptureBoard(SimCaptureBoardConfig config = {});
  ~SimCaptureBoard() override;

  // --- Test controls.
  // Renders the channel's next field into its next buffer now. False when the channel
  // does not capture (board closed, capture stopped, DMA off, no source) or the buffer
  // has not been handed back (an overrun).
  bool DeliverField(int channel);
  // The next `count` fields of the channel are marked failed (status byte 3).
  void InjectCaptureError(int channel, int count = 1);
  void FailOpen(bool fail);
  void FailDeviceInfo(bool fail);
  void SetVideoSync(int channel, BYTE value);
  void SetSource(int channel, std::shared_ptr<FieldSource> source);
  BYTE DecoderRegister(BYTE bus, BYTE reg);
  std::vector<DecoderWrite> decoder_writes();
  SimCaptureBoardStats stats();
  bool capturing();
  // Buffers of the channel now filled and not handed back.
  int FilledBuffers(int channel);
  // Waits (real time, bounded) until every filled buffer of the channel was handed back.
  bool WaitHandedBack(int channel, int timeout_ms);

  // --- CaptureBoard.
  int Open(BYTE* device_count) override;
  int GetDeviceInfo(std::shared_ptr<CaptureEvents>* events) override;
  WORD GetPCISubDeviceID(int unused) override;
  void GetSDVCapBuffer(BYTE* bases[kChannels]) override;
  void GetAllSDVideoSync(BYTE sync[kChannels]) override;
  void SetSDVideoChannelProperty(int channel, int width, int height, int fps) override;
  void SetSDVCapDMAControl(int channel, int on) override;
  void VideoInitParam(int a, int b, int c) override;
  void StartCapture(int value) override;
  void StopCapture(int value) override;
  void DecoderReset(int value) override;
  void WriteDecoderRegister(int unused, BYTE bus, BYTE reg, BYTE value) override;
  void Close() override;

  static constexpr WORD kSubDeviceId = 0x5D04;
  static constexpr BYTE kDecoderBus = 0x50;

 private:
  bool DeliverFieldLocked(int channel, std::unique_lock<std::mutex>& lock);
  void StartTrafficListener();
  void StopTrafficListener();
  void OnTrafficDatagram(const char* text);
  void StartFieldThread();
  void StopFieldThread();

  SimCaptureBoardConfig config_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
  bool capturing_ = false;
  bool fail_open_ = false;
  bool fail_info_ = false;
  std::vector<BYTE> memory_;  // kChannels rings of kBuffersPerChannel buffers
  std::shared_ptr<CaptureEvents> events_;
  int next_[kChannels] = {};
  uint64_t field_no_[kChannels] = {};
  bool dma_[kChannels] = {};
  int error_count_[kChannels] = {};
  BYTE sync_[kChannels] = {1, 1, 1, 1};
  std::map<int, BYTE> registers_;  // bus << 8 | reg
  std::vector<DecoderWrite> writes_;
  SimCaptureBoardStats stats_;
  std::vector<BYTE> work_;  // one field, rendered outside the buffers
  platform::StoppableThread field_thread_;
  std::unique_ptr<camsdk::SimDatagramListener> traffic_;  // while open, with config_.traffic enabled
  int traffic_vehicles_ = 0;
};

// <station root>/sim/capture_board.ini.
std::string SimCaptureBoardConfigPath();
// The simulated board of a configuration file, or null when the file is missing:
//   [BOARD]       FPS=30
//   [VEHICLEn]    (n = 1 to 32) a vehicle of channel 0's junction scene:
//                 LANE=1, START_FRAME=30, START_Y=60, SPEED=3,
//                 MOVE=STRAIGHT|STOP|LEFT|RIGHT, STOP_Y=90, STOP_FRAMES=-1,
//                 TURN_Y=140, SHADE=200, REPEAT=0 (frames between repeats; 0: once,
//                 otherwise the vehicle comes again every REPEAT frames, 20 times)
//   [LAMP]        a schedule FRAMEn=<frame>,<bits> (n = 1 to 32)
//   [TRAFFIC]     LANE1 to LANE4 = the scene lane (1 to 3) of DTU lane n, LOOP_Y=110,
//                 ROWS_PER_KMH=0.075: the vehicles and lamp changes that the DTU
//                 simulator reports (SimBoardTraffic)
std::shared_ptr<SimCaptureBoard> LoadSimCaptureBoard(const std::string& ini_path);

}  // namespace clsboard
