// CMakeViolationFile: the evidence file maker.
//
// One thread drains the make-file queue (PREPAREQUEUEINFO), hands each job to the writer
// of its kind and trigger mode (DETECTOR_KIND) and then frees the job's violation record
// for the next vehicle. Every writer checks its record, builds the whole file in memory
// and writes it under a name that no other file has: the bytes go to an unnamed file in
// the target folder and get their name only once they are on disk, so the companion
// programs never see a part of a file. Producers queue jobs through PushMakeFileJob
// (evidence/make_file_queue.h).
//
// Use: the main dialog makes one object at start-up, after the shared blocks exist,
//     maker = new CMakeViolationFile(settings, status_window, main_view);
// and deletes it at shutdown; the destructor stops and joins the thread. The status
// window and the main view may be null (nothing is shown then).
//
// The writers are virtual so that the edition-3 program can replace them. A derived class
// starts the thread once it is whole (start_thread false, then StartThread) and stops it
// in its own destructor, since the thread calls the writers.
#pragma once

#include <ctime>
#include <memory>
#include <mutex>
#include <string>

#include "evidence/maker_interfaces.h"
#include "evidence/make_file_queue.h"
#include "platform/sync.h"
#include "platform/win_types.h"
#include "services/shared_memory_blocks.h"

class CLocalInfoSet;
class CFileManage;

// Messages of the file maker.
inline constexpr UINT kMakerQueueMessage = 0x411;   // to the main window, wParam 457: queue empty
inline constexpr WPARAM kMakerQueueEmpty = 457;
inline constexpr UINT kMakerWatchdogMessage = 0x413;  // to "Quorrel", wParam 101: a file was written
inline constexpr WPARAM kMakerFileWritten = 101;
inline constexpr UINT kMakerMaintMessage = 0x40F;   // to "Pellund", wParam 103: a file for it
inline constexpr WPARAM kMakerMaintFile = 103;
inline constexpr const char* kMakerWatchdogTitle = "Quorrel";
inline constexpr const char* kMakerMaintTitle = "Pellund";

// Evidence folders.
inline constexpr const char* kEnforceImgFolder = "d:/enforce_img/";
inline constexpr const char* kEnfTempImgFolder = "d:/enf_Temp_img/";
inline constexpr const char* kNotPlateFolder = "d:/not_plate/";
inline constexpr const char* kMaintImgFolder = "d:/maint_img/";
inline constexpr const char* kTestCarFolder = "d:/TestCar_img/";
inline constexpr const char* kTruckLengthFolder = "d:/Truck_Length/";
inline constexpr const char* kBackupVolFolder = "d:/backup_vol/";
inline constexpr const char* kDeleteImgFolder = "d:/delete_img";

class CMakeViolationFile : public CCreateMMF {
 public:
  // Opens the shared blocks, makes its own file writer, loads the deviation thresholds,
  // starts a counting period and (unless start_thread is false: tests drive the queue by
  // hand) starts the queue thread.
  CMakeViolationFile(CLocalInfoSet* settings, CMakerStatusWindow* status_window, CMakerMainView* main_view,
                     bool start_thread = true);
  ~CMakeViolationFile() override;
  CMakeViolationFile(const CMakeViolationFile&) = delete;
  CMakeViolationFile& operator=(const CMakeViolationFile&) = delete;

  // Starts the queue thread (the constructor does unless told not to; a derived class
  // starts it once it is whole, as the thread calls the virtual writers).
  void StartThread();
  // Stops and joins the queue thread (the destructor does it too).
  void StopThread();

  // --- The queue.
  // Takes the next job and handles it as the thread does; false when the queue was empty.
  bool HandleNextJob();
  // Dispatches one job (a copy taken from the queue) with the generation of its record's
  // reservation, then frees the record when it still holds that reservation.
  void HandleJob(const MakeFileJob& job, DWORD generation);

