// Simulated cameras: frame production, trigger handling, properties, faults, the
// simulated bus and its configuration file.
#include "sdk/sim_camera.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>

#include "platform/clock.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/trace.h"

namespace camsdk {

namespace {

// Each default applies on its own and only without image files: a configured width of 640 with
// height 0 gives 640x960.
constexpr unsigned kDefaultSceneWidth = 1280;
constexpr unsigned kDefaultSceneHeight = 960;
constexpr uint32_t kPowerRegister = 0x610;
// While this bit is clear, triggers queue no frame and Retrieve waits without producing any.
constexpr uint32_t kPowerOnBit = 0x80000000u;
// The shutter value and gain at which frames keep their brightness.
constexpr double kReferenceShutter = 29.0;
// 32 steps of gain double the brightness: gain 32 multiplies by 2, gain 64 by 4.
constexpr double kGainStepsPerDoubling = 32.0;

// MakeScene runs the factory while holding this mutex, so a factory must not call RegisterScene or
// MakeScene itself: the mutex is not recursive and the thread would lock itself out.
std::mutex g_scene_mutex;
// The map is built on first use, so RegisterScene also works from a static initialiser in another
// source file, whatever the order of initialisation.
std::map<std::string, SceneFactory>& SceneRegistry() {
  static std::map<std::string, SceneFactory> registry;
  return registry;
}

// Names are lower-cased here and in RegisterScene, so the lookup ignores case. An unknown name
// gives null, which LoadSimBackend answers by skipping the camera.
std::shared_ptr<SceneSource> MakeScene(const std::string& name) {
  std::lock_guard<std::mutex> lock(g_scene_mutex);
  auto it = SceneRegistry().find(platform::AsciiLower(name));
  if (it == SceneRegistry().end()) return nullptr;
  return it->second();
}

}  // namespace

// Registering a name again replaces the earlier factory; scenes already made are not affected.
void RegisterScene(const std::string& name, SceneFactory factory) {
  std::lock_guard<std::mutex> lock(g_scene_mutex);
  SceneRegistry()[platform::AsciiLower(name)] = std::move(factory);
}

// ---- TestPatternScene ----

void TestPatternScene::Render(uint64_t frame_counter, unsigned width, unsigned height, uint8_t* pixels) {
  const size_t size = static_cast<size_t>(width) * height;
  {
    // The lock covers the copy as well as the rebuild, because another thread rendering at a
    // different size would resize the ramp while it is being read.
    std::lock_guard<std::mutex> lock(mutex_);
    if (width != width_ || height != height_) {
      ramp_.resize(size);
      for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) ramp_[static_cast<size_t>(y) * width + x] = RampValue(x, y);
      }
      width_ = width;
      height_ = height;
    }
    std::memcpy(pixels, ramp_.data(), size);
  }
  // The moving block, in the middle rows.
  constexpr unsigned kBlock = 64;
  if (width >= kBlock && height >= kBlock) {
    // The block moves 8 columns a frame and wraps before it would leave the row. At width 1280
    // there are 1217 positions: frame 152 puts it at column 1216, the last one, and frame 153 at
    // 1224 % 1217 = 7.
    const unsigned x0 = static_cast<unsigned>((frame_counter * 8) % (width - kBlock + 1));
    const unsigned y0 = (height - kBlock) / 2;
    for (unsigned y = y0; y < y0 + kBlock; ++y) std::memset(pixels + static_cast<size_t>(y) * width + x0, 250, kBlock);
  }
  // The counter goes into the first pixels, lowest byte first: frame 258 gives 2, 1, 0 and so on.
  // It is written last because in a picture only 64 rows high the block can cover these pixels.
  for (unsigned k = 0; k < 8 && k < size; ++k) pixels[k] = static_cast<uint8_t>(frame_counter >> (8 * k));
}

// ---- SimCamera ----

