// A simulated loop-detector unit (DTU) on a pseudo-terminal.
//
// The main role plays a DTU of links 1 and 3: it answers the status request with the
// settings it holds (the last settings frame it took, with the loop-state byte), the
// traffic request with its traffic figures, the settings frame with an ACK (or the NAK
// it was told to give), the lamp-level request with its four levels and every other
// command with an ACK. The speed role plays the DTU behind links 2 and 4: it takes
// speed triggers (opcode 0x23) and acknowledges them.
//
// On command it sends vehicle frames, lamp changes, reset reports, loop states,
// day/night frames, image checks or any frame or raw bytes. It checks every frame it
// receives (CRC, opcode, length, the station's answers) and lists what broke the
// protocol in Problems(). It builds and reads frames with the simulator codec only.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <iosfwd>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pty_port.h"
#include "sim_frame.h"

namespace sim {

// The 20 data bytes of a vehicle frame (opcodes 0x23, 0x31 and the image check 0x36).
struct DtuVehicle {
  uint8_t kind = 0;      // 0 or 3 two images, 1, 2, 4 one image
  uint8_t inout = 1;     // 1 entry, 2 exit
  uint8_t index = 1;     // trigger index
  uint8_t lane = 1;      // DTU lane 1 to 4
  uint8_t speed = 0;     // km/h
  Bytes rest;            // bytes 5 to 19 (zero-filled)
  Bytes Encode() const;  // 20 bytes
};

class DtuSimulator {
 public:
  enum class Role { kMain, kSpeed };

  struct Received {
    Frame frame;
    bool answer = false;  // the station's {06|15, code} answer, not a command
  };

  explicit DtuSimulator(PtyPort& port, Role role = Role::kMain);
  ~DtuSimulator();
  DtuSimulator(const DtuSimulator&) = delete;
  DtuSimulator& operator=(const DtuSimulator&) = delete;

  void Start();
  void Stop();

  // --- What it answers.
  // Status answers carry `value` at `byte` (0 to 40) in place of the settings' byte, for
  // the next `times` answers (-1: until cleared).
  void SetStatusOverride(int byte, uint8_t value, int times = -1);
  void ClearStatusOverrides();
  void SetLoopState(uint8_t state);            // byte 40 of the status answer
  void SetTraffic(const Bytes& data);          // data of the traffic answer (24 zero bytes at start)
  void SetLampLevels(const Bytes& levels);     // data of the lamp-level answer (4 bytes)
  // The next `times` settings frames get {15, code} (-1: all of them).
  void SetSettingsNak(uint8_t code, int times = -1);
  void SetSilent(uint8_t opcode, bool silent);  // no answer to this opcode
  Bytes Settings() const;                       // the 40 bytes of the last settings frame

  // --- Events.
  bool SendFrame(uint8_t opcode, const Bytes& data);
  bool SendRaw(const Bytes& bytes);
  bool SendVehicle(uint8_t opcode, const DtuVehicle& vehicle) { return SendFrame(opcode, vehicle.Encode()); }
  bool SendLamp(uint8_t state, uint8_t red, uint8_t yellow, uint8_t left, uint8_t green) {
    return SendFrame(0x32, {state, red, yellow, left, green});
  }
  bool SendReset(uint8_t a, uint8_t b, uint8_t c) { return SendFrame(0x33, {a, b, c}); }
  bool SendLoopStatus(uint8_t state) { return SendFrame(0x34, {state}); }
  // A passing-car report of the day/night frame: kind 3, index 'd'.
  bool SendPassCar(uint8_t lane, uint8_t speed);
  // The loop's trigger output: one pulse on a simulated camera's input line, sent as the
  // datagram "<address> <line> 0 <steady ms>" to the cameras' trigger socket (by default
  // <station root>/run/sim-camera-triggers, the root of $TARVELO_ROOT).
  void SetCameraTriggerSocket(const std::string& path);
  bool PulseCamera(const std::string& address, unsigned line = 0);

  // --- What came.
  std::vector<Received> All() const;
  // Commands (not answers) of one opcode, in order.
  std::vector<Frame> Commands(uint8_t opcode) const;
  // The station's answers under one opcode, in order.
  std::vector<Frame> Answers(uint8_t opcode) const;
  size_t Count() const;
  // Waits (bounded, real time) until `pred` holds over everything received.
  bool WaitFor(const std::function<bool(const std::vector<Received>&)>& pred, int timeout_ms) const;
  bool WaitForFrames(size_t count, int timeout_ms) const;
  bool WaitForCommand(uint8_t opcode, size_t count, int timeout_ms) const;
  bool WaitForAnswer(uint8_t opcode, size_t count, int timeout_ms) const;
  // Frames that broke the protocol, one line each.
  std::vector<std::string> Problems() const;
  // Called for each frame after it was answered (on the simulator's thread).
  void SetObserver(std::function<void(const Received&)> observer);

 private:
  void Run();
  void Take(const Frame& frame);
  bool CheckFrame(const Frame& frame, bool* answer);
  Bytes StatusAnswerData();

  PtyPort& port_;
  Role role_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<size_t> noise_{0};
  std::mutex write_mutex_;
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  std::vector<Received> received_;
  std::vector<std::string> problems_;
  std::function<void(const Received&)> observer_;
  Bytes settings_ = Bytes(40, 0);
  uint8_t loop_state_ = 0;
  Bytes traffic_ = Bytes(24, 0);
  Bytes levels_ = Bytes(4, 0);
  struct Override {
    uint8_t value;
    int times;
  };
  std::map<int, Override> overrides_;
  uint8_t settings_nak_code_ = 0;
  int settings_naks_ = 0;
  std::map<uint8_t, bool> silent_;
  std::string trigger_socket_;
};

// The simulator's script: one command a line, '#' starts a comment. Numbers are
// decimal, or hexadecimal with 0x.
//
//   wait OP [COUNT [MS]]        until the station has sent COUNT commands OP (default 1, 5000 ms)
//   waitanswer OP [COUNT [MS]]  until the station has answered COUNT frames OP
//   sleep MS
//   frame OP [DATA...]          a frame of our own
//   raw BYTES...                bytes as they stand
//   vehicle OP KIND INOUT INDEX LANE SPEED [BYTES 5...]
//   lamp STATE RED YELLOW LEFT GREEN
//   reset A B C
//   loop STATE
//   passcar LANE SPEED
//   camera ADDRESS [LINE]       a hardware trigger pulse to the simulated camera ADDRESS
//   waitlog MS DIR TEXT...      until a file under DIR (relative to $TARVELO_ROOT) holds TEXT
//   status BYTE VALUE [TIMES]   status answers carry VALUE at BYTE
//   traffic BYTES...            data of the traffic answer
//   levels R Y L G
//   settingsnak CODE [TIMES]
//   silent OP | answer OP       stop or resume answering OP
//   expectclean                 fail when a received frame broke the protocol
//
// Run returns false with a message at the first line that fails.
bool RunDtuScript(DtuSimulator& dtu, std::istream& script, std::string* error,
                  const std::atomic<bool>* stop = nullptr);
bool RunDtuScriptLine(DtuSimulator& dtu, const std::string& line, std::string* error);

}  // namespace sim
