#include "plate/plate_front.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <vector>

#include "plate/code_tables.h"
#include "plate/image_helpers.h"
#include "plate/plate_debug.h"
#include "plate/plate_finder.h"
#include "plate/plate_params.h"
#include "plate/plate_recog_a.h"
#include "plate/plate_recog_b.h"
#include "plate/plate_text.h"
#include "plate/recog_a_read.h"
#include "plate/recog_b_entry.h"
#include "plate/rect_helpers.h"
#include "plate/plate_fatal.h"
#include "services/matrix.h"

namespace plate {

namespace {

constexpr int kSavedBytes = kSavedPlateSize * kSavedPlateSize;
// The rows of a candidate's window above its first (the window's rows from -100 are
// filled from the frame).
constexpr int kWindowRowsAbove = 100;
const PixelRect kNoPlateBox{200, 200, 356, 278};

// Built-in readers: recogniser A's ReadPlateByKind with the options of the running call,
// and recogniser B's RecognizePlateB.
class BuiltinPlateReaders final : public PlateReaders {
 public:
  void CreateReadersB(int count) override { CreatePlateRecognizersB(count); }
  void ReadA(CPlateRecogA& reader, PLATECANDINFO* cand, Rows window, Rows work, char* text,
             PLATESEGINFO seg) override {
    const PlateRecogOptions& o = CurrentPlateRecogOptions();
    reader.m_options = PlateReadOptions{o.nRefPlateWidth, o.nTiltMode, o.fShear, o.nSlantEstimate, o.nWorkWidth,
                                        o.nWorkHeight};
    ReadPlateByKind(reader, cand, window, work, text, seg);
  }
  void ReadB(PLATECANDINFO* cand, Rows window, char* text, int instance) override {
    RecognizePlateB(reinterpret_cast<uint8_t*>(cand), window, nullptr, text, instance, kWindowRowsAbove);
  }
  const float* DigitScoresB(int instance) override {
    const CPlateRecogB* b = PlateRecognizerB(instance);
    return b ? b->digitScores : nullptr;
  }
  bool LetterFromLastCropB(int instance) override {
    const CPlateRecogB* b = PlateRecognizerB(instance);
    return b && b->syllableFromLastCrop;
  }
  bool VowelGuessedB(int instance) override {
    const CPlateRecogB* b = PlateRecognizerB(instance);
    return b && b->syllableVowelGuessed;
  }
  std::pair<int, int> ConsonantTopBarsB(int instance) override {
    const CPlateRecogB* b = PlateRecognizerB(instance);
    return b ? std::pair<int, int>{b->consonantLevels, b->consonantTopBars} : std::pair<int, int>{0, 0};
  }
  int SureConsonantLevelsB(int instance) override {
    const CPlateRecogB* b = PlateRecognizerB(instance);
    return b ? b->consonantSureLevels : 0;
  }
  uint32_t ConsonantsReadB(int instance) override {
    const CPlateRecogB* b = PlateRecognizerB(instance);
    return b ? b->consonantsRead : 0;
  }
  int ConsonantCountersB(int instance) override {
    const CPlateRecogB* b = PlateRecognizerB(instance);
    return b ? b->consonantCounters : 0;
  }
  const bool* BarredOnesB(int instance) override {
    const CPlateRecogB* b = PlateRecognizerB(instance);
    return b ? b->barredOnes : nullptr;
  }
  const bool* SevenBarOnesB(int instance) override {
    const CPlateRecogB* b = PlateRecognizerB(instance);
    return b ? b->sevenBarOnes : nullptr;
  }
  const char* LevelsDigitsB(int instance) override {
    const CPlateRecogB* b = PlateRecognizerB(instance);
    return b ? b->levelsDigits : nullptr;
  }
};

BuiltinPlateReaders g_builtinReaders;
std::atomic<PlateReaders*> g_readers{nullptr};

// A saved plate image (600 x 600, row stride 600) on a zeroed block. It keeps the extent
// written since it was last cleared (rows and columns from the top left), and clears and
// copies only that: a page of the block comes into memory only where a plate was written,
// never by a clear or a copy reading the rest (reading an untouched page costs a page too
// on some systems).
class SavedPlate {
 public:
  SavedPlate() : bytes_(AllocZeroedBytes(kSavedBytes)) {
    if (!bytes_) FatalStop("memory alloc failure in CreatePlateRecognizers()");
  }
  SavedPlate(const SavedPlate&) = delete;
  SavedPlate& operator=(const SavedPlate& o) {
    if (this == &o) return *this;
    Clear();
    for (int r = 0; r < o.rows_; ++r) std::memcpy(Row(r), o.Row(r), static_cast<size_t>(o.cols_));
    rows_ = o.rows_;
    cols_ = o.cols_;
    return *this;
  }
  // Writes n bytes (at most a row) at the start of row r.
  void WriteRow(int r, const uint8_t* from, int n) {
    if (r < 0 || r >= kSavedPlateSize || n <= 0) return;
    n = std::min(n, kSavedPlateSize);
    std::memcpy(Row(r), from, static_cast<size_t>(n));
    rows_ = std::max(rows_, r + 1);
    cols_ = std::max(cols_, n);
  }
  uint8_t* Row(int r) { return bytes_.get() + static_cast<size_t>(r) * kSavedPlateSize; }
  const uint8_t* Row(int r) const { return bytes_.get() + static_cast<size_t>(r) * kSavedPlateSize; }
  // Copies its top left w x h into `to`; what lies beyond the written extent is 0.
  void CopyOut(Rows to, int w, int h) const {
    for (int r = 0; r < h; ++r) {
      const int n = r < rows_ ? std::min(w, cols_) : 0;
      if (n > 0) std::memcpy(to[r], Row(r), static_cast<size_t>(n));
      if (w > n) std::memset(to[r] + n, 0, static_cast<size_t>(w - n));
    }
  }
  void Clear() {
    for (int r = 0; r < rows_; ++r) std::memset(Row(r), 0, static_cast<size_t>(cols_));
    rows_ = cols_ = 0;
  }
  // Clears it and gives its pages back.
  void Release() {
    ReleaseZeroedBytes(bytes_.get(), kSavedBytes);
    rows_ = cols_ = 0;
  }

 private:
  ZeroedBytes bytes_;
  int rows_ = 0;  // the extent written since the last clear
  int cols_ = 0;
};

struct PlateInstance {
  // Held by a read and by giving the work memory back, which may come from another
  // thread than the instance's reader.
  std::mutex use;
  // Whether the chosen entry is a kind-4 or kind-6 reading counted as a region plate's
  // twin (its region and class digits counted unread against a layout with region).
  bool chosenRegionTwin = false;
  // Per candidate of the pass, the letter left unread for its consonant's strokes (see
  // strokesDenyA; blanks where none), and the one of the pass's chosen candidate.
  char deniedLetter[kPlateEntries / 2][2] = {};
  char chosenDeniedLetter[2] = {' ', ' '};
  std::unique_ptr<CPlateFinder> finder;
  std::unique_ptr<CPlateRecogA> recogA;
  PlateRecogOptions options;
  // The candidate table of a call: A entries 0 .. M-1, B entries M .. 2M-1.
  PLATECANDINFO cands[kPlateEntries];
  PLATESEGINFO segs[kPlateEntries];
  char texts[kPlateEntries][16];
  // Each candidate's letter as recogniser A read it: whether all the letter area's
  // binarisation levels that voted agreed on it.
  bool letterUnanimousA[kPlateEntries] = {};
  // The doubt of each candidate's letter as recogniser A read it (see LetterDoubtA).
  LetterDoubtA letterDoubtA[kPlateEntries] = {};
  // Whether recogniser A's letter (and recogniser B's) of each candidate is one of a
  // consonant without a counter that A's whole-letter levels show with one (see
  // CounterDeniesLetter).
  bool counterDeniesA[kPlateEntries] = {};
  bool counterDeniesB[kPlateEntries] = {};
  // Whether recogniser A's levels show recogniser B's 무: a counter and no middle bar (see
  // MieumShownForB).
  bool mieumShownB[kPlateEntries] = {};
  // The whole-letter levels of recogniser A that read recogniser B's letter, where every
  // labelled whole level reads it (see WholeLevelsReadingOnlyA).
  int wholeLevelsForB[kPlateEntries] = {};
  // Whether recogniser A's levels show a ㄹ's middle bar over a horizontal vowel.
  bool rieulBarOverBarA[kPlateEntries] = {};
  // Whether recogniser A's levels show an ㅇ's round top over a horizontal vowel (see
  // RoundTopShownA).
  bool roundTopA[kPlateEntries] = {};
  // Whether recogniser A's levels show recogniser B's 부: a ㅂ's notch (see BieupShownForB).
  bool bieupShownB[kPlateEntries] = {};
  // Whether recogniser A's levels show the stroke that sets A's letter's consonant apart
  // (see ConsonantStrokeShown).
  bool consonantShownA[kPlateEntries] = {};
  // What recogniser A's levels show of the top of A's letter's consonant (see BieupTopShownA).
  int bieupTopA[kPlateEntries] = {};
  // Whether recogniser A's letter (and recogniser B's) of each candidate has a consonant whose
  // strokes A's levels show otherwise: a ㄹ's middle bar for a ㄷ, a closed top for a ㅂ, a
  // ㅂ's notch for a ㅇ or ㅁ, a ㄷ's top bar for a ㄴ (see MiddleBarDeniesLetter,
  // TopNotchDeniesLetter, TopBarDeniesLetter).
  bool strokesDenyA[kPlateEntries] = {};
  bool strokesDenyB[kPlateEntries] = {};
  // Whether recogniser A's letter of each candidate is a ㄷ letter its levels show with a
  // ㄹ's middle bar (see MiddleBarDeniesLetter).
  bool middleBarDeniesA[kPlateEntries] = {};
  // Whether recogniser A's letter (and recogniser B's) of each candidate has a vowel whose
  // tick A's levels show on the other side of its stroke (see VowelTickDeniesLetter).
  bool vowelTickDeniesA[kPlateEntries] = {};
  bool vowelTickDeniesB[kPlateEntries] = {};
  // Whether recogniser A's letter (and recogniser B's) of each candidate has a vowel or a ㅎ
  // that A's levels show otherwise: a vowel under the consonant for one beside it, a ㅜ's
  // stem under the bar for a ㅗ, a ㄹ's zigzag for a ㅎ (see GlyphShapeDeniesLetter); for A's
  // ㅗ or ㅜ read whole, no vowel bar on any level (see WholeVowelBarMissingA).
  bool glyphShapeDeniesA[kPlateEntries] = {};
  bool glyphShapeDeniesB[kPlateEntries] = {};
  // Whether recogniser A's letter (and recogniser B's) of each candidate has a ㅁ, ㄷ or ㅇ
  // where A's levels show a ㄹ's two counters (see StackedCountersDenyLetter).
  bool countersDenyA[kPlateEntries] = {};
  bool countersDenyB[kPlateEntries] = {};
  // Whether recogniser A's ㅈ letter of each candidate shows a ㅅ's apex for its top, or its
  // ㅅ letter a ㅈ's bar (see ApexTopDeniesJieutA, BarTopDeniesSiotA).
  bool apexDeniesA[kPlateEntries] = {};
  // Whether recogniser A's ㅂ letter (and recogniser B's), or its ㅁ letter beside a vertical
  // vowel, of each candidate is one whose consonant A's levels show with a ㅅ's or ㅈ's legs
  // (see LegsApartDenyBieup, LegsApartDenyMieum).
  bool legsDenyA[kPlateEntries] = {};
  bool legsDenyB[kPlateEntries] = {};
  // Whether recogniser A's letter levels of each candidate name ㅈ and never ㅇ (see
  // JieutNamedOverIeungA).
  bool jieutNamedA[kPlateEntries] = {};
  // Each candidate's digits that recogniser A's unsure rule left unread, at their places
  // in the text (blanks elsewhere).
  char unsureDigitsA[kPlateEntries][14] = {};
  // Each candidate's name most of recogniser A's levels read where A left the region
  // unread (region name code; 0: none).
  uint8_t levelsNameA[kPlateEntries] = {};
  // Whether the first-syllable model backs that name's province on every level and no
  // other province (see CPlateRecogA::m_levelsProvinceBacked).
  bool levelsProvinceBackedA[kPlateEntries] = {};
  // Whether that name is the one level's that read the row, read surely.
  bool levelsNameLoneSureA[kPlateEntries] = {};
  // Whether A's stacked read showed a ㅊ's tick where its levels named 경 (see
  // CPlateRecogA::m_chieutTickShown).
  bool chieutTickA[kPlateEntries] = {};
  // Each candidate's name recogniser A read surely on four levels or more, no level reading
  // another (region name code; 0: none).
  uint8_t manyLevelsNameA[kPlateEntries] = {};
  // Whether recogniser A's digit reader read no digit of the candidate surely.
  bool noSureDigitA[kPlateEntries] = {};
  // Whether recogniser A's digit reader read a digit of the candidate over the cut-off,
  // every pass nearest to it.
  bool nearestOverCutOffA[kPlateEntries] = {};
  // Per candidate, the digits denied at their places: recogniser A's left unread for a
  // counter they have not (see CPlateRecogA::m_counterDenied), and either reader's class
  // digit 1 that showed a 7's bar (NoteBarredOnesB).
  char counterDeniedA[kPlateEntries][14] = {};
  // Whether recogniser B took each candidate's letter from its last crop (see
  // LetterFromLastCropB).
  bool letterLastCropB[kPlateEntries] = {};
  // Whether recogniser B guessed each candidate's vowel (see VowelGuessedB).
  bool vowelGuessedB[kPlateEntries] = {};
  // Recogniser B's levels that read each candidate's consonant, and those of them whose
  // consonant shows a top bar (see ConsonantTopBarsB).
  std::pair<int, int> topBarsB[kPlateEntries] = {};
  // Recogniser B's levels that read each candidate's consonant surely (see
  // SureConsonantLevelsB).
  int sureConsonantLevelsB[kPlateEntries] = {};
  // The consonants any of recogniser B's letter levels read (see ConsonantsReadB).
  uint32_t consonantsReadB[kPlateEntries] = {};
  // Of those levels, the ones whose consonant encloses a counter (see ConsonantCountersB).
  int countersB[kPlateEntries] = {};
  // What recogniser A's letter levels of each candidate show of A's letter.
  LetterLevelsA levelsOfA[kPlateEntries] = {};
  // Each entry's text as its reader wrote it, before the merge, and the scores of its
  // digits (A entries: recogniser A's digit reader; B entries: recogniser B's digit
  // stages; -1 at places no score is known for).
  char rawTexts[kPlateEntries][16] = {};
  float digitScores[kPlateEntries][14] = {};
  // B entries: the class digit all of recogniser B's number-reader levels came nearest to
  // at each place, sure or not (0 where none; see CPlateRecogB::levelsDigits).
  char levelsDigitsB[kPlateEntries][14] = {};
  // B entries: the class digit places over the serial B read as a 1 whose levels show a 7's
  // bar (see SevenBarOnesB).
  bool sevenBarOnesB[kPlateEntries][2] = {};
  // A entries: the class digit all of recogniser A's region-number levels that named one
  // came nearest to at each place (0 where none; see CPlateRecogA::m_levelsDigits).
  char levelsDigitsA[kPlateEntries][14] = {};
  // A entries: that digit where its levels doubt it as a 9's (see
  // CPlateRecogA::m_levelsDigitsDoubted).
  char levelsDoubtedA[kPlateEntries][14] = {};
  // Per text place of the chosen entry: what the doubt over its digit decided (see
  // DigitDoubtVerdict); 0 where the digit stands.
  char digitVerdict[16] = {};
  // One saved plate image per entry and a copy of the chosen one (row stride 600).
  std::array<SavedPlate, kPlateEntries> saved;
  SavedPlate chosen;
  // The first pass's chosen plate image, for a first reading the second pass leaves standing.
  SavedPlate firstChosen;
  PLATEIMAGEINFO firstPass;
  // The first pass's result text as read, before the doubt over its digits.
  char firstPassRead[sizeof(PLATEIMAGEINFO::szPlateText)] = {};
  // Per candidate of the pass, the name recogniser A's one sure level set against recogniser
  // B's region where that dispute left the region unread (region name code; 0: none), and
  // the one of the pass's chosen candidate.
  uint8_t regionDisputedByA[kPlateEntries] = {};
  uint8_t chosenRegionDisputedByA = 0;
  // The first class digit recogniser A read in a two-digit layout (second place unread)
  // where the pass's chosen reading holds it there (0: none), and the first pass's.
  char chosenFirstClassDigitA = 0;
  char firstPassFirstClassDigitA = 0;
};

int g_maxWidth = 0;
int g_maxHeight = 0;
std::array<std::unique_ptr<PlateInstance>, kMaxPlateInstances> g_instances;

thread_local const PlateRecogOptions* t_options = nullptr;
const PlateRecogOptions kDefaultOptions{};

// Makes the instance's options the current ones of this thread for one call.
class CurrentOptions {
 public:
  explicit CurrentOptions(const PlateRecogOptions* options) : previous_(t_options) { t_options = options; }
  ~CurrentOptions() { t_options = previous_; }
  CurrentOptions(const CurrentOptions&) = delete;
  CurrentOptions& operator=(const CurrentOptions&) = delete;

