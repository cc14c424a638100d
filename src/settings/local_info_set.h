// CLocalInfoSet: the one settings-and-state object of the station process (known to the
// other classes as m_pEnforceSet). It loads every configuration file into plain public
// fields and carries the run-time words that the threads share. Other classes read and
// write the fields directly.
//
// Use: make it with the program's edition and call Load() once, before any worker thread
// starts:
//     auto* set = new CLocalInfoSet(platform::Edition2());
//     set->Load();
// The edition-3 program derives its own class and overrides the loaders it replaces;
// Load() calls them through the virtual table, which a constructor could not.
//
// Run-time words that several threads share are read and written only through the
// accessor of settings/shared_word.h (settings::LoadShared, settings::StoreShared).
//
// Integers are 32-bit signed, a flag is a 32-bit word holding 0 or 1, texts are
// NUL-terminated CP949 in fixed fields. A per-camera array has four entries (camera one
// is 0) unless marked [2]; a per-lane array has four entries indexed by lane - 1.
// Every field starts at 0 unless noted.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/edition.h"
#include "platform/win_types.h"
#include "settings/ccu_config_set.h"
#include "settings/local_memory_set.h"
#include "settings/profile_load.h"
#include "settings/shared_word.h"

// Detection state of a camera that does not take vehicles.
inline constexpr int DETECTOR_END = 0;

// One entry of the lane list: loop lane, lane kind, road lane.
struct LaneLoopRecord {
  int nLoopLane;
  int nLaneKind;
  int nRoadLane;
};

// The keys of [Radar_UT_NEW] (and of [Radar_UT_NEW2], which nothing loads at start).
struct RadarUtNewInfo {
  int UT_DETECT_LENGTH;
  int UT_DETECT_LENGTH2;
  int UT_START_MODE;
  int UT_MODE;
  float UT_CFAR_THRESHOLD;
  int UT_TX_LEVEL_CONTROL;
  float UT_HEIGHT;
  int UT_LANE_NUMBER;
  float UT_WIDTH_LANE[4];  // UT_WIDTH_LANE1 to UT_WIDTH_LANE4
  int UT_USE_LANE[4];      // UT_USE_LANE1 to UT_USE_LANE4
  float UT_PITCH;
  float UT_AZIMUTH;
  float UT_1LANE_OFFSET;
  float UT_2LANE_OFFSET;
  int UT_DIRECTION;
  int UT_DETECTION_MAX;
  int UT_DETECTION_MIN;
  int UT_VELOCITY;
  int UT_RADAR_POSITION;
  // The speed ratios of the second radar of the new protocol. [Radar_UT_NEW] itself
  // keeps its ratios in the UT radar 1 pairs (UT_IMAGE_SPD_RATIO[0], UT_RADAR_SPD_RATIO[0]).
  float UT_IMAGE_SPD_RATIO[2];
  float UT_RADAR_SPD_RATIO[2];
};

// Size of one tracking image (320 x 240 grey).
inline constexpr int kTrackImageBytes = 320 * 240;

// The signal-lamp model's cycle state, shared by the signal-violation objects of cameras
// 0 and 1 (only camera 0 starts the cycle). The remembered lane modes are
// LAMP_ENFORCE_MODE. Clock readings are milliseconds of the station's monotonic clock.
struct SignalLampCycleState {
  int bYellowPending = 0;          // between the start of a yellow phase and the next change
  uint64_t nYellowStart = 0;
  uint64_t nYellowEnd = 0;
  int RecvInitLamp = 0;            // 1 once the first lamp was placed in the configured cycle
  int nSignalLampIndex = 0;        // the next expected step of the configured cycle
  int nSignalLampIndexCurr = 0;    // where the next observed step is recorded
  BYTE bySignalLampCycle[10] = {};     // the configured cycle as lamp bytes
  BYTE bySignalLampCycleOld[10] = {};  // the observed lamp byte of each step
  int nCycleErrorCount = 0;        // consecutive cycle mismatches
};

class CLocalInfoSet {
 public:
  explicit CLocalInfoSet(const platform::Edition& edition = platform::Edition2());
  virtual ~CLocalInfoSet();
  CLocalInfoSet(const CLocalInfoSet&) = delete;
  CLocalInfoSet& operator=(const CLocalInfoSet&) = delete;

