#include "plate/similar_digits.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <vector>

#include "plate/glyph_counters.h"
#include "plate/plate_debug.h"

namespace plate {

namespace {

// (x0 + fx0 w, y0 + fy0 h, x0 + fx1 w, y0 + fy1 h), each truncated.
PixelRect SubBox(const PixelRect& box, double fx0, double fy0, double fx1, double fy1) {
  const double w = box.x1 - box.x0;
  const double h = box.y1 - box.y0;
  return {static_cast<int32_t>(box.x0 + fx0 * w), static_cast<int32_t>(box.y0 + fy0 * h),
          static_cast<int32_t>(box.x0 + fx1 * w), static_cast<int32_t>(box.y0 + fy1 * h)};
}

void ShowSubBox(Rows image, const PixelRect& sub, int debug_level, int slot) {
  if (debug_level < 3 || sub.x1 <= sub.x0 || sub.y1 <= sub.y0) return;
  std::vector<uint8_t*> rows;
  for (int y = sub.y0; y < sub.y1; ++y) rows.push_back(image[y] + sub.x0);
  const int w = sub.x1 - sub.x0;
  const int h = sub.y1 - sub.y0;
  DisplayGrayRows(100 * slot, 300, rows.data(), w, h, 2.0f);
  DisplayRect(100 * slot - 1, 299, 100 * slot + 2 * w, 300 + 2 * h, 3);
}

void ShowLabel(uint8_t label, float score, int debug_level, int slot) {
  if (debug_level < 3) return;
  char text[32];
  std::snprintf(text, sizeof(text), "%c %4.2f", label, static_cast<double>(score));
  DisplayText(100 * slot, 280, text, 0);
}

enum class Score { kFixed, kDamped };

void ProfileTest(Rows const* images, int index, uint8_t* label, float* score, const PixelRect& box, int debug_level,
                 int slot, bool band_25_60, uint8_t above, uint8_t below, Score rule, bool show_label) {
  const PixelRect sub = band_25_60 ? SubBox(box, 0.0, 0.25, 0.9, 0.6) : SubBox(box, 0.0, 0.4, 0.9, 0.8);
  if (show_label) ShowLabel(*label, *score, debug_level, slot);
  const float r = ProfileRatio(images[index], sub);
  ShowSubBox(images[index], sub, debug_level, slot);
  if (r < 0.0f) return;
  *label = r > 0.2f ? above : below;
  *score = rule == Score::kFixed ? 0.6f : *score * 0.1f + 0.5f;
}

}  // namespace

float ProfileRatio(Rows image, const PixelRect& sub) {
  const int rows = sub.y1 - sub.y0;
  if (rows <= 0) return -1.0f;
  const int width = sub.x1 - sub.x0;
  int beyond = 0;
  for (int y = sub.y0; y < sub.y1; ++y) {
    int p = 0;
    while (p < width && !image[y][sub.x0 + p]) ++p;
    if (p > 0.5 * width) ++beyond;
  }
  return static_cast<float>(beyond) / static_cast<float>(rows);
}

float LevelDensity(Rows const* images, int first, int last, const PixelRect& sub) {
  if (last > first + 2) last = first + 2;
  int looked = 0;
  int dense = 0;
  const int area = (sub.x1 - sub.x0) * (sub.y1 - sub.y0);
  for (int i = first; i <= last; ++i) {
    ++looked;
    int set = 0;
    for (int y = sub.y0; y < sub.y1; ++y)
      for (int x = sub.x0; x < sub.x1; ++x)
        if (images[i][y][x]) ++set;
    if (set > 0.5 * area) ++dense;
  }
  if (looked == 0) return -1.0f;
  return static_cast<float>(dense) / static_cast<float>(looked);
}

void ClassifyGlyphSet1(Rows const* images, int index, uint8_t* label, float* score, const PixelRect& box,
                       int debug_level, int slot) {
  ProfileTest(images, index, label, score, box, debug_level, slot, false, '5', '6', Score::kFixed, true);
}

void ClassifyGlyphSet2(Rows const* images, int index, uint8_t* label, float* score, const PixelRect& box,
                       int debug_level, int slot) {
  ProfileTest(images, index, label, score, box, debug_level, slot, false, '9', '6', Score::kFixed, false);
}

void ClassifyGlyphSet3(Rows const* images, int index, uint8_t* label, float* score, const PixelRect& box,
                       int debug_level, int slot) {
  ProfileTest(images, index, label, score, box, debug_level, slot, false, '5', '8', Score::kFixed, false);
}

void ClassifyGlyphSet4(Rows const* images, int index, uint8_t* label, float* score, const PixelRect& box,
                       int debug_level, int slot) {
  ProfileTest(images, index, label, score, box, debug_level, slot, false, '9', '8', Score::kFixed, true);
}

void ClassifyGlyphSet5(Rows const* images, int index, uint8_t* label, float* score, const PixelRect& box,
                       int debug_level, int slot) {
  ProfileTest(images, index, label, score, box, debug_level, slot, true, '3', '8', Score::kDamped, true);
}

void ClassifyGlyphSet6(Rows const* images, int index, uint8_t* label, float* score, const PixelRect& box,
                       int debug_level, int slot) {
  const PixelRect sub = SubBox(box, 0.33, 0.33, 0.66, 0.66);
  ShowLabel(*label, *score, debug_level, slot);
  const float r = LevelDensity(images, index, index, sub);
  ShowSubBox(images[index], sub, debug_level, slot);
  if (r < 0.0f) return;
  *label = r > 0.5f ? '8' : '0';
  *score = *score * 0.1f + 0.5f;
}

namespace {

// The columns of a box (clipped to the image) that hold ink in its top fifth, one flag a
// column from the clipped box's left edge *x0; none where the box is under 4 x 10.
std::vector<char> TopBandColumns(Rows binary, int width, int height, const PixelRect& box, int* x0) {
  *x0 = std::max(box.x0, 0);
  const int x1 = std::min(box.x1, width);
  const int y0 = std::max(box.y0, 0);
  const int y1 = std::min(box.y1, height);
  const int bw = x1 - *x0;
  const int bh = y1 - y0;
  if (!binary || bw < 4 || bh < 10) return {};
  std::vector<char> inked(static_cast<size_t>(bw), 0);
  for (int y = y0; y < y0 + bh / 5; ++y)
    for (int x = *x0; x < x1; ++x)
      if (binary[y][x]) inked[static_cast<size_t>(x - *x0)] = 1;
  return inked;
}

}  // namespace

bool TopRunRight(Rows binary, int width, int height, const PixelRect& box, float* right) {
  int x0 = 0;
  const std::vector<char> inked = TopBandColumns(binary, width, height, box, &x0);
  const int bw = static_cast<int>(inked.size());
  if (bw == 0) return false;
  auto at = [&](int x) { return x >= 0 && x < bw && inked[static_cast<size_t>(x)]; };
  const int mid = (box.x0 + box.x1) / 2 - x0;
  int start = -1;
  for (int d = 0; d < bw && start < 0; ++d) {
    if (at(mid - d))
      start = mid - d;
    else if (at(mid + d))
      start = mid + d;
  }
  if (start < 0) return false;
  int r = start;
  while (at(r + 1)) ++r;
  *right = static_cast<float>(r + 1) / static_cast<float>(bw);
  return true;
}

}  // namespace plate

