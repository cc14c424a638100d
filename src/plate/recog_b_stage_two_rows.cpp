// Recogniser B's candidate stages of the two-row plates: kinds 4 to 7 and kinds 0 to 3,
// with the region and syllable crops of both.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "plate/binary_maps.h"
#include "plate/code_tables.h"
#include "plate/plate_debug.h"
#include "plate/plate_params.h"
#include "plate/recog_b_params.h"
#include "plate/glyph_tap.h"
#include "plate/recog_b_stages.h"
#include "plate/rect_helpers.h"

namespace plate {

namespace {

// Working images are 400 by 300, which covers the larger plate size set by the Prepare methods
// (204 by 102). A larger plate size has to stay within these bounds.
constexpr int kImageW = 400;
constexpr int kImageH = 300;

int Width(const PixelRect& r) { return r.x1 - r.x0; }
int Height(const PixelRect& r) { return r.y1 - r.y0; }

}  // namespace

// --- Shared parts ------------------------------------------------------------------------

CTwoRowCandStage::CTwoRowCandStage(int levels)
    : m_nLevels(std::clamp(levels, 1, kMaxLevels)),
      m_plate(kImageW, kImageH),
      m_plateCopy(kImageW, kImageH),
      m_smooth4(kImageW, kImageH),
      m_work(kImageW, kImageH),
      m_work2(kImageW, kImageH),
      m_labeller(std::make_unique<CRegionLabel>(30)),
      m_rectList(std::make_unique<CCharRectFilter>()) {
  // Only the first m_nLevels images get storage here, which is why the loops over levels stop at
  // m_nLevels rather than at kMaxLevels.
  for (int k = 0; k < m_nLevels; ++k) m_level[k] = ByteMatrix(kImageW, kImageH);
}

// Both Prepare methods call this. Only the counts are reset; the boxes of the previous candidate
// stay in their arrays, but loops bounded by the counts no longer reach them.
void CTwoRowCandStage::ClearLevelCounts() {
  std::fill(std::begin(m_regionCount), std::end(m_regionCount), 0);
  std::fill(std::begin(m_charCount), std::end(m_charCount), 0);
  std::fill(std::begin(m_overlap), std::end(m_overlap), 0);
}

// Turns binary image k into candidate digit boxes: label the regions, filter them by size and
// place, sort them, then note their count and whether they crowd each other. It needs m_level[k]
// filled, and the constraint and the upper and lower boxes set by Prepare.
void CTwoRowCandStage::BuildLevelBoxes(int k) {
  const int w = m_plateW;
  const int h = m_plateH;
  // The labeller works on a copy in m_work, so m_level[k] stays intact for ReadDigit, which crops
  // the digits from it later.
  CopyImageRows(w, h, m_level[k].rows(), m_work.rows());
  m_labeller->SetImage(m_work.rows(), w, h, 255);
  m_labeller->LabelRegions();
  const int regions = m_labeller->kept_count();
  // The count is capped at the array size. Surplus regions are reported and then ignored, so later
  // loops can trust the count as an array bound.
  m_regionCount[k] = std::min(regions, kMaxBoxes);
  if (regions > m_regionCount[k]) NoteRecogBListFull("stage region boxes", regions - m_regionCount[k]);
  for (int i = 0; i < m_regionCount[k]; ++i) m_regionRects[k][i] = m_labeller->kept(i).box;

  CCharRectFilter::Constraint values;
  std::copy(m_constraint, m_constraint + 8, values.block);
  values.upper = m_upperBox;
  values.lower = m_lowerBox;
  m_rectList->SetupWithBoxes(m_regionCount[k], m_regionRects[k], w, h, values, m_upperBox, m_lowerBox);
  m_rectList->Filter(3.99f);
  const int kept = m_rectList->kept_count();
  m_charCount[k] = std::min(kept, kMaxBoxes);
  if (kept > m_charCount[k]) NoteRecogBListFull("stage character boxes", kept - m_charCount[k]);
  for (int i = 0; i < m_charCount[k]; ++i) m_charRects[k][i] = m_rectList->widened(i);
  // Left-to-right order matters from here on: the gap count looks at neighbours, and the digit
  // boxes are later taken from this list by position.
  SortRectsByLeft(m_charCount[k], m_charRects[k]);
  // Five boxes are treated as four by dropping the last one, which is the rightmost after the
  // sort. Six or more are left as they are, so SelectLevel will not accept them.
  if (m_charCount[k] == 5) m_charCount[k] = 4;
  // This is a flag, not a count. However many narrow gaps there are, SelectLevel lowers the
  // level's value by one.
  m_overlap[k] = CountNarrowGaps(m_charRects[k], m_charCount[k], 0) > 0 ? 1 : 0;
  if (RecogBDebugLevel() >= 3) {
    if (m_overlap[k])
      RecogBText(10, 400 + 15 * k, 14, "Overlap in %d(%d)", k, m_charCount[k]);
    else
      RecogBText(10, 400 + 15 * k, 14, "           %d(%d)", k, m_charCount[k]);
  }
}

// Picks a level whose box count minus overlap flag is 4, or failing that 3, preferring the middle
// one among the matches. Counts 3, 4, 4 with flags 0, 0, 1 give values 3, 4, 3, so level 1 wins.
// The result is 0 when neither value occurs.
int CTwoRowCandStage::SelectLevel() {
  int value[kMaxLevels] = {};
  for (int k = 0; k < m_nLevels; ++k) value[k] = m_charCount[k] - m_overlap[k];
  m_chosenLevel = m_nLevels / 2;
  if (FindMiddleIndexOfValue(4, m_nLevels, value, &m_chosenLevel) == 0 &&
      FindMiddleIndexOfValue(3, m_nLevels, value, &m_chosenLevel) == 0)
    return 0;
  // The real count is returned, not the reduced value, so a level accepted with value 3 may still
  // report 4 boxes that crowd each other.
  const int result = m_charCount[m_chosenLevel];
  if (RecogBDebugLevel() >= 3) RecogBText(10, 380, 14, "Final rect(pos) : %d(%d)", result, m_chosenLevel);
  return result;
}

// Lower is better: the distance of the box count from four plus the average aspect of the boxes. A
// level with three boxes therefore starts one point behind a level with four.
float CTwoRowCandStage::LevelScore(int level) const {
  const int n = m_charCount[level];
  if (n < 3) return kUnreadScore;
  return static_cast<float>(std::abs(4 - n)) + AverageRectAspect(n, m_charRects[level]);
}

// Drops at most one odd box per level, then resets the readings and scores each level. It must run
// before ReadAndCompose, which relies on the reset labels and confidences, and the scores are
// taken from the trimmed counts.
void CTwoRowCandStage::TrimAndScore() {
  for (int k = 0; k < m_nLevels; ++k) {
    int& n = m_charCount[k];
    if (n > 1) {
      int narrowest = 0;
      for (int i = 1; i < n; ++i)
        if (Width(m_charRects[k][i]) < Width(m_charRects[k][narrowest])) narrowest = i;
      int sum = 0;
      for (int i = 0; i < n; ++i)
        if (i != narrowest) sum += Width(m_charRects[k][i]);
      const int mean = sum / (n - 1);
      // The narrowest box is compared with the mean width of the others. Widths 12, 12, 5, 12 give
      // a mean of 12 and a difference of 7, so the 5 goes; a narrowest width of 9 would differ by
      // only 3 and stay.
      if (std::abs(Width(m_charRects[k][narrowest]) - mean) > 4) {
        // Closing the gap by shifting the later boxes down keeps the left-to-right order.
        std::copy(m_charRects[k] + narrowest + 1, m_charRects[k] + n, m_charRects[k] + narrowest);
        --n;
      }
    }
  }
  for (int k = 0; k < m_nLevels; ++k) {
    // Only the levels in m_readLevel are read, yet ReadAndCompose compares all of them. The unread
    // ones keep '?' at 1.0 and lose to any lower confidence.
    for (int p = 0; p < kDigits; ++p) {
      m_label[k][p] = '?';
      m_conf[k][p] = 1.0f;
    }
    m_score[k] = LevelScore(k);
    if (RecogBDebugLevel() >= 3) RecogBText(490, 375 + 70 * k, 14, "%5.3f", static_cast<double>(m_score[k]));
  }
}

// Share of set pixels in the middle third of the glyph both ways, used to tell 0 from 8: the hole
// of a 0 lies there, the crossing strokes of an 8 fill it. A 12 by 18 glyph is examined over 4 by
// 6 pixels, so 6 set pixels give 0.25.
float CTwoRowCandStage::CentreFillRatio(Rows glyph, int w, int h) {
  const int x0 = w / 3;
  const int x1 = 2 * w / 3;
  const int y0 = h / 3;
  const int y1 = 2 * h / 3;
  const int area = (x1 - x0) * (y1 - y0);
  // A side of one pixel or less leaves an empty middle third, which would otherwise mean a
  // division by zero.
  if (area <= 0) return 0.0f;
  int set = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (glyph[y][x]) ++set;
  return static_cast<float>(set) / static_cast<float>(area);
}

// Reads digit p from one level into m_label, m_conf and m_views. Lower confidence values are
// better here. Either model may be null; without a first model the confidence stays at 1.0.
void CTwoRowCandStage::ReadDigit(int p, int level, CMeshModel* first, CMeshModel* second) {
  const CRecogBParams& params = RecogBParams();
  const PixelRect& digit = m_digitBox[p];
  int best = -1;
  int best_d = 0;
  // Find the level's own box whose left edge lies nearest to the fitted digit box, since the
  // outline may differ a little from level to level.
  for (int i = 0; i < m_charCount[level]; ++i) {
    const int d = std::abs(m_charRects[level][i].x0 - digit.x0);
    if (best < 0 || d < best_d) {
      best = i;
      best_d = d;
    }
  }
  // The level's box is used only within 10 pixels. For a digit box starting at 60, a level box at
  // 64 is taken, while one at 75 is too far and the digit box itself is read.
  PixelRect r = (best >= 0 && best_d <= 10) ? m_charRects[level][best] : digit;
  // A margin of two pixels keeps edge strokes inside the crop; the clamp afterwards keeps it
  // within the plate.
  r.x0 -= 2;
  r.y0 -= 2;
  r.x1 += 2;
  r.y1 += 2;
  ClampRectToImage(r, m_plateW, m_plateH);
  PixelRect gray_box = r;
  CopyRectFromImage(m_plate.rows(), gray_box, m_work.rows());
  PixelRect bin_box = r;
  CopyRectFromImage(m_level[level].rows(), bin_box, m_work2.rows());
  const int w = gray_box.x1 - gray_box.x0;
  const int h = gray_box.y1 - gray_box.y0;
  // Cleared before the size check, so a crop too small to read leaves an empty view for
  // DenyCounterDigits instead of one from an earlier read.
  m_views[level][p] = {};
  if (w < 5 || h < 5) {
    m_label[level][p] = '?';
    // Just under the 1.0 of an unread level; the label is '?' in both cases.
    m_conf[level][p] = 0.999f;
    return;
  }
  uint8_t label = '?';
  uint8_t second_label = '?';
  float conf = 1.0f;
  TapGlyph({'B', -1, p, 4, m_work.rows(), m_work2.rows(), w, h});
  m_glyph.SetGlyph(w, h, 20, 32, m_work.rows(), m_work2.rows(), 1);
  m_glyph.ComputeFeatures();
  std::memcpy(m_features, m_glyph.m_vector, sizeof(m_features));
  if (first) first->Classify(m_features, &label, &second_label, &conf);
  // The second model is asked only when the first one's confidence is above the cutoff, or when
  // there was no first model. Its features are computed again with the last SetGlyph argument at 0
  // instead of 1, and they replace those in m_features.
  if (second && conf > params.pnUncCutoff) {
    m_glyph.SetGlyph(w, h, 20, 32, m_work.rows(), m_work2.rows(), 0);
    m_glyph.ComputeFeatures();
    std::memcpy(m_features, m_glyph.m_vector, sizeof(m_features));
    second->Classify(m_features, &label, &second_label, &conf);
  }
  const bool zero_eight = (label == '0' && second_label == '8') || (label == '8' && second_label == '0');
  // Only a doubtful choice between 0 and 8 collects a centre fill. ReadAndCompose acts on it once
  // both reads of this digit have contributed.
  if (zero_eight && conf > 0.5f && conf <= 0.9f) {
    m_fillSum[p] += CentreFillRatio(m_work2.rows(), w, h);
    ++m_fillCount[p];
  }
  // The view keeps the label as classified, before the cutoff below may turn it into '?'. It
  // points into m_level, so it is valid only until that level image is rebuilt.
  m_views[level][p] = {static_cast<char>(label), m_level[level].rows(), bin_box.x0, bin_box.y0, w, h};
  if (conf > params.pnUncCutoff) label = '?';
  m_label[level][p] = label;
  m_secondLabel = second_label;
  m_conf[level][p] = conf;
  if (RecogBDebugLevel() >= 2) {
    const int x = 540 + 40 * p;
    const int y = 360 + 70 * (level == m_readLevel[0] ? 0 : 1);
    DisplayGrayRows(x, y, m_work.rows(), w, h, 1.0f);
    RecogBText(x - 5, y - 20, 14, "%c", label);
    RecogBText(x + 5, y - 20, 3, "%c", second_label);
    RecogBText(x + 15, y - 20, 11, "%1d", static_cast<int>(conf * 10.0f));
  }
}

// Both read levels can be the same one, for instance when the scores tie at kUnreadScore. The
// count of 1 then keeps that level from being handled twice.
void CTwoRowCandStage::DenyDigitsWithCounters() {
  DenyCounterDigits(m_label, m_conf, m_views, m_readLevel, m_readLevel[1] == m_readLevel[0] ? 1 : 2);
}

// Reads every digit on the two chosen levels, then takes each digit from the level with the lowest
// confidence value, so the digits of one text may come from different levels.
void CTwoRowCandStage::ReadAndCompose(CMeshModel* first, CMeshModel* second) {
  // ReadDigit adds to these sums, so they have to start at zero for each candidate.
  std::fill(std::begin(m_fillSum), std::end(m_fillSum), 0.0f);
  std::fill(std::begin(m_fillCount), std::end(m_fillCount), 0);
  for (int p = 0; p < kDigits; ++p)
    for (int level : m_readLevel) ReadDigit(p, level, first, second);
  // Done before the choice below, so that changes made to labels and confidences take part in it.
  DenyDigitsWithCounters();
  for (int p = 0; p < kDigits; ++p) {
    int best = 0;
    // Starts above the reset value of 1.0, so a digit that was read nowhere still takes level 0
    // and its '?'. On a tie the lower level stays.
    float best_conf = 2.0f;
    for (int k = 0; k < m_nLevels; ++k)
      if (m_conf[k][p] < best_conf) {
        best_conf = m_conf[k][p];
        best = k;
      }
    // Both reads hesitated between 0 and 8, so the fill decides. Fills of 0.25 and 0.19 average
    // 0.22 and give '8'; an average under 0.02 gives '0'; anything between keeps the label. This
    // can replace a '?' from the cutoff, while the score stays as it was.
    if (m_fillCount[p] == 2) {
      const float mean = m_fillSum[p] / 2.0f;
      if (mean < 0.02f)
        m_label[best][p] = '0';
      else if (mean > 0.2f)
        m_label[best][p] = '8';
    }
    m_text[p] = static_cast<char>(m_label[best][p]);
    m_textScores[p] = best_conf;
  }
  m_text[kDigits] = 0;
}

// Blanks the digits in m_plateCopy only, so they do not show in field crops cut from it
// afterwards. m_plate and the smoothed images keep them.
void CTwoRowCandStage::EraseDigitBoxes() {
  for (const auto& b : m_digitBox) {
    PixelRect r = b;
    if (r.y0 >= 1) r.y0 -= 1;
    ClampRectToImage(r, m_plateW, m_plateH);
    ClearRectInImage(r, m_plateCopy.rows());
  }
}

// Debug picture: the plate on top, the level image below it with region and character boxes, and
// the filter's own drawing at the right. That last part shows the filter's state from the latest
// BuildLevelBoxes call, not a state kept per level.
void CTwoRowCandStage::DrawLevelImage(int x, int y, float scale, int level) {
  if (level < 0 || level >= m_nLevels) return;
  const int w = m_plateW;
  const int h = m_plateH;
  DisplayGrayRows(x, y, m_plate.rows(), w, h, scale);
  ByteMatrix half(w + 1, h + 1);  // debug only
  // The level is dimmed in a copy, because the same image is still needed for reading.
  CopyImageRows(w, h, m_level[level].rows(), half.rows());
  ScaleImageValues(w, h, half.rows(), 0.5f);
  DisplayGrayRows(x, y + h + 10, half.rows(), w, h, scale);
  for (int i = 0; i < m_regionCount[level]; ++i) {
    const PixelRect& b = m_regionRects[level][i];
    DisplayRectScaled(x, y + h + 10, b.x0, b.y0, b.x1, b.y1, 9, scale);
  }
  for (int i = 0; i < m_charCount[level]; ++i) {
    const PixelRect& b = m_charRects[level][i];
    DisplayRectScaled(x, y + h + 10, b.x0, b.y0, b.x1, b.y1, 14, scale);
  }
  m_rectList->DrawRects(x + w + 20, y + h + 10, scale);
  m_rectList->DrawCornerBoxes(x + w + 20, y + h + 10, scale);
}

// --- Kinds 4 to 7 ------------------------------------------------------------------------

void CCandStage4_7::Prepare(const uint8_t* candidate, Rows crop, int rows_above) {
  // The kind splits into size class and polarity: 4 and 5 are class 0, 6 and 7 are class 1, and
  // the odd kinds are inverted.
  const int kind = candb::Kind(candidate);
  m_nSizeClass = (kind - 4) / 2;
  m_bInverted = kind % 2;
  m_plateW = m_nSizeClass == 0 ? 156 : 204;
  m_plateH = m_nSizeClass == 0 ? 78 : 102;
  const int w = m_plateW;
  const int h = m_plateH;
  const PixelRect whole{0, 0, candb::CropW(candidate), candb::CropH(candidate)};
  // Only the row pointers are kept, and CutAbovePlate samples through them later, so the caller's
  // image must outlive GetHangulCrop. Rows above the crop are reached with negative indices, up to
  // rows_above.
  m_crop = crop;
  m_cropW = whole.x1;
  m_cropH = whole.y1;
  m_rowsAbove = rows_above;
  // Until PlaceOtherParts sets a negative value, CutAbovePlate yields an empty crop.
  m_raisedTop = 0;
  ResampleRectBilinear(whole, crop, w, h, m_work.rows());
  const CRecogBParams& params = RecogBParams();
  // Of the scaled values, this stage uses entry 0 as the digit width, 3 as the height measure, 6
  // as the digit pitch and 7 as the position tolerance, all in plate pixels.
  ScaleConstraintToPixels(m_nSizeClass == 0 ? params.newPlateNumber : params.newLargePlateNumber, w, h,
                          m_constraint);
  candb::CopyRefText(candidate, m_refText);
  // Inverted kinds are flipped here, so the steps that work on m_plate see one polarity for both.
  if (m_bInverted) {
    InvertImageRows(w, h, m_work.rows(), m_plate.rows());
  } else {
    CopyImageRows(w, h, m_work.rows(), m_plate.rows());
  }
  CopyImageRows(w, h, m_plate.rows(), m_plateCopy.rows());
  if (RecogBDebugLevel() >= 3) DisplayFillRect(0, 0, 1920, 1080, 0);
  // The upper box covers the middle half of the height and the lower box the last quarter. At a
  // height of 78 these are rows 19 to 58 and 58 to 78.
  m_upperBox = PixelRect{2, h / 4, w - 2, 3 * h / 4};
  m_lowerBox = PixelRect{2, 3 * h / 4, w - 2, h};
  ClearLevelCounts();
}

// Runs after Prepare: binarise, box each level, fit the digits to an even grid, read them, then
// place the other fields. The crop methods use boxes that are complete only when this returns
// kDigits; smaller results mean too few digits or no room for the region box.
int CCandStage4_7::Locate(CMeshModel* first, CMeshModel* second) {
  const int w = m_plateW;
  const int h = m_plateH;
  const int debug = RecogBDebugLevel();
  Rows levels[kMaxLevels];
  for (int k = 0; k < m_nLevels; ++k) levels[k] = m_level[k].rows();
  // The image with four passes feeds the thresholds and the syllable crop; the one with eight
  // passes feeds the region crop. m_work2 is scratch space in both calls.
  SmoothImageRepeated(w, h, m_plate.rows(), 4, m_smooth4.rows(), m_work2.rows());
  SmoothImageRepeated(w, h, m_plate.rows(), 8, m_smooth8.rows(), m_work2.rows());
  if (m_bInverted)
    MakeStepBinaryImagesInt(w, h, m_plate.rows(), m_smooth4.rows(), m_nLevels, 2, 1, levels);
  else
    MakeShiftBinaryImagesInt(w, h, m_plate.rows(), m_smooth4.rows(), m_nLevels, 10, 4, levels, 0);
  if (debug >= 3) DisplayFillRect(0, 0, 1024, 768, 0);
  for (int k = 0; k < m_nLevels; ++k) {
    BuildLevelBoxes(k);
    if (debug >= 3) {
      DrawLevel(m_debugX, m_debugY, 1.0f, k);
      PlateRecogStageHook();
    }
  }
  if (SelectLevel() < 3) return 0;
  if (debug >= 3) DrawLevel(m_debugX, m_debugY, 1.0f, m_chosenLevel);
  const int found = FitDigitBoxes();
  if (found != kDigits) return found;
  TrimAndScore();
  int best = 0;
  for (int k = 1; k < m_nLevels; ++k)
    if (m_score[k] < m_score[best]) best = k;
  // The other levels take over the fitted digit boxes, so ReadDigit finds an exact match there,
  // while the best level keeps the boxes it found itself. This has to wait until the scores, which
  // depend on the original boxes, are used.
  for (int k = 0; k < m_nLevels; ++k) {
    if (k == best) continue;
    m_charCount[k] = kDigits;
    std::copy(m_digitBox, m_digitBox + kDigits, m_charRects[k]);
  }
  m_readLevel[0] = best;
  // The second reading comes from the last level, or from the one before when the last is already
  // the best. With five levels, best 2 pairs with 4, and best 4 pairs with 3.
  m_readLevel[1] = best == m_nLevels - 1 ? m_nLevels - 2 : m_nLevels - 1;
  ReadAndCompose(first, second);
  // The digits may already be read at this point; without a usable region box the candidate still
  // counts as not found.
  if (!PlaceOtherParts()) return 0;
  return kDigits;
}

// Slides a row of evenly spaced centres across the plate, one pixel per step over about one digit
// width, and scores how well the chosen level's boxes fall on it. AssignToTemplate then uses the
// best shift.
void CCandStage4_7::MatchTemplate() {
  const int level = m_chosenLevel;
  const int n = std::min(m_charCount[level], kDigits);
  for (int i = 0; i < n; ++i) m_digitBox[i] = m_charRects[level][i];
  m_workCount = n;
  for (int i = 0; i < n; ++i) m_workCentre[i] = (m_digitBox[i].x0 + m_digitBox[i].x1) / 2;
  const int cw = m_constraint[0];
  const int pitch = m_constraint[6];
  const int tol = m_constraint[7];
  const int shifts = std::clamp(cw, 1, kMaxWorking);
  for (int s = 0; s < shifts; ++s) {
    int expected[kDigits];
    MakeEvenPositions(m_plateW, s, pitch, expected, kDigits);
    m_matchCount[s] = SumNearestPositionDistances(m_workCount, m_workCentre, tol, expected, kDigits);
  }
  m_bestShift = 0;
  // The peak is taken, so a larger m_matchCount means a better fit; the centre of a flat peak is
  // preferred to its edge.
  FindPeakCenter(shifts, m_matchCount, &m_bestShift);
}

void CCandStage4_7::AssignToTemplate() {
  const int tol = m_constraint[7];
  MakeEvenPositions(m_plateW, m_bestShift, m_constraint[6], m_expectedCentre, kDigits);
  PixelRect source[kDigits];
  // Boxes move to new slots while m_digitBox is overwritten. If three boxes belong to slots 1, 2
  // and 3, writing slot 1 destroys the box that slot 2 needs, so they are read from this copy.
  std::copy(m_digitBox, m_digitBox + kDigits, source);
  for (int p = 0; p < kDigits; ++p) {
    int best = -1;
    int best_d = 0;
    for (int i = 0; i < m_workCount; ++i) {
      const int d = std::abs(m_workCentre[i] - m_expectedCentre[p]);
      if (best < 0 || d < best_d) {
        best = i;
        best_d = d;
      }
    }
    // A slot with no centre within the tolerance is marked missing. Its m_digitBox entry is not
    // meaningful until RebuildMissingBoxes fills it.
    if (best < 0 || best_d > tol) {
      m_missing[p] = 1;
    } else {
      m_missing[p] = 0;
      m_digitBox[p] = source[best];
    }
  }
  if (RecogBDebugLevel() >= 3)
    RecogBText(m_debugX, m_debugY + 4 * m_plateH + 50, 14, "match = %2d : miss = %1d %1d %1d %1d",
               m_matchCount[m_bestShift], m_missing[0], m_missing[1], m_missing[2], m_missing[3]);
}

// Replaces each box marked in m_missing, using the others as reference: their mean size, the slope
// of their top edges and the expected centre of the slot. The sides are then fitted to the set
// pixels of one level.
void CCandStage4_7::RebuildMissingBoxes() {
  int unmarked[kDigits];
  int n = 0;
  for (int p = 0; p < kDigits; ++p)
    if (!m_missing[p]) unmarked[n++] = p;
  // With no reference box there is nothing to derive a size from, so the boxes stay as they are.
  if (n == 0) return;
  double sum_w = 0;
  double sum_h = 0;
  for (int i = 0; i < n; ++i) {
    sum_w += Width(m_digitBox[unmarked[i]]);
    sum_h += Height(m_digitBox[unmarked[i]]);
  }
  const int mean_w = static_cast<int>(sum_w / n + 0.5);
  const int mean_h = static_cast<int>(sum_h / n + 0.5);
  // Summing over all pairs evens out single errors. Tops 40, 42, 44 in slots 0, 1, 3 give rise 2 +
  // 4 + 2 = 8 and run 1 + 3 + 2 = 6, a slope of 1.33; slot 2 then gets top 42 after truncation.
  int rise = 0;
  int run = 0;
  for (int a = 0; a < n; ++a)
    for (int b = a + 1; b < n; ++b) {
      rise += m_digitBox[unmarked[b]].y0 - m_digitBox[unmarked[a]].y0;
      run += unmarked[b] - unmarked[a];
    }
  // A single reference box forms no pair, so the row is taken as level.
  const double slope = run ? static_cast<double>(rise) / run : 0.0;
  const int f = unmarked[0];
  // One level past the middle, held to the last one when there are few levels.
  Rows level = m_level[std::min(m_nLevels / 2 + 1, m_nLevels - 1)].rows();
  const int w = m_plateW;
  for (int p = 0; p < kDigits; ++p) {
    if (!m_missing[p]) continue;
    PixelRect box;
    // The offset from the first reference slot is negative when the missing slot lies to its left.
    box.y0 = static_cast<int32_t>(m_digitBox[f].y0 + (p - f) * slope);
    box.x0 = m_expectedCentre[p] - mean_w / 2;
    box.x1 = m_expectedCentre[p] + mean_w / 2;
    box.y1 = box.y0 + mean_h;
    ClampRectToImage(box, w, m_plateH);
    auto column_set = [&](int x) {
      if (x < 0 || x >= w) return false;
      for (int y = box.y0; y <= box.y1; ++y)
        if (level[y][x]) return true;
      return false;
    };
    // The first of three columns with a set pixel becomes the left side; if all three are blank,
    // the side moves in by three. From x0 = 50, columns 50 to 52 are tried and 53 is the fallback.
    // The right side mirrors this.
    int left = box.x0 + 3;
    for (int c = box.x0; c <= box.x0 + 2; ++c)
      if (column_set(c)) {
        left = c;
        break;
      }
    int right = box.x1 - 3;
    for (int c = box.x1; c >= box.x1 - 2; --c)
      if (column_set(c)) {
        right = c;
        break;
      }
    box.x0 = std::clamp(left, 0, w - 1);
    box.x1 = std::clamp(right, 0, w - 1);
    m_digitBox[p] = box;
  }
}

// Looks for a digit whose width or height stands out and rebuilds it from the others. Widths are
// measured against the constraint, heights against the mean of the digits themselves.
void CCandStage4_7::AdjustSizes(bool heights) {
  const int debug = RecogBDebugLevel();
  int reference = m_constraint[0];
  if (heights) {
    double sum = 0;
    int n = 0;
    for (int p = 0; p < kDigits; ++p)
      if (!m_missing[p]) {
        sum += Height(m_digitBox[p]);
        ++n;
      }
    reference = n ? static_cast<int>(sum / n + 0.5) : 0;
  }
  auto size_of = [&](int p) { return heights ? Height(m_digitBox[p]) : Width(m_digitBox[p]); };
  int best_offset = 0;
  int best_sum = INT_MAX;
  // The offsets try targets of reference plus 1, the reference itself and reference minus 1, and
  // deviations under 2 cost nothing. With reference 12 and widths 12, 13, 20, 12 the sums are 7, 8
  // and 11, so target 13 is kept, and the 20 is off by 7.
  for (int o = 0; o <= 2; ++o) {
    int sum = 0;
    for (int p = 0; p < kDigits; ++p) {
      const int d = std::abs(size_of(p) - reference - 1 + o);
      sum += d < 2 ? 0 : d;
    }
    if (sum < best_sum) {
      best_sum = sum;
      best_offset = o;
    }
  }
  if (debug >= 2) {
    RecogBText(m_debugX, m_debugY + 3 * m_plateH + (heights ? 20 : 0), 14, heights ? "Adjust Height" : "Adjust Width");
    for (int p = 0; p < kDigits; ++p)
      RecogBText(m_debugX + 100 + 25 * p, m_debugY + 3 * m_plateH + (heights ? 20 : 0), 14, "%2d ",
                 std::abs(size_of(p) - reference - 1 + best_offset));
  }
  for (int p = 0; p < kDigits; ++p) {
    if (std::abs(size_of(p) - reference - 1 + best_offset) <= 3) continue;
    // The mark is set only for the duration of the call, so that the rebuild replaces this digit
    // and treats the rest as reference. The loop then stops: at most one digit is rebuilt per
    // call.
    m_missing[p] = 1;
    RebuildMissingBoxes();
    m_missing[p] = 0;
    m_rebuilt[p] = 1;
    break;
  }
}

void CCandStage4_7::AdjustWidth() { AdjustSizes(false); }

void CCandStage4_7::AdjustHeight() { AdjustSizes(true); }

// Matches the boxes to the grid and repairs them. Fewer than three matched slots give up with that
// count; exactly three let the fourth be rebuilt.
int CCandStage4_7::FitDigitBoxes() {
  std::fill(std::begin(m_rebuilt), std::end(m_rebuilt), 0);
  MatchTemplate();
  AssignToTemplate();
  const int found = kDigits - static_cast<int>(std::count(m_missing, m_missing + kDigits, 1));
  if (found < 3) return found;
  if (found == 3) {
    RebuildMissingBoxes();
    // The marks are cleared because AdjustSizes uses the same array to single out its own digit; a
    // leftover mark would exclude the rebuilt box from the references.
    std::fill(std::begin(m_missing), std::end(m_missing), 0);
  }
  AdjustWidth();
  AdjustHeight();
  for (auto& b : m_digitBox) ClampRectToImage(b, m_plateW, m_plateH);
  if (RecogBDebugLevel() >= 2) {
    DrawTemplate(m_debugX, m_debugY + 2 * m_plateH + 30);
    DrawMatchedBoxes(m_debugX, m_debugY + m_plateH + 10);
  }
  return kDigits;
}

// Derives the syllable boxes from the third digit and the region box from the second, so it needs
// all digit boxes settled.
int CCandStage4_7::PlaceOtherParts() {
  int mean_w = 0;
  int mean_h = 0;
  AverageRectSize(kDigits, m_digitBox, &mean_w, &mean_h);
  const bool large = m_nSizeClass != 0;
  const PixelRect& d0 = m_digitBox[0];
  const PixelRect& d1 = m_digitBox[1];
  const PixelRect& d2 = m_digitBox[2];
  const int w = m_plateW;
  const int h = m_plateH;
  if (large) {
    m_hangulBox.x0 = static_cast<int32_t>(d2.x0 + 0.25 * mean_w);
    m_hangulBox.x1 = static_cast<int32_t>(d2.x1 + 0.5 * mean_w);
    m_hangulBox.y0 = static_cast<int32_t>(d2.y0 - 0.8 * mean_h);
  } else {
    // The smaller plate measures its offsets in the nominal height. With c = 30 and a third digit
    // starting at x 80, y 40, the box starts at x 86, y 19 and ends at y 38.
    const int c = m_constraint[3];
    m_hangulBox.x0 = static_cast<int32_t>(d2.x0 + 0.2 * c);
    m_hangulBox.x1 = static_cast<int32_t>(d2.x1 + 0.2 * c + 2);
    m_hangulBox.y0 = static_cast<int32_t>(d2.y0 - 0.7 * c);
  }
  m_hangulBox.y1 = d2.y0 - 2;
  // The first box starts a little right of the third serial digit's left edge, clear of
  // the class digits; a face whose syllable is drawn wider than its cell, or a pose that
  // shifts the upper row, leaves the syllable's left part outside it. The wider box starts
  // a tenth of a digit left of that edge, over the gap where the class digits end.
  m_widerHangulBox = m_hangulBox;
  m_widerHangulBox.x0 = large ? static_cast<int32_t>(d2.x0 - 0.1 * mean_w)
                               : static_cast<int32_t>(d2.x0 - 0.05 * m_constraint[3]);
  // The raised box: the wider one reaching a fifth of a digit higher, for a syllable that
  // stands above the row the first boxes allow for.
  m_raisedHangulBox = m_widerHangulBox;
  m_raisedHangulBox.y0 = static_cast<int32_t>(m_hangulBox.y0 - 0.2 * (large ? mean_h : m_constraint[3]));
  // Saved before the clamp, which would cut a negative top to the plate edge. CutAbovePlate needs
  // the true value to know how far above the plate to reach.
  m_raisedTop = m_raisedHangulBox.y0;
  ClampRectToImage(m_raisedHangulBox, w, h);
  ClampRectToImage(m_widerHangulBox, w, h);
  ClampRectToImage(m_hangulBox, w, h);
  m_regionBox.x1 = static_cast<int32_t>(d1.x1 + 0.13 * w);
  m_regionBox.x0 = static_cast<int32_t>(d1.x0 - 0.1 * w);
  if (m_regionBox.x1 - m_regionBox.x0 <= 2 || m_regionBox.x0 == 0) return 0;
  // The bottom edge sits two pixels above the lower of the two neighbouring digit tops. It is set
  // first because the top edge is measured up from it.
  m_regionBox.y1 = std::max(d0.y0, d2.y0) - 2;
  m_regionBox.y0 = static_cast<int32_t>(m_regionBox.y1 - (large ? 0.8 : 0.65) * mean_h);
  ClampRectToImage(m_regionBox, w, h);
  return 1;
}

// Call only after Locate has returned kDigits. The digits are erased first, so those reaching into
// the region box do not show in the gray plane; the second plane comes from the image smoothed
// eight times.
int CCandStage4_7::GetRegionCrop(FieldRecord* record) {
  EraseDigitBoxes();
  record->part = 'r';
  record->subKind = static_cast<uint8_t>(2 * m_nSizeClass + m_bInverted);
  std::memcpy(record->ref, m_refText, 6);
  record->refEnd = 0;
  CutFieldPlanes(record, m_regionBox, m_plateCopy.rows(), m_smooth8.rows());
  return 1;
}

void CCandStage4_7::GetHangulCrop(int layout, FieldRecord* record, HangulBox which) {
  record->part = 'h';
  // Gives 4 to 7, the same as the candidate's kind, while the region crop uses 0 to 3.
  record->subKind = static_cast<uint8_t>(2 * (m_nSizeClass + 2) + m_bInverted);
  record->layout = static_cast<uint8_t>(layout & 0xFF);
  // The reference text holds the region's part in its first six bytes and the syllable's after it;
  // the zero below cuts the latter to two bytes.
  std::memcpy(record->ref, m_refText + 6, 6);
  record->ref[2] = 0;
  record->refEnd = 0;
  const PixelRect& box = which == HangulBox::wider    ? m_widerHangulBox
                         : which == HangulBox::raised ? m_raisedHangulBox
                                                      : m_hangulBox;
  if (which == HangulBox::above) {
    CutAbovePlate(record);
  } else {
    CutFieldPlanes(record, box, m_plateCopy.rows(), m_smooth4.rows());
  }
  const int w = record->width;
  const int h = record->height;
  // An empty or oversized crop is handed back without the enlargement below.
  if (w <= 0 || h <= 0 || w >= FieldRecord::kPlaneW || h >= FieldRecord::kPlaneH) return;
  // The crop is stretched more in height than in width: 21 by 16 becomes 28 by 27. The limit keeps
  // the result one short of the plane's size.
  const int nw = std::min(static_cast<int>(1.35 * w), FieldRecord::kPlaneW - 1);
  const int nh = std::min(static_cast<int>(1.7 * h), FieldRecord::kPlaneH - 1);
  const PixelRect whole{0, 0, w, h};
  for (Rows plane : {record->gray, record->second}) {
    // Source and destination are the same plane, so the enlarged image goes through m_work.
    ResampleRectBilinear(whole, plane, nw, nh, m_work.rows());
    CopyImageRows(nw, nh, m_work.rows(), plane);
  }
  record->width = nw;
  record->height = nh;
  if (RecogBDebugLevel() >= 2) DisplayGrayRows(550, 300, record->gray, nw, nh, 1.0f);
}

// Samples the syllable straight from the source image, because the resampled plate starts at the
// crop's first row and holds nothing above it. The record stays at size 0 when the raised box does
// not reach above the plate or too few rows exist there.
void CCandStage4_7::CutAbovePlate(FieldRecord* record) {
  record->width = record->height = 0;
  const PixelRect& b = m_raisedHangulBox;
  if (!m_crop || m_raisedTop >= 0 || m_rowsAbove <= 1 || m_cropW <= 0 || m_cropH <= 0) return;
  // Factors from plate pixels to crop pixels.
  const float sx = static_cast<float>(m_cropW) / static_cast<float>(m_plateW);
  const float sy = static_cast<float>(m_cropH) / static_cast<float>(m_plateH);
  // Rows up to the second last one above the crop (the sampling reads the row below too).
  const int top = std::max(m_raisedTop, -static_cast<int>(static_cast<float>(m_rowsAbove - 2) / sy));
  const int w = b.x1 - b.x0;
  // The bottom comes from the clamped box and the top may be negative: a top of -5 and a bottom of
  // 30 give 35 rows.
  const int h = b.y1 - top;
  if (w <= 1 || h <= 1 || w >= FieldRecord::kPlaneW || h >= FieldRecord::kPlaneH) return;
  for (int j = 0; j < h; ++j) {
    const float v = static_cast<float>(top + j) * sy;
    // Rows above the crop are negative, so floor is needed: -0.5 lies between rows -1 and 0,
    // whereas a plain cast would give row 0 and a negative fraction.
    const int iv = static_cast<int>(std::floor(v));
    const float fv = v - static_cast<float>(iv);
    const uint8_t* r0 = m_crop[iv];
    const uint8_t* r1 = m_crop[iv + 1];
    for (int i = 0; i < w; ++i) {
      const float u = static_cast<float>(b.x0 + i) * sx;
      const int x = static_cast<int>(u);
      const float fu = u - static_cast<float>(x);
      const float value = (1.0f - fu) * (1.0f - fv) * r0[x] + fu * (1.0f - fv) * r0[x + 1] +
                          (1.0f - fu) * fv * r1[x] + fu * fv * r1[x + 1];
      const int g = static_cast<int>(value);
      // The source image was never flipped, unlike m_plateCopy, so inverted kinds are flipped
      // here.
      record->gray[j][i] = static_cast<uint8_t>(m_bInverted ? 255 - g : g);
    }
  }
  // Four passes, to match the m_smooth4 image that supplies the second plane for the other boxes.
  SmoothImageRepeated(w, h, record->gray, 4, record->second, m_work2.rows());
  record->width = w;
  record->height = h;
}

void CCandStage4_7::DrawLevel(int x, int y, float scale, int level) { DrawLevelImage(x, y, scale, level); }

// Debug strip: the columns covered by digit boxes, with a tick at each expected centre and shorter
// ones at the tolerance on both sides.
void CCandStage4_7::DrawTemplate(int x, int y) {
  const int tol = m_constraint[7];
  uint8_t marks[kImageW + 1] = {};
  MarkSpanColumns(std::min(m_plateW, kImageW), kDigits, m_digitBox, marks);
  for (int c = 0; c < m_plateW; ++c)
    if (marks[c]) DisplayFillRect(x + c, y, x + c + 1, y + 6, 7);
  for (int p = 0; p < kDigits; ++p) {
    const int c = x + m_expectedCentre[p];
    DisplayFillRect(c, y - 4, c + 1, y + 10, 14);
    DisplayFillRect(c - tol, y + 8, c - tol + 1, y + 12, 12);
    DisplayFillRect(c + tol, y + 8, c + tol + 1, y + 12, 12);
  }
}

void CCandStage4_7::DrawMatchedBoxes(int x, int y) {
  for (int p = 0; p < kDigits; ++p) {
    const PixelRect& b = m_digitBox[p];
    DisplayRect(x + b.x0, y + b.y0, x + b.x1, y + b.y1, 10);
    const int c = x + (b.x0 + b.x1) / 2;
    DisplayFillRect(c, y + b.y1 - 10, c + 1, y + b.y1 + 10, 12);
  }
}

// --- Kinds 0 to 3 ------------------------------------------------------------------------

void CCandStage0_3::Prepare(const uint8_t* candidate, Rows crop) {
  m_kind = candb::Kind(candidate);
  m_nSizeClass = m_kind / 2;
  m_bInverted = m_kind % 2;
  m_bNewSmall = candb::NewSmall(candidate);
  const bool large = m_nSizeClass > 0;
  m_plateW = large ? 204 : 156;
  m_plateH = large ? 102 : 78;
  const int w = m_plateW;
  const int h = m_plateH;
  ScaleConstraintToPixels(RecogBParams().plateNumber, w, h, m_constraint);
  // The digit width is enlarged after the scaling and before the boxes below and EraseLongRuns use
  // it.
  if (m_bNewSmall) m_constraint[0] += 3;
  const PixelRect whole{0, 0, candb::CropW(candidate), candb::CropH(candidate)};
  ResampleRectBilinear(whole, crop, w, h, m_work.rows());
  candb::CopyRefText(candidate, m_refText);
  Rows src = m_work.rows();
  // For the normal kinds m_plate is averaged over three rows while m_plateCopy, the source of the
  // field crops, stays sharp. Inverted kinds get the averaged image in both.
  if (!m_bInverted) {
    CopyImageRows(w, h, src, m_plateCopy.rows());
    VerticalMean3(w, h, src, m_plate.rows());
  } else {
    // The first and last rows lack a neighbour on one side, so they are inverted without
    // averaging.
    for (int y : {0, h - 1}) {
      InvertImageRows(w, 1, src + y, m_plate.rows() + y);
      InvertImageRows(w, 1, src + y, m_plateCopy.rows() + y);
    }
    for (int y = 1; y < h - 1; ++y)
      for (int x = 0; x < w; ++x) {
        // 765 is three times 255, so this inverts and averages in one step: 30, 60, 90 give (765 -
        // 180) / 3 = 195, the inverse of their mean 60.
        const auto v = static_cast<uint8_t>((765 - (src[y - 1][x] + src[y][x] + src[y + 1][x])) / 3);
        m_plate.rows()[y][x] = v;
        m_plateCopy.rows()[y][x] = v;
      }
  }
  if (RecogBDebugLevel() >= 2) DisplayFillRect(0, 0, 1920, 10080, 0);
  const int cw = m_constraint[0];
  const int ch = m_constraint[3];
  const int hx = candb::HintX(candidate);
  const int hy = candb::HintY(candidate);
  // A zero in either coordinate counts as no hint. With hint (60, 40), width 14 and height 30, the
  // upper box starts at (53, 33) and ends at row 55, where the lower one starts at x 67.
  if (hx != 0 && hy != 0) {
    m_upperBox = PixelRect{hx - cw / 2, hy - cw / 2, w, hy + ch / 2};
    m_lowerBox = PixelRect{hx + cw / 2, hy + ch / 2, w, h};
  } else if (m_bNewSmall) {
    // On a 156 by 78 plate the upper box spans rows 15 to 46 and the lower one starts at row 39,
    // so here the two overlap.
    m_upperBox = PixelRect{static_cast<int32_t>(0.17 * w), static_cast<int32_t>(0.2 * h), static_cast<int32_t>(0.9 * w),
                           static_cast<int32_t>(0.6 * h)};
    m_lowerBox = PixelRect{static_cast<int32_t>(0.2 * w), static_cast<int32_t>(0.5 * h), w, h};
  } else {
    m_upperBox = PixelRect{w / 4, h / 4, w, 3 * h / 4};
    m_lowerBox = PixelRect{w / 4, 3 * h / 4, w, h};
  }
  ClearLevelCounts();
}

// Blanks horizontal runs in the bottom third that are too long for one digit, since such a line
// would join neighbouring digits into one region.
void CCandStage0_3::EraseLongRuns(int w, int h, Rows level) {
  const int cw = m_constraint[0];
  const int limit = cw + m_constraint[7];
  for (int y = h - h / 3; y < h; ++y) {
    uint8_t* row = level[y];
    int x = 0;
    while (x < w) {
      if (!row[x]) {
        ++x;
        continue;
      }
      const int first = x;
      while (x < w && row[x]) ++x;
      const int last = x - 1;
      // The erasure goes on past the run's end. With width 14 and tolerance 4 the limit is 18: a
      // run from 30 to 50 qualifies, and columns 30 up to 78 are cleared, or up to the plate's
      // edge.
      if (last - first >= limit) {
        const int end = std::min(last + 2 * cw, w);
        std::memset(row + first, 0, static_cast<size_t>(end - first));
        x = std::max(x, end);
      }
    }
  }
}

// Copies at most kDigits boxes but returns the full count, so the caller can tell an exact match
// from a surplus.
int CCandStage0_3::TakeChosenBoxes() {
  const int n = m_charCount[m_chosenLevel];
  std::copy(m_charRects[m_chosenLevel], m_charRects[m_chosenLevel] + std::min(n, kDigits), m_digitBox);
  return n;
}

// The pass number selects the way of binarising. Each way refills m_smooth4 and the levels from
// m_plate, which stays unchanged, so another pass can run without a new Prepare. Unlike kinds 4 to
// 7, a missing digit is not rebuilt: the count is returned instead.
int CCandStage0_3::Locate(CMeshModel* model, int pass) {
  const int w = m_plateW;
  const int h = m_plateH;
  const int debug = RecogBDebugLevel();
  Rows levels[kMaxLevels];
  for (int k = 0; k < m_nLevels; ++k) levels[k] = m_level[k].rows();
  if (pass == 1) {
    SmoothImageRepeated(w, h, m_plate.rows(), 4, m_smooth4.rows(), m_work2.rows());
    int64_t sum = 0;
    int64_t count = 0;
    // The mean leaves out a margin of ten pixels, so the plate's border does not influence it.
    for (int y = 10; y <= h - 11; ++y)
      for (int x = 10; x <= w - 11; ++x) {
        sum += m_plate.rows()[y][x];
        ++count;
      }
    const int m = count ? static_cast<int>(sum / count) : 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int b = m_smooth4.rows()[y][x];
        // Pulls the local threshold towards the plate's mean, more strongly for inverted kinds.
        // With b = 100 and m = 140 the result is 120 inverted and 110 otherwise.
        m_smooth4.rows()[y][x] = static_cast<uint8_t>(m_bInverted ? (b + m) * 2 / 4 : (3 * b + m) / 4);
      }
    MakeStepBinaryImagesInt(w, h, m_plate.rows(), m_smooth4.rows(), m_nLevels, 0, 3, levels);
  } else if (!m_bInverted) {
    SmoothImageRepeated(w, h, m_plate.rows(), 4, m_smooth4.rows(), m_work2.rows());
    MakeShiftBinaryImagesInt(w, h, m_plate.rows(), m_smooth4.rows(), m_nLevels, 10, 4, levels, 0);
  } else {
    SmoothImageRepeated(w, h, m_plate.rows(), 6, m_smooth4.rows(), m_work2.rows());
    MakeStepBinaryImagesInt(w, h, m_plate.rows(), m_smooth4.rows(), m_nLevels, 2, 2, levels);
  }
  if (debug >= 3) DisplayFillRect(10, 540, 210, 690, 0);
  for (int k = 0; k < m_nLevels; ++k) {
    // Must come before BuildLevelBoxes, which labels the level as it stands.
    EraseLongRuns(w, h, m_level[k].rows());
    BuildLevelBoxes(k);
  }
  if (SelectLevel() < 3) return 0;
  if (debug >= 3) DrawLevel(m_debugX, m_debugY, 1.0f, m_chosenLevel);
  std::fill(std::begin(m_rebuilt), std::end(m_rebuilt), 0);
  const int n = TakeChosenBoxes();
  if (n != kDigits) return n;
  TrimAndScore();
  float score[kMaxLevels];
  // A copy is used because the best level is overwritten below to find the runner-up, and m_score
  // should keep the real values.
  std::copy(m_score, m_score + m_nLevels, score);
  auto lowest = [&]() {
    int best = 0;
    for (int k = 1; k < m_nLevels; ++k)
      if (score[k] < score[best]) best = k;
    return best;
  };
  m_readLevel[0] = lowest();
  score[m_readLevel[0]] = kUnreadScore;
  m_readLevel[1] = lowest();
  ReadAndCompose(model, nullptr);
  return kDigits;
}

