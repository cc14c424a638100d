#include "plate_kinds.h"

#include <algorithm>
#include <cstring>

#include "alphabet.h"
#include "platform/text.h"

namespace plategen {

namespace {

const std::vector<PlateKind> kKinds = {
    {0, "two rows, region name, dark characters", 335, 170, false, false, true},
    {1, "two rows, region name, light characters on green", 335, 170, false, true, false},
    {2, "two rows, region name, dark characters, wide", 335, 170, true, false, true},
    {3, "two rows, region name, light characters on green, wide", 335, 170, true, true, false},
    {4, "two rows without region", 335, 170, false, false, true},
    {6, "two rows without region, wide", 335, 170, true, false, true},
    {8, "short one row", 335, 155, false, false, false},
    {9, "long one row", 520, 110, false, false, false},
    {10, "long one row, stacked region, yellow", 520, 110, false, false, false},
    {11, "short one row, wide", 335, 155, true, false, false},
    {12, "two rows, region above, yellow", 335, 170, false, false, true},
    {19, "long one row, eight characters", 520, 110, false, false, false},
};

// Regions of the plates that carry a region name (older plates predate 세종).
constexpr char kOldRegions[] = "bcdefghijklmnoqr";
// Letters by use: private cars; commercial; rental and delivery.
constexpr char kPrivateLetters[] = "abcdeghikmlnjfoqSTUrsXtuv6789w!x";
constexpr char kCommercialLetters[] = "yzApFGHI";
constexpr char kOtherLetters[] = "BCDE";

char Pick(Rng& rng, const char* set) { return set[rng.Below(static_cast<int>(std::strlen(set)))]; }

std::string Digits(Rng& rng, int n, bool first_nonzero) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>('0' + (i == 0 && first_nonzero ? rng.Between(1, 9) : rng.Below(10)));
  return s;
}

// A row of cells from left to right: widths and the gaps after each cell, millimetres.
struct RowCell {
  Role role;
  char32_t ch;
  char label;
  double width;
  double gap_after;
};

class Layout {
 public:
  Layout(PlateDescription& d, Rng* rng) : d_(d), rng_(rng) {}

  // Places the cells centred on centre_x (plus a jitter), rows y0 .. y0 + height.
  void Row(const std::vector<RowCell>& cells, double centre_x, double y0, double height) {
    double total = 0;
    for (size_t i = 0; i < cells.size(); ++i) total += cells[i].width + (i + 1 < cells.size() ? cells[i].gap_after : 0);
    const double scale = Jitter(1.0, 0.03);
    const double h = height * scale;
    double x = Jitter(centre_x, 2.5) - total * scale / 2;
    const double y = Jitter(y0 + (height - h) / 2, 1.5);
    for (const auto& c : cells) {
      const double w = c.width * scale;
      const QRectF box(Jitter(x, 0.6), Jitter(y, 0.6), Jitter(w, 0.8), Jitter(h, 0.8));
      d_.chars.push_back({c.role, c.ch, c.label, box});
      x += w + c.gap_after * scale;
    }
  }

 private:
  double Jitter(double v, double spread) { return rng_ ? v + rng_->Uniform(-spread, spread) : v; }

  PlateDescription& d_;
  Rng* rng_;
};

RowCell DigitCell(char d, double w, double gap) { return {Role::Digit, static_cast<char32_t>(d), d, w, gap}; }

std::vector<RowCell> DigitCells(const std::string& digits, double w, double gap, double gap_after_last) {
  std::vector<RowCell> cells;
  for (size_t i = 0; i < digits.size(); ++i) cells.push_back(DigitCell(digits[i], w, i + 1 < digits.size() ? gap : gap_after_last));
  return cells;
}

void Append(std::vector<RowCell>& a, const std::vector<RowCell>& b) { a.insert(a.end(), b.begin(), b.end()); }

}  // namespace

const std::vector<PlateKind>& PlateKinds() { return kKinds; }

const PlateKind* FindPlateKind(int kind) {
  for (const auto& k : kKinds)
    if (k.kind == kind) return &k;
  return nullptr;
}

PlateContent RandomContent(int kind, Rng& rng) {
  PlateContent c;
  c.serial = Digits(rng, 4, rng.Chance(0.9));
  switch (kind) {
    case 0:
    case 1:
    case 2:
    case 3:
      c.region = Pick(rng, kOldRegions);
      c.class_digits = Digits(rng, rng.Chance(0.2) ? 1 : 2, true);
      c.letter = kind == 0 || kind == 2 ? (rng.Chance(0.5) ? Pick(rng, kCommercialLetters) : Pick(rng, kPrivateLetters))
                                        : Pick(rng, kPrivateLetters);
      break;
    case 10:
    case 12: {
      // Two-syllable regions; 세종 only on the newer one-row plate.
      const char* regions = kind == 10 ? "bcdefghijklmnoqrs" : kOldRegions;
      c.region = Pick(rng, regions);
      c.class_digits = Digits(rng, 2, true);
      c.letter = rng.Chance(0.8) ? Pick(rng, kCommercialLetters) : 'B';
      break;
    }
    case 19:
      c.class_digits = Digits(rng, 3, true);
      c.letter = rng.Chance(0.85) ? Pick(rng, kPrivateLetters) : Pick(rng, kOtherLetters);
      break;
    default:
      c.class_digits = Digits(rng, 2, true);
      c.letter = rng.Chance(0.85) ? Pick(rng, kPrivateLetters) : Pick(rng, kOtherLetters);
      break;
  }
  return c;
}

