// Recogniser A's per-instance object: the models of every character class recogniser A
// reads, the work images and the sub-objects as the set-up makes them, and the reading:
// the per-kind readers (recog_a_read.cpp), the character reading stages
// (recog_a_stages.cpp), the letter reading (recog_a_letter.cpp) and the Hangul rules
// (recog_a_hangul_rules.cpp). The reading code only reads and overwrites what the set-up
// allocated. The entry point of the front end is in recog_a_read.h.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "plate/box_locators.h"
#include "plate/glyph_counters.h"
#include "plate/glyph_feature.h"
#include "plate/glyph_tap.h"
#include "plate/image_helpers.h"
#include "plate/mesh_model.h"
#include "plate/plate_records.h"
#include "plate/recog_a_digit_reader.h"
#include "plate/region_label.h"

namespace plate {

// The majority vote of a character position over its candidates: the most frequent label
// among the entries scored below the cutoff; among tied labels the entry with the
// smallest score below 1.0 (the earlier one on equal scores); its label when that score
// is below the cutoff, else 0. At debug level 2 the tied labels are drawn at (x, y + 20).
uint8_t VoteCharacterLabels(int x, int y, int count, const uint8_t* labels, const float* scores, float cutoff);
// The best score of the levels that voted for `label` under the cut-off; -1 where none did.
float VotedLabelScore(int count, const uint8_t* labels, const float* scores, float cutoff, uint8_t label);

// The region text (4 bytes CP949: a province, "a" and three blanks for a name read from
// its glyphs, or four blanks) and the layout class (0 to 3) of a row layout label.
int RowLayoutRegion(uint8_t label, char* text);
// The two-syllable region name of a two-row plate from its syllable codes (first, then
// second), with the corrections of the kind: 4 bytes of text, or four blanks when the
// pair names no region (returns 0).
int TwoRowRegionName(uint8_t first, uint8_t second, int kind, char* text);

// The clear pixels of a binary crop (w x h) that no path of clear pixels joins to its
// border: the hole of a ㅁ or ㅇ.
int EnclosedClearPixels(Rows binary, int w, int h);

// The clear pixels of a binary crop that no path of clear pixels joins to its border once
// every stroke is thickened by a pixel on each side: the hole of a ㅁ or ㅇ whose stroke a
// gap of one or two pixels broke (a bold ㅁ whose right post the threshold split). A ㄱ, ㄴ,
// ㄷ, ㅅ or ㅈ stays open: its open side is the height of its counter, wider than such a gap.
int EnclosedClearPixelsOverGaps(Rows binary, int w, int h);

// Whether a consonant's glyph (its crop's largest run of set pixels, 8 pixels either way at
// least) stands without a ㅂ's two posts and bottom bar: across the rows from 0.3 to 0.6 of
// its height the ink stands in from the box's two sides by 0.4 of its width or more
// together, and no run along a row of its bottom fifth reaches 0.6 of the width. A ㅂ's
// posts stand at both sides and its bottom bar joins them; a ㅅ's or ㅈ's legs spread from
// an apex in the middle and end in two feet apart. -1 where the glyph is too small (or its
// middle rows hold no ink), else 1 or 0.
int LegsApartShown(Rows binary, int w, int h);

// How clear the top corners of a consonant's glyph stand (its crop's largest run of set
// pixels, 8 pixels either way at least): in each top corner of the glyph's box, over its n
// top rows (n 0.3 of the box's smaller side), the clear pixels from the box's side to the
// first ink, n at most a row, as a share of n * n. The lesser of the two corners: near 0
// where a ㅁ's or ㄹ's top bar meets its post or ends square, 0.4 or more under an ㅇ's
// round crown. -1 where the glyph is too small.
float LeastClearTopCorner(Rows binary, int w, int h);

// The shape of a consonant's gaps, from its crop: within the box of its pieces (4-connected
// runs of set pixels a fifth of the largest or more: grain left out, a broken stroke kept),
// a row is a bar where it holds a run of half the box's width; every run of other rows with
// bars above and below is a gap, closed on a side where most of its rows hold ink in that
// quarter of the box. kDigeutGap where the one gap is closed on the left alone (a ㄷ: top
// bar, left post, bottom bar); kGapClosedRight where the first gap is closed on the right (a
// ㄹ's upper gap, a ㅁ's counter); 0 otherwise (no gap between bars, or a first gap open on
// the right among others); -1 where the box is under 8 pixels either way.
constexpr int kDigeutGap = 1;
constexpr int kGapClosedRight = 2;
int ConsonantGapShape(Rows binary, int w, int h);

class CPlateRecogA {
 public:
  // Gives the work images back to the system (they read as zero again and come back page
  // by page as a read writes them); for an idle reader, see ReleasePlateWorkMemory.
  void ReleaseImages();
  static constexpr int kRfSlots = 10;
  static constexpr int kHanSlots = 8;
  static constexpr int kCandidates = CCharBoxLocator::kLevels;     // 7 boxes per character position
  static constexpr int kLetterSlots = 15;                           // per-level letter state
  static constexpr int kLetterLevels = CLetterBoxLocator::kLevels;  // 8 levels in use

  // Constructs the feature extractor only.
  CPlateRecogA() = default;

  // The whole set-up: the shared parameter object, the digit reader, the area
  // localisers and their glyph images, the model sets in the order rf.lrn, han.lrn,
  // pn0.lrn, pn_gray.lrn, dn0.lrn, dn_gray.lrn, rn_gray.lrn, rn_bin.lrn, rh_gray.lrn,
  // dh_gray.lrn, gh_gray.lrn, hs_gray.lrn, hs_bin.lrn, hl_gray.lrn, bh_gray.lrn,
  // ch_gray.lrn (all from the built-in tables), then the work images.
  void SetUp();

  // Model loaders, each (learn-file name, switch): switch 0 builds from the built-in
  // tables, otherwise the named learn file is read.
  void LoadRowLayoutModels(const char* name, int from_file);
  void LoadHangulModels(const char* name, int from_file);
  void LoadSingleModel(const char* name, int from_file);

  CMeshModel* ModelByName(const char* name) const;

  // --- Reading by plate kind ----------------------------------------------------------------
  // Reads one candidate: the digit reader, then the reader of the kind the candidate
  // arrived with, then the plate text (see recog_a_read.h).
  void ReadPlateByKind(PLATECANDINFO* candidate, Rows plate_rows, Rows image_rows, char* text, PLATESEGINFO segments);
  // Copies n places of the digit reader's counter_denied() to m_counterDenied from `at` on.
  void NoteCounterDenied(const char* denied, int n, int at);
  void ReadRegionNamePlate(PLATECANDINFO* candidate, CPlateDigitReader* reader, char* text);
  void ReadLetterWithoutUpperRow(CPlateDigitReader* reader, char* text);
  void ReadClassDigitsPlate(PLATECANDINFO* candidate, CPlateDigitReader* reader, char* text);
  void ReadLetterPlate(PLATECANDINFO* candidate, CPlateDigitReader* reader, char* text);
  // The letter step of every reader: letter is 3 bytes (syllable and NUL, or empty).
  void ReadPlateLetter(char* letter, int kind, PLATEAREAINFO* area);
  void SelectNumberLocaliser(int size_class);
  // 루 read on a class-digit plate becomes 무 or 두 when two levels see that initial.
  // An unread letter whose strokes touched the area's side, read again from a widened area.
  void ReadLetterOfWidenedArea(CPlateDigitReader* reader, int kind, char* letter);
  // An unread small letter of a class-digit plate, read again from its area smoothed.
  void ReadLetterOfSmoothedArea(CPlateDigitReader* reader, int kind, char* letter);
  // An unread letter of a dimly lit plate of the other kinds, read again from its area smoothed.
  void ReadLetterOfSmoothedDimArea(CPlateDigitReader* reader, int kind, char* letter);
  // The letter locator's mean ground-over-ink difference under which a plate counts as dim.
  static constexpr double kDimLetterMeanDiff = 10.0;
  // Under this the letter stands barely over the grain, and the mean draws strokes of the grain.
  static constexpr double kFaintLetterMeanDiff = 4.0;
  // A region name no level read, read again from the number area smoothed.
  void ReadRegionNameOfSmoothedArea(CPlateDigitReader* reader, int layout, const char* digits, char* region);
  // A stacked region name (kinds 10 and 12) no level read, read again from the number area smoothed.
  void ReadTwoRowRegionOfSmoothedArea(CPlateDigitReader* reader, int kind, char* region);
  // Whether no level of the smoothed read read `name` (region text) surely and more than
  // half the levels that read the row hold one other name second.
  bool SmoothedNameTornOnEveryLevel(const char* name) const;
  void ResolveRuLetter(char* letter);

