/*
 * Holds the camera image in a usable grey range, first by iris steps, then by switching shutter
 * and gain, and last by taking all cameras to night. Road and plate means are compared with bands
 * kept in shared memory words; Brighter and Darker track their steps in a balance word that
 * decides when to escalate. Background and plate passes first let Compulsion apply the clock.
 * State changes at once under one static mutex, while slow device sequences go through Post to a
 * worker. Brighter, Darker, RoadBrightness, SwitchToNight and Compulsion expect the caller to hold
 * that mutex.
 */
#include "links/field/iris_ctrl.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include "links/dtu/dtu_text.h"
#include "platform/clock.h"
#include "platform/trace.h"
#include "settings/local_info_set.h"

using dtu::Fmt;
using field::LoadShared;
using field::StoreShared;

// One mutex serves all instances, because their words lie in the same shared block and a day or
// night switch writes the words of every camera. Being recursive, it lets a thread that already
// holds it call Word or SetWord.
std::recursive_mutex CIrisCtrl::s_cs;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

CIrisCtrl::CIrisCtrl(int camera, CLocalInfoSet* settings, CPresetCtrl* preset, IIrisCamera* cameras, IIrisDtu* dtu)
    : m_nCamera(camera),
      m_pEnforceSet(settings),
      m_pPresetCtrl(preset),
      m_pCamera(cameras),
      m_pDtu(dtu),
      m_pPtlc(preset ? preset->m_pPtlcControl : nullptr) {
  OpenIrisControlInfo();
  OpenDtuStatusInfo();
  // The record count comes from the size of the mapping, so W never indexes past a block smaller
  // than expected. It must be set before InitIrisCtrl, which writes through W; with a count of 0
  // those writes would land in the spare words.
  m_nRecords = (e_IrisControlMMF && m_hIrisControlInfo) ? GetShareMemSize(m_hIrisControlInfo) / sizeof(IrisControlInfo) : 0;
  InitIrisCtrl(camera);
}

CIrisCtrl::~CIrisCtrl() {
  // Posted jobs capture this object, so they are cancelled under the same owner pointer that Post
  // gave them. Nothing may leave a destructor as an exception, since that would end the program.
  try {
    if (IPtlcCommands* p = Ptlc()) p->CancelActions(this);
  } catch (...) {
    OutputDebugString("Try catch ~CIrisCtrl() \n");
  }
}

void CIrisCtrl::InitIrisCtrl(int camera) {
  Lock lock(s_cs);
  // The counters are cleared for all cameras, but the shared words only for the given one, so
  // other cameras' bands and balance survive. The settings pointer must not be null here; a null
  // memory set only makes the four grey limits 0.
  for (int c = 0; c < kCameras; ++c) nIrisTriggerCnt[c] = 1;
  std::memset(nNightBrightCnt, 0, sizeof(nNightBrightCnt));
  std::memset(nDarkerCnt, 0, sizeof(nDarkerCnt));
  std::memset(bGroundLevel, 0, sizeof(bGroundLevel));
  std::memset(nCamParamState, 0, sizeof(nCamParamState));
  std::memset(nBgLoopState, 0, sizeof(nBgLoopState));
  std::memset(nIrisCnt, 0, sizeof(nIrisCnt));
  std::memset(m_byRoadHistory, 0, sizeof(m_byRoadHistory));
  std::memset(m_byPlateHistory, 0, sizeof(m_byPlateHistory));
  if (ValidCamera(camera)) {
    const CLocalMemorySet* m = m_pEnforceSet->m_pLocalMemorySet;
    W(camera, kIrisLowRoad) = m ? m->LOW_REGION_GRAY : 0;
    W(camera, kIrisHighRoad) = m ? m->HIGH_REGION_GRAY : 0;
    W(camera, kIrisBalance) = 0;
    W(camera, kIrisRoadSamples) = 0;
    W(camera, kIrisHighPlate) = m ? m->HIGH_PLATE_GRAY : 0;
    W(camera, kIrisLowPlate) = m ? m->LOW_PLATE_GRAY : 0;
    W(camera, kIrisPlateSamples) = 0;
  }
  platform::DebugTraceF("IRIS Class Init = [%d] \n", camera);
}

// ---------------------------------------------------------------------------------------
// Helpers.

int& CIrisCtrl::W(int camera, int word) {
  // Callers get a reference they can increment or assign without checking. A bad camera, a bad
  // word or a missing block leads to a spare word of this object, which is shared by all such
  // accesses, so a value read back from there means nothing for a camera. The caller holds s_cs.
  if (e_IrisControlMMF != nullptr && ValidCamera(camera) && static_cast<size_t>(camera) < m_nRecords && word >= 0 &&
      word < 12) {
    return e_IrisControlMMF[camera].nValue[word];
  }
  return m_nSpareWords[word >= 0 && word < 12 ? word : 0];
}

int CIrisCtrl::Word(int camera, int word) const {
  Lock lock(s_cs);
  return const_cast<CIrisCtrl*>(this)->W(camera, word);
}

void CIrisCtrl::SetWord(int camera, int word, int value) {
  Lock lock(s_cs);
  W(camera, word) = value;
}

// With a single unit every camera maps to device 0; otherwise device and camera numbers are the
// same. Device calls take this index, while the counters and shared words take the camera number.
int CIrisCtrl::DeviceIndex(int camera) const { return m_pEnforceSet->ENF_THREAD_CNT == 1 ? 0 : camera; }
int CIrisCtrl::CameraCount() const { return Clamp(m_pEnforceSet->ENF_CAMERA_CNT, 0, kCameras); }
int CIrisCtrl::UnitCount() const { return Clamp(m_pEnforceSet->ENF_THREAD_CNT, 0, kCameras); }

