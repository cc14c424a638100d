// The parts built by their own classes as the main dialog reaches them: the pan-tilt-lens
// link, the preset control, the iris controls, the environment unit, the power equipment
// dialog, the radar windows and the evidence file maker.
#pragma once

#include "app/main_ports.h"
#include "links/field/emu_control.h"
#include "links/field/iris_ctrl.h"
#include "links/field/power_equip_dlg.h"
#include "links/field/preset_ctrl.h"
#include "links/field/ptlc_control.h"
#include "links/radar/radar_windows.h"
#include "evidence/make_violation_file.h"

class CPtlcLinkPort : public CPtlcPort {
 public:
  explicit CPtlcLinkPort(CPtlcControl& link) : m_link(link) {}
  CFileManage* LogWriter() override { return m_link.LogWriter(); }
  void SendStartBurst() override { m_link.SendStartBurst(); }
  void SendShutdownBurst() override { m_link.SendShutdownBurst(); }
  void ControlPtlcSettingData(int unit, BYTE flash) override { m_link.ControlPtlcSettingData(unit, flash); }
  void RequestPtlcStatusData(int unit) override { m_link.RequestPtlcStatusData(unit); }
  bool RemotePtlcCommand(int opcode, int unit) override { return m_link.RemotePtlcCommand(opcode, unit); }
  bool StatusRecord(int unit, PtlcStatusInfo* out) override { return m_link.StatusRecord(unit, out); }
  int LinkState(int unit) override { return m_link.StatusFlag(unit); }
  bool PortOpen(int unit) override { return m_link.PortOpen(unit); }
  bool PortHandleSet(int unit) override { return m_link.PortHandleSet(unit); }
  bool PresetPending(int unit) override { return m_link.PresetMove(unit) != 0; }
  bool TakeSendMessage(int unit) override { return m_link.TakeFirstStatus(unit); }
  void StopThreads() override { m_link.Stop(); }

 private:
  CPtlcControl& m_link;
};

class CPresetCtrlPort : public CPresetPort {
 public:
  explicit CPresetCtrlPort(CPresetCtrl& preset) : m_preset(preset) {}
  int PresetDone(int camera) override { return m_preset.PanTiltEnd(camera); }
  int FocusState(int camera) override { return m_preset.FocusState(camera); }
  void Preset_Change(int camera, int pan, int tilt, int focus) override { m_preset.Preset_Change(camera, pan, tilt, focus); }
  void SetDayFocus(int camera) override { m_preset.SetDayFocus(camera); }
  void SetNightFocus(int camera) override { m_preset.SetNightFocus(camera); }
  void ClearLightState(int camera) override { m_preset.ClearLightState(camera); }
  void ChangeDayMode(int camera) override { m_preset.ChangeDayMode(camera); }
  void ChangeNightMode(int camera) override { m_preset.ChangeNightMode(camera); }

 private:
  CPresetCtrl& m_preset;
};

class CIrisLinkPort : public CIrisPort {
 public:
  explicit CIrisLinkPort(CIrisCtrl& iris) : m_iris(iris) {}
  void IrisControlByPlate(int camera, int brightness) override { m_iris.IrisControlByPlate(camera, brightness); }
  void CtrlForIrisClose4NotPlate(int camera) override { m_iris.CtrlForIrisClose4NotPlate(camera); }
  // The iris control keeps no user-control flag of its own: the day and night buttons act
  // through the light state and the preset control's switch.
  void SetUserControl(int, int) override {}
  void SetLightState(int camera, int value) override { m_iris.SetBgLoopState(camera, value); }
  int IrisState(int camera) override { return m_iris.BgLoopState(camera); }

 private:
  CIrisCtrl& m_iris;
};

class CEmuLinkPort : public CEmuPort {
 public:
  explicit CEmuLinkPort(CEmuControl& link) : m_link(link) {}
  void RequestEmuStatusData() override { m_link.RequestEmuStatusData(); }
  int CountStatusRequest() override {
    m_link.CountStatusRequest();
    return m_link.StatusRequestCount();
  }
  void ControlEmuEquipData(int output, int state) override { m_link.ControlEmuEquipData(output, state); }
  void ControlEmuAcamEquipData(int state) override { m_link.ControlEmuAcamEquipData(state); }
  void ControlEmuInitSetting(int first) override { m_link.ControlEmuInitSetting(first); }
  bool RemoteEmuCommand(int opcode) override { return m_link.RemoteEmuCommand(opcode); }
  bool PortOpen() override { return m_link.PortOpen(); }
  bool LinkThreadRunning() override { return m_link.LinkThreadRunning(); }
  // The watchdog-off setting was sent by the exit's own step.
  void StopThreads() override { m_link.Stop(false); }

 private:
  CEmuControl& m_link;
};

class CPowerEquipDlgPort : public CPowerEquipPort {
 public:
  explicit CPowerEquipDlgPort(CPowerEquip& dialog) : m_dialog(dialog) {}
  void ControlEmuCommPower(int state) override { m_dialog.ControlEmuCommPower(state); }
  void RemoteRtuPowerReset() override { m_dialog.RemoteRtuPowerReset(); }

 private:
  CPowerEquip& m_dialog;
};

// A radar window as the main dialog reaches it. The exit's stop command goes to every
// radar of the station at once (the windows send it once and then end their links).
class CRadarWindowPort : public CRadarPort {
 public:
  explicit CRadarWindowPort(CRadarWindows& windows) : m_windows(windows) {}
  void Stop() override { m_windows.Stop(); }
  void ClearCounters() override { m_windows.ClearCounters(); }

 private:
  CRadarWindows& m_windows;
};

// The evidence file maker as the main dialog reaches it.
class CEvidenceMakerPort : public CEvidencePort {
 public:
  explicit CEvidenceMakerPort(CMakeViolationFile& maker) : m_maker(maker) {}
  void InitLaneVehicleInfo() override { m_maker.InitLaneVehicleInfo(); }
  void CheckSignalFaultStop() override { m_maker.CheckSignalFaultStop(); }
  void MovePassVehicleFileToDelete(int camera) override { m_maker.MovePassVehicleFileToDelete(camera); }
  void LoadFileDiviationImage() override { m_maker.LoadFileDiviationImage(); }
  int FileDiviationImage(int index) const override {
    return index >= 0 && index < 8 ? m_maker.m_nFileDiviationImage[index] : 0;
  }

 private:
  CMakeViolationFile& m_maker;
};
