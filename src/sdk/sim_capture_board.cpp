// The simulated capture board, the board's capture events and the layer's board choice.
#include "sdk/sim_capture_board.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/trace.h"

namespace clsboard {

// ---- CaptureEvents ----

CaptureEvents::CaptureEvents(int count) : set_(static_cast<size_t>(std::max(count, 1)), false) {}

// The flag stays set until Reset clears it, so an event raised before anyone waits is not lost. An
// index out of range is ignored and wakes nobody. The waiters are notified once the lock is
// released, so a woken thread can take the mutex straight away.
void CaptureEvents::Set(int index) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (index < 0 || index >= count()) return;
    set_[static_cast<size_t>(index)] = true;
  }
  cv_.notify_all();
}

void CaptureEvents::Reset(int index) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (index >= 0 && index < count()) set_[static_cast<size_t>(index)] = false;
}

bool CaptureEvents::IsSet(int index) {
  std::lock_guard<std::mutex> lock(mutex_);
  return index >= 0 && index < count() && set_[static_cast<size_t>(index)];
}

// Returns kWaitObject0 plus the lowest index that is set: with events 1 and 3 set the result is
// kWaitObject0 + 1. The flag is not cleared here, so the caller must Reset it or the next call
// returns at once.
DWORD CaptureEvents::WaitAny(DWORD timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto ready = [&] { return abandoned_ || std::find(set_.begin(), set_.end(), true) != set_.end(); };
  // INFINITE needs its own branch, because adding it to NowMs would make an ordinary finite
  // deadline. A finite timeout is measured on the current platform clock, not directly on real
  // time.
  if (timeout_ms == INFINITE) {
    cv_.wait(lock, ready);
  } else {
    platform::Clock& clock = platform::CurrentClock();
    clock.WaitUntil(lock, cv_, clock.NowMs() + timeout_ms, ready);
  }
  // Abandonment is tested before the flags, so a waiter learns of a closed board even when an
  // event is still set.
  if (abandoned_) return kWaitAbandoned;
  for (size_t i = 0; i < set_.size(); ++i) {
    if (set_[i]) return kWaitObject0 + static_cast<DWORD>(i);
  }
  return kWaitTimeout;
}

// Nothing here takes the abandoned state back. A reopened board gets a new CaptureEvents object
// from Open instead.
void CaptureEvents::Abandon() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    abandoned_ = true;
  }
  cv_.notify_all();
}

// ---- SimCaptureBoard ----

namespace {

// byFilled is a plain byte in the ring that the board shares with its reader, hence the
// atomic_ref. The acquire load here pairs with the release store in StoreFilled: whoever sees the
// new flag value also sees what was written before it.
BYTE LoadFilled(CaptureStatus* s) { return std::atomic_ref<BYTE>(s->byFilled).load(std::memory_order_acquire); }
void StoreFilled(CaptureStatus* s, BYTE v) { std::atomic_ref<BYTE>(s->byFilled).store(v, std::memory_order_release); }

}  // namespace

SimCaptureBoard::SimCaptureBoard(SimCaptureBoardConfig config) : config_(std::move(config)) {
  work_.resize(kFieldBytes);
}

// Both the field thread and the traffic listener call back into this object, so they are stopped
// before its members go away.
SimCaptureBoard::~SimCaptureBoard() {
  StopFieldThread();
  StopTrafficListener();
}

// Returns 1 on success and 0 on failure; a failed open is counted in the statistics too.
int SimCaptureBoard::Open(BYTE* device_count) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++stats_.opens;
    if (fail_open_) return 0;
    // The ring memory is allocated at the first open only and Close leaves it alone, so base
    // pointers handed out earlier stay valid across a reopen. Filled flags left in it also
    // survive.
    if (memory_.empty()) memory_.assign(static_cast<size_t>(kChannels) * kBuffersPerChannel * kBufferBytes, 0);
    events_ = std::make_shared<CaptureEvents>(1);
    open_ = true;
    if (device_count) *device_count = 1;
  }
  StartTrafficListener();
  return 1;
}