SimCamera::SimCamera(SimCameraConfig config, unsigned index) : config_(std::move(config)), index_(index) {
  width_ = config_.width;
  height_ = config_.height;
  // This must come before the size check below, which with 0 bytes a pixel would accept any
  // dimensions.
  if (BytesPerPixel(config_.format) == 0) config_.format = PixelFormat::kMono8;
  // QueueTriggerLocked drops the front frame once the queue holds this many; with 0 it would take
  // the front of an empty queue.
  if (config_.buffers == 0) config_.buffers = 1;
  if (config_.image_files.empty()) {
    if (width_ == 0) width_ = kDefaultSceneWidth;
    if (height_ == 0) height_ = kDefaultSceneHeight;
  }
  // A frame larger than an image holds could never be delivered: the camera is refused
  // rather than rendering into an image that has no room for it.
  if (static_cast<uint64_t>(width_) * height_ * BytesPerPixel(config_.format) > kMaxImageBytes) {
    load_error_ = "frame size " + std::to_string(width_) + "x" + std::to_string(height_) + " too large";
  } else if (!config_.image_files.empty()) {
    for (const auto& file : config_.image_files) {
      std::vector<uint8_t> pixels;
      std::string error;
      if (!LoadImageFile(file, config_.format, &width_, &height_, &pixels, &error)) {
        load_error_ = error;
        // One file that fails discards those already loaded, so the camera never cycles through
        // part of its list.
        frames_.clear();
        break;
      }
      frames_.push_back(std::move(pixels));
    }
  } else {
    if (!config_.scene) config_.scene = std::make_shared<TestPatternScene>();
    // Render draws the grey scene here before spreading it over the three channels; a mono camera
    // renders straight into the image.
    if (config_.format != PixelFormat::kMono8) grey_scratch_.resize(static_cast<size_t>(width_) * height_);
  }
  // GetProperty and SetProperty refuse a type that has no entry in this map, so what is entered
  // here decides which properties the camera supports.
  for (PropertyType type : {PropertyType::kWhiteBalance, PropertyType::kGamma, PropertyType::kIris,
                            PropertyType::kShutter, PropertyType::kGain}) {
    Property p(type);
    p.present = true;
    p.onOff = true;
    properties_[type] = p;
  }
  // Starting at the reference value makes the shutter's share of the brightness 29 / 29 = 1.
  properties_[PropertyType::kShutter].valueA = static_cast<unsigned>(kReferenceShutter);
  properties_[PropertyType::kGamma].valueA = 1024;
  trigger_.onOff = config_.trigger_on;
  trigger_.source = config_.trigger_source;
  registers_[kPowerRegister] = kPowerOnBit;
  // This comes after the shutter value is set, since the table is computed from it. No lock is
  // needed: no other thread can have the object yet.
  RebuildLutLocked();
}

SimCamera::~SimCamera() = default;

// The index keeps two cameras with the same serial number and address apart, which
// SimBackend::Device needs to find the right one.
Guid SimCamera::guid() const {
  Guid g;
  g.value[0] = 0x53494D00u;  // "SIM"
  g.value[1] = index_ + 1;
  g.value[2] = config_.serial;
  std::memcpy(&g.value[3], config_.address.octets, 4);
  return g;
}

// A power register without an entry counts as on; otherwise only the top bit matters, whatever the
// other bits hold. The caller holds mutex_.
bool SimCamera::PoweredLocked() const {
  auto it = registers_.find(kPowerRegister);
  return it == registers_.end() || (it->second & kPowerOnBit) != 0;
}

// Computes one brightness factor, aperture * shutter / 29 * 2^(gain / 32), and tabulates it for
// the 256 grey values, rounded and capped at 255. With aperture 1, shutter 58 and gain 0 the
// factor is 2: 100 becomes 200, and 200 becomes 255. A property in automatic mode contributes
// nothing. The caller holds mutex_.
void SimCamera::RebuildLutLocked() {
  const Property& shutter = properties_[PropertyType::kShutter];
  const Property& gain = properties_[PropertyType::kGain];
  double factor = aperture_;
  if (!shutter.autoManualMode) factor *= shutter.valueA / kReferenceShutter;
  if (!gain.autoManualMode) factor *= std::pow(2.0, gain.valueA / kGainStepsPerDoubling);
  // A new table is made each time instead of changing the current one, because Retrieve hands the
  // old one to Render, which reads it without the lock.
  auto lut = std::make_shared<std::vector<uint8_t>>(256);
  bool identity = true;
  for (int v = 0; v < 256; ++v) {
    const double scaled = std::min(255.0, std::floor(v * factor + 0.5));
    (*lut)[v] = static_cast<uint8_t>(scaled);
    // Identity is judged by the finished table, not by the factor, so a factor so near 1 that
    // rounding hides it also lets Render skip the table.
    if ((*lut)[v] != v) identity = false;
  }
  lut_ = std::move(lut);
  lut_identity_ = identity;
}

