// Recogniser A's letter reading: drawn usage letters read through the letter-area
// locator, the layout cut-off, the letter votes and the Hangul rules on small glyphs.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "alphabet.h"
#include "fonts.h"
#include "glyph_draw.h"
#include "plate/plate_params.h"
#include "plate/plate_recog_a.h"
#include "platform/text.h"

namespace {

using namespace plate;

// A small bilevel glyph for the rules.
struct Glyph {
  Glyph(const Glyph&) = delete;
  Glyph(Glyph&&) = default;
  int w, h;
  std::vector<uint8_t> pixels;
  std::vector<uint8_t*> rows;
  Glyph(int width, int height) : w(width), h(height), pixels(static_cast<size_t>(width * height), 0), rows(static_cast<size_t>(height)) {
    for (int y = 0; y < h; ++y) rows[static_cast<size_t>(y)] = pixels.data() + y * w;
  }
  void Set(int x, int y) { rows[static_cast<size_t>(y)][x] = 255; }
  void Fill(int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) Set(x, y);
  }
};

class Letters : public ::testing::Test {
 protected:
  void SetUp() override {
    recog = std::make_unique<CPlateRecogA>();
    recog->SetUp();
    recog->SelectNumberLocaliser(0);
  }
  // The glyph as level `i` of the rules' arrays.
  uint8_t Rule(uint8_t (CPlateRecogA::*rule)(int, int, const int*, const int*, Rows const*) const, int kind,
               Glyph& g, int i = 1) {
    int widths[15] = {}, heights[15] = {};
    Rows rows[15] = {};
    widths[i] = g.w;
    heights[i] = g.h;
    rows[i] = g.rows.data();
    return (recog.get()->*rule)(kind, i, widths, heights, rows);
  }
  std::unique_ptr<CPlateRecogA> recog;
};

TEST_F(Letters, DrawnUsageLettersAreRead) {
  plategen::EnsureGuiApplication();
  const auto& fonts = plategen::FontLibrary::Instance();
  ASSERT_FALSE(fonts.bold_faces().empty());
  std::vector<PaddedImage> images;
  for (int k = 0; k < 3; ++k) images.emplace_back(360, 150);
  int correct = 0;
  int total = 0;
  std::string misread;
  const double h = 36;
  for (const auto& letter : plategen::UsageLetters()) {
    plategen::GlyphStyle style;
    style.face = fonts.bold_faces()[0];
    const QRectF ink = fonts.InkBounds(style.face, letter.ch);
    const double w = std::clamp(ink.width() / ink.height() * h, 0.55 * h, h);
    const int aw = static_cast<int>(w + 0.5 * h);
    const int ah = static_cast<int>(1.3 * h);
    QImage img(aw, ah, QImage::Format_Grayscale8);
    img.fill(QColor(60, 60, 60));
    {
      QPainter p(&img);
      p.setRenderHint(QPainter::Antialiasing, true);
      plategen::DrawGlyph(p, letter.ch, QRectF(0.25 * h, 0.15 * h, w, h), style, QColor(200, 200, 200),
                          QColor(60, 60, 60));
    }
    PLATEAREAINFO area;
    area.tag = 'h';
    area.kind = 0;
    area.width = aw;
    area.height = ah;
    area.stageResult = 2;
    for (int k = 0; k < 3; ++k) area.images[k] = images[static_cast<size_t>(k)].rows();
    for (int y = 0; y < ah; ++y) {
      std::memcpy(area.images[0][y], img.scanLine(y), static_cast<size_t>(aw));
      std::memcpy(area.images[1][y], img.scanLine(y), static_cast<size_t>(aw));
      std::memset(area.images[2][y], 0, static_cast<size_t>(aw));
    }
    recog->m_lastStageResult = 2;
    recog->m_area = area;
    char out[3] = {};
    recog->ReadPlateLetter(out, 0, &recog->m_area);
    ++total;
    if (std::memcmp(out, letter.cp949.data(), 2) == 0)
      ++correct;
    else
      misread += letter.utf8 + "->" + platform::Cp949ToUtf8(out) + " ";
  }
  EXPECT_GE(correct, total * 9 / 10) << misread;
}

