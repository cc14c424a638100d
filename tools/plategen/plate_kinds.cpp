#include "plate_kinds.h"

#include <algorithm>
#include <cstring>

#include "alphabet.h"
#include "platform/text.h"

namespace plategen {

namespace {

const std::vector<PlateKind> kKinds = {
    {0, "two rows, region name, light characters on green", 335, 170, false, true},
    {1, "two rows, region name, commercial, dark characters on yellow", 335, 170, false, false},
    {2, "two rows, region name, light characters on green, wide", 335, 170, true, true},
    {3, "two rows, region name, commercial, dark characters on yellow, wide", 335, 170, true, false},
    {4, "two rows without region, light characters on green", 335, 170, false, true},
    {6, "two rows without region, light characters on green, wide", 335, 170, true, true},
    {8, "short one row", 335, 155, false, false},
    {9, "long one row", 520, 110, false, false},
    {10, "long one row, stacked region, yellow", 520, 110, false, false},
    {11, "short one row, wide", 335, 155, true, false},
    {12, "two rows, region above, construction machine, light characters on green", 335, 170, false, true},
    {19, "long one row, eight characters", 520, 110, false, false},
};

// Regions of the plates that carry a region name (older plates predate 세종).
constexpr char kOldRegions[] = "bcdefghijklmnoqr";
// The usage letters a plate of each kind carries, as the station's plate rules accept
// them (a plate with another letter is refused as a misread):
//   private cars of the two-row plates with a region name: 가 to 무 of the four series;
//   private cars of the newer plates: 가 to 주 of the eight series;
//   rental cars: 하, 허, 호 (허 also on the older private plates);
//   commercial vehicles: 바, 사, 아, 자, and 배 for delivery.
// 차, 카, 타 and 파 are carried by no plate; the military letters are refused unless the
// station is set up for soldiers, so neither is drawn.
constexpr char kOldPrivateLetters[] = "abcdeghikmoqSTUuv678";
constexpr char kPrivateLetters[] = "abcdeghikmlnjfoqSTUrsXtuv6789w!x";
constexpr char kCommercialLetters[] = "yzAp";
constexpr char kRentalLetters[] = "CDE";
constexpr char kOldRentalLetter = 'D';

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
  double top = 0.0;     // the cell's top and height, fractions of the row's height
  double height = 1.0;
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
      const QRectF box(Jitter(x, 0.6), Jitter(y + c.top * h, 0.6), Jitter(w, 0.8), Jitter(h * c.height, 0.8));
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
      c.class_digits = Digits(rng, rng.Chance(0.1) ? 1 : 2, true);
      // Commercial plates carry the commercial letters only (a 버 there is read 바).
      if (kind == 1 || kind == 3) {
        c.letter = rng.Chance(0.85) ? Pick(rng, kCommercialLetters) : kDeliveryLetter;
      } else {
        c.letter = rng.Chance(0.95) ? Pick(rng, kOldPrivateLetters) : kOldRentalLetter;
      }
      break;
    case 10:
    case 12: {
      // Two-syllable regions; 세종 only on the newer one-row plate.
      const char* regions = kind == 10 ? "bcdefghijklmnoqrs" : kOldRegions;
      c.region = Pick(rng, regions);
      c.class_digits = Digits(rng, 2, true);
      c.letter = rng.Chance(0.8) ? Pick(rng, kCommercialLetters) : kDeliveryLetter;
      break;
    }
    case 19:
      c.class_digits = Digits(rng, 3, true);
      c.letter = rng.Chance(0.85) ? Pick(rng, kPrivateLetters) : Pick(rng, kRentalLetters);
      break;
    case 4:
    case 6:
      // The two-row plates without region carry the private letters only.
      c.class_digits = Digits(rng, 2, true);
      c.letter = Pick(rng, kPrivateLetters);
      break;
    default:
      c.class_digits = Digits(rng, 2, true);
      c.letter = rng.Chance(0.85) ? Pick(rng, kPrivateLetters) : Pick(rng, kRentalLetters);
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
  if (kind == 1 || kind == 3 || kind == 10) d.ground = Ground::Yellow;

