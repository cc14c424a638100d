// Records of the station's named shared-memory blocks.
//
// Every record is packed, built from fixed-width types, and pinned by static_asserts on
// its size and on the offsets that other programs and other parts of the station rely
// on. Mutex handles and pointers inside a block are 32-bit values of the station
// process only (platform::LocalHandles); another process that opens a block by name
// cannot use them.
//
// Areas whose contents belong to a later part of the station and are not laid out here
// keep their exact size as named reserved bytes; the comment says who fills them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win_types.h"

// ---------------------------------------------------------------------------------------
// Block names and sizes.

inline constexpr const char* kProcessQueueInfoName = "PROCESSQUEUEINFO";
inline constexpr const char* kVehicleQueueInfoName = "VEHICLEQUEUEINFO";
inline constexpr const char* kCameraDtuInfoName = "CAMERADTUINFO";
inline constexpr const char* kPtlcStatusInfoName = "PTLCSTATUSINFO";
inline constexpr const char* kEmuStatusInfoName = "EMUSTATUSINFO";
inline constexpr const char* kFndStatusInfoName = "FNDSTATUSINFO";
inline constexpr const char* kDtuStatusInfoName = "DTUSTATUSINFO";
inline constexpr const char* kDtuEventInfoName = "DTUEVENTINFO";
inline constexpr const char* kLocalStatusInfoName = "LOCALSTATUSINFO";
inline constexpr const char* kLocalTrafficInfoName = "LOCALTRAFFICINFO";
inline constexpr const char* kTrafficSendInfoName = "TRAFFICSENDINFO";
inline constexpr const char* kIrisControlInfoName = "IRISCONTROLINFO";
inline constexpr const char* kTrackShareInfoName = "TRACKSHAREINFO";
inline constexpr const char* kTrackQueueInfoName = "TRACKQUEUEINFO";
inline constexpr const char* kVolQueueInfoName = "VOLQUEUEINFO";
inline constexpr const char* kPrepareQueueInfoName = "PREPAREQUEUEINFO";
inline constexpr const char* kTrackVolTimeInfoName = "TRACKVOLTIMEINFO";
inline constexpr const char* kDarnoEmuStatusInfoName = "DARNOEMUSTATUSINFO";
inline constexpr const char* kRadarProcessInfoName = "RADARPROCESSINFO";

// Unit sizes: per queue (q), per camera (n), per pan-tilt-lens unit (p) or whole block.
inline constexpr size_t kProcessQueueUnit = 98;       // x q
inline constexpr size_t kVehicleQueueUnit = 98;       // x q
inline constexpr size_t kCameraDtuUnit = 1794;        // x n
inline constexpr size_t kPtlcStatusUnit = 36;         // x p
inline constexpr size_t kEmuStatusSize = 23;
inline constexpr size_t kFndStatusSize = 3;
inline constexpr size_t kDtuStatusUnit = 41;          // x n
inline constexpr size_t kDtuEventSize = 4;
inline constexpr size_t kLocalStatusSize = 2436;
inline constexpr size_t kLocalTrafficSize = 155;
inline constexpr size_t kTrafficSendSize = 68;
inline constexpr size_t kIrisControlUnit = 48;        // x n
inline constexpr size_t kTrackShareUnit = 214;        // x n
inline constexpr size_t kTrackQueueUnit = 7681720;    // x n
inline constexpr size_t kVolQueueUnit = 1722;         // x q
inline constexpr size_t kPrepareQueueSize = 7681152;
inline constexpr size_t kTrackVolTimeUnit = 6400;     // x n
inline constexpr size_t kDarnoEmuStatusSize = 26;
inline constexpr size_t kRadarProcessUnit = 244801;   // x n

// The number of queues of the decision road's queue blocks: two with exactly two
// enforcement cameras, one otherwise.
constexpr int QueueCountForCameras(int enf_camera_cnt) { return enf_camera_cnt == 2 ? 2 : 1; }

inline constexpr int kQueueSlots = 10;

#pragma pack(push, 1)

// The original platform's _timeb: seconds since 1970, milliseconds, minutes west of UTC,
// daylight flag and two bytes of padding.
struct TIMEB32 {
  int32_t time;
  uint16_t millitm;
  int16_t timezone;
  int16_t dstflag;
  uint16_t padding;
};
static_assert(sizeof(TIMEB32) == 12);

// ---------------------------------------------------------------------------------------
// Queue head, at the start of every queue of PROCESSQUEUEINFO, VEHICLEQUEUEINFO,
// VOLQUEUEINFO and PREPAREQUEUEINFO. Empty when start_Q == end_Q; an index advances as
// (index + 1) mod 10. See queue_head.h for the writer and reader.
struct QueueHead {
  DWORD hQueueMutex;  // process-local mutex handle, made by the block's creator
  INT start_Q;        // the slot that the next writer fills
  INT end_Q;          // the slot that the next reader takes
};
static_assert(sizeof(QueueHead) == 12);
static_assert(offsetof(QueueHead, start_Q) == 4);
static_assert(offsetof(QueueHead, end_Q) == 8);