  // --- Writers, called by the queue thread only (Parts of the speed, signal and side
  // files). Each works on the job's copy of its record.
  virtual int MakeSpeedFile(char reason, int slot, int queue, DWORD left_turn);
  virtual int MakeSpeedFile_Loop(char reason, int slot, int queue, DWORD left_turn);
  virtual int MakeSignalViolationFile(DWORD code, int slot, int queue, DWORD course, const BYTE* image);
  virtual int MakeSignalViolationFile_Loop(DWORD code, int slot, int queue, DWORD course, const BYTE* image);
  virtual void MakeSignalNotPlateFile(DWORD code, int slot, int queue, DWORD course, const BYTE* image);
  virtual void NotRecogPlate(char reason, int slot, int queue);
  virtual void NotRecogPlate_Loop(char reason, int slot, int queue);
  virtual void MakeTruckLengthFile(int slot, int queue);
  virtual void MakeTruckLengthFile_Loop(int slot, int queue);
  virtual void MakeSoftTriggerFile(char reason, int slot, int queue);
  virtual void MakeSoftTriggerFile_Loop(char reason, int slot, int queue);
  virtual int MakeMaintCaptureFile(DWORD param1, int slot, int queue, DWORD param2, const BYTE* image);
  virtual int MakeMaintCaptureFile_Loop(DWORD param1, int slot, int queue, DWORD param2, const BYTE* image);
  virtual int MakeTestCarFile(char reason, int slot, int queue, DWORD left_turn);

  // --- Speed-limit and repeat checks (1 go on / 0 drop; the repeat checks 0 go on / 1
  // repeat).
  int CheckSpeedLimitError(int camera, char reason, int slot, int queue, int class_byte, int length_byte,
                           time_t record_time);
  int CheckSpeedLimitErrorLength(int camera, char reason, int slot, int queue, int class_byte, int length_byte,
                                 time_t record_time);
  int CheckVehicleFileDuplicate1(int camera, char reason, int slot, int queue, time_t record_time);
  int CheckVehicleFileDuplicate2(int camera, char reason, int slot, int queue, time_t record_time);
  int CheckVehicleFileDuplicate1Set1(int camera, char reason, int slot, int queue, time_t record_time);
  int CheckVehicleFileDuplicate2Set1(int camera, char reason, int slot, int queue, time_t record_time);

  // --- Record texts and small services (also used by the decisions).
  void WriteMakerLog(int to_log, time_t unused, const char* text);
  void WriteMakerIsLog(int to_log, time_t unused, const char* text);
  // Local time of "yyyymmddhhmmss" (non-digits read as 0).
  static time_t ParseRecordTime(const char* text14);
  // The signal-state number 0 to 6 of a lamp state byte for the lamp head type.
  int GetLaneFileKind(BYTE lamp);
  void ShowSignalViolationText(int camera, int code);
  static int GetUnitsDigit(int v) { return v % 10; }
  static int GetTensDigit(int v) { return (v % 100) / 10; }
  static int GetHundredsDigit(int v) { return (v % 1000) / 100; }
  // Rewrites a "%4.3f" text in place as exactly `width` characters with leading zeros
  // (width 8: "12.345" becomes "0012.345"); the buffer holds at least width + 1 bytes.
  static void ZeroPadTimeText(char* text, int width);

  // --- Services of the main window.
  int InitLaneVehicleInfo();
  void CheckSignalFaultStop();
  void MovePassVehicleFileToDelete(int camera);
  void LoadFileDiviationImage();

  // --- State (read by the main window and by tests).
  CLocalInfoSet* m_pEnforceSet;
  CMakerStatusWindow* m_pEnforceStsDlg;
  std::unique_ptr<CFileManage> m_pFileManage;
  CMakerMainView* m_pVehicleView;
  int m_nLastSignalTime = 0;
  int m_nSignalRunCount = 0;
  time_t m_nLastFileTime = 0;
  int m_nSameTimeCount = 0;
  struct LastVehicle {
    char szSpeed[4];
    char cLane[2];
    char szTime[7];
    char szPlate[13];
    TIMEB32 tmStored;
  };
  LastVehicle m_LastVehicle[2] = {};
  int m_nTestSpeedCnt = 0;
  int m_nTestSignalCnt = 0;
  int m_nTestSignalCnt2 = 0;
  int m_nTestSignalSubCnt = 0;
  int m_nTestSpeedSubCnt = 0;
  int m_nSignalFaultCnt = 0;
  int m_nFileDiviationImage[8] = {};
  // Jobs refused by the file maker itself (record taken by another vehicle, bad indexes,
  // a track block that breaks its limits).
  uint32_t m_nJobsRefused = 0;