std::string PlateTextCp949(int kind, const PlateContent& content) {
  std::string text;
  const RegionName* region = content.region ? FindRegionName(content.region) : nullptr;
  text += region ? region->cp949 : std::string("전국");
  std::string digits = content.class_digits;
  if (kind != 19 && digits.size() == 1) digits = "0" + digits;  // a one-digit region number reads as 0n
  text += digits;
  const PlateChar* letter = FindUsageLetter(content.letter);
  text += letter ? letter->cp949 : std::string("  ");
  text += content.serial;
  return text;
}

PlateDescription DescribePlate(int kind, const PlateContent& content, Rng* rng) {
  PlateDescription d;
  d.kind = -1;
  const PlateKind* k = FindPlateKind(kind);
  const PlateChar* letter = FindUsageLetter(content.letter);
  const RegionName* region = content.region ? FindRegionName(content.region) : nullptr;
  const bool needs_region = kind <= 3 || kind == 10 || kind == 12;
  const size_t class_count = kind == 19 ? 3 : 2;
  const bool class_ok = content.class_digits.size() == class_count || (kind <= 3 && content.class_digits.size() == 1);
  if (!k || !letter || (needs_region != (region != nullptr)) || !class_ok || content.serial.size() != 4) return d;
  d.kind = kind;
  d.width_mm = k->width_mm;
  d.height_mm = k->height_mm;
  d.content = content;
  d.ground = k->light_on_dark ? Ground::Green : Ground::White;
  if (kind == 10 || kind == 12) d.ground = Ground::Yellow;
  if ((kind == 0 || kind == 2) && std::strchr(kCommercialLetters, content.letter)) d.ground = Ground::Yellow;

  const RowCell letter_cell{Role::Letter, letter->ch, letter->code, 0, 0};
  auto with = [](RowCell c, double w, double gap) {
    c.width = w;
    c.gap_after = gap;
    return c;
  };
  // One row of class digits, the usage letter and the serial: digits `digit_w` wide with
  // `gap` between them, `spacing` around the letter.
  auto class_letter_serial = [&](double digit_w, double gap, double letter_w, double spacing) {
    std::vector<RowCell> row = DigitCells(content.class_digits, digit_w, gap, spacing);
    row.push_back(with(letter_cell, letter_w, spacing));
    Append(row, DigitCells(content.serial, digit_w, gap, 0));
    return row;
  };
  Layout layout(d, rng);
  const double cx = d.width_mm / 2;
  switch (kind) {
    case 0:
    case 1:
    case 2:
    case 3: {
      std::vector<RowCell> upper = {{Role::Region, region->first.ch, region->first.code, 44, 4},
                                    {Role::Region, region->second.ch, region->second.code, 44, 12}};
      Append(upper, DigitCells(content.class_digits, 30, 3, 0));
      layout.Row(upper, cx, 12, 48);
      std::vector<RowCell> lower = {with(letter_cell, 56, 10)};
      Append(lower, DigitCells(content.serial, 52, 3, 0));
      layout.Row(lower, cx, 68, 92);
      break;
    }
    case 4:
    case 6: {
      std::vector<RowCell> upper = DigitCells(content.class_digits, 30, 3, 8);
      upper.push_back(with(letter_cell, 46, 0));
      layout.Row(upper, cx, 12, 48);
      layout.Row(DigitCells(content.serial, 68, 6, 0), cx, 68, 92);
      break;
    }
    case 8:
    case 11: {
      layout.Row(class_letter_serial(36, 4, 44, 8), cx, 55, 85);
      break;
    }
    case 9: {
      layout.Row(class_letter_serial(56, 6, 58, 14), cx, 13, 84);
      break;
    }
    case 10: {
      layout.Row({{Role::Region, region->first.ch, region->first.code, 48, 0}}, 46, 14, 38);
      layout.Row({{Role::Region, region->second.ch, region->second.code, 48, 0}}, 46, 58, 38);
      layout.Row(class_letter_serial(52, 5, 54, 12), 293, 13, 84);
      break;
    }
    case 12: {
      layout.Row({{Role::Region, region->first.ch, region->first.code, 56, 10},
                  {Role::Region, region->second.ch, region->second.code, 56, 0}},
                 cx, 10, 46);
      layout.Row(class_letter_serial(36, 3, 44, 6), cx, 66, 92);
      break;
    }
    case 19: {
      layout.Row(class_letter_serial(48, 5, 52, 12), 278, 13, 84);
      break;
    }
    default:
      break;
  }
  d.text_cp949 = PlateTextCp949(kind, content);
  d.text_utf8 = platform::Cp949ToUtf8(d.text_cp949);
  return d;
}

}  // namespace plategen
