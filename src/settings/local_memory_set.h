// LocalMemorySet.ini: the imaging side of the station (image sizes, speed ratios, the
// digital cameras, plate recognition limits, the signal-lamp model, the capture board's
// colours and the additional operating switches). The settings object owns one instance
// (m_pLocalMemorySet); every subsystem reads the values through it. All values are
// 32-bit signed integers unless marked float or text.
#pragma once

#include "settings/profile_load.h"

class CLocalMemorySet : public CProfileLoad {
 public:
  explicit CLocalMemorySet(const char* path);
  ~CLocalMemorySet() override;

  // Stores the load context and loads the sections in the station's order: image
  // info, plate recognition, camera set, each camera's section (10 ms pause after
  // each), additional items, and the signal sections for a red-light system or for a
  // speed system in normal operation.
  void LoadAll(int program_kind, int operation_mode, int camera_count);

  virtual void LoadDigiImageInfo();
  void LoadPlateRecogInfo();
  void LoadDigitalCam();
  void LoadCameraSection(int camera);  // 0-based; section "DigitalCAM_%d" with camera + 1
  virtual void LoadSignalEnforceInfo();  // SignalEnforceInfo and MovingCameraInfo
  virtual void LoadAdditionItem();

  // Writers of DigiImageInfo, DigitalCAM_n and PlateRecogInfo.
  void SaveDigiImageInfo();
  void SaveCameraShutterGain(int camera);
  void SaveCameraDayNightSet(int camera, int night);
  void SaveCameraRotate(int camera, int index);  // index 0 to 2
  void SaveCameraLight(int camera);
  void SaveImageMatchingTime(int which);  // 0 or 1
  void SaveCamPacketSize(int which);      // 0 or 1
  void SaveImageSize();
  void SavePlateRecogInfo();
  void SaveSpeedRatio();
  void SaveRadarSpeedRatio();
  void SaveRadarInfoSave();
  void SaveRadarDetectLog();

  // Writers of SignalEnforceInfo, MovingCameraInfo and AdditionItem.
  void SaveSignalEnforceInfo();
  virtual void SaveAdditionItem();
  void SaveVehicleCapture();
  void SaveCommSystemReset();
  void SaveSignalDelayTime();
  void SaveSignLampType();
  void SaveLampEnfSelect();
  void SaveInputLampType();
  void SaveMaxSpeed();
  void SaveNightVolVehicle();
  void SaveColorInfo(int night);     // 0 day, 1 night
  void SaveClsColorInfo(int night);  // 0 day, 1 night
  void SaveLampDayNightMode();
  void SaveLampLevel();
  void SaveDtuLogSave();
  void SaveSignalLampCycle();
  void SaveSignalLampSet();
  void SaveYellowTime();
  void SaveSignalLampCheckSave();
  void SaveYellowLampCheckSave();
  void SaveNightPassCar();
  void SaveNightPassCarBackup();

  // --- Load context (copies of ENF_CAMERA_CNT, THIS_PROGRAM_KIND, OPERATION_MODE).
  int m_nCameraCount = 0;
  int m_nProgramKind = 0;
  int m_nOperationMode = 0;

  // --- DigiImageInfo: image analysis.
  int ANAYSIS_VIEW = 0;
  int ANAYSIS_SPD_SAVE = 0;
  int PLATECAR_STARTCUT = 0;
  float SPD_RATIO_1 = 0;
  float SPD_RATIO_2 = 0;
  float RADAR_SPD_RATIO_1 = 0;
  float RADAR_SPD_RATIO_2 = 0;
  int AUTO_SEND_NOTPLATE = 0;
  int USED_PART_PLATE = 0;
  int USED_PART_RED = 0;
  int USED_PART_IMAGE = 0;
  int CAMERA_MODEL = 0;
  int CAMERA_SN = 0;

  // Image sizes: camera one, camera two, then the car-image cut (1024 x 960, not kept
  // in the file).
  int IMAGE_WIDTH = 0;
  int IMAGE_HEIGHT = 0;
  int IMAGE_WIDTH_TWO = 0;
  int IMAGE_HEIGHT_TWO = 0;
  int nCarImageWidth = 0;
  int nCarImageHeight = 0;