 private:
  const PlateRecogOptions* previous_;
};

int DebugLevel() { return RecogAParams().m_debugLevel; }

bool IsBlank(char c) { return c == ' ' || c == '?' || c == '\0'; }

int CountBlanks(const char* text) {
  int n = 0;
  for (int i = 0; i < 12; ++i)
    if (IsBlank(text[i])) ++n;
  return n;
}

int CountBlanksIn(const char* text, int from, int to) {
  int n = 0;
  for (int i = from; i < to; ++i) n += IsBlank(text[i]) ? 1 : 0;
  return n;
}

bool LetterIs(const char* text, int at, const char* syllable) { return std::memcmp(text + at, syllable, 2) == 0; }

bool LetterIsOneOf(const char* text, int at, std::initializer_list<const char*> syllables) {
  for (const char* s : syllables)
    if (LetterIs(text, at, s)) return true;
  return false;
}

// The letter of an entry as the readers' own rules settle it (버 on commercial kinds is
// 바; no plate carries 타 or 파), two spaces when unread.
void SettledLetter(const char* text, int kind, char* out) {
  const int at = kind == 19 ? 7 : 6;
  out[0] = text[at];
  out[1] = text[at + 1];
  if (IsBlank(out[0]) || IsBlank(out[1])) {
    out[0] = out[1] = ' ';
    return;
  }
  if (LetterIs(out, 0, "버") && (kind == 1 || kind == 3 || kind == 10)) std::memcpy(out, "바", 2);
  if (LetterIs(out, 0, "타")) std::memcpy(out, "라", 2);
  if (LetterIs(out, 0, "파")) std::memcpy(out, "마", 2);
}

// The letters that recogniser A reads surely where recogniser B confuses them: the
// merge keeps A's letter for them.
bool LetterKeptFromA(const char* letter) {
  return LetterIsOneOf(letter, 0, {"도", "로", "모", "오", "머", "어", "마", "아", "루", "두", "주", "사", "배"});
}

// Letters recogniser B reads for another letter of the plates: B alone is not taken for
// them. They are 우 and 무 for a 루 whose ㄹ it does not know (우 also for 주), 바 for 배
// without the second stem, 모 and 오 for 로, 조 or 호, 주 for 조 and 조 for 주, 머 for 러, 어 for 거, 아
// for 마, and the other side of the pairs its glyph rules settle (부 and 보 against 무 and
// 모, 차 against 자); 마 and 배 too, which the merge keeps from A; 구 and 누, where its
// layout saw the consonant alone and ㅜ is the layout's guess (a 노 whose bar it missed,
// a 부 whose ㅂ it read ㄱ). The other letters the merge keeps from A (도 두 로 루 사) are
// kept where the two read differently, A reading them better; B alone reads them right.
bool LetterBMisreadsFor(const char* letter) {
  return LetterIsOneOf(letter, 0,
                       {"모", "오", "머", "어", "마", "아", "주", "조", "배", "무", "우", "바", "부", "보", "차", "구", "누"});
}

// Recogniser A read a consonant over ㅗ where recogniser B read the same consonant over ㅜ.
// B's letter layout then mostly holds the consonant alone, ㅜ being the layout's guess
// for a vowel it did not see (or its whole-letter model reads the letter without ㅗ's
// bar), while A's vowel scan found the bar under the consonant: A's letter stands.
bool OverBarAgainstUnderBar(const char* a, const char* b) {
  static constexpr const char* kPairs[][2] = {{"고", "구"}, {"노", "누"}, {"도", "두"}, {"로", "루"}, {"모", "무"},
                                               {"보", "부"}, {"소", "수"}, {"오", "우"}, {"조", "주"}};
  for (const auto& pair : kPairs)
    if (LetterIs(a, 0, pair[0]) && LetterIs(b, 0, pair[1])) return true;
  return false;
}

// Recogniser B alone read 아 on a one-row commercial plate (kinds 1 and 3; both readers took
// it for one). B's 아 is doubted for the 마 it reads so, and those plates carry no 마 (their
// letters are 바 사 아 자 배): over 2,880 frames such 아 were right on all eleven candidates.
// The stacked commercial kinds (10, 12) are left out: a long plate taken for kind 10 there had
// its 어 read 아. Not where recogniser A's levels name ㅈ and never ㅇ (JieutNamedOverIeungA).
bool OneRowCommercialAOfB(const char* b, int kind_a, int kind_b) {
  return LetterIs(b, 0, "아") && (kind_a == 1 || kind_a == 3) && (kind_b == 1 || kind_b == 3);
}

// Recogniser A read 우 where recogniser B read 무. Above ㅜ's bar the consonant is short and
// wide, and A's corner test takes the rounded corners of a small ㅁ for ㅇ's; B's
// whole-letter model keeps ㅁ's square top. (Not 오 against 모: there B's 모 was as often
// a misread 오.)
bool RoundedOverBarAgainstSquare(const char* a, const char* b) { return LetterIs(a, 0, "우") && LetterIs(b, 0, "무"); }

// Whether recogniser A's levels show its ㅇ over a horizontal vowel as round, not as the small
// ㅁ its corner test mistook: most levels' consonant top reaches under 0.6 of the glyph's width
// (TopReachBesideVowel), where a ㅁ's top bar runs across it. Where A read 우 against B's 무,
// the right 무 reached 0.83 to 1.0 on most levels over the tuning sets and 9,600 further
// frames (seven candidates), the one 우 read 무 0.35 to 0.53. Or most levels, whole-letter and
// part levels together, leave the lesser top corner kRoundTopCorner clear or more
// (TopCornersBesideVowel): a wide ㅇ reaches across as far as a ㅁ, but its crown leaves both
// corners of its box clear. Where A read 우 against B's 무 on 9,305 further frames, the right
// 무 measured 0.10 to 0.28 on most levels (four candidates), the two 우 read 무 0.48 and 0.53.
bool RoundTopShownA(const CPlateRecogA& recog_a) {
  constexpr float kRoundTopReach = 0.6f;
  constexpr float kRoundTopCorner = 0.4f;  // right 무 0.10 to 0.28, 우 read 무 0.48 and 0.53
  return recog_a.TopReachBesideVowel(true, 0.0f, kRoundTopReach) ||
         recog_a.TopCornersBesideVowel(true, kRoundTopCorner, 2.0f);
}

// Recogniser B read the letter it reads for recogniser A's one: 바 for a 배 whose second
// stem its crop lost, 무 for a 루 whose ㄹ it does not know. Over 2,880 frames' candidates A
// read 배 against B's 바 85 times and 루 against B's 무 15 times, right every time: B's
// letter is then no second reading, and only A's own levels can doubt A's.
bool LetterBReadsForA(const char* a, const char* b) {
  return (LetterIs(a, 0, "배") && LetterIs(b, 0, "바")) || (LetterIs(a, 0, "루") && LetterIs(b, 0, "무"));
}

// Recogniser A read 무 where recogniser B read 우: the other side of
// RoundedOverBarAgainstSquare, whose 무 wins too. Over the tuning sets' candidates the two
// readings split so four times, A right each time.
bool SquareOverBarAgainstRoundB(const char* a, const char* b) { return LetterIs(a, 0, "무") && LetterIs(b, 0, "우"); }

// Recogniser B's reading backs up the candidate's digits: it read the class digits and the
// serial whole, and as recogniser A's reading (after the merge) holds them. The long plate
// (kind 19) has three class digits, its letter and serial one place further on.
bool DigitsBackedByB(char* a, char* b, int kind) {
  const int classes = kind == 19 ? 3 : 2;
  const int serial = 6 + classes;
  return IsPlateTextRangeComplete(4, 4 + classes, b) && IsPlateTextRangeComplete(serial, serial + 4, b) &&
         std::memcmp(a + 4, b + 4, static_cast<size_t>(classes)) == 0 && std::memcmp(a + serial, b + serial, 4) == 0;
}

// The two readings of a candidate read a class digit differently (both read it).
bool ClassDigitsDisputed(const char* a, const char* b) {
  for (int c = 4; c < 6; ++c)
    if (!IsBlank(a[c]) && !IsBlank(b[c]) && a[c] != b[c]) return true;
  return false;
}

// Whether both recognisers read both class digits of a reading, and read them alike (before
// the merge mixes the readings).
bool ClassDigitsReadAlike(const char* raw_a, const char* raw_b) {
  for (int c = 4; c < 6; ++c)
    if (IsBlank(raw_a[c]) || raw_a[c] != raw_b[c]) return false;
  return true;
}

// Whether recogniser B read the whole region name and recogniser A read no other (before the
// merge, which takes B's region where B read it whole). Where B read none, the reading's
// region is A's alone or, on the second pass, the first pass's.
bool RegionReadByBUndisputed(const char* raw_a, const char* raw_b) {
  return CountBlanksIn(raw_b, 0, 4) == 0 && (CountBlanksIn(raw_a, 0, 4) == 4 || std::memcmp(raw_a, raw_b, 4) == 0);
}

// Whether recogniser A's part levels that read ㄷ enclose a counter in the consonant's crop on
// most of them (CPlateRecogA::CounterOnConsonantLevels): a ㅁ read ㄷ on the consonant path (a
// 무 read 두). Traced over the tuning sets and 9,600 further frames (A's ㄷ letters read with
// part levels): none of 790 right ones did, the 두 read for a 무 did on its one ㄷ level (0.18
// of the crop enclosed).
bool CounterOnDigeutLevels(const CPlateRecogA& recog_a) { return recog_a.CounterOnConsonantLevels('d'); }

// Whether recogniser A's whole-letter levels deny a reading's letter: its consonant has no
// counter (ㄱ, ㄴ, ㄷ, ㅅ, ㅈ: a 두 read for a 무, whose ㅁ encloses one) and most levels show
// one in the consonant's part of the glyph, beside the letter's vowel; or a ㄷ letter whose
// part levels show one (CounterOnDigeutLevels).
bool CounterDeniesLetter(const CPlateRecogA& recog_a, const char* text, int kind) {
  const int at = kind == 19 ? 7 : 6;
  if (LetterIsOneOf(text, at, {"도", "두", "다", "더"}) && CounterOnDigeutLevels(recog_a)) return true;
  if (LetterIsOneOf(text, at, {"고", "노", "도", "소", "조", "구", "누", "두", "수", "주"}))
    return recog_a.CounterShownBesideVowel(true);
  if (LetterIsOneOf(text, at, {"가", "나", "다", "사", "자", "거", "너", "더", "서", "저"}))
    return recog_a.CounterShownBesideVowel(false);
  return false;
}

// Whether recogniser A's whole-letter levels deny a ㄷ letter: most of them show a counter
// in the consonant's part once the strokes are thickened by a pixel. A ㄷ is open on its
// right the height of its counter; a ㅁ whose right post the threshold broke by a pixel or
// two (a bold stroke face's 모 read 도) closes so. CounterDeniesLetter misses it there. Not
// 더: ㅓ's tick stands right of the ㄷ, inside the part left of the stem, and a pixel closes
// the ㄷ's mouth against it (two right 더 marked over 4,800 frames).
bool CounterOverGapsDeniesDigeut(const CPlateRecogA& recog_a, const char* text, int kind) {
  const int at = kind == 19 ? 7 : 6;
  if (LetterIsOneOf(text, at, {"도", "두"})) return recog_a.CounterOverGapsBesideVowel(true);
  if (LetterIs(text, at, "다")) return recog_a.CounterOverGapsBesideVowel(false);
  return false;
}

// Recogniser B's letter of its misread list whose consonant its models read surely on two
// levels or more (SureConsonantLevelsB). B reads those letters for others mostly by a glyph
// rule's verdict or unsure models (a 루's ㄹ settled as ㅁ at 0.69 on every level); sure
// models read the consonant itself. Left out: 바 and 배 (B's crop loses ㅐ's second stem,
// the consonant read surely), 주 and 조 (the vowel is misread, not the consonant).
// Traced over 3,840 day frames (eight sets), candidates where B alone read a letter of the
// list: the levels that read a wrong letter's consonant lay at 0.6 or more (a glyph rule's
// 0.6 or 0.69, or the models unsure), but for a 바 read for a 배; on two levels or more
// under 0.5, 11 right letters and no wrong one (the 바 left out). Two sure levels, as for
// recogniser A's split votes (SplitLevelsOutweighedA).
constexpr int kSureConsonantLevelsB = 2;
bool SureConsonantOfBAlone(const char* letter, int sure_levels) {
  if (LetterIsOneOf(letter, 0, {"바", "배", "주", "조"})) return false;
  return sure_levels >= kSureConsonantLevelsB;
}

// The whole-letter levels of recogniser A that read a reading's letter, where every whole
// level its models labelled reads that letter; 0 where one reads another letter or the
// reading has no letter.
int WholeLevelsReadingOnlyA(const CPlateRecogA& recog_a, const char* text, int kind) {
  const char* letter = text + (kind == 19 ? 7 : 6);
  if (IsBlank(letter[0]) || IsBlank(letter[1])) return 0;
  int own = 0, other_most = 0;
  recog_a.WholeLevelsOfLetter(letter, &own, &other_most);
  return other_most == 0 ? own : 0;
}

// Recogniser B's letter of its misread list beside a vertical vowel (마, 머, 바, 배, 어) that
// recogniser A's whole-letter models read on every labelled level, kWholeLevelsForB or
// more, where A's vote left the letter unread (the levels unsure): two readers' models
// read the glyph alike on their own crops. Over ㅗ and ㅜ both misread a round consonant
// alike (a 무 read 우 on three levels and by B, a 로 read 오 on five), and A's whole levels
// alone read 아 for 어 or 배 and 차 for 자 on every level: those letters are left to B's
// other looks. Traced over 2,880 frames (day and night): B's letters of the misread list
// that A's whole levels alone named, beside a vertical vowel on three to eight levels, 7
// right and none wrong; over ㅗ or ㅜ 1 right and 2 wrong.
constexpr int kWholeLevelsForB = 3;
bool WholeLevelsOfABackLetterB(const char* letter, int whole_levels) {
  return LetterIsOneOf(letter, 0, {"마", "머", "바", "배", "어"}) && whole_levels >= kWholeLevelsForB;
}

// Recogniser B's ㄴ letter whose consonant shows a bar across its top on half or more of the
// levels that read that consonant, one at least (bars: those levels, those showing the bar).
// A ㄴ's top is its left stem alone; a ㄷ or ㄱ, which B reads ㄴ where its models miss the
// bar, runs the bar from the left stroke to the right.
bool TopBarDeniesNieunB(const char* letter, std::pair<int, int> bars) {
  if (!LetterIsOneOf(letter, 0, {"나", "너", "노", "누"})) return false;
  return bars.second >= 1 && 2 * bars.second >= bars.first;
}

// Recogniser B's 누 whose ㄴ its own levels show: two levels or more read the consonant, and
// fewer than half of them show a bar across its top (TopBarDeniesNieunB). B's 누 is doubted
// for a 노 whose bar its layout missed (the guessed vowel, a doubt of its own) and for a ㄷ
// or ㄱ read ㄴ, whose top bar the levels show. Traced over six sets' 누 that B alone read
// (A reading none), all read on two levels or more: 9 right, none wrong.
bool NieunShownForB(const char* letter, std::pair<int, int> bars) {
  return LetterIs(letter, 0, "누") && bars.first >= 2 && !TopBarDeniesNieunB(letter, bars);
}

// Recogniser B's 어 whose ㅇ its own levels show: two levels or more read the consonant,
// under half of them show a bar across its top (a top run of half its width) and most of
// them enclose a counter in it (CounterInConsonantB). B's 어 is doubted for a 거, whose ㄱ
// runs such a bar and encloses nothing; a ㅇ's top is a round crown over its counter.
// Traced over the 어 that B alone read (A reading none, every candidate and pass) of the
// tuning sets and 5,760 frames more: of the right ones read on two levels or more, 12 of 18
// readings showed no bar on most levels and 11 of them the counter on 0.6 to all of them;
// no wrong one passed: a 머 showed the bar on every level, a 나 was read on one, and the 거,
// 구 and 가 read 어 (six readings, one to four levels, five without the bar) enclosed no
// counter on any.
bool IeungShownForB(const char* letter, std::pair<int, int> bars, int counters) {
  return LetterIs(letter, 0, "어") && bars.first >= 2 && 2 * bars.second < bars.first && 2 * counters > bars.first;
}

// Whether recogniser A's levels show recogniser B's 무, 모, 마 or 머: a counter in the
// consonant's part beside the vowel on most levels, and no ㄹ's middle bar. B reads 무 for a
// 루 whose ㄹ it does not know: a ㄹ encloses no counter and shows the bar. Over ㅜ no other
// plate letter's consonant encloses one but ㅂ's (부, whose notch the stroke check sees) and
// ㅇ's; beside the other vowels ㅎ does too (a 호 read 모), so there no level may show ㅎ's
// hat over the ring either. Traced over the tuning sets' 무 that B alone read (A reading
// none): where the levels showed the ㅁ, 6 were right and none wrong; three more showed a
// counter and the bar (two 루, one 무). Over ㅜ the levels' middle may not be as dark as the
// strokes either (MiddleInkedBesideVowel): a ㄹ whose gaps the blur closed into counters keeps
// its middle bar there (a night 루 read 무). Not over ㅗ, whose stem stands under the consonant
// in the part above the bar (a right 모's levels showed the middle inked).
bool MieumShownForB(const CPlateRecogA& recog_a, const char* text, int kind) {
  const int at = kind == 19 ? 7 : 6;
  if (LetterIs(text, at, "무"))
    return recog_a.CounterShownBesideVowel(true) && !recog_a.MiddleBarShownBesideVowel(true) &&
           !recog_a.MiddleInkedBesideVowel(true);
  if (LetterIs(text, at, "모"))
    return recog_a.CounterShownBesideVowel(true) && !recog_a.MiddleBarShownBesideVowel(true) &&
           !recog_a.HieutHatShownBesideVowel(true);
  if (LetterIsOneOf(text, at, {"마", "머"}))
    return recog_a.CounterShownBesideVowel(false) && !recog_a.MiddleBarShownBesideVowel(false) &&
           !recog_a.HieutHatShownBesideVowel(false);
  return false;
}

// Whether recogniser A's levels show recogniser B's 부: most levels show the notch of a ㅂ's
// posts in the consonant's top, 0.2 to 0.6 of the glyph's height deep (the measure that
// denies a ㅇ or ㅁ, whose top is closed: TopNotchDeniesLetter). B reads 부 for a 무 as
// well; a ㅁ shows no such notch. Traced over six sets' 부 that B alone read (A reading
// none): with the notch shown, 4 right and none wrong; without it 3 right and 4 wrong.
bool BieupShownForB(const CPlateRecogA& recog_a, const char* text, int kind) {
  const int at = kind == 19 ? 7 : 6;
  return LetterIs(text, at, "부") && recog_a.TopNotchBesideVowel(true, 0.2f, 0.6f);
}

// Whether recogniser A's levels show the stroke that sets a reading's consonant apart: a
// ㄹ's middle bar, a ㅂ's notch, ㅎ's hat over its ring, or ㅁ's counter without those
// (the looks of MiddleBarShownBesideVowel, TopNotchBesideVowel, HieutHatShownBesideVowel
// and MieumShownForB). False for the other consonants, which have no such stroke.
bool ConsonantStrokeShown(const CPlateRecogA& recog_a, const char* text, int kind) {
  const int at = kind == 19 ? 7 : 6;
  const char* letter = text + at;
  const bool across = LetterIsOneOf(letter, 0, {"로", "루", "보", "부", "호", "모", "무"});
  if (LetterIsOneOf(letter, 0, {"라", "러", "로", "루"})) return recog_a.MiddleBarShownBesideVowel(across);
  if (LetterIsOneOf(letter, 0, {"바", "버", "보", "부", "배"})) return recog_a.TopNotchBesideVowel(across, 0.2f, 0.6f);
  if (LetterIsOneOf(letter, 0, {"하", "허", "호"})) return recog_a.HieutHatShownBesideVowel(across);
  if (LetterIsOneOf(letter, 0, {"마", "머", "모", "무"}))
    return recog_a.CounterShownBesideVowel(across) && !recog_a.MiddleBarShownBesideVowel(across) &&
           !recog_a.HieutHatShownBesideVowel(across);
  return false;
}

// What recogniser A's levels show of the top of a reading's consonant over or beside its
// vowel: 1 where most show the notch of a ㅂ's posts (0.2 to 0.6 of the glyph deep) and not
// a closed top, 2 where most show the top closed (a notch under 0.12 of it: a ㅁ's) and no
// notch, 0 otherwise (see TopNotchDeniesLetter). Over ㅜ a closed top whose middle is as dark as
// the strokes (MiddleInkedBesideVowel) is a ㄹ's, not a ㅁ's (a 루 read 부 by A, 무 by B).
int BieupTopShownA(const CPlateRecogA& recog_a, const char* text, int kind) {
  const int at = kind == 19 ? 7 : 6;
  const bool across = LetterIsOneOf(text, at, {"보", "부", "모", "무"});
  const bool notch = recog_a.TopNotchBesideVowel(across, 0.2f, 0.6f);
  const bool closed = recog_a.TopNotchBesideVowel(across, 0.0f, 0.12f) &&
                      !(LetterIsOneOf(text, at, {"부", "무"}) && recog_a.MiddleInkedBesideVowel(true));
  return notch && !closed ? 1 : closed && !notch ? 2 : 0;
}

// Whether recogniser A's whole-letter levels deny a reading's ㄷ: most levels show a ㄹ's
// middle bar (or a ㄹ blurred into a block) where a ㄷ is clear inside (a 도 read for a 로).
bool MiddleBarDeniesLetter(const CPlateRecogA& recog_a, const char* text, int kind) {
  const int at = kind == 19 ? 7 : 6;
  if (LetterIsOneOf(text, at, {"도", "두"})) return recog_a.MiddleBarShownBesideVowel(true);
  if (LetterIsOneOf(text, at, {"다", "더"})) return recog_a.MiddleBarShownBesideVowel(false);
  return false;
}

// Whether recogniser A's whole-letter levels deny a reading's ㅁ: most levels show a ㄹ, its
// middle bar with nothing enclosed (CPlateRecogA::RieulBarWithoutCounterBesideVowel; a 무
// read for a 루, by B or by A's whole-letter models).
bool MiddleBarDeniesMieum(const CPlateRecogA& recog_a, const char* text, int kind) {
  const int at = kind == 19 ? 7 : 6;
  if (!LetterIsOneOf(text, at, {"마", "머", "모", "무"})) return false;
  return recog_a.RieulBarWithoutCounterBesideVowel(LetterIsOneOf(text, at, {"모", "무"}));
}

// Whether letter `b` is letter `a` with ㄹ for its ㄷ (로 for 도, 루 for 두, 라 for 다, 러 for 더).
bool RieulTwinOf(const char* a, const char* b) {
  static constexpr const char* kPairs[][2] = {{"도", "로"}, {"두", "루"}, {"다", "라"}, {"더", "러"}};
  for (const auto& pair : kPairs)
    if (LetterIs(a, 0, pair[0]) && LetterIs(b, 0, pair[1])) return true;
  return false;
}

// Whether recogniser A's levels deny a reading's consonant by its top: a ㅂ's posts stand
// up round a notch down to its middle bar, and most levels show the top closed (a 바 read
// for a 배 whose second stem was lost, for a 자, 사 or 아; a 버 for a 너); a ㅇ or ㅁ over
// or under its vowel closes its top, and most levels show a notch to the glyph's middle
// (a 우 read for a 부). Traced over the tuning sets' readings (either recogniser's, every
// candidate and pass): a top closed over less than 0.12 of the glyph's height marked 17
// wrong ㅂ letters and none of 524 right ones; a notch of 0.2 to 0.6 of it marked five wrong
// ㅇ letters and none of 1,009 right ones (0.6 or more marked a right 모 whose crop lost its
// top bar).
bool TopNotchDeniesLetter(const CPlateRecogA& recog_a, const char* text, int kind) {
  const int at = kind == 19 ? 7 : 6;
  if (LetterIsOneOf(text, at, {"보", "부"})) return recog_a.TopNotchBesideVowel(true, 0.0f, 0.12f);
  if (LetterIsOneOf(text, at, {"바", "버"})) return recog_a.TopNotchBesideVowel(false, 0.0f, 0.12f);
  if (LetterIsOneOf(text, at, {"오", "우", "모", "무"})) return recog_a.TopNotchBesideVowel(true, 0.2f, 0.6f);
  return false;
}

// Whether recogniser A's levels deny a reading's ㄴ by its top: most levels show a bar
// reaching across the consonant's top, closed over a clear inside on one level at least: a
// ㄷ's (a 너 read for a 더 whose corner the blur rounded, a 노 for a 도).
bool TopBarDeniesLetter(const CPlateRecogA& recog_a, const char* text, int kind) {
  const int at = kind == 19 ? 7 : 6;
  if (LetterIsOneOf(text, at, {"노", "누"})) return recog_a.TopBarShownBesideVowel(true);
  if (LetterIsOneOf(text, at, {"나", "너"})) return recog_a.TopBarShownBesideVowel(false);
  return false;
}

// Whether recogniser A's levels deny its own ㅈ beside a vertical vowel by the consonant's
// top: most levels show no bar across it, only an apex under a third of the glyph's width
// (a 사 read 자 by both, its top 0.27-0.32 of the width). Traced over the tuning sets' right
// 자 and 저 that A read, the shortest tops reached 0.36-0.43; B's letters are not measured
// so, A's levels being of another reading where A did not read the letter.
bool TopBarMissingDeniesLetterA(const CPlateRecogA& recog_a, const char* text, int kind) {
  const int at = kind == 19 ? 7 : 6;
  return LetterIsOneOf(text, at, {"자", "저"}) && recog_a.TopBarMissingBesideVowel(false, 1.0f / 3.0f);
}

// Whether recogniser A's levels deny its own ㄴ beside a vertical vowel by the glyph's
// middle: down the middle columns a ㄴ meets only its bottom bar, while most levels meet ink
// at 0.2 to 0.6 of the height, a ㅂ's middle bar (a 버 read 너 whole, its ㅂ's posts faint).
// Traced over the tuning sets' 나 and 너 that A read: of 110 right ones one was marked (on a
// plate left unread), of 5 wrong ones one. Not over or under ㅗ and ㅜ: there the vowel's
// stem stands in those columns (23 right 노 and 누 marked).
bool MiddleCrossedDeniesNieunA(const CPlateRecogA& recog_a, const char* text, int kind) {
  const int at = kind == 19 ? 7 : 6;
  return LetterIsOneOf(text, at, {"나", "너"}) && recog_a.TopNotchBesideVowel(false, 0.2f, 0.6f);
}

// Whether recogniser A's levels deny a reading's vowel by the side its tick stands on (see
// CPlateRecogA::VowelTickDeniesLetter): a 배 whose single stem has its tick right of it (a
// 바 read 배), a 러 whose levels cut a ㅜ under the consonant (a 루).
bool VowelTickDeniesLetter(const CPlateRecogA& recog_a, const char* text, int kind) {
  const int at = kind == 19 ? 7 : 6;
  if (IsBlank(text[at]) || IsBlank(text[at + 1])) return false;
  return recog_a.VowelTickDeniesLetter(text + at);
}

// Whether recogniser A's levels show the consonant over or under a horizontal vowel with a
// square top: most levels' top runs across 0.95 of the glyph's width or more
// (TopReachBesideVowel), a ㅁ's or ㄹ's bar where an ㅇ's crown is round. Traced over the
// readings of 오 and 우 (either recogniser's, every candidate and pass) of the tuning sets and
// 9,600 further frames: none of 717 right ones did (0.93 the most on most levels), 57 of 392
// wrong ones did (무, 모, 루 and 로 read 우 or 오).
bool SquareTopShownA(const CPlateRecogA& recog_a) {
  constexpr float kSquareTopReach = 0.95f;
  return recog_a.TopReachBesideVowel(true, kSquareTopReach, 2.0f);
}

// Whether recogniser A's levels show the consonant over ㅜ with a square top corner: most
// whole-letter levels' lesser top corner under 0.3 clear (CPlateRecogA::TopCornersBesideVowel),
// a ㅁ's or ㄹ's top bar where an ㅇ's crown is round. Traced over the readings of 우 (either
// recogniser's, every candidate and pass) on 1,468 frames holding ㅇ, ㅁ or ㄹ over ㅗ or ㅜ:
// the 50 right ones measured 0.39 or more on most levels; 71 of 74 wrong ones (무 and 루 read
// 우, a ㄹ the blur filled into a block at night) were under 0.3, 0.02 the least.
bool SquareTopCornerShownA(const CPlateRecogA& recog_a) {
  constexpr float kSquareTopCorner = 0.3f;  // right 우 0.39 or more on most levels, 71 wrong 0.02 to 0.28
  return recog_a.TopCornersBesideVowel(false, 0.0f, kSquareTopCorner);
}

// Whether recogniser A's levels show a 무's consonant with its middle inked: most levels'
// part above the bar as dark between the strokes as the strokes are (0.98 or more:
// CPlateRecogA::MiddleInkedBesideVowel), a ㄹ's middle bar and gaps the blur filled, where a
// ㅁ's counter stays clear. Over ㅜ no stem stands in that part (over ㅗ it does: 모 is not
// measured so). Traced over the readings of 무 (either recogniser's, every candidate and pass)
// of 17,280 frames: none of 277 right ones both recognisers read showed it on most levels, nor
// at 0.9; 5 of 5 루 both read 무 did; of 무 one recogniser read, 1 of 119 right ones (on a
// plate left unread) and 114 of 161 wrong ones.
bool MiddleInkedUnderMieum(const CPlateRecogA& recog_a) { return recog_a.MiddleInkedBesideVowel(true); }

// Whether recogniser A's part levels show the consonant beside a vertical vowel with a square
// top corner: most of them (two at least) measure its lesser top corner under
// kSquareCornerBesideStem clear (CPlateRecogA::TopCornersOfConsonantParts), a ㅁ's top bar
// meeting its post where an ㅇ's round crown leaves both corners clear. Traced over recogniser
// A's readings of 아 and 어 (every candidate and pass) of 9,305 frames, measured on two parts or
// more: none of 701 right ones showed it (0.25 or more on most parts); 3 of 10 wrong ones with
// ㅁ or ㅂ (머 read 어) did, at 0.06 to 0.12, the others' ㅁ and ㅂ 0.2 to 0.36. Of B's readings
// 3 of 530 right ones showed it (0.11), and 12 of 32 wrong ones.
bool SquareCornerBesideStemShownA(const CPlateRecogA& recog_a) {
  constexpr float kSquareCornerBesideStem = 0.2f;  // A's right ㅇ 0.25 or more, ㅁ and ㅂ 0.06 to 0.36
  return recog_a.TopCornersOfConsonantParts(0.0f, kSquareCornerBesideStem);
}

// Whether recogniser A's levels deny its own 아 or 어 by the consonant's top corner
// (SquareCornerBesideStemShownA; a 머 read 어 from a brush face's ㅁ whose slanted left corner
// the ㅇ/ㅁ rule took for a round one). B's letters are not measured so: the right readings the
// look marked over the traced frames were all B's, and over frames not traced it left two right
// 아 unread where it weighed B's letters as well.
bool SquareCornerDeniesIeungA(const CPlateRecogA& recog_a, const char* text, int kind) {
  const int at = kind == 19 ? 7 : 6;
  return LetterIsOneOf(text, at, {"아", "어"}) && SquareCornerBesideStemShownA(recog_a);
}

// Whether recogniser A's levels show a ㄷ for a reading's ㄹ, or for its ㅁ over ㅗ or ㅜ:
// most levels show the ㄷ's one gap between its bars closed on the left alone, and none a gap
// closed on the right (CPlateRecogA::DigeutGapOnMostLevels; a 다 that B read 타, settled 라).
// Beside ㅏ and ㅓ a ㅁ is not looked at: its right post runs into the stem, and the part left
// of the stem shows a ㄷ (105 of 1,166 right readings did).
bool DigeutGapShownForRieulOrMieumA(const CPlateRecogA& recog_a, const char* letter) {
  if (LetterIsOneOf(letter, 0, {"라", "러", "타"})) return recog_a.DigeutGapOnMostLevels(false);
  if (LetterIsOneOf(letter, 0, {"로", "루", "모", "무"})) return recog_a.DigeutGapOnMostLevels(true);
  return false;
}

// Whether recogniser A's levels deny a reading's vowel or ㅎ by the glyph's shape:
// - a vertical vowel where most whole-letter levels show no stem beside the consonant and a
//   bar under it (CPlateRecogA::VowelUnderConsonantShownFor; a 노 read 나 on a small night
//   glyph);
// - a ㅗ where two whole-letter levels or more show a stem hanging under the bar and none the
//   bar at the foot (CPlateRecogA::StemUnderBarShown; a 구 read 고), or where a level shows
//   the stem on a crop a quarter taller than those showing the bar at the foot
//   (CPlateRecogA::StemCutFromShortLevels; a 주 read 조 from crops cut at the bar);
// - ㅇ over or under a horizontal vowel where most levels show the consonant's top as a bar
//   across the glyph (SquareTopShownA; a 무 read 우);
// - ㅇ over ㅜ where most whole-letter levels show a square top corner in the consonant
//   (SquareTopCornerShownA; a 루 read 우 from a ㄹ the blur filled at night);
// - ㅁ over ㅜ where most levels show the consonant's middle as dark as its strokes
//   (MiddleInkedUnderMieum; a 루 read 무 by both recognisers);
// - ㅎ beside a vertical vowel where nearly every level shows a ㄹ's zigzag
//   (CPlateRecogA::RieulZigShownBesideVowel; a 러 read 허);
// - ㄹ, or ㅁ over ㅗ or ㅜ, where most levels show a ㄷ's one gap
//   (DigeutGapShownForRieulOrMieumA; a 다 read 라).
bool GlyphShapeDeniesLetter(const CPlateRecogA& recog_a, const char* text, int kind) {
  const int at = kind == 19 ? 7 : 6;
  if (IsBlank(text[at]) || IsBlank(text[at + 1])) return false;
  const char* letter = text + at;
  if (recog_a.VowelUnderConsonantShownFor(letter)) return true;
  if (LetterIsOneOf(letter, 0, {"고", "노", "도", "로", "모", "보", "소", "오", "조", "호"}) &&
      (recog_a.StemUnderBarShown() || recog_a.StemCutFromShortLevels()))
    return true;
  if (LetterIsOneOf(letter, 0, {"오", "우"}) && SquareTopShownA(recog_a)) return true;
  if (LetterIs(letter, 0, "우") && SquareTopCornerShownA(recog_a)) return true;
  if (LetterIs(letter, 0, "무") && MiddleInkedUnderMieum(recog_a)) return true;
  if (DigeutGapShownForRieulOrMieumA(recog_a, letter)) return true;
  return LetterIsOneOf(letter, 0, {"하", "허"}) && recog_a.RieulZigShownBesideVowel();
}

// Whether a reading's ㅗ, which its recogniser guessed from a bar that showed no stem over or
// under it (A's consonant path taking ㅡ for ㅗ, B's guessed vowel), stands over a stem that
// two of the letter area's levels or more show hanging under the bar
// (CPlateRecogA::StemUnderBarInAreaShown): a ㅜ whose vowel crops the levels cut at the bar
// (a 우 read 오, a 수 read 소). Traced over 17,280 frames: every ㅜ letter read so (14 readings)
// showed it on two levels or more, none of 22 right ㅗ letters guessed so did.
bool GuessedBarOverStemDeniesLetter(const CPlateRecogA& recog_a, const char* text, int kind, bool guessed) {
  const int at = kind == 19 ? 7 : 6;
  return guessed &&
         LetterIsOneOf(text, at, {"고", "노", "도", "로", "모", "보", "소", "오", "조", "호"}) &&
         recog_a.StemUnderBarInAreaShown();
}

// Whether recogniser A's own letter with ㅏ or ㅓ stands on levels that all cut the consonant
// beside the vowel to a sliver (CPlateRecogA::ConsonantCutNarrowBesideVowel): the letter
// area lost the consonant's left part, and what is left reads ㅂ (a 서 read 버).
bool ConsonantCutNarrowDeniesLetterA(const CPlateRecogA& recog_a, const char* text, int kind) {
  const int at = kind == 19 ? 7 : 6;
  if (IsBlank(text[at]) || IsBlank(text[at + 1])) return false;
  return LetterIsOneOf(text, at, {"가", "나", "다", "라", "마", "바", "사", "아", "자", "차", "카", "타", "파", "하",
                                  "거", "너", "더", "러", "머", "버", "서", "어", "저", "허"}) &&
         recog_a.ConsonantCutNarrowBesideVowel();
}

// Whether recogniser A's own ㅗ or ㅜ letter, read whole (the whole-letter path, or levels
// of no layout), stands on levels none of which shows the vowel's bar
// (CPlateRecogA::VowelBarMissingOnWholeLevels): a 루 read from a small night 로's grain.
bool WholeVowelBarMissingA(const CPlateRecogA& recog_a, const char* text, int kind, const LetterDoubtA& doubt) {
  const int at = kind == 19 ? 7 : 6;
  if (doubt.path != 'w' && doubt.path != 'f') return false;
  if (!LetterIsOneOf(text, at, {"고", "구", "노", "누", "도", "두", "로", "루", "모", "무", "보", "부", "소", "수", "오", "우",
                                "조", "주", "호"}))
    return false;
  return recog_a.VowelBarMissingOnWholeLevels();
}

// Whether recogniser A's levels deny a reading's ㅁ, ㄷ or ㅇ, the consonants a ㄹ is read
// for: a level shows two counters one over the other in the consonant's part, a ㄹ's two
// open sides that the blur closed (a 무 read for a bold 루). Traced over the tuning sets'
// readings (either recogniser's, every candidate and pass): none of 1,607 right readings of
// those letters (985 of ㅁ and ㄷ, 622 of ㅇ) showed them on any level; 15 readings of 로 or
// 루 as 모, 무, 두 or 우 did. Of the other letters only ㄹ's, ㅂ's and ㅐ's showed them.
bool StackedCountersDenyLetter(const CPlateRecogA& recog_a, const char* text, int kind) {
  const int at = kind == 19 ? 7 : 6;
  if (LetterIsOneOf(text, at, {"모", "무", "도", "두", "오", "우"})) return recog_a.StackedCountersBesideVowel(true);
  if (LetterIsOneOf(text, at, {"마", "머", "다", "더", "아", "어"})) return recog_a.StackedCountersBesideVowel(false);
  return false;
}

// Whether recogniser A's levels deny its own ㅈ letter by the consonant's top: most levels
// show an apex that begins 0.3 of the glyph's width or more from its left and reaches under
// 0.45 of it, a ㅅ's top (a 서 read 저 whose apex stands right of the middle). B's letters are
// not measured so, A's levels being of another reading where A did not read the letter.
bool ApexTopDeniesJieutA(const CPlateRecogA& recog_a, const char* text, int kind) {
  const int at = kind == 19 ? 7 : 6;
  if (LetterIsOneOf(text, at, {"조", "주"})) return recog_a.ApexTopBesideVowel(true);
  if (LetterIsOneOf(text, at, {"자", "저"})) return recog_a.ApexTopBesideVowel(false);
  return false;
}

// The same look the other way round: recogniser A's ㅅ letter whose levels mostly show a ㅈ's
// bar, reaching 0.65 of the glyph's width or more from under 0.35 of it (a 저 read 서 whole).
// Traced over the tuning sets: none of 352 right ㅅ letters A read, one wrong one.
bool BarTopDeniesSiotA(const CPlateRecogA& recog_a, const char* text, int kind) {
  const int at = kind == 19 ? 7 : 6;
  if (LetterIsOneOf(text, at, {"소", "수"})) return recog_a.BarTopBesideVowel(true);
  if (LetterIsOneOf(text, at, {"사", "서"})) return recog_a.BarTopBesideVowel(false);
  return false;
}

// Whether recogniser A's levels deny a reading's ㅂ: most levels show the consonant's
// middle standing in from both sides of the glyph and its foot open, the legs of a ㅅ or ㅈ
// where a ㅂ's posts and bottom bar would stand (a 사 or 자 read 바). Traced over the tuning
// sets' readings of 바, 버, 보 and 부 (either recogniser's, every candidate and pass): 3 of 679
// right ones marked, all on plates left unread; 14 of 44 wrong ones (ㅅ, ㅈ, ㄱ, ㄴ, ㄷ, ㄹ
// and ㅎ letters). Not 배: its ㅂ, cut narrow before two stems, stands in from its sides.
bool LegsApartDenyBieup(const CPlateRecogA& recog_a, const char* text, int kind) {
  const int at = kind == 19 ? 7 : 6;
  if (LetterIsOneOf(text, at, {"보", "부"})) return recog_a.LegsApartBesideVowel(true);
  if (LetterIsOneOf(text, at, {"바", "버"})) return recog_a.LegsApartBesideVowel(false);
  return false;
}

// The same look for a reading's ㅁ beside a vertical vowel: a ㅁ's posts and bottom bar close
// its foot as a ㅂ's do, where most levels show the consonant's middle standing in from both
// sides and its foot open (a 거 read 머 on levels of no layout, a 자 read 마). Traced over the
// tuning sets' readings of 마 and 머 (either recogniser's, every candidate and pass): none of
// 283 right ones marked, 5 of 24 wrong ones (거 read 머 four times, 자 read 마); over 9,600
// further frames none of 847 right ones nor of 93 wrong ones. Not over or under ㅗ and ㅜ.
bool LegsApartDenyMieum(const CPlateRecogA& recog_a, const char* text, int kind) {
  const int at = kind == 19 ? 7 : 6;
  return LetterIsOneOf(text, at, {"마", "머"}) && recog_a.LegsApartBesideVowel(false);
}

// Whether recogniser A's letter levels name ㅈ, a ㅈ letter read whole or the consonant read
// beside the vowel, on kJieutNamedLevels levels or more, and ㅇ on none: B's lone 아 beside them
// is a 자 whose ㅈ B took for a ring. Traced over the tuning sets and 9,600 further frames,
// B's lone 아 on the one-row commercial kinds beside such levels was a 자 both times (its ㅈ
// named on five and six levels); beside the right 아 the levels named ㅇ, or ㅈ on none.
constexpr int kJieutNamedLevels = 2;
bool JieutNamedOverIeungA(const CPlateRecogA& recog_a) {
  return recog_a.LevelsNamingConsonant('j') >= kJieutNamedLevels && recog_a.LevelsNamingConsonant('o') == 0;
}

void SetLetter(char* text, int kind, const char* letter) { std::memcpy(text + (kind == 19 ? 7 : 6), letter, 2); }

// Two candidates' character boxes overlap by at least half of the smaller one.
bool ShareDigits(const PixelRect& a, const PixelRect& b) {
  const int64_t ox = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
  const int64_t oy = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
  if (ox <= 0 || oy <= 0) return false;
  const int64_t area_a = static_cast<int64_t>(a.x1 - a.x0) * (a.y1 - a.y0);
  const int64_t area_b = static_cast<int64_t>(b.x1 - b.x0) * (b.y1 - b.y0);
  return 2 * ox * oy >= std::min(area_a, area_b);
}

// Whether a reading holds no character that was read: its digits and letter are all
// unread, and its region is unread or the 전국 the readers write for the kinds without one.
bool ReadsNothing(const char* text, int kind) {
  const int end = kind == 19 ? 13 : 12;
  for (int c = 4; c < end; ++c)
    if (!IsBlank(text[c])) return false;
  return CountBlanksIn(text, 0, 4) == 4 || std::memcmp(text, "전국", 4) == 0;
}

// Whether recogniser A's raw reading of a candidate (before the merge lends it recogniser
// B's fields) holds no upper row: A found no row of region name and number there (its
// row layout vote failed and left the row's bytes NUL), or read nothing at all.
bool UpperRowUnreadByA(const char* raw_a, int kind) { return raw_a[0] == '\0' || ReadsNothing(raw_a, kind); }

// Whether recogniser B is asked to read a candidate after recogniser A. Not on tall
// candidates. On the long plates and the plates with a stacked region (kinds 9, 10, 19)
// not where A read nothing: A's reader refuses a candidate whose boxes do not space as
// the kind's (a long plate's candidate that lost its first digit taken for kind 9), and
// B's template, which takes any six boxes near their places, would read it whole.
bool RecogniserBReads(const PLATECANDINFO& cand, const char* text_a) {
  if (cand.bTall != 0) return false;
  const int k = cand.pl_attr;
  return !((k == 9 || k == 10 || k == 19) && ReadsNothing(text_a, k));
}

// Recogniser B's kind-12 reader writes "--" where the letter place holds one flat bar on
// most levels. No plate's letter is a bar (it is a letter whose other strokes the
// binarisation lost, a 자's top bar): the letter is unread.
void BlankBarLetter(char* text, int kind) {
  if (kind == 12 && text[6] == '-' && text[7] == '-') text[6] = text[7] = ' ';
}

// The two recognisers read the letter differently, and recogniser A's own levels voted
// for another letter or read it unsurely: a letter A alone would leave unread does not
// stand against another reading.
bool DisputedLetterDoubtedByA(const char* letter_a, const char* letter_b, bool unanimous_a, bool unsure_a) {
  return std::memcmp(letter_a, letter_b, 2) != 0 && (!unanimous_a || unsure_a);
}

// The two recognisers read the same letter, recogniser A whole with a vowel the letter's
// glyph shows the other way (a tick seen left of the stem, settled as 바): B's reading of
// the same glyph shares the misreading rather than backing it (a 배 both read 버).
bool AgreedLetterOnWholeVowelShownOtherwise(const char* letter_a, const char* letter_b, const LetterDoubtA& doubt_a) {
  return std::memcmp(letter_a, letter_b, 2) == 0 && (doubt_a.path == 'w' || doubt_a.path == 'f') && doubt_a.thinVowel;
}

// The two recognisers read the same letter, recogniser A on its vertical-vowel path and
// thinly (no ㅏ's tick shown, a vowel part holding one stem where the kind carries ㅐ),
// and the letter is 바, the one plate letter whose ㅏ is a ㅐ short of a stem (B reads 바 for
// a 배 whose second stem it lost): B's reading shares the glyph's want of that stroke rather
// than backing A's (a 배 both read 바). B's other misreads are of the consonant (아 for 마),
// which a thin vowel says nothing of: a right 아 read thinly by both stands.
bool AgreedThinVowelOnBMisread(const char* letter_a, const char* letter_b, const LetterDoubtA& doubt_a) {
  return std::memcmp(letter_a, letter_b, 2) == 0 && doubt_a.path == 'v' && doubt_a.thinVowel &&
         LetterIs(letter_b, 0, "바");
}

// A 배 whose ㅐ the readers read as one vowel stroke: on the commercial kinds that carry 배 and
// no 버 (1, 3 and 12; a kind-10 candidate may be a long plate's, whose 버 is its own),
// recogniser A read 바 on its vertical-vowel path thinly (a vowel part of one stem and no ㅏ's
// tick: ㅐ's second stem) or 버 whole (the models' ㅓ is ㅐ's second stem with the tick left of
// it), recogniser B read 바 (its 버 settled so) or 아 of the same glyph, both read the class
// digits alike and B read the region, A none other (else the letter completes a field one
// reader misread: A's 21 for a 29, A's 광주 for a 대구, each where B read none). Traced over
// every frame of the tuning sets and 5,440 further frames: A's thin 바 beside B's 바 or 아 was a
// 배 on all 19 frames (5 with the checks met), its whole 버 on all 5 (2); A's 바 read on the same
// path without the thin mark beside B's 바 or 아 was a 바 on all 334.
const char* AeOfThinVowelOnCommercialKind(int kind_a, int kind_b, const char* raw_a, const char* raw_b,
                                          const char* letter_a, const char* letter_b, const LetterDoubtA& doubt_a) {
  auto ae_kind = [](int k) { return k == 1 || k == 3 || k == 12; };
  if (!ae_kind(kind_a) || !ae_kind(kind_b) || !LetterIsOneOf(letter_b, 0, {"바", "아"}) ||
      !ClassDigitsReadAlike(raw_a, raw_b) || !RegionReadByBUndisputed(raw_a, raw_b))
    return nullptr;
  const bool thin_ba = LetterIs(letter_a, 0, "바") && doubt_a.path == 'v' && doubt_a.thinVowel;
  const bool whole_beo = LetterIs(raw_a, 6, "버") && (doubt_a.path == 'w' || doubt_a.path == 'f');
  return thin_ba || whole_beo ? "배" : nullptr;
}

void BlankLetter(char* text, int kind) {
  const int at = kind == 19 ? 7 : 6;
  text[at] = text[at + 1] = ' ';
}

// Where the two read the letter differently and the merge kept recogniser A's (a 루 that
// B reads 무), B's entry of the candidate carries A's letter too: B's entry, complete with
// the region A left unread, wins the selection, and would read the letter the merge refused.
// Not a letter A's kind does not carry (a long plate's 아 against B's 오).
void LetterOfAInB(const char* a, int kind_a, char* b, int kind_b) {
  const char* letter_a = a + (kind_a == 19 ? 7 : 6);
  char* letter_b = b + (kind_b == 19 ? 7 : 6);
  if (IsBlank(letter_a[0]) || IsBlank(letter_a[1]) || IsBlank(letter_b[0]) || IsBlank(letter_b[1])) return;
  // A letter A's kind does not carry is a misread, left unread below: it outweighs nothing.
  if (!KindCarriesLetter(kind_a, letter_a)) return;
  std::memcpy(letter_b, letter_a, 2);
}

// A letter recogniser B read from its last crop only, after its usual boxes read
// nothing, is no second reading of a letter recogniser A read: it neither backs A's (it
// read 우 for 무 and 오 for 모 where A had, and the letter doubt had left A's unread) nor
// disputes it. Where A read the letter, B's is left unread before the merge.
void BlankLastCropLetterBesideA(const char* text_a, int kind_a, bool last_crop_b, char* text_b, int kind_b) {
  const int at = kind_a == 19 ? 7 : 6;
  if (last_crop_b && !IsBlank(text_a[at]) && !IsBlank(text_a[at + 1])) BlankLetter(text_b, kind_b);
}

// Whether recogniser A read the letter on another candidate of the frame over the same
// digits, on every level and not unsurely (and on that many sure levels at least).
bool ReadByAOnAnotherCandidate(const PlateInstance& inst, const char (*letter_a)[2], int m, int i,
                               const char* letter, int sure_levels) {
  for (int j = 0; j < m; ++j)
    if (j != i && inst.cands[j].bPresent && letter_a[j][0] != ' ' && std::memcmp(letter_a[j], letter, 2) == 0 &&
        inst.letterUnanimousA[j] && !LetterTooUnsureA(inst.letterDoubtA[j]) &&
        inst.letterDoubtA[j].sureLevels >= sure_levels && ShareDigits(inst.cands[i].rcChars, inst.cands[j].rcChars))
      return true;
  return false;
}

// Whether recogniser B's letter, whose vowel B guessed (its layout saw the consonant alone),
// differs from the letter recogniser A read surely: two levels or more under 0.6 by the
// models, no glyph rule against them (SplitLevelsOutweighedA). Traced over six sets' candidates
// where B's guessed-vowel letter differed from A's, B's was right on none (A's on 33 of 35,
// the other two A letters read unsurely).
bool GuessedLetterOfBBesideSureA(const char* letter_a, const char* letter_b, bool vowel_guessed_b,
                                 const LetterDoubtA& doubt_a) {
  return vowel_guessed_b && std::memcmp(letter_a, letter_b, 2) != 0 && SplitLevelsOutweighedA(doubt_a);
}

// The consonant of a plate letter, as the row of the plates' letters that holds it (a row
// holds the letters of one consonant); -1 for no plate letter.
int ConsonantRowOf(const char* letter) {
  static constexpr const char* kRows[][5] = {
      {"가", "거", "고", "구", nullptr}, {"나", "너", "노", "누", nullptr}, {"다", "더", "도", "두", nullptr},
      {"라", "러", "로", "루", nullptr}, {"마", "머", "모", "무", nullptr}, {"바", "버", "보", "부", "배"},
      {"사", "서", "소", "수", nullptr}, {"아", "어", "오", "우", nullptr}, {"자", "저", "조", "주", nullptr},
      {"하", "허", "호", nullptr, nullptr}};
  for (int r = 0; r < static_cast<int>(std::size(kRows)); ++r)
    for (const char* l : kRows[r])
      if (l != nullptr && LetterIs(letter, 0, l)) return r;
  return -1;
}

// Whether recogniser A read its letter surely (two levels or more under 0.6 by the models, no
// glyph rule against them, no thin vowel) and recogniser B a letter of another consonant.
// Traced over six sets' candidates where the two so differed, A's letter was right on all 51
// (9 of them left unread as a dispute); B's right letters against A's sure ones were all of
// A's consonant, a vowel apart.
bool SureLetterOfAAgainstOtherConsonantB(const char* letter_a, const char* letter_b, const LetterDoubtA& doubt_a) {
  const int row_a = ConsonantRowOf(letter_a);
  const int row_b = ConsonantRowOf(letter_b);
  return row_a >= 0 && row_b >= 0 && row_a != row_b && SplitLevelsOutweighedA(doubt_a) && !doubt_a.thinVowel;
}

// Recogniser A alone read a ㅂ over or under a horizontal vowel on the consonant path from one
// level, at a glyph rule's settled ratio (kRuleSettledRatio): the level's consonant crop was a
// sliver (12 to 14 pixels wide) the rule took for ㅂ's posts. Over the tuning sets and 9,600
// further frames all five such letters were wrong (모, 노, 누, 고 and 러 read 보 or 부); the
// right letters read so on one level (주, 도, 두, 모, 오, 우) had other consonants.
bool LoneRuleBieupOverBarA(const char* letter, const LetterDoubtA& doubt) {
  return LetterIsOneOf(letter, 0, {"보", "부"}) && doubt.path == 'h' && doubt.levelsRead == 1 &&
         std::fabs(doubt.ratio - kRuleSettledRatio) < 0.001f;
}

// Whether recogniser A alone read a ㄱ letter with its whole-letter models, every level that
// voted reading it, none surely and near the models' cut-off. ㄱ is the stroke other
// consonants leave where the rest of the glyph faded or merged (a bold brush face's 주 read
// 구 on seven levels, the ㅈ's legs run into one stroke). Over the tuning sets and 4,800
// further frames such ㄱ letters (ratio 0.75 or more) were right on 2 candidates (plates
// left unread) and wrong on 9 (two wrong plates, at 0.79); read so at 0.60-0.73 they were
// right on 6 of 12, five of them exact plates. A split vote is left to the split-level
// doubts (a 고 read on three votes of four stands).
constexpr float kFaintGiyeokRatio = 0.75f;
bool FaintGiyeokReadWholeA(const char* letter, const LetterDoubtA& doubt, bool unanimous) {
  return ConsonantRowOf(letter) == 0 && doubt.path == 'w' && unanimous && doubt.sureLevels == 0 &&
         doubt.ratio >= kFaintGiyeokRatio;
}

// Whether recogniser A's letter is one its one-label look read (path 'o',
// CPlateRecogA::ReadLevelsOfOneCarriedLetter12) on a candidate whose region name recogniser
// B did not read as the candidate holds it. The look's letters were right on every
// candidate it read over 7,680 frames of further sets, but the letter rests on the models'
// unsure levels alone and completes the reading: where B read no region name, A's name
// alone was wrong on two plates of six (제주 read 대구, 충남 read 경남), which the letter
// made wrong plates; where B read the name the candidate holds, none was.
bool OneLabelLetterBesideRegionOfAAlone(const LetterDoubtA& doubt, const char* text, const char* raw_b) {
  return doubt.path == 'o' && (CountBlanksIn(raw_b, 0, 4) > 0 || std::memcmp(raw_b, text, 4) != 0);
}

// Whether recogniser B read a letter of another consonant than recogniser A's, its models
// read that consonant surely on two levels or more (SureConsonantLevelsB), and none of its
// levels read A's consonant (consonants_b: ConsonantsReadB). Traced over the day frames of
// eight sets (3,840) and the night frames of the tuning sets (1,440), candidates where the
// two read letters of two consonants and B's was read surely on two levels: B's letter right
// on 10 (A's 마 against B's 아 four times, a 도 against a 너, a 구 against a 누), wrong on one,
// a night 자 read 사 where two of B's levels read A's ㅈ as well; with none of B's levels
// reading A's consonant, 9 right and none wrong.
bool SureConsonantOfBAgainstOtherA(const char* letter_a, const char* letter_b, int sure_levels_b,
                                   uint32_t consonants_b) {
  const int row_a = ConsonantRowOf(letter_a);
  const int row_b = ConsonantRowOf(letter_b);
  if (row_a < 0 || row_b < 0 || row_a == row_b || sure_levels_b < kSureConsonantLevelsB) return false;
  const char consonant_a = ConsonantOfCharCode(HangulToCharCode(letter_a));
  return consonant_a >= 'a' && consonant_a <= 'z' && (consonants_b & (1u << (consonant_a - 'a'))) == 0;
}

// Whether recogniser B's letter is one neither the candidate's kind nor B's own carries,
// where recogniser A read a letter both kinds carry, and not too thinly to stand against
// another letter of B (B's letter may be right where the kind was misjudged: a 부 read 도
// on one whole-letter level).
bool LetterOfBUncarriedBesideA(const PLATECANDINFO& cand_a, const PLATECANDINFO& cand_b, const char* letter_a,
                               const char* letter_b, const LetterDoubtA& doubt_a) {
  return cand_b.bPresent && !KindCarriesLetter(cand_a.pl_attr, letter_b) &&
         !KindCarriesLetter(cand_b.pl_attr, letter_b) && KindCarriesLetter(cand_a.pl_attr, letter_a) &&
         KindCarriesLetter(cand_b.pl_attr, letter_a) && !LetterTooThinAgainstB(doubt_a);
}

// The letter recogniser A read on a two-row candidate (kinds 1 and 3) over the same digits
// as one-row candidate i (kinds 8, 9 and 11), where neither reader read a letter on i: the
// two-row candidate takes the one-row plate for its lower row, and its letter is the
// plate's. Only a letter read on every level, not unsurely and on two sure levels at least
// stands there (as for B's letter backed by A on another candidate); null where none does.
const char* LetterOfTwoRowTwinA(const PlateInstance& inst, const char (*letter_a)[2], int m, int i) {
  const int k = inst.cands[i].pl_attr;
  if (!(k == 8 || k == 9 || k == 11)) return nullptr;
  for (int j = 0; j < m; ++j) {
    const int kj = inst.cands[j].pl_attr;
    if (j == i || !inst.cands[j].bPresent || !(kj == 1 || kj == 3) || letter_a[j][0] == ' ') continue;
    if (ReadByAOnAnotherCandidate(inst, letter_a, m, i, letter_a[j], 2)) return letter_a[j];
  }
  return nullptr;
}

// The letter standing in candidate i's reading after the letter decision: A's entry's, or
// B's where A's holds none; left as it is where neither holds one.
void StandingLetterOf(const PLATECANDINFO* cands, const char (*texts)[16], int m, int i, char* out) {
  const char* a = texts[i] + (cands[i].pl_attr == 19 ? 7 : 6);
  const char* b = texts[m + i] + (cands[m + i].pl_attr == 19 ? 7 : 6);
  const char* standing = !IsBlank(a[0]) ? a : cands[m + i].bPresent && !IsBlank(b[0]) ? b : nullptr;
  if (standing != nullptr) std::memcpy(out, standing, 2);
}

// Whether recogniser B's lone letter, standing in B's entry of a stacked plate's candidate
// (kind 10, which the merge leaves to each recogniser's entry), goes into A's entry: A's
// holds no letter, and the two entries read the class digits and the serial alike. Over
// 5,760 frames B's lone letters that stood on kind-10 candidates beside A's entry without
// one were right on all 25; with 400 stacked plates more the letter so taken completed 2
// plates, both exactly.
bool StackedLetterOfBForA(const PLATECANDINFO& cand_a, const PLATECANDINFO& cand_b, const char* a, const char* b) {
  return cand_a.pl_attr == 10 && cand_b.bPresent && cand_b.pl_attr == 10 && IsBlank(a[6]) && !IsBlank(b[6]) &&
         CountBlanksIn(a, 4, 6) == 0 && CountBlanksIn(a, 8, 12) == 0 && std::memcmp(a + 4, b + 4, 2) == 0 &&
         std::memcmp(a + 8, b + 8, 4) == 0;
}

// The letter of a long plate's candidate i (kind 19) from its stacked twin: a kind-10
// candidate over the same digits whose reading (A's entry) holds the long plate's last two
// class digits and its serial, all read alike, and on which a letter stood in the decision
// (`stood`: not B's alone of the letters it reads for another one). The kind-10 candidate
// reads the long plate's lower part as a stacked plate, its letter on its own crop. Neither
// reader of i may have read another letter (B's of that list aside). Null where no twin
// holds a letter the long plate carries. Over 6,360 frames (600 of them long plates alone)
// the letter so taken completed 8 plates, all exactly, and none wrongly; B's lone 무 on the
// twin, let in, read a 루 wrongly.
const char* LetterOfStackedTwin(const PLATECANDINFO* cands, const char (*texts)[16], const char (*stood)[2], int m,
                                int i, const char* letter_a, const char* letter_b) {
  const char* long_text = texts[i];
  if (CountBlanksIn(long_text, 5, 7) > 0 || CountBlanksIn(long_text, 9, 13) > 0) return nullptr;
  for (int j = 0; j < m; ++j) {
    if (j == i || !cands[j].bPresent || cands[j].pl_attr != 10 || stood[j][0] == ' ') continue;
    if (!ShareDigits(cands[i].rcChars, cands[j].rcChars) || std::memcmp(texts[j] + 4, long_text + 5, 2) != 0 ||
        std::memcmp(texts[j] + 8, long_text + 9, 4) != 0 || !KindCarriesLetter(19, stood[j]))
      continue;
    if (letter_a[0] != ' ' && std::memcmp(letter_a, stood[j], 2) != 0) continue;
    if (letter_b[0] != ' ' && std::memcmp(letter_b, stood[j], 2) != 0 && !LetterBMisreadsFor(letter_b)) continue;
    return stood[j];
  }
  return nullptr;
}

// A letter recogniser A read only from its area smoothed, on a class-digit plate (kinds 4
// and 6) whose digits a candidate of a layout with region shares where A found an upper
// row: the class digits may be that row's region number, and the smoothed glyph a
// fragment beside it (the class-digit twin of a region plate).
bool SmoothedLetterBesideAnUpperRow(const PlateInstance& inst, int m, int i) {
  if (!inst.letterDoubtA[i].smoothed) return false;
  for (int j = 0; j < m; ++j) {
    const int kj = inst.cands[j].pl_attr;
    if (j != i && inst.cands[j].bPresent && (kj <= 3 || kj == 12) &&
        ShareDigits(inst.cands[i].rcChars, inst.cands[j].rcChars) && !UpperRowUnreadByA(inst.rawTexts[j], kj))
      return true;
  }
  return false;
}

void BlankSerial(char* text, int kind) { std::memset(text + (kind == 19 ? 9 : 8), ' ', 4); }

// Whether a reading names a region: its four region bytes read, and not the 전국 of the
// kinds without one.
bool NamesRegion(const char* text) {
  return CountBlanksIn(text, 0, 4) == 0 && std::memcmp(text, "전국", 4) != 0;
}

// Two readings of one plate in a layout with region (the same class digits and serial,
// every one read) that name two regions: the finder's two boxes of the plate read its
// name differently, and either may be the misread. The region is left unread in both.
void BlankRegionsReadingsDispute(const PLATECANDINFO* cands, char (*texts)[16], int entries) {
  auto region_layout = [](int kind) { return kind <= 3 || kind == 10 || kind == 12; };
  bool disputed[kPlateEntries] = {};
  for (int j = 0; j < entries; ++j)
    for (int k = j + 1; k < entries; ++k) {
      if (!cands[j].bPresent || !cands[k].bPresent || !region_layout(cands[j].pl_attr) ||
          !region_layout(cands[k].pl_attr) || !NamesRegion(texts[j]) || !NamesRegion(texts[k]) ||
          !IsPlateTextRangeComplete(4, 6, texts[j]) || !IsPlateTextRangeComplete(8, 12, texts[j]) ||
          std::memcmp(texts[j] + 4, texts[k] + 4, 2) != 0 || std::memcmp(texts[j] + 8, texts[k] + 8, 4) != 0 ||
          std::memcmp(texts[j], texts[k], 4) == 0)
        continue;
      disputed[j] = disputed[k] = true;
    }
  for (int j = 0; j < entries; ++j)
    if (disputed[j]) std::memset(texts[j], ' ', 4);
}

// The two recognisers named two regions on one plate, and the merge took B's whole region
// part (name and class digits) over A's name. Recogniser B names some regions by the
// row's box layout alone, recogniser A from the name's glyphs; neither is sure enough to
// overrule the other, and a wrong region fines the wrong person: the region is left
// unread in both readings.
void BlankDisputedRegion(const char* region_a, char* a, char* b) {
  if (!NamesRegion(region_a) || !NamesRegion(b) || std::memcmp(region_a, b, 4) == 0) return;
  if (!IsPlateTextRangeComplete(0, 6, b)) return;
  std::memset(a, ' ', 4);
  std::memset(b, ' ', 4);
}

// Recogniser A read the name (`region_a`, its reading before the merge copied B's region
// part over it) surely on four levels or more, no level reading another name, and B named
// another region: A's name stands in both readings (B's table reads 울산 as 부산 where
// its row shows 산 alone). Where it holds, the dispute does not blank the region.
bool KeepRegionAReadOnManyLevels(uint8_t many_levels_name, const char* region_a, char* a, char* b) {
  if (many_levels_name == 0 || !NamesRegion(region_a) || !NamesRegion(b) || std::memcmp(region_a, b, 4) == 0)
    return false;
  char name[5] = {static_cast<char>(many_levels_name), 0, 0, 0, 0};
  RegionCodeToName(name);
  if (std::memcmp(name, region_a, 4) != 0) return false;
  std::memcpy(a, region_a, 4);
  std::memcpy(b, region_a, 4);
  return true;
}

// Whether a reading's region is 경남 or 경북.
bool RegionIsKyeongProvince(const char* text) {
  return std::memcmp(text, "경남", 4) == 0 || std::memcmp(text, "경북", 4) == 0;
}

// Recogniser A left the region unread (`region_a`, its reading before the merge copied
// B's region part over it), but most of its levels read one name (unsurely) and
// recogniser B named another region. Names of one province part (경남 and 전남) are
// not set against each other (their province is the first syllable's), unless the
// first-syllable model backs A's province on every level and B's on none
// (`province_backed`: 강 with 경 second against B's 전북). Both leave it
// unread, as where A named the other region; also where B left its class digits unread
// (B's region would otherwise stand in B's entry, and the passes' merge completes the
// digits from A's reading).
bool BlankRegionALevelsDispute(uint8_t levels_name, bool province_backed, const char* region_a, char* a, char* b) {
  if (levels_name == 0 || NamesRegion(region_a) || !NamesRegion(b)) return false;
  char name[5] = {static_cast<char>(levels_name), 0, 0, 0, 0};
  RegionCodeToName(name);
  if (std::memcmp(name, b, 4) == 0) return false;
  const auto part = [](const char* text, const char* syllable) { return std::memcmp(text + 2, syllable, 2) == 0; };
  if (!province_backed && ((part(name, "남") && part(b, "남")) || (part(name, "북") && part(b, "북")))) return false;
  std::memset(a, ' ', 4);
  std::memset(b, ' ', 4);
  return true;
}

// The first pass left the region unread where the one level of recogniser A that read the
// row named another region, surely, than recogniser B (`disputed_by_a`, A's name): in the
// dispute of the two passes its region counts as read so, and a second pass that names
// another region (B's again, A reading no name there) is disputed as the first pass was.
// Not where A's dispute rested on levels read unsurely: a second pass whose levels read
// more of the row reads it better.
void RegionDisputedByAAsFirstRead(uint8_t disputed_by_a, char* first_read) {
  if (disputed_by_a == 0 || CountBlanksIn(first_read, 0, 4) != 4) return;
  char name[5] = {static_cast<char>(disputed_by_a), 0, 0, 0, 0};
  RegionCodeToName(name);
  std::memcpy(first_read, name, 4);
}

// Kinds that differ only by the plate's width share a layout.
int LayoutOfKind(int kind) {
  switch (kind) {
    case 2: return 0;
    case 3: return 1;
    case 6: return 4;
    case 11: return 8;
    default: return kind;
  }
}

// A construction plate's digit recogniser A left unread and B read surely (a score of 0.5
// or less; B's lone digits there are right as a rule, its misreads of the faces A refuses
// scoring over 0.55): B's digit stands.
bool SureDigitOfBAlone(char digit_b, float score_b) {
  return digit_b >= '0' && digit_b <= '9' && score_b >= 0.0f && score_b <= 0.5f;
}

// A construction plate's digit recogniser A read near the cut-off, or read differently on
// some pass, and kept aside as unsure (CPlateRecogA::m_unsureDigits), where recogniser B read
// the same digit: both readers read it, and it stands as a digit read alike.
bool ConstructionDigitKeptAsideByA(int kind_a, int kind_b, char raw_a, char unsure_a, char raw_b) {
  return kind_a == 12 && kind_b == 12 && IsBlank(raw_a) && unsure_a >= '0' && unsure_a <= '9' && raw_b == unsure_a;
}

// A construction plate's class digit recogniser A left unread, where B read it at 0.6 or
// surer and the two read the other class digit alike: B's row stands on the same glyphs as
// A's, and its digit there is taken (the 0.5 bound of SureDigitOfBAlone holds elsewhere).
bool ClassDigitOfBBesideSharedPartner(const char* raw_a, const char* raw_b, int place, float score_b) {
  if (place < 4 || place > 5) return false;
  const char digit_b = raw_b[place];
  const int partner = place == 4 ? 5 : 4;
  const char pa = raw_a[partner];
  return IsBlank(raw_a[place]) && digit_b >= '0' && digit_b <= '9' && score_b >= 0.0f && score_b <= 0.6f &&
         pa >= '0' && pa <= '9' && pa == raw_b[partner];
}

// A letter recogniser A read only from levels whose strokes matched no layout (path 'f')
// is its weakest reading of a letter. It completes a plate whose class digits A read
// alone: where recogniser B read the candidate in the same layout and left both class
// digits unread, those digits rest on A alone as well (a 38 read 03 was completed so),
// and the letter is left unread.
bool WholeLetterWithoutLayoutUnbacked(const LetterDoubtA& doubt, const PLATECANDINFO& cand_a,
                                      const PLATECANDINFO& cand_b, const char* raw_b) {
  if (doubt.path != 'f' || !cand_b.bPresent || LayoutOfKind(cand_b.pl_attr) != LayoutOfKind(cand_a.pl_attr))
    return false;
  const int first = 4;
  const int end = cand_a.pl_attr == 19 ? 7 : 6;
  return CountBlanksIn(raw_b, first, end) == end - first;
}

// The second pass reads again a frame whose first reading was incomplete: a field that
// both passes read, of the same layout, and that they read differently is left unread.
void BlankFieldsThePassesDispute(const PLATEIMAGEINFO& first, PLATEIMAGEINFO* second) {
  if (LayoutOfKind(first.pl_attr) != LayoutOfKind(second->pl_attr)) return;
  static constexpr int kFields[] = {0, 4, 6, 8, 12};
  static constexpr int kFields19[] = {0, 4, 7, 9, 13};
  const int* at = second->pl_attr == 19 ? kFields19 : kFields;
  for (int f = 0; f < 4; ++f) {
    bool both_read = true;
    for (int c = at[f]; c < at[f + 1]; ++c)
      if (IsBlank(first.szPlateText[c]) || IsBlank(second->szPlateText[c])) both_read = false;
    if (both_read && std::memcmp(first.szPlateText + at[f], second->szPlateText + at[f], static_cast<size_t>(at[f + 1] - at[f])) != 0)
      std::memset(second->szPlateText + at[f], ' ', static_cast<size_t>(at[f + 1] - at[f]));
  }
}

// A class number the second pass reads as one digit, written 0X, where recogniser A's
// first pass read that X as the first of two digits (its second place unread): the row
// lost the second digit on one pass (61 read as the one digit 6, written 06), and which
// place the X holds is in dispute. Traced: A's first-pass first digits with the second
// unread stood on two-digit numbers 119 times of 120.
void BlankLoneDigitTheFirstPassReadFirst(char first_digit_a, char* text) {
  if (first_digit_a < '1' || first_digit_a > '9' || text[4] != '0' || text[5] != first_digit_a) return;
  text[4] = text[5] = ' ';
}

// The second pass reads at full size, and on some plates cuts a field worse than the
// first pass did: a field that the second pass left wholly unread and the first read
// whole is taken from the first, where both passes read the same plate (each plate box's
// centre inside the other) in the same layout.
// Whether the two passes' results read one plate (each plate box's centre inside the
// other) in one layout.
bool OnePlateInOneLayout(const PLATEIMAGEINFO& first, const PLATEIMAGEINFO& second) {
  if (LayoutOfKind(first.pl_attr) != LayoutOfKind(second.pl_attr)) return false;
  const PixelRect& a = first.rcPlate;
  const PixelRect& b = second.rcPlate;
  return PointInRect((a.x0 + a.x1) / 2, (a.y0 + a.y1) / 2, b) && PointInRect((b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2, a);
}

// Whether the first pass's reading began a glyph later than the second's: the first three
// digits of its serial are the second's last three, read alike, and its last place, past
// the plate's end, is unread (a kind-19 reading of a kind-10 plate: its class digits took
// the letter's place and its serial read 168 and an unread place, where the second pass
// read 7168). The first read other glyphs than its layout's at every place, and reading
// more characters does not make it the surer reading.
bool FirstSerialBeganAGlyphLate(const PLATEIMAGEINFO& first, const PLATEIMAGEINFO& second) {
  const char* a = first.szPlateText + (first.pl_attr == 19 ? 9 : 8);
  const char* b = second.szPlateText + (second.pl_attr == 19 ? 9 : 8);
  for (int i = 0; i < 3; ++i)
    if (a[i] < '0' || a[i] > '9' || a[i] != b[i + 1]) return false;
  return IsBlank(a[3]) && b[0] >= '0' && b[0] <= '9';
}

// The second pass's chosen candidate had its letter left unread for its consonant's strokes
// (the looks of strokesDenyA and strokesDenyB): where the first pass read that same letter,
// it is not taken from the first pass. The second pass reads the plate at full size, and
// its levels showed the stroke that denies the letter where the first pass's did not (a 더
// read 너 whose ㄷ's bar the full-size levels showed closed over its inside).
void LetterDeniedOnTheSecondPass(const char* denied, PLATEIMAGEINFO* first) {
  const int at = first->pl_attr == 19 ? 7 : 6;
  if (IsBlank(denied[0]) || std::memcmp(first->szPlateText + at, denied, 2) != 0) return;
  first->szPlateText[at] = first->szPlateText[at + 1] = ' ';
}

void TakeFieldsOnlyTheFirstPassRead(const PLATEIMAGEINFO& first, PLATEIMAGEINFO* second) {
  if (!OnePlateInOneLayout(first, *second)) return;
  static constexpr int kFields[] = {0, 4, 6, 8, 12};
  static constexpr int kFields19[] = {0, 4, 7, 9, 13};
  const int* at = second->pl_attr == 19 ? kFields19 : kFields;
  char* text = second->szPlateText;
  bool taken = false;
  for (int f = 0; f < 4; ++f) {
    bool first_whole = true;
    bool second_blank = true;
    for (int c = at[f]; c < at[f + 1]; ++c) {
      if (IsBlank(first.szPlateText[c])) first_whole = false;
      if (!IsBlank(text[c])) second_blank = false;
    }
    if (first_whole && second_blank) {
      std::memcpy(text + at[f], first.szPlateText + at[f], static_cast<size_t>(at[f + 1] - at[f]));
      taken = true;
    }
  }
  // The other fields' unread places read as blanks, not as the text's end.
  if (taken)
    for (int c = 0; c < at[4]; ++c)
      if (text[c] == '\0') text[c] = ' ';
}

// The characters a reading read: its digits, its letter and, on the kinds that carry a
// region name, its region syllables (the kinds without one write theirs).
int ReadCharacterCount(const PLATEIMAGEINFO& info) {
  const int kind = info.pl_attr;
  const char* text = info.szPlateText;
  const int letter = kind == 19 ? 7 : 6;
  auto syllable = [text](int at) { return !IsBlank(text[at]) && !IsBlank(text[at + 1]) ? 1 : 0; };
  int n = syllable(letter);
  if (kind <= 3 || kind == 10 || kind == 12) n += syllable(0) + syllable(2);
  for (int c = 4; c < letter + 6; ++c)
    if (c != letter && c != letter + 1 && !IsBlank(text[c])) ++n;
  return n;
}

// Whether the result's text is read whole; its unread places become blanks. A kind-19
// text has thirteen characters: its last serial digit stands past the twelve of the others.
bool ResultComplete(PLATEIMAGEINFO* info) {
  const bool head = IsPlateTextComplete(info->szPlateText) != 0;
  const bool tail = info->pl_attr != 19 || IsPlateTextRangeComplete(12, 13, info->szPlateText) != 0;
  return head && tail;
}

// The serial's ink and ground on the searched image: the means of its four boxes' pixels
// below and above their mean (the characters of these kinds are dark on a light plate).
// False where the boxes hold no pixel of either side or the two are under 20 grey levels
// apart.
bool SerialInkAndGround(Rows work, int aw, int ah, const PixelRect* b, int n, float* ink, float* ground) {
  int64_t sum = 0;
  int64_t count = 0;
  for (int i = n - 4; i < n; ++i)
    for (int y = std::max(b[i].y0, 0); y < std::min(b[i].y1, ah); ++y)
      for (int x = std::max(b[i].x0, 0); x < std::min(b[i].x1, aw); ++x) {
        sum += work[y][x];
        ++count;
      }
  if (count == 0) return false;
  const float mean = static_cast<float>(sum) / static_cast<float>(count);
  int64_t sums[2] = {0, 0};
  int64_t counts[2] = {0, 0};
  for (int i = n - 4; i < n; ++i)
    for (int y = std::max(b[i].y0, 0); y < std::min(b[i].y1, ah); ++y)
      for (int x = std::max(b[i].x0, 0); x < std::min(b[i].x1, aw); ++x) {
        const int side = static_cast<float>(work[y][x]) > mean ? 1 : 0;
        sums[side] += work[y][x];
        ++counts[side];
      }
  if (counts[0] == 0 || counts[1] == 0) return false;
  *ink = static_cast<float>(sums[0]) / static_cast<float>(counts[0]);
  *ground = static_cast<float>(sums[1]) / static_cast<float>(counts[1]);
  return *ground - *ink >= 20.0f;
}

// The share of the columns 0.2 to 1.2 digit widths left of a one-row reading's first
// class digit that hold a character's ink with the plate's ground just above or below it:
// where a long plate's first class digit stands when the finder's boxes and the reading
// began at its second. The first class digit is the finder's sixth box from the last (two
// class digits and the serial; the letter has no box), on the searched image. A short
// plate's clear margin, its edge and the ground beyond it leave few such columns. Also
// counts into `stem_columns` (where given) the columns whose ink runs over eight tenths of
// the box's height with ground both above and below it.
float DigitInkLeftOfFirstBox(Rows work, int aw, int ah, const PLATECANDINFO& cand, const PLATESEGINFO& seg,
                             int* stem_columns) {
  if (stem_columns) *stem_columns = 0;
  const int n = std::min<int>(seg.byCount, 10);
  if (n < 6) return 0.0f;
  PixelRect b[10];
  for (int i = 0; i < n; ++i)
    b[i] = {seg.rcChar[i].x0 + cand.wLeft, seg.rcChar[i].y0 + cand.wTop, seg.rcChar[i].x1 + cand.wLeft,
            seg.rcChar[i].y1 + cand.wTop};
  auto mean = [&](int x0, int x1, int y0, int y1) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, aw);
    y1 = std::min(y1, ah);
    int64_t sum = 0;
    int64_t count = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        sum += work[y][x];
        ++count;
      }
    return count > 0 ? static_cast<float>(sum) / static_cast<float>(count) : -1.0f;
  };
  float ink = 0.0f, ground = 0.0f;
  if (!SerialInkAndGround(work, aw, ah, b, n, &ink, &ground)) return 0.0f;
  const float cut = (ground + ink) / 2.0f;
  const float ground_limit = ground - 0.3f * (ground - ink);  // brighter than this is ground
  auto is_ground = [&](float v) { return v > ground_limit; };
  int widths[10];
  for (int i = 0; i < n; ++i) widths[i] = b[i].x1 - b[i].x0;
  std::sort(widths, widths + n, std::greater<int>());
  const float dw = (static_cast<float>(widths[1]) + static_cast<float>(widths[2])) / 2.0f;
  const PixelRect& first = b[n - 6];
  const int x0 = std::max(static_cast<int>(static_cast<float>(first.x0) - 1.2f * dw), 0);
  const int x1 = std::clamp(static_cast<int>(static_cast<float>(first.x0) - 0.2f * dw), 0, aw);
  const int y0 = std::max(first.y0, 0);
  const int y1 = std::min(first.y1, ah);
  if (x1 - x0 < 4 || y1 - y0 < 8 || static_cast<float>(x1 - x0) < 0.6f * dw) return 0.0f;
  int character = 0;
  for (int x = x0; x < x1; ++x) {
    int count = 0;
    for (int y = y0; y < y1; ++y)
      if (static_cast<float>(work[y][x]) < cut) ++count;
    if (count * 10 < (y1 - y0) * 3) continue;
    if (stem_columns && count * 10 >= (y1 - y0) * 8 && is_ground(mean(x, x + 1, first.y0 - 3, first.y0)) &&
        is_ground(mean(x, x + 1, first.y1, first.y1 + 3)))
      ++*stem_columns;
    if (is_ground(mean(x, x + 1, first.y0 - 3, first.y0)) || is_ground(mean(x, x + 1, first.y1, first.y1 + 3)))
      ++character;
  }
  return static_cast<float>(character) / static_cast<float>(x1 - x0);
}

