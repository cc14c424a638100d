// CIrisCtrl: the iris and lighting control of one camera index. It keeps the pictures
// usable from dawn to night from the road brightness of background frames, the grey
// level of read plates and the time of day, by stepping the lens iris (timed moves of
// the pan-tilt-lens unit, item 4), switching the cameras between their day and night
// shutter and gain, switching day and night with lights and focus (the preset
// controller) and sending the DTU its settings again when day and night change.
//
// The decisions run on the caller's thread (the decision queue threads, the main
// dialog) under one lock of all four controls, and take effect at once in their state,
// in IRISCONTROLINFO and in the settings object; single iris steps are queued on the
// link at once. The long device sequences of a switch (camera parameters with their
// read-backs, runs of iris steps, focus presets) run on the PTLC link's worker, so no
// caller waits for their pauses. Notices to the main window go out after the lock is
// let go.
//
// Use (the main dialog, one per camera index 0 to 3):
//     m_pIrisCtrl[i] = new CIrisCtrl(i, settings, preset_ctrl, &camera_ops, &dtu_ops);
// The controls go before the preset controller and the PTLC link they use.
#pragma once

#include <mutex>

#include "links/field/field_notices.h"
#include "links/field/preset_ctrl.h"
#include "services/shared_memory_blocks.h"

class CLocalInfoSet;

// What the iris control uses of the cameras (the camera driver implements it through
// CPointGreyIrisCamera).
class IIrisCamera {
 public:
  virtual ~IIrisCamera() = default;
  virtual void CameraShutterControl(int camera, int level) = 0;  // level 1 to 6
  virtual void CameraGetShutter(int camera) = 0;
  virtual void CameraGainControl(int camera, int gain) = 0;
  virtual void CameraGetGain(int camera) = 0;
  // A software trigger of camera 0 (the driver's CameraSWTrigger) or 1 (CameraSWTrigger2).
  virtual void CameraSWTrigger(int camera) = 0;
  virtual void CameraSetEvent(int camera) = 0;
};

// What it uses of the DTU link: the settings frame sent again.
class IIrisDtu {
 public:
  virtual ~IIrisDtu() = default;
  virtual void ControlDtuSettingData(int unit) = 0;   // DTU link 1 (unit 0)
  virtual void ControlDtuSettingData3(int unit) = 0;  // DTU link 3 (unit 2)
};

// Notice codes (message 0x410, lParam camera | value << 16).
inline constexpr WPARAM kIrisNightParams = 119;
inline constexpr WPARAM kIrisLoopEnd = 231;
inline constexpr WPARAM kIrisImageRequest = 233;
inline constexpr WPARAM kIrisRoadStep = 234;
inline constexpr WPARAM kIrisRoadStored = 236;
inline constexpr WPARAM kIrisLoopNight = 239;
inline constexpr WPARAM kIrisNvpNight = 247;
inline constexpr WPARAM kIrisPlateStored = 252;
inline constexpr WPARAM kIrisPlateStep = 253;

// Words of an IRISCONTROLINFO record.
enum IrisWord : int {
  kIrisLowRoad = 0,
  kIrisHighRoad = 1,
  kIrisBalance = 2,
  kIrisRoadMean = 3,
  kIrisRoadSamples = 4,
  kIrisRoadPrevious = 5,
  kIrisHighPlate = 6,
  kIrisLowPlate = 7,
  kIrisPlateLast = 8,
  kIrisPlateSamples = 9,
  kIrisPlateMean = 10,
  kIrisPlatePrevious = 11,
};

class CIrisCtrl : public CCreateMMF {
 public:
  static constexpr int kCameras = 4;
  static constexpr int kHistory = 3;
  static constexpr int kTriggerMax = 200;
  static constexpr BYTE kIrisItem = 4;
  static constexpr BYTE kIrisStepTime = 5;

  CIrisCtrl(int camera, CLocalInfoSet* settings, CPresetCtrl* preset, IIrisCamera* cameras, IIrisDtu* dtu);
  ~CIrisCtrl() override;
  CIrisCtrl(const CIrisCtrl&) = delete;
  CIrisCtrl& operator=(const CIrisCtrl&) = delete;