  // Loads every settings file in the station's order and sets the run-time start
  // values. Cannot fail as a whole: a missing key shows at most a warning box.
  virtual void Load();

  // --- Loaders of ConfigInfoSetup.ini.
  virtual void LoadSelectSystemLocalInfo();  // [SelectSystem], [LocalInfo]
  virtual void LoadOperationInfo();          // [OperationInfo]
  virtual void LoadTarveloMode();            // [TarveloMode], lane map, PlateSet_Ln.dat
  void LoadLaneChasun();                     // lane map and lane list only
  virtual void LoadEmuInfo();                // [EMUInfo]
  virtual void LoadPtlcInfo();               // [PTLCInfo]
  virtual void LoadAdditionItem();           // [AdditionItem] of ConfigInfoSetup.ini
  void LoadRadarInfo();    // [Radar_Info], [Radar_Info2], [Radar_set], [Radar_UT], [Radar_UT_2]
  void LoadRadarUtNew();   // [Radar_UT_NEW]

  // --- Radar writers (called by the radar dialogs after they changed the fields).
  void SaveRadarDetectLength();
  void SaveRadar2DetectLength();
  void SaveUtDetectLength(int radar);  // 0 or 1, others write nothing
  void SaveRadarLine();
  void SaveRadar2Line();
  void SaveRadarPosition();

  // --- Test-car list and login table (TestCarInfo.ini, LogInSet.ini; always drive D).
  virtual void LoadTestCarInfo();
  virtual void AppendTestCarInfoLine(const char* text);
  void LoadLogInSet();
  void AppendLogInSetLine(const char* text);

  // --- Test data folder.
  // 1 when `folder` (a station path ending in a separator) holds an entry named as the
  // edition's test data folder ("DataTest"), else 0.
  int FindTestDataFolder(const char* folder);
  // Creates the test data folder, copies the data folder into it and marks its
  // ConfigInfoSetup.ini as test operation.
  void MakeTestDataFolder();
  // Copies every file of `source` into `target` and every sub-folder recursively,
  // skipping "Thumbs.db"; both end in a separator.
  void CopyFolder(const char* source, const char* target);

  // --- Paths.
  // Station path of a file in the chosen data folder (Data, or DataTest in test data
  // mode), on the drive of m_szDataDrive.
  std::string DataFilePath(const char* file_name) const;
  // The same in the drive-D folder of the test-car and login files.
  std::string DriveDFilePath(const char* file_name) const;
  // Test data mode: OPERATION_MODE and LOGIN_USE both 1 as Load() read them (from the
  // test copy). It is decided once, while loading: every settings file stays in the one
  // folder for the life of the object, whatever OPERATION_MODE becomes later.
  bool TestDataMode() const { return m_bTestDataMode; }
  const platform::Edition& edition() const { return *m_pEdition; }

  // --- Enforcement gate of the speed limits.
  // True when both speed limits are set (above 0). A missing limit would make every
  // passing vehicle a violation, so no camera may start detection without them.
  bool SpeedLimitsSet() const;
  // Starts detection of a camera (m_nDetectStart = 1) when the speed limits are set;
  // otherwise leaves it at DETECTOR_END, writes a log line naming the missing limit and
  // returns false. The start-up calls this in place of setting m_nDetectStart itself.
  bool StartDetection(int camera);

  // ============================================================================  // Fields, in the order of the object.

  // 1. Owned accessors.
  CProfileLoad* m_pConfigProfile = nullptr;      // ConfigInfoSetup.ini of the chosen folder
  CLocalMemorySet* m_pLocalMemorySet = nullptr;  // LocalMemorySet.ini
  CCcuConfigSet* m_pCcuConfigSet = nullptr;      // CcuConfig.ini

  // 2 - 7.
  int bVideoSize = 0;          // "Video Size" check box of the camera control dialog
  int m_bContImage[4] = {};    // "Video Display": picture refreshed every second
  int m_bBackImage[4] = {};    // background image requested
  int nFileSaveFlag = 0;       // copy of the main dialog's file-saving switch
  char m_szVersion[36] = {};   // program version text
  int nOperationAllowed = 0;   // 1 while vehicles may be enforced

  // 8. [LocalInfo]
  int COMM_FAIL_STOP = 0;
  int COMM_FAIL_TIME = 0;

