// RecognizePlate with scripted readers: the candidates come from the real plate finder on
// generated frames, the readings from the test, so the merge, the scores, the choice and
// the box refinement can be checked against the rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fonts.h"
#include "frame_render.h"
#include "plate/plate_finder.h"
#include "plate/plate_front.h"
#include "plate/plate_params.h"
#include "plate/plate_recog_a.h"

namespace {

using namespace plate;

constexpr int kW = plategen::kFrameWidth;
constexpr int kH = plategen::kFrameHeight;

// The caller's side of a call: the record and the buffers it points at.
struct Record {
  std::vector<uint8_t> source;
  std::vector<uint8_t*> source_rows;
  std::vector<uint8_t> work;
  std::vector<uint8_t*> work_rows;
  std::vector<uint8_t> box;
  std::vector<uint8_t*> box_rows;
  std::vector<uint8_t> plate;
  std::vector<uint8_t*> plate_rows;
  std::vector<uint8_t> window;
  std::vector<uint8_t*> window_rows;
  PLATEIMAGEINFO info;

  explicit Record(std::vector<uint8_t> pixels) : source(std::move(pixels)) {
    source_rows.resize(kH);
    for (int y = 0; y < kH; ++y) source_rows[static_cast<size_t>(y)] = source.data() + static_cast<size_t>(y) * kW;
    Rows(work, work_rows, kW, kH);
    Rows(box, box_rows, kW + 401, kH + 401);
    Rows(plate, plate_rows, 600, 600);
    window.assign(700 * 700, 0);
    window_rows.resize(700);
    for (int r = 0; r < 700; ++r) window_rows[static_cast<size_t>(r)] = window.data() + r * 700 + 100;
    Reset();
  }
  static void Rows(std::vector<uint8_t>& px, std::vector<uint8_t*>& rows, int w, int h) {
    px.assign(static_cast<size_t>(w) * h, 0);
    rows.resize(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) rows[static_cast<size_t>(y)] = px.data() + static_cast<size_t>(y) * w;
  }
  // As the decision's region set-up leaves the record before a call.
  void Reset(int ref_width = 0) {
    info = PLATEIMAGEINFO{};
    info.nWidth = kW;
    info.nHeight = kH;
    info.nRefPlateWidth = ref_width;
    info.rcSearch = {0, 0, kW, kH};
    info.ppSource = source_rows.data();
    info.ppPlateBox = box_rows.data();
    info.ppPlateImage = plate_rows.data();
    info.ppWork = work_rows.data();
    info.ppWindow = window_rows.data() + 100;
    info.pl_attr = -1;
  }
  void Recognize(int second_pass = 0, int instance = 0) { RecognizePlate(&info, second_pass, 5, 0, 0.0f, 1, 0, instance); }
  std::string Text() const { return std::string(info.szPlateText, strnlen(info.szPlateText, 16)); }
};

// Readers driven by the test: each call gets its index among the calls of its reader.
class ScriptedReaders : public PlateReaders {
 public:
  using Script = std::function<void(int call, PLATECANDINFO* cand, Rows window, char* text)>;
  Script a;
  Script b;
  int a_calls = 0;
  int b_calls = 0;
  int created_b = -1;
  std::vector<PLATECANDINFO> b_inputs;
  PlateRecogOptions seen_options;
  // The weight of the levels that voted for A's letter and of all levels that voted.
  int a_letter_votes = 0;
  int a_letter_levels = 0;
  // Whether a glyph rule read A's letter against the whole-letter model's best label.
  bool a_letter_overturned = false;
  // Otherwise, the doubt A notes for its letter (path 0: none noted).
  LetterDoubtA a_letter_doubt;
  // The scores of each reader's digits at their text places (-1: none known), for every call.
  std::array<float, 14> a_scores = Unscored();
  std::array<float, 14> b_scores = Unscored();
  // The class digit all of A's number-reader levels that named one came nearest to, and
  // that digit where the levels doubt it as a 9's.
  std::array<char, 14> a_levels{};
  std::array<char, 14> a_levels_doubted{};
  static std::array<float, 14> Unscored() {
    std::array<float, 14> s;
    s.fill(-1.0f);
    return s;
  }

  void CreateReadersB(int count) override { created_b = count; }
  void ReadA(CPlateRecogA& reader, PLATECANDINFO* cand, Rows window, Rows, char* text, PLATESEGINFO) override {
    seen_options = CurrentPlateRecogOptions();
    reader.m_letterVotes = a_letter_votes;
    reader.m_letterLevels = a_letter_levels;
    std::copy(a_scores.begin(), a_scores.end(), reader.m_digitScores);
    std::copy(a_levels.begin(), a_levels.end(), reader.m_levelsDigits);
    std::copy(a_levels_doubted.begin(), a_levels_doubted.end(), reader.m_levelsDigitsDoubted);
    if (a_letter_overturned) reader.NoteLetterDoubt('w', 0.69f, 0.75f, true);
    if (a_letter_doubt.path)
      reader.NoteLetterDoubt(a_letter_doubt.path, a_letter_doubt.ratio, a_letter_doubt.modelRatio,
                             a_letter_doubt.overturned, a_letter_doubt.thinVowel);
    if (a) a(a_calls, cand, window, text);
    ++a_calls;
  }
  void ReadB(PLATECANDINFO* cand, Rows window, char* text, int) override {
    b_inputs.push_back(*cand);
    if (b) b(b_calls, cand, window, text);
    ++b_calls;
  }
  const float* DigitScoresB(int) override { return b_scores.data(); }
  // Whether B reports its letter's vowel as guessed (see VowelGuessedB).
  bool b_vowel_guessed = false;
  bool VowelGuessedB(int) override { return b_vowel_guessed; }
  // The class digit all of B's number-reader levels came nearest to, at its text place.
  std::array<char, 14> b_levels{};
  const char* LevelsDigitsB(int) override { return b_levels.data(); }
};

// What a reader leaves: text, kind, score and a normalised image of 210 x 110 filled
// with one grey level.
void Read(PLATECANDINFO* cand, Rows window, char* text, const char* reading, int kind, float score, uint8_t level) {
  std::memset(text, 0, 16);
  std::memcpy(text, reading, std::min<size_t>(std::strlen(reading), 15));
  cand->pl_attr = static_cast<uint8_t>(kind);
  cand->fScore = score;
  cand->wWidth = 210;
  cand->wHeight = 110;
  for (int r = 0; r < 110; ++r) std::memset(window[r], level, 210);
}

std::vector<uint8_t> Frame(uint64_t seed, int kind, double plate_scale = 1.0) {
  plategen::FrameOptions o;
  o.kind = kind;
  o.plate_scale = plate_scale;
  o.max_yaw_deg = 0;
  o.max_pitch_deg = 0;
  o.max_roll_deg = 0;
  o.max_blur = 0.3;
  o.min_noise = 1;
  o.max_noise = 2;
  o.min_contrast = 1.0;
  o.max_contrast = 1.0;
  o.night_chance = 0;
  return plategen::RenderFrame(seed, o).pixels;
}

class FrontTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    plategen::EnsureGuiApplication();
    plategen::FontLibrary::Instance();
    SetPlateReaders(&readers_);
    CreatePlateRecognizers(1, kW, kH);
    // A two-row plate without region: the finder gives its candidate and the twin.
    two_candidates_ = new std::vector<uint8_t>(Frame(21, 4));
  }
  static void TearDownTestSuite() {
    SetPlateReaders(nullptr);
    delete two_candidates_;
    two_candidates_ = nullptr;
  }
  void SetUp() override {
    readers_ = ScriptedReaders();
    SetPlateReaders(&readers_);
  }
  // A reads `a` as kind `kind` on its first call and nothing after; B reads `b` (nullptr:
  // nothing).
  static void ScriptFirstReadings(const char* a, int kind, const char* b) {
    readers_.a = [a, kind](int call, PLATECANDINFO* cand, Rows w, char* t) {
      Read(cand, w, t, call == 0 ? a : "", kind, call == 0 ? 0.1f : 0.2f, 10);
    };
    readers_.b = [b](int, PLATECANDINFO*, Rows, char* t) {
      if (b) std::memcpy(t, b, 12);
    };
  }
  // The text one recognition gives where the first pass reads `a` and `b` (the readers'
  // other settings as the test left them).
  static std::string FirstPassText(const char* a, int kind, const char* b) {
    Record rec(*two_candidates_);
    ScriptFirstReadings(a, kind, b);
    rec.Recognize();
    return rec.Text();
  }
  static ScriptedReaders readers_;
  static std::vector<uint8_t>* two_candidates_;
};

ScriptedReaders FrontTest::readers_;
std::vector<uint8_t>* FrontTest::two_candidates_ = nullptr;

TEST_F(FrontTest, CreationMakesAtMostFourInstancesAndRecogniserBsInstances) {
  EXPECT_EQ(readers_.created_b, -1);
  CreatePlateRecognizers(6, 640, 480);
  EXPECT_EQ(PlateRecognizerCount(), 4);
  EXPECT_EQ(readers_.created_b, 6);
  EXPECT_NE(PlateFinderOf(3), nullptr);
  EXPECT_EQ(PlateFinderOf(4), nullptr);
  CreatePlateRecognizers(0, 640, 480);
  EXPECT_EQ(PlateRecognizerCount(), 0);
  EXPECT_EQ(readers_.created_b, 0);
  CreatePlateRecognizers(1, kW, kH);
  EXPECT_EQ(PlateRecognizerCount(), 1);
}

