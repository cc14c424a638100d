// Recogniser B's candidate stages of the one-row plates: kinds 8 to 11 and kind 12.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plate/binary_maps.h"
#include "plate/code_tables.h"
#include "plate/plate_debug.h"
#include "plate/plate_params.h"
#include "plate/recog_b_params.h"
#include "plate/recog_b_rules.h"
#include "plate/glyph_tap.h"
#include "plate/recog_b_stages.h"
#include "plate/rect_helpers.h"
#include "plate/similar_digits.h"

namespace plate {

namespace {

// Each plate image is resampled to at most 270 x 110 here, so 400 x 300 buffers leave room to
// spare. A larger plate size in a layout needs this checked first.
constexpr int kImageW = 400;
constexpr int kImageH = 300;

// Widens the box by d on each side without any limit, so coordinates can turn negative. Callers
// clamp to the image afterwards.
void Grow(PixelRect& r, int d) {
  r.x0 -= d;
  r.y0 -= d;
  r.x1 += d;
  r.y1 += d;
}

}  // namespace

// --- Shared parts ------------------------------------------------------------------------

CRowCandStage::CRowCandStage()
    : m_plate(kImageW, kImageH),
      m_plateCopy(kImageW, kImageH),
      m_smooth4(kImageW, kImageH),
      m_work(kImageW, kImageH),
      m_work2(600, 500),
      m_labeller(std::make_unique<CRegionLabel>(30)),
      m_rectList(std::make_unique<CCharRectFilter>()) {
  for (auto& level : m_level) level = ByteMatrix(kImageW, kImageH);
}

// Clears runs of set pixels in the bottom third that are too long for one character, since a line
// there would join the digits standing on it into one region. A run qualifies when it has more
// pixels than m_constraint[0] plus the tolerance m_constraint[7]. With a height of 57 the rows
// from 38 down are scanned. It has to run before LabelLevel.
void CRowCandStage::EraseLongRuns(int level) {
  const int w = m_plateW;
  const int h = m_plateH;
  const int limit = m_constraint[0] + m_constraint[7];
  if (h / 3 == 0) return;
  Rows img = m_level[level].rows();
  for (int y = h - h / 3; y < h; ++y) {
    uint8_t* row = img[y];
    int x = 0;
    while (x < w) {
      if (!row[x]) {
        ++x;
        continue;
      }
      const int first = x;
      while (x < w && row[x]) ++x;
      const int last = x - 1;
      if (last - first >= limit) std::memset(row + first, 0, static_cast<size_t>(last - first));
    }
  }
}

// Turns the binary image of level k into region boxes. Labelling runs on a copy in m_work, so
// whatever m_work held before is lost. Regions past kMaxBoxes are dropped and reported.
void CRowCandStage::LabelLevel(int k) {
  CopyImageRows(m_plateW, m_plateH, m_level[k].rows(), m_work.rows());
  m_labeller->SetImage(m_work.rows(), m_plateW, m_plateH, 255);
  m_labeller->LabelRegions();
  const int n = m_labeller->kept_count();
  const int kept = std::min(n, kMaxBoxes);
  if (n > kept) NoteRecogBListFull("stage region boxes", n - kept);
  for (int i = 0; i < kept; ++i) m_regionRects[k][i] = m_labeller->kept(i).box;
  m_regionCount[k] = kept;
  // FilterLevel appends to the character list, so the list has to be emptied here, once per
  // labelling.
  m_charCount[k] = 0;
}

// Keeps the region boxes that pass the character constraints for one pair of search boxes and
// appends them to the level's character list. Because it appends, kinds 8 to 11 can call it once
// for the class digits and once for the serial. Boxes that no longer fit are counted and reported.
void CRowCandStage::FilterLevel(int k, const PixelRect& upper, const PixelRect& lower) {
  CCharRectFilter::Constraint values;
  std::copy(m_constraint, m_constraint + 8, values.block);
  values.upper = upper;
  values.lower = lower;
  m_rectList->SetupWithBoxes(m_regionCount[k], m_regionRects[k], m_plateW, m_plateH, values, upper, lower);
  m_rectList->Filter(3.99f);
  const int n = m_rectList->kept_count();
  int refused = 0;
  for (int i = 0; i < n; ++i) {
    if (m_charCount[k] >= kMaxBoxes) {
      ++refused;
      continue;
    }
    m_charRects[k][m_charCount[k]++] = m_rectList->widened(i);
  }
  if (refused) NoteRecogBListFull("stage character boxes", refused);
}

// Restores left-to-right order after the filter calls. The order matters where LoadWorkingList
// cuts a long list, as it then loses the rightmost boxes.
void CRowCandStage::SortLevel(int k) { SortRectsByLeft(m_charCount[k], m_charRects[k]); }

// Chooses the level shown in the debug drawings, while the levels that are read come from
// PickReadingLevels. Levels with six or seven boxes are counted and one with the commoner count is
// looked for.
void CRowCandStage::SelectLevel() {
  m_chosenLevel = m_nLevels / 2;
  int c6 = 0;
  int c7 = 0;
  for (int k = 0; k < m_nLevels; ++k) {
    if (m_charCount[k] == 6) ++c6;
    if (m_charCount[k] == 7) ++c7;
  }
  // Seven boxes are wanted only when they clearly outnumber six. With five levels, three levels of
  // seven against none of six is enough (3 > 2), but three against one is not (3 > 3 fails).
  const int wanted = c7 > m_nLevels / 2 + c6 ? 7 : 6;
  FindMiddleIndexOfValue(wanted, m_nLevels, m_charCount, &m_chosenLevel);
}

// Copies a level's character boxes with their centres and widths into the working arrays that
// MatchTemplate and AssignToTemplate use. It must be called anew for each level, and boxes beyond
// kMaxWorking are left out.
void CRowCandStage::LoadWorkingList(int level) {
  const int n = m_charCount[level];
  m_workCount = std::min(n, kMaxWorking);
  if (n > m_workCount) NoteRecogBListFull("template working list", n - m_workCount);
  for (int i = 0; i < m_workCount; ++i) {
    m_workBoxes[i] = m_charRects[level][i];
    m_workCentre[i] = (m_workBoxes[i].x0 + m_workBoxes[i].x1) / 2;
    m_workWidth[i] = m_workBoxes[i].x1 - m_workBoxes[i].x0;
  }
}

// Gives each of the six expected centres the working box whose centre lies nearest, the first one
// on a tie. Each position is settled on its own. m_expectedCentre and the working list must be
// filled beforehand.
void CRowCandStage::AssignToTemplate() {
  const int tol = m_constraint[7];
  for (int j = 0; j < kDigits; ++j) {
    int best = -1;
    int best_d = 0;
    for (int i = 0; i < m_workCount; ++i) {
      const int d = std::abs(m_workCentre[i] - m_expectedCentre[j]);
      if (best < 0 || d < best_d) {
        best = i;
        best_d = d;
      }
    }
    // A position with no box within the tolerance is marked missing, and its m_digitBox entry
    // keeps the value of an earlier match. m_digitBox may therefore be used only where m_missing
    // is 0.
    if (best < 0 || best_d > tol) {
      m_missing[j] = 1;
    } else {
      m_missing[j] = 0;
      m_digitBox[j] = m_workBoxes[best];
    }
  }
}

void CRowCandStage::MatchDebug(int best_count) {
  const int debug = RecogBDebugLevel();
  if (debug >= 3)
    RecogBText(m_debugX, m_debugY + 4 * m_plateH + 50, 14, "match = %2d : miss = %1d %1d %1d %1d %1d %1d", best_count,
         m_missing[0], m_missing[1], m_missing[2], m_missing[3], m_missing[4], m_missing[5]);
  if (debug >= 2) {
    DrawLevel(m_debugX, m_debugY, 1.0f, m_chosenLevel);
    DrawMatchedBoxes(m_debugX, m_debugY + m_plateH + 10, m_digitBox);
  }
}

// Takes the level indices flagged 1, those where the template found all six digits, and returns
// the middle one, or -1 when no level is flagged.
int CRowCandStage::ChooseTemplateLevel(const int* flagged) const {
  int level = -1;
  if (FindMiddleIndexOfValue(1, m_nLevels, flagged, &level) == 0) return -1;
  return level;
}

// Picks up to two levels to read and returns how many, best first. It first drops an outlying
// short box from each level, then scores the levels by box shape and count. The dropping changes
// m_charRects and m_charCount for good, and ReadBoxFor later sees the trimmed lists.
int CRowCandStage::PickReadingLevels(int picked[2]) {
  const int debug = RecogBDebugLevel();
  for (int k = 0; k < m_nLevels; ++k) {
    int& n = m_charCount[k];
    // Levels with four boxes or fewer are left alone. They cannot reach the six that the score
    // asks for, and the mean below always has at least four heights to divide by.
    if (n <= 4) continue;
    int shortest = 0;
    for (int i = 1; i < n; ++i)
      if (m_charRects[k][i].y1 - m_charRects[k][i].y0 < m_charRects[k][shortest].y1 - m_charRects[k][shortest].y0)
        shortest = i;
    int sum = 0;
    for (int i = 0; i < n; ++i)
      if (i != shortest) sum += m_charRects[k][i].y1 - m_charRects[k][i].y0;
    const int mean = sum / (n - 1);
    const PixelRect s = m_charRects[k][shortest];
    // The shortest box goes when it is more than 4 rows off the mean of the others. With heights
    // 30, 30, 31, 29, 30, 30 and 12 the mean is 30, so the box of 12 is removed and six remain.
    const bool removed = std::abs((s.y1 - s.y0) - mean) > 4;
    if (debug >= 2)
      DisplayRect(512 + s.x0, 400 + 70 * k + s.y0 / 2, 512 + s.x1, 400 + 70 * k + s.y1 / 2, removed ? 12 : 14);
    if (removed) {
      // Moves the later boxes down by one, which keeps the left-to-right order.
      std::copy(m_charRects[k] + shortest + 1, m_charRects[k] + n, m_charRects[k] + shortest);
      --n;
    }
  }
  float score[kLevels];
  for (int k = 0; k < m_nLevels; ++k) {
    for (int i = 0; i < kDigits; ++i) {
      // Levels that are not read keep '?' with confidence value 1.0, so ComposeText prefers a
      // level that was read with a smaller value.
      m_label[k][i] = '?';
      m_conf[k][i] = 1.0f;
    }
    const int n = m_charCount[k];
    // A lower score is better. Each box beyond six adds 1 to the average aspect, so eight boxes
    // with an average of 0.5 score 2.5. Fewer than six boxes give 1000, which bars the level from
    // being picked.
    score[k] = n >= 6 ? AverageRectAspect(n, m_charRects[k]) + static_cast<float>(std::abs(6 - n)) : 1000.0f;
    if (debug >= 3) {
      RecogBText(492, 400 + 70 * k, 14, "%d", k);
      RecogBText(462, 415 + 70 * k, 14, "%5.3f", static_cast<double>(score[k]));
    }
  }
  int count = 0;
  for (int round = 0; round < 2; ++round) {
    int best = -1;
    for (int k = 0; k < m_nLevels; ++k)
      if (score[k] < 2000.0f && (best < 0 || score[k] < score[best])) best = k;
    if (best < 0) continue;
    if (score[best] < 999.0f) picked[count++] = best;
    // Sets the level just taken to the barred score, so the second round finds a different one or
    // none.
    score[best] = 1000.0f;
  }
  return count;
}

// Finds the box to read for digit i on level p. The matched boxes come from the template level,
// while the reading level may have cut the same digit slightly differently, so the box whose left
// edge is nearest is used instead.
PixelRect CRowCandStage::ReadBoxFor(int i, int p) const {
  int best = -1;
  int best_d = m_plateW;
  for (int b = 0; b < m_charCount[p]; ++b) {
    const int d = std::abs(m_charRects[p][b].x0 - m_digitBox[i].x0);
    if (d < best_d) {
      best = b;
      best_d = d;
    }
  }
  // With a matched left edge at 100, a box starting at 96 is taken. If the nearest starts at 111,
  // the distance of 11 is too large and the template level's box is read on this level.
  if (best < 0 || best_d > 10) return m_digitBox[i];
  return m_charRects[p][best];
}

// Runs after all digits are read and before ComposeText, which chooses by the confidences handed
// over here. The views point into the m_level images, so those must not be rebuilt in between.
void CRowCandStage::DenyDigitsWithCounters(const int* picked, int n_picked) {
  DenyCounterDigits(m_label, m_conf, m_views, picked, n_picked);
}

// Builds the six-character text, taking each digit from the level where its confidence value is
// smallest, the lower level on a tie. If level 2 reads '3' at 0.31 and level 4 reads '8' at 0.47,
// the digit becomes '3' with score 0.31. Digits of one text can thus come from different levels.
void CRowCandStage::ComposeText() {
  for (int i = 0; i < kDigits; ++i) {
    int best = 0;
    // Starts above the 1.0 of unread entries, so a digit that nothing could read still yields its
    // '?'.
    float best_conf = 2.0f;
    for (int k = 0; k < m_nLevels; ++k)
      if (m_conf[k][i] < best_conf) {
        best_conf = m_conf[k][i];
        best = k;
      }
    m_text[i] = static_cast<char>(m_label[best][i]);
    m_textScores[i] = best_conf;
    if (RecogBDebugLevel() >= 2) {
      DisplayFillRect(508 + 40 * i, 396 + 70 * best, 514 + 40 * i, 402 + 70 * best, 12);
      RecogBText(507 + 40 * i, 380 + 70 * best, 14, "%c", m_text[i]);
    }
  }
  m_text[kDigits] = 0;
}

void CRowCandStage::ClampDigitBoxes() {
  for (auto& b : m_digitBox) ClampRectToImage(b, m_plateW, m_plateH);
}

// Blanks the six digits in m_plateCopy, starting one row above each box, so that the region crop
// taken from that image does not contain them. The change is permanent for this candidate, while
// m_plate keeps its digits.
void CRowCandStage::EraseDigitBoxes() {
  for (const auto& b : m_digitBox) {
    PixelRect r = b;
    if (r.y0 > 0) r.y0 -= 1;
    ClampRectToImage(r, m_plateW, m_plateH);
    ClearRectInImage(r, m_plateCopy.rows());
  }
}

// Shows the grey glyph still lying in m_work, so it has to be called before the next glyph is cut.
// A frame marks a digit that went through the second model.
void CRowCandStage::DrawReadGlyph(int i, int p, int w, int h, bool reread) {
  const int x = 540 + 40 * i;
  const int y = 360 + 70 * p;
  DisplayGrayRows(x, y, m_work.rows(), w, h, 1.0f);
  if (reread) DisplayRect(x - 1, y - 1, x + w, y + h, 12);
  RecogBText(535 + 40 * i, 340 + 70 * p, 14, "%c", m_label[p][i]);
  RecogBText(545 + 40 * i, 340 + 70 * p, 3, "%c", m_secondLabel);
  RecogBText(555 + 40 * i, 340 + 70 * p, 11, "%1d", static_cast<int>(m_conf[p][i] * 10.0f));
}

void CRowCandStage::DrawLevel(int x, int y, float scale, int level) {
  if (level < 0 || level >= m_nLevels) return;
  const int w = m_plateW;
  const int h = m_plateH;
  DisplayGrayRows(x, y, m_plate.rows(), w, h, scale);
  ByteMatrix half(w + 1, h + 1);  // debug only
  // The level is dimmed in a copy, because the image itself is still needed for matching and
  // reading.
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
  // The filter object holds the state of the last FilterLevel call, so what is drawn here matches
  // the level asked for only if that level was filtered last.
  m_rectList->DrawRects(x + w + 20, y + h + 10, scale);
  m_rectList->DrawCornerBoxes(x + w + 20, y + h + 10, scale);
}

void CRowCandStage::DrawMatchedBoxes(int x, int y, const PixelRect* boxes) {
  for (int j = 0; j < kDigits; ++j) {
    // A missing position still holds the box of an earlier match, which must not be shown as
    // found.
    if (m_missing[j]) continue;
    const PixelRect& b = boxes[j];
    DisplayRect(x + b.x0, y + b.y0, x + b.x1, y + b.y1, 10);
    const int cx = x + (b.x0 + b.x1) / 2;
    DisplayFillRect(cx, b.y1 + y - 10, cx + 1, b.y1 + y + 10, 12);
  }
}

void CRowCandStage::DrawResult() {
  if (RecogBDebugLevel() < 3) return;
  for (int k = 0; k < m_nLevels; ++k) {
    RecogBText(450, 50 * k + 70, 14, "%d match", m_charCount[k]);
    for (int i = 0; i < m_charCount[k]; ++i) {
      const PixelRect& b = m_charRects[k][i];
      DisplayRect(512 + b.x0, 50 * k + 10 + b.y0 / 3, 512 + b.x1, 50 * k + 10 + b.y1 / 3,
                  k == m_templateLevel ? 11 : 14);
    }
  }
}

// --- Kinds 8 to 11 -----------------------------------------------------------------------

// The long plates (kinds 9 and 19) as the finder's candidate window holds them, resampled
// to 242 x 57: the class digits stand from 0.2 of the width, a letter and a digit's space
// before the serial, which ends at 0.87. The group-0 boxes take the class digits and stop
// short of the letter, the group-1 boxes begin past it.
const CCandStage8_11::KindLayout& CCandStage8_11::LayoutOf(int kind) {
  // Kind 19 (three class digits): the six boxes are the last two class digits and the
  // serial; the first class digit is left to recogniser A.
  static const KindLayout kLong = {242, 57, 157, 68, {{2, 2, 88, 28}, {120, 2, 242, 28}},
                                   {{3, 28, 100, 57}, {120, 28, 242, 57}}, {61, 84, 140, 163, 186, 209}};
  if (kind == 19) return kLong;
  // One row per kind from 8 to 11. The last six numbers are the expected digit centres in pixels.
  // For kind 9, neighbouring digits are about 23 apart, while the step from 80 to 141 leaves the
  // space for the letter.
  static const KindLayout kLayouts[4] = {
      {200, 100, 160, 100, {{1, 15, 50, 50}, {70, 15, 200, 50}}, {{10, 50, 66, 100}, {75, 50, 200, 100}},
       {17, 42, 95, 120, 143, 168}},
      {242, 57, 157, 68, {{2, 2, 88, 28}, {120, 2, 242, 28}}, {{3, 28, 96, 57}, {120, 28, 242, 57}},
       {57, 80, 141, 164, 187, 209}},
      {242, 57, 145, 68, {{22, 2, 86, 28}, {114, 2, 242, 28}}, {{25, 28, 96, 57}, {114, 28, 242, 57}},
       {52, 76, 132, 156, 181, 206}},
      {204, 100, 163, 90, {{2, 15, 50, 48}, {80, 15, 204, 45}}, {{15, 50, 65, 100}, {85, 50, 204, 100}},
       {18, 46, 100, 128, 155, 182}},
  };
  // The clamp keeps the index within the four rows, so a kind outside 8 to 11 gets the nearest
  // layout.
  return kLayouts[std::clamp(kind, 8, 11) - 8];
}

// Loads the layout of the candidate's kind, resamples the crop to that layout's size and resets
// the box counts. It must run before Locate, which relies on the plate size, the search boxes, the
// template and the pixel constraints set here.
void CCandStage8_11::Prepare(const uint8_t* candidate, Rows crop) {
  m_kind = candb::Kind(candidate) == 19 ? 19 : std::clamp(candb::Kind(candidate), 8, 11);
  const KindLayout& layout = LayoutOf(m_kind);
  m_plateW = layout.plateW;
  m_plateH = layout.plateH;
  for (int g = 0; g < 2; ++g) {
    m_upperBox[g] = layout.upper[g];
    m_lowerBox[g] = layout.lower[g];
  }
  std::copy(layout.templateX, layout.templateX + kDigits, m_templateX);
  ScaleConstraintToPixels(RecogBParams().plateNumber, layout.widthBase, layout.heightBase, m_constraint);
  const PixelRect whole{0, 0, candb::CropW(candidate), candb::CropH(candidate)};
  ResampleRectBilinear(whole, crop, m_plateW, m_plateH, m_plate.rows());
  InvertImageRows(m_plateW, m_plateH, m_plate.rows(), m_plate.rows());
  // Copied after the inversion, so both images have the same polarity. This copy later loses its
  // digits for the region crop.
  CopyImageRows(m_plateW, m_plateH, m_plate.rows(), m_plateCopy.rows());
  candb::CopyRefText(candidate, m_refText);
  std::fill(std::begin(m_regionCount), std::end(m_regionCount), 0);
  std::fill(std::begin(m_charCount), std::end(m_charCount), 0);
}

// Slides the six template centres across the plate, rates each shift against the level's box
// centres and assigns boxes at the best one. It overwrites m_expectedCentre, m_missing and
// m_digitBox, so these describe only the level matched last.
void CCandStage8_11::MatchTemplate(int level) {
  LoadWorkingList(level);
  const int cw = m_constraint[0];
  const int tol = m_constraint[7];
  const int shifts = std::clamp(cw, 1, kMaxWorking);
  for (int s = 0; s < shifts; ++s) {
    int expected[kDigits];
    // The shifts are centred on the template position. With cw 30 they run from -15 to +14, so a
    // first centre at 57 is tried from 42 to 71.
    for (int j = 0; j < kDigits; ++j) expected[j] = m_templateX[j] - cw / 2 + s;
    m_matchCount[s] = SumNearestPositionDistances(m_workCount, m_workCentre, tol, expected, kDigits);
  }
  m_bestShift = 0;
  const int best = FindPeakCenter(shifts, m_matchCount, &m_bestShift);
  for (int j = 0; j < kDigits; ++j) m_expectedCentre[j] = m_templateX[j] - cw / 2 + m_bestShift;
  AssignToTemplate();
  MatchDebug(best);
}

// Finds and reads the six digits, returning kDigits on success and 0 when no level fits the
// template or none can be read. Boxes are built and matched on all levels, one matched level fixes
// the digit positions, and up to two levels are then read. pass selects how the levels are
// binarised, so a caller can try again with 1 after a failure.
int CCandStage8_11::Locate(CMeshModel* pnGrayModel, CMeshModel* pn0Model, int pass) {
  const CRecogBParams& params = RecogBParams();
  const int debug = params.debugLevel;
  const int w = m_plateW;
  const int h = m_plateH;
  const int cw = m_constraint[0];
  Rows levels[kLevels];
  for (int k = 0; k < kLevels; ++k) levels[k] = m_level[k].rows();

  SmoothImageRepeated(w, h, m_plate.rows(), 4, m_smooth4.rows(), m_work2.rows());
  // Pass 1 pulls the smoothed image a quarter of the way to the plate's mean: a local value of 120
  // with a mean of 80 becomes 110. The change stays in m_smooth4, which also feeds the region and
  // Hangul crops.
  if (pass == 1) {
    const int m = static_cast<int>(MeanImageValue(w, h, m_plate.rows()));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) m_smooth4.rows()[y][x] = static_cast<uint8_t>((3 * m_smooth4.rows()[y][x] + m) / 4);
    MakeStepBinaryImagesInt(w, h, m_plate.rows(), m_smooth4.rows(), kLevels, 0, 3, levels);
  } else {
    MakeShiftBinaryImagesInt(w, h, m_plate.rows(), m_smooth4.rows(), kLevels, 10, 5, levels, 0);
  }

