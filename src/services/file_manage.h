// CFileManage: the one writer of the station's log files and of its diagnostic and proof
// image files.
//
// Every writer builds its path and its line or picture, opens the file, writes and
// closes it on the caller's thread; no file stays open. Day files follow each line's own
// time stamp. Paths are station paths (CP949; see platform/paths.h).
//
// Modes: mode 1 is a full instance, mode 0 writes logs only. With mode 1 the flag says
// whether the instance owns the image buffers and the plate result folders (1) or not (2).
// Image writers with the suffix One use camera one's buffers, Two camera two's; each set
// is used under its own lock, so two decision threads never share a buffer at once.
#pragma once

#include <ctime>
#include <memory>
#include <mutex>
#include <string>

#include "platform/win_types.h"
#include "services/vehicle_record.h"

class CLocalInfoSet;
class CProfileLoad;
class StopLineSurface;
struct ImageRecordFields;  // the fields of either record form that the image writers read

// Log folders.
inline constexpr const char* kSystemLogFolder = "d:/System_Log";
inline constexpr const char* kEventLogFolder = "d:/M3QT2_Log";

class CFileManage {
 public:
  CFileManage(CLocalInfoSet* settings, int mode, int flag);
  virtual ~CFileManage();
  CFileManage(const CFileManage&) = delete;
  CFileManage& operator=(const CFileManage&) = delete;

  // --- Logs. A log line whose folder is missing creates the folder; a line longer than
  // its buffer is cut and keeps its line end.

  // d:/System_Log/<yyyy>/<yyyymmdd>.<LOCAL_ADDRESS>: "hh:mm:ss:mmm : text \n", stamped
  // with the local time of the call (the time argument is not used).
  void WriteSystemLog(time_t unused, const char* text);
  // d:/M3QT2_Log/<yyyymmdd>.<addr>: "yyyymmddhhmmss;cc;llll;text\n" at the given time.
  void WriteEventLog(time_t t, int code, const char* text);
  // d:/System_Log/<yyyy>/Lamp<mmdd>.<addr>: one lamp line, for the direction letters 'u'
  // and 'v' only. The red time is not written.
  void WriteLampLog(int camera, BYTE lamp_bits, char direction, int level_red, int level_yellow,
                    int level_left, int level_green, int red_time = 0);
  // d:/System_Log/<yyyy>/<yyyymmdd>_stopline.<addr>: "yyyymmddhhmmss: text \n".
  void WriteStopLineLog(time_t t, const char* text);
  // d:/System_Log/<yyyy>/<yyyymmdd>_is.<addr>: as the system log.
  void WriteIsLog(time_t unused, const char* text);
  // d:/System_Log/<yyyy>/<yyyymmdd>_ip<k>.csv: "hh:mm:ss:mmm, text \n"; k from the low byte
  // of the code (10-14 gives 1 ... 40-44 gives 7, 45 and above 8); below 10 nothing.
  void WriteIpCsvLog(int code, int unused, const char* text);

  // Writes the camera's proof number to ProofSeqIndex.dat (only while QMWB_TEST_MODE was
  // 1 when this full instance was made).
  void SaveProofSeqIndex(int camera);

  // --- Image files. JPEG writers return 1 when the file was written, else 0.