// A long plate's lost first class digit that is a 1 fills few of the columns that
// DigitInkLeftOfFirstBox counts, as few as a short plate's edge or bolt. Its stem, though,
// runs over eight tenths of the digits' height with the plate's ground both above and
// below it; a short plate's edge, the ground beyond it or a bolt never does (traced: no
// such column on a short plate, three or more beside a long plate's 1).
bool OneStemLeftOfFirstBox(int stem_columns) { return stem_columns >= 2; }

// A long plate's first 1 in its box, in tenths of the box's height: its stem's columns
// are inked over kLongOneBodyTenths (the long plates' 1s traced: 0.93-1.0), the plate's
// ground left of it under kLongOneClearTenths (0-0.15 traced: a flag, a speck); beyond the
// edge of the two kind-9 plates traced no column was clear.
constexpr int kLongOneBodyTenths = 5;
constexpr int kLongOneClearTenths = 2;

// Whether a long plate's first class digit box (the finder's seventh box from the last:
// three class digits and the serial) holds a 1 standing on the plate's ground: the glyph's
// first column inked over kLongOneBodyTenths of the box's height has a clear column within
// half the box's width to its left. Ink and ground are the box's own (its darkest and
// brightest tenths, half a box's width either side included), as a shadow may darken the
// plate there. A short plate read long from its edge has the frame line and the dark
// ground beyond the plate there, inked on to the left. True (no evidence against the 1)
// where the box is not measured: fewer than seven boxes, or no ink apart from ground
// (under 20 grey levels).
bool OneStemInLongFirstBox(Rows work, int aw, int ah, const PLATECANDINFO& cand, const PLATESEGINFO& seg) {
  const int n = std::min<int>(seg.byCount, 10);
  if (n < 7) return true;
  const PixelRect& c = seg.rcChar[n - 7];
  const int w = c.x1 - c.x0;
  const int x0 = std::max(c.x0 + cand.wLeft - w / 2, 0);
  const int x1 = std::min(c.x1 + cand.wLeft + w / 2, aw);
  const int y0 = std::max(c.y0 + cand.wTop, 0);
  const int y1 = std::min(c.y1 + cand.wTop, ah);
  if (w < 3 || x1 - x0 < 3 || y1 - y0 < 8) return true;
  std::vector<uint8_t> px;
  px.reserve(static_cast<size_t>((x1 - x0) * (y1 - y0)));
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) px.push_back(work[y][x]);
  std::sort(px.begin(), px.end());
  const float lo = px[px.size() / 10];
  const float hi = px[px.size() * 9 / 10];
  if (hi - lo < 20.0f) return true;
  const float cut = (hi + lo) / 2.0f;
  const int h = y1 - y0;
  const int box0 = std::max(c.x0 + cand.wLeft, 0);
  const int box1 = std::min(c.x1 + cand.wLeft, aw);
  std::vector<int> ink(static_cast<size_t>(x1 - x0), 0);
  for (int x = x0; x < x1; ++x)
    for (int y = y0; y < y1; ++y)
      if (static_cast<float>(work[y][x]) < cut) ++ink[static_cast<size_t>(x - x0)];
  // The glyph's first column inked over half the box's height, in the box.
  int body = box0;
  while (body < box1 && 10 * ink[static_cast<size_t>(body - x0)] < kLongOneBodyTenths * h) ++body;
  if (body == box1) return false;
  for (int x = body - 1; x >= std::max(body - w / 2, x0); --x)
    if (10 * ink[static_cast<size_t>(x - x0)] < kLongOneClearTenths * h) return true;
  return false;
}