int CIrisCtrl::Hour() const {
  SYSTEMTIME t;
  GetLocalTime(&t);
  return t.wHour;
}

void CIrisCtrl::Step(int device, BYTE direction) {
  // Direction 0 is the step Brighter sends to open, 1 the step Darker sends to close. Without a
  // PTLC the step is dropped, though callers still update their balance.
  if (IPtlcCommands* p = Ptlc()) p->ControlPtlcTimeData(device, kIrisItem, direction, kIrisStepTime);
}

void CIrisCtrl::Notify(field::CMainNotices& n, WPARAM code, int camera, int value) {
  // The camera sits in the low 16 bits and the value above it: camera 1 with value 3 gives
  // 0x00030001. Codes 0 and 1 are the day and night notices, and only they also post the DTU
  // message.
  n.Send(field::WM_MAIN_410, code, static_cast<LPARAM>((camera & 0xFFFF) | (value << 16)));
  n.Pause(10);
  if (code == 0 || code == 1) n.Post(field::WM_MAIN_421, field::kDtuInitSend, camera);
}

void CIrisCtrl::Post(const char* name, field::CFieldActionThread::Job job) {
  IPtlcCommands* p = Ptlc();
  // The shared pointer makes the wrapper copyable and keeps the job alive here, so it can still
  // run below if PostAction refuses it. In that fallback the job runs on the calling thread with
  // any lock the caller holds, so its sleeps then block other users of s_cs.
  auto shared = std::make_shared<field::CFieldActionThread::Job>(std::move(job));
  if (p != nullptr && p->PostAction(name, [shared](platform::StopToken& token) { (*shared)(token); }, this)) return;
  // Without the worker the sequence runs on the caller, as a synchronous call would.
  platform::StopToken token;
  (*shared)(token);
}

void CIrisCtrl::ApplyDayParams(int device, platform::StopToken& token) {
  const CLocalMemorySet* m = m_pEnforceSet->m_pLocalMemorySet;
  // The device number also indexes the settings arrays, hence the range check. The commands are
  // spaced by pauses, and the values are read back only 100 ms after the gain was set. A stop
  // request during a pause ends the sequence, leaving the later commands unsent.
  if (m_pCamera == nullptr || m == nullptr || !ValidCamera(device)) return;
  m_pCamera->CameraShutterControl(device, m->DAY_SHUTTER[device]);
  if (!token.SleepOrStop(10)) return;
  m_pCamera->CameraGainControl(device, m->DAY_GAIN[device]);
  if (!token.SleepOrStop(100)) return;
  m_pCamera->CameraGetShutter(device);
  if (!token.SleepOrStop(10)) return;
  m_pCamera->CameraGetGain(device);
}

void CIrisCtrl::ApplyNightParams(int device, platform::StopToken& token) {
  const CLocalMemorySet* m = m_pEnforceSet->m_pLocalMemorySet;
  if (m_pCamera == nullptr || m == nullptr || !ValidCamera(device)) return;
  // Same order and pauses as the day version, with the night arrays.
  m_pCamera->CameraShutterControl(device, m->NIGHT_SHUTTER[device]);
  if (!token.SleepOrStop(10)) return;
  m_pCamera->CameraGainControl(device, m->NIGHT_GAIN[device]);
  if (!token.SleepOrStop(100)) return;
  m_pCamera->CameraGetShutter(device);
  if (!token.SleepOrStop(10)) return;
  m_pCamera->CameraGetGain(device);
}

int CIrisCtrl::AverageHistory(int n, int value, BYTE* history) {
  // The count n is 1-based and picks the slot, so the history works as a ring once n passes
  // kHistory. Until then only the filled slots are averaged: 90, 100 and 110 with n = 3 give 300 /
  // 3 = 100. The value must fit a byte.
  if (n < 1) n = 1;
  history[(n - 1) % kHistory] = static_cast<BYTE>(value);
  const int count = n < kHistory ? n : kHistory;
  int sum = 0;
  for (int i = 0; i < count; ++i) sum += history[i];
  return sum / count;
}

int CIrisCtrl::UpdateRoadBrightness(int camera, const BYTE* frame, int width, int height) {
  if (frame == nullptr || width <= 0 || height <= 0) return 0;
  const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  uint64_t sum = 0;
  for (uint64_t i = 0; i < pixels; ++i) sum += frame[i];
  if (sum == 0) sum = 1;
  const int mean = static_cast<int>(sum / pixels);
  // A mean of 0 is taken as no picture: it neither counts as a sample nor moves the stored road
  // mean.
  if (mean != 0) {
    const int n = ++W(camera, kIrisRoadSamples);
    W(camera, kIrisRoadMean) = AverageHistory(n, mean, m_byRoadHistory);
  }
  return mean;
}

// ---------------------------------------------------------------------------------------
// The background loop.