 protected:
  // The job's copy of its record, or null when (queue, slot) is not the current job's.
  VolInfo* JobRecord(int queue, int slot);
  // "car" or "plate" when that picture of the job's copy does not start as a JPEG does
  // (a plate picture of size 0 passes); null when both do.
  const char* NotJpegPicture(const VolInfo& rec) const;
  const BYTE* JobCarJpeg() const { return m_pJobCar.get(); }
  const BYTE* JobPlateJpeg() const { return m_pJobPlate.get(); }

  // Shown: the camera's message line; logged: trace and system log; traced: trace only.
  void Show(int camera, const std::string& text);
  void Log(const std::string& text) { WriteMakerLog(1, 0, text.c_str()); }
  void Trace(const std::string& text) { WriteMakerLog(0, 0, text.c_str()); }
  void LogShow(int camera, const std::string& text) {
    Log(text);
    Show(camera, text);
  }
  void IsLog(const std::string& text) { WriteMakerIsLog(1, 0, text.c_str()); }

  // The current local time of the station clock.
  static time_t Now();

  // Year of szDate; a record outside [lo, hi] is refused with the caller's text and a
  // second line that names the bounds, so that a wrong clock is seen.
  int RecordYear(const VolInfo& rec) const;
  void LogYearBounds(int year, int lo, int hi);

  // The evidence tail: fifteen "%03d" DTU bytes, "00000000", then the vehicle text (or,
  // with dtu_text, the DTU bytes up to their first zero byte), each at most 23 bytes.
  static std::string StandardTail(const VolInfo& rec, bool dtu_text);
  // The loop signal tail: twenty "%03d" DTU bytes.
  static std::string LoopSignalTail(const VolInfo& rec);
  // Head (113 bytes) + "%07d" car size + car + "%07d" plate size + plate (+ track
  // blocks) + tail.
  std::string AssembleEvidence(const VolInfo& rec, const TrackJpegBlock* track, int track_count,
                               const std::string& tail) const;

  // The same-second counter moves for the record time (every writer that forms a name).
  void MoveSameSecondCounter(const VolInfo& rec);
  // The two name characters: the first two of "%c%d" (lane character, counter), or of
  // "%d%d" (lane number, counter) with numeric_lane.
  std::string LaneCounterChars(const VolInfo& rec, bool numeric_lane);
  // Checks the parts of a name that come from the record and the settings.
  bool NameFieldsValid(const VolInfo& rec, int camera);
  std::string StationCode() const;

  // Writes the bytes as a new file named folder + date + time + two + "." + code: the
  // second of the two characters steps through the ten digits (from its own) until a
  // name is free in the folder and in `also_free_in` (when not empty). Returns the path
  // and sets *name (22 characters); empty on failure, after a log line.
  std::string PublishEvidence(const std::string& folder, const VolInfo& rec, const std::string& two,
                              const std::string& bytes, const std::string& also_free_in, std::string* name);
  // Writes a copy (backup, QMWB) under an exact path; false when it could not be written.
  bool WriteCopy(const std::string& path, const std::string& bytes);

  // ViolationFileCounts of a camera (null outside the block).
  TrackShareInfo* Counts(int camera);
  int AllFileCount(int camera);
  void ShowCounts(int camera);
  // The enforcement mode of the camera's lane (nCamLoopChasun - 1), -1 outside the table.
  int LaneModeOfCamera(int camera);
  // The speed writers' counting of a written file.
  void CountSpeedFile(int camera, bool marked, char reason);
  // First and last vehicle of a test operation.
  void NoteFirstLastVehicle(int camera, const VolInfo& rec, bool marked);
  // The local time text, its copy in LOCALSTATUSINFO with the kind ("[S]" or "[V]").
  void ShowLastEvidenceTime(const char* kind);
  void PostFileWrittenNotice();
  void SendMaintNotice();
  bool MaintRequestPending(int camera);
  void ClearMaintRequest(int camera);

