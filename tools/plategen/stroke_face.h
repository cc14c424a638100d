// A plate-style typeface drawn by code: the digits and the Hangul syllables of plates
// built from stroke skeletons (lines and rounded corners) and stroked with one pen, in
// the plain, condensed, uniform-stroke style of plate lettering. Its parameters (stroke
// width, terminals, corner radius, proportions, condensing and a few shape variants)
// make a family of faces that no installed font has.
#pragma once

#include <QPainterPath>
#include <cstdint>
#include <string>

namespace plategen {

struct StrokeFaceParams {
  double stroke = 0.13;        // pen width, a fraction of the glyph height
  int cap = 0;                 // terminals: 0 flat, 1 square, 2 round
  bool round_join = false;     // corners of the skeleton: mitred or round
  double radius = 0.35;        // corner radius of the digits' bowls, a fraction of their width
  double digit_aspect = 0.5;   // digit width / height
  double hangul_aspect = 0.95; // syllable width / height
  double split = 0.56;         // where a vertical vowel starts, a fraction of the syllable width
  double bar = 0.5;            // height of the horizontal vowel's bar, a fraction of the syllable
  bool one_foot = true;        // a foot bar under the 1
  bool four_open = false;      // a 4 open at the top
  double seven_lean = 0.35;    // how far the 7's stem leans left, a fraction of the width
  double top_ratio = 0.46;     // the 3, 8's upper bowl height share
  // Hand-lettered digit shapes, off on the faces of both streams (the trainer turns them on
  // for some of its digit glyphs): the written shapes that plate lettering does not have.
  double one_flag = 0.42;      // the 1's flag: how far left it reaches, a fraction of the width
  double one_flag_drop = 0.17; // and how far down, a fraction of the height
  bool one_tail = false;       // the 1 ends in a short tail to the right instead of a foot bar
  bool two_loop = false;       // the 2 has a round top and a small loop where it turns into its foot
  double four_lean = 0.12;     // an open 4's left stroke starts this far right of its foot
  bool seven_bar = false;      // a bar across the 7's stem
  double nine_hook = 0.0;      // the 9's stem curves left into a hook reaching this far (0: a plain turn)
  // A broad pen held at a fixed angle (0: the round pen of even width): the ink is the
  // pen's ellipse, `stroke` wide and `nib` times that thick, swept along the skeleton, so
  // strokes across the pen's angle are wide and strokes along it thin, as a brush or a
  // broad-nibbed pen writes. Off on the faces of both streams.
  double nib = 0.0;
  double nib_angle = 0.0;      // the pen's long axis, radians from the horizontal
};

// The parameters of face `index` of a stream (different streams give different faces).
StrokeFaceParams StrokeFaceFromSeed(uint64_t stream, int index);
std::string StrokeFaceName(const StrokeFaceParams& p);

// The outline of a character (y downwards, about 100 units high); empty for a character
// the face does not draw (it draws the digits, the Hangul syllables of plates and the
// capitals K, O, R).
QPainterPath StrokeFaceOutline(const StrokeFaceParams& p, char32_t ch);

}  // namespace plategen
