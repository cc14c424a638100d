// The rarer plate kinds on frames of the whole-plate benchmark (held-out faces and seeds,
// drawn as the benchmark draws them): construction plates (kind 12) that the finder lost
// and that the digit reader misread.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "fonts.h"
#include "frame_render.h"
#include "plate/plate_finder.h"
#include "plate/plate_front.h"
#include "plate/plate_text.h"
#include "platform/text.h"
#include "support/bench_frame.h"
#include "support/plate_call.h"
#include "support/plate_finder_coverage.h"
#include "traffic_scene.h"
#include "traffic_script.h"

namespace {

using namespace plate;

constexpr int kW = plategen::kFrameWidth;
constexpr int kH = plategen::kFrameHeight;

struct LostFrame {
  uint64_t seed;
  bool night;
  const char* fault;
};

// Every test reads generated frames with the built-in readers of one plate instance.
class RareKinds : public ::testing::Test {
 protected:
  void SetUp() override {
    plategen::EnsureGuiApplication();
    plategen::FontLibrary::Instance();
    SetPlateReaders(nullptr);
    CreatePlateRecognizers(1, kW, kH);
  }
};

// The first pass (half size) gives a kind-12 candidate on the plate.
TEST_F(RareKinds, TheFinderGivesConstructionPlatesItLost) {
  const LostFrame kFrames[] = {
      // The check asked for ink of the region syllables in a band 0.12 row widths high
      // above the digits: it held only their lowest strokes.
      {5120009, false, "region syllables above the kind-12 check's band"},
      {5120020, false, "region syllables above the kind-12 check's band"},
      // The model search looked for the two class digits from 0.8 serial widths left of
      // the serial: the first one starts there.
      {5120007, false, "first class digit left of the model search's window"},
      {5120030, false, "first class digit left of the model search's window"},
      {6120014, true, "first class digit left of the model search's window"},
  };
  CPlateFinder finder(kW, kH, false);
  finder.m_maxCand = 5;
  std::vector<uint8_t*> rows(kH);
  for (const LostFrame& f : kFrames) {
    plategen::Frame frame = tvtest::HeldOutBenchFrame(f.seed, 12, f.night);
    for (int y = 0; y < kH; ++y) rows[static_cast<size_t>(y)] = frame.pixels.data() + static_cast<size_t>(y) * kW;
    PLATECANDINFO cands[kMaxPlateCandidates] = {};
    PLATESEGINFO segs[kMaxPlateCandidates] = {};
    RunPlateFinder(finder, kW, kH, rows.data(), cands, segs, 1);
    bool found = false;
    for (int i = 0; i < 5 && cands[i].bPresent; ++i)
      if (cands[i].pl_attr == 12 && PlateCoverage(cands[i].rcPlate, frame.truth.plate_box) >= kFoundCoverage)
        found = true;
    EXPECT_TRUE(found) << "seed " << f.seed << ": " << f.fault;
  }
}

// Digits of construction plates read near the cut-off, or read differently by the digit
// reader's passes, are left unread: the plate is read exactly or left incomplete.
TEST_F(RareKinds, ConstructionPlateDigitsReadUnsurelyAreLeftUnread) {
  const LostFrame kFrames[] = {
      {6120054, true, "serial 4406 read 9906: passes read 4, 4 and 9"},
      {6120009, true, "serial 6553 read 6558: one pass read 8 at 0.75"},
      {6120036, true, "class digits 67 read 97 at 0.69-0.74"},
  };
  tvtest::PlateCall caller(kW, kH);
  for (const LostFrame& f : kFrames) {
    plategen::Frame frame = tvtest::HeldOutBenchFrame(f.seed, 12, f.night);
    caller.ReadImage(frame.pixels.data(), kW, kH, 156, 0);
    const std::string text = caller.text();
    EXPECT_TRUE(tvtest::ReadRightOrUnread(text, frame.truth.text_cp949))
        << "seed " << f.seed << ": " << f.fault << ", read " << platform::Cp949ToUtf8(text);
  }
}

// The digit group of a plate is also read as a two-row plate without region, whose region
// is written, not read: that reading no longer wins over the drawn layout's reading of
// the same serial that reads more (the kind is the drawn one and its class digits stand).
TEST_F(RareKinds, ReadingsWithoutRegionLoseAgainstTheLayoutThatReadsMore) {
  struct Frame {
    uint64_t seed;
    int kind;
    bool night;
    const char* before;
  };
  const Frame kFrames[] = {
      {5120051, 12, false, "construction plate read as 전국    5263 (kind 4)"},
      {5020013, 2, false, "one-digit region plate read as 전국    7493 (kind 4)"},
      // Both readings complete: a wide region plate's reading (kind 2) lost against the
      // kind-4 reading of its lower row, which took the region row for class digits.
      {24020039, 2, false, "경기92고3920 read as 전국19고3920 (kind 4)"},
      // The region reading was complete and right; the kind-4 penalty fell on recogniser
      // A's entry of the twin alone, and B's entry of it won.
      {26020000, 2, false, "경남74도2311 read as 전국87부2311 (kind 4)"},
      {28020011, 2, false, "경남82모4500 read as 전국88고4500 (kind 4)"},
      // B's entry of the twin read complete where A's left a class digit unread: the
      // twin's reading counts as complete and takes the penalty.
      {26020032, 2, false, "전남33허9829 read as 전국 3모9829 (kind 4)"},
      // A complete kind-4 reading against a region reading that read its whole upper row
      // (name and number) and left its letter unread: the kind-4 reading now counts its
      // region as unread (the plate stays unread, in its own layout).
      {34020000, 2, false, "대전97마8794 read as 전국89거8794 (kind 4)"},
  };
  tvtest::PlateCall caller(kW, kH);
  for (const Frame& f : kFrames) {
    plategen::Frame frame = tvtest::HeldOutBenchFrame(f.seed, f.kind, f.night);
    caller.ReadImage(frame.pixels.data(), kW, kH, 156, 0);
    const std::string text = caller.text();
    const std::string truth = frame.truth.text_cp949;
    EXPECT_EQ(caller.info().pl_attr, f.kind) << "seed " << f.seed << ": " << f.before;
    ASSERT_GE(text.size(), 12u) << "seed " << f.seed;
    EXPECT_EQ(text.substr(4, 2), truth.substr(4, 2)) << "seed " << f.seed << ": " << f.before;
    EXPECT_EQ(text.substr(8, 4), truth.substr(8, 4)) << "seed " << f.seed;
  }
}

// The converse: a kind-4 plate's twin candidate of a wide region layout (kind 2), where
// recogniser A found no region row and recogniser B read one (a region name and number
// off the class digits and letter at night), made the complete kind-4 reading count its
// region as unread; the twin's incomplete reading won. An upper row B alone read no
// longer does.
TEST_F(RareKinds, AnUpperRowOnlyRecogniserBReadDoesNotMakeAKindFourPlateARegionPlate) {
  plategen::Frame frame = tvtest::HeldOutBenchFrame(83040010, 4, true);
  tvtest::PlateCall caller(kW, kH);
  caller.ReadImage(frame.pixels.data(), kW, kH, 156, 0);
  EXPECT_EQ(caller.info().pl_attr, 4) << "read " << platform::Cp949ToUtf8(caller.text());
  EXPECT_EQ(caller.text(), frame.truth.text_cp949)
      << "전국42수2683 read as 서울2   2683 (kind 2), now " << platform::Cp949ToUtf8(caller.text());
}

// The same, where neither reading is complete: the kind-4 reading, whose region is
// written, counted it as read and won against the region layout's reading, so the plate
// was reported without region (전국 and the class digits of the region number). It now
// counts its region as unread: the plate stays unread, with a layout that has a region.
TEST_F(RareKinds, IncompleteReadingsWithoutRegionCountTheirRegionAsUnread) {
  struct Frame {
    uint64_t seed;
    int kind;
    bool night;
    const char* before;
  };
  const Frame kFrames[] = {
      {5000000, 0, false, "was 전국19 (kind 4)"},
      {6000004, 0, true, "was 전국    1276 (kind 4)"},
      {6000014, 0, true, "was 전국 (kind 4)"},
      {6120004, 12, true, "was 전국 (kind 4)"},
      // The kind-4 reading read class digits from the region name, where the region
      // layout's reading read the region name.
      {5020007, 2, false, "was 전국16  65 5 (kind 4)"},
  };
  tvtest::PlateCall caller(kW, kH);
  for (const Frame& f : kFrames) {
    plategen::Frame frame = tvtest::HeldOutBenchFrame(f.seed, f.kind, f.night);
    caller.ReadImage(frame.pixels.data(), kW, kH, 156, 0);
    const std::string text = caller.text();
    const int kind = caller.info().pl_attr;
    const std::string why = "seed " + std::to_string(f.seed) + ": " + platform::Cp949ToUtf8(f.before) + ", read " +
                            platform::Cp949ToUtf8(text);
    EXPECT_TRUE(kind <= 3 || kind == 12) << why << " (kind " << kind << ")";
    EXPECT_NE(text.substr(0, 4), std::string("전국")) << why;
    EXPECT_TRUE(tvtest::RightOrUnreadAsBenched(text, frame.truth.text_cp949)) << why;
  }
  // Plates without region whose kind-4 reading read its letter keep their kind.
  const Frame kKeep[] = {
      {6040016, 4, true, "read 전국75다 (kind 4)"},
      {5060015, 6, false, "read 전국72너 on the first pass (kind 6)"},
  };
  for (const Frame& f : kKeep) {
    plategen::Frame frame = tvtest::HeldOutBenchFrame(f.seed, f.kind, f.night);
    caller.ReadImage(frame.pixels.data(), kW, kH, 156, 0);
    const std::string text = caller.text();
    const int kind = caller.info().pl_attr;
    EXPECT_TRUE(kind == 4 || kind == 6) << "seed " << f.seed << ": " << platform::Cp949ToUtf8(f.before) << ", read "
                                        << platform::Cp949ToUtf8(text) << " (kind " << kind << ")";
  }
}

// Letters of long one-row plates that recogniser A's rules turned into another letter: a
// few binarisation levels saw the consonant alone (a layout read as "consonant over ㅜ")
// while the others showed its horizontal vowel, and a ㅁ with one round-looking corner.
TEST_F(RareKinds, LongPlateLettersKeepTheirVowelAndConsonant) {
  const LostFrame kFrames[] = {
      {5190025, false, "전국888보5289 read 전국888부5289"},
      {6190023, true, "전국346고2940 read 전국346구2940"},
      // The ㅇ/ㅁ rule read a ㅁ as ㅇ on the sum of its two top corners, the left one square.
      {7190042, false, "전국341모9989 read 전국341오9989"},
  };
  tvtest::PlateCall caller(kW, kH);
  for (const LostFrame& f : kFrames) {
    plategen::Frame frame = tvtest::HeldOutBenchFrame(f.seed, 19, f.night);
    caller.ReadImage(frame.pixels.data(), kW, kH, 156, 0);
    const std::string text = caller.text();
    const std::string truth = frame.truth.text_cp949;
    ASSERT_GE(text.size(), 9u) << "seed " << f.seed;
    // The letter stands at bytes 7-8 of a long one-row plate's text.
    EXPECT_TRUE(text.compare(7, 2, truth, 7, 2) == 0 || text.compare(7, 2, "  ") == 0)
        << "seed " << f.seed << ": " << platform::Cp949ToUtf8(f.fault) << ", read " << platform::Cp949ToUtf8(text);
    EXPECT_TRUE(tvtest::RightOrUnreadAsBenched(text, truth))
        << "seed " << f.seed << ": " << platform::Cp949ToUtf8(f.fault) << ", read " << platform::Cp949ToUtf8(text);
  }
}

// A letter the whole-letter model read unsurely, with a second choice of another vowel,
// is not made sure by the ㅇ/ㅁ rules, which only tell consonants above ㅗ apart.
TEST_F(RareKinds, TheConsonantRulesLeaveAnotherVowelsDoubt) {
  tvtest::PlateCall caller(kW, kH);
  // 전국38조2109 was read 전국38오2109: the model's 오 (second 수) at 0.99, made 0.69.
  plategen::Frame frame = tvtest::HeldOutBenchFrame(8060035, 6, true);
  caller.ReadImage(frame.pixels.data(), kW, kH, 156, 0);
  const std::string text = caller.text();
  const std::string truth = frame.truth.text_cp949;
  EXPECT_TRUE(tvtest::RightOrUnreadAsBenched(text, truth)) << "read " << platform::Cp949ToUtf8(text);
}

}  // namespace

