// CClsLattice: the analog tracking camera's input from the capture board, and
// CNClsLatticeDlg, the board's control object with the capture-done thread.
//
// Every captured 704 x 240 YUYV field becomes a 320 x 240 colour frame and a 320 x 240
// grey frame. While the processing switch is on, the frame is shown in the tracking view
// and the grey frame goes to the trackers (the frame sink, the tracking view's
// FeedFrame). Frames can be recorded to MJPG files with their index files and replayed
// through the same processing; a test picture, a burst of eight grey frames for the
// settings object and the analog evidence pictures of the decisions are taken on request.
//
// A replayed recording feeds the trackers, the burst and the evidence pictures only in
// simulation mode (SINULATION_MODE 1, no board); on a live station a replay is only shown.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sync.h"
#include "platform/win_types.h"
#include "sdk/capture_board.h"
#include "services/report_rate.h"
#include "ui/dialog.h"
#include "ui/gdi.h"

class CLocalInfoSet;
class CFileManage;

#pragma pack(push, 1)
// The bitmap header of the colour frame: 320 x 240, 24 bits, with a grey palette.
struct ColourDibInfo {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[256];
};
#pragma pack(pop)

class CClsLattice {
 public:
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 240;
  static constexpr size_t kColourBytes = static_cast<size_t>(kWidth) * kHeight * 3;  // 230,400
  static constexpr size_t kGreyBytes = static_cast<size_t>(kWidth) * kHeight;
  static constexpr int kConvertWidth = 352;
  static constexpr uint32_t kMaxIndexFrames = 200000;   // the replay's offset table
  static constexpr uint32_t kMaxRecordBytes = 200000;   // the replay's read buffer
  static constexpr int kFramesPerFile = 108000;         // an hour at 30 frames a second
  static constexpr uint64_t kBytesPerFile = 2000000001ull;

  explicit CClsLattice(CLocalInfoSet* settings);
  ~CClsLattice();
  CClsLattice(const CClsLattice&) = delete;
  CClsLattice& operator=(const CClsLattice&) = delete;

  // --- Board.
  void InitCaptureBuffers();
  int DeviceInit();  // 1 board ready, 0 failure
  void GetVideoSync();
  void InitVideoChannels();
  void StopCapture();
  void DecoderReset();
  void CloseBoard();
  void WriteDecoderRegister(BYTE bus, BYTE reg, BYTE value);
  std::shared_ptr<clsboard::CaptureEvents> CaptureEvents() const { return m_pEvents; }
  // Takes the channel's next buffer when the board filled it: a field without error is
  // processed and counted; the buffer is handed back either way. True when one was taken.
  bool TakeChannelBuffer(int channel);
  // True when the channel's next buffer is already filled.
  bool ChannelBufferWaiting(int channel);

  // --- Frames.
  void ProcessLiveFrame(const BYTE* field);
  // Where the grey frames go while the processing switch is on (the tracking view).
  void SetFrameSink(std::function<void(const BYTE* grey)> sink);
  void SetProcessing(int on) { m_bProcessing.store(on); }
  int Processing() const { return m_bProcessing.load(); }
  // YUYV field to 352 x 240 blue-green-red pixels.
  static void ConvertFieldToBgr(const BYTE* field, BYTE* bgr);
  // BT.601 luma of blue-green-red pixels, truncated.
  static BYTE GreyOfBgr(const BYTE* bgr) {
    return static_cast<BYTE>((114 * bgr[0] + 587 * bgr[1] + 299 * bgr[2]) / 1000);
  }
  const BYTE* ColourFrame() const { return m_ColourFrame.data(); }
  const BYTE* ReversedFrame() const { return m_ReversedFrame.data(); }
  const BYTE* GreyFrame() const { return m_GreyFrame.data(); }

  // --- Requests of other parts.
  // kind 1: capture folder, 2: data folder.
  void RequestTestPicture(int kind);
  void RequestEightFrames();
  // A speed-evidence (speed = true) or evidence picture of camera 0 or 1 to `path`.
  bool RequestEvidencePicture(int camera, const char* path, bool speed);
  void SendTrackingImageNotice();
  int FrameNumber() const { return m_nFrameNumber.load(); }
  int FrameCount() const { return m_nFrameCount.load(); }
  int FrameArrived() const { return m_bFrameArrived.load(); }
  int ChannelFrameCount(int channel) const;
  uint32_t BadFields() const { return m_nBadFields.load(); }