TEST_F(FrontTest, ImageWithoutPlateGivesNoPlateRecord) {
  for (int second_pass : {0, 2}) {
    Record rec(std::vector<uint8_t>(static_cast<size_t>(kW) * kH, 128));
    std::memset(rec.info.szPlateText, 'x', 16);
    rec.Recognize(second_pass);
    EXPECT_EQ(rec.info.nFound, 0);
    for (char c : rec.info.szPlateText) EXPECT_EQ(c, '\0');
    EXPECT_EQ(rec.info.nPlateW, 156);
    EXPECT_EQ(rec.info.nPlateH, 78);
    EXPECT_EQ(rec.info.rcPlate, (PixelRect{200, 200, 356, 278}));
    EXPECT_EQ(rec.info.pl_attr, -1);
    EXPECT_EQ(readers_.a_calls, 0);
  }
}

TEST_F(FrontTest, SearchAreaPastTheMaximumSizeIsCutBack) {
  Record rec(std::vector<uint8_t>(static_cast<size_t>(kW) * kH, 128));
  rec.info.nWidth = 5000;
  rec.info.nHeight = 4000;
  rec.info.rcSearch = {-20, 10, 5000, 4000};
  rec.Recognize();
  EXPECT_EQ(rec.info.nWidth, kW);
  EXPECT_EQ(rec.info.nHeight, kH);
  EXPECT_EQ(rec.info.rcSearch, (PixelRect{0, 10, kW, kH}));
  // A bad instance index reads nothing.
  Record other(std::vector<uint8_t>(static_cast<size_t>(kW) * kH, 128));
  other.Recognize(0, 3);
  EXPECT_EQ(other.info.nFound, 0);
  other.Recognize(0, -1);
  EXPECT_EQ(other.info.nFound, 0);
}

TEST_F(FrontTest, EqualScoresKeepTheEarlierEntry) {
  Record rec(*two_candidates_);
  readers_.a = [](int call, PLATECANDINFO* c, Rows w, char* t) {
    Read(c, w, t, call == 0 ? "전국12가3456" : "전국12가3457", 8, 0.5f, static_cast<uint8_t>(10 + call));
  };
  rec.Recognize();
  ASSERT_GE(readers_.a_calls, 2) << "the frame must give two candidates";
  EXPECT_EQ(rec.info.nFound, 1);
  EXPECT_EQ(rec.Text(), "전국12가3456");
  EXPECT_EQ(rec.info.pl_attr, 8);
  EXPECT_EQ(rec.info.nPlateW, 310);
  EXPECT_EQ(rec.info.nPlateH, 146);
  // The chosen entry's saved image went to ppPlateImage.
  EXPECT_EQ(rec.info.ppPlateImage[0][0], 10);
  EXPECT_EQ(rec.info.ppPlateImage[100][200], 10);
}

TEST_F(FrontTest, CompleteNewLayoutReadingLosesAgainstACompleteRegionReading) {
  Record rec(*two_candidates_);
  readers_.a = [](int call, PLATECANDINFO* c, Rows w, char* t) {
    if (call == 0)
      Read(c, w, t, "전국12가3456", 4, 0.3f, 10);
    else
      Read(c, w, t, "서울12가3456", 0, 0.4f, 11);
  };
  rec.Recognize();
  ASSERT_GE(readers_.a_calls, 2);
  EXPECT_EQ(rec.Text(), "서울12가3456");  // 0.3 + 1.0 against 0.4
  EXPECT_EQ(rec.info.pl_attr, 0);
}

TEST_F(FrontTest, CompleteKindTenReadingScoresMinusPointTwo) {
  Record rec(*two_candidates_);
  readers_.a = [](int call, PLATECANDINFO* c, Rows w, char* t) {
    if (call == 0)
      Read(c, w, t, "서울12바3456", 10, 5.0f, 10);
    else
      Read(c, w, t, "서울12가3456", 0, 0.0f, 11);
  };
  rec.Recognize();
  ASSERT_GE(readers_.a_calls, 2);
  EXPECT_EQ(rec.Text(), "서울12바3456");
  EXPECT_EQ(rec.info.pl_attr, 10);
  EXPECT_EQ(rec.info.nPlateW, 334);
  EXPECT_EQ(rec.info.nPlateH, 87);
  EXPECT_EQ(readers_.b_calls, readers_.a_calls);  // the kind-10 candidate too
}

TEST_F(FrontTest, SixDigitReadingLosesAgainstASevenDigitReadingWithItsSerial) {
  Record rec(*two_candidates_);
  readers_.a = [](int call, PLATECANDINFO* c, Rows w, char* t) {
    if (call == 0)
      Read(c, w, t, "전국123가4567", 19, 0.5f, 10);
    else
      Read(c, w, t, "전국12가4567", 9, 0.0f, 11);
  };
  rec.Recognize(2);
  ASSERT_GE(readers_.a_calls, 2);
  EXPECT_EQ(rec.Text(), "전국123가4567");  // 13 characters, NUL at 13
  EXPECT_EQ(rec.info.szPlateText[13], '\0');
  EXPECT_EQ(rec.info.pl_attr, 19);
  EXPECT_EQ(rec.info.nFound, 1);  // complete: no second pass
}

TEST_F(FrontTest, LetterBeoOnGreenPlatesBecomesBa) {
  Record rec(*two_candidates_);
  readers_.a = [](int call, PLATECANDINFO* c, Rows w, char* t) {
    Read(c, w, t, "서울12버3456", call == 0 ? 3 : 0, call == 0 ? 0.1f : 0.2f, 10);
  };
  rec.Recognize();
  EXPECT_EQ(rec.Text(), "서울12바3456");
  EXPECT_EQ(rec.info.pl_attr, 3);
}

TEST_F(FrontTest, RecogniserBReadsTheCandidateCopyAndItsReadingMergesIntoA) {
  Record rec(*two_candidates_);
  rec.Reset(156);
  readers_.a = [](int call, PLATECANDINFO* c, Rows w, char* t) {
    Read(c, w, t, call == 0 ? "    12나3456" : "전국", call == 0 ? 0 : 9, 0.2f, 10);
    if (call == 0) c->rcPlate = {100, 100, 300, 200};  // 200 > 1.15 x 156: the copy becomes kind 2
  };
  readers_.b = [](int, PLATECANDINFO* c, Rows, char* t) {
    std::memcpy(t, "부산34나5678", 12);
    c->fScore = 9.0f;
  };
  rec.Recognize();
  ASSERT_GE(readers_.a_calls, 2);
  // Only the first candidate went to B (the second is kind 9 and A read nothing of it:
  // A's reader refused it), marked and corrected.
  ASSERT_EQ(readers_.b_calls, 1);
  EXPECT_EQ(readers_.b_inputs[0].byBWidthMark, 156);
  EXPECT_EQ(readers_.b_inputs[0].pl_attr, 2);
  // A's letter is not one B may replace, B's kind is 2: B's region, letter and serial win;
  // A's class digits, read whole, stand.
  EXPECT_EQ(rec.Text(), "부산12나5678");
}

// The merge takes B's region, and B's class digits only where A did not read both of its
// own: where the two read them differently, A's were the right ones.
TEST_F(FrontTest, ClassDigitsComeFromBOnlyWhereANotReadThemWhole) {
  struct Case {
    const char* a;
    const char* want;
  } cases[] = {
      {"    12나3456", "부산12나5678"},
      {"    1?나3456", "부산34나5678"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a);
    Record rec(*two_candidates_);
    readers_ = ScriptedReaders();
    rec.Reset(156);
    readers_.a = [&](int call, PLATECANDINFO* cand, Rows w, char* t) {
      Read(cand, w, t, call == 0 ? c.a : "", call == 0 ? 0 : 9, 0.2f, 10);
      if (call == 0) cand->rcPlate = {100, 100, 300, 200};
    };
    readers_.b = [](int, PLATECANDINFO* cand, Rows, char* t) {
      std::memcpy(t, "부산34나5678", 12);
      cand->fScore = 9.0f;
    };
    rec.Recognize();
    EXPECT_EQ(rec.Text(), c.want);
  }
}

