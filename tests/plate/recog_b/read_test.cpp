// Recogniser B as the front end calls it: the instances, the entry's refusals, the reading
// of generated plate crops of every kind, the plate number it never reports, the debug
// drawings behind the debug switch, and a fuzz test of random candidates and corrupted
// crops.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "debug_canvas.h"
#include "plate/image_helpers.h"
#include "plate/plate_recog_b.h"
#include "plate/plate_text.h"
#include "plate/recog_b_entry.h"
#include "plate/recog_b_params.h"
#include "plate_crops.h"
#include "platform/trace.h"

namespace {

using namespace plate;
using recogb_test::MakePlateCrop;
using recogb_test::PlateCrop;
using recogb_test::Printable;

std::string Read(const PlateCrop& crop, uint8_t* candidate_out = nullptr) {
  uint8_t candidate[160];
  std::memcpy(candidate, crop.candidate, sizeof(candidate));
  char text[16];
  std::memset(text, 'x', sizeof(text));
  RecognizePlateB(candidate, crop.rows(), nullptr, text, 0);
  if (candidate_out) std::memcpy(candidate_out, candidate, sizeof(candidate));
  return std::string(text, 13);
}

class RecogBReading : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    recogb_test::PrepareGenerator();
    CreatePlateRecognizersB(1);
  }
  void TearDown() override {
    SetRecogBRejectedPlate(kDefaultRejectedPlateB);
    RecogBParams().debugLevel = 1;
    SetDebugDisplay(nullptr);
  }
};

TEST(RecogBInstances, ACountOfSixMakesFourAndNoneMakesNone) {
  const int before = RecogBInstanceCount();
  EXPECT_EQ(CreatePlateRecognizersB(0), before);
  EXPECT_EQ(CreatePlateRecognizersB(-2), before);
  if (before == 0) {
    EXPECT_EQ(PlateRecognizerB(0), nullptr);
  }
  EXPECT_EQ(CreatePlateRecognizersB(6), 4);
  for (int i = 0; i < 4; ++i) EXPECT_NE(PlateRecognizerB(i), nullptr) << i;
  EXPECT_EQ(PlateRecognizerB(4), nullptr);
  EXPECT_EQ(PlateRecognizerB(-1), nullptr);
  // Each has its own stages, readers and models.
  EXPECT_NE(PlateRecognizerB(0)->stage0_3.get(), PlateRecognizerB(1)->stage0_3.get());
  EXPECT_NE(PlateRecognizerB(0)->pnGrayModel.get(), PlateRecognizerB(1)->pnGrayModel.get());
}

TEST_F(RecogBReading, AnIndexWithoutInstanceOrANullArgumentIsRefused) {
  PlateCrop crop = MakePlateCrop(2, 1);
  ASSERT_EQ(crop.kind, 2);
  for (int index : {-1, 4, RecogBInstanceCount()}) {
    uint8_t candidate[160];
    std::memcpy(candidate, crop.candidate, sizeof(candidate));
    char text[16] = "unchanged";
    RecognizePlateB(candidate, crop.rows(), nullptr, text, index);
    EXPECT_STREQ(text, "unchanged") << index;
    EXPECT_EQ(candidate[15], 1) << index;
  }
  char text[16] = "unchanged";
  RecognizePlateB(nullptr, crop.rows(), nullptr, text, 0);
  RecognizePlateB(crop.candidate, nullptr, nullptr, text, 0);
  RecognizePlateB(crop.candidate, crop.rows(), nullptr, nullptr, 0);
  EXPECT_STREQ(text, "unchanged");
}

TEST_F(RecogBReading, ACropOfNoSizeOrBeyondTheWindowIsNotRead) {
  PlateCrop crop = MakePlateCrop(0, 1);
  for (int w : {0, 599, 4000}) {
    uint8_t candidate[160];
    std::memcpy(candidate, crop.candidate, sizeof(candidate));
    candidate[18] = static_cast<uint8_t>(w & 0xFF);
    candidate[19] = static_cast<uint8_t>(w >> 8);
    char text[16] = "unchanged";
    RecognizePlateB(candidate, crop.rows(), nullptr, text, 0);
    EXPECT_STREQ(text, "unchanged") << w;
    EXPECT_EQ(candidate[15], 1) << w;
  }
}

TEST_F(RecogBReading, AKind13CandidateIsNotRead) {
  PlateCrop crop = MakePlateCrop(8, 1);
  uint8_t candidate[160];
  std::memcpy(candidate, crop.candidate, sizeof(candidate));
  candidate[0] = 13;
  char text[16] = "12?4\0\0" "7890AB";
  RecognizePlateB(candidate, crop.rows(), nullptr, text, 0);
  EXPECT_EQ(std::string(text, 12), "12 4  7890AB");  // the blanks become spaces
  EXPECT_EQ(candidate[15], 0);
}

