// LocalMemorySet.ini: the object, its load order, and the image, camera and plate
// sections with their writers.
#include "settings/local_memory_set.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/trace.h"
#include "settings/profile_keys.h"

using namespace settings;

namespace {

// Settings common to all cameras live in DigitalCAM, while each camera's own values live in
// DigitalCAM_1 to DigitalCAM_4, whose names CameraSection builds.
constexpr const char* kDigiImage = "DigiImageInfo";
constexpr const char* kDigitalCam = "DigitalCAM";
constexpr const char* kPlateRecog = "PlateRecogInfo";

// Cameras count from 0 in the code and from 1 in the file, so camera 0 gives DigitalCAM_1. The
// range is not tested here; the callers do that before they index their arrays.
void CameraSection(int camera, char (&section)[24]) {
  std::snprintf(section, sizeof(section), "DigitalCAM_%d", camera + 1);
}

}  // namespace

// The base class is constructed first, which is why m_szIniPath can already be traced. No settings
// are read in this body; the fields are filled by LoadAll.
CLocalMemorySet::CLocalMemorySet(const char* path) : CProfileLoad(path) {
  platform::DebugTraceF("** Local Memory Set File[%s] **", m_szIniPath);
}

CLocalMemorySet::~CLocalMemorySet() = default;