// A letter the readings do not back up, or that the plate's kind cannot carry, is left
// unread rather than guessed: a wrong letter fines the wrong person.
TEST_F(FrontTest, LettersTheReadingsDoNotBackUpAreLeftUnread) {
  struct Case {
    const char* a;
    const char* b;  // nullptr: B reads nothing
    int kind;
    int votes, levels;  // of A's letter
    const char* want;
    bool b_vowel_guessed = false;
  } cases[] = {
      {"서울12가3456", "서울12가3456", 0, 0, 0, "서울12가3456"},     // both read it alike
      {"서울12가3456", "서울12나3456", 0, 0, 0, "서울12  3456"},     // they differ
      {"서울12모3456", "서울12오3456", 0, 0, 0, "서울12모3456"},     // A's 모 is trusted over B
      {"서울12고3456", "서울12구3456", 0, 0, 0, "서울12고3456"},     // A's ㅗ against B's ㅜ
      {"서울12  3456", "서울12나3456", 0, 0, 0, "서울12나3456"},     // B alone
      {"서울12  3456", "서울12무3456", 0, 0, 0, "서울12  3456"},     // B alone, B's 무 for 루
      {"서울12  3456", "서울12도3456", 0, 0, 0, "서울12도3456"},     // B alone, 도 kept from A elsewhere
      {"서울12  3456", "서울12도3456", 0, 0, 0, "서울12  3456", true},  // B alone, its ㅗ a guess
      {"서울12  3456", "서울12누3456", 0, 0, 0, "서울12  3456", true},  // B alone, B's 누 for 노 (ㅜ a guess)
      {"서울12  3456", "서울12구3456", 0, 0, 0, "서울12  3456"},     // B alone, B's 구 for 부 or 고, ㅜ seen or not
      {"서울12우3456", "서울12무3456", 0, 0, 0, "서울12무3456"},     // A's 우 against B's 무
      {"서울12우3456", "서울1 무3456", 0, 0, 0, "서울12  3456"},     // the same, B's digits not whole
      {"서울12오3456", "서울12모3456", 0, 0, 0, "서울12  3456"},     // A's 오 against B's 모: disputed
      {"서울12가3456", nullptr, 0, 9, 9, "서울12가3456"},           // A alone, every level agreed
      {"서울12가3456", nullptr, 0, 8, 9, "서울12  3456"},           // A alone, a level disagreed
      {"전국12바3456", nullptr, 4, 0, 0, "전국12  3456"},           // no private plate carries 바
      {"서울12나3456", nullptr, 1, 0, 0, "서울12  3456"},           // a commercial plate carries 바사아자배
      {"서울12타3456", "서울12라3456", 0, 0, 0, "서울12라3456"},     // 타 is read as 라 before comparing
      {"서울12모3456", "서울12도3456", 0, 8, 9, "서울12  3456"},     // A's 모, a level disagreed, against B
      {"서울12모3456", "서울12모3456", 0, 8, 9, "서울12모3456"},     // the same, B backs it
      {"서울12  3456", "서울12--3456", 12, 0, 0, "서울12  3456"},    // B's bar (kind 12) is no letter
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a);
    readers_ = ScriptedReaders();
    readers_.a_letter_votes = c.votes;
    readers_.a_letter_levels = c.levels;
    readers_.b_vowel_guessed = c.b_vowel_guessed;
    const std::string text = FirstPassText(c.a, c.kind, c.b);
    ASSERT_GE(readers_.a_calls, 1);
    EXPECT_EQ(text, c.want);
  }
}

// Recogniser B alone read the letter, and the two read a class digit differently: the
// merge keeps A's class digits, and B's letter would complete a reading neither made.
TEST_F(FrontTest, LetterOfRecogniserBAloneIsNotTakenOnDisputedClassDigits) {
  struct Case {
    const char* a;
    const char* b;
    const char* want;
  } cases[] = {
      {"서울11  3456", "서울17나3456", "서울11  3456"},  // A 11, B 17
      {"서울1   3456", "서울17나3456", "서울17나3456"},  // A's second digit unread: B's stands
      {"서울17  3456", "서울17나3456", "서울17나3456"},  // alike
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a);
    Record rec(*two_candidates_);
    readers_ = ScriptedReaders();
    readers_.a = [&](int, PLATECANDINFO* cand, Rows w, char* t) { Read(cand, w, t, c.a, 0, 0.1f, 10); };
    readers_.b = [&](int, PLATECANDINFO*, Rows, char* t) { std::memcpy(t, c.b, 12); };
    rec.Recognize();
    EXPECT_EQ(rec.Text(), c.want);
  }
}

// A digit of the chosen reading that the two recognisers read differently takes the reading
// clearly surer (lower score by 0.1), else it is left unread; a class digit recogniser A
// alone read near the cut-off is left unread. The class digits, which each recogniser's region-number
// reader votes on its own scale, keep the merge's choice where the two differ, unless A read
// its digit unsurely and B, having read both class digits, its own lower.
TEST_F(FrontTest, DoubtfulDigitsAreLeftUnreadOrTakeTheSurerReading) {
  struct Case {
    const char* b;  // nullptr: B reads nothing
    int place;
    float a_score, b_score;
    const char* want;
  } cases[] = {
      {"서울12가3856", 9, 0.30f, 0.60f, "서울12가3456"},  // B's 8 taken by the merge, A's 4 surer
      {"서울12가3856", 9, 0.60f, 0.20f, "서울12가3856"},  // B's 8 surer
      {"서울12가3856", 9, 0.50f, 0.45f, "서울12가3 56"},  // neither clearly surer
      {"서울12가3856", 9, 0.75f, 0.62f, "서울12가3856"},  // B's 8 surer and under 0.7
      {"서울12가3856", 9, 0.90f, 0.72f, "서울12가3 56"},  // the surer is over 0.7
      {"서울12가3456", 9, 0.69f, 0.69f, "서울12가3456"},  // both alike
      {nullptr, 10, 0.74f, -1.0f, "서울12가3456"},        // A's digit reader alone
      {"서울17가3456", 5, 0.60f, 0.20f, "서울12가3456"},  // class digits: A's stand
      {"서울17가3456", 5, 0.70f, 0.45f, "서울1 가3456"},  // ... but not unsure against B's surer
      {"서울7 가3456", 4, 0.70f, 0.45f, "서울12가3456"},  // B's lone class digit, placed first
      {nullptr, 5, 0.72f, -1.0f, "서울1 가3456"},         // a class digit A alone read unsurely
      {nullptr, 5, 0.68f, -1.0f, "서울12가3456"},         // a class digit A alone read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.b ? c.b : "-") + " at " + std::to_string(c.place));
    readers_ = ScriptedReaders();
    readers_.a_scores.fill(0.3f);
    readers_.a_scores[static_cast<size_t>(c.place)] = c.a_score;
    if (c.b) {
      readers_.b_scores.fill(0.3f);
      readers_.b_scores[static_cast<size_t>(c.place)] = c.b_score;
    }
    EXPECT_EQ(FirstPassText("서울12가3456", 0, c.b), c.want);
  }
}

// A class digit of a kind without a voted region number that B read as a 1 and A as another
// digit, surer, keeps A's digit: a 1 is what a stem cut from a wider glyph reads as.
TEST_F(FrontTest, ClassDigitOfASurerThanAOneOfBStands) {
  struct Case {
    const char* b;
    float a_score, b_score;
    const char* want;
  } cases[] = {
      {"전국11모9236", 0.36f, 0.42f, "전국91모9236"},  // B's 1, A's 9 surer by under 0.1
      {"전국11모9236", 0.45f, 0.40f, "전국 1모9236"},  // B's 1 the surer
      {"전국71모9236", 0.36f, 0.42f, "전국 1모9236"},  // B's other digit: the gap rules
      {"전국11모9236", 0.72f, 0.76f, "전국 1모9236"},  // A's digit over 0.7
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.b) + " " + std::to_string(c.a_score) + " " + std::to_string(c.b_score));
    readers_ = ScriptedReaders();
    readers_.a_scores.fill(0.3f);
    readers_.a_scores[4] = c.a_score;
    readers_.b_scores.fill(0.3f);
    readers_.b_scores[4] = c.b_score;
    EXPECT_EQ(FirstPassText("전국91모9236", 9, c.b), c.want);
  }
}

// A class digit recogniser A alone read just over the cut-off stands where B, reading no
// digit there, had all its number reader's levels come nearest to the same digit, or where
// all of A's own levels came nearest to the reading's pair and B's named no other digit.
TEST_F(FrontTest, LoneClassDigitOfAStandsWhereTheLevelsCameNearestToIt) {
  struct Case {
    char levels;      // B's levels' digit at place 5 (0: none)
    const char* own;  // A's levels' digits at places 4 and 5 ('-': none)
    bool doubted;     // A's levels at place 5 doubt their digit as a 9's
    float a_score;
    const char* want;
  } cases[] = {
      {'2', "--", false, 0.72f, "서울12가3456"},  // backed by B's levels
      {0, "--", false, 0.72f, "서울1 가3456"},    // B's levels named no one digit
      {'7', "--", false, 0.72f, "서울1 가3456"},  // B's levels came nearest to another digit
      {'2', "--", false, 0.76f, "서울1 가3456"},  // over 0.75
      {0, "12", false, 0.74f, "서울12가3456"},    // backed by A's own levels
      {'7', "12", false, 0.74f, "서울1 가3456"},  // ... against B's levels' other digit
      {0, "17", false, 0.74f, "서울1 가3456"},    // A's levels nearest to another digit
      {0, "-2", false, 0.74f, "서울1 가3456"},    // A's levels split over the other digit
      {0, "12", true, 0.74f, "서울1 가3456"},     // ... doubting it as a 9's
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.levels ? c.levels : '-') + c.own + (c.doubted ? " doubted " : " ") +
                 std::to_string(c.a_score));
    readers_ = ScriptedReaders();
    readers_.a_scores.fill(0.3f);
    readers_.a_scores[5] = c.a_score;
    for (int p = 0; p < 2; ++p) readers_.a_levels[4 + p] = c.own[p] == '-' ? 0 : c.own[p];
    if (c.doubted) readers_.a_levels_doubted[5] = c.own[1];
    readers_.b_scores.fill(0.3f);
    readers_.b_scores[5] = -1.0f;
    readers_.b_levels[5] = c.levels;
    EXPECT_EQ(FirstPassText("서울12가3456", 0, "서울1 가3456"), c.want);
  }
}