  // kind 'X': <data folder>/PlateRegion_<number + 1>.bmp; 'B': <BMP_DIRECTORY>/BkgImage.bmp;
  // other kinds: <BMP_DIRECTORY>/<mmdd>/<kind>-dd-hhmmss-<plate>[nn]-<last>.bmp ('A' with a
  // negative number is written as 'N').
  void SavePlateRegionBmpImageOne(char kind, BYTE** rows, time_t t, const char* plate_text, int number,
                                  int width, int height, int last);
  void SavePlateRegionBmpImageTwo(char kind, BYTE** rows, time_t t, const char* plate_text, int number,
                                  int width, int height, int last);
  // <data folder>/CamFullImage.jpg (CamFullImage2.jpg), grey JPEG at DAY_QVALUE.
  int SaveCamFullJpgImageOne(time_t unused, char unused_kind, int width, int height, BYTE* pixels);
  int SaveCamFullJpgImageTwo(time_t unused, char unused_kind, int width, int height, BYTE* pixels);
  // <BMP_DIRECTORY>/JPG/<mmdd today>/<1|2>/mmdd-hhmmssmmm[index].jpg.
  int SaveJpgImageOne_Loop(DtuInfoLoop* record, BYTE** rows, int index, int width, int height);
  int SaveJpgImageOne(DtuInfo* record, BYTE** rows, int index, int width, int height);
  int SaveJpgImageTwo_Loop(DtuInfoLoop* record, BYTE** rows, int index, int width, int height);
  int SaveJpgImageTwo(DtuInfo* record, BYTE** rows, int index, int width, int height);
  // D:/ImageSpd/<mmdd>/<1|2>/...: grey BMP of crop width x twice the crop height.
  void SaveImageSpdBmpOne(BYTE** rows, time_t t, const char* plate_text, int kind, int lane, int value_a,
                          int value_b, float speed);
  void SaveImageSpdBmpTwo(BYTE** rows, time_t t, const char* plate_text, int kind, int lane, int value_a,
                          int value_b, float speed);
  // d:/Evidence/<yyyy>/<yyyymmdd>/<1|2>/...: grey JPEG of crop width x twice the crop height.
  int SaveEvidenceJpgImageOne(BYTE** rows, time_t t, const char* plate_text16, int kind, DtuInfo* record);
  int SaveEvidenceJpgImageTwo(BYTE** rows, time_t t, const char* plate_text16, int kind, DtuInfo* record);
  // <BMP_DIRECTORY>/<mmdd>/<folder_no>/...: the speed picture; the name carries the
  // record's signed value x 10 after "- " (0 or more) or "--" (negative).
  int SaveSpeedJpgImageOne_Loop(DtuInfoLoop* record, BYTE** rows, int folder_no, const char* text, int width,
                                int height);
  int SaveSpeedJpgImageOne(DtuInfo* record, BYTE** rows, int folder_no, const char* text, int width, int height);
  int SaveSpeedJpgImageTwo_Loop(DtuInfoLoop* record, BYTE** rows, int folder_no, const char* text, int width,
                                int height);
  int SaveSpeedJpgImageTwo(DtuInfo* record, BYTE** rows, int folder_no, const char* text, int width, int height);
  // The plate result folder (by plate state and reason letter)/<mmdd>/...bmp.
  void SavePlateRecogBmpImage_Loop(DtuInfoLoop* record, int plate_state, const char* plate_text, BYTE** rows,
                                   int width, int height);
  void SavePlateRecogBmpImage(DtuInfo* record, int plate_state, const char* plate_text, BYTE** rows, int width,
                              int height);
  // Proof images: a 1024 x 960 crop around the plate box (left, top, right, bottom) of the
  // frame, written into `folder` while the file-save switch is on.
  int SaveProofJpgImageOne_Loop(const char* folder, char reason, DtuInfoLoop* record, int left, int top, int right,
                                int bottom, BYTE** rows, const char* plate_text, int width, int height);
  int SaveProofJpgImageOne(const char* folder, char reason, DtuInfo* record, int left, int top, int right,
                           int bottom, BYTE** rows, const char* plate_text, int plate_kind, int width, int height);
  int SaveProofJpgImageTwo_Loop(const char* folder, char reason, DtuInfoLoop* record, int left, int top, int right,
                                int bottom, BYTE** rows, const char* plate_text, int width, int height);
  int SaveProofJpgImageTwo(const char* folder, char reason, DtuInfo* record, int left, int top, int right,
                           int bottom, BYTE** rows, const char* plate_text, int plate_kind, int width, int height);
  // <BMP_DIRECTORY>/<mmdd>/Full/dd-hhmmssmmm-Full.bmp of the whole frame (IMAGE_WIDTH x
  // IMAGE_HEIGHT bytes at `pixels`).
  void WriteTestImageFullBmpImage(int unused, BYTE* pixels, time_t t);
  // d:/Capture_img/RoadImage.<addr> (kind 102) or CarImage.<addr> (103), JPEG at `quality`.
  int SaveCaptureImage(int unused, int kind, BYTE* pixels, int quality, int width, int height);

