// The plate kinds the generator draws, their layouts in millimetres, their contents and
// the text the station reports for them.
//
// Kinds (the recognisers' kind codes) and their paint, which is also how the station's
// camera sees them: the plate finder looks for kinds 0, 4 and 12 among characters lighter
// than their surroundings and for kinds 3, 8, 9 and 19 among darker ones, recogniser A's
// digit reader inverts kinds 1, 3, 8, 9 and 19 and recogniser B the odd kinds below 8 and
// kinds 8 to 11, so that both read light characters.
//   0, 2   private two-row plate: region name and region number above, letter and four
//          digits below, light characters on green (2: the wide form)
//   1, 3   commercial two-row plate, the same layout, dark characters on yellow, with the
//          commercial letters (3: the wide form)
//   4, 6   two rows without region: class digits and letter above, four digits below,
//          light characters on green (6: the wide form)
//   8, 11  short one-row plate, digits, letter, digits, dark on white (11: the wide form)
//   9      long one-row plate, two class digits, letter, four digits, dark on white
//   10     long one-row commercial plate with the region as two stacked syllables at the
//          left, dark on yellow
//   12     two-row plate of construction machines, region syllables side by side above,
//          digits, letter and digits below, light characters on green
//   19     long one-row plate with three class digits (eight characters) and a
//          hologram strip at the left, dark on white
// The kinds 5, 7, 13 to 18 and 20 to 22 have no layout of their own and are not drawn.
#pragma once

#include <QRectF>
#include <string>
#include <vector>

#include "rng.h"

namespace plategen {

enum class Ground { White, Yellow, Green };

// What a character cell holds.
enum class Role { Digit, Letter, Region };

struct PlateKind {
  int kind;
  const char* name;
  double width_mm;
  double height_mm;
  bool wide;             // the wide form: drawn wider than 1.15 x the reference plate width
  bool light_on_dark;    // light characters on a darker ground
};

// The kinds that are drawn, in kind order.
const std::vector<PlateKind>& PlateKinds();
// The kind's entry; null for a kind without a layout.
const PlateKind* FindPlateKind(int kind);

// The characters of one plate.
struct PlateContent {
  char region = 0;           // region name code; 0 for plates without a region
  std::string class_digits;  // "12"; one digit on older region plates; three on kind 19
  char letter = 0;           // usage letter (character code)
  std::string serial;        // four digits
};

struct PlacedChar {
  Role role;
  char32_t ch;
  char label;      // digit, usage-letter code or region syllable code
  QRectF box;      // the character's cell, millimetres from the plate's top-left corner
};

struct PlateDescription {
  int kind = 0;
  Ground ground = Ground::White;
  double width_mm = 0;
  double height_mm = 0;
  PlateContent content;
  std::vector<PlacedChar> chars;
  std::string text_cp949;  // the station's reading: 12 characters (13 on kind 19)
  std::string text_utf8;
};

// The usage-letter code of delivery plates (배).
inline constexpr char kDeliveryLetter = 'B';

// A random content for the kind (region, digits and letter as plates of that kind carry).
PlateContent RandomContent(int kind, Rng& rng);
// Lays the content out on the kind's plate; with rng the layout varies a little (plate
// makers differ), without it the nominal layout is used. An empty description (kind -1)
// for a kind without a layout or a content that does not fit it.
PlateDescription DescribePlate(int kind, const PlateContent& content, Rng* rng = nullptr);
// The station's text of a content on a kind, CP949.
std::string PlateTextCp949(int kind, const PlateContent& content);

}  // namespace plategen