// Whether a whole character stands 0.1 to 1.2 digit widths left of a one-row reading's first
// class digit (or, with `right_of_last`, right of its serial's last digit): ink (darker than
// the middle of the serial's ink and ground) on every row of one run (a one-row gap bridged)
// that spans 0.8 to 1.2 of that box's height, with a clear row above and below it within a
// third of the box's height, and with as much ink as a digit's strokes (0.12 digit widths a
// row on average). A long plate's lost first digit stands so where its strokes fill few
// whole columns (the open side of a 3, thin strokes) or where a tilted plate sets it a few
// rows above the box. Traced on the one-row readings of kinds 8, 9 and 11: a short plate's
// edge line holds 0.03-0.06 a row, its frame or the ground beyond it runs 1.24 of the
// height or more; a long plate's lost digit 0.19-0.63 over 0.94-1.16.
bool CharacterBesideTheRow(Rows work, int aw, int ah, const PLATECANDINFO& cand, const PLATESEGINFO& seg,
                           bool right_of_last = false) {
  const int n = std::min<int>(seg.byCount, 10);
  if (n < 6) return false;
  PixelRect b[10];
  for (int i = 0; i < n; ++i)
    b[i] = {seg.rcChar[i].x0 + cand.wLeft, seg.rcChar[i].y0 + cand.wTop, seg.rcChar[i].x1 + cand.wLeft,
            seg.rcChar[i].y1 + cand.wTop};
  float ink = 0.0f, ground = 0.0f;
  if (!SerialInkAndGround(work, aw, ah, b, n, &ink, &ground)) return false;
  const float cut = (ground + ink) / 2.0f;
  int widths[10];
  for (int i = 0; i < n; ++i) widths[i] = b[i].x1 - b[i].x0;
  std::sort(widths, widths + n, std::greater<int>());
  const float dw = (static_cast<float>(widths[1]) + static_cast<float>(widths[2])) / 2.0f;
  const PixelRect& first = right_of_last ? b[n - 1] : b[n - 6];
  const int h = first.y1 - first.y0;
  const int x0 = right_of_last ? std::clamp(static_cast<int>(static_cast<float>(first.x1) + 0.1f * dw), 0, aw)
                               : std::max(static_cast<int>(static_cast<float>(first.x0) - 1.2f * dw), 0);
  const int x1 = right_of_last ? std::min(static_cast<int>(static_cast<float>(first.x1) + 1.2f * dw), aw)
                               : std::clamp(static_cast<int>(static_cast<float>(first.x0) - 0.1f * dw), 0, aw);
  const int y0 = first.y0 - h / 3;
  const int y1 = first.y1 + h / 3;
  if (x1 - x0 < 4 || h < 8 || y0 < 0 || y1 > ah || static_cast<float>(x1 - x0) < 0.6f * dw) return false;
  auto dark_in_row = [&](int y) {
    int dark = 0;
    for (int x = x0; x < x1; ++x)
      if (static_cast<float>(work[y][x]) < cut) ++dark;
    return dark;
  };
  const int middle = (first.y0 + first.y1) / 2;
  if (dark_in_row(middle) == 0 && dark_in_row(middle - 1) == 0 && dark_in_row(middle + 1) == 0) return false;
  int top = middle;
  while (top > y0 && (dark_in_row(top - 1) > 0 || (top - 2 >= y0 && dark_in_row(top - 2) > 0))) --top;
  int bottom = middle;
  while (bottom < y1 - 1 && (dark_in_row(bottom + 1) > 0 || (bottom + 2 < y1 && dark_in_row(bottom + 2) > 0))) ++bottom;
  if (top <= y0 || bottom >= y1 - 1) return false;  // no clear row above or below
  const int run = bottom - top + 1;
  if (run * 10 < h * 8 || run * 10 > h * 12) return false;
  int dark = 0;
  for (int y = top; y <= bottom; ++y) dark += dark_in_row(y);
  return static_cast<float>(dark) >= 0.12f * dw * static_cast<float>(run);
}

// The space between a one-row reading's second class digit and its serial's first digit
// (the letter's place; the letter has no box of the finder's) in digit widths. Read kinds
// 8, 9 and 11 leave at most 2.5 there; a serial whose boxes skipped a narrow digit (a long
// plate's 1 beside its letter) leaves a digit's width more.
float LetterGapInDigitWidths(const PLATESEGINFO& seg) {
  const int n = std::min<int>(seg.byCount, 10);
  if (n < 6) return 0.0f;
  int widths[10];
  for (int i = 0; i < n; ++i) widths[i] = seg.rcChar[i].x1 - seg.rcChar[i].x0;
  std::sort(widths, widths + n, std::greater<int>());
  const float dw = (static_cast<float>(widths[1]) + static_cast<float>(widths[2])) / 2.0f;
  if (dw <= 0.0f) return 0.0f;
  return static_cast<float>(seg.rcChar[n - 4].x0 - seg.rcChar[n - 5].x1) / dw;
}

void SetNoPlate(PLATEIMAGEINFO* info) {
  info->nPlateW = 156;
  info->nPlateH = 78;
  info->rcPlate = kNoPlateBox;
}

