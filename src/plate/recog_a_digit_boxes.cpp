// The second half of the plate digit reader: character boxes refined in each bilevel
// image, digits classified per pass, the best reading per character, the digit score and
// the layout check.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "plate/plate_params.h"
#include "plate/recog_a_debug.h"
#include "plate/recog_a_digit_reader.h"
#include "plate/glyph_counters.h"
#include "plate/glyph_tap.h"
#include "plate/rect_helpers.h"
#include "plate/similar_digits.h"

namespace plate {

namespace {

// The widening of tall narrow boxes by kind: the height/width ratio above which a box is
// widened, the share of the mean width it is widened to, and the shares of the change
// that move its left and right edges.
struct WidenRule {
  float ratio;
  float share;
  float left;
  float right;
};

WidenRule WidenRuleOf(int kind, bool tall) {
  switch (kind) {
    case 1:
    case 3:
      return tall ? WidenRule{1.7f, 0.72f, 0.2f, 0.7f} : WidenRule{1.7f, 0.67f, 0.3f, 0.4f};
    case 4:
    case 6:
      return {2.6f, 0.75f, 0.5f, 0.5f};
    case 8:
      return {2.8f, 0.45f, 0.3f, 0.5f};
    case 9:
    case 10:
      return {2.1f, 0.6f, 0.3f, 0.6f};
    case 12:
      return {1.5f, 0.75f, 0.3f, 0.7f};
    case 19:
      return {2.3f, 0.6f, 0.3f, 0.55f};
    default:  // 0, 2
      return {2.6f, 0.55f, 0.5f, 0.5f};
  }
}

// The mean of the values at positions n/2 - 1 and n/2 of a descending sort.
float MiddlePairMean(int* values, int n) {
  if (n <= 0) return 0.0f;
  SortIntsDescending(values, n);
  const int a = std::max(n / 2 - 1, 0);
  const int b = std::min(n / 2, n - 1);
  return (static_cast<float>(values[a]) + static_cast<float>(values[b])) / 2.0f;
}

float ExpectedRatio(int kind) {
  switch (kind) {
    case 1:
    case 3:
      return 0.71f;
    case 4:
    case 6:
      return 0.86f;
    case 8:
      return 0.59f;
    case 12:
      return 0.93f;
    default:  // 0, 2, 9, 10, 19
      return 0.66f;
  }
}

// Fills the 4-connected component of 255 pixels that holds the seed (a 255 pixel) with
// mark, span by span, and grows box (x1, y1 exclusive) over it; returns its pixel count.
// A component of more than limit pixels is left as it was (its filled spans are set
// back to 255; box is then not to be used), and -1 returned. The image's border is clear.
int FillComponentSpans(Rows img, int x, int y, uint8_t mark, int limit, PixelRect& box) {
  struct Span {
    int32_t y, l, r;
  };
  thread_local std::vector<int32_t> seeds;  // (x, y) pairs
  thread_local std::vector<Span> spans;
  seeds.clear();
  spans.clear();
  seeds.push_back(x);
  seeds.push_back(y);
  int count = 0;
  while (!seeds.empty()) {
    const int sy = seeds.back();
    seeds.pop_back();
    const int sx = seeds.back();
    seeds.pop_back();
    uint8_t* row = img[sy];
    if (row[sx] != 255) continue;  // its span was filled from another seed
    int l = sx;
    while (row[l - 1] == 255) --l;
    int r = sx;
    while (row[r + 1] == 255) ++r;
    count += r - l + 1;
    if (count > limit) {
      for (const Span& f : spans) std::memset(img[f.y] + f.l, 255, static_cast<size_t>(f.r - f.l + 1));
      return -1;
    }
    std::memset(row + l, mark, static_cast<size_t>(r - l + 1));
    spans.push_back({sy, l, r});
    box.x0 = std::min(box.x0, l);
    box.x1 = std::max(box.x1, r + 1);
    box.y0 = std::min(box.y0, sy);
    box.y1 = std::max(box.y1, sy + 1);
    // One seed for every span of the rows above and below under columns l .. r.
    for (const int ny : {sy - 1, sy + 1}) {
      const uint8_t* next = img[ny];
      for (int nx = l; nx <= r; ++nx) {
        if (next[nx] != 255) continue;
        seeds.push_back(nx);
        seeds.push_back(ny);
        while (nx <= r && next[nx] == 255) ++nx;
      }
    }
  }
  return count;
}

}  // namespace

void CPlateDigitReader::FloodFillLabel(int x, int y) {
  Rows img = Img(kFlood);
  const uint8_t mark = static_cast<uint8_t>(m_floodLabel % 255);
  int& count = m_floodCount[std::clamp(m_floodLabel, 0, kMaxBoxes - 1)];
  // The fill below labels the whole component where the count stays within the cap to
  // its last pixel (count + pixels - 1 <= kFloodCap): then, in any order, the same pixels,
  // box and count. Filled by spans (far fewer steps); a larger component is set back and
  // left to the fill whose order decides which pixels the cap leaves out.
  if (count <= kFloodCap && img[y][x] == 255) {
    PixelRect box = m_floodBox;
    const int filled = FillComponentSpans(img, x, y, mark, kFloodCap - count + 1, box);
    if (filled >= 0) {
      count += filled;
      m_floodBox = box;
      return;
    }
  }
  // Frames of (x, y, stage) in place of the recursion: a pixel is labelled, then the fill
  // goes on to the right, below and to the left, each as a nested frame, and upwards in
  // the same frame.
  int32_t* stack = m_floodStack.get();
  int sp = 0;
  auto push = [&](int px, int py) {
    if (sp >= m_floodStackCap) return;
    stack[3 * sp] = px;
    stack[3 * sp + 1] = py;
    stack[3 * sp + 2] = 0;
    ++sp;
  };
  push(x, y);
  while (sp > 0) {
    int32_t* f = &stack[3 * (sp - 1)];
    const int fx = f[0];
    const int fy = f[1];
    switch (f[2]) {
      case 0:
        if (count > kFloodCap) {
          --sp;
          continue;
        }
        img[fy][fx] = mark;
        m_floodBox.x0 = std::min(m_floodBox.x0, fx);
        m_floodBox.y0 = std::min(m_floodBox.y0, fy);
        m_floodBox.x1 = std::max(m_floodBox.x1, fx + 1);
        m_floodBox.y1 = std::max(m_floodBox.y1, fy + 1);
        ++count;
        f[2] = 1;
        [[fallthrough]];
      case 1:
        f[2] = 2;
        if (img[fy][fx + 1] == 255) {
          push(fx + 1, fy);
          continue;
        }
        [[fallthrough]];
      case 2:
        f[2] = 3;
        if (img[fy + 1][fx] == 255) {
          push(fx, fy + 1);
          continue;
        }
        [[fallthrough]];
      case 3:
        f[2] = 4;
        if (img[fy][fx - 1] == 255) {
          push(fx - 1, fy);
          continue;
        }
        [[fallthrough]];
      default:
        if (img[fy - 1][fx] == 255) {
          f[1] = fy - 1;
          f[2] = 0;
          continue;
        }
        --sp;
        break;
    }
  }
}

void CPlateDigitReader::EqualizeBoxHeights(int n, PixelRect* boxes) {
  if (n < 4) return;
  int heights[kMaxBoxes];
  for (int i = 0; i < n; ++i) heights[i] = boxes[i].y1 - boxes[i].y0;
  std::sort(heights, heights + n);
  const int reference = n == 4 ? (heights[1] + heights[2]) / 2 : (heights[2] + heights[3]) / 2;
  int sum_top = 0, sum_bottom = 0, within = 0;
  for (int i = 0; i < n; ++i)
    if (std::abs(boxes[i].y1 - boxes[i].y0 - reference) <= 4) {
      sum_top += boxes[i].y0;
      sum_bottom += boxes[i].y1;
      ++within;
    }
  if (within == 0) return;
  for (int i = 0; i < n; ++i)
    if (std::abs(boxes[i].y1 - boxes[i].y0 - reference) > 4) {
      boxes[i].y0 = sum_top / within;
      boxes[i].y1 = sum_bottom / within;
      if (RecogADebugLevel() == 2) DisplayRect(boxes[i].x0, boxes[i].y0, boxes[i].x1, boxes[i].y1, 12);
    }
}

void CPlateDigitReader::RefineCharBoxes(int kind, PixelRect (*lists)[kMaxBoxes], int first_pass) {
  const int n = m_boxCount;
  const int w = m_normW;
  const int h = m_normH;
  for (int p = first_pass; p < kPasses; ++p)
    for (int i = 0; i < n; ++i) lists[p][i] = {m_boxes[i].x0 + 2, m_boxes[i].y0, m_boxes[i].x1 + 1, m_boxes[i].y1};
  const WidenRule rule = WidenRuleOf(kind, m_tall != 0);
  Rows flood = Img(kFlood);
  for (int p = first_pass; p < kPasses; ++p) {
    Rows bp = Bilevel(p);
    SetImageBorder(w, h, 1, 0, bp);
    CopyImageRows(w, h, bp, flood);
    SetImageBorder(w, h, 1, 0, flood);
    for (int i = 0; i < n; ++i) {
      PixelRect& box = lists[p][i];
      const int bw = box.x1 - box.x0;
      const int bh = box.y1 - box.y0;
      PixelRect kept_boxes[4];
      int kept = 0;
      int last_top = INT_MIN;
      for (int k = 0; k < 24; ++k) {
        const int x = box.x0 + (k % 4 + 1) * (bw / 5);
        const int y = box.y0 + (k / 4 + 1) * (bh / 7);
        if (x < 1 || y < 1 || x > w - 2 || y > h - 2 || flood[y][x] != 255) continue;
        m_floodBox = {x, y, x + 1, y + 1};
        m_floodLabel = i;
        m_floodCount[i] = 1;
        FloodFillLabel(x, y);
        last_top = m_floodBox.y0;
        if (m_floodCount[i] >= 31 && kept < 4) kept_boxes[kept++] = m_floodBox;
      }
      PixelRect uni = box;
      if (kept > 0) {
        uni = kept_boxes[0];
        for (int k = 1; k < kept; ++k) UnionRect(uni, kept_boxes[k]);
      }
      const int dw = std::abs((uni.x1 - uni.x0) - bw);
      const int dh = std::abs((uni.y1 - uni.y0) - bh);
      const int dtop = last_top == INT_MIN ? INT_MAX : std::abs(last_top - box.y0);
      bool replace = kept > 0 && dw < 24 && dh < 20 && dtop < 15;
      if (kind == 4) replace = true;
      if (kind == 6 && (uni.y1 - uni.y0) > 4 * (uni.x1 - uni.x0) && kept > 0 && dw < 35 && dh < 10 && dtop < 10)
        replace = true;
      if (replace) box = uni;
    }
    EqualizeBoxHeights(n, lists[p]);
    int widths[kMaxBoxes];
    for (int i = 0; i < n; ++i) widths[i] = lists[p][i].x1 - lists[p][i].x0;
    const float aw = MiddlePairMean(widths, n);
    for (int i = 0; i < n; ++i) {
      PixelRect& box = lists[p][i];
      const int bw = box.x1 - box.x0;
      const int bh = box.y1 - box.y0;
      if (static_cast<float>(bh) > static_cast<float>(bw) * rule.ratio) {
        const int new_w = static_cast<int>(rule.share * aw);
        const int d = new_w - bw;
        // Only narrow boxes are widened: a tall digit already wider than the share keeps
        // its width (narrowing it to the share made its ratio stand out from its
        // neighbours' and the layout check blanked the plate's serial).
        if (d <= 0) continue;
        box.x0 = static_cast<int>(static_cast<float>(box.x0) - rule.left * static_cast<float>(d));
        box.x1 = static_cast<int>(static_cast<float>(box.x1) + rule.right * static_cast<float>(d));
      }
    }
  }
}

void CPlateDigitReader::ClassifyBox(int pass, int i, CMeshModel* gray_model, CMeshModel* bin_model) {
  const float cutoff = RecogAParams().m_pnUncCutoff;
  const int kind = m_kind;
  PixelRect c = m_passBoxes[pass][i];
  // The digit tables learnt a narrow glyph (a '1', a condensed '7') from a box widened
  // about its middle to about half its height: the crop is cut the same way, or the
  // glyph's strokes fill the feature grid far wider than in training and the digit is
  // refused or read as another. (Half the height reads kind 12's narrower digits better
  // than the 0.45 their tables were drawn with.)
  const int narrow_w = (c.y1 - c.y0) / 2;
  if (c.x1 - c.x0 < narrow_w) {
    c.x0 -= (narrow_w - (c.x1 - c.x0)) / 2;
    c.x1 = c.x0 + narrow_w;
  }
  c = {c.x0 - 2, c.y0 - 2, c.x1 + 2, c.y1 + 2};
  c.x0 = std::clamp(c.x0, 0, m_normW - 1);
  c.x1 = std::clamp(c.x1, 0, m_normW);
  c.y0 = std::clamp(c.y0, 0, m_normH - 1);
  c.y1 = std::clamp(c.y1, 0, m_normH);
  if (c.x1 - c.x0 < 5) {
    c.x0 = std::max(0, std::min(c.x0, m_normW - 5));
    c.x1 = c.x0 + 5;
  }
  if (c.y1 - c.y0 < 5) {
    c.y0 = std::max(0, std::min(c.y0, m_normH - 5));
    c.y1 = c.y0 + 5;
  }
  const int cw = c.x1 - c.x0;
  const int ch = c.y1 - c.y0;
  Rows a = Img(kCropA);
  Rows b = Img(kCropB);
  Rows n = normalised();
  Rows bp = Bilevel(pass);
  for (int y = 0; y < ch; ++y) {
    std::memcpy(a[y], n[c.y0 + y] + c.x0, static_cast<size_t>(cw));
    std::memcpy(b[y], bp[c.y0 + y] + c.x0, static_cast<size_t>(cw));
  }
  TapGlyph({'A', kind, i, std::min(m_boxCount, kDigitSlots), a, b, cw, ch});
  uint8_t label = '?';
  uint8_t second = '?';
  float score = 1.0f;
  auto classify = [&](int mode, CMeshModel* model) {
    m_feature.SetInput(cw, ch, 20, 32, a, b, mode);
    m_feature.Extract();
    std::memcpy(m_featureBuf, m_feature.features(), sizeof(m_featureBuf));
    score = 1.0f;
    if (model) model->Classify(m_featureBuf, &label, &second, &score);
  };
  if (m_meanGray < 180) {
    classify(1, gray_model);
    if (score > cutoff && (kind == 12 || (label != '4' && label != '1'))) classify(0, bin_model);
  } else {
    classify(0, bin_model);
  }
  if (kind == 12 && pass < 2 && ((label == '0' && second == '8') || (label == '8' && second == '0')) && score > 0.5f &&
      score <= 0.97f) {
    const float r0 = CenterBandFillRatio(cw, ch, b);
    if (r0 < 0.01f)
      label = '0';
    else if (r0 >= 0.1f)
      label = '8';
    score = 0.6f;
  }
  m_nearestDigits[pass][i] = static_cast<char>(label);
  m_cropRects[pass][i] = c;
  if ((kind <= 4 || kind == 6 || kind == 12) && ch < 36) label = '?';
  if (m_recropFlag == 2) label = '?';
  if (score > cutoff) label = '?';
  m_digits[pass][i] = static_cast<char>(label);
  m_scores[pass][i] = score;
  if (RecogADebugLevel() >= 2) {
    const int x = 45 + 350 * pass;
    const int y = 460 + 60 * (i % 8);
    DisplayGrayRows(x + 40 * i, 420, a, cw, ch, 1.0f);
    DebugTextF(x + 40 * i, y, "%c", label);
  }
}

void CPlateDigitReader::ReadDigits(CMeshModel* dn_gray, CMeshModel* dn0, CMeshModel* pn_gray, CMeshModel* pn0,
                                   PLATECANDINFO* candidate) {
  const int kind = m_kind;
  const int n = std::min(m_boxCount, kDigitSlots);
  const bool debug = RecogADebugLevel() >= 2;
  RefineCharBoxes(kind, m_passBoxes, 0);
  CMeshModel* gray_model = kind == 12 ? dn_gray : pn_gray;
  CMeshModel* bin_model = kind == 12 ? dn0 : pn0;
  for (int p = 0; p < kPasses; ++p) {
    PixelRect* bx = m_passBoxes[p];
    if (n == 0) break;
    if (kind == 9 || kind == 10 || kind == 19) {
      float ratios[kMaxBoxes];
      for (int i = 0; i < n; ++i) {
        const int bh = bx[i].y1 - bx[i].y0;
        ratios[i] = bh != 0 ? static_cast<float>(bx[i].x1 - bx[i].x0) / static_cast<float>(bh) : 0.0f;
      }
      float sorted[kMaxBoxes];
      std::copy(ratios, ratios + n, sorted);
      SortFloatsDescending(sorted, n);
      const float r = sorted[n - 1 - n / 2];  // element n/2 of the ascending order
      if (n >= 2 && ratios[0] > r + 0.14f && bx[1].x0 >= bx[0].x1 + 2)
        bx[0].x0 = static_cast<int>(static_cast<float>(bx[0].x1) - r * static_cast<float>(bx[0].y1 - bx[0].y0));
      if (n >= 2 && ratios[n - 1] > r + 0.14f && bx[n - 1].x0 >= bx[n - 2].x1 + 2)
        bx[n - 1].x1 = static_cast<int>(static_cast<float>(bx[n - 1].x0) + r * static_cast<float>(bx[n - 1].y1 - bx[n - 1].y0));
    }
    int widths[kMaxBoxes], heights[kMaxBoxes];
    for (int i = 0; i < n; ++i) {
      widths[i] = bx[i].x1 - bx[i].x0;
      heights[i] = bx[i].y1 - bx[i].y0;
    }
    const int smallest = *std::min_element(widths, widths + n);
    const float aw = MiddlePairMean(widths, n);
    const float ah = MiddlePairMean(heights, n);
    if (std::fabs(static_cast<float>(smallest) - aw) > 0.13f * ah) bx[n - 1].x1 = bx[n - 1].x0 + static_cast<int>(aw);
    if (debug) DebugTextF(45 + 350 * p, 380, "w=%d aw=%d ah=%d", smallest, static_cast<int>(aw), static_cast<int>(ah));
    for (int i = 0; i < n; ++i) ClassifyBox(p, i, gray_model, bin_model);
  }

  SelectBestReadings(candidate);
  if (m_options.slantEstimate) CheckLayout(candidate);

  // The character box follows the refined first and last boxes.
  if (n > 0 && m_cropW > 0) {
    const float fx = static_cast<float>(m_normW) / static_cast<float>(m_cropW);
    const int d0 = m_finalBoxes[0].x0 - m_boxes[0].x0;
    const int d1 = m_finalBoxes[n - 1].x1 - m_boxes[n - 1].x1;
    candidate->rcChars.x0 += static_cast<int>(static_cast<float>(d0) / fx);
    candidate->rcChars.x1 += static_cast<int>(static_cast<float>(d1) / fx);
  }
}

bool CPlateDigitReader::PassesDisagree(int i) const {
  char seen = 0;
  for (int p = 0; p < kPasses; ++p) {
    const char c = m_digits[p][i];
    if (c == '?' || c == 0) continue;
    if (seen != 0 && c != seen) return true;
    seen = c;
  }
  return false;
}

void CPlateDigitReader::PassViews(int i, GlyphView* views) const {
  for (int p = 0; p < kPasses; ++p) {
    const PixelRect& c = m_cropRects[p][i];
    views[p] = {m_nearestDigits[p][i], Bilevel(p), c.x0, c.y0, c.x1 - c.x0, c.y1 - c.y0};
  }
}

bool CPlateDigitReader::ShapeMissingInPasses(int i, char digit) const {
  GlyphView views[kPasses];
  PassViews(i, views);
  return ShapeMissingInViews(digit, views, kPasses);
}

bool CPlateDigitReader::OpenFourInPasses(int i) const {
  GlyphView views[kPasses];
  PassViews(i, views);
  return OpenFourInViews(views, kPasses);
}

bool CPlateDigitReader::TopCurlTwoInPasses(int i) const {
  GlyphView views[kPasses];
  PassViews(i, views);
  return TopCurlTwoInViews(views, kPasses);
}

int CPlateDigitReader::TopCurlCountersInPasses(int i) const {
  GlyphView views[kPasses];
  PassViews(i, views);
  return TopCurlCounterViews(views, kPasses);
}

bool CPlateDigitReader::TopAtPitchDeniesOne(int i) const {
  const int n = std::min(m_boxCount, kDigitSlots);
  if (n < 2) return false;
  int looked = 0;
  for (int p = 0; p < kPasses; ++p) {
    if (m_nearestDigits[p][i] != '1') continue;
    const PixelRect* bx = m_passBoxes[p];
    int widths[kMaxBoxes];
    int k = 0;
    for (int j = 0; j < n; ++j)
      if (j != i) widths[k++] = bx[j].x1 - bx[j].x0;
    const float aw = MiddlePairMean(widths, k);
    const float centre = 0.5f * static_cast<float>(bx[i].x0 + bx[i].x1);
    const PixelRect pitch{static_cast<int>(centre - aw / 2), bx[i].y0, static_cast<int>(centre + aw / 2), bx[i].y1};
    float right = 0.0f;
    if (!TopRunRight(Bilevel(p), m_normW, m_normH, pitch, &right) || right < kTopAtRightEdge) return false;
    ++looked;
  }
  return looked > 0;
}

bool CPlateDigitReader::CounterSeenInPasses(int i, char digit) const {
  int views = 0;
  int counters = 0;
  for (int p = 0; p < kPasses; ++p) {
    if (m_nearestDigits[p][i] != digit) continue;
    ++views;
    const PixelRect& c = m_cropRects[p][i];
    if (CropShowsCounter(Bilevel(p), c.x0, c.y0, c.x1 - c.x0, c.y1 - c.y0)) ++counters;
  }
  return CounterDeniesDigit(views, counters);
}

bool CPlateDigitReader::UpperCounterInPasses(int i) const {
  int counters = 0;
  for (int p = 0; p < kPasses; ++p) {
    if (m_nearestDigits[p][i] != '5') continue;
    const PixelRect& c = m_cropRects[p][i];
    if (!CropShowsCounter(Bilevel(p), c.x0, c.y0, c.x1 - c.x0, c.y1 - c.y0)) continue;
    const HoleShape hole = LargestHoleShape(Bilevel(p), c.x0, c.y0, c.x1 - c.x0, c.y1 - c.y0);
    if (hole.bottom > kUpperCounterBottom) return false;
    ++counters;
  }
  return counters > 0;
}

bool CPlateDigitReader::NineLoopInPasses(int i) const {
  for (int p = 0; p < kPasses; ++p) {
    const char d = m_nearestDigits[p][i];
    if (d != '5' && d != '3') return false;
    const PixelRect& c = m_cropRects[p][i];
    if (!CropShowsCounter(Bilevel(p), c.x0, c.y0, c.x1 - c.x0, c.y1 - c.y0)) return false;
    const HoleShape hole = LargestHoleShape(Bilevel(p), c.x0, c.y0, c.x1 - c.x0, c.y1 - c.y0);
    if (hole.bottom < kNineLoopLowestEnd || hole.bottom > kUpperCounterBottom) return false;
  }
  return true;
}

bool CPlateDigitReader::nearest_read_over_cut_off() const {
  const int n = std::min(m_boxCount, kDigitSlots);
  for (int i = 0; i < n; ++i)
    if (m_nearestTaken[i] && m_digits[0][i] == m_nearestDigits[0][i]) return true;
  return false;
}

bool CPlateDigitReader::OpenDigitShowsCounter(int i, char digit) const {
  if (digit != '3' && digit != '7') return false;
  return CounterSeenInPasses(i, digit);
}

bool CPlateDigitReader::AllPassesNearest(int i) const {
  const char d = m_nearestDigits[0][i];
  if (d < '0' || d > '9') return false;
  for (int p = 0; p < kPasses; ++p)
    if (m_nearestDigits[p][i] != d || (m_digits[p][i] != '?' && m_digits[p][i] != d)) return false;
  return true;
}

bool CPlateDigitReader::NarrowInPasses(int i, float share) const {
  const int n = std::min(m_boxCount, kDigitSlots);
  if (n < 3) return false;
  for (int p = 0; p < kPasses; ++p) {
    const PixelRect* bx = m_passBoxes[p];
    int widths[kMaxBoxes];
    int k = 0;
    for (int j = 0; j < n; ++j)
      if (j != i) widths[k++] = bx[j].x1 - bx[j].x0;
    const float aw = MiddlePairMean(widths, k);
    if (static_cast<float>(bx[i].x1 - bx[i].x0) > share * aw) return false;
  }
  return true;
}

bool CPlateDigitReader::MostPassesNearestOne(int i) const {
  int ones = 0;
  float nearest = 1000.0f;
  for (int p = 0; p < kPasses; ++p) {
    if (m_nearestDigits[p][i] != '1') continue;
    ++ones;
    nearest = std::min(nearest, m_scores[p][i]);
  }
  return ones >= 2 && nearest <= kMostPassesOneScore;
}

bool CPlateDigitReader::NoOtherPassNearest(int i, int bp, char digit) const {
  for (int p = 0; p < kPasses; ++p)
    if (p != bp && m_nearestDigits[p][i] == digit) return false;
  return true;
}

void CPlateDigitReader::SelectBestReadings(PLATECANDINFO* candidate) {
  const int n = std::min(m_boxCount, kDigitSlots);
  float best_sum = 0.0f;
  for (int p = 0; p < kPasses; ++p) {
    float sum = 0.0f;
    for (int i = 0; i < n; ++i) sum += m_scores[p][i];
    if (p == 0 || sum < best_sum) {
      best_sum = sum;
      m_bestPass = p;
    }
  }
  candidate->fScore = 0.0f;
  std::memset(m_unsureDigits, '?', kDigitSlots);
  std::memset(m_counterDenied, '?', kDigitSlots);
  std::fill(std::begin(m_nearestTaken), std::end(m_nearestTaken), false);
  std::fill(std::begin(m_narrowOne), std::end(m_narrowOne), false);
  m_surestScore = n > 0 ? 1000.0f : 0.0f;
  for (int i = 0; i < n; ++i) {
    float best = 1000.0f;
    int bp = 0;
    for (int p = 0; p < kPasses; ++p)
      if (m_scores[p][i] < best) {
        best = m_scores[p][i];
        bp = p;
      }
    m_surestScore = std::min(m_surestScore, best);
    const bool disagree = PassesDisagree(i);
    const char first_pass = m_digits[0][i];
    m_digits[0][i] = m_digits[bp][i];
    // Every pass came nearest to one digit, none read another, a little over the cut-off:
    // the digit is read (kind 12 has its own unsure rule).
    // Not a long plate's first box: a 1 there turns a short plate into a long one.
    // Further over the cut-off, a 1 in a narrow box (NarrowInPasses), in a row that holds
    // the class digits too (kinds 8 to 19): elsewhere the class digits are voted by the
    // region-number readers, which misread these faces' class digits (a 9 read 3 by both
    // recognisers), and a serial completed by its 1s ends the reading with them.
    // A long plate's first 1 is read where its box is narrow as a 1's stem is.
    const bool long_first = m_kind == 19 && i == 0;
    if (m_digits[0][i] == '?' && m_kind != 12 &&
        !(long_first && !(m_nearestDigits[0][i] == '1' && NarrowInPasses(i, kNarrowOneShare))) &&
        (best <= kAllPassesNearestScore ||
         (best <= kNarrowOneScore && m_kind >= 8 && m_nearestDigits[0][i] == '1' && NarrowInPasses(i, kNarrowOneShare))) &&
        AllPassesNearest(i) && !OpenDigitShowsCounter(i, m_nearestDigits[0][i])) {
      m_digits[0][i] = m_nearestDigits[0][i];
      m_narrowOne[i] = best > kAllPassesNearestScore;
      // An open 4 or a curled 2 the shape rules below read as well is read by its shape.
      m_nearestTaken[i] =
          !(m_digits[0][i] == '4' && OpenFourInPasses(i)) && !(m_digits[0][i] == '2' && TopCurlTwoInPasses(i));
    }
    // A 1 two passes of three came nearest to, the third to another digit (the UnPilgi 1's
    // flag read as a 4's or a 7's top), in a narrow box: read as the 1s above.
    if (m_digits[0][i] == '?' && m_kind >= 8 && m_kind != 12 && !long_first && MostPassesNearestOne(i) &&
        NarrowInPasses(i, kMostPassesOneShare)) {
      m_digits[0][i] = '1';
      m_narrowOne[i] = true;
    }
    if (DigitWithoutCounter(m_digits[0][i]) && best >= kCounterDoubtScore && CounterSeenInPasses(i, m_digits[0][i])) {
      m_counterDenied[i] = m_digits[0][i];
      m_digits[0][i] = '?';
      // A 5 whose counter stands in its upper half is a 9: a 5's top is an open flag.
      if (m_counterDenied[i] == '5' && m_kind != 12 && UpperCounterInPasses(i)) m_digits[0][i] = '9';
    }
    if (DigitWithRequiredShape(m_digits[0][i]) && best >= kCounterDoubtScore && ShapeMissingInPasses(i, m_digits[0][i])) {
      m_counterDenied[i] = m_digits[0][i];
      m_digits[0][i] = '?';
      // A 7 without its head bar in a box narrower than the row's other digits is a 1 whose
      // long flag the digit tables took for the 7's bar (UnPilgi).
      if (m_counterDenied[i] == '7' && m_kind != 12 && NarrowInPasses(i, kFlagOneShare)) m_digits[0][i] = '1';
    }
    // A 1 or a 5 the best pass read and its counter denied, where the other passes both read
    // one digit that has a counter (a 6 whose loop the best pass saw as a 5's bowl): that digit.
    if (m_digits[0][i] == '?' && DigitWithoutCounter(m_digits[bp][i]) && m_counterDenied[i] == m_digits[bp][i] &&
        m_kind != 12) {
      char other = 0;
      bool one = true;
      for (int p = 0; p < kPasses; ++p) {
        if (p == bp) continue;
        const char d = p == 0 ? first_pass : m_digits[p][i];
        if (d == '?' || d == 0 || (other != 0 && d != other)) one = false;
        other = d;
      }
      if (one && (other == '6' || other == '8' || other == '9' || other == '0')) m_digits[0][i] = other;
    }
    // A digit one pass alone read near the cut-off is left unread. One every pass came
    // nearest to and refused, taken above, is no such lone reading: the best pass's digit
    // is its '?', which no pass comes nearest to, and the test would drop every such digit.
    // The first pass's own digit is first_pass: its row now holds the digit as read, which
    // the rules above may have taken or turned (a 5 read 9 for its upper counter), and which
    // no pass came nearest to.
    const char own = bp == 0 ? first_pass : m_digits[bp][i];
    if (own != '?' && m_digits[0][i] != '?' && best > kLonePassScore && NoOtherPassNearest(i, bp, own))
      m_digits[0][i] = '?';
    // The shape looks below read a refused or denied glyph by what every pass shows of it,
    // on construction plates too: their unsure rule weighs the passes' labels, which these
    // glyphs' shapes overrule (kind 12's turned digits were right on every traced row).
    bool read_by_shape = false;
    // A digit refused, or denied as a 9, whose every pass shows an open 4.
    if (m_digits[0][i] == '?' && OpenFourInPasses(i)) {
      m_digits[0][i] = '4';
      read_by_shape = true;
    }
    if (m_digits[0][i] == '?') {
      // A refused glyph whose passes came nearest to a digit without a counter and show
      // one is no such digit for recogniser B either (a 2's curl, a 9's loop read 1 or 5).
      if (m_counterDenied[i] == '?' && m_kind != 12)
        for (char d : {'1', '5'})
          if (CounterSeenInPasses(i, d)) {
            m_counterDenied[i] = d;
            break;
          }
      // A refused or denied digit whose every pass shows a 2's top curl.
      if (TopCurlTwoInPasses(i)) m_digits[0][i] = '2';
      // A refused glyph every pass came nearest to as a 5 or a 3 and shows with a 9's loop.
      else if (NineLoopInPasses(i))
        m_digits[0][i] = '9';
      read_by_shape = m_digits[0][i] != '?';
    }
    // A 1 whose top runs on across the digit's whole width, or whose passes show a 2's
    // closed top curl over its base (a counter, not the specks of a wide flag), is no 1, for
    // B either; so is a 1 that one pass read where two passes, whatever they came nearest
    // to, show that curl's counter (the pass that read it lost the curl).
    // A 1 so denied for the curl is that 2, as a refused glyph showing the curl is read above.
    if (m_digits[0][i] == '1') {
      const bool top_at_pitch = TopAtPitchDeniesOne(i);
      const bool curl_two = !top_at_pitch && TopCurlTwoInPasses(i) && CounterSeenInPasses(i, '1');
      if (top_at_pitch || curl_two || TopCurlCountersInPasses(i) >= kCurlViewsDenyOne) {
        m_counterDenied[i] = '1';
        m_digits[0][i] = curl_two ? '2' : '?';
        read_by_shape = curl_two;
      }
    }
    m_digitScores[i] = m_digits[0][i] == '?' ? 1.0f : best;
    m_finalBoxes[i] = m_passBoxes[bp][i];
    candidate->fScore += m_scores[bp][i];
    // Construction plates: a digit read only near the cut-off, or read as two different
    // digits by the passes, is a misread as often as not (3 read 8, 6 read 9, 4 read 9).
    if (m_kind == 12 && m_digits[0][i] != '?' && !read_by_shape && (best > kUnsureDigitScore12 || disagree)) {
      // Kept aside for the merge (recogniser B may back it up), unless a pass came nearest
      // to another digit.
      bool one_label = true;
      for (int p = 0; p < kPasses; ++p)
        if (m_nearestDigits[p][i] != m_digits[0][i]) one_label = false;
      if (one_label) m_unsureDigits[i] = m_digits[0][i];
      m_digits[0][i] = '?';
    }
  }

}

bool CPlateDigitReader::EveryDigitSure(int n) const {
  for (int i = 0; i < n; ++i) {
    const char d = m_digits[0][i];
    if (d < '0' || d > '9' || m_digitScores[i] < 0.0f || m_digitScores[i] > kSureRowScore) return false;
  }
  return n > 0;
}

void CPlateDigitReader::CheckLayout(PLATECANDINFO* candidate) {
  const int n = std::min(m_boxCount, kDigitSlots);
  if (n < 2) return;
  const float e = ExpectedRatio(m_kind);
  const bool debug = RecogADebugLevel() >= 2;
  float ratios[kMaxBoxes];
  for (int i = 0; i < n; ++i) {
    const int bh = m_finalBoxes[i].y1 - m_finalBoxes[i].y0;
    ratios[i] = bh != 0 ? static_cast<float>(m_finalBoxes[i].x1 - m_finalBoxes[i].x0) / static_cast<float>(bh) : 0.0f;
  }
  float sorted[kMaxBoxes];
  std::copy(ratios, ratios + n, sorted);
  SortFloatsDescending(sorted, n);
  // The difference test and the median leave out the boxes read as '1': a '1' is narrow
  // by its shape (its box is widened only to a share of the mean width); counting it
  // would discard every plate that holds one, and with two of them the median would be
  // a '1' against which every other digit is too wide.
  float others[kMaxBoxes];
  int m = 0;
  for (int i = 0; i < n; ++i)
    if (!LaidOutAsOne(i)) others[m++] = ratios[i];
  SortFloatsDescending(others, m);
  const float r = m > 0 ? others[m / 2] : sorted[n / 2];
  // A box narrower than its neighbours holds part of a glyph (a row cut one place off, a
  // glyph split in two, a '1' read as another digit), and so may a wide box at either end
  // of the row (one place off, it holds part of the glyph beyond) or a box half as wide
  // again as the median (more than one glyph). Any other wide box inside the row holds a
  // glyph that is wide in its face (a 4, a 5) or a fragment beside it, and its reading
  // stands on its own score: a step in width down from such a box counts only from the
  // median down.
  struct Width {
    float ratio;
    float top;  // where a step down from this box is measured from
  };
  Width widths[kMaxBoxes];
  int k = 0;
  for (int i = 0; i < n; ++i)
    if (!LaidOutAsOne(i)) {
      const bool counts_whole = i == 0 || i == n - 1 || ratios[i] > 1.5f * r;
      widths[k++] = {ratios[i], counts_whole ? ratios[i] : std::min(ratios[i], r)};
    }
  std::stable_sort(widths, widths + k, [](const Width& a, const Width& b) { return a.ratio > b.ratio; });
  bool difference_error = false;
  for (int i = 0; i + 1 < k; ++i)
    if (widths[i].top - widths[i + 1].ratio > 0.12f) difference_error = true;
  for (int i = 0; i + 2 < k; ++i)
    if (widths[i].top - widths[i + 2].ratio > 0.15f) difference_error = true;
  // A box read '1' is narrow and stands about the glyph's middle: the pitch and gap to or
  // from it are measured as if it were as wide as the other digits' median box, or a row
  // with a '1' in its first or last pair looked spread out.
  int widths_px[kMaxBoxes];
  int wn = 0;
  for (int i = 0; i < n; ++i)
    if (!LaidOutAsOne(i)) widths_px[wn++] = m_finalBoxes[i].x1 - m_finalBoxes[i].x0;
  std::sort(widths_px, widths_px + wn);
  const int median_w = wn > 0 ? widths_px[wn / 2] : 0;
  auto full_box = [&](int i) {
    PixelRect b = m_finalBoxes[i];
    if (LaidOutAsOne(i) && median_w > b.x1 - b.x0) {
      const int c = (b.x0 + b.x1) / 2;
      b.x0 = c - median_w / 2;
      b.x1 = b.x0 + median_w;
    }
    return b;
  };
  bool error = false;
  for (int i : {0, n - 2}) {
    const PixelRect b = full_box(i);
    const PixelRect next = full_box(i + 1);
    const float bh = static_cast<float>(std::max(b.y1 - b.y0, 1));
    const float pitch = static_cast<float>(next.x0 - b.x0) / bh;
    const float gap = static_cast<float>(next.x0 - b.x1) / bh;
    if (debug) DebugTextF(10, 860 + 20 * (i != 0), "Step(%d), 평균문자간격 : %4.2f, 평균문자비 : %4.2f, 차이오류 : %d", i,
                          static_cast<double>(pitch), static_cast<double>(r), difference_error ? 1 : 0);
    if (pitch >= e + 0.13f && gap >= 0.35f) {
      error = true;
      if (debug) DebugTextF(10, 900, "%d(%4.2f,%4.2f) 문자 배치 오류!!", i, static_cast<double>(pitch), static_cast<double>(gap));
    }
  }
  // A glyph wide in its face (a stroke face's 6 or 9 at a row's end) makes a step in width
  // as a fragment does; but a fragment, a row one place off or a '1' read as another digit
  // is not read surely at every box. A row every box of which holds a digit read surely
  // stands against the width steps (the pitch and end-box tests still hold).
  if (difference_error && EveryDigitSure(n)) difference_error = false;
  for (int i : {0, n - 1})
    if (ratios[i] >= r + 0.16f || difference_error) {
      error = true;
      if (debug) DebugTextF(10, 920, "%d(%4.2f:%4.2f) 문자 크기 오류!!", i, static_cast<double>(ratios[i]), static_cast<double>(r));
    }
  if (error) {
    std::memset(m_unsureDigits, '?', kDigitSlots);
    for (int i = 0; i < n; ++i) m_digits[0][i] = '?';
    candidate->bTall = 1;
  }
}

}  // namespace plate
