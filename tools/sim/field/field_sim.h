// Simulated field equipment on pseudo-terminals: a pan-tilt-lens controller (PTLC), an
// environment monitoring unit (EMU), the second kind of EMU with its UPS, a numeric
// display (FND) and a UPS. Each speaks the device's side of its protocol from the
// simulator's own codec, models what the device does, records every frame the station
// sends with the time it came, answers as the device would and can be told to misbehave.
//
//   PtlcSimulator   10 02 frames; pan, tilt, zoom, focus and iris move toward their
//                   targets at a set speed; status byte 1 is 0 while a move runs and 2
//                   when the unit stands; when a preset move ends the unit sends its
//                   status unasked; timed moves shift one axis; the iris position
//                   sets the lens aperture an observer gets (the simulated camera's).
//   EmuSimulator    10 02 frames with letter opcodes; nine outputs, temperature, door,
//                   fan, heater, watchdog; sends its event reset 'J' on command.
//   Emu2Simulator   1B 02 frames with ASCII lengths, 1B doubled, CRC-16 over bytes 6 to
//                   L - 5; status, environment, UPS values.
//   FndSimulator    10 02 frames; holds the display content.
//   UpsSimulator    ASCII: answers "^P003SDD" with "^D007AAA,BBB".
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pty_port.h"
#include "sim_frame.h"

namespace sim {

// The base: a reading thread, the record of what came and the problems seen.
class FieldDeviceSim {
 public:
  struct Received {
    Frame frame;         // for the ASCII and 1B 02 devices: opcode and data as parsed, raw as read
    bool answer = false; // the station's answer (06/15, code), not a command
    int64_t ms = 0;      // steady-clock milliseconds when it came
  };

  explicit FieldDeviceSim(PtyPort& port);
  // Stops the thread. A derived device stops it in its own destructor: the thread calls
  // the device's overrides and reads its model, which are gone by the time this runs.
  virtual ~FieldDeviceSim();
  FieldDeviceSim(const FieldDeviceSim&) = delete;
  FieldDeviceSim& operator=(const FieldDeviceSim&) = delete;

  void Start();
  void Stop();

  // No answers at all while set (a dead device that still reads).
  void SetSilent(bool silent) { silent_ = silent; }
  bool SendRaw(const Bytes& bytes);

  std::vector<Received> All() const;
  std::vector<Frame> Commands(uint8_t opcode) const;
  std::vector<Frame> Answers(uint8_t opcode) const;
  std::vector<Received> CommandsWithTime(uint8_t opcode) const;
  bool WaitFor(const std::function<bool(const std::vector<Received>&)>& pred, int timeout_ms) const;
  bool WaitForCommand(uint8_t opcode, size_t count, int timeout_ms) const;
  bool WaitForAnswer(uint8_t opcode, size_t count, int timeout_ms) const;
  void ClearReceived();
  // Frames received and dealt with (answered, applied to the model).
  size_t Handled() const { return handled_.load(); }
  // What broke the protocol, one line each.
  std::vector<std::string> Problems() const;

 protected:
  // One turn of the reading loop; the default reads 10 02 frames and hands each to
  // OnFrame after recording it.
  virtual void ReadStep();
  virtual void OnFrame(const Frame& frame, bool answer) { (void)frame, (void)answer; }
  // Called every loop turn (about every 10 ms), for devices that move by themselves.
  virtual void Tick() {}
  void Record(const Frame& frame, bool answer);
  void Problem(const std::string& text);
  void CountHandled() { ++handled_; }
  bool silent() const { return silent_.load(); }

  PtyPort& port_;
  mutable std::mutex mutex_;  // the device model and the record

 private:
  void Run();
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> silent_{false};
  std::atomic<size_t> handled_{0};
  std::mutex write_mutex_;
  mutable std::condition_variable cv_;
  std::vector<Received> received_;
  std::vector<std::string> problems_;
};

// ---------------------------------------------------------------------------------------

class PtlcSimulator : public FieldDeviceSim {
 public:
  enum Axis { kPan = 0, kTilt = 1, kZoom = 2, kFocus = 3, kIris = 4 };
  static constexpr int kAxes = 5;

  explicit PtlcSimulator(PtyPort& port);
  ~PtlcSimulator() override { Stop(); }

  // --- The model.
  void SetPosition(int axis, double value);
  int Position(int axis) const;
  // How fast a preset move goes, in position units per second (all axes).
  void SetSpeed(double units_per_second);
  // Where a preset move of an axis stops: the target plus this offset (the play the
  // preset controller corrects with timed moves).
  void SetPresetError(int axis, int offset);
  // Moves never end: status byte 1 stays 0.
  void SetStalled(bool stalled);
  // Status byte 1 fixed to this value (-1: the model's 0 moving / 2 standing).
  void SetStatusInfo(int value);
  // Whether the unit reports its status by itself when a preset move ends (on by default).
  void SetReportStop(bool report);
  // Status frames the unit sent unasked.
  int StopReports() const;
  // The unit has reset: status byte 0 is 0 until the next settings frame (0x91).
  void SetReset();
  // Status answers carry this many bytes (27 normally).
  void SetStatusLength(int bytes);
  // Commands of this opcode are refused with {15, code} (0 answers them again).
  void SetNak(uint8_t opcode, uint8_t code);
  // The lens lets through 2^((iris - reference) / units_per_doubling) of its reference
  // light; the observer hears each change (the simulated camera's SetLensAperture).
  void SetIrisModel(double reference, double units_per_doubling);
  void SetApertureObserver(std::function<void(double)> observer);
  double Aperture() const;
  // Position units one unit of a timed move's time shifts an axis.
  static double TimedMoveGain(int axis);

