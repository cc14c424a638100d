// Writing trained models: as the C++ source of a built-in table (src/plate/models/) and
// as a learn file of "MESH" records that CMeshModel::Load reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model_specs.h"
#include "prototypes.h"

namespace learn {

struct TrainedTable {
  const ModelSpec* spec = nullptr;
  PrototypeSet set;
};

// The source file of one learn-data name: one BuiltinModelTable, or the array of a layout
// set (tables in slot order). Labels are one string literal, prototypes one byte array
// with a prototype per line, so the file compiles in about a second.
std::string TableSource(const std::vector<TrainedTable>& tables, uint64_t seed);

// The learn file: one record per model ("MESH" and NUL, the model value, L, N, N label
// bytes, N x L little-endian floats). A layout set holds a record for each of its slots,
// empty (N = 0) for the slots without a model: ten for rf.lrn, eight for han.lrn.
std::string MeshFile(const std::vector<TrainedTable>& tables);

// The number of slots of a learn-data name's file (1 for single models).
int SlotCount(const std::string& name);

}  // namespace learn
