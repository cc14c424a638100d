// The recognisers' prototype models as the trainer makes them: size, label alphabet,
// feature grid and mode, which recogniser's extractor reads them, and the glyphs (or
// stroke layouts) their prototypes are learnt from.
#pragma once

#include <string>
#include <vector>

namespace learn {

// What the samples of a model show.
enum class Content {
  Digit,           // one digit as in the plate rows
  SmallDigit,      // a class digit of the small upper row
  WideDigit,       // a digit in a wide box
  UsageLetter,     // a whole usage letter
  Consonant,       // the consonant part of a usage letter
  RegionName,      // the two syllables of a region name
  RegionSyllable,  // one region syllable
  StrokeLayout,    // han.lrn: stroke boxes of a usage letter
  RowLayout,       // rf.lrn: segment boxes of the region row of older plates
};

// The grey image the recogniser hands to the extractor together with the binary crop.
enum class Prefilter { None, HorizontalMean3, VerticalMean3, Mean3x3 };

struct GlyphShape {
  double min_height = 20;  // ink height in pixels
  double max_height = 40;
  double min_aspect = 0.5;  // ink width over height (digits: of a '0'; names: of the whole name)
  double max_aspect = 1.0;
  int grow_left = 2;        // the recogniser grows the found box by these margins
  int grow_top = 2;
  int grow_right = 2;
  int grow_bottom = 2;
  Prefilter prefilter = Prefilter::None;
  double widen_to = 0.0;    // a narrower box is widened to this share of the height (0: never)
  // Share of the glyphs seen as the camera sees them: drawn at the frame's scale (the
  // normalised plate is 1.6 to 2.8 times the frame's pixels), blurred by the lens and at
  // times by motion there, and scaled up again (0: none; the drawing takes no extra draw).
  double camera_share = 0.0;
  // Share of the glyphs lit as the night frames light them: dark levels (15 to 140), faint
  // contrast (18 to 60) and more noise (0: none; the drawing takes no extra draw).
  double night_share = 0.0;
  // Glyphs seen as the camera sees them drawn beside the others, as a share of a label's
  // training glyphs (0.5: half as many again): the drawn glyphs stay what they are, so the
  // table keeps its sharp shapes and adds the blurred ones (0: none; the held-out glyphs
  // are never added to).
  double camera_extra = 0.0;
  // Share of the glyphs of the digits in `hand_digits`, when drawn in a stroke face, that
  // take that digit's hand-lettered shape (a 1 with a long flag and a tail, a looped 2, an
  // open 4 leaning over, a barred 7, a 9 whose stem hooks left), a thinner pen, often round
  // pen ends, and a lean to the right (0: none; the drawing takes no extra draw).
  double hand_share = 0.0;
  std::string hand_digits;
  // Share of those hand-lettered glyphs written with a broad pen (`StrokeFaceParams::nib`):
  // strokes wide across the pen's angle and thin along it, as pen and brush lettering
  // shows them (0: none; the drawing takes no extra draw).
  double hand_nib = 0.0;
};

struct ModelSpec {
  std::string name;         // learn-data name, such as "pn_gray.lrn"
  std::string symbol;       // the table's C++ name
  std::string file;         // its source file in src/plate/models/
  std::string comment;      // first line of the source file
  int slot = 0;             // layout sets: the slot of this model
  int count = 0;            // prototypes
  int length = 0;           // values per prototype
  std::string alphabet;     // labels the model may carry
  std::string alphabet_symbol;  // the code_tables.h constant of that alphabet
  Content content = Content::Digit;
  int grid_w = 0;           // feature grid (glyph models)
  int grid_h = 0;
  int mode = 1;             // feature mode: 1 grey gradients, 0 binary gradients
  bool recog_a = true;      // run through recogniser A's extractor
  bool recog_b = false;     // and through recogniser B's
  GlyphShape shape;
  int train_per_label = 400;
  int test_per_label = 150;
  // Labels the readers confuse with one another on plates: each gets train_per_label x
  // confused_weight training glyphs (the first train_per_label of them the same as an
  // unweighted label's), so it also gets that much more of the prototype share. The
  // held-out glyphs stay test_per_label a label.
  std::string confused_labels;
  double confused_weight = 1.0;
  // False: the prototypes are shared out as without the extra glyphs (they only move
  // the boundaries).
  bool confused_prototypes = true;
  // Whether the harvested glyphs of the model join its training set (--harvest). Off for
  // the models whose tables did not read more plates with them (docs/plate-models.md,
  // "Region and letter tables from the readers' own crops").
  bool takes_harvest = true;
  // The harvested glyphs taken: those of the first harvest_frames frames of each kind
  // (0: all), each harvest_repeat times.
  int harvest_frames = 0;
  int harvest_repeat = 1;
  // True: each harvested crop goes only through the extractor of the recogniser that cut
  // it, so that the table learns each reader's own crops (false: through both).
  bool harvest_own_reader = false;
};

// Every model of both recognisers, the layout sets slot by slot.
const std::vector<ModelSpec>& AllModelSpecs();
// The models of a learn-data name ("rf.lrn" gives its eight slots); empty for none.
std::vector<const ModelSpec*> FindModelSpecs(const std::string& name);
// True for the digit models (the stricter accuracy bar).
bool IsDigitModel(const ModelSpec& spec);

}  // namespace learn
