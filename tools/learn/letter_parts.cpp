/*
 * Breaks a Hangul syllable into jamo indices by arithmetic, maps those indices to class letters
 * and a vowel shape, and separates a letter's ink into consonant and vowel boxes. The pieces chain
 * together: the vowel index gives the shape, the connected regions of the binary image give the
 * boxes, and the split needs both. Nothing is kept between calls.
 */
#include "letter_parts.h"

#include <algorithm>

namespace learn {

// Unicode orders the syllables by lead, then vowel, then tail, with 21 vowels and 28 tails (0 for
// none). For 한 (U+D55C) the index is 10588, giving lead 18, vowel 0 and tail 4. On false, *jamo is
// left untouched.
bool DecomposeSyllable(char32_t ch, Jamo* jamo) {
  if (ch < 0xAC00 || ch > 0xD7A3) return false;
  const int index = static_cast<int>(ch - 0xAC00);
  jamo->lead = index / (21 * 28);
  jamo->vowel = (index / 28) % 21;
  jamo->tail = index % 28;
  return true;
}

// The table is indexed by lead, with a null byte at each doubled consonant: 9 gives 's', 8 gives
// 0. Those embedded nulls mean it cannot be handled as an ordinary C string.
char ConsonantLetter(int lead) {
  // ㄱ ㄲ ㄴ ㄷ ㄸ ㄹ ㅁ ㅂ ㅃ ㅅ ㅆ ㅇ ㅈ ㅉ ㅊ ㅋ ㅌ ㅍ ㅎ
  static constexpr char kLetters[] = "g\0nd\0lmb\0s\0oj\0cktph";
  if (lead < 0 || lead > 18) return 0;
  return kLetters[lead];
}

char VowelLetter(int vowel) {
  switch (vowel) {
    case 0:
      return 'a';
    case 1:
      return 'i';
    case 4:
      return 'e';
    case 8:
      return 'o';
    case 13:
      return 'u';
    default:
      return 0;
  }
}

// Compound vowels such as ㅘ (9) and ㅢ (19), and indices out of range, come out as Other, which
// SplitLetter refuses.
VowelShape ShapeOfVowel(int vowel) {
  switch (vowel) {
    case 0:   // ㅏ
    case 1:   // ㅐ
    case 2:   // ㅑ
    case 3:   // ㅒ
    case 4:   // ㅓ
    case 5:   // ㅔ
    case 6:   // ㅕ
    case 7:   // ㅖ
    case 20:  // ㅣ
      return VowelShape::Vertical;
    case 8:   // ㅗ
    case 12:  // ㅛ
    case 13:  // ㅜ
    case 17:  // ㅠ
    case 18:  // ㅡ
      return VowelShape::Horizontal;
    default:
      return VowelShape::Other;
  }
}

// Flood fill with an explicit stack, so large regions cannot exhaust the call stack. Any non-zero
// pixel counts as ink, and regions come out in raster order of their first pixel.
std::vector<Region> FindRegions(const GlyphImage& binary, int min_size) {
  const int w = binary.width();
  const int h = binary.height();
  std::vector<int> label(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  std::vector<Region> regions;
  std::vector<int> stack;
  int next = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (binary.at(x, y) == 0 || label[static_cast<size_t>(y) * w + x]) continue;
      ++next;
      Region r;
      r.box = {x, y, x + 1, y + 1};
      stack.assign(1, y * w + x);
      label[static_cast<size_t>(y) * w + x] = next;
      while (!stack.empty()) {
        const int p = stack.back();
        stack.pop_back();
        const int px = p % w, py = p / w;
        ++r.count;
        r.box.x0 = std::min(r.box.x0, px);
        r.box.y0 = std::min(r.box.y0, py);
        r.box.x1 = std::max(r.box.x1, px + 1);
        r.box.y1 = std::max(r.box.y1, py + 1);
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = px + dx, ny = py + dy;
            if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
            const size_t q = static_cast<size_t>(ny) * w + nx;
            if (binary.at(nx, ny) == 0 || label[q]) continue;
            // Labelled when pushed, not when popped; otherwise a pixel reached from two neighbours
            // would be stacked and counted twice.
            label[q] = next;
            stack.push_back(ny * w + nx);
          }
      }
      // Small regions are dropped from the result but keep their labels, so the scan does not fill
      // them again.
      if (r.count >= min_size) regions.push_back(r);
    }
  return regions;
}

