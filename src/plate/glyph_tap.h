// A tool's view of the glyphs the readers classify: the trainer's harvest pass sets a
// sink on its reading thread and receives every crop of a digit, a region name, a region
// syllable or a usage letter as a reader hands it to its feature extractor (grey crop
// and binary crop), with its place on the plate. No sink is set in the station, and then
// nothing is done.
#pragma once

#include <cstdint>

namespace plate {

// What a tapped glyph is.
enum class GlyphField : char {
  kDigit,           // a serial or class digit (index: place in the reader's row of `count`)
  kRegionName,      // a whole region name, one wide glyph (rh_gray)
  kFirstSyllable,   // the first syllable of a region name (gh_gray)
  kRegionSyllable,  // a syllable of a two-row region (dh_gray; index 0 the first, 1 the second)
  kLetter,          // a whole usage letter (hl_gray)
};

struct GlyphTap {
  char reader;        // 'A' (recogniser A) or 'B' (recogniser B)
  int kind;           // the kind the reader reads the plate as (-1: not known at the stage)
  int index;          // digits: the digit's position in the reader's row (0 = leftmost)
  int count;          // digits: the number of digits in that row
  const uint8_t* const* grey;
  const uint8_t* const* binary;  // 255 (or any value above 0) = stroke
  int width;
  int height;
  GlyphField field = GlyphField::kDigit;
};

using GlyphTapSink = void (*)(void* context, const GlyphTap& glyph);

// Sets the sink of the calling thread (null: none).
void SetGlyphTap(GlyphTapSink sink, void* context);
// Hands a glyph to the calling thread's sink, if any.
void TapGlyph(const GlyphTap& glyph);

}  // namespace plate
