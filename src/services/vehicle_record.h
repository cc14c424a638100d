// The decisions' per-vehicle record DtuInfo, in its two layouts: the loop form (trigger
// mode 1, loop detectors) and the plain form (trigger mode 2, radar and plate
// recognition). The decisions fill it; the image writers of the file manager, the main
// view and the DTU monitor read it by these layouts, so it lives here, below them all.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win_types.h"

#pragma pack(push, 1)

// Loop form, 53 bytes.
struct DtuInfoLoop {
  BYTE cIndex;           // 0: trigger index mod 10
  char cCode;            // 1: violation code letter
  BYTE cKind;            // 2
  BYTE cTriggerIndex;    // 3
  BYTE cLane;            // 4: detector lane 1 to 4
  BYTE cSpeed;           // 5: km/h
  BYTE cSpeed1;          // 6
  BYTE cSpeed1Dec;       // 7
  BYTE cSpeed2;          // 8
  BYTE cSpeed2Dec;       // 9
  DWORD nOccupancy1;     // 10
  DWORD nOccupancy2;     // 14
  BYTE cTruckFlag;       // 18
  BYTE cPayload14;       // 19
  BYTE cEnforceKind;     // 20
  BYTE cDayNight;        // 21
  BYTE cLampState;       // 22
  DWORD nRedTime;        // 23
  BYTE cInOut;           // 27
  FLOAT fImageSpeed;     // 28
  FLOAT fImageSpeedRate; // 32: signed value printed in speed picture names
  BYTE cCamera;          // 36
  BYTE cFindPlate;       // 37
  BYTE cVehicleKind;     // 38: also proof number P in proof names
  BYTE cRoadLane;        // 39: also proof number Q in proof names
  BYTE cSpeedDeviation[2];  // 40
  BYTE cLength;          // 42: decimetres; the number in plate result names
  BYTE cFileMade;        // 43: the closing number of proof names (0 = no proof)
  WORD Year;             // 44
  BYTE cMonth;           // 46
  BYTE cDay;             // 47
  BYTE cHour;            // 48
  BYTE cMinute;          // 49
  BYTE cSecond;          // 50
  WORD nMilliSec;        // 51
};
static_assert(sizeof(DtuInfoLoop) == 53);
static_assert(offsetof(DtuInfoLoop, cCode) == 1);
static_assert(offsetof(DtuInfoLoop, cKind) == 2);
static_assert(offsetof(DtuInfoLoop, cTriggerIndex) == 3);
static_assert(offsetof(DtuInfoLoop, cLane) == 4);
static_assert(offsetof(DtuInfoLoop, cSpeed) == 5);
static_assert(offsetof(DtuInfoLoop, cSpeed1) == 6);
static_assert(offsetof(DtuInfoLoop, cSpeed1Dec) == 7);
static_assert(offsetof(DtuInfoLoop, cSpeed2) == 8);
static_assert(offsetof(DtuInfoLoop, cSpeed2Dec) == 9);
static_assert(offsetof(DtuInfoLoop, nOccupancy1) == 10);
static_assert(offsetof(DtuInfoLoop, nOccupancy2) == 14);
static_assert(offsetof(DtuInfoLoop, cTruckFlag) == 18);
static_assert(offsetof(DtuInfoLoop, cPayload14) == 19);
static_assert(offsetof(DtuInfoLoop, cEnforceKind) == 20);
static_assert(offsetof(DtuInfoLoop, cDayNight) == 21);
static_assert(offsetof(DtuInfoLoop, cLampState) == 22);
static_assert(offsetof(DtuInfoLoop, nRedTime) == 23);
static_assert(offsetof(DtuInfoLoop, cInOut) == 27);
static_assert(offsetof(DtuInfoLoop, fImageSpeed) == 28);
static_assert(offsetof(DtuInfoLoop, fImageSpeedRate) == 32);
static_assert(offsetof(DtuInfoLoop, cCamera) == 36);
static_assert(offsetof(DtuInfoLoop, cFindPlate) == 37);
static_assert(offsetof(DtuInfoLoop, cVehicleKind) == 38);
static_assert(offsetof(DtuInfoLoop, cRoadLane) == 39);
static_assert(offsetof(DtuInfoLoop, cSpeedDeviation) == 40);
static_assert(offsetof(DtuInfoLoop, cLength) == 42);
static_assert(offsetof(DtuInfoLoop, cFileMade) == 43);
static_assert(offsetof(DtuInfoLoop, Year) == 44);
static_assert(offsetof(DtuInfoLoop, cMonth) == 46);
static_assert(offsetof(DtuInfoLoop, cDay) == 47);
static_assert(offsetof(DtuInfoLoop, cHour) == 48);
static_assert(offsetof(DtuInfoLoop, cMinute) == 49);
static_assert(offsetof(DtuInfoLoop, cSecond) == 50);
static_assert(offsetof(DtuInfoLoop, nMilliSec) == 51);

