// Recogniser A's plate digit reader: cuts the plate out of the candidate window,
// straightens it, resamples it to the normalised size of its kind and brings the
// characters to one polarity; builds the local-contrast bilevel images; checks the
// character layout and may re-decide the plate kind; reads the class and serial digits
// over three bilevel passes; and sets the number-area and letter-area rectangles through
// which the readers reach the rest of the plate.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "plate/glyph_feature.h"
#include "plate/image_helpers.h"
#include "plate/mesh_model.h"
#include "plate/plate_records.h"
#include "plate/region_label.h"

namespace plate {

struct GlyphView;

// Share of nonzero pixels in the 6 columns w/2-3 .. w/2+2 over the rows h/3 .. 2h/3-1
// (the centre band that tells a '0' from an '8').
float CenterBandFillRatio(int w, int h, Rows rows);

// The normalised size of a plate kind as the digit reader resamples it.
void NormalisedPlateSize(int kind, int* width, int* height);

class CPlateDigitReader {
 public:
  // Gives the work images back to the system (they read as zero again and come back page
  // by page as a read writes them); for an idle reader, see ReleasePlateWorkMemory.
  void ReleaseImages();
  static constexpr int kMaxBoxes = 10;
  static constexpr int kDigitSlots = 8;
  static constexpr int kPasses = 3;
  // The score over which a construction plate's digit is left unread (the cut-off of
  // every kind is 0.75).
  static constexpr float kUnsureDigitScore12 = 0.68f;
  // A row whose surest digit scored this or more (every digit near the cut-off) is of a
  // face the digit tables hardly know, where misreads come together (each 9 of a row read
  // as 5): the reading does not stand.
  static constexpr float kNoSureDigitScore = 0.58f;
  static constexpr int kFloodCap = 9000;
  // The images of the normalised plate hold the widest kind (19: 360 x 87).
  static constexpr int kImageWidth = 360;
  static constexpr int kImageHeight = 150;
  // Rows of the plate window taken above a letter area that reaches above the plate image.
  static constexpr int kMaxWindowRows = 6;
  // The sheared images are written inside 500 x 500 pixels from their origin.
  static constexpr int kShearSize = 500;

  // The feature extractor; four 800 x 700 work images whose origin lies 100 rows and 100
  // columns inside; fifteen 360 x 150 images; 16-bit matrices of 350 x 150, 700 x 300 and
  // 350 x 150; a labeller with minimum region size 30; the division tables of the local
  // statistics.
  CPlateDigitReader();

  // Reads the digits of one candidate (see the file comment). The candidate is changed in
  // place: kind, grey level (byte 8), mark flag, tall-variant flag, crop size, vertical
  // skew, digit score, plate box (re-crop only) and character box edges. window_rows is
  // the candidate window (rows and columns from -100 addressable, 600 x 600 from the
  // origin); image_rows the front end's work image of m_options.workWidth x workHeight.
  void ReadPlateDigits(CMeshModel* dn_gray, CMeshModel* dn0, CMeshModel* pn_gray, CMeshModel* pn0,
                       PLATECANDINFO* candidate, Rows window_rows, Rows image_rows, PLATESEGINFO segments);

  // Slope of the character row from the first and the last two working boxes, within
  // -0.08 .. 0.08.
  float EstimateVerticalSkew() const;
  // The number area (tag 'r': crops of R, S and U); returns 1.
  int PrepareNumberAreaImage(PLATEAREAINFO* area);
  // The letter area (tag 'h': crops of R, M and U) with the stage result.
  void PrepareLetterAreaImage(int stage_result, PLATEAREAINFO* area);
  // Kinds 4 and 6: where the second class digit, whose right edge (in the number area's
  // columns) the class-digit reader found, ends well left of the letter area's fixed
  // start, the area starts just right of it instead.
  void PlaceLetterAfterClassDigits(int digit_right);
  // Resamples the area's three images by fx x fy (capped to the area image size).
  void ScaleArea(PLATEAREAINFO* area, double fx, double fy);
  // Replaces the area's grey image (R) by its 3 x 3 mean.
  void SmoothAreaGrey(PLATEAREAINFO* area);
  // Moves the area's images down by `rows`, filling the rows above with the images' ground.
  void PadAreaTop(PLATEAREAINFO* area, int rows);
  bool ExtendAreaTopFromWindow(PLATEAREAINFO* area, int rows);