  // --- MJPG recording and replay.
  void StartMjpgRecording();
  void RecordMjpgFrame(const BYTE* reversed_bgr);
  void StopMjpgRecording();
  bool Recording() const { return m_bRecording.load(); }
  int RecordedFrames() const { return m_nRecordFrames; }
  const std::string& RecordingPath() const { return m_strRecordPath; }
  // Opens a recording for replay (its index is read, or built and written). False when
  // the file cannot be opened.
  bool OpenMjpgFile(const char* path);
  void ReplayStep();
  void PlayMjpg(int direction);   // 0 forward, 1 reverse
  void PauseMjpg(int direction);
  void SetReplayPeriod(DWORD ms) { m_nReplayPeriod.store(ms); }
  uint32_t ReplayFrames() const;
  int ReplayIndex() const;
  uint32_t ReplayOffset(uint32_t frame) const;
  // The "FileOpen" command without its file dialog: opens the recording, switches the
  // processing on, shows its first frame and sends the tracking view the lane changes of
  // the signal lanes.
  bool OpenRecordingForReplay(const char* path);

  static std::string IndexPathOf(const std::string& path);

 private:
  friend class MjpgRecorderProbe;  // the tests' access to the recorder's counts
  void ProcessFrameFrom(bool live);
  void SaveTestPicture(int kind);
  int SaveEvidencePicture(int camera, bool speed);
  void ReplayThread(platform::StopToken& token);
  bool LoadIndex(const std::string& index_path, long file_size);
  void BuildIndex(long file_size);
  void Log(const char* text);

  CLocalInfoSet* m_pEnforceSet;
  std::unique_ptr<CFileManage> m_pFileManage;

  // Board.
  std::shared_ptr<clsboard::CaptureBoard> m_pBoard;
  std::shared_ptr<clsboard::CaptureEvents> m_pEvents;
  BYTE m_byMaxDevice = 0;
  WORD m_wSubDeviceId = 0;
  BYTE* m_pBufferBase[clsboard::kChannels] = {};
  BYTE m_byNextBuffer[clsboard::kChannels] = {};
  BYTE m_byFrameCounter[clsboard::kChannels] = {};
  BYTE m_bySync[clsboard::kChannels] = {};
  bool m_bBuffersReady = false;

  // Frames.
  std::mutex m_csFrame;  // live and replayed frames are processed one at a time
  std::vector<BYTE> m_Convert;        // 352 x 240 x 3
  std::vector<BYTE> m_ColourFrame;    // top row first
  std::vector<BYTE> m_ReversedFrame;  // bottom row first
  std::vector<BYTE> m_GreyFrame;      // top row first
  ColourDibInfo m_ColourHeader{};
  std::function<void(const BYTE*)> m_FrameSink;
  std::atomic<int> m_bProcessing{0};
  std::atomic<int> m_bFrameArrived{0};
  std::atomic<int> m_nFrameNumber{0};
  std::atomic<int> m_nFrameCount{0};
  std::atomic<uint32_t> m_nBadFields{0};
  CReportRate m_BadFieldRate{60000};

  std::atomic<int> m_nTestKind{0};
  std::atomic<int> m_bTestRequest{0};
  std::atomic<int> m_bGrabRequest{0};
  int m_nGrabIndex = 0;
  char m_szSpeedPath[2][256] = {};
  char m_szEvidencePath[2][256] = {};
  std::atomic<int> m_bSpeedRequest[2] = {};
  std::atomic<int> m_bEvidenceRequest[2] = {};
  std::vector<BYTE> m_JpegWork;

  // Recording.
  std::mutex m_csRecord;
  std::atomic<bool> m_bRecording{false};
  FILE* m_pRecordFile = nullptr;
  int m_nRecordFrames = 0;
  uint64_t m_nRecordBytes = 0;
  std::string m_strRecordPath;
  std::vector<BYTE> m_RecordJpeg;