void CutPlateImages(PLATEIMAGEINFO* info);

// Hands the chosen candidate's saved plate image out in ppPlateImage.
void CopyPlateImage(const SavedPlate& plate, PLATEIMAGEINFO* info) {
  if (!info->ppPlateImage) return;
  const int w = std::clamp(info->nPlateW, 0, kSavedPlateSize);
  const int h = std::clamp(info->nPlateH, 0, kSavedPlateSize);
  plate.CopyOut(info->ppPlateImage, w, h);
}

void RefinePlateResult(PLATEIMAGEINFO* info, const PLATECANDINFO& cand, const char* text) {
  info->nPlateW = cand.wWidth;
  info->nPlateH = cand.wHeight;
  std::memcpy(info->szPlateText, text, 16);
  info->szPlateText[14] = static_cast<char>(cand.bTall);
  info->nFinderGray = cand.byFinderGray;
  info->nPlateGray = cand.byGray;
  info->rcPlate = cand.rcPlate;
  info->rcChars = cand.rcChars;
  info->pl_attr = cand.pl_attr;

  if (info->nRefPlateWidth != 0) {
    const int w = info->rcPlate.x1 - info->rcPlate.x0;
    const bool wide = w > 1.15 * info->nRefPlateWidth;
    int& k = info->pl_attr;
    if (k == 4 || k == 6) k = wide ? 6 : 4;
    if (k == 0 || k == 2) k = wide ? 2 : 0;
    if (k == 1 || k == 3) k = wide ? 3 : 1;
    if (k == 8 || k == 11) k = wide ? 11 : 8;
  }

  // The plate box from the character box and the fractions of the kind.
  static constexpr double kFractions[20][4] = {
      {-0.46, -0.28, 0.11, 0.08}, {-0.35, -0.28, 0.08, 0.08}, {-0.35, -0.28, 0.06, 0.08},
      {-0.36, -0.28, 0.09, 0.08}, {-0.05, -0.20, 0.07, 0.04}, {-0.10, -0.04, 0.13, 0.04},
      {-0.09, -0.23, 0.10, 0.05}, {-0.10, -0.04, 0.13, 0.04}, {-0.03, -0.15, 0.06, 0.09},
      {-0.11, -0.04, 0.13, 0.06}, {-0.23, -0.04, 0.10, 0.04}, {-0.03, -0.14, 0.04, 0.08},
      {-0.07, -0.22, 0.08, 0.05}, {-0.45, -0.38, 0.14, 0.18}, {-0.07, -0.22, 0.08, 0.05},
      {-0.07, -0.22, 0.08, 0.05}, {-0.07, -0.22, 0.08, 0.05}, {-0.07, -0.22, 0.08, 0.05},
      {-0.07, -0.22, 0.08, 0.05}, {-0.10, -0.06, 0.07, 0.06},
  };
  const int kind = info->pl_attr;
  double f[4] = {0, 0, 0, 0};  // kinds without a row keep the character box
  if (kind >= 0 && kind < 20)
    for (int i = 0; i < 4; ++i) f[i] = kFractions[kind][i];
  if (kind == 19 && cand.bFailed == 1) f[0] = -0.18;
  const PixelRect& c = info->rcChars;
  const double d = c.x1 - c.x0;
  const int sx = info->rcSearch.x0;
  const int sy = info->rcSearch.y0;
  PixelRect box{static_cast<int32_t>(sx + c.x0 + f[0] * d), static_cast<int32_t>(sy + c.y0 + f[1] * d),
                static_cast<int32_t>(sx + c.x1 + f[2] * d), static_cast<int32_t>(sy + c.y1 + f[3] * d)};
  box.x1 = std::max(box.x1, box.x0 + 20);
  box.y1 = std::max(box.y1, box.y0 + 20);
  // The box is cut from the camera image: it stays inside it.
  box.x0 = std::clamp(box.x0, 0, std::max(info->nWidth - 1, 0));
  box.y0 = std::clamp(box.y0, 0, std::max(info->nHeight - 1, 0));
  box.x1 = std::clamp(box.x1, box.x0 + 1, std::max(info->nWidth, box.x0 + 1));
  box.y1 = std::clamp(box.y1, box.y0 + 1, std::max(info->nHeight, box.y0 + 1));
  info->rcPlate = box;
  CutPlateImages(info);
}

// Cuts the result's plate box from the camera image into ppPlateBox and resamples it into
// ppWindow at the kind's normalised size.
void CutPlateImages(PLATEIMAGEINFO* info) {
  const PixelRect& box = info->rcPlate;
  const int kind = info->pl_attr;
  const int bw = box.x1 - box.x0;
  const int bh = box.y1 - box.y0;
  if (info->nWidth <= 0 || info->nHeight <= 0 || !info->ppPlateBox) return;
  for (int y = 0; y < bh; ++y) std::memcpy(info->ppPlateBox[y], info->ppSource[box.y0 + y] + box.x0, static_cast<size_t>(bw));

  int ow = 334;
  int oh = 87;
  if ((kind >= 0 && kind <= 7) || kind == 13) {
    ow = 210;
    oh = 110;
  } else if (kind == 8) {
    ow = 310;
    oh = 146;
  } else if (kind == 12) {
    ow = 350;
    oh = 149;
  } else if (kind == 19) {
    ow = 360;
    oh = 87;
  }
  ResampleRectBilinear({0, 0, bw, bh}, info->ppPlateBox, ow, oh, info->ppWindow);
  info->nPlateW = ow;
  info->nPlateH = oh;
}

// Whether recogniser A's lone class digit is backed by the number readers' levels: every
// level of B's that named a digit came nearest to it, or every level of A's own did and B's
// named no other digit. Never a 1: a stem or stroke cut from another glyph (a 7's, a 2's)
// reads as 1 on every level of both readers alike. Traced over A's lone class digits at
// 0.70-0.75 that the doubt left unread on generated frames: where A's levels came
// nearest to the reading's whole pair it was right at 12 places of 13 (the other a 9 read
// 3 that LevelsDoubtDigitAsNine now doubts); where they split, 34 of 40.
bool LoneClassDigitBackedByLevels(DigitReading a, DigitReading b) {
  if (a.digit == '1') return false;
  if (b.levels == a.digit) return true;
  return a.levels == a.digit && b.levels == 0;
}

// Whether a class place neither recogniser read holds the digit every level of both
// readers' number readers came nearest to (each reader's own vote refused it as unsure):
// a 2, 4, 7 or 8. The digits a glyph's cut strokes read as are not taken: a 1 (a 2's
// stem), a 3 (a 9's or 1's flag), a 5 (a 9's open loop). Traced over the class places both
// readers left blank on generated frames: where both readers' levels named
// one digit it was right at 21 places of 25, the four wrong a 1 (twice) and a 3 (twice).
bool DigitBothReadersLevelsName(char levels_a, char levels_b) {
  return levels_a != 0 && levels_a == levels_b && std::strchr("2478", levels_a) != nullptr;
}

}  // namespace

char DigitDoubtVerdict(char chosen, DigitReading a, DigitReading b, bool class_voted, const DigitDoubtCutoffs& cut) {
  if (IsBlank(chosen)) return 0;
  const bool a_read = !IsBlank(a.digit);
  const bool b_read = !IsBlank(b.digit);
  if (a_read && b_read) {
    // Read alike, the digit stands; read differently, the clearly surer reading does.
    if (a.digit == b.digit || a.score < 0.0f || b.score < 0.0f) return 0;
    // Class digits read differently: the two region-number readers' votes are not on one
    // scale, and the merge's choice stands; but not where its reader scored it unsurely
    // (over classDisputed) and the other reader's digit lower (an 8 read 6, a 6 read 5 at
    // night, on faces whose loops the levels close or open alike).
    if (class_voted) {
      if (chosen != a.digit && chosen != b.digit) return 0;
      // Recogniser B's 1 against a digit A read surer: a 1 is what B reads off a stem cut
      // from a wider glyph (a 7 whose bar B's crop lost). Traced on the region plates'
      // class digits the two read differently: B's 1 taken over A's surer digit once, a 7;
      // A's 1 taken over B's surer 7 was right.
      if (chosen == b.digit && chosen == '1' && a.score < b.score) return ' ';
      const DigitReading& mine = chosen == a.digit ? a : b;
      const DigitReading& other = chosen == a.digit ? b : a;
      return mine.score > cut.classDisputed && other.score < mine.score ? ' ' : 0;
    }
    if (chosen != a.digit && chosen != b.digit) return 0;
    const DigitReading& mine = chosen == a.digit ? a : b;
    const DigitReading& other = chosen == a.digit ? b : a;
    if (mine.score + cut.disputeGap <= other.score && mine.score <= cut.disputeWinner) return 0;
    if (other.score + cut.disputeGap <= mine.score && other.score <= cut.disputeWinner) return other.digit;
    return ' ';
  }
  // One reader alone. Recogniser A's digit reader's lone digits near the cut-off stand:
  // they are right three times in four, its own row rules having refused the doubtful rows.
  // A's lone class digit over classAlone stands only where B, reading none there, had every
  // level of its number reader come nearest to the same digit, and up to classBacked; never
  // a 1, the digit a stem or stroke cut from another glyph reads as.
  if (a_read && chosen == a.digit) {
    if (!class_voted || a.score <= cut.classAlone) return 0;
    return LoneClassDigitBackedByLevels(a, b) && a.score <= cut.classBacked ? 0 : ' ';
  }
  // B's lone class digit where every level of A's number reader that named a digit there
  // (two at least) came nearest to another one: an 8 whose loop B's levels opened, read 6.
  if (b_read && chosen == b.digit) return b.score > cut.bAlone || (a.levels != 0 && a.levels != b.digit) ? ' ' : 0;
  return 0;
}

namespace {

// A class digit of the kinds without a voted region number (8 to 12), read by both
// recognisers otherwise: B's 1 against another digit A read surer. A 1 is what a stem cut
// from a wider glyph reads as (a 9's), and A's surer digit stands where the gap alone would
// leave the place unread.
bool SurerClassDigitOverOneB(char chosen, DigitReading a, DigitReading b, int kind, int place) {
  if (kind < 8 || kind > 12 || place < 4 || place > 5) return false;
  if (chosen != a.digit || IsBlank(a.digit) || a.digit == '1' || b.digit != '1') return false;
  return a.score >= 0.0f && b.score >= 0.0f && a.score < b.score && a.score <= DigitDoubtCutoffs{}.disputeWinner;
}

// Recogniser A writes a one-digit region number with its leading zero (a zero it did not
// read: no score). Where recogniser B read two class digits there, the first not a 0, A's
// row lost a digit (37 read as the one digit 3, written 03): the zero is a guess. So too
// where B's second digit was voted (scored) and then left unread by its looks (91 written
// 09, B's 1 denied): B's row held two glyphs. B's true lone digits leave the second place
// unscored (traced: 28 readings of one-digit numbers with B's digit first, none scored).
bool WrittenZeroAgainstTwoDigitsB(DigitReading a_first, const char* text_b, float b_second_score) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  return a_first.digit == '0' && a_first.score < 0.0f && digit(text_b[4]) && text_b[4] != '0' &&
         (digit(text_b[5]) || b_second_score >= 0.0f);
}

// A written class zero (the leading zero of a one-digit number, which neither recogniser
// read there) where recogniser A laid out two digits and its levels named the first alike
// (two at least, none another) though its vote left that place unread: A's row holds a
// pair (89 written 09 by B, where A read the 9 second and its levels the 8 first). Traced
// on the written zeros of the region plates: 432 readings of true one-digit numbers, none
// with such levels of A. B's levels are no such sign: they name a second digit off the plate's edge
// or grain beside true lone digits (26, 97, 12 for 02, 09, 01).
bool WrittenZeroAgainstLevelsPairA(DigitReading a_first, DigitReading b_first, char levels_a) {
  const auto written_zero = [](DigitReading r) { return r.digit != '0' || r.score < 0.0f; };
  return written_zero(a_first) && written_zero(b_first) && levels_a >= '1' && levels_a <= '9';
}

// Weighs the doubt over each digit of the chosen entry, from the two recognisers' own
// readings of its candidate before the merge, into inst.digitVerdict.
void WeighDigitDoubt(PlateInstance& inst, int m, int chosen) {
  std::memset(inst.digitVerdict, 0, sizeof(inst.digitVerdict));
  inst.chosenFirstClassDigitA = 0;
  const int i = chosen < m ? chosen : chosen - m;
  const int kind = inst.cands[i].pl_attr;
  // A B reading in another layout holds other fields at the same places.
  const bool b_same = inst.cands[m + i].bPresent &&
                      LayoutOfKind(inst.cands[m + i].pl_attr) == LayoutOfKind(kind) &&
                      LayoutOfKind(inst.cands[chosen].pl_attr) == LayoutOfKind(kind);
  if (LayoutOfKind(inst.cands[chosen].pl_attr) != LayoutOfKind(kind)) return;
  const char* text = inst.texts[chosen];
  const int letter = kind == 19 ? 7 : 6;
  const int end = kind == 19 ? 13 : 12;
  // The class digits of the plates with a region number or class-digit pair are voted
  // over levels by each recogniser's own region-number reader.
  const bool class_voted = kind >= 0 && kind <= 7;
  const bool levels_name_pair = inst.levelsDigitsA[i][4] == text[4] && inst.levelsDigitsA[i][5] == text[5];
  for (int p = 4; p < end; ++p) {
    if (p == letter || p == letter + 1) continue;
    DigitReading a{inst.rawTexts[i][p], inst.digitScores[i][p]};
    // A construction plate's digit A kept aside as unsure, where B read the same digit: the
    // merge took B's digit as backed by A's, and the doubt weighs it as read by both.
    if (b_same && ConstructionDigitKeptAsideByA(kind, inst.cands[m + i].pl_attr, a.digit, inst.unsureDigitsA[i][p],
                                                inst.rawTexts[m + i][p]))
      a.digit = inst.unsureDigitsA[i][p];
    // B's digit that A's crops deny for a counter (BlankCounterDeniedDigits) weighs nothing,
    // nor a class digit B wrote without reading it (the leading zero of a one-digit number)
    // against another digit A read there: A's digit stands as if read alone.
    const char denied = inst.counterDeniedA[i][p];
    const bool b_denied = denied != ' ' && denied != 0 && inst.rawTexts[m + i][p] == denied;
    const bool b_written = class_voted && p < 6 && inst.digitScores[m + i][p] < 0.0f &&
                           inst.rawTexts[m + i][p] != a.digit;
    DigitReading b = b_same && !b_denied && !b_written
                         ? DigitReading{inst.rawTexts[m + i][p], inst.digitScores[m + i][p]}
                         : DigitReading{};
    if (class_voted && p < 6 && b_same && !b_denied && IsBlank(inst.rawTexts[m + i][p]))
      b.levels = inst.levelsDigitsB[m + i][p];
    // A's levels' digit, but not one A's own looks denied (a 1 whose levels showed a 7's
    // bar, a 6 an 8's upper loop): those looks are the levels' doubt.
    if (class_voted && p < 6 && inst.levelsDigitsA[i][p] != denied) a.levels = inst.levelsDigitsA[i][p];
    // Where A read a digit there, its levels back it only where they came nearest to the
    // reading's whole class pair (beside a digit they split over, a 1 cut from a 2, the
    // pair is no number to complete) and do not doubt it as a 9's (a 9 its levels read 3).
    // B's levels naming another digit weigh here even where B wrote a zero there (a 1 they
    // named where A's levels read 3).
    const char levels_b = b_same && class_voted && p < 6 ? inst.levelsDigitsB[m + i][p] : 0;
    if (!IsBlank(a.digit) && (!levels_name_pair || inst.levelsDoubtedA[i][p] == a.levels ||
                              (levels_b != 0 && levels_b != a.digit)))
      a.levels = 0;
    inst.digitVerdict[p] = DigitDoubtVerdict(text[p], a, b, class_voted && p < 6);
    // Recogniser B's lone class 1 over the serial whose levels show a 7's bar at the stem's
    // top (StemTopsShowSevenBar): a stroke face's 7, where A found no pair. Where A read a
    // 1 there too, the 1 stands: some faces' flags reach as far.
    if (class_voted && p < 6 && b_same && inst.sevenBarOnesB[m + i][p - 4] && text[p] == '1' && b.digit == '1' &&
        IsBlank(a.digit))
      inst.digitVerdict[p] = ' ';
    if (class_voted && p < 6 && IsBlank(text[p]) && DigitBothReadersLevelsName(a.levels, b.levels))
      inst.digitVerdict[p] = a.levels;
    if (inst.digitVerdict[p] == ' ' && SurerClassDigitOverOneB(text[p], a, b, kind, p)) inst.digitVerdict[p] = 0;
    // Recogniser B puts a class digit it read alone at the first place whichever of the
    // two it is (a 91 whose 9 it lost reads 1 there): a dispute with it there weighs nothing.
    if (class_voted && p < 6 && (IsBlank(inst.rawTexts[m + i][4]) || IsBlank(inst.rawTexts[m + i][5])) &&
        !IsBlank(a.digit) && !IsBlank(b.digit) && a.digit != b.digit)
      inst.digitVerdict[p] = 0;
  }
  if (class_voted && b_same && text[4] == '0' &&
      WrittenZeroAgainstTwoDigitsB({inst.rawTexts[i][4], inst.digitScores[i][4]}, inst.rawTexts[m + i],
                                   inst.digitScores[m + i][5]))
    inst.digitVerdict[4] = ' ';
  // Recogniser B's written zero where A read another digit at that place: B's row lost a
  // digit (30 read as the one digit 3, written 03), and B put its lone digit second where A
  // put it first. Neither place is sure.
  if (class_voted && b_same && text[4] == '0' && inst.rawTexts[m + i][4] == '0' && inst.digitScores[m + i][4] < 0.0f &&
      inst.rawTexts[i][4] >= '1' && inst.rawTexts[i][4] <= '9')
    inst.digitVerdict[4] = inst.digitVerdict[5] = ' ';
  const bool a_first_alone = class_voted && inst.digitScores[i][4] >= 0.0f && IsBlank(inst.rawTexts[i][5]);
  inst.chosenFirstClassDigitA = a_first_alone && text[4] == inst.rawTexts[i][4] ? text[4] : 0;
  if (class_voted && text[4] == '0' &&
      WrittenZeroAgainstLevelsPairA({inst.rawTexts[i][4], inst.digitScores[i][4]},
                                    b_same ? DigitReading{inst.rawTexts[m + i][4], inst.digitScores[m + i][4]}
                                           : DigitReading{},
                                    inst.levelsDigitsA[i][4]))
    inst.digitVerdict[4] = inst.digitVerdict[5] = ' ';
}

// A class digit place where recogniser B saw a 7's bar over the stem of a 1 denies the 1
// to both entries of the candidate, as A's own denials do (A's levels may have lost the
// bar B's kept). Kind 19 holds three class digits: its places differ.
void NoteBarredOnesB(const bool* barred, int kind_a, int kind_b, char* denied) {
  if (!barred || kind_a == 19 || kind_b == 19) return;
  for (int p = 0; p < 2; ++p)
    if (barred[p]) denied[4 + p] = '1';
}

// Whether recogniser B read little of the plate beyond its region: neither its letter nor
// more than two of the serial's four digits. Its crop then holds the lower row poorly (a
// misplaced box), and a region read from it alone is no better placed.
bool LowerRowMostlyUnreadB(const char* b) {
  return IsBlank(b[6]) && CountBlanksIn(b, 8, 12) >= 2;
}

// Recogniser A found no upper row of a region plate: its region and class-digit places stay
// NUL (ReadLetterWithoutUpperRow), where an unread place is a blank.
bool UpperRowNotFoundA(const char* a) {
  for (int p = 0; p < 6; ++p)
    if (a[p] != 0) return false;
  return true;
}

// Recogniser A read both class digits and no region; B read its region part whole, its
// class digits otherwise than A (B the one wrong, a 3 read 8), and little of the lower row
// (LowerRowMostlyUnreadB): B's crop was misplaced, and its region name, read off the same
// misread row, is not taken for A's unread one. Where B read the lower row, its region
// stands beside A's digits as before.
bool ClassDigitsOfBDisputeUnreadRegionA(char* a, const char* b) {
  return CountBlanksIn(a, 0, 4) == 4 && IsPlateTextRangeComplete(4, 6, a) && std::memcmp(a + 4, b + 4, 2) != 0 &&
         LowerRowMostlyUnreadB(b);
}

// Where recogniser A read both class digits and no region, and B (present) read the region
// whole but not both class digits, B's region stands beside A's digits; not where B read
// little of the lower row either (LowerRowMostlyUnreadB).
void RegionOfBBesideClassDigitsOfA(bool b_present, char* b, char* a) {
  if (b_present && IsPlateTextRangeComplete(4, 6, a) && CountBlanksIn(a, 0, 4) == 4 && IsPlateTextRangeComplete(0, 4, b) &&
      !IsPlateTextRangeComplete(4, 6, b) && !LowerRowMostlyUnreadB(b))
    std::memcpy(a, b, 4);
}

// Blanks, in both entries of candidate i (B's where it reads the same layout), the digits
// recogniser A left unread at those places for a counter they have not.
void BlankCounterDeniedDigits(const char* denied, const PLATECANDINFO* cands, int m, int i, char (*texts)[16]) {
  const bool b_same = cands[m + i].bPresent && LayoutOfKind(cands[m + i].pl_attr) == LayoutOfKind(cands[i].pl_attr);
  for (int p = 4; p < 14; ++p) {
    if (denied[p] == ' ' || denied[p] == 0) continue;
    if (texts[i][p] == denied[p]) texts[i][p] = ' ';
    if (b_same && texts[m + i][p] == denied[p]) texts[m + i][p] = ' ';
  }
}

// Whether the ㅂ or ㅁ letter standing in candidate i's entries is one whose consonant A's
// levels show with a ㅅ's or ㅈ's legs: recogniser A's letter standing in A's entry
// (legsDenyA), or recogniser B's standing in A's entry or in B's own (legsDenyB).
bool StandingLetterDenied(const PlateInstance& inst, int i, int m, bool a_read, bool b_read, const char* letter_a,
                          const char* letter_b) {
  const char* standing_a = inst.texts[i] + (inst.cands[i].pl_attr == 19 ? 7 : 6);
  if (a_read && inst.legsDenyA[i] && std::memcmp(standing_a, letter_a, 2) == 0) return true;
  if (!b_read || !inst.legsDenyB[i]) return false;
  if (std::memcmp(standing_a, letter_b, 2) == 0) return true;
  const char* standing_b = inst.texts[m + i] + (inst.cands[m + i].pl_attr == 19 ? 7 : 6);
  return inst.cands[m + i].bPresent && std::memcmp(standing_b, letter_b, 2) == 0;
}

