/*
 * Runs the reading thread shared by the simulated devices and models the pan-tilt-lens unit on top
 * of it. A loop turn reads from the port, records what came, lets OnFrame change the model and
 * answer, and then calls Tick, which moves the axes by the time elapsed. Other threads set up the
 * model, copy the record or wait on it. mutex_ guards both model and record and is not recursive,
 * so a method that locks it must not be called with it held. Writes to the port are ordered by a
 * separate mutex.
 */
#include "field_sim.h"

#include <cmath>

namespace sim {

namespace {

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Goes by shape alone: two data bytes, the first 06 or 15 hex. A two-byte command is told apart
// only by its first byte; the EMU's 'D', for one, carries just 0 and 1.
bool LooksLikeAnswer(const Frame& f) { return f.data.size() == 2 && (f.data[0] == 0x06 || f.data[0] == 0x15); }

uint8_t Hi(int v) { return static_cast<uint8_t>((v >> 8) & 0xFF); }
uint8_t Lo(int v) { return static_cast<uint8_t>(v & 0xFF); }

}  // namespace

// ---------------------------------------------------------------------------------------
// FieldDeviceSim

FieldDeviceSim::FieldDeviceSim(PtyPort& port) : port_(port) {}

FieldDeviceSim::~FieldDeviceSim() { Stop(); }

// Does nothing while a thread exists. stop_ is cleared before the thread starts, or a restart
// after Stop would leave Run at once.
void FieldDeviceSim::Start() {
  if (thread_.joinable()) return;
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
}

// Waits for the current loop turn to end and may be called again. It must not be called from the
// reading thread, for instance in an aperture observer, because a thread cannot join itself.
void FieldDeviceSim::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void FieldDeviceSim::Run() {
  while (!stop_) {
    ReadStep();
    Tick();
  }
}

// A frame with a bad check value is recorded and reported but never reaches OnFrame. Recording
// comes first, so WaitFor can return before the model has changed; Handled rises only after
// OnFrame is done and is the one to watch for effects.
void FieldDeviceSim::ReadStep() {
  std::optional<Frame> frame = port_.ReadFrame(10);
  if (!frame) return;
  const bool answer = LooksLikeAnswer(*frame);
  if (!frame->crc_ok) Problem("bad CRC: " + Hex(frame->raw));
  Record(*frame, answer);
  if (!silent() && frame->crc_ok) OnFrame(*frame, answer);
  CountHandled();
}

void FieldDeviceSim::Record(const Frame& frame, bool answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  received_.push_back(Received{frame, answer, SteadyMs()});
  cv_.notify_all();
}

void FieldDeviceSim::Problem(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  problems_.push_back(text);
}

// Callers on other threads may send while the reading thread answers; the lock keeps the bytes of
// two frames from mixing. It is separate from mutex_, so a slow write does not block the model.
bool FieldDeviceSim::SendRaw(const Bytes& bytes) {
  std::lock_guard<std::mutex> lock(write_mutex_);
  return port_.Write(bytes);
}

std::vector<FieldDeviceSim::Received> FieldDeviceSim::All() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

// Filters a copy of the record in order of arrival. Frames with a bad check value are in it too,
// so look at crc_ok where that matters.
std::vector<Frame> FieldDeviceSim::Commands(uint8_t opcode) const {
  std::vector<Frame> out;
  for (const Received& r : All()) {
    if (!r.answer && r.frame.opcode == opcode) out.push_back(r.frame);
  }
  return out;
}

std::vector<Frame> FieldDeviceSim::Answers(uint8_t opcode) const {
  std::vector<Frame> out;
  for (const Received& r : All()) {
    if (r.answer && r.frame.opcode == opcode) out.push_back(r.frame);
  }
  return out;
}

std::vector<FieldDeviceSim::Received> FieldDeviceSim::CommandsWithTime(uint8_t opcode) const {
  std::vector<Received> out;
  for (const Received& r : All()) {
    if (!r.answer && r.frame.opcode == opcode) out.push_back(r);
  }
  return out;
}

// Tests pred at once and again after each recorded frame; on timeout the result is pred's last
// value. pred runs with mutex_ held, so it must use the vector it is given and not call All,
// Commands or another locking method.
bool FieldDeviceSim::WaitFor(const std::function<bool(const std::vector<Received>&)>& pred, int timeout_ms) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return pred(received_); });
}

