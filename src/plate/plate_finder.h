// The plate finder: looks through one grey image for plates of the known layouts and
// hands back candidates (PLATECANDINFO) with their character boxes (PLATESEGINFO).
//
// The image is binarised at ten levels in each polarity, character-sized blobs are taken
// from every binary image, a model search per layout lines them up into rows of 4, 6 or
// 7 boxes (hypotheses), agreeing hypotheses are grouped and counted (match records),
// re-filtered by their own character size, checked against the foreground pattern of a
// real plate, and the surviving records become candidates, one-row kinds first.
//
// One finder per recogniser instance; all its buffers are made at construction for the
// largest image and a call allocates nothing (a debug dump may), except that the run lists
// of the blob search grow to the most runs a level has had and then stay.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plate/binary_maps.h"
#include "plate/image_helpers.h"
#include "plate/plate_cand.h"
#include "plate/plate_params.h"
#include "plate/plate_types.h"
#include "services/matrix.h"
#include "plate/region_label.h"

namespace plate {

inline constexpr int kPlateKindCount = 23;
inline constexpr int kFinderLevels = 10;        // binary images per set
inline constexpr int kLevelsPerWindow = 5;
inline constexpr int kMaxBlobs = 2048;          // blob list of one binary image
inline constexpr int kMaxKeptBlobs = 1024;      // kept-blob list of one binary image
inline constexpr int kMaxHypotheses = 200;      // hypotheses per kind and list
inline constexpr int kMaxMatches = 3;           // match records per kind
inline constexpr int kMatchMembers = 10;        // slants and slopes kept per match record
inline constexpr int kMaxSeeds = 1024;          // seeds per binary level
inline constexpr int kMaxWindowBoxes = 200;     // companions or found boxes kept per window

// One row of character boxes that a layout model found.
struct PLATEHYPOINFO {
  PixelRect rcChar[10];  // right and bottom exclusive, finder coordinates
  uint8_t byCount;
  uint8_t byGroup;       // 0 = not grouped; g + 1 = joined match record g
  uint8_t byLevel;       // binary level 0 .. 9 within its set
  uint8_t byVariant;     // 4 new layout, 0 old layout, 2 kind-2 search
  float fSlant;          // -1.0 is left out of a group's mean
  float fSlope;
};
static_assert(sizeof(PLATEHYPOINFO) == 172);

// One group of agreeing hypotheses of one kind.
struct PLATEMATCHINFO {
  PixelRect rcBox;       // digit-group box, finder coordinates
  int32_t nScore;        // votes; 0 when a check rejected the group
  uint8_t byFounder;     // index of the hypothesis that opened the group
  uint8_t bTall;
  uint8_t byKind;
  uint8_t byPad;
  PixelRect rcChar[10];  // the founder's boxes
  int32_t nCount;
  int32_t nLevel;        // level sum while grouping, then the mean level
  float fSlants[kMatchMembers];
  float fSlopes[kMatchMembers];
  float fMeanSlant;
  float fMeanSlope;
  int32_t nWord;
  int32_t nMembers;      // members whose slant and slope are kept (at most ten)
};

struct FinderSeed {
  int32_t x;  // seed blob left x 2
  int32_t y;  // seed blob top x 2
  int32_t z;
};

// The finder's box filter: keeps character-sized boxes against a 16-word constraint
// block (nominal, largest and smallest width; nominal, largest and smallest height; two
// further words; two search bounds), and can widen the narrow ones it keeps.
class CharBoxStage {
 public:
  static constexpr int kMaxBoxes = 1000;

  // Takes at most 1000 boxes, copies the block, derives the narrow range (each bound of
  // the normal width range moved down by 0.57 x nominal width: trunc((bound - nominal)
  // + 0.43 x nominal)) and clears the result.
  void SetBoxes(int count, const PixelRect* boxes, int width, int height, const int32_t block[16]);
  // Keeps, in order, the boxes whose width lies in [smallest, largest] or in the narrow
  // range and whose height lies in [smallest, largest] (bounds included).
  void KeepBySize();
  // KeepBySize, then every kept box narrower than 0.8 x p is widened by g = p - width:
  // left := trunc(left - 0.4g), right := trunc(right + 0.6g), and marked.
  void KeepBySizeAndWiden(float p);

  int count() const { return m_count; }
  int kept_count() const { return m_keptCount; }
  const PixelRect& kept(int i) const { return m_kept[i]; }
  bool widened(int i) const { return m_widened[i] != 0; }
  int narrow_low() const { return m_narrowLow; }
  int narrow_high() const { return m_narrowHigh; }