  // Character boxes refined in the bilevel images of the passes first_pass .. 2, one list
  // of ten boxes per pass, from the working boxes.
  void RefineCharBoxes(int kind, PixelRect (*lists)[kMaxBoxes], int first_pass);
  // Labels the 4-connected component of 255 pixels of the flood image that holds (x, y)
  // with the current label (mod 255), growing the flood box and the label's count; it
  // stops growing once the count exceeds kFloodCap. Iterative: its stack holds at most
  // one entry per labelled pixel.
  void FloodFillLabel(int x, int y);
  // Boxes of outlying height take the mean top and bottom of the others.
  void EqualizeBoxHeights(int n, PixelRect* boxes);

  // The digit string of the first pass: class digits followed by the serial digits.
  const char* digits() const { return m_digits[0]; }
  // Per place of digits(): the digit a construction plate's unsure rule left unread (read
  // under the cut-off, but near it or differently by the passes), '?' elsewhere.
  const char* unsure_digits() const { return m_unsureDigits; }
  // Per place of digits(): the digit left unread because the passes that read it saw a
  // counter it has not (a 9's loop read as 5), '?' elsewhere.
  const char* counter_denied() const { return m_counterDenied; }
  // The best score of the row's surest digit over the passes (0 when no digit was read).
  float surest_digit_score() const { return m_surestScore; }
  // Whether a digit of the row stands that every pass came nearest to and refused (read
  // over the cut-off, kAllPassesNearestScore).
  bool nearest_read_over_cut_off() const;
  // Per place of digits(): the score (best / second distance ratio, lower is surer) of the
  // pass whose reading the place took; 1.0 where no digit was read.
  const float* digit_scores() const { return m_digitScores; }
  Rows normalised() const { return m_largeImages[kN].rows(); }
  int normalised_width() const { return m_normW; }
  int normalised_height() const { return m_normH; }
  int polarity() const { return m_polarity; }
  int size_class() const { return m_sizeClass; }
  int tall_variant() const { return m_tall; }
  int kind() const { return m_kind; }

  // Options of the current recognition call, set by the owner before each call.
  PlateReadOptions m_options;

  // --- Set-up objects -----------------------------------------------------------------
  CGlyphFeature m_feature;
  std::array<MarginImage, 4> m_largeImages;
  std::array<PaddedImage, 15> m_images;
  ShortMatrix m_plane16a;
  ShortMatrix m_plane16b;
  ShortMatrix m_plane16c;
  std::unique_ptr<CRegionLabel> m_labeller;

  // --- Per-call state (every call sets it before use) -------------------------------------
  PLATECANDINFO m_cand{};
  PLATESEGINFO m_seg{};
  int m_kind = 0;
  int m_polarity = 0;
  int m_sizeClass = 0;
  int m_tall = 0;
  int m_normW = 0;
  int m_normH = 0;
  int m_cropW = 0;
  int m_cropH = 0;
  int m_runW = 0;
  int m_runH = 0;
  int m_boxCount = 0;
  PixelRect m_boxes[kMaxBoxes] = {};
  PixelRect m_passBoxes[kPasses][kMaxBoxes] = {};
  PixelRect m_scratchBoxes[kPasses][kMaxBoxes] = {};
  PixelRect m_finalBoxes[kMaxBoxes] = {};
  int m_bestPass = 0;
  char m_digits[kPasses][kDigitSlots + 1] = {};
  char m_unsureDigits[kDigitSlots + 1] = {};
  char m_counterDenied[kDigitSlots + 1] = {};
  float m_surestScore = 0.0f;
  float m_digitScores[kDigitSlots] = {};
  // Per place: the digit was taken from every pass's nearest label over the cut-off.
  bool m_nearestTaken[kDigitSlots] = {};
  // Per box: a 1 read for its narrow box (NarrowInPasses) over kAllPassesNearestScore. The
  // layout check weighs its box as any digit's: its narrowness is what read it.
  bool m_narrowOne[kDigitSlots] = {};
  // Whether the layout check weighs box i as a 1's (narrow by its shape).
  bool LaidOutAsOne(int i) const { return m_digits[0][i] == '1' && !m_narrowOne[i]; }
  // The nearest label of each pass and box, also where the score was over the cut-off.
  char m_nearestDigits[kPasses][kDigitSlots] = {};
  float m_scores[kPasses][kDigitSlots] = {};
  // The crop of each pass and box (in the normalised image) that was classified.
  PixelRect m_cropRects[kPasses][kDigitSlots] = {};
  uint8_t m_featureBuf[80] = {};
  int m_meanGray = 0;
  int m_recropFlag = 0;
  // The kind-19 first-box check found the first box on the plate's ground as the next
  // digits are (every level test passed).
  bool m_firstBoxOnGround = false;
  bool m_normalised = false;
  PixelRect m_letterRect{};
  // Rows of the letter area that lay above the normalised image (kinds 4 and 6).
  int m_letterTopCut = 0;
  // The widened letter area of kinds 9, 10 and 19: its columns left of this one (in the
  // normalised image) are set to ground; -1 where the area is not widened.
  int m_letterGroundX0 = -1;
  // Kinds 4 and 6, the area widened down: its rows from this one on are set to ground.
  int m_letterGroundY1 = -1;
  bool m_letterWidened = false;
  // The plate window as the finder boxed it, when the normalised image is its plain
  // resample (no shear, no re-crop); its rows above the plate are there too.
  Rows m_plainWindow = nullptr;
  int m_areaX0 = 0;
  int m_areaY0 = 0;
  PixelRect m_numberRect{};
  // Flood-fill state.
  PixelRect m_floodBox{};
  int m_floodLabel = 0;
  int m_floodCount[kMaxBoxes] = {};
  int m_floodStackCap = 0;
  std::unique_ptr<int32_t[]> m_floodStack;
  // Summed-area tables of the dark-level image.
  std::unique_ptr<int32_t[]> m_darkSums;
  std::unique_ptr<int32_t[]> m_darkCounts;