// Counts over the whole record, so frames that came before the call count as well; call
// ClearReceived first to wait for new ones. A count of 0 succeeds at once.
bool FieldDeviceSim::WaitForCommand(uint8_t opcode, size_t count, int timeout_ms) const {
  return WaitFor(
      [opcode, count](const std::vector<Received>& all) {
        size_t n = 0;
        for (const Received& r : all) n += (!r.answer && r.frame.opcode == opcode) ? 1 : 0;
        return n >= count;
      },
      timeout_ms);
}

bool FieldDeviceSim::WaitForAnswer(uint8_t opcode, size_t count, int timeout_ms) const {
  return WaitFor(
      [opcode, count](const std::vector<Received>& all) {
        size_t n = 0;
        for (const Received& r : all) n += (r.answer && r.frame.opcode == opcode) ? 1 : 0;
        return n >= count;
      },
      timeout_ms);
}

// Leaves the problem list and the Handled count as they are.
void FieldDeviceSim::ClearReceived() {
  std::lock_guard<std::mutex> lock(mutex_);
  received_.clear();
}

std::vector<std::string> FieldDeviceSim::Problems() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return problems_;
}

// ---------------------------------------------------------------------------------------
// PtlcSimulator

PtlcSimulator::PtlcSimulator(PtyPort& port) : FieldDeviceSim(port) {}

double PtlcSimulator::TimedMoveGain(int axis) {
  switch (axis) {
    case kPan:
    case kTilt: return 0.1;   // a time of 20 moves 2 units
    case kZoom: return 1.0;
    case kFocus: return 1.0 / 3.0;  // a time of 3 moves 1 unit
    case kIris: return 1.0;   // a time of 5 moves 5 units
    default: return 0.0;
  }
}

// Sets the target along with the position, or the next Tick would pull the axis back. The block
// ends before NotifyAperture because that locks mutex_ again.
void PtlcSimulator::SetPosition(int axis, double value) {
  if (axis < 0 || axis >= kAxes) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pos_[axis] = target_[axis] = value;
  }
  if (axis == kIris) NotifyAperture();
}

int PtlcSimulator::Position(int axis) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return (axis >= 0 && axis < kAxes) ? static_cast<int>(std::lround(pos_[axis])) : 0;
}

void PtlcSimulator::SetSpeed(double units_per_second) {
  std::lock_guard<std::mutex> lock(mutex_);
  speed_ = units_per_second;
}

// Added when a preset command arrives, so a move already running keeps its target.
void PtlcSimulator::SetPresetError(int axis, int offset) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (axis >= 0 && axis < kAxes) preset_error_[axis] = offset;
}

void PtlcSimulator::SetStalled(bool stalled) {
  std::lock_guard<std::mutex> lock(mutex_);
  stalled_ = stalled;
}

void PtlcSimulator::SetStatusInfo(int value) {
  std::lock_guard<std::mutex> lock(mutex_);
  status_info_ = value;
}

void PtlcSimulator::SetReportStop(bool report) {
  std::lock_guard<std::mutex> lock(mutex_);
  report_stop_ = report;
}

int PtlcSimulator::StopReports() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stop_reports_;
}

void PtlcSimulator::SetReset() {
  std::lock_guard<std::mutex> lock(mutex_);
  reset_ = true;
}

void PtlcSimulator::SetStatusLength(int bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  status_length_ = bytes < 0 ? 0 : (bytes > 255 ? 255 : bytes);
}

void PtlcSimulator::SetNak(uint8_t opcode, uint8_t code) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (code == 0) {
    naks_.erase(opcode);
  } else {
    naks_[opcode] = code;
  }
}

// A step of 0 or less is replaced by 70, since ApertureLocked divides by it.
void PtlcSimulator::SetIrisModel(double reference, double units_per_doubling) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    iris_reference_ = reference;
    iris_doubling_ = units_per_doubling > 0 ? units_per_doubling : 70;
  }
  NotifyAperture();
}

void PtlcSimulator::SetApertureObserver(std::function<void(double)> observer) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    aperture_observer_ = std::move(observer);
  }
  NotifyAperture();
}

// The caller holds mutex_. With reference 500 and 70 units per doubling, iris 570 gives 2.0 and
// iris 430 gives 0.5.
double PtlcSimulator::ApertureLocked() const { return std::pow(2.0, (pos_[kIris] - iris_reference_) / iris_doubling_); }

