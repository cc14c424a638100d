/*
 * Holds the fixed settings of the two editions, each built on first use and shared by reference
 * from then on.
 */
#include "platform/edition.h"

namespace platform {

const Edition& Edition2() {
  // The values are matched to Edition's fields by position, so a field added or moved there needs
  // the same change in both lists.
  static const Edition e{2,
                         "M3QT2",
                         "미르벨 시스템 [M3QT2]",
                         "D:/M3QT2/Data",
                         "D:/M3QT2/DataTest",
                         "D:/M3QT2/Bin",
                         "Unique Name of PLWX2",
                         "V1.1.42 [2025. 04. 12]",
                         "bdsbx"};
  return e;
}

const Edition& Edition3() {
  static const Edition e{3,
                         "M3QT3",
                         "미르벨 시스템 [M3QT3]",
                         "D:/M3QT3/Data",
                         "D:/M3QT3/DataTest",
                         "D:/M3QT3/Bin",
                         "Unique Name of PLWX3",
                         "V1.1.33 [2025.04. 11]",
                         "darno"};
  return e;
}

}  // namespace platform