  // --- Character reading stages ---------------------------------------------------------------
  void LocateRowCandidates(PLATEAREAINFO* area, int kind, int flat);
  int ClassifyRowLayouts();
  int VoteRowLayout(char* region_text);
  void ReadRegionNumber(int mode, int tall_variant, char* out);
  void ReadRegionName(char* text);
  void ReadRegionFirstSyllable(char* text);
  uint8_t UnsureFirstSyllable(char code) const;
  // The province's first syllable of a name the name model read surely by itself, where
  // the first-syllable model read no province's syllable (0: none).
  uint8_t NameBackedFirstSyllable(char code) const;
  // The province's first syllable the first-syllable model reads where the name model was
  // sure of the name's part (남 or 북) only (0: none).
  uint8_t PartOnlyProvince(char code) const;
  void ReadUnsureRegionName(char* text);
  // The name voted where four levels or more read it surely by themselves and no level
  // read another name (0: none).
  uint8_t NameReadOnManyLevels(uint8_t code) const;
  // The name of the one level of the name model that read the row, where it read it
  // surely by itself (0: none, or more levels read).
  uint8_t LoneLevelReadSurely() const;
  // The name of no province every level of the name model read first, none surely (four
  // levels or more; 0: none).
  uint8_t UnanimousUnsureName() const;
  // Kinds 0-3: the other name every level sure of `code` holds second, where the
  // first-syllable model names that name's first syllable on every level that read it and
  // `code`'s on none (0: none).
  uint8_t SecondNameBackedByFirstSyllable(uint8_t code);
  // A name of no province read surely on one level only, on a row where no level holds
  // a first syllable the first-syllable model can read.
  bool LoneSureNameDisputed(uint8_t code);
  // More levels read one other name (unsurely) than the lone sure level's, and the
  // first-syllable model reads that name's first syllable on some level.
  bool LoneSureNameOutnumbered(uint8_t code) const;
  // A name of no province read surely on two levels only, on a row where no level holds a
  // first syllable the first-syllable model can read.
  bool TwoSureLevelsWithoutFirstSyllable(uint8_t code);
  // A name of a province part (남 or 북) that no level read surely for itself (its votes
  // the sure part of two names of that part), where some level read another name surely.
  bool PartVotesAgainstSureName(uint8_t code) const;
  // 부산 or 울산 read surely on two levels at most (광주 or 제주 on one), where another level
  // reads the other of the two first and no level of the first-syllable model reads the
  // name's own first syllable.
  bool TwinNameReadFirstElsewhere(uint8_t code) const;
  // Kinds 0-3: a name of no province whose first syllable the first-syllable model holds on
  // none of its levels (four or more), one of which reads another name's first syllable.
  bool OwnFirstSyllableOnNoLevel(uint8_t code);
  // Kinds 10 and 12: the completion of a sure syllable by `partner` rests on second labels
  // only, the other row's first labels making another region with the sure row's.
  bool FirstLabelsNameAnotherRegion(int sure_at, uint8_t sure, uint8_t partner) const;
  // Kinds 10 and 12: 서 read on every upper level, surely on most, over 종 or 울 on every
  // lower level, 울 held on some and no 종 read as surely as a 세종's, read 서울.
  void SureSeoOverJongOrUlNamesSeoul(uint8_t* first, uint8_t* second, int kind);
  void ReadTwoRowRegion12(char* text);
  void ReadTwoRowRegion10(char* text);
  void CompleteTwoRowRegion(uint8_t* first, uint8_t* second) const;
  // Kinds 10 and 12: a syllable read surely on one level whose second label makes another
  // region with the other syllable.
  bool LoneLevelNamesTwoRegions(uint8_t first, uint8_t second, int kind) const;
  // Kinds 10 and 12: a lower 전 or 산 (서 or 기), the pair the syllable rules take as one,
  // that makes no region with the upper syllable, where its partner does and the levels
  // that read it hold the partner as their second label (0: none).
  uint8_t PairedLowerSyllable(uint8_t first, uint8_t second, int kind) const;
  // Kinds 10 and 12: two syllables read that make no region, completed from the one read
  // surely on two levels or more as CompleteTwoRowRegion completes a lone one.
  void CompletePairOfNoRegion(uint8_t* first, uint8_t* second, int kind) const;
  // Kinds 10 and 12: a lower 기 that no level read as 기 (each one an unsure 경).
  bool GiOnlyFromUnsureKyeong(uint8_t first, uint8_t second) const;
  // Kinds 10 and 12: a lower 기 whose every sure level was an unsure 경.
  bool GiVotedOnlyByUnsureKyeong(uint8_t second) const;
  // Kinds 10 and 12: a syllable read surely on one level where another level of its row
  // reads another label surely, and the other syllable is sure on fewer than half of its
  // row's levels.
  bool LoneSureSyllableOutweighed(uint8_t first, uint8_t second) const;
  // Kinds 10 and 12: a province's upper syllable (경, 전, 충) read surely on one level at
  // most, where more levels read another province's syllable first, sure or not.
  bool ProvinceSyllableOutnumbered(uint8_t first) const;
  // Kinds 10 and 12: two syllables that make no region, replaced by the one label every
  // level of each row read (UnanimousRowLevels or more), where those two make a region.
  void UnanimousUnsureRows(uint8_t* first, uint8_t* second, int kind) const;
  // Kinds 10 and 12: whether a level of the upper row holds the twin of its syllable (부/울,
  // 광/제) second over a lower syllable the two share (산, 주).
  bool UpperRowHoldsOtherRegion(uint8_t upper, uint8_t lower) const;
  // The levels UnanimousUnsureRows wants reading each row: four on kind 10, five else.
  static int UnanimousRowLevels(int kind);
  // Kinds 10 and 12: the province syllable above a sure 남 or 북 that the levels read
  // unsurely (0: none).
  uint8_t UnsureProvinceSyllable() const;
  // Kinds 10 and 12: whether a 경 over 남 or 북 rests on unsure upper levels none of whose
  // crops shows a counter in its lower part (kRingTop): the ㅇ under a 경, where 전 has ㄴ.
  bool GuessedKyeongWithoutRing(uint8_t first, uint8_t second) const;
  // Kinds 10 and 12: whether a 경 over 남 or 북 has most of its upper levels that read 경
  // show a ㅊ's tick at the top (TopStrokeClearance, kTickClearance): a 충.
  bool KyeongWithChieutTick(uint8_t first, uint8_t second) const;
  // Kinds 10 and 12: whether an upper syllable named 대 has most of its upper levels show a
  // ㅇ walled by its own ring in the glyph's left part (kRingRight, kRingWall): a 인.
  bool DaeWithIeungRing(uint8_t first) const;
  // Kinds 10 and 12: the upper syllable the levels name for a sure lower syllable that
  // ends two regions' names (0: none, or more than one named).
  uint8_t NamedUpperPartner(uint8_t lower) const;
  // Kinds 10 and 12: the lower syllable every level of the lower row names, first or
  // second, for a sure upper syllable that begins several regions' names (0: none).
  uint8_t NamedLowerPartner(uint8_t upper) const;
  // Kinds 0-3: the province syllable where the name model's first label is one province's
  // name on every level that read it and the first-syllable model's first labels name that
  // province on most levels and no other on any (0: none).
  uint8_t FirstLabelsNameOneProvince(char code) const;
  // Kinds 0-3: the province syllable where the name model read the province's name surely
  // on every level that read it (three or more) and the first-syllable model names that
  // province's syllable on two levels or more and another province's on none (0: none).
  uint8_t SureNameNoOtherProvinceSyllable(char code) const;
  // Kinds 0-3: the province syllable where the name model read the province's name first on
  // every level that read it, surely on three levels or more, and the first-syllable model
  // holds another province's syllable on no level, first or second (0: none).
  uint8_t NameOnEveryLevelNoOtherProvinceSyllable(char code) const;
  // Kinds 10 and 12: a row every level of which (four or more) read one syllable that makes
  // a region with one partner only, completed by that partner where every level of the
  // other row (three or more) names it first or second.
  void UnanimousRowNamesPartner(uint8_t* first, uint8_t* second, int kind) const;
  // Kinds 10 and 12: the label every level that read the row (four or more) read (0: none).
  uint8_t UnanimousRowLabel(int at) const;
  // Kinds 10 and 12, the partner rule: whether the other row read a syllable other than
  // the partner surely on more levels than the unanimous row (`at`) read its own surely.
  bool PartnerRowOutweighs(int at, uint8_t label, uint8_t partner) const;
  // Kinds 10 and 12, the partner rule: whether the unanimous row's second labels make
  // another region with the other row's most-read label, each on all its row's levels but one.
  bool SecondLabelsNameOtherRegion(int at, uint8_t label, uint8_t partner, int kind) const;
  // Kinds 10 and 12, the partner rule: whether no level of the other row read the partner
  // (or a syllable the pair table takes for it) first, each holding it second at most.
  bool PartnerReadFirstOnNoLevel(int at, uint8_t label, uint8_t partner) const;
  // Kinds 10 and 12: whether some level of the row (0 lower, 1 upper) read a label other
  // than `label` surely.
  bool RowSureOfOtherThan(int row, uint8_t label) const;
  bool SureSyllablesPartnerUnheld(int row, uint8_t partner, int at) const;
  // Whether a label of the other row names the region the unanimous row's `label` makes
  // with `partner` (the partner, or a syllable the pair table takes for it).
  bool NamesPartner(int at, uint8_t label, uint8_t partner, uint8_t syllable) const;
  void SureRowNamesPartnerOverUnpairedRow(uint8_t* first, uint8_t* second, int kind) const;
  // Kinds 10 and 12: a lower row every level of which read 산 or 주, completed by the one of
  // its two partners (부 or 울, 광 or 제) most upper levels read first, where no upper level
  // holds the other.
  void UnanimousLowerNamesReadPartner(uint8_t* first, uint8_t* second, int kind) const;
  // Kinds 10 and 12: a lower row read 남 or 북 surely on every level, completed by the one
  // province syllable every upper level holds first or second beside a label that pairs
  // with nothing below.
  void SureLowerNamesTheOnePartnerUpperLevelsHold(uint8_t* first, uint8_t* second, int kind) const;
  // Kinds 10 and 12: an upper row read alike and surely on every level, completed by the
  // region every lower level names with it through one label, first or second, beside a
  // label that makes no region with the upper row.
  void SureUpperNamesThePartnerLowerLevelsHold(uint8_t* first, uint8_t* second, int kind) const;
  // Kinds 0-3: the name's levels split evenly between it and one other name of its part,
  // and every first-syllable level that read anything names the other name's province
  // syllable first or second.
  bool NamesSplitAcrossProvinces(char name) const;
  // Whether every level of the first-syllable model (three or more) holds the province
  // syllable of the province name `name`, first or second, and none another province's.
  bool ProvinceBackedOnEveryLevel(uint8_t name) const;
  // Whether a name level that read the province's name names its part (sure by itself,
  // or torn with a name of the same part only).
  bool NamesPartOfName(int level, char code) const;
  // Kinds 10 and 12: the other of the pair 전/산 (서/기) for a lower syllable voted that
  // makes no region under a sure upper one, where the upper row names no other region the
  // pair could make (0: none).
  uint8_t PairedLowerUnderSureUpper(uint8_t first, uint8_t second, int kind) const;
  // Whether a lone syllable's completion rests on two sure levels against an other row
  // that fewer than half the levels read and none read the partner near the cut-off.
  bool CompletionOnFaintRow(int sure_levels, int other_at, uint8_t partner) const;
  // Whether a label of the row other than the sure syllable's makes with it, through the
  // pair table's confusions, the region the partner makes.
  bool NamesRegionThroughPairTable(uint8_t sure, int sure_at, uint8_t partner, uint8_t label) const;
  void ExtractDigitFeatures(const PixelRect* boxes, const int* flags, int position);
  void WholeClassDigitFlags(int position, int* flags) const;
  bool CutDigitInDoubt(int position) const;
  bool RegionDigitsReadAtOnePlace() const;
  bool OneWithABarAtItsTop(int position) const;
  bool TopDeniesOne(int position) const;
  // A measure of each level that voted the region digit at position as digit (a glyph
  // measure of similar_digits.h), into shares; returns how many levels it measured.
  int VotingLevelShares(int position, char digit, float (*measure)(Rows, int, int, const PixelRect&),
                        float* shares) const;
  // Whether the levels that read the region digit 5 show a loop above its middle
  // (UpperLoopDeniesFive): a 9 or a 6 read 5.
  bool LoopDeniesFive(int position) const;
  // Whether the levels that voted a region digit 6 show both sides of an upper loop
  // (UpperSidesDenySix): an 8 read 6.
  bool SidesDenySix(int position) const;
  // Whether a level that voted a region digit 1 shows a counter in the grey image
  // (GreyCounterInBox): a 9 whose loop the level lost.
  bool GreyLoopDeniesOne(int position) const;
  // Whether every level (two at least) that voted a region digit 5 shows a counter in the
  // grey image (GreyCounterInBox): a 6's lower loop, where a 5's tail stays open.
  bool GreyLoopDeniesFive(int position) const;
  // Whether as many levels at the place came nearest to 8 as to 6, for a region digit read
  // 6: the levels that kept the 8's upper loop outvote the reading.
  bool EightsMatchSixes(int position) const;
  // Whether the levels that voted a class digit 3 show a top no 3 has
  // (NarrowTopDeniesThree): a 1's flag and stem.
  bool TopDeniesThree(int position) const;
  // Whether a level of a one-digit region number shows a glyph of the digit's width just
  // right of the lone digit's box, with ground beyond it: a second digit the row lost.
  bool GlyphBesideLoneDigit() const;
  // Whether the levels nearest to the read class digit `label` (a 1 or a 5, read at
  // kCounterDoubtScore or more) show a counter: two of them, or every one (CounterDeniesViews).
  bool CounterDeniesClassDigit(int position, uint8_t label) const;
  // Whether the levels nearest to `digit` at the class place doubt it as a 9's: a digit
  // drawn without a counter (1, 3, 5 or 7) whose crops show one, two of them or every one
  // (CounterDeniesDigit; levels that all named 3 or 5 for a 9 showed its loop on two to
  // five crops of two to six), or a 3 that a level under the cut-off took 9 second for
  // (kNineSecondDoubtsThree).
  bool LevelsDoubtDigitAsNine(int position, char digit) const;
  // Whether a class digit read 9 shows no loop on any level nearest to 9, where a level
  // came nearest to 4 or took 4 for its second label: an open 4 (no counter) read 9.
  bool NineWithoutLoopBesideFour(int position, uint8_t label) const;
  // Whether the levels nearest to `label` that show a counter, two or more, all show it
  // ending above kTopLoopBottom of the glyph's height: a 9's loop (a 6's or an 8's lower
  // bowl ends lower).
  bool LoopAtTopInLevels(int position, uint8_t label) const;
  // The class digit `label` read at `position` as its levels' shapes leave it: 0 where
  // they deny it (CounterDeniesClassDigit, NineWithoutLoopBesideFour; the denial is noted
  // for the merge), 9 for a 5 denied for a loop at its top (LoopAtTopInLevels), 4 for a
  // 9 denied where the levels name only 4 and 9 (LevelsNameOnlyFourAndNine).
  uint8_t ClassDigitByShape(int position, uint8_t label);
  // Whether every level that named a digit at the place named 4 and 9, one first and the
  // other second (an open 4 the missing loop denies as a 9 is then read 4).
  bool LevelsNameOnlyFourAndNine(int position) const;
  // The binary crop of the class digit at `position` on level `level` (an empty view where
  // the level named no digit there or has no box).
  GlyphView ClassDigitView(int position, int level) const;
  uint8_t ClassifyDigitCandidates(const PixelRect* boxes, const int* flags, int position, uint8_t* label);
  void ExtractRegionNameFeatures(const PixelRect* boxes, const int* flags, int position);
  uint8_t ClassifyRegionName(const PixelRect* boxes, const int* flags, int position, uint8_t* label);
  void ExtractRegionFirstSyllableFeatures(const PixelRect* boxes, const int* flags, int position);
  uint8_t ClassifyRegionFirstSyllable(const PixelRect* boxes, const int* flags, int position, uint8_t* label);
  void ExtractRegionSyllableFeatures(const PixelRect* boxes, const int* flags, int position);
  uint8_t ClassifyRegionSyllable(const PixelRect* boxes, const int* flags, int position, uint8_t* label);