  for (int k = 0; k < kLevels; ++k) {
    EraseLongRuns(k);
    LabelLevel(k);
    for (int i = 0; i < m_regionCount[k]; ++i) {
      PixelRect& b = m_regionRects[k][i];
      // Widens narrow boxes, such as those of a '1', before the filter sees them, mostly to the
      // right. With cw 30 a box from 100 to 110 has a deficit of 20 and becomes 96 to 124.
      if (b.x1 - b.x0 < 4 * cw / 5) {
        const int deficit = cw - (b.x1 - b.x0);
        b.x0 = static_cast<int32_t>(b.x0 - 0.2 * deficit);
        b.x1 = static_cast<int32_t>(b.x1 + 0.7 * deficit);
      }
    }
    FilterLevel(k, m_upperBox[0], m_lowerBox[0]);
    if (debug >= 3) DrawLevel(m_debugX, m_debugY + 150, 1.0f, k);
    // The second group appends its boxes to those of the first, which is why sorting waits until
    // both are done.
    FilterLevel(k, m_upperBox[1], m_lowerBox[1]);
    SortLevel(k);
    if (debug >= 3) {
      DisplayFillRect(0, 0, cw, 50, 14);
      DrawLevel(m_debugX, m_debugY, 1.0f, k);
      PlateRecogStageHook();
    }
  }
  SelectLevel();
  if (debug >= 3) DrawLevel(m_debugX, m_debugY, 1.0f, m_chosenLevel);

