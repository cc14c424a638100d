/*
 * Builds a plate candidate from a generated frame and measures a recogniser's reading of it.
 * MakeCandidateCrop renders the frame, picks the digit boxes, works out whether the characters are
 * dark, inverts the image where the finder's search needs it, and fills the candidate record, the
 * segments and the window. ReadWithRecogA then runs the reader on that crop and compares the text
 * field by field. Both use CutWindow, which depends on the candidate's corner and the work image
 * being set first.
 */
#include "candidate_crop.h"

#include <algorithm>
#include <cstring>

#include "fonts.h"
#include "plate_kinds.h"

namespace plateread {

// Only drawn kinds 0 to 3 depend on the polarity: drawn kind 2 gives 3 with dark characters and 0
// with light ones. The other listed kinds map to one finder kind each, and a kind without a case
// gives -1.
int FinderKind(int drawn_kind, bool dark_characters) {
  switch (drawn_kind) {
    case 0:
    case 1:
    case 2:
    case 3:
      return dark_characters ? 3 : 0;
    case 4:
    case 6:
      return 4;
    case 8:
    case 11:
      return 8;
    case 9:
    case 10:
      return 9;
    case 12:
      return 12;
    case 19:
      return 19;
    default:
      return -1;
  }
}

// Takes the polarity measured on the frame before inversion. Drawn kind 9 with light characters is
// inverted to make them dark, and drawn kind 6 with dark characters to make them light.
bool InvertedForFinder(int drawn_kind, bool dark_characters) {
  switch (drawn_kind) {
    case 4:
    case 6:
    case 12:
      return dark_characters;
    case 8:
    case 9:
    case 10:
    case 11:
    case 19:
      return !dark_characters;
    default:
      return false;
  }
}

// Starts from the default options, so a frame option not set here keeps its default value.
CropOptions CropOptions::Gentle() {
  CropOptions o;
  o.frame.max_yaw_deg = 0.0;
  o.frame.max_pitch_deg = 0.0;
  o.frame.max_roll_deg = 0.0;
  o.frame.max_blur = 0.5;
  o.frame.min_noise = 1.0;
  o.frame.max_noise = 2.0;
  o.frame.min_contrast = 0.9;
  o.frame.max_contrast = 1.0;
  o.frame.night_chance = 0.0;
  // None of the road and camera effects: no shear, motion blur, dirt, shadow, glare,
  // faded paint or JPEG loss.
  o.frame.max_shear = 0.0;
  o.frame.motion_chance = 0.0;
  o.frame.dirt_chance = 0.0;
  o.frame.shadow_chance = 0.0;
  o.frame.glare_chance = 0.0;
  o.frame.low_contrast_chance = 0.0;
  o.frame.min_jpeg_quality = 0;
  o.frame.max_jpeg_quality = 0;
  return o;
}

// Window position (r, q) shows work pixel (wTop + r, wLeft + q), and positions outside the work
// image become 0. With wLeft 40, column -100 falls on work column -60 and is 0, while column -40
// is work column 0. The row index is shifted by 100 but the column is not, because the table's row
// pointers already start 100 bytes in.
void CandidateCrop::CutWindow() {
  const int x = candidate.wLeft;
  const int y = candidate.wTop;
  for (int r = -100; r < 600; ++r) {
    uint8_t* row = window_table[static_cast<size_t>(r + 100)];
    for (int q = -100; q < 600; ++q) {
      const int wy = y + r;
      const int wx = x + q;
      row[q] = (wy >= 0 && wy < work_height && wx >= 0 && wx < work_width)
                   ? work[static_cast<size_t>(wy) * work_width + wx]
                   : 0;
    }
  }
}

// Every check that can fail comes before the first write to *out, so on false the caller's crop is
// unchanged.
bool MakeCandidateCrop(uint64_t seed, int drawn_kind, const CropOptions& options, CandidateCrop* out) {
  plategen::EnsureGuiApplication();
  plategen::FrameOptions fo = options.frame;
  fo.kind = drawn_kind;
  plategen::Frame frame = plategen::RenderFrame(seed, fo);
  const plategen::FrameTruth& t = frame.truth;
  if (t.kind != drawn_kind) return false;

  // The characters the finder lines up: the roles of the drawn cells follow from the
  // plate description, made from the seed exactly as the frame makes it.
  if (!plategen::FindPlateKind(drawn_kind)) return false;
  const int n_chars = static_cast<int>(t.char_boxes.size());
  std::vector<int> digit_index;
  {
    // The seed constant and the child numbers, 1 for the content and 2 for the layout, have to
    // match those the frame renderer uses. The positions found in this description index the
    // frame's character boxes, so both must list the same characters in the same order.
    plategen::Rng rng(plategen::DeriveSeed(seed, {0x46524D45u}));
    plategen::Rng content_rng = rng.Child(1);
    const plategen::PlateContent content =
        fo.content ? *fo.content : plategen::RandomContent(drawn_kind, content_rng);
    plategen::Rng layout_rng = rng.Child(2);
    const plategen::PlateDescription d = plategen::DescribePlate(drawn_kind, content, &layout_rng);
    if (static_cast<int>(d.chars.size()) != n_chars) return false;
    for (int i = 0; i < n_chars; ++i)
      if (d.chars[static_cast<size_t>(i)].role == plategen::Role::Digit) digit_index.push_back(i);
  }
  std::vector<plate::PixelRect> digits;
  // Two-row plates with a region or class row: the four serial digits only.
  if (drawn_kind <= 6 && digit_index.size() > 4) digit_index.erase(digit_index.begin(), digit_index.end() - 4);
  for (int i : digit_index) digits.push_back(t.char_boxes[static_cast<size_t>(i)]);
  // At least one digit is needed because front() and back() are taken below.
  if (digits.empty() || digits.size() > 10) return false;

  // Dark or light characters: the ink boxes against the rest of the plate.
  const plate::PixelRect& plate_box = t.plate_box;
  // Two brightness sums over the part of the plate box inside the frame: pixels in the chosen
  // digit boxes, and the rest of the plate, which includes characters that are not among those
  // digits.
  int64_t ink_sum = 0, ink_count = 0, all_sum = 0, all_count = 0;
  for (int y = std::max(plate_box.y0, 0); y < std::min(plate_box.y1, t.height); ++y)
    for (int x = std::max(plate_box.x0, 0); x < std::min(plate_box.x1, t.width); ++x) {
      const int v = frame.pixels[static_cast<size_t>(y) * t.width + x];
      bool in_ink = false;
      for (const auto& b : digits) in_ink = in_ink || (x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1);
      (in_ink ? ink_sum : all_sum) += v;
      ++(in_ink ? ink_count : all_count);
    }
  // Compares the two mean levels by cross-multiplying, without a division. With 100 ink pixels
  // summing to 5000 and 300 others summing to 45000, 1500000 is less than 4500000, so the
  // characters are dark. If either area is empty the result is false.
  const bool dark = ink_count && all_count && ink_sum * all_count < all_sum * ink_count;

  CandidateCrop& c = *out;
  c = CandidateCrop{};
  c.truth = t;
  c.drawn_kind = drawn_kind;
  c.dark_characters = dark;
  c.expected = t.text_cp949;
  c.work_width = t.width;
  c.work_height = t.height;
  // Only the pixels are moved out of the frame; t refers to its truth and stays usable below.
  c.work = std::move(frame.pixels);
  if (InvertedForFinder(drawn_kind, dark))
    for (uint8_t& v : c.work) v = static_cast<uint8_t>(255 - v);
  // The row tables hold pointers into work and window, so neither buffer may be resized once they
  // are filled.
  c.work_rows.resize(static_cast<size_t>(c.work_height));
  for (int y = 0; y < c.work_height; ++y) c.work_rows[static_cast<size_t>(y)] = c.work.data() + static_cast<size_t>(y) * c.work_width;
  c.window.assign(700u * 700u, 0);
  c.window_table.resize(700);
  // Each pointer skips 100 columns and window_image() skips 100 rows, so its element [0][0] is
  // byte 100 * 700 + 100 = 70100 of the window.
  for (int r = 0; r < 700; ++r) c.window_table[static_cast<size_t>(r)] = c.window.data() + static_cast<size_t>(r) * 700 + 100;

  const plate::PixelRect& pb = t.plate_box;
  plate::PLATECANDINFO& cand = c.candidate;
  cand.pl_attr = static_cast<uint8_t>(FinderKind(drawn_kind, dark));
  cand.byScale = 2;
  cand.wLeft = static_cast<uint16_t>(std::max(pb.x0, 0));
  cand.wTop = static_cast<uint16_t>(std::max(pb.y0, 0));
  cand.byGray = 1;
  cand.bPresent = 1;
  cand.wWidth = static_cast<uint16_t>(pb.x1 - pb.x0);
  cand.wHeight = static_cast<uint16_t>(pb.y1 - pb.y0);
  cand.rcPlate = pb;
  plate::PixelRect span = digits.front();
  for (const auto& b : digits) {
    span.x0 = std::min(span.x0, b.x0);
    span.y0 = std::min(span.y0, b.y0);
    span.x1 = std::max(span.x1, b.x1);
    span.y1 = std::max(span.y1, b.y1);
  }
  cand.rcChars = span;
  const plate::PixelRect& first = digits.front();
  const plate::PixelRect& last = digits.back();
  // The slope is the rise over the run between the left top corners of the first and last digit:
  // from (100, 200) to (300, 210) it is 10 / 200 = 0.05. Equal left edges, as with a single digit,
  // give 0 instead of a division by zero.
  cand.fSlope = last.x0 != first.x0 ? static_cast<float>(last.y0 - first.y0) / static_cast<float>(last.x0 - first.x0)
                                       : 0.0f;
  c.segments.byCount = static_cast<uint8_t>(digits.size());
  // The segment boxes are relative to the candidate's corner, as the window is: a digit at x 320
  // with wLeft 300 is stored at 20.
  for (size_t i = 0; i < digits.size(); ++i) {
    plate::PixelRect b = digits[i];
    b.x0 -= cand.wLeft;
    b.x1 -= cand.wLeft;
    b.y0 -= cand.wTop;
    b.y1 -= cand.wTop;
    c.segments.rcChar[i] = b;
  }
  // Comes last because it needs the corner and the work image after any inversion.
  c.CutWindow();
  return true;
}

}  // namespace plateread