  // What the station set.
  int Flash() const;
  Bytes Types() const;
  int LightOnTime(int light) const;
  int LightControl() const;
  int Resets() const;

  // The 27 status bytes as the unit would send them now.
  Bytes StatusBytes() const;

 protected:
  void OnFrame(const Frame& frame, bool answer) override;
  void Tick() override;

 private:
  double ApertureLocked() const;
  void NotifyAperture();

  double pos_[kAxes] = {500, 500, 100, 500, 500};
  double target_[kAxes] = {500, 500, 100, 500, 500};
  int preset_error_[kAxes] = {};
  double speed_ = 4000;  // units per second
  bool stalled_ = false;
  bool preset_moving_ = false;  // a preset move runs; its end is reported
  bool report_stop_ = true;
  int stop_reports_ = 0;
  int status_info_ = -1;
  bool reset_ = false;
  int status_length_ = 27;
  std::map<uint8_t, uint8_t> naks_;
  double iris_reference_ = 500;
  double iris_doubling_ = 70;
  std::function<void(double)> aperture_observer_;
  int flash_ = 0;
  Bytes types_ = Bytes(5, 0);
  int light_on_time_[2] = {};
  int light_control_ = 0;
  int resets_ = 0;
  std::chrono::steady_clock::time_point last_tick_ = std::chrono::steady_clock::now();
};

// ---------------------------------------------------------------------------------------

class EmuSimulator : public FieldDeviceSim {
 public:
  explicit EmuSimulator(PtyPort& port);
  ~EmuSimulator() override { Stop(); }

  // Status answers carry this many bytes (23 normally).
  void SetStatusLength(int bytes);
  void SetTemperature(int celsius);
  void SetDoorOpen(bool open);
  void SetFanHeater(bool fan, bool heater);
  // Sends the EMU's event reset 'J' with the byte.
  bool SendEventReset(uint8_t value);
  Bytes Outputs() const;                    // the nine outputs as last set
  Bytes Settings() const;                   // watchdog use, error method, watchdog minutes
  Bytes StatusBytes() const;

 protected:
  void OnFrame(const Frame& frame, bool answer) override;

 private:
  int status_length_ = 23;
  int temperature_ = 25;
  bool door_open_ = false;
  bool fan_ = false;
  bool heater_ = false;
  Bytes outputs_ = Bytes(9, 0);
  Bytes settings_ = {1, 2, 5};
  Bytes resets_ = {0, 0};
};

// ---------------------------------------------------------------------------------------

class FndSimulator : public FieldDeviceSim {
 public:
  explicit FndSimulator(PtyPort& port);
  ~FndSimulator() override { Stop(); }
  Bytes Display() const;           // mode, character 1, character 2
  void SetAnswerLength(int bytes); // 0xB2 answers carry this many bytes (3 normally)

 protected:
  void OnFrame(const Frame& frame, bool answer) override;

 private:
  Bytes display_ = {0, 0, 0};
  int answer_length_ = 3;
};

// ---------------------------------------------------------------------------------------

// The second kind of EMU: its own frames, CRC and escapes.
class Emu2Simulator : public FieldDeviceSim {
 public:
  explicit Emu2Simulator(PtyPort& port);
  ~Emu2Simulator() override { Stop(); }

  // The frame of an opcode and data as the unit sends it (1B doubled).
  static Bytes Encode(uint8_t opcode, const Bytes& data);
  static uint16_t Check(const uint8_t* bytes, size_t count);

  void SetUpsValues(const Bytes& eight_bytes);
  void SetEnvironment(const Bytes& six_bytes);
  // The next software reset (3) is answered with {2}: the unit wants an initialisation.
  void SetResetWantsInit(bool value);
  bool SendAnswer(uint8_t opcode, const Bytes& data) { return SendRaw(Encode(opcode, data)); }

 protected:
  void ReadStep() override;

 private:
  void Take(const Bytes& raw);
  Bytes buffer_;
  Bytes ups_ = {0x08, 0x98, 0x08, 0x98, 0x00, 0x32, 0x00, 0x64};
  Bytes environment_ = {0, 1, 0, 0, 25, 3};
  bool reset_wants_init_ = false;
};

// ---------------------------------------------------------------------------------------

class UpsSimulator : public FieldDeviceSim {
 public:
  explicit UpsSimulator(PtyPort& port);
  ~UpsSimulator() override { Stop(); }
  void SetVoltages(int input, int output);

 protected:
  void ReadStep() override;

 private:
  Bytes buffer_;
  int input_ = 230;
  int output_ = 220;
};

}  // namespace sim
