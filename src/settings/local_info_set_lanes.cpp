// [TarveloMode]: lanes, the camera lane map, the lane list and the plate region files.
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/trace.h"
#include "settings/local_info_set.h"
#include "settings/profile_keys.h"

using namespace settings;

namespace {

// Loads the lane settings and works out which loop lane feeds which camera. The ini's "loop_road"
// entries go into nChasunLoop and nChasunLane, are matched with TARGET_LANE to give the camera
// map, and are then packed into m_LaneLoopRecord. LoadTarveloMode does the full load, while
// LoadLaneChasun repeats just the mapping with the target lanes already in memory.
// THIS_PROGRAM_KIND and ENF_CAMERA_CNT must be loaded beforehand, since they decide a mode
// correction and the number of cameras read.
constexpr const char* kMode = "TarveloMode";

// DTU code of a lane's enforcement mode.
BYTE LaneEnforceCode(int mode) {
  switch (mode) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 5;
    case 4: return 8;
    case 5: return 4;
    case 6: return 16;
    default: return 0;
  }
}

}  // namespace

void CLocalInfoSet::LoadTarveloMode() {
  CProfileLoad& p = *m_pConfigProfile;
  char key[32];

  // 1. Per-lane arrays that start empty on every load.
  std::memset(ENFORCE_LANE, 0, sizeof(ENFORCE_LANE));
  std::memset(LOOP_CONNECT, 0, sizeof(LOOP_CONNECT));
  std::memset(CAMERA_LANE, 0, sizeof(CAMERA_LANE));
  std::memset(DT_LANE_IN, 0, sizeof(DT_LANE_IN));
  std::memset(DT_LANE_OT, 0, sizeof(DT_LANE_OT));
  std::memset(LANE_KIND, 0, sizeof(LANE_KIND));

  // 2. Switches.
  IntOrWrite(p, kMode, "ENFORCE_MODE_LANE", &ENFORCE_MODE_LANE, 0);
  IntOrWrite(p, kMode, "ENFORCE_MODE_SAVE", &ENFORCE_MODE_SAVE, 0);
  IntOrWrite(p, kMode, "DTU_SERIAL_KIND", &DTU_SERIAL_KIND, 0);

  // 3. Lanes.
  struct LaneKey {
    // A format string with one %d for the lane number, not a finished key.
    const char* name;
    int* field;
    const char* box;
  };
  for (int lane = 0; lane < 4; ++lane) {
    const int n = lane + 1;
    std::snprintf(key, sizeof(key), "ENFORCE_LANE_%d", n);
    IntOrBox(p, kMode, key, &ENFORCE_LANE[lane], "ConfigInfoSetup.dat [TarveloMode => ENFORCE_LANE]");
    std::snprintf(key, sizeof(key), "ENFORCE_MODE_%d", n);
    // The lanes are loaded again from the menu while the threads run: the shared words
    // change whole.
    int mode = settings::LoadShared(ENFORCE_MODE[lane]);
    IntOrBox(p, kMode, key, &mode, "ConfigInfoSetup.dat [TarveloMode => ENFORCE_MODE]");
    // Program kind 2 runs mode 3 as mode 1. The change comes before the stores, so the DTU code
    // follows it: such a lane gets code 1 instead of 5.
    if (THIS_PROGRAM_KIND == 2 && mode == 3) mode = 1;
    settings::StoreShared(ENFORCE_MODE[lane], mode);
    settings::StoreShared(byLaneEnforceCode[lane], LaneEnforceCode(mode));
    nUsedBusMode[lane] = mode;

    // Built anew for each lane because it holds the addresses of that lane's elements; making it
    // static would send all four lanes' values to lane 0.
    const LaneKey keys[] = {
        {"TARGET_LANE_%d", &TARGET_LANE[lane], "ConfigInfoSetup.dat [TarveloMode => TARGET_LANE]"},
        {"LOOP_CONNECT_%d", &LOOP_CONNECT[lane], "ConfigInfoSetup.dat [TarveloMode => LOOP_CONNECT]"},
        {"CAMERA_LANE_%d", &CAMERA_LANE[lane], "ConfigInfoSetup.dat [TarveloMode => CAMERA_LANE]"},
        {"DT_LANE_IN_%d", &DT_LANE_IN[lane], "ConfigInfoSetup.dat [TarveloMode => DT_LANE_IN]"},
        {"DT_LANE_OT_%d", &DT_LANE_OT[lane], "ConfigInfoSetup.dat [TarveloMode => DT_LANE_OT]"},
    };
    for (const LaneKey& k : keys) {
      std::snprintf(key, sizeof(key), k.name, n);
      IntOrBox(p, kMode, key, k.field, k.box);
    }
    std::snprintf(key, sizeof(key), "LANE_KIND_%d", n);
    IntSilent(p, kMode, key, &LANE_KIND[lane]);
  }

  // 4. Plate regions of each camera.
  for (int cam = 0; cam < ENF_CAMERA_CNT && cam < 4; ++cam) {
    char name[32];
    std::snprintf(name, sizeof(name), "PlateSet_L%d.dat", cam + 1);
    std::string path = DataFilePath(name);
    platform::DebugTrace(path);
    std::unique_ptr<CProfileLoad> plate(new CProfileLoad(path.c_str()));
    static const char* const kSeekSections[3] = {"SeekRegion1", "SeekRegion2", "StopLineRegion"};
    // The first index of the seek arrays is the region and the second the camera. Regions 0 and 1
    // are the seek regions; region 2, the stop line, is read further down from its own section.
    for (int r = 0; r < 2; ++r) {
      IntSilent(*plate, kSeekSections[r], "SEEK_PLATE_LEFT", &SEEK_PLATE_LEFT[r][cam]);
      IntSilent(*plate, kSeekSections[r], "SEEK_PLATE_TOP", &SEEK_PLATE_TOP[r][cam]);
      IntSilent(*plate, kSeekSections[r], "SEEK_PLATE_RIGHT", &SEEK_PLATE_RIGHT[r][cam]);
      IntSilent(*plate, kSeekSections[r], "SEEK_PLATE_BOTTOM", &SEEK_PLATE_BOTTOM[r][cam]);
    }
    IntSilent(*plate, "ImageRegion", "RECT_IMAGE_LEFT", &RECT_IMAGE_LEFT[cam]);
    IntSilent(*plate, "ImageRegion", "RECT_IMAGE_TOP", &RECT_IMAGE_TOP[cam]);
    IntSilent(*plate, "ImageRegion", "RECT_IMAGE_RIGHT", &RECT_IMAGE_RIGHT[cam]);
    IntSilent(*plate, "ImageRegion", "RECT_IMAGE_BOTTOM", &RECT_IMAGE_BOTTOM[cam]);
    IntSilent(*plate, kSeekSections[2], "SEEK_PLATE_LEFT", &SEEK_PLATE_LEFT[2][cam]);
    IntSilent(*plate, kSeekSections[2], "SEEK_PLATE_TOP", &SEEK_PLATE_TOP[2][cam]);
    IntSilent(*plate, kSeekSections[2], "SEEK_PLATE_RIGHT", &SEEK_PLATE_RIGHT[2][cam]);
    IntSilent(*plate, kSeekSections[2], "SEEK_PLATE_BOTTOM", &SEEK_PLATE_BOTTOM[2][cam]);
    // The plate line is read for the first two cameras only.
    if (cam < 2) {
      IntSilent(*plate, "PlateLine", "PLATE_LINE_X", &PLATE_LINE_X[cam]);
      IntSilent(*plate, "PlateLine", "PLATE_LINE_Y", &PLATE_LINE_Y[cam]);
    }
  }

  // 5. Lane map of each camera.
  LoadLaneMapSections();

  // 6. Camera map: a camera is fed by the loop lane of its own section's entry whose road
  // lane is the camera's target lane; a later match wins.
  std::memset(nCamLoopChasun, 0, sizeof(nCamLoopChasun));
  std::memset(nCamTargetLane, 0, sizeof(nCamTargetLane));
  for (int cam = 0; cam < 4; ++cam) {
    for (int j = 0; j < 3; ++j) {
      // With TARGET_LANE 2 and the entries "1_1", "3_2", "4_3", the second entry matches and the
      // camera gets loop 3, lane 2. There is no early exit, which is what lets a later match win;
      // without a match both values stay 0.
      if (TARGET_LANE[cam] == nChasunLane[cam][j]) {
        nCamLoopChasun[cam] = nChasunLoop[cam][j];
        nCamTargetLane[cam] = nChasunLane[cam][j];
      }
    }
  }

  // 7. Lane list.
  BuildLaneLoopRecords();

  // 8. Lamp enforcement modes, defaulting to the lane's mode.
  for (int lane = 0; lane < 4; ++lane) {
    std::snprintf(key, sizeof(key), "LAMP_ENFORCE_MODE_%d", lane + 1);
    // The default is the corrected mode from step 3, so this step must follow it. For kind 2 with
    // ENFORCE_MODE_1=3, a missing LAMP_ENFORCE_MODE_1 becomes 1.
    IntOrWrite(p, kMode, key, &LAMP_ENFORCE_MODE[lane], settings::LoadShared(ENFORCE_MODE[lane]));
  }
}