  int flagged[kLevels];
  for (int k = 0; k < kLevels; ++k) {
    MatchTemplate(k);
    // A level counts only when all six positions have a box.
    flagged[k] = std::none_of(m_missing, m_missing + kDigits, [](int v) { return v != 0; }) ? 1 : 0;
  }
  m_templateLevel = ChooseTemplateLevel(flagged);
  DrawResult();
  if (m_templateLevel < 0) return 0;
  // The loop above left the digit boxes of the last level in place, so the chosen level has to be
  // matched again.
  MatchTemplate(m_templateLevel);
  if (std::any_of(m_missing, m_missing + kDigits, [](int v) { return v != 0; })) return 0;
  ClampDigitBoxes();

  int picked[2] = {};
  // Called only after matching, because it deletes boxes from the lists that the template match
  // works on.
  const int n_picked = PickReadingLevels(picked);
  if (n_picked == 0) return 0;

  for (int i = 0; i < kDigits; ++i)
    for (int n = 0; n < n_picked; ++n) {
      const int p = picked[n];
      PixelRect r = ReadBoxFor(i, p);
      // Two pixels of margin keep the edges of the strokes in the glyph. The clamp has to follow,
      // as growing can leave the image.
      Grow(r, 2);
      ClampRectToImage(r, w, h);
      PixelRect gray_box = r;
      CopyRectFromImage(m_plate.rows(), gray_box, m_work.rows());
      PixelRect bin_box = r;
      CopyRectFromImage(m_level[p].rows(), bin_box, m_work2.rows());
      const int gw = std::max(0, gray_box.x1 - gray_box.x0);
      const int gh = std::max(0, gray_box.y1 - gray_box.y0);
      uint8_t best = '?';
      uint8_t second = '?';
      float conf = 1.0f;
      TapGlyph({'B', m_kind, i, kDigits, m_work.rows(), m_work2.rows(), gw, gh});
      m_glyph.SetGlyph(gw, gh, 20, 32, m_work.rows(), m_work2.rows(), 1);
      m_glyph.ComputeFeatures();
      std::memcpy(m_features, m_glyph.m_vector, sizeof(m_features));
      if (pnGrayModel) pnGrayModel->Classify(m_features, &best, &second, &conf);
      bool reread = false;
      // A digit that the first model is unsure of, or that had no first model, is measured again
      // with the last SetGlyph argument 0 and given to the second model. Its answer replaces the
      // first one whatever its confidence value is.
      if (conf > params.pnUncCutoff && pn0Model) {
        m_glyph.SetGlyph(gw, gh, 20, 32, m_work.rows(), m_work2.rows(), 0);
        m_glyph.ComputeFeatures();
        std::memcpy(m_features, m_glyph.m_vector, sizeof(m_features));
        pn0Model->Classify(m_features, &best, &second, &conf);
        reread = true;
      }
      // Stored before the cutoff below, so the counter check sees the digit the model named even
      // where the label becomes '?'.
      m_views[p][i] = {static_cast<char>(best), m_level[p].rows(), bin_box.x0, bin_box.y0, gw, gh};
      if (conf > params.dnUncCutoff) best = '?';
      m_label[p][i] = best;
      m_secondLabel = second;
      m_conf[p][i] = conf;
      if (debug >= 2) DrawReadGlyph(i, p, gw, gh, reread);
      if (debug >= 5) {
        m_glyph.DrawFeatures(100, 100 + 80 * p, 1.0f);
        PlateRecogStageHook();
      }
    }
  DenyDigitsWithCounters(picked, n_picked);
  ComposeText();
  return kDigits;
}

