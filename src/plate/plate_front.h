// The plate recogniser as the decision threads see it: CreatePlateRecognizers builds the
// recogniser instances once at start, RecognizePlate reads the plate of one camera image
// into the caller's PLATEIMAGEINFO, synchronously on the calling thread.
//
// RecognizePlate lets the plate finder propose candidates on a half-size image, has
// recogniser A read every candidate and recogniser B read again those A did not mark as
// tall variants (kinds other than 9 and 10), merges the two readings, scores them, keeps
// the best and refines its plate box. When the text is incomplete it can run the finder
// again at full size on the places the first pass found promising.
#pragma once

#include <utility>

#include <cstdint>
#include <string>

#include "plate/image_helpers.h"
#include "plate/plate_cand.h"
#include "plate/plate_types.h"

namespace plate {

class CPlateFinder;
class CPlateRecogA;

inline constexpr int kMaxPlateInstances = 4;
inline constexpr int kMaxPlateCandidates = 6;   // candidates read per pass
inline constexpr int kPlateEntries = 12;        // A entries and B entries
inline constexpr int kSavedPlateSize = 600;     // saved plate images, 600 x 600

// The caller's image record (the recogniser keeps no pointer to it after a call).
struct PLATEIMAGEINFO {
  int32_t nWidth = 0;          // camera image size; clipped to the recognisers' maximum
  int32_t nHeight = 0;
  int32_t nRefPlateWidth = 0;  // reference plate width; 0 switches the width correction off
  PixelRect rcSearch;          // search area, x1 and y1 exclusive
  uint8_t** ppSource = nullptr;     // camera image rows (read only)
  uint8_t** ppPlateBox = nullptr;   // receives the refined box at full resolution; room for
                                    // the box plus one column and one row
  uint8_t** ppPlateImage = nullptr; // receives the chosen plate image (at most 360 x 149)
  uint8_t** ppWork = nullptr;       // the search area, at least its size
  int32_t nFound = 0;          // 0 no plate, 1 first pass, 2 second pass
  int32_t pl_attr = -1;        // plate kind of the result; the caller presets -1
  int32_t nPlateW = 0;         // size of the normalised plate image in ppWindow
  int32_t nPlateH = 0;
  uint8_t** ppWindow = nullptr;     // rows and columns -100 .. 599 addressable
  char szPlateText[16] = {};   // the text and its NUL; byte 14: tall-variant flag
  PixelRect rcPlate;           // refined plate box in camera-image pixels
  PixelRect rcChars;           // character box in work-image pixels
  int32_t nFinderGray = 0;
  int32_t nPlateGray = 0;
};

// The recognition options of one call; every call passes the same values.
struct PlateRecogOptions {
  int32_t nRefPlateWidth = 0;
  int32_t nTiltMode = 0;
  float fShear = 0.0f;
  int32_t nSlantEstimate = 0;
  int32_t nCandCount = 5;
  int32_t nWorkWidth = 0;   // the search area copied into the work image
  int32_t nWorkHeight = 0;
};

// The options of the RecognizePlate call running on this thread (the instance's own
// copy), for the finder and the digit reader of that instance. Defaults outside a call.
const PlateRecogOptions& CurrentPlateRecogOptions();

// The two readers the front end runs on each candidate. Tests and tools may put in
// readers of their own.
class PlateReaders {
 public:
  virtual ~PlateReaders() = default;
  // Makes recogniser B's instances; called once by CreatePlateRecognizers.
  virtual void CreateReadersB(int count) = 0;
  // Recogniser A's read of one candidate: writes the text, may change kind and
  // tall-variant flag, writes the normalised size into the candidate and leaves the
  // normalised plate image in window.
  virtual void ReadA(CPlateRecogA& reader, PLATECANDINFO* cand, Rows window, Rows work, char* text,
                     PLATESEGINFO seg) = 0;
  // Recogniser B's read of a candidate copy, on the window as A left it.
  virtual void ReadB(PLATECANDINFO* cand, Rows window, char* text, int instance) = 0;
  // The scores of recogniser B's last read's digits at their places in the text (best /
  // second distance ratio, lower is surer; -1 where B's digit stages read no digit), or
  // nullptr where the reader keeps none.
  virtual const float* DigitScoresB(int /*instance*/) { return nullptr; }
  // Whether recogniser B's last read took its letter from the last crop it tries (a box
  // reaching above the usual ones, cut only where they read nothing).
  virtual bool LetterFromLastCropB(int /*instance*/) { return false; }
  // Whether recogniser B's last letter took its vowel from the letter's layout rather than
  // from strokes it saw: a ㅗ where its vowel scan saw neither ㅗ's top nor ㅜ's foot, or the
  // ㅜ it writes under a consonant its layout found alone.
  virtual bool VowelGuessedB(int /*instance*/) { return false; }
  // Of the levels whose glyphs gave recogniser B's last letter its consonant, how many show
  // a bar across the consonant's top (see CPlateRecogB::consonantTopBars); {0, 0} where
  // the reader keeps none.
  virtual std::pair<int, int> ConsonantTopBarsB(int /*instance*/) { return {0, 0}; }
  // Of the same levels, how many read the consonant surely (see
  // CPlateRecogB::consonantSureLevels); 0 where the reader keeps none.
  virtual int SureConsonantLevelsB(int /*instance*/) { return 0; }
  // The consonants any level of recogniser B's last letter read (see
  // CPlateRecogB::consonantsRead); 0 where the reader keeps none.
  virtual uint32_t ConsonantsReadB(int /*instance*/) { return 0; }
  // Of those levels, how many enclose a counter in the consonant (see
  // CPlateRecogB::consonantCounters); 0 where the reader keeps none.
  virtual int ConsonantCountersB(int /*instance*/) { return 0; }
  // Which of the two class digit places recogniser B's last read left unread as a 1 that
  // showed a 7's bar at its top (see CPlateRecogB::barredOnes), or nullptr.
  virtual const bool* BarredOnesB(int /*instance*/) { return nullptr; }
  // Which of the two class digit places over the serial recogniser B's last read read as a
  // 1 whose levels show a 7's bar (see CPlateRecogB::sevenBarOnes), or nullptr.
  virtual const bool* SevenBarOnesB(int /*instance*/) { return nullptr; }
  // At the class-digit places of recogniser B's last read's text, the digit all of its
  // number reader's levels came nearest to, sure or not (0 where they did not agree; see
  // CPlateRecogB::levelsDigits), or nullptr.
  virtual const char* LevelsDigitsB(int /*instance*/) { return nullptr; }
};

// One reader's reading of a digit place: the digit (a blank or '?' where unread) and its
// score (best / second distance ratio, lower is surer; negative where not known).
struct DigitReading {
  char digit = ' ';
  float score = -1.0f;
  // The class digit all of its number reader's levels that named one came nearest to,
  // sure or not (0: none); recogniser B's only where it read no class digit there.
  char levels = 0;
};

// Where a digit of the chosen reading is too doubtful to stand.
struct DigitDoubtCutoffs {
  // A digit the two recognisers' digit readers read differently keeps the reading whose
  // score is lower by at least disputeGap and is at most disputeWinner; else it is left
  // unread.
  float disputeGap = 0.1f;
  float disputeWinner = 0.7f;
  // A class digit that recogniser A's region-number reader alone read is left unread over
  // classAlone; a digit recogniser B alone read, over bAlone.
  float classAlone = 0.7f;
  // Up to classBacked, A's lone class digit stands where the levels back it
  // (LoneClassDigitBackedByLevels).
  float classBacked = 0.75f;
  float bAlone = 0.65f;
  // A class digit the two read differently stands as the merge chose it, but not where its
  // reader scored it over classDisputed and the other reader's digit lower.
  float classDisputed = 0.65f;
};

// The verdict over the digit `chosen` that a reading holds at one place, from recogniser
// A's and B's own readings there before the merge: 0 where it stands, ' ' where it is left
// unread, or the other recogniser's digit where that one is clearly the surer. class_voted:
// the place holds a class digit that each recogniser's region-number reader votes over its
// levels (kinds 0 to 7), where the two scores are not on one scale and the merge's choice
// stands in a dispute unless its reader scored it over classDisputed and the other lower;
// elsewhere both digit readers score the same glyph with the same
// tables.
char DigitDoubtVerdict(char chosen, DigitReading a, DigitReading b, bool class_voted,
                       const DigitDoubtCutoffs& cutoffs = DigitDoubtCutoffs{});

// Puts other readers in place (nullptr: the built-in readers). Set before the decision
// threads run.
void SetPlateReaders(PlateReaders* readers);
PlateReaders& CurrentPlateReaders();

// Builds min(nCount, 4) instances for images up to nMaxWidth x nMaxHeight, then
// recogniser B's instances. A second call replaces the instances.
void CreatePlateRecognizers(int nCount, int nMaxWidth, int nMaxHeight);

// Reads the plate of one camera image; everything is in the record.
void RecognizePlate(PLATEIMAGEINFO* pInfo, int nSecondPass, int nMaxCand, int nTiltMode, float fShear,
                    int nSlantEstimate, int nReserved, int nInstance);

// Gives the work memory of the instances the calling thread has read with (since its
// last call) back to the system: their finders' pictures, saved plate images and both
// readers' work images, which come again with the next frame. For a reader with no frame to read.
void ReleasePlateWorkMemory();

// One plate finder search: pass 1 on the image halved (scale 2), pass 2 on the image
// smoothed by a 3 x 3 mean at full size (scale 1). Candidate coordinates come back at
// full size. With content given, pass 2 takes the image as black outside it (right and
// bottom exclusive) and works on that part only, with the same candidates.
void RunPlateFinder(CPlateFinder& finder, int width, int height, Rows rows, PLATECANDINFO* cands, PLATESEGINFO* segs,
                    int pass, const PixelRect* content = nullptr);

// Kinds 4/6, 0/2 and 1/3 by the width of the candidate's plate box against
// 1.15 x the reference plate width.
void CorrectPlateKindByWidth(int nRefPlateWidth, PLATECANDINFO* cand);

// How surely recogniser A read a candidate's letter: the path that read it ('w' the
// whole-letter models, 'h', 'v', 'u' the consonant models with a vowel scan, 'o' one
// commercial label on every blob level; 0 none); the
// best/second distance ratio of the level the letter was taken from (lower is surer; a
// glyph rule's verdict stands at 0.69) and the whole-letter model's own ratio there
// before any rule; and whether a glyph rule or the ㄹ check read the letter (or its
// consonant) against the model's best label there; whether the letter rests on thin
// evidence (`thinVowel`: a vowel the scans chose thinly, or a consonant the letter
// area's other levels dispute; on the whole path, a label settled as a letter whose
// tick the glyph shows on the other side); and the weight of the letter's vote (on the whole path,
// the number of levels that read the letter).
struct LetterDoubtA {
  char path = 0;
  float ratio = 1.0f;
  float modelRatio = 1.0f;
  bool overturned = false;
  bool thinVowel = false;
  int votes = 0;
  // The vowel was read against a tick its part shows on the other side of the stem.
  bool tickOpposite = false;
  // The letter was read from the area smoothed, after the usual reads left it unread.
  bool smoothed = false;
  // The levels that read the letter's label surely (see CPlateRecogA::m_letterSureLevels).
  int sureLevels = 0;
  // The letter area's levels that read a letter or a consonant.
  int levelsRead = 0;
  // The letter was read 타, which no plate carries (settled as 라).
  bool readTa = false;
  // The weight of all levels that voted (votes is the letter's share of it).
  int votesCast = 0;
  // The consonant path's ㅇ or ㅁ whose corners decided nothing on any level
  // (CPlateRecogA::m_letterCornersUndecided).
  bool cornersUndecided = false;
  // The consonant path's ㅗ taken for a bar that showed no stem (CPlateRecogA::m_letterBarGuessedO).
  bool barGuessedO = false;
};

// What recogniser A's letter levels show of its letter (see CPlateRecogA::LevelsOfLetter).
struct LetterLevelsA {
  int wholeLabelled = 0;     // whole-letter levels that read a label
  bool wholeReadIt = false;  // one of them read the letter
  bool wholeConsonant = false;  // one of them read a letter of its consonant
  int partLevels = 0;        // part levels that read the letter's consonant
  bool wholeOtherSure = false;  // one of them read another letter under the cut-off
  int wholeOwn = 0;             // whole-letter levels that read the letter
  int wholeOtherMost = 0;       // the most whole-letter levels that read one other letter
};

// Whether a letter that recogniser A alone read is too unsure to stand.
bool LetterTooUnsureA(const LetterDoubtA& doubt);
// Whether recogniser A's 무 or 모 is the models' own ㅁ on the consonant path, where the
// corner rule between ㅇ and ㅁ decided nothing and left the letter flagged as overturned.
bool MieumOfModelsWhereCornersDecidedNothingA(const char* letter, const LetterDoubtA& doubt);
// Whether recogniser A's letter, read where some levels voted another letter, was read
// surely enough on its own levels that the others' votes do not leave it unread.
bool SplitLevelsOutweighedA(const LetterDoubtA& doubt);
// Whether recogniser A's letter, read where some levels voted another letter, was read by
// the models themselves under their cut-off on levels of weight three or more.
bool SplitLevelsReadByModelsA(const LetterDoubtA& doubt);
// Whether two thirds of the split vote or more went to recogniser A's letter, read by the
// letter models themselves (no glyph rule settled it, nor read it against them).
bool SplitLevelsMostlyForModelLetterA(const LetterDoubtA& doubt);
// Whether half of the split vote or more went to recogniser A's letter, read by the
// whole-letter models themselves under their cut-off.
bool SplitLevelsHalfForWholeLetterA(const LetterDoubtA& doubt);
// Whether recogniser A's letter is doubted by its own levels, no other reading weighed: a
// split vote none of the three rules above carries, or a letter too unsure.
bool LetterDoubtedByItsLevelsA(const LetterDoubtA& doubt, bool unanimous);
// Where recogniser A read letter `a` and recogniser B letter `b` of one consonant with two
// vowels: the letter whose vowel A's levels do not deny where they deny the other's
// (tick_denies_a, tick_denies_b: see CPlateRecogA::VowelTickDeniesLetter), or B's 배
// against A's 바 where the levels do not deny the 배; null otherwise (the letters alike, of
// two consonants, or the tick settling nothing).
const char* LetterOfOneConsonantSettledByVowel(const char* a, const char* b, bool tick_denies_a, bool tick_denies_b);
// Where recogniser A and recogniser B read ㅂ and ㅁ over one vowel (letters `a` and `b`,
// either way round): the ㅂ letter where A's levels show a ㅂ's notch (top 1, see
// BieupTopShownA), the ㅁ letter where they show the top closed (top 2); null otherwise.
// Traced over six sets' candidates, the look parted all six such disputes.
const char* LetterOfOneVowelSettledByTop(const char* a, const char* b, int top);
// Whether recogniser A's letter is too thinly read to stand against another letter that
// recogniser B read for the same candidate (where the merge would otherwise keep A's).
bool LetterTooThinAgainstB(const LetterDoubtA& doubt);
// Whether recogniser A read the letter of a kind-6 candidate from the smoothed letter area
// on one level alone, at a ratio of kSmoothedOneLevelRatio or more: too thin for A alone.
constexpr float kSmoothedOneLevelRatio = 0.5f;
// The ratio a glyph rule gives the letter it settled between two labels.
constexpr float kRuleSettledRatio = 0.69f;
bool SmoothedLetterOnOneLevel(const LetterDoubtA& doubt, int kind);
// Whether recogniser A alone read 타 with its whole-letter models: too thin to settle as 라.
bool WholeLetterReadTaA(const LetterDoubtA& doubt);
// Whether the two recognisers read the same letter, recogniser A on its vertical-vowel path
// with a thin vowel, while A's whole-letter levels read labels and none of them the letter.
bool AgreedThinVowelAgainstWholeLevels(const char* letter_a, const char* letter_b, const LetterDoubtA& doubt_a,
                                       const LetterLevelsA& levels_a);
// Whether recogniser A alone read its letter on a consonant path (beside or over the
// vowel) with one part level of the consonant at most, while its whole-letter levels read
// labels and none of them a letter of that consonant.
bool PartLetterAgainstWholeLevelsA(const LetterDoubtA& doubt, const LetterLevelsA& levels);
// Whether recogniser A alone read its letter whole while more of its whole-letter levels
// read one other letter (unsurely: the vote counts only labels under the cut-off).
bool WholeLetterOutnumberedA(const LetterDoubtA& doubt, const LetterLevelsA& levels);
// Whether the two recognisers read the same letter over a ㅜ that each of them guessed:
// recogniser A's from a consonant-only layout that no level with a vowel backs, B's with
// its vowel unseen.
bool AgreedGuessedUnderBar(const char* letter_a, const char* letter_b, const LetterDoubtA& doubt_a,
                           bool vowel_guessed_b);
// Whether the two recognisers read 우, recogniser A's by a glyph rule against its model's label.
bool AgreedRoundOverBarOverturnedA(const char* letter_a, const char* letter_b, const LetterDoubtA& doubt_a);

// The instance objects (null for an index that has none).
int PlateRecognizerCount();
CPlateFinder* PlateFinderOf(int instance);
CPlateRecogA* PlateRecogAOf(int instance);

// The recognisers' debug level (2 or more draws on the debug window) and the folder of
// the plate finder's debug pictures (empty: none).
void SetPlateRecognizerDebug(int level, const std::string& dump_folder);

}  // namespace plate
