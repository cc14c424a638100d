// Recogniser A's plate digit reader: kind decisions, normalised sizes, the early stops,
// the choice among the three passes and the two classifier paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "candidate_crop.h"
#include "plate/plate_params.h"
#include "plate/recog_a_digit_reader.h"
#include "plate/recog_a_read.h"

namespace {

using namespace plate;

// A candidate window as the front end allocates it: 700 rows of 700 bytes, origin 100
// rows and columns inside.
struct Window {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(700u * 700u, 0);
  std::vector<uint8_t*> table = std::vector<uint8_t*>(700);
  explicit Window(uint8_t level = 0) {
    std::memset(bytes.data(), level, bytes.size());
    for (size_t r = 0; r < 700; ++r) table[r] = bytes.data() + r * 700 + 100;
  }
  Rows rows() { return table.data() + 100; }
};

// A candidate of `kind` with `n` boxes of w x h in a row from (x, y), 4 pixels apart.
void MakeCandidate(int kind, int n, int x, int y, int w, int h, PLATECANDINFO* c, PLATESEGINFO* s) {
  *c = PLATECANDINFO{};
  *s = PLATESEGINFO{};
  c->pl_attr = static_cast<uint8_t>(kind);
  c->bPresent = 1;
  c->wWidth = static_cast<uint16_t>(x + n * (w + 4) + x);
  c->wHeight = static_cast<uint16_t>(2 * y + h);
  c->rcPlate = {0, 0, c->wWidth, c->wHeight};
  c->rcChars = {x, y, x + n * (w + 4), y + h};
  s->byCount = static_cast<uint8_t>(n);
  for (int i = 0; i < n; ++i) s->rcChar[i] = {x + i * (w + 4), y, x + i * (w + 4) + w, y + h};
}

class DigitReader : public ::testing::Test {
 protected:
  void SetUp() override {
    RecogAParams().Load("plate.prm");
    reader = std::make_unique<CPlateDigitReader>();
    reader->m_options = PlateReadOptions{156, 0, 0.0f, 1, 0, 0};
  }
  std::unique_ptr<CPlateDigitReader> reader;
};

TEST_F(DigitReader, TheWidthPairsAreDecidedAgainst156Pixels) {
  struct Case {
    int kind;
    int plate_width;
    int expected;
  } cases[] = {{0, 180, 2}, {0, 179, 0}, {2, 170, 0}, {3, 180, 3}, {3, 150, 1}, {4, 181, 6}, {6, 100, 4}};
  for (const Case& k : cases) {
    PLATECANDINFO c;
    PLATESEGINFO s;
    MakeCandidate(k.kind, 4, 60, 50, 30, 55, &c, &s);
    c.rcPlate = {0, 0, k.plate_width, 110};
    Window window(120);
    reader->ReadPlateDigits(nullptr, nullptr, nullptr, nullptr, &c, window.rows(), nullptr, s);
    EXPECT_EQ(c.pl_attr, k.expected) << "kind " << k.kind << " width " << k.plate_width;
  }
}

TEST_F(DigitReader, NormalisedSizesByKind) {
  struct Case {
    int kind, w, h;
  } cases[] = {{8, 310, 146}, {9, 334, 87},  {10, 334, 87}, {12, 350, 149}, {19, 360, 87},
               {0, 210, 110}, {1, 210, 110}, {2, 210, 110}, {3, 210, 110},  {4, 210, 122}, {6, 210, 122}};
  for (const Case& k : cases) {
    int w = 0, h = 0;
    NormalisedPlateSize(k.kind, &w, &h);
    EXPECT_EQ(w, k.w) << k.kind;
    EXPECT_EQ(h, k.h) << k.kind;
  }
}

TEST_F(DigitReader, ACharacterRunUnder20PixelsHighIsNotRead) {
  for (int h : {19, 20}) {
    PLATECANDINFO c;
    PLATESEGINFO s;
    MakeCandidate(19, 7, 40, 40, 12, h, &c, &s);
    Window window(90);
    reader->ReadPlateDigits(nullptr, nullptr, nullptr, nullptr, &c, window.rows(), nullptr, s);
    const char* d = reader->digits();
    if (h == 19) {
      EXPECT_EQ(std::string(d, 8), std::string(8, '\0'));
      EXPECT_FALSE(reader->m_normalised);
    } else {
      EXPECT_TRUE(reader->m_normalised);
    }
  }
}

TEST_F(DigitReader, AKind19PlateWithOverlappingFirstBoxesIsReadAsKind9WithUnreadDigits) {
  PLATECANDINFO c;
  PLATESEGINFO s;
  MakeCandidate(19, 7, 40, 40, 20, 40, &c, &s);
  s.rcChar[1].x0 = s.rcChar[0].x1 - 2;  // more than one pixel left of the first box's right edge
  Window window(90);
  reader->ReadPlateDigits(nullptr, nullptr, nullptr, nullptr, &c, window.rows(), nullptr, s);
  EXPECT_EQ(c.pl_attr, 9);
  EXPECT_EQ(std::string(reader->digits(), 4), std::string("???\0", 4));
  EXPECT_EQ(std::string(reader->m_digits[1], 4), "????");

  // One pixel of overlap is allowed.
  MakeCandidate(19, 7, 40, 40, 20, 40, &c, &s);
  s.rcChar[1].x0 = s.rcChar[0].x1 - 1;
  reader->ReadPlateDigits(nullptr, nullptr, nullptr, nullptr, &c, window.rows(), nullptr, s);
  EXPECT_TRUE(reader->m_normalised);
}

TEST_F(DigitReader, EachCharacterTakesTheSurestPassAndTiesKeepTheEarlierPass) {
  CPlateDigitReader& r = *reader;
  r.m_boxCount = 2;
  const float scores[3][2] = {{0.3f, 0.6f}, {0.3f, 0.2f}, {0.5f, 0.2f}};
  const char* digits[3] = {"12", "34", "56"};
  for (int p = 0; p < 3; ++p) {
    std::memcpy(r.m_digits[p], digits[p], 2);
    for (int i = 0; i < 2; ++i) {
      r.m_scores[p][i] = scores[p][i];
      r.m_passBoxes[p][i] = {10 * p, 0, 10 * p + 5, 5};
    }
  }
  PLATECANDINFO c{};
  r.SelectBestReadings(&c);
  EXPECT_EQ(std::string(r.digits(), 2), "14");  // box 0: passes 0 and 1 tie; box 1: passes 1 and 2 tie
  EXPECT_EQ(r.m_finalBoxes[0].x0, 0);
  EXPECT_EQ(r.m_finalBoxes[1].x0, 10);
  EXPECT_FLOAT_EQ(c.fScore, 0.5f);
  EXPECT_EQ(r.m_bestPass, 1);  // sums 0.9, 0.5, 0.7
}

// A model of two prototypes, all zeros and all 255, with two labels.
std::unique_ptr<CMeshModel> TwoPrototypes(char zero_label, char full_label) {
  std::vector<uint8_t> matrix(160, 0);
  std::memset(matrix.data() + 80, 255, 80);
  const char labels[2] = {zero_label, full_label};
  auto m = std::make_unique<CMeshModel>();
  m->Build(0, 2, 80, labels, matrix.data());
  return m;
}

TEST_F(DigitReader, ABrightPlateIsReadWithTheBilevelModelAlone) {
  // A flat plate gives flat glyphs whose features are zero: each model answers its
  // all-zero prototype with full certainty. Kind 8 plates are inverted, so a dark window
  // is a bright plate.
  auto gray = TwoPrototypes('4', '1');
  auto bin = TwoPrototypes('7', '8');
  reader->m_options.slantEstimate = 0;
  for (uint8_t level : {40, 200}) {
    PLATECANDINFO c;
    PLATESEGINFO s;
    MakeCandidate(8, 6, 20, 40, 30, 60, &c, &s);
    Window window(level);
    reader->ReadPlateDigits(nullptr, nullptr, gray.get(), bin.get(), &c, window.rows(), nullptr, s);
    EXPECT_EQ(reader->m_meanGray >= 180, level == 40);
    EXPECT_EQ(std::string(reader->digits(), 6), level == 40 ? "777777" : "444444") << int(level);
  }
}

TEST_F(DigitReader, Kind12TellsZeroFromEightByTheCentreBand) {
  CPlateDigitReader& r = *reader;
  r.m_kind = 12;
  r.m_normW = 350;
  r.m_normH = 149;
  r.m_meanGray = 100;
  r.m_boxCount = 1;
  r.m_recropFlag = 0;
  const PixelRect box{100, 40, 130, 90};
  const PixelRect crop{98, 38, 132, 92};
  Rows n = r.normalised();
  for (int pass : {0, 2})
    for (bool filled : {false, true}) {
      Rows b = r.Bilevel(pass);
      for (int y = 0; y < 149; ++y)
        for (int x = 0; x < 350; ++x) {
          const bool ring = x >= 104 && x < 126 && y >= 44 && y < 86 && !(x >= 108 && x < 122 && y >= 48 && y < 82);
          const bool band = filled && x >= 108 && x < 122 && y >= 62 && y < 68;
          n[y][x] = ring || band ? 220 : 40;
          b[y][x] = ring || band ? 255 : 0;
        }
      r.m_passBoxes[pass][0] = box;
      // Models whose prototypes lie around this glyph's features: '0' at squared distance
      // 64 and '8' at 81, a ratio of 0.79, between the rule's 0.5 and 0.97.
      CGlyphFeature f;
      std::vector<uint8_t*> grey_rows, bin_rows;
      for (int y = crop.y0; y < crop.y1; ++y) {
        grey_rows.push_back(n[y] + crop.x0);
        bin_rows.push_back(b[y] + crop.x0);
      }
      auto model_of = [&](int mode) {
        f.SetInput(crop.x1 - crop.x0, crop.y1 - crop.y0, 20, 32, grey_rows.data(), bin_rows.data(), mode);
        f.Extract();
        std::vector<uint8_t> matrix(160);
        std::memcpy(matrix.data(), f.features(), 80);
        std::memcpy(matrix.data() + 80, f.features(), 80);
        int k = 0;
        while (k < 79 && (matrix[static_cast<size_t>(k)] < 9 || matrix[static_cast<size_t>(k)] > 246)) ++k;
        matrix[static_cast<size_t>(k)] = static_cast<uint8_t>(matrix[static_cast<size_t>(k)] + 8);
        matrix[static_cast<size_t>(80 + k)] = static_cast<uint8_t>(matrix[static_cast<size_t>(80 + k)] - 9);
        auto m = std::make_unique<CMeshModel>();
        m->Build(0, 2, 80, "08", matrix.data());
        return m;
      };
      auto gray = model_of(1);
      auto bin = model_of(0);
      r.ClassifyBox(pass, 0, gray.get(), bin.get());
      if (pass == 0) {
        EXPECT_EQ(r.m_digits[pass][0], filled ? '8' : '0') << "filled " << filled;
        EXPECT_FLOAT_EQ(r.m_scores[pass][0], 0.6f);
      } else {
        // The third pass keeps the classifier's unsure reading.
        EXPECT_EQ(r.m_digits[pass][0], '?');
      }
    }
}

TEST_F(DigitReader, ANarrowOneDoesNotFailTheLayoutCheckButAnOtherNarrowDigitDoes) {
  CPlateDigitReader& r = *reader;
  r.m_kind = 0;
  r.m_boxCount = 4;
  // Four boxes 60 high at an even pitch; the third is narrow, and read unsurely where it
  // is not a '1' (a '1' read as 7, a fragment).
  const PixelRect boxes[4] = {{10, 20, 50, 80}, {50, 20, 90, 80}, {100, 20, 120, 80}, {130, 20, 170, 80}};
  const float scores[4] = {0.3f, 0.3f, 0.6f, 0.3f};
  for (char narrow : {'1', '7'}) {
    std::memcpy(r.m_finalBoxes, boxes, sizeof(boxes));
    std::memcpy(r.m_digitScores, scores, sizeof(scores));
    const char digits[5] = {'4', '2', narrow, '9', 0};
    std::memcpy(r.m_digits[0], digits, 5);
    PLATECANDINFO c{};
    r.CheckLayout(&c);
    if (narrow == '1') {
      EXPECT_EQ(std::string(r.digits(), 4), "4219");
      EXPECT_EQ(c.bTall, 0);
    } else {
      EXPECT_EQ(std::string(r.digits(), 4), "????");
      EXPECT_EQ(c.bTall, 1);
    }
  }
}

TEST_F(DigitReader, ARowReadSurelyStandsAgainstTheWidthStepOfAGlyphWideInItsFace) {
  // The serial 6421 of a stroke face (kind 6, 164060038): the 6 at the row's start is wide
  // in its face (0.75 of its height against a median of 0.62), a step down the width test
  // alone takes for a fragment. Every digit read surely, the row stands; one digit read
  // unsurely, it is blanked as before. A step the pitch test sees still blanks it.
  CPlateDigitReader& r = *reader;
  r.m_kind = 6;
  r.m_boxCount = 4;
  const PixelRect boxes[4] = {{10, 20, 55, 80}, {60, 20, 94, 80}, {99, 20, 136, 80}, {143, 20, 175, 80}};
  struct Case {
    float scores[4];
    const char* digits;
  };
  const Case kCases[] = {
      {{0.39f, 0.32f, 0.24f, 0.29f}, "6421"},
      {{0.39f, 0.32f, 0.55f, 0.29f}, "????"},
  };
  for (const Case& c : kCases) {
    std::memcpy(r.m_finalBoxes, boxes, sizeof(boxes));
    std::memcpy(r.m_digitScores, c.scores, sizeof(c.scores));
    std::memcpy(r.m_digits[0], "6421", 5);
    PLATECANDINFO cand{};
    r.CheckLayout(&cand);
    EXPECT_EQ(std::string(r.digits(), 4), c.digits) << c.scores[2];
    EXPECT_EQ(cand.bTall, c.digits[0] == '?' ? 1 : 0);
  }
  // The last digit one place off (a gap of half the height before it): blanked.
  const PixelRect spread[4] = {{10, 20, 55, 80}, {60, 20, 94, 80}, {99, 20, 136, 80}, {175, 20, 207, 80}};
  std::memcpy(r.m_finalBoxes, spread, sizeof(spread));
  std::memcpy(r.m_digitScores, kCases[0].scores, sizeof(kCases[0].scores));
  std::memcpy(r.m_digits[0], "6421", 5);
  PLATECANDINFO cand{};
  r.CheckLayout(&cand);
  EXPECT_EQ(std::string(r.digits(), 4), "????");
}

TEST_F(DigitReader, TwoOnesOfATruckSerialDoNotMakeTheOtherDigitsTooWide) {
  // The serial 1192 of a truck (kind 1, 48 rows high, slant estimate on): the two '1's
  // widened to 20, the 9 and the 2 about 30 wide. The median ratio is that of the digits
  // other than '1', so neither end box is too wide against it.
  CPlateDigitReader& r = *reader;
  r.m_kind = 1;
  r.m_boxCount = 4;
  const PixelRect boxes[4] = {{65, 38, 85, 87}, {98, 38, 118, 87}, {127, 38, 156, 87}, {160, 39, 190, 88}};
  std::memcpy(r.m_finalBoxes, boxes, sizeof(boxes));
  std::memcpy(r.m_digits[0], "1192", 5);
  PLATECANDINFO c{};
  r.CheckLayout(&c);
  EXPECT_EQ(std::string(r.digits(), 4), "1192");
  EXPECT_EQ(c.bTall, 0);
}

TEST(CenterBandFillRatio, SixMiddleColumnsOverTheMiddleThird) {
  std::vector<uint8_t> pixels(20 * 30, 0);
  std::vector<uint8_t*> rows(30);
  for (int y = 0; y < 30; ++y) rows[static_cast<size_t>(y)] = pixels.data() + y * 20;
  EXPECT_FLOAT_EQ(CenterBandFillRatio(20, 30, rows.data()), 0.0f);
  // Columns 7 .. 12, rows 10 .. 19: 60 pixels; 6 of them set.
  for (int x = 7; x < 13; ++x) rows[12][x] = 255;
  rows[9][9] = 255;   // above the band
  rows[15][13] = 255; // right of the band
  EXPECT_FLOAT_EQ(CenterBandFillRatio(20, 30, rows.data()), 0.1f);
}

TEST_F(DigitReader, TheFloodFillStopsAtItsCapWithoutRecursing) {
  CPlateDigitReader& r = *reader;
  r.m_normW = 360;
  r.m_normH = 150;
  Rows img = r.Img(CPlateDigitReader::kFlood);
  for (int y = 0; y < 150; ++y) std::memset(img[y], 0, 360);
  // A serpentine one pixel wide, 13,000 pixels long: a recursive fill would go as deep.
  int length = 0;
  for (int y = 2; y < 148; y += 2) {
    for (int x = 2; x < 358; ++x) img[y][x] = 255, ++length;
    img[y + 1][(y / 2) % 2 ? 2 : 357] = 255, ++length;
  }
  ASSERT_GT(length, 13000);
  r.m_floodLabel = 3;
  r.m_floodCount[3] = 1;
  r.m_floodBox = {2, 2, 3, 3};
  r.FloodFillLabel(2, 2);
  EXPECT_EQ(r.m_floodCount[3], CPlateDigitReader::kFloodCap + 1);
  EXPECT_EQ(img[2][2], 3);

  // A small component is labelled whole.
  for (int y = 0; y < 150; ++y) std::memset(img[y], 0, 360);
  for (int y = 10; y < 20; ++y)
    for (int x = 10; x < 15; ++x) img[y][x] = 255;
  r.m_floodLabel = 1;
  r.m_floodCount[1] = 1;
  r.m_floodBox = {12, 12, 13, 13};
  r.FloodFillLabel(12, 12);
  EXPECT_EQ(r.m_floodCount[1], 51);
  EXPECT_EQ(r.m_floodBox, (PixelRect{10, 10, 15, 20}));
}

// The depth-first fill as it was, pixel by pixel (right, below, left, then up), with the
// cap: the reference of the fill by spans.
void FillPixelByPixel(std::vector<uint8_t>& img, int w, int x, int y, uint8_t mark, int& count, PixelRect& box) {
  std::vector<std::array<int, 3>> frames = {{x, y, 0}};
  auto at = [&](int px, int py) -> uint8_t& { return img[static_cast<size_t>(py * w + px)]; };
  while (!frames.empty()) {
    std::array<int, 3>& f = frames.back();
    const int fx = f[0], fy = f[1];
    switch (f[2]) {
      case 0:
        if (count > CPlateDigitReader::kFloodCap) {
          frames.pop_back();
          continue;
        }
        at(fx, fy) = mark;
        box = {std::min(box.x0, fx), std::min(box.y0, fy), std::max(box.x1, fx + 1), std::max(box.y1, fy + 1)};
        ++count;
        [[fallthrough]];
      case 1:
        f[2] = 2;
        if (at(fx + 1, fy) == 255) {
          frames.push_back({fx + 1, fy, 0});
          continue;
        }
        [[fallthrough]];
      case 2:
        f[2] = 3;
        if (at(fx, fy + 1) == 255) {
          frames.push_back({fx, fy + 1, 0});
          continue;
        }
        [[fallthrough]];
      case 3:
        f[2] = 4;
        if (at(fx - 1, fy) == 255) {
          frames.push_back({fx - 1, fy, 0});
          continue;
        }
        [[fallthrough]];
      default:
        if (at(fx, fy - 1) == 255) {
          f = {fx, fy - 1, 0};
          continue;
        }
        frames.pop_back();
    }
  }
}

// Labels, counts and boxes equal the pixel-by-pixel fill's, seed after seed as the box
// refinement gives them: random images of every density (components that reach the cap
// among them), rings and combs whose spans meet again, labels 0 (a mark of 0) to 9.
TEST_F(DigitReader, TheFloodFillEqualsThePixelByPixelFill) {
  CPlateDigitReader& r = *reader;
  constexpr int kW = 200, kH = 100;
  r.m_normW = kW;
  r.m_normH = kH;
  Rows img = r.Img(CPlateDigitReader::kFlood);
  std::mt19937 rng(85);
  for (int round = 0; round < 120; ++round) {
    const int density = round % 4 == 3 ? 97 : static_cast<int>(rng() % 90);
    std::vector<uint8_t> want(static_cast<size_t>(kW * kH), 0);
    for (int y = 1; y < kH - 1; ++y)
      for (int x = 1; x < kW - 1; ++x) {
        bool set = static_cast<int>(rng() % 100) < density;
        if (round % 5 == 1) set = (x % 7 != 0 || y % 9 == 0) && y != 50;  // combs and rings
        want[static_cast<size_t>(y * kW + x)] = set ? 255 : 0;
      }
    for (int y = 0; y < kH; ++y) std::memcpy(img[y], want.data() + y * kW, kW);
    for (int seed = 0; seed < 10; ++seed) {
      const int x = 1 + static_cast<int>(rng() % (kW - 2)), y = 1 + static_cast<int>(rng() % (kH - 2));
      if (want[static_cast<size_t>(y * kW + x)] != 255) continue;
      int count = 1;
      PixelRect box = {x, y, x + 1, y + 1};
      FillPixelByPixel(want, kW, x, y, static_cast<uint8_t>(seed % 255), count, box);
      r.m_floodLabel = seed;
      r.m_floodCount[seed] = 1;
      r.m_floodBox = {x, y, x + 1, y + 1};
      r.FloodFillLabel(x, y);
      ASSERT_EQ(r.m_floodCount[seed], count) << "round " << round << " seed " << seed;
      ASSERT_EQ(r.m_floodBox, box) << "round " << round << " seed " << seed;
      for (int yy = 0; yy < kH; ++yy)
        ASSERT_EQ(std::memcmp(img[yy], want.data() + yy * kW, kW), 0) << "round " << round << " seed " << seed << " row " << yy;
    }
  }
}

// Each pixel of the dark-level image is the whole-number mean of the dark pixels (below
// the mean grey + 10, in rows 0 .. h-2 and columns 0 .. w-2) of its window (rows r - 20 ..
// r, columns x - 15 .. x + 15, inside the image), summed pixel by pixel: sizes narrower
// than the window, about it and wide; every pixel dark, none dark, and random.
TEST_F(DigitReader, TheDarkLevelImageHoldsEachWindowsDarkMean) {
  CPlateDigitReader& r = *reader;
  std::mt19937 rng(17);
  for (int round = 0; round < 40; ++round) {
    const int w = round < 20 ? 1 + round * 3 : 40 + static_cast<int>(rng() % 300);
    const int h = 1 + static_cast<int>(rng() % 60);
    r.m_normW = w;
    r.m_normH = h;
    r.m_meanGray = round % 10 == 0 ? 250 : round % 10 == 1 ? 0 : static_cast<int>(rng() % 200);
    Rows n = r.normalised();
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) n[y][x] = static_cast<uint8_t>(round % 10 == 1 ? 200 + rng() % 56 : rng());
    Rows u = r.Img(CPlateDigitReader::kU);
    for (int y = 0; y < h / 2 + 1; ++y) std::memset(u[y], 7, static_cast<size_t>(w));
    r.MakeDarkLevelImage();
    const int threshold = r.m_meanGray + 10;
    for (int row = 10; row <= 9 + h / 2 && row < h + 10; ++row)
      for (int x = 0; x < w; ++x) {
        int sum = 0, count = 0;
        for (int y = std::max(row - 20, 0); y <= std::min(row, h - 1); ++y)
          for (int xx = std::max(x - 15, 0); xx <= std::min(x + 15, w - 1); ++xx)
            if (y <= h - 2 && xx <= w - 2 && n[y][xx] < threshold) {
              sum += n[y][xx];
              ++count;
            }
        ASSERT_EQ(u[row - 10][x], count ? sum / count : 0) << "round " << round << " at " << x << "," << row;
      }
  }
}

