// CViolationVehicle: the station's violation decision engine.
//
// One object per process. The main dialog creates it after the cameras, the DTU links,
// the iris controls and the evidence file maker, then starts it with its own window:
//     auto* engine = new CViolationVehicle(set, status, view, evidence, iris1, iris2,
//                                          nullptr, in_out, file_manage, nullptr);
//     engine->Start(main_window);   // the queue threads run from here on
//     ...
//     engine->Stop();               // stops and joins them (the destructor does too)
//
// Each enforcement camera has a queue thread (VolCheckQueueThreadOne for camera one,
// VolCheckQueueThreadTwo for camera two) that drains the camera's vehicle-image queue:
// it takes the entry at end_Q, dispatches it by its kind letter and the trigger mode
// (DETECTOR_KIND) through the dispatch table, then frees the slot and advances end_Q
// (MoveNextQueuePoint). A decision that throws is logged, counted (DecisionFailures) and
// freed like any other; the thread goes on.
//
// The members shared by both cameras take the camera index as their argument: the camera
// geometry, the work buffers and image requests, the plate-result rules, the status
// texts and logs, the violation-record builders, the reason letters and the plate calls.
// The decisions themselves (one- and two-image, test, stop-line) are the virtual hooks
// at the end of the public part; the edition-3 object overrides what it replaces.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "decision/decision_ports.h"
#include "decision/make_file_jobs.h"
#include "decision/pan_tilt_calibration.h"
#include "decision/plate_work_record.h"
#include "platform/sync.h"
#include "platform/win_types.h"
#include "services/matrix.h"
#include "services/shared_memory_blocks.h"
#include "services/vehicle_image_queue.h"
#include "services/vehicle_record.h"

class CDtuInOutList;
class CFileManage;
class CLocalInfoSet;

// Cameras that have a queue thread, work buffers and plate records.
inline constexpr int kDecisionCameras = 2;

// User messages of the decisions.
inline constexpr UINT WM_DECISION_COMPANION_40F = 0x40F;  // to "Morvik", "Kestrav", "Pellund"
inline constexpr UINT WM_DECISION_MAIN_410 = 0x410;
inline constexpr UINT WM_DECISION_QUEUE_411 = 0x411;      // wParam 451: queue display
inline constexpr UINT WM_DECISION_WATCHDOG_413 = 0x413;
inline constexpr UINT WM_DECISION_LENS_416 = 0x416;       // wParam 156/157 zoom, 251 plate grey, 255 no plate
inline constexpr UINT WM_DECISION_TRACK_41A = 0x41A;
// wParam of 0x41A: a red-lamp vehicle's record failed and was never built (lParam camera
// x 1000 + trigger index).
inline constexpr WPARAM kRedLampRecordFailed = 267;

// The kinds of queue entries the dispatch table knows.
enum class QueueEntryKind { kOneImage, kTwoImage, kTest, kBackgroundRequest, kBackgroundCheck };

struct QueueDispatchRow {
  char letter;
  QueueEntryKind kind;
};

// The dispatch table of the queue threads: 'C' one image, 'V' two images, 'T', 'O' and 'F'
// test captures, 'R' background image on request, 'b' background image of the periodic
// check. Any other letter is freed without a decision.
extern const QueueDispatchRow kQueueDispatch[7];
// The row of a letter, or null.
const QueueDispatchRow* FindQueueDispatch(char letter);

// Draws "[ 정상 운영 모드 ]" or "[ 인수 검사 모드 ]" at the bottom left of the main view.
void DisplayOperationModeText(const CLocalInfoSet& set);

class CViolationVehicle : public CCreateMMF {
 public:
  // What the engine uses besides the windows: the plate recogniser and the make-file job
  // port (null: none, and the shared blocks).
  struct Parts {
    CPlateRecognizer* recognizer = nullptr;
    CDecisionJobPort* jobs = nullptr;
  };

  // Opens the shared blocks, sets up the work buffers and records, loads both camera
  // calibrations (a missing file or key ends the process), creates the plate recognisers
  // and, in QMWB test mode, the test folders. Starts no thread. Null windows are allowed.
  CViolationVehicle(CLocalInfoSet* settings, CDecisionStatusWindow* status, CDecisionView* view,
                    CDecisionEvidence* evidence, CDecisionIris* iris_one, CDecisionIris* iris_two,
                    void* vehicle_list, CDtuInOutList* in_out, CFileManage* file_manage, void* cls_lattice,
                    Parts parts);
  CViolationVehicle(CLocalInfoSet* settings, CDecisionStatusWindow* status, CDecisionView* view,
                    CDecisionEvidence* evidence, CDecisionIris* iris_one, CDecisionIris* iris_two,
                    void* vehicle_list, CDtuInOutList* in_out, CFileManage* file_manage, void* cls_lattice)
      : CViolationVehicle(settings, status, view, evidence, iris_one, iris_two, vehicle_list, in_out, file_manage,
                          cls_lattice, Parts{}) {}
  // Stops and joins the threads, then frees the engine's own buffers. The file manager and
  // the windows belong to the caller.
  ~CViolationVehicle() override;
  CViolationVehicle(const CViolationVehicle&) = delete;
  CViolationVehicle& operator=(const CViolationVehicle&) = delete;

  // --- Life.
  // Stores the main window and starts camera one's queue thread, and camera two's with
  // ENF_CAMERA_CNT 2. False when a main window is missing or the threads already run.
  bool Start(HWND main_window);
  // Stops and joins the queue threads (a decision under way ends first).
  void Stop();
  void SetMainWindow(HWND main_window) { m_hMainWnd.store(main_window); }
  HWND MainWindow() const { return m_hMainWnd.load(); }
  bool Running(int camera) const;
  // Decisions of the camera that threw since start.
  uint32_t DecisionFailures(int camera) const;