  // --- Letter reading ------------------------------------------------------------------------
  void LocateLetterArea(int kind, const PLATEAREAINFO* area);
  void ClassifyGlyphLayouts();
  // Construction plates (kind 12): a letter left unread is read once more with the levels
  // whose stroke layout matched no prototype read whole; only the kind's letters stand.
  void ReadUnknownLayoutsWhole12(int kind, const char* layouts, char* letter);
  // Construction plates: a letter still unread is read once more with the levels that kept
  // no stroke, their glyph one blob of a letter's size, read whole beside the unknown
  // layouts' levels; only the kind's letters stand.
  void ReadBlobLevelsWhole12(int kind, const char* layouts, char* letter);
  // Kind 12: blob levels the models all read 차 (which the kind does not carry), four or
  // more, are read 자 (path 'j'); true where so read.
  bool ReadChaLevelsAsJa12(char* letter);
  // Kind 12: blob levels the models read as one letter the kind carries, surely or not,
  // four or more and more than read letters it does not carry, are read so (path 'o'; a
  // 배 only where its levels show ㅐ's bar, see AeBarLevels); true where so read.
  bool ReadLevelsOfOneCarriedLetter12(int kind, char* letter);
  // The blob levels that read `label` whose glyph shows a stroke left of its last stem, on
  // the rows where ㅓ's tick or ㅐ's bar between its stems stands (TickSideOfVowelStem -1).
  int AeBarLevels(uint8_t label) const;
  // A ㄹ letter (라 러 로 루) that every whole-letter level the models labelled names, three
  // levels or more, unsurely or not, where the levels show the ㄹ's strokes beside the
  // vowel: read so (path 'l'); true where so read.
  bool ReadRieulLevelsShownByTheGlyph(char* letter);
  // Other kinds: a letter no level found a stroke layout for is read once more with every
  // level's glyph read whole; it stands where two levels read it alike (path 'f').
  void ReadUnknownLayoutsWhole(int kind, const char* layouts, char* letter);
  // Whether the whole-letter levels that read `letter`, a letter beside a vertical vowel
  // (ㅏ, ㅓ or ㅐ), show its tick on its side of the stem: one level at least, and none
  // the other side (levels that show neither side do not count).
  bool WholeGlyphTickAgrees(const char* letter) const;
  // Whether the levels without a layout, read whole where other levels found one, name
  // `letter` (a CP949 syllable over or under its vowel, one the kind carries) plainly: every
  // level of the vote read it, and kSureLayoutlessLevels of them or more under
  // kSureLevelRatio.
  bool LayoutlessLevelsNameLetterSurely(int kind, const char* letter) const;
  // Over 2,880 frames (every candidate and letter area read) the unanimous
  // readings of such levels with two to seven sure levels were all right (11); with none or
  // one, 6 of 18 were wrong (a 조 read 소, a 모 read 오 at 0.78, a 무 read 오 at 0.69).
  static constexpr int kSureLayoutlessLevels = 2;
  // Holds a letter beside a vertical vowel that the levels read whole without a layout,
  // where the glyph's tick agrees; TakeHeldWholeLetter takes it where the letter's later
  // reads (the wider and the scaled areas) left it unread, and clears the hold.
  void HoldWholeLetterBesideStem(const char* letter);
  void TakeHeldWholeLetter(char* letter);
  void PrepareGlyphFeatures(int level, int mode);
  void PrepareAllGlyphs(int mode);
  void RecogniseLetter(int kind, char* letter);
  int VoteLetterCodes(char* classes, const uint8_t* labels, const float* ratios, char layout_class, float* ratio_out,
                      int halve);
  int IsCodeInFirstHalf(char layout_class, uint8_t label, const uint8_t* labels) const;
  void ReadHorizontalVowelSyllable(int kind, char layout_class, uint8_t* labels, float* ratios, char* letter);
  void ReadVerticalVowelSyllable(uint8_t* labels, float* ratios, char* letter, int selector);
  void VoteWholeSyllable(const uint8_t* labels, const float* ratios, char* letter);
  // Whether a whole-letter label is settled on this kind as a letter whose vowel's tick
  // stands on the other side of the stem (버 on the commercial kinds, settled as 바).
  bool TickOppositeSettledVowel(uint8_t label) const;
  // Whether the vowel part of the levels reading consonant `code` shows ㅏ's tick right of
  // its stem (the vertical scan's right side, top and bottom).
  bool SingleStemTickShown(uint8_t code, const uint8_t* labels) const;
  // Whether the vowel part of every level reading consonant `code` is too narrow beside
  // the consonant to hold a stem and ㅏ's tick.
  bool StemAloneInVowelPart(uint8_t code, const uint8_t* labels) const;
  // Whether the vowel part of the levels reading consonant `code` shows a tick left of
  // its stem, its top and bottom, where the right side shows less (the vertical scan's ㅓ).
  bool TickLeftOfStemShown(uint8_t code, const uint8_t* labels) const;
  // Whether a letter the whole-letter levels read after the part path left it unread has
  // its vowel on the other side than more of the levels' part layouts show.
  bool WholeVowelAgainstLayouts(char code) const;
  void NoteLetterDoubt(char path, float ratio, float model_ratio, bool overturned, bool thin_vowel = false) {
    m_letterOverturned = overturned;
    m_letterPath = path;
    m_letterRatio = ratio;
    m_letterModelRatio = model_ratio;
    m_letterThinVowel = thin_vowel;
    m_letterTickOpposite = false;
    m_letterCornersUndecided = false;
    m_letterBarGuessedO = false;
    m_letterSureLevels = 0;
  }
  // Below this margin the vertical vowel scan's ㅏ/ㅓ choice is thin evidence (see
  // ScanVerticalVowel).
  static constexpr float kThinVowelMargin = 0.75f;

