// The consonant, vowel and syllable shape rules of recogniser B on small drawn glyphs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "plate/image_helpers.h"
#include "plate/recog_b_rules.h"

namespace {

using namespace plate;

// A binary glyph of w x h made of filled boxes (x0, y0, x1, y1 exclusive), or of a ring.
struct Glyph {
  ByteMatrix img;
  int w;
  int h;
  Glyph(int width, int height, std::initializer_list<PixelRect> boxes = {}) : img(100, 100), w(width), h(height) {
    for (const auto& b : boxes) Add(b);
  }
  void Add(const PixelRect& b, uint8_t v = 255) {
    for (int y = b.y0; y < b.y1; ++y)
      for (int x = b.x0; x < b.x1; ++x) img.rows()[y][x] = v;
  }
  static Glyph Ring(int w, int h, double cx, double cy, double r0, double r1) {
    Glyph g(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
        if (d >= r0 && d <= r1) g.img.rows()[y][x] = 255;
      }
    return g;
  }
};

// The square ㅁ and the round ㅇ, 24 x 24.
Glyph Square() {
  return Glyph(24, 24, {{3, 3, 21, 6}, {3, 18, 21, 21}, {3, 3, 6, 21}, {18, 3, 21, 21}});
}
Glyph Round() { return Glyph::Ring(24, 24, 12, 12, 7, 10); }

struct One {
  Rows glyphs[1];
  int widths[1];
  int heights[1];
  explicit One(const Glyph& g) : glyphs{g.img.rows()}, widths{g.w}, heights{g.h} {}
};

TEST(ConsonantRules, IeungOrMieumFromTheTopCorners) {
  auto rules = std::make_unique<CShapeRulesB>();
  const Glyph square = Square();
  const Glyph round = Round();
  const One s(square), r(round);
  const uint8_t layout[1] = {'h'};
  EXPECT_EQ(rules->DecideIeungMieumB(layout, 0, 0, 0, s.widths, s.heights, s.glyphs), hangulb::kMieum);
  EXPECT_EQ(rules->DecideIeungMieumB(layout, 0, 0, 0, r.widths, r.heights, r.glyphs), hangulb::kIeung);
  EXPECT_EQ(rules->DecideIeungMieumB(layout, 9, 0, 0, s.widths, s.heights, s.glyphs), hangulb::kMieum);
  EXPECT_EQ(rules->DecideIeungMieumB(layout, 9, 0, 0, r.widths, r.heights, r.glyphs), hangulb::kIeung);
  // Kind 4 in mode 1 gives exactly the answer of the side-distance rule.
  for (const One* g : {&s, &r})
    EXPECT_EQ(rules->DecideIeungMieumB(layout, 4, 1, 0, g->widths, g->heights, g->glyphs),
              DecideIeungMieum4B(4, 1, 0, g->widths, g->heights, g->glyphs));
  EXPECT_EQ(DecideIeungMieum4B(4, 1, 0, s.widths, s.heights, s.glyphs), hangulb::kMieum);
}

TEST(ConsonantRules, JieutOrChieutOnlyOnKind12) {
  const Glyph jieut(24, 24, {{3, 2, 21, 4}, {11, 4, 13, 12}, {4, 12, 11, 22}, {13, 12, 20, 22}});
  const Glyph chieut(24, 24, {{11, 0, 13, 2}, {3, 4, 21, 6}, {11, 6, 13, 12}, {4, 12, 11, 22}, {13, 12, 20, 22}});
  const One j(jieut), c(chieut);
  EXPECT_EQ(DecideJieutChieutB(12, 0, j.widths, j.heights, j.glyphs), hangulb::kJieut);
  EXPECT_EQ(DecideJieutChieutB(12, 0, c.widths, c.heights, c.glyphs), hangulb::kChieut);
  EXPECT_EQ(DecideJieutChieutB(0, 0, j.widths, j.heights, j.glyphs), 0);
  EXPECT_EQ(DecideJieutChieutB(8, 0, c.widths, c.heights, c.glyphs), 0);
}

TEST(ConsonantRules, DigeutOrMieumFromTheStrokesDownTheSides) {
  const Glyph digeut(24, 24, {{3, 3, 21, 6}, {3, 18, 21, 21}, {3, 3, 6, 21}});
  const Glyph mieum = Square();
  const Glyph top_only(24, 24, {{3, 3, 21, 6}});
  const Glyph empty(24, 24);
  const One d(digeut), m(mieum), t(top_only), e(empty);
  EXPECT_EQ(DecideDigeutMieum55B(0, d.widths, d.heights, d.glyphs), hangulb::kDigeut);
  EXPECT_EQ(DecideDigeutMieum55B(0, m.widths, m.heights, m.glyphs), hangulb::kMieum);
  EXPECT_EQ(DecideDigeutMieum55B(0, t.widths, t.heights, t.glyphs), 0);  // left run below 5.5
  EXPECT_EQ(DecideDigeutMieum55B(0, e.widths, e.heights, e.glyphs), 0);  // no anchor row
}

// The top run parts a ㄴ (its left stem alone at the top) from a ㄷ or ㄱ (a bar from the
// left stroke to the right), wherever the glyph stands in its crop; an empty crop gives 0.
TEST(ConsonantRules, TopRunSpansTheBarOfDigeutAndGiyeokNotTheStemOfNieun) {
  struct Case {
    const char* name;
    Glyph glyph;
    bool bar;
  };
  const Case cases[] = {
      {"nieun", Glyph(20, 24, {{2, 2, 6, 22}, {2, 18, 18, 22}}), false},
      {"nieun low in its crop", Glyph(20, 30, {{2, 8, 6, 28}, {2, 24, 18, 28}}), false},
      {"digeut", Glyph(20, 24, {{2, 2, 18, 6}, {2, 2, 6, 22}, {2, 18, 18, 22}}), true},
      {"giyeok", Glyph(20, 24, {{2, 2, 18, 6}, {14, 2, 18, 22}}), true},
      {"digeut with a broken bar", Glyph(20, 24, {{2, 2, 9, 6}, {11, 2, 18, 6}, {2, 2, 6, 22}, {2, 18, 18, 22}}),
       false},
  };
  for (const auto& c : cases) {
    const float run = TopRunOfConsonantB(c.glyph.img.rows(), c.glyph.w, c.glyph.h);
    EXPECT_EQ(run >= 0.5f, c.bar) << c.name << " " << run;
  }
  const Glyph empty(20, 24);
  EXPECT_EQ(TopRunOfConsonantB(empty.img.rows(), empty.w, empty.h), 0.0f);
  EXPECT_EQ(TopRunOfConsonantB(empty.img.rows(), 0, 0), 0.0f);
}

// A ㅇ's ring and a ㅁ's square enclose a counter; a ㄱ's open strokes, a ring broken at its
// side (the clear inside joined to the border) and a pinhole under a thirtieth do not.
TEST(ConsonantRules, CounterEnclosedByIeungNotByGiyeok) {
  struct Case {
    const char* name;
    Glyph glyph;
    bool counter;
  };
  auto broken_ring = [] {
    Glyph g = Round();
    g.Add({19, 10, 24, 14}, 0);
    return g;
  };
  const Case cases[] = {
      {"ieung", Round(), true},
      {"mieum", Square(), true},
      {"giyeok", Glyph(20, 24, {{2, 2, 18, 6}, {14, 2, 18, 22}}), false},
      {"ring open at its side", broken_ring(), false},
      {"pinhole", Glyph(24, 24, {{8, 8, 11, 11}, {8, 13, 11, 16}, {8, 11, 9, 13}, {10, 11, 11, 13}}), false},
      {"empty", Glyph(24, 24), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CounterInConsonantB(c.glyph.img.rows(), c.glyph.w, c.glyph.h), c.counter) << c.name;
  EXPECT_FALSE(CounterInConsonantB(Round().img.rows(), 2, 2));
}

TEST(ConsonantRules, EoOrMeoFromTheLeftCorners) {
  auto rules = std::make_unique<CShapeRulesB>();
  const Glyph square = Square();
  const Glyph round = Round();
  const One s(square), r(round);
  EXPECT_EQ(rules->DecideEoMeoB(0, 0, s.widths, s.heights, s.glyphs), hangulb::kMeo);
  EXPECT_EQ(rules->DecideEoMeoB(0, 0, r.widths, r.heights, r.glyphs), hangulb::kEo);
  const Glyph low(24, 10, {{3, 3, 21, 6}});
  const One l(low);
  EXPECT_EQ(rules->DecideEoMeoB(0, 0, l.widths, l.heights, l.glyphs), 0);  // 10 rows: no anchor column
}

TEST(VowelScan, BarBelowIsOStemBelowIsUFlatIsEu) {
  // Two levels alike; k = 2.
  auto scan = [](const Glyph& g) {
    Rows glyphs[2] = {g.img.rows(), g.img.rows()};
    const int widths[2] = {g.w, g.w};
    const int heights[2] = {g.h, g.h};
    const uint8_t layouts[2] = {'h', 'h'};
    const uint8_t readings[2] = {'g', 'g'};
    return DecideVowelByScanB(0, 2, layouts, 'h', 0, readings, widths, heights, glyphs);
  };
  EXPECT_EQ(scan(Glyph(20, 10, {{9, 0, 11, 6}, {0, 6, 20, 10}})), 1);   // ㅗ
  EXPECT_EQ(scan(Glyph(20, 10, {{0, 0, 20, 4}, {9, 4, 11, 10}})), 2);   // ㅜ
  EXPECT_EQ(scan(Glyph(20, 3, {{0, 0, 20, 3}})), 0);                   // ㅡ: flat
  EXPECT_EQ(scan(Glyph(2, 1, {{0, 0, 2, 1}})), -1);                    // no glyph of two rows
}

// The syllable rules read per level a 32 x 48 glyph (and a crop-size one).
struct Store {
  ByteMatrix img{100, 100};
  Rows rows[1];
  Store() : rows{img.rows()} {}
  void Add(const PixelRect& b, uint8_t v = 200) {
    for (int y = b.y0; y < b.y1; ++y)
      for (int x = b.x0; x < b.x1; ++x) img.rows()[y][x] = v;
  }
};

struct Record {
  ByteMatrix gray{400, 300};
  ByteMatrix second{400, 300};
  FieldRecord r;
  Record(int w, int h, int sub_kind) {
    r.gray = gray.rows();
    r.second = second.rows();
    r.width = w;
    r.height = h;
    r.subKind = static_cast<uint8_t>(sub_kind);
  }
};

TEST(SyllableRules, BuMuUFromTheProfileOfTheTop) {
  auto rules = std::make_unique<CShapeRulesB>();
  Store bar;
  bar.Add({2, 10, 30, 15});  // one full bar across the top band
  bar.Add({14, 15, 18, 40});
  Record record(32, 48, 4);
  EXPECT_EQ(rules->DecideBuMuU4B(bar.rows, 0, record.r), hangulb::kMu);
  Store nothing;
  EXPECT_EQ(rules->DecideBuMuU4B(nothing.rows, 0, record.r), 0);
}

TEST(SyllableRules, UMuHandsPlateCodes4And6ToTheSideRule) {
  auto rules = std::make_unique<CShapeRulesB>();
  Store box;
  box.Add({6, 6, 26, 9});
  box.Add({6, 6, 9, 24});
  box.Add({23, 6, 26, 24});
  box.Add({6, 21, 26, 24});
  box.Add({4, 30, 28, 33});
  for (int code : {4, 6}) {
    Record record(32, 48, code);
    EXPECT_EQ(rules->DecideUMuB(box.rows, 0, record.r), rules->DecideUMu2B(box.rows, 0, record.r)) << code;
  }
  Record plain(32, 48, 0);
  EXPECT_EQ(rules->DecideUMuB(box.rows, 0, plain.r), hangulb::kMu);  // square corners
}

TEST(SyllableRules, BoMoWithoutSetPixelsIsUndecided) {
  auto rules = std::make_unique<CShapeRulesB>();
  Record record(30, 40, 0);
  EXPECT_EQ(rules->DecideBoMoB(0, record.r), 0);
}

TEST(SyllableRules, DoRoMoGivesRoForALongRightStrokeAndNothingForShortOnes) {
  auto rules = std::make_unique<CShapeRulesB>();
  Store store;
  Record record(24, 30, 0);
  const Glyph ro(24, 30, {{3, 2, 21, 4}, {18, 4, 21, 25}});
  EXPECT_EQ(rules->DecideDoRoMo55B(store.rows, 0, record.r, ro.img.rows()), hangulb::kRo);
  const Glyph bar(24, 30, {{3, 2, 21, 4}});
  EXPECT_EQ(rules->DecideDoRoMo55B(store.rows, 0, record.r, bar.img.rows()), 0);
}

}  // namespace