// A frame once read wrongly, drawn as the benchmark draws it: read exactly where its case
// says so, else read right or left unread as the benchmark counts them.
struct KindFrame {
  uint64_t seed;
  int kind;
  bool night;
  bool read_exactly;
  const char* fault;
};

template <size_t N>
void ExpectKindFramesExactOrRightOrUnread(const KindFrame (&cases)[N]) {
  tvtest::PlateCall caller(kW, kH);
  for (const KindFrame& c : cases) {
    plategen::Frame frame = tvtest::HeldOutBenchFrame(c.seed, c.kind, c.night);
    caller.ReadImage(frame.pixels.data(), kW, kH, 156, 0);
    const std::string text = caller.text();
    const std::string why = "seed " + std::to_string(c.seed) + ": " + c.fault + ", read " + platform::Cp949ToUtf8(text);
    if (c.read_exactly)
      EXPECT_EQ(text, frame.truth.text_cp949) << why;
    else
      EXPECT_TRUE(tvtest::RightOrUnreadAsBenched(text, frame.truth.text_cp949)) << why;
  }
}

// A kind-9 plate whose letter leaves little space before the serial looks like a
// three-class-digit plate whose first digit was lost: it stays kind 9 (and is read) when
// what stands where that digit would is the plate's own margin (clear, up to its edge).
TEST_F(RareKinds, KindNinePlatesWithANarrowSpaceAfterTheLetterAreRead) {
  // Each was read as a kind-19 plate with every field blank (전국 and eleven spaces).
  const LostFrame kFrames[] = {
      {9090021, false, "space after 러 0.86 digit widths"},
      // Read as a kind-19 plate 048서2071: the first box held only the plate's faint
      // border line, with a sixth of the digits' grey spread.
      {28090026, false, "read 전국048서2071 (kind 19)"},
      // Read as a kind-19 plate 181허3292: the first box stood on the ground left of the
      // plate's edge, its brightest tenth a fifth of the way from the ground to the ink.
      {34090019, false, "read 전국181허3292 (kind 19)"},
      {9090032, false, "space after 누 0.83 digit widths"},
      {10090007, true, "space after 보 0.83 digit widths"},
      {10090018, true, "space after 고 0.86 digit widths"},
  };
  tvtest::PlateCall caller(kW, kH);
  for (const LostFrame& f : kFrames) {
    plategen::Frame frame = tvtest::HeldOutBenchFrame(f.seed, 9, f.night);
    caller.ReadImage(frame.pixels.data(), kW, kH, 156, 0);
    const std::string text = caller.text();
    EXPECT_EQ(caller.info().pl_attr, 9) << "seed " << f.seed << ": " << platform::Cp949ToUtf8(f.fault);
    EXPECT_EQ(text, frame.truth.text_cp949)
        << "seed " << f.seed << ": " << platform::Cp949ToUtf8(f.fault) << ", read " << platform::Cp949ToUtf8(text);
  }
}

