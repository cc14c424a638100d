// The camera driver's property control: shutter, gain, gamma, iris, white balance,
// strobe, trigger mode, software triggers and registers. Every operation runs on its
// caller's thread and ignores the camera's answer unless a trace names it.
#include <cstdio>

#include "camera/point_grey_class.h"
#include "platform/clock.h"
#include "platform/trace.h"
#include "settings/local_info_set.h"

using camsdk::Property;
using camsdk::PropertyType;
using platform::DebugTraceF;

namespace {

// First values of the shutter property for the levels 1 to 6.
constexpr unsigned kShutterValues[6] = {87, 44, 29, 22, 17, 14};

}  // namespace

// Level 3 reads entry 2 and gives 29. A level outside 1 to 6 gives 1 instead of reaching past the
// table.
unsigned CPointGreyClass::ShutterValueOfLevel(int level) {
  if (level >= 1 && level <= 6) return kShutterValues[level - 1];
  return 1;
}

// Searches the same table backwards, so 29 gives level 3. A value that is not in the table comes
// back unchanged, so the result is not limited to 1 to 6.
int CPointGreyClass::ShutterLevelOfValue(unsigned value) {
  for (int k = 0; k < 6; ++k) {
    if (kShutterValues[k] == value) return k + 1;
  }
  return static_cast<int>(value);
}

// Turns a camera index of 0 to 3 into its position in the camera table, or -1 for an index outside
// that range.
int CPointGreyClass::ListNoOfIndex(int camera) const {
  if (camera < 0 || camera > 3) return -1;
  return nListNo[camera];
}

// Gives null for a bad index, a missing table, a position outside the table or an empty entry. A
// result that is not null also proves that the index is 0 to 3, which the getters rely on before
// they index their own arrays.
camsdk::Camera* CPointGreyClass::CameraOfIndex(int camera) const {
  const int p = ListNoOfIndex(camera);
  if (ppCameras == nullptr || p < 0 || p >= m_nCameraTableSize) return nullptr;
  return ppCameras[p];
}

// ---- Shutter, gain, gamma ----

void CPointGreyClass::SetPropertyValue(int camera, PropertyType type, unsigned value, bool on_off) {
  camsdk::Camera* cam = CameraOfIndex(camera);
  if (cam == nullptr) return;
  // A fresh record: every flag false but the on/off flag asked for.
  Property prop(type);
  prop.onOff = on_off;
  prop.valueA = value;
  cam->SetProperty(&prop);
}

// Without a camera both outputs stay as they were, so callers must initialise them or check the
// camera first.
void CPointGreyClass::ReadProperty(int camera, PropertyType type, int* value, int* is_auto) {
  camsdk::Camera* cam = CameraOfIndex(camera);
  if (cam == nullptr) return;
  Property prop(type);
  cam->GetProperty(&prop);
  *value = static_cast<int>(prop.valueA);
  *is_auto = prop.autoManualMode ? 1 : 0;
}

// The level is turned into a property value before it is sent, and the on/off flag goes out false.
// A level outside 1 to 6 is still sent, as value 1.
void CPointGreyClass::CameraShutterControl(int camera, int level) {
  SetPropertyValue(camera, PropertyType::kShutter, ShutterValueOfLevel(level), false);
}

void CPointGreyClass::CameraGetShutter(int camera) {
  int value = 0;
  int is_auto = 0;
  // This must come before the stores below: a bad index would write outside the arrays, and a
  // missing camera would replace the last known state with the zeros above.
  if (CameraOfIndex(camera) == nullptr) return;
  ReadProperty(camera, PropertyType::kShutter, &value, &is_auto);
  // The raw value goes through a local because what is stored is the level, not the value the
  // camera reports.
  nShutterLevel[camera] = ShutterLevelOfValue(static_cast<unsigned>(value));
  bShutterAuto[camera] = is_auto;
}

void CPointGreyClass::CameraGainControl(int camera, int value) {
  SetPropertyValue(camera, PropertyType::kGain, static_cast<unsigned>(value), false);
}

void CPointGreyClass::CameraGetGain(int camera) {
  // The test inside ReadProperty would come too late, since the next line already indexes the
  // arrays to form its arguments.
  if (CameraOfIndex(camera) == nullptr) return;
  ReadProperty(camera, PropertyType::kGain, &nGainValue[camera], &bGainAuto[camera]);
}

void CPointGreyClass::CameraGammaControl(int camera) {
  camsdk::Camera* cam = CameraOfIndex(camera);
  if (cam == nullptr) return;
  // Gamma has one fixed value, 0x500 (1280), and is the only property here sent through
  // SetPropertyValue with the on/off flag true.
  SetPropertyValue(camera, PropertyType::kGamma, 0x500, true);
  Property read_back(PropertyType::kGamma);
  cam->GetProperty(&read_back);
}

