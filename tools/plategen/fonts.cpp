#include "fonts.h"

#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>

#include "alphabet.h"

namespace plategen {

void EnsureGuiApplication() {
  if (QGuiApplication::instance()) return;
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "tarvelo-plategen";
  static char* argv[] = {name, nullptr};
  new QGuiApplication(argc, argv);
  // Deleted at exit, after the font library (made later, so destroyed earlier).
  std::atexit([] { delete QGuiApplication::instance(); });
}

std::string NanumFontDir() {
  if (const char* dir = std::getenv("TARVELO_FONT_DIR"); dir && *dir) return dir;
  return "/usr/share/fonts/truetype/nanum";
}

namespace {

// Sans faces of fonts-nanum; the serif and the coding faces do not look like plate lettering.
const FontFace kFaces[] = {
    {"NanumGothicBold.ttf", "gothic-bold", true, true},
    {"NanumBarunGothicBold.ttf", "barun-bold", true, true},
    {"NanumSquareB.ttf", "square-bold", true, true},
    {"NanumSquareRoundB.ttf", "squareround-bold", true, true},
    {"NanumGothic.ttf", "gothic", false, true},
    {"NanumBarunGothic.ttf", "barun", false, true},
    {"NanumSquareR.ttf", "square", false, true},
};

// Every character a plate or a glyph of the trainer may need.
std::u32string PlateCharacters() {
  std::u32string chars = U"0123456789KOR-";
  for (const auto& l : UsageLetters()) chars += l.ch;
  for (const auto& s : RegionSyllables()) chars += s.ch;
  chars += U'\uAD6D';  // 국
  return chars;
}

}  // namespace

const FontLibrary& FontLibrary::Instance() {
  static const FontLibrary library;
  return library;
}

FontLibrary::FontLibrary() {
  EnsureGuiApplication();
  const std::string dir = NanumFontDir();
  const std::u32string chars = PlateCharacters();
  for (const auto& info : kFaces) {
    QRawFont raw(QString::fromStdString(dir + "/" + info.file), 100.0);
    if (!raw.isValid()) continue;
    const int index = static_cast<int>(faces_.size());
    faces_.push_back({info, raw});
    for (char32_t ch : chars) {
      const QString s = QString::fromUcs4(&ch, 1);
      const QList<quint32> ids = raw.glyphIndexesForString(s);
      if (ids.size() != 1 || ids[0] == 0) continue;
      Glyph g;
      g.path = raw.pathForGlyph(ids[0]);
      g.bounds = g.path.boundingRect();
      if (g.path.isEmpty() || g.bounds.width() <= 0 || g.bounds.height() <= 0) continue;
      glyphs_.emplace(std::make_pair(index, ch), g);
    }
    all_faces_.push_back(index);
    if (info.bold) bold_faces_.push_back(index);
    if (info.digits) digit_faces_.push_back(index);
  }
  if (faces_.empty()) {
    std::fprintf(stderr, "no plate font found in %s (package fonts-nanum)\n", dir.c_str());
    std::exit(2);
  }
}

const FontLibrary::Glyph* FontLibrary::Lookup(int face, char32_t ch) const {
  const auto it = glyphs_.find({face, ch});
  return it == glyphs_.end() ? nullptr : &it->second;
}

QPainterPath FontLibrary::Outline(int face, char32_t ch) const {
  const Glyph* g = Lookup(face, ch);
  return g ? g->path : QPainterPath();
}

QRectF FontLibrary::InkBounds(int face, char32_t ch) const {
  const Glyph* g = Lookup(face, ch);
  return g ? g->bounds : QRectF();
}

}  // namespace plategen