  // Loads PanTilt_1.set and PanTilt_2.set again while the threads run. A file or key that
  // is missing keeps that camera's loaded calibration and is logged; false then.
  bool ReloadPanTiltCalibration();
  // The camera's calibration as it stands (null for a camera without one).
  std::shared_ptr<const PanTiltCalibration> Geometry(int camera) const;
  std::string CalibrationPath(int camera) const;

  // --- Queue threads (6.101).
  // The thread bodies; each returns 0 when its run flag is cleared.
  int VolCheckQueueThreadOne(platform::StopToken& token);
  int VolCheckQueueThreadTwo(platform::StopToken& token);
  // Frees the slot just decided (the save requests served first), advances end_Q,
  // releases the camera's queue lock and tells the main window. `record` is the camera's
  // plate record, or null when no decision ran.
  void MoveNextQueuePointOne(BYTE camera, int slot, PlateWorkRecord* record);
  void MoveNextQueuePointTwo(BYTE camera, int slot, PlateWorkRecord* record);

  // --- Work buffers and image requests (6.105).
  void InitCameraLaneParam();
  // Gives the camera's work buffers and plate records back to the system (they read as
  // zero again, as after the start, and come back page by page as they are written).
  // Every decision writes what it reads of them first, so a vehicle decided after it is
  // decided as before. On the camera's decision thread, between its entries.
  void ReleaseDecisionBuffers(int camera);
  void MakeTestModeFolders();
  static double RoundValue(double x);
  // Clears slot n of the camera's vehicle-image queue (under the queue's mutex).
  void ClearVehicleImageQueueEntry(BYTE camera, int slot);
  void ProcessSoftTriggerImage(BYTE camera, int slot);
  void ProcessSoftTriggerImageSend(BYTE camera, BYTE* image, int width, int height);
  int ProcessCarImageSend(BYTE camera, BYTE* image, int width, int height);
  int ProcessRoadImageSend(BYTE camera, BYTE* image, int width, int height);
  void ProcessBackgroundImageOne(BYTE camera);
  void ProcessBackgroundImageTwo(BYTE camera);
  void CopyImageRegionOne(BYTE camera);
  void CopyImageRegionTwo(BYTE camera);
  // The rotation angle of the camera's enforcement lane (degrees) and the straightening of
  // a width x height frame into `target` by it.
  float LaneRotationAngle(int camera) const;
  // The straightening angle of the camera's lane slot `index` (0 to 2): signed by its
  // direction, 0 when the stored rate is not a number.
  float RotationAngleAt(int camera, int index) const;
  void RotateByLane(int camera, const BYTE* source, int width, int height, BYTE* target);
  // Straightens a width x height cut by `angle` into `target` (a plain copy at 0; a
  // missing cut leaves the target black).
  static void StraightenCut(float angle, const BYTE* source, int width, int height, BYTE* target);
  // A vehicle's cuts straightened into the camera's two work images; without a second cut
  // the second work image is cleared.
  void StraightenCutsIntoWork(int camera, float angle, const BYTE* first, const BYTE* second, int width, int height);

  // --- Plate-result rules (6.106).
  void NotFoundPlateImage_Loop(time_t t, BYTE camera, int away, DtuInfoLoop* record, PlateWorkRecord* plate,
                               int width, int height, int image_mode);
  void NotFoundPlateImage(time_t t, BYTE camera, int away, DtuInfo* record, PlateWorkRecord* plate, int width,
                          int height, int image_mode);
  int PlateNumberPartRecognize_Loop(time_t t, BYTE camera, DtuInfoLoop* record, PlateWorkRecord* plate, int width,
                                    int height, int display_flag);
  int PlateNumberPartRecognize(time_t t, BYTE camera, DtuInfo* record, PlateWorkRecord* plate, int width, int height,
                               int display_flag);
  int CheckBusPlateMisread_Loop(time_t t, BYTE camera, DtuInfoLoop* record, PlateWorkRecord* plate, int width,
                                int height);
  int CheckBusPlateMisread(time_t t, BYTE camera, DtuInfo* record, PlateWorkRecord* plate, int width, int height);
  int CheckPlateSyllable(const char* plate_text, int plate_kind) const;
  static int CheckBusPlateSyllable(const char* plate_text, int plate_kind);
  int CheckVehicleLengthClassOne_Loop(BYTE camera, time_t t, DtuInfoLoop* record, char* code, PlateWorkRecord* plate);
  int CheckVehicleLengthClassTwo_Loop(BYTE camera, time_t t, DtuInfoLoop* record, char* code, PlateWorkRecord* plate);
  int CheckVehicleClassTargetOne(BYTE camera, time_t t, DtuInfo* record, char* code, PlateWorkRecord* plate);
  int CheckVehicleClassTargetTwo(BYTE camera, time_t t, DtuInfo* record, char* code, PlateWorkRecord* plate);
  int ZoomLensControlOne_Loop(BYTE camera, const char* plate_text, int plate_kind, int plate_width, int plate_height,
                              int mode, int truck_flag);
  int ZoomLensControlTwo_Loop(BYTE camera, const char* plate_text, int plate_kind, int plate_width, int plate_height,
                              int mode, int truck_flag);
  int ZoomLensControlOne(BYTE camera, const char* plate_text, int plate_kind, int plate_width, int plate_height,
                         int mode);
  int ZoomLensControlTwo(BYTE camera, const char* plate_text, int plate_kind, int plate_width, int plate_height,
                         int mode);
  int DeleteLowPlateGrayOne(BYTE camera, int width, int height, int record_index);
  int DeleteLowPlateGrayTwo(BYTE camera, int width, int height, int record_index);
  // Fails the vehicle's reserved record still being built (reason and speed mark 'X'),
  // noted for its builder or the decision's end; a record already published keeps its verdict.
  void MarkRecordFailed(int camera, int record_index);
  // The line of a vehicle whose two plate reads disagree, when it was not filed (its record
  // still in 'Z', published failed at the decision's end).
  void DisagreeingReadsLine(int cam, int record_index, int trigger, time_t t);
  // The end of every decision: publishes failed (state 'X') the record a rule failed and
  // no builder took since, and the record the decision reserved and never built.
  void PublishFailedRecord(int camera);
  // The end of every decision, after PublishFailedRecord: a red-lamp vehicle whose record
  // ended failed, with no plate message sent for it, is reported to the main window
  // (0x41A wParam 267, camera x 1000 + trigger index, 100 more when the decision logged a
  // refusal line for it) so that its red-light case ends.
  void ReportFailedRedLampRecord(int camera);
  // Notes the trigger of a vehicle classified as a red-lamp vehicle (any other code clears it).
  void NoteRedLampVehicle(int camera, char code, int trigger_index);
  void NoteRedLampLane(BYTE camera, const DtuInfoLoop& record);
  void NoteRedLampLane(BYTE camera, const DtuInfo& record);
  // Whether the plate text is one of the registered test cars (CAR_NUMBER_nn); a leading
  // "전국" is left out of the comparison.
  int FindRegisteredTestCar(const char* plate_text, int camera = 0) const;