  // 9 - 16.
  int bCenterLinkUp = 0;
  int nCenterLinkDownMin = 0;
  int nInitStep[4] = {};       // start-up step of the camera, 0 to 5
  int nInitLoopSleep = 0;      // ms; 1000 after loading
  int bEnforceOff[4] = {};
  int nPresetState[4] = {};    // 111 'o', 112 'p', 113 'q' or 0
  int bRemoteSoftTrigger[4] = {};
  int bMaintCapture[4] = {};
  int bVirtualRedSignal[4] = {};
  char m_szLogText[1024] = {};  // log line buffer; hold m_csLogText while using it
  int bMaintTestStart = 0;
  int bConnectMaintTcp = 0;
  BYTE byPendingTriggerOp = 0;
  BYTE byPendingTriggerLane = 0;

  // 17. Detection state, per camera.
  int m_nDetectStart[4] = {};    // DETECTOR_END (0) stopped, 1 running
  int nNightMode[4] = {};        // 1 night mode with the light on
  int m_nReqImageKind[4] = {};   // 1 "Init Image", 2 "Soft Trigger", 3 "Remote Trigger"

  // 18 - 19.
  BYTE byInputLampMask = 0;      // signal-lamp inputs in use
  BYTE bPresetBusy[4] = {};
  int bDtuTriggerPending[4] = {};
  int bDtuImageRecv[4] = {};
  int bRadarImageRecv[4] = {};   // 3 marks the camera ready after start-up
  int bBackImageGrab[2] = {};

  // 20. Two 12-byte records per camera (frame capture and the 3-megapixel trigger loops).
  BYTE byFrameTimeRecord[4][2][12] = {};

  // 21.
  int nRecentVehicle[4] = {};
  int m_nTriggerType = 0;        // trigger kind sent to the DTUs (1 day triggering)
  int nCenterControlCam = 0;
  int nPassInfoCnt[4] = {};
  int nDecisionCount1[4] = {};   // the four decision counters of the capture line
  int nDecisionCount2[4] = {};
  int nDecisionCount3[4] = {};
  int nDecisionCount4[4] = {};
  int nRecvImageCheck[2] = {};

  // 22 - 23.
  char m_szDataDrive[4] = {};    // "D:\" : drive of the current directory
  int bZoomLensCheck[4] = {};
  int nAnprCheckCnt = 0;
  BYTE byEnforceLaneMask = 0;    // bit i: lane i + 1 enforced
  BYTE byLaneEnforceCode[4] = {};  // per lane, from ENFORCE_MODE

  // 24. Per-camera working texts of the decisions and the evidence file maker, indexed by
  // camera; the accessors below name them.
  char szLaneVehicleText[4][128] = {};   // QmwbVolFolder
  char szLaneCarText[2][4][64] = {};     // [0] PassFilePath, [1] PassFileName
  char szLanePassFile[2][4][128] = {};   // [0] QmwbVolFile, [1] QmwbImgFile
  char szLaneShortText[2][4][32] = {};   // [0] FirstVehicle, [1] LastVehicle

  // 25. Bus-lane state: 1 set place, 2 enforcement runs, 3 ended (start), 4 no bus lane,
  // 5 preparing, 10 no calendar.
  int nBusLaneState = 0;

  // 26. [SelectSystem] and [LocalInfo].
  int THIS_PROGRAM_KIND = 0;       // 2 speed system, otherwise red-light system
  char LOCAL_ADDRESS[8] = {};
  char LOCAL_NAME[128] = {};
  char CAMERA_ID2[8] = {};
  char CAMERA_NAME2[128] = {};
  char MANAGE_PC_IP[32] = {};
  int ENF_THREAD_CNT = 0;
  int ENF_CAMERA_CNT = 0;          // 1 or 2
  int VOL_TRUCK_COM = 0;
  int AUTO_TIME_CHECK = 0;
  int VOL_FILE_SEND_SYSTEM = 0;
  int CENTER_COMM_KIND = 0;
  int bNoCdmaWait = 0;
  int SINULATION_MODE = 0;
  int STATUS_SEND_CYCLE = 0;
  int RADAR_KIND = 0;
  int RADAR_NUMBER = 0;
  int DETECTOR_KIND = 0;           // 1 loop detectors, 2 radar and plate recognition
  int ANALOG_CHIP_KIND = 0;
  int RADAR_OBJECT_CNT = 0;
  int ANALOG_CHIP_START_KIND = 0;

