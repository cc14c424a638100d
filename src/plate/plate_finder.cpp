// The plate finder's driver, its construction and its output stage.
#include "plate/plate_finder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plate/plate_debug.h"
#include "plate/rect_helpers.h"

namespace plate {

namespace {

// Boxes per hypothesis that the count match groups, by kind (0: kind 13, never grouped).
int BoxCountOfKind(int kind) {
  if (kind <= 7) return 4;
  if (kind <= 12) return 6;
  if (kind == 13) return 0;
  return 7;
}

// Boxes the readers take from a candidate of the kind.
int ReaderBoxCount(int kind, int own) {
  switch (kind) {
    case 0:
    case 3:
    case 4:
      return 4;
    case 8:
    case 9:
    case 12:
      return 6;
    case 19:
      return 7;
    default:
      return own;
  }
}

// Area tests a one-row match may fail on the caller's last look (m_lastLook). Traced on
// frames with no candidate: the full-score one-row matches on the plate failed two tests on
// nine plates of ten (the tenth three); the frames the look reached read no plate wrongly.
constexpr int kLastLookFailures = 2;

int32_t Round(double v) { return static_cast<int32_t>(v + 0.5); }
int32_t Trunc(double v) { return static_cast<int32_t>(v); }

}  // namespace

CPlateFinder::CPlateFinder(int max_width, int max_height, bool pictures_now)
    : m_maxWidth(std::max(max_width, 1)), m_maxHeight(std::max(max_height, 1)) {
  m_param.SetBaseSizes();
  m_levelsPerPass = kLevelsPerWindow;
  m_windowW = 13;
  m_windowH = 9;
  m_drawX = 2;
  m_drawY = 1;

  const int w = m_maxWidth;
  const int h = m_maxHeight + 50;
  if (pictures_now) ReservePictures(m_maxWidth, m_maxHeight);

  m_table49.resize(12544);
  for (int s = 0; s < 12544; ++s) m_table49[s] = s / 49;
  m_table117.resize(117 * 256);
  for (int s = 0; s < 117 * 256; ++s) m_table117[s] = s / 117;

  m_labeller = std::make_unique<CRegionLabel>(26);
  m_strokeLabeller = std::make_unique<CRegionLabel>(0);
  m_runs.resize(static_cast<size_t>(w) * h / 16);
  m_runLabeller = std::make_unique<CRunLabel>(m_runs.size());
  m_runRows.assign(static_cast<size_t>(h) + 1, 0);
  m_boxStage = std::make_unique<CharBoxStage>();
  m_boxStage2 = std::make_unique<CharBoxStage>();

  m_blobs.resize(kFinderLevels);
  m_kept.resize(kFinderLevels);
  m_groupWidth.resize(kFinderLevels);
  m_hypA.resize(kPlateKindCount);
  m_hypB.resize(kPlateKindCount);
  m_seeds.resize(kFinderLevels);

  m_rowCounts.assign(static_cast<size_t>(h), 0);
  m_rowSmooth.assign(static_cast<size_t>(h), 0);
  m_rowClosed.assign(static_cast<size_t>(h), 0);
  m_columnSums.assign(static_cast<size_t>(w) + 1, 0);

  m_param.Load("plate.prm");
}

void CPlateFinder::ReservePictures(int width, int height) {
  width = std::clamp(width, 1, m_maxWidth);
  height = std::clamp(height, 1, m_maxHeight);
  if (width <= m_picWidth && height <= m_picHeight) return;
  // Eight pictures and the level bits: a station's search area is a part of the frame, so pictures of the
  // frame's size would hold several times the memory used.
  m_picWidth = std::max(width, m_picWidth);
  m_picHeight = std::max(height, m_picHeight);
  const int w = m_picWidth;
  const int h = m_picHeight + 50;
  m_work = PaddedImage(w, h);
  m_input = PaddedImage(w, h);
  m_mean = PaddedImage(w, h);
  m_deviation = PaddedImage(w, h);
  m_devMean = PaddedImage(w, h);
  m_scratch = PaddedImage(w, h);
  for (int s = 0; s < 2; ++s) {
    m_levelTwoImages[static_cast<size_t>(s)] = PaddedImage(w, h);
    m_levelTwo[s] = m_levelTwoImages[static_cast<size_t>(s)].rows();
  }
  m_partRows.assign(6 * static_cast<size_t>(h), nullptr);
  const size_t stride = (static_cast<size_t>(w) + 63) / 64;
  m_levelBitStore.assign(stride * static_cast<size_t>(h) * 2 * kFinderLevels, 0);
  for (int s = 0; s < 2; ++s)
    for (int i = 0; i < kFinderLevels; ++i)
      m_levelBits[s][i] = {m_levelBitStore.data() + stride * static_cast<size_t>(h) * (s * kFinderLevels + i), stride};
}

void CPlateFinder::ReleasePictures() {
  for (PaddedImage* image : {&m_work, &m_input, &m_mean, &m_deviation, &m_devMean, &m_scratch}) image->Release();
  for (auto& image : m_levelTwoImages) image.Release();
}

int CPlateFinder::SumKindCounts(const int32_t* counts) const {
  int sum = 0;
  for (int k = 0; k < kPlateKindCount; ++k) sum += counts[k];
  return sum;
}

void CPlateFinder::SetContentArea(const PixelRect& area) {
  m_contentArea = area;
  m_hasContentArea = true;
}

void CPlateFinder::FindPlateCandidates(int width, int height, Rows rows, PLATECANDINFO* cands,
                                       PLATESEGINFO* segs) {
  // The content area holds for this call only.
  struct ForgetContentArea {
    bool& flag;
    ~ForgetContentArea() { flag = false; }
  } forget{m_hasContentArea};
  // Nothing of an earlier call may be read: seeds, match table and lists start empty.
  m_alongRowLook = false;
  for (int i = 0; i < kFinderLevels; ++i) {
    m_seedCount[i] = 0;
    m_blobCount[i] = 0;
    m_keptCount[i] = 0;
  }
  for (auto& kind_records : m_match)
    for (auto& record : kind_records) record = PLATEMATCHINFO{};
  std::memset(m_matchCount, 0, sizeof(m_matchCount));
  std::memset(m_countA, 0, sizeof(m_countA));
  std::memset(m_countB, 0, sizeof(m_countB));

  width = std::min(width, m_maxWidth);
  height = std::min(height, m_maxHeight);
  m_width = std::max(width, 0);
  m_height = std::max(height, 0);
  if (width < 3 || height < 3 || rows == nullptr) return;
  if (width > m_picWidth || height > m_picHeight) {
    if (rows == m_input.rows() || rows == m_work.rows()) return;  // cannot be: it holds the image
    ReservePictures(width, height);
  }

  Rows work = m_work.rows();
  if (rows != work) CopyImageRows(width, height, rows, work);
  if (Dumping()) DumpStart();
  if (debug() >= 2) {
    DisplayFillRect(0, 0, 1280, 1024, 0);
    DisplayGrayRows(m_drawX, m_drawY, work, width, height, 1.0f);
  }
  SetImageBorder(width, height, 1, 0, work);

  MakeBinaryLevelImages(width, height);

  for (int k = 0; k < kPlateKindCount; ++k)
    if ((k >= 4 && k <= 12) || k == 19)
      for (auto& record : m_match[k]) record.byKind = static_cast<uint8_t>(k);

  // Bright characters: the digit groups of kinds 0 and 2, the one-row kind 12.
  ExtractCharBlobs(width, height, kBright);
  FilterCharBlobs(0, width, height, kBright);
  if (Dumping()) DumpLevels(kBright);
  SearchDigitGroupModel(0, width, height, 3.0f, 4.3f, m_hypA[0].data(), &m_countA[0], kBright);
  SearchDigitGroupModel(2, width, height, 4.5f, 7.3f, m_hypA[2].data(), &m_countA[2], kBright);
  SearchSixCharModel(width, height, 5, m_hypA[12].data(), &m_countA[12], kBright);

  // The kind-0 search found old and new layouts: the new ones become kind 4.
  int n4 = 0;
  int n0 = 0;
  for (int i = 0; i < m_countA[0]; ++i) {
    const PLATEHYPOINFO hyp = m_hypA[0][static_cast<size_t>(i)];
    if (hyp.byVariant == 4)
      m_hypA[4][static_cast<size_t>(n4++)] = hyp;
    else if (hyp.byVariant == 0)
      m_hypA[0][static_cast<size_t>(n0++)] = hyp;
  }
  m_countA[4] = n4;
  m_countA[0] = n0;
  m_countA[2] = 0;

  // Dark characters: the digit group of kind 3 and the one-row kinds 8, 9 and 19.
  ExtractCharBlobs(width, height, kDark);
  FilterCharBlobs(1, width, height, kDark);
  if (Dumping()) DumpLevels(kDark);
  SearchDigitGroupModel(3, width, height, 2.7f, 4.3f, m_hypA[3].data(), &m_countA[3], kDark);
  SearchSixCharModel(width, height, 1, m_hypA[8].data(), &m_countA[8], kDark);
  SearchSixCharModel(width, height, 2, m_hypA[9].data(), &m_countA[9], kDark);
  SearchSevenCharModel(width, height, m_hypA[19].data(), &m_countA[19], kDark);

  auto count_match = [&](ZeroedVector<std::array<PLATEHYPOINFO, kMaxHypotheses>>& lists, const int32_t* counts) {
    for (int k = 0; k < kPlateKindCount; ++k) {
      const int n = BoxCountOfKind(k);
      if (n == 0) {
        m_matchCount[k] = 0;
        for (auto& record : m_match[k]) record.nScore = 0;
        continue;
      }
      m_matchCount[k] = MatchHypothesesByCount(k, m_match[k], n, lists[static_cast<size_t>(k)].data(), counts[k]);
    }
  };
  count_match(m_hypA, m_countA);
  if (debug() >= 2) ShowMatchTable("Result of Count Match 4");

  if (SumKindCounts(m_matchCount) != 0) {
    for (int k = 0; k < kPlateKindCount; ++k) ApplyFineConstraint(k, width, height);
    count_match(m_hypB, m_countB);
  }
  bool retried = false;
  if (SumKindCounts(m_matchCount) == 0) {
    for (int k = 0; k < kPlateKindCount; ++k) RetryFineConstraint(k, width, height);
    count_match(m_hypB, m_countB);
    retried = true;
  }
  if (debug() >= 2) ShowMatchTable("Result of Fine Constraint 4");

  auto verify = [&](bool along_row) {
    if (SumKindCounts(m_matchCount) < 2) {
      VerifyDigitGroupPlates(3, m_matchCount[3], m_match[3], along_row);
    } else {
      for (int k = 0; k <= 3; ++k) VerifyDigitGroupPlates(k, m_matchCount[k], m_match[k], along_row);
      for (int k = 4; k <= 7; ++k) VerifyNewPlates(k, m_matchCount[k], m_match[k]);
      for (int k = 8; k < kPlateKindCount; ++k)
        if (k != 13) VerifyCandidatesByPlateModel(k, m_matchCount[k], m_match[k]);
    }
  };
  verify(false);
  // Where every match was refused, the boxes that the fine constraint lost one of get the
  // second try they get where nothing matched at all (a one-row plate with a narrow letter
  // lost to false matches of other kinds that the checks then refused).
  auto kept_matches = [&]() {
    int kept = 0;
    for (int k = 0; k < kPlateKindCount; ++k)
      for (int m = 0; m < m_matchCount[k]; ++m) kept += m_match[k][m].nScore != 0 ? 1 : 0;
    return kept;
  };
  if (!retried && kept_matches() == 0) {
    for (int k = 0; k < kPlateKindCount; ++k) RetryFineConstraint(k, width, height);
    count_match(m_hypB, m_countB);
    verify(false);
  }
  // Where every match was still refused, a second look at the same matches lays the
  // digit groups' bands along their rows: a two-row plate tilted by a few degrees puts
  // the serial's higher end and the letter's lower end into the bands a level plate keeps
  // clear. Only frames where nothing stood take it, so no plate found level changes.
  m_alongRowLook = false;
  if (kept_matches() == 0 && SumKindCounts(m_matchCount) != 0) {
    count_match(m_hypB, m_countB);
    verify(true);
    m_alongRowLook = kept_matches() != 0;
  }
  // Where nothing stands on the caller's last look at a frame that showed no candidate
  // yet, the one-row matches are checked again allowing two failed area tests: a shadow
  // edge across the plate inks the bands beside the row, and a plate on a bright body
  // leaves no dark ground above and below it.
  if (m_lastLook && kept_matches() == 0 && SumKindCounts(m_matchCount) != 0) {
    count_match(m_hypB, m_countB);
    for (int k = 0; k < kPlateKindCount; ++k) {
      if (k == 8 || k == 9 || k == 19) {
        VerifyCandidatesByPlateModel(k, m_matchCount[k], m_match[k], kLastLookFailures);
      } else {
        for (int m = 0; m < m_matchCount[k]; ++m) m_match[k][m].nScore = 0;
      }
    }
  }

  if (debug() >= 2) ShowMatchTable("Result of Neighbor Constraint");
  ApplyNeighbourConstraint();
  EmitCandidates(cands, segs);
  if (Dumping()) DumpResult(cands);
}

void CPlateFinder::ApplyNeighbourConstraint() {
  for (int k = 8; k < kPlateKindCount; ++k)
    for (int m = 0; m < m_matchCount[k]; ++m) {
      const PLATEMATCHINFO& one_row = m_match[k][m];
      if (one_row.nScore == 0) continue;
      for (int j = 0; j <= 7; ++j)
        for (int n = 0; n < m_matchCount[j]; ++n) {
          PLATEMATCHINFO& other = m_match[j][n];
          if (other.nScore == 0) continue;
          auto diff = [](int a, int b) {
            const int d = std::abs(a - b);
            return d == 1 ? 0 : d;
          };
          const int sum = diff(one_row.rcBox.x0, other.rcBox.x0) + diff(one_row.rcBox.y0, other.rcBox.y0) +
                          diff(one_row.rcBox.x1, other.rcBox.x1) + diff(one_row.rcBox.y1, other.rcBox.y1);
          if (sum < 5) other.nScore = 0;
        }
    }
}

void CPlateFinder::GetPlateBoxFromMatch(const PLATEMATCHINFO& match, PixelRect* box, int tall) const {
  const double L = match.rcBox.x0;
  const double T = match.rcBox.y0;
  const double R = match.rcBox.x1;
  const double Bm = match.rcBox.y1;
  const double W = R - L;
  const double H = Bm - T;
  const double Ws = W * scale();
  PixelRect b = *box;
  switch (match.byKind) {
    case 0:
      b.x0 = Round(L - 0.47 * W);
      b.x1 = Round(R + 0.14 * W);
      b.y0 = Round(T - 0.85 * H);
      if (Ws > 120) b.y0 = Trunc(b.y0 - 0.1 * H - 0.5);
      b.y1 = Round(Bm + 0.225 * H);
      break;
    case 3:
      if (tall) {
        b.x0 = Round(L - 0.43 * W);
        b.x1 = Round(R + 0.16 * W);
        b.y0 = Round(T - 1.125 * H);
        b.y1 = Round(Bm + 0.5 * H);
      } else {
        b.x0 = Round(L - 0.49 * W);
        b.x1 = Round(R + 0.16 * W);
        b.y0 = Round(T - H);
        if (Ws < 115) b.y0 = Round(b.y0 + 0.15 * H);
        b.y1 = Round(Bm + 0.5 * H);
      }
      break;
    case 4:
      b.x0 = Trunc(L - 0.07 * W);
      b.x1 = Trunc(R + 0.1 * W);
      b.y0 = Trunc(T - 0.76 * H);
      if (Ws > 150) b.y0 = Trunc(b.y0 - 0.08 * H - 0.5);
      b.y1 = Trunc(Bm + 0.26 * H);
      break;
    case 8:
      b.x0 = Trunc(L - 0.07 * W);
      b.x1 = Trunc(R + 0.1 * W);
      b.y0 = Trunc(T - 0.17 * W);
      b.y1 = Trunc(Bm + 0.11 * W);
      break;
    case 9:
      b.x0 = Trunc(L - 0.28 * W);
      b.x1 = Trunc(R + 0.14 * W);
      b.y0 = Trunc(T - 0.07 * W);
      b.y1 = Trunc(Bm + 0.06 * W);
      if (scale() == 2) {
        b.x0 -= 3;
        b.y0 -= 3;
        b.x1 += 3;
        b.y1 += 3;
      } else {
        b.x0 -= 8;
        b.y0 -= 5;
        b.x1 += 2;
        b.y1 += 5;
      }
      break;
    case 12:
      b.x0 = Round(L - 0.05 * W);
      b.x1 = Round(R + 0.05 * W);
      b.y0 = Trunc(T - 0.27 * W + 0.5 - 3);
      b.y1 = Round(Bm + 0.06 * W);
      break;
    case 19:
      b.x0 = Trunc(L - 0.15 * W);
      b.x1 = Trunc(R + 0.14 * W);
      b.y0 = Trunc(T - 0.07 * W);
      b.y1 = Trunc(Bm + 0.06 * W);
      break;
    default:
      break;
  }
  // A two-row plate whose row rises to the right holds its class digits above the right
  // end of the row, higher than the first box the layout measures the top from (a 7 cut
  // below its bar reads 1): on the plates the second look along the rows found, the box
  // takes in the row's rise out to its right edge. (On every tilted plate it lost more
  // than it read: the readers place the rows by the box's proportions.)
  if (m_alongRowLook && match.byKind <= 3) {
    const float slope = RowTilt(match);
    const double first_x = 0.5 * (match.rcChar[0].x0 + match.rcChar[0].x1);
    if (slope < 0) b.y0 -= Round(-slope * std::max(0.0, b.x1 - first_x));
  }
  ClampRectToImage(b, m_width, m_height);
  *box = b;
}

int CPlateFinder::MeasurePlateGray(int kind, const PixelRect& box, Rows mask) const {
  const int x0 = std::max(0, box.x0);
  const int y0 = std::max(0, box.y0);
  const int x1 = std::min(m_width, box.x1);
  const int y1 = std::min(m_height, box.y1);
  const bool masked = kind == 0 || kind == 2 || kind == 4 || kind == 6;
  Rows work = m_work.rows();
  int64_t sum = 0;
  int64_t n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      if (masked && mask[y][x] == 0) continue;
      sum += work[y][x];
      ++n;
    }
  const int gray = n > 0 ? static_cast<int>(sum / n) : 0;
  if (debug() >= 3) {
    std::snprintf(m_text, sizeof(m_text), "gray = %d", gray);
    DisplayText(700, 20, m_text, 0);
  }
  return gray;
}