// Refreshes the lane map without reading TARGET_LANE again. Unlike the full load, a camera may
// find its lane in another camera's section here.
void CLocalInfoSet::LoadLaneChasun() {
  LoadLaneMapSections();
  // Every section row is compared with the target lane of every camera.
  std::memset(nCamLoopChasun, 0, sizeof(nCamLoopChasun));
  std::memset(nCamTargetLane, 0, sizeof(nCamTargetLane));
  for (int row = 0; row < 4; ++row) {
    for (int j = 0; j < 3; ++j) {
      for (int cam = 0; cam < 4; ++cam) {
        // Rows run in the outer loop, so when two rows name the same road lane the higher row
        // wins: lane 2 in rows 0 and 3 takes its loop from row 3.
        if (TARGET_LANE[cam] == nChasunLane[row][j]) {
          nCamLoopChasun[cam] = nChasunLoop[row][j];
          nCamTargetLane[cam] = nChasunLane[row][j];
        }
      }
    }
  }
  BuildLaneLoopRecords();
}

void CLocalInfoSet::LoadLaneMapSections() {
  CProfileLoad& p = *m_pConfigProfile;
  // Only rows of configured cameras are refreshed; rows from ENF_CAMERA_CNT upward keep their
  // earlier contents.
  for (int cam = 0; cam < ENF_CAMERA_CNT && cam < 4; ++cam) {
    char section[24];
    std::snprintf(section, sizeof(section), "CAM_CHASUN_%d", cam + 1);
    for (int j = 0; j < 3; ++j) {
      char key[24];
      std::snprintf(key, sizeof(key), "LOOP_CHASUN_%d", j + 1);
      // "a_b": loop lane digit a, road lane digit b. A value without both digits counts
      // as missing and maps nothing (0, 0).
      char text[8] = {};
      const bool found = p.GetProfileString(section, key, text) != 0;
      const int a = DigitValue(text[0]);
      // The check of text[1] comes first, so a one-character value such as "3" is rejected without
      // looking past its end. "3_2" gives a=3 and b=2; the character between the digits is not
      // checked.
      const int b = a < 0 || text[1] == '\0' ? -1 : DigitValue(text[2]);
      if (found && a >= 0 && b >= 0) {
        nChasunLoop[cam][j] = a;
        nChasunLane[cam][j] = b;
      } else {
        // Reported per entry, so a camera section with no entries raises the error three times.
        p.ShowIniError("ConfigInfoSetup.dat [TarveloMode => LOOP_CHASUN");
        nChasunLoop[cam][j] = 0;
        nChasunLane[cam][j] = 0;
      }
    }
  }
}

