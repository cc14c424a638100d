// Recogniser A's character reading stages: the row layout of the region row, the class
// digits, the region name read from its glyphs and the two syllables of a two-row
// region. Every stage reads seven candidate boxes of one character position (one per
// binarisation level of the number-area localiser) and votes.
#include <algorithm>
#include <cstring>
#include <vector>

#include "plate/code_tables.h"
#include "plate/glyph_counters.h"
#include "plate/plate_params.h"
#include "plate/plate_recog_a.h"
#include "plate/recog_a_debug.h"
#include "plate/rect_helpers.h"
#include "plate/similar_digits.h"

namespace plate {

namespace {

constexpr int kDigitMargins[4] = {2, 1, 2, 2};
constexpr int kRegionMargins[4] = {2, 2, 2, 2};
// Sure levels a province's name read first on every level needs to stand without the
// first-syllable model (NameOnEveryLevelNoOtherProvinceSyllable). Over 2,905 first reads of
// one-row plates of further sets and 1,176 of the tuning sets, the names read so on three sure
// levels or more were right on all 665; on two, 115 more were right, but a 경남 read 전남 on
// two sure levels (each holding another province's name second) passed as well.
constexpr int kNameOnEveryLevelSure = 3;
// The score under which a lower level's 종 is a 세종's and not a 서울's 울 read 종
// (SureSeoOverJongOrUlNamesSeoul). Over the stacked reads of 6,080 generated kind-10 and
// kind-12 frames, every level of a 서울's lower row read 종 scored 0.67 or more (153 reads);
// on 세종 plates 88 reads of 231 held a 종 level under 0.60, down to 0.24.
constexpr float kSureJongScore = 0.6f;
// The share of the glyph's height (from its first row of stroke to its last) at which a
// counter of a stacked 경's crop begins at the least: its ㅇ sits low (0.59 to 0.79 down
// on the levels of 경 plates' rows), while the counters of 전 and 충 crops read 경 begin
// higher (0.05 to 0.48 down: the border, a join the threshold closed, a 전's ㄴ under its
// vowel's stem).
constexpr float kRingTop = 0.5f;
// The top rows of a glyph (this share of its height, from its first row of stroke) where a
// 충's ㅊ shows its short tick and a 경 its ㄱ's bar and the top of ㅕ's stem.
constexpr float kTopBandShare = 0.12f;
// The clearance of those rows' stroke from the glyph's left and right edges (the nearer of
// the two, as a share of the glyph's width) from which the top is a ㅊ's tick standing over
// the middle: on the levels of stacked 경 plates that read 경 it was under 0.15 on 3,784 of
// 3,798 (the ㄱ's bar starts at the left edge, ㅕ's stem rises at the right), on the levels
// of 충 plates read 경 0.15 to 0.40 on 67 of 224 (the rest cut the tick off or joined it to
// the ㅊ's bar).
constexpr float kTickClearance = 0.15f;

// A counter of a stacked upper glyph is 인's ㅇ where it ends left of this share of the
// glyph's width and the stroke walling it on the right (CounterWall::wall) is shorter than
// kRingWall. Over the stacked reads of 356 대 and 355 인 plates of kinds 10 and 12, the ㅇ of
// 인 levels that read 대 ended at 0.22 to 0.59 of the width, walled by 0.18 to 0.69 of the
// height on 363 of 457 levels (0.7 or more where the ring joined ㅣ's stem); the ㄷ of 대
// levels closed against ㅐ's first stem (169 of 773 levels, ending left of 0.6) was walled by
// that stem, 0.79 to 1.0 of the height.
constexpr float kRingRight = 0.6f;
constexpr float kRingWall = 0.7f;

// The clearance of the stroke in the glyph's top rows (kTopBandShare) from its left and
// right edges, the nearer of the two as a share of the glyph's width; 0 for an empty crop.
float TopStrokeClearance(const uint8_t* const* binary, int x0, int y0, int w, int h) {
  int first = -1, last = -1, left = w, right = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (binary[y0 + y][x0 + x] != 0) {
        if (first < 0) first = y;
        last = y;
        left = std::min(left, x);
        right = std::max(right, x);
      }
  if (first < 0) return 0.0f;
  const int band = std::max(1, static_cast<int>(static_cast<float>(last - first + 1) * kTopBandShare + 0.5f));
  int band_left = w, band_right = -1;
  for (int y = first; y < first + band; ++y)
    for (int x = 0; x < w; ++x)
      if (binary[y0 + y][x0 + x] != 0) {
        band_left = std::min(band_left, x);
        band_right = std::max(band_right, x);
      }
  const float width = static_cast<float>(right - left + 1);
  return static_cast<float>(std::min(band_left - left, right - band_right)) / width;
}

// The largest counter of a glyph's binary crop (ground enclosed by stroke, as
// LargestHoleShape counts one): its pixel count, its right end as a share of the glyph's
// width, and the height of the stroke that walls it on the right: the tallest column of
// unbroken stroke through the wall along the counter's middle row, as a share of the
// glyph's height. A ㅇ's right wall is its own ring; a ㄷ closed against ㅐ's first stem is
// walled by the stem, which runs past the ㄷ's bars.
struct CounterWall {
  int area = 0;
  float right = 0.0f;
  float wall = 0.0f;
};

CounterWall LargestCounterWall(const uint8_t* const* binary, int x0, int y0, int w, int h) {
  CounterWall out;
  if (w < 3 || h < 3) return out;
  // -1: stroke, 0: ground not yet reached, k > 0: ground region k.
  thread_local std::vector<int> mark;
  thread_local std::vector<int> stack;
  mark.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  int first_x = w, last_x = -1, first_y = h, last_y = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (binary[y0 + y][x0 + x] != 0) {
        mark[static_cast<size_t>(y * w + x)] = -1;
        first_x = std::min(first_x, x);
        last_x = std::max(last_x, x);
        first_y = std::min(first_y, y);
        last_y = std::max(last_y, y);
      }
  if (last_x < 0) return out;
  int best = 0, best_right = 0, best_top = 0, best_bottom = 0;
  int region = 0;
  for (int start = 0; start < w * h; ++start) {
    if (mark[static_cast<size_t>(start)] != 0) continue;
    ++region;
    const GroundRegion r = FloodGround(mark, w, h, start, region, stack);
    if (!CounterRegion(r) || r.count <= out.area) continue;
    out.area = r.count;
    best = region;
    best_right = r.x1;
    best_top = r.y0;
    best_bottom = r.y1;
  }
  if (best == 0) return out;
  out.right = static_cast<float>(best_right + 1 - first_x) / static_cast<float>(last_x - first_x + 1);
  const int middle = (best_top + best_bottom) / 2;
  int x = w;
  for (int c = w - 1; c >= 0 && x == w; --c)
    if (mark[static_cast<size_t>(middle * w + c)] == best) x = c + 1;
  int tallest = 0;
  for (; x < w && mark[static_cast<size_t>(middle * w + x)] == -1; ++x) {
    int top = middle;
    while (top > 0 && mark[static_cast<size_t>((top - 1) * w + x)] == -1) --top;
    int bottom = middle;
    while (bottom + 1 < h && mark[static_cast<size_t>((bottom + 1) * w + x)] == -1) ++bottom;
    tallest = std::max(tallest, bottom - top + 1);
  }
  out.wall = static_cast<float>(tallest) / static_cast<float>(last_y - first_y + 1);
  return out;
}

bool Both(uint8_t a, uint8_t b, const char* set) {
  return a && b && std::strchr(set, a) != nullptr && std::strchr(set, b) != nullptr;
}

// Where a vote is tied between a 1 and one other label (the entries counted as in
// VoteCharacterLabels: a label below 128 scored under the cut-off), that other label; else 0.
uint8_t OtherThanOneInTie(int count, const uint8_t* labels, const float* scores, float cutoff) {
  int bins[128] = {};
  for (int i = 0; i < count; ++i)
    if (labels[i] != 0 && labels[i] < 128 && scores[i] < cutoff) ++bins[labels[i]];
  const int m = *std::max_element(bins, bins + 128);
  if (m == 0 || bins['1'] != m || std::count(bins, bins + 128, m) != 2) return 0;
  for (int label = 0; label < 128; ++label)
    if (label != '1' && bins[label] == m) return static_cast<uint8_t>(label);
  return 0;
}

// Where a vote's label is a 1 and the other levels that voted (counted as in
// VoteCharacterLabels) all name one other digit, that digit; else 0.
uint8_t OtherDigitBesideOne(int count, const uint8_t* labels, const float* scores, float cutoff) {
  uint8_t other = 0;
  for (int i = 0; i < count; ++i) {
    if (labels[i] == 0 || labels[i] >= 128 || scores[i] >= cutoff || labels[i] == '1') continue;
    if (labels[i] < '0' || labels[i] > '9' || (other != 0 && other != labels[i])) return 0;
    other = labels[i];
  }
  return other;
}

// The nearest score of the levels that voted `label` (1.0 where none did).
float NearestVotedScore(int count, const uint8_t* labels, const float* scores, float cutoff, uint8_t label) {
  float best = 1.0f;
  for (int i = 0; i < count; ++i)
    if (labels[i] == label && scores[i] < cutoff) best = std::min(best, scores[i]);
  return best;
}

// A 1 that won the vote against levels naming one other digit: those levels saw strokes
// the 1's levels lost (a 7's bar, a 4's diagonal, cut off the box's left by the level's
// binarisation). The other digit where one of its levels scored it nearer than every 1,
// else nothing (0).
uint8_t OneAgainstOtherDigit(int count, const uint8_t* labels, const float* scores, float cutoff) {
  const uint8_t other = OtherDigitBesideOne(count, labels, scores, cutoff);
  if (other == 0) return '1';
  const bool other_nearer = NearestVotedScore(count, labels, scores, cutoff, other) <
                            NearestVotedScore(count, labels, scores, cutoff, '1');
  return other_nearer ? other : 0;
}

// Whether the vote is tied between two digits other than 1 (the tie with a 1 is settled
// by OtherThanOneInTie).
bool TiedBetweenOtherDigits(int count, const uint8_t* labels, const float* scores, float cutoff) {
  int bins[128] = {};
  for (int i = 0; i < count; ++i)
    if (labels[i] != 0 && labels[i] < 128 && scores[i] < cutoff) ++bins[labels[i]];
  const int m = *std::max_element(bins, bins + 128);
  return m > 0 && bins['1'] != m && std::count(bins, bins + 128, m) >= 2;
}

// Whether `label` was voted by one level alone while three or more levels came nearest
// to one other digit (over the cut-off, or the vote would have gone to it): the lone level
// saw another glyph (an open 4 read as 9 by one level, four levels nearest to 4).
bool LoneVoteAgainstNearestDigit(int count, const uint8_t* labels, const float* scores, float cutoff, uint8_t label) {
  int voters = 0;
  int nearest[128] = {};
  for (int i = 0; i < count; ++i) {
    if (labels[i] == 0 || labels[i] >= 128) continue;
    if (labels[i] == label && scores[i] < cutoff) ++voters;
    if (labels[i] != label) ++nearest[labels[i]];
  }
  return voters == 1 && *std::max_element(nearest, nearest + 128) >= 3;
}

// Whether two or more levels came nearest, over the cut-off, to one other digit that two
// or more of `label`'s voters name second: the levels are torn between the two glyphs (a
// 4 whose diagonal the boxes cut, read 2 by three levels, two of them naming 4 second,
// and 4 by two levels unsurely).
bool VotersTornTowardUnsureDigit(int count, const uint8_t* labels, const uint8_t* seconds, const float* scores,
                                 float cutoff, uint8_t label) {
  int unsure[128] = {};
  int second_of_voters[128] = {};
  for (int i = 0; i < count; ++i) {
    if (labels[i] == 0 || labels[i] >= 128) continue;
    if (labels[i] == label && scores[i] < cutoff) {
      if (seconds[i] != 0 && seconds[i] < 128) ++second_of_voters[seconds[i]];
    } else if (labels[i] != label && scores[i] >= cutoff) {
      ++unsure[labels[i]];
    }
  }
  for (int d = '0'; d <= '9'; ++d)
    if (d != label && unsure[d] >= 2 && second_of_voters[d] >= 2) return true;
  return false;
}

}  // namespace

int RowLayoutRegion(uint8_t label, char* text) {
  const char* name = "    ";
  switch (label) {
    case '0':
    case '1':
    case 'p':
    case 'a':
    case 'b':
    case 'c':
      name = "a   ";
      break;
    case '2':
    case 'D':
    case 'd':
      name = "인천";
      break;
    case '3':
    case 'e':
      name = "강원";
      break;
    case '4':
    case 'f':
      name = "대전";
      break;
    case '5':
    case 'g':
      name = "충남";
      break;
    case '6':
    case 'h':
      name = "충북";
      break;
    case '7':
    case 'i':
      name = "광주";
      break;
    case '8':
    case 'j':
      name = "전남";
      break;
    case '9':
    case 'k':
      name = "전북";
      break;
    case 'B':
      name = "서울";
      break;
    case 'C':
      name = "경기";
      break;
    case 'l':
      name = "부산";
      break;
    case 'm':
    case 't':
      name = "대구";
      break;
    case 'n':
    case 'u':
      name = "경남";
      break;
    case 'o':
    case 'v':
      name = "경북";
      break;
    case 'q':
      name = "울산";
      break;
    case 'r':
      name = "제주";
      break;
    case 's':
      name = "세종";
      break;
    default:
      break;
  }
  std::memcpy(text, name, 4);
  if (label >= 'a' && label <= 'o') return 1;
  if (label >= 'B' && label <= 'D') return 3;
  if (label == '?') return 0;
  return 2;
}

namespace {

struct RegionPair {
  char first;
  const char* seconds;
};

// The two-row regions by their syllable codes: each first syllable with its seconds.
constexpr RegionPair kAcceptedPairs[] = {
    {'a', "b"},    // 서울
    {'c', "drs"},  // 경기, 경남, 경북
    {'e', "f"},    // 인천
    {'g', "h"},    // 강원
    {'i', "jp"},   // 대전, 대구
    {'k', "rs"},   // 충남, 충북
    {'j', "rs"},   // 전남, 전북
    {'l', "m"},    // 광주
    {'n', "o"},    // 부산
    {'q', "m"},    // 제주
    {'b', "o"},    // 울산
};

// The one syllable that makes a region with the given one (upper: the given one is the
// first syllable), or 0 where it makes none or more than one.
uint8_t OnlyPartner(uint8_t syllable, bool upper) {
  uint8_t partner = 0;
  int count = 0;
  for (const auto& p : kAcceptedPairs) {
    if (upper && p.first == syllable) {
      count += static_cast<int>(std::strlen(p.seconds));
      partner = static_cast<uint8_t>(p.seconds[0]);
    } else if (!upper && std::strchr(p.seconds, syllable)) {
      ++count;
      partner = static_cast<uint8_t>(p.first);
    }
  }
  return count == 1 ? partner : 0;
}

// Whether the syllable makes a region with the other one (upper: the given one is the
// upper syllable).
bool PairsWith(uint8_t syllable, bool upper, uint8_t other) {
  for (const auto& p : kAcceptedPairs)
    if (upper ? p.first == syllable && std::strchr(p.seconds, other) : p.first == other && std::strchr(p.seconds, syllable))
      return true;
  return false;
}

// The region syllable codes of an accepted or corrected two-row region.
bool LookUpRegionPair(uint8_t first, uint8_t second, int kind, char* a, char* b) {
  if (!first || !second) return false;
  for (const auto& p : kAcceptedPairs)
    if (p.first == first && std::strchr(p.seconds, second)) {
      *a = static_cast<char>(first);
      *b = static_cast<char>(second);
      return true;
    }
  if (first == 'c' && second == 'h') {  // 경 + 원: 강원
    *a = 'g', *b = 'h';
    return true;
  }
  if (first == 'e' && second == 'j') {  // 인 + 전: 인천
    *a = 'e', *b = 'f';
    return true;
  }
  if (first == 'i' && second == 'f') {  // 대 + 천: 대전 (천 is a 전 whose top tick merged)
    *a = 'i', *b = 'j';
    return true;
  }
  if (first == 'g' && second == 'd') {  // 강 + 기: 경기
    *a = 'c', *b = 'd';
    return true;
  }
  if (kind == 10) {
    if (first == 'n' && (second == 'j' || second == 'a')) {  // 부 + 전 or 서: 부산
      *a = 'n', *b = 'o';
      return true;
    }
    // 제 + 충, 세 + 충 (a 종 read 충: ㅈ and ㅊ a tick apart, ㅗ and ㅜ the stem), 세 + 종: 세종
    if ((first == 'q' && second == 'k') || (first == 't' && second == 'k') || (first == 't' && second == 'u')) {
      *a = 't', *b = 'u';
      return true;
    }
  }
  return false;
}

}  // namespace

int TwoRowRegionName(uint8_t first, uint8_t second, int kind, char* text) {
  char a = 0, b = 0;
  if (!LookUpRegionPair(first, second, kind, &a, &b)) {
    std::memset(text, ' ', 4);
    return 0;
  }
  char s[3];
  s[0] = a;
  RegionCodeToSyllable(s);
  std::memcpy(text, s, 2);
  s[0] = b;
  RegionCodeToSyllable(s);
  std::memcpy(text + 2, s, 2);
  return 1;
}

float VotedLabelScore(int count, const uint8_t* labels, const float* scores, float cutoff, uint8_t label) {
  float best = -1.0f;
  for (int i = 0; i < count; ++i) {
    if (labels[i] == 0 || labels[i] >= 128 || scores[i] >= cutoff) continue;
    if (labels[i] == label && (best < 0.0f || scores[i] < best)) best = scores[i];
  }
  return best;
}

uint8_t VoteCharacterLabels(int x, int y, int count, const uint8_t* labels, const float* scores, float cutoff) {
  int bins[128] = {};
  for (int i = 0; i < count; ++i)
    if (labels[i] != 0 && labels[i] < 128 && scores[i] < cutoff) ++bins[labels[i]];
  const int m = *std::max_element(bins, bins + 128);
  if (m == 0) return 0;
  if (RecogADebugLevel() >= 2) {
    int k = 0;
    for (int label = 0; label < 128; ++label)
      if (bins[label] == m) DebugTextF(x + 60 * k++, y + 20, "%d(%c)", m, label);
  }
  int chosen = -1;
  float best = 1.0f;
  for (int i = 0; i < count; ++i)
    if (labels[i] != 0 && labels[i] < 128 && bins[labels[i]] == m && scores[i] < best) {
      best = scores[i];
      chosen = i;
    }
  if (chosen < 0 || best >= cutoff) return 0;
  return labels[chosen];
}

// --- Row layout -----------------------------------------------------------------------------

void CPlateRecogA::LocateRowCandidates(PLATEAREAINFO* area, int kind, int flat) {
  CCharBoxLocator* loc = m_activeLocaliser;
  loc->Prepare(area, kind);
  loc->FindRowCandidates(kind, flat);
  loc->BuildRowLayoutVectors(m_rowCounts, m_rowVectors);
}

int CPlateRecogA::ClassifyRowLayouts() {
  CCharBoxLocator* loc = m_activeLocaliser;
  const bool debug = RecogADebugLevel() >= 2;
  for (int i = 0; i < kCandidates; ++i) {
    uint8_t label = '?';
    float distance = 9999.0f;
    const int n = m_rowCounts[i];
    if (loc->m_levels[static_cast<size_t>(i)].rowFound && n >= 2 && n <= 9) {
      CMeshModel* model = m_rfModels[n - 1].get();
      if (model && model->count() > 0 && model->length() == 4 * n) {
        model->ClassifyNearest(m_rowVectors[i], &label, &distance);
        if (distance > 30.0f || label == 'c') label = '?';
      } else {
        label = '?';
      }
    }
    m_rowLabels[i] = label;
    m_rowDistances[i] = distance;
    if (debug) DebugTextF(460, 180 + 90 * i, "%c(%2d)", label, static_cast<int>(distance));
  }
  loc->CheckRowExtent(m_rowLabels);
  for (int i = 0; i < kCandidates; ++i)
    if (m_rowLabels[i] != '?') return 1;
  return 0;
}

int CPlateRecogA::VoteRowLayout(char* region_text) {
  m_rowDigitCountDisputed = false;
  int bins[128] = {};
  for (int i = 0; i < kCandidates; ++i)
    if (m_rowLabels[i] != '?' && m_rowLabels[i] < 128) ++bins[m_rowLabels[i]];
  const int m = *std::max_element(bins, bins + 128);
  if (m == 0) return 0;
  int winner = -1;
  float best = 1000.0f;
  for (int i = 0; i < kCandidates; ++i)
    if (m_rowLabels[i] != '?' && m_rowLabels[i] < 128 && bins[m_rowLabels[i]] == m && m_rowDistances[i] < best) {
      best = m_rowDistances[i];
      winner = i;
    }
  if (winner < 0) return 0;
  // Layout labels 'a' to 'o' are rows with one region digit. A level that lost the second
  // digit (faint at night) sees a row of the name and one digit: where as many levels saw
  // a row with the other number of digits, the vote does not settle it.
  const auto one_digit = [](uint8_t label) { return label >= 'a' && label <= 'o'; };
  int other = 0;
  for (int i = 0; i < kCandidates; ++i)
    if (m_rowLabels[i] != '?' && one_digit(m_rowLabels[i]) != one_digit(m_rowLabels[winner])) ++other;
  m_rowDigitCountDisputed = other >= m;
  m_activeLocaliser->m_winningLevel = winner;
  return RowLayoutRegion(m_rowLabels[winner], region_text);
}

// --- Candidates ----------------------------------------------------------------------------------

bool CPlateRecogA::ExtractCandidate(int level, const PixelRect& box, const int* margins, bool use_b, int gw, int gh,
                                    int mode, uint8_t* out, int length, int min_height, const GlyphTap* tap) {
  CCharBoxLocator* loc = m_activeLocaliser;
  PixelRect r{box.x0 - margins[0], box.y0 - margins[1], box.x1 + margins[2], box.y1 + margins[3]};
  ClampRectToImage(r, loc->m_workW, loc->m_workH);
  const int w = r.x1 - r.x0;
  const int h = r.y1 - r.y0;
  if (w < 1 || h < 1 || h <= min_height) return false;
  SubRows grey;
  SubRows level_rows;
  Rows image = loc->Img(use_b ? CCharBoxLocator::kB : CCharBoxLocator::kA);
  Rows grey_crop = grey.Of(image, r.x0, r.y0, h);
  Rows level_crop = level_rows.Of(loc->m_levelImages[static_cast<size_t>(level)].rows(), r.x0, r.y0, h);
  if (tap) {
    GlyphTap t = *tap;
    t.grey = grey_crop;
    t.binary = level_crop;
    t.width = w;
    t.height = std::min(h, SubRows::kMaxRows);
    TapGlyph(t);
  }
  m_feature.SetInput(w, h, gw, gh, grey_crop, level_crop, mode);
  m_feature.Extract();
  std::memcpy(out, m_feature.features(), static_cast<size_t>(length));
  return true;
}

uint8_t CPlateRecogA::ClassifyAndVote(CMeshModel* model, const int* flags, const uint8_t* features, int stride,
                                      float cutoff, int x, int y, uint8_t* labels, uint8_t* seconds, float* scores) {
  for (int i = 0; i < kCandidates; ++i) {
    labels[i] = 0;
    seconds[i] = 0;
    scores[i] = 1.0f;
    if (!flags[i] || !m_featureValid[i] || !model) continue;
    model->Classify(features + static_cast<size_t>(i) * stride, &labels[i], &seconds[i], &scores[i]);
  }
  return VoteCharacterLabels(x, y, kCandidates, labels, scores, cutoff);
}

void CPlateRecogA::ExtractDigitFeatures(const PixelRect* boxes, const int* flags, int position) {
  for (int i = 0; i < kCandidates; ++i) {
    m_featureValid[i] = false;
    if (!flags[i]) continue;
    m_featureValid[i] = ExtractCandidate(i, boxes[i], kDigitMargins, true, 20, 24, 1,
                                         m_digitFeatures[position][i][0], 60, 0) &&
                        ExtractCandidate(i, boxes[i], kDigitMargins, true, 20, 24, 0,
                                         m_digitFeatures[position][i][1], 60, 0);
  }
}

uint8_t CPlateRecogA::ClassifyDigitCandidates(const PixelRect* boxes, const int* flags, int position,
                                              uint8_t* label) {
  const float cutoff = RecogAParams().m_rnUncCutoff;
  const bool debug = RecogADebugLevel() >= 2;
  const int x = position == 0 ? 540 : 640;
  uint8_t labels[kCandidates], seconds[kCandidates];
  float scores[kCandidates];
  for (int i = 0; i < kCandidates; ++i) {
    labels[i] = seconds[i] = 0;
    scores[i] = 1.0f;
    if (!flags[i] || !m_featureValid[i]) continue;
    bool model_b = false;
    if (m_rnGrayModel) m_rnGrayModel->Classify(m_digitFeatures[position][i][0], &labels[i], &seconds[i], &scores[i]);
    if (scores[i] > cutoff && m_rnBinModel) {
      labels[i] = seconds[i] = 0;
      scores[i] = 1.0f;
      m_rnBinModel->Classify(m_digitFeatures[position][i][1], &labels[i], &seconds[i], &scores[i]);
      scores[i] += 0.2f;
      model_b = true;
    }
    if (debug) {
      const int y = 150 + 50 * i;
      const PixelRect& b = boxes[i];
      if (position == 0) DebugTextF(x - 20, y, "%d", i);
      DebugShowPart(x, y, m_activeLocaliser->Img(CCharBoxLocator::kB), std::max(b.x0, 0), std::max(b.y0, 0),
                    b.x1 - b.x0, b.y1 - b.y0, 1.0f);
      DebugTextF(x + 60, y, "%c", labels[i] ? labels[i] : ' ');
      DebugColorTextF(x + 70, y, 3, "%c", seconds[i] ? seconds[i] : ' ');
      DebugTextF(x + 60, y + 16, "%4.2f", static_cast<double>(scores[i]));
      if (model_b) DebugColorTextF(x + 80, y, 12, "B");
    }
  }
  *label = VoteCharacterLabels(x, 120, kCandidates, labels, scores, cutoff);
  // A level that lost a glyph's thinner strokes sees its stem alone and reads 1 (a 7 that
  // lost its bar, a 4 its diagonal), and scores that 1 as near as the whole glyph or
  // nearer; no level adds the strokes of another digit to a 1. Where as many levels name
  // a 1 as name one other digit, the other digit stands.
  if (const uint8_t other = OtherThanOneInTie(kCandidates, labels, scores, cutoff)) *label = other;
  if (*label == '1') *label = OneAgainstOtherDigit(kCandidates, labels, scores, cutoff);
  // A tie of two other digits (a 6 against a 5) went to the nearer score, wrongly as
  // often as not: it is left unread.
  if (*label != 0 && TiedBetweenOtherDigits(kCandidates, labels, scores, cutoff)) *label = 0;
  if (*label != 0 && LoneVoteAgainstNearestDigit(kCandidates, labels, scores, cutoff, *label)) *label = 0;
  if (*label != 0 && VotersTornTowardUnsureDigit(kCandidates, labels, seconds, scores, cutoff, *label)) *label = 0;
  m_classDigitScores[position & 1] = VotedLabelScore(kCandidates, labels, scores, cutoff, *label);
  m_classDigitSplit[position & 1] = false;
  m_classDigitAtTop[position & 1] = false;
  for (int i = 0; i < kCandidates; ++i) {
    m_classDigitNearest[position & 1][i] = flags[i] && m_featureValid[i] ? labels[i] : 0;
    m_classDigitSecond[position & 1][i] = flags[i] && m_featureValid[i] ? seconds[i] : 0;
    m_classDigitVoter[position & 1][i] = flags[i] && m_featureValid[i] && *label != 0 && labels[i] == *label &&
                                         scores[i] < cutoff;
    if (!flags[i] || !m_featureValid[i]) continue;
    if (labels[i] != 0 && labels[i] != *label) m_classDigitSplit[position & 1] = true;
    if (boxes[i].y0 <= 1) m_classDigitAtTop[position & 1] = true;
  }
  return *label;
}

namespace {
const GlyphTap kNameTap{'A', -1, 0, 1, nullptr, nullptr, 0, 0, GlyphField::kRegionName};
const GlyphTap kFirstSyllableTap{'A', -1, 0, 2, nullptr, nullptr, 0, 0, GlyphField::kFirstSyllable};
// The first-syllable label of a two-province name's province (경 of 경북/경남, 전 of
// 전북/전남, 충 of 충북/충남); 0 for another name.
char ProvinceSyllableOfName(char code) {
  return code == 'g' || code == 'h' ? 'k' : code == 'j' || code == 'k' ? 'j' : code == 'n' || code == 'o' ? 'c' : 0;
}
}  // namespace

void CPlateRecogA::ExtractRegionNameFeatures(const PixelRect* boxes, const int* flags, int /*position*/) {
  for (int i = 0; i < kCandidates; ++i)
    m_featureValid[i] = flags[i] && ExtractCandidate(i, boxes[i], kRegionMargins, false, 64, 32, 1, m_nameFeatures[i],
                                                     256, 0, &kNameTap);
}

uint8_t CPlateRecogA::ClassifyRegionName(const PixelRect* /*boxes*/, const int* flags, int /*position*/,
                                         uint8_t* label) {
  const float cutoff = RecogAParams().m_rhUncCutoff;
  uint8_t labels[kCandidates], seconds[kCandidates];
  float scores[kCandidates];
  for (int i = 0; i < kCandidates; ++i) {
    labels[i] = seconds[i] = 0;
    scores[i] = 1.0f;
    m_nameSureAlone[i] = false;
    if (!flags[i] || !m_featureValid[i] || !m_rhGrayModel) continue;
    m_rhGrayModel->Classify(m_nameFeatures[i], &labels[i], &seconds[i], &scores[i]);
    m_nameSureAlone[i] = scores[i] < cutoff;
    // A sure province part (남 or 북) carries the vote when the first syllable is unsure.
    if ((Both(labels[i], seconds[i], "hko") || Both(labels[i], seconds[i], "gjn")) && scores[i] < 0.97f)
      scores[i] = cutoff - 0.1f;
    if (RecogADebugLevel() >= 2) {
      const int y = 150 + 50 * i;
      DebugTextF(820, y, "%c", labels[i] ? labels[i] : ' ');
      DebugColorTextF(830, y, 3, "%c", seconds[i] ? seconds[i] : ' ');
      DebugTextF(820, y + 20, "%4.2f %d", static_cast<double>(scores[i]), m_rhGrayModel->best_index());
    }
  }
  *label = VoteCharacterLabels(740, 120, kCandidates, labels, scores, cutoff);
  *label = SettleNameTie(kCandidates, labels, scores, cutoff, *label, &m_nameTiedWith);
  std::memcpy(m_nameSeconds, seconds, sizeof(m_nameSeconds));
  std::memcpy(m_nameLabels, labels, sizeof(m_nameLabels));
  return *label;
}

void CPlateRecogA::ExtractRegionFirstSyllableFeatures(const PixelRect* boxes, const int* flags, int /*position*/) {
  for (int i = 0; i < kCandidates; ++i)
    m_featureValid[i] =
        flags[i] && ExtractCandidate(i, boxes[i], kRegionMargins, false, 32, 40, 1, m_firstSyllableFeatures[i], 160, 3,
                                     &kFirstSyllableTap);
}

uint8_t CPlateRecogA::ClassifyRegionFirstSyllable(const PixelRect* /*boxes*/, const int* flags, int /*position*/,
                                                  uint8_t* label) {
  uint8_t labels[kCandidates], seconds[kCandidates];
  float scores[kCandidates];
  *label = ClassifyAndVote(m_ghGrayModel.get(), flags, &m_firstSyllableFeatures[0][0], 160,
                           RecogAParams().m_rhUncCutoff, 860, 120, labels, seconds, scores);
  std::memcpy(m_firstSyllableLabels, labels, sizeof(m_firstSyllableLabels));
  std::memcpy(m_firstSyllableSeconds, seconds, sizeof(m_firstSyllableSeconds));
  std::memcpy(m_firstSyllableScores, scores, sizeof(m_firstSyllableScores));
  if (RecogADebugLevel() >= 2)
    for (int i = 0; i < kCandidates; ++i) {
      DebugTextF(900, 150 + 50 * i, "%c", labels[i] ? labels[i] : ' ');
      DebugColorTextF(910, 150 + 50 * i, 3, "%c", seconds[i] ? seconds[i] : ' ');
    }
  return *label;
}

void CPlateRecogA::ExtractRegionSyllableFeatures(const PixelRect* boxes, const int* flags, int position) {
  // Position 1 is the upper (first) syllable, 0 the lower one.
  const GlyphTap tap{'A', -1, position == 1 ? 0 : 1, 2, nullptr, nullptr, 0, 0, GlyphField::kRegionSyllable};
  for (int i = 0; i < kCandidates; ++i) {
    m_featureValid[i] = flags[i] && ExtractCandidate(i, boxes[i], kRegionMargins, false, 32, 48, 1,
                                                     m_regionSyllableFeatures[position][i], 192, 0, &tap);
    if (m_featureValid[i] && RecogADebugLevel() >= 2) m_feature.Show(740 - 150 * position, 150 + 50 * i, 1.0f);
  }
}

uint8_t CPlateRecogA::ClassifyRegionSyllable(const PixelRect* /*boxes*/, const int* flags, int position,
                                             uint8_t* label) {
  const float cutoff = RecogAParams().m_rhUncCutoff;
  const bool debug = RecogADebugLevel() >= 2;
  uint8_t labels[kCandidates], seconds[kCandidates];
  float scores[kCandidates];
  for (int i = 0; i < kCandidates; ++i) {
    labels[i] = seconds[i] = 0;
    scores[i] = 1.0f;
    if (!flags[i] || !m_featureValid[i] || !m_dhGrayModel) continue;
    m_dhGrayModel->Classify(m_regionSyllableFeatures[position][i], &labels[i], &seconds[i], &scores[i]);
    const int x = 820 - 150 * position;
    const int y = 170 + 50 * i;
    if (debug) {
      DebugTextF(x, y - 20, "%c", labels[i] ? labels[i] : ' ');
      DebugColorTextF(x + 10, y - 20, 3, "%c", seconds[i] ? seconds[i] : ' ');
      DebugTextF(x, y, "%4.2f", static_cast<double>(scores[i]));
    }
    if (position == 0) {
      // The second syllable: 경 read unsurely is 기; 전/산 and 서/기 are confused.
      m_lowerGiFromKyeong[i] = labels[i] == 'c' && scores[i] > 0.7f;
      if (labels[i] == 'c' && scores[i] > 0.7f) {
        labels[i] = 'd';
        scores[i] = 0.6f;
      }
      const uint8_t a = labels[i], b = seconds[i];
      if ((a == 'j' && b == 'o') || (a == 'o' && b == 'j') || (a == 'a' && b == 'd') || (a == 'd' && b == 'a'))
        scores[i] = 0.6f;
      if (debug) DebugTextF(x + 40, y, "%4.2f", static_cast<double>(scores[i]));
    }
  }
  // A label that begins no region's name above (북, 원) or ends none below (서, 부) is the
  // model's miss of its second label where that one can stand there.
  const char* can_stand = position == 1 ? "abcegijklnqt" : "bdfhjmoprsu";
  for (int i = 0; i < kCandidates; ++i)
    if (labels[i] != 0 && !std::strchr(can_stand, labels[i]) && seconds[i] != 0 && std::strchr(can_stand, seconds[i]))
      std::swap(labels[i], seconds[i]);
  *label = VoteCharacterLabels(820 - 150 * position, 120, kCandidates, labels, scores, cutoff);
  std::memcpy(m_regionSyllableLabels[position], labels, sizeof(labels));
  std::memcpy(m_regionSyllableSeconds[position], seconds, sizeof(seconds));
  std::memcpy(m_regionSyllableScores[position], scores, sizeof(scores));
  return *label;
}

// --- Fields ------------------------------------------------------------------------------------

// A region digit whose box touches the top of the number area may have lost its top to
// the finder's cut (an 8 is then a 6, a 7 a 1): where the levels name different digits
// there, the vote is not trusted and the digit is left unread.
bool CPlateRecogA::CutDigitInDoubt(int position) const {
  return m_classDigitAtTop[position] && m_classDigitSplit[position];
}

// Whether a level that voted the second region digit's label holds its box where a level
// that voted the first digit's label holds that one (more than half the narrower box's
// width in common): the levels placed the pair a box apart, and the second digit read is
// the first one read again (a 07 whose 0 most levels lost, read 77).
bool CPlateRecogA::RegionDigitsReadAtOnePlace() const {
  for (int i = 0; i < kCandidates; ++i) {
    if (!m_classDigitVoter[1][i]) continue;
    const PixelRect& second = m_digitBoxes[1][i];
    for (int j = 0; j < kCandidates; ++j) {
      if (j == i || !m_classDigitVoter[0][j]) continue;
      const PixelRect& first = m_digitBoxes[0][j];
      const int common = std::min(second.x1, first.x1) - std::max(second.x0, first.x0);
      if (2 * common > std::min(second.x1 - second.x0, first.x1 - first.x0)) return true;
    }
  }
  return false;
}

// A region digit read 1 where a level that voted it shows ink reaching left from the
// stem's top half the box's height or more: the bar of a 7 that the binary lost or kept
// thin, the stem alone read as a 1. A 1's flag reaches less far.
bool CPlateRecogA::OneWithABarAtItsTop(int position) const {
  const CCharBoxLocator* loc = m_activeLocaliser;
  for (int i = 0; i < kCandidates; ++i) {
    if (!m_classDigitVoter[position][i]) continue;
    const float reach = ReachLeftOfStemTop(loc->Img(CCharBoxLocator::kB), loc->m_levelImages[static_cast<size_t>(i)].rows(),
                                           loc->m_workW, loc->m_workH, m_digitBoxes[position][i]);
    if (reach >= kSevenBarReach) return true;
  }
  return false;
}

// A region digit read 1 whose voting levels show a top no 1 has: the stem alone (a 7's
// stem whose bar the area's top cut off) or ink reaching the box's right edge (TopsDenyOne).
bool CPlateRecogA::TopDeniesOne(int position) const {
  const CCharBoxLocator* loc = m_activeLocaliser;
  float spans[kCandidates], rights[kCandidates];
  int n = 0;
  bool cut_top = true;
  for (int i = 0; i < kCandidates; ++i) {
    if (!m_classDigitVoter[position][i]) continue;
    if (TopBandInk(loc->m_levelImages[static_cast<size_t>(i)].rows(), loc->m_workW, loc->m_workH,
                   m_digitBoxes[position][i], &spans[n], &rights[n])) {
      ++n;
      if (m_digitBoxes[position][i].y0 > 1) cut_top = false;
    }
  }
  return TopsDenyOne(spans, rights, n, cut_top);
}

// A region digit read 5 whose voting levels show two strokes across the rows above its
// middle: the sides of a 9's loop or a 6's or an 8's bowl, where a 5 has its stem alone.
int CPlateRecogA::VotingLevelShares(int position, char digit, float (*measure)(Rows, int, int, const PixelRect&),
                                    float* shares) const {
  const CCharBoxLocator* loc = m_activeLocaliser;
  int n = 0;
  for (int i = 0; i < kCandidates; ++i) {
    if (!m_classDigitVoter[position][i] || m_classDigitNearest[position][i] != digit) continue;
    shares[n++] = measure(loc->m_levelImages[static_cast<size_t>(i)].rows(), loc->m_workW, loc->m_workH,
                          m_digitBoxes[position][i]);
  }
  return n;
}

bool CPlateRecogA::LoopDeniesFive(int position) const {
  float shares[kCandidates];
  return UpperLoopDeniesFive(shares, VotingLevelShares(position, '5', UpperLoopRowShare, shares));
}

// A region digit read 1 where a voting level's box shows a counter in the grey image
// (GreyCounterInBox): a 9's loop the level lost.
bool CPlateRecogA::GreyLoopDeniesOne(int position) const {
  const CCharBoxLocator* loc = m_activeLocaliser;
  for (int i = 0; i < kCandidates; ++i) {
    if (!m_classDigitVoter[position][i]) continue;
    if (GreyCounterInBox(loc->Img(CCharBoxLocator::kB), loc->m_levelImages[static_cast<size_t>(i)].rows(), loc->m_workW,
                         loc->m_workH, m_digitBoxes[position][i]))
      return true;
  }
  return false;
}

// A region digit read 5 where every level that voted it (two at least) shows a counter in
// the grey image: the lower loop of a 6 whose upper curl the levels read as a 5's bar.
// Traced on the region plates' class digits read 5: 532 right 5s, none with a grey counter
// on two voting levels or more (one on its single voting level); a 6 read 5 on both.
constexpr int kGreyLoopFiveLevels = 2;

bool CPlateRecogA::GreyLoopDeniesFive(int position) const {
  const CCharBoxLocator* loc = m_activeLocaliser;
  int levels = 0;
  for (int i = 0; i < kCandidates; ++i) {
    if (!m_classDigitVoter[position][i] || m_classDigitNearest[position][i] != '5') continue;
    if (!GreyCounterInBox(loc->Img(CCharBoxLocator::kB), loc->m_levelImages[static_cast<size_t>(i)].rows(),
                          loc->m_workW, loc->m_workH, m_digitBoxes[position][i]))
      return false;
    ++levels;
  }
  return levels >= kGreyLoopFiveLevels;
}

// A region digit read 6 where as many levels at the place came nearest to 8 as to 6 (voting
// or not): an 8 whose upper loop the levels that read 6 opened. Traced on the region plates'
// class digits read 6: 476 right 6s, one with a level nearest to 8 (two levels nearest to
// 6); of three 8s read 6, one had two levels of each.
bool CPlateRecogA::EightsMatchSixes(int position) const {
  int eights = 0, sixes = 0;
  for (int i = 0; i < kCandidates; ++i) {
    if (m_classDigitNearest[position][i] == '8') ++eights;
    if (m_classDigitNearest[position][i] == '6') ++sixes;
  }
  return eights > 0 && eights >= sixes;
}

bool CPlateRecogA::TopDeniesThree(int position) const {
  const CCharBoxLocator* loc = m_activeLocaliser;
  float spans[kCandidates], right = 0.0f;
  int n = 0;
  for (int i = 0; i < kCandidates; ++i) {
    if (!m_classDigitVoter[position][i] || m_classDigitNearest[position][i] != '3') continue;
    if (TopBandInk(loc->m_levelImages[static_cast<size_t>(i)].rows(), loc->m_workW, loc->m_workH,
                   m_digitBoxes[position][i], &spans[n], &right))
      ++n;
  }
  return NarrowTopDeniesThree(spans, n);
}

// A region digit read 6 whose voting levels show both sides of a loop above its middle: an
// 8's upper loop, where a 6 has its left side alone below the hook.
bool CPlateRecogA::SidesDenySix(int position) const {
  float shares[kCandidates];
  return UpperSidesDenySix(shares, VotingLevelShares(position, '6', UpperSidesRowShare, shares));
}

// A one-digit row ends at its digit; a row that lost a wide face's second digit (the row
// ended before it) ends there too. Right of a lone digit the levels show ground, or the
// plate's frame and the ground beyond it, a run of inked columns far wider than a digit;
// a second digit is a run of inked columns starting within a third of the box's width
// after it, 0.6 to 1.3 box widths long, with ground after it (a column inked on under a
// fifth of the box's rows). Traced: such second digits 0.95 to 1.06 box widths; frames
// 1.5 or more; ink running on from the lone digit's own edge (no clear column) 0.6 at most.
bool CPlateRecogA::GlyphBesideLoneDigit() const {
  const CCharBoxLocator* loc = m_activeLocaliser;
  for (int i = 0; i < kCandidates; ++i) {
    if (!m_digitFlags[i]) continue;
    const PixelRect& b = m_digitBoxes[0][i];
    const int bw = b.x1 - b.x0;
    const int bh = b.y1 - b.y0;
    if (bw <= 0 || bh <= 0 || b.y0 < 0 || b.y1 > loc->m_workH) continue;
    Rows img = loc->m_levelImages[static_cast<size_t>(i)].rows();
    const auto inked = [&](int x) {
      int ink = 0;
      for (int y = b.y0; y < b.y1; ++y) ink += img[y][x] ? 1 : 0;
      return ink * 5 >= bh;
    };
    const int end = std::min(b.x1 + 2 * bw, loc->m_workW);
    int x = b.x1;
    while (x < end && !inked(x)) ++x;
    const int start = x - b.x1;
    if (start < 1 || 3 * start > bw) continue;
    while (x < end && inked(x)) ++x;
    const int run = x - b.x1 - start;
    if (10 * run < 6 * bw || 10 * run > 13 * bw) continue;
    if (x + 1 < end && inked(x + 1)) continue;
    return true;
  }
  return false;
}

GlyphView CPlateRecogA::ClassDigitView(int position, int level) const {
  const CCharBoxLocator* loc = m_activeLocaliser;
  PixelRect b = m_digitBoxes[position][level];
  ClampRectToImage(b, loc->m_workW, loc->m_workH);
  if (m_classDigitNearest[position][level] == 0 || b.x1 <= b.x0 || b.y1 <= b.y0) return GlyphView{};
  return {static_cast<char>(m_classDigitNearest[position][level]), loc->m_levelImages[static_cast<size_t>(level)].rows(),
          b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0};
}

// A class digit read 1 or 5 where the levels that came nearest to it show a counter: the
// looped 2 and the leaning 9 of a brush hand, whose closed loop a 1 or a 5 does not have.
// As in the digit reader, a sure reading stands (a hole there is grain in a thick stroke).
bool CPlateRecogA::CounterDeniesClassDigit(int position, uint8_t label) const {
  if (!DigitWithoutCounter(static_cast<char>(label)) || m_classDigitScores[position] < kCounterDoubtScore) return false;
  GlyphView views[kCandidates];
  for (int i = 0; i < kCandidates; ++i) views[i] = ClassDigitView(position, i);
  return CounterDeniesViews(static_cast<char>(label), views, kCandidates);
}

// A 3 that every level came nearest to, over generated frames: a level that voted for
// it took 9 second at 108 of 762 true 3s and at 5 of 6 true 9s. The tables half saw the 9's
// loop that the small crops close no counter for.
constexpr char kNineSecondDoubtsThree = '9';

bool CPlateRecogA::LevelsDoubtDigitAsNine(int position, char digit) const {
  if (digit == 0 || !std::strchr("1357", digit)) return false;
  int seen = 0;
  int counters = 0;
  bool nine_second = false;
  for (int i = 0; i < kCandidates; ++i) {
    const GlyphView v = ClassDigitView(position, i);
    if (v.binary == nullptr || v.nearest != digit) continue;
    ++seen;
    if (CropShowsCounter(v.binary, v.x0, v.y0, v.w, v.h)) ++counters;
    if (digit == '3' && m_classDigitVoter[position][i] && m_classDigitSecond[position][i] == kNineSecondDoubtsThree)
      nine_second = true;
  }
  return nine_second || CounterDeniesDigit(seen, counters);
}

// The brush hand's open 4 (its diagonal does not meet the stem) reads 9 in the small upper
// row, where the 9's loop is the shape that tells them apart; the tables still name the 4
// on some level, first or second. A 9 whose loop some level lost has 8 or 5 beside it.
bool CPlateRecogA::NineWithoutLoopBesideFour(int position, uint8_t label) const {
  if (label != '9') return false;
  int nines = 0;
  bool four = false;
  for (int i = 0; i < kCandidates; ++i) {
    const uint8_t nearest = m_classDigitNearest[position][i];
    if (nearest == '4') four = true;
    if (nearest != '9') continue;
    const GlyphView v = ClassDigitView(position, i);
    if (v.binary == nullptr) continue;
    ++nines;
    if (CropShowsCounter(v.binary, v.x0, v.y0, v.w, v.h)) return false;
    if (m_classDigitSecond[position][i] == '4') four = true;
  }
  return nines > 0 && four;
}

bool CPlateRecogA::LoopAtTopInLevels(int position, uint8_t label) const {
  int loops = 0;
  for (int i = 0; i < kCandidates; ++i) {
    const GlyphView v = ClassDigitView(position, i);
    if (v.binary == nullptr || v.nearest != static_cast<char>(label)) continue;
    if (!CropShowsCounter(v.binary, v.x0, v.y0, v.w, v.h)) continue;
    if (LargestHoleShape(v.binary, v.x0, v.y0, v.w, v.h).bottom > kTopLoopBottom) return false;
    ++loops;
  }
  return loops >= 2;
}

// Whether every level that named a digit at the place named 4 and 9, one first and the
// other second: the tables' own doubt between the two, which the missing loop settles.
bool CPlateRecogA::LevelsNameOnlyFourAndNine(int position) const {
  int levels = 0;
  for (int i = 0; i < kCandidates; ++i) {
    const uint8_t nearest = m_classDigitNearest[position][i];
    if (nearest == 0) continue;
    const uint8_t second = m_classDigitSecond[position][i];
    if (!((nearest == '4' && second == '9') || (nearest == '9' && second == '4'))) return false;
    ++levels;
  }
  return levels > 0;
}

// The brush hand's leaning 9 reads 5 in the small upper row (its loop stands over the
// tail as a 5's bar does): a 5 denied for a counter that every level shows at its top is
// that 9.
uint8_t CPlateRecogA::ClassDigitByShape(int position, uint8_t label) {
  if (label == 0) return 0;
  const bool counter = CounterDeniesClassDigit(position, label);
  const bool open_four = !counter && NineWithoutLoopBesideFour(position, label);
  if (!counter && !open_four) return label;
  m_counterDenied[4 + position] = static_cast<char>(label);
  if (open_four) return LevelsNameOnlyFourAndNine(position) ? '4' : 0;
  return label == '5' && LoopAtTopInLevels(position, label) ? '9' : 0;
}

void CPlateRecogA::ReadRegionNumber(int mode, int tall_variant, char* out) {
  CCharBoxLocator* loc = m_activeLocaliser;
  if (mode != 0)
    m_numberFound = loc->LocateNumberBoxes(mode, m_digitBoxes[0], m_digitBoxes[1], m_digitFlags, m_rowLabels,
                                           m_nameBoxes, m_firstSyllableBoxes, m_secondSyllableBoxes, m_nameFlags,
                                           m_firstSyllableFlags);
  out[0] = out[1] = 0;
  if (!m_numberFound) return;
  // The two boxes of a candidate must be of one height; a one-digit number (mode 1) has
  // no second box to compare with.
  for (int i = 0; i < kCandidates && mode != 1; ++i) {
    const int h0 = m_digitBoxes[0][i].y1 - m_digitBoxes[0][i].y0;
    const int h1 = m_digitBoxes[1][i].y1 - m_digitBoxes[1][i].y0;
    if (std::abs(h0 - h1) > 4) m_digitFlags[i] = 0;
  }
  uint8_t first = 0;
  ExtractDigitFeatures(m_digitBoxes[0], m_digitFlags, 0);
  ClassifyDigitCandidates(m_digitBoxes[0], m_digitFlags, 0, &first);
  if (CutDigitInDoubt(0)) first = 0;
  if (mode == 1 && CounterDeniesClassDigit(0, first)) {
    m_counterDenied[5] = static_cast<char>(first);
    first = 0;
  }
  if (mode == 2 && first == '1' && (OneWithABarAtItsTop(0) || TopDeniesOne(0) || GreyLoopDeniesOne(0))) {
    first = 0;
    m_counterDenied[4] = '1';
  }
  if (mode == 2) first = ClassDigitByShape(0, first);
  if (mode == 2 && first == '5' && (LoopDeniesFive(0) || GreyLoopDeniesFive(0))) {
    first = 0;
    m_counterDenied[4] = '5';
  }
  if (mode == 2 && first == '6' && (SidesDenySix(0) || EightsMatchSixes(0))) {
    first = 0;
    m_counterDenied[4] = '6';
  }
  if (!tall_variant && (first == '?' || first == '0')) first = 0;
  out[0] = static_cast<char>(first);
  if (mode == 2) {
    uint8_t second = 0;
    ExtractDigitFeatures(m_digitBoxes[1], m_digitFlags, 1);
    ClassifyDigitCandidates(m_digitBoxes[1], m_digitFlags, 1, &second);
    if (CutDigitInDoubt(1)) second = 0;
    if (second == '1' && (OneWithABarAtItsTop(1) || TopDeniesOne(1) || GreyLoopDeniesOne(1))) {
      second = 0;
      m_counterDenied[5] = '1';
    }
    second = ClassDigitByShape(1, second);
    if (second == '5' && (LoopDeniesFive(1) || GreyLoopDeniesFive(1))) {
      second = 0;
      m_counterDenied[5] = '5';
    }
    if (second == '6' && (SidesDenySix(1) || EightsMatchSixes(1))) {
      second = 0;
      m_counterDenied[5] = '6';
    }
    if (RegionDigitsReadAtOnePlace()) {
      out[0] = 0;
      second = 0;
    }
    out[1] = second == '?' ? 0 : static_cast<char>(second);
  } else if (mode == 1) {
    // A one-digit region number (1 to 9) is written with its leading zero, as 01 to 09;
    // not where a second digit stands beside it.
    if (first >= '1' && first <= '9' && GlyphBesideLoneDigit()) first = 0;
    if (first >= '1' && first <= '9') {
      out[0] = '0';
      out[1] = static_cast<char>(first);
    } else {
      out[0] = out[1] = '?';
    }
  }
  if (RecogADebugLevel() >= 3) PlateRecogStageHook();
}

namespace {

// The label most of the levels read (0: none, or a tie), and how many read it.
uint8_t MostReadLabel(const uint8_t* labels, int* count) {
  int bins[128] = {};
  for (int i = 0; i < CPlateRecogA::kCandidates; ++i)
    if (labels[i] != 0 && labels[i] < 128) ++bins[labels[i]];
  const int* most = std::max_element(bins, bins + 128);
  *count = *most;
  if (*most == 0 || std::count(bins, bins + 128, *most) != 1) return 0;
  return static_cast<uint8_t>(most - bins);
}

}  // namespace

void CPlateRecogA::ReadRegionName(char* text) {
  text[0] = 0;
  if (!m_numberFound) return;
  uint8_t code = 0;
  ExtractRegionNameFeatures(m_nameBoxes, m_nameFlags, 0);
  ClassifyRegionName(m_nameBoxes, m_nameFlags, 0, &code);
  if (code && !std::strchr("ghjkno", code) && LoneSureNameDisputed(code)) code = 0;
  if (code && !std::strchr("ghjkno", code) && TwoSureLevelsWithoutFirstSyllable(code)) code = 0;
  if (code && PartVotesAgainstSureName(code)) code = 0;
  if (code && TwinNameReadFirstElsewhere(code)) code = 0;
  if (code && OwnFirstSyllableOnNoLevel(code)) code = 0;
  const uint8_t backed_second = code ? SecondNameBackedByFirstSyllable(code) : 0;
  m_refusedName = backed_second ? code : 0;
  if (backed_second) code = 0;
  if (code == 0) code = UnanimousUnsureName();
  if (code == 0) {
    int count = 0;
    const uint8_t most = MostReadLabel(m_nameLabels, &count);
    m_levelsName = count >= 2 ? most : LoneLevelReadSurely();
    m_levelsNameLoneSure = count < 2 && m_levelsName != 0;
    // The name the first-syllable model backs goes to the merge, to weigh against B's.
    if (backed_second) {
      m_levelsName = backed_second;
      m_levelsNameLoneSure = false;
    }
  }
  m_manyLevelsName = NameReadOnManyLevels(code);
  if (code && std::strchr("ghjkno", code)) {
    text[0] = static_cast<char>(code);
  } else {
    text[0] = static_cast<char>(code);
    RegionCodeToName(text);
  }
  if (RecogADebugLevel() >= 3) PlateRecogStageHook();
}

bool CPlateRecogA::PartVotesAgainstSureName(uint8_t code) const {
  // The name model's vote counts a level sure of the part alone (경북 with 충북 second) as a
  // sure level of its first label: the province of such votes is a guess, and a level sure
  // of another name on its own score (경기) disputes the part too.
  if (!std::strchr("ghjkno", code)) return false;
  bool other = false;
  for (int i = 0; i < kCandidates; ++i) {
    if (m_nameLabels[i] == 0 || !m_nameSureAlone[i]) continue;
    if (m_nameLabels[i] == code) return false;
    other = true;
  }
  return other;
}

bool CPlateRecogA::TwinNameReadFirstElsewhere(uint8_t code) const {
  // 부산 and 울산 share their second syllable, and 부 and 울 differ at the top only; a crop
  // that holds little of the first reads either (recogniser B's table reads 울산 as 부산
  // too). The first-syllable model reading the name's own first syllable (부 for 부산) on
  // some level backs the name.
  // 광주 and 제주 share theirs too: there one sure level alone is disputed so (two sure
  // levels of a 제주 stood against a sure 광주 where the first-syllable model read 기).
  const bool ju = code == 'i' || code == 'r';
  const char twin = code == 'l' ? 'q' : code == 'q' ? 'l' : code == 'i' ? 'r' : code == 'r' ? 'i' : 0;
  if (twin == 0) return false;
  static constexpr char kNames[] = "bcdefilmqrs";
  static constexpr char kFirsts[] = "acegilnibqt";
  const uint8_t own = static_cast<uint8_t>(kFirsts[std::strchr(kNames, code) - kNames]);
  int sure = 0;
  bool twin_first = false;
  for (int i = 0; i < kCandidates; ++i) {
    if (m_nameLabels[i] == code && m_nameSureAlone[i]) ++sure;
    if (m_nameLabels[i] == static_cast<uint8_t>(twin)) twin_first = true;
    if (m_firstSyllableLabels[i] == own) return false;
  }
  return sure <= (ju ? 1 : 2) && twin_first;
}

uint8_t CPlateRecogA::SecondNameBackedByFirstSyllable(uint8_t code) {
  // Every level sure of the name (three or more) holds one other name second (대구 with 제주
  // second), and the first-syllable model names that other name's first syllable, first or
  // second, on every level that read it (two or more: 기 with 제 second), the name's own
  // (대) on none. The two models agree on the other name against the name model's first
  // label: the name is refused, and the other name (0: the rule does not hold) is what A's
  // levels point to.
  static constexpr char kNames[] = "bcdefilmqrs";
  static constexpr char kFirsts[] = "acegilnibqt";
  if (!std::strchr(kNames, code)) return 0;
  uint8_t other = 0;
  int sure = 0;
  for (int i = 0; i < kCandidates; ++i) {
    if (m_nameLabels[i] != code || !m_nameSureAlone[i]) continue;
    const uint8_t second = m_nameSeconds[i];
    if (second == 0 || second == code || !std::strchr(kNames, second) || (other != 0 && second != other)) return 0;
    other = second;
    ++sure;
  }
  if (sure < 3) return 0;
  uint8_t syllable = 0;
  ExtractRegionFirstSyllableFeatures(m_firstSyllableBoxes, m_firstSyllableFlags, 0);
  ClassifyRegionFirstSyllable(m_firstSyllableBoxes, m_firstSyllableFlags, 0, &syllable);
  const uint8_t own_first = static_cast<uint8_t>(kFirsts[std::strchr(kNames, code) - kNames]);
  const uint8_t other_first = static_cast<uint8_t>(kFirsts[std::strchr(kNames, other) - kNames]);
  int read = 0;
  for (int i = 0; i < kCandidates; ++i) {
    const uint8_t label = m_firstSyllableLabels[i];
    const uint8_t second = m_firstSyllableSeconds[i];
    if (label == 0) continue;
    ++read;
    if (label == own_first || second == own_first) return 0;
    if (label != other_first && second != other_first) return 0;
  }
  return read >= 2 ? other : 0;
}

uint8_t CPlateRecogA::UnanimousUnsureName() const {
  // No level read the name surely (a name refused for its lone sure level stays refused),
  // but every level that read the row (four or more) read one name of no province first. A province's name (its part sure, the province not) is
  // left to the first-syllable rules, and a name whose second syllable ends another name
  // (부산 and 울산, 광주 and 제주) stands only where no level holds that other name second.
  static constexpr char kNames[] = "bcdefilmqrs";
  uint8_t name = 0;
  int levels = 0;
  for (int i = 0; i < kCandidates; ++i) {
    const uint8_t label = m_nameLabels[i];
    if (label == 0) continue;
    if (m_nameSureAlone[i] || (name != 0 && label != name)) return 0;
    name = label;
    ++levels;
  }
  if (levels < 4 || !std::strchr(kNames, name)) return 0;
  const char twin = name == 'l' ? 'q' : name == 'q' ? 'l' : name == 'i' ? 'r' : name == 'r' ? 'i' : 0;
  for (int i = 0; i < kCandidates; ++i)
    if (twin != 0 && m_nameLabels[i] != 0 && m_nameSeconds[i] == static_cast<uint8_t>(twin)) return 0;
  return name;
}

uint8_t CPlateRecogA::LoneLevelReadSurely() const {
  // One level alone read the row, and read its name surely (대구 with 제주 second, the
  // first-syllable model reading nothing): too little to name the region, but a sure read
  // all the same, and recogniser B naming another region (광주) on that row is as likely the
  // misread. The name goes to the merge, to weigh against B's, as the name most levels read.
  uint8_t name = 0;
  for (int i = 0; i < kCandidates; ++i) {
    if (m_nameLabels[i] == 0) continue;
    if (name != 0 || !m_nameSureAlone[i]) return 0;
    name = m_nameLabels[i];
  }
  return name;
}

uint8_t CPlateRecogA::NameReadOnManyLevels(uint8_t code) const {
  if (code == 0) return 0;
  int sure = 0;
  for (int i = 0; i < kCandidates; ++i) {
    if (m_nameLabels[i] == 0) continue;
    if (m_nameLabels[i] != code) return 0;
    if (m_nameSureAlone[i]) ++sure;
  }
  return sure >= 4 ? code : 0;
}

bool CPlateRecogA::OwnFirstSyllableOnNoLevel(uint8_t code) {
  // The first-syllable model read the row on four levels or more, none holds the name's own
  // first syllable first or second, and some level reads another name's first syllable
  // first (대구 read surely on three levels, the syllable model reading 기 with 경 second on
  // five and 제 on one): the two models disagree on the syllable the name begins with. With
  // fewer levels read the syllable's crop is too often cut or faint to dispute the name.
  static constexpr char kNames[] = "bcdefilmqrs";
  static constexpr char kFirsts[] = "acegilnibqt";
  const char* at = std::strchr(kNames, code);
  if (at == nullptr) return false;
  const uint8_t own = static_cast<uint8_t>(kFirsts[at - kNames]);
  uint8_t syllable = 0;
  ExtractRegionFirstSyllableFeatures(m_firstSyllableBoxes, m_firstSyllableFlags, 0);
  ClassifyRegionFirstSyllable(m_firstSyllableBoxes, m_firstSyllableFlags, 0, &syllable);
  int read = 0;
  bool other = false;
  for (int i = 0; i < kCandidates; ++i) {
    const uint8_t label = m_firstSyllableLabels[i];
    if (label == 0) continue;
    ++read;
    if (label == own || m_firstSyllableSeconds[i] == own) return false;
    if (std::strchr("acegilnbqtjk", label)) other = true;
  }
  return read >= 4 && other;
}

void CPlateRecogA::ReadUnsureRegionName(char* text) {
  // No level read the region name surely. The regions whose first syllable begins no
  // other region's name (서울, 인천, 강원, 광주, 부산, 울산, 제주, 세종) are named by that
  // syllable alone: the name most levels read stands where most levels of the
  // first-syllable model read its first syllable, each model unsure.
  static constexpr char kNames[] = "bdeilqrs";
  static constexpr char kFirsts[] = "aeglnbqt";
  int count = 0;
  const uint8_t name = MostReadLabel(m_nameLabels, &count);
  const char* at = name ? std::strchr(kNames, name) : nullptr;
  if (!at || count < 2) return;
  uint8_t syllable = 0;
  ExtractRegionFirstSyllableFeatures(m_firstSyllableBoxes, m_firstSyllableFlags, 0);
  ClassifyRegionFirstSyllable(m_firstSyllableBoxes, m_firstSyllableFlags, 0, &syllable);
  int syllable_count = 0;
  if (MostReadLabel(m_firstSyllableLabels, &syllable_count) != kFirsts[at - kNames] || syllable_count < 2) return;
  text[0] = static_cast<char>(name);
  RegionCodeToName(text);
}

bool CPlateRecogA::LoneSureNameDisputed(uint8_t code) {
  if (!std::strchr("bcdefilmqrs", code)) return false;
  int sure = 0;
  for (int i = 0; i < kCandidates; ++i)
    if (m_nameLabels[i] == code && m_nameSureAlone[i]) ++sure;
  if (sure != 1) return false;
  // One level's word only. Where no level of the row holds a first syllable's box (a
  // faint or cut first syllable), the name's crop holds little more than the second
  // syllable, and a name read from it is a guess: it stands only where the
  // first-syllable model reads something on some level.
  uint8_t syllable = 0;
  ExtractRegionFirstSyllableFeatures(m_firstSyllableBoxes, m_firstSyllableFlags, 0);
  ClassifyRegionFirstSyllable(m_firstSyllableBoxes, m_firstSyllableFlags, 0, &syllable);
  bool any = false;
  for (int i = 0; i < kCandidates; ++i)
    if (m_firstSyllableLabels[i] != 0) any = true;
  if (!any) return true;
  // Nor where the first-syllable model reads surely, on some level, the first syllable of
  // another region's name (울 under a 부산 read on one level) and on no level the name's own.
  static constexpr char kNames[] = "bcdefilmqrs";
  static constexpr char kFirsts[] = "acegilnibqt";
  const char own = kFirsts[std::strchr(kNames, code) - kNames];
  const float cutoff = RecogAParams().m_rhUncCutoff;
  bool other = false;
  for (int i = 0; i < kCandidates; ++i) {
    const uint8_t label = m_firstSyllableLabels[i];
    if (label == static_cast<uint8_t>(own)) return false;
    if (label != 0 && std::strchr("acegilnbqtjk", label) && m_firstSyllableScores[i] < cutoff) other = true;
  }
  return other || LoneSureNameOutnumbered(code);
}

bool CPlateRecogA::LoneSureNameOutnumbered(uint8_t code) const {
  // More levels of the name model read one other name first than read the sure level's
  // name, and the first-syllable model reads that other name's first syllable first on
  // some level, sure or not (울 under three unsure 울산 and one sure 부산): the two models
  // agree on the other name against one level's word.
  static constexpr char kNames[] = "bcdefilmqrs";
  static constexpr char kFirsts[] = "acegilnibqt";
  int own_levels = 0;
  for (int i = 0; i < kCandidates; ++i)
    if (m_nameLabels[i] == code) ++own_levels;
  int count = 0;
  const uint8_t most = MostReadLabel(m_nameLabels, &count);
  const char* at = most != 0 && most != code ? std::strchr(kNames, most) : nullptr;
  if (at == nullptr || count <= own_levels) return false;
  for (int i = 0; i < kCandidates; ++i)
    if (m_firstSyllableLabels[i] == static_cast<uint8_t>(kFirsts[at - kNames])) return true;
  return false;
}

bool CPlateRecogA::TwoSureLevelsWithoutFirstSyllable(uint8_t code) {
  // A name read surely on two levels only, where the first-syllable model reads nothing on
  // any level (no level holds a first syllable's box) and some level holds as its second
  // label the name that ends in the same syllable (부산 and 울산, 광주 and 제주): the
  // name's crop holds little more than the syllable the two share.
  const char twin = code == 'l' ? 'q' : code == 'q' ? 'l' : code == 'i' ? 'r' : code == 'r' ? 'i' : 0;
  if (twin == 0) return false;
  int sure = 0;
  bool twin_second = false;
  for (int i = 0; i < kCandidates; ++i) {
    if (m_nameLabels[i] == code && m_nameSureAlone[i]) ++sure;
    if (m_nameLabels[i] != 0 && m_nameSeconds[i] == static_cast<uint8_t>(twin)) twin_second = true;
  }
  if (sure != 2 || !twin_second) return false;
  uint8_t syllable = 0;
  ExtractRegionFirstSyllableFeatures(m_firstSyllableBoxes, m_firstSyllableFlags, 0);
  ClassifyRegionFirstSyllable(m_firstSyllableBoxes, m_firstSyllableFlags, 0, &syllable);
  for (int i = 0; i < kCandidates; ++i)
    if (m_firstSyllableLabels[i] != 0) return false;
  return true;
}

uint8_t CPlateRecogA::UnsureFirstSyllable(char code) const {
  // No level read a province's first syllable surely. The label most levels read, sure
  // or not, stands where it is the first syllable of the name the region-name model read:
  // the two models, each unsure, name one province. A level whose two best labels are two
  // provinces' first syllables names neither. A label that begins no region's name (천
  // for a 전 whose top tick merged, 산), so cannot be the row's first syllable, counts for
  // its second label where that is the name's province syllable: the name model read
  // that province's name, and the syllable model's two best labels hold it. A label that
  // begins another region's name (인, 강, 부) is a reading of its own and counts as read.
  const char first = code == 'g' || code == 'h' ? 'k' : code == 'j' || code == 'k' ? 'j' : 'c';
  const auto begins_no_name = [](uint8_t c) { return std::strchr("dfhmoprsu", c) != nullptr; };
  uint8_t labels[kCandidates];
  for (int i = 0; i < kCandidates; ++i) {
    const uint8_t label = m_firstSyllableLabels[i];
    const uint8_t second = m_firstSyllableSeconds[i];
    labels[i] = ProvinceSyllableTie(label, second) ? 0 : label;
    if (label != 0 && begins_no_name(label) && second == static_cast<uint8_t>(first)) labels[i] = second;
  }
  int count = 0;
  const char syllable = static_cast<char>(MostReadLabel(labels, &count));
  if (syllable == 0) return 0;
  return syllable == first ? static_cast<uint8_t>(syllable) : 0;
}

uint8_t CPlateRecogA::PartOnlyProvince(char code) const {
  // The name model was sure of the name's part only (남 or 북: its two best labels, two
  // provinces' names of that part, on every level that read it): it named no province.
  // The province is then the first-syllable model's, where most of its levels (two or
  // more; a level torn between two provinces names none) read one province's syllable
  // and some level of the name model read that province's name, first or second.
  const bool south = code == 'g' || code == 'j' || code == 'n';
  const char* part = south ? "gjn" : "hko";
  for (int i = 0; i < kCandidates; ++i) {
    if (m_nameLabels[i] == 0) continue;
    if (m_nameSureAlone[i] || !std::strchr(part, m_nameLabels[i]) || !m_nameSeconds[i] ||
        !std::strchr(part, m_nameSeconds[i]))
      return 0;
  }
  uint8_t labels[kCandidates];
  for (int i = 0; i < kCandidates; ++i)
    labels[i] = ProvinceSyllableTie(m_firstSyllableLabels[i], m_firstSyllableSeconds[i]) ? 0 : m_firstSyllableLabels[i];
  int count = 0;
  const uint8_t first = MostReadLabel(labels, &count);
  if (count < 2) return 0;
  const char name = first == 'c' ? (south ? 'n' : 'o') : first == 'j' ? (south ? 'j' : 'k')
                  : first == 'k' ? (south ? 'g' : 'h') : 0;
  if (name == 0) return 0;
  for (int i = 0; i < kCandidates; ++i)
    if (m_nameLabels[i] == static_cast<uint8_t>(name) || m_nameSeconds[i] == static_cast<uint8_t>(name)) return first;
  return 0;
}

uint8_t CPlateRecogA::NameBackedFirstSyllable(char code) const {
  // The first-syllable model read no province's syllable (천 or 인 for a clean 전 of a face
  // it does not know). The name model read the whole name surely by itself on two levels
  // or more; a level dissents where it reads another name, where its second name is of
  // another province, or where the first-syllable model's first or second label is another
  // province's syllable. The name's province stands where the sure levels outnumber the
  // dissenting ones more than two to one: with two sure levels any dissent refuses, while
  // one odd level (one more binarisation level finding a fuller row) does not overturn a
  // name read surely on several.
  const auto province = [](uint8_t name) -> char {
    return name == 'g' || name == 'h' ? 'k' : name == 'j' || name == 'k' ? 'j' : name == 'n' || name == 'o' ? 'c' : 0;
  };
  const char own = province(static_cast<uint8_t>(code));
  if (own == 0) return 0;
  const auto other_province = [own](uint8_t c) { return (c == 'c' || c == 'j' || c == 'k') && c != own; };
  int sure = 0;
  int dissenting = 0;
  for (int i = 0; i < kCandidates; ++i) {
    bool dissents = other_province(m_firstSyllableLabels[i]) || other_province(m_firstSyllableSeconds[i]);
    if (m_nameLabels[i] != 0) {
      const char second = province(m_nameSeconds[i]);
      if (m_nameLabels[i] != static_cast<uint8_t>(code) || (second != 0 && second != own)) dissents = true;
      else if (m_nameSureAlone[i]) ++sure;
    }
    if (dissents) ++dissenting;
  }
  if (sure < 2 || 2 * dissenting >= sure) return 0;
  return static_cast<uint8_t>(own);
}

bool CPlateRecogA::NamesPartOfName(int level, char code) const {
  // A name level that read the province's name first names the name's part (남 or 북)
  // where it was sure by itself or its second label is a name of that part (전남 with
  // 경남 second). An unsure one whose second label is of the other part (전남 with 충북
  // second, at 0.99) names neither part: it counts for no name.
  const char* part = code == 'g' || code == 'j' || code == 'n' ? "gjn" : "hko";
  const uint8_t second = m_nameSeconds[level];
  return m_nameSureAlone[level] || (second != 0 && std::strchr(part, second) != nullptr);
}

uint8_t CPlateRecogA::FirstLabelsNameOneProvince(char code) const {
  // Both models unsure or torn on their second labels (충남 with 전남 second, 충 with 경
  // second), but their first labels agree: every level of the name model that read the
  // row read the name as its first label (three levels or more), and the first-syllable
  // model read the name's province syllable first on most levels that read it (two or
  // more) and another province's first on none. The two models' second labels are each
  // model's own doubt; their first labels, read apart, name one province. Only levels
  // that name the name's part count for the three.
  const char own = ProvinceSyllableOfName(code);
  if (own == 0) return 0;
  int name_levels = 0;
  for (int i = 0; i < kCandidates; ++i) {
    if (m_nameLabels[i] == 0) continue;
    if (m_nameLabels[i] != static_cast<uint8_t>(code)) return 0;
    if (NamesPartOfName(i, code)) ++name_levels;
  }
  if (name_levels < 3) return 0;
  int read = 0;
  int votes = 0;
  for (int i = 0; i < kCandidates; ++i) {
    const uint8_t label = m_firstSyllableLabels[i];
    if (label == 0) continue;
    ++read;
    if (label == static_cast<uint8_t>(own))
      ++votes;
    else if (label == 'c' || label == 'j' || label == 'k')
      return 0;
  }
  return votes >= 2 && 2 * votes > read ? static_cast<uint8_t>(own) : 0;
}

uint8_t CPlateRecogA::SureNameNoOtherProvinceSyllable(char code) const {
  // The name model read the province's name surely on every level that read the row
  // (three or more), its doubt (the second labels) only about the province (전북 with 충북
  // second). The first-syllable model settles it: it names the province's syllable, as
  // its first or second label, on two levels or more, and another province's syllable on
  // no level (전 or 천 with 인, never 경 or 충). Its other labels are no province's.
  const char own = ProvinceSyllableOfName(code);
  if (own == 0) return 0;
  int name_levels = 0;
  for (int i = 0; i < kCandidates; ++i) {
    if (m_nameLabels[i] == 0) continue;
    if (m_nameLabels[i] != static_cast<uint8_t>(code) || !m_nameSureAlone[i]) return 0;
    ++name_levels;
  }
  if (name_levels < 3) return 0;
  const auto other_province = [own](uint8_t c) { return (c == 'c' || c == 'j' || c == 'k') && c != own; };
  int naming = 0;
  for (int i = 0; i < kCandidates; ++i) {
    const uint8_t label = m_firstSyllableLabels[i];
    if (label == 0) continue;
    const uint8_t second = m_firstSyllableSeconds[i];
    if (other_province(label) || other_province(second)) return 0;
    if (label == static_cast<uint8_t>(own) || second == static_cast<uint8_t>(own)) ++naming;
  }
  return naming >= 2 ? static_cast<uint8_t>(own) : 0;
}

uint8_t CPlateRecogA::NameOnEveryLevelNoOtherProvinceSyllable(char code) const {
  // The name model read the province's name first on every level that read the row,
  // kNameOnEveryLevelSure of them or more surely (their second labels, often the other
  // provinces' names of the part, are the model's doubt about the first syllable), and the
  // first-syllable model, reading junk (원 or 산 for a 전 it does not know) or nothing,
  // names no other province's syllable on any level, first or second. The 경, 전 and 충
  // misreads of the name model show the other province's syllable on some syllable level,
  // split the name levels, or stand on fewer sure levels.
  const char own = ProvinceSyllableOfName(code);
  if (own == 0) return 0;
  int sure = 0;
  for (int i = 0; i < kCandidates; ++i) {
    if (m_nameLabels[i] == 0) continue;
    if (m_nameLabels[i] != static_cast<uint8_t>(code)) return 0;
    if (m_nameSureAlone[i]) ++sure;
  }
  if (sure < kNameOnEveryLevelSure) return 0;
  for (int i = 0; i < kCandidates; ++i)
    for (const uint8_t label : {m_firstSyllableLabels[i], m_firstSyllableSeconds[i]})
      if (label != 0 && label != static_cast<uint8_t>(own) && std::strchr("cjk", label)) return 0;
  return static_cast<uint8_t>(own);
}

void CPlateRecogA::ReadRegionFirstSyllable(char* text) {
  const char code = text[0];
  uint8_t syllable = 0;
  ExtractRegionFirstSyllableFeatures(m_firstSyllableBoxes, m_firstSyllableFlags, 0);
  ClassifyRegionFirstSyllable(m_firstSyllableBoxes, m_firstSyllableFlags, 0, &syllable);
  // The province of the first syllable (region syllable codes: c 경, j 전, k 충).
  const bool south = code == 'g' || code == 'j' || code == 'n';
  if (syllable != 'c' && syllable != 'j' && syllable != 'k') syllable = UnsureFirstSyllable(code);
  if (syllable != 'c' && syllable != 'j' && syllable != 'k') syllable = NameBackedFirstSyllable(code);
  bool part_only = false;
  if (syllable != 'c' && syllable != 'j' && syllable != 'k') {
    syllable = PartOnlyProvince(code);
    part_only = syllable != 0;
  }
  if (syllable != 'c' && syllable != 'j' && syllable != 'k') syllable = FirstLabelsNameOneProvince(code);
  if (syllable != 'c' && syllable != 'j' && syllable != 'k') syllable = SureNameNoOtherProvinceSyllable(code);
  if (syllable != 'c' && syllable != 'j' && syllable != 'k') syllable = NameOnEveryLevelNoOtherProvinceSyllable(code);
  char result = static_cast<char>(syllable);
  switch (syllable) {
    case 'c':
      result = south ? 'n' : 'o';
      break;
    case 'j':
      result = south ? 'j' : 'k';
      break;
    case 'k':
      result = south ? 'g' : 'h';
      break;
    default:
      // Any other syllable names neither province of the code (a syllable label is no
      // region code: 천 would write 대전): the region is left unread.
      result = 0;
      break;
  }
  // The name model read the whole name, its first syllable too. Where the first-syllable
  // model names the other of two provinces (경 and 충 differ in a few strokes at the top,
  // which a row cut or a faint night crop loses), one of the two misread it: the region is
  // left unread rather than guessed. Not where the name model named no one province: a
  // tie with the other province's name, or its part only (PartOnlyProvince).
  if (result != 0 && result != code && result != static_cast<char>(m_nameTiedWith) && !part_only) result = 0;
  if (result != 0 && NamesSplitAcrossProvinces(result)) result = 0;
  // A province's name read and then refused is unread as a name no level read surely is:
  // the name most levels read is kept for the merge to weigh against recogniser B's.
  if (result == 0) {
    int count = 0;
    const uint8_t most = MostReadLabel(m_nameLabels, &count);
    m_levelsName = count >= 2 ? most : 0;
    m_levelsProvinceBacked = m_levelsName != 0 && ProvinceBackedOnEveryLevel(m_levelsName);
  }
  text[0] = result;
  RegionCodeToName(text);
  if (RecogADebugLevel() >= 3) PlateRecogStageHook();
}

bool CPlateRecogA::ProvinceBackedOnEveryLevel(uint8_t name) const {
  // The first-syllable model read the row on three levels or more, every one holds the
  // name's province syllable first or second (경 with 강 second, 강 with 경), and none
  // holds another province's (전 or 충): the syllable model, refused as it is for its 강,
  // names the name's province and no other.
  static constexpr char kProvinceNames[] = "ghjkno";
  static constexpr char kProvinceSyllables[] = "kkjjcc";
  const char* at = std::strchr(kProvinceNames, name);
  if (at == nullptr) return false;
  const uint8_t own = static_cast<uint8_t>(kProvinceSyllables[at - kProvinceNames]);
  int read = 0;
  for (int i = 0; i < kCandidates; ++i) {
    const uint8_t label = m_firstSyllableLabels[i];
    const uint8_t second = m_firstSyllableSeconds[i];
    if (label == 0) continue;
    ++read;
    if (label != own && second != own) return false;
    for (const uint8_t other : {label, second})
      if (other != 0 && other != own && std::strchr("cjk", other)) return false;
  }
  return read >= 3;
}

bool CPlateRecogA::NamesSplitAcrossProvinces(char name) const {
  // The name model's levels torn evenly between the name and one other name of its part
  // (전북 on two levels, 경북 on two, each with the other second) leave the province to
  // the first-syllable model; where every level of that model that read anything holds the
  // other name's province syllable too (전 with 경 second), neither model tells the two.
  const uint8_t own = static_cast<uint8_t>(name);
  uint8_t other = 0;
  int own_count = 0;
  int other_count = 0;
  for (int i = 0; i < kCandidates; ++i) {
    const uint8_t label = m_nameLabels[i];
    if (label == 0) continue;
    if (label == own) {
      ++own_count;
      continue;
    }
    if (other != 0 && label != other) return false;
    other = label;
    ++other_count;
  }
  const bool south = std::strchr("gjn", own) && std::strchr("gjn", other);
  const bool north = std::strchr("hko", own) && std::strchr("hko", other);
  if (other == 0 || !(south || north) || own_count < 2 || own_count != other_count) return false;
  const uint8_t other_syllable = static_cast<uint8_t>(ProvinceSyllableOfName(static_cast<char>(other)));
  int read = 0;
  for (int i = 0; i < kCandidates; ++i) {
    if (m_firstSyllableLabels[i] == 0) continue;
    ++read;
    if (m_firstSyllableLabels[i] != other_syllable && m_firstSyllableSeconds[i] != other_syllable) return false;
  }
  return read > 0;
}

bool CPlateRecogA::RowSureOfOtherThan(int row, uint8_t label) const {
  const float cutoff = RecogAParams().m_rhUncCutoff;
  for (int i = 0; i < kCandidates; ++i) {
    const uint8_t l = m_regionSyllableLabels[row][i];
    if (l != 0 && l != label && m_regionSyllableScores[row][i] < cutoff) return true;
  }
  return false;
}

bool CPlateRecogA::NamesRegionThroughPairTable(uint8_t sure, int sure_at, uint8_t partner, uint8_t label) const {
  // A label of the other row that the pair table takes, with the sure syllable, for the
  // region the partner makes (전 under 인 for 인천, 경 over 원 for 강원): a level reading it
  // names that region as a level reading the partner does.
  if (label == 0 || label == partner) return false;
  char a = 0, b = 0, want_a = 0, want_b = 0;
  const uint8_t upper = sure_at == 1 ? sure : label;
  const uint8_t lower = sure_at == 1 ? label : sure;
  if (!LookUpRegionPair(upper, lower, m_currentKind, &a, &b)) return false;
  const bool wanted = sure_at == 1 ? LookUpRegionPair(sure, partner, m_currentKind, &want_a, &want_b)
                                   : LookUpRegionPair(partner, sure, m_currentKind, &want_a, &want_b);
  return wanted && a == want_a && b == want_b;
}

bool CPlateRecogA::FirstLabelsNameAnotherRegion(int sure_at, uint8_t sure, uint8_t partner) const {
  // Every level of the other row that read it (three or more) read one syllable first, and
  // never the partner, which is only ever the model's second label there. Where that
  // syllable, with a label some level of the sure row read first, names another region
  // than the completion (세 first on every level above, 서 second, over 울 sure on two
  // levels and 종 on a third: 서울 and 세종), the rows name two regions and the completion,
  // resting on second labels against the model's first, does not stand.
  const int other_at = 1 - sure_at;
  uint8_t label = 0;
  int read = 0;
  for (int i = 0; i < kCandidates; ++i) {
    const uint8_t l = m_regionSyllableLabels[other_at][i];
    if (l == 0) continue;
    if (l == partner || (label != 0 && l != label)) return false;
    label = l;
    ++read;
  }
  if (read < 3) return false;
  char completed[2] = {0, 0};
  const bool completes = sure_at == 0 ? LookUpRegionPair(partner, sure, m_currentKind, &completed[0], &completed[1])
                                      : LookUpRegionPair(sure, partner, m_currentKind, &completed[0], &completed[1]);
  if (!completes) return false;
  for (int i = 0; i < kCandidates; ++i) {
    const uint8_t l = m_regionSyllableLabels[sure_at][i];
    if (l == 0) continue;
    char a = 0, b = 0;
    const bool named = sure_at == 0 ? LookUpRegionPair(label, l, m_currentKind, &a, &b)
                                    : LookUpRegionPair(l, label, m_currentKind, &a, &b);
    if (named && (a != completed[0] || b != completed[1])) return true;
  }
  return false;
}

void CPlateRecogA::CompleteTwoRowRegion(uint8_t* first, uint8_t* second) const {
  // One syllable read surely by two levels or more, the other by none. Where the sure one
  // makes a region with one syllable only (서 only 서울, 기 only 경기, 인 only 인천) and
  // most levels of the other read that syllable as their first or second label, the
  // region is that one.
  if ((*first != 0) == (*second != 0)) return;
  const int sure_at = *first ? 1 : 0;
  const uint8_t sure = *first ? *first : *second;
  const float cutoff = RecogAParams().m_rhUncCutoff;
  int sure_levels = 0;
  for (int i = 0; i < kCandidates; ++i)
    if (m_regionSyllableLabels[sure_at][i] == sure && m_regionSyllableScores[sure_at][i] < cutoff) ++sure_levels;
  if (sure_levels < 2) return;
  if (sure_at == 0 && (sure == 'r' || sure == 's')) {
    *first = UnsureProvinceSyllable();
    return;
  }
  // 세 and 종 make 세종 alone (kind 10: TwoRowRegionName refuses it on other kinds).
  uint8_t partner = OnlyPartner(sure, sure_at == 1);
  if (sure_at == 1 && sure == 't') partner = 'u';
  if (sure_at == 0 && sure == 'u') partner = 't';
  const int other_at = 1 - sure_at;
  if (partner == 0 && sure_at == 0) partner = NamedUpperPartner(sure);
  if (partner == 0 && sure_at == 1) partner = NamedLowerPartner(sure);
  if (partner == 0) return;
  int read = 0;
  int naming = 0;
  for (int i = 0; i < kCandidates; ++i) {
    if (m_regionSyllableLabels[other_at][i] == 0) continue;
    ++read;
    if (m_regionSyllableLabels[other_at][i] == partner || m_regionSyllableSeconds[other_at][i] == partner ||
        NamesRegionThroughPairTable(sure, sure_at, partner, m_regionSyllableLabels[other_at][i]) ||
        NamesRegionThroughPairTable(sure, sure_at, partner, m_regionSyllableSeconds[other_at][i]))
      ++naming;
  }
  if (naming < 2 || 2 * naming <= read) return;
  if (CompletionOnFaintRow(sure_levels, other_at, partner)) return;
  if (FirstLabelsNameAnotherRegion(sure_at, sure, partner)) return;
  if (other_at == 1)
    *first = partner;
  else
    *second = partner;
}

bool CPlateRecogA::CompletionOnFaintRow(int sure_levels, int other_at, uint8_t partner) const {
  // A completion resting on two sure levels only, on a row that fewer than half the
  // levels read at all, where no level of the other row read the partner near the
  // cut-off (within 0.05; the row read faintly on every cut, or the partner only ever
  // second): the other row may be any syllable the sure one's second labels stand for
  // (울 read 종 unsurely on the three levels that read it, under a 세 sure on two with 서
  // second). The region is left unread. Where more levels read the rows, a faint partner
  // read second on most of them still completes it (주 sure on two of seven levels, 제
  // second above it on five).
  int read = 0;
  for (int i = 0; i < kCandidates; ++i)
    if (m_regionSyllableLabels[other_at][i] != 0) ++read;
  if (sure_levels > 2 || 2 * read >= kCandidates) return false;
  const float near = RecogAParams().m_rhUncCutoff + 0.05f;
  for (int i = 0; i < kCandidates; ++i)
    if (m_regionSyllableLabels[other_at][i] == partner && m_regionSyllableScores[other_at][i] < near) return false;
  return true;
}

uint8_t CPlateRecogA::NamedLowerPartner(uint8_t upper) const {
  // A sure upper syllable that begins several regions' names (대: 대전 and 대구; 경, 충,
  // 전): the one lower syllable of those that every level of the lower row that read it
  // (three or more) names as its first or second label, where no level names another of
  // them (구 with 주 second, or 주 with 구 second, under 대 on every level).
  const RegionPair* pair = nullptr;
  for (const auto& p : kAcceptedPairs)
    if (p.first == upper) pair = &p;
  if (pair == nullptr || std::strlen(pair->seconds) < 2) return 0;
  uint8_t named = 0;
  int read = 0;
  for (int i = 0; i < kCandidates; ++i) {
    const uint8_t label = m_regionSyllableLabels[0][i];
    if (label == 0) continue;
    ++read;
    const uint8_t second = m_regionSyllableSeconds[0][i];
    uint8_t here = 0;
    for (const uint8_t c : {label, second}) {
      if (c == 0 || !std::strchr(pair->seconds, c)) continue;
      if (here != 0 && here != c) return 0;
      here = c;
    }
    if (here == 0 || (named != 0 && named != here)) return 0;
    named = here;
  }
  return read >= 3 ? named : 0;
}

uint8_t CPlateRecogA::NamedUpperPartner(uint8_t lower) const {
  // A sure lower syllable that ends two regions' names (산: 부산 and 울산; 주: 광주 and
  // 제주): the one upper syllable of those that the levels of the upper row name, as their
  // first or second label, where no level names another of them.
  // The lower syllable is sure of itself on two levels or more: a 산 sure only as one of
  // the pair 전/산 (its second label the other) may be the 전 or 천 of another region.
  const float cutoff = RecogAParams().m_rhUncCutoff;
  const uint8_t pair = lower == 'o' ? 'j' : lower == 'j' ? 'o' : 0;
  int sure = 0;
  for (int i = 0; i < kCandidates; ++i)
    if (m_regionSyllableLabels[0][i] == lower && m_regionSyllableScores[0][i] < cutoff &&
        (pair == 0 || m_regionSyllableSeconds[0][i] != pair))
      ++sure;
  if (sure < 2) return 0;
  uint8_t named = 0;
  for (const auto& p : kAcceptedPairs) {
    if (!std::strchr(p.seconds, lower)) continue;
    for (int i = 0; i < kCandidates; ++i)
      if (m_regionSyllableLabels[1][i] == p.first || m_regionSyllableSeconds[1][i] == p.first) {
        if (named != 0 && named != static_cast<uint8_t>(p.first)) return 0;
        named = static_cast<uint8_t>(p.first);
      }
  }
  return named;
}

bool CPlateRecogA::LoneLevelNamesTwoRegions(uint8_t first, uint8_t second, int kind) const {
  // A syllable read surely on one level only rests on that level's choice between its two
  // best labels. Where its second label, with the other syllable, makes another region
  // (북 read with 남 second under 경), the level named two regions: neither stands.
  char name[4];
  if (!TwoRowRegionName(first, second, kind, name)) return false;
  const float cutoff = RecogAParams().m_rhUncCutoff;
  for (int at = 0; at < 2; ++at) {
    const uint8_t read = at == 1 ? first : second;
    int sure = 0;
    uint8_t alternative = 0;
    for (int i = 0; i < kCandidates; ++i)
      if (m_regionSyllableLabels[at][i] == read && m_regionSyllableScores[at][i] < cutoff) {
        ++sure;
        alternative = m_regionSyllableSeconds[at][i];
      }
    if (sure != 1 || alternative == 0 || alternative == read) continue;
    char other[4];
    const bool named = at == 1 ? TwoRowRegionName(alternative, second, kind, other) != 0
                               : TwoRowRegionName(first, alternative, kind, other) != 0;
    if (named && std::memcmp(name, other, 4) != 0) return true;
  }
  return false;
}

uint8_t CPlateRecogA::PairedLowerSyllable(uint8_t first, uint8_t second, int kind) const {
  // 전 and 산 (and 서 and 기) are one pair to the syllable rules: a level whose two best
  // labels are the two reads either. Where the one voted makes no region with the upper
  // syllable (대 over 산) and the other does (대전), the other stands where the levels
  // that read the voted one hold it second, on two levels or more and on half of them.
  char name[4];
  if (first == 0 || TwoRowRegionName(first, second, kind, name)) return 0;
  const uint8_t partner = second == 'j' ? 'o' : second == 'o' ? 'j' : second == 'a' ? 'd' : second == 'd' ? 'a' : 0;
  if (partner == 0 || !TwoRowRegionName(first, partner, kind, name)) return 0;
  int read = 0;
  int backing = 0;
  for (int i = 0; i < kCandidates; ++i) {
    if (m_regionSyllableLabels[0][i] != second) continue;
    ++read;
    if (m_regionSyllableSeconds[0][i] == partner) ++backing;
  }
  return backing >= 2 && 2 * backing >= read ? partner : 0;
}

uint8_t CPlateRecogA::PairedLowerUnderSureUpper(uint8_t first, uint8_t second, int kind) const {
  // The lower syllable voted is one of the pair 전/산 (서/기) and makes no region with the
  // upper one, which two levels or more read surely; the other of the pair does (대 over
  // 산: 대전, the 전 read 산 with 인 or 전 second). The other stands where no level of the
  // upper row names, first or second, another syllable that makes a region with either of
  // the pair or with 천 (부 or 울 for 산, 인 for the 천 a 전 is read as): the upper row
  // names the one region the pair can make.
  char name[4];
  if (first == 0 || second == 0 || TwoRowRegionName(first, second, kind, name)) return 0;
  const uint8_t partner = second == 'j' ? 'o' : second == 'o' ? 'j' : second == 'a' ? 'd' : second == 'd' ? 'a' : 0;
  if (partner == 0 || !TwoRowRegionName(first, partner, kind, name)) return 0;
  const float cutoff = RecogAParams().m_rhUncCutoff;
  int sure = 0;
  for (int i = 0; i < kCandidates; ++i)
    if (m_regionSyllableLabels[1][i] == first && m_regionSyllableScores[1][i] < cutoff) ++sure;
  if (sure < 2) return 0;
  const auto other_upper = [&](uint8_t label) {
    return label != 0 && label != first &&
           (TwoRowRegionName(label, second, kind, name) || TwoRowRegionName(label, partner, kind, name) ||
            TwoRowRegionName(label, 'f', kind, name));
  };
  for (int i = 0; i < kCandidates; ++i)
    if (other_upper(m_regionSyllableLabels[1][i]) || other_upper(m_regionSyllableSeconds[1][i])) return 0;
  return partner;
}

namespace {

// Whether a syllable read surely on `fewer` levels is outweighed by the other row's,
// read surely on `more`: sure on one level at most against more. (Two against four or
// more was tried: it completed a 대전 as 경기 on unseen frames.)
bool OutweighedSureLevels(int fewer, int more) {
  return fewer <= 1 && more > fewer;
}

}  // namespace

void CPlateRecogA::CompletePairOfNoRegion(uint8_t* first, uint8_t* second, int kind) const {
  // Both syllables read, no region made (세 over 기 where most levels of the lower one
  // hold 종 as their first or second label): one of the two was misread, the one read
  // surely on fewer levels. Where that one was sure on one level at most, it is taken as
  // unread and the other completes the region as CompleteTwoRowRegion completes a lone
  // syllable.
  char name[4];
  if (*first == 0 || *second == 0 || TwoRowRegionName(*first, *second, kind, name)) return;
  const float cutoff = RecogAParams().m_rhUncCutoff;
  int sure[2] = {0, 0};
  for (int at = 0; at < 2; ++at)
    for (int i = 0; i < kCandidates; ++i)
      if (m_regionSyllableLabels[at][i] == (at == 1 ? *first : *second) && m_regionSyllableScores[at][i] < cutoff)
        ++sure[at];
  uint8_t upper_a = *first, lower_a = 0;
  if (OutweighedSureLevels(sure[0], sure[1])) CompleteTwoRowRegion(&upper_a, &lower_a);
  uint8_t upper_b = 0, lower_b = *second;
  if (OutweighedSureLevels(sure[1], sure[0])) CompleteTwoRowRegion(&upper_b, &lower_b);
  const bool a = TwoRowRegionName(upper_a, lower_a, kind, name) != 0;
  const bool b = TwoRowRegionName(upper_b, lower_b, kind, name) != 0;
  if (a == b) return;
  *first = a ? upper_a : upper_b;
  *second = a ? lower_a : lower_b;
}

bool CPlateRecogA::GiVotedOnlyByUnsureKyeong(uint8_t second) const {
  // The vote counts a lower level's unsure 경 as a sure 기. Where every level that voted the
  // 기 was such a 경, levels that read a 기 of their own read it unsurely and do not back
  // the guess (one guessed level and one unsure 기 among seven levels reading 전, 광 and 구
  // under a 대전's upper row read 경: 경기).
  if (second != 'd') return false;
  const float cutoff = RecogAParams().m_rhUncCutoff;
  for (int i = 0; i < kCandidates; ++i)
    if (m_regionSyllableLabels[0][i] == 'd' && m_regionSyllableScores[0][i] < cutoff && !m_lowerGiFromKyeong[i]) return false;
  return true;
}

bool CPlateRecogA::GiOnlyFromUnsureKyeong(uint8_t /*first*/, uint8_t second) const {
  // Where every level's 기 was an unsure 경 of the lower row, the 기 is a guess: the
  // region would rest on it alone (경 over such a 기 was 경북 whose 북 the levels read as
  // 제 or 경; 강 over it is read as 경기, a second guess on the first). It is not taken.
  if (second != 'd') return false;
  for (int i = 0; i < kCandidates; ++i)
    if (m_regionSyllableLabels[0][i] == 'd' && !m_lowerGiFromKyeong[i]) return false;
  return true;
}

bool CPlateRecogA::LoneSureSyllableOutweighed(uint8_t first, uint8_t second) const {
  // A syllable read surely on one level only, where another level of its row reads
  // another label surely, rests on that level's cut against the other's. The region then
  // stands only where the other syllable is sure on most levels that read it (원 sure on
  // every level under a 강 sure on one and 경 on another); not on a 기 sure on two of
  // seven levels under a 경 sure on one and an upper 기 on another.
  if (first == 0 || second == 0) return false;
  const float cutoff = RecogAParams().m_rhUncCutoff;
  int sure[2] = {0, 0};
  int other[2] = {0, 0};
  int read[2] = {0, 0};
  for (int at = 0; at < 2; ++at) {
    const uint8_t voted = at == 1 ? first : second;
    for (int i = 0; i < kCandidates; ++i) {
      const uint8_t label = m_regionSyllableLabels[at][i];
      if (label == 0) continue;
      ++read[at];
      if (m_regionSyllableScores[at][i] >= cutoff) continue;
      if (label == voted)
        ++sure[at];
      else
        ++other[at];
    }
  }
  for (int at = 0; at < 2; ++at)
    if (sure[at] == 1 && other[at] > 0 && 2 * sure[1 - at] < read[1 - at]) return true;
  return false;
}

bool CPlateRecogA::ProvinceSyllableOutnumbered(uint8_t first) const {
  // 경, 전 and 충 differ in a few strokes at the top; a lone sure level of one against more
  // levels reading another, each unsure, is one level's word.
  const auto province = [](uint8_t c) { return c == 'c' || c == 'j' || c == 'k'; };
  if (!province(first)) return false;
  const float cutoff = RecogAParams().m_rhUncCutoff;
  int own = 0, sure = 0;
  int others[128] = {};
  for (int i = 0; i < kCandidates; ++i) {
    const uint8_t label = m_regionSyllableLabels[1][i];
    if (label == 0) continue;
    if (label == first) {
      ++own;
      if (m_regionSyllableScores[1][i] < cutoff) ++sure;
    } else if (province(label)) {
      ++others[label];
    }
  }
  if (sure > 1) return false;
  for (int c : {'c', 'j', 'k'})
    if (others[c] > own) return true;
  return false;
}

int CPlateRecogA::UnanimousRowLevels(int kind) {
  // The stacked rows of kind 10 stand narrow beside the class digits; at night the glow
  // joins a syllable to its neighbour on the lowest levels and fades it on the highest,
  // so four levels are often all that read the rows. Four that agree on both rows, the
  // name as read, stand there as five do elsewhere.
  return kind == 10 ? 4 : 5;
}

void CPlateRecogA::UnanimousUnsureRows(uint8_t* first, uint8_t* second, int kind) const {
  // Every level that read a row (five or more, four on kind 10: the levels cut the glyph
  // differently) read one label, none of them surely: a face the syllable table knows
  // only roughly, read the same on every cut. Where both rows are so read and the two
  // labels make a region, it stands. A lower 기 that every level read as an unsure 경 is
  // a guess (GiOnlyFromUnsureKyeong) and does not count.
  char name[4];
  if (TwoRowRegionName(*first, *second, kind, name)) return;
  uint8_t labels[2] = {0, 0};
  for (int at = 0; at < 2; ++at) {
    int read = 0;
    for (int i = 0; i < kCandidates; ++i) {
      const uint8_t label = m_regionSyllableLabels[at][i];
      if (label == 0) continue;
      if (labels[at] != 0 && label != labels[at]) return;
      labels[at] = label;
      ++read;
    }
    if (read < UnanimousRowLevels(kind)) return;
  }
  if (GiOnlyFromUnsureKyeong(labels[1], labels[0])) return;
  // The two labels spell the region's name as read: not a pair the table takes for a
  // region through a confusion (대 over 천 for 대전, 경 over 원 for 강원), which unsure
  // on every level is as often another region (인천 with its 인 read 대).
  char a = 0, b = 0;
  if (!LookUpRegionPair(labels[1], labels[0], kind, &a, &b) || a != static_cast<char>(labels[1]) ||
      b != static_cast<char>(labels[0]))
    return;
  if (UpperRowHoldsOtherRegion(labels[1], labels[0])) return;
  *first = labels[1];
  *second = labels[0];
}

bool CPlateRecogA::UpperRowHoldsOtherRegion(uint8_t upper, uint8_t lower) const {
  // Rows read alike on every level name their region only where the upper row's doubt
  // names no other region over the same lower syllable: 부 and 울 (over 산), 광 and 제 (over
  // 주) differ at the top only, and a level holding the other one second names the other
  // region (울 with 부 second on a 부산).
  if (lower != 'o' && lower != 'm') return false;
  const uint8_t other = upper == 'n' ? 'b' : upper == 'b' ? 'n' : upper == 'l' ? 'q' : upper == 'q' ? 'l' : 0;
  if (other == 0) return false;
  for (int i = 0; i < kCandidates; ++i)
    if (m_regionSyllableLabels[1][i] != 0 && m_regionSyllableSeconds[1][i] == other) return true;
  return false;
}

void CPlateRecogA::UnanimousRowNamesPartner(uint8_t* first, uint8_t* second, int kind) const {
  // The two syllables make no region. One row read one label on every level that read it
  // (four or more; the binarisation levels cut the glyph differently and agree), sure or
  // not, and that syllable makes a region with one partner only (제 only 제주, 기 only 경기,
  // 세 only 세종 on kind 10). Where every level of the other row that read it (three or
  // more) holds that partner (or a syllable the pair table takes for it, 전 under 인) as its
  // first or second label (주 with 북 second, or 북 with 주 second, under 제 on every level),
  // the region is that pair.
  char name[4];
  if (TwoRowRegionName(*first, *second, kind, name)) return;
  for (int at = 0; at < 2; ++at) {
    uint8_t label = 0;
    int read = 0;
    bool one = true;
    for (int i = 0; i < kCandidates && one; ++i) {
      const uint8_t l = m_regionSyllableLabels[at][i];
      if (l == 0) continue;
      one = label == 0 || l == label;
      label = l;
      ++read;
    }
    if (!one || read < 4) continue;
    uint8_t partner = OnlyPartner(label, at == 1);
    if (kind == 10 && at == 1 && label == 't') partner = 'u';
    if (kind == 10 && at == 0 && label == 'u') partner = 't';
    if (partner == 0) continue;
    const int other = 1 - at;
    // A 기 row every level of which was an unsure 경 (GiOnlyFromUnsureKyeong) is a guess:
    // it names 경기 with 경 itself above, not with the 강 the pair table takes for 경 (a
    // guess on a guess: 강 over such a row was a 강원 or 경북).
    const bool guessed_gi = at == 0 && label == 'd' && GiOnlyFromUnsureKyeong(0, label);
    int other_read = 0;
    bool naming = true;
    for (int i = 0; i < kCandidates; ++i) {
      if (m_regionSyllableLabels[other][i] == 0) continue;
      ++other_read;
      const uint8_t l = m_regionSyllableLabels[other][i];
      const uint8_t s = m_regionSyllableSeconds[other][i];
      if (guessed_gi ? l != partner && s != partner
                     : !NamesPartner(at, label, partner, l) && !NamesPartner(at, label, partner, s))
        naming = false;
    }
    // A row read unsurely on every level does not outweigh a level of the other row sure of
    // another syllable (서 sure over 종 unsure everywhere): the partner is not taken over it.
    // (RowSureOfOtherThan with label 0: some level of the row read anything surely.)
    // Nor where the sure syllable is one whose only partner no level of the unanimous row
    // holds, first or second (기 sure under 인 with 대 second on every level): it names no
    // region with that row, and the partner the other row's levels all hold stands.
    const bool unpaired = SureSyllablesPartnerUnheld(other, partner, at);
    if (!naming || other_read < 3 || (RowSureOfOtherThan(other, partner) && !RowSureOfOtherThan(at, 0) && !unpaired))
      continue;
    if (at == 1 && UpperRowHoldsOtherRegion(label, partner)) continue;
    if ((PartnerRowOutweighs(at, label, partner) && !unpaired) || SecondLabelsNameOtherRegion(at, label, partner, kind))
      continue;
    if (PartnerReadFirstOnNoLevel(at, label, partner)) continue;
    const uint8_t upper = at == 1 ? label : partner;
    const uint8_t lower = at == 1 ? partner : label;
    if (!TwoRowRegionName(upper, lower, kind, name)) continue;
    *first = upper;
    *second = lower;
    return;
  }
}

bool CPlateRecogA::NamesPartner(int at, uint8_t label, uint8_t partner, uint8_t syllable) const {
  // The partner itself, or a syllable the pair table takes, with the unanimous row's label,
  // for the partner's region (전 under 인 for 인천: a 천 whose top tick parted).
  return syllable != 0 && (syllable == partner || NamesRegionThroughPairTable(label, at, partner, syllable));
}

bool CPlateRecogA::SureSyllablesPartnerUnheld(int row, uint8_t partner, int at) const {
  // Every level of `row` that read a syllable other than `partner` surely read one that
  // makes a region with one partner only, and no level of row `at` holds that partner as
  // its first or second label.
  const float cutoff = RecogAParams().m_rhUncCutoff;
  bool any = false;
  for (int i = 0; i < kCandidates; ++i) {
    const uint8_t l = m_regionSyllableLabels[row][i];
    if (l == 0 || l == partner || m_regionSyllableScores[row][i] >= cutoff) continue;
    const uint8_t its = OnlyPartner(l, row == 1);
    if (its == 0) return false;
    for (int j = 0; j < kCandidates; ++j)
      if (m_regionSyllableLabels[at][j] != 0 &&
          (m_regionSyllableLabels[at][j] == its || m_regionSyllableSeconds[at][j] == its))
        return false;
    any = true;
  }
  return any;
}

constexpr float kSurelyReadSyllable = 0.6f;

void CPlateRecogA::SureRowNamesPartnerOverUnpairedRow(uint8_t* first, uint8_t* second, int kind) const {
  // The two syllables make no region. One row read one label surely on every level (four
  // or more), a syllable with one partner only (인 over an unsure 산); the other row read
  // one label on every level (three or more), none of them surely, and no level of the sure
  // row holds a syllable that label makes a region with, first or second. The unsure row is
  // the partner the sure row names, where the unsure label is a syllable of its row.
  char name[4];
  if (TwoRowRegionName(*first, *second, kind, name)) return;
  const float cutoff = RecogAParams().m_rhUncCutoff;
  for (int at = 0; at < 2; ++at) {
    const uint8_t label = UnanimousRowLabel(at);
    const uint8_t partner = label == 0 ? 0 : OnlyPartner(label, at == 1);
    if (partner == 0) continue;
    // Sure below 0.6: the lower row's 기 taken from an unsure 경 and its confused pairs are
    // given 0.6, and are no sure reading.
    bool sure = true;
    for (int i = 0; i < kCandidates; ++i)
      if (m_regionSyllableLabels[at][i] != 0 && m_regionSyllableScores[at][i] >= kSurelyReadSyllable) sure = false;
    if (!sure) continue;
    const int other = 1 - at;
    uint8_t unsure = 0;
    int read = 0;
    bool one = true;
    for (int i = 0; i < kCandidates; ++i) {
      const uint8_t l = m_regionSyllableLabels[other][i];
      if (l == 0) continue;
      if ((unsure != 0 && l != unsure) || m_regionSyllableScores[other][i] < cutoff) one = false;
      unsure = l;
      ++read;
    }
    if (!one || read < 3 || unsure == partner) continue;
    // The unsure label stands where its row's syllables stand (a 남 read above is no name's
    // upper syllable: that row was not read at all).
    bool of_row = false;
    for (const auto& p : kAcceptedPairs)
      if (other == 1 ? p.first == unsure : std::strchr(p.seconds, unsure) != nullptr) of_row = true;
    if (!of_row) continue;
    bool held = false;
    for (int i = 0; i < kCandidates; ++i) {
      const uint8_t l = m_regionSyllableLabels[at][i];
      if (l == 0) continue;
      if (PairsWith(unsure, other == 1, l) || PairsWith(unsure, other == 1, m_regionSyllableSeconds[at][i])) held = true;
    }
    if (held) continue;
    if (at == 1 && UpperRowHoldsOtherRegion(label, partner)) continue;
    const uint8_t upper = at == 1 ? label : partner;
    const uint8_t lower = at == 1 ? partner : label;
    if (!TwoRowRegionName(upper, lower, kind, name)) continue;
    *first = upper;
    *second = lower;
    return;
  }
}

void CPlateRecogA::UnanimousLowerNamesReadPartner(uint8_t* first, uint8_t* second, int kind) const {
  // 산 and 주 end two names each (부산 and 울산, 광주 and 제주), so the partner rule passes a
  // lower row every level read alike (four or more) by. Where more than half the upper
  // levels that read the row (three or more) read one of the two partners first and no
  // upper level holds the other, first or second, the upper row names that one (울 on three
  // levels of four, 충 on the fourth, over 산 on every level). A level holding the partner
  // only second (경 with 울 second over 산: a 경남) does not count.
  char name[4];
  if (TwoRowRegionName(*first, *second, kind, name)) return;
  const uint8_t lower = UnanimousRowLabel(0);
  const char* partners = lower == 'o' ? "nb" : lower == 'm' ? "lq" : nullptr;
  if (partners == nullptr) return;
  int read = 0;
  int firsts[2] = {0, 0};
  bool held[2] = {false, false};
  for (int i = 0; i < kCandidates; ++i) {
    const uint8_t l = m_regionSyllableLabels[1][i];
    if (l == 0) continue;
    ++read;
    for (int k = 0; k < 2; ++k) {
      const uint8_t p = static_cast<uint8_t>(partners[k]);
      if (l == p) ++firsts[k];
      if (l == p || m_regionSyllableSeconds[1][i] == p) held[k] = true;
    }
  }
  if (read < 3) return;
  for (int k = 0; k < 2; ++k) {
    if (held[1 - k] || 2 * firsts[k] <= read) continue;
    const uint8_t upper = static_cast<uint8_t>(partners[k]);
    if (!TwoRowRegionName(upper, lower, kind, name)) return;
    *first = upper;
    *second = lower;
    return;
  }
}

void CPlateRecogA::SureLowerNamesTheOnePartnerUpperLevelsHold(uint8_t* first, uint8_t* second, int kind) const {
  // A lower row every level read 남 or 북 alike and surely (four or more): the province part,
  // after 경, 전 or 충. Where every upper level that read the row (four or more) holds, first
  // or second, one and the same of the three and no other, and the label it holds beside it
  // makes a region with nothing any lower level holds (충 with 울 second, 울 with 충 second,
  // over 남 sure on every level), that province names the region. Not over 주 or 산: a 세종
  // whose 종 reads 주 on every level holds 제 second under its 세 on every level too.
  char name[4];
  if (TwoRowRegionName(*first, *second, kind, name)) return;
  const uint8_t lower = UnanimousRowLabel(0);
  if (lower != 'r' && lower != 's') return;
  const float cutoff = RecogAParams().m_rhUncCutoff;
  for (int i = 0; i < kCandidates; ++i)
    if (m_regionSyllableLabels[0][i] != 0 && m_regionSyllableScores[0][i] >= cutoff) return;
  uint8_t partner = 0;
  int read = 0;
  for (int i = 0; i < kCandidates; ++i) {
    const uint8_t l = m_regionSyllableLabels[1][i];
    if (l == 0) continue;
    ++read;
    const uint8_t s = m_regionSyllableSeconds[1][i];
    const bool l_pairs = PairsWith(l, true, lower);
    const bool s_pairs = s != 0 && PairsWith(s, true, lower);
    if (l_pairs == s_pairs) return;
    const uint8_t held = l_pairs ? l : s;
    if (partner != 0 && held != partner) return;
    partner = held;
    const uint8_t beside = l_pairs ? s : l;
    for (int j = 0; j < kCandidates && beside != 0; ++j) {
      if (m_regionSyllableLabels[0][j] == 0) continue;
      if (PairsWith(beside, true, m_regionSyllableLabels[0][j]) || PairsWith(beside, true, m_regionSyllableSeconds[0][j]))
        return;
    }
  }
  if (read < 4 || partner == 0 || !TwoRowRegionName(partner, lower, kind, name)) return;
  *first = partner;
  *second = lower;
}

void CPlateRecogA::SureUpperNamesThePartnerLowerLevelsHold(uint8_t* first, uint8_t* second, int kind) const {
  // An upper row every level read alike and surely (four or more) whose syllable makes a
  // region with more than one lower syllable (대 with 전 and 구). Where every lower level that
  // read the row (four or more) holds, first or second, a syllable that names one and the
  // same region with it (전, or a 천 the pair table takes for 전) and no other, and the label
  // it holds beside it makes a region with nothing any upper level holds (전 with 원 second,
  // 원 with 전 second, 천 with 남 second, under 대 sure on every level), that region stands.
  char name[4];
  if (TwoRowRegionName(*first, *second, kind, name)) return;
  const uint8_t upper = UnanimousRowLabel(1);
  if (upper == 0) return;
  const float cutoff = RecogAParams().m_rhUncCutoff;
  for (int i = 0; i < kCandidates; ++i)
    if (m_regionSyllableLabels[1][i] != 0 && m_regionSyllableScores[1][i] >= cutoff) return;
  char region[4] = {};
  int read = 0;
  for (int i = 0; i < kCandidates; ++i) {
    const uint8_t l = m_regionSyllableLabels[0][i];
    if (l == 0) continue;
    ++read;
    const uint8_t s = m_regionSyllableSeconds[0][i];
    char by_l[4], by_s[4];
    const bool l_names = TwoRowRegionName(upper, l, kind, by_l) != 0;
    const bool s_names = s != 0 && TwoRowRegionName(upper, s, kind, by_s) != 0;
    if (l_names == s_names) return;
    const char* named = l_names ? by_l : by_s;
    if (region[0] != 0 && std::memcmp(region, named, 4) != 0) return;
    std::memcpy(region, named, 4);
    const uint8_t beside = l_names ? s : l;
    for (int j = 0; j < kCandidates && beside != 0; ++j) {
      const uint8_t u = m_regionSyllableLabels[1][j];
      if (u == 0) continue;
      char other[4];
      if (TwoRowRegionName(u, beside, kind, other) || TwoRowRegionName(m_regionSyllableSeconds[1][j], beside, kind, other))
        return;
    }
  }
  if (read < 4 || region[0] == 0) return;
  // The region's own syllable codes, as the pair table gives them.
  for (int i = 0; i < kCandidates; ++i) {
    const uint8_t l = m_regionSyllableLabels[0][i];
    if (l == 0) continue;
    const uint8_t held = TwoRowRegionName(upper, l, kind, name) ? l : m_regionSyllableSeconds[0][i];
    char a = 0, b = 0;
    if (!LookUpRegionPair(upper, held, kind, &a, &b)) return;
    *first = static_cast<uint8_t>(a);
    *second = static_cast<uint8_t>(b);
    return;
  }
}

uint8_t CPlateRecogA::UnanimousRowLabel(int at) const {
  // The one label every level that read the row (four or more) read, sure or not.
  uint8_t label = 0;
  int read = 0;
  for (int i = 0; i < kCandidates; ++i) {
    const uint8_t l = m_regionSyllableLabels[at][i];
    if (l == 0) continue;
    if (label != 0 && l != label) return 0;
    label = l;
    ++read;
  }
  return read >= 4 ? label : 0;
}

bool CPlateRecogA::PartnerRowOutweighs(int at, uint8_t label, uint8_t partner) const {
  // The other row read another syllable than the partner surely on more levels than the
  // unanimous row read its own surely (서 sure on six levels over a 종 sure on three): the
  // other row was read, and the partner is not taken over it.
  const float cutoff = RecogAParams().m_rhUncCutoff;
  int own = 0;
  int other = 0;
  for (int i = 0; i < kCandidates; ++i) {
    if (m_regionSyllableLabels[at][i] == label && m_regionSyllableScores[at][i] < cutoff) ++own;
    const uint8_t l = m_regionSyllableLabels[1 - at][i];
    if (l != 0 && l != partner && m_regionSyllableScores[1 - at][i] < cutoff) ++other;
  }
  return other > own;
}

bool CPlateRecogA::PartnerReadFirstOnNoLevel(int at, uint8_t label, uint8_t partner) const {
  // Every level of the other row read another syllable first and held the partner second
  // only (서 first and sure on all six upper levels over a 종 row, 세 second; 북 first on all
  // five lower levels under a 제 row, 주 second): the glyph looks like that other syllable on
  // every cut, and the unanimous row's region rests on second labels alone. Over the
  // stacked reads of 3,440 generated kind-10 frames the rule completed 18 rows so: 12 wrong
  // (세종 for 서울 and 제주, 제주 for 전북) and 6 right, 3 of those read again by the later
  // rules; with a level reading the partner first, 20 of 20 right.
  for (int i = 0; i < kCandidates; ++i)
    if (NamesPartner(at, label, partner, m_regionSyllableLabels[1 - at][i])) return false;
  return true;
}

bool CPlateRecogA::SecondLabelsNameOtherRegion(int at, uint8_t label, uint8_t partner, int kind) const {
  // The unanimous row's second labels make another region with the label the other row
  // read first, each on every level of its row but one at most (제 with 전 second on four
  // levels of five, over 북 read first on four of five: 전북 as well as 제주). The rows
  // name two regions; neither stands. (Where the two stand on fewer levels, as 제 second
  // on three of five over 세 and 주 on three of five over 종, the partner rule reads the
  // unanimous row's region.)
  int count = 0;
  const uint8_t most = MostReadLabel(m_regionSyllableLabels[1 - at], &count);
  if (most == 0 || most == partner) return false;
  int other_read = 0;
  for (int i = 0; i < kCandidates; ++i)
    if (m_regionSyllableLabels[1 - at][i] != 0) ++other_read;
  if (count < 3 || count < other_read - 1) return false;
  int read = 0;
  int naming = 0;
  char name[4];
  for (int i = 0; i < kCandidates; ++i) {
    if (m_regionSyllableLabels[at][i] != label) continue;
    ++read;
    const uint8_t second = m_regionSyllableSeconds[at][i];
    if (second == 0 || second == label) continue;
    if (at == 1 ? TwoRowRegionName(second, most, kind, name) : TwoRowRegionName(most, second, kind, name)) ++naming;
  }
  return naming >= 3 && naming >= read - 1;
}

uint8_t CPlateRecogA::UnsureProvinceSyllable() const {
  // A sure 남 or 북 below, no level sure of the syllable above. 경, 전 and 충 each make a
  // region with either, so the upper syllable alone names the province: it stands where
  // most levels that read anything read it (two or more) and no level read another of the
  // three. A level whose two best labels are two of them names neither: it counts neither
  // as reading another (경 with 전 second beside levels reading 전 over 산) nor among the
  // levels that read the row (충 with 경 second on two levels, 충 over 종 on two, 울 on one).
  uint8_t syllable = 0;
  int read = 0;
  int votes = 0;
  for (int i = 0; i < kCandidates; ++i) {
    const uint8_t label = m_regionSyllableLabels[1][i];
    if (label == 0) continue;
    if (ProvinceSyllableTie(label, m_regionSyllableSeconds[1][i])) continue;
    ++read;
    if (label != 'c' && label != 'j' && label != 'k') continue;
    if (syllable != 0 && label != syllable) return 0;
    syllable = label;
    ++votes;
  }
  return votes >= 2 && 2 * votes > read ? syllable : 0;
}

bool CPlateRecogA::GuessedKyeongWithoutRing(uint8_t first, uint8_t second) const {
  // 경 over 남 or 북 that no upper level read surely (the rules took it from unsure levels,
  // 경 with 천, 울 or 산 second), where no upper level's crop shows a counter in its lower
  // part (kRingTop): 경's ㅇ, which a 전 read for it lacks (ㄴ) and the small ㅇ of a 충 read
  // for it showed on no level.
  if (first != 'c' || (second != 'r' && second != 's')) return false;
  const float cutoff = RecogAParams().m_rhUncCutoff;
  for (int i = 0; i < kCandidates; ++i)
    if (m_regionSyllableLabels[1][i] == 'c' && m_regionSyllableScores[1][i] < cutoff) return false;
  const CCharBoxLocator* loc = m_activeLocaliser;
  for (int i = 0; i < kCandidates; ++i) {
    if (!m_regionSyllableFlags[1][i] || m_regionSyllableLabels[1][i] == 0) continue;
    PixelRect b = m_regionSyllableBoxes[1][i];
    ClampRectToImage(b, loc->m_workW, loc->m_workH);
    if (b.x1 <= b.x0 || b.y1 <= b.y0) continue;
    const HoleShape hole = LargestHoleShape(loc->m_levelImages[static_cast<size_t>(i)].rows(), b.x0, b.y0,
                                            b.x1 - b.x0, b.y1 - b.y0);
    if (hole.area > 0 && hole.top >= kRingTop) return false;
  }
  return true;
}

bool CPlateRecogA::KyeongWithChieutTick(uint8_t first, uint8_t second) const {
  // 경 over 남 or 북 where most upper levels that read 경 (two or more) show a ㅊ's tick at
  // the glyph's top: stroke over the middle only, clear of both edges (kTickClearance). A
  // 경 has its ㄱ's bar from the left edge and ㅕ's stem up the right one there; the ring
  // does not part the two, as 충 has its own ㅇ below.
  if (first != 'c' || (second != 'r' && second != 's')) return false;
  const CCharBoxLocator* loc = m_activeLocaliser;
  int read = 0;
  int ticks = 0;
  for (int i = 0; i < kCandidates; ++i) {
    if (!m_regionSyllableFlags[1][i] || m_regionSyllableLabels[1][i] != 'c') continue;
    PixelRect b = m_regionSyllableBoxes[1][i];
    ClampRectToImage(b, loc->m_workW, loc->m_workH);
    if (b.x1 <= b.x0 || b.y1 <= b.y0) continue;
    ++read;
    if (TopStrokeClearance(loc->m_levelImages[static_cast<size_t>(i)].rows(), b.x0, b.y0, b.x1 - b.x0,
                           b.y1 - b.y0) >= kTickClearance)
      ++ticks;
  }
  return ticks >= 2 && 2 * ticks > read;
}

bool CPlateRecogA::DaeWithIeungRing(uint8_t first) const {
  // 대 named above where most upper levels that read the row (two or more) show a ㅇ in the
  // glyph's left part, walled on the right by its own ring (kRingRight, kRingWall): the
  // glyph is 인, whose ㅇ the models read as 대's ㄷ. A ㄷ has no counter of its own; where it
  // closes against ㅐ's first stem, the stem walls it.
  if (first != 'i') return false;
  const CCharBoxLocator* loc = m_activeLocaliser;
  int read = 0;
  int rings = 0;
  for (int i = 0; i < kCandidates; ++i) {
    if (!m_regionSyllableFlags[1][i] || m_regionSyllableLabels[1][i] == 0) continue;
    PixelRect b = m_regionSyllableBoxes[1][i];
    ClampRectToImage(b, loc->m_workW, loc->m_workH);
    if (b.x1 <= b.x0 || b.y1 <= b.y0) continue;
    ++read;
    const CounterWall counter = LargestCounterWall(loc->m_levelImages[static_cast<size_t>(i)].rows(), b.x0, b.y0,
                                                   b.x1 - b.x0, b.y1 - b.y0);
    if (counter.area > 0 && counter.right <= kRingRight && counter.wall < kRingWall) ++rings;
  }
  return rings >= 2 && 2 * rings > read;
}

void CPlateRecogA::SureSeoOverJongOrUlNamesSeoul(uint8_t* first, uint8_t* second, int kind) {
  // 서 read first on every upper level (four or more), surely on most, over a lower row
  // read 종 or 울 on every level (three or more), 울 first or second on some: the lower row
  // of a 서울 read 종 on most levels, while the 세종 plates' upper levels read 세 first. The
  // sure upper syllable names the region. Not over a level that reads 종 as surely as a
  // 서울's lower row never does (kSureJongScore): that row is the 종 of a 세종 whose 세 lost
  // its second stroke.
  m_seoulOverJong = false;
  char name[4];
  if (TwoRowRegionName(*first, *second, kind, name)) return;
  const float cutoff = RecogAParams().m_rhUncCutoff;
  int upper = 0;
  int sure = 0;
  for (int i = 0; i < kCandidates; ++i) {
    const uint8_t l = m_regionSyllableLabels[1][i];
    if (l == 0) continue;
    if (l != 'a') return;
    ++upper;
    if (m_regionSyllableScores[1][i] < cutoff) ++sure;
  }
  int lower = 0;
  bool ul = false;
  for (int i = 0; i < kCandidates; ++i) {
    const uint8_t l = m_regionSyllableLabels[0][i];
    if (l == 0) continue;
    if (l != 'u' && l != 'b') return;
    if (l == 'u' && m_regionSyllableScores[0][i] < kSureJongScore) return;
    ++lower;
    if (l == 'b' || m_regionSyllableSeconds[0][i] == 'b') ul = true;
  }
  if (upper < 4 || 2 * sure <= upper || lower < 3 || !ul) return;
  *first = 'a';
  *second = 'b';
  m_seoulOverJong = true;
}

void CPlateRecogA::ReadTwoRowRegion12(char* text) {
  CCharBoxLocator* loc = m_activeLocaliser;
  const int levels = loc->LocateRegionSyllables12(m_regionSyllableBoxes[1], m_regionSyllableBoxes[0],
                                                  m_regionSyllableFlags[1], m_regionSyllableFlags[0]);
  if (levels == 0) return;
  uint8_t first = 0, second = 0;
  ExtractRegionSyllableFeatures(m_regionSyllableBoxes[1], m_regionSyllableFlags[1], 1);
  ClassifyRegionSyllable(m_regionSyllableBoxes[1], m_regionSyllableFlags[1], 1, &first);
  ExtractRegionSyllableFeatures(m_regionSyllableBoxes[0], m_regionSyllableFlags[0], 0);
  ClassifyRegionSyllable(m_regionSyllableBoxes[0], m_regionSyllableFlags[0], 0, &second);
  if (const uint8_t paired = PairedLowerSyllable(first, second, 12)) second = paired;
  if (const uint8_t paired = PairedLowerUnderSureUpper(first, second, 12)) second = paired;
  CompletePairOfNoRegion(&first, &second, 12);
  if (GiOnlyFromUnsureKyeong(first, second) || GiVotedOnlyByUnsureKyeong(second)) second = 0;
  CompleteTwoRowRegion(&first, &second);
  if (LoneLevelNamesTwoRegions(first, second, 12)) first = second = 0;
  if (LoneSureSyllableOutweighed(first, second)) first = second = 0;
  if (ProvinceSyllableOutnumbered(first)) first = second = 0;
  UnanimousUnsureRows(&first, &second, 12);
  UnanimousRowNamesPartner(&first, &second, 12);
  SureRowNamesPartnerOverUnpairedRow(&first, &second, 12);
  UnanimousLowerNamesReadPartner(&first, &second, 12);
  SureLowerNamesTheOnePartnerUpperLevelsHold(&first, &second, 12);
  SureUpperNamesThePartnerLowerLevelsHold(&first, &second, 12);
  SureSeoOverJongOrUlNamesSeoul(&first, &second, 12);
  if (KyeongWithChieutTick(first, second)) {
    m_chieutTickShown = true;
    first = second = 0;
  }
  if (GuessedKyeongWithoutRing(first, second)) first = second = 0;
  if (DaeWithIeungRing(first)) first = second = 0;
  TwoRowRegionName(first, second, 12, text);
  if (RecogADebugLevel() >= 3) PlateRecogStageHook();
}

void CPlateRecogA::ReadTwoRowRegion10(char* text) {
  CCharBoxLocator* loc = m_activeLocaliser;
  const int levels = loc->LocateRegionSyllables10(m_regionSyllableBoxes[1], m_regionSyllableBoxes[0],
                                                  m_regionSyllableFlags[1], m_regionSyllableFlags[0]);
  if (levels == 0) return;
  uint8_t first = 0, second = 0;
  ExtractRegionSyllableFeatures(m_regionSyllableBoxes[1], m_regionSyllableFlags[1], 1);
  ClassifyRegionSyllable(m_regionSyllableBoxes[1], m_regionSyllableFlags[1], 1, &first);
  ExtractRegionSyllableFeatures(m_regionSyllableBoxes[0], m_regionSyllableFlags[0], 0);
  ClassifyRegionSyllable(m_regionSyllableBoxes[0], m_regionSyllableFlags[0], 0, &second);
  if (const uint8_t paired = PairedLowerSyllable(first, second, 10)) second = paired;
  if (const uint8_t paired = PairedLowerUnderSureUpper(first, second, 10)) second = paired;
  CompletePairOfNoRegion(&first, &second, 10);
  if (GiOnlyFromUnsureKyeong(first, second) || GiVotedOnlyByUnsureKyeong(second)) second = 0;
  CompleteTwoRowRegion(&first, &second);
  if (LoneLevelNamesTwoRegions(first, second, 10)) first = second = 0;
  if (LoneSureSyllableOutweighed(first, second)) first = second = 0;
  if (ProvinceSyllableOutnumbered(first)) first = second = 0;
  UnanimousUnsureRows(&first, &second, 10);
  UnanimousRowNamesPartner(&first, &second, 10);
  SureRowNamesPartnerOverUnpairedRow(&first, &second, 10);
  UnanimousLowerNamesReadPartner(&first, &second, 10);
  SureLowerNamesTheOnePartnerUpperLevelsHold(&first, &second, 10);
  SureUpperNamesThePartnerLowerLevelsHold(&first, &second, 10);
  SureSeoOverJongOrUlNamesSeoul(&first, &second, 10);
  if (KyeongWithChieutTick(first, second)) {
    m_chieutTickShown = true;
    first = second = 0;
  }
  if (GuessedKyeongWithoutRing(first, second)) first = second = 0;
  if (DaeWithIeungRing(first)) first = second = 0;
  TwoRowRegionName(first, second, 10, text);
  if (RecogADebugLevel() >= 3) PlateRecogStageHook();
}

}  // namespace plate
