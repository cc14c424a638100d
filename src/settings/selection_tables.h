// Fixed texts of the settings dialogs' drop-down lists. The position of a text in its
// table is the value the dialog stores (the list index) unless noted. Texts are CP949.
// The tables are constant arrays that live for the whole process; no code changes them.
#pragma once

#include "ui/dialog_helpers.h"

namespace settings {

// A list's texts, as the window framework's list helpers (ui::AddTable) take them.
using SelectionTable = ui::TextTable;

// --- Other-functions dialog.
extern const SelectionTable kLaneKindTable;          // index = LANE_KIND
extern const SelectionTable kImageSaveModeTable;     // index = BMP_SAVE
extern const SelectionTable kLoopDetectorKindTable;  // index = LOOP_DET_VERSION - 1
extern const SelectionTable kOnOffTable;             // index = the switch
extern const SelectionTable kHourTable;              // "00" to "24"; index = hour
extern const SelectionTable kCountTable;             // index = NIGHT_PASS_CAR_CNT - 1
extern const SelectionTable kLaneTable;              // index = NIGHT_PASS_CAR_LANE - 1
// The hour lists offer "00" to "23" only, and the night pass-car lane list only the
// first two lanes.
inline constexpr int kHourListCount = 24;
inline constexpr int kNightPassLaneListCount = 2;

// --- Camera control dialog.
extern const SelectionTable kEnforceModeFullTable;
extern const SelectionTable kEnforceModeSpeedStationTable;
extern const SelectionTable kEnforceModeSignalStationTable;
extern const SelectionTable kNightRedInputTable;
extern const SelectionTable kLampInputSourceTable;
extern const SelectionTable kUnitNumberTable;

// --- Digital image settings dialog.
extern const SelectionTable kRoadLaneTable;              // "1차로" to "8차로"
extern const SelectionTable kEnforceModeNumberedTable;   // index = ENFORCE_MODE

}  // namespace settings