double PtlcSimulator::Aperture() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return ApertureLocked();
}

// Copies the observer and the value under the lock and calls outside it, so the observer may use
// Position or Aperture without deadlock. It runs on whichever thread made the change, which is the
// reading thread for moves.
void PtlcSimulator::NotifyAperture() {
  std::function<void(double)> observer;
  double aperture;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    observer = aperture_observer_;
    aperture = ApertureLocked();
  }
  if (observer) observer(aperture);
}

int PtlcSimulator::Flash() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return flash_;
}
Bytes PtlcSimulator::Types() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return types_;
}
int PtlcSimulator::LightOnTime(int light) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return (light == 1 || light == 2) ? light_on_time_[light - 1] : 0;
}
int PtlcSimulator::LightControl() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return light_control_;
}
int PtlcSimulator::Resets() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return resets_;
}

Bytes PtlcSimulator::StatusBytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  bool moving = stalled_;
  for (int a = 0; a < kAxes; ++a) moving = moving || std::fabs(pos_[a] - target_[a]) > 0.001;
  Bytes s(27, 0);
  s[0] = reset_ ? 0 : 1;
  // A fixed value of 0 or more wins over the model; otherwise a stalled unit counts as moving and
  // shows 0.
  s[1] = static_cast<uint8_t>(status_info_ >= 0 ? status_info_ : (moving ? 0 : 2));
  for (int a = 0; a < kAxes; ++a) {
    const int v = static_cast<int>(std::lround(pos_[a]));
    // High byte first from byte 2 on: zoom at 100 fills bytes 6 and 7 with 00 64.
    s[2 + 2 * a] = Hi(v);
    s[3 + 2 * a] = Lo(v);
  }
  s[12] = Hi(640);  // CDS
  s[13] = Lo(640);
  s[14] = 0;        // temperature plus
  s[15] = 23;
  s[16] = 1;        // fan on
  s[17] = 0;        // heater off
  s[18] = static_cast<uint8_t>(flash_);
  for (int light = 0; light < 2; ++light) {
    s[19 + 4 * light] = 0;                   // link normal
    s[20 + 4 * light] = 0;                   // LED
    s[21 + 4 * light] = 1;                   // normal
    s[22 + 4 * light] = flash_ ? 100 : 0;    // lamp level
  }
  return s;
}