void CLocalMemorySet::LoadAll(int program_kind, int operation_mode, int camera_count) {
  // The per-camera arrays have four elements, so the count is limited to 0 to 4 before it is
  // stored or used as a loop bound: 6 becomes 4 and -1 becomes 0.
  if (camera_count < 0) camera_count = 0;
  if (camera_count > 4) camera_count = 4;
  m_nProgramKind = program_kind;
  // Must be set before the loads below, because LoadDigiImageInfo consults the operation mode to
  // decide on RADAR_INFO_SAVE.
  m_nOperationMode = operation_mode;
  m_nCameraCount = camera_count;

  LoadDigiImageInfo();
  LoadPlateRecogInfo();
  LoadDigitalCam();
  // Sections of cameras beyond the count are not read, and their array elements stay as they were.
  // The pause follows the last camera too, so four cameras add at least 40 ms to the load.
  for (int cam = 0; cam < camera_count; ++cam) {
    LoadCameraSection(cam);
    // A short pause between the cameras' reads (real time, not the station clock).
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  LoadAdditionItem();
  // Program kind 1 loads the signal section in every operation mode, kind 2 only in mode 0. For
  // example, kind 2 with mode 1 skips it.
  if (program_kind == 1 || (program_kind == 2 && operation_mode == 0)) LoadSignalEnforceInfo();
  nNightVolCount = 0;
}

// The helper chosen for a key settles how it is handled: IntOrWrite and FloatOrWrite carry a
// default that goes into the file when the key is missing, IntOrBox carries a message text, and
// IntSilent carries neither. Choose among them deliberately when adding a key.
void CLocalMemorySet::LoadDigiImageInfo() {
  CAMERA_MODEL = 0;
  IntSilent(*this, kDigiImage, "CAMERA_MODEL", &CAMERA_MODEL);
  IntOrWrite(*this, kDigiImage, "CAMERA_SN", &CAMERA_SN, 2);
  IntOrWrite(*this, kDigiImage, "ANAYSIS_VIEW", &ANAYSIS_VIEW, 0);
  IntOrWrite(*this, kDigiImage, "ANAYSIS_SPD_SAVE", &ANAYSIS_SPD_SAVE, 0);
  IntOrWrite(*this, kDigiImage, "PLATECAR_STARTCUT", &PLATECAR_STARTCUT, 100);
  FloatOrWrite(*this, kDigiImage, "SPD_RATIO_1", &SPD_RATIO_1, 1.0f);
  FloatOrWrite(*this, kDigiImage, "SPD_RATIO_2", &SPD_RATIO_2, 1.0f);
  FloatOrWrite(*this, kDigiImage, "RADAR_SPD_RATIO_1", &RADAR_SPD_RATIO_1, 1.0f);
  FloatOrWrite(*this, kDigiImage, "RADAR_SPD_RATIO_2", &RADAR_SPD_RATIO_2, 1.0f);
  IntOrWrite(*this, kDigiImage, "RADAR_INFO_SAVE", &RADAR_INFO_SAVE, 0);
  // Outside operation mode 0 radar info is always saved, whatever the file says. The line must
  // follow the read, which would otherwise undo it. The file is not changed here, but a later
  // SaveRadarInfoSave writes the forced 1.
  if (m_nOperationMode != 0) RADAR_INFO_SAVE = 1;
  IntOrWrite(*this, kDigiImage, "RADAR_DETECT_LOG", &RADAR_DETECT_LOG, 0);
  IntOrWrite(*this, kDigiImage, "DTU_IMAGE_MATCHING_TIME", &DTU_IMAGE_MATCHING_TIME, 900);
  IntSilent(*this, kDigiImage, "AUTO_SEND_NOTPLATE", &AUTO_SEND_NOTPLATE);
  IntSilent(*this, kDigiImage, "USED_PART_PLATE", &USED_PART_PLATE);
  IntOrWrite(*this, kDigiImage, "USED_PART_RED", &USED_PART_RED, 0);
  IntOrWrite(*this, kDigiImage, "USED_PART_IMAGE", &USED_PART_IMAGE, 0);

  // IntOrBox has no default argument, so the usual width is put into the field before the read.
  // The height below is handled in the same way.
  IMAGE_WIDTH = 1280;
  IntOrBox(*this, kDigiImage, "IMAGE_WIDTH", &IMAGE_WIDTH,
           "LocalMemorySet.ini [DigiImageInfo => IMAGE_WIDTH]");
  IMAGE_HEIGHT = 960;
  IntOrBox(*this, kDigiImage, "IMAGE_HEIGHT", &IMAGE_HEIGHT,
           "LocalMemorySet.ini [DigiImageInfo => IMAGE_HEIGHT]");
  IntOrWrite(*this, kDigiImage, "IMAGE_WIDTH_TWO", &IMAGE_WIDTH_TWO, 1280);
  IntOrWrite(*this, kDigiImage, "IMAGE_HEIGHT_TWO", &IMAGE_HEIGHT_TWO, 960);
  // These two are fixed and have no key, so neither the file nor SaveImageSize affects them.
  nCarImageWidth = 1024;
  nCarImageHeight = 960;

  IntOrBox(*this, kDigiImage, "DAY_QVALUE", &DAY_QVALUE,
           "LocalMemorySet.ini [DigiImageInfo => DAY_QVALUE]");
  IntOrBox(*this, kDigiImage, "NIGHT_QVALUE", &NIGHT_QVALUE,
           "LocalMemorySet.ini [DigiImageInfo => NIGHT_QVALUE]");
  IntOrBox(*this, kDigiImage, "LIGHT_ONOFF_TH", &LIGHT_ONOFF_TH,
           "LocalMemorySet.ini [DigiImageInfo => LIGHT_ONOFF_TH]");
  IntOrBox(*this, kDigiImage, "HIGH_REGION_GRAY", &HIGH_REGION_GRAY,
           "LocalMemorySet.ini [DigiImageInfo => HIGH_REGION_GRAY]");
  IntOrBox(*this, kDigiImage, "LOW_REGION_GRAY", &LOW_REGION_GRAY,
           "LocalMemorySet.ini [DigiImageInfo => LOW_REGION_GRAY]");
  IntOrBox(*this, kDigiImage, "USED_VALIDITY_PLATE", &USED_VALIDITY_PLATE,
           "LocalMemorySet.ini [DigiImageInfo => USED_VALIDITY_PLATE]");
  // The flag must be read before this test. With any value other than 1 the three limits are not
  // read and keep what they held. SaveDigiImageInfo uses the same condition.
  if (USED_VALIDITY_PLATE == 1) {
    IntSilent(*this, kDigiImage, "VALIDITY_PLATE_LEFT", &VALIDITY_PLATE_LEFT);
    IntSilent(*this, kDigiImage, "VALIDITY_PLATE_RIGHT", &VALIDITY_PLATE_RIGHT);
    IntSilent(*this, kDigiImage, "VALIDITY_PLATE_BTN", &VALIDITY_PLATE_BTN);
  }
  IntOrWrite(*this, kDigiImage, "MOTOR_MAX_CNT", &MOTOR_MAX_CNT, 80);
  IntOrWrite(*this, kDigiImage, "IRIS_CONTROL_NUM", &IRIS_CONTROL_NUM, 3);
  IntOrWrite(*this, kDigiImage, "PLUS_LANE1_1", &PLUS_LANE1_1, 0);
  IntOrWrite(*this, kDigiImage, "PLUS_LANE1_2", &PLUS_LANE1_2, 0);
  IntOrWrite(*this, kDigiImage, "PLUS_LANE2_1", &PLUS_LANE2_1, 0);
  IntOrWrite(*this, kDigiImage, "PLUS_LANE2_2", &PLUS_LANE2_2, 0);
}

void CLocalMemorySet::LoadDigitalCam() {
  IntOrBox(*this, kDigitalCam, "CAM_KIND", &CAM_KIND, "LocalMemorySet.ini [DigitalCAM => CAM_KIND]");
  IntOrWrite(*this, kDigitalCam, "CAM_PACKET_SIZE", &CAM_PACKET_SIZE, 2000);
  IntOrWrite(*this, kDigitalCam, "IMAGE_MATCHING_TIME", &IMAGE_MATCHING_TIME, 500);
  IntOrWrite(*this, kDigitalCam, "CAM_PACKET_SIZE2", &CAM_PACKET_SIZE2, 2000);
  IntOrWrite(*this, kDigitalCam, "IMAGE_MATCHING_TIME2", &IMAGE_MATCHING_TIME2, 500);
  IntOrBox(*this, kDigitalCam, "CAM_MIRROR_MODE", &CAM_MIRROR_MODE,
           "LocalMemorySet.ini [DigitalCAM => CAM_MIRROR_MODE]");
}

// The range test protects the array accesses for callers other than LoadAll, which already limits
// its count.
void CLocalMemorySet::LoadCameraSection(int camera) {
  if (camera < 0 || camera >= 4) return;
  char s[24];
  CameraSection(camera, s);
  const int c = camera;
  // The box texts name the section DigitalCAM whatever the camera.
  IntOrBox(*this, s, "DAY_SHUTTER", &DAY_SHUTTER[c], "LocalMemorySet.ini [DigitalCAM => DAY_SHUTTER]");
  IntOrBox(*this, s, "NIGHT_SHUTTER", &NIGHT_SHUTTER[c],
           "LocalMemorySet.ini [DigitalCAM => NIGHT_SHUTTER]");
  IntOrBox(*this, s, "DAY_GAIN", &DAY_GAIN[c], "LocalMemorySet.ini [DigitalCAM => DAY_GAIN]");
  IntOrBox(*this, s, "NIGHT_GAIN", &NIGHT_GAIN[c], "LocalMemorySet.ini [DigitalCAM => NIGHT_GAIN]");
  IntOrWrite(*this, s, "CAM_TRIGGER_MODE", &CAM_TRIGGER_MODE[c], 0);
  IntOrBox(*this, s, "LIGHT_KIND", &LIGHT_KIND[c], "LocalMemorySet.ini [DigitalCAM => LIGHT_KIND]");
  IntOrBox(*this, s, "LIGHT_DELAY_TIME", &LIGHT_DELAY_TIME[c],
           "LocalMemorySet.ini [DigitalCAM => LIGHT_DELAY_TIME]");
  // The first of the three rotation pairs has no number in its key, the others end in _2 and _3.
  // SaveCameraRotate follows the same scheme, so the two must change together.
  IntSilent(*this, s, "ROTATE_DIRECT", &ROTATE_DIRECT[c][0]);
  FloatSilent(*this, s, "ROTATE_RATE", &ROTATE_RATE[c][0]);
  IntOrWrite(*this, s, "ROTATE_DIRECT_2", &ROTATE_DIRECT[c][1], 0);
  FloatOrWrite(*this, s, "ROTATE_RATE_2", &ROTATE_RATE[c][1], 0.0f);
  IntOrWrite(*this, s, "ROTATE_DIRECT_3", &ROTATE_DIRECT[c][2], 0);
  FloatOrWrite(*this, s, "ROTATE_RATE_3", &ROTATE_RATE[c][2], 0.0f);
  IntOrWrite(*this, s, "MOVE_LEFT_PAN", &MOVE_LEFT_PAN[c], 2);
  IntOrWrite(*this, s, "MOVE_RIGHT_PAN", &MOVE_RIGHT_PAN[c], 3);
  IntOrWrite(*this, s, "PLUS_LANE", &PLUS_LANE[c], 0);
}

void CLocalMemorySet::LoadPlateRecogInfo() {
  IntSilent(*this, kPlateRecog, "PLATE_IMAGE_COMPRESS", &PLATE_IMAGE_COMPRESS);
  IntSilent(*this, kPlateRecog, "TWICE_PLATE_RECOG", &TWICE_PLATE_RECOG);
  IntSilent(*this, kPlateRecog, "PLATE_AVERAGE_WIDTH", &PLATE_AVERAGE_WIDTH);
  // A width below 100 is replaced, so 99 becomes 160 while 100 is kept. This corrects the field
  // alone; the file follows when SavePlateRecogInfo is next called.
  if (PLATE_AVERAGE_WIDTH < 100) PLATE_AVERAGE_WIDTH = 160;
  IntSilent(*this, kPlateRecog, "IRIS_DIRECT_CONTROL", &IRIS_DIRECT_CONTROL);
  IntOrBox(*this, kPlateRecog, "HIGH_PLATE_GRAY", &HIGH_PLATE_GRAY,
           "LocalMemorySet.ini [PlateRecogInfo => HIGH_PLATE_GRAY]");
  IntOrBox(*this, kPlateRecog, "LOW_PLATE_GRAY", &LOW_PLATE_GRAY,
           "LocalMemorySet.ini [PlateRecogInfo => LOW_PLATE_GRAY]");
  IntOrBox(*this, kPlateRecog, "DELETE_LOW_PLATE", &DELETE_LOW_PLATE,
           "LocalMemorySet.ini [PlateRecogInfo => DELETE_LOW_PLATE]");
  IntSilent(*this, kPlateRecog, "MOVE_PLATE_XY", &MOVE_PLATE_XY);
  // The text fields get their defaults before the read, because GetProfileString is given no
  // default of its own. Copying afterwards would overwrite what came from the file.
  CopyToField(REJECT_PLATE_B, "12가3456");
  GetProfileString(kPlateRecog, "REJECT_PLATE_B", REJECT_PLATE_B);
  CopyToField(REJECT_PLATE_NUMBERS_A, "123456,000000");
  GetProfileString(kPlateRecog, "REJECT_PLATE_NUMBERS_A", REJECT_PLATE_NUMBERS_A);
  // Only made sure to exist in the file; the values are not kept.
  int region = 0;
  IntOrWrite(*this, kPlateRecog, "PLATE_REGION_WIDTH", &region, 1280);
  IntOrWrite(*this, kPlateRecog, "PLATE_REGION_HEIGHT", &region, 960);
}

void CLocalMemorySet::SaveDigiImageInfo() {
  WriteProfileInt(kDigiImage, "DAY_QVALUE", DAY_QVALUE);
  WriteProfileInt(kDigiImage, "NIGHT_QVALUE", NIGHT_QVALUE);
  WriteProfileInt(kDigiImage, "LIGHT_ONOFF_TH", LIGHT_ONOFF_TH);
  WriteProfileInt(kDigiImage, "HIGH_REGION_GRAY", HIGH_REGION_GRAY);
  WriteProfileInt(kDigiImage, "LOW_REGION_GRAY", LOW_REGION_GRAY);
  WriteProfileInt(kDigiImage, "USED_VALIDITY_PLATE", USED_VALIDITY_PLATE);
  // When the check is off, the limits are not written, so values stored earlier remain in the file
  // and are read again once the flag returns to 1.
  if (USED_VALIDITY_PLATE == 1) {
    WriteProfileInt(kDigiImage, "VALIDITY_PLATE_LEFT", VALIDITY_PLATE_LEFT);
    WriteProfileInt(kDigiImage, "VALIDITY_PLATE_RIGHT", VALIDITY_PLATE_RIGHT);
    WriteProfileInt(kDigiImage, "VALIDITY_PLATE_BTN", VALIDITY_PLATE_BTN);
  }
}

// Saves the day and the night values together. SaveCameraDayNightSet writes the same keys, but one
// half at a time.
void CLocalMemorySet::SaveCameraShutterGain(int camera) {
  if (camera < 0 || camera >= 4) return;
  char s[24];
  CameraSection(camera, s);
  WriteProfileInt(s, "DAY_SHUTTER", DAY_SHUTTER[camera]);
  WriteProfileInt(s, "NIGHT_SHUTTER", NIGHT_SHUTTER[camera]);
  WriteProfileInt(s, "DAY_GAIN", DAY_GAIN[camera]);
  WriteProfileInt(s, "NIGHT_GAIN", NIGHT_GAIN[camera]);
}

void CLocalMemorySet::SaveCameraDayNightSet(int camera, int night) {
  if (camera < 0 || camera >= 4) return;
  char s[24];
  CameraSection(camera, s);
  // Any value other than 0 counts as night. The other half is left alone in the file, even if its
  // fields have changed in memory.
  if (night == 0) {
    WriteProfileInt(s, "DAY_SHUTTER", DAY_SHUTTER[camera]);
    WriteProfileInt(s, "DAY_GAIN", DAY_GAIN[camera]);
  } else {
    WriteProfileInt(s, "NIGHT_SHUTTER", NIGHT_SHUTTER[camera]);
    WriteProfileInt(s, "NIGHT_GAIN", NIGHT_GAIN[camera]);
  }
}

void CLocalMemorySet::SaveCameraRotate(int camera, int index) {
  // Both indexes are tested because both reach into the arrays: cameras 0 to 3, rotation pairs 0
  // to 2.
  if (camera < 0 || camera >= 4 || index < 0 || index > 2) return;
  char s[24];
  CameraSection(camera, s);
  // Pair 0 needs its own branch because its keys have no number. Index 2, by contrast, writes
  // ROTATE_DIRECT_3 and ROTATE_RATE_3 below.
  if (index == 0) {
    WriteProfileInt(s, "ROTATE_DIRECT", ROTATE_DIRECT[camera][0]);
    WriteProfileFloat1(s, "ROTATE_RATE", ROTATE_RATE[camera][0]);
    return;
  }
  char key[24];
  std::snprintf(key, sizeof(key), "ROTATE_DIRECT_%d", index + 1);
  WriteProfileInt(s, key, ROTATE_DIRECT[camera][index]);
  std::snprintf(key, sizeof(key), "ROTATE_RATE_%d", index + 1);
  WriteProfileFloat1(s, key, ROTATE_RATE[camera][index]);
}

void CLocalMemorySet::SaveCameraLight(int camera) {
  if (camera < 0 || camera >= 4) return;
  char s[24];
  CameraSection(camera, s);
  WriteProfileInt(s, "LIGHT_KIND", LIGHT_KIND[camera]);
  WriteProfileInt(s, "LIGHT_DELAY_TIME", LIGHT_DELAY_TIME[camera]);
}

// 0 selects the first matching time and 1 the second, whose key ends in 2. Another value writes
// nothing. SaveCamPacketSize works the same way.
void CLocalMemorySet::SaveImageMatchingTime(int which) {
  if (which == 0) WriteProfileInt(kDigitalCam, "IMAGE_MATCHING_TIME", IMAGE_MATCHING_TIME);
  if (which == 1) WriteProfileInt(kDigitalCam, "IMAGE_MATCHING_TIME2", IMAGE_MATCHING_TIME2);
}

void CLocalMemorySet::SaveCamPacketSize(int which) {
  if (which == 0) WriteProfileInt(kDigitalCam, "CAM_PACKET_SIZE", CAM_PACKET_SIZE);
  if (which == 1) WriteProfileInt(kDigitalCam, "CAM_PACKET_SIZE2", CAM_PACKET_SIZE2);
}

void CLocalMemorySet::SaveImageSize() {
  WriteProfileInt(kDigiImage, "IMAGE_WIDTH", IMAGE_WIDTH);
  WriteProfileInt(kDigiImage, "IMAGE_HEIGHT", IMAGE_HEIGHT);
  WriteProfileInt(kDigiImage, "IMAGE_WIDTH_TWO", IMAGE_WIDTH_TWO);
  WriteProfileInt(kDigiImage, "IMAGE_HEIGHT_TWO", IMAGE_HEIGHT_TWO);
}

// Writes the eight numeric settings. The two reject texts are read by LoadPlateRecogInfo but not
// saved here, so edits to them in memory do not reach the file through this call.
void CLocalMemorySet::SavePlateRecogInfo() {
  WriteProfileInt(kPlateRecog, "PLATE_IMAGE_COMPRESS", PLATE_IMAGE_COMPRESS);
  WriteProfileInt(kPlateRecog, "TWICE_PLATE_RECOG", TWICE_PLATE_RECOG);
  WriteProfileInt(kPlateRecog, "PLATE_AVERAGE_WIDTH", PLATE_AVERAGE_WIDTH);
  WriteProfileInt(kPlateRecog, "IRIS_DIRECT_CONTROL", IRIS_DIRECT_CONTROL);
  WriteProfileInt(kPlateRecog, "HIGH_PLATE_GRAY", HIGH_PLATE_GRAY);
  WriteProfileInt(kPlateRecog, "LOW_PLATE_GRAY", LOW_PLATE_GRAY);
  WriteProfileInt(kPlateRecog, "DELETE_LOW_PLATE", DELETE_LOW_PLATE);
  WriteProfileInt(kPlateRecog, "MOVE_PLATE_XY", MOVE_PLATE_XY);
}

// Both ratios go through WriteProfileFloat2, as do the radar ratios in SaveRadarSpeedRatio, which
// have separate keys in the same section.
void CLocalMemorySet::SaveSpeedRatio() {
  WriteProfileFloat2(kDigiImage, "SPD_RATIO_1", SPD_RATIO_1);
  WriteProfileFloat2(kDigiImage, "SPD_RATIO_2", SPD_RATIO_2);
}

void CLocalMemorySet::SaveRadarSpeedRatio() {
  WriteProfileFloat2(kDigiImage, "RADAR_SPD_RATIO_1", RADAR_SPD_RATIO_1);
  WriteProfileFloat2(kDigiImage, "RADAR_SPD_RATIO_2", RADAR_SPD_RATIO_2);
}

void CLocalMemorySet::SaveRadarInfoSave() {
  // Stores the field as it stands, including the 1 that LoadDigiImageInfo forces outside operation
  // mode 0.
  WriteProfileInt(kDigiImage, "RADAR_INFO_SAVE", RADAR_INFO_SAVE);
}

void CLocalMemorySet::SaveRadarDetectLog() {
  WriteProfileInt(kDigiImage, "RADAR_DETECT_LOG", RADAR_DETECT_LOG);
}
