// The faces the synthetic plates and glyphs are drawn with, and the outline of one
// character in one face. Fonts need a QGuiApplication; EnsureGuiApplication makes one
// (offscreen unless QT_QPA_PLATFORM says otherwise) when the program has none.
//
// Two sets of faces, never mixed:
// - training faces: every Korean face installed by the training font packages (found by
//   scanning the files each package installed), and the plate-style stroke faces of the
//   training stream (stroke_face.h);
// - held-out faces: every other Korean face installed on the machine, and stroke faces of
//   a stream of their own; only benchmarks and accuracy checks draw with them, so that
//   what the models read there is a measure on typefaces they never saw.
// A face is Korean when it draws every digit, usage letter and region syllable of plates.
#pragma once

#include <QPainterPath>
#include <QRectF>
#include <QRawFont>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "stroke_face.h"

namespace plategen {

void EnsureGuiApplication();

// The Debian packages whose Korean faces are the training faces.
const std::vector<std::string>& TrainingFontPackages();

enum class FaceSet { Training, HeldOut, All };

struct FontFace {
  std::string file;    // the font file (empty for a stroke face)
  std::string name;    // short name for reports
  std::string family;  // the family, for leave-one-family-out checks
  bool bold = false;   // a heavy face; lighter faces are thickened when used
  bool digits = true;  // its digits look like plate digits (no slashed, dotted or open zero)
  bool training = true;
  bool stroke_face = false;  // drawn by code (stroke_face.h)
  double weight = 0.1;       // mean stroke width of its digits, a fraction of their height
};

class FontLibrary {
 public:
  // The library of the process: loads every face once (make the first call from the
  // thread of the QGuiApplication, before other threads use it). Stops the program with
  // a message when no face can be loaded (fonts-nanum missing).
  static const FontLibrary& Instance();

  int face_count() const { return static_cast<int>(faces_.size()); }
  const FontFace& face(int i) const { return faces_[static_cast<size_t>(i)].info; }
  // Training faces whose digits are plate-like (for digit roles), the bold training
  // faces and every training face.
  const std::vector<int>& digit_faces() const { return digit_faces_; }
  const std::vector<int>& bold_faces() const { return bold_faces_; }
  const std::vector<int>& all_faces() const { return all_faces_; }
  // The faces of a set; with `digits` only those whose digits are plate-like.
  std::vector<int> faces_of(FaceSet set, bool digits = false) const;
  // The families of the training faces, in face order.
  std::vector<std::string> training_families() const;
  // Leaves the faces of one family out of digit_faces(), bold_faces() and all_faces()
  // (empty: none); for leave-one-family-out training. Call before other threads use the
  // library.
  static void ExcludeTrainingFamily(const std::string& family);
  // Makes digit_faces(), bold_faces() and all_faces() the held-out faces, so that the
  // trainer's glyph sampler draws glyphs no model was trained on (for measuring the
  // committed tables only; never for training); with a family, only the held-out faces of
  // that family. Call before other threads use the library.
  static void DrawFromHeldOutFaces(const std::string& family = "");
  // The opposite of ExcludeTrainingFamily: digit_faces(), bold_faces() and all_faces()
  // hold only the training faces of one family (to test a model on the family it was
  // trained without). Call while no other thread uses the library.
  static void OnlyTrainingFamily(const std::string& family);

  // The outline of a character (font units scaled to a 100-pixel em, y downwards) and its
  // ink bounds. Only the characters of plates are kept (digits, the Hangul syllables of
  // plates, a few Latin capitals); any other character, or one the face lacks, gives an
  // empty path. The outlines are read once at start, so lookups are safe from any thread.
  QPainterPath Outline(int face, char32_t ch) const;
  QRectF InkBounds(int face, char32_t ch) const;
  // The parameters a stroke face is drawn from (null for a font file's face).
  const StrokeFaceParams* StrokeParams(int face) const;

 private:
  FontLibrary();
  // A face keeps its description only: its outlines are in glyphs_, and the font file's
  // data (held by a QRawFont, several MB a face) is let go once they are read.
  struct Face {
    FontFace info;
  };
  struct Glyph {
    QPainterPath path;
    QRectF bounds;
  };
  const Glyph* Lookup(int face, char32_t ch) const;
  bool AddFace(const FontFace& info, const QRawFont* raw, const void* stroke_params);
  void Measure(int face);

  std::vector<Face> faces_;
  std::vector<int> digit_faces_;
  std::vector<int> bold_faces_;
  std::vector<int> all_faces_;
  std::map<std::pair<int, char32_t>, Glyph> glyphs_;
  std::map<int, StrokeFaceParams> stroke_params_;
};

}  // namespace plategen
