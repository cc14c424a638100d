// Labelled layout vectors for the two layout sets, made the way recogniser A's locators
// make them from a plate image (bright strokes on a darker ground):
// - han.lrn: a usage letter is drawn in a letter area, binarised at the letter-area
//   locator's eight levels, its regions sorted through the locator's vertical, horizontal
//   and compact stroke lists, and each level's strokes encoded against their bound box
//   (50 units per 0.15 x 210 pixels across, per 0.3 x 110 down).
// - rf.lrn: the region row of an older two-row plate is cut out of the normalised plate
//   as the digit reader's number area, binarised at the localiser's seven shift levels,
//   sorted through its stroke lists into row segments, merged, and encoded against the
//   row box (55 units per 0.15 x 210 pixels across, per 0.3 x 110 down); recogniser B
//   encodes the same row at about 0.91 of that size, so each row gives both scalings.
// The label of a stroke layout follows from which strokes belong to the consonant and
// which to the vowel (docs/plate-models.md lists the classes). A row layout is labelled
// by the number of its region digits only, with the codes whose name is read from the
// glyphs: 'a' one digit, '0' two digits.
#pragma once

#include <cstdint>
#include <vector>

namespace learn {

struct LayoutVector {
  char label = 0;
  int boxes = 0;                // strokes or segments
  std::vector<uint8_t> values;  // 4 x boxes
};

// The vectors of one drawn letter (one per level with 1 to 7 strokes and a label).
std::vector<LayoutVector> MakeStrokeLayouts(uint64_t seed);
// The vectors of one drawn region row (one or two per level with 2 to 9 segments).
std::vector<LayoutVector> MakeRowLayouts(uint64_t seed);

// The same layout with its largest box broken in two, as a stroke or segment breaks at a
// higher binarisation level: across its longer side for strokes, across its width for
// row segments (which stay ordered by their left edges). Stands in for the drawings of
// the rare box counts that the generator seldom gives.
LayoutVector SplitLargestBox(const LayoutVector& v, bool row, double where);

}  // namespace learn