  // --- Hangul disambiguation rules -------------------------------------------------------------
  // Each takes the glyphs of the levels (widths, heights, bilevel rows) and the index of
  // one; the consonant rules answer a consonant class, the syllable rules a character
  // code, 0 when undecided.
  // 1: ㅗ, 2: ㅜ, 0: a bar alone (ㅡ), -1 undecided. other_stem (optional): the choice
  // rests on thin evidence, the scan having seen a stem where the answer has none (both
  // vowels' stems, or a ㅜ's stem under a bar read alone).
  int ScanHorizontalVowel(int kind, int count, const char* classes, char code, int index, const uint8_t* labels,
                          const int* widths, const int* heights, Rows const* rows, bool* other_stem = nullptr) const;
  // margin (optional): how far the chosen side's evidence (the share of its columns whose
  // tick stands in the window, top and bottom summed) exceeds the other side's; below
  // kThinVowelMargin the scan's choice rests on a column or two.
  // right_tick (optional): whether the right side's columns show a tick's top and its
  // bottom (ㅏ's tick); the margin is 0 where the chosen side shows only one of them.
  int ScanVerticalVowel(int kind, uint8_t code, const uint8_t* labels, const int* widths, const int* heights,
                        Rows const* rows, float* margin = nullptr, bool* right_tick = nullptr) const;
  // 2: ㅐ (two or more levels see a second vertical stroke), 0: ㅏ (none does), 1: one
  // level only (undecided).
  int ScanDoubleStrokeVowel(uint8_t code, const uint8_t* labels, const int* widths, const int* heights,
                            Rows const* rows) const;
  uint8_t DecideIeungMieum(const char* classes, int kind, int position, int i, const int* widths, const int* heights,
                           Rows const* rows) const;
  uint8_t DecideIeungMieum4(int kind, int i, const int* widths, const int* heights, Rows const* rows) const;
  uint8_t DecideJieutChieut(int kind, int i, const int* widths, const int* heights, Rows const* rows) const;
  uint8_t DecideDigeutMieum(int i, const int* widths, const int* heights, Rows const* rows) const;
  uint8_t DecideDoRoMo(int i, const int* widths, const int* heights, Rows const* rows) const;
  uint8_t DecideBoMo(int kind, int i, const int* widths, const int* heights, Rows const* rows) const;
  uint8_t DecideOMo(int kind, int i, const int* widths, const int* heights, Rows const* rows) const;
  uint8_t DecideEoMeo(int kind, int i, const int* widths, const int* heights, Rows const* rows) const;
  uint8_t DecideBuMuU4(int i, const PLATEAREAINFO& area, const uint8_t (*grey)[48][32]) const;
  uint8_t DecideUMu(int i, const PLATEAREAINFO& area, const uint8_t (*grey)[48][32]) const;
  uint8_t DecideUMu2(int i, const PLATEAREAINFO& area, const uint8_t (*grey)[48][32]) const;