// Cuts the candidate windows, runs the readers, merges, scores and chooses; pass 1 or 2.
// first_read: on the second pass, the first pass's result where it read something.
void ReadCandidates(PlateInstance& inst, PLATEIMAGEINFO* info, int m, int aw, int ah, int pass, int instance,
                    const PLATEIMAGEINFO* first_read = nullptr) {
  PlateReaders& readers = CurrentPlateReaders();
  Rows window = info->ppWindow;
  Rows work = info->ppWork;
  PLATECANDINFO* cands = inst.cands;
  char (*texts)[16] = inst.texts;
  for (auto& img : inst.saved) img.Clear();

  const int last_row = pass == 1 ? 399 : 599;
  const int last_col = pass == 1 ? 599 : 399;
  for (int i = 0; i < m; ++i) {
    PLATECANDINFO& cand = cands[i];
    inst.counterDeniesA[i] = inst.counterDeniesB[i] = false;
    inst.mieumShownB[i] = inst.rieulBarOverBarA[i] = false;
    inst.wholeLevelsForB[i] = 0;
    inst.roundTopA[i] = false;
    inst.bieupShownB[i] = inst.consonantShownA[i] = false;
    inst.bieupTopA[i] = 0;
    inst.strokesDenyA[i] = inst.strokesDenyB[i] = false;
    inst.middleBarDeniesA[i] = false;
    inst.vowelTickDeniesA[i] = inst.vowelTickDeniesB[i] = false;
    inst.glyphShapeDeniesA[i] = inst.glyphShapeDeniesB[i] = false;
    inst.countersDenyA[i] = inst.countersDenyB[i] = false;
    inst.apexDeniesA[i] = false;
    inst.legsDenyA[i] = inst.legsDenyB[i] = false;
    inst.jieutNamedA[i] = false;
    if (!cand.bPresent) continue;
    CopyWindowZeroOutside(work, aw, ah, cand.wLeft, cand.wTop, -100, last_col, -100, last_row, window);
    inst.letterLastCropB[i] = false;
    inst.vowelGuessedB[i] = false;
    inst.topBarsB[i] = {0, 0};
    inst.sureConsonantLevelsB[i] = 0;
    inst.consonantsReadB[i] = 0;
    inst.countersB[i] = 0;
    inst.recogA->m_letterVotes = inst.recogA->m_letterLevels = 0;
    inst.recogA->NoteLetterDoubt(0, 1.0f, 1.0f, false);
    inst.recogA->m_letterLevelsKept = false;
    std::memset(inst.recogA->m_unsureDigits, ' ', sizeof(inst.recogA->m_unsureDigits));
    inst.recogA->m_levelsName = 0;
    inst.recogA->m_levelsProvinceBacked = false;
    inst.recogA->m_levelsNameLoneSure = false;
    inst.recogA->m_chieutTickShown = false;
    inst.recogA->m_manyLevelsName = 0;
    inst.recogA->m_noSureDigit = false;
    inst.recogA->m_nearestOverCutOff = false;
    inst.recogA->m_letterSmoothed = false;
    std::memset(inst.recogA->m_counterDenied, ' ', sizeof(inst.recogA->m_counterDenied));
    std::memset(inst.recogA->m_levelsDigits, 0, sizeof(inst.recogA->m_levelsDigits));
    std::memset(inst.recogA->m_levelsDigitsDoubted, 0, sizeof(inst.recogA->m_levelsDigitsDoubted));
    readers.ReadA(*inst.recogA, &cand, window, work, texts[i], inst.segs[i]);
    inst.letterUnanimousA[i] = inst.recogA->m_letterVotes == inst.recogA->m_letterLevels;
    inst.letterDoubtA[i] = {inst.recogA->m_letterPath,       inst.recogA->m_letterRatio,
                            inst.recogA->m_letterModelRatio, inst.recogA->m_letterOverturned,
                            inst.recogA->m_letterThinVowel,  inst.recogA->m_letterVotes};
    inst.letterDoubtA[i].tickOpposite = inst.recogA->m_letterTickOpposite;
    inst.letterDoubtA[i].cornersUndecided = inst.recogA->m_letterCornersUndecided;
    inst.letterDoubtA[i].barGuessedO = inst.recogA->m_letterBarGuessedO;
    inst.letterDoubtA[i].smoothed = inst.recogA->m_letterSmoothed;
    inst.letterDoubtA[i].sureLevels = inst.recogA->m_letterSureLevels;
    inst.letterDoubtA[i].levelsRead = inst.recogA->LetterLevelsRead();
    inst.letterDoubtA[i].votesCast = inst.recogA->m_letterLevels;
    inst.levelsOfA[i] = LetterLevelsA{};
    if (const char* letter = texts[i] + (cand.pl_attr == 19 ? 7 : 6); !IsBlank(letter[0]) && !IsBlank(letter[1])) {
      inst.recogA->LevelsOfLetter(letter, &inst.levelsOfA[i].wholeLabelled, &inst.levelsOfA[i].wholeReadIt,
                                  &inst.levelsOfA[i].wholeConsonant, &inst.levelsOfA[i].partLevels);
      inst.letterDoubtA[i].readTa = LetterIs(letter, 0, "타");
      inst.levelsOfA[i].wholeOtherSure = inst.recogA->WholeLevelReadsOtherThan(letter);
      inst.recogA->WholeLevelsOfLetter(letter, &inst.levelsOfA[i].wholeOwn, &inst.levelsOfA[i].wholeOtherMost);
    }
    std::memcpy(inst.unsureDigitsA[i], inst.recogA->m_unsureDigits, sizeof(inst.unsureDigitsA[i]));
    inst.levelsNameA[i] = inst.recogA->m_levelsName;
    inst.levelsProvinceBackedA[i] = inst.recogA->m_levelsProvinceBacked;
    inst.levelsNameLoneSureA[i] = inst.recogA->m_levelsNameLoneSure;
    inst.chieutTickA[i] = inst.recogA->m_chieutTickShown;
    inst.manyLevelsNameA[i] = inst.recogA->m_manyLevelsName;
    inst.noSureDigitA[i] = inst.recogA->m_noSureDigit;
    inst.nearestOverCutOffA[i] = inst.recogA->m_nearestOverCutOff;
    std::memcpy(inst.counterDeniedA[i], inst.recogA->m_counterDenied, sizeof(inst.counterDeniedA[i]));
    std::memcpy(inst.levelsDigitsA[i], inst.recogA->m_levelsDigits, sizeof(inst.levelsDigitsA[i]));
    std::memcpy(inst.levelsDoubtedA[i], inst.recogA->m_levelsDigitsDoubted, sizeof(inst.levelsDoubtedA[i]));
    std::copy(std::begin(inst.recogA->m_digitScores), std::end(inst.recogA->m_digitScores), inst.digitScores[i]);
    std::fill(std::begin(inst.digitScores[m + i]), std::end(inst.digitScores[m + i]), -1.0f);
    std::fill(std::begin(inst.levelsDigitsB[m + i]), std::end(inst.levelsDigitsB[m + i]), 0);
    inst.sevenBarOnesB[m + i][0] = inst.sevenBarOnesB[m + i][1] = false;
    if (RecogniserBReads(cand, texts[i])) {
      cand.byBWidthMark = 156;
      cands[m + i] = cand;
      CorrectPlateKindByWidth(inst.options.nRefPlateWidth, &cands[m + i]);
      readers.ReadB(&cands[m + i], window, texts[m + i], instance);
      BlankBarLetter(texts[m + i], cands[m + i].pl_attr);
      inst.letterLastCropB[i] = readers.LetterFromLastCropB(instance);
      inst.vowelGuessedB[i] = readers.VowelGuessedB(instance);
      inst.topBarsB[i] = readers.ConsonantTopBarsB(instance);
      inst.sureConsonantLevelsB[i] = readers.SureConsonantLevelsB(instance);
      inst.consonantsReadB[i] = readers.ConsonantsReadB(instance);
      inst.countersB[i] = readers.ConsonantCountersB(instance);
      BlankLastCropLetterBesideA(texts[i], cand.pl_attr, inst.letterLastCropB[i], texts[m + i],
                                 cands[m + i].pl_attr);
      if (const float* scores = readers.DigitScoresB(instance))
        std::copy(scores, scores + 14, inst.digitScores[m + i]);
      if (const char* levels = readers.LevelsDigitsB(instance))
        std::copy(levels, levels + 14, inst.levelsDigitsB[m + i]);
      if (const bool* ones = readers.SevenBarOnesB(instance)) std::copy(ones, ones + 2, inst.sevenBarOnesB[m + i]);
      NoteBarredOnesB(readers.BarredOnesB(instance), cand.pl_attr, cands[m + i].pl_attr, inst.counterDeniedA[i]);
    }
    inst.counterDeniesA[i] = CounterDeniesLetter(*inst.recogA, texts[i], cand.pl_attr);
    inst.counterDeniesB[i] = cands[m + i].bPresent && CounterDeniesLetter(*inst.recogA, texts[m + i], cands[m + i].pl_attr);
    if (CounterOverGapsDeniesDigeut(*inst.recogA, texts[i], cand.pl_attr)) inst.counterDeniesA[i] = true;
    if (cands[m + i].bPresent && CounterOverGapsDeniesDigeut(*inst.recogA, texts[m + i], cands[m + i].pl_attr))
      inst.counterDeniesB[i] = true;
    inst.mieumShownB[i] = cands[m + i].bPresent && MieumShownForB(*inst.recogA, texts[m + i], cands[m + i].pl_attr);
    inst.wholeLevelsForB[i] =
        cands[m + i].bPresent ? WholeLevelsReadingOnlyA(*inst.recogA, texts[m + i], cands[m + i].pl_attr) : 0;
    inst.bieupShownB[i] = cands[m + i].bPresent && BieupShownForB(*inst.recogA, texts[m + i], cands[m + i].pl_attr);
    inst.consonantShownA[i] = ConsonantStrokeShown(*inst.recogA, texts[i], cand.pl_attr);
    inst.bieupTopA[i] = BieupTopShownA(*inst.recogA, texts[i], cand.pl_attr);
    inst.rieulBarOverBarA[i] = inst.recogA->MiddleBarShownBesideVowel(true);
    inst.roundTopA[i] = LetterIs(texts[i], cand.pl_attr == 19 ? 7 : 6, "우") && RoundTopShownA(*inst.recogA);
    inst.middleBarDeniesA[i] = MiddleBarDeniesLetter(*inst.recogA, texts[i], cand.pl_attr);
    inst.strokesDenyA[i] = inst.middleBarDeniesA[i] || TopNotchDeniesLetter(*inst.recogA, texts[i], cand.pl_attr) ||
                           TopBarDeniesLetter(*inst.recogA, texts[i], cand.pl_attr);
    if (TopBarMissingDeniesLetterA(*inst.recogA, texts[i], cand.pl_attr)) inst.strokesDenyA[i] = true;
    if (MiddleCrossedDeniesNieunA(*inst.recogA, texts[i], cand.pl_attr)) inst.strokesDenyA[i] = true;
    if (MiddleBarDeniesMieum(*inst.recogA, texts[i], cand.pl_attr)) inst.strokesDenyA[i] = true;
    inst.strokesDenyB[i] = cands[m + i].bPresent && (MiddleBarDeniesLetter(*inst.recogA, texts[m + i], cands[m + i].pl_attr) ||
                                                     TopNotchDeniesLetter(*inst.recogA, texts[m + i], cands[m + i].pl_attr) ||
                                                     TopBarDeniesLetter(*inst.recogA, texts[m + i], cands[m + i].pl_attr));
    if (cands[m + i].bPresent && MiddleBarDeniesMieum(*inst.recogA, texts[m + i], cands[m + i].pl_attr))
      inst.strokesDenyB[i] = true;
    inst.vowelTickDeniesA[i] = VowelTickDeniesLetter(*inst.recogA, texts[i], cand.pl_attr);
    inst.vowelTickDeniesB[i] =
        cands[m + i].bPresent && VowelTickDeniesLetter(*inst.recogA, texts[m + i], cands[m + i].pl_attr);
    inst.glyphShapeDeniesA[i] = GlyphShapeDeniesLetter(*inst.recogA, texts[i], cand.pl_attr) ||
                                WholeVowelBarMissingA(*inst.recogA, texts[i], cand.pl_attr, inst.letterDoubtA[i]) ||
                                ConsonantCutNarrowDeniesLetterA(*inst.recogA, texts[i], cand.pl_attr) ||
                                SquareCornerDeniesIeungA(*inst.recogA, texts[i], cand.pl_attr);
    inst.glyphShapeDeniesB[i] =
        cands[m + i].bPresent && GlyphShapeDeniesLetter(*inst.recogA, texts[m + i], cands[m + i].pl_attr);
    if (GuessedBarOverStemDeniesLetter(*inst.recogA, texts[i], cand.pl_attr, inst.letterDoubtA[i].barGuessedO))
      inst.glyphShapeDeniesA[i] = true;
    if (cands[m + i].bPresent &&
        GuessedBarOverStemDeniesLetter(*inst.recogA, texts[m + i], cands[m + i].pl_attr, inst.vowelGuessedB[i]))
      inst.glyphShapeDeniesB[i] = true;
    inst.countersDenyA[i] = StackedCountersDenyLetter(*inst.recogA, texts[i], cand.pl_attr);
    inst.apexDeniesA[i] = ApexTopDeniesJieutA(*inst.recogA, texts[i], cand.pl_attr) ||
                          BarTopDeniesSiotA(*inst.recogA, texts[i], cand.pl_attr);
    inst.countersDenyB[i] =
        cands[m + i].bPresent && StackedCountersDenyLetter(*inst.recogA, texts[m + i], cands[m + i].pl_attr);
    inst.legsDenyA[i] = LegsApartDenyBieup(*inst.recogA, texts[i], cand.pl_attr) ||
                        LegsApartDenyMieum(*inst.recogA, texts[i], cand.pl_attr);
    inst.legsDenyB[i] =
        cands[m + i].bPresent && (LegsApartDenyBieup(*inst.recogA, texts[m + i], cands[m + i].pl_attr) ||
                                  LegsApartDenyMieum(*inst.recogA, texts[m + i], cands[m + i].pl_attr));
    inst.jieutNamedA[i] = JieutNamedOverIeungA(*inst.recogA);
    // The saved images hold what fits their 600 x 600.
    const int h = std::min<int>(cand.wHeight, kSavedPlateSize);
    if (h != 0) {
      const int wa = std::min<int>(cand.wWidth, kSavedPlateSize);
      const int wb = std::min<int>(cands[m + i].wWidth, kSavedPlateSize);
      for (int r = 0; r < h; ++r) {
        inst.saved[static_cast<size_t>(i)].WriteRow(r, window[r], wa);
        inst.saved[static_cast<size_t>(m + i)].WriteRow(r, window[r], wb);
      }
    }
  }

  if (DebugLevel() >= 2) {
    DisplayFillRect(0, 0, 1280, 1024, 0);
    char line[64];
    for (int i = 0; i < m; ++i) {
      std::snprintf(line, sizeof(line), "%.16s %.16s", texts[i], texts[m + i]);
      DisplayText(pass == 1 ? 612 : 512, 30 * i, line, 0);
    }
  }

  std::memcpy(inst.rawTexts, texts, sizeof(inst.rawTexts));

  // Whether recogniser A read neither class digit of the candidate (before the merge).
  bool class_unread_a[kPlateEntries / 2] = {};
  for (int i = 0; i < m; ++i) class_unread_a[i] = CountBlanksIn(texts[i], 4, 6) == 2;
  // The letters as each recogniser read them, before the merge mixes them.
  char letter_a[kPlateEntries / 2][2];
  char letter_b[kPlateEntries / 2][2];
  for (int i = 0; i < m; ++i) {
    SettledLetter(texts[i], cands[i].pl_attr, letter_a[i]);
    SettledLetter(texts[m + i], cands[i].pl_attr, letter_b[i]);
    if (!cands[m + i].bPresent) letter_b[i][0] = letter_b[i][1] = ' ';
  }

  // Merge of the two readings of each candidate.
  for (int i = 0; i < m; ++i) {
    char* a = texts[i];
    char* b = texts[m + i];
    // A stacked 경 over 남 or 북 whose upper glyph A's levels showed with a ㅊ's tick is a 충:
    // recogniser B's 경 there is left unread as A's was.
    if (inst.chieutTickA[i] && (cands[i].pl_attr == 10 || cands[i].pl_attr == 12) && RegionIsKyeongProvince(b))
      std::memset(b, ' ', 4);
    if (cands[i].pl_attr == 12) {
      bool b_region = true;
      for (int k = 0; k < 4; ++k)
        if (IsBlank(b[k])) b_region = false;
      if (b_region) std::memcpy(a, b, 4);
      // A leaves a construction plate's digit unread when its passes read it near the
      // cut-off or differently (a misread as often as not); recogniser B reading the same
      // digit there backs it up.
      if (cands[m + i].bPresent && cands[m + i].pl_attr == 12)
        for (int p : {4, 5, 8, 9, 10, 11})
          if (IsBlank(a[p]) && !IsBlank(b[p]) &&
              (b[p] == inst.unsureDigitsA[i][p] || SureDigitOfBAlone(b[p], inst.digitScores[m + i][p]) ||
               ClassDigitOfBBesideSharedPartner(inst.rawTexts[i], inst.rawTexts[m + i], p, inst.digitScores[m + i][p])))
            a[p] = b[p];
      std::memcpy(b + 4, a + 4, 2);
      std::memcpy(b + 8, a + 8, 4);
      if (LetterIsOneOf(a, 6, {"자", "차"})) std::memcpy(b + 6, a + 6, 2);
    }
    // Recogniser B leaves a long plate's first class digit to A: A's stands in B's entry.
    if (cands[i].pl_attr == 19 && cands[m + i].bPresent && cands[m + i].pl_attr == 19) b[4] = a[4];
    // A stacked region name (kind 10) that recogniser B alone read on the first pass is
    // left to the second, where A reads the plate again: a B reading alone would end the
    // read with a complete kind-10 text, which wins over every other reading.
    if (pass == 1 && cands[i].pl_attr == 10 && cands[m + i].bPresent && cands[m + i].pl_attr == 10 &&
        CountBlanksIn(a, 0, 4) > 0)
      std::memset(b, ' ', 4);
    const int kind_b = cands[m + i].pl_attr;
    char region_a[4];
    std::memcpy(region_a, a, 4);
    const bool a_over_bar = OverBarAgainstUnderBar(letter_a[i], letter_b[i]);
    if (!LetterIsOneOf(a, 6, {"도", "로", "모", "오", "머", "어", "마", "아", "루", "두", "주", "사", "배"}) &&
        !a_over_bar && (kind_b <= 4 || kind_b == 6)) {
      // A's class digits stand when it read both: where the two read them differently, B
      // was the one wrong (a 3 read as 8).
      const size_t head = IsPlateTextRangeComplete(4, 6, a) ? 4 : 6;
      RegionOfBBesideClassDigitsOfA(cands[m + i].bPresent, b, a);
      const bool region_b = IsPlateTextRangeComplete(0, 6, b) && !ClassDigitsOfBDisputeUnreadRegionA(a, b);
      if (pass == 1) {
        if (region_b) std::memcpy(a, b, head);
        if (IsPlateTextRangeComplete(6, 8, b)) std::memcpy(a + 6, b + 6, 8);
      } else {
        if (region_b) std::memcpy(a, b, head);
        if (IsPlateTextRangeComplete(6, 8, b)) std::memcpy(a + 6, b + 6, 2);
        if (IsPlateTextRangeComplete(8, 12, b)) std::memcpy(a + 8, b + 8, 4);
      }
    } else if (UpperRowNotFoundA(a) && cands[m + i].bPresent && (kind_b <= 4 || kind_b == 6) &&
               IsPlateTextRangeComplete(0, 6, b)) {
      // A kept its own letter, read where it found no upper row: B's region and class
      // digits, read whole, complete A's reading (B's letter does not replace A's).
      std::memcpy(a, b, 6);
    }
    if (cands[m + i].bPresent && cands[i].pl_attr <= 3 && kind_b <= 3 &&
        !KeepRegionAReadOnManyLevels(inst.manyLevelsNameA[i], region_a, a, b))
      BlankDisputedRegion(region_a, a, b);
    inst.regionDisputedByA[i] = 0;
    if (cands[m + i].bPresent && cands[i].pl_attr <= 3 && kind_b <= 3 &&
        BlankRegionALevelsDispute(inst.levelsNameA[i], inst.levelsProvinceBackedA[i], region_a, a, b))
      inst.regionDisputedByA[i] = inst.levelsNameLoneSureA[i] ? inst.levelsNameA[i] : 0;
    if (LetterIsOneOf(b, 6, {"도", "로", "모", "오", "머", "어", "두", "루", "주"})) std::memcpy(b + 6, a + 6, 2);
    if (LetterIs(a, 6, "배")) std::memcpy(b + 6, "배", 2);
    if (a_over_bar && LetterIs(a, 6, letter_a[i])) std::memcpy(b + 6, a + 6, 2);
  }
  for (int j = 0; j < 2 * m; ++j) {
    const int k = cands[j].pl_attr;
    if (LetterIs(texts[j], 6, "버") && (k == 1 || k == 3 || k == 10)) std::memcpy(texts[j] + 6, "바", 2);
    // No plate carries 타 or 파 (the decisions refuse them on every kind): the letter
    // models' 타 is a 라 whose strokes closed up, their 파 a 마.
    const int at = k == 19 ? 7 : 6;
    if (LetterIs(texts[j], at, "타")) std::memcpy(texts[j] + at, "라", 2);
    if (LetterIs(texts[j], at, "파")) std::memcpy(texts[j] + at, "마", 2);
  }

  // The letter that stood in each candidate's decision, in either entry (blank where none
  // did, and where it is recogniser B's alone of the letters it reads for another one).
  char stood_letter[kPlateEntries / 2][2];
  // A wrong letter fines the wrong person, an unread one only loses the case: a letter
  // the readings do not back up is left unread, in both entries of the candidate.
  for (int i = 0; i < m; ++i) {
    inst.deniedLetter[i][0] = inst.deniedLetter[i][1] = ' ';
    stood_letter[i][0] = stood_letter[i][1] = ' ';
    const bool a_read = letter_a[i][0] != ' ';
    // Recogniser B's letter that the plate's kind does not carry (a 차 or an 어 where only
    // 자 or 허 can stand) is a misread that the end drops: it disputes nothing, and A's
    // letter, one the kind carries, is weighed as A's alone, in both entries.
    const bool b_uncarried = a_read && letter_b[i][0] != ' ' &&
                             LetterOfBUncarriedBesideA(cands[i], cands[m + i], letter_a[i], letter_b[i],
                                                       inst.letterDoubtA[i]);
    // Nor does B's letter whose vowel B guessed dispute A's other letter read surely.
    const bool b_guessed = a_read && letter_b[i][0] != ' ' && !b_uncarried &&
                           GuessedLetterOfBBesideSureA(letter_a[i], letter_b[i], inst.vowelGuessedB[i],
                                                       inst.letterDoubtA[i]);
    const bool b_read = letter_b[i][0] != ' ' && !b_uncarried && !b_guessed;
    if (b_uncarried || b_guessed) {
      SetLetter(texts[i], cands[i].pl_attr, letter_a[i]);
      SetLetter(texts[m + i], cands[m + i].pl_attr, letter_a[i]);
    }
    bool unsure = false;
    // B's letter settled against A's by a look at A's levels: the stroke checks below weigh
    // B's letter, not A's.
    bool settled_b = false;
    if (b_read && !a_read) {
      // Recogniser B alone: half of such letters are wrong, nearly all of them letters B
      // reads for another one.
      unsure = LetterBMisreadsFor(letter_b[i]);
      if (unsure && OneRowCommercialAOfB(letter_b[i], cands[i].pl_attr, cands[m + i].pl_attr) &&
          !inst.jieutNamedA[i])
        unsure = false;
      // Nor a 무, 모, 마 or 머 whose ㅁ recogniser A's levels show (a counter, no middle bar,
      // no ㅎ's hat): the glyph is not the ㄹ of a 루, which B reads 무, nor a ㅎ. Nor a 부
      // whose ㅂ they show (the notch of its posts), which is not a ㅁ.
      const bool mieum_shown = unsure && (inst.mieumShownB[i] || inst.bieupShownB[i]);
      if (mieum_shown) unsure = false;
      // Nor a letter beside a vertical vowel that A's whole levels all read alike.
      const bool levels_back_b = unsure && WholeLevelsOfABackLetterB(letter_b[i], inst.wholeLevelsForB[i]);
      if (levels_back_b) unsure = false;
      // Nor a 누 whose ㄴ B's own levels show without a bar across its top.
      const bool nieun_shown = unsure && NieunShownForB(letter_b[i], inst.topBarsB[i]);
      if (nieun_shown) unsure = false;
      // Nor a letter whose consonant B's own models read surely on two levels or more.
      const bool consonant_sure = unsure && SureConsonantOfBAlone(letter_b[i], inst.sureConsonantLevelsB[i]);
      if (consonant_sure) unsure = false;
      // Nor an 어 whose ㅇ B's own levels show: its counter, and no ㄱ's bar across its top.
      const bool ieung_shown = unsure && IeungShownForB(letter_b[i], inst.topBarsB[i], inst.countersB[i]);
      if (ieung_shown) unsure = false;
      // Unless recogniser A read the same letter, surely and on every level, on another
      // candidate over the same digits (a one-row plate's letter that A read on the
      // candidate taking the plate for a two-row one, whose lower row it is).
      const bool backed_by_a = unsure && ReadByAOnAnotherCandidate(inst, letter_a, m, i, letter_b[i], 0);
      if (backed_by_a) unsure = false;
      // Nor a letter whose vowel B did not see: ㅗ and ㅜ are then one guess (a 두 read 도).
      if (inst.vowelGuessedB[i]) unsure = true;
      // Nor where the two read a class digit differently: the merge keeps A's class
      // digits, and B's letter would complete a reading neither recogniser made.
      if (ClassDigitsDisputed(texts[i], texts[m + i])) unsure = true;
      // Nor where A read one of the candidate's digits over the cut-off (every pass nearest
      // to it): two guesses would complete the plate.
      if (inst.nearestOverCutOffA[i]) unsure = true;
      // Nor a ㄴ letter whose consonant B's own levels show with a bar across its top: the
      // glyph is a ㄷ or ㄱ (a 도 read 노), whose bar B's models passed over.
      if (TopBarDeniesNieunB(letter_b[i], inst.topBarsB[i])) unsure = true;
      // Nor where recogniser A read another letter on another candidate of the frame:
      // the letter is disputed there.
      for (int j = 0; j < m && !unsure; ++j)
        unsure = letter_a[j][0] != ' ' && std::memcmp(letter_a[j], letter_b[i], 2) != 0;
      // Nor a letter from B's last crop on a digit group where a reading of a layout with
      // region read a region syllable: there the upper row holds a region name and its
      // number, and the letter would complete the region plate's kind-4 twin.
      for (int j = 0; j < 2 * m && !unsure && inst.letterLastCropB[i]; ++j) {
        const int kj = cands[j].pl_attr;
        unsure = j != i && j != m + i && cands[j].bPresent && (kj <= 3 || kj == 12) &&
                 CountBlanksIn(texts[j], 0, 4) < 4 && ShareDigits(cands[i].rcChars, cands[j].rcChars);
      }
      // One reader's letter counts as half read when the candidates are weighed: a
      // reading of other candidates that both readers back wins against it.
      if (!unsure) {
        cands[i].fScore += 1.0f;
        cands[m + i].fScore += 1.0f;
      }
      // The merge left B's letters of its misread list out of both entries (A's stood
      // there); backed by A on another candidate, by A's levels or by B's own ㄴ levels,
      // sure consonant or ㅇ, B's letter stands in them.
      if (!unsure && (backed_by_a || mieum_shown || nieun_shown || consonant_sure || ieung_shown || levels_back_b)) {
        SetLetter(texts[i], cands[i].pl_attr, letter_b[i]);
        if (cands[m + i].bPresent) SetLetter(texts[m + i], cands[m + i].pl_attr, letter_b[i]);
      }
      // A construction plate's entries share their digits (A's) but not the letter: where
      // B's letter stands, A's entry takes it too (it holds the region where B read none).
      if (!unsure && cands[i].pl_attr == 12 && cands[m + i].pl_attr == 12 && IsBlank(texts[i][6]))
        SetLetter(texts[i], 12, letter_b[i]);
    } else if (a_read && b_read && RoundedOverBarAgainstSquare(letter_a[i], letter_b[i]) && !inst.roundTopA[i] &&
               DigitsBackedByB(texts[i], texts[m + i], cands[i].pl_attr)) {
      // A's 우 against B's 무: B's letter, where B read the same plate (its
      // digits all read and the same as the candidate's). Without that backing a letter
      // taken from B alone completed a reading whose class digit only A had read, wrongly.
      SetLetter(texts[i], cands[i].pl_attr, letter_b[i]);
      if (cands[m + i].bPresent) SetLetter(texts[m + i], cands[m + i].pl_attr, letter_b[i]);
    } else if (a_read && b_read && std::memcmp(letter_a[i], letter_b[i], 2) != 0 &&
               !LetterBReadsForA(letter_a[i], letter_b[i]) &&
               ReadByAOnAnotherCandidate(inst, letter_a, m, i, letter_b[i], 2)) {
      // B's letter, where A read it surely on another candidate over the same digits (a
      // one-row plate's 호 that A read 고 there, and 호 on six sure levels of the candidate
      // taking the plate for a two-row one, whose lower row it is). Not B's 바 against A's 배:
      // A's other candidate, cut from the plate's lower row, may lose ㅐ's second stem as B's
      // crop does (a 배 read so on four sure levels, 바 on two of a one-row candidate).
      SetLetter(texts[i], cands[i].pl_attr, letter_b[i]);
      if (cands[m + i].bPresent) SetLetter(texts[m + i], cands[m + i].pl_attr, letter_b[i]);
    } else if (const char* ae = a_read && b_read ? AeOfThinVowelOnCommercialKind(
                                                      cands[i].pl_attr, cands[m + i].pl_attr, inst.rawTexts[i],
                                                      inst.rawTexts[m + i], letter_a[i], letter_b[i],
                                                      inst.letterDoubtA[i])
                                                : nullptr) {
      // A 배 both readers read with one vowel stroke: 배 stands in both entries.
      SetLetter(texts[i], cands[i].pl_attr, ae);
      if (cands[m + i].bPresent) SetLetter(texts[m + i], cands[m + i].pl_attr, ae);
    } else if (a_read && b_read) {
      // Both read it and differ, and A's letter is not one the merge trusts A for.
      // Nor where A read its letter thinly: B's reading is then a doubt A's does not outweigh.
      unsure = std::memcmp(letter_a[i], letter_b[i], 2) != 0 &&
               ((!LetterKeptFromA(letter_a[i]) && !OverBarAgainstUnderBar(letter_a[i], letter_b[i])) ||
                LetterTooThinAgainstB(inst.letterDoubtA[i]));
      // Nor a letter the merge keeps from A where A's own reading is in doubt.
      if (DisputedLetterDoubtedByA(letter_a[i], letter_b[i], inst.letterUnanimousA[i],
                                   LetterTooUnsureA(inst.letterDoubtA[i])))
        unsure = true;
      if (LetterBReadsForA(letter_a[i], letter_b[i]))
        unsure = LetterDoubtedByItsLevelsA(inst.letterDoubtA[i], inst.letterUnanimousA[i]);
      // A's sure letter against B's letter of another consonant: only A's own levels doubt it,
      // and it stands in A's entry, where the merge may have put B's letter.
      if (SureLetterOfAAgainstOtherConsonantB(letter_a[i], letter_b[i], inst.letterDoubtA[i])) {
        unsure = LetterDoubtedByItsLevelsA(inst.letterDoubtA[i], inst.letterUnanimousA[i]);
        if (!unsure) SetLetter(texts[i], cands[i].pl_attr, letter_a[i]);
      }
      // A's 무 against B's 우, where A's levels show no ㄹ's middle bar (B reads 우 for a 루
      // too): only A's own levels doubt it, and it stands in A's entry, where the merge put
      // B's letter.
      if (SquareOverBarAgainstRoundB(letter_a[i], letter_b[i]) && !inst.rieulBarOverBarA[i]) {
        unsure = LetterDoubtedByItsLevelsA(inst.letterDoubtA[i], inst.letterUnanimousA[i]);
        if (!unsure) SetLetter(texts[i], cands[i].pl_attr, letter_a[i]);
      }
      if (AgreedLetterOnWholeVowelShownOtherwise(letter_a[i], letter_b[i], inst.letterDoubtA[i])) unsure = true;
      if (AgreedThinVowelOnBMisread(letter_a[i], letter_b[i], inst.letterDoubtA[i])) unsure = true;
      if (AgreedThinVowelAgainstWholeLevels(letter_a[i], letter_b[i], inst.letterDoubtA[i], inst.levelsOfA[i]))
        unsure = true;
      if (AgreedGuessedUnderBar(letter_a[i], letter_b[i], inst.letterDoubtA[i], inst.vowelGuessedB[i])) unsure = true;
      if (AgreedRoundOverBarOverturnedA(letter_a[i], letter_b[i], inst.letterDoubtA[i])) unsure = true;
      // Nor where A read its vowel against a tick the part shows on the other side: B's
      // same letter reads the same glyph the same way.
      if (inst.letterDoubtA[i].tickOpposite) unsure = true;
      // One consonant read by both with two vowels, where A's levels settle the vowel: the
      // settled letter stands, in both entries.
      const int at = cands[i].pl_attr == 19 ? 7 : 6;
      const bool raw_letters = std::memcmp(inst.rawTexts[i] + at, letter_a[i], 2) == 0 &&
                               std::memcmp(inst.rawTexts[m + i] + (cands[m + i].pl_attr == 19 ? 7 : 6), letter_b[i], 2) == 0;
      if (const char* settled = raw_letters ? LetterOfOneConsonantSettledByVowel(letter_a[i], letter_b[i],
                                                                                 inst.vowelTickDeniesA[i],
                                                                                 inst.vowelTickDeniesB[i])
                                            : nullptr) {
        unsure = false;
        SetLetter(texts[i], cands[i].pl_attr, settled);
        if (cands[m + i].bPresent) SetLetter(texts[m + i], cands[m + i].pl_attr, settled);
        settled_b = settled == letter_b[i];
      } else if (const char* by_top = raw_letters ? LetterOfOneVowelSettledByTop(letter_a[i], letter_b[i],
                                                                                 inst.bieupTopA[i])
                                                  : nullptr) {
        // ㅂ against ㅁ over one vowel, where A's levels show the ㅂ's notch or ㅁ's closed top.
        unsure = false;
        SetLetter(texts[i], cands[i].pl_attr, by_top);
        if (cands[m + i].bPresent) SetLetter(texts[m + i], cands[m + i].pl_attr, by_top);
        settled_b = by_top == letter_b[i];
      }
      // B's letter of another consonant, read surely by B's own models, where the two read the
      // class digits alike: it stands in both entries.
      if (SureConsonantOfBAgainstOtherA(letter_a[i], letter_b[i], inst.sureConsonantLevelsB[i],
                                        inst.consonantsReadB[i]) &&
          !ClassDigitsDisputed(texts[i], texts[m + i])) {
        unsure = false;
        SetLetter(texts[i], cands[i].pl_attr, letter_b[i]);
        if (cands[m + i].bPresent) SetLetter(texts[m + i], cands[m + i].pl_attr, letter_b[i]);
        settled_b = true;
      }
    } else if (a_read) {
      // Recogniser A alone, with binarisation levels that voted for another letter or a
      // letter it read unsurely (but for the models' ㅁ that the corner rule did not overturn).
      unsure = (!inst.letterUnanimousA[i] && !SplitLevelsOutweighedA(inst.letterDoubtA[i]) &&
                !SplitLevelsReadByModelsA(inst.letterDoubtA[i]) &&
                !SplitLevelsMostlyForModelLetterA(inst.letterDoubtA[i]) &&
                !SplitLevelsHalfForWholeLetterA(inst.letterDoubtA[i])) ||
               (LetterTooUnsureA(inst.letterDoubtA[i]) &&
                !MieumOfModelsWhereCornersDecidedNothingA(letter_a[i], inst.letterDoubtA[i]));
      // (Unless A's levels show the stroke that sets the letter's consonant apart.)
      if (WholeLetterWithoutLayoutUnbacked(inst.letterDoubtA[i], cands[i], cands[m + i], inst.rawTexts[m + i]) &&
          !inst.consonantShownA[i])
        unsure = true;
      if (SmoothedLetterOnOneLevel(inst.letterDoubtA[i], cands[i].pl_attr)) unsure = true;
      if (WholeLetterReadTaA(inst.letterDoubtA[i])) unsure = true;
      if (PartLetterAgainstWholeLevelsA(inst.letterDoubtA[i], inst.levelsOfA[i])) unsure = true;
      if (FaintGiyeokReadWholeA(letter_a[i], inst.letterDoubtA[i], inst.letterUnanimousA[i])) unsure = true;
      if (LoneRuleBieupOverBarA(letter_a[i], inst.letterDoubtA[i])) unsure = true;
      // Nor a letter of the one-label look where recogniser B did not read the region name.
      if (OneLabelLetterBesideRegionOfAAlone(inst.letterDoubtA[i], texts[i], inst.rawTexts[m + i])) unsure = true;
      // (Unless the models themselves read the letter surely on two levels or more: the doubt
      // is for a glyph rule's levels outvoting the glyph's own reading, and a 고 read at 0.29
      // on three levels is no rule's verdict, whatever four unsure levels read.)
      if (WholeLetterOutnumberedA(inst.letterDoubtA[i], inst.levelsOfA[i]) &&
          !SplitLevelsOutweighedA(inst.letterDoubtA[i]))
        unsure = true;
      // Nor where both readers read another letter on another candidate of the frame: the
      // letter read twice there outweighs A's reading alone (a kind-9 candidate's 호 read
      // on one level, where the plate's kind-8 candidate read 허 by both).
      // A candidate whose class digits A left unread is a region plate's kind-4 twin, its
      // letter read off the region number's row: no dispute.
      for (int j = 0; j < m && !unsure; ++j)
        unsure = j != i && cands[m + j].bPresent && !class_unread_a[j] && letter_a[j][0] != ' ' &&
                 std::memcmp(letter_a[j], letter_b[j], 2) == 0 && std::memcmp(letter_a[j], letter_a[i], 2) != 0;
    }
    // Nor a letter A read only from its smoothed area on a class-digit reading whose digits
    // a region layout's reading shares where A found that plate's upper row.
    if (a_read && SmoothedLetterBesideAnUpperRow(inst, m, i)) unsure = true;
    // Nor a letter whose consonant has no counter where recogniser A's glyph shows one (B's
    // letter where it would stand alone: against A's other letter it does not stand).
    if ((a_read && inst.counterDeniesA[i]) || (b_read && !a_read && inst.counterDeniesB[i])) unsure = true;
    // Recogniser A's ㄷ letter whose levels show a ㄹ's middle bar, where recogniser B read the
    // same syllable with ㄹ: A's glyph backs B's letter, which stands in both readings.
    if (a_read && b_read && inst.middleBarDeniesA[i] && RieulTwinOf(letter_a[i], letter_b[i])) {
      SetLetter(texts[i], cands[i].pl_attr, letter_b[i]);
      if (cands[m + i].bPresent) SetLetter(texts[m + i], cands[m + i].pl_attr, letter_b[i]);
      continue;
    }
    // Nor a letter whose consonant's strokes recogniser A's levels show otherwise.
    const bool strokes_denied =
        (a_read && !settled_b && inst.strokesDenyA[i]) || (b_read && (!a_read || settled_b) && inst.strokesDenyB[i]);
    if (strokes_denied) unsure = true;
    // Nor the letter standing in the candidate's reading, recogniser A's or B's, whose vowel's
    // tick A's levels show on the other side of its stroke.
    if (const char* standing = texts[i] + (cands[i].pl_attr == 19 ? 7 : 6);
        (inst.vowelTickDeniesA[i] && a_read && std::memcmp(standing, letter_a[i], 2) == 0) ||
        (inst.vowelTickDeniesB[i] && b_read && std::memcmp(standing, letter_b[i], 2) == 0))
      unsure = true;
    // Nor the standing letter whose vowel or ㅎ A's levels show otherwise.
    if (const char* standing = texts[i] + (cands[i].pl_attr == 19 ? 7 : 6);
        (inst.glyphShapeDeniesA[i] && a_read && std::memcmp(standing, letter_a[i], 2) == 0) ||
        (inst.glyphShapeDeniesB[i] && b_read && std::memcmp(standing, letter_b[i], 2) == 0))
      unsure = true;
    // Nor the standing letter whose ㅁ, ㄷ or ㅇ A's levels show with a ㄹ's two counters.
    if (const char* standing = texts[i] + (cands[i].pl_attr == 19 ? 7 : 6);
        (inst.countersDenyA[i] && a_read && std::memcmp(standing, letter_a[i], 2) == 0) ||
        (inst.countersDenyB[i] && b_read && std::memcmp(standing, letter_b[i], 2) == 0))
      unsure = true;
    // Nor recogniser A's standing ㅈ letter whose top A's levels show as a ㅅ's apex, or its ㅅ
    // letter whose top they show as a ㅈ's bar.
    if (inst.apexDeniesA[i] && a_read &&
        std::memcmp(texts[i] + (cands[i].pl_attr == 19 ? 7 : 6), letter_a[i], 2) == 0)
      unsure = true;
    // Nor the standing ㅂ or ㅁ letter whose consonant A's levels show with a ㅅ's or ㅈ's legs.
    // B's letter stands in either entry: where B alone read it, the merge may have left it in
    // B's only.
    if (StandingLetterDenied(inst, i, m, a_read, b_read, letter_a[i], letter_b[i])) unsure = true;
    if (!unsure) {
      if (a_read && b_read && cands[m + i].bPresent)
        LetterOfAInB(texts[i], cands[i].pl_attr, texts[m + i], cands[m + i].pl_attr);
      if (!(b_read && !a_read && LetterBMisreadsFor(letter_b[i]))) StandingLetterOf(cands, texts, m, i, stood_letter[i]);
      if (b_read && !a_read && StackedLetterOfBForA(cands[i], cands[m + i], texts[i], texts[m + i]))
        std::memcpy(texts[i] + 6, texts[m + i] + 6, 2);
      continue;
    }
    if (strokes_denied) std::memcpy(inst.deniedLetter[i], texts[i] + (cands[i].pl_attr == 19 ? 7 : 6), 2);
    BlankLetter(texts[i], cands[i].pl_attr);
    if (cands[m + i].bPresent) BlankLetter(texts[m + i], cands[m + i].pl_attr);
  }
  // A row whose digits recogniser A read all near the cut-off is of a face the digit
  // tables hardly know; recogniser B, which shares them, misreads it the same way: the
  // serial is left unread in both entries.
  for (int i = 0; i < m; ++i) {
    if (!inst.noSureDigitA[i]) continue;
    BlankSerial(texts[i], cands[i].pl_attr);
    if (cands[m + i].bPresent) BlankSerial(texts[m + i], cands[m + i].pl_attr);
  }
  // A 1 or a 5 that recogniser A left unread for the counter its passes saw (a leaning
  // 9's loop, a looped 2) is not read there by recogniser B either: B's smaller crops
  // close the same loop less often, and its table reads the glyph alike.
  for (int i = 0; i < m; ++i) BlankCounterDeniedDigits(inst.counterDeniedA[i], cands, m, i, texts);
  // A letter the plate's kind does not carry is a misread (the decisions refuse it).
  for (int j = 0; j < 2 * m; ++j) {
    const int k = cands[j].pl_attr;
    const char* letter = texts[j] + (k == 19 ? 7 : 6);
    if (IsBlank(letter[0]) || IsBlank(letter[1]) || (k == 0 && texts[j][4] == '0')) continue;
    if (!KindCarriesLetter(k, letter)) BlankLetter(texts[j], k);
  }
  // A one-row candidate whose letter neither reader read takes the letter recogniser A read
  // surely on the two-row candidate that takes the plate for its lower row.
  for (int i = 0; i < m; ++i) {
    const int k = cands[i].pl_attr;
    if (!cands[i].bPresent || letter_a[i][0] != ' ' || letter_b[i][0] != ' ' || !IsBlank(texts[i][6])) continue;
    const char* letter = LetterOfTwoRowTwinA(inst, letter_a, m, i);
    if (letter == nullptr || !KindCarriesLetter(k, letter)) continue;
    SetLetter(texts[i], k, letter);
    if (cands[m + i].bPresent && cands[m + i].pl_attr == k) SetLetter(texts[m + i], k, letter);
  }
  // A long plate's candidate whose letter neither reading kept takes the letter that stood
  // on its stacked twin (kind 10) over the same digits.
  for (int i = 0; i < m; ++i) {
    if (!cands[i].bPresent || cands[i].pl_attr != 19 || !IsBlank(texts[i][7])) continue;
    const char* letter = LetterOfStackedTwin(cands, texts, stood_letter, m, i, letter_a[i], letter_b[i]);
    if (letter == nullptr) continue;
    SetLetter(texts[i], 19, letter);
    if (cands[m + i].bPresent && cands[m + i].pl_attr == 19) SetLetter(texts[m + i], 19, letter);
  }

  // A one-row reading of two class digits whose first class digit has a character's ink
  // left of it, with the plate's ground just above or below, began at a long plate's second
  // class digit (the finder's boxes or the first-box test lost the first): its class digits
  // are not the plate's, and the reading is not a complete short plate. Traced: short
  // plates leave at most 0.18 of those columns, long plates read short 0.25 or more, but
  // for a lost 1, whose narrow stem alone fills 0.16-0.19: see OneStemLeftOfFirstBox; and
  // for a lost digit of few whole columns (0.14-0.20): see CharacterBesideTheRow.
  for (int i = 0; i < m; ++i) {
    const int k = cands[i].pl_attr;
    if (!cands[i].bPresent || !(k == 8 || k == 9 || k == 11) || CountBlanksIn(texts[i], 4, 6) == 2) continue;
    int stems = 0;
    const float share = DigitInkLeftOfFirstBox(work, aw, ah, cands[i], inst.segs[i], &stems);
    if (share < 0.22f && !OneStemLeftOfFirstBox(stems) &&
        !CharacterBesideTheRow(work, aw, ah, cands[i], inst.segs[i]))
      continue;
    texts[i][4] = texts[i][5] = ' ';
    if (cands[m + i].bPresent) texts[m + i][4] = texts[m + i][5] = ' ';
  }

  // A long plate's reading whose first class digit is a 1 without a 1's stem between
  // clear columns in its box (OneStemInLongFirstBox) began at a short plate's edge: the
  // plate's frame line and the dark ground beyond it read as a 1 before the plate's two
  // class digits. Its first class digit is not the plate's.
  for (int i = 0; i < m; ++i) {
    if (!cands[i].bPresent || cands[i].pl_attr != 19 || texts[i][4] != '1') continue;
    if (OneStemInLongFirstBox(work, aw, ah, cands[i], inst.segs[i])) continue;
    texts[i][4] = ' ';
    if (cands[m + i].bPresent && cands[m + i].pl_attr == 19) texts[m + i][4] = ' ';
  }

  // A one-row reading whose letter's place is wider than a letter and its spaces holds a
  // digit the serial's boxes skipped: its serial is another four boxes than the plate's.
  for (int i = 0; i < m; ++i) {
    const int k = cands[i].pl_attr;
    if (!cands[i].bPresent || !(k == 8 || k == 9 || k == 11) || LetterGapInDigitWidths(inst.segs[i]) < 2.8f)
      continue;
    BlankSerial(texts[i], k);
    if (cands[m + i].bPresent) BlankSerial(texts[m + i], cands[m + i].pl_attr);
  }

  // A one-row reading with a whole character right of its serial's last digit began a glyph
  // early: a long plate read from its first class digit as a short one, its third class
  // digit taken for the letter and its letter for the serial's first digit. Its letter and
  // serial are not the plate's. Traced over 1,361 chosen one-row readings: beside the exact
  // ones at most 0.09 digit widths of ink a row stood there (the plate's edge line); the
  // one wrong reading (a long plate read short) and two unread ones read a glyph early had
  // a whole character of 0.37-0.53.
  for (int i = 0; i < m; ++i) {
    const int k = cands[i].pl_attr;
    if (!cands[i].bPresent || !(k == 8 || k == 9 || k == 11) ||
        !CharacterBesideTheRow(work, aw, ah, cands[i], inst.segs[i], true))
      continue;
    BlankLetter(texts[i], k);
    BlankSerial(texts[i], k);
    if (cands[m + i].bPresent) {
      BlankLetter(texts[m + i], cands[m + i].pl_attr);
      BlankSerial(texts[m + i], cands[m + i].pl_attr);
    }
  }

  // Penalties: a complete new-layout reading loses against complete region readings of
  // the same image; a six-digit reading loses against a seven-digit one with its digits.
  int last0 = -1;
  int last4 = -1;
  int last12 = -1;
  for (int i = 0; i < m; ++i) {
    // A candidate's reading is complete where either recogniser's entry of it is (B's in
    // the same layout).
    const bool b_complete = cands[m + i].bPresent &&
                            LayoutOfKind(cands[m + i].pl_attr) == LayoutOfKind(cands[i].pl_attr) &&
                            IsPlateTextComplete(texts[m + i]);
    if (!IsPlateTextComplete(texts[i]) && !b_complete) continue;
    // The wide plates (kinds 2 and 6) share the layouts of kinds 0 and 4.
    switch (LayoutOfKind(cands[i].pl_attr)) {
      case 0:
        last0 = i;
        break;
      case 4:
        last4 = i;
        break;
      case 12:
        last12 = i;
        break;
      default:
        break;
    }
  }
  // Recogniser B's entry of the kind-4 candidate carries the same score and loses with it:
  // a penalty on A's entry alone let B's reading of the twin win.
  auto penalise4 = [&]() {
    cands[last4].fScore += 1.0f;
    if (cands[m + last4].bPresent && LayoutOfKind(cands[m + last4].pl_attr) == 4) cands[m + last4].fScore += 1.0f;
  };
  if (last0 >= 0 && last4 >= 0) penalise4();
  if (last12 >= 0 && last4 >= 0) penalise4();
  // A digit group is also found as a two-row plate without region (kind 4): the serial of
  // a construction plate with its second region syllable above it, the lower row of a
  // plate with region whose upper row was not read (the finder gives every kind-0 digit
  // group a kind-4 twin and the other way round). That reading's region is written, not
  // read. An incomplete one that left its letter unread, where a reading of a layout with
  // region stands on the same digits, counts its region as unread (a region plate has its
  // region number's digits where kind 4 has its letter). One that read a letter loses
  // against a reading of another layout with the same serial that reads as many
  // characters, counting its region as unread.
  std::array<bool, kPlateEntries> region_unread{};
  for (int k = 0; k < 2 * m; ++k) {
    if (!cands[k].bPresent || !(cands[k].pl_attr == 4 || cands[k].pl_attr == 6) || CountBlanks(texts[k]) == 0 ||
        !IsBlank(texts[k][6]))
      continue;
    for (int j = 0; j < 2 * m; ++j) {
      const int kj = cands[j].pl_attr;
      if (cands[j].bPresent && (kj <= 3 || kj == 12) && ShareDigits(cands[k].rcChars, cands[j].rcChars)) {
        cands[k].fScore += 4.0f;
        region_unread[static_cast<size_t>(k)] = true;
        break;
      }
    }
    // Its class digits stand where a region plate has its region name: where a reading of
    // a layout with region read a region syllable on the same digits, they count as unread
    // too.
    if (!region_unread[static_cast<size_t>(k)]) continue;
    for (int j = 0; j < 2 * m; ++j) {
      const int kj = cands[j].pl_attr;
      if (!cands[j].bPresent || !(kj <= 3 || kj == 12) || CountBlanksIn(texts[j], 0, 4) == 4 ||
          !ShareDigits(cands[k].rcChars, cands[j].rcChars))
        continue;
      cands[k].fScore += static_cast<float>(2 - CountBlanksIn(texts[k], 4, 6));
      break;
    }
  }
  for (int j = 0; j < 2 * m; ++j) {
    const int kj = cands[j].pl_attr;
    if (!cands[j].bPresent || !(kj <= 3 || kj == 12) || !IsPlateTextRangeComplete(8, 12, texts[j])) continue;
    for (int k = 0; k < 2 * m; ++k) {
      const int blanks_k = CountBlanks(texts[k]);
      if (cands[k].bPresent && !region_unread[static_cast<size_t>(k)] && (cands[k].pl_attr == 4 || cands[k].pl_attr == 6) &&
          blanks_k > 0 && std::memcmp(texts[j] + 8, texts[k] + 8, 4) == 0 && CountBlanks(texts[j]) <= blanks_k + 4)
        cands[k].fScore += 2.0f;
    }
  }
  for (int j = 0; j < 2 * m; ++j) {
    if (cands[j].pl_attr != 19) continue;
    for (int k = 0; k < 2 * m; ++k) {
      if (cands[k].pl_attr == 9 && std::memcmp(texts[j] + 9, texts[k] + 8, 4) == 0) cands[k].fScore += 2.0f;
      // A short one-row reading (kinds 8, 11) of the long plate's last two class digits
      // and its serial, where the long reading read all three and the serial.
      if ((cands[k].pl_attr == 8 || cands[k].pl_attr == 11) && CountBlanksIn(texts[j], 4, 7) == 0 &&
          CountBlanksIn(texts[j], 9, 13) == 0 && std::memcmp(texts[j] + 5, texts[k] + 4, 2) == 0 &&
          std::memcmp(texts[j] + 9, texts[k] + 8, 4) == 0)
        cands[k].fScore += 2.0f;
    }
  }

  // A complete reading of kind 4 or 6 on the digits of a reading of a layout with region
  // that read the whole upper row (both region syllables and the region number): the
  // upper row holds a region, and the kind-4 reading's class digits and letter were read
  // off it. It counts its region as unread, as the incomplete ones above do.
  for (int k = 0; k < 2 * m; ++k) {
    if (!cands[k].bPresent || !(cands[k].pl_attr == 4 || cands[k].pl_attr == 6) || CountBlanks(texts[k]) != 0 ||
        region_unread[static_cast<size_t>(k)])
      continue;
    for (int j = 0; j < 2 * m; ++j) {
      if (!cands[j].bPresent || cands[j].pl_attr > 3 || CountBlanksIn(texts[j], 0, 6) != 0 ||
          !ShareDigits(cands[k].rcChars, cands[j].rcChars))
        continue;
      // An upper row that recogniser B alone read, where A found none, does not show a
      // region: B reads a region name and number off a kind-4 plate's class digits and
      // letter at night.
      if (UpperRowUnreadByA(inst.rawTexts[j % m], cands[j % m].pl_attr)) continue;
      cands[k].fScore += 4.0f;
      region_unread[static_cast<size_t>(k)] = true;
      break;
    }
  }

  // A complete reading of kind 4 or 6 whose class digits recogniser A left unread, where
  // a reading of a layout with region read a region syllable on the same digits, is the
  // kind-4 twin of a region plate: its class digits are the region number's as recogniser
  // B read them, and it loses against the region plate's readings as an incomplete one.
  for (int k = 0; k < 2 * m; ++k) {
    if (!cands[k].bPresent || !(cands[k].pl_attr == 4 || cands[k].pl_attr == 6) || CountBlanks(texts[k]) != 0 ||
        !class_unread_a[k % m])
      continue;
    for (int j = 0; j < 2 * m; ++j) {
      const int kj = cands[j].pl_attr;
      if (!cands[j].bPresent || !(kj <= 3 || kj == 12) || CountBlanksIn(texts[j], 0, 4) == 4 ||
          !ShareDigits(cands[k].rcChars, cands[j].rcChars))
        continue;
      cands[k].fScore += 4.0f;
      break;
    }
  }
  BlankRegionsReadingsDispute(cands, texts, 2 * m);

  // Selection: the stored score plus one for each blank; only entries that hold a
  // candidate take part. Equal scores keep the earlier entry. An entry that read nothing
  // (its reader stopped before the digits: the 전국 its kind writes is all it holds, and
  // its candidate's score was never set) takes part only where no entry read anything.
  float best = 20.0f;
  int chosen = -1;
  std::vector<uint8_t*> rows;
  if (DebugLevel() >= 2) rows.resize(kSavedPlateSize);
  bool some_read = false;
  for (int j = 0; j < 2 * m; ++j)
    if (cands[j].bPresent && !ReadsNothing(texts[j], cands[j].pl_attr)) some_read = true;
  for (int round = some_read ? 0 : 1; round < 2 && chosen < 0; ++round) {
    for (int j = 0; j < 2 * m; ++j) {
      if (!cands[j].bPresent || (round == 0 && ReadsNothing(texts[j], cands[j].pl_attr))) continue;
      const int blanks = CountBlanks(texts[j]);
      float s = cands[j].fScore;
      for (int b = 0; b < blanks; ++b) s += 1.0f;
      if (blanks == 0 && cands[j].pl_attr == 10) s = -0.2f;
      if (DebugLevel() >= 2) {
        const int i = j < m ? j : j - m;
        const int x = j < m ? 20 : 320;
        char line[96];
        std::snprintf(line, sizeof(line), "pl_attr:%d %.16s NS:%d %4.2f", cands[j].pl_attr, texts[j], cands[j].bTall, s);
        DisplayText(x, 150 * i, line, 0);
        for (int r = 0; r < kSavedPlateSize; ++r)
          rows[static_cast<size_t>(r)] = inst.saved[static_cast<size_t>(j)].Row(r);
        DisplayGrayRows(x, 20 + 150 * i, rows.data(), std::min<int>(cands[j].wWidth, kSavedPlateSize),
                        std::min<int>(cands[j].wHeight, kSavedPlateSize), 0.5f);
      }
      if (s < best) {
        best = s;
        chosen = j;
        inst.chosen = inst.saved[static_cast<size_t>(j)];
      }
    }
  }
  if (DebugLevel() >= 2) PlateRecogStageHook();
  if (chosen < 0) {
    chosen = 0;
    inst.chosen = inst.saved[0];
  }
  inst.chosenRegionTwin = region_unread[static_cast<size_t>(chosen)];
  std::memcpy(inst.chosenDeniedLetter, inst.deniedLetter[chosen % m], 2);

  WeighDigitDoubt(inst, m, chosen);
  inst.chosenRegionDisputedByA = inst.regionDisputedByA[chosen % m];
  RefinePlateResult(info, cands[chosen], texts[chosen]);
  // The second pass reads a frame again to complete the first reading. Where it read
  // nothing at all, and not on the first reading's plate in its layout (whose whole fields
  // the second pass's result takes), the first pass's reading and plate images stand.
  if (first_read && ReadsNothing(texts[chosen], cands[chosen].pl_attr) && !OnePlateInOneLayout(*first_read, *info)) {
    *info = *first_read;
    std::memset(inst.digitVerdict, 0, sizeof(inst.digitVerdict));
    CutPlateImages(info);
    return;
  }
  CopyPlateImage(inst.chosen, info);
}

