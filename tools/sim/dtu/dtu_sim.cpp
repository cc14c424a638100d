/*
 * Plays one end of a serial link: a background thread reads frames from the port, checks each
 * against the protocol, answers it and records it, while other threads send events, change the
 * answers and wait on the record. Run feeds Take, which calls CheckFrame, builds the reply and
 * then wakes the waiters. One mutex guards the record and the answer settings; a second one orders
 * writes to the port. The script half turns text lines into calls on the same public methods, so a
 * script runs on its caller's thread beside the reading thread.
 */
#include "dtu_sim.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstdlib>
#include <istream>
#include <sstream>

namespace sim {

namespace {

// Data length of every command a station sends to a DTU of the main role.
int CommandLength(uint8_t opcode) {
  // The lengths also keep later code in range: a 0x11 frame passes only with 40 bytes, and
  // StatusAnswerData indexes on that. -1 marks an opcode the main role does not know.
  switch (opcode) {
    case 0x01: case 0x02: case 0x12: case 0x13: case 0x16: case 0x17: case 0x18: case 0x19: case 0x21: case 0x22:
      return 1;
    case 0x14: case 0x15:
      return 4;
    case 0x11:
      return 40;
    default:
      return -1;
  }
}

// Two data bytes are enough to tell an answer, since the valid commands carry 1, 4 or 40 bytes and
// a speed trigger 5. A new command of two bytes would break this test.
bool LooksLikeAnswer(const Frame& f) { return f.data.size() == 2 && (f.data[0] == 0x06 || f.data[0] == 0x15); }

std::string Describe(const Frame& f) { return Hex(f.raw); }

}  // namespace

// Bytes 0 to 4 come from the named fields and `rest` fills from byte 5, so at most 15 of its bytes
// fit. Longer input is cut, shorter input leaves zeros.
Bytes DtuVehicle::Encode() const {
  Bytes data(20, 0);
  data[0] = kind;
  data[1] = inout;
  data[2] = index;
  data[3] = lane;
  data[4] = speed;
  for (size_t i = 0; i < rest.size() && 5 + i < data.size(); ++i) data[5 + i] = rest[i];
  return data;
}

// Keeps a reference to the port, which must outlive the simulator because the thread reads from it
// until Stop returns.
DtuSimulator::DtuSimulator(PtyPort& port, Role role) : port_(port), role_(role) {}

// Joins the thread before the members it uses go away; destroying a std::thread that is still
// joinable would end the program.
DtuSimulator::~DtuSimulator() { Stop(); }

// Does nothing while a thread is already held. After Stop it can be called again: the flag is
// cleared first, or the new thread would leave its loop at once, and the record of the earlier run
// is kept.
void DtuSimulator::Start() {
  if (thread_.joinable()) return;
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
}

// May be called repeatedly or without Start. It must not be called from the observer, which runs
// on this very thread and cannot join itself.
void DtuSimulator::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

// A byte outside 0 to 40 is ignored, which keeps StatusAnswerData inside its 41 bytes. A second
// call for the same byte replaces the first, count included.
void DtuSimulator::SetStatusOverride(int byte, uint8_t value, int times) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (byte >= 0 && byte <= 40) overrides_[byte] = Override{value, times};
}

void DtuSimulator::ClearStatusOverrides() {
  std::lock_guard<std::mutex> lock(mutex_);
  overrides_.clear();
}

void DtuSimulator::SetLoopState(uint8_t state) {
  std::lock_guard<std::mutex> lock(mutex_);
  loop_state_ = state;
}

void DtuSimulator::SetTraffic(const Bytes& data) {
  std::lock_guard<std::mutex> lock(mutex_);
  traffic_ = data;
}

void DtuSimulator::SetLampLevels(const Bytes& levels) {
  std::lock_guard<std::mutex> lock(mutex_);
  levels_ = levels;
}

// With code 5 and times 2, the next two settings frames get a NAK with code 5 and the third an
// ACK. A times of 0 turns the NAK off.
void DtuSimulator::SetSettingsNak(uint8_t code, int times) {
  std::lock_guard<std::mutex> lock(mutex_);
  settings_nak_code_ = code;
  settings_naks_ = times;
}

// Affects only the reply: a silenced opcode is still checked, recorded and passed to the observer.
void DtuSimulator::SetSilent(uint8_t opcode, bool silent) {
  std::lock_guard<std::mutex> lock(mutex_);
  silent_[opcode] = silent;
}

Bytes DtuSimulator::Settings() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return settings_;
}

