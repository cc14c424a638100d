// What the DTU object hands on to parts that are built on top of it: the trigger loops
// that turn vehicle frames into trigger records, the main view's DTU displays and the
// DTU in/out list. The DTU object holds them through these interfaces, so that it needs
// none of the classes that implement them.
#pragma once

#include <ctime>

#include "platform/win_types.h"
#include "services/vehicle_record.h"

// The trigger loops. Each is called on the thread that delivered the frame (the link's
// receive thread, or the serial poller's thread for link 1) with the received opcode, the
// data length n and the data bytes; the bytes are valid for the length of the call.
// The frame parser hands over only frames whose lane (byte 3) is 1 to 4, whose in/out
// byte (byte 1) is at most 3, whose trigger index (byte 2) is below 200 and whose data
// are at most 32 bytes.
class CDtuTriggerLoops {
 public:
  virtual ~CDtuTriggerLoops() = default;
  // Link 1: opcode 0x23, and 0x31 with DETECTOR_KIND 2 and CAMERA_SN 2.
  virtual void ReceivedViolationVehicleData(BYTE opcode, BYTE n, const BYTE* data) = 0;
  // Link 1: opcode 0x31 with DETECTOR_KIND 1.
  virtual void ReceivedViolationVehicleData_Loop(BYTE opcode, BYTE n, const BYTE* data) = 0;
  // Link 1: opcode 0x31 with DETECTOR_KIND 2 and CAMERA_SN 1.
  virtual void ReceivedViolationVehicleData_3M(BYTE opcode, BYTE n, const BYTE* data) = 0;
  // Link 1: opcode 0x36, the image check.
  virtual void ReceivedViolationVehicleData_Image(BYTE opcode, BYTE n, const BYTE* data) = 0;
  // Link 3: opcode 0x23, and 0x31 with DETECTOR_KIND 2 and CAMERA_SN 2.
  virtual void ReceivedViolationVehicleData3(BYTE opcode, BYTE n, const BYTE* data) = 0;
  // Link 3: opcode 0x31 with DETECTOR_KIND 2 and CAMERA_SN 1.
  virtual void ReceivedViolationVehicleData_3M2(BYTE opcode, BYTE n, const BYTE* data) = 0;
};

// The main view's displays of DTU values.
class CDtuMainView {
 public:
  virtual ~CDtuMainView() = default;
  // The lamp state and the four lamp AD levels of a lamp report (data bytes 0 to 4).
  virtual void DisplayLampAdValue(int camera, const BYTE* data) = 0;
  // A passing-car report of the camera at time t (16 data bytes: speed in byte 4, bytes
  // 12 to 14 shown after it).
  virtual void DisplayDtuPassCarInfo(int camera, time_t t, const BYTE* data) = 0;
  // The speed (km/h, three digits) of a second-DTU vehicle that left DTU lane 1 (right
  // half of the view) or lane 2 (left half), with its trigger index.
  virtual void DisplayDtuValueRight(int trigger_index, int speed) {
    (void)trigger_index;
    (void)speed;
  }
  virtual void DisplayDtuValueLeft(int trigger_index, int speed) {
    (void)trigger_index;
    (void)speed;
  }
};

// The DTU in/out monitor's two lists (camera one and camera two). The record is a
// pass-car record in the first 45 bytes of the plain DtuInfo layout.
class CDtuInOutList {
 public:
  virtual ~CDtuInOutList() = default;
  virtual void InsertDtuDataListOne(int camera, const DtuInfo* record, const char* text) = 0;
  virtual void InsertDtuDataListTwo(int camera, const DtuInfo* record, const char* text) = 0;
  // A vehicle of the loop form (trigger mode 1) in the camera's list.
  virtual void InsertVehicleListOne(int camera, const DtuInfoLoop* record, const char* text) {
    (void)camera, (void)record, (void)text;
  }
  virtual void InsertVehicleListTwo(int camera, const DtuInfoLoop* record, const char* text) {
    (void)camera, (void)record, (void)text;
  }
};