 private:
  PixelRect m_boxes[kMaxBoxes];
  int m_count = 0;
  int m_width = 0;
  int m_height = 0;
  int32_t m_block[16] = {};
  int m_narrowLow = 0;
  int m_narrowHigh = 0;
  PixelRect m_kept[kMaxBoxes];
  uint8_t m_widened[kMaxBoxes] = {};
  int m_keptCount = 0;
};

// Counters of what the fixed tables refused during the finder's life (a full table
// refuses the new entry instead of writing past its end).
struct FinderRefusals {
  uint64_t seeds = 0;          // seeds beyond 1024 on one level
  uint64_t members = 0;        // match-record members beyond ten
  uint64_t windowBoxes = 0;    // companions or found boxes beyond 200
  uint64_t keptBlobs = 0;      // kept blobs beyond 1024
};

class CPlateFinder {
 public:
  enum BinarySet { kBright = 0, kDark = 1 };

  // Buffers for images up to max_width x max_height; loads its parameter object. With
  // pictures_now false the work pictures are made by ReservePictures (or the first
  // FindPlateCandidates) at the size searched, not at the largest size.
  CPlateFinder(int max_width, int max_height, bool pictures_now = true);
  CPlateFinder(const CPlateFinder&) = delete;
  CPlateFinder& operator=(const CPlateFinder&) = delete;

  // Finds the candidates of one image (finder coordinates: the image as given; the
  // caller set the scale, the candidate count and the tilt option and rescaled the
  // parameter object). Candidates and segments are arrays of at least the candidate
  // count, cleared by the caller; the present ones are packed from index 0.
  void FindPlateCandidates(int width, int height, Rows rows, PLATECANDINFO* cands, PLATESEGINFO* segs);
  // The next FindPlateCandidates may take its image as black (0) outside area (right and
  // bottom exclusive, finder coordinates): its binary levels are then computed on that
  // part with a black margin only, and the rest written as a black image's levels. The
  // levels, and so the candidates, are the same as from the whole image.
  void SetContentArea(const PixelRect& area);
  // Makes the work pictures hold images of width x height (at most the largest size),
  // keeping them when they already do; images of the finder's own pictures (m_input)
  // must be written after it.
  void ReservePictures(int width, int height);
  // Clears the work pictures and gives their pages back (an idle recogniser holds no
  // picture memory); they keep their size.
  void ReleasePictures();