namespace plate {

namespace {

// The mean grey of the ink and of the ground the level draws inside a box; false where the box
// holds no ink or no ground.
bool InkAndGroundMeans(Rows gray, Rows binary, int x0, int y0, int x1, int y1, int* ink_mean, int* ground_mean) {
  int ink_sum = 0, ink_n = 0, ground_sum = 0, ground_n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      if (binary[y][x]) {
        ink_sum += gray[y][x];
        ++ink_n;
      } else {
        ground_sum += gray[y][x];
        ++ground_n;
      }
    }
  if (ink_n == 0 || ground_n == 0) return false;
  *ink_mean = ink_sum / ink_n;
  *ground_mean = ground_sum / ground_n;
  return true;
}

}  // namespace

float ReachLeftOfStemTop(Rows gray, Rows binary, int width, int height, const PixelRect& box) {
  const int x0 = std::max(box.x0, 0);
  const int x1 = std::min(box.x1, width);
  const int y0 = std::max(box.y0, 0);
  const int y1 = std::min(box.y1, height);
  const int bw = x1 - x0;
  const int bh = y1 - y0;
  if (!gray || !binary || bw < 3 || bh < 8) return -1.0f;
  int ink_mean = 0, ground_mean = 0;
  if (!InkAndGroundMeans(gray, binary, x0, y0, x1, y1, &ink_mean, &ground_mean)) return -1.0f;
  if (std::abs(ink_mean - ground_mean) < 8) return -1.0f;
  const int mid = (ink_mean + ground_mean) / 2;
  const auto inked = [&](int x, int y) {
    return binary[y][x] != 0 || (ink_mean > ground_mean ? gray[y][x] > mid : gray[y][x] < mid);
  };
  // The stem: the widest binary run of the middle row.
  const int my = y0 + bh / 2;
  int sl = -1, sr = -1;
  for (int x = x0, run = 0; x < x1; ++x) {
    run = binary[my][x] ? run + 1 : 0;
    if (run > sr - sl + 1 || (sl < 0 && run > 0)) {
      sr = x;
      sl = x - run + 1;
    }
  }
  if (sl < 0) return -1.0f;
  const int stem_w = sr - sl + 1;
  const int left_limit = std::max(0, x0 - bw / 3);
  const int top_limit = std::max(0, y0 - bh / 4);
  // A bar or a flag stands at the glyph's top: a row that widens lower down meets a
  // neighbour through the grey between them, and ends the climb finding none.
  const int top_band = y0 + bh / 5;
  int reach = 0;
  for (int y = my - 1; y >= top_limit; --y) {
    // The grey run of this row that meets the stem's columns.
    int l = -1, r = -1;
    for (int x = sl; x <= sr; ++x)
      if (inked(x, y)) {
        l = r = x;
        break;
      }
    if (l < 0) break;
    while (l - 1 >= left_limit && (inked(l - 1, y) || (l - 2 >= left_limit && inked(l - 2, y)))) --l;
    while (r + 1 < std::min(width, x1 + bw / 3) && inked(r + 1, y)) ++r;
    // A 7's bar and a 1's flag end at the stem's right side; ink running on to the right
    // is a band of the plate or a neighbour, no bar.
    if (r > sr + std::max(2, stem_w / 2)) break;
    if (y <= top_band) reach = std::max(reach, sl - l);
    if (r - l + 1 > 2 * stem_w) break;
    sl = std::max(l, sl - 1);
    sr = std::min(r, sr + 1);
  }
  return static_cast<float>(reach) / static_cast<float>(bh);
}