// Cuts the region name from the 33 columns left of the first digit, with 5 rows more above and
// below. A first digit at x 50 and rows 20 to 50 gives columns 17 to 50 and rows 15 to 55. It
// needs the digit boxes of a successful Locate, and a return of 0 leaves the record untouched.
int CCandStage8_11::GetRegionCrop(FieldRecord* record) {
  const PixelRect& d0 = m_digitBox[0];
  PixelRect box{d0.x0 - 33, d0.y0 - 5, d0.x0, d0.y1 + 5};
  if (box.x1 - box.x0 <= 2 || box.x0 == 0) return 0;
  ClampRectToImage(box, m_plateW, m_plateH);
  EraseDigitBoxes();
  record->part = 'r';
  record->subKind = 4;
  std::memcpy(record->ref, m_refText, 6);
  record->refEnd = 0;
  CutFieldPlanes(record, box, m_plateCopy.rows(), m_smooth4.rows());
  return 1;
}

// Cuts the letter between the second and third digits, reaching 2 columns into each. Digits ending
// at 90 and starting at 128 give columns 88 to 130. The top follows the third digit and the bottom
// the second. It cuts from m_plate, so a region crop taken earlier has not erased anything from
// it.
void CCandStage8_11::GetHangulCrop(int /*layout*/, FieldRecord* record) {
  PixelRect box{m_digitBox[1].x1 - 2, m_digitBox[2].y0 - 5, m_digitBox[2].x0 + 2, m_digitBox[1].y1 + 4};
  ClampRectToImage(box, m_plateW, m_plateH);
  record->part = 'h';
  record->subKind = 4;
  record->layout = 0;
  std::memset(record->ref, 0, sizeof(record->ref));
  // Bytes 0 to 5 of the reference text go with the region crop, and bytes 6 and 7 belong to the
  // letter.
  record->ref[0] = m_refText[6];
  record->ref[1] = m_refText[7];
  record->refEnd = 0;
  CutFieldPlanes(record, box, m_plate.rows(), m_smooth4.rows());
  if (RecogBDebugLevel() >= 2) DisplayGrayRows(550, 300, record->gray, record->width, record->height, 1.0f);
}