  // Brightness and plate checks.
  int DAY_QVALUE = 0;
  int NIGHT_QVALUE = 0;
  int LIGHT_ONOFF_TH = 0;
  int MOTOR_MAX_CNT = 0;
  int IRIS_CONTROL_NUM = 0;
  int PLUS_LANE1_1 = 0;
  int PLUS_LANE1_2 = 0;
  int PLUS_LANE2_1 = 0;
  int PLUS_LANE2_2 = 0;
  int HIGH_REGION_GRAY = 0;
  int LOW_REGION_GRAY = 0;
  int USED_VALIDITY_PLATE = 0;
  int VALIDITY_PLATE_LEFT = 0;
  int VALIDITY_PLATE_RIGHT = 0;
  int VALIDITY_PLATE_BTN = 0;

  // --- DigitalCAM: camera set.
  int CAM_KIND = 0;
  int CAM_PACKET_SIZE = 0;
  int CAM_PACKET_SIZE2 = 0;
  int IMAGE_MATCHING_TIME = 0;
  int IMAGE_MATCHING_TIME2 = 0;
  int CAM_MIRROR_MODE = 0;

  // --- DigitalCAM_1 to DigitalCAM_4, per camera (camera 1 first).
  int DAY_SHUTTER[4] = {};
  int NIGHT_SHUTTER[4] = {};
  int DAY_GAIN[4] = {};
  int NIGHT_GAIN[4] = {};
  int CAM_TRIGGER_MODE[4] = {};
  int LIGHT_KIND[4] = {};
  int LIGHT_DELAY_TIME[4] = {};
  int ROTATE_DIRECT[4][3] = {};  // ROTATE_DIRECT, ROTATE_DIRECT_2, ROTATE_DIRECT_3
  float ROTATE_RATE[4][3] = {};  // ROTATE_RATE, ROTATE_RATE_2, ROTATE_RATE_3
  int MOVE_LEFT_PAN[4] = {};
  int MOVE_RIGHT_PAN[4] = {};
  int PLUS_LANE[4] = {};

  // --- PlateRecogInfo.
  int PLATE_IMAGE_COMPRESS = 0;
  int TWICE_PLATE_RECOG = 0;
  int PLATE_AVERAGE_WIDTH = 0;
  int IRIS_DIRECT_CONTROL = 0;
  int HIGH_PLATE_GRAY = 0;
  int LOW_PLATE_GRAY = 0;
  int DELETE_LOW_PLATE = 0;
  int MOVE_PLATE_XY = 0;
  // The plate number recogniser B never reports (class digits, letter, serial; CP949),
  // "12가3456" when the key is missing (not written back).
  char REJECT_PLATE_B[16] = {};
  // The plate numbers whose readings recogniser A discards and logs (class and serial
  // digits, six digits each, separated by commas), "123456,000000" when the key is missing
  // (not written back).
  char REJECT_PLATE_NUMBERS_A[32] = {};

  // --- SignalEnforceInfo: the signal-lamp model.
  int ANALOG_CAM_KIND = 0;
  int STREET_TYPE = 0;
  int ANALOG_CAM_VIEW = 0;
  int SIGNLAMP_TYPE = 0;
  int nSignLampValue = 0;  // run-time: set by the DTU links with SIGNLAMP_TYPE
  int SIGNAL_DELAY_TIME = 0;
  int SIGNAL_ALARM_TIME = 0;
  int SIGNAL_DELETE = 0;
  int TRACK_DELAY = 0;
  int LAMP_DAYNIGHT_MODE = 0;
  int INTUT_LAMP_TYPE = 0;
  int LAMP_ENF_SELECT = 0;
  int REVERSE_ANALOG = 0;
  int USED_RIGHT_TURN = 0;
  int VOL_CATCH_SIGNAL = 0;
  int ENF_GREEN_LAMP = 0;  // key "ENF_GREEN_LAMP "
  int RED_LAMP_CYCLE = 0;  // key "RED_LAMP_CYCLE "
  int RED_LAMP_CYCLE_CNT = 0;
  int LAMP_LEVEL_RED = 0;
  int LAMP_LEVEL_YELLOW = 0;
  int LAMP_LEVEL_LEFT = 0;
  int LAMP_LEVEL_GREEN = 0;
  int STOP_CAR_LEVEL = 0;
  int DAY_NIGHT_CHANGE = 0;
  int SIGNALLAMP_PASS_TIME_USE = 0;
  int SIGNALLAMP_PASS_TIME = 0;
  int SIGNLAMP5_USE = 0;
  int ENF_SIGNALLAMP_STATUS_CHECK = 0;
  int SUBCAM_REC = 0;
  int TEST_REVERSE = 0;
  int SIGNALLAMP_YELLOW_CHECK = 0;
  BYTE bySignalLampStatus = 0;  // run-time: last lamp-status byte from a DTU
  BYTE bySignalLampFlag = 0;    // run-time: derived from it by the DTU lamp handling
  int SIGNALLAMP_CYCLE_CHECK = 0;
  int SIGNALLAMP_CYCLE_CNT = 0;
  int SIGNALLAMP_CYCLE[10] = {};  // SIGNALLAMP_CYCLE_1 to SIGNALLAMP_CYCLE_10
  int SIGNALLAMP_YELLOW_TIME_CHECK = 0;
  int SIGNALLAMP_YELLOW_TIME = 0;
  int SIGNALLAMP_SET[10] = {};  // SIGNALLAMP_SET_1 to SIGNALLAMP_SET_10
  int SIGNALLAMP_DETECT_LOG = 0;
  int SIGNALLAMP_ERROR_CNT = 0;
  int SIGNALLAMP_CHECK_SAVE = 0;
  int SIGNALLAMP_RECOVER_MODE_USE = 0;
  int YELLOWLAMP_CHECK_SAVE = 0;