// Works in two passes: the queries 0x81 to 0x83 are answered with data and return, then the
// remaining opcodes are refused or applied and acknowledged. A malformed command is noted as a
// problem and gets no answer.
void PtlcSimulator::OnFrame(const Frame& f, bool answer) {
  if (answer) return;  // the station's NAKs are only recorded
  uint8_t nak = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = naks_.find(f.opcode);
    if (it != naks_.end()) nak = it->second;
  }
  auto expect = [&](size_t n) {
    if (f.data.size() == n) return true;
    Problem("opcode " + Hex(&f.opcode, 1) + " with " + std::to_string(f.data.size()) + " data bytes");
    return false;
  };
  switch (f.opcode) {
    case 0x81:
      if (!expect(1)) return;
      SendRaw(EncodeFrame(0x81, Types()));
      return;
    case 0x82: {
      if (!expect(1)) return;
      Bytes s = StatusBytes();
      int length;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        length = status_length_;
      }
      s.resize(static_cast<size_t>(length), 0x10);  // a longer answer carries 10s in its data
      SendRaw(EncodeFrame(0x82, s));
      return;
    }
    case 0x83:
      if (!expect(1)) return;
      SendRaw(EncodeFrame(0x83, {Hi(LightOnTime(1)), Lo(LightOnTime(1)), Hi(LightOnTime(2)), Lo(LightOnTime(2)),
                                 static_cast<uint8_t>(LightControl())}));
      return;
    default:
      break;
  }
  // Stands after the queries, so SetNak has no effect on 0x81 to 0x83, and before the changes, so
  // a refused command leaves the model alone.
  if (nak != 0) {
    SendRaw(NakFrame(f.opcode, nak));
    return;
  }
  switch (f.opcode) {
    case 0x91: {
      if (!expect(6)) return;
      std::lock_guard<std::mutex> lock(mutex_);
      flash_ = f.data[0];
      types_.assign(f.data.begin() + 1, f.data.end());
      reset_ = false;
      break;
    }
    case 0x92: {
      // Both sizes are taken, but only the first ten bytes, two for each axis, are used.
      // expect(10) is called just to note the problem.
      if (f.data.size() != 10 && f.data.size() != 12) {
        expect(10);
        return;
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        for (int a = 0; a < kAxes; ++a) {
          // 01 F4 is 500; with a preset error of 3 the axis heads for 503.
          const int v = (f.data[2 * a] << 8) | f.data[2 * a + 1];
          if (v != 0) target_[a] = v + preset_error_[a];  // 0 leaves the axis where it is
        }
        // Set even when all values are 0 or already reached; Tick then finds nothing moving and
        // ends the preset on its next pass, unless stalled.
        preset_moving_ = true;
      }
      break;
    }
    case 0x93: {
      if (!expect(3)) return;
      const int item = f.data[0], direction = f.data[1], time = f.data[2];
      if (item > 4 || direction > 1) {
        Problem("timed move of item " + std::to_string(item) + " direction " + std::to_string(direction));
        return;
      }
      // Pan left, tilt down, zoom wide, focus near and iris close lower the position
      // (directions 0 of pan and focus and 1 of tilt, zoom and iris).
      const bool lower = (item == kPan || item == kFocus) ? direction == 0 : direction == 1;
      // Pan with direction 0 and time 20 gives 0.1 * 20 * -1 = -2 units.
      const double delta = TimedMoveGain(item) * time * (lower ? -1.0 : 1.0);
      {
        // A timed move shifts the axis and, when a preset move runs, its target with it.
        std::lock_guard<std::mutex> lock(mutex_);
        // Keeps positions within the two bytes that the status has for each axis.
        auto clamp = [](double v) { return v < 0 ? 0.0 : (v > 65535 ? 65535.0 : v); };
        pos_[item] = clamp(pos_[item] + delta);
        target_[item] = clamp(target_[item] + delta);
      }
      if (item == kIris) NotifyAperture();
      break;
    }
    case 0x94: {
      if (!expect(1)) return;
      std::lock_guard<std::mutex> lock(mutex_);
      ++resets_;
      reset_ = true;
      break;
    }
    case 0xA1: {
      if (!expect(3)) return;
      const int light = f.data[0];
      if (light != 1 && light != 2) {
        Problem("light number " + std::to_string(light));
        return;
      }
      std::lock_guard<std::mutex> lock(mutex_);
      light_on_time_[light - 1] = (f.data[1] << 8) | f.data[2];
      break;
    }
    case 0xA2: {
      if (!expect(1)) return;
      std::lock_guard<std::mutex> lock(mutex_);
      light_control_ = f.data[0];
      break;
    }
    default:
      Problem("unknown opcode " + Hex(&f.opcode, 1));
      return;
  }
  // Sent after the model has changed and the case's lock is released, so a station that sees the
  // acknowledgement can query the new state.
  SendRaw(AckFrame(f.opcode));
}

// Moves each axis by speed times the time since the last call, so the pace does not depend on how
// long a loop turn takes: 4000 units per second over 10 ms is a step of 40.
void PtlcSimulator::Tick() {
  bool iris_moved = false;
  bool stopped = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(now - last_tick_).count();
    // Updated before the stalled return, or the time spent stalled would become one big jump on
    // release.
    last_tick_ = now;
    if (stalled_) return;
    const double step = speed_ * seconds;
    bool moving = false;
    for (int a = 0; a < kAxes; ++a) {
      const double d = target_[a] - pos_[a];
      if (d == 0) continue;
      // Lands exactly on the target instead of passing it: from 500 to 530 with a step of 40 gives
      // 530. The comparisons with the target rely on this exact value.
      pos_[a] = std::fabs(d) <= step ? target_[a] : pos_[a] + (d > 0 ? step : -step);
      iris_moved = iris_moved || a == kIris;
      moving = moving || pos_[a] != target_[a];
    }
    // The unit tells the station by itself that a preset move has ended.
    if (preset_moving_ && !moving) {
      // Cleared even with reports switched off, so one ended move is handled once and is not
      // reported later.
      preset_moving_ = false;
      stopped = report_stop_;
      if (stopped) ++stop_reports_;
    }
  }
  if (iris_moved) NotifyAperture();
  if (stopped && !silent()) {
    // Carries the full 27 bytes; SetStatusLength shapes only the answers to a 0x82 query.
    Bytes s = StatusBytes();
    SendRaw(EncodeFrame(0x82, s));
  }
}

}  // namespace sim
