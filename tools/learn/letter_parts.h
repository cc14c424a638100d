// Hangul syllables taken apart: the jamo of a syllable, the consonant class and vowel
// letter the recognisers use for it, and the split of a binary letter's connected
// regions into the consonant part and the vowel part.
#pragma once

#include <vector>

#include "glyph_image.h"
#include "plate/plate_types.h"

namespace learn {

enum class VowelShape { Vertical, Horizontal, Other };

struct Jamo {
  int lead = -1;   // initial consonant index (ㄱ 0 .. ㅎ 18)
  int vowel = -1;  // vowel index (ㅏ 0 .. ㅣ 20)
  int tail = 0;    // final consonant index (0: none)
};

bool DecomposeSyllable(char32_t ch, Jamo* jamo);
// The consonant class letter of the recognisers ('g' ㄱ ... 'h' ㅎ; 'l' for ㄹ, which has
// no class of its own); 0 for a consonant outside them.
char ConsonantLetter(int lead);
// 'a' ㅏ, 'e' ㅓ, 'o' ㅗ, 'u' ㅜ, 'i' ㅐ; 0 for other vowels.
char VowelLetter(int vowel);
VowelShape ShapeOfVowel(int vowel);

struct Region {
  plate::PixelRect box;  // x1, y1 exclusive
  int count = 0;
};

// The 8-connected regions of 255 pixels with at least min_size pixels (the image is
// not changed).
std::vector<Region> FindRegions(const GlyphImage& binary, int min_size);

plate::PixelRect UnionOf(const std::vector<plate::PixelRect>& boxes);

struct LetterParts {
  std::vector<plate::PixelRect> consonant;
  std::vector<plate::PixelRect> vowel;
  bool ok = false;  // both parts found
};

// Splits the boxes of one letter's regions: with a vertical vowel the tall boxes at the
// right are the vowel and the boxes left of them the consonant (a small tick touching the
// stem belongs to the vowel); with a horizontal vowel the wide bar in the lower part, the
// boxes below it and a narrow stem standing on it are the vowel, the boxes above the
// consonant.
LetterParts SplitLetter(const std::vector<plate::PixelRect>& boxes, VowelShape shape);

}  // namespace learn