  // --- Status texts, local status block and logs (6.107).
  void DisplayLaneModeInit(int camera, int loop, int lane);
  void DisplayBusLaneStatus(int camera, int log_flag);
  void DisplayLaneTypeStatus(int notify);
  void LogHourlyVehicleCount();
  void SendUserMessage(int code);
  void WriteEnforceLog(int flag, time_t t, const char* text);
  // The line that refuses the camera's current vehicle: the system log has the first
  // refusal of each vehicle, the trace a later rule's refusal of the same vehicle (the
  // vehicle: the decision's reservation, from OpenViolationRecord to PublishFailedRecord).
  void WriteRefusalLine(int camera, time_t t, const char* text);
  void WriteImageSendLog(int flag, time_t t, const char* text);
  void WriteIpCsvLog(int flag, int code, int value, const char* text);
  // Sets the night-capture counters of both cameras to 0 (the main dialog's command).
  void ResetNightCaptureCounters();

  // --- Violation records (6.201).
  // Reserves the vehicle's violation record (slot = trigger index mod 10 of the camera's
  // queue): its first 106 bytes cleared, plate state and reason 'Z'. The builders and
  // QueueMakeFileJob work on the camera's reservation.
  bool OpenViolationRecord(int camera, int trigger_index);
  // The camera's reserved record, or null.
  VolInfo* CurrentViolationRecord(int camera);
  // Queues the make-file job of the camera's reserved record; false when refused.
  bool QueueMakeFileJob(int camera, BYTE make_kind, char reason);
  // The make-file queue's write and read positions (start_Q, end_Q) as the save-mode
  // traces show them; -1 without a queue.
  void MakeFileQueuePositions(int* write, int* read) const;
  int FillViolationInfoDataOne_Loop(BYTE camera, DtuInfoLoop* record, int width, int height, time_t t);
  int FillViolationInfoDataOne(BYTE camera, DtuInfo* record, int width, int height, time_t t);
  int FillTriggerInfoDataOne_Night(BYTE camera, DtuInfo* record, int width, int height, time_t t);
  int FillTriggerInfoData_Loop(BYTE camera, DtuInfoLoop* record, int width, int height, time_t t);
  int FillTriggerInfoData(BYTE camera, DtuInfo* record, int width, int height, time_t t);
  // 14 digits "yyyymmddhhmmss" as a local time (-1 when it cannot be represented).
  static time_t ConvertDateTimeToTime(const char* digits);
  // 0 when the plate crop of the camera's first plate record is too dark, else 1 (the
  // record is left to its builder).
  int CheckPlateBrightnessOne(BYTE camera, int width, int height, int slot);

  // --- Reason letters and plate kind (6.202, 6.203).
  void DecideViolationReasonOne_Loop(BYTE camera, DtuInfoLoop* record);
  void DecideViolationReasonOne(BYTE camera, DtuInfo* record, int find_test_car);
  void ClassifyViolationCode(BYTE camera, DtuInfoLoop* record) { DecideViolationReasonOne_Loop(camera, record); }
  void ClassifyViolationCodeAnpr(BYTE camera, DtuInfo* record, int find_test_car) {
    DecideViolationReasonOne(camera, record, find_test_car);
  }
  // Re-decides the narrow and wide kinds by the plate's width measured on the road with
  // camera one's calibration; false (kind unchanged, logged) when it cannot be measured.
  bool ReclassifyPlateKindByWidthOne(PlateWorkRecord* record, plate::PixelRect unused, int* kind);
  bool ReclassifyPlateKindByWidth(int camera, PlateWorkRecord* record, int* kind);
  // The kind of a pair by a measured width (kinds outside the four pairs come back as given).
  static int PlateKindForWidth(int kind, float width_m);
  // The plate travel between the camera's first and second plate records with its
  // calibration (camera one's for the One form), and the image speed from it. False, with
  // a log line, when the measurement is not finite: the vehicle is then not filed. The
  // line names the vehicle by its trigger index (none given: -1, the camera only).
  bool CalcTwoCutTravelOne(float fWideRatio, float fHeightRef, float fBaseHeight, float fCameraHeight,
                           const float plate_row[5], const PlateWorkRecord& first, const PlateWorkRecord& second,
                           TwoCutTravel* out) {
    return CalcTwoCutTravelOf(0, -1, fWideRatio, fHeightRef, fBaseHeight, fCameraHeight, plate_row, first, second,
                              out);
  }
  bool CalcTwoCutTravelOf(int camera, int trigger, float fWideRatio, float fHeightRef, float fBaseHeight,
                          float fCameraHeight, const float plate_row[5], const PlateWorkRecord& first,
                          const PlateWorkRecord& second, TwoCutTravel* out);
  bool ImageSpeedOf(int camera, int trigger, float ratio, float travel_corrected, double seconds, float* kmh);
  // The end of a refusal line: "vehicle of trigger T not filed", or "vehicle not filed"
  // when the trigger is not known (-1).
  static std::string NotFiledText(int trigger);