// Queues one frame for a trigger. When the queue is full the oldest frame gives way: with 2
// buffers holding frames 5 and 6, the next trigger drops 5 and queues 7, and the reader sees the
// loss as a gap in the counter. The caller holds mutex_.
void SimCamera::QueueTriggerLocked(uint64_t tag, uint64_t pulse_ms) {
  if (pending_.size() >= config_.buffers) {
    // The tag goes with its frame; nothing would look it up afterwards and it would stay in the
    // map until the next clear.
    tags_.erase(pending_.front().counter);
    pending_.pop_front();
    ++stats_.frames_dropped;
  }
  const uint64_t now = platform::CurrentClock().NowMs();
  // The pulse time counts as the exposure time only if it is given, not in the future and at most
  // 10 seconds old. At 50000, a pulse of 45000 is kept and one of 39000 is replaced by 50000. The
  // test against now comes before the subtraction, which would wrap round for a later pulse.
  const uint64_t exposed = pulse_ms != 0 && pulse_ms <= now && now - pulse_ms <= 10000 ? pulse_ms : now;
  pending_.push_back({++frame_counter_, now + config_.readout_ms, exposed});
  if (tag != 0) tags_[frame_counter_] = tag;
  cv_.notify_all();
}

// The share is kept within 0 to 16. At 0 the table turns every grey value black.
void SimCamera::SetLensAperture(double share) {
  if (!(share >= 0.0)) share = 0.0;  // also NaN
  if (share > 16.0) share = 16.0;
  std::lock_guard<std::mutex> lock(mutex_);
  aperture_ = share;
  RebuildLutLocked();
}

double SimCamera::lens_aperture() {
  std::lock_guard<std::mutex> lock(mutex_);
  return aperture_;
}

// Counts every pulse, refused or not. True means that a frame was queued, not that it will be
// delivered: later triggers may still push it out of a full queue.
bool SimCamera::RaiseHardwareTrigger(unsigned line, uint64_t tag, uint64_t pulse_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++stats_.hardware_triggers;
  if (!trigger_.onOff || trigger_.source != line || !link_up_ || !capturing_ || !PoweredLocked()) {
    platform::DebugTraceF("[SimCamera] hardware pulse %llu on line %u refused: trigger %d source %u link %d capturing %d",
                          static_cast<unsigned long long>(tag), line, trigger_.onOff ? 1 : 0, trigger_.source,
                          link_up_ ? 1 : 0, capturing_ ? 1 : 0);
    return false;
  }
  QueueTriggerLocked(tag, pulse_ms);
  return true;
}

// Retrieval faults queue up and Retrieve returns them one a call, in order. A disconnect ignores
// the count and lasts until Reconnect. The others are counters, of which the refused call uses up
// one each time.
void SimCamera::InjectFault(SimFault fault, int count) {
  std::lock_guard<std::mutex> lock(mutex_);
  switch (fault) {
    case SimFault::kRetrieveError:
      for (int i = 0; i < count; ++i) retrieve_faults_.emplace_back(ErrorType::kRetrieveFailed, "Simulated retrieval error");
      break;
    case SimFault::kImageConsistency:
      for (int i = 0; i < count; ++i) retrieve_faults_.emplace_back(ErrorType::kImageConsistency, "Simulated damaged frame");
      break;
    case SimFault::kDisconnect:
      link_up_ = false;
      break;
    default:
      faults_[fault] += count;
      break;
  }
  cv_.notify_all();
}

// Restores only the link. A disconnect fault leaves handles, capture and queued frames as they
// were, so a running capture goes on without another StartCapture.
void SimCamera::Reconnect() {
  std::lock_guard<std::mutex> lock(mutex_);
  link_up_ = true;
  cv_.notify_all();
}

SimCameraStats SimCamera::stats() {
  std::lock_guard<std::mutex> lock(mutex_);
  return stats_;
}

std::vector<Property> SimCamera::property_writes() {
  std::lock_guard<std::mutex> lock(mutex_);
  return property_log_;
}

bool SimCamera::capturing() {
  std::lock_guard<std::mutex> lock(mutex_);
  return capturing_;
}