// ---- Traffic from the simulators of other processes ----

void SimCaptureBoard::StartTrafficListener() {
  // A listener that is already running is kept, so a repeated Open does not start a second one.
  // Traffic makes sense only when channel 0 shows a JunctionScene, since that is where vehicles
  // and lamps are put.
  if (traffic_ || !config_.traffic.enabled() || !std::dynamic_pointer_cast<JunctionScene>(config_.source[0])) return;
  traffic_ = camsdk::SimDatagramListener::Start(platform::RunDirectory() + "/sim-capture-board", "[SimBoard]",
                                                [this](const char* text) { OnTrafficDatagram(text); });
}

void SimCaptureBoard::StopTrafficListener() { traffic_.reset(); }

// Understands two texts, "vehicle <lane> <km/h>" and "lamp <bits>"; anything else, or a value out
// of range, is dropped without an answer.
void SimCaptureBoard::OnTrafficDatagram(const char* text) {
  auto scene = std::dynamic_pointer_cast<JunctionScene>(config_.source[0]);
  if (!scene) return;
  int lane = 0;
  int kmh = 0;
  int bits = 0;
  if (std::sscanf(text, "vehicle %d %d", &lane, &kmh) == 2) {
    // A scene lane of 0 means that this traffic lane is not mapped to the picture. The range
    // checks come first because lane then indexes scene_lane.
    if (lane < 1 || lane > 4 || kmh < 1 || kmh > 255 || config_.traffic.scene_lane[lane] == 0) return;
    SimVehicleSpec spec;
    spec.lane = config_.traffic.scene_lane[lane];
    spec.start_y = 0;
    // With 0.075 rows per km/h, 50 km/h gives a speed of 3.75; 10 km/h would give 0.75 and is
    // raised to 1.0, and 100 km/h would give 7.5 and is cut to 6.0.
    spec.speed = std::clamp(kmh * config_.traffic.rows_per_kmh, 1.0, 6.0);
    static const BYTE kShades[4] = {210, 60, 170, 110};
    // The four shades are used in turn, so that vehicles following one another differ in
    // brightness.
    spec.shade = kShades[traffic_vehicles_++ % 4];
    scene->AddVehicleReaching(spec, config_.traffic.loop_y);
  } else if (std::sscanf(text, "lamp %d", &bits) == 1 && bits >= 0 && bits <= 255) {
    scene->SetLampNow(static_cast<BYTE>(bits));
  }
}

// The caller shares ownership of the events, so its object outlives a Close. After a reopen it has
// to ask again, because the old object stays abandoned.
int SimCaptureBoard::GetDeviceInfo(std::shared_ptr<CaptureEvents>* events) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!open_ || fail_info_ || !events) return 0;
  *events = events_;
  return 1;
}

WORD SimCaptureBoard::GetPCISubDeviceID(int) { return kSubDeviceId; }

void SimCaptureBoard::GetSDVCapBuffer(BYTE* bases[kChannels]) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (int ch = 0; ch < kChannels; ++ch) {
    // The channels' rings lie one after another in memory_; DeliverFieldLocked computes the same
    // offset, and the two must agree. A closed board gives null bases.
    bases[ch] = open_ ? memory_.data() + static_cast<size_t>(ch) * kBuffersPerChannel * kBufferBytes : nullptr;
  }
}

void SimCaptureBoard::GetAllSDVideoSync(BYTE sync[kChannels]) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (int ch = 0; ch < kChannels; ++ch) sync[ch] = sync_[ch];
}

void SimCaptureBoard::SetSDVideoChannelProperty(int, int, int, int) {}

void SimCaptureBoard::SetSDVCapDMAControl(int channel, int on) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (channel >= 0 && channel < kChannels) dma_[channel] = on != 0;
}

