// The faces the synthetic plates and glyphs are drawn with (fonts-nanum), and the outline
// of one character in one face. Fonts need a QGuiApplication; EnsureGuiApplication makes
// one (offscreen unless QT_QPA_PLATFORM says otherwise) when the program has none.
#pragma once

#include <QPainterPath>
#include <QRectF>
#include <QRawFont>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace plategen {

void EnsureGuiApplication();

// The folder of the Nanum fonts; $TARVELO_FONT_DIR overrides it.
std::string NanumFontDir();

struct FontFace {
  std::string file;  // file name inside the font folder
  std::string name;  // short name for reports
  bool bold;         // a bold face (plate lettering); regular faces are thickened when used
  bool digits;       // its digits look like plate digits (no slashed or dotted zero)
};

class FontLibrary {
 public:
  // The library of the process: loads every face once (make the first call from the
  // thread of the QGuiApplication, before other threads use it). Stops the program with
  // a message when no face can be loaded (fonts-nanum missing).
  static const FontLibrary& Instance();

  int face_count() const { return static_cast<int>(faces_.size()); }
  const FontFace& face(int i) const { return faces_[static_cast<size_t>(i)].info; }
  // Faces whose digits are plate-like (for digit roles), and the bold faces.
  const std::vector<int>& digit_faces() const { return digit_faces_; }
  const std::vector<int>& bold_faces() const { return bold_faces_; }
  const std::vector<int>& all_faces() const { return all_faces_; }

  // The outline of a character (font units scaled to a 100-pixel em, y downwards) and its
  // ink bounds. Only the characters of plates are kept (digits, the Hangul syllables of
  // plates, a few Latin capitals); any other character, or one the face lacks, gives an
  // empty path. The outlines are read once at start, so lookups are safe from any thread.
  QPainterPath Outline(int face, char32_t ch) const;
  QRectF InkBounds(int face, char32_t ch) const;

 private:
  FontLibrary();
  struct Face {
    FontFace info;
    QRawFont raw;
  };
  struct Glyph {
    QPainterPath path;
    QRectF bounds;
  };
  const Glyph* Lookup(int face, char32_t ch) const;

  std::vector<Face> faces_;
  std::vector<int> digit_faces_;
  std::vector<int> bold_faces_;
  std::vector<int> all_faces_;
  std::map<std::pair<int, char32_t>, Glyph> glyphs_;
};

}  // namespace plategen
