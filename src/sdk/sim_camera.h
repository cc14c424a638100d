// Simulated GigE cameras behind the camera layer.
//
// A simulated camera has an address, a frame size and a pixel format, and takes its
// frames from image files (BMP, JPEG, PNG; decoded and scaled once when the camera is
// made) or from a scene source (rendered per frame). It honours its trigger mode: in
// free run every retrieval gets a frame (at the configured rate); with the trigger on, a
// frame follows each software trigger or each hardware trigger on the configured input
// line. Shutter and gain scale the brightness of the frames (shutter value 29 and gain 0
// leave them as they are), and so does the lens aperture that the pan-tilt-lens
// simulator's iris sets (SetLensAperture); the strobe, the trigger mode and registers are kept as a
// camera keeps them, and register 0x610 switches the camera's power (bit 31). A test
// can make it fail: a retrieval error, an image-consistency error, a lost connection, a
// refused connection, camera information or register write.
//
// Configuration file <station root>/sim/cameras.ini, one section per camera
// ([CAMERA1], [CAMERA2], ...):
//   ADDRESS=192.168.100.101   the camera's address (required)
//   WIDTH=1280                frame size; 0 or missing takes the first image file's size
//   HEIGHT=960                (1280 x 960 for a scene)
//   PIXEL_FORMAT=MONO8        MONO8 or RGB8
//   SOURCE=PATTERN            PATTERN (the built-in test pattern), SCENE:<name> (a scene
//                             registered with RegisterScene; the station programs register
//                             SCENE:PLATES, the plate generator's vehicles) or image files
//                             separated by ';' (relative to <root>/sim, absolute, or drive
//                             paths)
//   TRIGGER=1                 trigger mode on at power-up (0: free run)
//   TRIGGER_SOURCE=0          input line of the hardware trigger at power-up
//   FPS=0                     free-run frame rate; 0 gives a frame for every retrieval
//   SERIAL=...                serial number (default 10000 + section number)
// The cameras of this file also take hardware trigger pulses from other processes
// (SendSimHardwareTrigger), each pulse with an optional tag (a vehicle number).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sdk/camera_sdk.h"
#include "sdk/sim_datagram_listener.h"

namespace camsdk {

// A source of synthetic frames (the plate and vehicle generator, the demo's scenes).
class SceneSource {
 public:
  virtual ~SceneSource() = default;
  // Fills `pixels` (width x height bytes of 8-bit grey, rows top first) with the frame of
  // number `frame_counter` (1 for a camera's first frame). May run on any grab thread.
  virtual void Render(uint64_t frame_counter, unsigned width, unsigned height, uint8_t* pixels) = 0;
  // The frame of a hardware trigger tagged with a vehicle number (a scripted traffic
  // simulator names the vehicle it triggers for); by default the untagged frame.
  virtual void RenderTagged(uint64_t frame_counter, uint64_t tag, unsigned width, unsigned height, uint8_t* pixels) {
    (void)tag;
    Render(frame_counter, width, height, pixels);
  }
  // Does on the calling thread, once, what that thread's first frames would otherwise pay
  // for (a generator's per-thread drawing state, its caches). The simulated camera calls it
  // on each thread that retrieves, before the thread's first wait for a frame, so that the
  // first vehicle after start-up is not pictured late. By default nothing.
  virtual void WarmUp(unsigned width, unsigned height) {
    (void)width;
    (void)height;
  }
};

// The built-in test pattern: a diagonal grey ramp with a bright 64 x 64 block that moves
// 8 pixels to the right per frame, and the frame counter in the first eight pixels of
// the top row (least significant byte first).
class TestPatternScene : public SceneSource {
 public:
  void Render(uint64_t frame_counter, unsigned width, unsigned height, uint8_t* pixels) override;
  // The pattern's value at a pixel without the block and the counter (for tests).
  static uint8_t RampValue(unsigned x, unsigned y) { return static_cast<uint8_t>((x + y) & 0xFF); }