// A kind-9 plate with a wide space after its letter and the columns left of its first digit
// nearly clear, whose margin the margin measure missed, was taken for a long plate that
// lost its first digit and read with every field blank. Long plates whose lost digit left
// a little ink there, with as wide a space, stay right or unread.
TEST_F(RareKinds, KindNinePlatesWithAWideSpaceAfterTheLetterAreRead) {
  const KindFrame kCases[] = {
      {164090019, 9, false, true, "space 0.83-0.86 digit widths, 0.14 of the columns inked"},
      {166090024, 9, false, true, "space 0.81-0.84 digit widths, 0.18-0.24 of the columns inked"},
      {165090010, 9, true, true, "space 0.85 digit widths, 0.12 of the columns inked"},
      {168090003, 9, false, true, "space 0.81 digit widths, 0.13 of the columns inked"},
      {164190017, 19, false, false, "space 0.77 digit widths, 0.27 of the columns inked"},
      {169190038, 19, true, false, "space 0.78 digit widths, 0.26 of the columns inked"},
      {167190030, 19, true, false, "space 0.64 digit widths, no column inked"},
  };
  ExpectKindFramesExactOrRightOrUnread(kCases);
}

// A three-class-digit plate whose narrow letter leaves a space after it a little wider
// than the three-digit bound, boxed in seven boxes with the widest space after the third,
// was read as a kind-9 plate whose serial the boxes shifted: nothing read on that
// candidate, and the plate read as a stacked-region plate that lost its first digit. Its
// first box stands on the plate's ground as the digits do; the kind-9 plate boxed so (a
// box on the ground beyond its edge) stays kind 9.
TEST_F(RareKinds, LongPlatesWithAWideSpaceAfterANarrowLetterAreRead) {
  const KindFrame kCases[] = {
      {184190004, 19, false, true, "space 0.93-0.96 digit widths after 로"},
      {184190029, 19, false, true, "space 0.94 digit widths after 소"},
      {186190014, 19, false, true, "space 0.96 digit widths after 나"},
      {186190021, 19, false, true, "space 0.87 digit widths after 부"},
      {183190025, 19, true, true, "space 0.90-0.91 digit widths after 루"},
      {186090029, 9, false, true, "kind 9, seven boxes, the first off the plate's ground, space 1.0"},
  };
  ExpectKindFramesExactOrRightOrUnread(kCases);
}