  // --- Plate calls (6.205).
  void FirstPlateEnfAnprProc(int slot, BYTE camera, int mode);
  void SecondPlateEnfAnprProc(int slot, BYTE camera, int mode);
  void FirstPlateEnfAnprProcAlt(int slot, BYTE camera, int mode);
  void SetRecogRegionFirstPlateOne(BYTE camera, int width, int height);
  void SetRecogRegionFirstPlateAltOne(BYTE camera, int width, int height);
  void SetRecogRegionSecondPlate(BYTE camera, int width, int height);
  static void ResizePlateImageBilinear(int x0, int y0, int x1, int y1, BYTE** source, int out_width, int out_height,
                                       BYTE** out);
  // The enlargement factor of the camera's last call on the record (0 first, 1 second).
  float PlateFactor(int camera, int which) const;

  // --- Camera two: reason letters, plate calls and record builders (the shared members
  // above with camera two's parameters).
  void DecideViolationReasonTwo_Loop(BYTE camera, DtuInfoLoop* record);
  void DecideViolationReasonTwo(BYTE camera, DtuInfo* record, int find_test_car);
  void FirstPlateEnfAnprProcTwo(int slot, BYTE camera, int mode) { FirstPlateEnfAnprProc(slot, camera, mode); }
  void SecondPlateEnfAnprProcTwo(int slot, BYTE camera, int mode) { SecondPlateEnfAnprProc(slot, camera, mode); }
  void FirstPlateEnfAnprProcAltTwo(int slot, BYTE camera, int mode) { FirstPlateEnfAnprProcAlt(slot, camera, mode); }
  void SetRecogRegionFirstPlate(BYTE camera, int width, int height) { SetRecogRegionFirstPlateOne(camera, width, height); }
  void SetRecogRegionSecondPlateTwo(BYTE camera, int width, int height) { SetRecogRegionSecondPlate(camera, width, height); }
  void SetRecogRegionFirstPlateAltTwo(BYTE camera, int width, int height) {
    SetRecogRegionFirstPlateAltOne(camera, width, height);
  }
  bool ReclassifyPlateKindByWidthTwo(PlateWorkRecord* record, int* kind) {
    return ReclassifyPlateKindByWidth(1, record, kind);
  }
  int FillViolationInfoDataTwo_Loop(BYTE camera, DtuInfoLoop* record, int width, int height, time_t t);
  int FillViolationInfoDataTwo(BYTE camera, DtuInfo* record, int width, int height, time_t t);
  int FillTriggerInfoDataTwo_Night(BYTE camera, DtuInfo* record, int width, int height, time_t t);
  int FillTriggerInfoDataTwo_Loop(BYTE camera, DtuInfoLoop* record, int width, int height);
  int FillTriggerInfoDataTwo(BYTE camera, DtuInfo* record, int width, int height);

  // --- Evidence picture names, analysis CSV logs and the stop-line record.
  // The evidence picture name of the camera's vehicle under `folder`.
  std::string EvidenceFileName(const char* folder, const DtuInfo& record, int number, const char* plate_text) const;
  // Appends "<text> \n" to d:/System_Log/<year>/<kind>/<mmdd>/<name> (the name from the
  // local time); nothing when `write` is 0.
  void AppendAnalysisCsv(int write, const char* kind, const char* name_format, bool hourly, const char* text);
  void AppendAanlysisInfoRadar2Csv(int write, const char* text);
  void AppendAanlysisSpd2Csv(int write, const char* text);
  void AppendAanlysisAvgRadar2Csv(int write, const char* text);
  void AppendAanlysisEnf2Csv(int camera, const DtuInfo& record, int number, const char* plate_text);
  // --- Camera one's decisions (one and two images) and what they share.
  // The radar speed of a plain-form vehicle from its object's track in RADARPROCESSINFO:
  // true with record->cSpeed replaced; false (logged) when the vehicle is dropped. `over`
  // is the vehicle's over flag (raised when the new speed reaches the limit); `label` the
  // decision's log label ("[ANPR]_1Cut", "[ANPR]_2Cut").
  bool RadarSpeedDetermination(int camera, DtuInfo* record, bool* over, const char* label, time_t t);
  // Restart request to the watchdog for a plate read with a negative kind, one a minute
  // at most; false when held back.
  bool RequestRecogniserRestart();
  int RecogniserRestartsHeld() const { return m_nRestartHeld.load(); }

