// A nearest-prototype classifier model: labelled prototypes of byte feature vectors,
// classified by squared Euclidean distance.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

namespace plate {

class CMeshModel {
 public:
  // Distances start here; a prototype at this distance or farther is never chosen.
  static constexpr float kStartDistance = 100000000.0f;
  // The distance of a prototype whose label is 0.
  static constexpr float kUnlabelledDistance = 2147483647.0f;

  // Builds the model from a built-in table: exactly n prototypes of length l; label i :=
  // labels[i], prototype i element k := matrix[i x l + k].
  void Build(int32_t value, int n, int l, const char* labels, const uint8_t* matrix);

  // Reads one model of the learn-file format at the file's position: "MESH" and a NUL,
  // the model value, L and N (32-bit little-endian), N label bytes, N x L little-endian
  // 32-bit floats (each kept as a 16-bit value, trunc(v + 0.5)). Room is made for N + 20
  // prototypes. Returns 0 when the magic does not match (nothing further is read), and
  // also for a record that is cut short, whose sizes are not sensible, or whose L is not
  // expected_length (the length of the vectors the model will be asked to classify);
  // else 1.
  int Load(FILE* file, int expected_length);

  // Best and second label (the nearest prototype of another label) and ratio = best /
  // second squared distance (lower is surer). With no usable best and second prototype
  // (an empty model among them) the ratio is 1.0 and the labels are left as they were.
  void Classify(const uint8_t* vector, uint8_t* best, uint8_t* second, float* ratio);
  // As Classify, and distance := square root of the best squared distance.
  void ClassifyEuclid(const uint8_t* vector, uint8_t* best, uint8_t* second, float* distance, float* ratio);
  // The nearest label and the square root of its distance, at most 9999.0; with no usable
  // prototype the distance is 9999.0 and the label is left as it was.
  void ClassifyNearest(const uint8_t* vector, uint8_t* best, float* distance);

  int count() const { return count_; }
  int capacity() const { return capacity_; }
  int length() const { return length_; }
  int32_t value() const { return value_; }
  uint8_t label(int i) const { return labels_[static_cast<size_t>(i)]; }
  const int16_t* prototype(int i) const { return &prototypes_[static_cast<size_t>(i) * static_cast<size_t>(length_)]; }
  // Index of the best and second prototype of the last classification (-1 when none).
  int best_index() const { return best_index_; }
  int second_index() const { return second_index_; }
  float best_distance() const { return best_distance_; }
  float second_distance() const { return second_distance_; }

 private:
  void Allocate(int n, int l, int capacity);
  // Steps 1 to 3 of every classification; false when no prototype comes out best.
  bool FindBest(const uint8_t* vector);
  bool FindSecond();
  float Ratio() const;
  // Whether every squared distance fits 32 bits (prototype values near the byte range):
  // FindBest then sums in 32 bits, which the compiler vectorises, with the same sums.
  void UpdateSumWidth();

  std::vector<uint8_t> input_;
  std::vector<float> distances_;
  int capacity_ = 0;
  int length_ = 0;
  std::vector<uint8_t> labels_;
  std::vector<int16_t> prototypes_;
  std::vector<float> float_prototypes_;  // filled only by Load
  int count_ = 0;
  bool narrow_sums_ = false;
  int32_t value_ = 0;
  int best_index_ = -1;
  int second_index_ = -1;
  float best_distance_ = 0.0f;
  float second_distance_ = 0.0f;
};

}  // namespace plate