// --- Kind 12 -----------------------------------------------------------------------------

void CCandStage12::Prepare(const uint8_t* candidate, Rows crop) {
  static constexpr float kFractions[8] = {0.115f, 0.15f, 0.08f, 0.37f, 0.45f, 0.18f, 0.14f, 0.03f};
  m_plateW = 270;
  m_plateH = 110;
  const int w = m_plateW;
  const int h = m_plateH;
  const PixelRect whole{0, 0, candb::CropW(candidate), candb::CropH(candidate)};
  ResampleRectBilinear(whole, crop, w, h, m_work.rows());
  ScaleConstraintToPixels(kFractions, w, h, m_constraint);
  candb::CopyRefText(candidate, m_refText);
  // Keeps the plate without the mean filter. Deskew starts from this copy, and the region crop is
  // cut from it.
  CopyImageRows(w, h, m_work.rows(), m_plateCopy.rows());
  MeanFilter3x3FillBorder(w, h, m_work.rows(), m_plate.rows());
  // With a height of 110 the upper box covers rows 36 to 82 and the lower one rows 27 to 110. Both
  // lie below the top quarter, above which the region name stands.
  m_upperBox = PixelRect{3, h / 3, w, 3 * h / 4};
  m_lowerBox = PixelRect{0, h / 4, w, h};
  std::fill(std::begin(m_regionCount), std::end(m_regionCount), 0);
  std::fill(std::begin(m_charCount), std::end(m_charCount), 0);
  // The estimate comes last because it already needs the constraints, the search boxes and the
  // filtered plate. Its levels and boxes belong to the skewed image, so Locate builds them again.
  m_skew = EstimateSkew();
  Deskew(m_skew);
}