// Lets a caller act once a Retrieve is really waiting: the count is raised under the mutex, which
// is not released before the wait begins. The timeout runs on the condition variable's own time,
// not on the platform clock.
bool SimCamera::WaitForWaitingRetrieval(int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return waiting_retrievals_ > 0; });
}

// Each success adds a handle that needs its own Disconnect. The link is tested first, so a call on
// a dead link uses up no refusal fault.
Error SimCamera::Connect() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!link_up_) return Error(ErrorType::kNotConnected, "Camera does not answer");
  auto it = faults_.find(SimFault::kConnectRefused);
  if (it != faults_.end() && it->second > 0) {
    --it->second;
    return Error(ErrorType::kFailed, "Simulated connection refusal");
  }
  ++handles_;
  return Error();
}

// Only the last handle to go ends the capture, and a call with no handle left does not take the
// count below zero. It works without a link too.
void SimCamera::Disconnect() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (handles_ > 0) --handles_;
  if (handles_ == 0 && capturing_) {
    capturing_ = false;
    ++capture_epoch_;
    pending_.clear();
    tags_.clear();
  }
  cv_.notify_all();
}

bool SimCamera::IsConnected() {
  std::lock_guard<std::mutex> lock(mutex_);
  return handles_ > 0 && link_up_;
}

Error SimCamera::GetCameraInfo(CameraInfo* info) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!link_up_) return Error(ErrorType::kNotConnected);
  auto it = faults_.find(SimFault::kInfoRefused);
  if (it != faults_.end() && it->second > 0) {
    --it->second;
    return Error(ErrorType::kFailed, "Simulated camera information failure");
  }
  // Filled in a local copy, so the caller's structure stays untouched when the call fails.
  CameraInfo out;
  out.serialNumber = config_.serial;
  out.interfaceType = InterfaceType::kGigE;
  out.modelName = "Simulated GigE camera";
  out.vendorName = "Tarvelo simulation";
  out.sensorInfo = config_.format == PixelFormat::kMono8 ? "Simulated mono sensor" : "Simulated colour sensor";
  out.sensorResolution = std::to_string(width_) + "x" + std::to_string(height_);
  out.firmwareVersion = "1.0.0";
  out.firmwareBuildTime = "2024-01-01";
  out.gigEMajorVersion = 1;
  out.gigEMinorVersion = 2;
  out.userDefinedName = "SIM" + std::to_string(index_ + 1);
  // A locally administered MAC address made of the camera's address.
  out.macAddress.octets[0] = 0x02;
  out.macAddress.octets[1] = 0x00;
  std::memcpy(&out.macAddress.octets[2], config_.address.octets, 4);
  out.ipAddress = config_.address;
  out.subnetMask.octets[0] = out.subnetMask.octets[1] = out.subnetMask.octets[2] = 255;
  *info = out;
  return Error();
}

// Requires a link and an open handle, and refuses a second start. Frames queued before are
// dropped, but the frame counter runs on across captures.
Error SimCamera::StartCapture() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!link_up_ || handles_ == 0) return Error(ErrorType::kNotConnected);
  if (capturing_) return Error(ErrorType::kFailed, "Capture already running");
  capturing_ = true;
  ++capture_epoch_;
  pending_.clear();
  tags_.clear();
  // The first free-running frame is due at once, not a period later.
  next_free_run_ms_ = platform::CurrentClock().NowMs();
  cv_.notify_all();
  return Error();
}

// Does not test the link, so a capture can be stopped while the camera is disconnected.
Error SimCamera::StopCapture() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!capturing_) return Error(ErrorType::kCaptureNotStarted);
  capturing_ = false;
  // A Retrieve that sleeps through a stop and a quick restart finds capturing_ true again; the
  // changed epoch tells it that its own capture has ended.
  ++capture_epoch_;
  pending_.clear();
  tags_.clear();
  cv_.notify_all();
  return Error();
}

// Warms the scene once for each retrieving thread. The mutex is held only to note the thread, so a
// slow warm-up does not block other calls to the camera.
void SimCamera::WarmSceneOnThisThread() {
  if (!config_.scene || !frames_.empty()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!warmed_threads_.insert(std::this_thread::get_id()).second) return;
  }
  config_.scene->WarmUp(width_, height_);
}