void SimCaptureBoard::VideoInitParam(int, int, int) {}

void SimCaptureBoard::StartCapture(int) {
  bool start = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!open_) return;
    ++stats_.starts;
    capturing_ = true;
    // Delivery restarts at buffer 0 of each ring, so a reader has to start there as well. Field
    // numbers are not reset, so a scene carries on where it was.
    for (int ch = 0; ch < kChannels; ++ch) next_[ch] = 0;
    start = config_.free_run;
  }
  if (start) StartFieldThread();
}

void SimCaptureBoard::StopCapture(int) {
  // The field thread is stopped before mutex_ is taken: each of its rounds needs that mutex, and
  // waiting for the thread while holding it could deadlock.
  StopFieldThread();
  std::lock_guard<std::mutex> lock(mutex_);
  ++stats_.stops;
  capturing_ = false;
}

void SimCaptureBoard::DecoderReset(int) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++stats_.decoder_resets;
  // Without stored values DeliverFieldLocked falls back to brightness 0 and contrast 100. The log
  // of writes is kept.
  registers_.clear();
}

void SimCaptureBoard::WriteDecoderRegister(int, BYTE bus, BYTE reg, BYTE value) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Bus and register share one key: bus 2, register 0x11 becomes 0x211. The map keeps the last
  // value, while writes_ keeps the whole sequence.
  registers_[(bus << 8) | reg] = value;
  writes_.push_back({bus, reg, value});
}

void SimCaptureBoard::Close() {
  StopFieldThread();
  StopTrafficListener();
  std::lock_guard<std::mutex> lock(mutex_);
  ++stats_.closes;
  capturing_ = false;
  open_ = false;
  // Wakes a reader blocked in WaitAny, which then gets kWaitAbandoned.
  if (events_) events_->Abandon();
}

bool SimCaptureBoard::DeliverField(int channel) {
  std::unique_lock<std::mutex> lock(mutex_);
  return DeliverFieldLocked(channel, lock);
}

// The caller must hold mutex_, and it stays held through rendering and copying. True means that a
// field was placed in the ring.
bool SimCaptureBoard::DeliverFieldLocked(int channel, std::unique_lock<std::mutex>& lock) {
  (void)lock;
  if (channel < 0 || channel >= kChannels) return false;
  if (!open_ || !capturing_ || !dma_[channel] || !config_.source[channel]) return false;
  BYTE* ring = memory_.data() + static_cast<size_t>(channel) * kBuffersPerChannel * kBufferBytes;
  const int index = next_[channel];
  CaptureStatus* status = StatusOf(ring, index);
  // The number advances even when the field is then lost to an overrun, so a slow reader sees a
  // gap in the scene rather than a delayed scene. next_ does not move in that case, and the next
  // field tries the same buffer again.
  const uint64_t field = field_no_[channel]++;
  if (LoadFilled(status) != 0) {
    ++stats_.overruns;
    return false;
  }
  // The field is rendered and adjusted in work_, so the ring only receives finished bytes.
  config_.source[channel]->RenderField(field, work_.data());
  // The decoder's brightness and contrast act on the luma bytes.
  const int reg_base = (channel % 4) * 16;
  // Each channel has a block of 16 registers, repeating after four channels: channel 2 reads
  // brightness from register 33 and contrast from 34.
  auto reg = [&](int r, BYTE def) {
    auto it = registers_.find((kDecoderBus << 8) | (reg_base + r));
    return it == registers_.end() ? def : it->second;
  };
  // Brightness is a signed byte, so a register value of 0xF6 means -10. Contrast is a percentage.
  const int brightness = static_cast<int8_t>(reg(1, 0));
  const int contrast = reg(2, 100);
  if (brightness != 0 || contrast != 100) {
    for (size_t i = 0; i < kFieldBytes; i += 2) {
      // Contrast scales the distance from 16, then brightness shifts the result: a luma byte of
      // 116 with contrast 50 and brightness 10 becomes 100 * 50 / 100 + 16 + 10 = 76. The step of
      // two leaves the bytes in between unchanged.
      int y = (work_[i] - 16) * contrast / 100 + 16 + brightness;
      work_[i] = static_cast<BYTE>(std::clamp(y, 0, 255));
    }
  }
  BYTE* buffer = ring + static_cast<size_t>(index) * kBufferBytes;
  std::memcpy(buffer, work_.data(), kFieldBytes);
  status->byError = 0;
  // An injected error only marks the field: its picture is still copied, and it counts as
  // delivered as well as faulty.
  if (error_count_[channel] > 0) {
    --error_count_[channel];
    status->byError = 1;
    ++stats_.error_fields;
  }
  status->dwPixelOffset = 0;
  // This must stay after the writes to the buffer, byError and dwPixelOffset, because the flag
  // hands them all to the reader.
  StoreFilled(status, 1);
  next_[channel] = (index + 1) % kBuffersPerChannel;
  ++stats_.fields_delivered;
  // Event 0 serves all channels, so it does not tell the reader which ring has the new field.
  if (events_) events_->Set(0);
  cv_.notify_all();
  return true;
}

