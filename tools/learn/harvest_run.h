// The harvest pass: generated vehicle frames (training typefaces and a seed stream of
// their own) read by the station's recogniser (plate finder, recogniser A and B), with
// every digit, region name, region syllable and usage-letter glyph its readers cut and
// hand to their feature extractors written out, labelled from the frame's truth, in the
// folder layout of harvest.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace learn {

struct HarvestOptions {
  std::string dir;          // the harvest folder (its model folders are emptied first)
  int frames_per_kind = 120;
  // Frames of every kind whose region names, region syllables and letters are harvested
  // (0: frames_per_kind); frames beyond frames_per_kind give no digits.
  int hangul_frames_per_kind = 0;
  uint64_t seed = 9000000;  // frame seeds: seed + 10,000 x kind + i
  int threads = 4;          // at most 4 (the recogniser's instances)
  std::vector<int> kinds;   // the plate kinds to render (empty: every kind)
};

// The glyph fields of plate::GlyphField: digit, region name, first region syllable,
// region syllable, usage letter.
inline constexpr int kGlyphFields = 5;

struct HarvestCounts {
  int frames = 0;
  int plates_used = 0;  // frames whose plate was found and whose serial was placed
  int glyphs = 0;
  int by_field[kGlyphFields] = {};  // glyphs written, by plate::GlyphField
};

HarvestCounts RunHarvest(const HarvestOptions& options);

}  // namespace learn