// Straightens the plate by two shears with linear interpolation, first moving columns up, then
// rows to the left. A positive angle means that the digits sink towards the right, so the right
// columns move most. At 2 degrees column 269 moves up by about 9.4 rows. Angles under half a
// degree leave all images as they are.
void CCandStage12::Deskew(float angle) {
  if (std::fabs(angle) < 0.5f) return;
  const int w = m_plateW;
  const int h = m_plateH;
  const double s = std::sin(std::fabs(angle) * 0.01745328888888889);
  static constexpr int kTable = 1024;
  int ci[kTable];
  double cf[kTable];
  int ri[kTable];
  double rf[kTable];
  for (int u = 0; u < kTable; ++u) {
    const double c = angle >= 0 ? u * s : (w - 1 - u) * s;
    const double r = angle >= 0 ? (h - 1 - u) * s : u * s;
    ci[u] = static_cast<int>(c);
    cf[u] = c - ci[u];
    ri[u] = static_cast<int>(r);
    rf[u] = r - ri[u];
  }
  Rows buffer = m_work2.rows();
  // The cleared margin supplies zeros where a shifted pixel reads past the plate. At the limit of
  // 2.5 degrees the shift stays below 12 pixels.
  for (int y = 0; y < h + 200; ++y) std::memset(buffer[y], 0, static_cast<size_t>(w + 200));
  CopyImageRows(w, h, m_plateCopy.rows(), buffer);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int c = ci[x];
      // Working in place is possible because each pixel reads only its own row or rows further
      // down, which have not been rewritten yet. The scan must therefore run from top to bottom,
      // and the row pass below from left to right.
      buffer[y][x] = static_cast<uint8_t>(buffer[y + c][x] * (1.0 - cf[x]) + buffer[y + c + 1][x] * cf[x]);
    }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int r = ri[y];
      buffer[y][x] = static_cast<uint8_t>(buffer[y][x + r + 1] * rf[y] + buffer[y][x + r] * (1.0 - rf[y]));
    }
  CopyImageRows(w, h, buffer, m_plateCopy.rows());
  CopyImageRows(w, h, buffer, m_work.rows());
  CopyImageRows(w, h, buffer, m_plate.rows());
}

// Builds the sorted character boxes of all levels from the binary images, which must be made
// beforehand. One filter call per level is enough, as the search boxes span nearly the whole
// width.
void CCandStage12::BuildLevelBoxes() {
  const int debug = RecogBDebugLevel();
  for (int k = 0; k < kLevels; ++k) {
    EraseLongRuns(k);
    LabelLevel(k);
    FilterLevel(k, m_upperBox, m_lowerBox);
    SortLevel(k);
    if (debug >= 2) DrawLevel(m_debugX, m_debugY, 1.0f, k);
  }
  SelectLevel();
}