#include <chrono>

#include "plate/recog_a_read.h"

namespace plateread {

ReadOutcome ReadWithRecogA(plate::CPlateRecogA& recog, CandidateCrop& crop) {
  ReadOutcome o;
  // The reader gets a copy of the record, so the crop keeps the kind it was handed over with while
  // o.kind takes the kind after the reading.
  plate::PLATECANDINFO cand = crop.candidate;
  char text[16] = {};
  recog.m_options = plate::PlateReadOptions{156, 0, 0.0f, 1, crop.work_width, crop.work_height};
  const auto start = std::chrono::steady_clock::now();
  plate::ReadPlateByKind(recog, &cand, crop.window_image(), crop.work_image(), text, crop.segments);
  o.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  o.kind = cand.pl_attr;
  const size_t n = crop.expected.size() == 13 ? 13 : 12;
  o.text.assign(text, n);
  o.complete = true;
  for (int i = 0; i < 12; ++i)
    if (text[i] == ' ' || text[i] == '?' || text[i] == 0) o.complete = false;
  const std::string& e = crop.expected;
  // The length check keeps the comparison inside the expected text; a field that the text is too
  // short for counts as wrong.
  auto same = [&](size_t from, size_t count) {
    return e.size() >= from + count && std::memcmp(text + from, e.data() + from, count) == 0;
  };
  // A 13-byte text has three class digits instead of two, which moves the letter from byte 6 to 7
  // and the serial from byte 8 to 9.
  const bool long_text = n == 13;
  o.region = same(0, 4);
  o.class_digits = long_text ? same(4, 3) : same(4, 2);
  o.letter = long_text ? same(7, 2) : same(6, 2);
  o.serial = long_text ? same(9, 4) : same(8, 4);
  o.exact = e.size() == n && std::memcmp(text, e.data(), n) == 0;
  // Restores the window the reader has changed, so the same crop can be read again.
  crop.CutWindow();
  return o;
}

}  // namespace plateread