int CIrisCtrl::ControlForBackgroundBright(int camera, const BYTE* frame, int width, int height, char letter, int skip) {
  // One pass of the loop. It returns 1 when the loop ends (night mode, level found, too many
  // triggers) or when the day mode is requested again, and 0 otherwise, including for skipped
  // calls, a locked iris and exceptions.
  if (skip == 1 || !ValidCamera(camera)) return 0;
  CLocalInfoSet& s = *m_pEnforceSet;
  // Declared outside the try block, so it outlives the lock and can still be used in the handler,
  // after the mutex has been released by unwinding.
  field::CMainNotices n(m_pEnforceSet);
  char text[200];
  try {
    Lock lock(s_cs);
    int hour = Hour();
    const int schedule = Compulsion(camera, &hour, n);
    m_nHour = Hour();
    // This letter only measures: the mean of this one frame replaces the stored road mean without
    // the history, and no iris step follows.
    if (letter == 'v') {
      if (frame != nullptr && width > 0 && height > 0) {
        const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
        uint64_t sum = 0;
        for (uint64_t i = 0; i < pixels; ++i) sum += frame[i];
        W(camera, kIrisRoadMean) = static_cast<int>(sum / pixels);
      }
      Notify(n, kIrisRoadStep, camera, 6);
      return 0;
    }
    // The iris lock is tested after Compulsion, so a locked iris still follows the clock's day and
    // night.
    if (LoadShared(s.m_bIrisLock[camera]) == 1) return 0;
    // From 10 to 15 o'clock passes with 'b' only report and never step the iris; other letters
    // step it at any hour.
    const int midday = (letter == 'b' && m_nHour >= 10 && m_nHour <= 15) ? 1 : 0;
    RoadBrightness(camera, n, letter, midday, schedule, frame, width, height);
    if (letter == 'b') return 0;

    ++nIrisTriggerCnt[camera];
    const int high_road = s.m_pLocalMemorySet ? s.m_pLocalMemorySet->HIGH_REGION_GRAY : 0;
    if (LoadShared(s.nNightMode[camera]) == 1) {
      Notify(n, kIrisLoopNight, camera, 0);
      nIrisTriggerCnt[camera] = 0;
      nBgLoopState[camera] = 3;
      n.Show(Fmt(text, "IRIS_Light ON (light exist) [%d]/%c ~~ \n", 0, letter));
      return 1;
    }
    // RoadBrightness or Brighter sets this flag when the level is acceptable. It is cleared here,
    // so each new loop has to find its level again.
    if (bGroundLevel[camera] == 1) {
      Notify(n, kIrisLoopEnd, camera, 1);
      W(camera, kIrisHighRoad) = high_road;
      nIrisTriggerCnt[camera] = 0;
      bGroundLevel[camera] = 0;
      nBgLoopState[camera] = 3;
      n.Show(Fmt(text, "IRIS_Find Ground Level[%d]/%c: %d_%d~~ \n", camera, letter, 0, W(camera, kIrisRoadMean)));
      return 1;
    }
    // Gives up when the level was not found within the allowed triggers. As on success, the upper
    // road limit goes back to the setting, undoing any shift made by the plate control.
    if (nIrisTriggerCnt[camera] > kTriggerMax) {
      Notify(n, kIrisLoopEnd, camera, 0);
      W(camera, kIrisHighRoad) = high_road;
      nIrisTriggerCnt[camera] = 0;
      nBgLoopState[camera] = 3;
      n.Show(Fmt(text, "IRIS_Max count Error= [%d]/%c: %d_%d~~ \n", camera, letter, 0, W(camera, kIrisRoadMean)));
      return 1;
    }
    const int d = DeviceIndex(camera);
    if (LoadShared(s.m_nDetectStart[d]) == DETECTOR_END && LoadShared(s.bConnectMaintTcp) == 1) {
      // Every third such pass asks for the day mode instead of another image. The call is handed
      // to the notices rather than made here, where the mutex is held.
      if (++nIrisCnt[camera] >= 3) {
        n.Then([this, d] {
          if (m_pPresetCtrl) m_pPresetCtrl->ChangeDayMode(d);
        });
        n.Show(Fmt(text, "Init Request Image [%d] INIT bConnectMaintTcp[%d] m_nDetectStart[%d] nIrisCnt[%d] \n", camera,
                   LoadShared(s.bConnectMaintTcp), LoadShared(s.m_nDetectStart[d]), nIrisCnt[camera]));
        nIrisCnt[camera] = 0;
        return 1;
      }
    }
    // The flag goes up before the trigger, so it is already set when a frame can result.
    StoreShared(s.m_bBackImage[camera], 1);
    if (m_pCamera) {
      m_pCamera->CameraSWTrigger(d);
      if (s.m_pLocalMemorySet && s.m_pLocalMemorySet->CAMERA_SN == 1) {
        m_pCamera->CameraSetEvent(d);
        OutputDebugString("ControlForBackgroundBright CameraSetEvent1");
      }
    }
    n.Pause(50);
    Notify(n, kIrisImageRequest, camera, 0);
    n.Trace(Fmt(text, "IRIS_Init Trigger[%d]/%c: %d(M:%d)_%d nIrisCnt[%d]~~ \n", camera, letter, nIrisTriggerCnt[camera],
                W(camera, kIrisBalance), W(camera, kIrisRoadMean), nIrisCnt[camera]));
    return 0;
  } catch (...) {
    OutputDebugString("<<<< Try catch ControlForBackgroundBright >>>> \n");
    n.Show(Fmt(text, "<<<< Try catch ControlForBackgroundBright >>>> [%d]", camera));
    return 0;
  }
}

int CIrisCtrl::IrisControlByRoad(int camera, char letter, int midday, int schedule, const BYTE* frame, int width,
                                 int height) {
  if (!ValidCamera(camera)) return 0;
  field::CMainNotices n(m_pEnforceSet);
  Lock lock(s_cs);
  return RoadBrightness(camera, n, letter, midday, schedule, frame, width, height);
}