// Places the region box above the first three digits. The check comes before the erasure, so a
// return of 0 leaves both the record and m_plateCopy untouched.
int CCandStage0_3::GetRegionCrop(FieldRecord* record) {
  const PixelRect& d0 = m_digitBox[0];
  const PixelRect& d2 = m_digitBox[2];
  const bool large = m_nSizeClass > 0;
  float mean_w = 0.0f;
  for (const auto& b : m_digitBox) mean_w += static_cast<float>(Width(b));
  mean_w /= kDigits;
  PixelRect box;
  if (large) {
    box.x0 = static_cast<int32_t>(d0.x0 - 0.5 * mean_w);
    box.x1 = d2.x1 + 12;
  } else if (m_bNewSmall) {
    box.x0 = d0.x0 - 6;
    box.x1 = d2.x1 + 5;
    if (RecogBDebugLevel() >= 3) DisplayText(0, 0, "New Small Reverse", 0);
  } else {
    // With a mean width of 14, a first digit starting at 60 and a third ending at 95, the box runs
    // from 52 to 97.
    box.x0 = static_cast<int32_t>(d0.x0 - 0.5 * mean_w - 1);
    box.x1 = d2.x1 + 2;
  }
  if (box.x1 - box.x0 < 3 || box.x0 == 0) return 0;
  const int ch = m_constraint[3];
  box.y1 = std::max(d0.y0, d2.y0) - (large ? 2 : 0);
  box.y0 = box.y1 - static_cast<int32_t>((m_bNewSmall ? 0.77 : 0.74) * ch);
  ClampRectToImage(box, m_plateW, m_plateH);
  EraseDigitBoxes();
  record->part = 'r';
  record->subKind = static_cast<uint8_t>(2 * m_nSizeClass + m_bInverted);
  std::memcpy(record->ref, m_refText, 6);
  record->refEnd = 0;
  CutFieldPlanes(record, box, m_plateCopy.rows(), m_smooth4.rows());
  return 1;
}

