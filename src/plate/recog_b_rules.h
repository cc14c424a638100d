// Recogniser B's votes and shape rules: the vote over the readings of several levels, the
// six-or-eight decision of the kind-12 digits, and the rules that tell similar Hangul
// consonants, vowels and syllables apart by measuring a level's binary glyph again.
// Glyphs are row tables with their width and height; a pixel is set when nonzero.
#pragma once

#include <cstdint>

#include "plate/image_helpers.h"
#include "plate/plate_types.h"
#include "plate/recog_b_types.h"

namespace plate {

// One vote per entry whose label is not 0 and whose score lies below the cutoff; among
// the labels with the most votes the entry of the smallest score (first on ties) wins
// when that score lies below the cutoff. 0 when nothing wins. x and y place the debug text.
uint8_t VoteCharacterLabelsB(int x, int y, int count, const uint8_t* labels, const float* scores, float cutoff);

// 1.0 when a row of the band (cut from the level image) has its rightmost set pixel left
// of fraction x the band width; 0.0 otherwise or for an empty band.
float MeasureOpenRightBand(const PixelRect& band, Rows const* levels, Rows work, int level, float fraction,
                           int debug_level, int column);
// A digit read as '6' or '8': '6' when the band right of its middle opens, else '8'; the
// score becomes score x 0.1 + 0.5.
void DecideSixOrEightB(Rows const* levels, Rows work, int level, uint8_t* label, float* score, const PixelRect& box,
                       int debug_level, int column);

// The region of two syllables (region syllable codes, upper or left first) as four CP949
// bytes: one of the sixteen region names (경 over 원 reads 강원, 전 under 인 reads 천),
// else four spaces.
void ComposeRegionSyllables(uint8_t upper, uint8_t lower, char* result);

// The labels the consonant rules answer with (small-glyph consonant codes) and the
// syllable rules answer with (whole-syllable character codes).
namespace hangulb {
inline constexpr uint8_t kIeung = 'o';   // ㅇ
inline constexpr uint8_t kMieum = 'm';   // ㅁ
inline constexpr uint8_t kJieut = 'j';   // ㅈ
inline constexpr uint8_t kChieut = 'c';  // ㅊ
inline constexpr uint8_t kDigeut = 'd';  // ㄷ
inline constexpr uint8_t kEo = 'j';      // 어
inline constexpr uint8_t kMeo = 'm';     // 머
inline constexpr uint8_t kBo = 'r';      // 보
inline constexpr uint8_t kMo = 'U';      // 모
inline constexpr uint8_t kO = 'X';       // 오
inline constexpr uint8_t kBu = '9';      // 부
inline constexpr uint8_t kMu = '8';      // 무
inline constexpr uint8_t kU = '!';       // 우
inline constexpr uint8_t kDo = 'S';      // 도
inline constexpr uint8_t kRo = 'T';      // 로
inline constexpr uint8_t kLayoutVowelRight = 'v';
inline constexpr uint8_t kLayoutDoubleTop = 'b';
}  // namespace hangulb

// The longest run of set pixels in the top quarter of a consonant glyph's inked rows, as a
// fraction of the glyph's width (0 for an empty glyph): a ㄷ's or ㄱ's top bar spans it, a
// ㄴ's stem does not.
float TopRunOfConsonantB(Rows glyph, int w, int h);

// Whether a consonant glyph encloses clear pixels that no path of clear pixels joins to its
// border, a thirtieth of the glyph or more (four pixels at least): the counter of a ㅇ or
// ㅁ, which a ㄱ's open strokes never enclose.
bool CounterInConsonantB(Rows glyph, int w, int h);

// The vowel drawn below the consonant, from the vowel glyphs of the levels whose reading
// is the chosen level's and whose layout is the requested one: 1 ㅗ, 2 ㅜ, 0 ㅡ, -1
// undecided.
int DecideVowelByScanB(int kind, int n, const uint8_t* layouts, uint8_t requested, int chosen,
                       const uint8_t* readings, const int* widths, const int* heights, Rows const* glyphs);
// ㅇ or ㅁ from the distance of the sides to the glyph's outer columns (kinds 4 and 6).
uint8_t DecideIeungMieum4B(int kind, int mode, int level, const int* widths, const int* heights, Rows const* glyphs);
// ㅈ or ㅊ from the top of the glyph (kind 12 only).
uint8_t DecideJieutChieutB(int kind, int level, const int* widths, const int* heights, Rows const* glyphs);
// ㄷ or ㅁ from the strokes that run down from the top on the two sides.
uint8_t DecideDigeutMieum55B(int level, const int* widths, const int* heights, Rows const* glyphs);

// The rules that use the recogniser instance's scratch: a grey copy, a binary image and
// a corner window.
class CShapeRulesB {
 public:
  static constexpr int kScratch = 100;

  CShapeRulesB();

  // ㅇ or ㅁ from the emptiness of the two top corners; mode 0 plain, 1 after a syllable
  // read as ㅇ or ㅁ over ㅜ, 2 for a level laid out with the vowel on the right.
  uint8_t DecideIeungMieumB(const uint8_t* layouts, int kind, int mode, int level, const int* widths,
                            const int* heights, Rows const* glyphs);
  // 어 or 머 from the two left corners of the consonant.
  uint8_t DecideEoMeoB(int kind, int level, const int* widths, const int* heights, Rows const* glyphs);

  // Syllable rules on the level's glyph. store32 holds the 32 x 48 normalised glyphs,
  // store64 the crop-size glyphs (64 columns, at most 96 rows), per level.
  uint8_t DecideBoMoB(int level, const FieldRecord& record);
  uint8_t DecideOMoB(Rows const* store64, int level, const FieldRecord& record);
  uint8_t DecideBuMuU4B(Rows const* store32, int level, const FieldRecord& record);
  uint8_t DecideUMuB(Rows const* store32, int level, const FieldRecord& record);
  uint8_t DecideUMu2B(Rows const* store32, int level, const FieldRecord& record);
  uint8_t DecideDoMoB(Rows const* store32, int level, const FieldRecord& record);
  uint8_t DecideDoRoMo55B(Rows const* store32, int level, const FieldRecord& record, Rows consonant);

  Rows gray() const { return m_gray.rows(); }
  Rows binary() const { return m_binary.rows(); }

 private:
  // Copies w x h of the glyph into the grey scratch, thresholds it into the binary
  // scratch and clears columns 0, 1, w-2, w-1 and rows 0, 1.
  void PrepareGlyph(Rows glyph, int w, int h, int threshold);

  ByteMatrix m_gray;
  ByteMatrix m_binary;
  uint8_t m_window[7][6] = {};
};

}  // namespace plate