// ---------------------------------------------------------------------------------------
// PROCESSQUEUEINFO: q heads of 98 bytes. Nothing in the station reads or writes the area
// after the head; it is kept for programs that open the block by name.
struct ProcessQueueInfo {
  QueueHead head;
  BYTE reserved[86];
};
static_assert(sizeof(ProcessQueueInfo) == kProcessQueueUnit);

// ---------------------------------------------------------------------------------------
// VEHICLEQUEUEINFO (e_pVehicleImageQ): one 98-byte head per camera. The slots themselves
// (VehicleImageSlot) lie in process memory, allocated by the decision object; pSlot
// holds their process-local handles.
struct VehicleQueueInfo {
  QueueHead head;
  BYTE reserved;            // 12: never written
  BYTE byLastTriggerIndex;  // 13: trigger index of the entry inserted last
  DWORD pFullImage;         // 14: handle of the queue's full-frame buffer
  INT qIndex[kQueueSlots];  // 18: qIndex[position] = slot number of that entry
  DWORD pSlot[kQueueSlots]; // 58: handles of the camera's VehicleImageSlot records
};
static_assert(sizeof(VehicleQueueInfo) == kVehicleQueueUnit);
static_assert(offsetof(VehicleQueueInfo, byLastTriggerIndex) == 13);
static_assert(offsetof(VehicleQueueInfo, pFullImage) == 14);
static_assert(offsetof(VehicleQueueInfo, qIndex) == 18);
static_assert(offsetof(VehicleQueueInfo, pSlot) == 58);

// One queued vehicle or un-triggered frame, in process memory (never in a block); the
// capture processes and trigger loops fill it, the decision threads read it.
struct VehicleImageSlot {
  INT cameraNo;            // -1 when the slot is empty
  BYTE byTriggerIndex;     // 0 for an un-triggered frame, 255 when empty
  DWORD nImageSize;
  DWORD nWidth;
  DWORD nHeight;
  TIMEB32 tmImage;
  char szDtuTime[17];      // "%04d%02d%02d%02d%02d%02d%03d", no terminator
  char byImageKind;        // 'V', 'F', 'O', 'C'; 'T', 'R', 'b' for un-triggered frames
  DWORD nLoopData;
  BYTE byFirstDtuData[32];
  BYTE bySecondDtuData[32];
  BYTE* pImageOne;
  BYTE* pImageTwo;
};

// ---------------------------------------------------------------------------------------
// CAMERADTUINFO: per camera the pointers of the camera driver and ten DTU trigger records.

// One DTU trigger record; slot = trigger index mod 10. Written by the DTU trigger loops,
// read and cleared by the capture processes.
struct DtuTriggerInfo {
  BYTE byTriggerIndex;  // 0: low byte of the DTU trigger index
  union {               // 1: kind letter 'V', 'F', 'O', 'C'; 0 for other kinds
    char byImageKind;
    char cKindLetter;
  };
  DWORD b1stRecvFlag;   // 2
  BYTE by1stDtuData[32];  // 6
  DWORD b2ndRecvFlag;   // 38: entry frame stored
  BYTE by2ndDtuData[32];  // 42: entry data
  DWORD b3rdRecvFlag;   // 74: exit frame stored
  BYTE by3rdDtuData[32];  // 78: exit data
  DWORD b4thRecvFlag;   // 110: image-check frame stored
  BYTE by4thDtuData[32];  // 114: image-check data
  TIMEB32 tEntryTime;   // 146
  char szEntryTime[17]; // 158: "%04d%02d%02d%02d%02d%02d%03d", no terminator
};
static_assert(sizeof(DtuTriggerInfo) == 175);
static_assert(offsetof(DtuTriggerInfo, b1stRecvFlag) == 2);
static_assert(offsetof(DtuTriggerInfo, by1stDtuData) == 6);
static_assert(offsetof(DtuTriggerInfo, b2ndRecvFlag) == 38);
static_assert(offsetof(DtuTriggerInfo, by2ndDtuData) == 42);
static_assert(offsetof(DtuTriggerInfo, b3rdRecvFlag) == 74);
static_assert(offsetof(DtuTriggerInfo, by3rdDtuData) == 78);
static_assert(offsetof(DtuTriggerInfo, b4thRecvFlag) == 110);
static_assert(offsetof(DtuTriggerInfo, by4thDtuData) == 114);
static_assert(offsetof(DtuTriggerInfo, tEntryTime) == 146);
static_assert(offsetof(DtuTriggerInfo, szEntryTime) == 158);

// The frame record of one slot, in process memory, pointed to from CAMERADTUINFO.
struct CameraFrameInfo {
  DWORD bImageRecvFlag;     // 0: first cut present
  DWORD bImageRecvFlagTwo;  // 4: second cut present
  BYTE byTriggerIndex;      // 8: the camera's trigger index
  DWORD nImageSize;         // 9
  WORD nWidth;              // 13
  WORD nHeight;             // 15
  TIMEB32 tmFrame;          // 17
  DWORD pImageOne;          // 29: handle of the first cut
  DWORD pImageTwo;          // 33: handle of the second cut
};
static_assert(sizeof(CameraFrameInfo) == 37);
static_assert(offsetof(CameraFrameInfo, nImageSize) == 9);
static_assert(offsetof(CameraFrameInfo, tmFrame) == 17);
static_assert(offsetof(CameraFrameInfo, pImageOne) == 29);