// The same long plates with a space of one digit width or a little more after the letter
// (1.02 to 1.30) were read as stacked-region plates that lost their first class digit, or
// not at all. Kind-9 plates boxed in seven boxes, their first on the plate's ground, with
// spaces of 1.00 and 1.19 after the letter stay exact, and right or unread.
TEST_F(RareKinds, LongPlatesWithADigitWidthAfterTheLetterAreRead) {
  const KindFrame kCases[] = {
      {276190031, 19, false, true, "space 1.28 digit widths after 조, read 06  4591"},
      {277190007, 19, true, true, "space 1.05-1.11 digit widths after 누, read nothing"},
      {277190018, 19, true, true, "space 1.02-1.04 digit widths after 보, read 60  1006"},
      {1060190025, 19, false, true, "space 1.30 digit widths after 가, read 70   975"},
      {1061090035, 9, true, true, "kind 9, space 1.00 after 저"},
      {1060090164, 9, false, false, "kind 9, space 1.19 after 저"},
  };
  ExpectKindFramesExactOrRightOrUnread(kCases);
}

// A kind-9 plate boxed in seven boxes, its letter in the third and its serial's first digit
// left between the third and the fourth, passed as a long plate: the letter read as a class
// digit, the digit as the letter, the serial a glyph late. The digit stands 0.66 to 0.84
// digit widths after the third box and close before the fourth; a long plate's letter
// stands against its class digits (at most 0.37 on the long plates read exactly), and those
// near that bound stay exact.
TEST_F(RareKinds, KindNinePlatesBoxedWithASerialDigitInTheLetterPlaceAreNotReadLong) {
  const KindFrame kCases[] = {
      {203090004, 9, true, false, "read 전국369도192 (kind 19): digit 0.84 after the third box"},
      {204090010, 9, false, false, "read 전국212도403 (kind 19): digit 0.66 after the third box"},
      {204190023, 19, false, true, "letter 0.37 digit widths after the third box"},
      {201190021, 19, true, true, "letter 0.33 digit widths after the third box"},
      {603190032, 19, true, true, "letter 0.32 digit widths after the third box"},
  };
  ExpectKindFramesExactOrRightOrUnread(kCases);
}

// Kind-9 plates read as long ones from their left edge: the frame line and the dark ground
// beyond it, in the long plate's first box, read as a 1 (38 read 138, 21 read 121). That
// box shows no 1's stem between clear columns; long plates' first 1s do, in a shadow over
// the plate's left part (293190029) and with the digits close under the frame (1103190007).
TEST_F(RareKinds, ShortPlatesReadLongFromTheirEdgeAreNot) {
  const KindFrame kCases[] = {
      {1102090000, 9, false, true, "read 전국138노5260: the edge's dark ground read as a 1"},
      {1103090019, 9, true, false, "read 전국121노5010: the edge's dark ground read as a 1"},
      {293190029, 19, true, true, "a long plate's first 1 in a shadow"},
      {291190017, 19, true, true, "a long plate's first 1 at night"},
      {290190007, 19, false, true, "a long plate's first 1 by day"},
      {1103190007, 19, true, true, "a long plate's first 1 close under the frame"},
  };
  ExpectKindFramesExactOrRightOrUnread(kCases);
}

// A long plate read as a short one-row plate from its first class digit: its third class
// digit read as the letter, its letter as the serial's first digit, and its last digit
// left as a whole character right of the serial's last box. Short plates read exactly
// show at most their edge line there.
TEST_F(RareKinds, OneRowReadingsWithACharacterRightOfTheSerialAreNotRead) {
  const KindFrame kCases[] = {
      {204190013, 19, false, false, "read 전국15오0785 (kind 8): the last 7 right of the serial"},
      {202080017, 8, false, true, "edge line 0.09 digit widths a row right of the serial"},
      {200110000, 11, false, true, "edge line 0.08 digit widths a row right of the serial"},
  };
  ExpectKindFramesExactOrRightOrUnread(kCases);
}

// A kind-9 plate whose narrow letter leaves the gap between its class digits and serial a
// little short of the bound was refused as maybe a stacked-region or lost-digit plate, its
// digits left unread; with the plate's own margin left of its first digit it is read.
TEST_F(RareKinds, KindNinePlatesWithAShortLetterGapAreRead) {
  const LostFrame kFrames[] = {
      {6090017, true, "gap 52 pixels (bound 54): read 전국  허     "},
      {9090009, false, "gap 52 pixels (bound 54): read 전국  더     "},
      {10090039, true, "gap 53 pixels (bound 54): read 전국  머     "},
  };
  tvtest::PlateCall caller(kW, kH);
  for (const LostFrame& f : kFrames) {
    plategen::Frame frame = tvtest::HeldOutBenchFrame(f.seed, 9, f.night);
    caller.ReadImage(frame.pixels.data(), kW, kH, 156, 0);
    const std::string text = caller.text();
    EXPECT_EQ(text, frame.truth.text_cp949)
        << "seed " << f.seed << ": " << platform::Cp949ToUtf8(f.fault) << ", read " << platform::Cp949ToUtf8(text);
  }
}