TEST_F(Letters, ALayoutFartherThan16IsNoLayout) {
  struct Case {
    int d;
    char label;
    char expected;
  } cases[] = {{16, 'v', 'v'}, {17, 'v', '?'}, {0, 'L', 'w'}, {0, 'e', 'w'}, {0, 'k', 'w'}, {0, 'f', 'r'}};
  for (const Case& c : cases) {
    const std::vector<uint8_t> stroke = {10, 10, 30, 40};
    std::vector<uint8_t> proto = stroke;
    proto[0] = static_cast<uint8_t>(10 + c.d);
    auto model = std::make_unique<CMeshModel>();
    model->Build(0, 1, 4, &c.label, proto.data());
    recog->m_hanModels[0] = std::move(model);
    for (int i = 0; i < 8; ++i) recog->m_strokeCounts[i] = i == 0 ? 1 : 0;
    std::memcpy(recog->m_layoutVectors[0], stroke.data(), 4);
    recog->ClassifyGlyphLayouts();
    EXPECT_EQ(recog->m_layoutClasses[0], c.expected) << c.d << " " << c.label;
    EXPECT_EQ(recog->m_layoutClasses[1], '?');
  }
}

TEST_F(Letters, TheLetterVoteScoresByCertaintyAndTheHalvedVoteCanLeaveNoLevel) {
  char classes[15] = {'h', 'h', 'v', 'h', '?', '?', '?', '?'};
  const uint8_t labels[15] = {'g', 'k', 'g', 'k'};
  const float ratios[15] = {0.8f, 0.5f, 0.1f, 0.4f, 1, 1, 1, 1};
  float ratio = 0.0f;
  // g scores 1 (0.8); k scores 2 (0.5) + 3 (0.4); the 'v' level takes no part.
  EXPECT_EQ(recog->VoteLetterCodes(classes, labels, ratios, 'h', &ratio, 0), 3);
  EXPECT_FLOAT_EQ(ratio, 0.4f);
  // Halving drops the last 3 / 2 + 1 = 2 levels of the class: levels 1 and 3.
  EXPECT_EQ(recog->VoteLetterCodes(classes, labels, ratios, 'h', &ratio, 1), 0);
  EXPECT_EQ(std::string(classes, 4), "hhvh");  // the classes come back unchanged
  char two[15] = {'h', 'h', '?', '?', '?', '?', '?', '?'};
  EXPECT_EQ(recog->VoteLetterCodes(two, labels, ratios, 'h', &ratio, 1), -1);
}

TEST_F(Letters, RuBecomesMuOrDuByTheInitialsOfTheHorizontalLevels) {
  // A consonant crop with ㅁ's hole (an outlined square) and one without (a ㄹ whose gaps
  // the blur filled, or that the consonant models took for ㅁ): grey and bilevel alike.
  Glyph hole(20, 20), hole_grey(20, 20), block(20, 20), block_grey(20, 20);
  hole.Fill(2, 2, 18, 18);
  block.Fill(2, 2, 18, 18);
  for (int y = 5; y < 15; ++y)
    for (int x = 5; x < 15; ++x) hole.rows[static_cast<size_t>(y)][x] = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      hole_grey.rows[static_cast<size_t>(y)][x] = hole.rows[static_cast<size_t>(y)][x] ? 40 : 200;
      block_grey.rows[static_cast<size_t>(y)][x] = block.rows[static_cast<size_t>(y)][x] ? 40 : 200;
    }
  struct Case {
    const char* classes;
    const char* consonants;
    bool holes;  // the ㅁ crops show a hole
    const char* expected;
  } cases[] = {
      {"hhavvvvv", "mmdmmmmm", true, "무"}, {"hawhhhhh", "mdd.....", true, "두"}, {"hhhvvvvv", "md.mmmmm", true, "루"},
      {"vvvvvvvv", "mmmmmmmm", true, "루"},
      // The consonant models know no ㄹ and read it ㅁ: without a hole no level counts.
      {"hhavvvvv", "mmdmmmmm", false, "루"},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < 8; ++i) {
      recog->m_layoutClasses[i] = c.classes[i];
      recog->m_consonantLabels[i] = c.consonants[i] == '.' ? 0 : static_cast<uint8_t>(c.consonants[i]);
      recog->m_partW[i] = 20;
      recog->m_partH[i] = 20;
      recog->m_partRows[i] = c.holes ? hole.rows.data() : block.rows.data();
      recog->m_partGreyRows[i] = c.holes ? hole_grey.rows.data() : block_grey.rows.data();
    }
    char letter[3] = {};
    std::memcpy(letter, "루", 2);
    recog->ResolveRuLetter(letter);
    EXPECT_EQ(std::string(letter, 2), c.expected) << c.classes << " " << c.consonants;
  }
  char other[3] = {};
  std::memcpy(other, "가", 2);
  recog->ResolveRuLetter(other);
  EXPECT_EQ(std::string(other, 2), "가");
}