// Loops until a frame is due, sleeping on cv_ between looks, then renders it with the lock
// released. The warm-up comes before the deadline is computed, so it does not eat into the
// timeout.
Error SimCamera::Retrieve(Image* image, int timeout_ms) {
  WarmSceneOnThisThread();
  platform::Clock& clock = platform::CurrentClock();
  std::unique_lock<std::mutex> lock(mutex_);
  const uint64_t epoch = capture_epoch_;
  const bool infinite = timeout_ms < 0;
  // A negative timeout waits for good. The largest value then stands for no deadline, and if
  // nothing lowers wake either, the wait further down is untimed.
  const uint64_t deadline = infinite ? std::numeric_limits<uint64_t>::max() : clock.NowMs() + static_cast<uint64_t>(timeout_ms);
  uint64_t counter = 0;
  uint64_t tag = 0;
  uint64_t exposed = 0;
  for (;;) {
    if (!link_up_ || handles_ == 0) return Error(ErrorType::kNotConnected);
    // Faults come before the capture test, so an injected error is reported even when no capture
    // is running.
    if (!retrieve_faults_.empty()) {
      Error e = retrieve_faults_.front();
      retrieve_faults_.pop_front();
      return e;
    }
    if (!capturing_ || capture_epoch_ != epoch) return Error(ErrorType::kCaptureNotStarted);
    // Lowered below to the end of a readout or the next free-running frame if that comes before
    // the deadline.
    uint64_t wake = deadline;
    if (PoweredLocked()) {
      if (trigger_.onOff) {
        // Looking at the front is enough: frames queue in trigger order with the same readout
        // time, so no later one is ready sooner.
        if (!pending_.empty() && pending_.front().ready_ms > clock.NowMs()) {
          wake = std::min(wake, pending_.front().ready_ms);  // still being read out
        } else if (!pending_.empty()) {
          counter = pending_.front().counter;
          exposed = pending_.front().exposed_ms;
          pending_.pop_front();
          if (auto t = tags_.find(counter); t != tags_.end()) {
            tag = t->second;
            tags_.erase(t);
            platform::DebugTraceF("[SimCamera] frame %llu of pulse %llu", static_cast<unsigned long long>(counter),
                                  static_cast<unsigned long long>(tag));
          }
          break;
        }
      } else if (config_.fps <= 0) {
        counter = ++frame_counter_;
        exposed = clock.NowMs();
        break;
      } else {
        const uint64_t now = clock.NowMs();
        if (now >= next_free_run_ms_) {
          const auto period = static_cast<uint64_t>(std::max(1.0, 1000.0 / config_.fps));
          // Taking the later of the two drops the backlog of a slow reader. With a period of 100,
          // a frame due at 1000 but fetched at 1450 makes the next due at 1450, not 1100; after
          // that frame the pace is regular again.
          next_free_run_ms_ = std::max(next_free_run_ms_ + period, now);
          counter = ++frame_counter_;
          exposed = now;
          break;
        }
        wake = std::min(wake, next_free_run_ms_);
      }
    }
    // Tested only after the search for a frame, so a timeout of 0 still returns a frame that is
    // ready.
    if (!infinite && clock.NowMs() >= deadline) return Error(ErrorType::kTimeout);
    // Wait for a change: a trigger, a fault, a stop, a lost link, or the time to wake.
    const uint64_t seen_counter = frame_counter_;
    const size_t seen_pending = pending_.size();
    const size_t seen_faults = retrieve_faults_.size();
    const bool seen_trigger = trigger_.onOff;
    const uint32_t seen_power = registers_[kPowerRegister];
    auto changed = [&] {
      return pending_.size() != seen_pending || retrieve_faults_.size() != seen_faults || capture_epoch_ != epoch || !link_up_ ||
             handles_ == 0 || trigger_.onOff != seen_trigger || registers_[kPowerRegister] != seen_power ||
             frame_counter_ != seen_counter;
    };
    ++waiting_retrievals_;
    // Wakes WaitForWaitingRetrieval, which waits for this count.
    cv_.notify_all();
    if (wake == std::numeric_limits<uint64_t>::max()) {
      cv_.wait(lock, changed);
    } else {
      clock.WaitUntil(lock, cv_, wake, changed);
    }
    --waiting_retrievals_;
  }
  ++stats_.frames_delivered;
  if (strobe_.onOff) ++stats_.strobe_flashes;
  // Table and flag are taken together under the lock, so a property written during rendering
  // affects the next frame and not half of this one.
  auto lut = lut_;
  const bool identity = lut_identity_;
  lock.unlock();
  Render(counter, tag, lut, identity, image);
  // The image carries the time of exposure, not of delivery, which may be later by the readout and
  // the time spent in the queue.
  image->SetTimeStamp(exposed);
  return Error();
}

