// Recogniser A read by plate kind on generated plate crops: the texts, the normalised
// image handed back, the blanked plate numbers and the state of one plate never reaching
// the next.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "candidate_crop.h"
#include "fonts.h"
#include "plate/recog_a_read.h"
#include "platform/text.h"

namespace {

using namespace plate;

class ReadByKind : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { plategen::EnsureGuiApplication(); }
  void SetUp() override {
    recog = std::make_unique<CPlateRecogA>();
    recog->SetUp();
  }
  plateread::CandidateCrop Crop(int drawn_kind, uint64_t seed) {
    plateread::CandidateCrop crop;
    EXPECT_TRUE(plateread::MakeCandidateCrop(seed, drawn_kind, plateread::CropOptions::Gentle(), &crop));
    return crop;
  }
  std::unique_ptr<CPlateRecogA> recog;
};

TEST_F(ReadByKind, TheDigitsOfGeneratedPlatesAreRead) {
  // Plates of the kinds whose drawn layout fits the readers' geometry (the plate models
  // document tells where the others part from it), ten of each: the least number whose
  // serial, class digits and whole text are read. The region-name plates (0 to 3) lose
  // their class digits and text mostly to region names and letters.
  struct Row {
    int kind, serial, class_digits, whole;
  };
  const Row rows[] = {{0, 9, 6, 3},  {1, 9, 6, 4},  {2, 9, 6, 3},  {3, 9, 6, 4},
                      {4, 9, 9, 0},  {8, 9, 9, 4},  {12, 8, 9, 2}, {19, 9, 9, 8}};
  for (const Row& r : rows) {
    int serial = 0, class_digits = 0, whole = 0;
    std::string misread;
    for (uint64_t seed = 2000; seed < 2010; ++seed) {
      plateread::CandidateCrop crop = Crop(r.kind, seed);
      const plateread::ReadOutcome o = plateread::ReadWithRecogA(*recog, crop);
      serial += o.serial;
      class_digits += o.class_digits;
      whole += o.exact;
      if (!o.serial) misread += platform::Cp949ToUtf8(o.text) + " / " + platform::Cp949ToUtf8(crop.expected) + "; ";
    }
    EXPECT_GE(serial, r.serial) << "kind " << r.kind << ": " << misread;
    EXPECT_GE(class_digits, r.class_digits) << "kind " << r.kind;
    EXPECT_GE(whole, r.whole) << "kind " << r.kind << " whole texts";
  }
}

TEST_F(ReadByKind, TheNormalisedSizeOfTheFinalKindIsWrittenAndItsImageHandedBack) {
  struct Case {
    int drawn_kind, width, height;
  } cases[] = {{8, 310, 146}, {12, 350, 149}, {19, 360, 87}, {4, 210, 122}, {1, 210, 110}};
  for (const Case& c : cases) {
    plateread::CandidateCrop crop = Crop(c.drawn_kind, 2001);
    PLATECANDINFO cand = crop.candidate;
    char text[16] = {};
    recog->m_options = PlateReadOptions{156, 0, 0.0f, 1, crop.work_width, crop.work_height};
    ReadPlateByKind(*recog, &cand, crop.window_image(), crop.work_image(), text, crop.segments);
    EXPECT_EQ(cand.wWidth, c.width) << c.drawn_kind;
    EXPECT_EQ(cand.wHeight, c.height) << c.drawn_kind;
    // The image in the window is the reader's normalised plate in the plate's polarity.
    const CPlateDigitReader& r = *recog->m_digitReader;
    const bool inverted = r.polarity() == 1;
    int differing = 0;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        const int expected = inverted ? 255 - r.normalised()[y][x] : r.normalised()[y][x];
        differing += crop.window_image()[y][x] != expected;
      }
    EXPECT_EQ(differing, 0) << c.drawn_kind;
  }
}

TEST_F(ReadByKind, AKind3PlateComesBackInItsOwnPolarity) {
  // A white plate with dark characters is read inverted (characters bright) and handed
  // back white.
  // Frames show kind-0 plates with light characters; turn the crop into the dark-character
  // form that the finder reports as kind 3.
  plateread::CandidateCrop crop = Crop(0, 2002);
  ASSERT_EQ(crop.candidate.pl_attr, 0);
  for (uint8_t& v : crop.work) v = static_cast<uint8_t>(255 - v);
  crop.candidate.pl_attr = 3;
  PLATECANDINFO cand = crop.candidate;
  char text[16] = {};
  recog->m_options = PlateReadOptions{156, 0, 0.0f, 1, crop.work_width, crop.work_height};
  ReadPlateByKind(*recog, &cand, crop.window_image(), crop.work_image(), text, crop.segments);
  double handed_back = 0, inside = 0;
  const int n = cand.wWidth * cand.wHeight;
  for (int y = 0; y < cand.wHeight; ++y)
    for (int x = 0; x < cand.wWidth; ++x) {
      handed_back += crop.window_image()[y][x];
      inside += recog->m_digitReader->normalised()[y][x];
    }
  // Read inverted, handed back as the plate shows itself.
  EXPECT_EQ(recog->m_digitReader->polarity(), 1);
  EXPECT_NEAR(inside / n + handed_back / n, 255.0, 0.01);
}

