// Small helpers of camera two's decisions (one and two images, both record forms).
#pragma once

#include <cstring>
#include <string>
#include <type_traits>

#include "decision/plate_work_record.h"
#include "platform/win_types.h"
#include "services/vehicle_record.h"
#include "settings/local_info_set.h"

namespace camera_two {

constexpr UINT kSignalResult = 264;                              // 0x41A: a signal violation's plate result
constexpr plate::PixelRect kNoPlateBox{500, 300, 800, 370};      // the box of a vehicle without a plate

template <typename R>
constexpr bool kLoopForm = std::is_same_v<R, DtuInfoLoop>;

// A leading "전국" (nationwide plate) is blanked.
inline void BlankNation(char* text) {
  if (std::memcmp(text, "전국", 4) == 0) std::memset(text, ' ', 4);
}

inline std::string TextOf(const PlateWorkRecord* r) {
  return std::string(r->szPlateText, strnlen(r->szPlateText, sizeof(r->szPlateText)));
}

inline int Width(const plate::PixelRect& r) { return r.x1 - r.x0; }
inline int Height(const plate::PixelRect& r) { return r.y1 - r.y0; }

inline void DecrementIfPositive(int& word) {
  if (settings::LoadShared(word) > 0) settings::AddShared(word, -1);
}

// The loop deviation and the image deviation of a record (the ANPR form has only the
// second, in its one byte).
inline int LoopDeviation(const DtuInfoLoop& D) { return D.cSpeedDeviation[0]; }
inline int LoopDeviation(const DtuInfo&) { return 0; }
inline int ImageDeviation(const DtuInfoLoop& D) { return D.cSpeedDeviation[1]; }
inline int ImageDeviation(const DtuInfo& D) { return D.cSpeedDeviation; }

}  // namespace camera_two
