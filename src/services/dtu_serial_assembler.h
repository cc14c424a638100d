// The main dialog's assembler of DTU frames from the serial poller's byte batches.
//
// The poller hands over raw bytes; the assembler rebuilds 10 02 op n data 10 03 hi lo
// frames one byte at a time (a 0x10 among the data is data until the declared number of
// data bytes has arrived) and gives each completed frame that starts 10 02 and has 03
// three bytes before its end to the DTU frame parser. It does not check the CRC: the
// parser does. A frame may arrive split over any number of batches.
//
// A frame that cannot be valid any more (a byte other than the closing 10 where its
// declared length ends, no 03 after the closing 10, or a failed end check) is dropped
// and assembly starts again at the next 10 02 among the bytes it had taken, so that a
// stray byte or a cut frame costs at most the frame it broke. A completed frame whose
// CRC fails still goes to the parser (which answers it), and assembly restarts inside it
// the same way. Noise that never gets past
// a 10 is dropped when it fills the 512-byte buffer.
#pragma once

#include <functional>

#include "platform/win_types.h"
#include "services/comm_thread.h"

class CDtuSerialAssembler : public CCommThreadOwner {
 public:
  // Receives each completed frame (link index, frame, length) on the poller thread; the
  // bytes are valid for the length of the call only.
  using FrameParser = std::function<void(int link_index, const BYTE* frame, int length)>;

  static constexpr int kLinkCount = 4;
  static constexpr int kFrameBufferSize = 512;

  // Assembler states.
  static constexpr INT kWaitDle = 1;
  static constexpr INT kAfterDle = 2;
  static constexpr INT kOpcode = 3;
  static constexpr INT kLength = 4;
  static constexpr INT kData = 5;
  static constexpr INT kAfterEndDle = 6;
  static constexpr INT kCrcHigh = 7;
  static constexpr INT kCrcLow = 8;

  explicit CDtuSerialAssembler(FrameParser parser = {});
  void SetFrameParser(FrameParser parser) { m_parser = std::move(parser); }
  // Told (on the poller thread) of each frame dropped as broken and each stray byte
  // outside a frame: noise on the line. Set before the poller runs.
  using NoiseReporter = std::function<void(int link_index)>;
  void SetNoiseReporter(NoiseReporter reporter) { m_noise = std::move(reporter); }

  // Puts the links below camera_count (at most four) into the waiting state, then starts
  // the poller through `link` on the port dtu_port names ("COM3", "/dev/ttyUSB0"); the
  // port index kept with it is the number of the fourth and fifth characters less one
  // ("COM3" gives 2, "COM12" 11). Returns the start's result (1 when the port opened).
  // Call before the poller runs.
  BOOL StartDtuCommThread(CCommThreadLink& link, int camera_count, const char* dtu_port);

  // Puts one link (0..3) into the waiting state with an empty buffer, as a link is before
  // its first byte; other link indexes are ignored.
  void ResetLink(int link_index);

  // Feeds a batch of bytes of a link (0..3) to its state machine; other link indexes and
  // empty batches are ignored.
  void ReceivedDtuSerialData(int link_index, const BYTE* data, int count) override;

  // Observers of a link's assembly, for the dialog's diagnostics and tests.
  INT State(int link_index) const;
  DWORD ByteCount(int link_index) const;

 private:
  struct LinkSet {
    BYTE frame[kFrameBufferSize] = {};
    DWORD byte_count = 0;
    INT state = 0;  // outside 1..8 until started: the first byte only moves it to 1
    INT declared_length = 0;
    INT frame_length = 0;
  };
  void Feed(int link_index, LinkSet& set, BYTE b);
  enum class StepResult {
    kTaken,         // the byte went through the state table
    kRestart,       // the frame cannot be valid with the byte: the byte was not taken
    kTakenRestart,  // the byte completed a frame that was handed on but cannot be valid
  };
  // One byte through the state table.
  StepResult Step(int link_index, LinkSet& set, BYTE b);
  static void ClearFrame(LinkSet& set);
  static void Store(LinkSet& set, BYTE b) { set.frame[set.byte_count++] = b; }

  LinkSet m_links[kLinkCount];
  FrameParser m_parser;
  NoiseReporter m_noise;
};
