// The signal violation code of a finished track: lamp state at the trigger, red-phase
// length, the vehicle's end position against the junction's lines, the lane's direction.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/trace.h"
#include "services/shared_block_lock.h"
#include "settings/local_info_set.h"
#include "settings/shared_word.h"
#include "signal/signal_violation.h"

namespace {

// (int)(v + 0.5), truncated toward zero: how the line tests make a value an integer.
int ToInt(double v) { return static_cast<int>(v + 0.5); }

// A line coefficient that can be used: finite, and for a divisor not zero.
bool Usable(float v) { return std::isfinite(v); }

}  // namespace

// Runs its tests in a fixed order and returns at the first one that decides. A result of 11111 or
// more is a code from BuildViolationCode; a smaller one means there is none, such as 26 when
// neither line test recognises a movement. An early return leaves the members set further down
// (track points, movement, red track time) at the values of an earlier case. With no shared
// settings block, the lamp type and delay are 0 and the red-phase limit is 150.
int CSignalViolation::MakeSignalViolationCode(time_t, const TrackQueueSlot& T, const TRACKREQUESTINFO& E, int) {
  CLocalInfoSet& s = *m_pEnforceSet;
  const CLocalMemorySet* mem = s.m_pLocalMemorySet;
  const int lamp_type = mem ? mem->SIGNLAMP_TYPE : 0;
  const int delay = mem ? mem->SIGNAL_DELAY_TIME : 0;
  const int signal_delete = mem ? mem->SIGNAL_DELETE : 150;
  const BYTE lamp = E.byLampState;
  const int slot = static_cast<int>(E.nSlot);

  if (lamp_type == 1 && (lamp == 8 || lamp == 12)) {
    Signal("신호등상태 확인 [직진 신호]");
    WriteSignalLog(1, 0, "신호등상태 확인 [직진 신호]");
    return 21;
  }
  if (lamp_type == 2 && (lamp == 4 || lamp == 5 || lamp == 12)) {
    Signal("신호등상태 확인 [좌회전 신호]");
    WriteSignalLog(1, 0, "신호등상태 확인 [좌회전 신호]");
    return 22;
  }
  // The red time arrives in units of 10 ms, so 250 becomes 2500 ms. It is widened to 64 bits
  // before the multiplication so that a large count cannot overflow. A negative count becomes 0,
  // which the delay test below turns away.
  const int64_t red = std::max<int64_t>(0, static_cast<int64_t>(static_cast<int32_t>(E.nRedTime)) * 10);
  m_nRedTimeMs = static_cast<int>(std::min<int64_t>(red, INT32_MAX));
  const bool enforced_lamp = lamp == 1 || lamp == 4 || lamp == 5 || lamp == 8 || lamp == 12;
  // A red time equal to the delay still counts as too short. Every rejected case returns 0, but
  // only lamp state 1 is counted in shared memory and logged.
  if (!enforced_lamp || red <= delay) {
    if (lamp == 1 && red <= delay) {
      if (e_TrackShareMMF && m_nCamera < m_nShareCameras) {
        TrackShareInfo& share = e_TrackShareMMF[m_nCamera];
        DWORD below = 0;
        {
          CShareBlockLock lock(kTrackShareInfoName);
          below = ++share.nRedBelowDelay;
        }
        std::snprintf(m_szText, sizeof(m_szText), "신호등 Delay Time 미만[%u] : %d[< %d], idx:%d", below,
                      m_nRedTimeMs, delay, slot);
        Signal(m_szText);
        WriteSignalLog(1, 0, m_szText);
      }
    }
    return 0;
  }
  // Step 4: a red case. The red-phase check starts again from here.
  m_nLastRedOnset = 0;
  // Whole seconds are compared, so with a limit of 150 a red time of 150999 ms passes and 151000
  // ms returns 23. The test applies to lamp state 1 and only while both mode settings are 0.
  if (s.OPERATION_MODE == 0 && s.QMWB_TEST_MODE == 0 && lamp == 1 && red / 1000 > signal_delete) {
    std::snprintf(m_szText, sizeof(m_szText), "신호등 주기가 길다[%d] ! - [설정: 60초[%d]], idx:%d",
                  static_cast<int>(red / 1000), signal_delete, slot);
    Signal(m_szText);
    WriteSignalLog(1, 0, m_szText);
    ++m_nLongRedCount;
    // After more than ten long red phases in a row the lane of this case's camera goes
    // over to speed enforcement.
    const int lane = s.nCamLoopChasun[m_nCamera] - 1;
    // The count is tested after its increment, so the eleventh long phase is the first to switch
    // the lane. A lane whose mode is already 0 stays at 0 and is not raised to 1.
    if (m_nLongRedCount > 10 && lane >= 0 && lane < 4 && settings::LoadShared(s.ENFORCE_MODE[lane]) > 0) {
      settings::StoreShared(s.ENFORCE_MODE[lane], 1);
      std::snprintf(m_szText, sizeof(m_szText), "신호위반 단속 중지!![10건 연속 단속]- idx:%d", slot);
      Signal(m_szText);
      WriteSignalLog(1, 0, m_szText);
    }
    for (int& c : m_nLampOn) c = 0;
    m_bSignalNormal = 0;
    m_bSignalLampBroken = 0;
    return 23;
  }
  const int n = std::clamp(T.nImageCount, 0, kTrackImages);
  for (int k = 0; k < kTrackImages; ++k) m_ptTrack[k] = k < n ? T.aptImagePos[k] : POINT{0, 0};
  int gaps[7] = {};
  for (int k = 1; k < kTrackImages; ++k) gaps[k - 1] = (T.anImageTime[k] - T.anImageTime[k - 1]) / 30;
  int centre = 0;
  int left = 0;
  // Both line tests read m_ptTrack, so it has to be filled before them. The left-turn result is
  // applied last and wins: an end point beyond both lines gives movement 1, not 2.
  int m = CheckStraightLine(m_nCamera, n, &centre);
  if (CheckLeftTurnLine(m_nCamera, n, &left) == 1) m = 1;
  m_nMovement = m;
  if (lamp == 1 || lamp == 4 || lamp == 5) {
    std::snprintf(m_szText, sizeof(m_szText),
                  "XY0[%d-%d],XY1[%d-%d],XY2[%d-%d],XY3[%d-%d],XY4[%d-%d],XY5[%d-%d],XY6[%d-%d],XY7[%d-%d] / "
                  "pCenterLanePos[%d]-pLeftLanePos[%d]",
                  m_ptTrack[0].x, m_ptTrack[0].y, m_ptTrack[1].x, m_ptTrack[1].y, m_ptTrack[2].x, m_ptTrack[2].y,
                  m_ptTrack[3].x, m_ptTrack[3].y, m_ptTrack[4].x, m_ptTrack[4].y, m_ptTrack[5].x, m_ptTrack[5].y,
                  m_ptTrack[6].x, m_ptTrack[6].y, m_ptTrack[7].x, m_ptTrack[7].y, centre, left);
    WriteSignalLog(1, 0, m_szText);
    std::snprintf(m_szText, sizeof(m_szText),
                  "real_delay_sec[%d/%d], real_delay_sec[%d/%d], real_delay_sec[%d/%d], real_delay_sec[%d/%d],"
                  "real_delay_sec[%d/%d],real_delay_sec[%d/%d],real_delay_sec[%d/%d]",
                  gaps[0] / 60, gaps[0] % 60, gaps[1] / 60, gaps[1] % 60, gaps[2] / 60, gaps[2] % 60, gaps[3] / 60,
                  gaps[3] % 60, gaps[4] / 60, gaps[4] % 60, gaps[5] / 60, gaps[5] % 60, gaps[6] / 60, gaps[6] % 60);
    WriteSignalLog(1, 0, m_szText);
  }
  if (m == 0) {
    Message("차량 추적 실패 !!!");
    WriteSignalLog(1, 0, "차량 추적 실패 !!!");
    return 26;
  }
  if (lamp_type == 1 && m == 2) {
    std::snprintf(m_szText, sizeof(m_szText), "차량 추적 실패[적/황/좌] - 직진 !!!, idx:%d, [%d,%d]", slot, lamp_type, m);
    Message(m_szText);
    WriteSignalLog(1, 0, m_szText);
    return 27;
  }
  if (s.OPERATION_MODE == 0 && mem && mem->USED_RIGHT_TURN == 1 &&
      CheckRightBoundary(m_nCamera, static_cast<int>(E.nLoopLane)) == 3) {
    std::snprintf(m_szText, sizeof(m_szText), "우측 경계선 위반 통과 무시 !!, idx:%d", slot);
    Signal(m_szText);
    WriteSignalLog(1, 0, m_szText);
    return 29;
  }
  // Reached only by a case that passed the red-length, movement and boundary tests, so this is
  // where a run of long red phases ends. Cases that return earlier leave the count as it is.
  m_nLongRedCount = 0;
  m_nRedTrackMs = static_cast<int>(std::min<int64_t>(red + static_cast<int64_t>(T.dwEndTime - T.dwStartTime), INT32_MAX));
  // The position of the matching record, not the loop lane number itself, is what
  // BuildViolationCode takes. The first match wins, and a loop lane found in none of the four
  // records gives 0.
  for (int i = 0; i < 4; ++i) {
    const LaneLoopRecord& rec = s.m_LaneLoopRecord[i];
    std::snprintf(m_szText, sizeof(m_szText), "MakeSignalViolationCode !!, i:%d, %d, %u", i, rec.nLoopLane,
                  E.nCamLoopLane);
    WriteSignalLog(0, 0, m_szText);
    if (rec.nLoopLane == static_cast<int>(E.nCamLoopLane)) return BuildViolationCode(lamp, i, m, slot);
  }
  return 0;
}