  // 27 - 28.
  int bDtuProcess[2][200] = {};    // per camera and trigger index
  int bPassVehicleInit[2] = {};

  // 29. [LocalInfo] continued.
  int AUTO_LOGIN = 0;
  char ID[16] = {};
  char PW[16] = {};                // never written to a log or trace
  int XQ_RADAR_PROTOCAL = 0;
  int CAMERA_NET = 0;
  int SIGNAL_TRAFFIC_USED = 0;
  int bStopLineRequest[2] = {};
  int SIGNALLAMP_CYCLE = 0;
  int REDSIGNAL_TRIGGER_TIME = 0;
  int CROSS_LENGTH = 0;
  int SIGNAL_TRAFFIC_NIGHT_USED = 0;
  int STOPLINE_IMAGE_SAVE = 0;
  int MOTORCYCLE_USED = 0;
  int TEST_CAR_INFO_USED = 0;
  BYTE bySignalLampNow = 0;        // lamp state last reported by a DTU
  int DETECT_CUT = 0;

  // 30. Radar sections.
  // [Radar_Info]
  int RADAR_DETECT_LENGTH = 0;
  float RADAR_LINE[4] = {};        // RADAR_LINE_1 to RADAR_LINE_3; the fourth is not read
  int RADAR_STATUS = 0;
  // [Radar_Info2]
  int RADAR_DETECT_LENGTH_B1 = 0;
  int RADAR_DETECT_LENGTH_B2 = 0;
  float RADAR2_LINE[4] = {};       // RADAR_LINE_1 to RADAR_LINE_3 of [Radar_Info2]
  int RADAR2_STATUS = 0;           // RADAR_STATUS of [Radar_Info2]
  // [Radar_set]
  int RADAR_DETECT_LENGTH_SET = 0;
  int RADAR_DETECT_LENGTH_SET2 = 0;
  float RADAR_LANE_1_S = 0;
  float RADAR_LANE_1_E = 0;
  float RADAR_LANE_2_S = 0;
  float RADAR_LANE_2_E = 0;
  // [Radar_UT] (entry 0) and [Radar_UT_2] (entry 1).
  int RADAR_DETECT_LENGTH_UT[2] = {};
  int RADAR_DETECT_LENGTH_UT1[2] = {};
  int RADAR_DETECT_LENGTH_UT2[2] = {};
  int RADAR_DETECT_SPEED_UT[2] = {};
  int RADAR_DETECT_REPORT_NUM_UT[2] = {};
  float UT_CFAR_LOW[2] = {};
  float UT_CFAR_HIGH[2] = {};
  int UT_DIRECTION[2] = {};
  float UT_HEIGHT[2] = {};
  float UT_PITCH[2] = {};
  float UT_AZIMUTH[2] = {};
  float UT_LANE_WIDTH[2] = {};
  int UT_LANE_NUMBER[2] = {};
  float UT_DISTANCE[2] = {};
  int UT_TX_LEVEL[2] = {};
  int UT_SET_DEGREE[2] = {};
  int UT_1LANE_OFFSET[2] = {};
  int UT_2LANE_OFFSET[2] = {};
  float UT_IMAGE_SPD_RATIO[2][2] = {};  // [radar][ratio 1, 2]
  float UT_RADAR_SPD_RATIO[2][2] = {};
  // [Radar_Info] mounting values.
  float HEIGHT = 0;
  float DISTANCE = 0;
  float ANGLE_PITCH = 0;
  float ANGLE_AZIMUTH = 0;
  float ANGLE_ROLL = 0;
  int DIRECTION = 0;
  // [Radar_UT_NEW] and [Radar_UT_NEW2].
  RadarUtNewInfo m_RadarUtNew = {};
  RadarUtNewInfo m_RadarUtNew2 = {};