// Sends the day values to each camera in turn, with DAY_SHUTTER holding levels and DAY_GAIN raw
// values. The local memory set must exist, as it is used unchecked. The caller is blocked for at
// least 20 ms per camera, so about 80 ms for four.
void CPointGreyClass::ApplyDaySettings() {
  const CLocalMemorySet& lm = *m_pEnforceSet->m_pLocalMemorySet;
  for (int i = 0; i < ThreadCount(); ++i) {
    CameraShutterControl(i, lm.DAY_SHUTTER[i]);
    Sleep(10);
    CameraGainControl(i, lm.DAY_GAIN[i]);
    Sleep(10);
    CameraGammaControl(i);
  }
}

// ---- Auto modes, iris, white balance ----

void CPointGreyClass::SetPropertyAuto(int camera, PropertyType type, int on, bool pause) {
  camsdk::Camera* cam = CameraOfIndex(camera);
  if (cam == nullptr) return;
  Property prop(type);
  // Reading first keeps the other fields at what the camera reports, so that only the auto flag
  // changes when the record is written back.
  cam->GetProperty(&prop);
  if (pause) Sleep(10);
  prop.autoManualMode = on != 0;
  cam->SetProperty(&prop);
}

// Shutter is the one property that asks for the 10 ms pause between reading and writing back;
// gain, iris and white balance go without it.
void CPointGreyClass::CameraShutterAuto(int camera, int on) { SetPropertyAuto(camera, PropertyType::kShutter, on, true); }

void CPointGreyClass::CameraGainAuto(int camera, int on) { SetPropertyAuto(camera, PropertyType::kGain, on, false); }

void CPointGreyClass::CameraIrisAuto(int camera, int on) { SetPropertyAuto(camera, PropertyType::kIris, on, false); }

void CPointGreyClass::CameraWhiteBalanceAuto(int camera, int on) {
  SetPropertyAuto(camera, PropertyType::kWhiteBalance, on, false);
}

// Unlike SetPropertyValue, this starts from the camera's current record, so the auto and on/off
// flags are sent back as read and only valueA is new.
void CPointGreyClass::CameraIrisControl(int camera, int value) {
  camsdk::Camera* cam = CameraOfIndex(camera);
  if (cam == nullptr) return;
  Property prop(PropertyType::kIris);
  cam->GetProperty(&prop);
  prop.valueA = static_cast<unsigned>(value);
  cam->SetProperty(&prop);
}

void CPointGreyClass::CameraGetIris(int camera) {
  if (CameraOfIndex(camera) == nullptr) return;
  ReadProperty(camera, PropertyType::kIris, &nIrisValue[camera], &bIrisAuto[camera]);
}

// Replaces valueA alone; whatever else the record holds is returned to the camera as it was read.
void CPointGreyClass::CameraWhiteBalanceControl(int camera, int value) {
  camsdk::Camera* cam = CameraOfIndex(camera);
  if (cam == nullptr) return;
  Property prop(PropertyType::kWhiteBalance);
  cam->GetProperty(&prop);
  prop.valueA = static_cast<unsigned>(value);
  cam->SetProperty(&prop);
}

void CPointGreyClass::CameraGetWhiteBalance(int camera) {
  if (CameraOfIndex(camera) == nullptr) return;
  ReadProperty(camera, PropertyType::kWhiteBalance, &nWhiteBalanceValue[camera], &bWhiteBalanceAuto[camera]);
}

// ---- Software triggers ----

void CPointGreyClass::SoftwareTrigger(int camera, const char* name) {
  // Fetched for the trace only. There, -1 means an index outside 0 to 3 or an unassigned one,
  // while another number names the table position that had no camera.
  const int p = ListNoOfIndex(camera);
  camsdk::Camera* cam = CameraOfIndex(camera);
  if (cam == nullptr) {
    DebugTraceF("%s [%d]/[%d] 카메라 연결안됨!!!", name, camera, p);
    return;
  }
  cam->FireSoftwareTrigger();
  DebugTraceF("%s [%d]/[%d]", name, camera, p);
}

// The four triggers differ only in the name they trace. The number in the name selects nothing;
// the camera argument does.
void CPointGreyClass::CameraSWTrigger(int camera) { SoftwareTrigger(camera, "CameraSWTrigger"); }
void CPointGreyClass::CameraSWTrigger2(int camera) { SoftwareTrigger(camera, "CameraSWTrigger2"); }
void CPointGreyClass::CameraSWTrigger3(int camera) { SoftwareTrigger(camera, "CameraSWTrigger3"); }
void CPointGreyClass::CameraSWTrigger4(int camera) { SoftwareTrigger(camera, "CameraSWTrigger4"); }