// Packs the mapped entries of all configured cameras, in camera and entry order, into at most four
// records. It depends on LoadLaneMapSections having run first.
void CLocalInfoSet::BuildLaneLoopRecords() {
  CProfileLoad& p = *m_pConfigProfile;
  std::memset(m_LaneLoopRecord, 0, sizeof(m_LaneLoopRecord));
  for (int lane = 0; lane < 4; ++lane) {
    char key[24];
    std::snprintf(key, sizeof(key), "LANE_KIND_%d", lane + 1);
    // The kind goes in by record position, not by road lane: LANE_KIND_1 belongs to whichever
    // entry lands in record 0.
    IntSilent(p, kMode, key, &m_LaneLoopRecord[lane].nLaneKind);
  }
  int next = 0;
  for (int cam = 0; cam < ENF_CAMERA_CNT && cam < 4; ++cam) {
    for (int j = 0; j < 3; ++j) {
      // Road lane 0 marks an unmapped entry and takes no record. With two mapped entries for
      // camera 1 and three for camera 2, records 0 to 3 are filled and the fifth entry is dropped.
      if (nChasunLane[cam][j] > 0 && next < 4) {
        m_LaneLoopRecord[next].nLoopLane = nChasunLoop[cam][j];
        m_LaneLoopRecord[next].nRoadLane = nChasunLane[cam][j];
        ++next;
      }
    }
  }
}