// Plain form, 71 bytes. The DTU links build pass-car records in its first 45 bytes.
struct DtuInfo {
  BYTE cIndex;           // 0
  char cCode;            // 1
  BYTE cKind;            // 2
  BYTE cTriggerIndex;    // 3
  BYTE cLane;            // 4
  BYTE cSpeed;           // 5
  BYTE cPayload5;        // 6
  BYTE cPayload6;        // 7
  DWORD nOccupancy1;     // 8: the 32-bit value printed in evidence picture names
  BYTE cTruckFlag;       // 12
  BYTE cPayload9;        // 13
  BYTE cLampState;       // 14
  BYTE cEnforceKind;     // 15
  BYTE cDayNight;        // 16
  DWORD nRedTime;        // 17
  BYTE cInOut;           // 21
  BYTE Object_ID;        // 22
  FLOAT fImageSpeed;     // 23
  FLOAT fImageSpeedRate; // 27
  BYTE cCamera;          // 31
  BYTE cFindPlate;       // 32
  BYTE cVehicleKind;     // 33: also proof number P in proof names
  BYTE cRoadLane;        // 34: also proof number Q in proof names
  BYTE cSpeedDeviation;  // 35
  BYTE cReserved36;      // 36: 0; the number printed in plate result names
  BYTE cFileMade;        // 37: the closing number of proof names (0 = no proof)
  WORD Year;             // 38
  BYTE cMonth;           // 40
  BYTE cDay;             // 41
  BYTE cHour;            // 42
  BYTE cMinute;          // 43
  BYTE cSecond;          // 44
  WORD nMilliSec;        // 45
  FLOAT fRadarPos0;      // 47
  FLOAT fRadarPosLast;   // 51
  FLOAT fRadarSpeed0;    // 55
  FLOAT fRadarSpeedLast; // 59
  DWORD nRadarCount;     // 63
  FLOAT fRadarSpeedRatio;  // 67
};
static_assert(sizeof(DtuInfo) == 71);
static_assert(offsetof(DtuInfo, cCode) == 1);
static_assert(offsetof(DtuInfo, cKind) == 2);
static_assert(offsetof(DtuInfo, cTriggerIndex) == 3);
static_assert(offsetof(DtuInfo, cLane) == 4);
static_assert(offsetof(DtuInfo, cSpeed) == 5);
static_assert(offsetof(DtuInfo, cPayload5) == 6);
static_assert(offsetof(DtuInfo, cPayload6) == 7);
static_assert(offsetof(DtuInfo, nOccupancy1) == 8);
static_assert(offsetof(DtuInfo, cTruckFlag) == 12);
static_assert(offsetof(DtuInfo, cPayload9) == 13);
static_assert(offsetof(DtuInfo, cLampState) == 14);
static_assert(offsetof(DtuInfo, cEnforceKind) == 15);
static_assert(offsetof(DtuInfo, cDayNight) == 16);
static_assert(offsetof(DtuInfo, nRedTime) == 17);
static_assert(offsetof(DtuInfo, cInOut) == 21);
static_assert(offsetof(DtuInfo, Object_ID) == 22);
static_assert(offsetof(DtuInfo, fImageSpeed) == 23);
static_assert(offsetof(DtuInfo, fImageSpeedRate) == 27);
static_assert(offsetof(DtuInfo, cCamera) == 31);
static_assert(offsetof(DtuInfo, cFindPlate) == 32);
static_assert(offsetof(DtuInfo, cVehicleKind) == 33);
static_assert(offsetof(DtuInfo, cRoadLane) == 34);
static_assert(offsetof(DtuInfo, cSpeedDeviation) == 35);
static_assert(offsetof(DtuInfo, cReserved36) == 36);
static_assert(offsetof(DtuInfo, cFileMade) == 37);
static_assert(offsetof(DtuInfo, Year) == 38);
static_assert(offsetof(DtuInfo, cMonth) == 40);
static_assert(offsetof(DtuInfo, cDay) == 41);
static_assert(offsetof(DtuInfo, cHour) == 42);
static_assert(offsetof(DtuInfo, cMinute) == 43);
static_assert(offsetof(DtuInfo, cSecond) == 44);
static_assert(offsetof(DtuInfo, nMilliSec) == 45);
static_assert(offsetof(DtuInfo, fRadarPos0) == 47);
static_assert(offsetof(DtuInfo, fRadarPosLast) == 51);
static_assert(offsetof(DtuInfo, fRadarSpeed0) == 55);
static_assert(offsetof(DtuInfo, fRadarSpeedLast) == 59);
static_assert(offsetof(DtuInfo, nRadarCount) == 63);
static_assert(offsetof(DtuInfo, fRadarSpeedRatio) == 67);

#pragma pack(pop)
