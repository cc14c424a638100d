/*
 * Forwards the decision's calls unchanged to the camera's iris control; without one, the
 * brightness call returns 0 and the light check is skipped.
 */
#include "decision/iris_port.h"

#include "links/field/iris_ctrl.h"

int CIrisCtrlPort::ControlForBackgroundBright(int camera, BYTE* image, int width, int height, char kind, int flag) {
  return m_pIris ? m_pIris->ControlForBackgroundBright(camera, image, width, height, kind, flag) : 0;
}

void CIrisCtrlPort::CheckLightOnOffStatus(int camera, BYTE light_state, int flag) {
  if (m_pIris) m_pIris->CheckLightOnOffStatus(camera, light_state, flag);
}