// A three-class-digit plate whose first digit the boxes lost, with the space after its
// letter no narrower than a kind-9 plate's, was read as a kind-9 plate: a wrong plate. The
// lost digit's ink stands left of the first box, with plate ground above or below it; a
// kind-9 plate next to dark ground beyond its edge has ground there on neither side and is
// still read. The same holds for the short matches of kinds 8 and 11 the finder puts on
// the last seven characters of a long plate: their complete readings were wrong plates.
TEST_F(RareKinds, LongPlatesThatLostTheirFirstDigitAreNotReadAsKindNine) {
  const KindFrame kCases[] = {
      {9190041, 19, false, false, "565로1115 was read 65무1115 (kind 9)"},
      {11190057, 19, false, false, "886부5599 was read 86부5599 (kind 9)"},
      {9090008, 9, false, true, "first digit next to the ground beyond the plate's edge"},
      {9090047, 9, false, true, "first digit next to the ground beyond the plate's edge"},
      // The finder's boxes of a short match began at the second class digit, and the
      // short reading was complete: the first digit's ink stands left of its first box.
      {21190009, 19, true, false, "897저5448 was read 97저5448 (kind 11)"},
      {24190022, 19, false, true, "442저4888 was read 42저4888 (kind 11)"},
      {25190035, 19, true, true, "478허1296 was read 78허1296 (kind 9)"},
      {50190018, 19, false, true, "169러4502 was read 69러4502 (kind 11): a lost 1"},
      // A lost 1 whose narrow stem alone fills too few columns for the share of ink: its
      // stem runs the digits' height with the plate's ground above and below it.
      {80190009, 19, false, false, "115저2109 was read 15저2109 (kind 9): a lost 1"},
      {84190016, 19, false, false, "197러1931 was read 97러1931 (kind 9): a lost 1"},
      // A lost digit of few whole columns (the open side of a thin 3; a 6 a tilted plate set
      // above the box): a whole character's run of inked rows, as tall as the box, with
      // clear rows above and below it and a digit's ink on them.
      {110190036, 19, false, true, "306부6214 was read 06부6214 (kind 11): the open side of a 3"},
      {113190019, 19, true, true, "640거5872 was read 40거5872 (kind 11): a 6 above the box"},
      // A short plate's thin edge line (112090013) or a lone column of its frame
      // (112090038) beside the first digit holds too little ink a row for a character.
      {112090013, 9, false, true, "the plate's edge line left of the first digit"},
      {112090038, 9, false, true, "the plate's frame left of the first digit"},
      // Under a shadow over the class digits the short match's serial boxes skipped the 1
      // beside the letter and took a box beyond the plate: 3.1 digit widths between the
      // class digits and the serial, where read kinds 8, 9 and 11 leave at most 2.5.
      {30190030, 19, false, false, "805로1909 was read 05로9090 (kind 9)"},
  };
  ExpectKindFramesExactOrRightOrUnread(kCases);
}

// A three-class-digit plate of a thin stroke face whose first digit broke into pieces on
// the binary image (a 7 in four regions) was taken for a stacked region name and read as
// kind 10, unread. The 7's stem stays one region as tall as the box; a stacked region's
// syllables each stand in half of it.
TEST_F(RareKinds, ALongPlatesFirstDigitInPiecesIsNotAStackedRegion) {
  plategen::Frame frame = tvtest::HeldOutBenchFrame(108190004, 19, false);
  tvtest::PlateCall caller(kW, kH);
  caller.ReadImage(frame.pixels.data(), kW, kH, 156, 0);
  EXPECT_EQ(caller.text(), frame.truth.text_cp949)
      << "783너8300 was read as kind 10 (    83  8300), read " << platform::Cp949ToUtf8(caller.text());
  EXPECT_EQ(caller.info().pl_attr, 19);
}

// At night grain broke the lower strokes off a long plate's first digit (a 4 in three
// regions, none as tall as the box): the digit's upper part stays one region from the
// box's top over three quarters of it, the rest small pieces, where a stacked region's
// second syllable stands half the box high. It was read as kind 10, unread.
TEST_F(RareKinds, ANightLongPlatesFirstDigitWithGrainBrokenStrokesIsNotAStackedRegion) {
  plategen::Frame frame = tvtest::HeldOutBenchFrame(151190023, 19, true);
  tvtest::PlateCall caller(kW, kH);
  caller.ReadImage(frame.pixels.data(), kW, kH, 156, 0);
  EXPECT_EQ(caller.text(), frame.truth.text_cp949)
      << "479오9503 was read as kind 10 (    79  9503), read " << platform::Cp949ToUtf8(caller.text());
  EXPECT_EQ(caller.info().pl_attr, 19);
}

// A kind-9 plate's border line, lighter than the strokes, stood as the first box of a
// kind-19 match and was read as a third class digit 1 in front of the two. Such a box's
// grey levels spread over less than half of the next digits' and reach less than half way
// to their ink; a long plate's faint first digit (a thin 2 or 6 by day, a night 4 or 7)
// still spreads over more than half of theirs.
TEST_F(RareKinds, AShortPlatesBorderLineIsNotAThirdClassDigit) {
  const KindFrame kCases[] = {
      {154090009, 9, false, true, "23오5964 was read 123오5964 (kind 19)"},
      {150090016, 9, false, false, "58호3920 was read 158호3920 (kind 19)"},
      {154090033, 9, false, false, "82수5886 was read 182수5886 (kind 19)"},
      {154190037, 19, false, true, "a long plate's faint first digit"},
      {154190026, 19, false, true, "a long plate's faint first digit"},
      {155190000, 19, true, true, "a long plate's faint first digit"},
      {153190021, 19, true, true, "a long plate's faint first digit"},
  };
  ExpectKindFramesExactOrRightOrUnread(kCases);
}