struct CameraDtuInfo {
  DWORD pCaptureBuffer;                   // 0: handle of the capture work buffer
  DWORD pFrameInfo[kQueueSlots];          // 4: handles of the CameraFrameInfo records
  DtuTriggerInfo DtuDataInfo[kQueueSlots];  // 44
};
static_assert(sizeof(CameraDtuInfo) == kCameraDtuUnit);
static_assert(offsetof(CameraDtuInfo, pFrameInfo) == 4);
static_assert(offsetof(CameraDtuInfo, DtuDataInfo) == 44);

// ---------------------------------------------------------------------------------------
// PTLCSTATUSINFO: per pan-tilt-lens unit the record built from its status answer.
struct PtlcStatusInfo {
  BYTE byAnswer0;        // 0: answer byte 0 (0 after a reset of the unit)
  BYTE byStatusInfo;     // 1
  WORD wValue[6];        // 2: pan (2), tilt (4), 6, focus (8), iris (10), 12
  BYTE byAnswer14[13];   // 14: answer bytes 14 to 26
  BYTE byOther27;        // 27: set by the link's other answers
  BYTE byDeviceType[5];  // 28: the five device types of the unit
  BYTE byHandler[3];     // 33: read by the main dialog's PTLC status handler
};
static_assert(sizeof(PtlcStatusInfo) == kPtlcStatusUnit);
static_assert(offsetof(PtlcStatusInfo, wValue) == 2);
static_assert(offsetof(PtlcStatusInfo, byAnswer14) == 14);
static_assert(offsetof(PtlcStatusInfo, byDeviceType) == 28);
static_assert(offsetof(PtlcStatusInfo, byHandler) == 33);

// EMUSTATUSINFO: the data bytes of the environment unit's last status answer.
struct EmuStatusInfo {
  BYTE byData[kEmuStatusSize];
};
static_assert(sizeof(EmuStatusInfo) == kEmuStatusSize);

// FNDSTATUSINFO: the data bytes of the numeric display's last answer.
struct FndStatusInfo {
  BYTE byData[kFndStatusSize];
};
static_assert(sizeof(FndStatusInfo) == kFndStatusSize);

// ---------------------------------------------------------------------------------------
// DTUSTATUSINFO: per DTU the 41-byte settings record (record 0 DTU link 1, record 1 link 3).
struct DtuSetData {
  BYTE byCarSpeedLimit;     // 0
  BYTE byCarLoadSpeed;      // 1
  BYTE byTruckSpeedLimit;   // 2
  BYTE byTruckLoadSpeed;    // 3
  BYTE byLoopDistance;      // 4: tenths of a metre
  BYTE byTriggerOccur;      // 5: 0 violators only, 1 all vehicles
  BYTE byTrafficCollect;    // 6
  BYTE byEnforceLaneMask;   // 7
  BYTE byLoopConnectMask;   // 8
  BYTE byLoopRectSize;      // 9
  BYTE byEnforceMode[4];    // 10: per lane 1 speed, 2 bus, 4 signal, 8 shoulder, 16 intersection
  BYTE byEnforceCamera[4];  // 14
  BYTE byLoopSensitivity[8];  // 18: first and second loop of lanes 1 to 4
  BYTE byOperation;         // 26
  BYTE byDayNightMode;      // 27: 0 day, 1 night
  BYTE byNightEnforce;      // 28
  BYTE bySignalTime;        // 29: 10 ms units
  BYTE byLampDetect;        // 30
  BYTE byLampForm;          // 31
  BYTE byLampLevel[4];      // 32: red, yellow, left, green
  BYTE bySignalSystem[4];   // 36
  BYTE byLoopState;         // 40: reported by the DTU, never sent
};
static_assert(sizeof(DtuSetData) == kDtuStatusUnit);
static_assert(offsetof(DtuSetData, byTriggerOccur) == 5);
static_assert(offsetof(DtuSetData, byEnforceMode) == 10);
static_assert(offsetof(DtuSetData, byDayNightMode) == 27);
static_assert(offsetof(DtuSetData, bySignalSystem) == 36);
static_assert(offsetof(DtuSetData, byLoopState) == 40);

// DTUEVENTINFO: the DTU's reset flags and loop state.
struct DtuEventInfo {
  BYTE byResetFlag[3];
  BYTE byLoopState;
};
static_assert(sizeof(DtuEventInfo) == kDtuEventSize);