void SimCaptureBoard::StartFieldThread() {
  const double fps = config_.fps > 0 ? config_.fps : 30.0;
  // The period is cut to whole milliseconds: 30 fps gives 33 ms. It never falls below 1 ms.
  const DWORD period = static_cast<DWORD>(std::max(1.0, 1000.0 / fps));
  field_thread_.Start(
      [this, period](platform::StopToken& token) {
        while (!token.stop_requested()) {
          {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!capturing_) break;
            // One round offers a field to each channel under a single lock; channels without a
            // source or with DMA off simply return false. The lock is released before the sleep.
            for (int ch = 0; ch < kChannels; ++ch) DeliverFieldLocked(ch, lock);
          }
          if (!token.SleepOrStop(period)) break;
        }
      },
      "SimCaptureBoard");
}

void SimCaptureBoard::StopFieldThread() { field_thread_.Stop(); }

void SimCaptureBoard::InjectCaptureError(int channel, int count) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Counts add up over several calls, and a negative count adds nothing.
  if (channel >= 0 && channel < kChannels) error_count_[channel] += std::max(count, 0);
}

void SimCaptureBoard::FailOpen(bool fail) {
  std::lock_guard<std::mutex> lock(mutex_);
  fail_open_ = fail;
}

void SimCaptureBoard::FailDeviceInfo(bool fail) {
  std::lock_guard<std::mutex> lock(mutex_);
  fail_info_ = fail;
}

void SimCaptureBoard::SetVideoSync(int channel, BYTE value) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (channel >= 0 && channel < kChannels) sync_[channel] = value;
}

void SimCaptureBoard::SetSource(int channel, std::shared_ptr<FieldSource> source) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (channel >= 0 && channel < kChannels) config_.source[channel] = std::move(source);
}

BYTE SimCaptureBoard::DecoderRegister(BYTE bus, BYTE reg) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = registers_.find((bus << 8) | reg);
  // A register never written reads as 0 here, even the contrast register, for which
  // DeliverFieldLocked assumes 100.
  return it == registers_.end() ? 0 : it->second;
}

std::vector<DecoderWrite> SimCaptureBoard::decoder_writes() {
  std::lock_guard<std::mutex> lock(mutex_);
  return writes_;
}

SimCaptureBoardStats SimCaptureBoard::stats() {
  std::lock_guard<std::mutex> lock(mutex_);
  return stats_;
}

bool SimCaptureBoard::capturing() {
  std::lock_guard<std::mutex> lock(mutex_);
  return capturing_;
}

int SimCaptureBoard::FilledBuffers(int channel) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (channel < 0 || channel >= kChannels || memory_.empty()) return 0;
  BYTE* ring = memory_.data() + static_cast<size_t>(channel) * kBuffersPerChannel * kBufferBytes;
  int n = 0;
  for (int k = 0; k < kBuffersPerChannel; ++k) n += LoadFilled(StatusOf(ring, k)) != 0;
  return n;
}