  // 31. [OperationInfo].
  int OPERATION_MODE = 0;          // 0 normal enforcement, 1 test operation
  int QMWB_TEST_MODE = 0;
  int nBusLaneStartKind = 0;       // 1 from the calendar, 2 from the daily times
  int nBusLaneStartTime = 0;       // HHMM
  int nBusLaneStopTime = 0;        // HHMM
  int TIMESPEED_USED = 0;
  int TIMESPEED_START1 = 0;
  int TIMESPEED_START2 = 0;
  int TIMESPEED_END1 = 0;
  int TIMESPEED_END2 = 0;
  int TIME_CAR_SPEED_LIMIT1 = 0;
  int TIME_TRUCK_SPEED_LIMIT1 = 0;
  int TIME_CAR_SPEED_LIMIT2 = 0;
  int TIME_TRUCK_SPEED_LIMIT2 = 0;
  int TIME_CAR_SPEED_LOAD1 = 0;
  int TIME_TRUCK_SPEED_LOAD1 = 0;
  int TIME_CAR_SPEED_LOAD2 = 0;
  int TIME_TRUCK_SPEED_LOAD2 = 0;
  int CAR_LOAD_SPEED = 0;
  int TRUCK_LOAD_SPEED = 0;
  int CAR_SPEED_LIMIT = 0;
  int TRUCK_SPEED_LIMIT = 0;
  int nLimitEnforceSpeed = 0;
  int CAR_LENGTH_CHECK = 0;
  int CAR_TRACK_TIME = 0;
  int SPEED_AVG_CHECK = 0;
  int SPEED_AVG_METER = 0;
  int SPEED_DATA_METER1 = 0;
  int SPEED_DATA_METER2 = 0;
  int ENFORCE_IMAGE = 0;
  int DTU_RADAR_KM = 0;
  int SPEED_DIVIATION = 0;
  int SPEED_DIVIATION_IMAGE[8] = {};  // SPEED_DIVIATION_IMAGE, SPEED_DIVIATION_IMAGE2 to 8
  int FILE_DIVIATION_IMAGE[8] = {};   // FILE_DIVIATION_IMAGE1 to 8

  // 32. Test cars (TestCarInfo.ini).
  int CAR_LIST = 0;
  char CAR_NUMBER[20][20] = {};    // CAR_NUMBER_01 to CAR_NUMBER_20

  // 33. [OperationInfo] continued.
  int SPEED_DIVIATION_AVG = 0;
  int SPEED_DIVATION_DIFF[5] = {};  // SPEED_DIVATION_DIFF, SPEED_DIVATION_DIFF2 to 5
  int EVIDENCE_IMAGE_SAVE = 0;
  int nStopVehicleUse = 0;          // from STOP_VEHICLE_DEVIATION
  int nStopVehicleValue1 = 0;
  int nStopVehicleValue2 = 0;
  int SOLDIER_MODE = 0;

  // 34. [TarveloMode] lanes.
  int ENFORCE_LANE[4] = {};
  int ENFORCE_MODE[4] = {};        // 0 stopped, 1 speed, 2 bus lane, 3 signal+speed,
                                   // 4 shoulder, 5 signal, 6 tail-gating
  int TARGET_LANE[4] = {};         // per camera
  int nChasunLoop[4][3] = {};      // lane map: [camera][entry] loop lane
  int nChasunLane[4][3] = {};      // lane map: [camera][entry] road lane
  int nCamLoopChasun[4] = {};      // loop lane that feeds the camera
  int nCamTargetLane[4] = {};
  int LOOP_CONNECT[4] = {};
  int CAMERA_LANE[4] = {};
  int DT_LANE_IN[4] = {};
  int DT_LANE_OT[4] = {};
  int LANE_KIND[4] = {};           // 0 none, 1 left turn, 2 straight and left, 3 straight

  // 35. Plate regions per camera (PlateSet_L1.dat to PlateSet_L4.dat).
  int RECT_IMAGE_LEFT[4] = {};
  int RECT_IMAGE_TOP[4] = {};
  int RECT_IMAGE_RIGHT[4] = {};
  int RECT_IMAGE_BOTTOM[4] = {};
  // [region][camera]: region 0 [SeekRegion1], 1 [SeekRegion2], 2 [StopLineRegion].
  int SEEK_PLATE_LEFT[3][4] = {};
  int SEEK_PLATE_TOP[3][4] = {};
  int SEEK_PLATE_RIGHT[3][4] = {};
  int SEEK_PLATE_BOTTOM[3][4] = {};
  int PLATE_LINE_X[2] = {};
  int PLATE_LINE_Y[2] = {};