  // --- Stages (public so that each can be driven on its own) -------------------------
  // Binarisation, blobs, grouping.
  void MakeBinaryLevelImages(int width, int height);
  // The part of the image whose levels MakeBinaryLevelImages computes: the whole image,
  // or the content area widened by a black margin, its left edge on a 64-pixel word.
  PixelRect LevelPart(int width, int height) const;
  void ExtractCharBlobs(int width, int height, int set);
  void CleanBlobImage(int width, int height, Rows rows);
  // The character blobs of one binary level (its bits, m_levelBits; at most kMaxBlobs
  // into blobs; returns their count): the level cleaned by CleanBlobImage and labelled.
  // ByRuns cleans and labels the level's pixel runs; it returns -1 where it cannot give
  // the same blobs as ByFlood (a region of kMaxStack pixels). ByFlood cleans a byte copy
  // in the scratch image and floods it with the region labeller.
  int LevelBlobsByRuns(int width, int height, int set, int level, PixelRect* blobs);
  int LevelBlobsByFlood(int width, int height, int set, int level, PixelRect* blobs);
  // After LevelBlobsByRuns: every region of the level the size of a plate (too large for a
  // character) that stands far brighter than its surroundings and has a thin frame all
  // round is taken without that frame; its parts of a character's size that are not among
  // blobs[0, n) are added. Returns the new count (at most kMaxBlobs).
  int SplitFramedBlobs(PixelRect* blobs, int n);
  int SplitFramedBlob(const PixelRect& region, PixelRect* blobs, int n);
  // Whether the searched image inside the region's box is at least twice as bright as on
  // a ring just outside it (a plate lit by the flash in a dark scene).
  bool IsLitOnDark(const PixelRect& region) const;
  // CleanBlobImage on the runs of a level's bits: m_runRows receives the first run of
  // each row and their end (m_runRows[height]), m_runs the runs of the cleaned image,
  // each row's ended by kRowEndRun as CRunLabel reads them (m_runs is a buffer: its size
  // is its room, not the count).
  void CleanBlobRuns(int width, int height, const BitRows& level);
  // Rows y0 .. y0+h-1, columns x0 .. x0+w-1 of a level's bits as bytes into out.
  void CopyLevelRect(int set, int level, int x0, int y0, int w, int h, Rows out) const;
  void FilterCharBlobs(int pass, int width, int height, int set);
  int MatchHypothesesByCount(int kind, PLATEMATCHINFO* records, int box_count, PLATEHYPOINFO* list, int count);
  void ApplyFineConstraint(int kind, int width, int height);
  void RetryFineConstraint(int kind, int width, int height);
  // Layout models.
  void SearchDigitGroupModel(int kind, int width, int height, float ratio_low, float ratio_high,
                             PLATEHYPOINFO* list, int* count, int set);
  void SearchSixCharModel(int width, int height, int variant, PLATEHYPOINFO* list, int* count, int set);
  void SearchSevenCharModel(int width, int height, PLATEHYPOINFO* list, int* count, int set);
  // The row's slope, and in tilt mode the slant of its strokes in binary level `level` of
  // the set (none when level < 0).
  void EstimateRowSkew(int extra, int slope_only, PLATEHYPOINFO* hyp, int index, int n, int set, int level);
  // Plate checks.
  void CropPlateRegion(const PixelRect& crop, int set, const PLATEMATCHINFO& record, PixelRect* digits,
                       PixelRect* first, PixelRect* last);
  // along_row: the bands follow a tilted row (the second look where every match was refused).
  void VerifyDigitGroupPlates(int kind, int count, PLATEMATCHINFO* records, bool along_row = false);
  void VerifyNewPlates(int kind, int count, PLATEMATCHINFO* records);
  // A record keeps its score where it fails at most `failures` of its area tests (one
  // normally; two on the caller's last look, see m_lastLook).
  void VerifyCandidatesByPlateModel(int kind, int count, PLATEMATCHINFO* records, int failures = 1);
  // Foreground pixels (sum / 255) of [l, r) x [t, b) of the scratch crop, each bound
  // raised to 0 and clamped to the crop first.
  int CountForegroundInRect(int l, int t, int r, int b) const;
  // The slope (rows per column) of a match's row of boxes where the search does not deskew
  // and the row is tilted beyond its boxes' own unevenness, else 0.
  float RowTilt(const PLATEMATCHINFO& m) const;
  // As CountForegroundInRect, with each column's rows moved by slope * (x - x_ref) (rounded):
  // a band laid along a tilted row of characters.
  int CountForegroundAlongRow(int l, int t, int r, int b, float slope, int x_ref) const;
  // Output.
  void ApplyNeighbourConstraint();
  void EmitCandidates(PLATECANDINFO* cands, PLATESEGINFO* segs);
  void GetPlateBoxFromMatch(const PLATEMATCHINFO& match, PixelRect* box, int tall) const;
  int MeasurePlateGray(int kind, const PixelRect& box, Rows mask) const;
  int SumKindCounts(const int32_t* counts) const;

  // --- Settings of the current call (the caller's) ------------------------------------
  int m_maxCand = 5;
  int m_tiltMode = 0;
  // This call's matches come from the second look along tilted rows (see FindPlateCandidates).
  bool m_alongRowLook = false;
  // The caller's last look at a frame whose first search found no candidate: where nothing
  // stands, the one-row matches are checked again allowing two failed area tests.
  bool m_lastLook = false;
  CPlateParam m_param;  // scale (m_scale) and debug level (m_debugLevel) live here

  // Debug dumps: at debug level 2 or more and with a folder set, every call writes its
  // binary levels with their blobs, the hypotheses and the candidates as PGM pictures.
  std::string m_dumpFolder;
  uint64_t m_dumpSerial = 0;

  // --- State -----------------------------------------------------------------------------
  int m_maxWidth = 0;
  int m_maxHeight = 0;
  int m_picWidth = 0;   // the size of image the work pictures hold now
  int m_picHeight = 0;
  int m_width = 0;
  int m_height = 0;
  int m_windowW = 13;
  int m_windowH = 9;
  int m_levelsPerPass = kLevelsPerWindow;
  int m_drawX = 2;
  int m_drawY = 1;

  PaddedImage m_work;       // the image being searched
  PaddedImage m_input;      // the caller's prepared (halved or smoothed) image
  PaddedImage m_mean;       // local mean
  PaddedImage m_deviation;  // |image - mean|, at least 6
  PaddedImage m_devMean;    // local mean of the deviation
  PaddedImage m_scratch;
  // Level 2 of each set also as bytes (255 set, 0 clear): the masks of the model search,
  // the plate checks and the candidates' grey. The other levels are bits only.
  std::array<PaddedImage, 2> m_levelTwoImages;
  Rows m_levelTwo[2] = {};
  std::vector<uint64_t> m_levelBitStore;
  BitRows m_levelBits[2][kFinderLevels];   // every level of both sets as bits
  int32_t m_pixelCounts[2][kFinderLevels] = {};
  bool m_hasContentArea = false;  // SetContentArea, for the next call only
  PixelRect m_contentArea{};
  std::vector<uint8_t*> m_partRows;  // row pointers of the level part of six pictures

