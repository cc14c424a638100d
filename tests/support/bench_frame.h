// A frame of the whole-plate benchmark (bench_plate_read), drawn as the benchmark draws
// it: held-out faces, the given kind, all day or all night.
#pragma once

#include <cstdint>

#include "frame_render.h"

namespace tvtest {

inline plategen::Frame HeldOutBenchFrame(uint64_t seed, int kind, bool night) {
  plategen::FrameOptions o;
  o.kind = kind;
  o.night_chance = night ? 1.0 : 0.0;
  o.faces = plategen::FaceSet::HeldOut;
  return plategen::RenderFrame(seed, o);
}

}  // namespace tvtest