  // Replay.
  mutable std::mutex m_csReplay;
  bool m_bReplayReady = false;
  std::string m_strReplayPath;
  FILE* m_pReplayFile = nullptr;
  std::vector<uint32_t> m_Offsets;
  uint32_t m_nReplayFrames = 0;
  int m_nReplayIndex = 0;
  std::atomic<int> m_nDirection{0};
  std::atomic<DWORD> m_nReplayPeriod{30};
  platform::Event m_PlayEvent{true, false};
  std::vector<BYTE> m_ReplayRead;
  std::vector<BYTE> m_ReplayFrame;
  CReportRate m_ReplayErrorRate{60000};
  platform::StoppableThread m_ReplayThread;
};

// The capture board's control window "CLS Control" (template 196): start, stop and reset
// of the board, the decoder's picture values for the day and the night, a test picture,
// and MJPG recording and replay. It owns the capture-done thread and loads the decoder
// values at start and at every day/night change. Closing only hides it.
enum ClsLatticeControl : int {
  IDC_CLS_STOP = 1521,
  IDC_CLS_START = 1522,
  IDC_CLS_IMAGE_SAVE = 1523,
  IDC_CLS_BRIGHTNESS = 1524,
  IDC_CLS_CONTRAST = 1525,
  IDC_CLS_COLOR_U = 1526,
  IDC_CLS_COLOR_V = 1527,
  IDC_CLS_HUE = 1528,
  IDC_CLS_SHARPNESS = 1529,
  IDC_CLS_CLOSE = 1530,
  IDC_CLS_DEFAULT = 1531,
  IDC_CLS_DAY_NIGHT = 1534,
  IDC_CLS_SET_SAVE = 1536,
  IDC_CLS_RESET = 1537,
  IDC_CLS_FILE_OPEN = 1538,
  IDC_CLS_RUN_STOP = 1539,
  IDC_CLS_PLAY = 1540,
  IDC_CLS_PLAY_BACK = 1541,
  IDC_CLS_MJPG_START = 1542,
  IDC_CLS_MJPG_STOP = 1543,
  IDC_CLS_STEP5 = 1544,
  IDC_CLS_BACK5 = 1545,
  IDC_CLS_FAST = 1546,
  IDC_CLS_EDIT_BRIGHTNESS = 1334,
  IDC_CLS_EDIT_CONTRAST = 1335,
  IDC_CLS_EDIT_HUE = 1337,
  IDC_CLS_EDIT_COLOR_U = 1532,
  IDC_CLS_EDIT_COLOR_V = 1533,
  IDC_CLS_EDIT_SHARPNESS = 1535,
};

class CNClsLatticeDlg : public CDialog {
 public:
  static constexpr BYTE kDecoderBus = 'P';

  CNClsLatticeDlg(CLocalInfoSet* settings, CClsLattice* lattice, CWnd* parent = nullptr);
  ~CNClsLatticeDlg() override;

  void StartCaptureThread();
  void StopCaptureThread();
  void OnClsExit();
  bool CaptureThreadRunning() const { return m_CaptureThread.running(); }

  // Writes the held values of a channel: mask 1 brightness, 2 contrast, 4 colour U,
  // 8 colour V, 16 hue.
  void ProgramDecoder(int channel, int mask, int brightness, int contrast, int hue, int colour_u, int colour_v);
  void ProgramSharpness(int channel, int value);
  void ApplyDecoderSettings();
  // 0 day values, 1 night values, others the held values; all four channels.
  void SetDayNightDecoder(int mode);
  void DefaultSet();

  struct ChannelValues {
    int brightness, contrast, colour_u, colour_v, hue, sharpness;
  };
  ChannelValues Values(int channel) const { return m_Values[channel & 3]; }

  // --- The window.
  BOOL OnInitDialog() override;
  // A slider moved (scroll codes 0 to 5): the current channel takes its value.
  void OnSliderMoved(int id, UINT code, int pos);
  void OnSetSave();
  void OnFileOpen();
  // The sliders and edits show the current channel's values.
  void ShowValues();

 protected:
  void OnClose() override;  // hides
  void OnCancel() override;  // hides
  // The recording to replay; the default runs the open-file dialog.
  virtual bool ChooseRecording(std::string* path);

 private:
  void CaptureThread(platform::StopToken& token);
  void ProgramAll();

  CLocalInfoSet* m_pEnforceSet;
  CClsLattice* m_pLattice;
  int m_nChannel = 0;  // the channel the sliders act on
  ChannelValues m_Values[4] = {};
  platform::StoppableThread m_CaptureThread;
  CReportRate m_NoEventsRate{60000};
};