  void InitIrisCtrl(int camera);
  // A frame of the decision thread: 'v' vehicle frames (brightness only), 'b'
  // background frames (iris steps), others the background loop's images. 1 when the
  // background loop ended or switched mode.
  int ControlForBackgroundBright(int camera, const BYTE* frame, int width, int height, char letter, int skip);
  int IrisControlByRoad(int camera, char letter, int midday, int schedule, const BYTE* frame, int width, int height);
  void IrisControlByPlate(int camera, int plate_grey);
  void CtrlForIrisClose4NotPlate(int camera);
  void IrisBrighter(int camera, char source, int hold, int level);
  void IrisDarker(int camera, char source, int level);
  // 1 when no day correction applies (night, maintenance connected or lane not
  // enforced), 0 in the day window; *hour gets the local hour where it was read.
  int CompulsionNightMode(int camera, int* hour);
  void CheckLightOnOffStatus(int camera, int light_state, int unused = 0);
  int AverageHistory(int n, int value, BYTE* history);

  // --- State (the start-up threads wait for nBgLoopState 3).
  int BgLoopState(int camera) const;
  void SetBgLoopState(int camera, int value);
  int CamParamState(int camera) const;
  int TriggerCount(int camera) const;
  int NightBrightCount(int camera) const;
  int DarkerCount(int camera) const;
  int GroundLevel(int camera) const;
  // A word of a camera's IRISCONTROLINFO record (0 when the block lacks it).
  int Word(int camera, int word) const;
  void SetWord(int camera, int word, int value);

  int m_nCamera;
  CLocalInfoSet* m_pEnforceSet;
  CPresetCtrl* m_pPresetCtrl;
  IIrisCamera* m_pCamera;
  IIrisDtu* m_pDtu;

 private:
  int DeviceIndex(int camera) const;
  IPtlcCommands* Ptlc() const { return m_pPtlc; }
  void Step(int device, BYTE direction);  // one iris step (0 open, 1 close)
  void Notify(field::CMainNotices& n, WPARAM code, int camera, int value);
  int& W(int camera, int word);
  bool ValidCamera(int camera) const { return camera >= 0 && camera < kCameras; }
  int UpdateRoadBrightness(int camera, const BYTE* frame, int width, int height);
  int RoadBrightness(int camera, field::CMainNotices& n, char letter, int midday, int schedule, const BYTE* frame,
                     int width, int height);
  void Brighter(int camera, char source, int hold, int level, field::CMainNotices& n);
  void Darker(int camera, char source, int level, field::CMainNotices& n);
  int Compulsion(int camera, int* hour, field::CMainNotices& n);
  // Device sequences, run on the link's worker.
  void ApplyDayParams(int device, platform::StopToken& token);
  void ApplyNightParams(int device, platform::StopToken& token);
  void Post(const char* name, field::CFieldActionThread::Job job);
  void SwitchToNight(const char* job_name, int close_steps, field::CMainNotices& n);
  int CameraCount() const;
  int UnitCount() const;
  int Hour() const;

  // One lock for the four controls: they share IRISCONTROLINFO and the switches of all
  // cameras.
  static std::recursive_mutex s_cs;

  int nIrisTriggerCnt[kCameras];
  int nNightBrightCnt[kCameras] = {};
  int nDarkerCnt[kCameras] = {};
  int bGroundLevel[kCameras] = {};
  int nCamParamState[kCameras] = {};
  int nBgLoopState[kCameras] = {};
  int nIrisCnt[kCameras] = {};
  int m_nHour = 0;  // local hour of the last background step
  BYTE m_byRoadHistory[kHistory] = {};
  BYTE m_byPlateHistory[kHistory] = {};
  size_t m_nRecords = 0;
  int m_nSpareWords[12] = {};
  IPtlcCommands* m_pPtlc;  // the preset controller's PTLC link
};