  // --- MovingCameraInfo: the capture board's colours.
  int COLOR_BRIGHTNESS = 0;
  int COLOR_CONTRAST = 0;
  int COLOR_COLOR = 0;
  int COLOR_HUE = 0;
  int NIGHT_COLOR_BRIGHTNESS = 0;
  int NIGHT_COLOR_CONTRAST = 0;
  int NIGHT_COLOR_COLOR = 0;
  int NIGHT_COLOR_HUE = 0;
  int DAY_CLS_COLOR_BRIGHTNESS = 0;
  int DAY_CLS_COLOR_CONTRAST = 0;
  int DAY_CLS_COLOR_U = 0;
  int DAY_CLS_COLOR_V = 0;
  int DAY_CLS_COLOR_HUE = 0;
  int DAY_CLS_COLOR_SHARPNESS = 0;
  int NIGHT_CLS_COLOR_BRIGHTNESS = 0;
  int NIGHT_CLS_COLOR_CONTRAST = 0;
  int NIGHT_CLS_COLOR_U = 0;
  int NIGHT_CLS_COLOR_V = 0;
  int NIGHT_CLS_COLOR_HUE = 0;
  int NIGHT_CLS_COLOR_SHARPNESS = 0;

  // --- AdditionItem.
  int TRUCK_DIV_METER = 0;
  int GET_TRAFFIC_INFO_USE = 0;
  int GET_TRAFFIC_INFO = 0;
  int GET_CAMERA_STS = 0;
  int GET_PTLC_STS = 0;
  int GET_EMU_STS = 0;
  int GET_DTU_STS = 0;
  int LOOP_DISTANCE = 0;
  int LOOP_INSTALL_RECT = 0;
  int LOOP_DET_VERSION = 0;
  int USED_VOL_FILE_BACKUP = 0;
  int BMP_SAVE = 0;
  char BMP_DIRECTORY[32] = {};
  int DAY_RESET_TIME = 0;
  int PROCESS_RESTART = 0;
  int COMM_SYSTEM_RESET = 0;
  int MAX_SPEED = 0;
  int MIN_SPEED = 0;
  int TRUCK_MAX_SPEED = 0;
  int LEFT_EXCEPT_SPEED = 0;
  int NIGHT_START = 0;
  int NIGHT_STOP = 0;
  int VEHICLE_CAPTURE[2] = {};  // the two numbers of "nn_nn"
  int NIGHT_VOL_VEHICLE = 0;
  int nNightVolCount = 0;  // run-time: night violation files counted by the evidence writers
  int VEHICLE_PASS_MODE = 0;
  int NIGHT_PASS_CAR_SAVE = 0;
  int NIGHT_PASS_CAR_CNT = 0;
  int NIGHT_PASS_TIME[2] = {};      // start hour, end hour
  int NIGHT_PASS_TIME_MIN[2] = {};  // start minute, end minute
  int NIGHT_PASS_CAR_LANE = 0;
  int NIGHT_PASS_CAR_BACKUP = 0;
  int DTU_LOG_SAVE = 0;
  int DTU_JPG_SAVE = 0;

  // --- Last fields: DigiImageInfo radar switches, the DebugView switch, AdditionItem logs.
  int RADAR_INFO_SAVE = 0;
  int RADAR_DETECT_LOG = 0;
  int DTU_IMAGE_MATCHING_TIME = 0;
  int bDebugView = 0;  // run-time: the DTU in/out window's "DebugView" switch
  int DEBUG_LOG_CHECK = 0;
  int PT_SAVE_CHECK = 0;
};