// Runs without the camera's mutex, so settings that may change meanwhile come in as arguments.
void SimCamera::Render(uint64_t counter, uint64_t tag, const std::shared_ptr<const std::vector<uint8_t>>& lut,
                       bool identity, Image* image) {
  image->SetDimensions(height_, width_, 0, config_.format);
  image->SetFrameCounter(counter);
  uint8_t* out = image->GetData();
  const size_t bytes = image->GetDataSize();
  if (!frames_.empty()) {
    // Counters start at 1, so with three files frames 1, 2, 3 and 4 show the first, second, third
    // and again the first.
    const auto& frame = frames_[(counter - 1) % frames_.size()];
    if (identity) {
      std::memcpy(out, frame.data(), bytes);
    } else {
      const uint8_t* table = lut->data();
      for (size_t i = 0; i < bytes; ++i) out[i] = table[frame[i]];
    }
    return;
  }
  if (config_.format == PixelFormat::kMono8) {
    config_.scene->RenderTagged(counter, tag, width_, height_, out);
  } else {
    // A colour camera over a grey scene: the same value in every channel. Only the
    // camera's one grab thread retrieves, so the scratch frame needs no lock.
    config_.scene->RenderTagged(counter, tag, width_, height_, grey_scratch_.data());
    for (size_t i = 0; i < grey_scratch_.size(); ++i) out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = grey_scratch_[i];
  }
  if (!identity) {
    const uint8_t* table = lut->data();
    // The frame counter in the first pixels stays readable.
    for (size_t i = 8 * BytesPerPixel(config_.format); i < bytes; ++i) out[i] = table[out[i]];
  }
}

// The type in the caller's structure selects the property; the rest is overwritten on success.
Error SimCamera::GetProperty(Property* property) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!link_up_) return Error(ErrorType::kNotConnected);
  auto it = properties_.find(property->type);
  if (it == properties_.end()) return Error(ErrorType::kNotSupported, "No such property");
  *property = it->second;
  return Error();
}

Error SimCamera::SetProperty(const Property& property) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!link_up_) return Error(ErrorType::kNotConnected);
  auto it = properties_.find(property.type);
  if (it == properties_.end()) return Error(ErrorType::kNotSupported, "No such property");
  ++stats_.property_writes;
  // The log keeps the property as the caller passed it, before present is forced on below.
  property_log_.push_back(property);
  it->second = property;
  it->second.present = true;
  RebuildLutLocked();
  return Error();
}

Error SimCamera::GetStrobe(StrobeControl* strobe) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!link_up_) return Error(ErrorType::kNotConnected);
  *strobe = strobe_;
  return Error();
}

Error SimCamera::SetStrobe(const StrobeControl& strobe) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!link_up_) return Error(ErrorType::kNotConnected);
  ++stats_.strobe_writes;
  strobe_ = strobe;
  return Error();
}

Error SimCamera::GetTriggerMode(TriggerMode* mode) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!link_up_) return Error(ErrorType::kNotConnected);
  *mode = trigger_;
  return Error();
}

// Queued frames are dropped only when triggering is switched on or off; a change of the source
// alone keeps them.
Error SimCamera::SetTriggerMode(const TriggerMode& mode) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!link_up_) return Error(ErrorType::kNotConnected);
  ++stats_.trigger_mode_writes;
  if (trigger_.onOff != mode.onOff) {
    pending_.clear();
    tags_.clear();
  }
  trigger_ = mode;
  // Without this, a switch to free running would use a due time left over from earlier.
  next_free_run_ms_ = platform::CurrentClock().NowMs();
  cv_.notify_all();
  return Error();
}