// Estimates the tilt in degrees by fitting a least-squares line through the top left corners of
// matched digits. Corners from each level and scale with all six digits are pooled, so a single
// bad match weighs less. It overwrites the levels, m_smooth4 and the digit boxes.
float CCandStage12::EstimateSkew() {
  const int w = m_plateW;
  const int h = m_plateH;
  Rows levels[kLevels];
  for (int k = 0; k < kLevels; ++k) levels[k] = m_level[k].rows();
  SmoothImageRepeated(w, h, m_plate.rows(), 6, m_smooth4.rows(), m_work2.rows());
  MakeShiftBinaryImagesInt(w, h, m_plate.rows(), m_smooth4.rows(), kLevels, 10, 6, levels, 0);
  BuildLevelBoxes();
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  int n = 0;
  for (int k = 0; k < kLevels; ++k)
    for (float t : kScales) {
      MatchTemplate(k, t);
      if (std::any_of(m_missing, m_missing + kDigits, [](int v) { return v != 0; })) continue;
      for (const auto& b : m_digitBox) {
        sx += b.x0;
        sy += b.y0;
        sxx += static_cast<double>(b.x0) * b.x0;
        sxy += static_cast<double>(b.x0) * b.y0;
      }
      n += kDigits;
    }
  // Without a single full match n is 0, the slope becomes 0 and the plate is left unturned.
  const double mx = n ? sx / n : 0.0;
  const double my = n ? sy / n : 0.0;
  const double denominator = sxx - n * mx * mx;
  const double slope = denominator != 0.0 ? (sxy - n * my * mx) / denominator : 0.0;
  // Keeps asin within its domain. Written as a negation, the test also turns away a slope that is
  // not a number.
  if (!(slope > -1.0 && slope < 1.0)) return 0.0f;
  // Tops that sink 7 rows over 200 columns give a slope of 0.035, about 2.0 degrees. The limit of
  // 2.5 stops a poor fit from distorting the plate.
  const double angle = std::clamp(std::asin(slope) * 57.29579143313326, -2.5, 2.5);
  std::snprintf(m_debugText, sizeof(m_debugText), "%4.1f", angle);
  if (RecogBDebugLevel() >= 3) DisplayText(800, 600, m_debugText, 0);
  return static_cast<float>(angle);
}

// Matches six evenly spaced digits counted from the right edge, with the pitch stretched by scale.
// Like the version for kinds 8 to 11 it overwrites the expected centres, the missing flags and the
// digit boxes.
void CCandStage12::MatchTemplate(int level, float scale) {
  LoadWorkingList(level);
  const int w = m_plateW;
  const int cw = m_constraint[0];
  const int tol = m_constraint[7];
  const int pitch = static_cast<int>(m_constraint[6] * static_cast<double>(scale) + 0.5);
  const int shifts = std::clamp(cw, 1, kMaxWorking);
  auto expected_at = [&](int s, int* e) {
    // With w 270, pitch 38, cw 31 and shift 0 the centres are 30, 68, 137, 175, 213 and 251. The
    // first two stand a further cw to the left to make room for the letter, and each shift moves
    // all six one pixel left.
    for (int j = 0; j < kDigits; ++j) e[j] = w - pitch / 2 - s - (5 - j) * pitch;
    e[0] -= cw;
    e[1] -= cw;
  };
  for (int s = 0; s < shifts; ++s) {
    int expected[kDigits];
    expected_at(s, expected);
    m_matchCount[s] = SumNearestPositionDistances(m_workCount, m_workCentre, tol, expected, kDigits);
  }
  m_bestShift = 0;
  const int best = FindPeakCenter(shifts, m_matchCount, &m_bestShift);
  expected_at(m_bestShift, m_expectedCentre);
  AssignToTemplate();
  MatchDebug(best);
}

// Sends digits that the model confuses to a rule made for that pair, when label and second choice
// form the pair in either order. Rows are tried in turn on the current label and confidence, so an
// answer from one row can trigger or rule out a later one, while second stays fixed.
void CCandStage12::ApplyDigitDeciders(int level, uint8_t* label, uint8_t second, float* conf,
                                      const PixelRect& box) {
  using Decider = void (*)(Rows const*, int, uint8_t*, float*, const PixelRect&, int, int);
  struct Row {
    char a;
    char b;
    Decider decide;
  };
  static const Row kTable[] = {
      {'5', '6', ClassifyGlyphSet1}, {'9', '6', ClassifyGlyphSet2}, {'5', '8', ClassifyGlyphSet3},
      {'9', '8', ClassifyGlyphSet4}, {'3', '8', ClassifyGlyphSet5}, {'6', '8', nullptr},
      {'0', '8', ClassifyGlyphSet6},
  };
  Rows levels[kLevels];
  for (int k = 0; k < kLevels; ++k) levels[k] = m_level[k].rows();
  const int debug = RecogBDebugLevel();
  for (const Row& row : kTable) {
    const bool pair = (*label == row.a && second == row.b) || (*label == row.b && second == row.a);
    // Only uncertain readings are decided again. A '6' against '8' at 0.7 comes back from its rule
    // as 0.7 x 0.1 + 0.5 = 0.57, which keeps the later rows from running.
    if (!pair || !(*conf > 0.61)) continue;
    const int slot = m_decidersRun % 8;
    // The null entry marks the six-or-eight rule, whose extra work image does not fit the common
    // signature.
    if (row.decide)
      row.decide(levels, level, label, conf, box, debug, slot);
    else
      DecideSixOrEightB(levels, m_work.rows(), level, label, conf, box, debug, slot);
    ++m_decidersRun;
  }
}

