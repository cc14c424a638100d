// Recogniser A's reading by plate kind: the dispatch over the three readers, the readers
// themselves, the letter step that ends each of them and the correction of 루.
#include "plate/recog_a_read.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "plate/code_tables.h"
#include "plate/recog_a_debug.h"
#include "plate/similar_digits.h"
#include "platform/trace.h"

namespace plate {

namespace {

constexpr int kMaxBlanked = 8;
// The height (pixels of the letter locator's frame) a letter too tall for the stroke lists
// is scaled down to: the tall side of the layout table's letters.
constexpr double kTallLetterHeight = 52.0;

int ParseBlanked(const char* text, std::array<std::array<char, 6>, kMaxBlanked>& out);

struct BlankedNumbers {
  BlankedNumbers() { count = ParseBlanked(kDefaultBlankedPlateNumbers, numbers); }
  std::mutex mutex;
  std::array<std::array<char, 6>, kMaxBlanked> numbers{};
  int count = 0;
  std::function<void(const char*)> sink;
  int64_t discarded = 0;
};

BlankedNumbers& Blanked() {
  static BlankedNumbers b;
  return b;
}

int ParseBlanked(const char* text, std::array<std::array<char, 6>, kMaxBlanked>& out) {
  int count = 0;
  const char* p = text ? text : "";
  while (*p && count < kMaxBlanked) {
    if (*p >= '0' && *p <= '9') {
      const char* start = p;
      while (*p >= '0' && *p <= '9') ++p;
      if (p - start == 6) std::memcpy(out[static_cast<size_t>(count++)].data(), start, 6);
    } else {
      ++p;
    }
  }
  return count;
}

// True (and the reading logged) when the class and serial digits of the text are a
// blanked number.
bool IsBlankedReading(const char* text) {
  char digits[6];
  std::memcpy(digits, text + 4, 2);
  std::memcpy(digits + 2, text + 8, 4);
  BlankedNumbers& b = Blanked();
  std::function<void(const char*)> sink;
  {
    std::lock_guard<std::mutex> lock(b.mutex);
    bool hit = false;
    for (int i = 0; i < b.count; ++i)
      if (std::memcmp(b.numbers[static_cast<size_t>(i)].data(), digits, 6) == 0) hit = true;
    if (!hit) return false;
    ++b.discarded;
    sink = b.sink;
  }
  char line[96];
  std::snprintf(line, sizeof(line), "[PlateRecogA] reading of a blanked plate number discarded: %.14s", text);
  if (sink)
    sink(line);
  else
    platform::DebugTrace(line);
  return true;
}

void BlanksForNul(char* text, int n) {
  for (int i = 0; i < n; ++i)
    if (text[i] == 0) text[i] = ' ';
}

}  // namespace

int SetBlankedPlateNumbers(const char* text) {
  std::array<std::array<char, 6>, kMaxBlanked> numbers{};
  const int count = ParseBlanked(text, numbers);
  BlankedNumbers& b = Blanked();
  std::lock_guard<std::mutex> lock(b.mutex);
  b.numbers = numbers;
  b.count = count;
  return count;
}

std::string BlankedPlateNumbers() {
  BlankedNumbers& b = Blanked();
  std::lock_guard<std::mutex> lock(b.mutex);
  std::string out;
  for (int i = 0; i < b.count; ++i) {
    if (i) out += ',';
    out.append(b.numbers[static_cast<size_t>(i)].data(), 6);
  }
  return out;
}

void SetPlateRecogALog(std::function<void(const char*)> sink) {
  BlankedNumbers& b = Blanked();
  std::lock_guard<std::mutex> lock(b.mutex);
  b.sink = std::move(sink);
}

int64_t BlankedPlateReadings() {
  BlankedNumbers& b = Blanked();
  std::lock_guard<std::mutex> lock(b.mutex);
  return b.discarded;
}

void CPlateRecogA::BindGlyphRows() {
  for (int i = 0; i < kLetterSlots; ++i) {
    const int g = i < kLetterLevels ? i : kLetterLevels - 1;
    m_partRows[i] = m_levelGlyphs[static_cast<size_t>(g)][0].rows();
    m_partGreyRows[i] = m_levelGlyphs[static_cast<size_t>(g)][1].rows();
    m_thirdRows[i] = m_levelGlyphs[static_cast<size_t>(g)][2].rows();
  }
}

void CPlateRecogA::SelectNumberLocaliser(int size_class) {
  m_activeLocaliser = size_class == 2 ? m_largeLocaliser.get() : m_ordinaryLocaliser.get();
  m_activeLetterLocator = m_letterLocator.get();
}

void CPlateRecogA::ClearClassDigitVotes() {
  m_classDigitScores[0] = m_classDigitScores[1] = -1.0f;
  std::fill(std::begin(m_classDigitSplit), std::end(m_classDigitSplit), false);
  std::fill(std::begin(m_classDigitAtTop), std::end(m_classDigitAtTop), false);
  std::memset(m_classDigitVoter, 0, sizeof(m_classDigitVoter));
  std::memset(m_classDigitNearest, 0, sizeof(m_classDigitNearest));
  std::memset(m_classDigitSecond, 0, sizeof(m_classDigitSecond));
}

void CPlateRecogA::ReadPlateByKind(PLATECANDINFO* candidate, Rows plate_rows, Rows image_rows, char* text,
                                   PLATESEGINFO segments) {
  m_lastStageResult = 2;
  std::memset(m_unsureDigits, ' ', sizeof(m_unsureDigits));
  std::memset(m_counterDenied, ' ', sizeof(m_counterDenied));
  m_noSureDigit = false;
  m_nearestOverCutOff = false;
  std::fill(std::begin(m_digitScores), std::end(m_digitScores), -1.0f);
  m_candidate = *candidate;
  const int k0 = candidate->pl_attr;
  if (k0 != 0 && k0 != 3 && k0 != 4 && k0 != 8 && k0 != 9 && k0 != 12 && k0 != 19) {
    std::memset(text, 0, 14);
    return;
  }
  CPlateDigitReader* reader = m_digitReader.get();
  reader->m_options = m_options;
  reader->ReadPlateDigits(m_dnGrayModel.get(), m_dn0Model.get(), m_pnGrayModel.get(), m_pn0Model.get(), candidate,
                          plate_rows, image_rows, segments);
  const int k1 = candidate->pl_attr;
  const char* d = reader->digits();
  const float* ds = reader->digit_scores();
  m_noSureDigit = reader->surest_digit_score() >= CPlateDigitReader::kNoSureDigitScore;
  m_nearestOverCutOff = reader->nearest_read_over_cut_off();
  bool inverted = false;
  const char* denied = reader->counter_denied();
  switch (k0) {
    case 0:
    case 3:
      ReadRegionNamePlate(candidate, reader, text);
      std::memcpy(text + 8, d, 4);
      std::copy(ds, ds + 4, m_digitScores + 8);
      NoteCounterDenied(denied, 4, 8);
      inverted = k0 == 3;
      break;
    case 4:
      ReadClassDigitsPlate(candidate, reader, text);
      std::memcpy(text + 8, d, 4);
      std::copy(ds, ds + 4, m_digitScores + 8);
      NoteCounterDenied(denied, 4, 8);
      std::memcpy(text, "전국", 4);
      break;
    default:  // 8, 9, 12, 19
      ReadLetterPlate(candidate, reader, text);
      if (k0 == 19 && k1 != 9 && k1 != 10) {
        std::memcpy(text + 4, d, 3);
        std::memcpy(text + 9, d + 3, 4);
        std::copy(ds, ds + 3, m_digitScores + 4);
        std::copy(ds + 3, ds + 7, m_digitScores + 9);
        NoteCounterDenied(denied, 3, 4);
        NoteCounterDenied(denied + 3, 4, 9);
      } else {
        std::memcpy(text + 4, d, 2);
        std::memcpy(text + 8, d + 2, 4);
        std::copy(ds, ds + 2, m_digitScores + 4);
        std::copy(ds + 2, ds + 6, m_digitScores + 8);
        NoteCounterDenied(denied, 2, 4);
        NoteCounterDenied(denied + 2, 4, 8);
        std::memcpy(m_unsureDigits + 4, reader->unsure_digits(), 2);
        std::memcpy(m_unsureDigits + 8, reader->unsure_digits() + 2, 4);
      }
      if (k1 != 10 && !(k0 != 19 && k1 == 12)) std::memcpy(text, "전국", 4);
      inverted = !(k0 != 19 && k1 == 12);
      break;
  }

  // The normalised image goes back in the plate's own polarity.
  const int w = reader->normalised_width();
  const int h = reader->normalised_height();
  candidate->wWidth = static_cast<uint16_t>(w);
  candidate->wHeight = static_cast<uint16_t>(h);
  Rows n = reader->normalised();
  for (int y = 0; y < h; ++y) {
    if (inverted) {
      for (int x = 0; x < w; ++x) plate_rows[y][x] = static_cast<uint8_t>(255 - n[y][x]);
    } else {
      std::memcpy(plate_rows[y], n[y], static_cast<size_t>(w));
    }
  }
  if (k0 >= 8 && RecogADebugLevel() >= 2) DebugTextF(10, 960, "%.14s", text);

  if (IsBlankedReading(text)) {
    std::memset(text, 0, 12);
    std::memset(m_unsureDigits, ' ', sizeof(m_unsureDigits));
    std::memset(m_counterDenied, ' ', sizeof(m_counterDenied));
    std::fill(std::begin(m_digitScores), std::end(m_digitScores), -1.0f);
    m_nearestOverCutOff = false;
  }
}

void CPlateRecogA::NoteCounterDenied(const char* denied, int n, int at) {
  for (int i = 0; i < n; ++i) m_counterDenied[at + i] = denied[i] == '?' ? ' ' : denied[i];
}

void CPlateRecogA::ReadRegionNamePlate(PLATECANDINFO* /*candidate*/, CPlateDigitReader* reader, char* text) {
  m_currentKind = reader->polarity() + 2 * reader->size_class();
  SelectNumberLocaliser(reader->size_class());
  reader->PrepareNumberAreaImage(&m_area);
  LocateRowCandidates(&m_area, m_currentKind, 0);
  ClassifyRowLayouts();
  char region[8] = {' ', ' ', ' ', ' ', 0, 0, 0, 0};
  const int layout = VoteRowLayout(region);
  m_lastStageResult = layout;
  if (layout == 0) {
    ReadLetterWithoutUpperRow(reader, text);
    return;
  }
  ClearClassDigitVotes();
  char digits[2] = {0, 0};
  ReadRegionNumber(layout, reader->tall_variant(), digits);
  // A number read as one digit or two where the levels dispute which: 46 read on the
  // levels that lost the 6 is 04. It is left unread.
  if (m_rowDigitCountDisputed) digits[0] = digits[1] = '?';
  if (layout == 2) {
    m_digitScores[4] = m_classDigitScores[0];
    m_digitScores[5] = m_classDigitScores[1];
    m_levelsDigits[4] = static_cast<char>(LevelsCommonDigit(m_classDigitNearest[0], kCandidates));
    m_levelsDigits[5] = static_cast<char>(LevelsCommonDigit(m_classDigitNearest[1], kCandidates));
    for (int p = 0; p < 2; ++p)
      if (LevelsDoubtDigitAsNine(p, m_levelsDigits[4 + p])) m_levelsDigitsDoubted[4 + p] = m_levelsDigits[4 + p];
  } else if (layout == 1) {
    m_digitScores[5] = m_classDigitScores[0];
  }
  if (region[0] == 'a') {
    ReadRegionName(region);
    const char code = region[0];
    if (code && std::strchr("ghjkno", code))
      ReadRegionFirstSyllable(region);
    else if (region[0] == ' ' && m_numberFound)
      ReadUnsureRegionName(region);
    if (region[0] == ' ' && m_numberFound && layout == 2) ReadRegionNameOfSmoothedArea(reader, layout, digits, region);
  }
  if (RecogADebugLevel() >= 3) DisplayFillRect(0, 0, 1280, 1024, 0);
  reader->PrepareLetterAreaImage(m_lastStageResult, &m_area);
  char letter[3] = {0, 0, 0};
  ReadPlateLetter(letter, m_currentKind, &m_area);
  ReadLetterOfWidenedArea(reader, m_currentKind, letter);
  ReadLetterOfSmoothedDimArea(reader, m_currentKind, letter);
  TakeHeldWholeLetter(letter);
  std::memcpy(text, region, 4);
  std::memcpy(text + 4, digits, 2);
  std::memcpy(text + 6, letter, 2);
  BlanksForNul(text, 12);
  text[12] = 0;
}

// A region plate whose upper row no level's layout vote found (its name and number lost
// in the glow or cut off) still has its letter beside the serial, in the lower row: it is
// read there where the serial's four digits were read (not on false candidates, whose
// letter reading only costs time). The upper row's places stay NUL, the mark of a row A
// did not find.
void CPlateRecogA::ReadLetterWithoutUpperRow(CPlateDigitReader* reader, char* text) {
  const char* serial = reader->digits();
  for (int i = 0; i < 4; ++i)
    if (serial[i] < '0' || serial[i] > '9') return;
  reader->PrepareLetterAreaImage(m_lastStageResult, &m_area);
  char letter[3] = {0, 0, 0};
  ReadPlateLetter(letter, m_currentKind, &m_area);
  ReadLetterOfWidenedArea(reader, m_currentKind, letter);
  TakeHeldWholeLetter(letter);
  if (letter[0] != 0 && letter[1] != 0) std::memcpy(text + 6, letter, 2);
}

// The two class digits stand in one row of one height. A level whose box at one place is
// much shorter than the pair's row holds a broken glyph there (a 9's loop parted from its
// stem, read 0): that box does not vote; the level's other box still does.
void CPlateRecogA::WholeClassDigitFlags(int position, int* flags) const {
  for (int i = 0; i < kCandidates; ++i) {
    flags[i] = m_digitFlags[i];
    if (!flags[i]) continue;
    const PixelRect& a = m_digitBoxes[0][i];
    const PixelRect& b = m_digitBoxes[1][i];
    const int row_height = std::max(a.y1, b.y1) - std::min(a.y0, b.y0);
    const PixelRect& box = m_digitBoxes[position][i];
    if (5 * (box.y1 - box.y0) < 4 * row_height) flags[i] = 0;
  }
}

void CPlateRecogA::ReadClassDigitsPlate(PLATECANDINFO* candidate, CPlateDigitReader* reader, char* text) {
  m_currentKind = candidate->pl_attr;
  SelectNumberLocaliser(reader->size_class());
  reader->PrepareNumberAreaImage(&m_area);
  CCharBoxLocator* loc = m_activeLocaliser;
  loc->Prepare(&m_area, m_currentKind);
  loc->FindNumberRowCandidates(m_currentKind, 0);
  const int found = loc->LocateNumberPair(m_digitBoxes[0], m_digitBoxes[1], m_digitFlags);
  char digits[2] = {0, 0};
  ClearClassDigitVotes();
  if (found) {
    for (int p = 0; p < 2; ++p) {
      uint8_t label = 0;
      int flags[kCandidates];
      WholeClassDigitFlags(p, flags);
      ExtractDigitFeatures(m_digitBoxes[p], flags, p);
      ClassifyDigitCandidates(m_digitBoxes[p], flags, p, &label);
      label = ClassDigitByShape(p, label);
      // A 1 whose voting levels show a top no 1 has (a 9's or 7's top reaching the box's
      // right edge, a stem whose top the row lost), as on the region number's row; a 3
      // whose top is a 1's flag and stem.
      if ((label == '1' && TopDeniesOne(p)) || (label == '3' && TopDeniesThree(p))) {
        m_counterDenied[4 + p] = static_cast<char>(label);
        label = 0;
      }
      digits[p] = label == '?' ? 0 : static_cast<char>(label);
      m_digitScores[4 + p] = m_classDigitScores[p];
    }
  }
  if (found) {
    // The median right edge of the second class digit over the levels that found the pair.
    int edges[kCandidates];
    int n = 0;
    for (int i = 0; i < kCandidates; ++i)
      if (m_digitFlags[i]) edges[n++] = m_digitBoxes[1][i].x1;
    if (n > 0) {
      std::nth_element(edges, edges + n / 2, edges + n);
      reader->PlaceLetterAfterClassDigits(edges[n / 2]);
    }
  }
  if (RecogADebugLevel() >= 2) DisplayFillRect(0, 0, 1280, 1024, 0);
  reader->PrepareLetterAreaImage(m_lastStageResult, &m_area);
  char letter[3] = {0, 0, 0};
  ReadPlateLetter(letter, m_currentKind, &m_area);
  ReadLetterOfWidenedArea(reader, m_currentKind, letter);
  ReadLetterOfSmoothedArea(reader, m_currentKind, letter);
  TakeHeldWholeLetter(letter);
  ResolveRuLetter(letter);
  std::memcpy(text + 4, digits, 2);
  std::memcpy(text + 6, letter, 2);
  BlanksForNul(text, 12);
  text[12] = 0;
}

void CPlateRecogA::ReadLetterPlate(PLATECANDINFO* candidate, CPlateDigitReader* reader, char* text) {
  const int kind = candidate->pl_attr;
  m_currentKind = kind;
  SelectNumberLocaliser(kind == 12 ? 2 : 0);
  std::memset(text, 0, 14);
  char region[4] = {0, 0, 0, 0};
  if (kind == 10 || kind == 12) {
    reader->PrepareNumberAreaImage(&m_area);
    LocateRowCandidates(&m_area, kind, 0);
    if (kind == 12)
      ReadTwoRowRegion12(region);
    else
      ReadTwoRowRegion10(region);
    ReadTwoRowRegionOfSmoothedArea(reader, kind, region);
  }
  if (RecogADebugLevel() >= 3) DisplayFillRect(0, 0, 1280, 1024, 0);
  reader->PrepareLetterAreaImage(m_lastStageResult, &m_area);
  char letter[3] = {0, 0, 0};
  ReadPlateLetter(letter, kind, &m_area);
  ReadLetterOfWidenedArea(reader, kind, letter);
  ReadLetterOfSmoothedDimArea(reader, kind, letter);
  TakeHeldWholeLetter(letter);
  if (kind == 10 || kind == 12) std::memcpy(text, region, 4);
  std::memcpy(text + (kind == 19 ? 7 : 6), letter, 2);
  BlanksForNul(text, 13);
  text[kind == 19 ? 13 : 12] = 0;
}

void CPlateRecogA::ReadPlateLetter(char* letter, int kind, PLATEAREAINFO* area) {
  LocateLetterArea(kind, area);
  ClassifyGlyphLayouts();
  char layouts[kLetterSlots];
  std::memcpy(layouts, m_layoutClasses, sizeof(layouts));
  PrepareAllGlyphs(1);
  RecogniseLetter(kind, letter);
  ReadUnknownLayoutsWhole12(kind, layouts, letter);
  ReadBlobLevelsWhole12(kind, layouts, letter);
  ReadUnknownLayoutsWhole(kind, layouts, letter);
}

void CPlateRecogA::ReadLetterOfWidenedArea(CPlateDigitReader* reader, int kind, char* letter) {
  // The letter stands close to the class digit before it and to the digits' top (kinds
  // 9, 10, 19), to the serial digits under it (kinds 4, 6), or left of and above its area
  // where it opens the lower row (kinds 0 to 3): a bar (ㅗ, ㅜ) or a left or
  // top stroke (ㄱ, ㄴ, ㅁ) that reached the area's side was dropped with the side's
  // fragments. A letter left unread so is read once more from an area a few pixels wider
  // on that side.
  if (letter[0]) return;
  bool left = false, top = false, bottom = false;
  m_activeLetterLocator->FindStrokesCutBySides(&left, &top, &bottom);
  const int tall = m_activeLetterLocator->TallLetterHeight();
  if (reader->WidenLetterArea(left, top, bottom)) {
    reader->PrepareLetterAreaImage(m_lastStageResult, &m_area);
    ReadPlateLetter(letter, kind, &m_area);
    if (letter[0]) return;
  }
  // A letter taller than the stroke lists take (a face whose letter stands high over the
  // digits) loses its tallest strokes, and the layout of what is left lies beyond every
  // known one: it is read once more from the area scaled down to the height the layout
  // table's letters have.
  if (tall <= 0) return;
  reader->PrepareLetterAreaImage(m_lastStageResult, &m_area);
  const double scale = std::clamp(kTallLetterHeight / tall, 0.6, 0.95);
  reader->ScaleArea(&m_area, scale, scale);
  ReadPlateLetter(letter, kind, &m_area);
}

namespace {
// The name the levels of the smoothed reads pointed to where they named none (see
// CPlateRecogA::m_levelsName): 0 where they pointed to none, or to two names.
struct SmoothedLevelsName {
  uint8_t name = 0;
  bool lone_sure = true;
  bool split = false;
  void Note(uint8_t levels_name, bool levels_lone_sure) {
    if (levels_name == 0 || split) return;
    if (name != 0 && levels_name != name) {
      split = true;
      name = 0;
      return;
    }
    name = levels_name;
    lone_sure = lone_sure && levels_lone_sure;
  }
};
}  // namespace

void CPlateRecogA::ReadRegionNameOfSmoothedArea(CPlateDigitReader* reader, int layout, const char* digits,
                                                char* region) {
  // A region name no level read: on a dim plate (a night frame's flash) the name's small
  // syllables stand a few grey levels over a grainy ground, and every level holds them
  // broken or joined to the grain. The row is located and read once more from the number
  // area's 3 x 3 mean, and where that reads no name, from the mean taken twice. The name
  // read so stands only where that read finds the same row layout and reads the same
  // two-digit region number (a class-digit plate taken for a region plate reads its class
  // digits and letter as a one-digit number and a name); the first read's digits and
  // boxes stay.
  if (digits[0] < '0' || digits[0] > '9' || digits[1] < '0' || digits[1] > '9') return;
  PixelRect boxes[2][kCandidates];
  int flags[kCandidates];
  float class_scores[2];
  char unsure[14];
  char denied[14];
  std::memcpy(boxes, m_digitBoxes, sizeof(boxes));
  std::memcpy(flags, m_digitFlags, sizeof(flags));
  std::memcpy(class_scores, m_classDigitScores, sizeof(class_scores));
  std::memcpy(unsure, m_unsureDigits, sizeof(unsure));
  std::memcpy(denied, m_counterDenied, sizeof(denied));
  const int number_found = m_numberFound;
  const bool disputed = m_rowDigitCountDisputed;
  // The names the first read's levels voted stay as well: the merge sets the name most
  // plain levels read (unsurely) against recogniser B's name, and a smoothed read that
  // names nothing must not clear that dispute (B's 경기 stood against A's levels' 서울).
  const uint8_t levels_name = m_levelsName;
  const bool levels_name_lone_sure = m_levelsNameLoneSure;
  const uint8_t many_levels_name = m_manyLevelsName;
  // A name the first read refused against the first-syllable model is not read again here:
  // the mean blurs the same first syllable the same way.
  char refused[5] = {static_cast<char>(m_refusedName), 0, 0, 0, 0};
  if (refused[0] != 0) RegionCodeToName(refused);
  reader->PrepareNumberAreaImage(&m_area);
  SmoothedLevelsName smoothed_levels;
  for (int pass = 0; pass < 2; ++pass) {
    reader->SmoothAreaGrey(&m_area);
    LocateRowCandidates(&m_area, m_currentKind, 0);
    ClassifyRowLayouts();
    char again[8] = {' ', ' ', ' ', ' ', 0, 0, 0, 0};
    if (VoteRowLayout(again) != layout || again[0] != 'a') continue;
    char number[2] = {0, 0};
    ReadRegionNumber(layout, reader->tall_variant(), number);
    if (!m_numberFound || m_rowDigitCountDisputed || number[0] != digits[0] || number[1] != digits[1]) continue;
    ReadRegionName(again);
    if (again[0] == ' ') smoothed_levels.Note(m_levelsName, m_levelsNameLoneSure);
    const char code = again[0];
    if (code == ' ' || code == 0 || std::strchr("ghjkno", code)) continue;
    if (refused[0] != 0 && std::memcmp(again, refused, 4) == 0) continue;
    // Nor a name no smoothed level read surely where most levels hold one other name second
    // (인천 with 강원 second on three levels of four): the mean blurs the row alike on every
    // level, and their agreement on an unsure name torn the same way is no sign of it.
    if (SmoothedNameTornOnEveryLevel(again)) continue;
    std::memcpy(region, again, 4);
    break;
  }
  std::memcpy(m_digitBoxes, boxes, sizeof(boxes));
  std::memcpy(m_digitFlags, flags, sizeof(flags));
  std::memcpy(m_classDigitScores, class_scores, sizeof(class_scores));
  std::memcpy(m_unsureDigits, unsure, sizeof(unsure));
  std::memcpy(m_counterDenied, denied, sizeof(denied));
  m_numberFound = number_found;
  m_rowDigitCountDisputed = disputed;
  m_levelsName = levels_name;
  m_levelsNameLoneSure = levels_name_lone_sure;
  m_manyLevelsName = many_levels_name;
  // Where the first read's levels named nothing (the row too faint to read at all) and the
  // mean's levels read a name they refused (제주 read surely on two levels, the first-syllable
  // model reading nothing), that name goes to the merge, to weigh against B's, as a plain
  // level's would: B's 광주 read off the same faint row is as likely the misread.
  if (region[0] == ' ' && levels_name == 0 && smoothed_levels.name != 0) {
    m_levelsName = smoothed_levels.name;
    m_levelsNameLoneSure = smoothed_levels.lone_sure;
  }
}

bool CPlateRecogA::SmoothedNameTornOnEveryLevel(const char* name) const {
  int read = 0;
  int bins[128] = {};
  for (int i = 0; i < kCandidates; ++i) {
    const uint8_t label = m_nameLabels[i];
    if (label == 0) continue;
    ++read;
    char text[5] = {static_cast<char>(label), 0, 0, 0, 0};
    RegionCodeToName(text);
    if (m_nameSureAlone[i] && std::memcmp(text, name, 4) == 0) return false;
    const uint8_t second = m_nameSeconds[i];
    if (second != 0 && second < 128 && second != label) ++bins[second];
  }
  return 2 * *std::max_element(bins, bins + 128) > read;
}

void CPlateRecogA::ReadTwoRowRegionOfSmoothedArea(CPlateDigitReader* reader, int kind, char* region) {
  // A stacked region name no level read (its syllables not located, or located and read as
  // no region): broken or joined to the grain on every level, they are located and read once
  // more from the number area's 3 x 3 mean, under the same rules as on the first read. A
  // province's name read so does not stand: the mean blurs the upper syllables 경, 전 and 충
  // into one another (a 충북 read 경북). Nor does a 세종 where the first read located the
  // syllables: there the mean gave 서 a tick and 울 a ㅈ (a 서울 read 세종). The first read's
  // syllable boxes stay.
  const bool located = region[0] == ' ';
  if ((region[0] != 0 && !located) || (kind != 10 && kind != 12)) return;
  PixelRect boxes[2][kCandidates];
  int flags[2][kCandidates];
  std::memcpy(boxes, m_regionSyllableBoxes, sizeof(boxes));
  std::memcpy(flags, m_regionSyllableFlags, sizeof(flags));
  // The syllable each row of the first read read on every level (0: none), where it located
  // them, and the second labels of its levels.
  uint8_t plain[2] = {0, 0};
  uint8_t plain_seconds[2][kCandidates];
  std::memcpy(plain_seconds, m_regionSyllableSeconds, sizeof(plain_seconds));
  if (located)
    for (int at = 0; at < 2; ++at) plain[at] = UnanimousRowLabel(at);
  // Whether some plain level read the upper 서 surely.
  bool plain_seo = false;
  for (int i = 0; i < kCandidates && located; ++i)
    if (m_regionSyllableLabels[1][i] == 'a' && m_regionSyllableScores[1][i] < RecogAParams().m_rhUncCutoff) plain_seo = true;
  reader->PrepareNumberAreaImage(&m_area);
  reader->SmoothAreaGrey(&m_area);
  LocateRowCandidates(&m_area, kind, 0);
  char again[4] = {0, 0, 0, 0};
  if (kind == 12)
    ReadTwoRowRegion12(again);
  else
    ReadTwoRowRegion10(again);
  bool province = false;
  for (const char* name : {"경남", "경북", "전남", "전북", "충남", "충북"})
    if (std::memcmp(again, name, 4) == 0) province = true;
  if (located && std::memcmp(again, "세종", 4) == 0) province = true;
  // Nor a 서울 read from the upper 서 alone over a 종 row (SureSeoOverJongOrUlNamesSeoul)
  // where no plain level read the 서 surely: the mean joins the two strokes of 세's vowel
  // into 서's one.
  if (m_seoulOverJong && !plain_seo) province = true;
  // Nor a name whose syllable differs from one the first read read on every level of its
  // row, where no plain level of the row held the smoothed one second: the mean changed a
  // syllable the plain levels agreed on without a doubt toward it (남 with 대 second on all
  // seven levels, read 산 once smoothed). A plain row that held the smoothed syllable second
  // (대 with 제 second) was in doubt, and the mean may have settled it.
  for (int at = 0; at < 2 && again[0] != 0 && again[0] != ' '; ++at) {
    if (plain[at] == 0) continue;
    const char* smoothed = again + (at == 1 ? 0 : 2);
    const auto spells = [smoothed](uint8_t code) {
      char syllable[3] = {static_cast<char>(code), 0, 0};
      return code != 0 && RegionCodeToSyllable(syllable) && std::memcmp(smoothed, syllable, 2) == 0;
    };
    if (spells(plain[at])) continue;
    bool held = false;
    for (int i = 0; i < kCandidates; ++i)
      if (spells(plain_seconds[at][i])) held = true;
    if (!held) province = true;
  }
  if (!province) std::memcpy(region, again, 4);
  std::memcpy(m_regionSyllableBoxes, boxes, sizeof(boxes));
  std::memcpy(m_regionSyllableFlags, flags, sizeof(flags));
}

void CPlateRecogA::ReadLetterOfSmoothedArea(CPlateDigitReader* reader, int kind, char* letter) {
  // The small letter of the class-digit plates (kinds 4 and 6) stands a few grey levels over
  // its ground (2.5-5 on most night plates), where the grain the flash's gain lifts is as
  // strong: the levels near the ground hold the grain as blobs joined to the strokes, the
  // higher ones lose the thin strokes, and no level keeps a layout. A letter the reads above
  // left unread is read once more from its area's 3 x 3 mean, which the locator smooths again.
  if (letter[0] || (kind != 4 && kind != 6)) return;
  reader->PrepareLetterAreaImage(m_lastStageResult, &m_area);
  reader->SmoothAreaGrey(&m_area);
  ReadPlateLetter(letter, kind, &m_area);
  // The mean rounds a ㅁ's corners and closes the gap under ㅎ's bar: a ㅇ read from the
  // smoothed area says nothing of a round consonant (a 무 read 우).
  for (const char* round : {"아", "어", "오", "우"})
    if (letter[0] && std::memcmp(letter, round, 2) == 0) {
      letter[0] = letter[1] = 0;
      NoteLetterDoubt(0, 1.0f, 1.0f, false);
    }
  m_letterSmoothed = letter[0] != 0;
}

void CPlateRecogA::ReadLetterOfSmoothedDimArea(CPlateDigitReader* reader, int kind, char* letter) {
  // The letter of a dimly lit plate (a night frame's flash: the letter stands a few grey
  // levels over a grainy ground) is lost as the small letter of kinds 4 and 6 is: the
  // levels near the ground join the grain to the strokes, the higher ones lose the thin
  // strokes. A letter the reads above left unread on such a plate is read once more from its
  // area's 3 x 3 mean. Brighter plates are left as they are: there the mean closes a ㅁ's
  // corners and a ㅓ's tick on the larger letters more often than it mends a glyph.
  if (letter[0] || kind == 4 || kind == 6 || !m_activeLetterLocator) return;
  const double mean_diff = m_activeLetterLocator->m_meanDiff;
  if (mean_diff >= kDimLetterMeanDiff || mean_diff < kFaintLetterMeanDiff) return;
  reader->PrepareLetterAreaImage(m_lastStageResult, &m_area);
  reader->SmoothAreaGrey(&m_area);
  ReadPlateLetter(letter, kind, &m_area);
  if (!letter[0]) return;
  // As on the small letter: a ㅇ read from the smoothed area says nothing of a round
  // consonant. Nor does a consonant read unsurely beside a vertical vowel: the mean closes
  // an open consonant's strokes into a shut one (a ㅅ read ㅂ, a ㄹ read ㅎ). A ㅎ read there
  // does not stand even when sure: the mean bridges a ㄹ's turns into ㅎ's ring and bar.
  bool drop = m_letterPath == 'v' && m_letterRatio >= kSureLevelRatio;
  for (const char* round : {"아", "어", "오", "우", "하", "허", "호", "후"})
    if (std::memcmp(letter, round, 2) == 0) drop = true;
  if (drop) {
    letter[0] = letter[1] = 0;
    NoteLetterDoubt(0, 1.0f, 1.0f, false);
  }
  m_letterSmoothed = letter[0] != 0;
}

void CPlateRecogA::ResolveRuLetter(char* letter) {
  const CLetterBoxLocator* loc = m_activeLetterLocator;
  if (std::memcmp(letter, "루", 2) != 0 || !loc || loc->m_levelCount <= 0) return;
  // The initials of 무 (ㅁ) and 두 (ㄷ) as consonant classes.
  int m = 0;
  int d = 0;
  const bool debug = RecogADebugLevel() >= 2;
  for (int i = 0; i < kLetterLevels; ++i) {
    const char c = m_layoutClasses[i];
    if (c != 'h' && c != 'a' && c != 'w') continue;
    // The consonant models know no ㄹ and read it ㅁ: only a ㅁ that shows its hole
    // counts (a stroke-face 루 whose ㄹ the models read ㅁ was turned into 무).
    const bool is_m = m_consonantLabels[i] == 'm' && LevelShowsHole(i);
    const bool is_d = m_consonantLabels[i] == 'd';
    if (is_m) ++m;
    if (is_d) ++d;
    if (debug && (is_m || is_d)) {
      const int x = 65 + 100 * i;
      DisplayFillRect(x, 325, x + 20, 329, 4);
      DisplayColorText(x, 334, 12, is_m ? "루->무" : "루->두", 0);
    }
  }
  if (m >= 2)
    std::memcpy(letter, "무", 2);
  else if (d >= 2)
    std::memcpy(letter, "두", 2);
  if (m >= 2 || d >= 2) m_letterOverturned = true;
}

}  // namespace plate