  // The folder of an evidence file by VOL_TRUCK_COM (ANPR writers).
  std::string VolTruckFolder(const char* writer);

  // --- Steps the speed and test-car writers share.
  // Slot, year (2008-2100) and age (30 s unless SINULATION_MODE) of the record.
  bool SpeedRecordCheck(const VolInfo& rec, int slot, int queue);
  // Station code, byte 61 '1' and the code digit of the letter; false (after its text)
  // for a letter that the speed writers do not file.
  bool PrepareSpeedHead(VolInfo& rec, char reason, int queue, int camera);
  // Bytes 62-84 ('0' outside test operation), 85-107 and 110-112 become '0'.
  void CleanSpeedHead(VolInfo& rec);
  // A left turn above LEFT_EXCEPT_SPEED (normal operation only); false drops the record.
  bool LeftTurnSpeedCheck(const VolInfo& rec, int queue, DWORD left_turn);
  // The image speed error limit of a speed band, and the line of all eight limits.
  int ImageSpeedThreshold(int speed);
  std::string ImageSpeedThresholdLine();
  // Steps from the image check to the notice, for a prepared record.
  // `original` is the record as it was before its head was prepared (for the log line).
  int DeliverSpeedFile(VolInfo& rec, const VolInfo& original, bool anpr, char reason, int queue, const BYTE kept[5],
                       const std::string& tail);
  // Log details of the DTU bytes: ANPR form (with `text` at the end) and loop form.
  static std::string AnprDtuDetails(const VolInfo& rec, const std::string& text);
  std::string LoopDtuDetails(const VolInfo& rec);
  // The loop correction in decimetres (LOOP_INSTALL_RECT, LOOP_DET_VERSION).
  int LoopCorrection();
  // The repeat checks with their text word ("체크1" or "체크2"); the memory is the camera's.
  int RepeatCheck(const char* word, int camera, int slot, int queue);
  int RepeatCheckSet1(const char* word, int camera, int slot, int queue);
  // The speed bounds and the lane's car and truck limits of both record forms: 1 files,
  // 0 refuses, -1 goes on with the form's own checks.
  int SpeedLimitBounds(int camera, char reason, int slot, int queue, int class_byte, bool loop);
  // The result message of a speed or test-car file.
  std::string SpeedResultText(char reason, const VolInfo& rec);

  // --- The writers' common forms.
  static constexpr int kSignalAnpr = 0;
  static constexpr int kSignalLoop = 1;
  static constexpr int kSignalNotPlate = 2;
  int SignalViolationFile(int form, DWORD code, int slot, int queue, DWORD course, const BYTE* image);
  void CountSignalFile(int camera, bool marked, int d5, bool with_speed);
  std::string LoopSignalDetails(const VolInfo& rec, int red_time);
  void NoPlateFile(bool anpr, char reason, int slot, int queue);
  void TruckLengthFile(bool anpr, int slot, int queue);
  void SoftTriggerFile(bool anpr, int slot, int queue);
  int MaintCaptureFile(bool anpr, int slot, int queue);
  // The bytes of a file for the maintenance program (soft trigger, or maintenance capture).
  std::string MaintProgramBytes(bool capture, bool anpr, const VolInfo& rec, int queue);

  // Number of queues / cameras of the opened blocks.
  int m_nVolQueues = 0;
  int m_nTrackShareCams = 0;
  int m_nTrackVolTimeCams = 0;

  // Guards the counters and pass-file paths that the main window's services share with
  // the queue thread.
  std::recursive_mutex m_csShared;

 private:
  // The thread body: takes jobs while there are any; on an empty queue tells the main
  // window and waits up to 100 ms for the next push.
  void MakeFileQueueThread(platform::StopToken& token);
  // The job's record for the writers.
  VolInfo m_JobRecord = {};
  std::unique_ptr<BYTE[]> m_pJobCar;
  std::unique_ptr<BYTE[]> m_pJobPlate;
  int m_nJobQueue = -1;
  int m_nJobSlot = -1;
  std::unique_ptr<MakeFileJob> m_pJob;
  HWND m_hMainWnd = nullptr;
  platform::StoppableThread m_MakeFileThread;
};