TEST_F(Letters, JieutOrChieutByTheTwoCornerWindows) {
  struct Case {
    int count;
    uint8_t expected;
  } cases[] = {{6, 'c'}, {7, 0}, {8, 0}, {9, 'j'}};
  for (const Case& c : cases) {
    Glyph g(20, 24);
    // Left window columns 4 .. 6 and right window 13 .. 15, rows 2 .. 4.
    const int cells[][2] = {{4, 2}, {15, 2}, {5, 2}, {14, 2}, {6, 2}, {13, 2}, {4, 3}, {15, 3}, {5, 3}};
    for (int k = 0; k < c.count; ++k) g.Set(cells[k][0], cells[k][1]);
    EXPECT_EQ(Rule(&CPlateRecogA::DecideJieutChieut, 22, g), c.expected) << c.count;
    EXPECT_EQ(Rule(&CPlateRecogA::DecideJieutChieut, 4, g), 'j');  // only kind 22 measures
  }
}

TEST_F(Letters, BoOrMoByTheInkBetweenThePosts) {
  struct Case {
    int count;
    int kind;
    uint8_t expected;
  } cases[] = {{9, 6, 'r'}, {9, 4, 'U'}, {10, 6, 0}, {6, 4, 'r'}, {7, 4, 0}, {8, 4, 'U'}};
  for (const Case& c : cases) {
    Glyph g(20, 24);
    g.Set(12, 3);
    g.Set(13, 3);  // the top row
    for (int k = 0; k < c.count; ++k) g.Set(7 + k % 7, 4 + k / 7);
    EXPECT_EQ(Rule(&CPlateRecogA::DecideBoMo, c.kind, g), c.expected) << c.count << " kind " << c.kind;
  }
}

TEST_F(Letters, DigeutOrMieumByThePostLengths) {
  struct Case {
    int left, right;
    uint8_t expected;
  } cases[] = {{9, 12, 0}, {10, 12, 'm'}, {10, 8, 'd'}, {8, 8, 0}};
  for (const Case& c : cases) {
    Glyph g(30, 30);
    g.Fill(3, 2, 27, 3);                  // the top bar
    g.Fill(3, 2, 7, 2 + c.left + 1);      // the left post: runs of c.left from the top
    g.Fill(23, 2, 27, 2 + c.right + 1);   // the right post
    int widths[15] = {}, heights[15] = {};
    Rows rows[15] = {};
    widths[1] = g.w;
    heights[1] = g.h;
    rows[1] = g.rows.data();
    EXPECT_EQ(recog->DecideDigeutMieum(1, widths, heights, rows), c.expected) << c.left << " " << c.right;
  }
}

TEST_F(Letters, TheFirstLevelIsNeverDecidedAsIeungOrMieum) {
  Glyph g(20, 24);
  g.Fill(2, 2, 18, 22);
  int widths[15] = {20}, heights[15] = {24};
  Rows rows[15] = {g.rows.data()};
  char classes[15] = {'v'};
  EXPECT_EQ(recog->DecideIeungMieum(classes, 8, 2, 0, widths, heights, rows), 0);
}