bool TopBandInk(Rows binary, int width, int height, const PixelRect& box, float* span, float* right) {
  int x0 = 0;
  const std::vector<char> inked = TopBandColumns(binary, width, height, box, &x0);
  const auto first = std::find(inked.begin(), inked.end(), 1);
  if (first == inked.end()) return false;
  const int l = static_cast<int>(first - inked.begin());
  const int r = static_cast<int>(inked.rend() - std::find(inked.rbegin(), inked.rend(), 1)) - 1;
  const float bw = static_cast<float>(inked.size());
  *span = static_cast<float>(r - l + 1) / bw;
  *right = static_cast<float>(r + 1) / bw;
  return true;
}

bool TopsDenyOne(const float* spans, const float* rights, int n, bool cut_top) {
  if (n <= 0) return false;
  std::vector<float> sorted(spans, spans + n);
  std::sort(sorted.begin(), sorted.end());
  const float middle = n % 2 ? sorted[n / 2] : 0.5f * (sorted[n / 2 - 1] + sorted[n / 2]);
  if (middle <= kBareStemTopSpan) return true;
  const float right = *std::min_element(rights, rights + n);
  if (cut_top && middle <= kCutStemTopSpan && right >= kCutStemTopRight) return true;
  // A top from the box's left edge across most of it on every level: a 7's bar that the
  // area's top cut through. A 1's flag starts a fifth of the box or more in from its left.
  bool bar = cut_top;
  for (int i = 0; i < n && bar; ++i) bar = rights[i] - spans[i] <= kCutBarTopLeft && spans[i] >= kCutBarTopSpan;
  if (bar) return true;
  return right >= kTopAtRightEdge;
}