void CPlateFinder::EmitCandidates(PLATECANDINFO* cands, PLATESEGINFO* segs) {
  int best = 0;
  for (int k = 0; k < kPlateKindCount; ++k)
    for (int r = 0; r < m_matchCount[k]; ++r) best = std::max(best, static_cast<int>(m_match[k][r].nScore));
  if (best == 0) return;

  const int sc = scale();
  const int max_cand = std::clamp(m_maxCand, 1, 12);
  Rows mask = m_levelTwo[kBright];
  int c = 0;

  auto fill = [&](PLATECANDINFO& cand, const PLATEMATCHINFO& m, const PixelRect& b, int gray) {
    cand.pl_attr = m.byKind;
    cand.byScale = static_cast<uint8_t>(sc);
    cand.byZero2 = 0;
    cand.wLeft = static_cast<uint16_t>(b.x0 * sc);
    cand.wTop = static_cast<uint16_t>(b.y0 * sc);
    cand.byGray = 1;
    cand.bPresent = 1;
    cand.byFinderGray = static_cast<uint8_t>(gray);
    cand.byLevel = static_cast<uint8_t>(m.nLevel);
    cand.wWidth = static_cast<uint16_t>((b.x1 - b.x0) * sc);
    cand.wHeight = static_cast<uint16_t>((b.y1 - b.y0) * sc);
    std::memset(cand.byCleared, 0, sizeof(cand.byCleared));
    cand.byCleared114 = 0;
    cand.fSlant = m.fMeanSlant;
    cand.fSlope = m.fMeanSlope;
    cand.rcPlate = {b.x0 * sc, b.y0 * sc, b.x1 * sc, b.y1 * sc};
    cand.rcChars = {m.rcBox.x0 * sc, m.rcBox.y0 * sc, m.rcBox.x1 * sc, m.rcBox.y1 * sc};
  };
  auto copy_boxes = [&](PLATESEGINFO& seg, const PLATEMATCHINFO& m, int reader_count) {
    const int n = std::clamp(static_cast<int>(m.nCount), 0, 10);
    for (int j = 0; j < n; ++j) seg.rcChar[j] = m.rcChar[j];
    seg.byCount = static_cast<uint8_t>(reader_count);
    return n;
  };
  auto make_relative = [&](PLATESEGINFO& seg, int n, const PLATECANDINFO& cand) {
    for (int j = 0; j < n; ++j) {
      PixelRect& r = seg.rcChar[j];
      r.x0 = r.x0 * sc - cand.wLeft;
      r.x1 = r.x1 * sc - cand.wLeft;
      r.y0 = r.y0 * sc - cand.wTop;
      r.y1 = r.y1 * sc - cand.wTop;
    }
  };

  for (int k = kPlateKindCount - 1; k >= 0; --k) {
    for (int r = 0; r < m_matchCount[k]; ++r) {
      PLATEMATCHINFO& m = m_match[k][r];
      if (m.nScore < 0.3 * best) continue;
      const int n = copy_boxes(segs[c], m, ReaderBoxCount(m.byKind, m.nCount));
      const int gray = MeasurePlateGray(m.byKind, m.rcBox, mask);
      PixelRect b{};
      GetPlateBoxFromMatch(m, &b, 0);
      const int bh = (b.y1 - b.y0) * sc;
      const int bw = (b.x1 - b.x0) * sc;
      if (bh < 40 || bh > 400 || bw < 100 || bw > 600) continue;
      int tall = 0;
      if (m.byKind == 3 && m.bTall) {
        GetPlateBoxFromMatch(m, &b, 1);
        tall = 1;
      }
      fill(cands[c], m, b, gray);
      if (tall) cands[c].bTall = 1;
      make_relative(segs[c], n, cands[c]);
      if (debug() >= 2) PrintCharAttributes(c, b, m.byKind, segs[c], cands[c]);
      if (++c >= max_cand) return;

      // A digit group of a two-row plate without region may also be the old layout,
      // and the other way round: the twin candidate lets the reader try both.
      if (m.byKind == 4 || m.byKind == 0) {
        const int twin = m.byKind == 4 ? 0 : 4;
        const int tn = copy_boxes(segs[c], m, 4);
        m.byKind = static_cast<uint8_t>(twin);
        PixelRect tb{};
        GetPlateBoxFromMatch(m, &tb, 0);
        fill(cands[c], m, tb, gray);
        make_relative(segs[c], tn, cands[c]);
        if (debug() >= 2) PrintCharAttributes(c, tb, m.byKind, segs[c], cands[c]);
        if (++c >= max_cand) return;
      }
    }
  }
}

}  // namespace plate
