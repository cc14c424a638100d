// A contact sheet of sample plates: one row per kind with flat plates in random styles
// and crops of vehicle frames (day and night) around the plate, for checking by eye.
#pragma once

#include <QImage>
#include <cstdint>

namespace plategen {

QImage MakeContactSheet(uint64_t seed);

}  // namespace plategen