int CIrisCtrl::RoadBrightness(int camera, field::CMainNotices& n, char letter, int midday, int schedule,
                              const BYTE* frame, int width, int height) {
  CLocalInfoSet& s = *m_pEnforceSet;
  const CLocalMemorySet* m = s.m_pLocalMemorySet;
  char text[200];
  UpdateRoadBrightness(camera, frame, width, height);
  const int b = W(camera, kIrisRoadMean);
  const int low = W(camera, kIrisLowRoad);
  const int high = W(camera, kIrisHighRoad);
  const int d = DeviceIndex(camera);

  if (LoadShared(s.nNightMode[camera]) == 0) {
    // Both limits are exclusive: with a band of 60 to 90, 75 is stable, 90 closes the iris and 60
    // opens it. A stable level under night parameters (state 1) first brings the day parameters
    // back and reports no ground level yet; a later stable pass does that with the new exposure.
    if (b > low && b < high) {
      if (nCamParamState[camera] != 1) {
        bGroundLevel[camera] = 1;
        nDarkerCnt[camera] = 0;
        Notify(n, kIrisRoadStep, camera, 3);
      } else {
        Post("IrisDayParams", [this, d](platform::StopToken& token) { ApplyDayParams(d, token); });
        nCamParamState[camera] = 0;
        nDarkerCnt[camera] = 0;
        n.Show(Fmt(text, "IRIS_IrisControlByRoad[%d] (Day Parm Changed)  ~~ \n", camera));
      }
      W(camera, kIrisBalance) = 0;
      n.Trace(Fmt(text, "IRIS_Stable BG Level[%d]: %d==%d \n", camera, b, low));
    } else if (b > low) {
      n.Trace(Fmt(text, "IRIS_Close_Road[%d] %c: (M:%d)_%d>=%d ~~ \n", camera, letter, W(camera, kIrisBalance), b, high));
      if (!midday) Darker(camera, 'R', b, n);
    } else {
      n.Trace(Fmt(text, "IRIS_Open_Road[%d] %c: (M:%d)_%d<=%d ~~ \n", camera, letter, W(camera, kIrisBalance), b, low));
      if (!midday) Brighter(camera, 'R', 0, b, n);
    }
  } else if (schedule == 0 && m != nullptr && b >= m->LIGHT_ONOFF_TH) {
    // Reached only when Compulsion returned 0. Passes 1 to 11 raise the count from 0 to 11 and the
    // 12th switches to day, so a short glare such as headlights does not end the night. Darker
    // passes in between do not reset the count.
    if (nNightBrightCnt[camera] <= 10) {
      ++nNightBrightCnt[camera];
    } else {
      // Bright road at night by the clock's day: every camera back to day.
      const int cameras = CameraCount();
      for (int i = 0; i < cameras; ++i) {
        StoreShared(s.m_nDetectStart[i], DETECTOR_END);
        StoreShared(s.nNightMode[i], 0);
        Notify(n, 0, i, 0);
        W(i, kIrisHighRoad) = m->HIGH_REGION_GRAY;
        W(i, kIrisLowRoad) = m->LOW_REGION_GRAY;
      }
      const int units = UnitCount();
      for (int i = 0; i < units; ++i) {
        if (m_pPresetCtrl) m_pPresetCtrl->PrepareDayFocus(i, n);
      }
      // The shared modes are already day when this runs. For each unit the iris is closed by five
      // steps before the day exposure and focus are applied.
      Post("IrisLightOff", [this, units](platform::StopToken& token) {
        for (int i = 0; i < units; ++i) {
          for (int k = 0; k < 5; ++k) {
            Step(i, 1);
            if (!token.SleepOrStop(50)) return;
          }
          ApplyDayParams(i, token);
          if (m_pPresetCtrl) m_pPresetCtrl->RunDayFocusDevice(i, token);
          if (!token.SleepOrStop(100)) return;
        }
      });
      for (int i = 0; i < cameras; ++i) {
        nCamParamState[i] = 1;
        nDarkerCnt[i] = 0;
        W(i, kIrisBalance) = 0;
        nNightBrightCnt[i] = 0;
        n.Show(Fmt(text, "IRIS_IrisControlByRoad[%d] (Light_OFF)  ~~ \n", i));
      }
    }
  }
  if (midday) Notify(n, kIrisRoadStep, camera, 4);
  Notify(n, kIrisRoadStep, camera, 6);
  // The sample count restarts after 50: it becomes 0, the next sample is number 1 again, and the
  // mean then rests on that one value until the history refills.
  W(camera, kIrisRoadSamples) %= 50;
  Notify(n, kIrisRoadStored, camera, 0);
  W(camera, kIrisRoadPrevious) = W(camera, kIrisRoadMean);
  return W(camera, kIrisRoadMean);
}

// ---------------------------------------------------------------------------------------
// Iris steps.

void CIrisCtrl::IrisBrighter(int camera, char source, int hold, int level) {
  if (!ValidCamera(camera)) return;
  field::CMainNotices n(m_pEnforceSet);
  Lock lock(s_cs);
  Brighter(camera, source, hold, level, n);
}

