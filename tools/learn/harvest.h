// Samples harvested from the recognisers' own localisation (the second pass of the
// trainer, once the plate finder and readers cut glyphs from generated plates), read
// from a folder:
//   <dir>/<model>/<hh>_<name>.pgm      the grey crop as the reader hands it to the
//   <dir>/<model>/<hh>_<name>.bin.pgm  extractor, and its binary crop (255 = stroke);
//                                      hh is the label byte in two hex digits
//   <dir>/<learn name>.txt             layout sets ("rf.lrn.txt"): one vector a line,
//                                      "<hh> <boxes> v0 v1 ... v(4 boxes - 1)"
// <name> is <frame seed, 9 digits>_<A or B: the recogniser that cut it><its number>.
// <model> is the learn-data name without ".lrn" (pn_gray, hl_gray ...). Files are read in
// name order, so a folder always gives the same samples.
#pragma once

#include <string>
#include <vector>

#include "glyph_samples.h"
#include "layout_samples.h"

namespace learn {

// Binary PGM (P5, 8 bits); false for anything else.
bool ReadPgm(const std::string& path, GlyphImage* image);

// The harvested glyphs of a model whose label is in the alphabet; none for a missing folder.
// With first_frames > 0, only the glyphs of frames whose index within their kind is below
// it (files named <hh>_<frame seed, 9 digits>_..., the harvest pass's seeds step by one
// frame and 10,000 a kind).
std::vector<GlyphSample> ReadHarvestedGlyphs(const std::string& dir, const std::string& learn_name,
                                             const std::string& alphabet, int first_frames = 0);
// The harvested layout vectors of a layout set.
std::vector<LayoutVector> ReadHarvestedLayouts(const std::string& dir, const std::string& learn_name,
                                               const std::string& alphabet);

}  // namespace learn