TEST_F(Letters, AVerticalVowelOnAClassDigitPlateNeedsLessRightEvidence) {
  // Five vowel parts whose right columns give RU = 0.3 and RD = 0.2 and whose left
  // columns are empty: enough for ㅏ on kinds 4 and 6 only.
  std::vector<Glyph> glyphs;
  glyphs.reserve(5);
  for (int i = 0; i < 5; ++i) glyphs.emplace_back(10, 20);
  glyphs[0].Fill(9, 8, 10, 11);
  glyphs[1].Fill(9, 8, 10, 11);
  glyphs[2].Fill(9, 8, 10, 17);
  int widths[15] = {}, heights[15] = {};
  Rows rows[15] = {};
  uint8_t labels[15] = {};
  for (int i = 0; i < 5; ++i) {
    widths[i] = 10;
    heights[i] = 20;
    rows[i] = glyphs[static_cast<size_t>(i)].rows.data();
    labels[i] = 'b';
    recog->m_layoutClasses[i] = 'v';
  }
  for (int i = 5; i < 8; ++i) recog->m_layoutClasses[i] = '?';
  EXPECT_EQ(recog->ScanVerticalVowel(4, 'b', labels, widths, heights, rows), 0);
  EXPECT_EQ(recog->ScanVerticalVowel(0, 'b', labels, widths, heights, rows), -1);
}

}  // namespace

namespace {

TEST_F(Letters, OneLevelAloneLeavesTheDoubleStrokeVowelUndecided) {
  // Vowel parts of 16 x 30: ㅐ has two posts over every row, ㅏ one.
  std::vector<Glyph> glyphs;
  glyphs.reserve(3);
  for (int i = 0; i < 3; ++i) glyphs.emplace_back(16, 30);
  int widths[15] = {}, heights[15] = {};
  Rows rows[15] = {};
  uint8_t labels[15] = {};
  for (int i = 0; i < 3; ++i) {
    widths[i] = 16;
    heights[i] = 30;
    rows[i] = glyphs[static_cast<size_t>(i)].rows.data();
    labels[i] = 'b';
    recog->m_layoutClasses[i] = 'v';
    glyphs[static_cast<size_t>(i)].Fill(2, 0, 5, 30);
  }
  for (int i = 3; i < 8; ++i) recog->m_layoutClasses[i] = '?';
  EXPECT_EQ(recog->ScanDoubleStrokeVowel('b', labels, widths, heights, rows), 0);  // ㅏ on every level
  glyphs[0].Fill(9, 0, 12, 30);
  EXPECT_EQ(recog->ScanDoubleStrokeVowel('b', labels, widths, heights, rows), 1);  // one level: undecided
  glyphs[1].Fill(9, 0, 12, 30);
  EXPECT_EQ(recog->ScanDoubleStrokeVowel('b', labels, widths, heights, rows), 2);  // ㅐ
}

TEST_F(Letters, AVowelTickOnTheOtherSideOfItsStrokeDeniesTheLetter) {
  // Vowel crops as the part layouts cut them: beside the consonant (10 x 24) a stem with its
  // tick right (ㅏ), left (ㅓ), or two stems (ㅐ); under it (24 x 12) a bar with its tick
  // over it (ㅗ) or under it (ㅜ). Whole-letter crops (24 x 28): a consonant joined to the
  // stem with ㅏ's tick two pixels past it (bump), the same with a fragment right of the
  // stem's top as well (bump_top), and a ㅓ (whole_eo).
  Glyph a(10, 24), eo(10, 24), ae(12, 24), o(24, 12), u(24, 12), bump(24, 28), bump_top(24, 28), whole_eo(24, 28);
  a.Fill(2, 0, 5, 24), a.Fill(5, 10, 9, 13);
  eo.Fill(5, 0, 8, 24), eo.Fill(1, 10, 5, 13);
  ae.Fill(1, 0, 4, 24), ae.Fill(8, 0, 11, 24), ae.Fill(4, 10, 8, 13);
  o.Fill(0, 8, 24, 11), o.Fill(10, 2, 13, 8);
  u.Fill(0, 1, 24, 4), u.Fill(10, 4, 13, 11);
  for (Glyph* g : {&bump, &bump_top}) g->Fill(2, 6, 14, 22), g->Fill(14, 2, 17, 26), g->Fill(17, 12, 19, 16);
  bump_top.Fill(17, 2, 20, 4);
  whole_eo.Fill(1, 6, 7, 22), whole_eo.Fill(10, 12, 15, 15), whole_eo.Fill(15, 2, 18, 26);
  struct Case {
    const char* letter;
    const char* classes;  // per level: 'v' or 'h', 'r' whole, '?' for a level that read nothing
    std::vector<Glyph*> vowels;
    bool denied;
  } cases[] = {
      {"러", "rr?", {&bump, &bump}, true},  // ㅏ's tick a bump right of the stem, read whole
      {"러", "rr?", {&bump, &whole_eo}, false},
      {"러", "rr?", {&bump_top, &bump_top}, false},  // ink past the stem outside the middle rows
      {"러", "r??", {&bump}, false},                 // one level alone
      {"라", "rr?", {&bump, &bump}, false},
      {"러", "rr?", {&whole_eo, &whole_eo}, false},
      {"하", "vvv", {&eo, &eo, &eo}, true},   // ㅓ's tick on every level
      {"허", "vvv", {&eo, &eo, &eo}, false},
      {"하", "vvv", {&eo, &eo, &a}, false},   // one level shows the letter's own tick
      {"하", "v??", {&eo}, false},            // one level alone
      {"머", "vv?", {&a, &a}, true},
      {"배", "vv?", {&a, &a}, true},          // ㅏ's tick right of a single stem
      {"배", "vv?", {&ae, &ae}, false},
      {"로", "hhh", {&u, &u, &u}, true},
      {"루", "hhh", {&u, &u, &u}, false},
      {"루", "hh?", {&o, &o}, true},
      {"러", "hh?", {&u, &u}, true},          // a vowel under the consonant for one beside it
      {"러", "hvh", {&u, &eo, &u}, false},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < 8; ++i) {
      const bool cut = i < static_cast<int>(std::strlen(c.classes)) && c.classes[i] != '?';
      recog->m_layoutClasses[i] = cut ? c.classes[i] : '?';
      Glyph* g = cut ? c.vowels[static_cast<size_t>(i)] : nullptr;
      recog->m_thirdW[i] = g ? g->w : 0;
      recog->m_thirdH[i] = g ? g->h : 0;
      recog->m_thirdRows[i] = g ? g->rows.data() : nullptr;
      recog->m_partW[i] = g ? g->w : 0;
      recog->m_partH[i] = g ? g->h : 0;
      recog->m_partRows[i] = g ? g->rows.data() : nullptr;
    }
    recog->m_letterLevelsKept = true;
    EXPECT_EQ(recog->VowelTickDeniesLetter(c.letter), c.denied) << c.letter << " " << c.classes;
    recog->m_letterLevelsKept = false;
    EXPECT_FALSE(recog->VowelTickDeniesLetter(c.letter)) << c.letter << " (levels not kept)";
  }
}