// Returns 2 when the last tracked point lies below the line, otherwise 0. The line is y = a*x + b
// with y pointing up while picture rows count down, hence the sign change. With a = 0 and b =
// -300, ToInt(-300) truncates -299.5 to -299, so the position is 299: an end row of 300 gives 2
// and 299 gives 0.
int CSignalViolation::CheckStraightLine(int camera, int points, int* position) {
  *position = 0;
  if (!e_TrackShareMMF || camera < 0 || camera >= m_nShareCameras || points < 1 || points > kTrackImages) return 0;
  const float a = e_TrackShareMMF[camera].fStLine[0];
  const float b = e_TrackShareMMF[camera].fStLine[1];
  if (!Usable(a) || !Usable(b)) return 0;
  const POINT p = m_ptTrack[points - 1];
  const int y = ToInt(a * p.x + b);
  *position = -y;
  return -y < p.y ? 2 : 0;
}

// Solves the same kind of line for the column at the end point's row and returns 1 when the point
// is to the right of it. With a = 1, b = -700 and an end row of 300 the column is (-300 + 700) / 1
// = 400, so an end column of 450 gives 1 and 400 gives 0.
int CSignalViolation::CheckLeftTurnLine(int camera, int points, int* position) {
  *position = 0;
  if (!e_TrackShareMMF || camera < 0 || camera >= m_nShareCameras || points < 1 || points > kTrackImages) return 0;
  const float a = e_TrackShareMMF[camera].fMdLine[0];
  const float b = e_TrackShareMMF[camera].fMdLine[1];
  // A line that was never set (slope 0) or is vertical cannot give a column.
  if (!Usable(a) || !Usable(b) || a == 0.0f) return 0;
  const POINT p = m_ptTrack[points - 1];
  const int x = ToInt((-p.y - b) / a);
  *position = x;
  return x < p.x ? 1 : 0;
}