void CIrisCtrl::Brighter(int camera, char source, int hold, int level, field::CMainNotices& n) {
  (void)level;
  CLocalInfoSet& s = *m_pEnforceSet;
  const CLocalMemorySet* m = s.m_pLocalMemorySet;
  char text[200];
  int& balance = W(camera, kIrisBalance);
  // The balance counts opening steps and so estimates how far the iris is open. With hold set or
  // in another operation mode it stays as it is, so such steps do not bring the escalation closer.
  if (hold == 0 && s.OPERATION_MODE == 0) {
    ++balance;
    // Plate steps of the day hours leave the balance as it was.
    if (source == 'P' && m_nHour >= 9 && m_nHour <= 16 && balance > 0) --balance;
  }
  const int d = DeviceIndex(camera);
  const WPARAM code = source == 'P' ? kIrisPlateStep : kIrisRoadStep;
  // Without settings the limit is 80 steps. A balance that goes from 78 to 79 still steps; the
  // call that makes it 80 escalates below instead.
  const int motor_max = m ? m->MOTOR_MAX_CNT : 80;
  if (balance < motor_max) {
    Step(d, 0);
    Notify(n, code, camera, 1);
    return;
  }
  const int cameras = CameraCount();
  const int units = UnitCount();
  if (nCamParamState[camera] != 1) {
    // The iris is open as far as it goes: the night shutter and gain, and the iris
    // closed a little.
    Post("IrisNightParams", [this, units](platform::StopToken& token) {
      for (int i = 0; i < units; ++i) {
        ApplyNightParams(i, token);
        for (int k = 0; k < 3; ++k) {
          Step(i, 1);
          if (!token.SleepOrStop(50)) return;
        }
      }
    });
    for (int i = 0; i < cameras; ++i) {
      int& b = W(i, kIrisBalance);
      // Taking 20 off gives the iris new room under the night parameters: from 80 the balance
      // falls to 60, the next 19 counted calls step again, and the 20th reaches the limit with
      // state 1 and goes on to the checks below.
      b = b - 20 < 0 ? 0 : b - 20;
      nCamParamState[i] = 1;
      nDarkerCnt[i] = 0;
      n.Show(Fmt(text, "IRIS_Brighter[%d] (Night parm Changed)  ~~ \n", i));
      Notify(n, kIrisNightParams, i, 0);
    }
    return;
  }
  // The road is still brighter than the light threshold, so night is not needed. The level is
  // accepted as found, which ends the background loop, and the iris gets one more step.
  if (m != nullptr && W(camera, kIrisRoadMean) > m->LIGHT_ONOFF_TH) {
    bGroundLevel[camera] = 1;
    Notify(n, kIrisRoadStep, camera, 3);
    nDarkerCnt[camera] = 0;
    Step(d, 0);
    Notify(n, code, camera, 1);
    return;
  }
  // Too dark even with the night parameters: night, with lights and night focus.
  SwitchToNight("IrisNightSwitch", 20, n);
  for (int i = 0; i < cameras; ++i) {
    n.Show(Fmt(text, "IRIS_Brighter[%d] (Light_ON, Night Focus)  ~~ \n", i));
    nCamParamState[i] = 2;
    nNightBrightCnt[i] = 0;
  }
}

// Every camera to night: detection restarts, the night notices and the night focus are
// prepared; the worker then applies each unit's night parameters, closes its iris by
// `close_steps` and runs the night focus.
void CIrisCtrl::SwitchToNight(const char* job_name, int close_steps, field::CMainNotices& n) {
  CLocalInfoSet& s = *m_pEnforceSet;
  const int cameras = CameraCount();
  const int units = UnitCount();
  // The night mode is stored before the worker starts, so the next pass already sees night and
  // does not switch a second time. All cameras change together, whichever one caused it.
  for (int i = 0; i < cameras; ++i) {
    StoreShared(s.m_nDetectStart[i], DETECTOR_END);
    StoreShared(s.nNightMode[i], 1);
    Notify(n, 1, i, 0);
  }
  for (int i = 0; i < units; ++i) {
    if (m_pPresetCtrl) m_pPresetCtrl->PrepareNightFocus(i, n);
  }
  Post(job_name, [this, units, close_steps](platform::StopToken& token) {
    // The units are handled one after another, so the sequence grows with their number: 20 steps
    // at 60 ms take at least 1.2 s per unit before its focus run. A stop request leaves the
    // remaining units as they are.
    for (int i = 0; i < units; ++i) {
      ApplyNightParams(i, token);
      for (int k = 0; k < close_steps; ++k) {
        Step(i, 0);
        if (!token.SleepOrStop(60)) return;
      }
      if (m_pPresetCtrl) m_pPresetCtrl->RunNightFocusDevice(i, token);
      if (!token.SleepOrStop(100)) return;
    }
  });
}

void CIrisCtrl::IrisDarker(int camera, char source, int level) {
  if (!ValidCamera(camera)) return;
  field::CMainNotices n(m_pEnforceSet);
  Lock lock(s_cs);
  Darker(camera, source, level, n);
}

void CIrisCtrl::Darker(int camera, char source, int level, field::CMainNotices& n) {
  (void)level;
  char text[200];
  const int d = DeviceIndex(camera);
  int& balance = W(camera, kIrisBalance);
  // Ten closing steps under the night parameters raise the count to 10, and the 11th call returns
  // to the day parameters. The delay keeps the exposure from swinging back and forth. That call
  // takes 20 off the balance and then the usual 1: 45 becomes 25, then 24, and never goes below 0.
  if (nCamParamState[camera] == 1 && nDarkerCnt[camera] >= 10) {
    // Bright enough again for the day parameters: they come first, then the iris opens
    // one step and closes the step of this call, in that order on the link.
    Post("IrisDayParamsBack", [this, d](platform::StopToken& token) {
      ApplyDayParams(d, token);
      Step(d, 0);
      Step(d, 1);
    });
    balance = balance - 20 < 0 ? 0 : balance - 20;
    nCamParamState[camera] = 0;
    n.Show(Fmt(text, "IRIS_Darker[%d] (Day parm Changed)  ~~ \n", camera));
  } else {
    Step(d, 1);
  }
  Notify(n, source == 'P' ? kIrisPlateStep : kIrisRoadStep, camera, 2);
  balance = balance - 1 < 0 ? 0 : balance - 1;
  if (nCamParamState[camera] == 1) ++nDarkerCnt[camera];
}

// ---------------------------------------------------------------------------------------
// Plates.