namespace {

// The largest 8-connected patch of ink in a box clipped to the image: its label in `label`
// (one per pixel of the clipped box, w x h), and its bounds in the box. LargestPatch finds
// none where the box is under 4 x 10 or holds no ink.
struct GlyphPatch {
  std::vector<int> label;
  int w = 0, h = 0, glyph = 0;
  int top = 0, bottom = -1, left = 0, right = -1;
  bool Ink(int x, int y) const { return label[static_cast<size_t>(y * w + x)] == glyph; }
};

bool LargestPatch(Rows binary, int width, int height, const PixelRect& box, GlyphPatch* patch) {
  const int x0 = std::max(box.x0, 0);
  const int y0 = std::max(box.y0, 0);
  const int w = std::min(box.x1, width) - x0;
  const int h = std::min(box.y1, height) - y0;
  if (!binary || w < 4 || h < 10) return false;
  // Label the box's 8-connected patches of ink and keep the largest: a neighbour's stroke
  // that reaches into the box stands apart from the glyph.
  std::vector<int>& label = patch->label;
  label.assign(static_cast<size_t>(w * h), 0);
  std::vector<int> stack;
  int glyph = 0, glyph_size = 0, next = 0;
  for (int start = 0; start < w * h; ++start) {
    if (label[static_cast<size_t>(start)] || !binary[y0 + start / w][x0 + start % w]) continue;
    label[static_cast<size_t>(start)] = ++next;
    stack.push_back(start);
    int size = 0;
    while (!stack.empty()) {
      const int p = stack.back();
      stack.pop_back();
      ++size;
      const int py = p / w, px = p % w;
      for (int qy = std::max(py - 1, 0); qy <= std::min(py + 1, h - 1); ++qy)
        for (int qx = std::max(px - 1, 0); qx <= std::min(px + 1, w - 1); ++qx) {
          const int q = qy * w + qx;
          if (label[static_cast<size_t>(q)] || !binary[y0 + qy][x0 + qx]) continue;
          label[static_cast<size_t>(q)] = next;
          stack.push_back(q);
        }
    }
    if (size > glyph_size) {
      glyph_size = size;
      glyph = next;
    }
  }
  if (glyph == 0) return false;
  int top = h, bottom = -1, left = w, right = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (label[static_cast<size_t>(y * w + x)] == glyph) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        left = std::min(left, x);
        right = std::max(right, x);
      }
  patch->w = w;
  patch->h = h;
  patch->glyph = glyph;
  patch->top = top;
  patch->bottom = bottom;
  patch->left = left;
  patch->right = right;
  return true;
}

float MiddleShare(const float* shares, int n) {
  std::vector<float> sorted;
  for (int i = 0; i < n; ++i)
    if (shares[i] >= 0.0f) sorted.push_back(shares[i]);
  if (sorted.empty()) return -1.0f;
  std::sort(sorted.begin(), sorted.end());
  const size_t k = sorted.size();
  return k % 2 ? sorted[k / 2] : 0.5f * (sorted[k / 2 - 1] + sorted[k / 2]);
}

}  // namespace

float UpperLoopRowShare(Rows binary, int width, int height, const PixelRect& box) {
  GlyphPatch g;
  if (!LargestPatch(binary, width, height, box, &g)) return -1.0f;
  const int top = g.top, left = g.left, right = g.right;
  const int gh = g.bottom - top + 1;
  int rows = 0, crossed = 0;
  for (int y = top + static_cast<int>(0.22f * gh); y < top + static_cast<int>(0.42f * gh); ++y) {
    int runs = 0;
    bool in = false;
    for (int x = left; x <= right; ++x) {
      const bool ink = g.Ink(x, y);
      if (ink && !in) ++runs;
      in = ink;
    }
    ++rows;
    if (runs >= 2) ++crossed;
  }
  return rows > 0 ? static_cast<float>(crossed) / static_cast<float>(rows) : -1.0f;
}