// The kind-9 plate of the red-light demo's tenth vehicle: the fine constraint lost the box
// of its narrow letter, and the false matches of other kinds that kept the finder from its
// second try were all refused by the checks, so no candidate was left. Where every match is
// refused, the boxes get that second try.
TEST_F(RareKinds, AOneRowPlateWhoseOtherMatchesWereRefusedIsFound) {
  // The red-light demo's first ten vehicles (demo/traffic/red-light.txt).
  std::istringstream text(
      "vehicle     0   2    45 car    31\n"
      "vehicle  1500   3    97 car    32\n"
      "vehicle  3000   2    38 car    33          red\n"
      "vehicle  4500   3    52 truck  34\n"
      "vehicle  6000   2    50 truck  35\n"
      "vehicle  7500   3    90 truck  36\n"
      "vehicle  9000   2    42 car    37          red\n"
      "vehicle 10500   3    60 car    38\n"
      "vehicle 16000   2    44 car    39\n"
      "vehicle 17500   3   105 car    40\n");
  sim::TrafficScript script;
  std::string error;
  ASSERT_TRUE(sim::ParseTrafficScript(text, &script, &error)) << error;
  ASSERT_EQ(script.vehicles.size(), 10u);
  const sim::TrafficVehicle& v = script.vehicles[9];
  std::vector<uint8_t> frame(static_cast<size_t>(kW) * kH);
  const plategen::FrameTruth truth = plategen::RenderFrameInto(v.plate_seed, plategen::TrafficFrameOptions(v, kW, kH), frame.data(), kW);
  ASSERT_EQ(truth.kind, 9);
  tvtest::PlateCall caller(kW, kH);
  caller.ReadImage(frame.data(), kW, kH, 160, 0);
  const std::string read = caller.text();
  EXPECT_NE(caller.info().nFound, 0);
  EXPECT_EQ(read, truth.text_cp949) << "read " << platform::Cp949ToUtf8(read);
}

// One-row plates tilted by a few degrees: the model searches looked for the class digits
// left of the serial in a level window, and the first digit, several pixels lower or higher
// than the serial's first, fell outside it, so no kind-9 or kind-19 candidate stood on the
// plate. The window now follows the serial's own slope.
TEST_F(RareKinds, TiltedOneRowPlatesKeepTheirClassDigits) {
  struct Case {
    uint64_t seed;
    int kind;
    bool night;
    const char* before;
  };
  const Case kCases[] = {
      {6090000, 9, true, "not found"},
      {10090016, 9, true, "not found"},
  };
  tvtest::PlateCall caller(kW, kH);
  for (const Case& c : kCases) {
    plategen::Frame frame = tvtest::HeldOutBenchFrame(c.seed, c.kind, c.night);
    caller.ReadImage(frame.pixels.data(), kW, kH, 156, 0);
    const std::string text = caller.text();
    EXPECT_EQ(caller.info().pl_attr, c.kind) << "seed " << c.seed << ": " << c.before;
    EXPECT_EQ(text, frame.truth.text_cp949) << "seed " << c.seed << ": " << c.before << ", read " << platform::Cp949ToUtf8(text);
  }

  // A kind-9 plate tilted by about 7 degrees: the finder now gives a kind-9 candidate on it.
  CPlateFinder finder(kW, kH, false);
  finder.m_maxCand = 5;
  std::vector<uint8_t*> rows(kH);
  plategen::Frame frame = tvtest::HeldOutBenchFrame(5090015, 9, false);
  for (int y = 0; y < kH; ++y) rows[static_cast<size_t>(y)] = frame.pixels.data() + static_cast<size_t>(y) * kW;
  PLATECANDINFO cands[kMaxPlateCandidates] = {};
  PLATESEGINFO segs[kMaxPlateCandidates] = {};
  RunPlateFinder(finder, kW, kH, rows.data(), cands, segs, 1);
  bool found = false;
  for (int i = 0; i < 5 && cands[i].bPresent; ++i)
    if (cands[i].pl_attr == 9 && PlateCoverage(cands[i].rcPlate, frame.truth.plate_box) >= kFoundCoverage) found = true;
  EXPECT_TRUE(found) << "seed 5090015: no kind-9 candidate";
}

// Two-row plates tilted by four to six degrees: the plate checks laid their bands level
// from the first serial digit's top, so the serial's higher end stood in the clear band
// over the serial and the letter's lower end in the clear band under it, and every match
// on the plate was refused (not found). The bands now follow the row. Where the row rises
// steeply to the right the plate's box takes in the rise, or the top of the class digits
// at its right end is cut (34010033: a 7 cut below its bar read 1).
TEST_F(RareKinds, TiltedTwoRowPlatesAreFoundAndRead) {
  struct Case {
    uint64_t seed;
    int kind;
    bool night;
  };
  const Case kCases[] = {
      {33010006, 1, true},
      {34010011, 1, false},
      {34010033, 1, false},
      {34030003, 3, false},
  };
  tvtest::PlateCall caller(kW, kH);
  for (const Case& c : kCases) {
    plategen::Frame frame = tvtest::HeldOutBenchFrame(c.seed, c.kind, c.night);
    caller.ReadImage(frame.pixels.data(), kW, kH, 156, 0);
    const std::string text = caller.text();
    EXPECT_NE(caller.info().nFound, 0) << "seed " << c.seed;
    EXPECT_EQ(platform::Cp949ToUtf8(text), platform::Cp949ToUtf8(frame.truth.text_cp949)) << "seed " << c.seed;
  }
}

