// What the preset controller and the iris and lighting control use of the pan-tilt-lens
// link (CPtlcControl implements it; tests use a recording stand-in).
#pragma once

#include "links/field/field_link.h"
#include "platform/win_types.h"
#include "services/shared_records.h"

class IPtlcCommands {
 public:
  virtual ~IPtlcCommands() = default;
  virtual void RequestPtlcStatusData(int port) = 0;
  // 0x91 with the flash byte (0 lights off, 1 on) and the unit's five types.
  virtual void ControlPtlcSettingData(int port, BYTE flash) = 0;
  // 0x92: the low 16 bits of each value.
  virtual void ControlPtlcPresetData(int port, int pan, int tilt, int zoom, int focus, int iris) = 0;
  // 0x93: a timed move of one axis (item 0 pan, 1 tilt, 2 zoom, 3 focus, 4 iris).
  virtual void ControlPtlcTimeData(int port, BYTE item, BYTE direction, BYTE time) = 0;
  virtual void ControlPtlcLightOnTime(int port, int light, int on_time) = 0;
  virtual void ControlPtlcCtrlData(int port, int value) = 0;
  // bPtlcLaneChg of the port: 1 while the unit moves to a lane preset.
  virtual void SetLaneChange(int port, int value) = 0;
  // A copy of the unit's status record as last reported; false when there is none.
  virtual bool StatusRecord(int port, PtlcStatusInfo* out) = 0;
  // Runs a long device sequence on the link's worker thread; false when it was refused.
  // `owner` is the object whose members the sequence uses.
  virtual bool PostAction(const char* name, field::CFieldActionThread::Job job, const void* owner) = 0;
  // Drops the waiting sequences of `owner` (all of them for a null owner) and waits,
  // bounded, for a running one: the owner calls it before it goes.
  virtual void CancelActions(const void* owner) = 0;
};