  // --- Analysis CSV logs and evidence pictures of camera one.
  void AppendAanlysisInfoRadar1Csv(int enable, const char* text);
  void AppendAanlysisSpd1Csv(int enable, const char* text);
  void AppendAanlysisDetectRadar1Csv(int enable, const char* text);
  void AppendAanlysisAvgRadar1Csv(int enable, const char* text);
  void AppendAanlysisEnf1Csv(int camera, const DtuInfo* record, int lane, const char* plate_text);
  // The evidence picture name "<folder>/MMDD-hhmmssmmm-lane-speed-F1-(F2)-plate-E.jpg".
  static std::string EvidencePictureName(const char* folder, const DtuInfo& record, int lane, const char* plate_text);
  // The speed picture of the vehicle (its name also in the camera's evidence slot on a
  // red-light station); the writer's result.
  int MakeEvidenceFileNameOne(int camera, DtuInfo* record, BYTE** rows, int lane, const char* plate_text, int width,
                              int height);
  int MakeEvidenceFileNameTwo(int camera, DtuInfo* record, BYTE** rows, int lane, const char* plate_text, int width,
                              int height);
  bool SpeedEvidenceName(int camera, const DtuInfo* record, int lane, const char* plate_text);
  // The dated evidence name in the camera's slot (red-light station only).
  void MakeEvidenceFileNameDate(int camera, DtuInfo* record, int lane, const char* plate_text);
  void MakeEvidenceFileNameDateOne(int camera, DtuInfo* record, int lane, const char* plate_text) {
    MakeEvidenceFileNameDate(camera, record, lane, plate_text);
  }
  void MakeEvidenceFileNameDateTwo(int camera, DtuInfo* record, int lane, const char* plate_text) {
    MakeEvidenceFileNameDate(camera, record, lane, plate_text);
  }
  void SaveEvidencePair(int camera, DtuInfo* record, const char* name_text, const char* plate_text, int kind,
                        time_t t, int width, int height);
  // The camera's two rotated cuts one above the other (rows into the work images).
  std::vector<BYTE*> StackedCutRows(int camera, int width, int height);
  // The capture board that takes the evidence pictures from the tracking camera (camera,
  // path, speed picture or dated evidence picture; true when it took the request). Set
  // before Start; without one a request stays in m_EvidencePicture.
  using EvidencePictureSink = std::function<bool(int camera, const char* path, bool speed)>;
  void SetEvidencePictureSink(EvidencePictureSink sink) { m_fnEvidencePicture = std::move(sink); }
  EvidencePictureSink m_fnEvidencePicture;
  // The evidence pictures the capture board takes from the tracking camera: the path is
  // whole before its request word is set; the capture side clears the word after use (a
  // request the board took is cleared at once).
  struct EvidencePictureRequest {
    char szSpeedPath[256] = {};
    char szPath[256] = {};
    std::atomic<int> bSpeedRequest{0};
    std::atomic<int> bRequest{0};
  };
  EvidencePictureRequest m_EvidencePicture[kDecisionCameras];

  // --- Night image dumps.
  void SaveNightVehicleImage_Loop(BYTE camera, time_t t, DtuInfoLoop* record, PlateWorkRecord* plate, int width,
                                  int height);
  void SaveNightVehicleImage(BYTE camera, time_t t, DtuInfo* record, PlateWorkRecord* plate, int width, int height);
  void SaveNightPassCarImage(BYTE camera, time_t t, DtuInfo* record, const BYTE* image, int width, int height);
  // Writes an encoded night image "d:/enforce_img//yyyymmddhhmmss99.<LOCAL_ADDRESS>": not
  // when it is under 1,000 bytes; `count` advances the camera's counter and the request.
  bool WriteNightImage(int camera, time_t t, const char* label, const int ymdhms[6], const BYTE* jpeg, DWORD size,
                       bool count);

  // --- Stop-line capture: the verdict of each camera and the pairing of the two.
  int m_bStopLineViolation[kDecisionCameras] = {};
  int m_bStopLineVehicle[kDecisionCameras] = {};  // a vehicle waits at the line
  int m_bStopLineDoneOne = 0;
  int m_bStopLineDoneTwo = 0;
  int m_nStopLineResult[kDecisionCameras] = {};
  // Marks the camera's stop-line capture done and, once both are, writes the record of
  // both cameras (SaveStopLineImage) and clears the pair; one pair at a time.
  void CompleteStopLinePair(int camera);
  // Writes the joint stop-line record of both cameras' last verdicts (under the pair's
  // lock); the file's name, empty when none was written.
  virtual std::string SaveStopLineImage(BYTE camera);
  int StopLineRecordsWritten() const { return m_nStopLineRecords.load(); }

  // --- Decision hooks. The queue threads call these; the decisions are built on the
  // engine's members above. Until they are, a hook traces the entry and returns.
  virtual void EnforcementByPassingVehicleOne_1Cut_Loop(int slot, BYTE camera);
  virtual void EnforcementByPassingVehicleOne_1Cut(int slot, BYTE camera);
  virtual void EnforcementByPassingVehicleOne_2Cut_Loop(int slot, BYTE camera);
  virtual void EnforcementByPassingVehicleOne_2Cut(int slot, BYTE camera);
  virtual void StopLineCaptureImageOne(int slot, BYTE camera);
  virtual void TestCaptureImage2IrisControl(int slot, BYTE camera);
  virtual void TestCaptureImage2IrisControlOne(int slot, BYTE camera);
  virtual void EnforcementByPassingVehicleTwo_1Cut_Loop(int slot, BYTE camera);
  virtual void EnforcementByPassingVehicleTwo_1Cut(int slot, BYTE camera);
  virtual void EnforcementByPassingVehicleTwo_2Cut_Loop(int slot, BYTE camera);
  virtual void EnforcementByPassingVehicleTwo_2Cut(int slot, BYTE camera);
  virtual void StopLineCaptureImageTwo(int slot, BYTE camera);
  virtual void TestCaptureImage2IrisControlTwo_Loop(int slot, BYTE camera);
  virtual void TestCaptureImage2IrisControlTwo(int slot, BYTE camera);