// ---------------------------------------------------------------------------------------
// LOCALSTATUSINFO: the station status record over LocalStatusMMF.dat, read by the
// companion programs. Per-camera tables have four entries (cameras 0 to 3).
struct LocalStatusInfo {
  char szLocalAddress[5];      // 0: LOCAL_ADDRESS
  BYTE reserved5[3];
  char szLocalName[128];       // 8: LOCAL_NAME
  BYTE reserved136[64];
  char szVersion[32];          // 200: the program's version text
  BYTE byEnfCameraCnt;         // 232
  BYTE byCarLoadSpeed;         // 233
  BYTE byCarSpeedLimit;        // 234
  BYTE byTruckLoadSpeed;       // 235
  BYTE byTruckSpeedLimit;      // 236
  BYTE byMaxSpeed;             // 237
  BYTE byTruckMaxSpeed;        // 238
  BYTE byOperationMode;        // 239
  BYTE byLaneMode[4];          // 240: lane mode per camera; 240 also the mode a companion set
  BYTE byLoopDistance;         // 244
  // 245: fourteen tables of the network camera dialog, one value per camera
  DWORD nCamAddress[4];        // 245: x of 192.168.0.x
  DWORD nCamMaxPacket[4];      // 261
  DWORD nCamPacket[4];         // 277
  DWORD nCamMatchingTime[4];   // 293
  DWORD nCamMinShutter[4];     // 309
  DWORD nCamMaxShutter[4];     // 325
  DWORD nCamShutter[4];        // 341
  DWORD nCamMinGain[4];        // 357
  DWORD nCamMaxGain[4];        // 373
  DWORD nCamGain[4];           // 389
  DWORD nCamMinStrobe[4];      // 405
  DWORD nCamMaxStrobe[4];      // 421
  DWORD nCamStrobeDelay[4];    // 437
  DWORD nCamState[4];          // 453: 0 normal, 1 error
  BYTE reserved469[32];
  DWORD nPtlcSetAnswer[4];     // 501: 0x06 accepted, 0x15 rejected
  DWORD nPtlcSetReason[4];     // 517
  BYTE reserved533[16];
  DWORD nPictureWidth;         // 549: 320 at start
  DWORD nPictureHeight;        // 553: 240 at start
  char szCameraId2[5];         // 557: CAMERA_ID2
  BYTE reserved562[3];
  char szCameraName2[128];     // 565: CAMERA_NAME2
  BYTE byTargetLane[4];        // 693
  BYTE byLoopLane[2][4];       // 697 + 4i: loop lanes of the three lane slots
  BYTE byRoadLane[2][4];       // 705 + 4i: road lanes of the three lane slots
  INT nPanPreset[4][3];        // 713 + 12i
  INT nTiltPreset[4][3];       // 761 + 12i
  INT nFocusDayPreset[4][2];   // 809 + 8i
  INT nFocusNightPreset[4][2]; // 841 + 8i
  BYTE bySignalSystem[3];      // 873: lanes 1 to 3
  BYTE reserved876[5];
  char szLaneText[4][16];      // 881 + 16i
  BYTE reserved945[4];
  INT nLightDelay[4];          // 949 + 4i: LIGHT_DELAY_TIME / 100
  BYTE reserved965[2];
  BYTE byEmuState[5];          // 967: environment unit state bytes
  BYTE reserved972[8];
  BYTE byPtlcStatus[4][2];     // 980: per PTLC unit two bytes of its status answer
  BYTE byPtlcLastStatus[2];    // 988
  // 990: maintenance log record read by the maintenance program
  char szMaintTime[16];        // 990: "%04d%02d%02d%02d%02d%02d" and a NUL
  char szMaintCode[4];         // 1006: "%02x" and a NUL
  char szMaintText[1024];      // 1010: the text and a NUL (writers keep it below 1024 bytes)
  INT nCountC[4];              // 2034
  INT nCountF[4];              // 2050
  INT nCountR[4];              // 2066
  INT nNightPassCount[4];      // 2082
  INT nSpeedDevCount[4];       // 2098
  INT nDarkPlateCount[4];      // 2114
  INT nTrackCountC[4];         // 2130
  INT nTrackCountT[4];         // 2146
  INT nTrackCountB[4];         // 2162
  INT nTrackCountK[4];         // 2178
  INT nTrackCountNext[4];      // 2194
  BYTE bySignLampType;         // 2210
  BYTE bySignalLamp[5];        // 2211: last signal-lamp status answer of the DTU
  BYTE byLampState;            // 2216: 0 off, 255 invalid
  INT nSignalDelayTime;        // 2217
  BYTE byLampEnfSelect;        // 2221
  INT nSignalCountS[4];        // 2222
  INT nSignalCountV[4];        // 2238
  INT nSignalCountL[4];        // 2254
  INT nSignalCountSV[4];       // 2270
  INT nSignalCountSmallS[4];   // 2286
  INT nLampCountR;             // 2302
  INT nLampCountG;             // 2306
  INT nLampCountL;             // 2310
  INT nLampCountD;             // 2314
  INT nLampCountSE;            // 2318
  INT nTrackCount[3];          // 2322
  BYTE byVehicleCaptureHour;   // 2334
  BYTE byVehicleCaptureCount;  // 2335
  INT nCompanionValue;         // 2336: set by a companion program's command
  BYTE reserved2340[32];
  char szLastEvidence[64];     // 2372: time and kind of the last evidence file
};
static_assert(sizeof(LocalStatusInfo) == kLocalStatusSize);
static_assert(offsetof(LocalStatusInfo, szLocalName) == 8);
static_assert(offsetof(LocalStatusInfo, szVersion) == 200);
static_assert(offsetof(LocalStatusInfo, byEnfCameraCnt) == 232);
static_assert(offsetof(LocalStatusInfo, byLaneMode) == 240);
static_assert(offsetof(LocalStatusInfo, byLoopDistance) == 244);
static_assert(offsetof(LocalStatusInfo, nCamAddress) == 245);
static_assert(offsetof(LocalStatusInfo, nCamMaxPacket) == 261);
static_assert(offsetof(LocalStatusInfo, nCamShutter) == 341);
static_assert(offsetof(LocalStatusInfo, nCamStrobeDelay) == 437);
static_assert(offsetof(LocalStatusInfo, nCamState) == 453);
static_assert(offsetof(LocalStatusInfo, nPtlcSetAnswer) == 501);
static_assert(offsetof(LocalStatusInfo, nPtlcSetReason) == 517);
static_assert(offsetof(LocalStatusInfo, nPictureWidth) == 549);
static_assert(offsetof(LocalStatusInfo, nPictureHeight) == 553);
static_assert(offsetof(LocalStatusInfo, szCameraId2) == 557);
static_assert(offsetof(LocalStatusInfo, szCameraName2) == 565);
static_assert(offsetof(LocalStatusInfo, byTargetLane) == 693);
static_assert(offsetof(LocalStatusInfo, byLoopLane) == 697);
static_assert(offsetof(LocalStatusInfo, byRoadLane) == 705);
static_assert(offsetof(LocalStatusInfo, nPanPreset) == 713);
static_assert(offsetof(LocalStatusInfo, nTiltPreset) == 761);
static_assert(offsetof(LocalStatusInfo, nFocusDayPreset) == 809);
static_assert(offsetof(LocalStatusInfo, nFocusNightPreset) == 841);
static_assert(offsetof(LocalStatusInfo, bySignalSystem) == 873);
static_assert(offsetof(LocalStatusInfo, szLaneText) == 881);
static_assert(offsetof(LocalStatusInfo, nLightDelay) == 949);
static_assert(offsetof(LocalStatusInfo, byEmuState) == 967);
static_assert(offsetof(LocalStatusInfo, byPtlcStatus) == 980);
static_assert(offsetof(LocalStatusInfo, byPtlcLastStatus) == 988);
static_assert(offsetof(LocalStatusInfo, szMaintTime) == 990);
static_assert(offsetof(LocalStatusInfo, szMaintCode) == 1006);
static_assert(offsetof(LocalStatusInfo, szMaintText) == 1010);
static_assert(offsetof(LocalStatusInfo, nCountC) == 2034);
static_assert(offsetof(LocalStatusInfo, nCountF) == 2050);
static_assert(offsetof(LocalStatusInfo, nCountR) == 2066);
static_assert(offsetof(LocalStatusInfo, nNightPassCount) == 2082);
static_assert(offsetof(LocalStatusInfo, nSpeedDevCount) == 2098);
static_assert(offsetof(LocalStatusInfo, nDarkPlateCount) == 2114);
static_assert(offsetof(LocalStatusInfo, nTrackCountC) == 2130);
static_assert(offsetof(LocalStatusInfo, nTrackCountNext) == 2194);
static_assert(offsetof(LocalStatusInfo, bySignLampType) == 2210);
static_assert(offsetof(LocalStatusInfo, bySignalLamp) == 2211);
static_assert(offsetof(LocalStatusInfo, byLampState) == 2216);
static_assert(offsetof(LocalStatusInfo, nSignalDelayTime) == 2217);
static_assert(offsetof(LocalStatusInfo, byLampEnfSelect) == 2221);
static_assert(offsetof(LocalStatusInfo, nSignalCountS) == 2222);
static_assert(offsetof(LocalStatusInfo, nSignalCountSmallS) == 2286);
static_assert(offsetof(LocalStatusInfo, nLampCountR) == 2302);
static_assert(offsetof(LocalStatusInfo, nLampCountSE) == 2318);
static_assert(offsetof(LocalStatusInfo, nTrackCount) == 2322);
static_assert(offsetof(LocalStatusInfo, byVehicleCaptureHour) == 2334);
static_assert(offsetof(LocalStatusInfo, nCompanionValue) == 2336);
static_assert(offsetof(LocalStatusInfo, szLastEvidence) == 2372);

