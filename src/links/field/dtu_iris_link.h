// The DTU link as the iris control sees it.
#pragma once

#include "links/dtu/dtu_control.h"
#include "links/field/iris_ctrl.h"

class CDtuIrisLink : public IIrisDtu {
 public:
  explicit CDtuIrisLink(CDtuControl* dtu) : m_pDtu(dtu) {}
  void ControlDtuSettingData(int unit) override {
    if (m_pDtu) m_pDtu->ControlDtuSettingData(unit);
  }
  void ControlDtuSettingData3(int unit) override {
    if (m_pDtu) m_pDtu->ControlDtuSettingData3(unit);
  }

 private:
  CDtuControl* m_pDtu;
};
