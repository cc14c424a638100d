// Names of the lamp states.
#include "signal/track_records.h"

namespace {

struct LampState {
  BYTE lamp;
  const char* name;
};

// State numbers 1 to 8 in order.
constexpr LampState kStates[8] = {
    {0x01, "적색"}, {0x02, "황색"}, {0x04, "좌회전"}, {0x08, "녹색"},
    {0x05, "적+좌"}, {0x0C, "녹+좌"}, {0x03, "적+황"}, {0x0A, "녹+황"},
};

}  // namespace

BYTE LampByteOfState(int state) { return state >= 1 && state <= 8 ? kStates[state - 1].lamp : 0; }

const char* LampStateName(BYTE lamp) {
  for (const LampState& s : kStates) {
    if (s.lamp == lamp) return s.name;
  }
  return "";
}