// ---------------------------------------------------------------------------------------
// LOCALTRAFFICINFO: the DTU's traffic figures per lane (written by the DTU answers) and
// the status window's speed statistics per camera.
struct LocalTrafficInfo {
  char szLocalAddress[5];   // 0
  BYTE reserved5;
  BYTE byCollectPeriod;     // 6: minutes
  BYTE byLaneNumber[4];     // 7
  INT nVehicleCount[4];     // 11
  BYTE byOccupancy[4][2];   // 27: whole, tenths
  BYTE bySpeed[4][2];       // 35: whole, tenths
  char szPrevTime[14];      // 43: previous answer, no terminator
  BYTE reserved57[2];
  char szTime[15];          // 59: this answer, 14 digits and a NUL
  BYTE reserved74;
  INT nSpeedCount[4];       // 75: passing vehicles per camera
  INT nSpeedSum[4];         // 91
  INT nSpeedMax[4];         // 107
  INT nSpeedReserved[4];    // 123
  INT nSpeedMin[4];         // 139: 999 after a reset
};
static_assert(sizeof(LocalTrafficInfo) == kLocalTrafficSize);
static_assert(offsetof(LocalTrafficInfo, byCollectPeriod) == 6);
static_assert(offsetof(LocalTrafficInfo, byLaneNumber) == 7);
static_assert(offsetof(LocalTrafficInfo, nVehicleCount) == 11);
static_assert(offsetof(LocalTrafficInfo, byOccupancy) == 27);
static_assert(offsetof(LocalTrafficInfo, bySpeed) == 35);
static_assert(offsetof(LocalTrafficInfo, szPrevTime) == 43);
static_assert(offsetof(LocalTrafficInfo, szTime) == 59);
static_assert(offsetof(LocalTrafficInfo, nSpeedCount) == 75);
static_assert(offsetof(LocalTrafficInfo, nSpeedSum) == 91);
static_assert(offsetof(LocalTrafficInfo, nSpeedMax) == 107);
static_assert(offsetof(LocalTrafficInfo, nSpeedReserved) == 123);
static_assert(offsetof(LocalTrafficInfo, nSpeedMin) == 139);

