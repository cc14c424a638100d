// The simulator's end of a serial line: the master of a pseudo-terminal pair whose slave
// the station opens as "COMn" through the link <root>/dev/COMn.
#pragma once

#include <optional>
#include <string>

#include "sim_frame.h"

namespace sim {

class PtyPort {
 public:
  PtyPort() = default;
  ~PtyPort();  // removes the link and closes the pair
  PtyPort(const PtyPort&) = delete;
  PtyPort& operator=(const PtyPort&) = delete;

  // Opens a pty pair in raw mode. The slave stays open on this side too, so that the
  // line stays up while the station closes and reopens its port.
  bool Open(std::string* error = nullptr);
  // Links <root>/dev/<port_name> (the station root of $TARVELO_ROOT unless `root` is
  // given) to the slave, replacing an earlier link of that name.
  bool LinkAs(const std::string& port_name, std::string* error = nullptr, const std::string& root = {});
  void Close();

  bool is_open() const { return master_ >= 0; }
  int master_fd() const { return master_; }
  const std::string& slave_path() const { return slave_path_; }
  const std::string& link_path() const { return link_path_; }

  // Writes every byte within timeout_ms.
  bool Write(const Bytes& bytes, int timeout_ms = 2000);
  bool WriteFrame(uint8_t opcode, const Bytes& data, int timeout_ms = 2000) {
    return Write(EncodeFrame(opcode, data), timeout_ms);
  }
  // Waits up to timeout_ms for bytes and returns what has come (empty on time-out). Bytes
  // read here do not pass through the frame reader.
  Bytes ReadSome(int timeout_ms);
  // The next frame that arrives within timeout_ms.
  std::optional<Frame> ReadFrame(int timeout_ms);
  // Waits up to timeout_ms for readable input without taking it.
  bool WaitReadable(int timeout_ms);

  FrameReader& reader() { return reader_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slave_path_;
  std::string link_path_;
  FrameReader reader_;
};

}  // namespace sim