// The syllable stands left of the first digit at about the digits' height, so the box hangs on
// that digit alone. The factors depend on layout, polarity and the new small format.
void CCandStage0_3::GetHangulCrop(int layout, FieldRecord* record) {
  const PixelRect& d0 = m_digitBox[0];
  const int cw = m_constraint[0];
  const int ch = m_constraint[3];
  PixelRect box;
  if (layout == 2 || m_bInverted) {
    if (m_bNewSmall) {
      box.x0 = d0.x0 - 50;
      box.x1 = d0.x0 + 2;
    } else {
      // The right edge comes first, as the left one is measured from it. With width 14 and a first
      // digit at 60, the box runs from 31 to 60.
      box.x1 = static_cast<int32_t>(d0.x0 - 0.2 * cw + 3);
      box.x0 = static_cast<int32_t>(box.x1 - 1.8 * cw - 3);
    }
    box.y0 = static_cast<int32_t>(d0.y0 - 0.15 * ch);
    box.y1 = static_cast<int32_t>(d0.y1 - 0.05 * ch);
  } else {
    box.x1 = d0.x0;
    box.x0 = static_cast<int32_t>(d0.x0 - 1.9 * cw);
    box.y0 = d0.y0 - 1;
    box.y1 = static_cast<int32_t>(d0.y1 + 0.08 * ch);
  }
  ClampRectToImage(box, m_plateW, m_plateH);
  if (RecogBDebugLevel() >= 2) {
    PixelRect shown = box;
    CopyRectFromImage(m_plate.rows(), shown, m_work.rows());
    DisplayGrayRows(540, 350, m_work.rows(), shown.x1 - shown.x0, shown.y1 - shown.y0, 1.0f);
  }
  record->part = 'h';
  record->subKind = static_cast<uint8_t>(2 * m_nSizeClass + m_bInverted);
  record->layout = static_cast<uint8_t>(layout & 0xFF);
  std::memcpy(record->ref, m_refText + 6, 6);
  record->ref[2] = 0;
  record->refEnd = 0;
  // Cut from m_plateCopy, so the digits are already blanked here if GetRegionCrop succeeded
  // before.
  CutFieldPlanes(record, box, m_plateCopy.rows(), m_smooth4.rows());
}

void CCandStage0_3::DrawLevel(int x, int y, float scale, int level) {
  if (m_bNewSmall) DisplayText(x, y - 20, "New Small Reverse", 0);
  DrawLevelImage(x, y, scale, level);
}

}  // namespace plate