  // ===================================================================================
  // Members, in the order of the original object.
  CLocalInfoSet* m_pEnforceSet;
  CDecisionStatusWindow* m_pEnforceStsDlg;
  void* m_pVehicleListDlg;
  CDtuInOutList* m_pDtuInOutDlg;
  CDecisionEvidence* m_pMakeViolationFile;
  CDecisionIris* m_pIrisCtrl[2];
  PlateWorkRecord* m_pPlateImage[4] = {};  // [camera x 2 + cut]: first and second cut per camera
  PlateWorkRecord* m_pFirstPlateInfo = nullptr;   // camera one's records
  PlateWorkRecord* m_pSecondPlateInfo = nullptr;
  BYTE* m_pWorkImage1[kDecisionCameras] = {};  // first-cut frame per camera (the rotated car image)
  BYTE* m_pWorkImage2[kDecisionCameras] = {};  // second-cut frame per camera
  BYTE* m_pRotateImage = nullptr;              // = m_pWorkImage1[0]
  BYTE* m_pRotateImageTwo = nullptr;           // = m_pWorkImage2[0]
  BYTE* m_pWorkBuffer[kDecisionCameras] = {};  // plate and JPEG work; camera one's background cut
  BYTE* m_pRegionBufferTwo = nullptr;          // camera two's background cut
  BYTE* m_pSecondWorkBufferTwo = nullptr;
  BYTE* m_pRotationBuffer[kDecisionCameras] = {};  // the straightened background frame
  BYTE* m_pFurtherFrame = nullptr;
  BYTE** m_pCarRows[kDecisionCameras] = {};    // 1024 x 960 car window rows
  BYTE* m_pWorkArea[kDecisionCameras] = {};    // 490,000 bytes: the plate window
  BYTE** m_pPlateRegionBuffer[kDecisionCameras] = {};  // region width x twice its height, when due
  int m_bPlateRectLock[4] = {};
  plate::PixelRect m_rcPlateBox[4];
  std::atomic<int> m_bVolCheckRun[kDecisionCameras];
  int m_bPlateMiss[4] = {};
  int m_bNoPlate[4] = {};
  // A plate rule failed the vehicle's record while it was still being built: the record
  // stays in 'Z' (its builder publishes it as not read), and is published failed at the
  // end of the decision when it was not built.
  int m_bRecordFailed[4] = {};
  // The decision reserved a record: at its end the record is built, or published failed.
  int m_bRecordOpen[4] = {};
  // A refusal line of the vehicle is in the system log (cleared at its reservation).
  int m_bRefusalLogged[4] = {};
  // The trigger index of the vehicle the decision classified as a red-lamp vehicle ('V'),
  // until its plate message is sent or the decision ends; -1 for none.
  int m_nRedLampTrigger[4] = {-1, -1, -1, -1};
  char m_szProofPath[4][128] = {};
  int m_nImageSize[4] = {};
  int m_nImageWidth[4] = {};
  int m_nImageHeight[4] = {};
  float m_fLaneScale[4] = {};
  CDecisionView* m_pVehicleView;
  CFileManage* m_pFileManage;
  void* m_pClsLattice;
  std::atomic<HWND> m_hMainWnd{nullptr};
  // The frame size (IMAGE_WIDTH x IMAGE_HEIGHT) and the size of every frame buffer.
  int m_nFrameWidth = 0;
  int m_nFrameHeight = 0;
  size_t m_nFrameBytes = 0;
  int m_nBusPlateDeleteCount = 0;
  int m_nNightCaptureCnt[kDecisionCameras] = {};
  char m_szQmwbRoot[128] = {};
  // The six values handed to the recogniser after the record, per camera.
  struct RecogParams {
    int nSecondPass = 2;
    int nMaxCand = 5;
    int nTiltMode = 0;
    float fShear = 0.0f;
    int nSlantEstimate = 1;
    int nReserved = 0;
  };
  RecogParams m_RecogParams[kDecisionCameras];

 protected:
  // The queue of a camera (null when the block has none for it) and its slot n.
  VehicleQueueInfo* Queue(int camera) const;
  VehicleImageSlot* QueueSlot(int camera, int slot) const;
  // The camera's plate record of the first (0) or second (1) cut.
  PlateWorkRecord* PlateRecord(int camera, int which) const;
  // Queue count of the queue blocks (QueueCountForCameras of ENF_CAMERA_CNT), limited
  // by the sizes the blocks were made with.
  int VehicleQueues() const;
  int VolQueues() const;
  // The lane mode (ENFORCE_MODE) of the camera's lane, 0 for a lane outside 1 to 4.
  int LaneModeOf(int camera) const;
  // JPEG quality of the camera's images (NIGHT_QVALUE at night, else DAY_QVALUE).
  int ImageQuality(int camera) const;
  void PostMain(UINT msg, WPARAM wparam, LPARAM lparam);
  void SendMain(UINT msg, WPARAM wparam, LPARAM lparam);
  CDecisionJobPort& Jobs() const { return *m_pJobs; }

 private:
  struct VehicleFields;
  struct BuildForm;

  // The queue thread of one camera.
  int RunQueueThread(int camera, platform::StopToken& token);
  void DecideEntry(int camera, const VehicleQueueEntry& entry, platform::StopToken& token);
  void DispatchEntry(int camera, int slot, char letter, BYTE* image, int width, int height);
  void RunDecisionHook(int camera, QueueEntryKind kind, int slot);
  void ServeBackgroundEntry(int camera, int slot, char letter);
  void MoveNextQueuePoint(BYTE camera, int slot, PlateWorkRecord* record);
  // An entry of another camera in this camera's queue: handed to its own camera's queue
  // when that queue can take it, else logged and freed.
  void HandOverForeignEntry(int camera, const VehicleQueueEntry& entry);
  void FreeEntry(int camera, const VehicleQueueEntry& entry);
  void CountFailure(int camera, const char* what);

  // camera >= 0: the block is one of that camera's decision thread's own (see
  // ReleaseDecisionBuffers).
  void AllocatePlateRecord(PlateWorkRecord* record, int width, int height, int camera = -1);
  void FreePlateRecord(PlateWorkRecord* record);
  BYTE* NewBuffer(size_t bytes, int camera = -1);
  void KeepCameraBlock(int camera, BYTE* block, size_t bytes);
  void ProcessBackgroundImage(int camera);
  void CopyImageRegion(int camera, const BYTE* frame, int frame_width, int frame_height, BYTE* region);
  int SoftTriggerQuality(int camera) const;