// The consonant's legs against ㅂ's posts and bottom bar, on drawn consonants of 24 x 28.
TEST_F(Letters, LegsApartPartBieupFromSiotAndJieut) {
  // A leg of three pixels from the apex at (12, top) down to (x_end, 25).
  const auto leg = [](Glyph& g, int top, int x_end) {
    for (int y = top; y <= 25; ++y) {
      const int cx = 12 + ((x_end - 12) * (y - top)) / (25 - top);
      g.Fill(cx - 1, y, cx + 2, y + 1);
    }
  };
  std::vector<Glyph> glyphs;
  glyphs.reserve(8);  // the references below stay valid
  const auto add = [&glyphs]() -> Glyph& { return glyphs.emplace_back(24, 28); };
  Glyph& bieup = add();
  bieup.Fill(3, 3, 7, 26), bieup.Fill(17, 3, 21, 26), bieup.Fill(3, 12, 21, 15), bieup.Fill(3, 22, 21, 26);
  Glyph& siot = add();
  leg(siot, 3, 3), leg(siot, 3, 20);
  Glyph& jieut = add();
  jieut.Fill(3, 3, 21, 6), leg(jieut, 6, 3), leg(jieut, 6, 20);
  Glyph& stroke = add();  // one leg alone, as a crop that lost the other
  leg(stroke, 3, 3);
  Glyph& shut = add();  // legs whose feet a bar joins
  leg(shut, 3, 3), leg(shut, 3, 20), shut.Fill(3, 23, 22, 26);
  Glyph& mieum = add();
  mieum.Fill(3, 3, 21, 6), mieum.Fill(3, 3, 7, 26), mieum.Fill(3, 22, 21, 26), mieum.Fill(17, 3, 21, 26);
  Glyph& tiny = glyphs.emplace_back(7, 7);
  tiny.Fill(1, 1, 6, 6);
  struct Case {
    const char* name;
    const Glyph& glyph;
    int legs;
  } cases[] = {{"bieup", bieup, 0},      {"siot", siot, 1},       {"jieut", jieut, 1}, {"one leg", stroke, 1},
               {"shut feet", shut, 0}, {"mieum", mieum, 0},     {"tiny", tiny, -1}};
  for (const Case& c : cases)
    EXPECT_EQ(LegsApartShown(const_cast<Rows>(c.glyph.rows.data()), c.glyph.w, c.glyph.h), c.legs) << c.name;
  EXPECT_EQ(LegsApartShown(nullptr, 24, 28), -1);
}