  // --- Stop-line images.
  // Builds the two drawing surfaces (the main dialog passes 1400, 1800 and its window's
  // device context, which is not needed here).
  void InitTextOverlayDC(int width, int height, const void* reference_dc = nullptr);
  // Paints the grey band at the camera's plate line, encodes the frame and writes it to
  // <BMP_DIRECTORY>/<mmdd>/<folder_no>/<result folder>/mmdd-hhmmssmmm-<folder_no>-<plate>.jpg.
  int SaveStopLineImageOne(DtuInfo* record, BYTE* pixels, int folder_no, const char* plate_text16, int plate_kind,
                           int width, int height, int result);
  int SaveStopLineImageTwo(DtuInfo* record, BYTE* pixels, int folder_no, const char* plate_text16, int plate_kind,
                           int width, int height, int result);

  // --- State (read by tests and by the owner).
  CLocalInfoSet* m_pEnforceSet;
  CProfileLoad* m_pProofSeqIndex = nullptr;  // ProofSeqIndex.dat, QMWB test mode only
  int m_nMode;
  BYTE m_byPlateFolderFlag;
  int m_nCropWidth[4] = {};
  int m_nCropHeight[4] = {};
  // Image buffers per camera (one, two): packing, proof packing, JPEG; all of
  // m_nBufferSize bytes. The full-frame matrix is IMAGE_WIDTH x IMAGE_HEIGHT.
  size_t m_nBufferSize = 0;
  BYTE* m_pPackImage[2] = {};
  BYTE* m_pProofPackImage[2] = {};
  BYTE* m_pJpegImage[2] = {};
  BYTE** m_pFullFrame[2] = {};
  char m_szMistakePlateDir[64] = {};
  char m_szOkPlateCarDir[64] = {};
  char m_szNotPlateCarDir[64] = {};
  char m_szOkPlateTruckDir[64] = {};
  char m_szNotPlateTruckDir[64] = {};
  int m_nFontHeight = 0;  // 20
  int m_nFontWidth = 0;   // 18

  // Text of the evidence and stop-line names: a copy of the 16-byte plate text in which
  // every '?' is 'X', with the other byte of its two-byte character (pairs 0-1, 2-3,
  // 6-7; 0-1, 2-3, 7-8 for plate kind 19).
  static void MaskPlateText(const char* plate_text16, int plate_kind, char out[17]);
  // The band of the stop-line images: rows y to y + 19, columns x to x + 971, grey 150,
  // clipped to the frame.
  static constexpr int kBandWidth = 54 * 18;
  static constexpr int kBandHeight = 20;

 private:
  int SaveJpgImage(int cam, const ImageRecordFields& rec, BYTE** rows, int index, int width, int height);
  int SaveSpeedJpgImage(int cam, const ImageRecordFields& rec, BYTE** rows, int folder_no, const char* text, int width,
                        int height);
  void SavePlateRegionBmpImage(char kind, BYTE** rows, time_t t, const char* plate_text, int number, int width,
                               int height, int last);
  void SaveImageSpdBmp(int cam, BYTE** rows, time_t t, const char* plate_text, int kind, int lane, int value_a,
                       int value_b, float speed);
  int SaveEvidenceJpgImage(int cam, BYTE** rows, time_t t, const char* plate_text16, int kind, DtuInfo* record);
  void SavePlateRecogBmp(const ImageRecordFields& rec, int plate_state, const char* plate_text, BYTE** rows, int width,
                         int height);
  int SaveProofJpgImage(int cam, const char* folder, char reason, const ImageRecordFields& rec, int left, int bottom,
                        BYTE** rows, const char* plate_text, int plate_kind, int width, int height);
  int SaveCamFullJpgImage(int cam, const char* file_name, int width, int height, BYTE* pixels);
  int SaveStopLineImage(int cam, DtuInfo* record, BYTE* pixels, int folder_no, const char* plate_text16,
                        int plate_kind, int width, int height, int result);
  // Copies `height` rows of `width` bytes one after another into the camera's packing
  // buffer and encodes them at `quality` into its JPEG buffer; false when the picture
  // does not fit the buffers or the encoder fails. The caller holds m_csImage[cam].
  bool EncodeRows(int cam, BYTE** rows, int width, int height, int quality, DWORD* jpeg_size);
  void AllocateBuffers();
  const char* Address() const;
  int DayQuality() const;

  std::mutex m_csImage[2];
  std::unique_ptr<StopLineSurface> m_pOverlay[2];
};