// Reads the points that MakeSignalViolationCode put in m_ptTrack and returns 3 at the first one on
// or left of the line's column for its row. The line is chosen by loop lane 1 to 4; any other lane
// gives 0.
int CSignalViolation::CheckRightBoundary(int camera, int loop_lane) {
  if (!e_TrackShareMMF || camera < 0 || camera >= m_nShareCameras || loop_lane < 1 || loop_lane > 4) return 0;
  const TrackShareInfo& share = e_TrackShareMMF[camera];
  // Loop lane l's slope and intercept at 166 + 8 l: lanes 1 to 3 are the three road lines
  // at 174, the pair of lane 4 lies in the eight bytes after them.
  float a;
  float b;
  if (loop_lane <= 3) {
    a = share.fRdLine[loop_lane - 1][0];
    b = share.fRdLine[loop_lane - 1][1];
  } else {
    // Offset 198 is not a multiple of 4, so the two floats are copied out bytewise instead of
    // being read through a float pointer.
    std::memcpy(&a, share.reserved198, 4);
    std::memcpy(&b, share.reserved198 + 4, 4);
  }
  if (!Usable(a) || !Usable(b) || a == 0.0f) return 0;
  for (int k = 0; k < kTrackImages; ++k) {
    const int x = ToInt((-m_ptTrack[k].y - b) / a);
    if (m_ptTrack[k].x <= x) return 3;
  }
  return 0;
}