// Leaves unread, or corrects, the digits of the pass's result that the doubt weighed
// against. It runs after the pass's result was judged complete or not, so that a first
// reading it leaves incomplete does not start a second pass (which read such frames worse).
void ApplyDigitDoubt(PlateInstance& inst, PLATEIMAGEINFO* info) {
  for (int p = 4; p < 13; ++p) {
    const char v = inst.digitVerdict[p];
    if (v != 0) info->szPlateText[p] = v;
  }
  std::memset(inst.digitVerdict, 0, sizeof(inst.digitVerdict));
}

void ClearTables(PlateInstance& inst) {
  inst.chosenFirstClassDigitA = 0;
  for (auto& cand : inst.cands) cand = PLATECANDINFO{};
  for (auto& seg : inst.segs) seg = PLATESEGINFO{};
  std::memset(inst.texts, 0, sizeof(inst.texts));
}

}  // namespace

void RunPlateFinder(CPlateFinder& finder, int width, int height, Rows rows, PLATECANDINFO* cands,
                    PLATESEGINFO* segs, int pass, const PixelRect* content) {
  const int previous = finder.m_param.m_scale;
  // The finder's pictures hold the searched image (the search area), not the whole frame.
  finder.ReservePictures(width, height);
  Rows input = finder.m_input.rows();
  if (pass == 1) {
    finder.m_param.m_scale = 2;
    finder.m_param.Rescale(2);
    // The reduction leaves the last columns and rows unwritten: they start black.
    for (int y = 0; y < height / 2; ++y) std::memset(input[y], 0, static_cast<size_t>(std::max(width / 2, 0)));
    int w = width;
    int h = height;
    ReduceImage(2, &w, &h, rows, input);
    finder.FindPlateCandidates(w, h, input, cands, segs);
  } else {
    finder.m_param.m_scale = 1;
    finder.m_param.Rescale(1);
    for (int y = 0; y < height; ++y) std::memset(input[y], 0, static_cast<size_t>(std::max(width, 0)));
    PixelRect part{0, 0, width, height};
    if (content) {
      // The 3 x 3 means are 0 beyond a pixel of the content: only its part (with a
      // margin of two, so that the part's unwritten border is black too) is smoothed.
      part = {std::max(content->x0 - 2, 0), std::max(content->y0 - 2, 0), std::min(content->x1 + 2, width),
              std::min(content->y1 + 2, height)};
      if (part.x1 - part.x0 < 3 || part.y1 - part.y0 < 3) part = {0, 0, width, height};
    }
    if (part == PixelRect{0, 0, width, height}) {
      BoxFilterMean(width, height, rows, input, 3, 3);
    } else {
      thread_local std::vector<uint8_t*> views;
      const int ph = part.y1 - part.y0;
      views.resize(2 * static_cast<size_t>(ph));
      for (int y = 0; y < ph; ++y) {
        views[static_cast<size_t>(y)] = rows[part.y0 + y] + part.x0;
        views[static_cast<size_t>(ph + y)] = input[part.y0 + y] + part.x0;
      }
      BoxFilterMean(part.x1 - part.x0, ph, views.data(), views.data() + ph, 3, 3);
      finder.SetContentArea({part.x0 + 1, part.y0 + 1, part.x1 - 1, part.y1 - 1});
    }
    finder.FindPlateCandidates(width, height, input, cands, segs);
  }
  finder.m_param.m_scale = previous;
}