// The top corners of a consonant over ㅜ: an ㅇ's round crown leaves them clear, a ㅁ's or ㄹ's
// top bar fills them, and a ㄹ whose gaps the blur filled keeps one square corner beside a
// rounded one; on drawn consonants of 28 x 24.
TEST_F(Letters, LeastClearTopCornerTellsARingFromATopBar) {
  std::vector<Glyph> glyphs;
  glyphs.reserve(7);  // the references below stay valid
  const auto add = [&glyphs]() -> Glyph& { return glyphs.emplace_back(28, 24); };
  // An ellipse (centre 14, 12; half axes 11 and 10) three pixels thick, or filled.
  const auto ellipse = [](Glyph& g, bool filled) {
    for (int y = 0; y < g.h; ++y)
      for (int x = 0; x < g.w; ++x) {
        const double dx = x - 14.0, dy = y - 12.0;
        const bool outer = dx * dx / 121.0 + dy * dy / 100.0 <= 1.0;
        const bool inner = dx * dx / 64.0 + dy * dy / 49.0 <= 1.0;
        if (outer && (filled || !inner)) g.Set(x, y);
      }
  };
  Glyph& ring = add();
  ellipse(ring, false);
  Glyph& cut = add();  // the ring as a crop cut short at its foot leaves it: square feet
  ellipse(cut, false);
  for (int y = 17; y < cut.h; ++y) std::fill_n(cut.rows[static_cast<size_t>(y)], cut.w, uint8_t{0});
  Glyph& mieum = add();
  mieum.Fill(3, 2, 25, 5), mieum.Fill(3, 2, 6, 22), mieum.Fill(22, 2, 25, 22), mieum.Fill(3, 19, 25, 22);
  Glyph& rieul = add();
  rieul.Fill(3, 2, 25, 5), rieul.Fill(22, 2, 25, 12), rieul.Fill(3, 10, 25, 13), rieul.Fill(3, 10, 6, 22),
      rieul.Fill(3, 19, 25, 22);
  Glyph& block = add();  // a ㄹ the blur filled: square on the left, its right top rounded
  ellipse(block, true), block.Fill(3, 2, 14, 22);
  Glyph& tiny = glyphs.emplace_back(7, 7);
  tiny.Fill(1, 1, 6, 6);
  struct Case {
    const char* name;
    const Glyph& glyph;
    float from, to;
  } cases[] = {{"ring", ring, 0.4f, 1.0f},      {"ring cut short", cut, 0.4f, 1.0f}, {"mieum", mieum, 0.0f, 0.05f},
               {"rieul", rieul, 0.0f, 0.05f}, {"block", block, 0.0f, 0.05f},       {"tiny", tiny, -1.0f, -1.0f}};
  for (const Case& c : cases) {
    const float corner = LeastClearTopCorner(const_cast<Rows>(c.glyph.rows.data()), c.glyph.w, c.glyph.h);
    EXPECT_GE(corner, c.from) << c.name;
    EXPECT_LE(corner, c.to) << c.name;
  }
  EXPECT_EQ(LeastClearTopCorner(nullptr, 28, 24), -1.0f);
}

