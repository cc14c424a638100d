// Labelled glyph samples as the recognisers cut them: a character of a plate drawn with
// a random face, stroke width, slant, size, neighbours, polarity, blur, noise and
// lighting, found again in its own binary image, its box grown by the recogniser's
// margins, and cropped from the grey image (after the recogniser's pre-filter) and from
// the binary image (255 = stroke).
#pragma once

#include <cstdint>
#include <vector>

#include "glyph_image.h"
#include "model_specs.h"
#include "rng.h"

namespace learn {

struct GlyphSample {
  char label = 0;
  char reader = 0;  // harvested crops: the recogniser whose stage cut it ('A' or 'B'); drawn: 0
  GlyphImage grey;
  GlyphImage binary;
};

// One sample of the spec's content for the label, drawn from rng; false when the drawing
// gave no usable glyph (the caller tries again with the next stream).
bool MakeGlyphSample(const ModelSpec& spec, char label, plategen::Rng& rng, GlyphSample* out);

// The same, trying streams derived from seed until one gives a glyph.
GlyphSample MakeGlyphSampleFromSeed(const ModelSpec& spec, char label, uint64_t seed);

// The image as the camera's frame holds it and the recogniser's normaliser scales it up:
// averaged down by `factor`, blurred there by the lens (Gaussian `sigma`) and by motion
// (`motion` pixels across, 0: none), and resampled back to its size (bilinear).
void SeenAtFrameScale(GlyphImage& grey, double factor, double sigma, int motion);

// The characters a label stands for (a digit, a syllable, the two syllables of a region
// name; for a consonant class the usage letters that start with it).
std::vector<char32_t> CharactersOfLabel(const ModelSpec& spec, char label);

}  // namespace learn