// Kind-10 plates: a region name written as two stacked syllables left of the class digits.
// On a kind-9 candidate whose letter gap stood at the kind-10 bound the stacked region was
// taken for a lost first digit (kind 19, all blank); on a kind-19 candidate whose class
// digits, narrow and widened by the box filter, touched, the overlap of its second and
// third boxes read it as a six-digit plate (kind 9, all blank). At night the glow
// softens the stacked syllables' edges under the edge measure's bound, and a short letter
// gap left the digits unread (kind 19, all blank, or a lower kind-1 reading of the serial).
TEST_F(RareKinds, StackedRegionNamesLeftOfTheClassDigitsMakeKindTen) {
  struct Case {
    uint64_t seed;
    bool night;
    bool exact;
    const char* before;
  };
  const Case kCases[] = {
      {5100009, false, false, "read as kind 19, all blank (letter gap 55 against 54)"},
      {5100013, false, false, "read as kind 19, all blank (letter gap 54 against 54)"},
      {6100005, true, true, "read as kind 9, all blank (class digits' boxes overlap by 2 pixels)"},
      {81100003, true, true, "read as kind 1, serial only (left-edge measure 0.45-0.55 against 0.6)"},
      {81100020, true, true, "read as kind 1, serial only (left-edge measure 0.46-0.58)"},
      {81100021, true, true, "read as kind 19, all blank (left-edge measure 0.52-0.53)"},
      {81100031, true, true, "read as kind 1, serial only (left-edge measure 0.42-0.47)"},
  };
  tvtest::PlateCall caller(kW, kH);
  for (const Case& c : kCases) {
    plategen::Frame frame = tvtest::HeldOutBenchFrame(c.seed, 10, c.night);
    caller.ReadImage(frame.pixels.data(), kW, kH, 156, 0);
    const std::string text = caller.text();
    const std::string why = "seed " + std::to_string(c.seed) + ": " + c.before + ", read " + platform::Cp949ToUtf8(text);
    EXPECT_EQ(caller.info().pl_attr, 10) << why;
    ASSERT_GE(text.size(), 12u) << why;
    EXPECT_EQ(text.substr(4, 2), frame.truth.text_cp949.substr(4, 2)) << why;
    EXPECT_EQ(text.substr(8, 4), frame.truth.text_cp949.substr(8, 4)) << why;
    if (c.exact) {
      EXPECT_EQ(text, frame.truth.text_cp949) << why;
    }
  }
}

// The second pass (full size) replaced the first pass's reading whatever it read: where
// the plate failed the finder's checks at full size a false candidate elsewhere, read all
// blank, was reported; where the full-size reading took the plate for another layout
// that lost a field (the class digits of a region plate's upper row, a long plate's
// first class digit) the first pass's fuller reading was lost. An incomplete second
// reading with fewer characters now leaves the first pass's reading standing.
TEST_F(RareKinds, AnIncompleteSecondPassThatReadsLessLeavesTheFirstPassReading) {
  struct Case {
    uint64_t seed;
    int kind;
    bool night;
    int reported_kind;  // the kind the first pass read it as
    const char* before;
  };
  const Case kCases[] = {
      {6060013, 6, true, 6, "read all blank on a false candidate off the plate (kind 1)"},
      {5000007, 0, false, 0, "read 전국81  6304 (kind 4): the first pass read 13모6304 (kind 0)"},
      {8190009, 19, true, 19, "read 55  9809 (kind 10): the first pass read 전국255  9809 (kind 19)"},
  };
  tvtest::PlateCall caller(kW, kH);
  for (const Case& c : kCases) {
    plategen::Frame frame = tvtest::HeldOutBenchFrame(c.seed, c.kind, c.night);
    caller.ReadImage(frame.pixels.data(), kW, kH, 156, 0);
    const std::string text = caller.text();
    const std::string& truth = frame.truth.text_cp949;
    const std::string why = "seed " + std::to_string(c.seed) + ": " + platform::Cp949ToUtf8(c.before) + ", read " + platform::Cp949ToUtf8(text);
    EXPECT_TRUE(CentreOnPlate(caller.info().rcPlate, frame.truth.plate_box)) << why;
    EXPECT_EQ(caller.info().pl_attr, c.reported_kind) << why;
    EXPECT_TRUE(tvtest::RightOrUnreadAsBenched(text, truth)) << why;
    const size_t serial = c.kind == 19 ? 9 : 8;
    ASSERT_GE(text.size(), serial + 4) << why;
    EXPECT_EQ(text.substr(serial, 4), truth.substr(serial, 4)) << why;
    // The class digits the first pass read.
    if (c.kind != 6) {
      EXPECT_EQ(text.substr(4, c.kind == 19 ? 3 : 2), truth.substr(4, c.kind == 19 ? 3 : 2)) << why;
    }
  }
}

// Where the first pass's reading stands against the second's, the plate box and the plate
// image handed out are the first pass's too: the second pass had cut its own plate's
// images, and the evidence showed one plate beside the reading of another.
TEST_F(RareKinds, AFirstReadingThatStandsKeepsItsOwnPlateImages) {
  const struct {
    uint64_t seed;
    int kind;
    bool night;
  } kCases[] = {{6060013, 6, true}, {8190009, 19, true}};
  tvtest::PlateCall first(kW, kH);
  tvtest::PlateCall both(kW, kH);
  first.set_second_pass(0);
  for (const auto& c : kCases) {
    plategen::Frame frame = tvtest::HeldOutBenchFrame(c.seed, c.kind, c.night);
    first.ReadImage(frame.pixels.data(), kW, kH, 156, 0);
    both.ReadImage(frame.pixels.data(), kW, kH, 156, 0);
    const std::string why = "seed " + std::to_string(c.seed) + ", read " + platform::Cp949ToUtf8(both.text());
    ASSERT_EQ(both.text(), first.text()) << why;
    const PixelRect& a = first.info().rcPlate;
    const PixelRect& b = both.info().rcPlate;
    EXPECT_TRUE(a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1) << why;
    EXPECT_TRUE(both.plate_image() == first.plate_image()) << why;
  }
}

// A night three-class-digit plate whose second class digit, a 4, lost its thin apex to the
// binarisation: its box stood lower than the first digit's, so the first box was taken for
// no character (kind 9, then kind 10 with a class digit lost). A second box shorter than
// the digits with its foot on the first box's is measured from its foot.
TEST_F(RareKinds, NightLongPlatesWhoseSecondDigitLostItsTopKeepTheirFirstDigit) {
  tvtest::PlateCall caller(kW, kH);
  plategen::Frame frame = tvtest::HeldOutBenchFrame(8190018, 19, true);
  caller.ReadImage(frame.pixels.data(), kW, kH, 156, 0);
  const std::string text = caller.text();
  EXPECT_EQ(caller.info().pl_attr, 19) << "read " << platform::Cp949ToUtf8(text);
  EXPECT_EQ(text, frame.truth.text_cp949) << "was read     41  4926 (kind 10), read " << platform::Cp949ToUtf8(text);
}