// Polls on the real clock, because the reader hands a buffer back by clearing a byte in shared
// memory, which notifies nobody. The ring is checked at least once, even with a timeout of 0.
bool SimCaptureBoard::WaitHandedBack(int channel, int timeout_ms) {
  platform::SystemClock real;
  const uint64_t end = real.NowMs() + static_cast<uint64_t>(timeout_ms);
  while (FilledBuffers(channel) != 0) {
    if (real.NowMs() >= end) return false;
    real.SleepMs(1);
  }
  return true;
}

// ---- Configuration and the layer's board ----

std::string SimCaptureBoardConfigPath() { return platform::StationRoot() + "/sim/capture_board.ini"; }

namespace {

std::string IniText(const char* section, const char* key, const std::string& file) {
  char buf[256];
  GetPrivateProfileStringA(section, key, "", buf, sizeof(buf), file.c_str());
  return buf;
}

double IniDouble(const char* section, const char* key, double def, const std::string& file) {
  const std::string text = IniText(section, key, file);
  // The default applies only to a missing or empty value; text that is not a number becomes 0
  // through atof.
  return text.empty() ? def : std::atof(text.c_str());
}

// A board that is not there: every open fails.
class MissingBoard : public CaptureBoard {
 public:
  int Open(BYTE*) override { return 0; }
  int GetDeviceInfo(std::shared_ptr<CaptureEvents>*) override { return 0; }
  WORD GetPCISubDeviceID(int) override { return 0; }
  void GetSDVCapBuffer(BYTE* bases[kChannels]) override {
    for (int ch = 0; ch < kChannels; ++ch) bases[ch] = nullptr;
  }
  void GetAllSDVideoSync(BYTE sync[kChannels]) override {
    for (int ch = 0; ch < kChannels; ++ch) sync[ch] = 0;
  }
  void SetSDVideoChannelProperty(int, int, int, int) override {}
  void SetSDVCapDMAControl(int, int) override {}
  void VideoInitParam(int, int, int) override {}
  void StartCapture(int) override {}
  void StopCapture(int) override {}
  void DecoderReset(int) override {}
  void WriteDecoderRegister(int, BYTE, BYTE, BYTE) override {}
  void Close() override {}
};

std::mutex g_board_mutex;
// An installed board takes precedence over the default one, which is kept together with the
// station root it was loaded for. g_board_mutex guards all three.
std::shared_ptr<CaptureBoard> g_installed;
std::shared_ptr<CaptureBoard> g_default;
std::string g_default_root;

}  // namespace