void DtuSimulator::SetObserver(std::function<void(const Received&)> observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  observer_ = std::move(observer);
}

bool DtuSimulator::SendFrame(uint8_t opcode, const Bytes& data) { return SendRaw(EncodeFrame(opcode, data)); }

// Replies leave on the simulator's thread and events on the caller's, so one lock around the whole
// write keeps their bytes from mixing. It is separate from mutex_, so a slow write does not hold
// up readers of the record.
bool DtuSimulator::SendRaw(const Bytes& bytes) {
  std::lock_guard<std::mutex> lock(write_mutex_);
  return port_.Write(bytes);
}

bool DtuSimulator::SendPassCar(uint8_t lane, uint8_t speed) {
  Bytes data(16, 0);
  data[0] = 3;
  data[2] = 'd';
  data[3] = lane;
  data[4] = speed;
  return SendFrame(0x35, data);
}

std::vector<DtuSimulator::Received> DtuSimulator::All() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

// Filters a copy taken by All, so the lock is held only for the copying and the result does not
// change as more frames arrive.
std::vector<Frame> DtuSimulator::Commands(uint8_t opcode) const {
  std::vector<Frame> out;
  for (const Received& r : All()) {
    if (!r.answer && r.frame.opcode == opcode) out.push_back(r.frame);
  }
  return out;
}

std::vector<Frame> DtuSimulator::Answers(uint8_t opcode) const {
  std::vector<Frame> out;
  for (const Received& r : All()) {
    if (r.answer && r.frame.opcode == opcode) out.push_back(r.frame);
  }
  return out;
}

size_t DtuSimulator::Count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_.size();
}

// The predicate is tested first, so a condition already met returns at once, and again after each
// recorded frame. It runs with mutex_ held and must not call methods that take that lock, such as
// Count or Settings.
bool DtuSimulator::WaitFor(const std::function<bool(const std::vector<Received>&)>& pred, int timeout_ms) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return pred(received_); });
}

bool DtuSimulator::WaitForFrames(size_t count, int timeout_ms) const {
  return WaitFor([count](const std::vector<Received>& all) { return all.size() >= count; }, timeout_ms);
}

// Counts from the first frame ever recorded, not from the call: if two such commands have already
// come, a count of 2 returns at once and the next one needs a count of 3.
bool DtuSimulator::WaitForCommand(uint8_t opcode, size_t count, int timeout_ms) const {
  return WaitFor(
      [opcode, count](const std::vector<Received>& all) {
        size_t n = 0;
        for (const Received& r : all) n += (!r.answer && r.frame.opcode == opcode) ? 1 : 0;
        return n >= count;
      },
      timeout_ms);
}

bool DtuSimulator::WaitForAnswer(uint8_t opcode, size_t count, int timeout_ms) const {
  return WaitFor(
      [opcode, count](const std::vector<Received>& all) {
        size_t n = 0;
        for (const Received& r : all) n += (r.answer && r.frame.opcode == opcode) ? 1 : 0;
        return n >= count;
      },
      timeout_ms);
}

// Frame problems come in order of arrival, with the bytes outside frames summed up in one last
// line. Nothing here is cleared, so a problem stays listed for the simulator's lifetime.
std::vector<std::string> DtuSimulator::Problems() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> out = problems_;
  if (noise_ > 0) out.push_back(std::to_string(noise_.load()) + " bytes outside frames");
  return out;
}

void DtuSimulator::Run() {
  while (!stop_) {
    // A short wait keeps the stop prompt; this is a test tool.
    std::optional<Frame> frame = port_.ReadFrame(50);
    // Copied into an atomic after each read, so Problems can report the count from another thread
    // without touching the reader.
    noise_ = port_.reader().noise();
    if (frame) Take(*frame);
  }
}