  const RowCell letter_cell{Role::Letter, letter->ch, letter->code, 0, 0};
  auto with = [](RowCell c, double w, double gap) {
    c.width = w;
    c.gap_after = gap;
    return c;
  };
  // One row of class digits, the usage letter and the serial: digits `digit_w` wide with
  // `gap` between them, `before` and `after` around the letter; the letter's cell from
  // `letter_top` to `letter_top + letter_h` of the row's height.
  auto class_letter_serial = [&](double digit_w, double gap, double before, double letter_w, double after,
                                 double letter_top, double letter_h) {
    std::vector<RowCell> row = DigitCells(content.class_digits, digit_w, gap, before);
    RowCell l = with(letter_cell, letter_w, after);
    l.top = letter_top;
    l.height = letter_h;
    row.push_back(l);
    Append(row, DigitCells(content.serial, digit_w, gap, 0));
    return row;
  };
  auto region_cell = [&](const PlateChar& c, double w, double gap) {
    return RowCell{Role::Region, c.ch, c.code, w, gap};
  };
  Layout layout(d, rng);
  const double cx = d.width_mm / 2;
  // The layouts follow what the station's plate finder and readers measure on a plate
  // (rows, gaps and proportions in units of the digit row; docs/plate-models.md).
  switch (kind) {
    case 0:
    case 1:
    case 2:
    case 3: {
      // Upper row: the region name and its number over the first three serial digits;
      // lower row: a letter shorter than the digits, top-aligned with them, and the four
      // serial digits.
      std::vector<RowCell> upper = {region_cell(region->first, 40, 4), region_cell(region->second, 40, 14)};
      Append(upper, DigitCells(content.class_digits, 30, 4, 0));
      const double upper_w = 98 + 34.0 * static_cast<double>(content.class_digits.size()) - 4;
      layout.Row(upper, 82 + upper_w / 2, 14, 38);
      layout.Row({with(letter_cell, 46, 0)}, 53, 70, 57);
      layout.Row(DigitCells(content.serial, 50, 6, 0), 210, 70, 84);
      break;
    }
    case 4:
    case 6: {
      // Upper row: the class digits and, right of the serial's middle, the letter.
      std::vector<RowCell> upper = DigitCells(content.class_digits, 36, 4, 20);
      upper.push_back(with(letter_cell, 40, 0));
      layout.Row(upper, 161, 12, 48);
      layout.Row(DigitCells(content.serial, 65, 8, 0), cx, 68, 92);
      break;
    }
    case 8:
    case 11: {
      layout.Row(class_letter_serial(39, 6, 6, 38, 6, 0.12, 0.75), cx, 40, 78);
      break;
    }
    case 9: {
      // "12가 3456": a space of about a digit between the letter and the serial.
      layout.Row(class_letter_serial(52, 6, 6, 54, 48, 0.0, 1.0), 260, 13, 83);
      break;
    }
    case 10: {
      layout.Row({region_cell(region->first, 48, 0)}, 46, 14, 38);
      layout.Row({region_cell(region->second, 48, 0)}, 46, 58, 38);
      layout.Row(class_letter_serial(48, 5, 6, 50, 30, 0.0, 1.0), 285, 15, 81);
      break;
    }
    case 12: {
      // Region syllables far apart over the lower row (as wide as recogniser A's region
      // search expects them), narrow digits below; the letter 0.85 of the digits' height
      // and centred on them (recogniser A's letter locator takes a letter up to 61 pixels
      // high, the digits of its 350 x 149 plate stand about 67).
      layout.Row({region_cell(region->first, 42, 54), region_cell(region->second, 42, 0)}, 167.5, 12, 42);
      layout.Row(class_letter_serial(36, 6, 6, 40, 6, 0.075, 0.85), cx, 73, 76);
      break;
    }
    case 19: {
      // "123가 4567": the space after the letter is less than a digit.
      layout.Row(class_letter_serial(44, 8, 5, 48, 30, 0.0, 1.0), 270, 13, 83);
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