  // Image roles. Large images: the normalised plate N, the window copy, the sheared
  // image and a scratch image (the second shear, the crop, the re-crop source).
  static constexpr int kN = 0;
  static constexpr int kWindow = 1;
  static constexpr int kSheared = 2;
  static constexpr int kScratch = 3;
  // 360 x 150 images.
  enum Image { kR, kM, kS, kU, kB0, kB1, kB2, kFlood, kCropA, kCropB, kT, kTMean, kArea0, kArea1, kArea2 };
  Rows Img(int i) const { return m_images[static_cast<size_t>(i)].rows(); }
  Rows Bilevel(int pass) const { return Img(kB0 + pass); }

  // Steps of ReadPlateDigits; the bool ones return false when the reading stops.
  void ResetPlateState(const PLATECANDINFO& candidate, const PLATESEGINFO& segments);
  bool CutPlateWindow(PLATECANDINFO* candidate, Rows window_rows);
  void CopyWindowArea(Rows window_rows);
  void ShearHorizontally(Rows src, Rows dst, float shear, int yr);
  void ShearVertically(Rows src, Rows dst, float sy, int xr);
  void Normalise(PixelRect* crop_boxes);
  void LocalStatistics();
  void MeasureGrayLevel(PLATECANDINFO* candidate);
  void MakeDarkLevelImage();
  // A seven-digit reading whose first boxes overlap: read as a six-digit plate, unread.
  void ReadAsOverlappingSevenDigits(PLATECANDINFO* candidate);
  // The separate regions (over ten pixels) of the binary image inside the box.
  int RegionsInBox(const PixelRect& box);
  // Whether one of the regions RegionsInBox kept last spans eight tenths of the box's
  // height or more: a digit whose thin strokes broke into pieces keeps its stem whole,
  // while a stacked region name's syllables each stand in half the box (traced: digits
  // 0.93 or more, stacked regions 0.68 at most).
  bool OneRegionSpansTheBox(const PixelRect& box) const;
  // Whether the regions RegionsInBox kept last are one region from the box's top over two
  // thirds of its height or more and, besides it, only pieces under a quarter of its
  // height: a digit whose lower strokes night grain broke off. A stacked region name's
  // syllables stand about half the box high each (traced: its tallest region 0.5 at most,
  // the next 0.27 or more).
  bool OneTallRegionAndGrainInTheBox(const PixelRect& box) const;
  void TestKind19FirstBox(PLATECANDINFO* candidate);
  bool AnalyseKind9(PLATECANDINFO* candidate, const PixelRect* crop_boxes, int crop_count);
  bool TestSpacing(PLATECANDINFO* candidate);
  // The space after the third of seven boxes, in digit widths, under which a long plate
  // whose first box stands on the plate's ground stays a long plate. Traced: such long
  // plates 0.87 to 1.30 (those over 1.0 were read as stacked-region plates that lost a
  // digit); the kind-9 plates boxed so with their first box on the ground had spaces of
  // 1.00 (read exactly all the same) and 1.19 (left unread, its digits right).
  static constexpr float kThreeBeforeLetterSpace = 1.35f;
  bool PlateMarginLeftOfFirstBox(const PixelRect& first, float digit_width);
  // The margin test of a plate whose edge is blurred into a ridge (most often a lit plate
  // in a dark scene): the columns x0..x1 left of the first box, over its rows.
  bool MarginInsideBlurredEdge(const PixelRect& first, int x0, int x1, float digit_width);
  // Whether a region name written as two stacked syllables stands left of the box.
  bool StackedRegionLeftOfFirstBox(const PixelRect& first);
  // The share of the columns 0.2 to 1.2 digit widths left of boxes[0] that hold a
  // character's ink: ink on three tenths of the box's rows, with plate ground (the level
  // above and below the serial, boxes[n-4] to boxes[n-1]) just above or just below it.
  float CharacterInkLeftOfFirstBox(const PixelRect* boxes, int n, float digit_width);
  void ReadDigits(CMeshModel* dn_gray, CMeshModel* dn0, CMeshModel* pn_gray, CMeshModel* pn0,
                  PLATECANDINFO* candidate);
  void ClassifyBox(int pass, int box, CMeshModel* gray_model, CMeshModel* bin_model);
  // Per character the pass with the lowest score (the earlier pass on ties) gives the
  // digit and the final box; the scores add up to the candidate's digit score. The pass
  // with the lowest score sum is the best pass.
  void SelectBestReadings(PLATECANDINFO* candidate);
  // Whether two passes read digit i as two different digits.
  bool PassesDisagree(int i) const;
  // Whether the passes that came nearest to `digit` (one without a counter) at box i saw
  // a counter in their crops as CounterDeniesDigit counts them: a loop read as a 5.
  bool CounterSeenInPasses(int i, char digit) const;
  // Whether the passes nearest to a 5 at box i whose crops show a counter show it in the
  // glyph's upper part (its hole ending above kUpperCounterBottom of the ink's height): a
  // 9's loop where a 5 has its open flag.
  bool UpperCounterInPasses(int i) const;
  // Each pass's crop of box i with the digit the pass came nearest to (kPasses views).
  void PassViews(int i, GlyphView* views) const;
  // Whether the passes that came nearest to `digit` (a 9, 7 or 8) all lack its shape
  // (ShapeMissingInViews): an open 4 read as 9, a leaning 1 read as 7, a 3 read as 8.
  bool ShapeMissingInPasses(int i, char digit) const;
  // Whether the passes' crops at box i are those of an open 4 (OpenFourInViews): the
  // digit, refused or denied as a 9, is read 4.
  bool OpenFourInPasses(int i) const;
  // Whether the passes' crops at box i are those of a 2 that opens with a closed curl
  // (TopCurlTwoInViews): the digit, refused or denied as a 1, is read 2.
  bool TopCurlTwoInPasses(int i) const;
  // Whether every pass that came nearest to a 1 at box i shows a top reaching the right
  // edge of a box of the row's digit width set about it (TopRunRight): a 7's bar or a 2's
  // arch beside a stem the crop cut tight round. A 1's flag stands left of its stem.
  bool TopAtPitchDeniesOne(int i) const;
  // TopCurlCounterViews over the passes' crops of box i.
  int TopCurlCountersInPasses(int i) const;
  // Whether no pass but bp came nearest to digit (the one pass bp read) at box i.
  bool NoOtherPassNearest(int i, int bp, char digit) const;
  // Whether every pass came nearest to one digit at box i and none read another there.
  bool AllPassesNearest(int i) const;
  // Whether box i is narrower, in every pass, than share of the middle width of
  // the row's other boxes: a 1's stem, which the digit tables of a face they hardly know
  // (UnPilgi) come nearest to as a 1 only a little under the second digit.
  bool NarrowInPasses(int i, float share) const;
  // Whether two passes or more came nearest to a 1 at box i, the nearer of them at
  // kMostPassesOneScore or surer.
  bool MostPassesNearestOne(int i) const;
  // Whether the passes nearest to a 3 or a 7 at box i show a counter (see
  // CounterSeenInPasses), which neither digit has: a 9 or an 8 taken for it.
  bool OpenDigitShowsCounter(int i, char digit) const;
  // Whether every pass came nearest to a 5 or a 3 at box i and shows a counter that
  // ends between kNineLoopLowestEnd and kUpperCounterBottom of the ink's height: the loop
  // of a 9 the digit tables refused (UnPilgi), which a 5's open flag and a 3's open arcs
  // lack. A 2's closed top curl ends higher, a 6's loop and an 8's lower bowl lower.
  bool NineLoopInPasses(int i) const;
  // The refused 9s' loops ended at 0.34-0.41 of the ink's height in every pass; the 2s'
  // curls that the same passes showed ended at 0.25-0.29.
  static constexpr float kNineLoopLowestEnd = 0.32f;
  // A counter in a 5's crop that ends above this share of the ink's height is a 9's loop
  // (the loops of the 9s read 5 end at 0.30 to 0.45 of it; a 6's loop lies in the lower half).
  static constexpr float kUpperCounterBottom = 0.5f;
  // The score up to which a digit every pass came nearest to is read over the cut-off.
  static constexpr float kAllPassesNearestScore = 0.86f;
  // A 1 every pass came nearest to in a narrow box (NarrowInPasses) is read up to this
  // score. The UnPilgi 1s every pass came nearest to and refused scored 0.87-0.96 (the
  // second digit, a 4 or a 7, nearly as near); every 1 read so on the tuning sets and on
  // 5,760 more frames was right.
  static constexpr float kNarrowOneScore = 0.97f;
  // Share of the middle width of the row's other boxes under which a box is narrow: those
  // 1s' boxes are 0.72-0.79 of it (a tall narrow box is widened to 0.45-0.75 of the mean).
  static constexpr float kNarrowOneShare = 0.85f;
  // Share under which a 7 denied for its missing head bar (ShapeMissingInPasses) is read 1:
  // the UnPilgi 1s whose flag was read as the bar stand in boxes 0.73-0.92 of the middle
  // width in every pass, the 7s and other glyphs denied so in boxes 1.02-1.19 of it.
  static constexpr float kFlagOneShare = 0.95f;
  // A glyph every pass refused, two or three passes nearest to 1 (MostPassesNearestOne), is
  // read 1 in a box narrower than this share in every pass, up to this score: the UnPilgi
  // 1s whose third pass came nearest to a 4 or a 7, or all of whose passes came nearest
  // to 1 in a box a little wider than kNarrowOneShare, stood in boxes 0.75-0.89 and scored
  // 0.91-0.99 on their nearer pass; the refused glyphs in wider boxes (0.95) all of whose
  // passes came nearest to 1 held a 2.
  static constexpr float kMostPassesOneShare = 0.90f;
  static constexpr float kMostPassesOneScore = 0.99f;
  // A digit read over this score by one pass, where no other pass came nearest to it, is
  // left unread: the passes' nearest labels name other digits.
  static constexpr float kLonePassScore = 0.70f;
  // A row whose every box was read a digit at this score or surer is not blanked for its
  // box widths alone (see CheckLayout).
  static constexpr float kSureRowScore = 0.5f;
  void CheckLayout(PLATECANDINFO* candidate);
  // Whether every one of the row's n boxes holds a digit read at kSureRowScore or surer.
  bool EveryDigitSure(int n) const;
  void SetAreaRects(PLATECANDINFO* candidate);
  // The letter area once more, a few pixels wider where a stroke of the letter touched
  // its side: kinds 9, 10 and 19 reach into the box of the class digit before the letter
  // (left; those columns are set to ground when the area is cut) and a few rows higher
  // (top); kinds 4 and 6 a few rows lower, the rows from the serial digits' top on set
  // to ground (bottom); kinds 0 to 3 a few pixels further left and higher (left, top).
  // False where nothing is widened or the area was widened already.
  bool WidenLetterArea(bool left, bool top, bool bottom);
  // Sets columns x0 to x1 of rows y0 to y1 of the area's plate image to the area's ground.
  static void GroundAreaPart(PLATEAREAINFO* area, int x0, int y0, int x1, int y1);
  // The area's ground: the lower quartile of its plate image's grey levels.
  static uint8_t AreaGround(const PLATEAREAINFO& area);
  void Recrop(PLATECANDINFO* candidate, Rows image_rows);
  void ClearNormalisedImages();
  void DropFirstBox();
  void CropArea(const PixelRect& rect, Rows second, PLATEAREAINFO* area);
  void ShowCrop(const char* title);
};

}  // namespace plate
