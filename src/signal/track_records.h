// Records of red-light enforcement: the finished track of the tracker, the tables of a
// signal-violation object and the track image block of a signal job.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win_types.h"
#include "services/shared_records.h"

inline constexpr int kTrackWidth = 320;
inline constexpr int kTrackHeight = 240;
inline constexpr size_t kTrackFrameBytes = static_cast<size_t>(kTrackWidth) * kTrackHeight;
inline constexpr int kTrackImages = 8;

#pragma pack(push, 1)

// The finished track: 768,176 bytes, little-endian. The slots of TRACKQUEUEINFO hold its
// first 768,172 bytes (TrackQueueSlot: everything but bStopState).
struct TRACKRESULTINFO {
  INT nImageCount;           // 0: evidence images, always 8
  INT nTriggerIndex;         // 4: trigger index of the start request
  INT nLampState;            // 8: lamp byte of the trigger
  BYTE byRedTimeHigh;        // 12: the trigger's red time (10 ms units), high byte
  BYTE byRedTimeLow;         // 13
  BYTE reserved14[2];
  INT nStopX;                // 16: box left when the stop rules last ran
  INT nStopY;                // 20
  INT nStopFrames;           // 24
  INT nTrackFrames;          // 28: frames processed in the tracked state
  INT anImageTime[kTrackImages];  // 32: nTrackFrames when each image was taken
  DWORD dwStartTime;         // 64: tick count at track creation
  DWORD dwEndTime;           // 68: tick count at the end
  INT nLane;                 // 72: tracker index 0 to 3
  BYTE byUnusedImage[kTrackFrameBytes];          // 76: never written
  BYTE byStopImage[kTrackFrameBytes];            // 76876: the frame when the stop rules last ran
  BYTE byImage[kTrackImages][kTrackFrameBytes];  // 153676
  INT anImageSize[kTrackImages];                 // 768076
  POINT aptImagePos[kTrackImages];               // 768108: reference point in each image
  INT bStopState;                                // 768172
};

// One start of a track (a signal-violation object keeps one per DTU trigger slot).
struct TRACKREQUESTINFO {
  DWORD nCamera;
  DWORD nSlot;           // trigger index mod 10; 255 empty
  DWORD nLoopLane;       // loop lane of the trigger
  DWORD nCamLoopLane;    // the camera's loop lane in the settings
  BYTE byLampState;      // lamp byte at the trigger
  DWORD nRedTime;        // red time at the trigger, 10 ms units
  DWORD triggerIndex;
};

// The finished track of a slot, waiting for its plate.
struct TRACKMATCHINFO {
  INT nSlot;             // -1 empty
  INT nCarSlot;          // car_id mod 10; -1 empty
  INT nViolationCode;    // 0 no signal violation; -1 empty
  BYTE byLane;           // low byte of the request's camera loop lane; 255 empty
  DWORD bFinished;       // 1 finished; 0 empty
  BYTE byImageCount;     // 255 empty
  DWORD triggerIndex;    // 0 empty
};

// The track image block of a slot and the image area of a signal job (768,096 bytes).
// A free block has 255 in its first word and zeros elsewhere.
inline constexpr size_t kTrackJpegBytes = kTrackFrameBytes;  // room of one JPEG

struct TRACKIMAGEINFO {
  DWORD nSlot;           // 0
  DWORD nViolationCode;  // 4
  DWORD nLampState;      // 8
  DWORD nRedTime;        // 12: 10 ms units
  DWORD nJpegTotal;      // 16
  DWORD reserved20;      // 20
  DWORD nImageCount;     // 24: 8, or 2 with STREET_TYPE 1
  DWORD nRedTimeMs;      // 28
  DWORD nRedTrackMs;     // 32: red time plus track duration
  BYTE reserved36[153664 - 36];
  DWORD anJpegSize[kTrackImages];                 // 153664
  BYTE byJpeg[kTrackImages][kTrackJpegBytes];     // 153696
};

#pragma pack(pop)

static_assert(sizeof(TRACKRESULTINFO) == 768176);
static_assert(offsetof(TRACKRESULTINFO, nTrackFrames) == offsetof(TrackQueueSlot, nTrackFrames));
static_assert(offsetof(TRACKRESULTINFO, dwStartTime) == 64);
static_assert(offsetof(TRACKRESULTINFO, nLane) == 72);
static_assert(offsetof(TRACKRESULTINFO, byStopImage) == offsetof(TrackQueueSlot, byStopImage));
static_assert(offsetof(TRACKRESULTINFO, byImage) == offsetof(TrackQueueSlot, byImage));
static_assert(offsetof(TRACKRESULTINFO, anImageSize) == offsetof(TrackQueueSlot, anImageSize));
static_assert(offsetof(TRACKRESULTINFO, aptImagePos) == offsetof(TrackQueueSlot, aptImagePos));
static_assert(offsetof(TRACKRESULTINFO, bStopState) == sizeof(TrackQueueSlot));
static_assert(sizeof(TRACKIMAGEINFO) == kJobImageBytes);
static_assert(offsetof(TRACKIMAGEINFO, nImageCount) == 24);
static_assert(offsetof(TRACKIMAGEINFO, nRedTrackMs) == 32);
static_assert(offsetof(TRACKIMAGEINFO, anJpegSize) == 153664);
static_assert(offsetof(TRACKIMAGEINFO, byJpeg) == 153696);

// The lamp byte (SignalLampBits): 1 red, 2 yellow, 4 left arrow, 8 green; 32, 64 and 128
// mark faults of the lamp inputs; 0 all lamps off; 255 an invalid report.
inline constexpr BYTE kLampRed = 1;
inline constexpr BYTE kLampYellow = 2;
inline constexpr BYTE kLampLeft = 4;
inline constexpr BYTE kLampGreen = 8;

// The lamp byte of a cycle state number (1 to 8), 0 for others.
BYTE LampByteOfState(int state);
// The name the texts give a lamp byte ("적색", ...), "" for a byte that is no state.
const char* LampStateName(BYTE lamp);