  std::vector<int32_t> m_table49;      // s / 49, 12,544 entries
  std::vector<int32_t> m_table117;     // s / 117, 117 x 256 entries

  std::unique_ptr<CRegionLabel> m_labeller;       // minimum size 26 (blobs)
  std::unique_ptr<CRegionLabel> m_strokeLabeller; // minimum size 0 (strokes, refinding)
  std::unique_ptr<CRunLabel> m_runLabeller;       // the blobs, from the level's runs
  ZeroedVector<PixelRun> m_runs;                  // runs of the cleaned level, row by row
  std::vector<int32_t> m_runRows;                 // first run of each row, and the end
  std::vector<uint64_t> m_noiseBits;              // CleanBlobRuns: columns left as they are, cleaned rows
  std::unique_ptr<CharBoxStage> m_boxStage;
  std::unique_ptr<CharBoxStage> m_boxStage2;

  // Blobs per level of the set of the current pass.
  ZeroedVector<std::array<PixelRect, kMaxBlobs>> m_blobs;
  int32_t m_blobCount[kFinderLevels] = {};
  ZeroedVector<std::array<PixelRect, kMaxKeptBlobs>> m_kept;
  int32_t m_keptCount[kFinderLevels] = {};
  ZeroedVector<std::array<int32_t, kMaxKeptBlobs>> m_groupWidth;

  ZeroedVector<std::array<PLATEHYPOINFO, kMaxHypotheses>> m_hypA;
  int32_t m_countA[kPlateKindCount] = {};
  ZeroedVector<std::array<PLATEHYPOINFO, kMaxHypotheses>> m_hypB;
  int32_t m_countB[kPlateKindCount] = {};
  int32_t m_hypBExtent[kPlateKindCount] = {};  // records of m_hypB written since they were zero

  PLATEMATCHINFO m_match[kPlateKindCount][kMaxMatches] = {};
  int32_t m_matchCount[kPlateKindCount] = {};

  ZeroedVector<std::array<FinderSeed, kMaxSeeds>> m_seeds;
  int32_t m_seedCount[kFinderLevels] = {};

  // Per-row work of CleanBlobImage, and the column sums of the upper-band scan.
  std::vector<int32_t> m_rowCounts;
  std::vector<int32_t> m_rowSmooth;
  std::vector<int32_t> m_rowClosed;
  std::vector<int32_t> m_columnSums;

  // The scratch crop of the plate checks: its origin in the image and its size.
  int m_cropX = 0;
  int m_cropY = 0;
  int m_cropW = 0;
  int m_cropH = 0;

  FinderRefusals m_refused;
  mutable char m_text[256] = {};

  int scale() const { return m_param.m_scale > 0 ? m_param.m_scale : 1; }
  int debug() const { return m_param.m_debugLevel; }

 private:
  // The constraint block of the blob filter for the current scale.
  void CharConstraintBlock(int width, int height, int32_t block[16]) const;
  void FineConstraintBlock(int kind, int mw, int mh, int32_t block[16]) const;
  void RecordSeed(int level, const PixelRect& seed);
  void JoinMember(PLATEMATCHINFO& record, float slant, float slope);
  int CountMaskRect(Rows mask, int l, int t, int r, int b) const;
  // Debug displays and dumps.
  void ShowMatchTable(const char* title) const;
  void PrintCharAttributes(int index, const PixelRect& box, int kind, const PLATESEGINFO& seg,
                           const PLATECANDINFO& cand) const;
  void DumpStart();
  void DumpLevels(int set) const;
  void DumpResult(const PLATECANDINFO* cands) const;
  bool Dumping() const { return debug() >= 2 && !m_dumpFolder.empty(); }
};

// The cyclic Jacobi method for a symmetric n x n matrix (row-major, changed in place):
// eigenvalues into d (in the order the rotations leave them), eigenvectors as the columns
// of v, the number of rotations into rotations. At most 50 sweeps.
void JacobiEigen(float* a, float* d, float* v, int n, int* rotations);
// Mean and covariance of the points, then the eigen system of the 2 x 2 covariance.
void StrokePrincipalAxis(int n, const double* sums, float* d, float* v);

}  // namespace plate