// Finds and reads the six digits of a kind-12 plate, returning kDigits or 0 as for kinds 8 to 11.
// It differs in trying several template scales, and in using pair rules where the other stage has
// a second model. Prepare must have straightened the plate before.
int CCandStage12::Locate(CMeshModel* pnGrayModel, int pass) {
  const CRecogBParams& params = RecogBParams();
  const int debug = params.debugLevel;
  const int w = m_plateW;
  const int h = m_plateH;
  Rows levels[kLevels];
  for (int k = 0; k < kLevels; ++k) levels[k] = m_level[k].rows();
  if (debug >= 2) DisplayFillRect(0, 0, 1680, 1024, 0);

  SmoothImageRepeated(w, h, m_plate.rows(), 4, m_smooth4.rows(), m_work2.rows());
  if (pass == 1) {
    const int m = static_cast<int>(MeanImageValue(w, h, m_plate.rows()));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) m_smooth4.rows()[y][x] = static_cast<uint8_t>((3 * m_smooth4.rows()[y][x] + m) / 4);
    MakeStepBinaryImagesInt(w, h, m_plate.rows(), m_smooth4.rows(), kLevels, 0, 3, levels);
  } else {
    MakeShiftBinaryImagesInt(w, h, m_plate.rows(), m_smooth4.rows(), kLevels, 10, 6, levels, 0);
  }
  BuildLevelBoxes();

  int flagged[kLevels];
  for (int k = 0; k < kLevels; ++k) {
    flagged[k] = 0;
    for (float t : kScales) {
      MatchTemplate(k, t);
      // One fitting scale is enough to flag the level.
      if (std::none_of(m_missing, m_missing + kDigits, [](int v) { return v != 0; })) flagged[k] = 1;
    }
  }
  m_templateLevel = ChooseTemplateLevel(flagged);
  DrawResult();
  if (m_templateLevel < 0) return 0;
  bool matched = false;
  for (float t : kScales) {
    MatchTemplate(m_templateLevel, t);
    if (std::none_of(m_missing, m_missing + kDigits, [](int v) { return v != 0; })) {
      matched = true;
      // Stops at the first scale that fits, because another MatchTemplate call would overwrite the
      // digit boxes just found.
      break;
    }
  }
  if (!matched) return 0;
  ClampDigitBoxes();

  int picked[2] = {};
  const int n_picked = PickReadingLevels(picked);
  if (n_picked == 0) return 0;

  m_decidersRun = 0;
  for (int i = 0; i < kDigits; ++i)
    for (int n = 0; n < n_picked; ++n) {
      const int p = picked[n];
      PixelRect box = ReadBoxFor(i, p);
      // The model gets the box with its margin, while the pair rules below measure the box without
      // it.
      PixelRect r = box;
      Grow(r, 2);
      ClampRectToImage(r, w, h);
      ClampRectToImage(box, w, h);
      // A very small box is stretched to at least 5 x 5 after the clamp, so the feature step never
      // gets an empty glyph.
      if (r.x1 - r.x0 < 5) r.x1 = r.x0 + 5;
      if (r.y1 - r.y0 < 5) r.y1 = r.y0 + 5;
      PixelRect gray_box = r;
      CopyRectFromImage(m_plate.rows(), gray_box, m_work.rows());
      PixelRect bin_box = r;
      CopyRectFromImage(m_level[p].rows(), bin_box, m_work2.rows());
      const int gw = gray_box.x1 - gray_box.x0;
      const int gh = gray_box.y1 - gray_box.y0;
      uint8_t best = '?';
      uint8_t second = '?';
      float conf = 1.0f;
      TapGlyph({'B', 12, i, kDigits, m_work.rows(), m_work2.rows(), gw, gh});
      m_glyph.SetGlyph(gw, gh, 20, 32, m_work.rows(), m_work2.rows(), 1);
      m_glyph.ComputeFeatures();
      std::memcpy(m_features, m_glyph.m_vector, sizeof(m_features));
      if (pnGrayModel) pnGrayModel->Classify(m_features, &best, &second, &conf);
      // The pair rules come before the view and the cutoff, so both work with the corrected digit
      // and its new confidence.
      ApplyDigitDeciders(p, &best, second, &conf, box);
      m_views[p][i] = {static_cast<char>(best), m_level[p].rows(), bin_box.x0, bin_box.y0, gw, gh};
      if (conf > params.dnUncCutoff) best = '?';
      m_label[p][i] = best;
      m_secondLabel = second;
      m_conf[p][i] = conf;
      if (debug >= 2) {
        DisplayGrayRows(50 * i, 400 + 70 * p, m_work.rows(), gw, gh, 1.0f);
        DisplayGrayRows(50 * i, 600 + 70 * p, m_work2.rows(), gw, gh, 1.0f);
        RecogBText(50 * i + 35, 400 + 70 * p, 14, "%c", best);
        RecogBText(50 * i + 35, 415 + 70 * p, 3, "%c", second);
        RecogBText(50 * i + 35, 430 + 70 * p, 11, "%2d", static_cast<int>(conf * 10.0f));
      }
    }
  DenyDigitsWithCounters(picked, n_picked);
  ComposeText();
  return kDigits;
}

// Cuts the region name above the digits, between the digits first and last with 5 columns taken
// off each side. A return of 0 leaves the record untouched.
int CCandStage12::RegionCrop(FieldRecord* record, int first, int last) {
  // Takes the lower of the two tops. With a top at 45 and m_constraint[3] at 40 the box runs from
  // row -3 to row 40, and the clamp brings it back into the image.
  const int top = std::max(m_digitBox[1].y0, m_digitBox[4].y0);
  PixelRect box{m_digitBox[first].x0 + 5, static_cast<int32_t>(top - 1.2 * m_constraint[3]),
                m_digitBox[last].x1 - 5, top - 5};
  if (box.x1 - box.x0 < 3 || box.x0 == 0) return 0;
  ClampRectToImage(box, m_plateW, m_plateH);
  // Must come before the cut, since on an uneven plate a higher digit can reach into the box.
  EraseDigitBoxes();
  record->part = 'r';
  record->subKind = 4;
  std::memcpy(record->ref, m_refText, 6);
  record->refEnd = 0;
  CutFieldPlanes(record, box, m_plateCopy.rows(), m_smooth4.rows());
  return 1;
}

int CCandStage12::GetRegionCrop(FieldRecord* record) { return RegionCrop(record, 1, 4); }

// Takes the span from the first to the fourth digit, one digit further left than GetRegionCrop,
// for names that do not sit above digits two to five.
int CCandStage12::GetRegionCropAlt(FieldRecord* record) { return RegionCrop(record, 0, 3); }

// Uses the same geometry as the crop of kinds 8 to 11 and needs the digit boxes of a successful
// Locate. Cutting from m_plate makes it independent of whether a region crop was taken first.
void CCandStage12::GetHangulCrop(int /*layout*/, FieldRecord* record) {
  PixelRect box{m_digitBox[1].x1 - 2, m_digitBox[2].y0 - 5, m_digitBox[2].x0 + 2, m_digitBox[1].y1 + 4};
  ClampRectToImage(box, m_plateW, m_plateH);
  record->part = 'h';
  record->subKind = 4;
  record->layout = 0;
  std::memset(record->ref, 0, sizeof(record->ref));
  record->ref[0] = m_refText[6];
  record->ref[1] = m_refText[7];
  record->refEnd = 0;
  CutFieldPlanes(record, box, m_plate.rows(), m_smooth4.rows());
  if (RecogBDebugLevel() >= 2) DisplayGrayRows(550, 300, record->gray, record->width, record->height, 1.0f);
}

}  // namespace plate