  // 36. [PTLCInfo], per unit (units 1 and 2 used).
  int PAN_TYPE[4] = {};
  int TILT_TYPE[4] = {};
  int FOCUS_TYPE[4] = {};
  int IRIS_TYPE[4] = {};
  int CDS_TYPE[4] = {};
  int LIGHT_ON_TIME_LEFT1 = 0;
  int LIGHT_ON_TIME_LEFT2 = 0;
  int LIGHT_ON_TIME_RIGHT1 = 0;
  int LIGHT_ON_TIME_RIGHT2 = 0;
  int LIGHT_CTRL1 = 0;
  int LIGHT_CTRL2 = 0;

  // 37. [EMUInfo].
  int CCU_RESET = 0;
  int DTU_RESET = 0;
  int MAIN_POWER_RESET = 0;
  int COMM_POWER_RESET = 0;
  int ACAM_POWER_RESET = 0;
  int CAM1_POWER_RESET = 0;
  int CAM2_POWER_RESET = 0;
  int CAM3_POWER_RESET = 0;
  int CAM4_POWER_RESET = 0;
  int AUTO_POWER_USE = 0;
  int AUTO_POWER_PORT = 0;
  int nPowerEquipMode = 0;         // set to 1 by the [AdditionItem] loader

  // 38. [AdditionItem] and its run-time neighbours.
  int EMU_ACTION_ONOFF = 0;
  int CCU_WATCHDOG_TIME = 0;
  int COMM_POWER_USED = 0;
  int ACAM_POWER_USED = 0;
  int bCameraConnected[4] = {};    // set by the camera connection
  int nNightRedTrackCnt = 0;       // night red-lamp tracking starts (DTU links)
  int nYellowTriggerCnt = 0;       // second counter shown by the tracking view
  LaneLoopRecord m_LaneLoopRecord[4] = {};
  int nChildrenSafeActive = 0;     // a children-protection-zone period runs
  int USED_CHILDREN_SAFE = 0;
  int SAFE_TIME_KIND = 0;
  int nSafeGotoStart = 0;
  int nSafeAfterStart = 0;
  int nSafeGotoEnd = 0;
  int nSafeAfterEnd = 0;
  int DELETE_PLATE_NUM = 0;
  int PLATE_CHAR_CNT = 0;
  char DELETE_PLATE_CHAR[32] = {};
  int bDeleteAttribute[13] = {};   // indexed by the plate result's attribute code

  // 39 - 42.
  int nMaintSeverCnt = 0;
  int nUsedBusMode[4] = {};        // copy of ENFORCE_MODE taken when the lanes load
  BYTE byTrackImage[8][kTrackImageBytes] = {};
  int DTU_SERIAL_KIND = 0;
  int ENFORCE_MODE_LANE = 0;
  int ENFORCE_MODE_SAVE = 0;

  // 43. Login.
  int LOGIN_USE = 0;
  int ID_LIST = 0;
  char LOGIN_ID[20][10] = {};      // ID_01 to ID_20 of LogInSet.ini
  char szLoginId[10] = {};         // ID of the current login
  char szLoginNote[256] = {};      // third field of the login dialog
  char szLoginPassword[8] = {};    // never written to a log or trace
  int SAVE_LOGIN_AUTO_RESET = 0;
  int LAMP_ENFORCE_MODE[4] = {};

  // Red-light enforcement, run-time.
  HWND m_hTrackView = nullptr;        // the tracking view ("VehicleTracking"), set by the view
  int bTrackImageReq[4] = {};         // a tracking image of the camera is requested
  int bTrackImageDataReq = 0;         // a tracking image for the data folder is requested
  int bCameraLightOn[4] = {};         // the camera's lighting is switched on
  SignalLampCycleState m_LampCycle;   // the lamp model's cycle state