// Generated crops of every kind: the four or six digits and the whole text, with the
// share the benchmark measures over many more plates (docs/plate-models.md).
TEST_F(RecogBReading, GeneratedPlatesOfEveryKindAreRead) {
  struct Row {
    int kind;
    int digits_at_least;  // of 12 plates
    int whole_at_least;
  };
  // Kind 8: its letters are read on few plates (docs/plate-models.md says why).
  // Kind 1: two of its twelve plates carry a one-digit region number, which is not read,
  // and four the delivery letter 배, which recogniser B reads as 바 or not at all.
  const Row rows[] = {{0, 9, 5}, {1, 8, 1}, {2, 10, 6}, {3, 10, 5}, {4, 10, 8}, {6, 11, 9},
                      {8, 11, 1}, {9, 9, 8}, {10, 11, 5}, {11, 11, 8}, {12, 11, 7}};
  for (const Row& r : rows) {
    int digits = 0;
    int whole = 0;
    std::string log;
    for (int i = 0; i < 12; ++i) {
      PlateCrop crop = MakePlateCrop(r.kind, 500 + i);
      ASSERT_EQ(crop.kind, r.kind);
      uint8_t candidate[160];
      const std::string text = Read(crop, candidate);
      if (text.compare(4, 2, crop.truth, 4, 2) == 0 && text.compare(8, 4, crop.truth, 8, 4) == 0) ++digits;
      if (text.compare(0, 12, crop.truth) == 0) ++whole;
      log += Printable(crop.truth) + " -> " + Printable(text.substr(0, 12)) + "\n";
    }
    EXPECT_GE(digits, r.digits_at_least) << "kind " << r.kind << "\n" << log;
    EXPECT_GE(whole, r.whole_at_least) << "kind " << r.kind << "\n" << log;
  }
}

// The first generated plate of a kind that recogniser B reads exactly; with
// `second_pass`, one whose digits the second pass reads too (with the plate's own number
// rejected, the second pass's reading is dropped again or carries the digits).
bool FirstReadPlate(int kind, PlateCrop* out, bool second_pass = false) {
  for (int seed = 0; seed < 40; ++seed) {
    PlateCrop crop = MakePlateCrop(kind, 700 + seed);
    if (Read(crop).compare(0, 12, crop.truth) != 0) continue;
    if (second_pass) {
      const std::string before = RecogBRejectedPlate();
      SetRecogBRejectedPlate(crop.truth.substr(4, 8));
      const std::string text = Read(crop);
      SetRecogBRejectedPlate(before);
      const bool dropped_again = text.substr(0, 12) == std::string(12, '\0');
      const bool digits = text.compare(4, 2, crop.truth, 4, 2) == 0 && text.compare(8, 4, crop.truth, 8, 4) == 0;
      if (!dropped_again && !digits) continue;
    }
    *out = std::move(crop);
    return true;
  }
  return false;
}

TEST_F(RecogBReading, TheRejectedPlateNumberIsDroppedAndLogged) {
  platform::TraceCapture trace;
  std::vector<std::string> log;
  SetRecogBLog([&log](const char* line) { log.emplace_back(line); });
  // Kinds 4 to 7 have no second pass: twelve spaces.
  PlateCrop crop;
  ASSERT_TRUE(FirstReadPlate(6, &crop));
  ASSERT_TRUE(SetRecogBRejectedPlate(crop.truth.substr(4, 8)));
  int64_t dropped = RecogBDroppedPlates();
  EXPECT_EQ(Read(crop).substr(0, 12), std::string(12, ' '));
  EXPECT_EQ(RecogBDroppedPlates(), dropped + 1);
  EXPECT_TRUE(trace.WaitFor("dropped"));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find(crop.truth.substr(4, 8) + " dropped"), std::string::npos) << log[0];

  // Kinds 8 to 12 are read again in full by the second pass: its digits come back, and
  // the plate is dropped again when it reads the same.
  ASSERT_TRUE(FirstReadPlate(9, &crop, true));
  ASSERT_TRUE(SetRecogBRejectedPlate(crop.truth.substr(4, 8)));
  dropped = RecogBDroppedPlates();
  std::string text = Read(crop);
  EXPECT_GE(RecogBDroppedPlates(), dropped + 1);
  EXPECT_NE(text.substr(4, 8), crop.truth.substr(4, 8));
  if (text.substr(0, 12) != std::string(12, '\0')) {
    EXPECT_EQ(text.substr(4, 2), crop.truth.substr(4, 2)) << Printable(text.substr(0, 12)) << " / " << Printable(crop.truth);
    EXPECT_EQ(text.substr(8, 4), crop.truth.substr(8, 4));
  }

  // Kinds 0 to 3: the second pass reads every part again (its need flags were reset),
  // so the plate is dropped again instead of coming back as its digits alone.
  ASSERT_TRUE(FirstReadPlate(2, &crop));
  ASSERT_TRUE(SetRecogBRejectedPlate(crop.truth.substr(4, 8)));
  dropped = RecogBDroppedPlates();
  text = Read(crop);
  EXPECT_EQ(RecogBDroppedPlates(), dropped + 2);
  EXPECT_EQ(text.substr(0, 12), std::string(12, '\0'));

  // An empty setting drops nothing; a malformed one is refused and the number stays.
  ASSERT_TRUE(SetRecogBRejectedPlate(""));
  EXPECT_EQ(Read(crop).substr(0, 12), crop.truth);
  EXPECT_FALSE(SetRecogBRejectedPlate("12345678"));
  EXPECT_FALSE(SetRecogBRejectedPlate("12가345"));
  EXPECT_EQ(RecogBRejectedPlate(), "");
  EXPECT_TRUE(SetRecogBRejectedPlate(kDefaultRejectedPlateB));
  EXPECT_EQ(RecogBRejectedPlate(), "12가3456");
  SetRecogBLog(nullptr);
}

