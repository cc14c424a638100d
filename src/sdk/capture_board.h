// The capture-board layer in place of the analog capture board's library.
//
// The board has four video channels. Each channel captures 704 x 240 YUYV fields into a
// ring of sixteen DMA buffers of 491,520 bytes; the last 32 bytes of every buffer are its
// status record (CaptureStatus). When the board has filled a buffer it sets the status
// byte and signals the board's capture event (manual reset); the reader hands the buffer
// back by writing 0 into the status byte and resets the event. A decoder on the board
// takes its picture values (brightness, contrast, colour gains, hue, sharpness) through
// register writes on its bus.
//
// No real board is on this machine: the board behind the layer is the simulated one of
// sim_capture_board.h (configured by the station root's sim/capture_board.ini), or one a
// test installs with SetCaptureBoard. Without either, opening the board fails, as on a
// station whose board is missing.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/win_types.h"

namespace clsboard {

inline constexpr int kChannels = 4;
inline constexpr int kBuffersPerChannel = 16;
inline constexpr size_t kBufferBytes = 491520;
inline constexpr size_t kStatusBytes = 32;
inline constexpr int kFieldWidth = 704;
inline constexpr int kFieldHeight = 240;
inline constexpr size_t kFieldBytes = static_cast<size_t>(kFieldWidth) * kFieldHeight * 2;  // 337,920

#pragma pack(push, 1)
// The status record at the end of every capture buffer.
struct CaptureStatus {
  BYTE byFilled;       // 0: 1 when the board filled the buffer; the reader writes 0 to hand it back
  BYTE reserved1[2];
  BYTE byError;        // 3: not 0 when the capture of this field failed
  BYTE reserved4[20];
  DWORD dwPixelOffset; // 24: where the field's pixels start, counted from the buffer's first byte
  BYTE reserved28[4];
};
#pragma pack(pop)
static_assert(sizeof(CaptureStatus) == kStatusBytes);
static_assert(offsetof(CaptureStatus, byError) == 3);
static_assert(offsetof(CaptureStatus, dwPixelOffset) == 24);

// Results of a wait on the capture events.
inline constexpr DWORD kWaitObject0 = 0;
inline constexpr DWORD kWaitAbandoned = 128;
inline constexpr DWORD kWaitTimeout = 258;
inline constexpr DWORD kWaitFailed = 0xFFFFFFFFu;

// The board's manual-reset capture events, waited on together.
class CaptureEvents {
 public:
  explicit CaptureEvents(int count);
  int count() const { return static_cast<int>(set_.size()); }
  void Set(int index);
  void Reset(int index);
  bool IsSet(int index);
  // kWaitObject0 + the lowest set event, kWaitTimeout, or kWaitAbandoned once Abandon ran.
  // The time-out runs on the station clock.
  DWORD WaitAny(DWORD timeout_ms);
  // The board was closed: every wait returns kWaitAbandoned from now on.
  void Abandon();

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<bool> set_;
  bool abandoned_ = false;
};

// One board. The operations keep the library's roles; results that the library gives as
// nonzero/zero are ints.
class CaptureBoard {
 public:
  virtual ~CaptureBoard() = default;
  // Opens the library; the number of boards goes to *device_count. Nonzero on success.
  virtual int Open(BYTE* device_count) = 0;
  // The capture events (one per board). Nonzero on success.
  virtual int GetDeviceInfo(std::shared_ptr<CaptureEvents>* events) = 0;
  virtual WORD GetPCISubDeviceID(int unused) = 0;
  // The first byte of each channel's ring of buffers (null for a board not opened).
  virtual void GetSDVCapBuffer(BYTE* bases[kChannels]) = 0;
  // Per channel 1 while a video signal is locked.
  virtual void GetAllSDVideoSync(BYTE sync[kChannels]) = 0;
  virtual void SetSDVideoChannelProperty(int channel, int width, int height, int fps) = 0;
  virtual void SetSDVCapDMAControl(int channel, int on) = 0;
  virtual void VideoInitParam(int a, int b, int c) = 0;
  virtual void StartCapture(int value) = 0;
  virtual void StopCapture(int value) = 0;
  virtual void DecoderReset(int value) = 0;
  // Writes `value` into register `reg` of the decoder at bus address `bus`.
  virtual void WriteDecoderRegister(int unused, BYTE bus, BYTE reg, BYTE value) = 0;
  virtual void Close() = 0;
};

// Installs the board the layer hands out (null: back to the configured one).
void SetCaptureBoard(std::shared_ptr<CaptureBoard> board);
// The installed board; else the simulated board of <root>/sim/capture_board.ini when
// that file exists; else a board that cannot be opened.
std::shared_ptr<CaptureBoard> CurrentCaptureBoard();

// The status record of buffer `index` of a channel ring starting at `base`.
inline CaptureStatus* StatusOf(BYTE* base, int index) {
  return reinterpret_cast<CaptureStatus*>(base + (static_cast<size_t>(index) + 1) * kBufferBytes - kStatusBytes);
}

}  // namespace clsboard
