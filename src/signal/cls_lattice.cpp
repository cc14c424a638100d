// The capture-board input: board start-up, field conversion, the per-frame work and the
// requested pictures.
#include "signal/cls_lattice.h"

#include <algorithm>
#include <cstring>

#include "platform/paths.h"
#include "platform/trace.h"
#include "platform/window.h"
#include "services/file_manage.h"
#include "services/jpeg_codec.h"
#include "settings/local_info_set.h"
#include "signal/picture_file.h"
#include "signal/track_draw.h"
#include "ui/gui.h"
#include "ui/message_box.h"

namespace {

// The acquire load keeps the reads of the status record and the pixels behind the read of the
// flag.
BYTE LoadFilled(clsboard::CaptureStatus* s) {
  return std::atomic_ref<BYTE>(s->byFilled).load(std::memory_order_acquire);
}
// The release store keeps the work on a buffer ahead of the moment it is marked free.
void StoreFilled(clsboard::CaptureStatus* s, BYTE v) {
  std::atomic_ref<BYTE>(s->byFilled).store(v, std::memory_order_release);
}

BYTE Clamp255(int v) { return static_cast<BYTE>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

}  // namespace

// The settings object must not be null, while its memory set may be. The replay buffers are sized
// before the replay thread starts, because that thread works with them; without SUBCAM_REC there
// is neither buffer nor thread.
CClsLattice::CClsLattice(CLocalInfoSet* settings) : m_pEnforceSet(settings) {
  m_pFileManage = std::make_unique<CFileManage>(settings, 0, 0);
  const CLocalMemorySet* mem = settings->m_pLocalMemorySet;
  if (mem && mem->SUBCAM_REC == 1) {
    m_Offsets.assign(kMaxIndexFrames, 0);
    m_ReplayRead.assign(kMaxRecordBytes, 0);
    m_ReplayFrame.assign(kColourBytes, 0);
    m_bReplayReady = true;
    m_ReplayThread.Start([this](platform::StopToken& token) { ReplayThread(token); }, "MjpgReplay");
    if (settings->SINULATION_MODE == 1) InitCaptureBuffers();
  }
}

CClsLattice::~CClsLattice() {
  // A paused replay waits on its play event (on the station's clock, which a test may hold
  // still): the stop is requested first, then the event wakes it to see the stop.
  m_ReplayThread.RequestStop();
  m_PlayEvent.Set();
  m_ReplayThread.Stop();
  StopMjpgRecording();
  std::lock_guard<std::mutex> lock(m_csReplay);
  if (m_pReplayFile) std::fclose(m_pReplayFile);
  m_pReplayFile = nullptr;
}

void CClsLattice::Log(const char* text) {
  platform::DebugTrace(text);
  if (m_pFileManage) m_pFileManage->WriteSystemLog(0, text);
}

// ---- Board ----

void CClsLattice::InitCaptureBuffers() {
  // Frames are processed under the same lock, so none sees half-allocated buffers. A repeated call
  // only sets the sync flags to 1 again and leaves the buffers and their contents alone.
  std::lock_guard<std::mutex> lock(m_csFrame);
  for (BYTE& s : m_bySync) s = 1;
  if (m_bBuffersReady) return;
  m_Convert.assign(static_cast<size_t>(kConvertWidth) * kHeight * 3, 0);
  m_ColourFrame.assign(kColourBytes, 0);
  m_ReversedFrame.assign(kColourBytes, 0);
  m_GreyFrame.assign(kGreyBytes, 0);
  m_JpegWork.assign(kColourBytes, 0);
  m_ColourHeader = {};
  // A positive height means that the rows are stored bottom-up, which is why the picture drawn
  // with this header is m_ReversedFrame and not m_ColourFrame.
  m_ColourHeader.bmiHeader = {40, kWidth, kHeight, 1, 24, BI_RGB, static_cast<DWORD>(kColourBytes), 0, 0, 256, 256};
  for (int i = 0; i < 256; ++i) {
    const BYTE v = static_cast<BYTE>(i);
    m_ColourHeader.bmiColors[i] = RGBQUAD{v, v, v, 0};
  }
  // Set last: ProcessLiveFrame drops frames until this is true.
  m_bBuffersReady = true;
}

// Returns 1 only when the board is open and has handed over its events. A failed open is logged
// and shown in a box; missing events just return 0. This must run before InitVideoChannels, which
// needs the board and the buffer addresses fetched at the end.
int CClsLattice::DeviceInit() {
  m_pBoard = clsboard::CurrentCaptureBoard();
  BYTE count = 0;
  if (!m_pBoard || !m_pBoard->Open(&count)) {
    m_byMaxDevice = 1;
    Log("[m_pClsLattice] pDeviceVideo->GetDeviceInfo() fail !!");
    ui::ShowMessageBox(nullptr, "pDeviceVideo->GetDeviceInfo() fail !!", ui::AppName(), MB_OK);
    return 0;
  }
  m_byMaxDevice = count;
  platform::DebugTraceF("m_byMaxDevice %d", count);
  std::shared_ptr<clsboard::CaptureEvents> events;
  if (!m_pBoard->GetDeviceInfo(&events) || !events) return 0;
  m_pEvents = events;
  m_wSubDeviceId = m_pBoard->GetPCISubDeviceID(0);
  m_pBoard->GetSDVCapBuffer(m_pBufferBase);
  return 1;
}

// Puts every channel back to its first buffer and zeroes the frame counters, even without a board.
// The capture thread moves the same positions, so it should not be running meanwhile.
void CClsLattice::GetVideoSync() {
  for (int ch = 0; ch < clsboard::kChannels; ++ch) {
    m_byNextBuffer[ch] = 0;
    m_byFrameCounter[ch] = 0;
  }
  if (m_pBoard) m_pBoard->GetAllSDVideoSync(m_bySync);
}

void CClsLattice::InitVideoChannels() {
  if (!m_pBoard) return;
  for (int ch = 0; ch < clsboard::kChannels; ++ch) {
    m_pBoard->SetSDVideoChannelProperty(ch, clsboard::kFieldWidth, clsboard::kFieldHeight, 30);
    m_pBoard->SetSDVCapDMAControl(ch, 1);
    if (m_pBufferBase[ch]) {
      // The filled marks are cleared before StartCapture below, so a buffer left from an earlier
      // run is not taken for a new field.
      for (int k = 0; k < clsboard::kBuffersPerChannel; ++k) StoreFilled(clsboard::StatusOf(m_pBufferBase[ch], k), 0);
    }
  }
  m_pBoard->VideoInitParam(0, 0, 0);
  m_pBoard->StartCapture(4);
}

void CClsLattice::StopCapture() {
  if (m_pBoard) m_pBoard->StopCapture(12);
}

void CClsLattice::DecoderReset() {
  if (m_pBoard) m_pBoard->DecoderReset(clsboard::kFieldWidth);
}

void CClsLattice::CloseBoard() {
  if (m_pBoard) m_pBoard->Close();
}

void CClsLattice::WriteDecoderRegister(BYTE bus, BYTE reg, BYTE value) {
  if (m_pBoard) m_pBoard->WriteDecoderRegister(0, bus, reg, value);
}

// Looks only at the buffer whose turn it is. A later buffer of the ring that is already filled is
// not reported until the ones before it have been taken.
bool CClsLattice::ChannelBufferWaiting(int channel) {
  if (channel < 0 || channel >= clsboard::kChannels || !m_pBufferBase[channel]) return false;
  return LoadFilled(clsboard::StatusOf(m_pBufferBase[channel], m_byNextBuffer[channel])) == 1;
}

// Takes one buffer of the channel and returns true when one was consumed, even if its field was in
// error or misplaced and no frame came of it.
bool CClsLattice::TakeChannelBuffer(int channel) {
  if (!ChannelBufferWaiting(channel)) return false;
  const int n = m_byNextBuffer[channel];
  BYTE* buffer = m_pBufferBase[channel] + static_cast<size_t>(n) * clsboard::kBufferBytes;
  clsboard::CaptureStatus* status = clsboard::StatusOf(m_pBufferBase[channel], n);
  if (status->byError == 0) {
    // The field must lie inside its buffer, before the status record.
    const DWORD offset = status->dwPixelOffset;
    // The offset is compared with the room that is left instead of being added to the field size,
    // so a huge offset cannot wrap around and pass.
    if (offset <= clsboard::kBufferBytes - clsboard::kStatusBytes - clsboard::kFieldBytes) {
      ++m_byFrameCounter[channel];
      ProcessLiveFrame(buffer + offset);
    } else {
      // Each misplaced field is counted, but the log line is written only when the rate limiter
      // allows it.
      m_nBadFields.fetch_add(1);
      uint32_t count = 0;
      if (m_BadFieldRate.Due(&count)) {
        char text[128];
        std::snprintf(text, sizeof(text), "[m_pClsLattice] field of channel %d outside its buffer (offset %u) [%u]",
                      channel, offset, count);
        Log(text);
      }
    }
  }
  // Reached for bad fields too; otherwise the channel would stay on that buffer for good. The mark
  // is cleared last, because after it the buffer may be filled again while ProcessLiveFrame must
  // have finished reading it.
  m_byNextBuffer[channel] = static_cast<BYTE>((n + 1) % clsboard::kBuffersPerChannel);
  StoreFilled(status, 0);
  return true;
}

int CClsLattice::ChannelFrameCount(int channel) const {
  return channel >= 0 && channel < clsboard::kChannels ? m_byFrameCounter[channel] : 0;
}

// ---- Frames ----

void CClsLattice::SetFrameSink(std::function<void(const BYTE*)> sink) {
  // The sink is called with this lock held, so it must not call SetFrameSink, RequestEightFrames
  // or RequestEvidencePicture: the mutex is not recursive.
  std::lock_guard<std::mutex> lock(m_csFrame);
  m_FrameSink = std::move(sink);
}

// Each output pixel takes four input bytes: brightness at 0 and the two colour differences at 1
// and 3. The second brightness at 2 is skipped, which halves the width.
void CClsLattice::ConvertFieldToBgr(const BYTE* field, BYTE* bgr) {
  for (int y = 0; y < kHeight; ++y) {
    const BYTE* in = field + static_cast<size_t>(y) * clsboard::kFieldWidth * 2;
    BYTE* out = bgr + static_cast<size_t>(y) * kConvertWidth * 3;
    for (int x = 0; x < kConvertWidth; ++x) {
      // Fixed-point arithmetic with 16 fraction bits: 76284 / 65536 is about 1.164. With neutral
      // colour (128), brightness 16 gives 0, 235 gives 254, and 255 gives 278, which Clamp255 cuts
      // to 255.
      const int t = (in[4 * x] - 16) * 76284;
      const int d = in[4 * x + 1] - 128;
      const int e = in[4 * x + 3] - 128;
      out[3 * x + 0] = Clamp255((t + 132252 * d) >> 16);
      out[3 * x + 1] = Clamp255((t - 53281 * e - 25625 * d) >> 16);
      out[3 * x + 2] = Clamp255((t + 104595 * e) >> 16);
    }
  }
}

void CClsLattice::ProcessLiveFrame(const BYTE* field) {
  if (!field) return;
  // Held for the whole work on the frame, including drawing and saving pictures, so the request
  // methods that take this lock wait until the frame is done.
  std::lock_guard<std::mutex> lock(m_csFrame);
  if (!m_bBuffersReady) return;
  m_bFrameArrived.store(1);
  ConvertFieldToBgr(field, m_Convert.data());
  for (int y = 0; y < kHeight; ++y) {
    // Keeps the first kWidth pixels of each converted row and drops the rest.
    std::memcpy(m_ColourFrame.data() + static_cast<size_t>(y) * kWidth * 3,
                m_Convert.data() + static_cast<size_t>(y) * kConvertWidth * 3, static_cast<size_t>(kWidth) * 3);
  }
  for (int y = 0; y < kHeight; ++y) {
    // Row 0 receives the last row of the colour frame, giving the bottom-up order that
    // m_ColourHeader describes.
    std::memcpy(m_ReversedFrame.data() + static_cast<size_t>(y) * kWidth * 3,
                m_ColourFrame.data() + static_cast<size_t>(kHeight - 1 - y) * kWidth * 3, static_cast<size_t>(kWidth) * 3);
  }
  ProcessFrameFrom(true);
}

// The work from the grey frame on, for a live frame or a replayed one.
void CClsLattice::ProcessFrameFrom(bool live) {
  // Works from m_ReversedFrame and turns the rows round again, so the grey frame is top-down. The
  // frame buffers and m_nGrabIndex are used here without locking, so the caller must hold
  // m_csFrame, as ProcessLiveFrame does.
  for (int y = 0; y < kHeight; ++y) {
    const BYTE* src = m_ReversedFrame.data() + static_cast<size_t>(y) * kWidth * 3;
    BYTE* dst = m_GreyFrame.data() + static_cast<size_t>(kHeight - 1 - y) * kWidth;
    for (int x = 0; x < kWidth; ++x) dst[x] = GreyOfBgr(src + 3 * x);
  }
  // A replay feeds the enforcement side only in simulation mode.
  const bool enforce = live || m_pEnforceSet->SINULATION_MODE == 1;
  // This switch covers the drawing and the sink only; recording and the requested pictures below
  // go on without it.
  if (m_bProcessing.load() == 1) {
    const CLocalMemorySet* mem = m_pEnforceSet->m_pLocalMemorySet;
    if (mem && mem->ANALOG_CAM_VIEW == 1) {
      TrackStretchImage(0, 0, reinterpret_cast<const BITMAPINFO*>(&m_ColourHeader), m_ReversedFrame.data(), 1.0);
    } else {
      TrackDrawGrayFrame(0, 0, m_GreyFrame.data(), kWidth, kHeight);
    }
    // The sink gets the working buffer itself, which the next frame overwrites, so it must copy
    // whatever it wants to keep.
    if (enforce && m_FrameSink) m_FrameSink(m_GreyFrame.data());
  }
  // Only live frames are recorded, so a replay does not record itself again.
  if (live && m_bRecording.load()) {
    const CLocalMemorySet* mem = m_pEnforceSet->m_pLocalMemorySet;
    if (mem && mem->SUBCAM_REC == 1) RecordMjpgFrame(m_ReversedFrame.data());
  }
  // The exchange takes the request and clears it in one step: one request gives one picture, and a
  // request made during the save waits for the next frame. Replayed frames serve it in any mode.
  if (m_bTestRequest.exchange(0) == 1) SaveTestPicture(m_nTestKind.load());
  // Copies eight successive frames into byTrackImage[0] to [7]. After the eighth the index goes
  // from 8 back to 0 and the request ends.
  if (enforce && m_bGrabRequest.load() == 1) {
    std::memcpy(m_pEnforceSet->byTrackImage[m_nGrabIndex], m_GreyFrame.data(), kGreyBytes);
    if (++m_nGrabIndex >= 8) {
      m_nGrabIndex = 0;
      m_bGrabRequest.store(0);
    }
  }
  // The number runs from 1 to 30 and starts over: 30 + 1 is 31, which becomes 1.
  int number = m_nFrameNumber.load() + 1;
  if (number >= 31) number = 1;
  m_nFrameNumber.store(number);
  m_nFrameCount.fetch_add(1);
  // A replay outside simulation mode ends here, so the camera requests below stay pending for the
  // next live frame.
  if (!enforce) return;
  for (int cam = 0; cam < 2; ++cam) {
    if (m_bSpeedRequest[cam].exchange(0) == 1) SaveEvidencePicture(cam, true);
  }
  // While this setting is off, evidence requests are not cleared and stay set; the speed pictures
  // above do not depend on it.
  if (m_pEnforceSet->EVIDENCE_IMAGE_SAVE == 1) {
    for (int cam = 0; cam < 2; ++cam) {
      if (m_bEvidenceRequest[cam].exchange(0) == 1) SaveEvidencePicture(cam, false);
    }
  }
}

// ---- Requests ----

void CClsLattice::RequestTestPicture(int kind) {
  // The kind is stored before the flag, so a frame that sees the request also sees its kind.
  m_nTestKind.store(kind);
  m_bTestRequest.store(1);
}

// A call during a running grab starts it again from the first image.
void CClsLattice::RequestEightFrames() {
  std::lock_guard<std::mutex> lock(m_csFrame);
  m_nGrabIndex = 0;
  m_bGrabRequest.store(1);
}

// The path buffers hold 256 bytes with the NUL, so a path of 255 bytes is the longest accepted; a
// longer one is refused, not cut.
bool CClsLattice::RequestEvidencePicture(int camera, const char* path, bool speed) {
  if (camera < 0 || camera > 1 || !path || std::strlen(path) >= 256) return false;
  std::lock_guard<std::mutex> lock(m_csFrame);
  // The lock keeps the path from changing while a frame is being saved under it. A second request
  // of the same kind and camera before the next frame replaces the path of the first.
  char* target = speed ? m_szSpeedPath[camera] : m_szEvidencePath[camera];
  std::snprintf(target, 256, "%s", path);
  (speed ? m_bSpeedRequest[camera] : m_bEvidenceRequest[camera]).store(1);
  return true;
}

void CClsLattice::SaveTestPicture(int kind) {
  try {
    // The size goes in as the room in the work buffer and comes back as the length of the JPEG
    // data.
    DWORD size = static_cast<DWORD>(m_JpegWork.size());
    if (!EncodeJpegBuffer(kWidth, kHeight, m_GreyFrame.data(), 1, 30, &size, m_JpegWork.data())) return;
    const CLocalInfoSet& s = *m_pEnforceSet;
    char path[256];
    // Kind 2 writes a fixed name into the edition's test or normal data folder; for the other
    // kinds the station's LOCAL_ADDRESS becomes the file extension.
    if (kind == 2) {
      const char* folder = s.TestDataMode() ? s.edition().test_data_folder : s.edition().data_folder;
      std::snprintf(path, sizeof(path), "%s/TrackingImage.jpg", folder);
    } else {
      std::snprintf(path, sizeof(path), "%s/TrackingImage.%s", "d:/Capture_img", s.LOCAL_ADDRESS);
    }
    platform::CreateParentDirectories(path);
    if (!WritePictureFile(path, m_JpegWork.data(), size)) platform::DebugTrace(path);
  } catch (...) {
    // The exception ends here, so the rest of the frame's work still runs.
    Log("[m_pClsLattice] Try catch SaveTrackingTestImage");
  }
}

// Encodes the top-down colour frame and returns 1 when the file was written. ProcessFrameFrom has
// already cleared the request and ignores the result, so a failed save is not tried again.
int CClsLattice::SaveEvidencePicture(int camera, bool speed) {
  try {
    DWORD size = static_cast<DWORD>(m_JpegWork.size());
    if (!EncodeJpegBuffer(kWidth, kHeight, m_ColourFrame.data(), 3, 30, &size, m_JpegWork.data())) return 0;
    const char* path = speed ? m_szSpeedPath[camera] : m_szEvidencePath[camera];
    platform::CreateParentDirectories(path);
    if (!WritePictureFile(path, m_JpegWork.data(), size)) {
      platform::DebugTrace(path);
      return 0;
    }
    return 1;
  } catch (...) {
    static const char* const kTexts[2][2] = {
        {"[m_pClsLattice] Try catch SaveEsaveImage1", "[m_pClsLattice] Try catch SaveTrackingEvidenceImage1"},
        {"[m_pClsLattice] Try catch SaveEsaveImage2", "[m_pClsLattice] Try catch SaveTrackingEvidenceImage2"}};
    // The row is the camera and the column the kind: camera 1 with a speed picture gives the last
    // text.
    Log(kTexts[camera][speed ? 1 : 0]);
    return 0;
  }
}

// Notifies one of two windows, chosen by bConnectMaintTcp, and does nothing if that window is not
// found. The 2000 ms limit keeps a hung receiver from blocking the caller for longer.
void CClsLattice::SendTrackingImageNotice() {
  uintptr_t result = 0;
  if (m_pEnforceSet->bConnectMaintTcp == 1) {
    HWND w = FindWindow(nullptr, "Pellund");
    if (w) SendMessageTimeout(w, 0x41F, 212, 0, SMTO_NORMAL, 2000, &result);
  } else {
    HWND w = FindWindow(nullptr, "Morvik");
    if (w) SendMessageTimeout(w, 0x40F, 104, 0, SMTO_NORMAL, 2000, &result);
  }
}

// ---- CNClsLatticeDlg ----


CNClsLatticeDlg::~CNClsLatticeDlg() { m_CaptureThread.Stop(); }

void CNClsLatticeDlg::StartCaptureThread() {
  m_CaptureThread.Start([this](platform::StopToken& token) { CaptureThread(token); }, "ClsCapture");
}

void CNClsLatticeDlg::CaptureThread(platform::StopToken& token) {
  // The pause doubles with each failure up to a ceiling: 1000, 2000, 4000, 8000, then 10000. A
  // wait that succeeds sets it back to 1000.
  DWORD backoff = 1000;
  while (!token.stop_requested()) {
    // The local shared_ptr keeps the events alive during the wait.
    std::shared_ptr<clsboard::CaptureEvents> events = m_pLattice ? m_pLattice->CaptureEvents() : nullptr;
    if (!events) {
      // No board: wait, with a growing pause, instead of spinning.
      uint32_t count = 0;
      if (m_NoEventsRate.Due(&count)) {
        platform::DebugTraceF("[m_pClsLattice] capture board not open: capture thread waits [%u]", count);
      }
      if (!token.SleepOrStop(backoff)) break;
      backoff = std::min<DWORD>(backoff * 2, 10000);
      continue;
    }
    // The short limit lets the loop look at the stop request even when no field arrives.
    const DWORD r = events->WaitAny(100);
    if (r == clsboard::kWaitTimeout) continue;
    // Results without a usable event index are treated like a missing board; retrying at once
    // could spin.
    if (r == clsboard::kWaitAbandoned || r == clsboard::kWaitFailed || r >= clsboard::kWaitObject0 + 64) {
      if (!token.SleepOrStop(backoff)) break;
      backoff = std::min<DWORD>(backoff * 2, 10000);
      continue;
    }
    backoff = 1000;
    // Reset before the buffers are looked at, so a field that arrives meanwhile wakes the
    // next wait; buffers left waiting are taken without a wait.
    events->Reset(static_cast<int>(r - clsboard::kWaitObject0));
    bool more = true;
    while (more && !token.stop_requested()) {
      // One buffer per channel and round, so a busy channel cannot hold up the others. Rounds go
      // on until no channel has a buffer waiting or a stop is requested.
      for (int ch = 0; ch < clsboard::kChannels; ++ch) m_pLattice->TakeChannelBuffer(ch);
      more = false;
      for (int ch = 0; ch < clsboard::kChannels; ++ch) more = more || m_pLattice->ChannelBufferWaiting(ch);
    }
  }
}

void CNClsLatticeDlg::StopCaptureThread() {
  m_CaptureThread.Stop();
  if (m_pLattice) m_pLattice->StopCapture();
}

// The capture thread is stopped first, because GetVideoSync resets the buffer positions it works
// with and CloseBoard ends the board it reads from.
void CNClsLatticeDlg::OnClsExit() {
  m_CaptureThread.Stop();
  if (m_pLattice) {
    m_pLattice->GetVideoSync();
    m_pLattice->DecoderReset();
    m_pLattice->CloseBoard();
  }
  platform::DebugTrace("OnClsExit");
}

// Each mask bit selects one register to write. Channels lie 16 registers apart: channel 2 has base
// 32, so its brightness is 33 and its hue 38. Offset 3 belongs to ProgramSharpness. Hue comes
// before the colour values in the parameters but has the highest bit, 16.
void CNClsLatticeDlg::ProgramDecoder(int channel, int mask, int brightness, int contrast, int hue, int colour_u,
                                     int colour_v) {
  if (!m_pLattice) return;
  const BYTE base = static_cast<BYTE>((channel % 4) * 16);
  if (mask & 1) m_pLattice->WriteDecoderRegister(kDecoderBus, base + 1, static_cast<BYTE>(brightness));
  if (mask & 2) m_pLattice->WriteDecoderRegister(kDecoderBus, base + 2, static_cast<BYTE>(contrast));
  if (mask & 4) m_pLattice->WriteDecoderRegister(kDecoderBus, base + 4, static_cast<BYTE>(colour_u));
  if (mask & 8) m_pLattice->WriteDecoderRegister(kDecoderBus, base + 5, static_cast<BYTE>(colour_v));
  if (mask & 16) m_pLattice->WriteDecoderRegister(kDecoderBus, base + 6, static_cast<BYTE>(hue));
}

// Only the low four bits of the value are written: 0x17 is sent as 7.
void CNClsLatticeDlg::ProgramSharpness(int channel, int value) {
  if (!m_pLattice) return;
  m_pLattice->WriteDecoderRegister(kDecoderBus, static_cast<BYTE>((channel % 4) * 16 + 3),
                                   static_cast<BYTE>(value & 0x0F));
}

void CNClsLatticeDlg::ProgramAll() {
  for (int ch = 0; ch < 4; ++ch) {
    const ChannelValues& v = m_Values[ch];
    // 63 includes all five bits that ProgramDecoder tests, so every value is written.
    ProgramDecoder(ch, 63, v.brightness, v.contrast, v.hue, v.colour_u, v.colour_v);
    ProgramSharpness(ch, v.sharpness);
  }
}

// Mode 0 loads the day values and mode 1 the night values, the same for all channels. With another
// mode, or without a memory set, the current values are kept and simply written to the decoder
// again.
void CNClsLatticeDlg::SetDayNightDecoder(int mode) {
  const CLocalMemorySet* m = m_pEnforceSet->m_pLocalMemorySet;
  if (m && (mode == 0 || mode == 1)) {
    const ChannelValues v = mode == 0 ? ChannelValues{m->DAY_CLS_COLOR_BRIGHTNESS & 0xFF, m->DAY_CLS_COLOR_CONTRAST & 0xFF,
                                                      m->DAY_CLS_COLOR_U & 0xFF, m->DAY_CLS_COLOR_V & 0xFF,
                                                      m->DAY_CLS_COLOR_HUE & 0xFF, m->DAY_CLS_COLOR_SHARPNESS & 0xFF}
                                      : ChannelValues{m->NIGHT_CLS_COLOR_BRIGHTNESS & 0xFF,
                                                      m->NIGHT_CLS_COLOR_CONTRAST & 0xFF, m->NIGHT_CLS_COLOR_U & 0xFF,
                                                      m->NIGHT_CLS_COLOR_V & 0xFF, m->NIGHT_CLS_COLOR_HUE & 0xFF,
                                                      m->NIGHT_CLS_COLOR_SHARPNESS & 0xFF};
    for (ChannelValues& c : m_Values) c = v;
  }
  ProgramAll();
  ShowValues();
}

// Applies the day values whatever the time is.
void CNClsLatticeDlg::ApplyDecoderSettings() { SetDayNightDecoder(0); }

void CNClsLatticeDlg::DefaultSet() {
  // In order: brightness, contrast, U, V, hue and sharpness. These replace only the values held
  // here, so the next SetDayNightDecoder with mode 0 or 1 loads the configured ones again.
  for (ChannelValues& c : m_Values) c = ChannelValues{0, 100, 128, 128, 0, 7};
  ProgramAll();
  ShowValues();
}