 private:
  std::mutex mutex_;
  unsigned width_ = 0;
  unsigned height_ = 0;
  std::vector<uint8_t> ramp_;
};

// Scenes named in the configuration file as SOURCE=SCENE:<name>.
using SceneFactory = std::function<std::shared_ptr<SceneSource>()>;
void RegisterScene(const std::string& name, SceneFactory factory);

struct SimCameraConfig {
  IPAddress address;
  unsigned width = 0;   // 0: the first image file's width (1280 for a scene)
  unsigned height = 0;  // 0: the first image file's height (960 for a scene)
  PixelFormat format = PixelFormat::kMono8;
  std::vector<std::string> image_files;  // file-system paths; used in turn, frame by frame
  std::shared_ptr<SceneSource> scene;    // used when there are no image files (default: pattern)
  bool trigger_on = true;                // trigger mode at power-up
  unsigned trigger_source = 0;
  double fps = 0;                        // free-run frame rate; 0: a frame per retrieval
  unsigned serial = 0;
  unsigned buffers = 4;                  // frames the camera holds before it drops the oldest
  unsigned readout_ms = 0;               // a triggered frame's exposure, readout and transfer time
};

enum class SimFault {
  kRetrieveError,         // the next retrieval fails (kRetrieveFailed)
  kImageConsistency,      // the next retrieval returns a damaged frame (kImageConsistency)
  kDisconnect,            // the camera drops off the network until Reconnect
  kConnectRefused,        // the next Connect fails
  kInfoRefused,           // the next GetCameraInfo fails
  kRegisterWriteRefused,  // the next register write fails
};

// What a simulated camera has been asked to do (for tests and benchmarks).
struct SimCameraStats {
  uint64_t frames_delivered = 0;
  uint64_t frames_dropped = 0;  // triggered frames lost to a full buffer
  uint64_t software_triggers = 0;
  uint64_t hardware_triggers = 0;
  uint64_t strobe_flashes = 0;  // frames exposed with the strobe on
  uint64_t property_writes = 0;
  uint64_t strobe_writes = 0;
  uint64_t trigger_mode_writes = 0;
  uint64_t register_writes = 0;
  uint64_t memory_channel_saves = 0;
};

class SimCamera : public CameraDevice {
 public:
  // Decodes the image files; a file that cannot be read is reported by ok() == false.
  explicit SimCamera(SimCameraConfig config, unsigned index = 0);
  ~SimCamera() override;

  bool ok() const { return load_error_.empty(); }
  const std::string& load_error() const { return load_error_; }
  const SimCameraConfig& config() const { return config_; }
  unsigned width() const { return width_; }
  unsigned height() const { return height_; }
  Guid guid() const;

  // --- Test controls.
  // A pulse on a hardware input line: a frame when the trigger is on and its source is
  // that line. False when the pulse was ignored.
  // A tag other than 0 goes with the frame to the scene (SceneSource::RenderTagged).
  // pulse_ms: when the pulse was raised (current clock's NowMs; 0: now), the frame's
  // time stamp; a pulse time in the future or more than 10 s ago counts as now.
  bool RaiseHardwareTrigger(unsigned line = 0, uint64_t tag = 0, uint64_t pulse_ms = 0);
  // Makes the camera fail `count` times in the way given (kDisconnect ignores count).
  void InjectFault(SimFault fault, int count = 1);
  // The camera is back on the network (after kDisconnect).
  void Reconnect();
  // The light the lens lets through, as a share of its reference opening (1.0, at
  // power-up): a closing iris darkens every later frame in proportion, an opening one
  // brightens it (values from 0 to 16; others are clamped). The pan-tilt-lens
  // simulator's iris drives it.
  void SetLensAperture(double share);
  double lens_aperture();
  SimCameraStats stats();
  // Every property write, in order.
  std::vector<Property> property_writes();
  // Waits (real time, bounded) until a retrieval is blocked waiting for a frame.
  bool WaitForWaitingRetrieval(int timeout_ms);
  bool capturing();

  // --- CameraDevice.
  Error Connect() override;
  void Disconnect() override;
  bool IsConnected() override;
  Error GetCameraInfo(CameraInfo* info) override;
  Error StartCapture() override;
  Error StopCapture() override;
  Error Retrieve(Image* image, int timeout_ms) override;
  Error GetProperty(Property* property) override;
  Error SetProperty(const Property& property) override;
  Error GetStrobe(StrobeControl* strobe) override;
  Error SetStrobe(const StrobeControl& strobe) override;
  Error GetTriggerMode(TriggerMode* mode) override;
  Error SetTriggerMode(const TriggerMode& mode) override;
  Error FireSoftwareTrigger() override;
  Error ReadRegister(uint32_t address, uint32_t* value) override;
  Error WriteRegister(uint32_t address, uint32_t value) override;
  Error SaveToMemoryChannel(uint32_t channel) override;

 private:
  // A thread's first retrieval warms the scene on that thread (SceneSource::WarmUp).
  void WarmSceneOnThisThread();
  bool PoweredLocked() const;
  void QueueTriggerLocked(uint64_t tag = 0, uint64_t pulse_ms = 0);
  void RebuildLutLocked();
  // Fills the image with the camera's next frame (frame number `counter`), outside the lock.
  void Render(uint64_t counter, uint64_t tag, const std::shared_ptr<const std::vector<uint8_t>>& lut, bool identity,
              Image* image);

