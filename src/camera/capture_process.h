// The capture processes: what the camera driver's grab threads hand every wanted frame
// to. The driver calls them on the grab thread of the camera that delivered the frame,
// with the enforcement camera index and the frame converted to 8-bit grey: a buffer of
// at least the driver's nFrameSize bytes that stays valid until the call returns (the
// next frame of that camera overwrites it).
//
// The station's capture processes match frames with the DTU trigger records and queue
// the vehicles for the decisions; they are built over this interface and reach the
// driver's buffers and trigger indices through the driver object they are given.
#pragma once

#include "platform/win_types.h"

class ICaptureProcess {
 public:
  virtual ~ICaptureProcess() = default;
  // Grab loop one, normal path, radar and plate triggers.
  virtual void CaptureImagePocess1(BYTE camera, BYTE* pixels) = 0;
  // Grab loop one for camera index 1 (radar triggers); grab loop two, every frame.
  virtual void CaptureImagePocess2(BYTE camera, BYTE* pixels) = 0;
  // Grab loop one, normal path, loop-detector triggers.
  virtual void CaptureImagePocess1_Loop(BYTE camera, BYTE* pixels) = 0;
  // Grab loop one for camera index 1, loop-detector triggers.
  virtual void CaptureImagePocess2_Loop(BYTE camera, BYTE* pixels) = 0;
  // The 3-megapixel paths of grab loops one and two.
  virtual void CaptureImagePocess1_3M(BYTE camera, BYTE* pixels) = 0;
  virtual void CaptureImagePocess2_3M(BYTE camera, BYTE* pixels) = 0;
};