void CIrisCtrl::IrisControlByPlate(int camera, int plate_grey) {
  if (!ValidCamera(camera)) return;
  CLocalInfoSet& s = *m_pEnforceSet;
  field::CMainNotices n(m_pEnforceSet);
  char text[200];
  Lock lock(s_cs);
  int hour = m_nHour;
  // Only the side effects count here: Compulsion may switch day or night, which the night check
  // below then sees. Its result and the hour are not used.
  Compulsion(camera, &hour, n);
  n.Trace("IrisControlByPlate");
  // The clamp makes the value fit the byte history.
  const int p8 = Clamp(plate_grey, 0, 255);
  W(camera, kIrisPlateLast) = p8;
  const int samples = ++W(camera, kIrisPlateSamples);
  const bool direct = s.m_pLocalMemorySet && s.m_pLocalMemorySet->IRIS_DIRECT_CONTROL != 0;
  // With direct control the last plate alone decides and the history is not updated; otherwise the
  // mean of the recent plates damps single outliers.
  W(camera, kIrisPlateMean) = direct ? p8 : AverageHistory(samples, p8, m_byPlateHistory);
  if (LoadShared(s.nNightMode[camera]) == 0) {
    const unsigned p = static_cast<unsigned>(W(camera, kIrisPlateMean));
    const unsigned low = static_cast<unsigned>(W(camera, kIrisLowPlate));
    const unsigned high = static_cast<unsigned>(W(camera, kIrisHighPlate));
    if (p > low && p < high) {
      // The plates are well exposed, so the present road mean becomes the target: a mean of 100
      // sets the road band to 85 and 115. The road control then holds the brightness that gave
      // readable plates.
      W(camera, kIrisLowRoad) = W(camera, kIrisRoadMean) - 15;
      W(camera, kIrisHighRoad) = W(camera, kIrisRoadMean) + 15;
      Notify(n, kIrisPlateStep, camera, 3);
      nDarkerCnt[camera] = 0;
      W(camera, kIrisBalance) = 0;
    } else if (p > low) {
      n.Trace(Fmt(text, "IRIS_Close_Plate[%d] : (M:%d)_%d>=%d ~~ \n", camera, W(camera, kIrisBalance), p, high));
      Darker(camera, 'P', static_cast<int>(p), n);
      // The road band follows the plate downwards, or the road control would open the iris again.
      // A low limit of 60 becomes 55 with 85 above it; one of 44 would give 39 and is held at 40
      // and 70.
      const int t = W(camera, kIrisLowRoad) - 5;
      if (t >= 40) {
        W(camera, kIrisLowRoad) = t;
        W(camera, kIrisHighRoad) = t + 30;
      } else {
        W(camera, kIrisLowRoad) = 40;
        W(camera, kIrisHighRoad) = 70;
      }
    } else {
      n.Trace(Fmt(text, "IRIS_Close_Plate[%d] : (M:%d)_%d<=%d ~~ \n", camera, W(camera, kIrisBalance), p, low));
      Brighter(camera, 'P', 0, static_cast<int>(low), n);
      // The same upwards, led by the high limit: 90 becomes 95 with 65 below it. From 250 on the
      // band stops at 225 and 255, the top of the grey range.
      const int t = W(camera, kIrisHighRoad) + 5;
      if (t < 255) {
        W(camera, kIrisLowRoad) = t - 30;
        W(camera, kIrisHighRoad) = t;
      } else {
        W(camera, kIrisLowRoad) = 225;
        W(camera, kIrisHighRoad) = 255;
      }
    }
  }
  // These notices and the sample wrap happen at night too, when no iris step was made.
  Notify(n, kIrisPlateStep, camera, 6);
  W(camera, kIrisPlateSamples) %= 50;
  Notify(n, kIrisPlateStored, camera, 0);
  W(camera, kIrisPlatePrevious) = W(camera, kIrisPlateMean);
}

void CIrisCtrl::CtrlForIrisClose4NotPlate(int camera) {
  if (!ValidCamera(camera)) return;
  CLocalInfoSet& s = *m_pEnforceSet;
  const CLocalMemorySet* m = s.m_pLocalMemorySet;
  // All limits come from the settings here, not from the shifted road band in the shared words, so
  // without settings there is nothing to compare with.
  if (m == nullptr) return;
  field::CMainNotices n(m_pEnforceSet);
  char text[200];
  Lock lock(s_cs);
  const int b = W(camera, kIrisRoadMean);
  const int hr = m->HIGH_REGION_GRAY;
  const int lr = m->LOW_REGION_GRAY;
  const int d = DeviceIndex(camera);
  n.Trace(Fmt(text, "CtrlForIrisClose4NotPlate[%d]_%d %d %d", camera, b, hr, lr));
  auto run = [&](int steps, BYTE direction, const char* label, int bound, int value) {
    if (steps <= 0) return;
    // The steps keep 60 ms apart on the worker.
    Post("IrisNoPlate", [this, camera, d, steps, direction, label, bound, value](platform::StopToken& token) {
      field::CMainNotices notices(m_pEnforceSet);
      for (int i = 0; i < steps; ++i) {
        char line[128];
        notices.Trace(Fmt(line, label, camera, steps, value, bound));
        Step(d, direction);
        Notify(notices, kIrisRoadStep, camera, direction == 1 ? 2 : 1);
        notices.Flush();
        if (!token.SleepOrStop(60)) return;
      }
    });
  };
  if (b >= hr) {
    // One step for each full 20 grey levels above the limit, at most three. With a limit of 120,
    // 130 gives none, 145 one, 165 two and 200 three. Any other operation mode makes exactly one
    // step, however small the excess.
    int steps = 0;
    if (b >= hr + 20) steps = 1;
    if (b >= hr + 40) steps = 2;
    if (b >= hr + 60) steps = 3;
    if (s.OPERATION_MODE != 0) steps = 1;
    run(steps, 1, "CtrlForIrisClose4NotPlate PTLC_ICLOSE[%d] =%d/%d/%d", hr, b);
  }
  if (b <= lr) {
    // Mirrored for dark roads: with a limit of 60, 50 gives none, 40 one, 20 two and 0 three.
    int steps = 0;
    if (b <= lr - 20) steps = 1;
    if (b <= lr - 40) steps = 2;
    if (b <= lr - 60) steps = 3;
    if (s.OPERATION_MODE != 0) steps = 1;
    run(steps, 0, "CtrlForIrisClose4NotPlate PTLC_IOPEN[%d] =%d/%d/%d", lr, b);
  }
  // Comes on top of the steps above. Unlike them it counts in the balance, so repeated dark calls
  // can lead to the night parameters and the night switch.
  if (b <= m->LIGHT_ONOFF_TH && s.OPERATION_MODE == 0) Brighter(camera, 'R', 0, b, n);
}