// A class place neither recogniser read takes the digit every level of both readers came
// nearest to, where that is a 2, 4, 7 or 8: not a 1, 3 or 5, which a cut stroke reads as.
TEST_F(FrontTest, ClassPlaceNeitherReadTakesTheDigitBothReadersLevelsName) {
  struct Case {
    char levels_a;  // A's levels' digit at place 5 (0: none)
    char levels_b;  // B's
    const char* want;
  } cases[] = {
      {'2', '2', "서울12가3456"},  // both readers' levels
      {'2', 0, "서울1 가3456"},    // A's alone
      {0, '2', "서울1 가3456"},    // B's alone
      {'2', '7', "서울1 가3456"},  // the two name different digits
      {'3', '3', "서울1 가3456"},  // a 3
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.levels_a ? c.levels_a : '-') + std::string(1, c.levels_b ? c.levels_b : '-'));
    readers_ = ScriptedReaders();
    readers_.a_scores.fill(0.3f);
    readers_.a_scores[5] = -1.0f;
    readers_.a_levels[5] = c.levels_a;
    readers_.b_scores.fill(0.3f);
    readers_.b_scores[5] = -1.0f;
    readers_.b_levels[5] = c.levels_b;
    EXPECT_EQ(FirstPassText("서울1 가3456", 0, "서울1 가3456"), c.want);
  }
}

// Recogniser B's written class zero (a one-digit number's, read by neither) is left unread,
// with the digit beside it, where A's levels named the first of two digits alike.
TEST_F(FrontTest, WrittenZeroAgainstAFirstDigitOfAsLevelsIsLeftUnread) {
  struct Case {
    char levels;    // A's levels' digit at the first class place (0: none)
    float b_score;  // B's score for its 0 (-1: written, not read)
    const char* want;
  } cases[] = {
      {'8', -1.0f, "서울  가3456"},  // A's levels saw an 8 where B wrote the zero
      {0, -1.0f, "서울09가3456"},    // A's levels named no first digit
      {'0', -1.0f, "서울09가3456"},  // ... or a 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.levels ? c.levels : '-') + " " + std::to_string(c.b_score));
    readers_ = ScriptedReaders();
    readers_.a_scores.fill(0.3f);
    readers_.a_scores[4] = -1.0f;
    readers_.a_levels[4] = c.levels;
    readers_.b_scores.fill(0.3f);
    readers_.b_scores[4] = c.b_score;
    EXPECT_EQ(FirstPassText("서울 9가3456", 0, "서울09가3456"), c.want);
  }
}

// A class number the second pass reads as one digit with its written zero (06), where A's
// first pass read that digit first of two (6, its second place unread), is left unread.
TEST_F(FrontTest, LoneDigitTheFirstPassReadFirstOfTwoIsLeftUnread) {
  struct Case {
    const char* first;
    const char* second;
    float score;  // A's score at the first class place on both passes (-1: not read)
    const char* result;
  };
  const Case kCases[] = {
      {"서울6 가3456", "서울06가3456", 0.3f, "서울  가3456"},   // the 6 moved to the second place
      {"서울6 가3456", "서울06가3456", -1.0f, "서울06가3456"},  // the first pass's 6 was not A's read digit
      {"서울6 가3456", "서울61가3456", 0.3f, "서울61가3456"},   // the second pass read the pair
      {"서울 6가3456", "서울06가3456", 0.3f, "서울06가3456"},   // the first pass read it second
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(std::string(k.first) + " / " + k.second);
    readers_ = ScriptedReaders();
    readers_.a_scores.fill(0.3f);
    readers_.a_scores[4] = k.score;
    Record rec(*two_candidates_);
    readers_.a = [&](int, PLATECANDINFO* c, Rows w, char* t) {
      Read(c, w, t, c->byScale == 2 ? k.first : k.second, 0, 0.1f, 10);
    };
    rec.Recognize(2);
    EXPECT_EQ(rec.info.nFound, 2);
    EXPECT_EQ(rec.Text(), k.result);
  }
}

TEST(DigitDoubt, VerdictsOverOneDigitPlace) {
  struct Case {
    char chosen;
    DigitReading a, b;
    bool class_voted;
    char want;  // 0: the digit stands
  } cases[] = {
      {'4', {'4', 0.30f}, {'8', 0.60f}, false, 0},     // the chosen is clearly surer
      {'8', {'4', 0.30f}, {'8', 0.60f}, false, '4'},   // the other is clearly surer
      {'4', {'4', 0.50f}, {'8', 0.55f}, false, ' '},   // a gap under 0.1
      {'4', {'4', 0.72f}, {'8', 0.90f}, false, ' '},   // the surer is over 0.7
      {'4', {'4', 0.30f}, {'8', -1.0f}, false, 0},     // a score not known
      {'4', {'4', 0.60f}, {'8', 0.20f}, true, 0},      // class digits: the merge's choice
      {'4', {'4', 0.69f}, {'8', 0.47f}, true, ' '},    // ... unless unsure and the other lower
      {'8', {'4', 0.50f}, {'8', 0.75f}, true, ' '},    // (whichever reader the merge chose)
      {'4', {'4', 0.75f}, {'8', 0.80f}, true, 0},      // the other no surer
      {'1', {'7', 0.27f}, {'1', 0.34f}, true, ' '},    // B's 1 against A's surer digit
      {'1', {'7', 0.40f}, {'1', 0.34f}, true, 0},      // ... not where B's 1 is the surer
      {'1', {'1', 0.49f}, {'7', 0.26f}, true, 0},      // (A's 1 against B's surer 7 stands)
      {'4', {'4', 0.74f}, {'4', 0.74f}, false, 0},     // read alike
      {'4', {'4', 0.74f}, {' ', -1.0f}, false, 0},     // A's digit reader alone
      {'4', {'4', 0.71f}, {' ', -1.0f}, true, ' '},    // A's class digit alone over 0.7
      {'4', {'4', 0.74f, 0}, {' ', -1.0f, '4'}, true, 0},     // ... but B's levels all nearest to it
      {'4', {'4', 0.76f, 0}, {' ', -1.0f, '4'}, true, ' '},   // (up to 0.75)
      {'1', {'1', 0.72f, 0}, {' ', -1.0f, '1'}, true, ' '},   // never a 1
      {'4', {'4', 0.72f, 0}, {' ', -1.0f, '9'}, true, ' '},   // B's levels nearest to another
      {'4', {'4', 0.74f, '4'}, {' ', -1.0f, 0}, true, 0},     // A's own levels all nearest to it
      {'4', {'4', 0.74f, '4'}, {' ', -1.0f, '9'}, true, ' '}, // ... not where B's name another
      {'4', {'4', 0.76f, '4'}, {' ', -1.0f, 0}, true, ' '},   // (up to 0.75)
      {'1', {'1', 0.72f, '1'}, {' ', -1.0f, 0}, true, ' '},   // never a 1
      {'4', {'4', 0.70f}, {'?', 0.90f}, true, 0},      // at 0.7
      {'4', {'4', -1.0f}, {' ', -1.0f}, true, 0},      // not scored
      {'4', {' ', -1.0f}, {'4', 0.66f}, false, ' '},   // B alone over 0.65
      {'4', {' ', -1.0f}, {'4', 0.66f}, true, ' '},
      {'4', {' ', -1.0f}, {'4', 0.64f}, false, 0},     // B alone
      {'6', {' ', -1.0f, '8'}, {'6', 0.58f}, true, ' '},  // ... where A's levels all nearest to another
      {'6', {' ', -1.0f, '6'}, {'6', 0.58f}, true, 0},    // (not to B's own digit)
      {' ', {'4', 0.90f}, {'8', 0.90f}, false, 0},     // nothing read
      {'6', {'4', 0.30f}, {'8', 0.60f}, false, 0},     // another reading's digit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.chosen) + " A " + c.a.digit + std::to_string(c.a.score) + " B " + c.b.digit +
                 std::to_string(c.b.score));
    EXPECT_EQ(DigitDoubtVerdict(c.chosen, c.a, c.b, c.class_voted), c.want);
  }
}

TEST_F(FrontTest, LetterAGlyphRuleReadAgainstTheModelStandsOnlyWhereBBacksIt) {
  struct Case {
    const char* b;  // nullptr: B reads nothing
    bool overturned;
    const char* want;
  } cases[] = {
      {nullptr, true, "서울12  3456"},          // A alone, the rule against the model
      {nullptr, false, "서울12가3456"},         // A alone, the model's own label
      {"서울12가3456", true, "서울12가3456"},   // both read it alike
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.b ? c.b : "B silent");
    readers_ = ScriptedReaders();
    readers_.a_letter_votes = readers_.a_letter_levels = 6;
    readers_.a_letter_overturned = c.overturned;
    EXPECT_EQ(FirstPassText("서울12가3456", 0, c.b), c.want);
  }
}

TEST_F(FrontTest, LetterAKeptOverBsOtherLetterOnlyOnEvidenceOfItsOwn) {
  // A reads 도 (a letter the merge keeps from A where B reads another), B reads 부.
  struct Case {
    LetterDoubtA doubt;
    int votes;
    const char* want;
  } cases[] = {
      {{'w', 0.40f, 0.40f, false}, 5, "서울12도3456"},  // five whole-letter levels: A's letter
      {{'h', 0.50f, 0.50f, false}, 1, "서울12도3456"},  // a consonant path: the vote is weighed there
      {{'w', 0.72f, 0.72f, false}, 1, "서울12  3456"},  // one whole-letter level
      {{'w', 0.69f, 0.50f, true}, 5, "서울12  3456"},   // a glyph rule against the model
      {{'v', 0.59f, 0.59f, false, true}, 3, "서울12  3456"},  // a thin vowel scan
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.doubt.path) + " votes " + std::to_string(c.votes));
    readers_ = ScriptedReaders();
    readers_.a_letter_votes = readers_.a_letter_levels = c.votes;
    readers_.a_letter_doubt = c.doubt;
    EXPECT_EQ(FirstPassText("서울12도3456", 0, "서울12부3456"), c.want);
  }
}