// Fires whatever trigger source is set. Success does not promise a frame: with capture stopped or
// power off, nothing is queued.
Error SimCamera::FireSoftwareTrigger() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!link_up_) return Error(ErrorType::kNotConnected);
  ++stats_.software_triggers;
  if (!trigger_.onOff) return Error(ErrorType::kFailed, "Trigger mode is off");
  if (capturing_ && PoweredLocked()) QueueTriggerLocked();
  return Error();
}

// A register never written reads as 0 and still succeeds.
Error SimCamera::ReadRegister(uint32_t address, uint32_t* value) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!link_up_) return Error(ErrorType::kNotConnected);
  auto it = registers_.find(address);
  *value = it == registers_.end() ? 0 : it->second;
  return Error();
}

Error SimCamera::WriteRegister(uint32_t address, uint32_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!link_up_) return Error(ErrorType::kNotConnected);
  auto it = faults_.find(SimFault::kRegisterWriteRefused);
  if (it != faults_.end() && it->second > 0) {
    --it->second;
    return Error(ErrorType::kRegisterFailed, "Simulated register write failure");
  }
  ++stats_.register_writes;
  registers_[address] = value;
  // Switching off loses the queued frames but leaves the capture running, so frames come again
  // after power returns without another StartCapture.
  if (address == kPowerRegister && (value & kPowerOnBit) == 0) {
    pending_.clear();
    tags_.clear();
  }
  cv_.notify_all();
  return Error();
}

// Only counts the call; no settings are stored.
Error SimCamera::SaveToMemoryChannel(uint32_t /*channel*/) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!link_up_) return Error(ErrorType::kNotConnected);
  ++stats_.memory_channel_saves;
  return Error();
}

// ---- SimBackend ----

std::shared_ptr<SimCamera> SimBackend::AddCamera(SimCameraConfig config) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The index is the number of cameras accepted so far, so a refused camera leaves no gap in the
  // numbering.
  auto camera = std::make_shared<SimCamera>(std::move(config), static_cast<unsigned>(cameras_.size()));
  if (!camera->ok()) {
    platform::DebugTraceF("[SimCamera] %s: %s", camera->config().address.ToString().c_str(),
                          camera->load_error().c_str());
    return nullptr;
  }
  cameras_.push_back(camera);
  return camera;
}

// If two cameras share an address, the one added first is found.
std::shared_ptr<SimCamera> SimBackend::Find(const IPAddress& address) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& c : cameras_) {
    if (c->config().address == address) return c;
  }
  return nullptr;
}

std::shared_ptr<SimCamera> SimBackend::At(unsigned index) {
  std::lock_guard<std::mutex> lock(mutex_);
  return index < cameras_.size() ? cameras_[index] : nullptr;
}

// Only CameraCount reports the failure; finding a camera and opening its device go on working.
void SimBackend::SetBusFailure(bool fail) {
  std::lock_guard<std::mutex> lock(mutex_);
  bus_failure_ = fail;
}

Error SimBackend::CameraCount(unsigned* count) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (bus_failure_) return Error(ErrorType::kBusFailed, "Simulated bus failure");
  *count = static_cast<unsigned>(cameras_.size());
  return Error();
}

Error SimBackend::FindByAddress(const IPAddress& address, Guid* guid) {
  auto camera = Find(address);
  if (!camera) return Error(ErrorType::kNotFound, "No camera at " + address.ToString());
  *guid = camera->guid();
  return Error();
}

Error SimBackend::FindByIndex(unsigned index, Guid* guid) {
  auto camera = At(index);
  if (!camera) return Error(ErrorType::kNotFound, "No camera of that index");
  *guid = camera->guid();
  return Error();
}

// Hands out the one shared camera, not a copy, so all who open it see the same capture, queue and
// handle count.
std::shared_ptr<CameraDevice> SimBackend::Device(const Guid& guid) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& c : cameras_) {
    if (c->guid() == guid) return c;
  }
  return nullptr;
}

// ---- Configuration ----

std::string SimConfigPath() { return platform::StationRoot() + "/sim/cameras.ini"; }