// TRAFFICSENDINFO: the fixed-column traffic text record for the companion programs; the
// status window writes its columns at fixed offsets (see its builder).
struct TrafficSendInfo {
  char szText[kTrafficSendSize];
};
static_assert(sizeof(TrafficSendInfo) == kTrafficSendSize);

// IRISCONTROLINFO: per camera twelve iris and lighting values.
struct IrisControlInfo {
  INT nValue[12];
};
static_assert(sizeof(IrisControlInfo) == kIrisControlUnit);

// ---------------------------------------------------------------------------------------
// TRACKSHAREINFO: per camera counters, lamp mailbox and tracking state.
struct TrackShareInfo {
  BYTE reserved0[4];
  DWORD nTrackTaken;         // 4: track results taken
  DWORD nTrackStartCount;    // 8: tracking starts accepted
  DWORD nRedBelowDelay;      // 12
  DWORD nAllFileCount;       // 16: evidence files counted ("OC"/"VOL")
  DWORD nCarSpeedCount;      // 20: 's'
  DWORD nTruckSpeedCount;    // 24: 'S'
  DWORD nBusLaneCount;       // 28: 'e'
  DWORD nShoulderCount;      // 32: 'd'
  DWORD nTailGateCount;      // 36: 'c'
  DWORD nLastFileKind;       // 40
  DWORD nOtherLaneSpeedCount;  // 44
  DWORD nSignalFileCount[3];   // 48, 52, 56
  BYTE reserved60[4];
  DWORD nOtherLaneLastKind;  // 64
  DWORD nLampKindCount[5];   // 68 .. 84
  INT cSignalReason;         // 88: letter of the lamp source (camera one's record)
  BYTE cSignalLampStatus;    // 92: lamp bits of the last lamp report
  DWORD startQue;            // 93: trigger slot of the last red-lamp tracking start
  DWORD nTriggerIndex;       // 97
  BYTE byTriggerLamp;        // 101
  DWORD nRedTime;            // 102: 10 ms units
  BYTE byVehicleData[20];    // 106: vehicle-frame payload (16 or 20 bytes)
  BYTE reserved126[16];
  FLOAT fMdLine[2];          // 142: slope, intercept of the left-turn line
  FLOAT fStLine[2];          // 150: slope, intercept of the straight-on line
  BYTE reserved158[16];      // written by the tracking view at load, never read
  FLOAT fRdLine[3][2];       // 174: right boundary lines of loop lanes 1 to 3
  BYTE reserved198[8];
  DWORD queHead;             // 206: next slot the track threads write
  DWORD m_QueTail;           // 210: next slot the signal-violation object takes
};
static_assert(sizeof(TrackShareInfo) == kTrackShareUnit);
static_assert(offsetof(TrackShareInfo, nTrackTaken) == 4);
static_assert(offsetof(TrackShareInfo, nAllFileCount) == 16);
static_assert(offsetof(TrackShareInfo, nLastFileKind) == 40);
static_assert(offsetof(TrackShareInfo, nOtherLaneSpeedCount) == 44);
static_assert(offsetof(TrackShareInfo, nSignalFileCount) == 48);
static_assert(offsetof(TrackShareInfo, nOtherLaneLastKind) == 64);
static_assert(offsetof(TrackShareInfo, nLampKindCount) == 68);
static_assert(offsetof(TrackShareInfo, cSignalReason) == 88);
static_assert(offsetof(TrackShareInfo, cSignalLampStatus) == 92);
static_assert(offsetof(TrackShareInfo, startQue) == 93);
static_assert(offsetof(TrackShareInfo, nTriggerIndex) == 97);
static_assert(offsetof(TrackShareInfo, byTriggerLamp) == 101);
static_assert(offsetof(TrackShareInfo, nRedTime) == 102);
static_assert(offsetof(TrackShareInfo, byVehicleData) == 106);
static_assert(offsetof(TrackShareInfo, fMdLine) == 142);
static_assert(offsetof(TrackShareInfo, fRdLine) == 174);
static_assert(offsetof(TrackShareInfo, queHead) == 206);
static_assert(offsetof(TrackShareInfo, m_QueTail) == 210);