std::shared_ptr<SimCaptureBoard> LoadSimCaptureBoard(const std::string& ini_path) {
  if (!platform::FileExists(ini_path)) return nullptr;
  SimCaptureBoardConfig config;
  config.fps = std::clamp(IniDouble("BOARD", "FPS", 30.0, ini_path), 1.0, 120.0);
  auto scene = std::make_shared<JunctionScene>();
  for (int n = 1; n <= 32; ++n) {
    char section[16];
    std::snprintf(section, sizeof(section), "VEHICLE%d", n);
    // LANE decides whether a section counts, so gaps in the numbering are allowed.
    if (IniText(section, "LANE", ini_path).empty()) continue;
    SimVehicleSpec spec;
    spec.lane = std::clamp(static_cast<int>(GetPrivateProfileIntA(section, "LANE", 1, ini_path.c_str())), 1, 3);
    spec.start_frame = static_cast<int>(GetPrivateProfileIntA(section, "START_FRAME", 0, ini_path.c_str()));
    spec.start_y = IniDouble(section, "START_Y", 60, ini_path);
    spec.speed = std::clamp(IniDouble(section, "SPEED", 3, ini_path), 0.1, 40.0);
    const std::string move = platform::AsciiLower(IniText(section, "MOVE", ini_path));
    spec.move = move == "stop"    ? VehicleMove::kStop
                : move == "left"  ? VehicleMove::kLeftTurn
                : move == "right" ? VehicleMove::kRightTurn
                                  : VehicleMove::kStraight;
    spec.stop_y = IniDouble(section, "STOP_Y", 90, ini_path);
    spec.stop_frames = static_cast<int>(GetPrivateProfileIntA(section, "STOP_FRAMES", -1, ini_path.c_str()));
    spec.turn_y = IniDouble(section, "TURN_Y", 140, ini_path);
    spec.shade = static_cast<BYTE>(std::clamp(static_cast<int>(GetPrivateProfileIntA(section, "SHADE", 200,
                                                                                        ini_path.c_str())),
                                              0, 255));
    const int repeat = static_cast<int>(GetPrivateProfileIntA(section, "REPEAT", 0, ini_path.c_str()));
    // A positive REPEAT makes 20 copies spaced by that many frames: START_FRAME 100 and REPEAT 300
    // give starts at 100, 400 and so on up to 5800.
    const int times = repeat > 0 ? 20 : 1;
    for (int k = 0; k < times; ++k) {
      SimVehicleSpec copy = spec;
      copy.start_frame = spec.start_frame + static_cast<int64_t>(k) * repeat;
      scene->AddVehicle(copy);
    }
  }
  for (int n = 1; n <= 32; ++n) {
    char key[16];
    std::snprintf(key, sizeof(key), "FRAME%d", n);
    const std::string text = IniText("LAMP", key, ini_path);
    int frame = 0;
    int bits = 0;
    // An entry such as FRAME1=120,5 sets lamp bits 5 at frame 120; an entry without both numbers
    // is skipped.
    if (!text.empty() && std::sscanf(text.c_str(), "%d,%d", &frame, &bits) == 2) {
      scene->SetLampAt(frame, static_cast<BYTE>(bits));
    }
  }
  for (int lane = 1; lane <= 4; ++lane) {
    char key[8];
    std::snprintf(key, sizeof(key), "LANE%d", lane);
    // A lane without an entry gets 0, which makes OnTrafficDatagram drop its vehicles.
    config.traffic.scene_lane[lane] =
        std::clamp(static_cast<int>(GetPrivateProfileIntA("TRAFFIC", key, 0, ini_path.c_str())), 0, 3);
  }
  config.traffic.loop_y = std::clamp(IniDouble("TRAFFIC", "LOOP_Y", 110, ini_path), 0.0, 239.0);
  config.traffic.rows_per_kmh = std::clamp(IniDouble("TRAFFIC", "ROWS_PER_KMH", 0.075, ini_path), 0.001, 1.0);
  config.source[0] = scene;
  return std::make_shared<SimCaptureBoard>(config);
}

void SetCaptureBoard(std::shared_ptr<CaptureBoard> board) {
  std::lock_guard<std::mutex> lock(g_board_mutex);
  // Passing null removes the installed board, and CurrentCaptureBoard goes back to the default.
  g_installed = std::move(board);
}

std::shared_ptr<CaptureBoard> CurrentCaptureBoard() {
  std::lock_guard<std::mutex> lock(g_board_mutex);
  if (g_installed) return g_installed;
  const std::string root = platform::StationRoot();
  // The default is loaded on first need and again when the station root changes. The result is
  // kept even when it is a MissingBoard, so a configuration file added later under the same root
  // is not noticed. Holding the mutex throughout keeps two callers from loading two boards.
  if (!g_default || root != g_default_root) {
    std::shared_ptr<CaptureBoard> sim = LoadSimCaptureBoard(SimCaptureBoardConfigPath());
    g_default = sim ? sim : std::make_shared<MissingBoard>();
    g_default_root = root;
  }
  return g_default;
}

}  // namespace clsboard
