// The camera driver as the iris control sees it. Header only: the program that makes
// the iris controls links the camera driver; the field links do not.
#pragma once

#include "camera/point_grey_class.h"
#include "links/field/iris_ctrl.h"

class CPointGreyIrisCamera : public IIrisCamera {
 public:
  explicit CPointGreyIrisCamera(CPointGreyClass* driver) : m_pDriver(driver) {}
  void CameraShutterControl(int camera, int level) override {
    if (m_pDriver) m_pDriver->CameraShutterControl(camera, level);
  }
  void CameraGetShutter(int camera) override {
    if (m_pDriver) m_pDriver->CameraGetShutter(camera);
  }
  void CameraGainControl(int camera, int gain) override {
    if (m_pDriver) m_pDriver->CameraGainControl(camera, gain);
  }
  void CameraGetGain(int camera) override {
    if (m_pDriver) m_pDriver->CameraGetGain(camera);
  }
  void CameraSWTrigger(int camera) override {
    if (m_pDriver == nullptr) return;
    if (camera == 0) {
      m_pDriver->CameraSWTrigger(0);
    } else if (camera == 1) {
      m_pDriver->CameraSWTrigger2(1);
    }
  }
  void CameraSetEvent(int camera) override {
    if (m_pDriver) m_pDriver->CameraSetEvent(camera);
  }

 private:
  CPointGreyClass* m_pDriver;
};