const PlateRecogOptions& CurrentPlateRecogOptions() { return t_options ? *t_options : kDefaultOptions; }

void SetPlateReaders(PlateReaders* readers) { g_readers.store(readers); }

PlateReaders& CurrentPlateReaders() {
  PlateReaders* r = g_readers.load();
  return r ? *r : g_builtinReaders;
}

void CorrectPlateKindByWidth(int nRefPlateWidth, PLATECANDINFO* cand) {
  const int w = cand->rcPlate.x1 - cand->rcPlate.x0;
  const bool wide = w > 1.15 * nRefPlateWidth;
  uint8_t& k = cand->pl_attr;
  if (k == 4 || k == 6) k = wide ? 6 : 4;
  if (k == 0 || k == 2) k = wide ? 2 : 0;
  if (k == 1 || k == 3) k = wide ? 3 : 1;
}

void CreatePlateRecognizers(int nCount, int nMaxWidth, int nMaxHeight) {
  g_maxWidth = std::max(nMaxWidth, 0);
  g_maxHeight = std::max(nMaxHeight, 0);
  for (auto& inst : g_instances) inst.reset();
  const int n = std::clamp(nCount, 0, kMaxPlateInstances);
  for (int i = 0; i < n; ++i) {
    auto inst = std::make_unique<PlateInstance>();
    inst->finder = std::make_unique<CPlateFinder>(std::max(g_maxWidth, 1), std::max(g_maxHeight, 1), false);
    inst->recogA = std::make_unique<CPlateRecogA>();
    inst->recogA->SetUp();
    g_instances[static_cast<size_t>(i)] = std::move(inst);
  }
  CurrentPlateReaders().CreateReadersB(nCount);
}

int PlateRecognizerCount() {
  int n = 0;
  for (const auto& inst : g_instances)
    if (inst) ++n;
  return n;
}

CPlateFinder* PlateFinderOf(int instance) {
  if (instance < 0 || instance >= kMaxPlateInstances || !g_instances[static_cast<size_t>(instance)]) return nullptr;
  return g_instances[static_cast<size_t>(instance)]->finder.get();
}

CPlateRecogA* PlateRecogAOf(int instance) {
  if (instance < 0 || instance >= kMaxPlateInstances || !g_instances[static_cast<size_t>(instance)]) return nullptr;
  return g_instances[static_cast<size_t>(instance)]->recogA.get();
}

bool LetterTooUnsureA(const LetterDoubtA& doubt) {
  // A glyph rule that read the letter against its model's best label settles a doubt the
  // model had; with nothing else to back it, that doubt stands: such letters of A alone were
  // wrong about three times in four, where the model's own labels were wrong one time in
  // thirty. The ratios do not tell them apart (the wrong letters' ratios lie among the right
  // ones').
  // Nor does a vowel the vertical scan chose on a column or two (a ㅓ whose tick it missed,
  // read ㅏ from one column's top on the right).
  return doubt.overturned || doubt.thinVowel;
}

bool MieumOfModelsWhereCornersDecidedNothingA(const char* letter, const LetterDoubtA& doubt) {
  // Over ㅗ and ㅜ the consonant path hands ㅇ and ㅁ to the corner rule (DecideIeungMieum),
  // which labels every level anew; where it decided nothing on any level the models' own
  // consonant stands, yet the letter carries the flag of a rule read against the models.
  // Its ㅁ is the models' reading: over 12,480 frames (every candidate and pass) the 무 and
  // 모 read with that flag on the consonant path were right on all 38 readings, 10 of them
  // A's alone. Its ㅇ stays doubted: of 8 such 우 and 오, a 호 whose hat the levels lost was
  // read 오 and a 무 read 우 on two passes.
  return doubt.path == 'h' && doubt.cornersUndecided && !doubt.thinVowel && LetterIsOneOf(letter, 0, {"무", "모"});
}

bool SplitLevelsOutweighedA(const LetterDoubtA& doubt) {
  // The levels that voted another letter are outweighed where two levels or more read the
  // letter's label surely (a ratio under 0.6, the models' cut-off being 0.8), by the models
  // and not by a glyph rule against them. Over 1,440 day frames A alone read such a letter
  // right 13 times and never wrongly; the wrong letters A alone read over split levels lay
  // at 0.69 or more (a glyph rule's settled 0.69, or the models unsure), or on one sure
  // level only (a 자 read 사: one level's ㅅ at 0.44, the others 0.69-0.98).
  return doubt.sureLevels >= 2 && doubt.ratio < CPlateRecogA::kSureLevelRatio &&
         doubt.modelRatio < CPlateRecogA::kSureLevelRatio && !doubt.overturned;
}

bool SplitLevelsReadByModelsA(const LetterDoubtA& doubt) {
  // The models' own label under their cut-off (0.8), its ratio not changed by a glyph rule
  // (a rule's verdict stands at 0.69, and wrong split letters were read so: a 자 read 바, a
  // 나 read 오), on levels of weight three or more that carry three fifths of the vote's
  // weight or more. Over 2,880 frames A alone read such letters right some forty times
  // (most of them night plates, whose grain splits the levels' votes) and never wrongly; a
  // 자 read 차 on two votes, and a 자 read 사 where the letter's levels carried 5 of 9 (one
  // level's ㅅ sure, the others ㅂ and ㅊ), are left out.
  constexpr float kModelCutOff = 0.8f;
  return !doubt.overturned && !doubt.thinVowel && doubt.votes >= 3 && 5 * doubt.votes >= 3 * doubt.votesCast &&
         doubt.ratio < kModelCutOff && doubt.ratio == doubt.modelRatio &&
         std::fabs(doubt.ratio - kRuleSettledRatio) > 0.001f;
}

bool SplitLevelsMostlyForModelLetterA(const LetterDoubtA& doubt) {
  // A split vote stands for the letter where two thirds of it or more went to the letter
  // and the models read it themselves on one of A's paths: not at a glyph rule's settled
  // ratio (a bold face's 사 or 자 read 바 on eight of eleven votes, both at 0.69), nor
  // against the models, nor on a thin vowel, nor from the smoothed area (a 고 read 거 on two
  // of three levels). On 2,880 frames the plates' letters that A alone read so were right 23
  // times and never wrong; half the vote is not enough (a 자 read 사 on five of nine, one
  // level surely).
  return doubt.path != 0 && !doubt.overturned && !doubt.thinVowel && !doubt.smoothed &&
         std::fabs(doubt.ratio - kRuleSettledRatio) > 0.001f && 3 * doubt.votes >= 2 * doubt.votesCast;
}

bool SplitLevelsHalfForWholeLetterA(const LetterDoubtA& doubt) {
  // Half of the split vote or more for a letter the whole-letter models read themselves
  // under their cut-off: not at a glyph rule's settled ratio, nor against the models, nor on
  // a thin vowel or the smoothed area. The vertical-vowel path's half votes are left out (a
  // 자 read 사 on five of nine).
  return (doubt.path == 'w' || doubt.path == 'f') && !doubt.overturned && !doubt.thinVowel && !doubt.smoothed &&
         doubt.ratio < 0.8f && doubt.ratio == doubt.modelRatio && std::fabs(doubt.ratio - kRuleSettledRatio) > 0.001f &&
         2 * doubt.votes >= doubt.votesCast;
}

bool LetterDoubtedByItsLevelsA(const LetterDoubtA& doubt, bool unanimous) {
  // Recogniser A's letter as its levels read it, no other reading weighed: a split vote
  // that neither two sure levels nor the models' own reading carry, or a letter read
  // unsurely.
  return (!unanimous && !SplitLevelsOutweighedA(doubt) && !SplitLevelsReadByModelsA(doubt) &&
          !SplitLevelsMostlyForModelLetterA(doubt) && !SplitLevelsHalfForWholeLetterA(doubt)) ||
         LetterTooUnsureA(doubt);
}

bool SmoothedLetterOnOneLevel(const LetterDoubtA& doubt, int kind) {
  // The smoothed area's blobs of grain join the strokes of a level or two. On the wide
  // class-digit plate (kind 6) a letter that one level alone read there, and not surely, was
  // another letter's strokes (a 모 read 더, a 부 read 너); the right ones of that kind were
  // read surely (a 누 at 0.11) or on two levels or more. The narrow plate's letters (kind 4)
  // read so were right on their own plates (a 구 at 0.67, a 부 at 0.69) and stand.
  return kind == 6 && doubt.smoothed && doubt.levelsRead < 2 && doubt.ratio >= kSmoothedOneLevelRatio;
}

const char* LetterOfOneConsonantSettledByVowel(const char* a, const char* b, bool tick_denies_a, bool tick_denies_b) {
  const int row = ConsonantRowOf(a);
  if (row < 0 || row != ConsonantRowOf(b) || LetterIs(a, 0, b)) return nullptr;
  // Traced over six sets' candidates where the two read one consonant with two vowels and
  // A's levels denied one reading's vowel: the other reading was right each time (30 of 30).
  // Not B's 바 against A's 배 that the tick denies: B reads 바 for a 배 (LetterBReadsForA), and
  // a slanted face's 배 read whole on all seven levels showed ink right of its last stem on
  // five; A's 배 is left to the tick check, and the letter unread.
  if (tick_denies_a && !tick_denies_b && LetterBReadsForA(a, b)) return nullptr;
  if (tick_denies_a != tick_denies_b) return tick_denies_a ? b : a;
  // A's 바 against B's 배: A's crop lost ㅐ's second stem, as B's does where B reads 바 (see
  // LetterBReadsForA); over the same sets B's 배 was right on all three such candidates.
  if (!tick_denies_b && LetterIs(a, 0, "바") && LetterIs(b, 0, "배")) return b;
  return nullptr;
}

const char* LetterOfOneVowelSettledByTop(const char* a, const char* b, int top) {
  static constexpr const char* kPairs[][2] = {{"바", "마"}, {"버", "머"}, {"보", "모"}, {"부", "무"}};
  for (const auto& pair : kPairs) {
    const bool a_bieup = LetterIs(a, 0, pair[0]) && LetterIs(b, 0, pair[1]);
    const bool a_mieum = LetterIs(a, 0, pair[1]) && LetterIs(b, 0, pair[0]);
    if (!a_bieup && !a_mieum) continue;
    if (top == 1) return a_bieup ? a : b;
    if (top == 2) return a_mieum ? a : b;
    return nullptr;
  }
  return nullptr;
}

bool LetterTooThinAgainstB(const LetterDoubtA& doubt) {
  // Where recogniser B read another letter, A's letter is kept only on evidence of its own:
  // not one a glyph rule read against its model (A wrong in most such cases), nor one a
  // single level of the whole-letter models read (a 부 read 도, a 머 read 어 on one level
  // while B read the letter right).
  return LetterTooUnsureA(doubt) || ((doubt.path == 'w' || doubt.path == 'f') && doubt.votes < 2);
}

bool WholeLetterReadTaA(const LetterDoubtA& doubt) {
  // No plate carries 타: read on the consonant path, its ㅌ is the consonant models' ㄹ (a
  // 라 every time over the tuning frames); read whole, the letter model's 타 was as well a
  // 다 whose glyph the blur closed, and settling it as 라 guesses between the two.
  return doubt.readTa && (doubt.path == 'w' || doubt.path == 'f');
}

bool AgreedThinVowelAgainstWholeLevels(const char* letter_a, const char* letter_b, const LetterDoubtA& doubt_a,
                                       const LetterLevelsA& levels_a) {
  // The vertical scan chose the vowel thinly (a 거 read 가) and A's whole-letter levels read
  // the glyph as other letters, one of them under the models' cut-off: B's same letter
  // shares the scan's misreading of the tick rather than backing it. Whole levels that all
  // lay above the cut-off (a 자 whose levels read 가 and 사 at 0.93 or more) are no reading.
  return std::memcmp(letter_a, letter_b, 2) == 0 && doubt_a.path == 'v' && doubt_a.thinVowel &&
         levels_a.wholeLabelled > 0 && !levels_a.wholeReadIt && levels_a.wholeOtherSure;
}

bool PartLetterAgainstWholeLevelsA(const LetterDoubtA& doubt, const LetterLevelsA& levels) {
  // One level's consonant, where the whole-letter levels read the glyph with another
  // consonant (a 모 whose ㅁ one level read ㅇ, its whole levels 보 and 모). Whole levels
  // that read the consonant with another vowel (아 for a 어) do not dispute it.
  return (doubt.path == 'h' || doubt.path == 'v') && levels.partLevels < 2 && levels.wholeLabelled > 0 &&
         !levels.wholeConsonant;
}

bool WholeLetterOutnumberedA(const LetterDoubtA& doubt, const LetterLevelsA& levels) {
  // The vote counts the levels read under the models' cut-off: two levels a glyph rule
  // settled as 머 outvoted five that read 마 just over it. Where more levels read one other
  // letter, the letter rests on the rule's levels against the glyph's own reading.
  return (doubt.path == 'w' || doubt.path == 'f') && levels.wholeOtherMost > levels.wholeOwn;
}

bool AgreedGuessedUnderBar(const char* letter_a, const char* letter_b, const LetterDoubtA& doubt_a,
                           bool vowel_guessed_b) {
  // Both readers guess ㅜ under a consonant whose vowel they did not see: the two guesses
  // agree whatever the vowel was (a 노 and a 조 read 누 and 주 by both).
  return std::memcmp(letter_a, letter_b, 2) == 0 && doubt_a.path == 'u' && doubt_a.thinVowel && vowel_guessed_b;
}

bool AgreedRoundOverBarOverturnedA(const char* letter_a, const char* letter_b, const LetterDoubtA& doubt_a) {
  // Recogniser B reads 우 for a 무 whose ㅁ its crop rounds off; A's 우 from the ㅇ/ㅁ rule
  // against its own model's label is the same doubt, and B's letter does not settle it (a
  // 무 read 우 by both, A's model reading 무 at 0.83-0.88).
  return LetterIs(letter_a, 0, "우") && LetterIs(letter_b, 0, "우") && doubt_a.overturned;
}

void SetPlateRecognizerDebug(int level, const std::string& dump_folder) {
  RecogAParams().m_debugLevel = level;
  for (auto& inst : g_instances) {
    if (!inst) continue;
    inst->finder->m_param.m_debugLevel = level;
    inst->finder->m_dumpFolder = dump_folder;
  }
}

namespace {
// The instances the calling thread has read with since it last gave memory back.
thread_local unsigned t_readInstances = 0;
}  // namespace

void ReleasePlateWorkMemory() {
  for (int i = 0; i < kMaxPlateInstances; ++i) {
    if ((t_readInstances & (1u << i)) == 0) continue;
    PlateInstance* inst = g_instances[static_cast<size_t>(i)].get();
    if (!inst) continue;
    std::lock_guard<std::mutex> lock(inst->use);
    inst->finder->ReleasePictures();
    // Cleared at the start of each read and filled by it: nothing is kept between reads.
    for (auto& img : inst->saved) img.Release();
    inst->chosen.Release();
    inst->firstChosen.Release();
    // The readers' work images (recogniser B's instance of the same number reads only
    // within this instance's reads).
    inst->recogA->ReleaseImages();
    if (CPlateRecogB* b = PlateRecognizerB(i)) b->ReleaseImages();
  }
  t_readInstances = 0;
}

void RecognizePlate(PLATEIMAGEINFO* info, int nSecondPass, int nMaxCand, int nTiltMode, float fShear,
                    int nSlantEstimate, int /*nReserved*/, int nInstance) {
  if (!info) return;
  PlateInstance* inst =
      (nInstance >= 0 && nInstance < kMaxPlateInstances) ? g_instances[static_cast<size_t>(nInstance)].get() : nullptr;
  const int m = std::clamp(nMaxCand, 1, kMaxPlateCandidates);

  // Options of this call, for this instance's finder and digit reader.
  PlateRecogOptions options;
  options.nRefPlateWidth = info->nRefPlateWidth;
  options.nTiltMode = nTiltMode;
  options.fShear = fShear;
  options.nSlantEstimate = nSlantEstimate;
  options.nCandCount = m;

  // The record's sizes and search area are checked before they index anything.
  info->nWidth = std::min(info->nWidth, g_maxWidth);
  info->nHeight = std::min(info->nHeight, g_maxHeight);
  PixelRect& area = info->rcSearch;
  area.x1 = std::min({area.x1, g_maxWidth, info->nWidth});
  area.y1 = std::min({area.y1, g_maxHeight, info->nHeight});
  area.x0 = std::max(area.x0, 0);
  area.y0 = std::max(area.y0, 0);
  const int aw = area.x1 - area.x0;
  const int ah = area.y1 - area.y0;
  std::memset(info->szPlateText, 0, sizeof(info->szPlateText));
  if (!inst || aw <= 0 || ah <= 0 || !info->ppSource || !info->ppWork || !info->ppWindow) {
    info->nFound = 0;
    SetNoPlate(info);
    return;
  }
  std::lock_guard<std::mutex> lock(inst->use);
  t_readInstances |= 1u << nInstance;
  options.nWorkWidth = aw;
  options.nWorkHeight = ah;
  inst->options = options;
  CurrentOptions current(&inst->options);
  CPlateFinder& finder = *inst->finder;
  finder.m_maxCand = m;
  finder.m_tiltMode = nTiltMode;

  for (int r = 0; r < ah; ++r) std::memcpy(info->ppWork[r], info->ppSource[area.y0 + r] + area.x0, static_cast<size_t>(aw));

  // First pass.
  info->nFound = 1;
  ClearTables(*inst);
  RunPlateFinder(finder, aw, ah, info->ppWork, inst->cands, inst->segs, 1);
  bool complete = false;
  const bool first_found = inst->cands[0].bPresent;
  if (!first_found) {
    SetNoPlate(info);
    info->nFound = 0;
  } else {
    ReadCandidates(*inst, info, m, aw, ah, 1, nInstance);
    complete = ResultComplete(info);
    std::memcpy(inst->firstPassRead, info->szPlateText, sizeof(inst->firstPassRead));
    if (info->pl_attr <= 3) RegionDisputedByAAsFirstRead(inst->chosenRegionDisputedByA, inst->firstPassRead);
    ApplyDigitDoubt(*inst, info);
    inst->firstPass = *info;
    inst->firstPassFirstClassDigitA = inst->chosenFirstClassDigitA;
    if (nSecondPass != 0 && !complete) inst->firstChosen = inst->chosen;
  }
  if (nSecondPass == 0 || complete) return;

  // Second pass, at full size on the seed neighbourhoods of the first pass.
  std::memset(info->szPlateText, 0, sizeof(info->szPlateText));
  ClearTables(*inst);
  for (int r = 0; r < ah; ++r) std::memset(info->ppWork[r], 0, static_cast<size_t>(aw));
  PixelRect content{aw, ah, 0, 0};  // the bounds of the copied neighbourhoods
  for (int level = 1; level < kFinderLevels; ++level)
    for (int s = 0; s < finder.m_seedCount[level]; ++s) {
      const FinderSeed& seed = finder.m_seeds[static_cast<size_t>(level)][static_cast<size_t>(s)];
      PixelRect box{seed.x - 90, seed.y - 80, seed.x + 300, seed.y + 100};
      ClampRectToImage(box, aw, ah);
      if (box.x0 < box.x1 && box.y0 < box.y1) {
        content.x0 = std::min(content.x0, box.x0);
        content.y0 = std::min(content.y0, box.y0);
        content.x1 = std::max(content.x1, box.x1);
        content.y1 = std::max(content.y1, box.y1);
      }
      for (int y = box.y0; y < box.y1; ++y)
        std::memcpy(info->ppWork[y] + box.x0, info->ppSource[area.y0 + y] + area.x0 + box.x0,
                    static_cast<size_t>(box.x1 - box.x0));
    }
  if (DebugLevel() >= 2) {
    DisplayGrayRows(0, 0, info->ppWork, aw, ah, 0.5f);
    DisplayRect(0, 0, aw / 2, ah / 2, 3);
    PlateRecogStageHook();
  }
  if (content.x1 <= content.x0) content = {0, 0, 0, 0};  // no seed: a black image
  finder.m_lastLook = !first_found;
  RunPlateFinder(finder, aw, ah, info->ppWork, inst->cands, inst->segs, 2, &content);
  finder.m_lastLook = false;
  if (!inst->cands[0].bPresent) {
    if (info->nFound != 0) {
      *info = inst->firstPass;
    } else {
      SetNoPlate(info);
    }
    return;
  }
  info->nFound = 2;
  std::memset(inst->texts, 0, sizeof(inst->texts));
  const bool first_read = first_found && !ReadsNothing(inst->firstPass.szPlateText, inst->firstPass.pl_attr);
  ReadCandidates(*inst, info, m, aw, ah, 2, nInstance, first_read ? &inst->firstPass : nullptr);
  ApplyDigitDoubt(*inst, info);
  if (first_found) {
    // Taken before the disputed fields are blanked: a field the passes dispute stays unread.
    // Not into a kind-4 reading the second pass counted as a region plate's twin where the
    // passes read its class digits differently: its unread places are the region plate's,
    // and the first pass read them in another place of the upper row (a 5 of the region
    // number taken for the letter, the 3 before it for the second class digit).
    if (!inst->chosenRegionTwin || std::memcmp(inst->firstPass.szPlateText + 4, info->szPlateText + 4, 2) == 0) {
      PLATEIMAGEINFO first_taken = inst->firstPass;
      LetterDeniedOnTheSecondPass(inst->chosenDeniedLetter, &first_taken);
      TakeFieldsOnlyTheFirstPassRead(first_taken, info);
    }
    // A digit the doubt left unread still disputes the second pass's reading of its field.
    PLATEIMAGEINFO first_read_whole = inst->firstPass;
    std::memcpy(first_read_whole.szPlateText, inst->firstPassRead, sizeof(inst->firstPassRead));
    BlankFieldsThePassesDispute(first_read_whole, info);
    if (OnePlateInOneLayout(inst->firstPass, *info))
      BlankLoneDigitTheFirstPassReadFirst(inst->firstPassFirstClassDigitA, info->szPlateText);
    // An incomplete second reading of another plate or in another layout that read fewer
    // characters than the first (a false candidate where the first pass's plate failed the
    // checks at full size, or the plate read in a layout that lost a field) leaves the first
    // pass's reading standing. On the same plate in the same layout the fields above decide.
    if (!OnePlateInOneLayout(inst->firstPass, *info) && !ResultComplete(info) &&
        ReadCharacterCount(inst->firstPass) > ReadCharacterCount(*info) &&
        !FirstSerialBeganAGlyphLate(inst->firstPass, *info)) {
      // The second pass cut and handed out its own plate's images: the first plate's are
      // cut again, so that the images show the plate the reading is of.
      *info = inst->firstPass;
      CutPlateImages(info);
      CopyPlateImage(inst->firstChosen, info);
      return;
    }
  }
  ResultComplete(info);
}

}  // namespace plate