// ---------------------------------------------------------------------------------------
// Day and night by the clock.

int CIrisCtrl::CompulsionNightMode(int camera, int* hour) {
  // An invalid camera returns 1, the answer that keeps callers from switching to day by
  // brightness.
  if (!ValidCamera(camera)) return 1;
  field::CMainNotices n(m_pEnforceSet);
  Lock lock(s_cs);
  return Compulsion(camera, hour, n);
}

int CIrisCtrl::Compulsion(int camera, int* hour, field::CMainNotices& n) {
  CLocalInfoSet& s = *m_pEnforceSet;
  const CLocalMemorySet* m = s.m_pLocalMemorySet;
  char text[200];
  // Returns 0 only when the clock says day and enforcement is on. The result 1 covers night, a
  // maintenance connection and enforcement mode 0; in the last two nothing is switched and the
  // hour is left unwritten.
  if (LoadShared(s.bConnectMaintTcp) == 1) return 1;
  const int lane = LoadShared(s.nCamLoopChasun[camera]);
  // Lanes count from 1 and the mode table from 0. A lane outside 1 to 4 counts as mode 0.
  const int mode = (lane >= 1 && lane <= 4) ? LoadShared(s.ENFORCE_MODE[lane - 1]) : 0;
  if (mode == 0) {
    n.Put(Fmt(text, "CompulsionNightMode[Night] = [%d][%d][%d] Return", camera, lane - 1, mode));
    return 1;
  }
  const int h = Hour();
  if (hour != nullptr) *hour = h;
  const int night_start = m ? m->NIGHT_START : 21;
  const int night_stop = m ? m->NIGHT_STOP : 6;
  // The night spans midnight, so it is tested in two parts. With the defaults 21 and 6, the hours
  // 21 to 23 and 0 to 5 are night, and 6 is already day.
  const bool night = (h >= night_start && h <= 23) || h < night_stop;
  const int cameras = CameraCount();
  const int units = UnitCount();
  if (night) {
    // The stored flag makes this notice go out once per change, not on every pass through the
    // night.
    if (s.OPERATION_MODE == 0 && LoadShared(s.nNvpNightMode) == 0 && s.THIS_PROGRAM_KIND == 1) {
      n.Post(field::WM_MAIN_410, kIrisNvpNight, 1);
      StoreShared(s.nNvpNightMode, 1);
      n.Show(Fmt(text, "IRIS_Compulsion[Night] = CamNo[%d] T:%d/%d, Nvp:%d->%d", camera, h, night_start, 0, 1));
    }
    // SwitchToNight sets the mode of all cameras, so later passes and the other cameras find 1
    // here and do not repeat it.
    if (LoadShared(s.nNightMode[camera]) != 1) {
      n.Show(Fmt(text, "IRIS_Compulsion[Night] = CamNo[%d]/Night[%d] T:%d/%d", camera, LoadShared(s.nNightMode[camera]),
                 h, night_start));
      SwitchToNight("IrisCompulsionNight", 15, n);
    }
    return 1;
  }
  // The NVP returns to day from 6 o'clock, earlier than the cameras below, which are forced only
  // from 9 to 15.
  if (h >= 6 && h <= 15 && s.OPERATION_MODE == 0 && LoadShared(s.nNvpNightMode) == 1 && s.THIS_PROGRAM_KIND == 1) {
    n.Post(field::WM_MAIN_410, kIrisNvpNight, 0);
    StoreShared(s.nNvpNightMode, 0);
    n.Show(Fmt(text, "IRIS_Compulsion[Day] = [%d] T:%d/%d, Nvp:%d->%d", camera, h, night_start, 1, 0));
  }
  // Outside these hours a camera may stay in night mode although the result is 0. At 7 o'clock,
  // for example, that leaves the change to RoadBrightness and its count of bright passes.
  if (s.OPERATION_MODE == 0 && h >= 9 && h <= 15 && LoadShared(s.nNightMode[camera]) == 1) {
    for (int i = 0; i < cameras; ++i) {
      StoreShared(s.m_nDetectStart[i], DETECTOR_END);
      n.Show(Fmt(text, "IRIS_Compulsion[Day] = [%d] T:%d/%d", i, h, night_start));
      StoreShared(s.nNightMode[i], 0);
      Notify(n, 0, i, 0);
    }
    for (int i = 0; i < units; ++i) {
      if (m_pPresetCtrl) m_pPresetCtrl->PrepareDayFocus(i, n);
    }
    Post("IrisCompulsionDay", [this, units](platform::StopToken& token) {
      for (int i = 0; i < units; ++i) {
        ApplyDayParams(i, token);
        if (m_pPresetCtrl) m_pPresetCtrl->RunDayFocusDevice(i, token);
        if (!token.SleepOrStop(100)) return;
      }
    });
  }
  return 0;
}

// ---------------------------------------------------------------------------------------
// Lights and the DTU's day and night.