  // Run-time words of other subsystems kept here.
  int bRedSignalTracking[4] = {};     // a red-signal tracking runs (signal violation)
  int m_bPlateRegionSaveReq[4] = {};  // save the plate region of the next image (buttons 1455/1456)
  BYTE bRecvCamOpCode[4] = {};        // camera op code of the maintenance test
  int nProofSeqIndex[4] = {};         // proof image running number (PROOF_SEQNO_n)
  char m_szLastProofPath[4][128] = {};  // path of the camera's last proof image of reason 'O'
  int m_bFirstVehicleSet[4] = {};     // the first vehicle of a test operation is kept
  int m_bVirtualSignalTest[4] = {};   // a virtual red signal started a track; the next
                                      // signal record of the camera skips the red-time check
  int m_bIrisLock[4] = {};            // "IRIS Lock" of the camera control dialog: no iris steps
  int nNvpNightMode = 0;              // 1 while the tracking decoder is told it is night
  int bCamDtuSave[4] = {};            // 1 while a capture process inserts into the camera's queue
  int bSignalTest[4] = {};            // "Sign Test" of the status window (signal-violation side clears it)
  int nYellowLampCnt[4] = {};         // vehicles that entered on yellow alone (red-lamp tracking start)

  // The working texts of group 24 by their use (camera 0 to 3; another index takes camera
  // 0's entry, so a bad index never reaches past the tables):
  // the QMWB folder "%s/Vol_L%d" of the camera, filled by the decision at start;
  char* QmwbVolFolder(int camera) { return szLaneVehicleText[Cam(camera)]; }
  // path (64 bytes) and 22-character name (64 bytes) of the last evidence file written in
  // QMWB test mode, which the operator may withdraw;
  char* PassFilePath(int camera) { return szLaneCarText[0][Cam(camera)]; }
  char* PassFileName(int camera) { return szLaneCarText[1][Cam(camera)]; }
  // the QMWB copy of that file and a further QMWB image file (128 bytes each);
  char* QmwbVolFile(int camera) { return szLanePassFile[0][Cam(camera)]; }
  char* QmwbImgFile(int camera) { return szLanePassFile[1][Cam(camera)]; }
  // the first and last vehicle of a test operation, "plate / hhmmss" (32 bytes each).
  char* FirstVehicleText(int camera) { return szLaneShortText[0][Cam(camera)]; }
  char* LastVehicleText(int camera) { return szLaneShortText[1][Cam(camera)]; }
  static int Cam(int camera) { return camera >= 0 && camera < 4 ? camera : 0; }

  // Requests and state that the decision threads serve, per camera.
  int bMaintCarImage[4] = {};         // the maintenance program asks for the next car image
  int bVehicleImageSeen[4] = {};      // a vehicle or test image was decided since the last background image
  int nInitIrisState[4] = {};         // start-up iris adjustment: 1 requested, 2 done
  int nInitIrisKind[4] = {};          // 'q' requested, 'p' done
  int m_bFullImageSaveReq[4] = {};    // one-shot: save the next car image whole
  int m_bVideoSaveReq[4] = {};        // one-shot: save the next full frame
  int m_bTestImageSaveReq = 0;        // save each full frame as a test image while 1
  int m_nPlateGray[4] = {};           // the last plate grey sent to the iris control
  int m_nSpeedDevCount[4] = {};       // speed-deviation cases since start
  int m_nSpeedDevRun[4] = {};         // and since the last vehicle that passed the test
  int m_nRadarCheckCount[4] = {};     // vehicles dropped by the radar speed check
  int m_bAnprStarted[4] = {};         // the first radar-mode vehicle was seen

  // Guards m_szLogText: several threads format their lines in it.
  std::mutex m_csLogText;