// ---------------------------------------------------------------------------------------
// TRACKQUEUEINFO: per camera ten finished tracks. A slot holds the tracker's finished
// track record without its last field (the 32-bit stop flag).
inline constexpr size_t kTrackQueueImageBytes = 320 * 240;

struct TrackQueueSlot {
  INT nImageCount;             // 0: always 8
  INT nTriggerIndex;           // 4: 255 marks an empty slot
  INT nLampState;              // 8: -1 marks an empty slot
  BYTE byRedTimeHigh;          // 12
  BYTE byRedTimeLow;           // 13
  BYTE reserved14[2];
  INT nStopX;                  // 16
  INT nStopY;                  // 20
  INT nStopFrames;             // 24
  INT nTrackFrames;            // 28
  INT anImageTime[8];          // 32
  DWORD dwStartTime;           // 64
  DWORD dwEndTime;             // 68
  INT nLane;                   // 72
  BYTE byUnusedImage[kTrackQueueImageBytes];  // 76: never written by the tracker
  BYTE byStopImage[kTrackQueueImageBytes];    // 76876
  BYTE byImage[8][kTrackQueueImageBytes];     // 153676
  INT anImageSize[8];          // 768076
  POINT aptImagePos[8];        // 768108
};
static_assert(sizeof(TrackQueueSlot) == 768172);
static_assert(offsetof(TrackQueueSlot, byStopImage) == 76876);
static_assert(offsetof(TrackQueueSlot, byImage) == 153676);
static_assert(offsetof(TrackQueueSlot, anImageSize) == 768076);
static_assert(offsetof(TrackQueueSlot, aptImagePos) == 768108);

struct TrackQueueInfo {
  TrackQueueSlot slot[kQueueSlots];
};
static_assert(sizeof(TrackQueueInfo) == kTrackQueueUnit);

// ---------------------------------------------------------------------------------------
// VOLQUEUEINFO (e_pVolQueInfo): per camera a queue of ten violation records.

// One violation record. Bytes 0 to 112 are the text head that the evidence file maker
// writes at the start of every evidence file; the rest is binary.
struct VolInfo {
  char szHeadSize[7];      // 0: "%07d" of 106
  BYTE LocalAddress[5];    // 7: in the queue: no-plate flag, camera, truck flag, length,
                           //    slot; in the file: LOCAL_ADDRESS
  char szSpeed[3];         // 12
  char cKindDigit;         // 15
  char cLaneDigit;         // 16
  char szDate[8];          // 17: "%4d%02d%02d"
  char szTime[6];          // 25: "%02d%02d%02d"
  char szPlateNumber[12];  // 31: CP949
  char szPlateBox[16];     // 43: four "%04d"
  char cPlateState;        // 59: 'Z' working, '1' read, '0' not read, 'X' failed or free
  char cReason;            // 60: violation reason letter
  char cSpeedOver;         // 61: 'S' at or above the car speed limit, else 'X'
  char szVehicleText[23];  // 62
  char szDtuData[23];      // 85
  char szReserved108[2];   // 108: "00"
  char cLampByte;          // 110
  char szReserved111[2];   // 111: "00"
  BYTE byDtuByte0;         // 113
  BYTE byInOut;            // 114
  BYTE byTriggerIndex;     // 115
  BYTE byAnprBytes[2];     // 116
  FLOAT fFirstMeasure;     // 118
  FLOAT fSecondMeasure;    // 122
  BYTE byDtuBytes5to8[4];  // 126
  BYTE byOccupancy1[2];    // 130: big-endian
  BYTE byOccupancy2[2];    // 132: big-endian
  BYTE byTruckFlag;        // 134
  BYTE byDtu135;           // 135
  BYTE byDtu136;           // 136
  BYTE byDtu137;           // 137
  TIMEB32 tmBuild;         // 138: build time of the ANPR violation builders
  BYTE byPlateAttr;        // 150: pl_attr
  DWORD nCarJpegSize;      // 151
  DWORD pCarJpeg;          // 155: handle of the car JPEG buffer
  DWORD nPlateJpegSize;    // 159
  DWORD pPlateJpeg;        // 163: handle of the plate JPEG buffer
  DWORD nGeneration;       // 167: the station's own: raised each time the slot is reserved
                           //      for a vehicle (see evidence/make_file_queue.h)
};
static_assert(sizeof(VolInfo) == 171);
static_assert(offsetof(VolInfo, LocalAddress) == 7);
static_assert(offsetof(VolInfo, szSpeed) == 12);
static_assert(offsetof(VolInfo, szDate) == 17);
static_assert(offsetof(VolInfo, szTime) == 25);
static_assert(offsetof(VolInfo, szPlateNumber) == 31);
static_assert(offsetof(VolInfo, szPlateBox) == 43);
static_assert(offsetof(VolInfo, cPlateState) == 59);
static_assert(offsetof(VolInfo, cReason) == 60);
static_assert(offsetof(VolInfo, szVehicleText) == 62);
static_assert(offsetof(VolInfo, szDtuData) == 85);
static_assert(offsetof(VolInfo, cLampByte) == 110);
static_assert(offsetof(VolInfo, byDtuByte0) == 113);
static_assert(offsetof(VolInfo, fFirstMeasure) == 118);
static_assert(offsetof(VolInfo, byOccupancy1) == 130);
static_assert(offsetof(VolInfo, tmBuild) == 138);
static_assert(offsetof(VolInfo, byPlateAttr) == 150);
static_assert(offsetof(VolInfo, nCarJpegSize) == 151);
static_assert(offsetof(VolInfo, pCarJpeg) == 155);
static_assert(offsetof(VolInfo, nPlateJpegSize) == 159);
static_assert(offsetof(VolInfo, pPlateJpeg) == 163);
static_assert(offsetof(VolInfo, nGeneration) == 167);