void CIrisCtrl::CheckLightOnOffStatus(int camera, int light_state, int unused) {
  (void)unused;
  if (!ValidCamera(camera)) return;
  CLocalInfoSet& s = *m_pEnforceSet;
  if (s.OPERATION_MODE != 0) return;
  field::CMainNotices n(m_pEnforceSet);
  char text[200];
  Lock lock(s_cs);
  const int d = DeviceIndex(camera);
  const int h = Hour();
  const size_t records = (e_DtuStatusMMF && m_hDtuStatusInfo) ? GetShareMemSize(m_hDtuStatusInfo) / sizeof(DtuSetData) : 0;
  // The pointer refers to the live shared record; it is null when the block is missing or has no
  // record for this camera, and the DTU part is then skipped.
  DtuSetData* r = static_cast<size_t>(camera) < records ? &e_DtuStatusMMF[camera] : nullptr;
  // Only devices 0 and 1 have a DTU send; for others just the stored values change.
  auto resend = [&] {
    if (m_pDtu == nullptr) return;
    if (d == 0) {
      m_pDtu->ControlDtuSettingData(0);
    } else if (d == 1) {
      m_pDtu->ControlDtuSettingData3(2);
    }
  };
  auto change = [&](BYTE trigger, BYTE daynight, const char* format) {
    // The old values are read before they are overwritten, as the log line shows both. The record
    // is written before the resend. Callers must have checked r.
    const BYTE old_t = r->byTriggerOccur, old_d = r->byDayNightMode;
    StoreShared(s.m_nTriggerType, trigger);
    r->byTriggerOccur = trigger;
    r->byDayNightMode = daynight;
    resend();
    n.Show(Fmt(text, format, d, h, old_t, trigger, old_d, daynight));
  };
  // The hours 0, 5 to 8, 17 and 18 belong to no range: nothing is changed around dusk, dawn and
  // midnight. Day is stored as trigger 1 with mode 0, night as trigger 0 with mode 1.
  const bool day_hours = h >= 9 && h <= 16;
  const bool evening = h >= 19 && h <= 23;
  const bool small_hours = h >= 1 && h <= 4;
  if (r != nullptr) {
    if (day_hours && r->byTriggerOccur == 0) {
      change(1, 0, "nCtrlCam[%d] CheckLightOnOffStatus1 Day/Night Change -> Day[%d], T:%d->%d, D/N:%d->%d \n");
    } else if (evening || small_hours) {
      if (r->byTriggerOccur == 1) {
        change(0, 1, evening ? "nCtrlCam[%d] CheckLightOnOffStatus2 Day/Night Change -> Night[%d], T:%d->%d, D/N:%d->%d \n"
                             : "nCtrlCam[%d] CheckLightOnOffStatus4 Day/Night Change -> Night[%d], T:%d->%d, D/N:%d->%d \n");
      } else if (r->byDayNightMode == 0) {
        change(0, 1, evening ? "nCtrlCam[%d] CheckLightOnOffStatus3 Day/Night Change -> Night[%d], T:%d->%d, D/N:%d->%d \n"
                             : "nCtrlCam[%d] CheckLightOnOffStatus5 Day/Night Change -> Night[%d], T:%d->%d, D/N:%d->%d \n");
      }
    }
  }
  const int mode = LoadShared(s.nNightMode[camera]);
  IPtlcCommands* p = Ptlc();
  // A light command goes out only when the clock, the camera's mode and the reported light
  // disagree: light on in day mode by day, or light off in night mode at night. Once the reported
  // state follows, the command stops.
  if (day_hours && mode == 0 && light_state == 1) {
    if (p) p->ControlPtlcSettingData(d, 0);
    n.Show(Fmt(text, "CheckLightOnOffStatus Light OFF[%d] = [%d]->[%d] \n", camera, light_state, mode));
  } else if ((evening || small_hours) && mode == 1 && light_state == 0) {
    if (p) p->ControlPtlcSettingData(d, 1);
    n.Show(Fmt(text, "CheckLightOnOffStatus Light On[%d] = [%d]->[%d] \n", camera, light_state, mode));
  }
  n.Put(Fmt(text, "nCtrlCam[%d] CheckLightOnOffStatus Day/Night Time [%d시], T:%d, D/N:%d \n", d, h,
            r ? r->byTriggerOccur : 0, r ? r->byDayNightMode : 0));
}

// ---------------------------------------------------------------------------------------
// State.

int CIrisCtrl::BgLoopState(int camera) const {
  // The state readers below also take the mutex, so they wait for a pass in progress, and return 0
  // for an invalid camera.
  Lock lock(s_cs);
  return ValidCamera(camera) ? nBgLoopState[camera] : 0;
}
void CIrisCtrl::SetBgLoopState(int camera, int value) {
  Lock lock(s_cs);
  if (ValidCamera(camera)) nBgLoopState[camera] = value;
}
int CIrisCtrl::CamParamState(int camera) const {
  Lock lock(s_cs);
  return ValidCamera(camera) ? nCamParamState[camera] : 0;
}
int CIrisCtrl::TriggerCount(int camera) const {
  Lock lock(s_cs);
  return ValidCamera(camera) ? nIrisTriggerCnt[camera] : 0;
}
int CIrisCtrl::NightBrightCount(int camera) const {
  Lock lock(s_cs);
  return ValidCamera(camera) ? nNightBrightCnt[camera] : 0;
}
int CIrisCtrl::DarkerCount(int camera) const {
  Lock lock(s_cs);
  return ValidCamera(camera) ? nDarkerCnt[camera] : 0;
}
int CIrisCtrl::GroundLevel(int camera) const {
  Lock lock(s_cs);
  return ValidCamera(camera) ? bGroundLevel[camera] : 0;
}