bool UpperLoopDeniesFive(const float* shares, int n) {
  return MiddleShare(shares, n) > kFiveUpperLoopShare;
}

float UpperSidesRowShare(Rows binary, int width, int height, const PixelRect& box) {
  GlyphPatch g;
  if (!LargestPatch(binary, width, height, box, &g)) return -1.0f;
  const int gw = g.right - g.left + 1;
  const int gh = g.bottom - g.top + 1;
  // A patch short of the box is a part of the glyph (a 6's bowl apart from its hook).
  if (5 * gh < 4 * g.h) return -1.0f;
  const int side = std::max(1, gw / 4);
  int rows = 0, both = 0;
  for (int y = g.top + static_cast<int>(0.05f * gh); y < g.top + static_cast<int>(0.35f * gh); ++y) {
    bool left = false, right = false;
    for (int x = g.left; x < g.left + side; ++x) left = left || g.Ink(x, y);
    for (int x = g.right + 1 - side; x <= g.right; ++x) right = right || g.Ink(x, y);
    ++rows;
    if (left && right) ++both;
  }
  return rows > 0 ? static_cast<float>(both) / static_cast<float>(rows) : -1.0f;
}

bool UpperSidesDenySix(const float* shares, int n) {
  return MiddleShare(shares, n) >= kSixUpperSidesShare;
}

bool NarrowTopDeniesThree(const float* spans, int n) {
  const float middle = MiddleShare(spans, n);
  return middle >= 0.0f && middle < kThreeTopSpan;
}

bool StemTopsShowSevenBar(const float* reaches, int n) {
  return MiddleShare(reaches, n) >= kClassSevenBarReach;
}

bool GreyCounterInBox(Rows gray, Rows binary, int width, int height, const PixelRect& box) {
  const int x0 = std::max(box.x0, 0);
  const int x1 = std::min(box.x1, width);
  const int y0 = std::max(box.y0, 0);
  const int y1 = std::min(box.y1, height);
  const int bw = x1 - x0;
  const int bh = y1 - y0;
  if (!gray || !binary || bw < 3 || bh < 8) return false;
  int ink_mean = 0, ground_mean = 0;
  if (!InkAndGroundMeans(gray, binary, x0, y0, x1, y1, &ink_mean, &ground_mean)) return false;
  const int mid = (ink_mean + ground_mean) / 2;
  // Ink of the level, and the grey on the ink's side of halfway between the box's ink and
  // ground: a stroke the level broke by a pixel closes again.
  std::vector<uint8_t> ink(static_cast<size_t>(bw * bh));
  std::vector<const uint8_t*> rows(static_cast<size_t>(bh));
  for (int y = 0; y < bh; ++y) {
    for (int x = 0; x < bw; ++x) {
      const int g = gray[y0 + y][x0 + x];
      const bool on = binary[y0 + y][x0 + x] != 0 || (ink_mean > ground_mean ? g > mid : g < mid);
      ink[static_cast<size_t>(y * bw + x)] = on ? 255 : 0;
    }
    rows[static_cast<size_t>(y)] = &ink[static_cast<size_t>(y * bw)];
  }
  return CropShowsCounter(rows.data(), 0, 0, bw, bh);
}

uint8_t LevelsCommonDigit(const uint8_t* labels, int count) {
  uint8_t common = 0;
  int named = 0;
  for (int i = 0; i < count; ++i) {
    if (labels[i] == 0) continue;
    if (labels[i] < '0' || labels[i] > '9' || (common != 0 && labels[i] != common)) return 0;
    common = labels[i];
    ++named;
  }
  return named >= 2 ? common : 0;
}

}  // namespace plate
