// The decision's iris port over a camera's iris and lighting control (CIrisCtrl). The main
// dialog hands one per enforcement camera to the engine:
//     CIrisCtrlPort iris_one(m_pIrisCtrl[0]), iris_two(m_pIrisCtrl[1]);
//     new CViolationVehicle(set, status, view, evidence, &iris_one, &iris_two, ...);
// A null control makes every call do nothing.
#pragma once

#include "decision/decision_ports.h"

class CIrisCtrl;

class CIrisCtrlPort : public CDecisionIris {
 public:
  explicit CIrisCtrlPort(CIrisCtrl* iris) : m_pIris(iris) {}
  int ControlForBackgroundBright(int camera, BYTE* image, int width, int height, char kind, int flag) override;
  void CheckLightOnOffStatus(int camera, BYTE light_state, int flag) override;

 private:
  CIrisCtrl* m_pIris;
};
