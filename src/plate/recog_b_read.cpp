// Recogniser B's instances, the per-candidate flow and the per-kind readers.
#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "plate/code_tables.h"
#include "plate/plate_debug.h"
#include "plate/plate_recog_b.h"
#include "plate/plate_text.h"
#include "plate/recog_b_entry.h"
#include "plate/recog_b_params.h"
#include "platform/trace.h"
#include "services/report_rate.h"

namespace plate {

namespace {

// Size of the instance array. A larger request to CreatePlateRecognizersB is cut to it, so asking
// for 6 makes 4.
constexpr int kMaxInstances = 4;
// Copied with a fixed length of four bytes into text places 0 to 3, which takes two bytes for each
// of the two syllables.
constexpr char kNationwide[] = "전국";

// Slots are filled under g_createMutex, but PlateRecognizerB reads them without it. It relies on
// g_instanceCount being raised only after the slots below it are filled.
std::unique_ptr<CPlateRecogB> g_instances[kMaxInstances];
std::atomic<int> g_instanceCount{0};
std::mutex g_createMutex;

// Guards g_rejected, which can be replaced while instances are reading plates. Readers take a copy
// through RecogBRejectedPlate.
std::mutex g_rejectMutex;
std::string g_rejected = kDefaultRejectedPlateB;
std::atomic<int64_t> g_dropped{0};
CReportRate g_refusedCalls(60000);
// Guards g_log and stays held while the sink runs. A sink must therefore not call SetRecogBLog or
// cause another LogLine, because the mutex is not recursive.
std::mutex g_logMutex;
std::function<void(const char*)> g_log;

// One line to the trace and to the log sink.
void LogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats into 256 bytes; vsnprintf cuts a longer line and still terminates it. The trace is
// written before the lock is taken, so a slow sink does not hold it back.
void LogLine(const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  platform::DebugTrace(line);
  std::lock_guard<std::mutex> lock(g_logMutex);
  if (g_log) g_log(line);
}

// Plain range test: independent of the locale and well defined for the negative char values that
// bytes of Korean syllables can have, which std::isdigit is not.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Traces a refused call, at most once a minute with the number refused since.
void TraceRefusedCall(const char* why, int index) {
  uint32_t count = 0;
  if (g_refusedCalls.Due(&count))
    LogLine("[PlateB] RecognizePlateB refused: %s (index %d, %u refused)", why, index, count);
}

}  // namespace

void RecogNoOp() {}

void SetRecogBLog(std::function<void(const char*)> sink) {
  std::lock_guard<std::mutex> lock(g_logMutex);
  g_log = std::move(sink);
}

// Fills the empty slots below the requested count and leaves existing instances alone, so it can
// be called again. The count only grows: after a call with 3, a call with 2 makes nothing and
// returns 3. Zero or a negative count just returns the present count.
int CreatePlateRecognizersB(int count) {
  std::lock_guard<std::mutex> lock(g_createMutex);
  const int n = std::min(count, kMaxInstances);
  for (int i = 0; i < n; ++i) {
    if (g_instances[i]) continue;
    auto instance = std::make_unique<CPlateRecogB>();
    RecogNoOp();
    instance->InitClassifiers();
    // The slot is taken only after InitClassifiers has returned, so a half-prepared instance is
    // never stored.
    g_instances[i] = std::move(instance);
  }
  // Raising the count is the step that makes the new slots visible to PlateRecognizerB, so it has
  // to stay behind the loop.
  if (n > g_instanceCount.load()) g_instanceCount.store(n);
  return g_instanceCount.load();
}

int RecogBInstanceCount() { return g_instanceCount.load(); }

// Returns null for an index that is negative or not yet published by CreatePlateRecognizersB. The
// array keeps ownership of the instance.
CPlateRecogB* PlateRecognizerB(int index) {
  if (index < 0 || index >= g_instanceCount.load()) return nullptr;
  return g_instances[index].get();
}

// Checks the arguments, then hands the candidate to the chosen instance. An unknown index marks
// the candidate as failed; a null argument is only traced, since the candidate itself may be the
// null one. The instance keeps the state of the current candidate in its members, so one index
// must not be used by two threads at once.
void RecognizePlateB(uint8_t* candidate, uint8_t** plate_rows, const void* /*unused*/, char* text, int index,
                     int rows_above) {
  if (!candidate || !plate_rows || !text) {
    TraceRefusedCall("null argument", index);
    return;
  }
  CPlateRecogB* instance = PlateRecognizerB(index);
  if (!instance) {
    TraceRefusedCall("no instance of that index", index);
    candidate[candb::kFailed] = 1;
    return;
  }
  instance->ReadPlate(candidate, plate_rows, text, std::max(rows_above, 0));
}

// Accepts an empty text or exactly eight bytes: two digits, a two-byte syllable and four digits,
// as in 12가3456. The lower limits 0x81 and 0x41 are those of lead and trail bytes in the Korean
// code page 949. Anything else returns false and leaves the earlier number in force.
bool SetRecogBRejectedPlate(const std::string& text) {
  const bool well_formed = text.empty() || (text.size() == 8 && IsDigit(text[0]) && IsDigit(text[1]) &&
                                            static_cast<uint8_t>(text[2]) >= 0x81 &&
                                            static_cast<uint8_t>(text[3]) >= 0x41 && IsDigit(text[4]) &&
                                            IsDigit(text[5]) && IsDigit(text[6]) && IsDigit(text[7]));
  if (!well_formed) {
    platform::DebugTrace("[PlateB] the rejected plate number is not two digits, a syllable and four digits: kept");
    return false;
  }
  std::lock_guard<std::mutex> lock(g_rejectMutex);
  // An empty text turns the test off, because RejectTest acts only on a number of eight bytes.
  g_rejected = text;
  return true;
}

std::string RecogBRejectedPlate() {
  std::lock_guard<std::mutex> lock(g_rejectMutex);
  return g_rejected;
}

int64_t RecogBDroppedPlates() { return g_dropped.load(); }

// --- The per-candidate flow --------------------------------------------------------------

void CPlateRecogB::RejectTest(char* text) {
  // Works on a copy, so the lock is not held while comparing and logging. The eight bytes from
  // place 4 are the class digits, the syllable and the serial; the region name in places 0 to 3
  // plays no part, so the number is dropped whatever region was read.
  const std::string rejected = RecogBRejectedPlate();
  if (rejected.size() != 8 || std::memcmp(text + 4, rejected.data(), 8) != 0) return;
  const int64_t n = g_dropped.fetch_add(1) + 1;
  LogLine("[PlateB] plate number %.8s dropped: never reported (%lld dropped)", rejected.c_str(),
          static_cast<long long>(n));
  // Clears all twelve places, region name included, so that nothing of the dropped number remains
  // if no second pass follows, as with kinds 4 to 7.
  std::memset(text, 0, 12);
  // The cleared text is read again in full by the second pass.
  needDigits = needRegion = needSyllable = 1;
}

// Runs one pass with the stage that belongs to the kind. Prepare comes before Locate, and Locate
// must report the full number of digits, four for a serial alone or six with the class digits;
// otherwise the part readers are skipped and the candidate is marked failed. Kinds 13 to 18 and
// those above 19 match no branch and leave the text alone.
void CPlateRecogB::ReadPass(int kind, Rows plate_rows, char* text, int pass) {
  uint8_t* failed = &candidate[candb::kFailed];
  if (kind < 4) {
    stage0_3->Prepare(candidate, plate_rows);
    if (stage0_3->Locate(pnGrayModel.get(), pass) == 4)
      ReadKind0_3(candidate, stage0_3.get(), text, pass);
    else
      *failed = 1;
  } else if (kind == 12) {
    stage12->Prepare(candidate, plate_rows);
    if (stage12->Locate(pnGrayModel.get(), pass) == 6)
      ReadKind12(candidate, stage12.get(), text, pass);
    else
      *failed = 1;
  } else if (kind <= 7) {
    // These kinds do their rereading within the first pass, and ReadPlate asks for no second one.
    if (pass != 0) return;
    stage4_7->Prepare(candidate, plate_rows, rowsAbove);
    if (stage4_7->Locate(pnGrayModel.get(), pn0Model.get()) == 4) {
      ReadKind4_7(candidate, stage4_7.get(), text, 0);
      // This one syllable is not accepted at first sight. Setting needSyllable makes the second
      // call read it again with the settings of pass 1, while a serial that is already complete is
      // kept.
      if (std::memcmp(text + 6, "부", 2) == 0) {
        needSyllable = 1;
        ReadKind4_7(candidate, stage4_7.get(), text, 1);
      }
    } else {
      *failed = 1;
    }
    // Has to come after the reader, which clears places 0 to 3. It is written even when Locate
    // failed, so the name alone does not show that a plate was read.
    std::memcpy(text, kNationwide, 4);
  } else if (kind <= 11 || kind == 19) {
    // Kind 19 shares this stage. ReadKind8_11 rebuilds the text from nothing in each pass, so the
    // shift by WidenToLongPlate is never applied twice to the same text.
    stage8_11->Prepare(candidate, plate_rows);
    if (stage8_11->Locate(pnGrayModel.get(), pn0Model.get(), pass) == 6) {
      ReadKind8_11(candidate, stage8_11.get(), text, pass);
      if (kind == 19) WidenToLongPlate(text);
    } else {
      *failed = 1;
    }
    // Kind 10 carries its own region name, read by ReadRegionSyllables10; kinds 8, 9, 11 and 19
    // get the fixed one.
    if (kind != 10) std::memcpy(text, kNationwide, 4);
  }
}

// Reads one candidate in up to two passes. The text buffer needs room for 13 bytes, and for 14
// with kind 19, whose text is one place longer.
void CPlateRecogB::ReadPlate(uint8_t* caller_candidate, Rows plate_rows, char* text, int rows_above) {
  rowsAbove = rows_above;
  // Members outlive a candidate, so everything the readers add to or test is reset here. Layout 2
  // stands for the kinds that take no layout vote; ReadKind0_3 replaces it with the voted layout
  // before it cuts out the syllable.
  regionLayout = 2;
  std::fill(std::begin(digitScores), std::end(digitScores), -1.0f);
  syllableFromLastCrop = false;
  syllableVowelGuessed = false;
  consonantLevels = consonantTopBars = consonantSureLevels = consonantCounters = 0;
  consonantsRead = 0;
  barredOnes[0] = barredOnes[1] = false;
  sevenBarOnes[0] = sevenBarOnes[1] = false;
  std::fill(std::begin(levelsDigits), std::end(levelsDigits), 0);
  // The passes work on this private copy. Only the failed flag is written back to the caller's
  // candidate, on each way out.
  std::memcpy(candidate, caller_candidate, sizeof(candidate));
  needDigits = needRegion = needSyllable = 1;
  const int kind = candb::Kind(candidate);
  const int crop_w = candb::CropW(candidate);
  const int crop_h = candb::CropH(candidate);
  // The size is checked only for kinds that a reader would handle, before any stage touches the
  // crop. Both sides must lie between 1 and kMaxCropSide.
  if ((kind <= 12 || kind == 19) &&
      (crop_w < 1 || crop_h < 1 || crop_w > candb::kMaxCropSide || crop_h > candb::kMaxCropSide)) {
    // One static limiter serves all instances, so the count in the line covers their refusals
    // together.
    static CReportRate reports(60000);
    uint32_t count = 0;
    if (reports.Due(&count))
      LogLine("[PlateB] candidate of kind %d with a crop of %d x %d not read (%u not read)", kind, crop_w, crop_h,
              count);
    candidate[candb::kFailed] = 1;
    caller_candidate[candb::kFailed] = 1;
    return;
  }

  ReadPass(kind, plate_rows, text, 0);
  RejectTest(text);
  // A complete text after the first pass needs no second one. A number just dropped by RejectTest
  // has been cleared and so does not end the reading here.
  if (IsPlateTextComplete(text)) {
    caller_candidate[candb::kFailed] = candidate[candb::kFailed];
    return;
  }
  // The second pass lets the readers fill what the first left open. Kinds 4 to 7 are left out
  // because ReadPass does nothing for them in pass 1.
  if (kind < 4 || kind == 12 || (kind >= 8 && kind <= 11) || kind == 19) ReadPass(kind, plate_rows, text, 1);
  if (RecogBDebugLevel() >= 2) {
    DisplayFillRect(10, 700, 150, 730, 8);
    DisplayText(10, 700, std::string_view(text, strnlen(text, 12)), 1);
    PlateRecogStageHook();
  }
  // The second pass may have completed the number that must not be reported, or read it once more,
  // so the test is repeated.
  RejectTest(text);
  caller_candidate[candb::kFailed] = candidate[candb::kFailed];
}

// --- Readers -----------------------------------------------------------------------------

void CPlateRecogB::SelectReaders(int value) {
  // Value 2 has its own number reader but shares the first binariser. Later steps use the active
  // pointers, so each reader function calls this before it touches a region or syllable crop.
  if (value == 1) {
    activeNumberReader = numberReaders[1].get();
    activeBinarizer = binarizers[1].get();
  } else if (value == 2) {
    activeNumberReader = numberReaders[2].get();
    activeBinarizer = binarizers[0].get();
  } else {
    activeNumberReader = numberReaders[0].get();
    activeBinarizer = binarizers[0].get();
  }
}

// Turns places left at zero into blanks and terminates the text at place 12. With recompute set it
// also notes which parts the second pass must read: places 0 to 5 for the region, 6 and 7 for the
// syllable. Kinds 8 to 12 pass false because their readers read every part afresh in each pass.
void CPlateRecogB::FinishText(char* text, bool recompute) {
  for (int i = 0; i < 12; ++i)
    if (text[i] == 0) text[i] = ' ';
  text[12] = 0;
  if (!recompute) return;
  needRegion = IsPlateTextRangeComplete(0, 6, text) ? 0 : 1;
  needSyllable = IsPlateTextRangeComplete(6, 8, text) ? 0 : 1;
}

// The three calls depend on each other: SetImages starts the part, FindRects finds its boxes, and
// ExportRects copies them into the members the classifiers work from.
void CPlateRecogB::FindRegionRects(int width, int height, Rows gray, Rows second, int kind, int pass) {
  activeNumberReader->SetImages(width, height, gray, second, kind);
  activeNumberReader->FindRects(kind, pass);
  activeNumberReader->ExportRects(regionRectCount, &regionRectLayout[0][0]);
}

void CPlateRecogB::ReadKind0_3(uint8_t* /*cand*/, CCandStage0_3* stage, char* text, int pass) {
  const int debug = RecogBDebugLevel();
  // Combines two properties into one number: an inverted flag of 1 with size class 1 gives 1 + 2 *
  // 1 = 3.
  readKind = stage->m_bInverted + 2 * stage->m_nSizeClass;
  SelectReaders(stage->m_nSizeClass);
  // A serial completed in the first pass is kept, together with its scores; only an incomplete one
  // is replaced by the second pass.
  if (pass == 0 || !IsPlateTextRangeComplete(8, 12, text)) {
    std::memcpy(text + 8, stage->m_text, 4);
    std::copy(stage->m_textScores, stage->m_textScores + 4, digitScores + 8);
    needDigits = IsPlateTextRangeComplete(8, 12, text) ? 0 : 1;
  }
  if (pass == 0 || needRegion) {
    // Without a region crop the syllable is not tried either. The need flags stay as they were, so
    // after a first pass the second tries both parts again.
    if (!stage->GetRegionCrop(&fieldRecord)) return;
    FindRegionRects(fieldRecord.width, fieldRecord.height, fieldRecord.gray, fieldRecord.second, readKind, pass);
    ClassifyRegionChars();
    char name[4] = {' ', ' ', ' ', ' '};
    const int layout = VoteRegionName(name);
    regionLayout = layout;
    if (layout == 0) return;
    char digits[2] = {};
    // Must run before the name is refined: the search for the digits also fills the name and
    // syllable boxes that ReclassifyRegionName and ResolveRegionFamily use.
    ReadRegionDigits(layout, stage->m_bNewSmall, digits);
    if (name[0] == 'a') {
      ReclassifyRegionName(name);
      // The test for a nonzero code is needed because strchr also finds the terminating zero of
      // its string, so an unread name would count as a match.
      if (name[0] && std::strchr("ghjkno", name[0])) ResolveRegionFamily(name);
      // A code that names no region is not a region name: the part stays unread.
      if (static_cast<uint8_t>(name[0]) < 0x80) std::memcpy(name, "    ", 4);
    }
    std::memcpy(text, name, 4);
    text[4] = digits[0];
    text[5] = digits[1];
    if (debug >= 3) PlateRecogStageHook();
  }
  if (pass == 0 || needSyllable) {
    if (debug >= 3) DisplayFillRect(0, 0, 1024, 768, 0);
    // The crop depends on the region layout. When the second pass skips the region, this is still
    // the layout voted in the first pass.
    stage->GetHangulCrop(regionLayout, &fieldRecord);
    char syllable[3] = {};
    ReadSyllable(syllable, readKind, fieldRecord.width, fieldRecord.height, fieldRecord.gray, fieldRecord.second,
                 pass);
    text[6] = syllable[0];
    text[7] = syllable[1];
  }
  FinishText(text, true);
  if (debug >= 3) PlateRecogStageHook();
}

// Reads the serial, the two class digits and the syllable. The class digits stand where old plates
// have their region digits, so they use the same score places 4 and 5. The region places are left
// blank for ReadPass to fill.
void CPlateRecogB::ReadKind4_7(uint8_t* cand, CCandStage4_7* stage, char* text, int pass) {
  const int debug = RecogBDebugLevel();
  readKind = candb::Kind(cand);
  SelectReaders(stage->m_nSizeClass);
  if (pass == 0 || !IsPlateTextRangeComplete(8, 12, text)) {
    std::memcpy(text + 8, stage->m_text, 4);
    std::copy(stage->m_textScores, stage->m_textScores + 4, digitScores + 8);
    needDigits = IsPlateTextRangeComplete(8, 12, text) ? 0 : 1;
  }
  char prefix[2] = {};
  char syllable[3] = {};
  if (pass == 0 || needRegion) {
    if (!stage->GetRegionCrop(&fieldRecord)) return;
    activeNumberReader->SetImages(fieldRecord.width, fieldRecord.height, fieldRecord.gray, fieldRecord.second,
                                  readKind);
    activeNumberReader->FindNewCandRects(readKind, pass);
    regionDigitsFound = activeNumberReader->FindNewNumberRects(firstDigitBoxes, secondDigitBoxes, digitFlags);
    // Clears the results of an earlier pass first, so that digits not found this time do not keep
    // old scores.
    digitScores[4] = digitScores[5] = -1.0f;
    levelsDigits[4] = levelsDigits[5] = 0;
    if (regionDigitsFound) {
      const uint8_t first = ClassifyWholeClassDigit(0);
      const uint8_t second = ClassifyWholeClassDigit(1);
      // The further test runs only for a digit read as 1, and its result is only noted here: the
      // digit itself stays in the text.
      sevenBarOnes[0] = first == '1' && ClassOneUnderSevenBar(0);
      sevenBarOnes[1] = second == '1' && ClassOneUnderSevenBar(1);
      // An unread digit becomes zero, which FinishText turns into a blank.
      prefix[0] = first == '?' ? 0 : static_cast<char>(first);
      prefix[1] = second == '?' ? 0 : static_cast<char>(second);
      digitScores[4] = regionDigitScores[0];
      digitScores[5] = regionDigitScores[1];
      levelsDigits[4] = static_cast<char>(regionDigitLevelsLabel[0]);
      levelsDigits[5] = static_cast<char>(regionDigitLevelsLabel[1]);
    }
    if (debug >= 3) PlateRecogStageHook();
  }
  if (pass == 0 || needSyllable) {
    syllableFromLastCrop = false;
    if (debug >= 3) DisplayFillRect(0, 0, 1024, 768, 0);
    stage->GetHangulCrop(regionLayout, &fieldRecord);
    ReadSyllable(syllable, readKind, fieldRecord.width, fieldRecord.height, fieldRecord.gray, fieldRecord.second,
                 pass);
    // A syllable left unread, mostly for its left strokes outside the box (every level
    // then drops what touches the box's side), is read once more from the wider box.
    if (syllable[0] == 0) {
      stage->GetHangulCrop(regionLayout, &fieldRecord, CCandStage4_7::HangulBox::wider);
      ReadSyllable(syllable, readKind, fieldRecord.width, fieldRecord.height, fieldRecord.gray, fieldRecord.second,
                   pass);
    }
    // Still unread, it may stand higher than the class digits' row the boxes allow for (its
    // upper strokes cut by their top): the wider box raised a fifth of a digit, where the
    // plate image leaves room above; and where the raised box reaches over the plate
    // image's top (the found plate's top lies inside the upper row), with the rows above
    // taken from the crop's rows above it.
    for (const auto box : {CCandStage4_7::HangulBox::raised, CCandStage4_7::HangulBox::above}) {
      // The two boxes are tried in order and the first syllable read ends the attempts. A box that
      // would reach no higher than before is skipped, as it would bring nothing new.
      if (syllable[0] != 0 || !stage->RaisedBoxReachesHigher(box)) continue;
      stage->GetHangulCrop(regionLayout, &fieldRecord, box);
      if (fieldRecord.width <= 0) continue;
      ReadSyllable(syllable, readKind, fieldRecord.width, fieldRecord.height, fieldRecord.gray, fieldRecord.second,
                   pass);
      // Records that the syllable came from a raised box, and is false again if that attempt read
      // nothing.
      syllableFromLastCrop = syllable[0] != 0;
    }
    FixRuSyllable(syllable);
  }
  std::memset(text, 0, 4);
  text[4] = prefix[0];
  text[5] = prefix[1];
  text[6] = syllable[0];
  text[7] = syllable[1];
  FinishText(text, true);
  if (debug >= 3) PlateRecogStageHook();
}

// With 34가5678 in places 4 to 11, the result is a blank in place 4, 34 in places 5 and 6, the
// syllable in 7 and 8 and 5678 in 9 to 12. The ranges overlap, hence memmove, and the end mark
// moves to place 13.
void CPlateRecogB::WidenToLongPlate(char* text) {
  // The kind-9 places of the last two class digits, the letter and the serial move one
  // place right; the first class digit (place 4) stays unread.
  std::memmove(text + 5, text + 4, 8);
  text[4] = ' ';
  text[13] = 0;
  // Scores and level labels are looked up by text place, so they have to move together with the
  // characters.
  std::memmove(digitScores + 5, digitScores + 4, 8 * sizeof(float));
  digitScores[4] = -1.0f;
  std::memmove(levelsDigits + 5, levelsDigits + 4, 8);
  levelsDigits[4] = 0;
}

void CPlateRecogB::ReadKind8_11(uint8_t* cand, CCandStage8_11* stage, char* text, int pass) {
  // A long plate's letter and digits are read as kind 9's.
  readKind = candb::Kind(cand) == 19 ? 9 : candb::Kind(cand);
  SelectReaders(0);
  // Nothing of an earlier pass survives this. The stage delivers six digits in a row: 345678 puts
  // 34 into places 4 and 5 and 5678 into places 8 to 11, leaving 6 and 7 for the syllable.
  std::memset(text, 0, 13);
  text[4] = stage->m_text[0];
  text[5] = stage->m_text[1];
  std::memcpy(text + 8, stage->m_text + 2, 4);
  std::copy(stage->m_textScores, stage->m_textScores + 2, digitScores + 4);
  std::copy(stage->m_textScores + 2, stage->m_textScores + 6, digitScores + 8);
  char region[4] = {};
  if (readKind == 10) {
    if (!stage->GetRegionCrop(&fieldRecord)) return;
    FindRegionRects(fieldRecord.width, fieldRecord.height, fieldRecord.gray, fieldRecord.second, readKind, pass);
    ReadRegionSyllables10(region);
  }
  stage->GetHangulCrop(regionLayout, &fieldRecord);
  char syllable[3] = {};
  ReadSyllable(syllable, readKind, fieldRecord.width, fieldRecord.height, fieldRecord.gray, fieldRecord.second, pass);
  // For kinds other than 10, and when the region could not be split, these are zeros that
  // FinishText turns into blanks.
  std::memcpy(text, region, 4);
  text[6] = syllable[0];
  text[7] = syllable[1];
  FinishText(text, false);
}

void CPlateRecogB::ReadKind12(uint8_t* /*cand*/, CCandStage12* stage, char* text, int pass) {
  readKind = 12;
  SelectReaders(2);
  std::memset(text, 0, 13);
  text[4] = stage->m_text[0];
  text[5] = stage->m_text[1];
  std::memcpy(text + 8, stage->m_text + 2, 4);
  std::copy(stage->m_textScores, stage->m_textScores + 2, digitScores + 4);
  std::copy(stage->m_textScores + 2, stage->m_textScores + 6, digitScores + 8);
  char region[4] = {};
  if (!stage->GetRegionCrop(&fieldRecord)) return;
  FindRegionRects(fieldRecord.width, fieldRecord.height, fieldRecord.gray, fieldRecord.second, readKind, pass);
  ReadRegionSyllables12(region);
  // No level could be split into two syllables, so the whole region step is repeated on the
  // alternative crop. If that fails as well, the region stays blank and the syllable is still
  // read.
  if (regionDigitsFound == 0) {
    if (!stage->GetRegionCropAlt(&fieldRecord)) return;
    FindRegionRects(fieldRecord.width, fieldRecord.height, fieldRecord.gray, fieldRecord.second, readKind, pass);
    ReadRegionSyllables12(region);
  }
  stage->GetHangulCrop(regionLayout, &fieldRecord);
  char syllable[3] = {};
  ReadSyllable(syllable, 12, fieldRecord.width, fieldRecord.height, fieldRecord.gray, fieldRecord.second, pass);
  std::memcpy(text, region, 4);
  text[6] = syllable[0];
  text[7] = syllable[1];
  FinishText(text, false);
}

// The layout decides where digits go: 2 has two digits, 1 has one digit written with a leading
// zero, so a 7 becomes 07, and 3 fills only the first place. A zero in the result means unread.
// With keep_zero unset, a first digit read as 0 counts as unread too.
void CPlateRecogB::ReadRegionDigits(int layout, int keep_zero, char* result) {
  if (layout != 0)
    regionDigitsFound = activeNumberReader->FindRegionDigitBoxes(
        layout, firstDigitBoxes, secondDigitBoxes, digitFlags, regionCode, nameBoxes, firstSyllableBoxes,
        secondSyllableBoxes, nameFlags, syllableFlags);
  // Cleared before the early return, so that a part without digit boxes gives two unread places
  // rather than the previous candidate's values.
  result[0] = result[1] = 0;
  regionDigitScores[0] = regionDigitScores[1] = -1.0f;
  regionDigitLevelsLabel[0] = regionDigitLevelsLabel[1] = 0;
  if (!regionDigitsFound) return;
  ExtractDigitFeatures(firstDigitBoxes, 0);
  char first = static_cast<char>(ClassifyRegionDigit(firstDigitBoxes, 0));
  if (!keep_zero && (first == '?' || first == '0')) first = 0;
  if (layout == 2) {
    ExtractDigitFeatures(secondDigitBoxes, 1);
    char second = static_cast<char>(ClassifyRegionDigit(secondDigitBoxes, 1));
    if (second == '?') second = 0;
    // From here on a label is tested against the shape it claims, and a digit that fails becomes
    // unread instead of being replaced by a guess. A dropped digit is zero, so the later tests
    // pass over it.
    if (first == '1' && OneOnAShortenedBox(0)) first = 0;
    if (second == '1' && OneOnAShortenedBox(1)) second = 0;
    if (first == '1' && (OneWithABarAtItsTop(0) || TopDeniesOne(0) || GreyLoopDeniesOne(0))) {
      first = 0;
      // Keeps the reason for the empty place, which the result alone cannot show: a 1 was read
      // here and denied by its shape.
      barredOnes[0] = true;
    }
    if (second == '1' && (OneWithABarAtItsTop(1) || TopDeniesOne(1) || GreyLoopDeniesOne(1))) {
      second = 0;
      barredOnes[1] = true;
    }
    if (first == '5' && LoopDeniesFive(0)) first = 0;
    if (second == '5' && LoopDeniesFive(1)) second = 0;
    if (first == '6' && SidesDenySix(0)) first = 0;
    if (second == '6' && SidesDenySix(1)) second = 0;
    result[0] = first;
    result[1] = second;
    digitScores[4] = regionDigitScores[0];
    digitScores[5] = regionDigitScores[1];
    levelsDigits[4] = static_cast<char>(regionDigitLevelsLabel[0]);
    levelsDigits[5] = static_cast<char>(regionDigitLevelsLabel[1]);
  } else if (layout == 1) {
    if (first == '0') first = 0;
    result[0] = '0';
    result[1] = first;
    digitScores[5] = regionDigitScores[0];
    levelsDigits[5] = static_cast<char>(regionDigitLevelsLabel[0]);
  } else if (layout == 3) {
    result[0] = first;
    digitScores[4] = regionDigitScores[0];
    levelsDigits[4] = static_cast<char>(regionDigitLevelsLabel[0]);
  }
}

namespace {

// The pairs of region syllable codes that spell a region written in two syllables.
bool IsRegionPair(uint8_t upper, uint8_t lower) {
  // Upper code first, lower code second. The order counts: ab is a region, ba is not.
  static constexpr const char* kPairs[] = {"ab", "cd", "gh", "ef", "ij", "ip", "kr", "ks",
                                           "lm", "no", "qm", "jr", "js", "cr", "cs", "bo"};
  for (const char* p : kPairs)
    if (p[0] == upper && p[1] == lower) return true;
  return false;
}

}  // namespace

void ComposeRegionSyllables(uint8_t upper, uint8_t lower, char* result) {
  // The two corrections come before the pair test because neither ch nor ej is in the list. After
  // them the codes are gh and ef, which are.
  if (upper == 'c' && lower == 'h') upper = 'g';  // 경 over 원: 강원
  if (upper == 'e' && lower == 'j') lower = 'f';  // 인 over 전: 인천
  // Both codes are dropped when they form no region, so one well-read syllable never appears
  // beside a wrong one.
  if (!IsRegionPair(upper, lower)) upper = lower = 0;
  char syllable[3];
  syllable[0] = static_cast<char>(upper);
  RegionCodeToSyllable(syllable);
  std::memcpy(result, syllable, 2);
  syllable[0] = static_cast<char>(lower);
  RegionCodeToSyllable(syllable);
  std::memcpy(result + 2, syllable, 2);
}

void CPlateRecogB::ReadRegionSyllables12(char* result) {
  // Leaves the result untouched when no level could be split, and the zero count tells ReadKind12
  // to try its other crop.
  regionDigitsFound = activeNumberReader->SplitWideRectA(upperSyllableBoxes, lowerSyllableBoxes, upperFlags, lowerFlags);
  if (!regionDigitsFound) return;
  ExtractRegionSyllableFeatures(upperSyllableBoxes, upperFlags, 1);
  const uint8_t upper = ClassifyRegionSyllable(upperFlags, 1);
  ExtractRegionSyllableFeatures(lowerSyllableBoxes, lowerFlags, 0);
  const uint8_t lower = ClassifyRegionSyllable(lowerFlags, 0);
  ComposeRegionSyllables(upper, lower, result);
}

void CPlateRecogB::ReadRegionSyllables10(char* result) {
  regionDigitsFound = activeNumberReader->SplitWideRectB(upperSyllableBoxes, lowerSyllableBoxes, upperFlags, lowerFlags);
  if (!regionDigitsFound) return;
  ExtractRegionSyllableFeatures(upperSyllableBoxes, upperFlags, 1);
  const uint8_t upper = ClassifyRegionSyllable(upperFlags, 1);
  ExtractRegionSyllableFeatures(lowerSyllableBoxes, lowerFlags, 0);
  const uint8_t lower = ClassifyRegionSyllable(lowerFlags, 0);
  ComposeRegionSyllables(upper, lower, result);
}

void CPlateRecogB::ReclassifyRegionName(char* name) {
  uint8_t code = 0;
  // The name boxes are used only after a successful digit search; otherwise the code stays zero
  // and ReadKind0_3 blanks the name.
  if (regionDigitsFound == 1) {
    ExtractRegionNameFeatures(nameBoxes, nameFlags);
    code = ClassifyRegionName(nameFlags);
  }
  name[0] = static_cast<char>(code);
  // These codes stand for a finished name and are spelled out at once. The codes g, h, j, k, n and
  // o stay as single letters, for ResolveRegionFamily to settle by the first syllable.
  if (code && std::strchr("bcdefilmqr", code)) {
    char full[5];
    full[0] = static_cast<char>(code);
    RegionCodeToName(full);
    std::memcpy(name, full, 4);
  }
}

void CPlateRecogB::ResolveRegionFamily(char* name) {
  const uint8_t family = static_cast<uint8_t>(name[0]);
  uint8_t first = 0;
  if (regionDigitsFound == 1) {
    ExtractFirstSyllableFeatures(firstSyllableBoxes, syllableFlags);
    first = ClassifyFirstSyllable(syllableFlags);
  }
  // The first syllable (region syllable codes: 충 'k', 경 'c', 전 'j') picks the
  // province of the family; any other syllable names none of them.
  uint8_t code = 0;
  // Only this half of the family code is kept; the first syllable chooses the province. Family g
  // with first syllable c therefore gives n, not g.
  const bool south = std::strchr("gjn", family) != nullptr;
  if (first == 0 && regionDigitsFound == 1) {
    // No level was sure of it: the label most levels read (two or more), sure or not,
    // stands where it is the first syllable of the name the region-name model read. A
    // level whose two best labels are two provinces' first syllables names neither.
    int bins[128] = {};
    for (int i = 0; i < kRegionLevels; ++i) {
      const uint8_t label = firstSyllableLabels[i];
      if (label != 0 && label < 128 && !ProvinceSyllableTie(label, firstSyllableSeconds[i])) ++bins[label];
    }
    const int* most = std::max_element(bins, bins + 128);
    const uint8_t own = std::strchr("gh", family) ? 'k' : std::strchr("jk", family) ? 'j' : 'c';
    // The commonest label must be held by at least two levels, be alone at the top and agree with
    // the family. For family g, labels k, k, k, c give k; with k, k, c, c the tie leaves the
    // syllable open.
    if (*most >= 2 && std::count(bins, bins + 128, *most) == 1 && most - bins == own) first = own;
  }
  if (first == 'k') code = south ? 'g' : 'h';
  if (first == 'c') code = south ? 'n' : 'o';
  if (first == 'j') code = south ? 'j' : 'k';
  char full[5];
  full[0] = static_cast<char>(code);
  RegionCodeToName(full);
  std::memcpy(name, full, 4);
}

}  // namespace plate