  // --- Set-up objects ---------------------------------------------------------------------
  CGlyphFeature m_feature;
  std::unique_ptr<CPlateDigitReader> m_digitReader;
  std::unique_ptr<CLetterBoxLocator> m_letterLocator;
  CLetterBoxLocator* m_activeLetterLocator = nullptr;
  std::unique_ptr<CCharBoxLocator> m_ordinaryLocaliser;
  std::unique_ptr<CCharBoxLocator> m_largeLocaliser;
  CCharBoxLocator* m_activeLocaliser = nullptr;
  // Four 100 x 100 glyph images for each of the letter-area locator's levels: the part
  // glyph (bilevel), the part glyph (grey), the third image (the vowel part) and a spare.
  std::array<std::array<ByteMatrix, 4>, CLetterBoxLocator::kLevels> m_levelGlyphs;

  std::unique_ptr<CMeshModel> m_rfModels[kRfSlots];
  std::unique_ptr<CMeshModel> m_hanModels[kHanSlots];
  std::unique_ptr<CMeshModel> m_pn0Model;
  std::unique_ptr<CMeshModel> m_pnGrayModel;
  std::unique_ptr<CMeshModel> m_dn0Model;
  std::unique_ptr<CMeshModel> m_dnGrayModel;
  std::unique_ptr<CMeshModel> m_rnGrayModel;  // digit model A
  std::unique_ptr<CMeshModel> m_rnBinModel;   // digit model B
  std::unique_ptr<CMeshModel> m_rhGrayModel;  // region names
  std::unique_ptr<CMeshModel> m_dhGrayModel;  // region syllables
  std::unique_ptr<CMeshModel> m_ghGrayModel;  // first region syllable
  std::unique_ptr<CMeshModel> m_hsGrayModel;
  std::unique_ptr<CMeshModel> m_hsBinModel;
  std::unique_ptr<CMeshModel> m_hlGrayModel;
  std::unique_ptr<CMeshModel> m_bhGrayModel;  // wide digit model 1
  std::unique_ptr<CMeshModel> m_chGrayModel;  // wide digit model 2

  // Two 175 x 150 images made by the han.lrn loader; seven 350 x 150 work images and one
  // of 1400 x 600.
  std::array<PaddedImage, 2> m_hanImages;
  std::array<PaddedImage, 7> m_workImages;
  PaddedImage m_largeWork;