TEST(LetterDoubt, ALoneLetterIsTooUnsureWhereAGlyphRuleOverturnedTheModel) {
  struct Case {
    LetterDoubtA doubt;
    bool unsure;
  } cases[] = {
      {{'w', 0.69f, 0.75f, true}, true},    // the rule read 우 where the model read 무
      {{'w', 0.69f, 0.95f, true}, true},    // the same where the model was unsure
      {{'h', 0.69f, 0.69f, true}, true},    // the ㅇ/ㅁ rule read ㅇ where the model read ㅁ
      {{'w', 0.69f, 0.75f, false}, false},  // the rule agreed with the model
      {{'w', 0.79f, 0.79f, false}, false},  // the model unsure, no rule against it
      {{'v', 0.40f, 0.40f, false}, false},  // a consonant-path letter
      {{0, 1.0f, 1.0f, false}, false},      // no letter
      {{'v', 0.40f, 0.40f, false, true}, true},  // the vowel scan's ㅏ/ㅓ on a column or two
  };
  for (const Case& c : cases) EXPECT_EQ(LetterTooUnsureA(c.doubt), c.unsure) << c.doubt.path << " " << c.doubt.ratio;
}

TEST(LetterDoubt, ALoneLetterReadSurelyOutweighsLevelsThatVotedAnother) {
  auto doubt = [](char path, float ratio, float model_ratio, bool overturned, int sure_levels) {
    LetterDoubtA d{path, ratio, model_ratio, overturned};
    d.sureLevels = sure_levels;
    return d;
  };
  struct Case {
    LetterDoubtA doubt;
    bool outweighed;
  } cases[] = {
      {doubt('v', 0.31f, 0.31f, false, 6), true},   // 아 on six sure levels, two unsure ones 마
      {doubt('w', 0.36f, 0.36f, false, 3), true},   // 루 read whole at 0.36 on three levels
      {doubt('w', 0.59f, 0.59f, false, 2), true},   // just under the line
      {doubt('w', 0.60f, 0.60f, false, 2), false},  // on it
      {doubt('v', 0.44f, 0.44f, false, 1), false},  // one sure level (a 자 read 사)
      {doubt('v', 0.69f, 0.69f, false, 3), false},  // a glyph rule's settled ratio (사 read 바)
      {doubt('w', 0.69f, 0.95f, false, 2), false},  // the models unsure under a rule
      {doubt('v', 0.50f, 0.50f, true, 4), false},   // a rule read it against the models
  };
  for (const Case& c : cases)
    EXPECT_EQ(SplitLevelsOutweighedA(c.doubt), c.outweighed) << c.doubt.path << " " << c.doubt.ratio;
}

// A letter A read where its levels split their vote: `votes` of the `cast` weight for it.
LetterDoubtA SplitVoteDoubt(char path, float ratio, float model_ratio, int votes, int cast) {
  LetterDoubtA d{path, ratio, model_ratio};
  d.votes = votes;
  d.votesCast = cast;
  return d;
}

