/*
 * Reads harvested samples back from disk: pairs of grey and binary PGM crops, and text lines of
 * layout vectors. The label comes from the two hex digits that start a file name or a line, and
 * further facts about a glyph come from fixed positions in its name. Entries that do not parse or
 * fit are skipped without a report, so a short result is the only sign of bad input.
 */
#include "harvest.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace learn {

namespace {

// Gives -1 unless the first two characters are hex digits, a check that also keeps stoi from
// throwing. "37_..." gives 55, the character '7'.
int HexByte(const std::string& s) {
  if (s.size() < 2 || !std::isxdigit(static_cast<unsigned char>(s[0])) || !std::isxdigit(static_cast<unsigned char>(s[1])))
    return -1;
  return std::stoi(s.substr(0, 2), nullptr, 16);
}

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

bool ReadPgm(const std::string& path, GlyphImage* image) {
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  if (!(f >> magic >> w >> h >> max) || magic != "P5" || max != 255 || w <= 0 || h <= 0 || w > 4096 || h > 4096)
    return false;
  f.get();  // the one whitespace byte after the header
  // From this point a failure leaves the image resized and perhaps partly filled, so callers have
  // to drop it.
  image->Reset(w, h);
  for (int y = 0; y < h; ++y)
    if (!f.read(reinterpret_cast<char*>(image->row(y)), w)) return false;
  return true;
}

std::vector<GlyphSample> ReadHarvestedGlyphs(const std::string& dir, const std::string& learn_name,
                                             const std::string& alphabet, int first_frames) {
  std::vector<GlyphSample> out;
  // The folder is the name up to its first dot: "pn_gray.lrn" gives "pn_gray".
  const std::filesystem::path folder = std::filesystem::path(dir) / learn_name.substr(0, learn_name.find('.'));
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return out;
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (EndsWith(name, ".pgm") && !EndsWith(name, ".bin.pgm")) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    const int label = HexByte(name);
    if (label <= 0 || alphabet.find(static_cast<char>(label)) == std::string::npos) continue;
    if (first_frames > 0) {
      // In "37_000030042_A000.pgm" characters 3 to 11 are the seed, and 30042 % 10000 = 42 is the
      // frame's index, kept when first_frames is at least 43.
      const std::string digits = name.size() > 12 ? name.substr(3, 9) : std::string{};
      if (digits.size() != 9 || digits.find_first_not_of("0123456789") != std::string::npos ||
          std::stoull(digits) % 10000 >= static_cast<unsigned long long>(first_frames))
        continue;
    }
    GlyphSample s;
    s.label = static_cast<char>(label);
    if (name.size() > 13 && name[12] == '_' && (name[13] == 'A' || name[13] == 'B')) s.reader = name[13];
    const std::string stem = name.substr(0, name.size() - 4);
    if (!ReadPgm((folder / name).string(), &s.grey) || !ReadPgm((folder / (stem + ".bin.pgm")).string(), &s.binary))
      continue;
    if (s.grey.width() != s.binary.width() || s.grey.height() != s.binary.height()) continue;
    out.push_back(std::move(s));
  }
  return out;
}

std::vector<LayoutVector> ReadHarvestedLayouts(const std::string& dir, const std::string& learn_name,
                                               const std::string& alphabet) {
  std::vector<LayoutVector> out;
  std::ifstream f(std::filesystem::path(dir) / (learn_name + ".txt"));
  std::string line;
  while (std::getline(f, line)) {
    std::istringstream in(line);
    std::string hex;
    LayoutVector v;
    if (!(in >> hex >> v.boxes)) continue;
    const int label = HexByte(hex);
    if (label <= 0 || alphabet.find(static_cast<char>(label)) == std::string::npos || v.boxes < 1 || v.boxes > 50) continue;
    v.label = static_cast<char>(label);
    int value = 0;
    while (in >> value) v.values.push_back(static_cast<uint8_t>(std::clamp(value, 0, 255)));
    // A line has to hold exactly four values a box, 12 for 3 boxes; otherwise it is dropped.
    if (v.values.size() == static_cast<size_t>(4 * v.boxes)) out.push_back(std::move(v));
  }
  return out;
}

}  // namespace learn