  // ============================================================================  // Writers of ConfigInfoSetup.ini (local_info_set_writers.cpp). The caller puts the new
  // value into its field first; each writer saves its group of keys from the fields into
  // the file of the chosen folder. An index argument counts from 0 (key number index + 1);
  // an index outside the field's table writes nothing.
  void SaveLocalAddress();           // LOCAL_ADDRESS, LOCAL_NAME, CAMERA_ID2, CAMERA_NAME2
  void SaveSpeedLimit(BYTE kind);    // 1 car, 2 truck, 3 both limits; others nothing
  void SaveTargetLane(int lane);     // TARGET_LANE_n
  void SaveLaneChasun(int camera);   // CAM_CHASUN_n: LOOP_CHASUN_1..3 as "%d_%d"
  void SaveEnforceModeOfLane(int camera);  // 0 to 2: the camera's lane; 3: cameras 4, 1, 2
  void SaveEnforceModeAll();         // ENFORCE_MODE_1..4
  void UpdateInputLampMask();        // rebuilds byInputLampMask, saves INTUT_LAMP_TYPE
  void SaveEmptyItem();              // writes nothing
  void SaveEnforceLane(int lane);    // ENFORCE_LANE_n
  void SaveLaneConnect(int lane);    // LOOP_CONNECT_n, CAMERA_LANE_n, DT_LANE_IN_n, DT_LANE_OT_n, LANE_KIND_n
  void SaveLaneKind();               // LANE_KIND_1..4
  void SaveEmuAction();              // EMU_ACTION_ONOFF, CCU_WATCHDOG_TIME
  void SavePtlcType(int unit);       // unit 0 or 1
  void SaveLightControl(int unit);   // unit 0 or 1
  void SaveEmuResetInfo();
  void SaveStatusSendCycle();
  void SaveOperationMode();
  void SaveTargetLanes();            // TARGET_LANE_1, TARGET_LANE_2
  void SaveCommPowerUsed();
  void SaveSpeedDeviationImage();
  void SaveSpeedDeviationDiff();
  void SaveUtDetectInfo(int radar);       // radar 0 or 1
  void SaveUtRadarSetup(int radar);       // radar 0 or 1
  void SaveUtImageSpeedRatio(int radar);  // "%4.2f"
  void SaveUtRadarSpeedRatio(int radar);  // "%4.2f"
  void SaveUtNewSetup();                  // [Radar_UT_NEW] from m_RadarUtNew
  void SaveUtNew2Setup();                 // [Radar_UT_NEW2] from m_RadarUtNew2
  void SaveUtNewDetectLength();
  void SaveAutoLogin();
  void SaveLoginIdPw();              // ID, and PW as a salted hash (see below)
  void SaveAutoPower();
  void SaveSignalTrafficInfo();
  void SaveTimeSpeed();
  void SaveFileDeviationImage();
  void SaveEnforceModeSave();
  void SaveLampEnforceMode();
  void SaveTestCarInfoUsed();
  void SaveLoginAutoReset();
  void SaveVolFileSendSystem();
  void SaveTestFileCopy();           // always the data folder of drive D
  // Re-readers: a missing key leaves the field as it was.
  void LoadFileDeviationImage();
  void LoadLampEnforceMode();

  // TEST_FILE_COPY of [LocalInfo], written by SaveTestFileCopy.
  int TEST_FILE_COPY = 0;

  // --- Local login password (key PW of [LocalInfo]).
  // The file keeps a salted hash of the password, never the password; the field PW stays
  // empty. A plain value from an older file is replaced by its hash in the file as it is
  // loaded. An empty PW means no password is registered.
  // Reads PW while [LocalInfo] loads (the default "9582" is written back when missing).
  // A pair that the operator reset is stored as ID empty and PW kLoginPwResetMark: it
  // loads as no pair at all, so the next local login registers one.
  void LoadLoginPw(CProfileLoad& profile);
  static constexpr const char* kLoginPwResetMark = "-reset-no-password-";
  // True when the file holds a reset pair.
  static bool LoginPairWasReset(CProfileLoad& profile);
  // True when `typed` is the registered password (an empty one matches only "").
  bool CheckLoginPw(const char* typed) const;
  // Registers a new password (empty: none, stored as a reset pair); SaveLoginIdPw then
  // stores its hash.
  void SetLoginPw(const char* plain);
  bool LoginPwEmpty() const;

 protected:
  // The start of Load(): data drive, ConfigInfoSetup.ini, test folder decision.
  void ChooseDataFolder();
  // Makes the LocalMemorySet.ini store; the edition-3 object makes its own form.
  virtual CLocalMemorySet* NewLocalMemorySet(const char* path) { return new CLocalMemorySet(path); }
  // The CAM_CHASUN_n sections of the configured cameras into nChasunLoop/nChasunLane.
  void LoadLaneMapSections();
  // The lane list m_LaneLoopRecord from LANE_KIND_n and the lane map.
  void BuildLaneLoopRecords();

  const platform::Edition* m_pEdition;
  bool m_bTestDataMode = false;  // latched by Load()

 private:
  // The password of PW: a salted hash record; empty for none.
  std::string m_strLoginPwRecord;
};