TEST_F(ReadByKind, ReadingsOfABlankedNumberAreDiscardedAndLogged) {
  // The first generated kind-8 plate whose class digits and serial are read.
  plateread::CandidateCrop crop;
  bool found = false;
  for (uint64_t seed = 2000; seed < 2040 && !found; ++seed) {
    crop = Crop(8, seed);
    const plateread::ReadOutcome o = plateread::ReadWithRecogA(*recog, crop);
    found = o.class_digits && o.serial;
  }
  ASSERT_TRUE(found);
  const std::string& e = crop.expected;
  const std::string number = e.substr(4, 2) + e.substr(8, 4);
  std::vector<std::string> lines;
  SetPlateRecogALog([&](const char* line) { lines.emplace_back(line); });
  ASSERT_EQ(SetBlankedPlateNumbers(("999999 , " + number).c_str()), 2);
  const int64_t before = BlankedPlateReadings();

  PLATECANDINFO cand = crop.candidate;
  char text[16] = {};
  recog->m_options = PlateReadOptions{156, 0, 0.0f, 1, crop.work_width, crop.work_height};
  ReadPlateByKind(*recog, &cand, crop.window_image(), crop.work_image(), text, crop.segments);
  EXPECT_EQ(std::string(text, 12), std::string(12, '\0'));
  EXPECT_EQ(BlankedPlateReadings(), before + 1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("[PlateRecogA]"), std::string::npos);
  EXPECT_NE(lines[0].find(e.substr(8, 4)), std::string::npos);

  // Another number is read as it is.
  SetBlankedPlateNumbers(kDefaultBlankedPlateNumbers);
  crop.CutWindow();
  cand = crop.candidate;
  ReadPlateByKind(*recog, &cand, crop.window_image(), crop.work_image(), text, crop.segments);
  EXPECT_EQ(std::string(text + 8, 4), e.substr(8, 4));
  EXPECT_EQ(lines.size(), 1u);
  SetPlateRecogALog(nullptr);
}

TEST(BlankedPlateNumbers, SixDigitNumbersOfTheSettingAreTaken) {
  EXPECT_EQ(SetBlankedPlateNumbers("123456, 000000;12345,1234567 654321"), 3);
  EXPECT_EQ(BlankedPlateNumbers(), "123456,000000,654321");
  EXPECT_EQ(SetBlankedPlateNumbers(""), 0);
  EXPECT_EQ(BlankedPlateNumbers(), "");
  SetBlankedPlateNumbers(kDefaultBlankedPlateNumbers);
  EXPECT_EQ(BlankedPlateNumbers(), "123456,000000");
}

TEST_F(ReadByKind, NothingOfOnePlateReachesTheNext) {
  // A two-row plate fills the dark-level image and both areas.
  plateread::CandidateCrop first = Crop(1, 2003);
  PLATECANDINFO cand = first.candidate;
  char text[16] = {};
  recog->m_options = PlateReadOptions{156, 0, 0.0f, 1, first.work_width, first.work_height};
  ReadPlateByKind(*recog, &cand, first.window_image(), first.work_image(), text, first.segments);
  CPlateDigitReader& r = *recog->m_digitReader;
  ASSERT_NE(r.m_letterRect, (PixelRect{0, 0, 4, 4}));

  // A one-row plate has no dark-level image: it is cleared, not the one of the plate before.
  plateread::CandidateCrop second = Crop(8, 2003);
  cand = second.candidate;
  ReadPlateByKind(*recog, &cand, second.window_image(), second.work_image(), text, second.segments);
  int dark = 0;
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 360; ++x) dark += r.Img(CPlateDigitReader::kU)[y][x] != 0;
  EXPECT_EQ(dark, 0);

  // A plate whose characters are too small to read stops early: its areas are empty and
  // its image is blank, not those of the plate before.
  plateread::CandidateCrop third = Crop(19, 2003);
  cand = third.candidate;
  PLATESEGINFO tiny = third.segments;
  for (int i = 0; i < tiny.byCount; ++i) tiny.rcChar[i].y1 = tiny.rcChar[i].y0 + 10;
  std::memset(text, 'x', sizeof(text));
  ReadPlateByKind(*recog, &cand, third.window_image(), third.work_image(), text, tiny);
  EXPECT_EQ(r.m_letterRect, (PixelRect{0, 0, 4, 4}));
  EXPECT_EQ(r.m_numberRect, (PixelRect{0, 0, 4, 4}));
  EXPECT_EQ(std::string(text, 4), "전국");
  EXPECT_EQ(std::string(text + 4, 3), std::string(3, '\0'));
  EXPECT_EQ(std::string(text + 7, 2), "  ");
  EXPECT_EQ(text[13], '\0');
  EXPECT_EQ(cand.wWidth, 360);
  EXPECT_EQ(third.window_image()[40][100], 255);  // the cleared plate, handed back inverted
}

TEST(LetterConsonants, ABlurredRuWhoseConsonantFilledIsNotReadMu) {
  // A small night 루 on a class-digit plate: ㄹ blurred into a filled blob that the
  // consonant models (which know no ㄹ) read ㅁ surely on every level, and ㅜ under it:
  // read 무. ㅁ and ㅇ enclose a hole; a consonant without one is neither.
  plategen::EnsureGuiApplication();
  plateread::CropOptions options;
  options.frame.kind = 4;
  options.frame.night_chance = 1.0;
  options.frame.faces = plategen::FaceSet::HeldOut;
  plateread::CandidateCrop crop;
  ASSERT_TRUE(plateread::MakeCandidateCrop(8040027, 4, options, &crop));
  const std::string ru = crop.expected.substr(6, 2);
  auto recog = std::make_unique<CPlateRecogA>();
  recog->SetUp();
  const plateread::ReadOutcome o = plateread::ReadWithRecogA(*recog, crop);
  ASSERT_GE(o.text.size(), 8u);
  const std::string letter = o.text.substr(6, 2);
  EXPECT_TRUE(letter == ru || letter == "  " || letter == std::string(2, '\0'))
      << "read " << platform::Cp949ToUtf8(o.text) << " for " << platform::Cp949ToUtf8(crop.expected);
}

}  // namespace