struct VolQueueInfo {
  QueueHead head;
  VolInfo pVolInfo[kQueueSlots];
};
static_assert(sizeof(VolQueueInfo) == kVolQueueUnit);
static_assert(offsetof(VolQueueInfo, pVolInfo) == 12);

// ---------------------------------------------------------------------------------------
// PREPAREQUEUEINFO (e_pMakeFileQue): one queue of ten make-file jobs.
inline constexpr size_t kJobImageBytes = 768096;

struct MakeFileJob {
  BYTE byMakeKind;     // 0: 1 signal, 2 speed, 3 no plate, 4 truck length, 5 soft trigger,
                       //    6 maintenance capture, 7 signal without plate, 9 test car
  INT nVolQueue;       // 1: the VOLQUEUEINFO queue of the record
  INT nVolIndex;       // 5: the record's slot
  char cReason;        // 9
  DWORD dwJobParam1;   // 10
  DWORD dwJobParam2;   // 14
  BYTE byJobImage[kJobImageBytes];  // 18: the signal side's track image block
};
static_assert(sizeof(MakeFileJob) == 768114);
static_assert(offsetof(MakeFileJob, nVolQueue) == 1);
static_assert(offsetof(MakeFileJob, nVolIndex) == 5);
static_assert(offsetof(MakeFileJob, cReason) == 9);
static_assert(offsetof(MakeFileJob, dwJobParam1) == 10);
static_assert(offsetof(MakeFileJob, dwJobParam2) == 14);
static_assert(offsetof(MakeFileJob, byJobImage) == 18);

struct PrepareQueueInfo {
  QueueHead head;
  MakeFileJob job[kQueueSlots];
};
static_assert(sizeof(PrepareQueueInfo) == kPrepareQueueSize);

// ---------------------------------------------------------------------------------------
// TRACKVOLTIMEINFO: per camera 200 records of 32 bytes, numbered by trigger index.
struct TrackVolTime {
  BYTE reserved0[8];
  TIMEB32 tmHandOver;  // 8: written by the tracking view at the hand-over of a track
  TIMEB32 tmVehicle;   // 20: the decided vehicle's time, written by the decisions
};
static_assert(sizeof(TrackVolTime) == 32);
static_assert(offsetof(TrackVolTime, tmHandOver) == 8);
static_assert(offsetof(TrackVolTime, tmVehicle) == 20);

inline constexpr int kTrackVolTimeRecords = 200;

struct TrackVolTimeInfo {
  TrackVolTime record[kTrackVolTimeRecords];
};
static_assert(sizeof(TrackVolTimeInfo) == kTrackVolTimeUnit);

// DARNOEMUSTATUSINFO: a second kind of environment and power unit; its writers are not
// part of the edition-2 program.
struct DarnoEmuStatusInfo {
  BYTE byEmuAlive;  // 0
  BYTE byUpsAlive;  // 1
  BYTE byData[24];  // filled by that unit's link
};
static_assert(sizeof(DarnoEmuStatusInfo) == kDarnoEmuStatusSize);

// ---------------------------------------------------------------------------------------
// RADARPROCESSINFO: per camera one head byte and 300 radar object records.
struct RadarObjectRecord {
  DWORD nLane;          // 0: detection lane
  DWORD nObjectNo;      // 4
  DWORD nSampleCount;   // 8: at most 100
  BYTE reserved12[4];   // written by the radar links, not read by the decisions
  FLOAT fSpeed[100];    // 16: km/h
  FLOAT fPosition[100]; // 416: metres
};
static_assert(sizeof(RadarObjectRecord) == 816);
static_assert(offsetof(RadarObjectRecord, fSpeed) == 16);
static_assert(offsetof(RadarObjectRecord, fPosition) == 416);

inline constexpr int kRadarObjects = 300;

struct RadarProcessInfo {
  BYTE byHead;
  RadarObjectRecord record[kRadarObjects];
};
static_assert(sizeof(RadarProcessInfo) == kRadarProcessUnit);

#pragma pack(pop)
