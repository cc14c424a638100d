// A tool's view of the digit glyphs the readers classify: the trainer's harvest pass
// sets a sink on its reading thread and receives every digit crop as a reader hands it
// to its feature extractor (grey crop and binary crop), with the position of the digit
// in the reader's row. No sink is set in the station, and then nothing is done.
#pragma once

#include <cstdint>

namespace plate {

struct GlyphTap {
  char reader;        // 'A' (recogniser A's digit reader) or 'B' (recogniser B's stages)
  int kind;           // the kind the reader reads the plate as
  int index;          // the digit's position in the reader's row (0 = leftmost)
  int count;          // the number of digits in that row
  const uint8_t* const* grey;
  const uint8_t* const* binary;  // 255 (or any value above 0) = stroke
  int width;
  int height;
};

using GlyphTapSink = void (*)(void* context, const GlyphTap& glyph);

// Sets the sink of the calling thread (null: none).
void SetGlyphTap(GlyphTapSink sink, void* context);
// Hands a glyph to the calling thread's sink, if any.
void TapGlyph(const GlyphTap& glyph);

}  // namespace plate