  void NotFoundPlate(time_t t, int camera, int away, const VehicleFields& f, PlateWorkRecord* plate, int width,
                     int height, int image_mode, bool loop, void* record);
  int PartPlate(time_t t, int camera, const VehicleFields& f, PlateWorkRecord* plate, int width, int height,
                int display_flag, bool loop, void* record);
  int BusPlateMisread(time_t t, int camera, const VehicleFields& f, PlateWorkRecord* plate, int width, int height,
                      bool loop, void* record);
  int ClassTarget(int camera, time_t t, VehicleFields& f, char* code, PlateWorkRecord* plate, bool loop);
  int ZoomLensControl(int camera, const char* plate_text, int plate_kind, int plate_width, int plate_height,
                      int mode, int truck_flag, bool loop);
  // 0 when the plate is too dark (counted and logged); with mark_record the vehicle's
  // record is failed as well.
  int DeleteLowPlateGray(int camera, int width, int height, int record_index, bool mark_record = true);
  void ShowAndLog(int camera, time_t t, const char* text, bool log);

  int BuildRecord(const BuildForm& form, int camera, void* record, int width, int height, time_t t);
  // Camera two's decisions (the steps shared by the loop and ANPR forms).
  void LoggedDecision(const char* name, int camera, const std::function<void()>& decide);
  void DecideTwoImageLoop(int slot, int camera);
  void DecideTwoImageAnpr(int slot, int camera);
  void DecideStopLine(int slot, int camera);
  // The one-image decisions (loop form with DtuInfoLoop, ANPR form with DtuInfo) and the
  // test captures of camera two.
  template <typename R>
  void DecideOneImageTwo(int slot, int camera);
  template <typename R>
  void TestCaptureTwo(int slot, int camera);
  // The vehicle record of an entry from its DTU bytes (slot, lane, speeds, lamp state, lane
  // number; the loop form with its length and loop deviation). The lamp state is taken on
  // a signal lane, and with `lamp_if_signal_dtu` also when the DTU reports a signal kind (2).
  DtuInfoLoop LoopRecordOf(int camera, const VehicleImageSlot& entry, bool lamp_if_signal_dtu) const;
  DtuInfo AnprRecordOf(int camera, const VehicleImageSlot& entry, bool lamp_if_signal_dtu,
                       bool lane_of_all_cameras) const;
  // The radar speed of an ANPR vehicle into its record; false when refused, with the
  // refusal line that names the vehicle by its trigger.
  bool ApplyRadarSpeed(int camera, DtuInfo* record, bool* over_limit, bool truncate, const char* form);
  // The lane number of the camera for a DTU lane, the rotation angle for that lane.
  int RoadLaneOf(int camera, int dtu_lane, bool all_cameras) const;
  float LaneRotationAngleFor(int camera, int dtu_lane) const;
  // The iris notice of a read plate (0x416/251) by the record's grey level.
  void PlateIrisNotice(int camera, const PlateWorkRecord* record, const char* trace);
  // Writes the entry's capture time into TRACKVOLTIMEINFO (trigger index below 200).
  void StoreTrackVolTime(int camera, int trigger_index, const VehicleImageSlot& entry);
  const char* FilingTitle(char code) const;
  // The test mode's proof picture of a vehicle (letter by outcome) and the save mode's
  // plate pictures ('A', 'N', or 0: by the camera's no-plate flag) of camera two.
  template <typename R>
  void ProofPictureTwo(int cam, char letter, R* record, const plate::PixelRect& box, const PlateWorkRecord* plate,
                       const char* text, int width, int height);
  template <typename R>
  void PlatePicturesTwo(int cam, char letter, R* record, const PlateWorkRecord* plate, time_t t, int width,
                        int height);
  bool FileDisagreeingReadings(int cam, DtuInfo* record, int find_test_car, int width, int height, time_t t);
  // What the filing of a camera-two vehicle takes from its decision.
  struct TwoFiling {
    TwoFiling(int cam_, int w_, int h_, time_t t_, int pw_, int ph_, PlateWorkRecord* plate_)
        : cam(cam_), w(w_), h(h_), t(t_), pw(pw_), ph(ph_), plate(plate_), proof_plate(plate_) {}
    int cam = 0;
    int w = 0;
    int h = 0;
    time_t t = 0;
    int pw = 0;  // plate box size as displayed (width at least 158)
    int ph = 0;
    PlateWorkRecord* plate = nullptr;               // the reading the vehicle is filed with
    const PlateWorkRecord* second = nullptr;        // two images: the second reading (speed bitmap)
    const PlateWorkRecord* proof_plate = nullptr;   // the reading whose cut the proof pictures show
    plate::PixelRect plate_box{};                   // the camera's plate box of the record
    plate::PixelRect found_box{};                   // the proof box of a found plate
    int size_class = 1;
    int part_read = 1;                              // the plate text is whole
    bool one_image = false;
    bool part_check = false;                        // an incomplete text goes to the part-plate check
    std::function<bool()> speeding;                 // a plate that cannot be used is filed without one
    std::function<bool()> deviates;                 // the speeds disagree: not filed
    std::function<void(const std::string&)> log_deviation;
    std::function<void(const std::string&)> log_passed;  // after the deviation test passed
    const char* iris_label = "";
  };
  template <typename R>
  void FileVehicleTwo(R& record, const TwoFiling& filing);
  // A registered test car among the passing vehicles is filed as one ('Y', job 9).
  // `form` names the decision in the filing trace ("_1Cut", "_2Cut"); the rate display
  // shows the plate box `shown_w` x `shown_h`.
  void FileTestCarTwo(int cam, DtuInfo& record, int part_read, const plate::PixelRect& box, PlateWorkRecord* plate,
                      int size_class, int width, int height, time_t t, const char* form, int shown_w, int shown_h);
  // The first entry a radar-mode handler of the camera sees only starts it ("Init!!"):
  // true for that entry.
  bool FirstAnprEntryTwo(int cam, const VehicleImageSlot& entry, const char* handler);
  // The entry's cuts fit the camera's buffers (logged when not); then the test mode's file
  // texts are cleared and the trigger is shown.
  bool TakeEntryTwo(int cam, int slot, const VehicleImageSlot& entry, bool two_images);
  // The steps of every camera-two decision before its plates are read: statistics,
  // rotation, gates, the record's reservation and the displays; false ends the vehicle.
  template <typename R>
  bool BeginVehicleTwo(int cam, const VehicleImageSlot& entry, R& record, bool two_images, time_t t);
  void RotateByLaneOf(int cam, int dtu_lane, const BYTE* first, const BYTE* second, int width, int height);
  // The night test capture (with its night picture of the vehicle), the day/night notice
  // and the clock check; false ends the vehicle.
  template <typename R>
  bool NightAndClockGates(int cam, R* record, time_t t, int width, int height);
  // The status texts and the record of the vehicle on the view (with the red-light notice).
  template <typename R>
  void ShowVehicleStart(int cam, const R& record, int lane_mode, int width, int height, bool two_images);
  // The camera's DTU in/out list gets the vehicle (loop or plain record form).
  template <typename R>
  void ListVehicleTwo(int cam, const R& record, const char* plate_text);
  // In the test mode, the camera's last evidence file texts are cleared before each vehicle.
  void ClearQmwbFileTexts(int cam);
  // The image speed of two agreeing readings and its error against `speed` (percent),
  // traced and shown on the view; false (logged, a refusal naming the vehicle by its
  // `trigger` index) when it cannot be measured. The ANPR form
  // (`anpr`) has its own trace texts and copies them to the image-send log when
  // `image_logged` (a vehicle over the limit or at a red or yellow lamp).
  bool TwoImageSpeed(int cam, int kind, const PlateWorkRecord& first, const PlateWorkRecord& second, DWORD occupancy_ms,
                     int speed, int trigger, float spd_ratio, float* image_speed, float* error, bool anpr,
                     bool image_logged, time_t t);
  // Pictures of camera two's decisions: the stacked speed bitmap of both cuts (with the
  // second reading's text), the speed picture of a read vehicle (DTU_JPG_SAVE), the
  // first cut before reading ('E', BMP_SAVE 4) and the plate bitmaps of two readings that
  // do not agree (BMP_SAVE 1 or 4).
  void SpeedBitmapTwo(int cam, time_t t, const PlateWorkRecord* second, int speed, DWORD occupancy, float image_speed,
                      int width, int height);
  template <typename R>
  void SpeedPictureTwo(int cam, R* record, PlateWorkRecord* plate, int width, int height);
  void FirstCutBitmapTwo(int cam, PlateWorkRecord* plate, time_t t, int width, int height, bool stage);
  void DisagreeingPlateBitmapsTwo(int cam, PlateWorkRecord* first, PlateWorkRecord* second, time_t t, int width,
                                  int height);
  // Deviation rejects by speed band (10-19, 20-29, 30-39 km/h).
  int m_nDeviationBandCount[kDecisionCameras][3] = {};
  void DecideReason(int camera, VehicleFields& f, bool anpr, int find_test_car);
  void PlateCall(int slot, int camera, int which, int region, int mode, int draw);
  void SetRecogRegion(int camera, int which, int region, int width, int height);
  plate::PixelRect SearchArea(int camera, int region) const;

