// The plate finder's debug displays (drawing layer, debug level 2 or more) and its
// debug dumps: with a dump folder set, every call at debug level 2 or more writes the
// searched image, each binary level with its blobs, and the image with the hypotheses,
// match records and candidates as grey PGM pictures, plus a text list of the same, so
// that a missed plate can be looked at.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "plate/code_tables.h"
#include "plate/plate_debug.h"
#include "plate/plate_finder.h"

namespace plate {

namespace {

// A grey picture under construction.
struct Picture {
  // Width and height must stay declared before px: the constructor sizes px from them, and members
  // are initialised in declaration order. Pixels lie row after row with no padding, so (x, y) is
  // px[y * w + x].
  int w = 0;
  int h = 0;
  std::vector<uint8_t> px;

  // A negative size is taken as 0 and gives an empty picture. The product is formed in size_t, and
  // the picture starts all black.
  Picture(int width, int height) : w(std::max(width, 0)), h(std::max(height, 0)), px(static_cast<size_t>(w) * h, 0) {}

  // The source must offer at least h rows of w bytes, since nothing is checked here.
  void CopyFrom(Rows rows) {
    for (int y = 0; y < h; ++y) std::memcpy(&px[static_cast<size_t>(y) * w], rows[y], static_cast<size_t>(w));
  }
  // Points outside the picture are dropped silently. Box and MarkedBox rely on this for rectangles
  // that touch or cross the border.
  void Set(int x, int y, uint8_t v) {
    if (x >= 0 && y >= 0 && x < w && y < h) px[static_cast<size_t>(y) * w + x] = v;
  }
  // Outline of [x0, x1) x [y0, y1).
  void Box(const PixelRect& r, uint8_t v) {
    // The right and bottom ends are exclusive, so x0 = 10 and x1 = 14 paint columns 10 and 13.
    for (int x = r.x0; x < r.x1; ++x) {
      Set(x, r.y0, v);
      Set(x, r.y1 - 1, v);
    }
    for (int y = r.y0; y < r.y1; ++y) {
      Set(r.x0, y, v);
      Set(r.x1 - 1, y, v);
    }
  }
  // A box seen on any background: a dark outline inside a bright one.
  void MarkedBox(const PixelRect& r) {
    // The bright ring lies one pixel outside r on every side, so the inner ring still shows the
    // exact edge of the box.
    Box({r.x0 - 1, r.y0 - 1, r.x1 + 1, r.y1 + 1}, 255);
    Box(r, 0);
  }
  // Fails when the file can't be opened, when fewer bytes than expected go out, or when closing
  // fails. fclose stands first in the last test so that a short write still closes the file.
  bool Write(const std::string& path) const {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // A binary PGM header: width, height and the largest grey value, with the raw rows right
    // behind it. This is why px must have no padding.
    std::fprintf(f, "P5\n%d %d\n255\n", w, h);
    const size_t n = std::fwrite(px.data(), 1, px.size(), f);
    const bool ok = n == px.size();
    return std::fclose(f) == 0 && ok;
  }
};

// The serial is padded to six digits so that names sort in call order: serial 7 with "image.pgm"
// gives finder_000007_image.pgm. The buffer cuts a name off after 63 characters.
std::string DumpName(const std::string& folder, uint64_t serial, const std::string& what) {
  char name[64];
  std::snprintf(name, sizeof(name), "finder_%06llu_%s", static_cast<unsigned long long>(serial), what.c_str());
  return (std::filesystem::path(folder) / name).string();
}

}  // namespace

// Has to run before DumpLevels and DumpResult: it raises the serial that they put in their file
// names and creates the folder they write to.
void CPlateFinder::DumpStart() {
  ++m_dumpSerial;
  // With an error code the call doesn't throw. A folder that can't be made shows up merely as
  // pictures that fail to open, and recognition goes on.
  std::error_code ec;
  std::filesystem::create_directories(m_dumpFolder, ec);
  Picture image(m_width, m_height);
  image.CopyFrom(m_work.rows());
  image.Write(DumpName(m_dumpFolder, m_dumpSerial, "image.pgm"));
}

void CPlateFinder::DumpLevels(int set) const {
  for (int i = 0; i < kFinderLevels; ++i) {
    Picture level(m_width, m_height);
    // The bits are unpacked straight into the picture before any box is drawn, as they would
    // overwrite the outlines otherwise.
    for (int y = 0; y < m_height; ++y) UnpackRowBits(m_levelBits[set][i].row(y), m_width, &level.px[static_cast<size_t>(y) * m_width]);
    // Labelled blobs in mid grey, the kept (character-sized, widened) ones marked.
    for (int j = 0; j < m_blobCount[i]; ++j) level.Box(m_blobs[static_cast<size_t>(i)][static_cast<size_t>(j)], 96);
    for (int j = 0; j < m_keptCount[i]; ++j) level.MarkedBox(m_kept[static_cast<size_t>(i)][static_cast<size_t>(j)]);
    char what[32];
    // The set is part of the name, so both sets can be dumped under one serial without overwriting
    // each other, as in bright3.pgm and dark3.pgm.
    std::snprintf(what, sizeof(what), "%s%d.pgm", set == kBright ? "bright" : "dark", i);
    level.Write(DumpName(m_dumpFolder, m_dumpSerial, what));
  }
}

// The text list is collected in memory while the two pictures are drawn, then written in one go at
// the end.
void CPlateFinder::DumpResult(const PLATECANDINFO* cands) const {
  const int sc = scale();
  Picture hyps(m_width, m_height);
  hyps.CopyFrom(m_work.rows());
  std::string text;
  char line[256];
  std::snprintf(line, sizeof(line), "image %d x %d scale %d\n", m_width, m_height, sc);
  text += line;
  for (int k = 0; k < kPlateKindCount; ++k) {
    for (int i = 0; i < m_countA[k]; ++i) {
      const PLATEHYPOINFO& h = m_hypA[static_cast<size_t>(k)][static_cast<size_t>(i)];
      for (int j = 0; j < std::min<int>(h.byCount, 10); ++j) hyps.Box(h.rcChar[j], 255);
      std::snprintf(line, sizeof(line), "hyp kind %d #%d level %d variant %d boxes %d first (%d,%d,%d,%d) group %d\n",
                    k, i, h.byLevel, h.byVariant, h.byCount, h.rcChar[0].x0, h.rcChar[0].y0, h.rcChar[0].x1,
                    h.rcChar[0].y1, h.byGroup);
      text += line;
    }
    for (int r = 0; r < m_matchCount[k]; ++r) {
      const PLATEMATCHINFO& m = m_match[k][r];
      // A record with a score of 0 or less appears in the text list but isn't drawn.
      if (m.nScore > 0) hyps.MarkedBox(m.rcBox);
      std::snprintf(line, sizeof(line), "match kind %d #%d box (%d,%d,%d,%d) score %d level %d tall %d\n", m.byKind, r,
                    m.rcBox.x0, m.rcBox.y0, m.rcBox.x1, m.rcBox.y1, m.nScore, m.nLevel, m.bTall);
      text += line;
    }
  }
  hyps.Write(DumpName(m_dumpFolder, m_dumpSerial, "hypotheses.pgm"));

  Picture result(m_width, m_height);
  result.CopyFrom(m_work.rows());
  // At least one and at most twelve entries are looked at, whatever m_maxCand says, and the first
  // absent one ends the list.
  for (int c = 0; c < std::clamp(m_maxCand, 1, 12); ++c) {
    const PLATECANDINFO& cand = cands[c];
    if (!cand.bPresent) break;
    // Candidate coordinates are sc times those of the work image, so at scale 2 a left edge of 300
    // is drawn at 150. The text line keeps the undivided values.
    const PixelRect box{cand.rcPlate.x0 / sc, cand.rcPlate.y0 / sc, cand.rcPlate.x1 / sc, cand.rcPlate.y1 / sc};
    result.MarkedBox(box);
    std::snprintf(line, sizeof(line), "cand %d kind %d plate (%d,%d,%d,%d) chars (%d,%d,%d,%d) gray %d tall %d\n", c,
                  cand.pl_attr, cand.rcPlate.x0, cand.rcPlate.y0, cand.rcPlate.x1, cand.rcPlate.y1, cand.rcChars.x0,
                  cand.rcChars.y0, cand.rcChars.x1, cand.rcChars.y1, cand.byFinderGray, cand.bTall);
    text += line;
  }
  result.Write(DumpName(m_dumpFolder, m_dumpSerial, "candidates.pgm"));
  std::snprintf(line, sizeof(line), "refused seeds %llu members %llu window boxes %llu kept blobs %llu\n",
                static_cast<unsigned long long>(m_refused.seeds), static_cast<unsigned long long>(m_refused.members),
                static_cast<unsigned long long>(m_refused.windowBoxes),
                static_cast<unsigned long long>(m_refused.keptBlobs));
  text += line;
  if (FILE* f = std::fopen(DumpName(m_dumpFolder, m_dumpSerial, "list.txt").c_str(), "w")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
}

void CPlateFinder::ShowMatchTable(const char* title) const {
  DisplayText(m_drawX, 600, title, 1);
  // Row table over the work image for the plate crops of the records.
  std::vector<uint8_t*> crop_rows(static_cast<size_t>(std::max(m_height, 1)));
  // Counts over all kinds together, so that the records share one grid.
  int shown = 0;
  Rows work = m_work.rows();
  for (int k = 0; k < kPlateKindCount; ++k)
    for (int r = 0; r < m_matchCount[k]; ++r) {
      const PLATEMATCHINFO& m = m_match[k][r];
      PixelRect box{};
      GetPlateBoxFromMatch(m, &box, 0);
      const int bw = box.x1 - box.x0;
      const int bh = box.y1 - box.y0;
      // Four records to a row: the sixth (shown = 5) lands at x = 310, y = 750.
      const int x = 10 + 300 * (shown % 4);
      const int y = 630 + 120 * (shown / 4);
      if (bw > 0 && bh > 0) {
        // These are pointers into the work image, not copies, so the crop costs no pixel memory.
        for (int j = 0; j < bh; ++j) crop_rows[static_cast<size_t>(j)] = work[box.y0 + j] + box.x0;
        DisplayGrayRows(x, y + 20, crop_rows.data(), bw, bh, 1.0f);
      }
      std::snprintf(m_text, sizeof(m_text), "%d", m.nScore);
      DisplayText(x, y, m_text, 0);
      // Height over width, with 0 standing in when the box has no width.
      const float hr = bw > 0 ? static_cast<float>(bh) / static_cast<float>(bw) : 0.0f;
      std::snprintf(m_text, sizeof(m_text), "%d %3.1f %3.1f", bw, hr, m.fMeanSlope);
      DisplayText(x + 40, y, m_text, 0);
      ++shown;
    }
  PlateRecogStageHook();
}

void CPlateFinder::PrintCharAttributes(int index, const PixelRect& box, int kind, const PLATESEGINFO& seg,
                                       const PLATECANDINFO& cand) const {
  std::snprintf(m_text, sizeof(m_text), "attr[%1d] %3d %4.2f %4.2f", index, kind, cand.fSlant, cand.fSlope);
  DisplayText(700, 150 * index + 50, m_text, 0);
  const int bw = box.x1 - box.x0;
  const int bh = box.y1 - box.y0;
  // The text above is shown even for an empty box. Without this return a negative height would
  // turn into a huge vector size below.
  if (bw <= 0 || bh <= 0) return;
  std::vector<uint8_t*> crop_rows(static_cast<size_t>(bh));
  Rows work = m_work.rows();
  for (int j = 0; j < bh; ++j) crop_rows[static_cast<size_t>(j)] = work[box.y0 + j] + box.x0;
  DisplayGrayRows(700, 150 * index + 70, crop_rows.data(), bw, bh, 2.0f);
  const int sc = scale();
  // The character boxes are drawn from the same origin and at the same zoom as the crop, without
  // taking box.x0 off, so they count as relative to the crop.
  for (int j = 0; j < std::min<int>(seg.byCount, 4); ++j) {
    const PixelRect& r = seg.rcChar[j];
    DisplayRectScaled(700, 150 * index + 70, r.x0 / sc, r.y0 / sc, r.x1 / sc, r.y1 / sc, 3, 2.0f);
  }
}

}  // namespace plate