// Checks a frame from the station; false when it broke the protocol. *answer says
// whether it is one of the station's answers.
bool DtuSimulator::CheckFrame(const Frame& f, bool* answer) {
  std::string problem;
  *answer = LooksLikeAnswer(f);
  if (!f.crc_ok) {
    problem = "bad CRC";
  } else if (*answer) {
    if (role_ == Role::kSpeed) problem = "an answer on a speed-trigger link";
    // A NAK may carry any code; only an ACK is held to 0.
    if (f.data[0] == 0x06 && f.data[1] != 0) problem = "ACK with a code other than 0";
  } else if (role_ == Role::kSpeed) {
    if (f.opcode != 0x23) {
      problem = "opcode other than 0x23 on a speed-trigger link";
    } else if (f.data.size() != 5) {
      problem = "speed trigger of " + std::to_string(f.data.size()) + " bytes";
    } else if (f.data[0] != 1 && f.data[0] != 2) {
      problem = "speed trigger for lane " + std::to_string(f.data[0]);
    }
  } else {
    // Reached in the main role for frames that are not answers. The length is compared before the
    // data byte is read, so data[0] exists in the last test.
    const int expected = CommandLength(f.opcode);
    if (expected < 0) {
      problem = "unknown command";
    } else if (static_cast<int>(f.data.size()) != expected) {
      problem = "command of " + std::to_string(f.data.size()) + " data bytes, " + std::to_string(expected) + " expected";
    } else if ((f.opcode == 0x01 || f.opcode == 0x02 || f.opcode == 0x18) && f.data[0] != 0) {
      problem = "request byte not 0";
    }
  }
  if (problem.empty()) return true;
  problems_.push_back(problem + ": " + Describe(f));
  return false;
}

// Builds 41 bytes, the 40 of the settings and then the loop state, so an override of byte 40
// replaces the loop state. Needs mutex_ held. Each call uses up one turn of the counted overrides,
// so it should run once per answer sent.
Bytes DtuSimulator::StatusAnswerData() {
  Bytes data = settings_;
  data.push_back(loop_state_);
  for (auto it = overrides_.begin(); it != overrides_.end();) {
    data[static_cast<size_t>(it->first)] = it->second.value;
    // With times 2 the first answer leaves 1 and the second reaches 0 and erases the entry after
    // its value was used. Zero or negative counts are not counted down and last until cleared.
    if (it->second.times > 0 && --it->second.times == 0) {
      it = overrides_.erase(it);
    } else {
      ++it;
    }
  }
  return data;
}

// Works in a fixed order: check and build the reply under the lock, send it, record the frame,
// wake the waiters, call the observer. Because recording follows sending, a waiter that sees a
// command knows its reply has already been handed to the port.
void DtuSimulator::Take(const Frame& frame) {
  Received r;
  r.frame = frame;
  Bytes reply;
  std::function<void(const Received&)> observer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool good = CheckFrame(frame, &r.answer);
    const bool silent = silent_.count(frame.opcode) && silent_[frame.opcode];
    // A frame that broke the protocol gets no reply, nor does an answer, since answering answers
    // would never end.
    if (good && !r.answer && !silent) {
      if (role_ == Role::kSpeed) {
        reply = AckFrame(frame.opcode);
      } else {
        switch (frame.opcode) {
          case 0x01: reply = EncodeFrame(0x01, StatusAnswerData()); break;
          case 0x02: reply = EncodeFrame(0x02, traffic_); break;
          case 0x11:
            // Stored before the NAK is decided, so refused settings also show up in Settings and
            // in later status answers.
            settings_ = frame.data;
            if (settings_naks_ != 0) {
              // A negative count is left alone and so refuses every settings frame.
              if (settings_naks_ > 0) --settings_naks_;
              reply = NakFrame(0x11, settings_nak_code_);
            } else {
              reply = AckFrame(0x11);
            }
            break;
          case 0x17: reply = EncodeFrame(0x17, levels_); break;
          default: reply = AckFrame(frame.opcode); break;
        }
      }
    }
    // The observer is copied here and called after the lock is released, so it may itself call
    // methods such as Settings or SendFrame without deadlock.
    observer = observer_;
  }
  if (!reply.empty()) SendRaw(reply);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    received_.push_back(r);
  }
  cv_.notify_all();
  if (observer) observer(r);
}

// ---------------------------------------------------------------------------------------
// Script.

namespace {

// The whole word must be a number. Base 0 takes the base from the prefix: 0x11 is 17, and a
// leading 0 means octal, so 010 is 8.
bool Number(const std::string& word, long* out) {
  char* end = nullptr;
  const long v = std::strtol(word.c_str(), &end, 0);
  if (word.empty() || (end && *end)) return false;
  *out = v;
  return true;
}

bool Byte(const std::string& word, uint8_t* out) {
  long v = 0;
  if (!Number(word, &v) || v < 0 || v > 255) return false;
  *out = static_cast<uint8_t>(v);
  return true;
}

// Stops at the first word that is not a byte and then leaves the earlier ones in *out, so the
// result counts only when it returns true.
bool ParseBytes(const std::vector<std::string>& w, size_t from, Bytes* out) {
  out->clear();
  for (size_t i = from; i < w.size(); ++i) {
    uint8_t b = 0;
    if (!Byte(w[i], &b)) return false;
    out->push_back(b);
  }
  return true;
}

// Returns false so that a caller can set the message and fail in a single return statement.
bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

}  // namespace

