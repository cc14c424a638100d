// The violation decision engine as the main dialog holds it: the engine with the parts it
// is given (one iris port per enforcement camera, the evidence file maker's services).
// The object owns the engine and its parts; it stops the engine's queue threads before it
// deletes the engine.
#pragma once

#include <memory>

#include "app/decision_windows.h"
#include "app/main_ports.h"
#include "decision/iris_port.h"
#include "decision/violation_vehicle.h"
#include "evidence/make_violation_file.h"

// The evidence file maker's services that the decision calls.
class CMakerDecisionEvidence : public CDecisionEvidence {
 public:
  explicit CMakerDecisionEvidence(CMakeViolationFile* maker) : m_pMaker(maker) {}
  void InitLaneVehicleInfo() override {
    if (m_pMaker) m_pMaker->InitLaneVehicleInfo();
  }
  int GetLaneFileKind(BYTE lamp_bits) override { return m_pMaker ? m_pMaker->GetLaneFileKind(lamp_bits) : 0; }

 private:
  CMakeViolationFile* m_pMaker;
};

class CViolationVehiclePort : public CDecisionPort {
 public:
  // iris_one / iris_two: the cameras' iris controls (null: the iris calls do nothing);
  // view / status: the main view and the status window (null: nothing is shown).
  // board: the capture board of a red-light station, which takes the evidence pictures of
  // the tracking camera (null: none); it outlives the decision.
  CViolationVehiclePort(CLocalInfoSet* settings, CMakeViolationFile* maker, CIrisCtrl* iris_one, CIrisCtrl* iris_two,
                        CDtuInOutList* in_out, CFileManage* file_manage, CVehicleView* view = nullptr,
                        CEnforceStsDlg* status = nullptr, CCaptureBoardPort* board = nullptr)
      : m_evidence(maker), m_irisOne(iris_one), m_irisTwo(iris_two), m_view(view), m_status(status) {
    m_engine = std::make_unique<CViolationVehicle>(settings, &m_status, &m_view, &m_evidence, &m_irisOne, &m_irisTwo,
                                                   nullptr, in_out, file_manage, nullptr);
    if (board) {
      m_engine->SetEvidencePictureSink(
          [board](int camera, const char* path, bool speed) { return board->RequestEvidencePicture(camera, path, speed); });
    }
  }
  ~CViolationVehiclePort() override { CViolationVehiclePort::Stop(); }
  CViolationVehiclePort(const CViolationVehiclePort&) = delete;
  CViolationVehiclePort& operator=(const CViolationVehiclePort&) = delete;

  CViolationVehicle& Engine() { return *m_engine; }

  bool Start(HWND hwnd) override { return m_engine->Start(hwnd); }
  void Stop() override { m_engine->Stop(); }
  bool Running(int camera) const override { return m_engine->Running(camera); }
  void SetMainWindow(HWND hwnd) override { m_engine->SetMainWindow(hwnd); }
  void WriteEnforceLog(int flag, time_t t, const char* text) override { m_engine->WriteEnforceLog(flag, t, text); }
  void DisplayLaneTypeStatus(int variant) override { m_engine->DisplayLaneTypeStatus(variant); }
  void LogHourlyVehicleCount() override { m_engine->LogHourlyVehicleCount(); }
  void DisplayLaneModeInit(int camera, int loop_lane, int target_lane) override {
    m_engine->DisplayLaneModeInit(camera, loop_lane, target_lane);
  }
  void ResetNightCaptureCounters() override { m_engine->ResetNightCaptureCounters(); }
  bool ReloadPanTiltCalibration() override { return m_engine->ReloadPanTiltCalibration(); }

 private:
  CMakerDecisionEvidence m_evidence;
  CIrisCtrlPort m_irisOne;
  CIrisCtrlPort m_irisTwo;
  CDecisionViewPort m_view;
  CDecisionStatusPort m_status;
  std::unique_ptr<CViolationVehicle> m_engine;  // last: it goes before the parts it uses
};