// ---- Strobe, trigger mode, registers ----

void CPointGreyClass::CameraStrobeControl(int camera, int nOnOff) {
  camsdk::Camera* cam = CameraOfIndex(camera);
  if (cam == nullptr) return;
  camsdk::StrobeControl strobe;
  strobe.source = 1;
  // Only exactly 1 switches the strobe on; any other number, 2 for example, switches it off.
  strobe.onOff = nOnOff == 1;
  strobe.polarity = 1;
  strobe.delay = 0.0f;
  strobe.duration = 0.0f;
  cam->SetStrobe(&strobe);
  DebugTraceF("CameraStrobeControl [%d]/[%d], nOnOff[%d]", camera, ListNoOfIndex(camera), nOnOff);
}

// Sends a whole strobe record for the same source as CameraStrobeControl, with the flag off and
// polarity 0. The later of the two calls therefore decides the complete strobe setting, not just
// the delay.
void CPointGreyClass::CameraDelayControl(int camera, int nSetDelay) {
  camsdk::Camera* cam = CameraOfIndex(camera);
  if (cam == nullptr) return;
  camsdk::StrobeControl strobe;
  strobe.source = 1;
  strobe.onOff = false;
  strobe.polarity = 0;
  strobe.delay = static_cast<float>(nSetDelay);
  strobe.duration = 0.0f;
  cam->SetStrobe(&strobe);
  DebugTraceF("CameraDelayControl [%d]/[%d], nSetDelay[%d]", camera, ListNoOfIndex(camera), nSetDelay);
}

void CPointGreyClass::CameraTriggerModeControl(int camera, int mode) {
  // In this mode the method returns before it looks up the camera, so neither a command nor a
  // trace is made.
  if (m_pEnforceSet->SINULATION_MODE == 1) return;
  camsdk::Camera* cam = CameraOfIndex(camera);
  if (cam == nullptr) return;
  camsdk::TriggerMode trigger;
  // Triggering is switched on whatever the mode; the mode number is the only part the caller
  // chooses.
  trigger.onOff = true;
  trigger.polarity = 0;
  trigger.source = 0;
  trigger.mode = static_cast<unsigned>(mode);
  trigger.parameter = 0;
  cam->SetTriggerMode(&trigger);
  DebugTraceF("CameraTriggerModeControl [%d]/[%d], [%d][%d][%d][%d][%d]", camera, ListNoOfIndex(camera),
              trigger.onOff ? 1 : 0, static_cast<int>(trigger.polarity), static_cast<int>(trigger.source), mode,
              static_cast<int>(trigger.parameter));
}

void CPointGreyClass::CameraWriteRegister(int camera) {
  if (m_pEnforceSet->SINULATION_MODE == 1) return;
  camsdk::Camera* cam = CameraOfIndex(camera);
  if (cam == nullptr) return;
  const camsdk::Error error = cam->WriteRegister(kTriggerMode13Register, kTriggerMode13Value);
  if (error != camsdk::ErrorType::kOk) {
    DebugTraceF("CameraWriteRegister [%d]/[%d] Fail !! ", camera, ListNoOfIndex(camera));
  } else {
    DebugTraceF("CameraWriteRegister [%d]/[%d] OK !!", camera, ListNoOfIndex(camera));
  }
}

void CPointGreyClass::CameraSaveMemoryChannel(int camera) {
  if (m_pEnforceSet->SINULATION_MODE == 1) return;
  camsdk::Camera* cam = CameraOfIndex(camera);
  if (cam == nullptr) return;
  // The traces cast this to int, so they show it as channel[-1].
  constexpr uint32_t kChannel = 0xFFFFFFFFu;
  const camsdk::Error error = cam->SaveToMemoryChannel(kChannel);
  if (error != camsdk::ErrorType::kOk) {
    DebugTraceF("CameraSaveMemoryChannel [%d]/[%d] channel[%d] Fail !!", camera, ListNoOfIndex(camera),
                static_cast<int>(kChannel));
  } else {
    DebugTraceF("CameraSaveMemoryChannel [%d]/[%d] channel[%d] OK !!", camera, ListNoOfIndex(camera),
                static_cast<int>(kChannel));
  }
}

// Takes a table position like CameraConnect, so it checks the table itself instead of using
// CameraOfIndex, which expects a camera index.
void CPointGreyClass::CameraPowerControl(int list_no, int on) {
  if (ppCameras == nullptr || list_no < 0 || list_no >= m_nCameraTableSize || ppCameras[list_no] == nullptr) return;
  // Only 1 writes the power-on value; any other number writes 0. The simulation setting is not
  // consulted here.
  ppCameras[list_no]->WriteRegister(kCameraPowerRegister, on == 1 ? kCameraPowerOn : 0);
}
