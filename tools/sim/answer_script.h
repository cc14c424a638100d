// Scripted answers of a simulated serial device, and a peer that serves them.
//
// A script has one rule a line ('#' starts a comment):
//
//   <match> => <answer> [; <answer> ...]
//
//   match:   *              any frame with a good CRC
//            bad            a frame with a bad CRC
//            OP [DATA...]   this opcode (hex), and these first data bytes if given
//   answer:  ack            10 02 OP 02 06 00 10 03 crc (OP of the received frame)
//            nak CODE       10 02 OP 02 15 CODE 10 03 crc
//            frame OP [DATA...]   a frame of our own
//            raw BYTES...   bytes as they stand (for broken frames)
//            delay MS       wait before the next answer
//            none           no answer
//
// The first rule that matches decides; a frame that no rule matches gets no answer.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "pty_port.h"
#include "sim_frame.h"

namespace sim {

struct Answer {
  enum Kind { kAck, kNak, kFrame, kRaw, kDelay };
  Kind kind = kAck;
  uint8_t value = 0;  // NAK code or frame opcode
  Bytes bytes;        // frame data or raw bytes
  int delay_ms = 0;
};

struct Rule {
  enum Match { kOpcode, kAny, kBadCrc };
  Match match = kOpcode;
  uint8_t opcode = 0;
  Bytes data_prefix;
  std::vector<Answer> answers;
  bool Matches(const Frame& f) const;
};

class AnswerScript {
 public:
  // Adds one rule line; blank lines and comments are accepted and add nothing.
  bool AddRule(std::string_view line, std::string* error = nullptr);
  bool LoadFile(const std::string& path, std::string* error = nullptr);
  const Rule* Find(const Frame& frame) const;
  // The bytes to send for a frame, in order, with the delay before each.
  struct Step {
    int delay_ms = 0;
    Bytes bytes;
  };
  std::vector<Step> AnswersFor(const Frame& frame) const;
  size_t size() const { return rules_.size(); }

 private:
  std::vector<Rule> rules_;
};

// Reads frames from a port on a thread of its own and answers them by the script.
class ScriptedPeer {
 public:
  using Observer = std::function<void(const Frame& received, const std::vector<Bytes>& sent)>;

  ScriptedPeer(PtyPort& port, AnswerScript script);
  ~ScriptedPeer();
  void SetObserver(Observer observer) { observer_ = std::move(observer); }
  void Start();
  void Stop();
  // Sends bytes of our own (any thread).
  bool Send(const Bytes& bytes);

  std::vector<Frame> Received() const;
  // Waits (bounded) until at least `count` frames have come.
  bool WaitForFrames(size_t count, int timeout_ms) const;

 private:
  void Run();

  PtyPort& port_;
  AnswerScript script_;
  Observer observer_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex write_mutex_;
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  std::vector<Frame> received_;
};

}  // namespace sim
