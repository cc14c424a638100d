// Connected-region labeller: floods the pixels of a target value (8-neighbourhood, an
// explicit stack, no recursion) and keeps the bounding box and pixel count of each region.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "plate/image_helpers.h"
#include "plate/plate_types.h"
#include "services/matrix.h"

namespace plate {

class CRegionLabel {
 public:
  static constexpr int kMaxStack = 999990;
  static constexpr int kMaxLabels = 2048;

  struct Region {
    PixelRect box;  // x1 and y1 exclusive (LabelRegionAt: inclusive)
    int32_t count = 0;
  };

  explicit CRegionLabel(int min_size);

  // Also sets the kept count to 0.
  void SetImage(Rows rows, int width, int height, int target);
  // Also empties the flood stack and sets the kept count to 0.
  void SetImageAndMinSize(Rows rows, int width, int height, int target, int min_size);

  // Clears a 1-pixel border, then labels every region of the target value; keeps those
  // larger than the minimum size. Labelled pixels hold (label mod 254) + 1. Stops when
  // the label would reach 2048.
  void LabelRegions();
  // The same keeping every region.
  void LabelImage();
  // Clears the border and labels the one region that contains the seed (x, y); its box
  // (inclusive ends) and count go to the next kept slot without being counted.
  void LabelRegionAt(int y, int x);

  int kept_count() const { return m_keptCount; }
  const Region& kept(int i) const { return m_kept[i]; }
  // The region stored by LabelRegionAt.
  const Region& seeded() const { return m_kept[m_keptCount]; }
  int min_size() const { return m_minSize; }

 private:
  void Label(bool size_test);
  // Floods from (x, y) with the current label; the seed is entered first.
  void Flood(int x, int y);
  // The same region filled span by span (far fewer steps a pixel); see FloodRegion.
  void FloodSpans(int x, int y);
  // FloodSpans where it gives Flood's result exactly, else Flood.
  void FloodRegion(int x, int y);

  int m_height = 0;
  int m_width = 0;
  Rows m_rows = nullptr;
  int m_target = 255;
  int m_minSize = 0;
  std::unique_ptr<int16_t[]> m_stack;  // (x, y) pairs
  int m_stackSize = 0;
  int m_label = 0;
  int m_keptCount = 0;
  int32_t m_labelCount[kMaxLabels] = {};
  PixelRect m_labelBox[kMaxLabels];
  Region m_kept[kMaxLabels + 1];
};

// One run of set pixels of an image row: columns x0 .. x1, both inclusive.
struct PixelRun {
  int32_t x0;
  int32_t x1;
};

// Room BitRowRuns needs at out for a row of width pixels: width / 2 + 1 runs at most, and
// one more (where CRunLabel's lists put the row's end mark).
constexpr size_t BitRowRunsRoom(int width) { return static_cast<size_t>(width > 0 ? width : 0) / 2 + 2; }

// The mark that ends each row's runs in CRunLabel's lists: it starts right of every column
// and ends right of them too, so that walks over a row's runs stop at it without a count.
constexpr PixelRun kRowEndRun = {1 << 30, 1 << 30};

// Writes the runs of set pixels of a row of bits (width pixels, bit x % 64 of word x / 64;
// the bits past the width clear) from out on and returns their count; out has room for
// BitRowRunsRoom(width) runs. Runs longer than limit pixels (x1 - x0 >= limit) keep only
// their last pixel (x0 = x1). Every change between neighbouring bits is a run's start or
// the pixel after its end, alternately: the changes of the row are written in order as the
// runs' x0, x1 + 1, x0, ... (a loop over the word's changes, ending when none is left),
// then in one loop every x1 is moved back one pixel and the long runs are cut. Inlined
// into its callers' processor copies.
[[gnu::always_inline]] inline int BitRowRuns(const uint64_t* row, int width, PixelRun* out,
                                             int32_t limit = INT32_MAX) {
  static_assert(sizeof(PixelRun) == 2 * sizeof(int32_t) && offsetof(PixelRun, x1) == sizeof(int32_t),
                "x0 and x1 side by side");
  unsigned char* const raw = reinterpret_cast<unsigned char*>(out);
  unsigned char* at = raw;  // the next change's place
  auto put = [&at](int32_t x) __attribute__((always_inline)) {
    std::memcpy(at, &x, sizeof(x));
    at += sizeof(x);
  };
  uint64_t carry = 0;  // the pixel left of the word
  const int words = (width + 63) / 64;
  for (int i = 0; i < words; ++i) {
    const uint64_t bits = row[i];
    uint64_t change = bits ^ ((bits << 1) | carry);
    carry = bits >> 63;
    const int32_t base = i * 64;
    for (; change != 0; change &= change - 1) put(base + std::countr_zero(change));
  }
  int k = static_cast<int>((at - raw) / sizeof(int32_t));  // changes written
  if (k & 1) {  // the row ends inside a run (width % 64 == 0)
    put(width);
    ++k;
  }
  const int n = k / 2;
  for (int j = 0; j < n; ++j) {
    const int32_t x1 = out[j].x1 - 1;
    const int32_t x0 = out[j].x0;
    out[j].x0 = x1 - x0 >= limit ? x1 : x0;
    out[j].x1 = x1;
  }
  return n;
}

// Connected-region labeller over the runs of a binary image: the regions, their order and
// the limits of CRegionLabel::LabelRegions (8-neighbourhood, the 1-pixel border left out,
// regions of more than the minimum size kept in the order of their first pixel, at most
// kMaxLabels - 1), without touching pixels. Runs are joined row to row with a union-find
// whose root is the region's first run; sizes and boxes are gathered in a second pass, when
// every run's root is one look away.
class CRunLabel {
 public:
  // Room for this many runs before a call has to grow its lists.
  explicit CRunLabel(size_t runs = 0);

  // runs holds the runs of every row, top to bottom and left to right, each row's followed
  // by kRowEndRun: the runs of row y are runs[row_start[y]] .. runs[row_start[y + 1] - 2],
  // and runs[row_start[y + 1] - 1] is its end mark. Returns false, keeping nothing, when a
  // region reaches kMaxStack pixels, where the flood labeller would cut it.
  bool LabelRegions(const PixelRun* runs, const int32_t* row_start, int width, int height, int min_size);

  int kept_count() const { return m_keptCount; }
  const CRegionLabel::Region& kept(int i) const { return m_kept[static_cast<size_t>(i)]; }

 private:
  // Size and box (inclusive) of a region, gathered at its root run.
  struct RunStats {
    int32_t count;
    int32_t x0;
    int32_t x1;
    int32_t y0;
    int32_t y1;
  };
  ZeroedVector<int32_t> m_parent;  // an earlier run of the region, or itself; -1 outside the area
  ZeroedVector<RunStats> m_stats;  // at the roots
  ZeroedVector<int32_t> m_roots;   // the roots in raster order
  std::vector<CRegionLabel::Region> m_kept;
  int m_keptCount = 0;
};

}  // namespace plate
