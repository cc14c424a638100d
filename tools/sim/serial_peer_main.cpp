// tarvelo-serial-peer: a serial device on a pseudo-terminal for trying the station's links
// by hand. It links <root>/dev/COMn to a new pty, prints every frame it receives in hex
// and answers by a script file or by rules given on the command line.
//
//   tarvelo-serial-peer --port COM3 [--root DIR] [--script FILE] [--rule "21 => ack"]...
//                       [--send "frame 30 01 02"]... [--seconds N] [--frames N]
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "answer_script.h"
#include "pty_port.h"

namespace {

std::atomic<bool> g_stop{false};

// Only sets an atomic flag, since calls such as printf are not allowed in a signal handler; the
// loop in main does the shutdown.
void OnSignal(int) { g_stop = true; }

// The returned 2 becomes the exit code of main for bad arguments, while a port that cannot be
// opened or linked gives 1.
int Usage(const char* why) {
  if (why) std::fprintf(stderr, "tarvelo-serial-peer: %s\n", why);
  std::fprintf(stderr,
               "usage: tarvelo-serial-peer --port COMn [--root DIR] [--script FILE] [--rule RULE]...\n"
               "                           [--send ANSWER]... [--seconds N] [--frames N]\n"
               "  RULE    '<match> => <answer>[; <answer>...]', match '*', 'bad' or 'OP [DATA...]'\n"
               "  ANSWER  'frame OP [DATA...]' or 'raw BYTES...', sent once the port is linked\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string port_name, root, script_path;
  std::vector<std::string> rules, sends;
  long seconds = 0, frames = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Advances i past the value, so the loop does not read it as an option. A missing value ends
    // the program here.
    auto value = [&](const char* what) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "tarvelo-serial-peer: %s needs a value\n", what);
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--port") port_name = value("--port");
    else if (a == "--root") root = value("--root");
    else if (a == "--script") script_path = value("--script");
    else if (a == "--rule") rules.push_back(value("--rule"));
    else if (a == "--send") sends.push_back(value("--send"));
    else if (a == "--seconds") seconds = std::strtol(value("--seconds"), nullptr, 10);
    else if (a == "--frames") frames = std::strtol(value("--frames"), nullptr, 10);
    else if (a == "--help" || a == "-h") return Usage(nullptr);
    else return Usage(("unknown option " + a).c_str());
  }
  if (port_name.empty()) return Usage("--port is required");

  sim::AnswerScript script;
  std::string error;
  if (!script_path.empty() && !script.LoadFile(script_path, &error)) return Usage(error.c_str());
  // The script file is loaded before the rules, whatever their order on the command line.
  for (const std::string& r : rules) {
    if (!script.AddRule(r, &error)) return Usage((r + ": " + error).c_str());
  }
  // Sends are answers without a frame to answer: 'frame' and 'raw' only.
  std::vector<sim::Bytes> to_send;
  for (const std::string& s : sends) {
    sim::AnswerScript one;
    // Borrows the rule parser: the text becomes the answer of a '*' rule, and asking for the
    // answers to a dummy frame gives its bytes.
    if (!one.AddRule("* => " + s, &error)) return Usage((s + ": " + error).c_str());
    sim::Frame dummy;
    dummy.crc_ok = true;
    for (auto& step : one.AnswersFor(dummy)) to_send.push_back(step.bytes);
  }

  sim::PtyPort port;
  if (!port.Open(&error) || !port.LinkAs(port_name, &error, root)) {
    std::fprintf(stderr, "tarvelo-serial-peer: %s\n", error.c_str());
    return 1;
  }
  std::printf("LINK %s -> %s\n", port.link_path().c_str(), port.slave_path().c_str());
  // Into a pipe stdout is buffered in blocks, so without the flush a program waiting for the LINK
  // line could wait on.
  std::fflush(stdout);

  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);

  // Declared before peer and so destroyed after it, because the observer holds a reference to
  // count.
  std::atomic<long> count{0};
  sim::ScriptedPeer peer(port, script);
  // Set before Start, so that the first frame is printed and counted.
  peer.SetObserver([&](const sim::Frame& f, const std::vector<sim::Bytes>& sent) {
    std::printf("RX %s  op=%02X n=%zu crc=%s\n", sim::Hex(f.raw).c_str(), f.opcode, f.data.size(),
                f.crc_ok ? "ok" : "BAD");
    for (const sim::Bytes& b : sent) std::printf("TX %s\n", sim::Hex(b).c_str());
    std::fflush(stdout);
    ++count;
  });
  peer.Start();
  for (const sim::Bytes& b : to_send) {
    peer.Send(b);
    std::printf("TX %s\n", sim::Hex(b).c_str());
  }
  std::fflush(stdout);

  // The steady clock is not moved by changes to the system time.
  const auto start = std::chrono::steady_clock::now();
  while (!g_stop) {
    // Checked about every 50 ms, so more than the asked number of frames may be answered before
    // the exit. Zero, the default, means no limit, and so does text that strtol cannot read.
    if (frames > 0 && count >= frames) break;
    if (seconds > 0 && std::chrono::steady_clock::now() - start >= std::chrono::seconds(seconds)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  peer.Stop();
  return 0;
}
