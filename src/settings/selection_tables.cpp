/*
 * Holds the drop-down texts as file-local arrays and publishes each one as a SelectionTable made
 * of a pointer and a count. The dialogs work with list positions, so the order of the texts is
 * part of their meaning: moving or inserting one changes what an already stored index stands for.
 */
#include "settings/selection_tables.h"

namespace settings {
namespace {

// N is deduced from the array, so the count follows when a text is added. The table keeps only the
// pointer, so the array must outlive it, as the namespace-level arrays here do.
template <int N>
constexpr SelectionTable Table(const char* const (&texts)[N]) {
  return SelectionTable{texts, N};
}

const char* const kLaneKind[] = {"사용안함", "좌차로", "직/좌차로", "직진차로"};
const char* const kImageSaveMode[] = {"사용안함", "차량(P/N)", "차량(N)",
                                      "번호판(N)", "전체차량", "구분저장"};
const char* const kLoopDetectorKind[] = {"1: Old", "2: Bdsbx(RM-LV52N)"};
const char* const kOnOff[] = {"0:중지", "1:사용"};
const char* const kHour[] = {"00", "01", "02", "03", "04", "05", "06", "07", "08",
                             "09", "10", "11", "12", "13", "14", "15", "16", "17",
                             "18", "19", "20", "21", "22", "23", "24"};
const char* const kCount[] = {"1", "2", "3", "4", "5"};
const char* const kLane[] = {"1차선", "2차선", "3차선"};

// The same text sits at different positions in the three camera lists: "갓길위반" is 4 here but 3 in
// the speed-station list, and "신호위반" is 5 here but 3 in the signal-station list. An index must be
// read against the table that was shown.
const char* const kEnforceModeFull[] = {"단속중지", "속도위반", "버스전용차로",
                                        "신호+속도 동시", "갓길위반", "신호위반"};
const char* const kEnforceModeSpeedStation[] = {"단속중지", "속도위반", "버스전용차로", "갓길위반"};
const char* const kEnforceModeSignalStation[] = {"단속중지", "속도위반", "신호+속도 동시", "신호위반"};
const char* const kNightRedInput[] = {"발생안함", "좌회전+적색"};
const char* const kLampInputSource[] = {"Auto(CT)", "가상신호발생기"};
const char* const kUnitNumber[] = {"1번", "2번"};

const char* const kRoadLane[] = {"1차로", "2차로", "3차로", "4차로",
                                 "5차로", "6차로", "7차로", "8차로"};
// The number in each text equals its index, so a text put in the middle needs the later ones
// renumbered.
const char* const kEnforceModeNumbered[] = {"0:단속중지",       "1:속도위반", "2:버스전용차로",
                                            "3:신호/속도 동시", "4:갓길단속", "5:신호위반",
                                            "6:교차로통행방법"};

}  // namespace

// A const object at namespace level is private to its source file by default; the extern
// declarations in the included header make these visible to the dialogs.
const SelectionTable kLaneKindTable = Table(kLaneKind);
const SelectionTable kImageSaveModeTable = Table(kImageSaveMode);
const SelectionTable kLoopDetectorKindTable = Table(kLoopDetectorKind);
const SelectionTable kOnOffTable = Table(kOnOff);
const SelectionTable kHourTable = Table(kHour);
const SelectionTable kCountTable = Table(kCount);
const SelectionTable kLaneTable = Table(kLane);

const SelectionTable kEnforceModeFullTable = Table(kEnforceModeFull);
const SelectionTable kEnforceModeSpeedStationTable = Table(kEnforceModeSpeedStation);
const SelectionTable kEnforceModeSignalStationTable = Table(kEnforceModeSignalStation);
const SelectionTable kNightRedInputTable = Table(kNightRedInput);
const SelectionTable kLampInputSourceTable = Table(kLampInputSource);
const SelectionTable kUnitNumberTable = Table(kUnitNumber);

const SelectionTable kRoadLaneTable = Table(kRoadLane);
const SelectionTable kEnforceModeNumberedTable = Table(kEnforceModeNumbered);

}  // namespace settings