plate::PixelRect UnionOf(const std::vector<plate::PixelRect>& boxes) {
  if (boxes.empty()) return {};
  plate::PixelRect u = boxes[0];
  for (const auto& b : boxes) {
    u.x0 = std::min(u.x0, b.x0);
    u.y0 = std::min(u.y0, b.y0);
    u.x1 = std::max(u.x1, b.x1);
    u.y1 = std::max(u.y1, b.y1);
  }
  return u;
}

// All thresholds are shares of the union box, so the split does not depend on the letter's size.
// An unsuccessful split returns ok false.
LetterParts SplitLetter(const std::vector<plate::PixelRect>& boxes, VowelShape shape) {
  LetterParts parts;
  if (boxes.empty() || shape == VowelShape::Other) return parts;
  const plate::PixelRect all = UnionOf(boxes);
  const double W = all.x1 - all.x0;
  const double H = all.y1 - all.y0;
  auto cx = [](const plate::PixelRect& b) { return (b.x0 + b.x1) / 2.0; };
  auto cy = [](const plate::PixelRect& b) { return (b.y0 + b.y1) / 2.0; };
  if (shape == VowelShape::Vertical) {
    // Stems: tall boxes in the right part.
    int stem_x0 = all.x1;
    for (const auto& b : boxes)
      if (b.y1 - b.y0 > 0.55 * H && cx(b) > all.x0 + 0.45 * W) stem_x0 = std::min(stem_x0, b.x0);
    // No box qualified as a stem. In a 40 x 40 letter at the origin, a stem must be taller than 22
    // and centred right of 18.
    if (stem_x0 == all.x1) return parts;
    for (const auto& b : boxes) {
      const bool left = b.x1 <= stem_x0;
      // With W and H 40 and the stem at 28, a tick ends at 23 or later, is under 10 tall and 12
      // wide, and is centred between 10 and 30.
      const bool tick = left && b.x1 >= stem_x0 - 1 - 0.1 * W && b.y1 - b.y0 < 0.25 * H && cy(b) > all.y0 + 0.25 * H &&
                        cy(b) < all.y0 + 0.75 * H && b.x1 - b.x0 < 0.3 * W;
      (left && !tick ? parts.consonant : parts.vowel).push_back(b);
    }
  } else {
    // The bar: the widest box in the lower part.
    const plate::PixelRect* bar = nullptr;
    for (const auto& b : boxes)
      if (b.x1 - b.x0 > 0.5 * W && cy(b) > all.y0 + 0.4 * H && (!bar || b.x1 - b.x0 > bar->x1 - bar->x0)) bar = &b;
    // In a 40 x 40 letter at the origin, the bar must be wider than 20 and centred below 16; the
    // first of equally wide boxes wins.
    if (!bar) return parts;
    for (const auto& b : boxes) {
      // bar points into boxes, so comparing addresses identifies that very element; the loop must
      // iterate by reference.
      if (&b == bar || b.y0 >= bar->y0 - 1) {
        parts.vowel.push_back(b);
        continue;
      }
      // A narrow stem standing on the bar (ㅗ).
      const bool stem = b.y1 >= bar->y0 - 2 && b.x1 - b.x0 < 0.25 * W && cx(b) > all.x0 + 0.3 * W &&
                        cx(b) < all.x0 + 0.7 * W && b.y0 > all.y0 + 0.35 * H;
      (stem ? parts.vowel : parts.consonant).push_back(b);
    }
  }
  parts.ok = !parts.consonant.empty() && !parts.vowel.empty();
  return parts;
}

}  // namespace learn
