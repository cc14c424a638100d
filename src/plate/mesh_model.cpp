/*
 * Classifies byte feature vectors by their nearest stored prototype, using squared Euclidean
 * distance. Build fills a model from memory and Load from a file; both finish with UpdateSumWidth,
 * which decides whether the search may sum in 32 bits. The Classify methods run FindBest and,
 * where a runner-up is needed, FindSecond, which works on the distances and indices FindBest left
 * in the object. Since a search writes these members, one model must not be searched by two
 * threads at once.
 */
#include "plate/mesh_model.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "plate/vector_clones.h"

namespace plate {

namespace {

// Sizes beyond these are not a model of this program (the feature buffer holds 1200
// bytes; the largest model holds about a thousand prototypes).
constexpr int32_t kMaxLength = 1200;
constexpr int32_t kMaxCount = 1000000;

// Assembles the value from little-endian bytes, so the host's byte order does not matter; on a
// short read *v is left unwritten.
bool ReadInt32(FILE* f, int32_t* v) {
  uint8_t b[4];
  if (std::fread(b, 1, 4, f) != 4) return false;
  *v = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                            static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
  return true;
}

// Adds 0.5 and truncates towards zero: 2.5 gives 3, but -2.7 gives -2. The range is checked before
// the cast because converting an out-of-range floating value to an integer is undefined.
int16_t ToPrototypeValue(float v) {
  const double r = static_cast<double>(v) + 0.5;
  if (!(r > -32768.0)) return -32768;  // NaN and very small values
  if (r >= 32767.0) return 32767;
  return static_cast<int16_t>(static_cast<int32_t>(r));
}

// The squared distance of a prototype whose values keep every sum within 32 bits.
TARVELO_VECTOR_CLONES int32_t NarrowSquaredDistance(const int16_t* proto, const uint8_t* in, int length) {
  int32_t sum = 0;
  for (int k = 0; k < length; ++k) {
    // The cast loses nothing: narrow_sums_ requires magnitudes of at most 32000, and 32000 + 255
    // still fits 16 bits.
    const int16_t diff = static_cast<int16_t>(proto[k] - in[k]);
    sum += diff * diff;
  }
  return sum;
}

}  // namespace

// Discards the old contents. Rows from n up to capacity are zeroed spares that the searches,
// bounded by count_, do not visit.
void CMeshModel::Allocate(int n, int l, int capacity) {
  count_ = n;
  length_ = l;
  capacity_ = capacity;
  input_.assign(static_cast<size_t>(l), 0);
  distances_.assign(static_cast<size_t>(capacity), 0.0f);
  labels_.assign(static_cast<size_t>(capacity), 0);
  prototypes_.assign(static_cast<size_t>(capacity) * static_cast<size_t>(l), 0);
  best_index_ = -1;
  second_index_ = -1;
  narrow_sums_ = false;
}

// Bounds the worst sum: an input byte can add 255 to the largest magnitude. With prototypes up to
// 255 and length 1200, 510 x 510 x 1200 = 312,120,000 fits 32 bits. Must run again whenever
// prototypes_ changes.
void CMeshModel::UpdateSumWidth() {
  int64_t largest = 0;
  for (int16_t v : prototypes_) largest = std::max<int64_t>(largest, v < 0 ? -int64_t{v} : int64_t{v});
  const int64_t diff = largest + 255;
  narrow_sums_ = largest <= 32000 && diff * diff * length_ <= INT32_MAX;
}

void CMeshModel::Build(int32_t value, int n, int l, const char* labels, const uint8_t* matrix) {
  n = std::max(n, 0);
  l = std::max(l, 0);
  Allocate(n, l, n);
  value_ = value;
  float_prototypes_.clear();
  for (int i = 0; i < n; ++i) {
    labels_[static_cast<size_t>(i)] = static_cast<uint8_t>(labels[i]);
    const uint8_t* row = matrix + static_cast<size_t>(i) * static_cast<size_t>(l);
    int16_t* proto = &prototypes_[static_cast<size_t>(i) * static_cast<size_t>(l)];
    for (int k = 0; k < l; ++k) proto[k] = row[k];
  }
  UpdateSumWidth();
}

// Returns 1 on success and 0 on a bad header or short file. Everything is read into locals first,
// so a failed read leaves the present model as it was.
int CMeshModel::Load(FILE* file, int expected_length) {
  char magic[5];
  // Five bytes are compared, so the terminating NUL is part of the signature.
  if (std::fread(magic, 1, 5, file) != 5 || std::memcmp(magic, "MESH", 5) != 0) return 0;
  int32_t value = 0;
  int32_t l = 0;
  int32_t n = 0;
  if (!ReadInt32(file, &value) || !ReadInt32(file, &l) || !ReadInt32(file, &n)) return 0;
  if (l <= 0 || l > kMaxLength || l != expected_length || n < 0 || n > kMaxCount) return 0;
  std::vector<uint8_t> labels(static_cast<size_t>(n));
  if (n > 0 && std::fread(labels.data(), 1, labels.size(), file) != labels.size()) return 0;
  // The prototypes are read one at a time, so that what is held grows with what the file
  // really holds: a header that claims more than the file has costs no memory.
  std::vector<float> floats;
  std::vector<uint8_t> raw(static_cast<size_t>(l) * 4);
  for (int32_t i = 0; i < n; ++i) {
    if (std::fread(raw.data(), 1, raw.size(), file) != raw.size()) return 0;
    for (int32_t k = 0; k < l; ++k) {
      const uint8_t* b = &raw[4 * static_cast<size_t>(k)];
      const uint32_t bits = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                            static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
      float v;
      std::memcpy(&v, &bits, sizeof(v));
      floats.push_back(v);
    }
  }

  Allocate(n, l, n + 20);
  value_ = value;
  float_prototypes_.assign(static_cast<size_t>(n + 20) * static_cast<size_t>(l), 0.0f);
  std::copy(labels.begin(), labels.end(), labels_.begin());
  std::copy(floats.begin(), floats.end(), float_prototypes_.begin());
  for (size_t i = 0; i < floats.size(); ++i) prototypes_[i] = ToPrototypeValue(floats[i]);
  UpdateSumWidth();
  return 1;
}

// Compares with strict less-than, so the lowest index wins a tie. Label 0 marks an unlabelled
// entry, whose prototype is not compared. The vector must hold length_ bytes.
bool CMeshModel::FindBest(const uint8_t* vector) {
  std::memcpy(input_.data(), vector, static_cast<size_t>(length_));
  best_index_ = -1;
  second_index_ = -1;
  float best = kStartDistance;
  for (int i = 0; i < count_; ++i) {
    float d;
    if (labels_[static_cast<size_t>(i)] == 0) {
      d = kUnlabelledDistance;
    } else {
      const int16_t* proto = prototype(i);
      const uint8_t* in = input_.data();
      if (narrow_sums_) {
        d = static_cast<float>(NarrowSquaredDistance(proto, in, length_));
      } else {
        int64_t sum = 0;
        for (int k = 0; k < length_; ++k) {
          const int64_t diff = static_cast<int64_t>(proto[k]) - in[k];
          sum += diff * diff;
        }
        d = static_cast<float>(sum);
      }
    }
    distances_[static_cast<size_t>(i)] = d;
    if (d < best) {
      best = d;
      best_index_ = i;
    }
  }
  best_distance_ = best;
  return best_index_ >= 0;
}

// Needs a successful FindBest just before it, which also resets second_index_. Entries sharing the
// best label are skipped: with A at 100, A at 120 and B at 400, B is second.
bool CMeshModel::FindSecond() {
  const uint8_t best_label = labels_[static_cast<size_t>(best_index_)];
  distances_[static_cast<size_t>(best_index_)] = kStartDistance;
  float second = kStartDistance;
  for (int i = 0; i < count_; ++i) {
    if (labels_[static_cast<size_t>(i)] == best_label) continue;
    if (distances_[static_cast<size_t>(i)] < second) {
      second = distances_[static_cast<size_t>(i)];
      second_index_ = i;
    }
  }
  second_distance_ = second;
  return second_index_ >= 0;
}

// A quotient of squared distances, so distances 3 and 6 give 0.25; values near 1 mean an ambiguous
// match.
float CMeshModel::Ratio() const {
  // Two labels at distance 0 are equally near: not read.
  return second_distance_ > 0.0f ? best_distance_ / second_distance_ : 1.0f;
}

// Without two different labels to compare, only *ratio is written, as 1; *best and *second keep
// the caller's values.
void CMeshModel::Classify(const uint8_t* vector, uint8_t* best, uint8_t* second, float* ratio) {
  if (count_ == 0 || !FindBest(vector) || !FindSecond()) {
    *ratio = 1.0f;
    return;
  }
  *best = labels_[static_cast<size_t>(best_index_)];
  *second = labels_[static_cast<size_t>(second_index_)];
  *ratio = Ratio();
}

// As Classify, but *distance is the square root while *ratio still compares squares. On failure
// *distance is not written either.
void CMeshModel::ClassifyEuclid(const uint8_t* vector, uint8_t* best, uint8_t* second, float* distance,
                                float* ratio) {
  if (count_ == 0 || !FindBest(vector) || !FindSecond()) {
    *ratio = 1.0f;
    return;
  }
  *best = labels_[static_cast<size_t>(best_index_)];
  *second = labels_[static_cast<size_t>(second_index_)];
  *distance = std::sqrt(best_distance_);
  *ratio = Ratio();
}

// Needs no runner-up, so a model with a single label still answers. The distance is capped at
// 9999, the value also given when nothing matches, in which case *best is left unwritten.
void CMeshModel::ClassifyNearest(const uint8_t* vector, uint8_t* best, float* distance) {
  if (count_ == 0 || !FindBest(vector)) {
    *distance = 9999.0f;
    return;
  }
  *best = labels_[static_cast<size_t>(best_index_)];
  *distance = std::min(std::sqrt(best_distance_), 9999.0f);
}

}  // namespace plate