  // --- Reading state (every reading overwrites it before use) -------------------------------
  PlateReadOptions m_options;  // set by the front end before each call
  int m_lastStageResult = 2;
  int m_currentKind = 0;
  PLATECANDINFO m_candidate{};
  PLATEAREAINFO m_area;
  // Character boxes of the stages: the class digits (two positions), the region name and
  // its syllables, and the two-row region syllables (position 1 the first, 0 the second).
  PixelRect m_digitBoxes[2][kCandidates] = {};
  int m_digitFlags[kCandidates] = {};
  PixelRect m_nameBoxes[kCandidates] = {};
  PixelRect m_firstSyllableBoxes[kCandidates] = {};
  PixelRect m_secondSyllableBoxes[kCandidates] = {};
  int m_nameFlags[kCandidates] = {};
  int m_firstSyllableFlags[kCandidates] = {};
  PixelRect m_regionSyllableBoxes[2][kCandidates] = {};
  int m_regionSyllableFlags[2][kCandidates] = {};
  int m_numberFound = 0;
  // Feature vectors per stage and candidate (the digits keep mode 1 and mode 0).
  uint8_t m_digitFeatures[2][kCandidates][2][60] = {};
  uint8_t m_nameFeatures[kCandidates][256] = {};
  // Each level's region-name label (0: none), sure or not, from the last reading.
  uint8_t m_nameLabels[kCandidates] = {};
  // Each level's region name read surely by the name model's own score (not through the
  // sure 남 or 북 its two best labels share), from the last reading.
  bool m_nameSureAlone[kCandidates] = {};
  uint8_t m_nameSeconds[kCandidates] = {};  // each level's second label (0: none)
  uint8_t m_firstSyllableFeatures[kCandidates][160] = {};
  // Each level's first-syllable label (0: none), sure or not, from the last reading.
  uint8_t m_firstSyllableLabels[kCandidates] = {};
  uint8_t m_firstSyllableSeconds[kCandidates] = {};  // each level's second label (0: none)
  float m_firstSyllableScores[kCandidates] = {};     // each level's score (1: none)
  // The name label that tied the vote with the one voted, on as many sure levels, where
  // both are names of one province part (남 or 북); 0: none.
  uint8_t m_nameTiedWith = 0;
  uint8_t m_regionSyllableFeatures[2][kCandidates][192] = {};
  // Each level's two-row region syllable labels (first and second best) and scores, by
  // position (1 the upper syllable, 0 the lower), from the last reading.
  uint8_t m_regionSyllableLabels[2][kCandidates] = {};
  uint8_t m_regionSyllableSeconds[2][kCandidates] = {};
  float m_regionSyllableScores[2][kCandidates] = {};
  // Each level's lower syllable 기 that the model read as an unsure 경.
  bool m_lowerGiFromKyeong[kCandidates] = {};
  // Whether the last stacked read named 서울 by SureSeoOverJongOrUlNamesSeoul.
  bool m_seoulOverJong = false;
  bool m_featureValid[kCandidates] = {};
  // The row layouts of the seven levels.
  int m_rowCounts[kCandidates] = {};
  uint8_t m_rowVectors[kCandidates][4 * CCharBoxLocator::kMaxLayoutSegments] = {};
  uint8_t m_rowLabels[kCandidates] = {};
  float m_rowDistances[kCandidates] = {};
  // The levels split as evenly between a row with one region digit and a row with two:
  // how many digits the region number has is not known.
  bool m_rowDigitCountDisputed = false;
  // Per-level letter state.
  int m_strokeCounts[kLetterSlots] = {};
  uint8_t m_layoutVectors[kLetterSlots][4 * CLetterBoxLocator::kMaxStrokes] = {};
  char m_layoutClasses[kLetterSlots] = {};
  uint8_t m_consonantLabels[kLetterSlots] = {};
  int m_partW[kLetterSlots] = {};
  int m_partH[kLetterSlots] = {};
  int m_thirdW[kLetterSlots] = {};
  int m_thirdH[kLetterSlots] = {};
  Rows m_partRows[kLetterSlots] = {};
  Rows m_partGreyRows[kLetterSlots] = {};
  Rows m_thirdRows[kLetterSlots] = {};
  uint8_t m_partFeatures[kLetterSlots][60] = {};
  uint8_t m_wholeFeatures[kLetterSlots][192] = {};
  uint8_t m_greyCopies[kLetterSlots][48][32] = {};
  uint8_t m_bestLabels[kLetterSlots] = {};
  uint8_t m_secondLabels[kLetterSlots] = {};
  float m_distances[kLetterSlots] = {};
  float m_ratios[kLetterSlots] = {};
  int m_verticalFlag = 0;
  // Per level: the whole letter's label was settled by a glyph rule, not by the model.
  bool m_ruleSettled[kLetterSlots] = {};
  // The letter's vote: the weight of its levels and of all levels that voted (they are
  // equal when every level agreed).
  int m_letterVotes = 0;
  int m_letterLevels = 0;
  // The levels that read the letter's label (its consonant on a part path) surely, under
  // kSureLevelRatio: a split vote outweighed only where two or more did.
  int m_letterSureLevels = 0;
  static constexpr float kSureLevelRatio = 0.6f;
  void NoteSureLevels(const uint8_t* labels, const float* ratios, uint8_t label) {
    m_letterSureLevels = 0;
    for (int i = 0; i < kLetterLevels; ++i)
      if (label && labels[i] == label && ratios[i] < kSureLevelRatio) ++m_letterSureLevels;
  }
  // The doubt of the letter read: the path that read it ('w' whole, 'h' consonant over or
  // under a horizontal vowel, 'v' consonant beside a vertical vowel, 'u' consonant over a
  // guessed ㅜ, 'f' whole from levels whose strokes matched no layout; 0 when no letter was read) and the classifier's best/second distance
  // ratio at the level the letter was taken from (lower is surer; a glyph rule's verdict
  // stands at 0.69).
  char m_letterPath = 0;
  float m_letterRatio = 1.0f;
  // The same level's ratio as the whole-letter model gave it, before any glyph rule (the
  // vote's ratio on the consonant paths).
  float m_letterModelRatio = 1.0f;
  // Per level: the ratio and best label of the whole-letter or consonant model before the
  // glyph rules.
  float m_modelRatios[kLetterSlots] = {};
  uint8_t m_modelLabels[kLetterSlots] = {};
  // A glyph rule (ㅇ/ㅁ, ㅜ/ㅁ, 도/로/모 and the like) or the ㄹ check read the letter, or its
  // consonant, against the model's best label at the level it was taken from.
  bool m_letterOverturned = false;
  // The letter read rests on thin evidence: its vowel on the scans' (the vertical scan's
  // margin below kThinVowelMargin, ㅏ without its tick, a horizontal vowel chosen against
  // a stem the scan saw; read whole, a label settled as a letter whose tick the glyph
  // shows on the other side), or its consonant on one level or on levels the others dispute.
  bool m_letterThinVowel = false;
  // The letter area's levels as the last letter reading left them (layouts and glyph
  // crops); the caller clears it before each candidate.
  bool m_letterLevelsKept = false;
  // A whole letter held by HoldWholeLetterBesideStem with the doubt it was read with.
  struct HeldWholeLetter {
    char letter[3] = {0, 0, 0};
    float ratio = 1.0f;
    float modelRatio = 1.0f;
    bool overturned = false;
    bool thinVowel = false;
    int votes = 0;
    int levels = 0;
    int sureLevels = 0;
  };
  HeldWholeLetter m_heldWhole;
  // The consonant's part of letter level `i`'s crop: on a whole-letter level, above the
  // vowel's long bar where `across`, left of its long stem otherwise; on a part level (where
  // `part_levels`), the consonant crop as it is. False for other levels or an empty part.
  bool ConsonantPartOfLevel(int i, bool across, bool part_levels, int* pw, int* ph) const;
  // A measure of a consonant part (grey and binary rows); negative where it cannot tell.
  using PartMeasure = float (*)(Rows grey, Rows binary, int w, int h);
  // Over the levels of the last letter reading whose consonant part ConsonantPartOfLevel
  // cuts, the levels `measure` measured (*measured) and those it measured in [from, to)
  // (*shown); none where the levels are not kept.
  void CountConsonantPartLevels(bool across, bool part_levels, PartMeasure measure, float from, float to,
                                int* measured, int* shown) const;
  // Whether most whole-letter levels of the last letter reading (two at least) show, in
  // the consonant's part of the glyph (above the vowel's long bar where `across`, left of
  // its long stem otherwise), clear pixels enclosed as a ㅁ's or ㅇ's counter, a thirtieth
  // of the part or more. False where the levels are not kept.
  bool CounterShownBesideVowel(bool across) const;
  // The same counter where the strokes are thickened by a pixel first
  // (EnclosedClearPixelsOverGaps): a ㅁ whose post a gap of a pixel or two broke.
  bool CounterOverGapsBesideVowel(bool across) const;
  // Whether most whole-letter levels of the last letter reading (two at least) show, in the
  // consonant's part of the glyph (taken as for CounterShownBesideVowel), the middle bar of
  // a ㄹ across a ㄷ's clear inside: a third bar, or a block the blur filled. False where
  // the levels are not kept.
  bool MiddleBarShownBesideVowel(bool across) const;
  // Whether most whole-letter levels of the last letter reading (two at least) show a ㄹ in
  // the consonant's part (taken as for MiddleBarShownBesideVowel): its middle bar, and under
  // a hundredth of the part enclosed, where a ㅁ encloses its counter. False where the
  // levels are not kept.
  bool RieulBarWithoutCounterBesideVowel(bool across) const;
  // Whether most levels of the last letter reading (two at least where two or more were
  // measured) show a notch in the consonant's top whose depth, as a share of the glyph's
  // height, lies in [from, to): the whole-letter levels' consonant part taken as for
  // CounterShownBesideVowel, the part levels' consonant crop as it is. False where the
  // levels are not kept.
  bool TopNotchBesideVowel(bool across, float from, float to) const;
  // Whether most levels of the last letter reading (two at least where two or more were
  // measured) show a bar across the consonant's top reaching 0.65 of the glyph's width, one
  // of them closed over a clear inside (TopBarShape; the levels taken as for
  // TopNotchBesideVowel): a ㄷ's top that a ㄴ has not. False where the levels are not kept.
  bool TopBarShownBesideVowel(bool across) const;
  // Whether most levels of the last letter reading (two at least; the levels taken as for
  // TopNotchBesideVowel) show the consonant's top reaching across [from, to) of the glyph's
  // width (TopBarShape's reach): a ㅁ's square top runs its bar across the whole glyph, an
  // ㅇ's round crown across part of it. False where the levels are not kept.
  bool TopReachBesideVowel(bool across, float from, float to) const;
  // Whether most levels of the last letter reading (two at least; the levels taken as for
  // TopNotchBesideVowel) show the middle of the consonant's grey crop as dark as its strokes
  // (MiddleInk): a ㄹ's middle bar, where a ㅁ leaves its counter clear. False where the
  // levels are not kept.
  bool MiddleInkedBesideVowel(bool across) const;
  // Whether most levels of the last letter reading that show the consonant's gaps (two at
  // least; whole-letter levels cut as for MiddleBarShownBesideVowel, consonant levels as they
  // are) show a ㄷ's: one gap between its bars, closed on the left alone, and none shows a gap
  // closed on the right (a ㄹ's upper gap, a ㅁ's counter). False where the levels are not kept.
  bool DigeutGapOnMostLevels(bool across) const;
  // Whether most whole-letter levels of the last letter reading (two at least) show the
  // consonant above the vowel's long bar with its lesser top corner as clear as
  // [from, to) (LeastClearTopCorner): an ㅇ's crown leaves both top corners of its box
  // clear, a ㅁ's or ㄹ's top bar fills them. With `part_levels`, the part levels' consonant
  // crops are counted too. False where the levels are not kept.
  bool TopCornersBesideVowel(bool part_levels, float from, float to) const;
  // Whether most part levels of the last letter reading (two at least), those that cut the
  // consonant as a crop of its own, show its lesser top corner as clear as [from, to)
  // (LeastClearTopCorner). Beside a vertical vowel the whole-letter levels are left out: the
  // part they cut left of the stem takes a ㅓ's tick and the stem's edge into the glyph's box,
  // whose top corner that fills. False where the levels are not kept.
  bool TopCornersOfConsonantParts(float from, float to) const;
  // Whether most part levels of the last letter reading that read consonant `consonant`
  // (one at least) enclose a counter in its crop, a thirtieth of the crop or more. False
  // where the levels are not kept.
  bool CounterOnConsonantLevels(uint8_t consonant) const;
  // How far the top of level `i`'s consonant reaches across its glyph (TopBarShape's reach;
  // the level taken as for TopNotchBesideVowel); -1 where the level is not measured.
  float TopBarReachOfLevel(int i, bool across) const;
  // Whether most levels of the last letter reading (two at least where two or more were
  // measured) show the consonant's top reaching less than `below` of the glyph's width: no
  // bar across it, a ㅅ's apex rather than a ㅈ's bar. False where the levels are not kept.
  bool TopBarMissingBesideVowel(bool across, float below) const;
  // Whether any level of the last letter reading (the levels taken as for TopNotchBesideVowel)
  // shows ㅎ's hat over the consonant's ring (HieutHatShown). False where the levels are not
  // kept.
  bool HieutHatShownBesideVowel(bool across) const;
  // Whether a level of the last letter reading (the levels taken as for TopNotchBesideVowel)
  // shows two counters one over the other in the consonant's part (StackedCountersShown): a
  // ㄹ whose open sides the blur closed. False where the levels are not kept.
  bool StackedCountersBesideVowel(bool across) const;
  // Whether most levels of the last letter reading (two at least where two or more were
  // measured; the levels taken as for TopNotchBesideVowel) show the consonant's top as an
  // apex, not a bar: reaching under 0.45 of the glyph's width and beginning 0.3 of it or
  // more from its left (TopInkStart), a ㅅ's top where a ㅈ's bar starts at the left.
  bool ApexTopBesideVowel(bool across) const;
  // Whether most levels (as for ApexTopBesideVowel) show the consonant's top as a ㅈ's bar:
  // reaching 0.65 of the glyph's width or more and beginning under 0.35 of it from its left.
  bool BarTopBesideVowel(bool across) const;
  // Whether most levels (as for ApexTopBesideVowel) show the consonant without a ㅂ's posts
  // and bottom bar: its middle rows stand in from both sides and its foot is open
  // (LegsApartShown), the legs of a ㅅ or ㅈ.
  bool LegsApartBesideVowel(bool across) const;
  // Whether the levels of the last letter reading show the tick of `letter`'s vowel (a
  // syllable as the plate text holds it) on the other side of its long stroke: ㅓ's for a
  // ㅏ, ㅏ's for a ㅓ or a ㅐ, ㅜ's for a ㅗ and ㅗ's for a ㅜ, or a vowel under the consonant,
  // tick and all, for a vowel beside it (two levels at least, none showing the letter's
  // own). False where the levels are not kept.
  bool VowelTickDeniesLetter(const char* letter) const;
  // Whether most whole-letter levels of the last letter reading (one at least), whatever
  // they read, show the glyph of `letter` (a syllable with ㅏ, ㅓ or ㅐ) with a vowel under
  // the consonant, not beside it: no column of the crop's right two thirds runs down half
  // its height, and a row of its lower two thirds runs across 0.8 of its width
  // (HorizontalVowelShape). False where the levels are not kept or the vowel is another.
  bool VowelUnderConsonantShownFor(const char* letter) const;
  // Whether two whole-letter levels or more of the last letter reading show a stroke hanging
  // under the vowel's bar (a ㅜ's stem) and none shows the bar at the glyph's foot
  // (StrokeUnderVowelBar). False where the levels are not kept.
  bool StemUnderBarShown() const;
  // Whether two level images or more of the letter area, as the last letter reading left
  // them, show a stroke hanging under the vowel's bar below the level's bound, a ㅜ's stem
  // that the regions of the levels dropped (StemUnderVowelBarInArea). False where the levels
  // are not kept.
  bool StemUnderBarInAreaShown() const;
  // Whether a whole-letter level of the last letter reading shows a stroke hanging under the
  // vowel's bar on a crop a quarter taller or more than every level showing the bar at the
  // foot: the short crops were cut at the bar and lost a ㅜ's stem (StrokeUnderVowelBar).
  // False where the levels are not kept or no level of either kind is there.
  bool StemCutFromShortLevels() const;
  // Whether every level of the last letter reading cut beside a vertical vowel (one at least)
  // left the consonant a sliver: its crop narrower than 0.3 of the vowel crop's height.
  // False where the levels are not kept.
  bool ConsonantCutNarrowBesideVowel() const;
  // Whether no whole-letter level of the last letter reading (one measured at least) shows
  // a bar across half the glyph's width in its lower two thirds (LowestVowelBarRow), where a
  // ㅗ or ㅜ has one. False where the levels are not kept.
  bool VowelBarMissingOnWholeLevels() const;
  // Whether three levels or more, and four in five of the levels measured, show a ㄹ's zigzag
  // in the consonant's part beside the vowel (RieulZigShown): ink only right in a row of the
  // upper half, only left in a row of the lower half. False where the levels are not kept.
  bool RieulZigShownBesideVowel() const;
  // The letter area's levels that read a letter or a consonant in the last reading (those
  // whose layout was told and whose glyph a model labelled).
  int LetterLevelsRead() const;
  // What the last letter reading's levels show of a letter (a CP949 syllable, A's own or
  // recogniser B's): the whole-letter levels that read a label, whether one of them read
  // the letter, whether one of them read a letter of its consonant, and the part levels
  // that read its consonant.
  void LevelsOfLetter(const char* letter, int* whole_labelled, bool* whole_read_it, bool* whole_consonant,
                      int* part_levels) const;
  // The levels of the last letter reading that name `consonant` (a consonant class: 'j' ㅈ,
  // 'o' ㅇ ...): whole-letter levels that read a letter of it, part levels that read it.
  int LevelsNamingConsonant(char consonant) const;
  // Whether a whole-letter level read another letter than `letter` under the models' cut-off.
  bool WholeLevelReadsOtherThan(const char* letter) const;
  // The whole-letter levels of the last letter reading that read `letter` (*own), and the
  // most of them that read one other label (*other_most), whatever their ratios.
  void WholeLevelsOfLetter(const char* letter, int* own, int* other_most) const;
  // The letter's vowel was read ㅏ where its part shows the tick on the other side.
  bool m_letterTickOpposite = false;
  // The consonant path's ㅇ or ㅁ over ㅗ or ㅜ whose corners (DecideIeungMieum) decided
  // nothing on any level: the letter's consonant is the models' vote, which the flag of a
  // rule read against the models (m_letterOverturned) marks all the same.
  bool m_letterCornersUndecided = false;
  // The consonant path's ㅗ taken for a bar that no level's vowel crop showed a stem over or
  // under (ScanHorizontalVowel's ㅡ, guessed ㅗ).
  bool m_letterBarGuessedO = false;
  // The last reading's letter was read from its area smoothed (ReadLetterOfSmoothedArea).
  // The caller clears it before each reading.
  bool m_letterSmoothed = false;
  // At the digit places of the last reading's text, the digits that the construction
  // plate's unsure rule left unread (see CPlateDigitReader::unsure_digits); blanks elsewhere.
  char m_unsureDigits[14] = {};
  // At the digit places of the last reading's text, the digits the digit reader left
  // unread for a counter they have not (see CPlateDigitReader::counter_denied), and the
  // class digits read 1 whose stem carries a 7's bar (OneWithABarAtItsTop); blanks
  // elsewhere.
  char m_counterDenied[14] = {};
  // At the class digit places of the last reading's text (a two-digit region number), the
  // digit every level that named one came nearest to, two levels at least (0 elsewhere).
  char m_levelsDigits[14] = {};
  // At those places, the levels' digit where the levels doubt it as a 9's
  // (LevelsDoubtDigitAsNine); 0 elsewhere.
  char m_levelsDigitsDoubted[14] = {};
  // Where the region name was left unread (kinds 0 to 3), the name most levels of the
  // name model read, sure or not, on two levels or more, or the name of the one level that
  // read the row where it read it surely (region name code; 0: none). The caller clears it
  // before each reading.
  uint8_t m_levelsName = 0;
  // Where that name is a province's, read and refused: whether every level of the
  // first-syllable model holds its province syllable and none another province's
  // (ProvinceBackedOnEveryLevel). The caller clears it before each reading.
  bool m_levelsProvinceBacked = false;
  // Whether m_levelsName is the name of the one level that read the row, read surely
  // (LoneLevelReadSurely). The caller clears it before each reading.
  bool m_levelsNameLoneSure = false;
  // Whether a stacked read left a 경 over 남 or 북 unread because its upper levels showed a
  // ㅊ's tick (KyeongWithChieutTick), on either area. The caller clears it before each reading.
  bool m_chieutTickShown = false;
  // Where the region name was read (kinds 0 to 3) surely on four levels or more of the
  // name model and no level read another name, that name (region name code; 0: none).
  // The caller clears it before each reading.
  uint8_t m_manyLevelsName = 0;
  // The name ReadRegionName refused for the first-syllable model's backing of another name
  // (SecondNameBackedByFirstSyllable; 0: none).
  uint8_t m_refusedName = 0;
  // The digit reader read no digit of the last reading surely (see
  // CPlateDigitReader::kNoSureDigitScore).
  bool m_noSureDigit = false;
  // The digit reader's row of the last reading holds a digit every pass came nearest to
  // and refused (see CPlateDigitReader::nearest_read_over_cut_off).
  bool m_nearestOverCutOff = false;
  // At the digit places of the last reading's text that the digit reader read, the
  // digit's score (see CPlateDigitReader::digit_scores); -1 at the places it did not read
  // (the region numbers and class digits other readers read, the letter and region).
  float m_digitScores[14] = {};
  // The score of the last class or region-number digit read at each of the two places
  // (see VotedLabelScore).
  float m_classDigitScores[2] = {-1.0f, -1.0f};
  // Whether a level named another digit than the vote at each of the two places, and
  // whether a box there touched the top of the number area (the glyph's top maybe cut).
  bool m_classDigitSplit[2] = {false, false};
  bool m_classDigitAtTop[2] = {false, false};
  // Per level, whether its label at each class-digit place was the voted one.
  bool m_classDigitVoter[2][kCandidates] = {};
  // Per level, the label it came nearest to at each class-digit place and its second
  // label (0: none).
  uint8_t m_classDigitNearest[2][kCandidates] = {};
  uint8_t m_classDigitSecond[2][kCandidates] = {};
  // Clears the class-digit votes above before a reading's number is read: a reading whose
  // number area holds no boxes votes nothing, and must not find the last reading's votes.
  void ClearClassDigitVotes();
  // The glyph of a level as CutLevelGlyph cut it, for the syllable rules.
  int m_cutW[kLetterSlots] = {};
  int m_cutH[kLetterSlots] = {};
  Rows m_cutRows[kLetterSlots] = {};