// Builds the code digit by digit: loop lane, lane kind, a digit for the lamp, then two for
// movement and lane kind together. Loop lane 2, kind 3, lamp 4 and movement 1 give 2, 3, 3, 2, 2
// and so 23322. Any movement other than 1 is treated as straight, so the caller has to sort out
// movement 0 first.
int CSignalViolation::BuildViolationCode(BYTE lamp, int lane_index, int movement, int slot) {
  const CLocalInfoSet& s = *m_pEnforceSet;
  if (lane_index < 0 || lane_index > 3) return 0;
  const int d1 = s.m_LaneLoopRecord[lane_index].nLoopLane;
  const int d2 = s.m_LaneLoopRecord[lane_index].nLaneKind;
  const bool light = settings::LoadShared(s.bCameraLightOn[0]) == 1;
  const bool red_case = lamp == 1 || lamp == 4 || lamp == 5;
  std::snprintf(m_szText, sizeof(m_szText), "차로/방향 : index:%d, %d/%d, cos:%d, lmp:%d, idx:%d", lane_index, d1, d2,
                movement, lamp, slot);
  WriteSignalLog(light || red_case, 0, m_szText);
  if (d2 < 1 || d2 > 3) return 9;
  int d3;
  switch (lamp) {
    case 1: d3 = 5; break;
    case 4:
    case 5: d3 = 3; break;
    case 8: d3 = 1; break;
    case 12: d3 = 6; break;
    default: return 9;
  }
  // d4 and d5 from the lamp, the lane kind and the movement; 99 and 0 end here.
  int d4 = 0;
  int d5 = 0;
  const bool left = movement == 1;
  // Returning -1 marks that the digits were set and the code is still to be composed. The 99 and 0
  // in the switch below are final results and skip that step.
  auto set = [&](int a, int b) {
    d4 = a;
    d5 = b;
    return -1;
  };
  int result = -1;
  switch (lamp) {
    case 1: result = left ? set(2, 1) : set(3, 1); break;
    case 4:
    case 5:
      if (d2 == 3) {
        result = left ? set(2, 2) : set(3, 1);
      } else {
        result = left ? 99 : set(3, 1);
      }
      break;
    case 8:
      if (d2 == 1) {
        result = left ? set(2, 1) : set(3, 2);
      } else {
        result = left ? set(2, 1) : 0;
      }
      break;
    case 12:
      if (d2 == 1) {
        result = left ? 99 : set(3, 2);
      } else if (d2 == 2) {
        result = 0;
      } else {
        result = left ? set(2, 2) : 0;
      }
      break;
    default: return 9;
  }
  if (result >= 0) return result;
  const int code = d1 * 10000 + d2 * 1000 + d3 * 100 + d4 * 10 + d5;
  std::snprintf(m_szText, sizeof(m_szText), "위반 Code = %d,%d,%d,%d,%d", d1, d2, d3, d4, d5);
  WriteSignalLog(light || red_case, 0, m_szText);
  // With a loop lane of 1 or more the smallest code these digits can form is 11121, so this
  // catches a record whose loop lane is 0 or negative.
  if (code < 11111) return 13;
  return code;
}