namespace {

// A missing key gives an empty string; a value is cut at 2047 characters, which limits a long list
// of files.
std::string IniText(const char* section, const char* key, const std::string& file) {
  char buf[2048];
  GetPrivateProfileStringA(section, key, "", buf, sizeof(buf), file.c_str());
  return buf;
}

// A file named in SOURCE: drive paths map into the station root, absolute paths stay,
// others are relative to <root>/sim.
std::string SourceFilePath(const std::string& name) {
  if (name.size() >= 2 && name[1] == ':') return platform::MapPath(name);
  if (!name.empty() && name[0] == '/') return name;
  return platform::StationRoot() + "/sim/" + name;
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  size_t e = s.find_last_not_of(" \t");
  // With nothing but blanks both searches fail, so b is tested before it is used as a position.
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

}  // namespace

// Builds a backend from the sections CAMERA1 to CAMERA16. A missing file gives a backend without
// cameras, not null, and a faulty section costs only its own camera.
std::shared_ptr<SimBackend> LoadSimBackend(const std::string& ini_path) {
  auto backend = std::make_shared<SimBackend>();
  if (!platform::FileExists(ini_path)) return backend;
  constexpr int kMaxSections = 16;
  for (int n = 1; n <= kMaxSections; ++n) {
    char section[16];
    std::snprintf(section, sizeof(section), "CAMERA%d", n);
    const std::string address = IniText(section, "ADDRESS", ini_path);
    // Goes on instead of stopping, so the section numbers may have gaps.
    if (address.empty()) continue;
    SimCameraConfig config;
    if (!config.address.Parse(address)) {
      platform::DebugTraceF("[SimCamera] [%s] bad ADDRESS %s", section, address.c_str());
      continue;
    }
    // A size of 0 is settled later in the SimCamera constructor.
    config.width = GetPrivateProfileIntA(section, "WIDTH", 0, ini_path.c_str());
    config.height = GetPrivateProfileIntA(section, "HEIGHT", 0, ini_path.c_str());
    const std::string format = platform::AsciiLower(IniText(section, "PIXEL_FORMAT", ini_path));
    config.format = format == "rgb8" ? PixelFormat::kRgb8 : PixelFormat::kMono8;
    config.trigger_on = GetPrivateProfileIntA(section, "TRIGGER", 1, ini_path.c_str()) != 0;
    config.trigger_source = GetPrivateProfileIntA(section, "TRIGGER_SOURCE", 0, ini_path.c_str());
    // A missing FPS gives 0, which Retrieve takes as free running without a pace.
    config.fps = std::atof(IniText(section, "FPS", ini_path).c_str());
    config.readout_ms = std::min<unsigned>(GetPrivateProfileIntA(section, "READOUT_MS", 0, ini_path.c_str()), 1000);
    // The default differs from section to section: CAMERA3 gets 10003.
    config.serial = GetPrivateProfileIntA(section, "SERIAL", 10000 + n, ini_path.c_str());
    const std::string source = Trim(IniText(section, "SOURCE", ini_path));
    const std::string lower = platform::AsciiLower(source);
    if (source.empty() || lower == "pattern") {
      config.scene = std::make_shared<TestPatternScene>();
    } else if (lower.rfind("scene:", 0) == 0) {
      // The prefix test uses the lower-case copy; the 6 characters of "scene:" are then cut from
      // the original text.
      config.scene = MakeScene(Trim(source.substr(6)));
      if (!config.scene) {
        platform::DebugTraceF("[SimCamera] [%s] unknown scene %s", section, source.c_str());
        continue;
      }
    } else {
      size_t start = 0;
      // Splits the list at semicolons and skips empty pieces. For "a;b" start goes 0, 2, 4 and the
      // loop ends past the size of 3. A list of semicolons alone yields no file, and the camera
      // falls back to the test pattern.
      while (start <= source.size()) {
        size_t end = source.find(';', start);
        if (end == std::string::npos) end = source.size();
        const std::string name = Trim(source.substr(start, end - start));
        if (!name.empty()) config.image_files.push_back(SourceFilePath(name));
        start = end + 1;
      }
    }
    backend->AddCamera(std::move(config));
  }
  unsigned count = 0;
  // The trigger socket is opened only if at least one camera was accepted.
  if (backend->CameraCount(&count) == ErrorType::kOk && count > 0) backend->ListenForTriggers(SimTriggerSocketPath());
  return backend;
}

// Null when the current backend is not a simulated one.
std::shared_ptr<SimBackend> CurrentSimBackend() { return std::dynamic_pointer_cast<SimBackend>(CurrentBackend()); }

}  // namespace camsdk
