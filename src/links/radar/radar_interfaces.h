// What the radar links hand on to parts built on top of them or beside them: the main
// view's radar texts, the DTU link that carries the speed triggers, and the lists and
// texts of the link's own window. The links hold them through these interfaces, so that
// they can run (and be tested) without the windows.
#pragma once

#include <string>
#include <vector>

#include "links/dtu/dtu_control.h"
#include "platform/win_types.h"

// The main view's radar texts: "%02d - %6.2f / %6.2f" of the triggered track or object.
class CRadarMainView {
 public:
  virtual ~CRadarMainView() = default;
  // Camera one's place; drawn only when ENF_CAMERA_CNT is not 1.
  virtual void DisplayRadarTargetText(int id, double across, double along) = 0;
  // The second place, whatever the camera count.
  virtual void DisplayRadarTargetTextTwo(int id, double across, double along) = 0;
};

// Where a radar link's speed triggers go: DTU link index 1 (the second link) or 3 (the
// fourth).
class CRadarTriggerSink {
 public:
  virtual ~CRadarTriggerSink() = default;
  virtual void SendSpeedTrigger(int dtu_link, const RadarSpeedTrigger& trigger) = 0;
};

// The DTU object as the trigger sink: link 1 through ControlSpeedTriggerData2, link 3
// through ControlSpeedTriggerData4.
class CDtuRadarTriggerSink : public CRadarTriggerSink {
 public:
  explicit CDtuRadarTriggerSink(CDtuControl* dtu) : m_pDtu(dtu) {}
  void SendSpeedTrigger(int dtu_link, const RadarSpeedTrigger& trigger) override {
    if (m_pDtu == nullptr) return;
    if (dtu_link == 3) {
      m_pDtu->ControlSpeedTriggerData4(3, &trigger);
    } else {
      m_pDtu->ControlSpeedTriggerData2(1, &trigger);
    }
  }

 private:
  CDtuControl* m_pDtu;
};

// The lists and texts of a radar window, by control number. Every call may come from
// any thread. List boxes take new lines at the top (InsertText) or the bottom
// (AppendText); list controls take new rows at the top. The window keeps its lists
// bounded.
class CRadarLists {
 public:
  virtual ~CRadarLists() = default;
  virtual void InsertText(int id, const char* text) = 0;
  virtual void AppendText(int id, const char* text) = 0;
  virtual void ClearList(int id) = 0;
  virtual void InsertRow(int id, const std::vector<std::string>& cells) = 0;
  virtual void SetControlText(int id, const char* text) = 0;
};