// A three-class-digit plate also read as a short one-row plate (kind 8) on its last two
// class digits and its serial: the short reading, with its written region, read as many
// blanks and won, and the plate was reported as kind 8 or 10 with a class digit lost. It
// now loses against the long reading that read all three class digits and the same serial,
// as a kind-9 reading already did.
TEST_F(RareKinds, ShortReadingsOfALongPlatesLastClassDigitsLoseAgainstTheLongReading) {
  tvtest::PlateCall caller(kW, kH);
  plategen::Frame frame = tvtest::HeldOutBenchFrame(8190039, 19, true);
  caller.ReadImage(frame.pixels.data(), kW, kH, 156, 0);
  const std::string text = caller.text();
  const std::string& truth = frame.truth.text_cp949;
  const std::string why = "was read     37  9109 (kind 10), read " + platform::Cp949ToUtf8(text);
  EXPECT_EQ(caller.info().pl_attr, 19) << why;
  ASSERT_GE(text.size(), 13u) << why;
  EXPECT_EQ(text.substr(4, 3), truth.substr(4, 3)) << why;
  EXPECT_EQ(text.substr(9, 4), truth.substr(9, 4)) << why;
  EXPECT_TRUE(tvtest::RightOrUnreadAsBenched(text, truth)) << why;
}

// Recogniser B reads the long one-row plates (kinds 9, 19) and the one-row plates with a
// stacked region (kind 10) beside recogniser A: a field A left unread is read where B
// reads it, and a letter the two read differently is left unread. Frames of the tuning
// sets, unread or read wrongly while recogniser A read these kinds alone.
TEST_F(RareKinds, TheSecondRecogniserReadsTheLongAndStackedRegionPlates) {
  struct Case {
    uint64_t seed;
    int kind;
    bool night;
    bool exact;  // read exactly; else read right or left unread
    const char* before;
  };
  const Case kCases[] = {
      {28090013, 9, false, true, "전국99  9865: the letter unread"},
      {29090034, 9, true, true, "전국98  3854: the letter unread"},
      {30090022, 9, false, true, "전국89  8039: the letter unread"},
      {31090020, 9, true, false, "전국38구4621 for 주: recogniser A's letter alone"},
      {26100004, 10, false, true, "세종44  4635: the letter unread"},
      {28100010, 10, false, true, "    44자4316: the region unread"},
      {31100005, 10, true, true, "    16자4990: the region unread"},
      {29190014, 19, true, true, "전국142  7346: the letter unread"},
      {30190016, 19, false, true, "전국898  7463: the letter unread"},
      {26190000, 19, false, false, "전국941  1164; A's 모 for 도 against B's 도 must not stand"},
  };
  tvtest::PlateCall caller(kW, kH);
  for (const Case& c : kCases) {
    plategen::Frame frame = tvtest::HeldOutBenchFrame(c.seed, c.kind, c.night);
    caller.ReadImage(frame.pixels.data(), kW, kH, 156, 0);
    const std::string text = caller.text();
    const std::string& truth = frame.truth.text_cp949;
    const std::string why =
        "seed " + std::to_string(c.seed) + ": was " + platform::Cp949ToUtf8(c.before) + ", read " + platform::Cp949ToUtf8(text);
    if (c.exact) {
      EXPECT_EQ(text, truth) << why;
    } else {
      EXPECT_TRUE(tvtest::RightOrUnreadAsBenched(text, truth)) << why;
    }
  }
}

// Recogniser B writes "--" for a construction plate's letter place that holds one flat bar
// on most levels; no plate's letter is a bar (it is a letter whose other strokes the
// binarisation lost, a 자's top): the letter is unread, never reported as "--".
TEST_F(RareKinds, AConstructionPlateLetterReadAsABarIsUnread) {
  tvtest::PlateCall caller(kW, kH);
  plategen::Frame frame = tvtest::HeldOutBenchFrame(29120033, 12, true);
  caller.ReadImage(frame.pixels.data(), kW, kH, 156, 0);
  const std::string text = caller.text();
  EXPECT_EQ(text.find('-'), std::string::npos) << "read " << platform::Cp949ToUtf8(text);
  EXPECT_TRUE(tvtest::ReadRightOrUnread(text, frame.truth.text_cp949))
      << "was read 울산91--8563, read " << platform::Cp949ToUtf8(text);
}

// Construction plates carry 아 바 사 자 배 only. Condensed faces set the letter close to the class digits and the serial: the letter
// locator's levels keep a neighbour's fragment or join the consonant to its ㅏ, their
// layouts match no prototype, and both recognisers left the letter unread. Those levels are
// read whole.
TEST_F(RareKinds, ConstructionPlateLettersOfCondensedFacesAreRead) {
  const LostFrame kFrames[] = {
      // Unknown layouts read whole: the whole-letter models read the letter under their cut-off.
      {44120020, false, "경남95  8232: 배 on levels of no known layout"},
      {46120005, false, "제주32  7004: 아 on levels of no known layout"},
      {47120029, true, "경남89  8231: 배 on levels of no known layout"},
  };
  tvtest::PlateCall caller(kW, kH);
  for (const LostFrame& f : kFrames) {
    plategen::Frame frame = tvtest::HeldOutBenchFrame(f.seed, 12, f.night);
    caller.ReadImage(frame.pixels.data(), kW, kH, 156, 0);
    const std::string text = caller.text();
    EXPECT_EQ(platform::Cp949ToUtf8(text), platform::Cp949ToUtf8(frame.truth.text_cp949))
        << "seed " << f.seed << ": was " << f.fault;
  }
}