TEST_F(DigitReader, BoxesOfOutlyingHeightTakeTheMeanTopAndBottomOfTheOthers) {
  PixelRect boxes[5] = {{0, 10, 10, 50}, {12, 11, 22, 51}, {24, 12, 34, 52}, {36, 0, 46, 60}, {48, 10, 58, 50}};
  reader->EqualizeBoxHeights(5, boxes);
  EXPECT_EQ(boxes[3], (PixelRect{36, 10, 46, 50}));  // tops 10, 11, 12, 10 -> 10; bottoms -> 50
  EXPECT_EQ(boxes[1], (PixelRect{12, 11, 22, 51}));
}

TEST_F(DigitReader, TallBoxesAreWidenedButNeverNarrowed) {
  // Four truck serial digits 48 rows high: three 30 wide, one 27 wide (taller than 1.7
  // times its width, yet wider than 0.67 of the mean width) and a '1' 8 wide.
  CPlateDigitReader& r = *reader;
  r.m_normW = 210;
  r.m_normH = 110;
  r.m_tall = 0;
  r.m_boxCount = 4;
  const PixelRect ink[4] = {{60, 38, 90, 86}, {96, 38, 123, 86}, {130, 38, 160, 86}, {166, 38, 174, 86}};
  for (int p = 0; p < CPlateDigitReader::kPasses; ++p) {
    Rows b = r.Bilevel(p);
    for (int y = 0; y < r.m_normH; ++y) std::memset(b[y], 0, static_cast<size_t>(r.m_normW));
    for (const PixelRect& k : ink)
      for (int y = k.y0; y < k.y1; ++y) std::memset(b[y] + k.x0, 255, static_cast<size_t>(k.x1 - k.x0));
  }
  for (int i = 0; i < 4; ++i) r.m_boxes[i] = ink[i];
  r.RefineCharBoxes(1, r.m_passBoxes, 0);
  for (int p = 0; p < CPlateDigitReader::kPasses; ++p) {
    EXPECT_EQ(r.m_passBoxes[p][0], ink[0]);
    EXPECT_EQ(r.m_passBoxes[p][1], ink[1]);  // was cut to 0.67 x 28.5 = 19 plus truncation
    // The '1' is widened to 19: d = 11, left edge 0.3 d, right edge 0.4 d.
    EXPECT_EQ(r.m_passBoxes[p][3], (PixelRect{162, 38, 178, 86}));
  }
}

}  // namespace