// The gaps between a consonant's bars: a ㄷ's one gap closed on the left alone, a ㄹ's upper
// gap and a ㅁ's counter closed on the right; a ㄹ whose upper post broke off keeps its piece,
// grain beside a ㄷ is left out, and a blurred block shows no gap. Drawn consonants of 28 x 24.
TEST_F(Letters, ConsonantGapShapeTellsADigeutFromARieulOrMieum) {
  std::vector<Glyph> glyphs;
  glyphs.reserve(8);  // the references below stay valid
  const auto add = [&glyphs]() -> Glyph& { return glyphs.emplace_back(28, 24); };
  Glyph& digeut = add();
  digeut.Fill(3, 2, 25, 5), digeut.Fill(3, 2, 6, 22), digeut.Fill(3, 19, 25, 22);
  Glyph& rieul = add();
  rieul.Fill(3, 2, 25, 5), rieul.Fill(22, 2, 25, 12), rieul.Fill(3, 10, 25, 13), rieul.Fill(3, 10, 6, 22),
      rieul.Fill(3, 19, 25, 22);
  Glyph& broken = add();  // the ㄹ with its upper post cut from the middle bar
  broken.Fill(3, 2, 25, 5), broken.Fill(22, 2, 25, 8), broken.Fill(3, 10, 25, 13), broken.Fill(3, 10, 6, 22),
      broken.Fill(3, 19, 25, 22);
  Glyph& mieum = add();
  mieum.Fill(3, 2, 25, 5), mieum.Fill(3, 2, 6, 22), mieum.Fill(22, 2, 25, 22), mieum.Fill(3, 19, 25, 22);
  Glyph& grain = add();  // the ㄷ with grain at its open right side, under a fifth of its size
  grain.Fill(3, 2, 25, 5), grain.Fill(3, 2, 6, 22), grain.Fill(3, 19, 25, 22), grain.Fill(22, 8, 25, 16);
  Glyph& block = add();
  block.Fill(3, 2, 25, 22);
  Glyph& tiny = glyphs.emplace_back(7, 7);
  tiny.Fill(1, 1, 6, 6);
  struct Case {
    const char* name;
    const Glyph& glyph;
    int shape;
  } cases[] = {{"digeut", digeut, kDigeutGap},       {"rieul", rieul, kGapClosedRight}, {"broken rieul", broken, kGapClosedRight},
               {"mieum", mieum, kGapClosedRight},    {"digeut, grain", grain, kDigeutGap}, {"block", block, 0},
               {"tiny", tiny, -1}};
  for (const Case& c : cases)
    EXPECT_EQ(ConsonantGapShape(const_cast<Rows>(c.glyph.rows.data()), c.glyph.w, c.glyph.h), c.shape) << c.name;
  EXPECT_EQ(ConsonantGapShape(nullptr, 28, 24), -1);
}

// A counter whose stroke a gap of a pixel or two broke, on drawn consonants of 24 x 28.
TEST_F(Letters, CounterOverGapsClosesABrokenPostNotAnOpenSide) {
  std::vector<Glyph> glyphs;
  glyphs.reserve(5);  // the references below stay valid
  const auto add = [&glyphs]() -> Glyph& { return glyphs.emplace_back(24, 28); };
  // Top bar, left post and bottom bar; the right post from `y0` to `y1` and from `y2` down.
  const auto draw = [](Glyph& g, int y0, int y1, int y2) {
    g.Fill(3, 3, 21, 6), g.Fill(3, 3, 7, 26), g.Fill(3, 22, 21, 26);
    g.Fill(17, y0, 21, y1), g.Fill(17, y2, 21, 26);
  };
  Glyph& mieum = add();
  draw(mieum, 3, 26, 26);
  Glyph& broken = add();  // the right post broken by two rows
  draw(broken, 3, 12, 14);
  Glyph& open = add();  // broken by five rows: more than a gap
  draw(open, 3, 12, 17);
  Glyph& digeut = add();
  draw(digeut, 3, 6, 22);
  struct Case {
    const char* name;
    const Glyph& glyph;
    bool over_gaps;
  } cases[] = {{"mieum", mieum, true},
               {"post broken by two rows", broken, true},
               {"post broken by five rows", open, false},
               {"digeut", digeut, false}};
  for (const Case& c : cases) {
    Rows rows = const_cast<Rows>(c.glyph.rows.data());
    EXPECT_EQ(EnclosedClearPixelsOverGaps(rows, c.glyph.w, c.glyph.h) >= 24 * 28 / 30, c.over_gaps) << c.name;
  }
  EXPECT_EQ(EnclosedClearPixelsOverGaps(nullptr, 24, 28), 0);
}

}  // namespace