  CDecisionJobPort* m_pJobs;
  CPlateRecognizer* m_pRecognizer;
  std::unique_ptr<CDecisionView> m_ownView;             // when no view was given
  std::unique_ptr<CPlateRecognizer> m_ownRecognizer;    // when no recogniser was given
  bool m_bEntryOpen[kDecisionCameras] = {};             // the taken entry is not freed yet
  CCameraGeometry m_PanTilt[kDecisionCameras];
  float m_fPlateFactor[kDecisionCameras][2] = {};
  int m_nPlateRecordWidth[kDecisionCameras] = {};   // the cut the plate records were made for
  int m_nPlateRecordHeight[kDecisionCameras] = {};
  VolRecordRef m_VolRecord[kDecisionCameras];
  std::mutex m_hVolQueueMutex[kDecisionCameras];
  std::unique_lock<std::mutex> m_VolQueueHeld[kDecisionCameras];
  VehicleQueueEntry m_CurrentEntry[kDecisionCameras];
  std::atomic<uint32_t> m_nDecisionFailures[kDecisionCameras];
  std::vector<ZeroedBytes> m_buffers;  // pages come on first write
  // Each camera's work buffers and plate records (zeroed blocks: start, bytes), used by its
  // decision thread only.
  std::vector<std::pair<BYTE*, size_t>> m_cameraBlocks[kDecisionCameras];
  std::vector<BYTE**> m_matrices;
  std::vector<BYTE**> m_windowTables;
  std::unique_ptr<platform::StoppableThread> m_hVolCheckThread[kDecisionCameras];

  // Camera one's decisions, in their two record forms.
  template <typename R>
  class Decision;
  template <typename R>
  void DecideOneCut(int slot, int camera);
  template <typename R>
  void DecideTwoCut(int slot, int camera);
  template <typename R>
  bool FillVehicleRecord(int camera, const VehicleImageSlot& s, R* r, time_t* t, bool* over);
  template <typename R>
  bool FileOne(int camera, R* r, int width, int height, time_t t, BYTE kind);
  void IrisRequestOne(int camera, const PlateWorkRecord* plate, const char* trace);
  void StageCutRows(int camera, PlateWorkRecord* plate);
  void TestCapture(int slot, int camera, bool loop);
  std::atomic<int> m_nRestartHeld{0};
  std::atomic<DWORD> m_dwLastRestart{0};
  std::atomic<bool> m_bRestartSent{false};
  std::mutex m_csStopLine;
  std::atomic<int> m_nStopLineRecords{0};
  std::mutex m_csNightImage;
  std::vector<BYTE> m_NightImage;  // the dump's grey cut and its JPEG, under m_csNightImage
  std::vector<BYTE> m_NightJpeg;
};