TEST(LetterDoubt, WholeLetterOnHalfASplitVoteStands) {
  const auto doubt = SplitVoteDoubt;
  LetterDoubtA smoothed = doubt('w', 0.70f, 0.70f, 2, 4);
  smoothed.smoothed = true;
  LetterDoubtA overturned = doubt('w', 0.67f, 0.67f, 2, 4);
  overturned.overturned = true;
  struct Case {
    LetterDoubtA doubt;
    bool stands;
  } cases[] = {
      {doubt('w', 0.75f, 0.75f, 2, 4), true},    // 라 on two votes of four
      {doubt('f', 0.64f, 0.64f, 4, 7), true},    // held whole
      {doubt('w', 0.75f, 0.75f, 2, 5), false},   // under half
      {doubt('v', 0.44f, 0.44f, 5, 9), false},   // vertical-vowel path (a 자 read 사)
      {doubt('h', 0.60f, 0.60f, 2, 3), false},   // consonant path
      {doubt('w', 0.80f, 0.80f, 2, 4), false},   // on the cut-off
      {doubt('w', 0.69f, 0.69f, 3, 4), false},   // a glyph rule's verdict
      {doubt('w', 0.60f, 0.90f, 3, 4), false},   // a ratio a rule changed
      {smoothed, false},
      {overturned, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SplitLevelsHalfForWholeLetterA(c.doubt), c.stands)
        << c.doubt.path << " " << c.doubt.ratio << " " << c.doubt.votes;
}

TEST(LetterDoubt, ALoneLetterReadByTheModelsOnMostOfASplitVoteStands) {
  const auto doubt = SplitVoteDoubt;
  LetterDoubtA overturned = doubt('w', 0.67f, 0.67f, 5, 6);
  overturned.overturned = true;
  LetterDoubtA thin = doubt('v', 0.67f, 0.67f, 5, 6);
  thin.thinVowel = true;
  struct Case {
    LetterDoubtA doubt;
    bool stands;
  } cases[] = {
      {doubt('w', 0.56f, 0.56f, 3, 4), true},    // 로 on 3 of 4 votes
      {doubt('w', 0.79f, 0.79f, 5, 6), true},    // 나 just under the models' cut-off
      {doubt('v', 0.67f, 0.67f, 3, 5), true},    // three fifths of the vote
      {doubt('w', 0.80f, 0.80f, 5, 6), false},   // on the cut-off
      {doubt('v', 0.44f, 0.44f, 5, 9), false},   // 5 of 9 (a 자 read 사)
      {doubt('v', 0.62f, 0.62f, 2, 3), false},   // two votes (a 자 read 차)
      {doubt('v', 0.69f, 0.69f, 8, 10), false},  // a glyph rule's verdict (a 자 read 바)
      {doubt('w', 0.69f, 0.96f, 5, 6), false},   // a rule's verdict over the models' doubt (나 read 오)
      {doubt('w', 0.60f, 0.65f, 5, 6), false},   // a ratio a rule changed
      {overturned, false},
      {thin, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SplitLevelsReadByModelsA(c.doubt), c.stands) << c.doubt.path << " " << c.doubt.ratio << " " << c.doubt.votes;
}

TEST(LetterDoubt, ASplitVoteMostlyForTheModelsLetterLetsItStand) {
  auto doubt = [](char path, float ratio, int votes, int level_votes) {
    LetterDoubtA d{path, ratio, ratio, false};
    d.votes = votes;
    d.votesCast = level_votes;
    return d;
  };
  auto smoothed = [&](LetterDoubtA d) {
    d.smoothed = true;
    return d;
  };
  auto thin = [&](LetterDoubtA d) {
    d.thinVowel = true;
    return d;
  };
  auto overturned = [&](LetterDoubtA d) {
    d.overturned = true;
    return d;
  };
  struct Case {
    LetterDoubtA doubt;
    bool stands;
  } cases[] = {
      {doubt('f', 0.77f, 5, 7), true},           // 배 read whole on five votes of seven
      {doubt('v', 0.75f, 4, 6), true},           // two thirds exactly
      {doubt('v', 0.44f, 5, 9), false},          // 자 read 사 on five of nine
      {doubt('v', 0.69f, 8, 11), false},         // a glyph rule's settled ratio (사 read 바)
      {smoothed(doubt('w', 0.78f, 2, 3)), false},  // from the smoothed area (고 read 거)
      {thin(doubt('v', 0.40f, 6, 7)), false},      // the vowel chosen on a column or two
      {doubt(0, 1.0f, 8, 9), false},             // no path noted how A read it
      {overturned(doubt('w', 0.50f, 6, 7)), false},  // a rule read it against the models
  };
  for (const Case& c : cases)
    EXPECT_EQ(SplitLevelsMostlyForModelLetterA(c.doubt), c.stands)
        << c.doubt.path << " " << c.doubt.ratio << " " << c.doubt.votes << "/" << c.doubt.votesCast;
}

TEST(LetterDoubt, ASmoothedLetterOfOneLevelOnTheWidePlateIsThinUnlessReadSurely) {
  auto smoothed = [](float ratio, int levels) {
    LetterDoubtA d{'w', ratio, ratio};
    d.smoothed = true;
    d.levelsRead = levels;
    return d;
  };
  LetterDoubtA unsmoothed{'w', 0.77f, 0.77f};
  unsmoothed.levelsRead = 1;
  EXPECT_TRUE(SmoothedLetterOnOneLevel(smoothed(0.77f, 1), 6));
  EXPECT_TRUE(SmoothedLetterOnOneLevel(smoothed(kSmoothedOneLevelRatio, 1), 6));
  EXPECT_FALSE(SmoothedLetterOnOneLevel(smoothed(0.11f, 1), 6));  // read surely
  EXPECT_FALSE(SmoothedLetterOnOneLevel(smoothed(0.77f, 2), 6));  // two levels
  EXPECT_FALSE(SmoothedLetterOnOneLevel(unsmoothed, 6));          // the usual reads
  EXPECT_FALSE(SmoothedLetterOnOneLevel(smoothed(0.69f, 1), 4));  // the narrow plate
}

TEST(LetterDoubt, AgainstBsLetterASingleWholeLevelIsTooThin) {
  struct Case {
    LetterDoubtA doubt;
    bool thin;
  } cases[] = {
      {{'w', 0.40f, 0.40f, false, false, 2}, false},  // two whole-letter levels
      {{'w', 0.40f, 0.40f, false, false, 1}, true},   // one
      {{'w', 0.69f, 0.92f, false, false, 1}, true},   // one, a rule agreeing with the model
      {{'w', 0.69f, 0.50f, true, false, 4}, true},    // a rule against the model
      {{'v', 0.40f, 0.40f, false, true, 6}, true},    // a thin vowel scan
      {{'v', 0.70f, 0.70f, false, false, 1}, false},  // a consonant path's vote weight
      {{'h', 0.40f, 0.40f, false, false, 3}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LetterTooThinAgainstB(c.doubt), c.thin) << c.doubt.path << " votes " << c.doubt.votes;
}

TEST(LetterDoubt, OneConsonantsVowelIsSettledWhereTheTickDeniesOneReading) {
  struct Case {
    const char* a;
    const char* b;
    bool denies_a;
    bool denies_b;
    const char* settled;  // null: nothing settled
  } cases[] = {
      {"너", "나", false, true, "너"},   // the tick denies B's ㅏ
      {"라", "러", true, false, "러"},   // and A's
      {"조", "주", false, true, "조"},   // over and under the bar
      {"바", "배", true, false, "배"},
      {"바", "배", false, false, "배"},  // A's crop lost ㅐ's second stem
      {"바", "배", false, true, "바"},   // a tick right of a single stem denies the 배
      {"배", "바", false, false, nullptr},  // the other way round: A's 배 is the merge's
      {"너", "나", false, false, nullptr},  // the tick settles nothing
      {"너", "나", true, true, nullptr},
      {"너", "더", false, true, nullptr},   // two consonants
      {"나", "나", false, true, nullptr},   // one letter
      {"하", "허", true, false, "허"},
  };
  for (const Case& c : cases) {
    const char* got = LetterOfOneConsonantSettledByVowel(c.a, c.b, c.denies_a, c.denies_b);
    if (c.settled == nullptr) {
      EXPECT_EQ(got, nullptr) << c.denies_a << c.denies_b;
    } else {
      ASSERT_NE(got, nullptr) << c.denies_a << c.denies_b;
      EXPECT_EQ(std::memcmp(got, c.settled, 2), 0) << c.denies_a << c.denies_b;
    }
  }
}

TEST(LetterDoubt, BieupAgainstMieumOverOneVowelIsSettledByTheTop) {
  struct Case {
    const char* a;
    const char* b;
    int top;              // 1: a ㅂ's notch shown, 2: a closed top, 0: neither
    const char* settled;  // null: nothing settled
  } cases[] = {
      {"부", "무", 1, "부"}, {"부", "무", 2, "무"}, {"보", "모", 2, "모"}, {"마", "바", 1, "바"},
      {"머", "버", 2, "머"}, {"부", "무", 0, nullptr},  // the top shows neither
      {"부", "모", 1, nullptr},                          // two vowels
      {"부", "누", 1, nullptr},                          // not ㅂ against ㅁ
  };
  for (const Case& c : cases) {
    const char* got = LetterOfOneVowelSettledByTop(c.a, c.b, c.top);
    if (c.settled == nullptr) {
      EXPECT_EQ(got, nullptr) << c.top;
    } else {
      ASSERT_NE(got, nullptr) << c.top;
      EXPECT_EQ(std::memcmp(got, c.settled, 2), 0) << c.top;
    }
  }
}

TEST(LetterDoubt, ATaIsTooThinToSettleOnlyWhereReadWhole) {
  LetterDoubtA whole{'w', 0.80f, 0.80f};
  whole.readTa = true;
  LetterDoubtA held = whole;
  held.path = 'f';
  LetterDoubtA consonant_path = whole;
  consonant_path.path = 'v';
  LetterDoubtA other{'w', 0.80f, 0.80f};
  EXPECT_TRUE(WholeLetterReadTaA(whole));
  EXPECT_TRUE(WholeLetterReadTaA(held));
  EXPECT_FALSE(WholeLetterReadTaA(consonant_path));  // ㅌ: the consonant models' ㄹ
  EXPECT_FALSE(WholeLetterReadTaA(other));
}

TEST(LetterDoubt, AgreedThinVowelStandsUnlessTheWholeLevelsReadOtherLetters) {
  LetterDoubtA thin_v{'v', 0.52f, 0.52f, false, true, 10};
  LetterDoubtA sure_v{'v', 0.52f, 0.52f, false, false, 10};
  LetterDoubtA thin_w{'w', 0.52f, 0.52f, false, true, 3};
  const LetterLevelsA other{1, false, true, 5, true};     // one whole level read 거 at 0.65
  const LetterLevelsA unsure{6, false, false, 2, false};  // 가 and 사 at 0.93 or more
  const LetterLevelsA same{2, true, true, 5, true};       // a whole level read the letter
  const LetterLevelsA no_whole{0, false, false, 5, false};
  struct Case {
    const char* a;
    const char* b;
    const LetterDoubtA& doubt;
    const LetterLevelsA& levels;
    bool unsure;
  } cases[] = {
      {"가", "가", thin_v, other, true},
      {"가", "가", thin_v, same, false},
      {"자", "자", thin_v, unsure, false},
      {"가", "가", thin_v, no_whole, false},
      {"가", "가", sure_v, other, false},
      {"가", "가", thin_w, other, false},
      {"가", "거", thin_v, other, false},  // a dispute: the other rules weigh it
  };
  for (const Case& c : cases)
    EXPECT_EQ(AgreedThinVowelAgainstWholeLevels(c.a, c.b, c.doubt, c.levels), c.unsure)
        << c.doubt.path << " thin " << c.doubt.thinVowel << " whole " << c.levels.wholeLabelled;
}

TEST(LetterDoubt, AsConsonantOfOneLevelIsDeniedByWholeLevelsOfOtherConsonants) {
  const LetterDoubtA v{'v', 0.59f, 0.59f, false, false, 2};
  const LetterDoubtA h{'h', 0.69f, 0.69f, false, false, 2};
  const LetterDoubtA w{'w', 0.69f, 0.69f, false, false, 2};
  struct Case {
    const LetterDoubtA& doubt;
    LetterLevelsA levels;
    bool denied;
  } cases[] = {
      {h, {4, false, false, 1}, true},   // ㅇ on one level, whole levels 보 and 모
      {v, {1, false, false, 0}, true},
      {v, {7, false, true, 1}, false},   // whole levels 아 for a 어: its consonant
      {v, {4, false, false, 2}, false},  // two part levels of the consonant
      {v, {0, false, false, 1}, false},  // no whole level read
      {w, {4, false, false, 0}, false},  // read whole
  };
  for (const Case& c : cases)
    EXPECT_EQ(PartLetterAgainstWholeLevelsA(c.doubt, c.levels), c.denied)
        << c.doubt.path << " whole " << c.levels.wholeLabelled << " parts " << c.levels.partLevels;
}

TEST(LetterDoubt, AWholeLetterOutnumberedByOneOtherLetterOfItsLevels) {
  const LetterDoubtA w{'w', 0.69f, 0.76f, false, false, 2};
  const LetterDoubtA f{'f', 0.69f, 0.76f, false, false, 2};
  const LetterDoubtA v{'v', 0.69f, 0.69f, false, false, 2};
  auto levels = [](int own, int other_most) {
    LetterLevelsA l;
    l.wholeOwn = own;
    l.wholeOtherMost = other_most;
    return l;
  };
  struct Case {
    const LetterDoubtA& doubt;
    LetterLevelsA levels;
    bool unsure;
  } cases[] = {
      {w, levels(2, 5), true},   // 머 on two rule-settled levels, 마 on five over the cut-off
      {f, levels(1, 2), true},
      {w, levels(2, 2), false},  // as many: the vote stands
      {w, levels(5, 2), false},
      {w, levels(0, 0), false},
      {v, levels(0, 4), false},  // a consonant path: its own checks weigh the whole levels
  };
  for (const Case& c : cases)
    EXPECT_EQ(WholeLetterOutnumberedA(c.doubt, c.levels), c.unsure)
        << c.doubt.path << " own " << c.levels.wholeOwn << " other " << c.levels.wholeOtherMost;
}

TEST(LetterDoubt, AgreedLettersOfTwoGuessesOrOfAnOverturnedModelAreDoubted) {
  LetterDoubtA guessed{'u', 0.08f, 0.08f, false, true, 15};
  LetterDoubtA backed{'u', 0.22f, 0.22f, false, false, 6};  // a level with a vowel backs the ㅜ
  LetterDoubtA part{'h', 0.08f, 0.08f, false, true, 15};
  EXPECT_TRUE(AgreedGuessedUnderBar("누", "누", guessed, true));
  EXPECT_FALSE(AgreedGuessedUnderBar("누", "누", guessed, false));  // B saw its vowel
  EXPECT_FALSE(AgreedGuessedUnderBar("구", "구", backed, true));
  EXPECT_FALSE(AgreedGuessedUnderBar("누", "두", guessed, true));  // a dispute: the other rules weigh it
  EXPECT_FALSE(AgreedGuessedUnderBar("누", "누", part, true));

  LetterDoubtA overturned{'w', 0.69f, 0.88f, true, false, 2};
  LetterDoubtA model{'w', 0.40f, 0.40f, false, false, 6};
  EXPECT_TRUE(AgreedRoundOverBarOverturnedA("우", "우", overturned));
  EXPECT_FALSE(AgreedRoundOverBarOverturnedA("우", "우", model));
  EXPECT_FALSE(AgreedRoundOverBarOverturnedA("모", "모", overturned));  // B reads ㅁ over ㅗ as it is
  EXPECT_FALSE(AgreedRoundOverBarOverturnedA("우", "무", overturned));
}

TEST_F(FrontTest, TallVariantIsNotReadByRecogniserB) {
  Record rec(*two_candidates_);
  readers_.a = [](int call, PLATECANDINFO* c, Rows w, char* t) {
    Read(c, w, t, "전국12가3456", 4, 0.1f, 10);
    c->bTall = call == 0 ? 1 : 0;
  };
  rec.Recognize();
  ASSERT_GE(readers_.a_calls, 2);
  EXPECT_EQ(readers_.b_calls, readers_.a_calls - 1);
  EXPECT_EQ(rec.info.szPlateText[14], 1);  // the chosen candidate's tall-variant flag
}

TEST_F(FrontTest, CallOptionsReachTheReadersOfTheInstance) {
  Record rec(*two_candidates_);
  rec.info.nRefPlateWidth = 150;
  RecognizePlate(&rec.info, 0, 4, 1, 0.25f, 1, 0, 0);
  ASSERT_GE(readers_.a_calls, 1);
  EXPECT_EQ(readers_.seen_options.nRefPlateWidth, 150);
  EXPECT_EQ(readers_.seen_options.nTiltMode, 1);
  EXPECT_EQ(readers_.seen_options.fShear, 0.25f);
  EXPECT_EQ(readers_.seen_options.nCandCount, 4);
  EXPECT_EQ(CurrentPlateRecogOptions().nRefPlateWidth, 0);  // outside a call
}

struct RefineCase {
  int kind;
  int failed;
  int ref_width;
  int plate_width;
  int want_kind;
  PixelRect want_box;
  int want_w, want_h;
};

TEST_F(FrontTest, PlateBoxIsRefinedFromTheCharacterBoxByKind) {
  // Character box (400, 300) - (600, 350) in a search area at (10, 20): D = 200.
  const RefineCase cases[] = {
      {0, 0, 0, 150, 0, {318, 264, 632, 386}, 210, 110},
      {4, 0, 156, 150, 4, {400, 280, 624, 378}, 210, 110},
      {8, 0, 156, 179, 8, {404, 290, 622, 388}, 310, 146},
      {8, 0, 156, 180, 11, {404, 292, 618, 386}, 334, 87},  // wider than 1.15 x 156
      {8, 0, 0, 400, 8, {404, 290, 622, 388}, 310, 146},    // no reference width: no correction
      {12, 0, 0, 150, 12, {396, 276, 626, 380}, 350, 149},
      {19, 0, 0, 150, 19, {390, 308, 624, 382}, 360, 87},
      {19, 1, 0, 150, 19, {374, 308, 624, 382}, 360, 87},   // byte 15 flag: x0 fraction -0.18
      {21, 0, 0, 150, 21, {410, 320, 610, 370}, 334, 87},   // no fractions: the character box
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind) + " width " + std::to_string(c.plate_width));
    readers_ = ScriptedReaders();
    SetPlateReaders(&readers_);
    Record rec(*two_candidates_);
    rec.Reset(c.ref_width);
    rec.info.rcSearch = {10, 20, kW, kH};
    readers_.a = [&](int, PLATECANDINFO* cand, Rows w, char* t) {
      Read(cand, w, t, "전국12가3456", c.kind, 0.1f, 10);
      cand->bFailed = static_cast<uint8_t>(c.failed);
      cand->rcChars = {400, 300, 600, 350};
      cand->rcPlate = {0, 0, c.plate_width, 100};
      cand->bTall = 1;  // keep recogniser B out
    };
    rec.Recognize();
    EXPECT_EQ(rec.info.pl_attr, c.want_kind);
    EXPECT_EQ(rec.info.rcPlate, c.want_box);
    EXPECT_EQ(rec.info.rcChars, (PixelRect{400, 300, 600, 350}));
    EXPECT_EQ(rec.info.nPlateW, c.want_w);
    EXPECT_EQ(rec.info.nPlateH, c.want_h);
    // The refined box went into ppPlateBox at full resolution.
    const PixelRect& b = rec.info.rcPlate;
    EXPECT_EQ(rec.info.ppPlateBox[5][7], rec.source_rows[static_cast<size_t>(b.y0 + 5)][b.x0 + 7]);
  }
}

TEST_F(FrontTest, RefinedBoxStaysInsideTheCameraImage) {
  Record rec(*two_candidates_);
  readers_.a = [](int, PLATECANDINFO* c, Rows w, char* t) {
    Read(c, w, t, "서울12가3456", 0, 0.1f, 10);
    c->rcChars = {1100, 900, 1270, 955};  // the kind-0 box reaches past the right and bottom
    c->bTall = 1;
  };
  rec.Recognize();
  EXPECT_LE(rec.info.rcPlate.x1, kW);
  EXPECT_LE(rec.info.rcPlate.y1, kH);
  EXPECT_LT(rec.info.rcPlate.x0, rec.info.rcPlate.x1);
}

TEST_F(FrontTest, IncompleteFirstPassStandsWhenTheSecondPassFindsNothing) {
  // A plate so large that its characters are blobs only at half size.
  Record rec(Frame(34, 4, 2.5));
  readers_.a = [&](int call, PLATECANDINFO* c, Rows w, char* t) {
    Read(c, w, t, "전국12가34 6", 4, 0.1f, static_cast<uint8_t>(10 + call));
  };
  rec.Recognize(2);
  ASSERT_GE(readers_.a_calls, 1) << "the first pass must find the plate";
  EXPECT_EQ(rec.info.nFound, 1);
  EXPECT_EQ(rec.Text(), "전국12가34 6");
  EXPECT_EQ(rec.info.pl_attr, 4);
}

TEST_F(FrontTest, SecondPassReadsTheSeedNeighbourhoodsAtFullSize) {
  Record rec(*two_candidates_);
  int first_pass_calls = -1;
  readers_.a = [&](int call, PLATECANDINFO* c, Rows w, char* t) {
    if (first_pass_calls < 0 && c->byScale == 1) first_pass_calls = call;
    // Incomplete in the first pass; complete in the second.
    Read(c, w, t, c->byScale == 2 ? "전국12가34 6" : "전국12가3456", 4, 0.1f, 10);
  };
  rec.Recognize(2);
  ASSERT_GT(first_pass_calls, 0) << "the second pass must find the plate again";
  EXPECT_EQ(rec.info.nFound, 2);
  EXPECT_EQ(rec.Text(), "전국12가3456");
}

TEST_F(FrontTest, FieldsTheTwoPassesReadDifferentlyAreLeftUnread) {
  Record rec(*two_candidates_);
  int first_pass_calls = -1;
  readers_.a = [&](int call, PLATECANDINFO* c, Rows w, char* t) {
    if (first_pass_calls < 0 && c->byScale == 1) first_pass_calls = call;
    // The first pass reads the region and the class but not the whole serial; the second
    // reads the whole plate with another region.
    Read(c, w, t, c->byScale == 2 ? "서울12가34 6" : "부산12가3456", 0, 0.1f, 10);
  };
  rec.Recognize(2);
  ASSERT_GT(first_pass_calls, 0) << "the second pass must find the plate again";
  EXPECT_EQ(rec.info.nFound, 2);
  EXPECT_EQ(rec.Text(), "    12가3456");
}

TEST_F(FrontTest, FieldsOnlyTheFirstPassReadAreTakenFromIt) {
  struct Case {
    const char* first;
    const char* second;
    const char* result;
  };
  const Case kCases[] = {
      // The region the second pass lost; the serial it completed.
      {"부산12가34 6", "    12가3456", "부산12가3456"},
      // Nothing read by the second pass: the first pass's whole fields, blanks elsewhere.
      {"부산12가34 6", "", "부산12가    "},
      // A field that the second pass read in part keeps its reading.
      {"부산12가34 6", "부  12가3456", "부  12가3456"},
  };
  for (const Case& k : kCases) {
    Record rec(*two_candidates_);
    readers_.a = [&](int, PLATECANDINFO* c, Rows w, char* t) {
      Read(c, w, t, c->byScale == 2 ? k.first : k.second, 0, 0.1f, 10);
    };
    rec.Recognize(2);
    EXPECT_EQ(rec.info.nFound, 2) << k.second;
    EXPECT_EQ(rec.Text(), k.result) << k.second;
  }
}

TEST_F(FrontTest, SameFrameReadTwiceGivesTheSameCandidates) {
  CPlateFinder& finder = *PlateFinderOf(0);
  finder.m_maxCand = 5;
  auto run = [&](const std::vector<uint8_t>& px, PLATECANDINFO* cands, PLATESEGINFO* segs) {
    std::vector<uint8_t*> rows(kH);
    for (int y = 0; y < kH; ++y) rows[static_cast<size_t>(y)] = const_cast<uint8_t*>(px.data()) + static_cast<size_t>(y) * kW;
    RunPlateFinder(finder, kW, kH, rows.data(), cands, segs, 1);
  };
  PLATECANDINFO first[12] = {};
  PLATESEGINFO first_segs[12] = {};
  run(*two_candidates_, first, first_segs);
  ASSERT_EQ(first[0].bPresent, 1);
  PLATECANDINFO other[12] = {};
  PLATESEGINFO other_segs[12] = {};
  run(Frame(5, 9), other, other_segs);
  PLATECANDINFO again[12] = {};
  PLATESEGINFO again_segs[12] = {};
  run(*two_candidates_, again, again_segs);
  EXPECT_EQ(std::memcmp(first, again, sizeof(first)), 0);
  EXPECT_EQ(std::memcmp(first_segs, again_segs, sizeof(first_segs)), 0);
  // And a smaller image in between leaves nothing behind either.
  std::vector<uint8_t> small(static_cast<size_t>(kW) * kH, 0);
  for (size_t i = 0; i < small.size(); ++i) small[i] = static_cast<uint8_t>((i * 7919) >> 3);
  std::vector<uint8_t*> rows(kH);
  for (int y = 0; y < kH; ++y) rows[static_cast<size_t>(y)] = small.data() + static_cast<size_t>(y) * kW;
  PLATECANDINFO junk[12] = {};
  PLATESEGINFO junk_segs[12] = {};
  RunPlateFinder(finder, 700, 500, rows.data(), junk, junk_segs, 2);
  PLATECANDINFO third[12] = {};
  PLATESEGINFO third_segs[12] = {};
  run(*two_candidates_, third, third_segs);
  EXPECT_EQ(std::memcmp(first, third, sizeof(first)), 0);
}

TEST_F(FrontTest, AReadAfterTheWorkMemoryWasGivenBackGivesTheSameRecordAndPlateImage) {
  readers_.a = [&](int, PLATECANDINFO* c, Rows w, char* t) { Read(c, w, t, "전국12가3456", 4, 0.1f, 10 + c->byScale); };
  Record first(*two_candidates_);
  first.Recognize(1);
  ASSERT_EQ(first.Text(), "전국12가3456");
  ReleasePlateWorkMemory();
  Record again(*two_candidates_);
  again.Recognize(1);
  // The records differ only in their buffer addresses.
  PLATEIMAGEINFO a = first.info;
  PLATEIMAGEINFO b = again.info;
  a.ppSource = b.ppSource = nullptr;
  a.ppPlateBox = b.ppPlateBox = nullptr;
  a.ppPlateImage = b.ppPlateImage = nullptr;
  a.ppWork = b.ppWork = nullptr;
  a.ppWindow = b.ppWindow = nullptr;
  EXPECT_EQ(std::memcmp(&a, &b, sizeof(a)), 0);
  EXPECT_EQ(first.plate, again.plate);
  EXPECT_GT(std::count_if(again.plate.begin(), again.plate.end(), [](uint8_t v) { return v != 0; }), 0)
      << "the chosen plate image reaches the record";
}

TEST_F(FrontTest, FinderPicturesOfTheSearchAreaOrGivenBackGiveTheCandidatesOfFrameSizedPictures) {
  // The recognisers' finders make their pictures at the size searched; a finder with
  // pictures of the whole frame must find the same candidates in the same area.
  auto rows_at = [](const std::vector<uint8_t>& px, int x0, int y0, int h) {
    std::vector<uint8_t*> rows(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
      rows[static_cast<size_t>(y)] = const_cast<uint8_t*>(px.data()) + static_cast<size_t>(y0 + y) * kW + x0;
    return rows;
  };
  for (const auto& [seed, kind] : {std::pair{21, 4}, std::pair{5, 9}, std::pair{8, 1}}) {
    const std::vector<uint8_t> px = Frame(static_cast<uint64_t>(seed), kind);
    CPlateFinder whole(kW, kH);
    whole.m_maxCand = 5;
    PLATECANDINFO found[12] = {};
    PLATESEGINFO found_segs[12] = {};
    RunPlateFinder(whole, kW, kH, rows_at(px, 0, 0, kH).data(), found, found_segs, 1);
    ASSERT_EQ(found[0].bPresent, 1) << seed;
    // An 800 x 500 area around the plate, as a station's search area.
    const int aw = 800;
    const int ah = 500;
    const int x0 = std::clamp(found[0].wLeft + found[0].wWidth / 2 - aw / 2, 0, kW - aw);
    const int y0 = std::clamp(found[0].wTop + found[0].wHeight / 2 - ah / 2, 0, kH - ah);
    CPlateFinder sized(kW, kH, false);
    sized.m_maxCand = 5;
    for (int pass = 1; pass <= 2; ++pass) {
      PLATECANDINFO a[12] = {};
      PLATESEGINFO a_segs[12] = {};
      PLATECANDINFO b[12] = {};
      PLATESEGINFO b_segs[12] = {};
      RunPlateFinder(whole, aw, ah, rows_at(px, x0, y0, ah).data(), a, a_segs, pass);
      RunPlateFinder(sized, aw, ah, rows_at(px, x0, y0, ah).data(), b, b_segs, pass);
      EXPECT_EQ(a[0].bPresent, 1) << seed << " pass " << pass;
      EXPECT_EQ(std::memcmp(a, b, sizeof(a)), 0) << seed << " pass " << pass;
      EXPECT_EQ(std::memcmp(a_segs, b_segs, sizeof(a_segs)), 0) << seed << " pass " << pass;
      // Pictures given back while idle are clear, and the next search finds the same.
      sized.ReleasePictures();
      for (int y = -50; y < ah + 50; y += 7)
        for (int x = -50; x < aw; x += 5) ASSERT_EQ(sized.m_levelTwo[1][y][x] | sized.m_work.rows()[y][x], 0);
      PLATECANDINFO c[12] = {};
      PLATESEGINFO c_segs[12] = {};
      RunPlateFinder(sized, aw, ah, rows_at(px, x0, y0, ah).data(), c, c_segs, pass);
      EXPECT_EQ(std::memcmp(a, c, sizeof(a)), 0) << seed << " pass " << pass << " after release";
      EXPECT_EQ(std::memcmp(a_segs, c_segs, sizeof(a_segs)), 0) << seed << " pass " << pass << " after release";
    }
    EXPECT_EQ(sized.m_picWidth, aw);
    EXPECT_EQ(sized.m_picHeight, ah);
  }
}

}  // namespace

namespace {

TEST(RunPlateFinderContent, LevelsAndCandidatesOfTheContentPartEqualThoseOfTheWholeImage) {
  // The second pass's image is black outside the copied neighbourhoods: the finder told
  // so works on their bounds only and must leave every level, count and candidate as the
  // whole image gives them. One finder each, used for every case in turn, so that levels
  // of an earlier, larger part must be cleared too.
  CPlateFinder whole(kW, kH);
  CPlateFinder part(kW, kH);
  whole.m_maxCand = part.m_maxCand = 5;
  struct Case {
    uint64_t seed;
    int kind;
    std::vector<PixelRect> boxes;  // copied from the frame (or noise when the seed is 0)
  };
  const std::vector<Case> cases = {
      {21, 4, {{300, 250, 1000, 800}}},
      {5, 9, {{0, 0, 390, 180}, {700, 600, kW, kH}}},   // edges of the image
      {8, 1, {{420, 300, 810, 480}}},                   // one neighbourhood
      {0, 0, {{130, 70, 520, 250}, {900, 100, 1200, 400}}},
      {21, 4, {{64, 40, 1200, 920}}},
      {5, 9, {{200, 500, 590, 680}, {250, 560, 640, 740}}},
  };
  uint64_t noise = 88172645463325252ull;
  int found = 0;  // cases with a candidate
  for (size_t c = 0; c < cases.size(); ++c) {
    const Case& k = cases[c];
    const std::vector<uint8_t> frame = k.seed ? Frame(k.seed, k.kind) : std::vector<uint8_t>();
    std::vector<uint8_t> px(static_cast<size_t>(kW) * kH, 0);
    PixelRect content{kW, kH, 0, 0};
    for (const PixelRect& b : k.boxes) {
      for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x) {
          const size_t at = static_cast<size_t>(y) * kW + x;
          noise ^= noise << 13;
          noise ^= noise >> 7;
          noise ^= noise << 17;
          px[at] = k.seed ? frame[at] : static_cast<uint8_t>(noise % 160 + 40);
        }
      content = {std::min(content.x0, b.x0), std::min(content.y0, b.y0), std::max(content.x1, b.x1),
                 std::max(content.y1, b.y1)};
    }
    std::vector<uint8_t*> rows(kH);
    for (int y = 0; y < kH; ++y) rows[static_cast<size_t>(y)] = px.data() + static_cast<size_t>(y) * kW;
    PLATECANDINFO a[12] = {};
    PLATESEGINFO a_segs[12] = {};
    PLATECANDINFO b[12] = {};
    PLATESEGINFO b_segs[12] = {};
    RunPlateFinder(whole, kW, kH, rows.data(), a, a_segs, 2);
    RunPlateFinder(part, kW, kH, rows.data(), b, b_segs, 2, &content);
    found += a[0].bPresent;
    EXPECT_EQ(std::memcmp(a, b, sizeof(a)), 0) << c;
    EXPECT_EQ(std::memcmp(a_segs, b_segs, sizeof(a_segs)), 0) << c;
    EXPECT_EQ(std::memcmp(whole.m_pixelCounts, part.m_pixelCounts, sizeof(whole.m_pixelCounts)), 0) << c;
    const int words = (kW + 63) / 64;
    for (int s = 0; s < 2; ++s) {
      for (int level = 0; level < kFinderLevels; ++level) {
        int differ = 0;
        for (int y = 0; y < kH; ++y)
          differ += std::memcmp(whole.m_levelBits[s][level].row(y), part.m_levelBits[s][level].row(y),
                                sizeof(uint64_t) * words) != 0;
        EXPECT_EQ(differ, 0) << c << " set " << s << " level " << level << ": rows of bits differ";
      }
      int differ = 0;
      for (int y = 0; y < kH; ++y) differ += std::memcmp(whole.m_levelTwo[s][y], part.m_levelTwo[s][y], kW) != 0;
      EXPECT_EQ(differ, 0) << c << " set " << s << ": rows of level 2 bytes differ";
    }
  }
  EXPECT_GE(found, 2);
}

}  // namespace