void DtuSimulator::SetCameraTriggerSocket(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  trigger_socket_ = path;
}

// Sends one datagram on a socket opened for this pulse. False means the path is too long, no
// socket could be made or the send failed, as it does when nothing is bound to the path.
bool DtuSimulator::PulseCamera(const std::string& address, unsigned line) {
  std::string path;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    path = trigger_socket_;
  }
  if (path.empty()) {
    const char* env = std::getenv("TARVELO_ROOT");
    std::string root = (env && *env) ? env : "/var/lib/tarvelo";
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    path = root + "/run/sim-camera-triggers";
  }
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The path must leave room for its terminating zero, which the copy below includes.
  if (path.size() >= sizeof(addr.sun_path)) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // With the pulse's time on the steady clock, which the station's clock reads.
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count();
  const std::string text = address + " " + std::to_string(line) + " 0 " + std::to_string(now);
  const bool sent = ::sendto(fd, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&addr),
                             sizeof(addr)) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return sent;
}

// Cuts the line at the first '#', splits it at white space and runs the command named by the first
// word. A blank or comment line succeeds. waitlog and camera come before the byte parsing because
// their words need not be numbers.
bool RunDtuScriptLine(DtuSimulator& dtu, const std::string& raw_line, std::string* error) {
  std::string line = raw_line.substr(0, raw_line.find('#'));
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string word; in >> word;) w.push_back(word);
  if (w.empty()) return true;
  const std::string& cmd = w[0];
  Bytes b;
  if (cmd == "waitlog") {
    // waitlog MS DIR TEXT...: until a file under DIR (relative to the station root) holds TEXT.
    long ms = 0;
    if (w.size() < 4 || !Number(w[1], &ms) || ms < 0) return Fail(error, "waitlog takes MS DIR TEXT");
    std::string text = w[3];  // the words of TEXT, one space apart
    for (size_t i = 4; i < w.size(); ++i) text += " " + w[i];
    const char* env = std::getenv("TARVELO_ROOT");
    // A relative DIR is joined to the root; an absolute one replaces it, as the path operator
    // does.
    const std::filesystem::path dir = std::filesystem::path((env && *env) ? env : "/var/lib/tarvelo") / w[2];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (true) {
      std::error_code ec;
      // Errors go to `ec` instead of being thrown, so a directory that does not exist yet just
      // gives an empty scan and is tried again until the deadline.
      for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
           !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::ifstream in(it->path(), std::ios::binary);
        const std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (body.find(text) != std::string::npos) return true;
      }
      // Checked after a full scan, so even an MS of 0 looks through the files once.
      if (std::chrono::steady_clock::now() >= deadline) return Fail(error, "timed out: " + line);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }
  if (cmd == "camera") {
    long line_no = 0;
    if (w.size() < 2 || w.size() > 3 || (w.size() == 3 && (!Number(w[2], &line_no) || line_no < 0)))
      return Fail(error, "camera takes ADDRESS [LINE]");
    return dtu.PulseCamera(w[1], static_cast<unsigned>(line_no)) ? true : Fail(error, "no camera listens: " + line);
  }
  // The commands named here read their own words, as these may lie outside a byte: `sleep 5000` or
  // a TIMES of -1 would fail in ParseBytes. For all later commands `b` holds every word after the
  // command.
  if (!ParseBytes(w, 1, &b) && cmd != "sleep" && cmd != "wait" && cmd != "waitanswer" && cmd != "status" &&
      cmd != "settingsnak") {
    return Fail(error, "bad number in '" + line + "'");
  }
  auto need = [&](size_t count) { return w.size() - 1 >= count; };
  if (cmd == "sleep") {
    long ms = 0;
    if (w.size() != 2 || !Number(w[1], &ms) || ms < 0) return Fail(error, "sleep takes milliseconds");
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return true;
  }
  if (cmd == "wait" || cmd == "waitanswer") {
    long op = 0, count = 1, ms = 5000;
    if (w.size() < 2 || w.size() > 4 || !Number(w[1], &op) || (w.size() > 2 && !Number(w[2], &count)) ||
        (w.size() > 3 && !Number(w[3], &ms))) {
      return Fail(error, cmd + " takes OP [COUNT [MS]]");
    }
    const bool ok = cmd == "wait" ? dtu.WaitForCommand(static_cast<uint8_t>(op), static_cast<size_t>(count), static_cast<int>(ms))
                                  : dtu.WaitForAnswer(static_cast<uint8_t>(op), static_cast<size_t>(count), static_cast<int>(ms));
    return ok ? true : Fail(error, "timed out: " + line);
  }
  // The first byte is the opcode and the rest the data, which may be empty. need(1) makes sure
  // b[0] exists.
  if (cmd == "frame") return need(1) ? dtu.SendFrame(b[0], Bytes(b.begin() + 1, b.end())) : Fail(error, "frame takes OP");
  if (cmd == "raw") return need(1) ? dtu.SendRaw(b) : Fail(error, "raw takes bytes");
  if (cmd == "vehicle") {
    // Six is the minimum; further words become data bytes from 5 on. `vehicle 0x31 3 1 7 2 60 9`
    // sends opcode 0x31 with data 3, 1, 7, 2, 60, 9 and then zeros.
    if (!need(6)) return Fail(error, "vehicle takes OP KIND INOUT INDEX LANE SPEED");
    DtuVehicle v;
    v.kind = b[1];
    v.inout = b[2];
    v.index = b[3];
    v.lane = b[4];
    v.speed = b[5];
    v.rest.assign(b.begin() + 6, b.end());
    return dtu.SendVehicle(b[0], v);
  }
  if (cmd == "lamp") return b.size() == 5 ? dtu.SendLamp(b[0], b[1], b[2], b[3], b[4]) : Fail(error, "lamp takes 5 bytes");
  if (cmd == "reset") return b.size() == 3 ? dtu.SendReset(b[0], b[1], b[2]) : Fail(error, "reset takes 3 bytes");
  if (cmd == "loop") return b.size() == 1 ? dtu.SendLoopStatus(b[0]) : Fail(error, "loop takes a state");
  if (cmd == "passcar") return b.size() == 2 ? dtu.SendPassCar(b[0], b[1]) : Fail(error, "passcar takes LANE SPEED");
  if (cmd == "status") {
    // The range is tested on the long values, before the casts below could wrap them; without
    // TIMES the override lasts until cleared.
    long byte = 0, value = 0, times = -1;
    if (w.size() < 3 || w.size() > 4 || !Number(w[1], &byte) || !Number(w[2], &value) ||
        (w.size() == 4 && !Number(w[3], &times)) || byte < 0 || byte > 40 || value < 0 || value > 255) {
      return Fail(error, "status takes BYTE VALUE [TIMES]");
    }
    dtu.SetStatusOverride(static_cast<int>(byte), static_cast<uint8_t>(value), static_cast<int>(times));
    return true;
  }
  if (cmd == "traffic") {
    dtu.SetTraffic(b);
    return true;
  }
  if (cmd == "levels") {
    if (b.size() != 4) return Fail(error, "levels takes 4 bytes");
    dtu.SetLampLevels(b);
    return true;
  }
  if (cmd == "settingsnak") {
    long code = 0, times = -1;
    if (w.size() < 2 || w.size() > 3 || !Number(w[1], &code) || (w.size() == 3 && !Number(w[2], &times))) {
      return Fail(error, "settingsnak takes CODE [TIMES]");
    }
    dtu.SetSettingsNak(static_cast<uint8_t>(code), static_cast<int>(times));
    return true;
  }
  if (cmd == "silent" || cmd == "answer") {
    if (b.size() != 1) return Fail(error, cmd + " takes OP");
    dtu.SetSilent(b[0], cmd == "silent");
    return true;
  }
  if (cmd == "expectclean") {
    // Looks at everything since the simulator was made, not since the last expectclean, and
    // reports only the first problem.
    const std::vector<std::string> problems = dtu.Problems();
    return problems.empty() ? true : Fail(error, "protocol problem: " + problems.front());
  }
  return Fail(error, "unknown command '" + cmd + "'");
}

// Stops at the first failing line and puts its number before the message. Blank and comment lines
// are counted too, so the number matches the script file.
bool RunDtuScript(DtuSimulator& dtu, std::istream& script, std::string* error, const std::atomic<bool>* stop) {
  std::string line;
  int number = 0;
  while (std::getline(script, line)) {
    ++number;
    // Tested between lines only, so a sleep or wait in progress runs to its end first. Being
    // stopped counts as success.
    if (stop && *stop) return true;
    std::string why;
    if (!RunDtuScriptLine(dtu, line, &why)) return Fail(error, "line " + std::to_string(number) + ": " + why);
  }
  return true;
}

}  // namespace sim