 private:
  // Whether two consonant parts beside the vowel or more, and most of those measured, enclose
  // a counter of a thirtieth of the part as `enclosed` counts it (CounterShownBesideVowel).
  bool CounterOnMostLevels(bool across, int (*enclosed)(Rows, int, int)) const;
  // Whether two consonant parts beside the vowel or more, and most of those measured, show
  // the middle bar (MiddleBarShown), counting only parts that enclose under `enclosed_under`
  // of their pixels where it is above 0 (RieulBarWithoutCounterBesideVowel).
  bool MiddleBarOnMostLevels(bool across, float enclosed_under) const;
  // The member that holds the single model of a learn-data name (null for none).
  static std::unique_ptr<CMeshModel> CPlateRecogA::*SingleModelField(std::string_view name);
  // Row tables of the per-level glyph images.
  void BindGlyphRows();
  // One candidate of a stage: the box grown by the margins and clamped, cut from the
  // level image and image A or B, features of the grid and mode into out. False when the
  // box leaves nothing to cut (or is min_height pixels high or less). With a tap, the cut
  // crop is also handed to the glyph tap (the tap's crop and size are filled in).
  bool ExtractCandidate(int level, const PixelRect& box, const int* margins, bool use_b, int gw, int gh, int mode,
                        uint8_t* out, int length, int min_height, const GlyphTap* tap = nullptr);
  // Classifies the found candidates of a stage with a model and votes.
  uint8_t ClassifyAndVote(CMeshModel* model, const int* flags, const uint8_t* features, int stride, float cutoff,
                          int x, int y, uint8_t* labels, uint8_t* seconds, float* scores);
  // The glyph that CutLevelGlyph just cut, as level i of the syllable rules.
  void TakeCutGlyph(int i);
  // The consonant-over-ㅜ path.
  void ReadConsonantOverU(char layout_class, char* letter);
  // ㅇ and ㅁ enclose a hole. A blurred ㄹ (which the consonant models do not know) fills
  // into a block that they read ㅁ or ㅇ surely: false when consonant `code` is ㅇ or ㅁ
  // and most levels of `layout_class` that read it show no hole in its consonant crop.
  // Whether a level of the whole-letter layouts read, below the letters' cut-off, another
  // letter than `code` (a letter's character code).
  bool WholeLevelReadsOther(char code) const;
  bool ConsonantHoleShown(char layout_class, uint8_t code, const uint8_t* labels) const;
  // Whether the consonant crop of a level shows the hole of a ㅁ or ㅇ.
  bool LevelShowsHole(int level) const;
  // A ㅁ needs two posts from its top bar to its bottom bar round a clear middle. The
  // consonant models know no ㄹ and read it ㅁ: a ㄹ leaves a side open between its bars,
  // and blurred it fills into a block whose middle is ink. False when consonant `code` is
  // ㅁ and most levels of `layout_class` that read it show an open side or an inked middle.
  bool MieumPostsShown(char layout_class, uint8_t code, const uint8_t* labels) const;
  // Whether every whole-letter level that read `label` had it from a glyph rule settling a
  // model that was nearly torn between its first two labels (ratio 0.85 or more): the rule
  // then decides alone, and the letter is thin evidence.
  bool RuledOverUnsureModel(const uint8_t* labels, uint8_t label) const;
  // ApexTopBesideVowel (bar false) and BarTopBesideVowel (bar true).
  bool TopShapeBesideVowel(bool across, bool bar) const;
  // Whether a level of the last letter reading (the levels taken as for TopNotchBesideVowel)
  // gives 1 for `look` over its consonant's part. False where the levels are not kept.
  bool AnyConsonantLevelShows(bool across, int (*look)(Rows, int, int)) const;
  // Whether a level of the consonant-over-vowel layouts read `consonant` surely (ratio 0.75
  // or less).
  bool SurelyReadAboveVowel(uint8_t consonant) const;
  // Whether at least half of the levels of `layout_class` that voted for consonant `code`
  // read it surely (ratio 0.75 or less); *voted, where given, takes their number.
  bool HalfTheVotesSure(char layout_class, const uint8_t* labels, const float* ratios, uint8_t code, int* voted) const;
};

}  // namespace plate
