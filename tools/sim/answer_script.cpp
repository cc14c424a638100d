/*
 * Turns script text into rules and plays them back on a serial port. LoadFile passes each line to
 * AddRule, which stores a rule once its match and all its answers have parsed. ScriptedPeer then
 * runs a thread that reads a frame, gets the steps of the first matching rule from AnswersFor,
 * sends them and records the frame. One mutex guards the record of received frames and another the
 * writes, so other threads can send or look while the peer runs. The observer is not locked and
 * has to be set before Start.
 */
#include "answer_script.h"

#include <chrono>
#include <fstream>
#include <sstream>

namespace sim {

namespace {

// Dropping '\r' lets a blank line with a CRLF ending count as empty in AddRule.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::vector<std::string> Words(std::string_view s) {
  std::vector<std::string> words;
  std::istringstream in{std::string(s)};
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

// Returns false so that a parser can report and fail in one statement; a null error drops the
// text.
bool Err(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

bool HexByte(const std::string& word, uint8_t* out) {
  Bytes b;
  if (!ParseHex(word, &b) || b.size() != 1) return false;
  *out = b[0];
  return true;
}

// Starting past the last word gives no bytes and succeeds, which is how an opcode without data is
// accepted. The output is replaced only when every word has parsed.
bool HexBytes(const std::vector<std::string>& words, size_t from, Bytes* out) {
  Bytes all;
  for (size_t i = from; i < words.size(); ++i) {
    Bytes b;
    if (!ParseHex(words[i], &b)) return false;
    all.insert(all.end(), b.begin(), b.end());
  }
  *out = std::move(all);
  return true;
}

bool ParseAnswer(std::string_view text, std::vector<Answer>* out, std::string* error) {
  const std::vector<std::string> w = Words(text);
  if (w.empty()) return Err(error, "empty answer");
  Answer a;
  const std::string& kind = w[0];
  if (kind == "none") {
    // Adds no answer, yet the rule is still stored: it matches with nothing to send and keeps
    // later rules from being tried.
    return w.size() == 1 ? true : Err(error, "'none' takes nothing");
  } else if (kind == "ack") {
    if (w.size() != 1) return Err(error, "'ack' takes nothing");
    a.kind = Answer::kAck;
  } else if (kind == "nak") {
    if (w.size() != 2 || !HexByte(w[1], &a.value)) return Err(error, "'nak' takes one hex code");
    a.kind = Answer::kNak;
  } else if (kind == "frame") {
    if (w.size() < 2 || !HexByte(w[1], &a.value) || !HexBytes(w, 2, &a.bytes) || a.bytes.size() > 255) {
      return Err(error, "'frame' takes a hex opcode and up to 255 hex data bytes");
    }
    a.kind = Answer::kFrame;
  } else if (kind == "raw") {
    if (w.size() < 2 || !HexBytes(w, 1, &a.bytes)) return Err(error, "'raw' takes hex bytes");
    a.kind = Answer::kRaw;
  } else if (kind == "delay") {
    char* end = nullptr;
    // A wrong word count gives -1 and leaves end null. "50ms" is refused because end stops at the
    // 'm', and a number too big for long is clamped by strtol and then fails the upper limit.
    long ms = w.size() == 2 ? std::strtol(w[1].c_str(), &end, 10) : -1;
    if (ms < 0 || ms > 600000 || (end && *end)) return Err(error, "'delay' takes milliseconds");
    a.kind = Answer::kDelay;
    a.delay_ms = static_cast<int>(ms);
  } else {
    return Err(error, "unknown answer '" + kind + "'");
  }
  out->push_back(std::move(a));
  return true;
}

}  // namespace

bool Rule::Matches(const Frame& f) const {
  switch (match) {
    case kBadCrc: return !f.crc_ok;
    case kAny: return f.crc_ok;
    case kOpcode:
      // The size test must come first, since std::equal reads as many data bytes as the prefix
      // has. Prefix 01 02 matches data 01 02 03 but not 01 alone; an empty prefix matches any
      // data.
      return f.crc_ok && f.opcode == opcode && f.data.size() >= data_prefix.size() &&
             std::equal(data_prefix.begin(), data_prefix.end(), f.data.begin());
  }
  return false;
}

bool AnswerScript::AddRule(std::string_view line, std::string* error) {
  if (size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
  line = Trim(line);
  if (line.empty()) return true;
  const size_t arrow = line.find("=>");
  if (arrow == std::string_view::npos) return Err(error, "no '=>' in rule");
  Rule rule;
  const std::vector<std::string> m = Words(line.substr(0, arrow));
  if (m.empty()) return Err(error, "nothing to match");
  if (m.size() == 1 && m[0] == "*") {
    rule.match = Rule::kAny;
  } else if (m.size() == 1 && m[0] == "bad") {
    rule.match = Rule::kBadCrc;
  } else if (!HexByte(m[0], &rule.opcode) || !HexBytes(m, 1, &rule.data_prefix)) {
    return Err(error, "match is '*', 'bad' or a hex opcode with hex data bytes");
  }
  std::string_view rest = line.substr(arrow + 2);
  while (true) {
    const size_t semi = rest.find(';');
    // Without a further ';' the count is npos and the rest of the line is taken. A trailing ';'
    // leaves an empty last answer, which fails the rule.
    if (!ParseAnswer(rest.substr(0, semi), &rule.answers, error)) return false;
    if (semi == std::string_view::npos) break;
    rest = rest.substr(semi + 1);
  }
  rules_.push_back(std::move(rule));
  return true;
}

bool AnswerScript::LoadFile(const std::string& path, std::string* error) {
  std::ifstream in(path);
  if (!in) return Err(error, "cannot read " + path);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::string why;
    // Stops at the first bad line, but rules from the lines before it stay loaded. Blank and
    // comment lines count towards the number.
    if (!AddRule(line, &why)) return Err(error, path + ":" + std::to_string(number) + ": " + why);
  }
  return true;
}

// The pointer goes into rules_, so adding a rule can invalidate it.
const Rule* AnswerScript::Find(const Frame& frame) const {
  for (const Rule& r : rules_) {
    if (r.Matches(frame)) return &r;
  }
  return nullptr;
}

std::vector<AnswerScript::Step> AnswerScript::AnswersFor(const Frame& frame) const {
  std::vector<Step> steps;
  const Rule* rule = Find(frame);
  if (!rule) return steps;
  int delay = 0;
  for (const Answer& a : rule->answers) {
    Step step;
    switch (a.kind) {
      // Delays add up until the next answer: "delay 100; delay 50; ack; nak 01" gives an ACK after
      // 150 ms and a NAK with no wait. A delay with nothing after it has no effect.
      case Answer::kDelay: delay += a.delay_ms; continue;
      case Answer::kAck: step.bytes = AckFrame(frame.opcode); break;
      case Answer::kNak: step.bytes = NakFrame(frame.opcode, a.value); break;
      case Answer::kFrame: step.bytes = EncodeFrame(a.value, a.bytes); break;
      case Answer::kRaw: step.bytes = a.bytes; break;
    }
    step.delay_ms = delay;
    delay = 0;
    steps.push_back(std::move(step));
  }
  return steps;
}

// ---- ScriptedPeer ----

ScriptedPeer::ScriptedPeer(PtyPort& port, AnswerScript script) : port_(port), script_(std::move(script)) {}

ScriptedPeer::~ScriptedPeer() { Stop(); }

void ScriptedPeer::Start() {
  if (thread_.joinable()) return;
  // Cleared before the thread starts, or a peer started again after Stop would leave its loop at
  // once.
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
}

// Waits for the frame in hand to be answered, scripted delays included. It must not be called from
// the observer, which runs on the thread being joined.
void ScriptedPeer::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

bool ScriptedPeer::Send(const Bytes& bytes) {
  std::lock_guard<std::mutex> lock(write_mutex_);
  return port_.Write(bytes);
}

std::vector<Frame> ScriptedPeer::Received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

bool ScriptedPeer::WaitForFrames(size_t count, int timeout_ms) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // The count covers all frames since construction, so frames that came before the call satisfy it
  // at once. False means the time ran out.
  return cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return received_.size() >= count; });
}

void ScriptedPeer::Run() {
  while (!stop_) {
    // A short wait keeps the stop prompt; this is a test tool, not the station.
    std::optional<Frame> frame = port_.ReadFrame(50);
    if (!frame) continue;
    std::vector<Bytes> sent;
    for (AnswerScript::Step& step : script_.AnswersFor(*frame)) {
      if (step.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(step.delay_ms));
      Send(step.bytes);
      sent.push_back(std::move(step.bytes));
    }
    {
      // Recorded after the answers have gone out, so whoever WaitForFrames wakes knows that the
      // sending has been done. Frames that no rule matches are recorded too.
      std::lock_guard<std::mutex> lock(mutex_);
      received_.push_back(*frame);
    }
    cv_.notify_all();
    // Called with no lock held, so the observer may itself call Received or Send.
    if (observer_) observer_(*frame, sent);
  }
}

}  // namespace sim