  SimCameraConfig config_;
  unsigned index_;
  unsigned width_ = 0;
  unsigned height_ = 0;
  std::string load_error_;
  std::vector<std::vector<uint8_t>> frames_;  // pre-rendered file frames, in the camera's format
  // The threads that have retrieved (each warmed the scene once; under mutex_).
  std::set<std::thread::id> warmed_threads_;
  std::vector<uint8_t> grey_scratch_;         // scene frames of a colour camera (grab thread only)

  std::mutex mutex_;
  std::condition_variable cv_;
  int handles_ = 0;          // connected Camera handles
  bool link_up_ = true;      // false after an injected disconnection
  bool capturing_ = false;
  uint64_t capture_epoch_ = 0;  // advances at every start and stop of capture
  int waiting_retrievals_ = 0;
  struct PendingFrame {
    uint64_t counter;
    uint64_t ready_ms;    // when its readout ends (current clock)
    uint64_t exposed_ms;  // when its pulse came (current clock)
  };
  std::deque<PendingFrame> pending_;  // triggered frames waiting for retrieval
  std::map<uint64_t, uint64_t> tags_;  // tag of a pending frame, by frame number
  uint64_t frame_counter_ = 0;
  uint64_t next_free_run_ms_ = 0;
  std::map<PropertyType, Property> properties_;
  std::vector<Property> property_log_;
  StrobeControl strobe_;
  TriggerMode trigger_;
  std::map<uint32_t, uint32_t> registers_;
  std::map<SimFault, int> faults_;
  std::deque<Error> retrieve_faults_;
  std::shared_ptr<const std::vector<uint8_t>> lut_;  // brightness table
  bool lut_identity_ = true;
  double aperture_ = 1.0;  // share of the reference lens opening
  SimCameraStats stats_;
};

class SimBackend : public Backend {
 public:
  SimBackend();
  ~SimBackend() override;  // stops listening for trigger pulses
  SimBackend(const SimBackend&) = delete;
  SimBackend& operator=(const SimBackend&) = delete;

  // Adds a camera; null (with the reason traced) when its image files cannot be read.
  std::shared_ptr<SimCamera> AddCamera(SimCameraConfig config);
  std::shared_ptr<SimCamera> Find(const IPAddress& address);
  std::shared_ptr<SimCamera> At(unsigned index);
  // Makes the bus enumeration fail (GetNumOfCameras).
  void SetBusFailure(bool fail);

  // Takes hardware trigger pulses of other processes (SendSimHardwareTrigger) on the
  // datagram socket at `socket_path`. False when the socket cannot be made.
  bool ListenForTriggers(const std::string& socket_path);
  void StopListening();

  Error CameraCount(unsigned* count) override;
  Error FindByAddress(const IPAddress& address, Guid* guid) override;
  Error FindByIndex(unsigned index, Guid* guid) override;
  std::shared_ptr<CameraDevice> Device(const Guid& guid) override;

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<SimCamera>> cameras_;
  bool bus_failure_ = false;
  void OnTriggerDatagram(const char* text);
  std::unique_ptr<SimDatagramListener> listener_;
};

// <station root>/sim/cameras.ini (file-system path).
std::string SimConfigPath();
// The simulated cameras of a configuration file (none when the file is missing); a
// section without a valid address or with unreadable files is skipped with a trace.
// When the file names cameras, they listen for trigger pulses of other processes.
std::shared_ptr<SimBackend> LoadSimBackend(const std::string& ini_path);

// Hardware trigger pulses from another process (a DTU simulator run as a program of its
// own): one datagram "<address> <line> [<tag> [<pulse ms>]]" to <station
// root>/run/sim-camera-triggers; the pulse's time is the sender's steady clock (the
// station's clock), the frame's time stamp.
std::string SimTriggerSocketPath();
// Sends one pulse ("<address> <line> <tag> <now ms>"); true when the datagram was
// delivered to a listening station.
bool SendSimHardwareTrigger(const IPAddress& address, unsigned line, uint64_t tag = 0);
// The installed backend when it is a simulated one (for the simulators that raise
// hardware triggers), else null.
std::shared_ptr<SimBackend> CurrentSimBackend();

// Decodes an image file (BMP, JPEG, PNG) into `width` x `height` pixels of `format`,
// scaling when its size differs; width or height 0 keeps the file's size and reports
// it. False with the reason in *error when the file cannot be read.
bool LoadImageFile(const std::string& path, PixelFormat format, unsigned* width, unsigned* height,
                   std::vector<uint8_t>* pixels, std::string* error);

}  // namespace camsdk