TEST_F(RecogBReading, NothingIsDrawnAtDebugLevel1AndTheStagesAtLevel2) {
  recogb_test::DebugCanvas canvas;
  SetDebugDisplay(&canvas);
  for (int kind : {0, 4, 8, 12}) {
    PlateCrop crop = MakePlateCrop(kind, 3);
    RecogBParams().debugLevel = 1;
    canvas.Clear();
    const std::string quiet = Read(crop);
    EXPECT_EQ(canvas.drawings(), 0) << kind;
    RecogBParams().debugLevel = 2;
    const std::string drawn = Read(crop);
    EXPECT_GT(canvas.drawings(), 20) << kind;
    EXPECT_EQ(drawn, quiet) << kind;  // drawing never changes a result
  }
}

// Random candidate records and corrupted crops in a window like the front end's (rows and
// columns from -100 to 599, the rows above readable as the front end passes them): no
// fault, and nothing written past the 13 bytes of the text.
TEST_F(RecogBReading, FuzzedCandidatesAndCropsReadWithoutFault) {
  std::mt19937 rng(20240611);
  MarginImage window(600, 600, 100);
  auto fill_noise = [&](int level) {
    std::uniform_int_distribution<int> v(0, 255);
    for (int y = -100; y < 600; ++y)
      for (int x = -100; x < 600; ++x) window.rows()[y][x] = static_cast<uint8_t>(level < 0 ? v(rng) : level);
  };
  std::uniform_int_distribution<int> any(0, 255);
  for (int round = 0; round < 240; ++round) {
    uint8_t candidate[160];
    for (auto& b : candidate) b = static_cast<uint8_t>(any(rng));
    const int mode = round % 4;
    if (mode == 0) {
      fill_noise(-1);
    } else if (mode == 1) {
      fill_noise(any(rng));
    } else {
      // A generated plate, corrupted by stripes and blocks.
      const int kind = std::array<int, 11>{0, 1, 2, 3, 4, 6, 8, 9, 10, 11, 12}[static_cast<size_t>(round / 4 % 11)];
      PlateCrop crop = MakePlateCrop(kind, 900 + round);
      fill_noise(any(rng));
      for (int y = 0; y < crop.height; ++y) std::memcpy(window.rows()[y], crop.rows()[y], crop.width);
      for (int k = 0; k < 6; ++k) {
        const int x0 = any(rng), y0 = any(rng) / 2, w = any(rng) / 4, h = any(rng) / 8;
        for (int y = y0; y < y0 + h && y < 600; ++y)
          for (int x = x0; x < x0 + w && x < 600; ++x) window.rows()[y][x] = static_cast<uint8_t>(any(rng));
      }
      std::memcpy(candidate, crop.candidate, 22);
      if (mode == 3) candidate[0] = static_cast<uint8_t>(std::uniform_int_distribution<int>(-6, 20)(rng));
    }
    if (mode < 2) {
      const int w = std::uniform_int_distribution<int>(0, 620)(rng);
      const int h = std::uniform_int_distribution<int>(0, 620)(rng);
      candidate[18] = static_cast<uint8_t>(w & 0xFF);
      candidate[19] = static_cast<uint8_t>(w >> 8);
      candidate[20] = static_cast<uint8_t>(h & 0xFF);
      candidate[21] = static_cast<uint8_t>(h >> 8);
    }
    char text[16];
    std::memset(text, 'x', sizeof(text));
    RecognizePlateB(candidate, window.rows(), nullptr, text, 0, 100);
    EXPECT_EQ(std::string(text + 13, 3), "xxx") << round;
  }
}

}  // namespace
