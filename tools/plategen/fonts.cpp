/*
 * Loads the faces that glyphs are drawn from, as outlines and ink bounds keyed by face index and
 * character. The constructor takes training fonts and stroke faces first, then the held-out ones;
 * AddFace refuses a face that lacks a needed character and has Measure set the weight and digit
 * flags of the others. Drawing pools hold indices into the face list, split into all, bold and
 * digit faces. The static selection functions only refill these pools for the whole process, so
 * face indices stay the same after loading.
 */
#include "fonts.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>

#include "alphabet.h"
#include "stroke_face.h"

namespace plategen {

// Does nothing when an application already exists, so a program with its own GUI keeps it.
// Otherwise it must run before the first use of Qt fonts.
void EnsureGuiApplication() {
  if (QGuiApplication::instance()) return;
  // Qt reads the platform name when the application is constructed, so it has to be set first. A
  // choice already in the environment is kept.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // QGuiApplication keeps a reference to argc and uses argv for its whole life, hence the statics.
  static int argc = 1;
  static char name[] = "tarvelo-plategen";
  static char* argv[] = {name, nullptr};
  new QGuiApplication(argc, argv);
  // Deleted at exit, after the font library (made later, so destroyed earlier).
  std::atexit([] { delete QGuiApplication::instance(); });
}

const std::vector<std::string>& TrainingFontPackages() {
  static const std::vector<std::string> packages = {"fonts-nanum",       "fonts-nanum-extra",    "fonts-alee",
                                                     "fonts-lexi-gulim",  "fonts-lexi-saebom",    "fonts-naver-d2coding",
                                                     "fonts-unfonts-extra"};
  return packages;
}

namespace {

// Stroke faces of each set, and the streams their parameters come from.
constexpr int kTrainingStrokeFaces = 24;
constexpr int kHeldOutStrokeFaces = 12;
constexpr uint64_t kTrainingStrokeStream = 1;
// A stream of its own, so the held-out stroke faces are not simply the first twelve training ones
// again.
constexpr uint64_t kHeldOutStrokeStream = 2;

// Held by the three functions that rewrite the pools, so that two of them cannot mix their
// selections.
std::mutex g_exclude_mutex;
std::string g_excluded_family;

// Every character a plate or a glyph of the trainer may need, and those a face must draw
// to count as Korean.
std::u32string PlateCharacters() {
  // The digits and the Hangul are compulsory for a face; AddFace lets the Latin letters be absent.
  std::u32string chars = U"0123456789KOR";
  for (const auto& l : UsageLetters()) chars += l.ch;
  for (const auto& s : RegionSyllables()) chars += s.ch;
  chars += U'\uAD6D';  // 국
  return chars;
}

bool IsFontFile(const std::string& path) {
  const auto dot = path.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = path.substr(dot + 1);
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // bytes of non-ASCII file names can have.
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == "ttf" || ext == "otf" || ext == "ttc";
}

// The font files a Debian package installed (its file list in dpkg's database).
std::vector<std::string> PackageFontFiles(const std::string& package) {
  std::vector<std::string> files;
  // dpkg puts the architecture into the list's name for some packages. The first list that opens
  // is used and the rest are not tried; a package that is not installed gives no files.
  for (const std::string suffix : {"", ":all", ":amd64", ":arm64"}) {
    std::ifstream in("/var/lib/dpkg/info/" + package + suffix + ".list");
    if (!in) continue;
    std::string line;
    while (std::getline(in, line))
      if (IsFontFile(line) && std::filesystem::is_regular_file(line)) files.push_back(line);
    break;
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> FontFilesUnder(const std::string& dir) {
  std::vector<std::string> files;
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) return files;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file(ec) && IsFontFile(it->path().string())) files.push_back(it->path().string());
  // Directory order is unspecified. Face indices follow the file order, so sorting keeps them, and
  // what is drawn from a seed, repeatable on one set of fonts.
  std::sort(files.begin(), files.end());
  return files;
}

// The family of a font file: its name without the weight or style at the end.
std::string FamilyOf(const std::string& path) {
  std::string name = std::filesystem::path(path).stem().string();
  // The version goes first, since it would hide a style in front of it: "NameBold-Ver1.2" becomes
  // "NameBold" and then "Name".
  if (const auto ver = name.find("-Ver"); ver != std::string::npos) name = name.substr(0, ver);
  // Longer endings stand before the shorter ones they contain: with "Light" tried first,
  // "UltraLight" would leave "Ultra", which no entry removes.
  static const char* const kSuffixes[] = {"UltraLight", "ExtraBold", "Light", "Bold", "EcoR", "Regular",
                                          "EB",         "B",         "R",     "L"};
  for (bool changed = true; changed;) {
    changed = false;
    for (const char* suffix : kSuffixes) {
      const size_t n = std::strlen(suffix);
      // At least three characters must remain before the suffix, so a short name that happens to
      // end in "B" or "L" is not eaten up.
      if (name.size() > n + 2 && name.compare(name.size() - n, n, suffix) == 0) {
        name.resize(name.size() - n);
        while (!name.empty() && (name.back() == '_' || name.back() == '-')) name.pop_back();
        changed = true;
        break;
      }
    }
  }
  return name;
}

}  // namespace

const FontLibrary& FontLibrary::Instance() {
  static const FontLibrary library;
  return library;
}

namespace {
// Fills the pools with the training faces that `keep` accepts.
template <typename Keep>
void SelectTrainingFaces(const FontLibrary& library, std::vector<int>& digit, std::vector<int>& bold, std::vector<int>& all,
                         Keep keep) {
  // Each selection starts from the full face list, not from the previous pools, so a later call
  // replaces an earlier one and does not narrow it further.
  digit.clear();
  bold.clear();
  all.clear();
  for (int i = 0; i < library.face_count(); ++i) {
    const FontFace& f = library.face(i);
    if (!f.training || !keep(f)) continue;
    all.push_back(i);
    if (f.bold) bold.push_back(i);
    if (f.digits) digit.push_back(i);
  }
}
}  // namespace

// The faces stay loaded and only leave the pools. An empty name excludes no face that has a
// family, which brings the full training pools back.
void FontLibrary::ExcludeTrainingFamily(const std::string& family) {
  std::lock_guard<std::mutex> lock(g_exclude_mutex);
  g_excluded_family = family;
  FontLibrary& lib = const_cast<FontLibrary&>(Instance());
  SelectTrainingFaces(lib, lib.digit_faces_, lib.bold_faces_, lib.all_faces_,
                      [&](const FontFace& f) { return f.family != family; });
}

// The name has to match a training family exactly, as training_families() lists them; any other
// leaves the pools empty.
void FontLibrary::OnlyTrainingFamily(const std::string& family) {
  std::lock_guard<std::mutex> lock(g_exclude_mutex);
  FontLibrary& lib = const_cast<FontLibrary&>(Instance());
  SelectTrainingFaces(lib, lib.digit_faces_, lib.bold_faces_, lib.all_faces_,
                      [&](const FontFace& f) { return f.family == family; });
}

// Swaps the pools over to faces not used in training, all of them when the name is empty. Code
// that draws from the pools then sees held-out faces until another selection is made.
void FontLibrary::DrawFromHeldOutFaces(const std::string& family) {
  std::lock_guard<std::mutex> lock(g_exclude_mutex);
  FontLibrary& lib = const_cast<FontLibrary&>(Instance());
  lib.digit_faces_.clear();
  lib.bold_faces_.clear();
  lib.all_faces_.clear();
  for (int i = 0; i < lib.face_count(); ++i) {
    const FontFace& f = lib.face(i);
    if (f.training || (!family.empty() && f.family != family)) continue;
    lib.all_faces_.push_back(i);
    if (f.bold) lib.bold_faces_.push_back(i);
    if (f.digits) lib.digit_faces_.push_back(i);
  }
}

// Takes the outlines from raw if it is given and otherwise from stroke_params, so one of the two
// must be non-null. Glyphs gather in a local map first: a face refused halfway leaves nothing
// behind in the library.
bool FontLibrary::AddFace(const FontFace& info, const QRawFont* raw, const void* stroke_params) {
  const std::u32string chars = PlateCharacters();
  const int index = static_cast<int>(faces_.size());
  std::map<std::pair<int, char32_t>, Glyph> glyphs;
  for (char32_t ch : chars) {
    Glyph g;
    if (raw) {
      const QString s = QString::fromUcs4(&ch, 1);
      const QList<quint32> ids = raw->glyphIndexesForString(s);
      // Glyph 0 is the font's placeholder for a missing character, so it counts as absent, as does
      // a character that does not map to exactly one glyph.
      if (ids.size() == 1 && ids[0] != 0) g.path = raw->pathForGlyph(ids[0]);
    } else {
      g.path = StrokeFaceOutline(*static_cast<const StrokeFaceParams*>(stroke_params), ch);
    }
    g.bounds = g.path.boundingRect();
    const bool latin = ch == U'K' || ch == U'O' || ch == U'R';
    if (g.path.isEmpty() || g.bounds.width() <= 0 || g.bounds.height() <= 0) {
      // A missing K, O or R is tolerated; looking it up later finds nothing.
      if (latin) continue;
      if (std::getenv("TARVELO_FONT_DEBUG")) std::fprintf(stderr, "%s lacks U+%04X\n", info.name.c_str(), static_cast<unsigned>(ch));
      return false;  // not a Korean face of plates
    }
    glyphs.emplace(std::make_pair(index, ch), g);
  }
  // The new face lands at the index already used in the glyph keys. Both the face and its glyphs
  // must be stored before Measure, which reads them back by that index.
  faces_.push_back({info});
  glyphs_.merge(glyphs);
  if (stroke_params) stroke_params_[index] = *static_cast<const StrokeFaceParams*>(stroke_params);
  Measure(index);
  return true;
}

// Weight and digit shape of a face, from its digits drawn 100 pixels high.
void FontLibrary::Measure(int face) {
  FontFace& info = faces_[static_cast<size_t>(face)].info;
  double weight = 0;
  int n = 0;
  for (char32_t d = U'0'; d <= U'9'; ++d) {
    const Glyph* g = Lookup(face, d);
    if (!g) continue;
    // Scales the ink of the digit to 100 pixels high. The image's 104 rows leave a margin of 2 at
    // top and bottom, so the neighbour tests below can skip the border.
    const double scale = 100.0 / g->bounds.height();
    const int w = static_cast<int>(std::ceil(g->bounds.width() * scale)) + 4;
    QImage img(w, 104, QImage::Format_Grayscale8);
    img.fill(0);
    QPainter p(&img);
    // Without antialiasing a pixel is either ink or empty, which the area and edge counts rely on.
    p.setRenderHint(QPainter::Antialiasing, false);
    QTransform t;
    // The calls apply to a point in reverse order: the ink's corner moves to the origin, is
    // scaled, and then shifted by the margin.
    t.translate(2, 2);
    t.scale(scale, scale);
    t.translate(-g->bounds.left(), -g->bounds.top());
    p.fillPath(t.map(g->path), Qt::white);
    p.end();
    int64_t area = 0, edge = 0;
    for (int y = 1; y + 1 < img.height(); ++y) {
      const uchar* r = img.constScanLine(y);
      const uchar* up = img.constScanLine(y - 1);
      const uchar* dn = img.constScanLine(y + 1);
      for (int x = 1; x + 1 < w; ++x) {
        if (!r[x]) continue;
        ++area;
        if (!r[x - 1] || !r[x + 1] || !up[x] || !dn[x]) ++edge;
      }
    }
    if (edge > 0) {
      // A stroke's edge pixels run along both sides, so twice the area over the edge is about its
      // width. A stroke 12 wide and 80 long has area 960 and some 160 edge pixels: 2 x 960 / 160 /
      // 100 = 0.12 of the digit's height.
      weight += 2.0 * static_cast<double>(area) / static_cast<double>(edge) / 100.0;
      ++n;
    }
    if (d == U'0') {
      // A plate zero is an empty ring: no dot, slash or stroke in its middle.
      int64_t inside = 0, total = 0;
      for (int y = 40; y < 64; ++y)
        for (int x = static_cast<int>(w * 0.38); x < static_cast<int>(w * 0.62); ++x) {
          ++total;
          if (img.constScanLine(y)[x]) ++inside;
        }
      // Under 2 percent ink is allowed in the middle. With w = 64 the window is 24 rows by 15
      // columns, 360 pixels, so 7 inked ones pass and 8 do not.
      info.digits = total > 0 && inside * 50 < total;
    }
  }
  info.weight = n ? weight / n : 0.0;
  // Bold means a mean stroke of at least a tenth of the digit's height, whatever the font's name
  // says.
  info.bold = info.weight >= 0.1;
}

FontLibrary::FontLibrary() {
  EnsureGuiApplication();
  std::set<std::string> training_files;
  // Training faces: the files the training packages installed, or every face of
  // $TARVELO_FONT_DIR when it is set.
  std::vector<std::string> training;
  // A variable that is set but empty counts as unset.
  if (const char* dir = std::getenv("TARVELO_FONT_DIR"); dir && *dir) {
    training = FontFilesUnder(dir);
  } else {
    for (const auto& package : TrainingFontPackages())
      for (const auto& f : PackageFontFiles(package)) training.push_back(f);
  }
  auto add_file = [&](const std::string& path, bool is_training) {
    // Files Qt cannot read are skipped, and AddFace's refusal is ignored: such a face is simply
    // not in the library.
    QRawFont raw(QString::fromStdString(path), 100.0);
    if (!raw.isValid()) return;
    FontFace info;
    info.file = path;
    info.name = std::filesystem::path(path).stem().string();
    info.family = FamilyOf(path);
    info.training = is_training;
    AddFace(info, &raw, nullptr);
  };
  for (const auto& f : training) {
    // Drops a file listed twice. The set also serves the held-out scan below, which passes over
    // these paths so that a training file is not loaded again as held-out.
    if (!training_files.insert(f).second) continue;
    add_file(f, true);
  }
  for (int i = 0; i < kTrainingStrokeFaces; ++i) {
    const StrokeFaceParams p = StrokeFaceFromSeed(kTrainingStrokeStream, i);
    FontFace info;
    info.name = StrokeFaceName(p);
    info.family = "PlateStroke";
    info.stroke_face = true;
    AddFace(info, nullptr, &p);
  }
  // Held-out faces: every other Korean face of the machine.
  for (const char* root : {"/usr/share/fonts", "/usr/local/share/fonts"})
    for (const auto& f : FontFilesUnder(root))
      if (!training_files.count(f)) add_file(f, false);
  for (int i = 0; i < kHeldOutStrokeFaces; ++i) {
    const StrokeFaceParams p = StrokeFaceFromSeed(kHeldOutStrokeStream, i);
    FontFace info;
    info.name = StrokeFaceName(p);
    info.family = "PlateStrokeHeldOut";
    info.stroke_face = true;
    info.training = false;
    AddFace(info, nullptr, &p);
  }
  // The pools are filled last, when every face has its measured flags.
  for (int i = 0; i < face_count(); ++i) {
    const FontFace& f = face(i);
    if (!f.training) continue;
    all_faces_.push_back(i);
    if (f.bold) bold_faces_.push_back(i);
    if (f.digits) digit_faces_.push_back(i);
  }
  // Without any training face, or without a bold one, the process ends here with status 2.
  if (all_faces_.empty() || bold_faces_.empty()) {
    std::fprintf(stderr, "no Korean training face found (packages %s ...)\n", TrainingFontPackages()[0].c_str());
    std::exit(2);
  }
}

// Goes by the faces' own flags and not by the pools, so excluding a family does not change the
// result.
std::vector<int> FontLibrary::faces_of(FaceSet set, bool digits) const {
  std::vector<int> out;
  for (int i = 0; i < face_count(); ++i) {
    const FontFace& f = face(i);
    if (set == FaceSet::Training && !f.training) continue;
    if (set == FaceSet::HeldOut && f.training) continue;
    if (digits && !f.digits) continue;
    out.push_back(i);
  }
  return out;
}

// Families come in the order their first face was loaded, and include one currently excluded from
// the pools.
std::vector<std::string> FontLibrary::training_families() const {
  std::vector<std::string> out;
  for (int i = 0; i < face_count(); ++i) {
    const FontFace& f = face(i);
    if (f.training && std::find(out.begin(), out.end(), f.family) == out.end()) out.push_back(f.family);
  }
  return out;
}

// Null when the face lacks the character; Outline and InkBounds turn that into an empty path and
// an empty rectangle.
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

// Null for a face that came from a font file, since only stroke faces have parameters stored.
const StrokeFaceParams* FontLibrary::StrokeParams(int face) const {
  const auto it = stroke_params_.find(face);
  return it == stroke_params_.end() ? nullptr : &it->second;
}

}  // namespace plategen
