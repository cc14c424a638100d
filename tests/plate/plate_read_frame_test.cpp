// RecognizePlate with the built-in readers (recogniser A and B) on generated camera
// frames: the plate is found and read end to end, as the decision threads call it.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "fonts.h"
#include "frame_render.h"
#include "plate/plate_front.h"
#include "plate/plate_text.h"
#include "platform/text.h"
#include "support/bench_frame.h"
#include "support/bench_frame_checks.h"
#include "support/plate_call.h"
#include "support/plate_finder_coverage.h"
#include "traffic_scene.h"

namespace {

using namespace plate;

constexpr int kW = plategen::kFrameWidth;
constexpr int kH = plategen::kFrameHeight;

struct Reading {
  std::string text;
  PLATEIMAGEINFO info;
};

Reading Read(std::vector<uint8_t>& pixels) {
  tvtest::PlateCall caller(kW, kH);
  Reading out;
  out.info = caller.ReadImage(pixels.data(), kW, kH, 156, 0);
  out.text.assign(out.info.szPlateText, strnlen(out.info.szPlateText, 14));
  return out;
}

// A clear daylight frame of a two-row plate without region, lettered in a plate-style face.
plategen::Frame GentleFrame(uint64_t seed) {
  plategen::FrameOptions o;
  o.kind = 6;
  plategen::PlateContent c;
  c.class_digits = "47";
  c.letter = 'a';  // 가
  c.serial = "2851";
  o.content = c;
  o.max_yaw_deg = 0;
  o.max_pitch_deg = 0;
  o.max_roll_deg = 0;
  o.max_blur = 0.4;
  o.min_noise = 1;
  o.max_noise = 2;
  o.min_contrast = 1.0;
  o.max_contrast = 1.0;
  o.night_chance = 0;
  o.max_shear = 0;
  o.motion_chance = 0;
  o.dirt_chance = 0;
  o.shadow_chance = 0;
  o.glare_chance = 0;
  o.low_contrast_chance = 0;
  o.max_jpeg_quality = 0;
  return plategen::RenderFrame(seed, o);
}

TEST(PlateReadFrame, BuiltInReadersReadAGeneratedFrameEndToEnd) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  int serial_read = 0;
  int whole = 0;
  int wrong = 0;
  const int frames = 6;
  for (int i = 0; i < frames; ++i) {
    plategen::Frame frame = GentleFrame(700 + static_cast<uint64_t>(i));
    const Reading r = Read(frame.pixels);
    ASSERT_NE(r.info.nFound, 0) << "seed " << 700 + i;
    EXPECT_GE(PlateCoverage(r.info.rcPlate, frame.truth.plate_box), 0.5) << "seed " << 700 + i;
    EXPECT_TRUE(r.info.pl_attr == 4 || r.info.pl_attr == 6) << r.info.pl_attr;
    if (r.text.size() >= 12 && r.text.compare(8, 4, "2851") == 0) ++serial_read;
    if (r.text == frame.truth.text_cp949) ++whole;
    // A complete text that is not the plate's: the costly error (an unsure character is
    // left unread).
    std::string text = r.text;
    text.resize(16, ' ');
    if (r.text != frame.truth.text_cp949 && IsPlateTextComplete(text.data())) ++wrong;
  }
  // The serial comes from the digit readers of both recognisers; the whole text also
  // needs the letter and the class digits.
  EXPECT_GE(serial_read, frames - 1);
  EXPECT_GE(whole, frames - 2);
  EXPECT_EQ(wrong, 0);
}

// Frames of the whole-plate benchmark (held-out faces and seeds) that were read wrongly,
// each with the stage that went wrong, drawn as the benchmark draws them. Each is now read
// exactly, or left incomplete (an unsure field unread), never read wrongly.
struct MisreadFrame {
  uint64_t seed;
  int kind;
  bool night;
  bool exact;  // read exactly now, not only no longer wrongly
  const char* fault;
};

// Each frame is read right or left unread, as the benchmark counts them, and exactly where
// its case says so.
template <size_t N>
void ExpectMisreadFramesRightOrUnread(tvtest::PlateCall& caller, const MisreadFrame (&frames)[N]) {
  for (const MisreadFrame& f : frames) {
    plategen::Frame frame = tvtest::HeldOutBenchFrame(f.seed, f.kind, f.night);
    caller.ReadImage(frame.pixels.data(), kW, kH, 156, 0);
    const std::string text = caller.text();
    const std::string truth = frame.truth.text_cp949;
    EXPECT_TRUE(tvtest::RightOrUnreadAsBenched(text, truth))
        << "seed " << f.seed << ": " << f.fault << ", read " << platform::Cp949ToUtf8(text);
    if (f.exact) {
      EXPECT_EQ(platform::Cp949ToUtf8(text), platform::Cp949ToUtf8(truth)) << "seed " << f.seed << ": " << f.fault;
    }
  }
}

TEST(PlateReadFrame, FramesOnceReadWronglyAreNoLongerReadWrongly) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  const MisreadFrame kFrames[] = {
      // A narrow dark two-row plate: the finder's window cut the upper row's top, the 7's
      // bar with it, and every level of both recognisers read 17 as 11.
      {5010016, 1, false, true, "class digit 7 read as 1"},
      // The region-name model voted 전남 / 전북 (provinces sure, first syllable not) and
      // the first-syllable model read a syllable that is none of 경, 전, 충: its label was
      // taken as a region code (대전).
      {6010027, 1, true, false, "region read by a first syllable that names no province"},
      {6020054, 2, true, false, "region read by a first syllable that names no province"},
      {6000057, 0, true, false, "region read by a first syllable that names no province"},
      // A read the class digits 73, B read 78, and the merge took B's over A's.
      {6010043, 1, true, true, "class digits taken from B over A's"},
      // A 로 or 루 whose stroke layout took the consonant path: the consonant models know
      // no ㄹ, and levels each unsure of it read ㅁ, ㅂ or ㅇ.
      {5020003, 2, false, false, "ro read as mo on the consonant path"},
      {6060005, 6, true, false, "ru read as bu on the consonant path"},
      {5000028, 0, false, false, "ru read as u on the consonant path"},
      // A small night letter: the blur filled ㄹ's gaps and left a solid block above ㅜ,
      // which the consonant models read ㅁ surely on every level (the plate is found once
      // the finder splits a lit plate's light frame from its digits).
      {8040027, 4, true, true, "ru read as mu: a blurred ㄹ is a block without a hole"},
      // Recogniser B's region-name table read 울산 as 부산 (a region table trained on drawn
      // glyphs alone; it now also learns from the readers' own crops).
      {5030014, 3, false, true, "region 울산 read as 부산 by the region-name table"},
      // A kind-9 letter area ended 4 pixels below the digits' baseline: ㅗ's bar lay in its
      // last rows, the stroke lists dropped it and every level read the rest of 고 as 거.
      {6090007, 9, true, true, "go read as geo: the letter area cut the bar of o"},
      // The levels read 거 unsurely (refused) and one level read 머 surely enough: the
      // single level's letter was taken against the others (the second frame turned wrong
      // once its letter area kept the whole letter).
      {4190000, 19, true, false, "one level's meo taken after the others' geo was refused"},
      {3090002, 9, false, false, "one level's meo taken after the others' geo was refused"},
      // The bar of ㅗ touched the letter area's side (the bottom, the left) and was dropped;
      // the consonant alone took the layout whose vowel is ㅜ, and 조, 소 were read 주, 수.
      // That guess is no longer taken; the kind-19 letter is read from a widened area.
      {8060006, 6, true, false, "jo read ju: the bar of o dropped at the area's bottom"},
      {3080002, 8, false, false, "so read su: the bar of o dropped at the area's side"},
      {3190019, 19, false, true, "so read su: the bar of o dropped at the area's left"},
      // One level read the letter whole and a glyph rule settled it as 오, while four
      // levels showed ㅁ above ㅗ: the one level's reading is no longer taken.
      {7110032, 11, false, false, "mo read o: one ruled level against the part levels"},
      // ㅗ's bar touched the area's left side and was dropped; the rest of 노 was read whole
      // as 누. A whole reading whose levels lost a stroke under the glyph is not taken.
      {8190011, 19, true, false, "no read nu: the bar of o dropped at the area's left"},
      // Kind 0: the number area cut the bar of the second class digit's 7 and every level
      // read 1; the plate turned wrong once its region was read (57 read as 51).
      {8000014, 0, true, false, "class digit 7 cut by the number area's top"},
      // A stroke face's two-row plate: the window cut the upper row's top, the 7's bar with
      // it, and recogniser A's levels read the stem alone as 1 (47 read 41). The top of the
      // stem holds no flag: the 1 is denied, and the other reading's 47 stands.
      {182010033, 1, false, true, "class digit 7 read as 1: its top a bare stem"},
      // A two-row plate at night whose upper row the window cut at the 7's bar: recogniser
      // A's levels kept the stem's top at the box's right and a stub of the bar (57 read 51).
      {447010013, 1, true, true, "class digit 7 read as 1: a narrow top at the box's right"},
      // A faint night 전 (a brush face): on every level the first-syllable model's two best
      // labels were 경 and 전, and which came first moved with the crop by a pixel. Such a
      // level is no vote for either province; counted, three levels' unsure 경 agreed with
      // a region-name model that read 경남, and the plate was read 경남.
      {6020007, 2, true, false, "first syllable torn between 경 and 전 taken as 경"},
      // A 루 whose ㄹ blurred into a filled blob: the consonant models (which know no ㄹ)
      // read ㅁ on every level, and the letter was 무. ㅁ and ㅇ must show a hole.
      {15110027, 11, false, true, "ru read mu: a filled blob of rieul read as mieum"},

      // Recogniser B alone read the letter, A nothing: B reads 바 for a 배 whose second
      // stem it lost and 우 for a 주 or 루; such a letter of B's alone stays unread.
      {6030010, 3, true, false, "bae read ba by recogniser B alone"},
      {6080018, 8, true, false, "ju read u by recogniser B alone"},
      // A kind-19 plate read exactly by its kind-19 candidate; a kind-8 candidate of the
      // same plate, one class digit short, had its letter from recogniser B alone: that
      // letter counts half read, and the reading both recognisers back is chosen.
      {14190036, 19, true, true, "kind 8 reading with B's letter alone chosen over kind 19"},
      // The first pass left recogniser B's 로 (A silent) unread; the second pass read the
      // plate again, and A's 모 (its levels split) was kept from A against B's 로.
      {15020009, 2, false, true, "ro read mo: B's ro alone left unread on the first pass"},
      // A read 우 and the class digits 63, B 무 and the second class digit not at all: B's
      // 무 is not taken over A's 우 where B does not back up the digits (61 read 63).
      {8000025, 0, true, false, "class digit 1 read 3 completed by B's letter"},

      // A slanted hand-lettering face the digit tables hardly know: every digit of the
      // row read near the cut-off, both recognisers read each 9 as 5.
      {8110004, 11, true, false, "9695 read 5655: no digit of the row read surely"},
      // Recogniser B's region-name table read 제주 as 대구 on a night frame (of the second
      // bench set, seed 7000000); the table now learns from the region names of every
      // harvested frame.
      {8020010, 2, true, true, "region 제주 read as 대구 by the region-name table"},
      // A night kind-0 plate whose 6 of 46 was lost on two binarisation levels: two levels
      // saw the name and one digit, two the name and two digits, and recogniser A's tie
      // went to the one-digit row, which reads its digit with a leading zero (46 as 04).
      // Left unread, the plate is read again on the second pass, where both read 46.
      {6000018, 0, true, true, "class digits 46 read 04: levels split on one digit or two"},
      // A 라 of the second set: the consonant models, which know no ㄹ, read it ㅁ beside ㅏ
      // (unsurely, until ㅏ's tick was cleared from the consonant's cut: then 마). A ㅁ or ㅇ
      // beside its vowel must show a hole, as above its vowel.
      {8020008, 2, true, false, "ra read ma: a rieul beside a read as mieum"},
      // The region-name model read 경남 surely with 전남 second, the first-syllable model
      // 강 or 제: a name torn between two provinces does not stand for its first syllable
      // (the region read, recogniser B's 타 for the 다 taken as 라 made the plate wrong).
      {6000009, 0, true, false, "name torn between 경남 and 전남 taken without its first syllable"},
      // Fresh-seed frames whose letter recogniser A's stroke rules read wrongly. Corners
      // that overturned a consonant the models read surely: a ㅁ whose post was faint (모
      // read 오), a ㄹ the models took for ㅁ (루 read 우).
      {24110018, 11, false, true, "mo read o: corners overturned a sure mieum"},
      {25040007, 4, true, false, "ru read u: corners overturned a rieul read as mieum"},
      // 루 turned into 무 by levels whose consonant models read the ㄹ as ㅁ without a hole.
      {21060038, 6, true, true, "ru read mu: rieul without a hole counted as mieum"},
      {24040029, 4, false, true, "ru read mu: rieul without a hole counted as mieum"},
      // The 어/머 rule settled a model whose doubt was another letter (허, 거).
      {23080039, 8, true, false, "heo read eo: the eo/meo rule settled a doubt about heo"},
      {25020018, 2, true, false, "geo read meo: the eo/meo rule settled a doubt about geo"},
      {23000002, 0, true, false, "heo read meo: the eo/meo rule settled a doubt about heo"},
      // Two levels ruled 어 and two 머: the surer one was taken.
      {23060022, 6, true, false, "meo read eo: levels tied between eo and meo"},
      // A bar without its stem, seen on one level, taken as ㅗ.
      {23090025, 9, true, false, "ju read jo: one level's bar taken as o"},
      {23120038, 12, true, false, "bae read bo: one level's bar taken as o"},
      // Kind 12 carries 배: its vowel scan did not look for ㅐ's second stem.
      {25120007, 12, true, false, "bae read ba: kind 12 vowel scan blind to ae"},
      // Every level read the ㅈ above ㅜ as ㄱ at 0.80: the consonant-only path took it.
      {23060002, 6, true, true, "ju read gu: consonant unsure on every level"},
      // Recogniser A read the small ㅁ over ㅜ as ㅇ (우), B read 무: the merge took B's and
      // the plate was exact. A now leaves a ㅁ whose corners overturn its models' sure
      // reading unread, and B's letter alone is not taken: right or unread.
      {8000012, 0, true, false, "A's 우 against B's 무"},

      // Recogniser B alone read the letter from its wider syllable box: 누 for 노 (the
      // consonant alone seen, ㅜ the layout's guess) and 다 on a plate whose class digits
      // the two read differently (A 11, B 17: the merge keeps A's). B alone is not taken
      // for 누 or 구, nor where the class digits are disputed.
      {22040014, 4, false, true, "B alone's 누 for 노 from the wider syllable box"},
      {24040008, 4, false, false, "B alone's letter on class digits the two read differently"},
      // A region plate's kind-4 twin read whole once B's wider syllable box read its
      // letter: class digits 44 (the region number 43 as B read it), A's no class digit.
      {7000022, 0, false, true, "region plate's kind-4 twin completed by B's letter"},
      // Fresh seeds. Recogniser B named 인천 from the region row's box layout, A read 강원
      // from the name's glyphs, and the merge took B's: a region the two dispute is unread.
      {20020004, 2, false, false, "region 강원 read 인천 by B's row layout over A's name"},
      // A kind-10 row found on one level: 강 read 경 (second 강) and 원 read 북 (second 남)
      // there, each on that one level alone; its second label makes another region.
      {20100001, 10, false, false, "two-row 강원 read 경북 on one level, second labels naming another region"},
      // The name model read 서울 surely on one level of four, on a row where no level had a
      // box for the first syllable (the 전 of 전북 faint at night): only 북 was read.
      {25010038, 1, true, false, "region 전북 read 서울 on one level, no first syllable on the row"},
      // The name model read 부산 surely on one level (울산 second), and the first-syllable
      // model read 울, the first syllable of another region's name, surely.
      {30000039, 0, false, false, "region 울산 read 부산 on one level against a sure 울"},
      // Recogniser A's levels: 서울 surely on one, 전북 on four (one of them sure): a tie
      // settled by the score. Recogniser B then named 서울 on one sure level of seven.
      {28030021, 3, false, false, "region 전북 read 서울: a tie of sure levels settled by the score"},
      // Recogniser A's name levels read 경기 twice and 전북 once (충북 second on each); the
      // vote's 전북 was refused for its first syllable, so A's levels were not set against
      // recogniser B's 서울 (whole with the class digits), which the merge then took.
      {37000000, 0, true, false, "region 충북 read 서울 by B where A's refused name levels read 경기"},
      // Digits the two recognisers read differently, or one read alone near the cut-off
      // (frames of the fresh tuning seeds). A's 1 at 0.71 against B's 7 at 0.44: B's 7.
      {20080024, 8, false, true, "class digit 7 read 1: A's unsure 1 against B's sure 7"},
      {20040021, 4, false, false, "serial 8 read 6: A's 8 and B's 6 neither clearly surer"},
      {24080008, 8, false, false, "serial 3 read 8 by recogniser B alone near the cut-off"},
      {24060009, 6, false, false, "class digit 9 read 5 by recogniser B alone near the cut-off"},
      // Seven boxes (the two class digits, the letter's left part and the serial) read as
      // a kind-9 plate: its serial is read from the third box on, so the letter's part
      // was read as the serial's first digit (8657 read as 1865).
      {20090017, 9, false, false, "serial read a box early: 8657 read as 1865"},
      // The class pair's 9 broke into its loop and stem on four levels; the loop's box,
      // two thirds of the pair's height, read 0 on each and outvoted the whole 9 (96 read 06).
      {28060003, 6, false, true, "class digit 9 read 0 from the box of its loop alone"},
      // Region rows whose number boxes touch the top of the number area (the finder's box
      // cut the glyphs' tops), the levels naming different digits: an 8 that lost its top
      // read 6 (84 read 64), a one-digit 7 that lost its bar read 1 (07 read 01).
      {26000017, 0, false, false, "region digit 8 read 6 with its top cut"},
      {26010012, 1, false, false, "region digit 7 read 1 with its bar cut"},
      // Three levels read the region number's 7 (a stroke face's thin bar) and three, which
      // lost the bar, read 1: the tie went to the 1 with the nearest score (27 read 21).
      {36030002, 3, false, false, "region digit 7 read 1 on as many levels as read 7"},
      // Region names of the thirteenth round's tuning sets. B read 경기 with its class
      // digits unread, A's levels read 서울 (both unsure); the passes' merge completed B's
      // entry with A's digits.
      {42010022, 1, false, false, "region 대전 read 경기 by B alone against A's levels' 서울"},
      // The lower row's 기 came only from levels reading an unsure 경 (the others read 제).
      {46120027, 12, false, true, "two-row 경북 read 경기 from a 기 that was an unsure 경"},
      // 경 sure on one level of the upper row, an upper 기 sure on another, and the lower
      // 기 sure on two of seven levels.
      {44120039, 12, false, true, "two-row 강원 read 경기 from one sure level of each row"},

      // Recogniser A alone (B silent, or not run on kind 19), every level agreeing, on a
      // letter a glyph rule or the ㄹ check read against the model's best label at its
      // level: a 무 the ㅜ/ㅁ rule read 우, a 루 the ㄹ check read 무.
      {21060011, 6, true, false, "mu read u: the glyph rule against the model, A alone"},
      {22190025, 19, false, false, "mu read u: the glyph rule against the model, A alone"},
      {24040029, 4, false, false, "ru read mu: the rieul check against the model, A alone"},
      // The same on the consonant path: the ㅇ/ㅁ rule read ㅇ where the consonant model read ㅁ.
      {20040019, 4, false, false, "mo read o: the ieung/mieum rule against the model, A alone"},
      // Recogniser A alone, one level beside a vertical vowel: the scan took ㅏ from one
      // column's tick on the right (kinds 4 and 6 need no more) and saw none on the left.
      {29060008, 6, true, false, "meo read ma: the vowel scan's a on one column's tick"},
      // A's letter kept over B's other letter (A reads these better as a rule) where A's
      // rested on little: a glyph rule against its model, or one whole-letter level.
      {26000018, 0, false, false, "do read mo: A's ruled letter against its model over B's do"},
      {31080017, 8, true, false, "do read mo: A's ruled letter against its model over B's do"},
      {27110036, 11, true, false, "bu read do: one whole-letter level of A over B's bu"},
      {28110020, 11, false, false, "bu read do: one whole-letter level of A over B's bu"},
      {29080028, 8, true, false, "meo read eo: one ruled whole-letter level of A over B's meo"},
      // The horizontal vowel scan chose ㅗ against a stem it saw: the heavier half decided
      // where both stems showed, or a bar alone was taken for ㅗ over a ㅜ's stem; the
      // letter was kept over B's 누 as a bar over against a bar under.
      {33020014, 2, true, false, "nu read no: a bar alone taken for o over u's stem"},
      {36080013, 8, false, false, "nu read no: both stems seen, the heavier half chose o"},
      // The consonant-only layout read ㄱ on one level at 0.74, the ㅜ guessed, while the
      // levels of the consonant-over-vowel layout read ㅁ and ㅂ.
      {34000020, 0, false, false, "mu read gu: one consonant-only level against the others"},
      // One level's consonant models read the ㄹ of a 로 as ㄱ (0.70) while a whole-letter
      // level read 로 (0.74).
      {35090020, 9, true, false, "ro read go: one consonant level against a whole-letter level"},
      // Class digits of the thirteenth round's tuning seeds. Two levels whose boxes lost a
      // stroke face's thin bar at the left read the 7 as 1, one level read 7: the 1 won
      // the vote (72 read 12, 67 read 61, 77 read 71).
      {42010021, 1, false, true, "class digit 7 read 1 by two levels against one level's 7"},
      {42010027, 1, false, true, "class digit 7 read 1 by two levels against one level's 7"},
      {47000012, 0, true, true, "class digit 7 read 1 by two levels against one level's 7"},
      {47010010, 1, true, true, "class digit 7 read 1 by two levels against one level's 7"},
      // One level read 6, one 5, and the tie went to the nearer score (66 read 65).
      {46010006, 1, false, false, "class digit 6 read 5: a tie settled by the score"},
      // Most levels lost the 0 of 07 and read the 7 as the first digit; one level read the 7
      // in the second place: the second digit was the first read again (07 read 77).
      {47030039, 3, true, false, "region number 07 read 77: the pair placed a box apart"},
      // A's row held one region digit, written with its leading zero; B read two (37 read 03).
      {44010023, 1, false, false, "region number 37 read 03: A's written zero against B's 37"},
      // B's row held one region digit, written with its leading zero and its 3 put second;
      // A read the 3 at the first place (30 read 03).
      {152020007, 2, false, false, "region number 30 read 03: B's written zero against A's 3"},
      // A's row ended at the 5 of a wide face's 52, the 2 left out: a one-digit number, its
      // zero written, with the 2 standing just right of the lone digit (52 read 05).
      {154010027, 1, false, false, "region number 52 read 05: a second digit beside the lone one"},
      // Recogniser B alone read the region number's 7 as 1 on every level, each level's box
      // shorter than the 8's beside it: the stem without its bar (87 read 81).
      {80020033, 2, false, false, "region number 87 read 81: B's 1 on shortened boxes"},
      // A vowel whose tick the crop does not show, or shows on the other side of the stem:
      // the vertical scan took ㅏ from the right columns' tops alone (no tick's bottom);
      // on a commercial kind one stem without a tick was read ㅏ for want of ㅐ's second;
      // the whole-letter model read 버 (a tick left of the stem, where ㅐ's bar stands),
      // which those kinds settle as 바, by recogniser A alone and by both recognisers.
      {45040001, 4, true, false, "deo read na: a on the right columns' tops alone"},
      {43100003, 10, true, false, "bae read ba: the vowel part one stem without a tick"},
      {46010023, 1, false, false, "bae read beo, settled ba: A alone, whole"},
      {45010020, 1, true, false, "bae read beo, settled ba: both recognisers alike"},
      // A letter read whole from levels of no stroke layout completed a reading whose class
      // digits recogniser A alone read, B reading neither (38 read 03).
      {83000020, 0, true, false, "region number 38 read 03, completed by a letter read without a layout"},
      // A heavy 하 whose levels found no layout, read 허 whole on every level: beside a
      // vertical vowel such a letter is not read whole.
      {8080032, 8, true, false, "heavy 하 read 허 whole without a layout"},
      // A region number's second 7 whose bar the levels lost or kept thin at the number
      // area's top, its stem read 1 by one recogniser or both (77, 87, 67, 97 read with a
      // 1): ink reaching from the stem's top across the glyph is a 7's bar.
      {94000038, 0, false, true, "region number 77 read 71: B's levels lost the 7's bar"},
      {94010007, 1, false, false, "region number 87 read 81: B's levels kept the bar, A's not"},
      {95010025, 1, true, true, "region number 67 read 61: a thin bar at the area's top"},
      {99030024, 3, true, true, "region number 97 read 91 by A alone: a thin broken bar"},
      // Recogniser A's levels torn on a class digit's 4 whose diagonal the boxes cut: three
      // read 2 surely, two of them naming 4 second, and two read 4 unsurely (46 read 26).
      {95060025, 6, true, false, "class digits 46 read 26: levels torn between 2 and 4"},
      // The second pass read one class digit and left the other, which the first pass read
      // wrongly (a 7's stem read 1, an 8 read 6): a field completed place by place from the
      // two passes reads what neither pass read whole.
      {196000018, 0, false, false, "class digits 57 read 51: a place completed from the first pass"},
      {199010028, 1, true, false, "class digits 88 read 86: a place completed from the first pass"},
      // A region digit read 5 whose voting levels crossed two strokes above its middle:
      // a 9's loop (49 read 45) and a 6's bowl (67 read 57), where a 5 has its stem alone.
      {201010008, 1, true, true, "region number 49 read 45: the 9's loop above the middle"},
      {203000002, 0, true, false, "region number 67 read 57: two strokes above the 5's middle"},
      // A stroke face's 77 whose tops the number area cut: the first 7's bar from the box's
      // left edge across most of it, the second's stem with a stub at 0.76 of the box.
      {202000009, 0, false, false, "region number 77 read 11: bars cut at the area's top"},
      // A brush hand's 2 that opens with a closed curl over its stem and base, read 1 surely
      // by every pass of the digit reader (the counter is looked for only on unsure digits).
      {220080025, 8, false, false, "class digits 23 read 13: the 2's closed top curl"},
      // An 8 whose upper loop the number area's top cut, read 6 by both recognisers: its two
      // sides stand on every row above the waist, where a 6 has its left side alone.
      {221010003, 1, true, true, "region number 81 read 61: both sides of the 8's upper loop"},
      // A brush hand's 9 at night read 1 by recogniser A on the one level that kept its stem
      // alone; the grey image of that level's box still closes the loop.
      {223000033, 0, true, false, "region number 69 read 61: the 9's loop in the grey"},
      // A brush hand's serial 2 read 1 by the one pass of the digit reader that lost its
      // curl; the two passes that kept the curl's counter came nearest to 3 and 1.
      {240080000, 8, false, false, "serial 6052 read 6051: the curl on two passes of three"},
      {237110026, 11, true, false, "serial 2504 read 1504: the curl on two passes of three"},
      // Kind-4 class digits read 1 by recogniser A alone, where the voting levels show a top
      // no 1 has: a 9's top reaching the box's right edge, a stem alone at the top.
      {254040009, 4, false, true, "class digits 99 read 91: the 9's top at the box's right edge"},
      {256040001, 4, false, false, "class digits 90 read 01: the stem alone at the top"},
      // A 1 read 3 by recogniser A on one voting level: its top is a 1's flag beside the stem,
      // spanning a third of the box, where a 3's arch crosses it.
      {255060029, 6, true, false, "class digits 91 read 93: the 3's top a 1's flag and stem"},
      // A 6 read 5 by recogniser A alone: both voting levels opened the upper curl into a
      // 5's bar, but the grey image of each level's box closes the lower loop.
      {256000034, 0, false, false, "region number 56 read 55: the 6's lower loop in the grey"},
      // An 8 read 6 by recogniser A on one voting level, where two levels came nearest to 8.
      {254020023, 2, false, true, "region number 89 read 69: as many levels nearest to 8"},
      // An 8 read 6 by recogniser B alone, where recogniser A read no digit and both of its
      // levels that named one came nearest to 8.
      {276000023, 0, false, false, "region number 87 read 67 by B alone: A's levels nearest to 8"},
      // Night construction plates whose region name recogniser A alone read wrongly, B
      // reading none: the letter read off one label on every blob level would complete them.
      {971120022, 12, true, false, "제주 read 대구 by A alone, 사 read off one label"},
      {975120060, 12, true, false, "충남 read 경남 by A alone, 자 read off one label"},
  };
  tvtest::PlateCall caller(kW, kH);
  for (const MisreadFrame& f : kFrames) {
    plategen::Frame frame = tvtest::HeldOutBenchFrame(f.seed, f.kind, f.night);
    caller.ReadImage(frame.pixels.data(), kW, kH, 156, 0);
    const std::string text = caller.text();
    const std::string truth = frame.truth.text_cp949;
    if (f.exact) {
      EXPECT_EQ(platform::Cp949ToUtf8(text), platform::Cp949ToUtf8(truth)) << "seed " << f.seed << ": " << f.fault;
      continue;
    }
    EXPECT_TRUE(tvtest::ReadRightOrUnread(text, truth))
        << "seed " << f.seed << ": " << f.fault << ", read " << platform::Cp949ToUtf8(text);
  }
}

// Frames of the fresh tuning seeds whose ㄹ the consonant models read ㅁ (they know no ㄹ)
// and both recognisers, or A over B's 라, took for it: a stroke face's ㄹ open on the left
// between its top and middle bars (라 read 마), and blurred ㄹ blocks whose middle is ink
// (루 read 무). A ㅁ needs its posts and its clear middle: the consonant path leaves such a
// crop to the whole-letter models, which read 라 or 루, or to no letter; a post the
// threshold lost but the grey crop shows still stands.
TEST(PlateReadFrame, RieulTakenForMieumWithoutItsPostsOrHoleIsNotReadMieum) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  const MisreadFrame kFrames[] = {
      {43090039, 9, true, true, "ra read ma: a rieul open on its upper left read mieum"},
      {44000033, 0, false, true, "ru read mu: a rieul blurred into a block read mieum"},
      {42110012, 11, false, true, "ru read mu: a rieul blurred into a block read mieum"},
      {45110004, 11, true, false, "ru read mu: a rieul blurred into a block read mieum"},
      // A ㅁ whose right post the threshold lost on its one level: the grey crop still
      // shows the post, and the letter stays 마 (second bench set).
      {7080004, 8, false, true, "ma kept: a faint right post shown in grey"},
  };
  tvtest::PlateCall caller(kW, kH);
  for (const MisreadFrame& f : kFrames) {
    plategen::Frame frame = tvtest::HeldOutBenchFrame(f.seed, f.kind, f.night);
    caller.ReadImage(frame.pixels.data(), kW, kH, 156, 0);
    const std::string text = caller.text();
    const std::string truth = frame.truth.text_cp949;
    EXPECT_TRUE(tvtest::RightOrUnreadAsBenched(text, truth))
        << "seed " << f.seed << ": " << f.fault << ", read " << platform::Cp949ToUtf8(text);
    const size_t at = f.kind == 19 ? 7 : 6;
    if (f.exact && text.size() >= at + 2) {
      EXPECT_EQ(platform::Cp949ToUtf8(text.substr(at, 2)), platform::Cp949ToUtf8(truth.substr(at, 2)))
          << "seed " << f.seed << ": " << f.fault;
    }
  }
}

// Frames of the fresh tuning seeds whose letter recogniser A alone read whole, every level
// of it from a glyph rule settling a whole-letter model torn between its first two labels
// (ratio 0.93-0.99): the ㅇ/ㅁ rule read a 모 오, the 어/머 rule a 머 어; or whose ㅜ only the
// consonant-only layout guessed. The letter is thin evidence and is left unread.
TEST(PlateReadFrame, LettersOnARuleOrALayoutGuessAloneAreLeftUnread) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  const MisreadFrame kFrames[] = {
      {44060019, 6, false, false, "mo read o: the ieung/mieum rule over a torn model, A alone"},
      {45190001, 19, true, false, "meo read eo: the eo/meo rule over a torn model, A alone"},
      // The consonant-only layout's ㅜ, which no level of the consonant-over-vowel layouts
      // backed: a 호 whose ㅎ lost its top, its ㅇ read surely, was read 우.
      {43190008, 19, true, false, "ho read u: the consonant-only layout's guessed u, A alone"},
      // The same where the consonant-over-vowel levels read the consonant only unsurely
      // (a brush-face ㅁ read ㅇ at 0.83-0.94): A's 오 kept over B's right 모.
      {47040035, 4, true, false, "mo read o: a guessed vowel backed only unsurely, over B's mo"},
  };
  tvtest::PlateCall caller(kW, kH);
  for (const MisreadFrame& f : kFrames) {
    plategen::Frame frame = tvtest::HeldOutBenchFrame(f.seed, f.kind, f.night);
    caller.ReadImage(frame.pixels.data(), kW, kH, 156, 0);
    const std::string text = caller.text();
    EXPECT_TRUE(tvtest::RightOrUnreadAsBenched(text, frame.truth.text_cp949))
        << "seed " << f.seed << ": " << f.fault << ", read " << platform::Cp949ToUtf8(text);
  }
}

// A frame of the fresh tuning seeds whose 무 recogniser A's whole-letter model read 두 on
// every level, kept over recogniser B's right 무: above ㅜ's bar the glyph's consonant
// encloses a counter, which ㄷ has not. The letter is left unread. 두, 도 and 다 whose ㄷ is
// open stay read, also where ㄷ's bottom bar runs into ㅏ's stem, and a bold 자 whose ㅈ
// encloses its middle with the stem on its one measured level (second bench set).
TEST(PlateReadFrame, LettersWithoutACounterShownWithOneAreNotRead) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  const MisreadFrame kFrames[] = {
      {83000019, 0, true, false, "mu read du: a mieum's counter above the bar"},
      {82020029, 2, false, true, "du kept: its digeut open on the right"},
      {80020005, 2, false, true, "do kept: its digeut open on the right"},
      {83020033, 2, true, true, "da kept: its digeut's bottom bar runs into the stem"},
      {7010034, 1, false, true, "ja kept: a counter with the stem on one level only"},
  };
  tvtest::PlateCall caller(kW, kH);
  ExpectMisreadFramesRightOrUnread(caller, kFrames);
}

// Frames of the fresh tuning seeds whose consonant recogniser A's levels show with other
// strokes than the letter read: a night 루 that B alone read 두 (a ㄹ blurred into a block
// where ㄷ is clear inside) and a night 부 both read 우 (a ㅂ's notch down to its middle bar,
// where ㅇ's top closes) are left unread; a 로 that A's whole-letter model read 도 on every
// level, against recogniser B's 로, shows the ㄹ's middle bar: B's 로 is read. 도, 부 and 버
// whose strokes are as read stay read.
TEST(PlateReadFrame, LettersWhoseConsonantStrokesShowOtherwiseAreNotRead) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  const MisreadFrame kFrames[] = {
      {96020010, 2, false, true, "ro read do: a rieul's middle bar backs B's ro"},
      {97000000, 0, true, false, "ru read du: a rieul blurred into a block"},
      {99110021, 11, true, false, "bu read u: a bieup's notch to its middle bar"},
      {99080012, 8, true, true, "do kept: its digeut clear inside"},
      {99090001, 9, true, true, "do kept: its digeut clear inside"},
      {94040014, 4, false, true, "bu kept: its bieup notched"},
      {94060036, 6, false, true, "bu kept: its bieup notched"},
      {99040028, 4, true, true, "beo kept: its bieup notched"},
  };
  tvtest::PlateCall caller(kW, kH);
  ExpectMisreadFramesRightOrUnread(caller, kFrames);
}

// Letters whose consonant's top shows another stroke than the letter has: a ㄷ's top bar,
// closed over its clear inside, under a ㄴ reading. The letter is left unread; the ㄴ
// letters whose top is their post alone (or grain on a night level, no bar closed over an
// inside) stay read.
TEST(PlateReadFrame, LettersWhoseConsonantTopShowsABarAreNotReadAsNieun) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  const MisreadFrame kFrames[] = {
      {109060036, 6, true, false, "deo read neo: a digeut's top bar over its inside"},
      {109040039, 4, true, true, "neo kept: grain reaches across the top, no inside"},
      {109040000, 4, true, true, "no kept: one level's top reaching, no inside"},
      {108000003, 0, false, true, "neo kept: its post alone at the top"},
      {108000013, 0, false, true, "nu kept: its post alone at the top"},
      {108000014, 0, false, true, "no kept: its post alone at the top"},
  };
  tvtest::PlateCall caller(kW, kH);
  ExpectMisreadFramesRightOrUnread(caller, kFrames);
}

// Letters recogniser A alone read from the smoothed letter area on one level: on the wide
// class-digit plate another letter's strokes unless read surely; the narrow plate's stand.
TEST(PlateReadFrame, SmoothedLettersOfOneLevelOnTheWidePlateAreNotReadByAAlone) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  const MisreadFrame kFrames[] = {
      {124060023, 6, false, false, "mo read deo: one smoothed level at 0.77"},
      {125060031, 6, true, false, "bu read neo: one smoothed level at 0.61"},
      {122060009, 6, false, true, "nu kept: one smoothed level read surely (0.11)"},
      {125060029, 6, true, true, "ru kept: two smoothed levels"},
      {127060004, 6, true, true, "ro kept: two smoothed levels"},
      {7040039, 4, false, true, "bu kept: the narrow plate, one smoothed level at 0.69"},
  };
  tvtest::PlateCall caller(kW, kH);
  ExpectMisreadFramesRightOrUnread(caller, kFrames);
}

// Letters recogniser A alone read by the models under their cut-off where a level or two
// voted another letter (most of them night plates, whose grain splits the levels' votes):
// they stand where the letter's levels carry three fifths of the vote or more, and not
// where they carry less (a 자 read 사 on 5 of 9).
TEST(PlateReadFrame, SplitLettersReadByTheModelsOnMostOfTheVoteStand) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  const MisreadFrame kFrames[] = {
      {151000035, 0, true, true, "ro read whole at 0.56 on 3 of 4 votes"},
      {151110038, 11, true, true, "so read whole without a layout at 0.66 on 5 of 6 votes"},
      {151190022, 19, true, true, "jeo at 0.68 on 3 of 4 votes"},
      {153020037, 2, true, true, "ga at 0.73 on 7 of 9 votes"},
      {155000015, 0, true, true, "ru read whole at 0.73 on 5 of 7 votes"},
      {155110004, 11, true, false, "na read whole at 0.79 on 5 of 6 votes; its levels show ink across the middle, so it may stay unread"},
      {154010039, 1, false, true, "ja at 0.75 on 4 of 6 votes"},
      {7010011, 1, false, false, "ja read sa at 0.44 on 5 of 9 votes"},
  };
  tvtest::PlateCall caller(kW, kH);
  ExpectMisreadFramesRightOrUnread(caller, kFrames);
}

TEST(PlateReadFrame, LettersOtherReadingsDisputeAreNotRead) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  const MisreadFrame kFrames[] = {
      {137080009, 8, true, true, "heo read ho by A alone on a kind-9 candidate; both read heo on kind 8"},
      {138190005, 19, false, false, "da read ta whole by A alone, settled as ra"},
      {138040018, 4, false, false, "geo read ga by both, A's vowel thin, its whole level read geo"},
      {140040003, 4, false, false, "mo read o by A alone: one level's consonant against whole levels bo, mo"},
      {137090025, 9, true, true, "eo kept: one level's consonant, whole levels a of its consonant"},
      {7030033, 3, false, true, "ja kept: both read it, A's vowel thin, its whole levels all unsure"},
      {7000022, 0, false, true, "ra kept: the kind-4 twin's ro read by both had no class digits of A"},
      {136000014, 0, false, true, "ra kept: read ta on the consonant path"},
      {139110006, 11, true, true, "ru kept: another candidate's du was A's alone"},
  };
  tvtest::PlateCall caller(kW, kH);
  ExpectMisreadFramesRightOrUnread(caller, kFrames);
}

TEST(PlateReadFrame, LettersOfGuessesOrOfOutnumberedLevelsAreNotRead) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  const MisreadFrame kFrames[] = {
      {152060000, 6, false, true, "no read nu by both over a guessed u; the second pass reads no"},
      {152080022, 8, false, false, "jo read ju by both over a guessed u"},
      {152060006, 6, false, false, "mu read u by both, A's by the o/m rule against its model's mu"},
      {152060007, 6, false, false, "mu read u by both, A's by the o/m rule against its model's mu"},
      {152190019, 19, false, false, "ma read meo whole by A alone on two levels, five levels ma"},
      {153190035, 19, false, true, "gu kept: both guessed u, a level with a vowel backs A's"},
      {154060011, 6, false, true, "u kept: both guessed u, a level with a vowel backs A's"},
      {150000012, 0, false, true, "mo kept: read by both, A's by a rule against its model"},
  };
  tvtest::PlateCall caller(kW, kH);
  ExpectMisreadFramesRightOrUnread(caller, kFrames);
}

TEST(PlateReadFrame, LongPlateMuOfBBackedByItsDigitsIsRead) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  // A read 우 by its corners, B 무 with the same three class digits and serial: the digits'
  // places of the long plate back B's letter (the check once compared the letter itself).
  const MisreadFrame kFrames[] = {
      {151190001, 19, true, true, "mu read u by A on a long plate, B's mu backed by its digits"},
  };
  tvtest::PlateCall caller(kW, kH);
  ExpectMisreadFramesRightOrUnread(caller, kFrames);
}

TEST(PlateReadFrame, LetterTheMergeKeptFromAIsReadInBsEntryToo) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  // A read 루 on every level, B 무; A found no upper row, so B's entry, complete with the
  // region, won the selection with the letter the merge had kept from A.
  const MisreadFrame kFrames[] = {
      {169020030, 2, true, true, "ru kept from A, read mu from B's winning entry"},
      {167020008, 2, false, true, "ru kept from A against B's mu, A's entry chosen"},
  };
  tvtest::PlateCall caller(kW, kH);
  ExpectMisreadFramesRightOrUnread(caller, kFrames);
}

TEST(PlateReadFrame, RegionTwoBoxesOfOnePlateNameDifferentlyIsNotRead) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  // Two kind-10 boxes of the plate read 12아5328 alike, one under 경기, the other under 경남.
  const MisreadFrame kFrames[] = {
      {168100004, 10, false, false, "stacked name read 경기 and 경남 on two boxes of the plate"},
  };
  tvtest::PlateCall caller(kW, kH);
  ExpectMisreadFramesRightOrUnread(caller, kFrames);
}

TEST(PlateReadFrame, JieutLettersWhoseTopShowsNoBarAreNotRead) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  const MisreadFrame kFrames[] = {
      {150100026, 10, false, false, "sa read ja by both, its top 0.27-0.32 of the glyph's width"},
      {151010023, 1, true, true, "ja kept: a batang top bar of 0.36-0.43 of the width"},
      {154010011, 1, false, true, "ja kept: B's letter, A's levels of another reading"},
  };
  tvtest::PlateCall caller(kW, kH);
  ExpectMisreadFramesRightOrUnread(caller, kFrames);
}

TEST(PlateReadFrame, NieunLettersWhoseMiddleIsCrossedAreNotRead) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  const MisreadFrame kFrames[] = {
      {155090020, 9, true, false, "beo read neo whole by A alone, the b's middle bar across its middle"},
      {153110002, 11, true, true, "neo kept"},
      {153000000, 0, true, true, "na kept"},
  };
  tvtest::PlateCall caller(kW, kH);
  ExpectMisreadFramesRightOrUnread(caller, kFrames);
}

// One-row plates whose letter neither reader read on the one-row candidate, where
// recogniser A read it surely on the candidate taking the plate for a two-row one (the
// letter of its lower row), which its kind does not carry.
TEST(PlateReadFrame, OneRowLetterReadOnTheTwoRowCandidateIsRead) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesReadExactly(
      caller, {{168080010, 8, false, "루 on every level of the kind-1 candidate, four surely"},
               {168080020, 8, false, "오 on every level of the kind-1 candidate, four surely"},
               // B read the letter on the one-row candidate, one of its misread list that the merge
               // leaves out for A's (unread) letter; A's reading on the two-row candidate backs it.
               {164080017, 8, false, "B's 어 backed by A's 어 on the kind-1 candidate"},
               // A construction plate whose letter B alone read, and its region A alone: B's letter
               // stood in B's entry only, and neither entry was complete.
               {164120004, 12, false, "B's 자 beside A's 경기"}});
}

// Recogniser A read 배 on two thirds of its levels' vote or more, the others voting
// another letter, and B read 바 (its crops lose ㅐ's second stem): the dispute left the
// letter unread.
TEST(PlateReadFrame, BaeOfAMostlyVotedAgainstBaOfBIsRead) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesReadExactly(
      caller, {{166100028, 10, false, "배 on six votes of nine, B 바"},
               {169030013, 3, true, "배 on seven votes of eight, B 바"}});
}

// Recogniser B read a letter the plate's kind does not carry (어 or 아 where the kind has
// no such letter, 차 on a commercial plate) beside A's letter: the dispute left A's letter
// unread, though B's could never stand.
TEST(PlateReadFrame, LetterOfBTheKindDoesNotCarryDisputesNothing) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesReadExactly(
      caller, {{168000024, 0, false, "A's 허 on six votes of seven, B's 어"},
               {165030003, 3, true, "A's 자 on every level, B's 차"}});
}

// Frames of the whole-plate benchmark left unread, each with the stage that lost a field;
// each is now read exactly, or (digit_disputed) read right but for a digit the two
// recognisers read differently, neither clearly surer, which is left unread.
struct UnreadFrame {
  uint64_t seed;
  int kind;
  bool night;
  const char* fault;
  bool digit_disputed = false;
};

// Letters recogniser A alone read over levels that voted other letters, which a split vote
// mostly for the letter would let stand were it not for the doubt each one shows: half the
// vote, a glyph rule's settled ratio, the smoothed area. Each is right or unread.
TEST(PlateReadFrame, SplitLetterVotesInDoubtAreNotReadByAAlone) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  const MisreadFrame kFrames[] = {
      {7010011, 1, false, false, "자 read 사 on five votes of nine"},
      {7060037, 6, false, false, "고 read 거 from the smoothed area on two levels of three"},
      {151030035, 3, true, false, "bold 자 settled 바 by a glyph rule on eight votes of eleven"},
      {155030018, 3, true, false, "bold 사 settled 바 by a glyph rule on eight votes of eleven"},
  };
  tvtest::PlateCall caller(kW, kH);
  ExpectMisreadFramesRightOrUnread(caller, kFrames);
}

// 무 left unread: recogniser B alone read it (a letter it reads for 루 too), and recogniser
// A's levels show the ㅁ (a counter above the vowel, no ㄹ's middle bar); or A read it where
// B read 우. 모 of B alone likewise where no level shows ㅎ's hat over the ring.
TEST(PlateReadFrame, MuInDoubtIsRead) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  struct Frame {
    uint64_t seed;
    int kind;
    bool night;
  };
  const Frame kFrames[] = {
      {182020018, 2, false},   // 무 of B alone, by day
      {185000039, 0, true},    // 무 of B alone, at night
      {185090039, 9, true},    // 무 of B alone, at night
      {184080009, 8, false},   // 무 of A against B's 우
      {184110015, 11, false},  // 무 of A against B's 우
      {186090011, 9, false},   // 무 of A against B's 우
      {182080000, 8, false},   // 모 of B alone, a serif face's ㅁ with a thick top
      {182080027, 8, false},   // 모 of B alone
      {185060000, 6, true},    // 모 of B alone, at night
  };
  tvtest::PlateCall caller(kW, kH);
  for (const Frame& f : kFrames) {
    plategen::Frame frame = tvtest::HeldOutBenchFrame(f.seed, f.kind, f.night);
    caller.ReadImage(frame.pixels.data(), kW, kH, 156, 0);
    EXPECT_EQ(platform::Cp949ToUtf8(caller.text()), platform::Cp949ToUtf8(frame.truth.text_cp949)) << "seed " << f.seed;
  }
}

// Letters of recogniser B's misread list that B alone read (A reading no letter), whose
// consonant B's own models read surely on two levels or more: left unread as letters B reads
// for others, though no glyph rule settled them.
TEST(PlateReadFrame, LettersOfBAloneWhoseConsonantItsModelsReadSurelyAreRead) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesReadExactly(
      caller, {{238040001, 4, false, "모 of B alone, its ㅁ read surely on two levels"},
               {240060039, 6, false, "어 of B alone, its ㅇ read surely on four levels"}});
}

// Recogniser A and B read letters of two consonants, and B's models read B's consonant surely
// on two levels or more, none of its levels reading A's: B's letter stands (A's 마 against
// B's 아, A's 도 against B's 너, once read wrongly). Where B's levels read A's consonant too
// (a night 자 that two sure levels read 사), the dispute stays.
TEST(PlateReadFrame, LetterOfBWhoseOtherConsonantItsModelsReadSurelyStands) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  const MisreadFrame kFrames[] = {
      {238100023, 10, false, true, "A's 마 on ten votes of fifteen, B's 아 sure on four levels"},
      {238190034, 19, false, true, "A's 도 read whole, B's 너 sure on six levels"},
      {241010032, 1, true, false, "A's 자, B's 사 sure on two levels and ㅈ on two others"},
  };
  tvtest::PlateCall caller(kW, kH);
  ExpectMisreadFramesRightOrUnread(caller, kFrames);
}

// A 호 that recogniser B alone reads 모: its ㅎ encloses a ring as a ㅁ does, and A's level
// shows the hat and bar over it (blurred into one block), so 모 does not stand.
TEST(PlateReadFrame, HieutWithItsHatIsNotReadMieum) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  const MisreadFrame kFrames[] = {
      {7080031, 8, false, false, "호 read 모: a ring under a block of hat and bar"},
  };
  tvtest::PlateCall caller(kW, kH);
  ExpectMisreadFramesRightOrUnread(caller, kFrames);
}

// Day letters left unread where a second look at recogniser A's levels settles them: the
// two readers' one consonant whose vowel the tick settles (A's 바 against B's 배 too), ㅂ
// against ㅁ over one vowel where the top shows a ㅂ's notch, B's lone 부 whose ㅂ shows its
// notch, and A's letter read whole without a layout whose consonant shows its own stroke
// (a ㄹ's middle bar, ㅎ's hat).
TEST(PlateReadFrame, LettersSettledByASecondLookAreRead) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  struct Frame {
    uint64_t seed;
    int kind;
    bool night;
  };
  const Frame kFrames[] = {
      {200040029, 4, false},  // A's 너 against B's 나, the tick ㅓ's
      {205010007, 1, true},   // A's 바 against B's 배, the tick no ㅏ's
      {200010038, 1, false},  // A's 바 against B's 배
      {200040033, 4, false},  // A's 부 against B's 무, the ㅂ's notch shown
      {203040006, 4, true},   // A's 부 against B's 무, at night
      {200060016, 6, false},  // 부 of B alone, the notch shown
      {202080037, 8, false},  // 부 of B alone, a serif face
      {200000027, 0, false},  // 로 of A read whole, the middle bar shown
      {203020032, 2, true},   // 허 of A read whole, the hat shown
  };
  tvtest::PlateCall caller(kW, kH);
  for (const Frame& f : kFrames) {
    plategen::Frame frame = tvtest::HeldOutBenchFrame(f.seed, f.kind, f.night);
    caller.ReadImage(frame.pixels.data(), kW, kH, 156, 0);
    EXPECT_EQ(platform::Cp949ToUtf8(caller.text()), platform::Cp949ToUtf8(frame.truth.text_cp949)) << "seed " << f.seed;
  }
}

TEST(PlateReadFrame, FramesOnceLeftUnreadAreReadExactly) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  const UnreadFrame kFrames[] = {
      // The letter's levels were one stroke each (the whole letter) but 16-20 from the
      // nearest one-stroke prototype: no level had a layout and the letter stayed unread.
      {5040006, 4, false, "one-stroke letter layout farther than 16"},
      {5110002, 11, false, "one-stroke letter layout farther than 16"},
      {6060007, 6, true, "one-stroke letter layout farther than 16"},
      {6080001, 8, true, "one-stroke letter layout farther than 16"},
      // A kind-9 plate whose condensed letter left 0.87-0.91 of a digit width before the
      // four digits was taken for a three-class-digit plate and read as nothing.
      {5090009, 9, false, "kind 9 taken for kind 19 by the space after the letter"},
      {5090016, 9, false, "kind 9 taken for kind 19 by the space after the letter"},
      {6090003, 9, true, "kind 9 taken for kind 19 by the space after the letter"},
      // Night kind-9 plates taken for kind 10 (a region stacked left of the digits): the
      // lit plate's edge stood in the band left of the first digit, and the grain of the
      // dark scene beyond it counted as the region's edges.
      {6090008, 9, true, "kind 9 taken for kind 10 by the night scene left of the plate"},
      {8090006, 9, true, "kind 9 taken for kind 10 by the night scene left of the plate"},
      {8090017, 9, true, "kind 9 taken for kind 10 by the night scene left of the plate"},
      // Kind-9 plates whose space after the letter was short taken for long plates that
      // lost a class digit, and read as nothing: their margin left of the first digit was
      // not seen: the plate's edge blurred into a ridge and the ground beyond it grain (most
      // often a lit plate in a dark scene), so the band's columns were neither clear nor solid.
      {8090025, 9, true, "plate margin behind a blurred edge: kind 9 taken for kind 19"},
      {8090038, 9, true, "plate margin behind a blurred edge: kind 9 taken for kind 19"},
      {10090043, 9, true, "plate margin behind a blurred edge: kind 9 taken for kind 19"},
      {5090001, 9, false, "plate margin behind a blurred edge: kind 9 taken for kind 19"},
      // The region-name table was unsure of every level's crop (trained on drawn glyphs
      // alone): the region stayed blank.
      {5000008, 0, false, "region name unread by the region-name table"},
      {5030013, 3, false, "region name unread by the region-name table"},
      {6010003, 1, true, "region name unread by the region-name table"},
      // The region-name table refused these names (울산 at night was read 인천 by a table
      // that learnt from every harvested frame without more drawn 울산, 부산 and 인천).
      {6030008, 3, true, "region name unread by the region-name table"},
      {6000012, 0, true, "region name unread by the region-name table"},
      {8010037, 1, true, "region name unread by the region-name table"},
      // Large, condensed letters: their stroke layouts lay beyond every prototype of the
      // letter layout table (or nearest to a consonant-only one), and no recogniser read
      // a letter; the table now holds layouts of letters drawn that way.
      {5020000, 2, false, "large condensed letter's stroke layout"},
      {5040018, 4, false, "large condensed letter's stroke layout"},
      {6040014, 4, true, "large condensed letter's stroke layout"},
      {5060005, 6, false, "large condensed letter's stroke layout"},
      {5080010, 8, false, "large condensed letter's stroke layout"},
      {5080011, 8, false, "large condensed letter's stroke layout"},
      {6110013, 11, true, "large condensed letter's stroke layout"},
      // Night frames: the grain of the plate ground under the infrared flash came out as
      // foreground on the finder's levels (their deviation floor was a fixed 6 grey
      // levels), filled the areas the plate checks want clear or joined the characters'
      // blobs, and no candidate (or only the serial's) stood on the plate.
      {6030003, 3, true, "night grain on the finder's levels: no candidate"},
      {6040006, 4, true, "night grain on the finder's levels: letter lost"},
      {6110011, 11, true, "night grain on the finder's levels: region and letter lost"},
      // Kinds 4 and 6: a large letter started left of the letter area's fixed start (its
      // class digits ended 0.07-0.18 digit heights left of the third serial digit), so
      // the area cut its left strokes; the area now starts after the class digits.
      {5040012, 4, false, "letter area cut the letter's left strokes"},
      {6040010, 4, true, "letter area cut the letter's left strokes"},
      {5060006, 6, false, "letter area cut the letter's left strokes"},
      {6060010, 6, true, "letter area cut the letter's left strokes"},
      // Kinds 4 and 6: a large letter reached above the normalised plate image, its upper
      // strokes touched the area's top row and the stroke lists dropped them; the area
      // now has four rows of ground above it.
      {5060016, 6, false, "letter's upper strokes on the area's top row"},
      {6060008, 6, true, "letter's upper strokes on the area's top row"},
      // Kinds 4 and 6: a large letter reached above the normalised plate image further
      // than four rows of ground make up for; the rows above now come from the plate
      // window itself.
      {5040005, 4, false, "letter above the normalised image: rows from the window"},
      {6060002, 6, true, "letter above the normalised image: rows from the window"},
      // The letter's layout took the consonant-and-vowel path and the consonant stayed
      // unsure (ㄹ, which the consonant models do not know, or a close pair); the letter is
      // now read whole when that path leaves it unread.
      {5000009, 0, false, "로/루 read by consonant and vowel"},
      {6060005, 6, true, "로/루 read by consonant and vowel"},
      {5060011, 6, false, "consonant left unsure: letter not read whole"},
      {5080005, 8, false, "consonant left unsure: letter not read whole"},
      {5120013, 12, false, "consonant left unsure: letter not read whole"},
      // Kinds 9 and 19: the letter stood close to the last class digit or the digits'
      // top, a stroke (ㄷ's or ㄴ's post, ㄱ's or ㅎ's bar) reached the area's side and was
      // dropped; the unread letter is now read again from an area a few pixels wider.
      {5190002, 19, false, "letter's stroke on the area's side: area widened"},
      {5190009, 19, false, "letter's stroke on the area's side: area widened"},
      {6190013, 19, true, "letter's stroke on the area's side: area widened"},
      {6090002, 9, true, "letter's stroke on the area's side: area widened"},
      {6090004, 9, true, "letter's stroke on the area's side: area widened"},
      // Kinds 1 and 3: the letter opening the lower row stood left of (or above) its area,
      // its left post or top bar touched the area's side and was dropped; the unread
      // letter is now read again from an area widened there.
      {5030007, 3, false, "region plate's letter on the area's side: area widened"},
      {6030010, 3, true, "region plate's letter on the area's side: area widened"},
      {6030015, 3, true, "region plate's letter on the area's side: area widened"},
      {7030026, 3, false, "region plate's letter on the area's side: area widened"},
      {8010036, 1, true, "region plate's letter on the area's side: area widened"},
      // Kinds 4 and 6: the letter's foot (ㅗ's bar, ㄷ's base) reached the area's bottom,
      // over the serial digits, and was dropped; read again from an area a few rows lower.
      {5040011, 4, false, "letter's foot on the area's bottom: area widened"},
      {5060004, 6, false, "letter's foot on the area's bottom: area widened"},
      // Recogniser A read a consonant over ㅗ (its vowel scan found the bar), recogniser B
      // the same consonant over ㅜ (its layout held the consonant alone and guessed the
      // vowel): the letter was left unread as disputed; A's letter now stands.
      {5060003, 6, false, "A's consonant over ㅗ against B's guessed ㅜ"},
      {14040023, 4, true, "A's consonant over ㅗ against B's guessed ㅜ"},
      {14060014, 6, true, "A's consonant over ㅗ against B's guessed ㅜ"},
      // Recogniser B alone read the letter and A nothing: B's letter is taken unless it
      // is one B reads for another letter (바 for 배, 우 or 무 for 루, ...).
      {5030008, 3, false, "letter read by recogniser B alone"},
      {6020018, 2, true, "letter read by recogniser B alone"},
      {14000029, 0, true, "letter read by recogniser B alone"},
      // Recogniser B alone read a letter the merge keeps from A where the two differ (A
      // reads it better), not one B reads for another: it was left unread.
      {7000033, 0, false, "두 read by recogniser B alone"},
      {7020019, 2, false, "두 read by recogniser B alone"},
      {16020002, 2, true, "도 read by recogniser B alone"},
      // Kind 19: the seven-digit plate's image is 360 wide against the six-digit one's
      // 334, and its letter was widened as much: 8 % wider than the layout table's
      // letters, its layouts lay beyond every prototype.
      {6190005, 19, true, "kind-19 letter widened 8 % more than the others"},
      {5190000, 19, false, "kind-19 letter widened 8 % more than the others"},
      {6190009, 19, true, "kind-19 letter widened 8 % more than the others"},
      // Recogniser A's first-syllable box ended at the first segment starting two pixels
      // past the name's middle: where the second syllable starts a little left of it, the
      // box held the whole name and the first-syllable model read nothing.
      {5010015, 1, false, "first-syllable box held the whole region name"},
      {5030001, 3, false, "first-syllable box held the whole region name"},
      {6030012, 3, true, "first-syllable box held the whole region name"},
      // Kinds 0 and 2: the number area began 0.76 digit heights above the lower row and
      // cut the top strokes of the region name (and of the class digits).
      {6000012, 0, true, "upper row's top cut by the number area"},
      {6000017, 0, true, "upper row's top cut by the number area"},
      // The region-name model read the province's name (남 or 북 sure) and no level of
      // the first-syllable model was sure of 경, 전 or 충; most levels read, unsurely, the
      // first syllable of that same name.
      {5000019, 0, false, "first syllable unsure, naming the name model's province"},
      {5020018, 2, false, "first syllable unsure, naming the name model's province"},
      {6010017, 1, true, "first syllable unsure, naming the name model's province"},
      // Kind 10: one region syllable read surely (서, 기, 인), the other by no level surely,
      // though most levels named the one syllable that makes a region with it.
      {6100010, 10, true, "two-row region: 울 unsure beside a sure 서"},
      {6100014, 10, true, "two-row region: 경 unsure above a sure 기"},
      {6100017, 10, true, "two-row region: 천 unsure beside a sure 인"},
      // Kind 10: 남 sure below, 충 read by most levels above and by none surely (its second
      // label 원, no other province's syllable on any level).
      {5100003, 10, false, "two-row region: 충 unsure above a sure 남"},
      // Second-set frames: no level of the region-name model was sure of 서울 or 인천,
      // though most read it, and most levels of the first-syllable model read 서 or 인.
      {7030028, 3, false, "region name unsure, its first syllable read by most levels"},
      {8010037, 1, true, "region name unsure, its first syllable read by most levels"},
      // Recogniser B: its region-name model read the province (남 or 북 sure), no level of
      // its first-syllable model was sure of 충, though most levels read it.
      {6000006, 0, true, "B's first syllable unsure, naming the name model's province"},
      {6010018, 1, true, "B's first syllable unsure, naming the name model's province"},
      // Kind 12: the upper row's syllables of a narrow face ended and began about 20
      // pixels from the fixed targets (0.16 of the plate from either end of the row): no
      // level had syllable boxes. They now stand either side of the row's widest gap.
      {6120019, 12, true, "kind-12 region syllables of a narrow face"},
      // Kind 10: the number area began 0.8 digit heights left of the first digit, on the
      // left edge of a wide face's stacked syllables; the stroke lists (two pixels in from
      // the side) dropped them, and no level had a region row.
      {5100009, 10, false, "kind-10 region syllables on the number area's left edge"},
      {5100013, 10, false, "kind-10 region syllables on the number area's left edge"},
      {6100030, 10, true, "kind-10 region syllables on the number area's left edge"},
      {7100019, 10, false, "kind-10 region syllables on the number area's left edge"},
      // The region-name model read 전북, 전남 or 충북 surely by itself; the first-syllable
      // model read a clean 전 or 충 of a face it does not know as 인, 천, 원 or 산, no
      // province's syllable, and the region was left blank.
      {5000006, 0, false, "first syllable read as no province's under a sure name"},
      {6010002, 1, true, "first syllable read as no province's under a sure name"},
      {6010005, 1, true, "first syllable read as no province's under a sure name"},

      // Construction plates: recogniser A left a digit unread that its passes read only
      // near the cut-off (the merge keeps A's digits of this kind); recogniser B read the
      // same digit there, and A's passes came nearest to no other digit.
      {6120016, 12, true, "construction plate's unsure digit backed by recogniser B"},
      {7120012, 12, false, "construction plate's unsure digit backed by recogniser B"},
      // The second pass (full size) left a field wholly unread that the first pass had
      // read whole on the same plate (the letter, the serial), and its reading replaced
      // the first one's.
      {8040039, 4, true, "field the second pass lost, read by the first"},
      // A narrow digit (a '1') was classified from its narrow box, not widened to half its
      // height as the digit tables learnt it: refused or read as a 7, and the digit
      // reader's layout check then blanked the row.
      {5000000, 0, false, "narrow digit's crop not widened as the tables learnt it"},
      {5090017, 9, false, "narrow digit's crop not widened as the tables learnt it"},
      {7030012, 3, false, "narrow digit's crop not widened as the tables learnt it"},
      // A digit wide in its face (a 5, a 4) inside the row, 0.14-0.16 of the height wider
      // than the median box: the layout check's width-difference test took the step down
      // from it for a box cut too narrow and blanked a row read right.
      {7010038, 1, false, "wide digit inside the row blanked by the width-difference test"},
      {4120012, 12, true, "wide digit inside the row blanked by the width-difference test"},
      // A letter of consonant and vertical vowel: ㅓ's tick reached into the consonant's
      // box (over ㄴ's base, beside ㅈ's and ㄷ's right side) and the consonant's cut, a
      // rectangle, held it; the consonant models were unsure of every level (너 of the
      // UnDinaru faces read 나 whole by one level). The vowel's region is now cleared from
      // the consonant's cut.
      {5060014, 6, false, "vowel's tick in the consonant's cut"},
      {5090010, 9, false, "vowel's tick in the consonant's cut"},
      // (Its first digit: A's 5 at 0.67 against B's 6 at 0.69.)
      {5110006, 11, false, "vowel's tick in the consonant's cut", true},
      {5110015, 11, false, "vowel's tick in the consonant's cut"},
      {7120010, 12, false, "vowel's tick in the consonant's cut"},
      {7120020, 12, false, "vowel's tick in the consonant's cut"},
      // The same with the vowel under the consonant (a night 구 of the second set).
      {8060004, 6, true, "vowel's region in the consonant's cut (vowel under)"},
      // A letter standing high in its area (UnDinaru 너): ㅓ's stem was taller than the
      // stroke lists take and dropped out, and what was left lay beyond every layout. The
      // unread letter is read again from its area scaled down.
      {5040002, 4, false, "letter taller than the stroke lists take"},
      {7120016, 12, false, "letter taller than the stroke lists take"},
      // Kinds 0 to 3: the region row of a wide face (name and two class digits) ran a few
      // pixels past the 97 the localiser keeps of a row; the second class digit, which
      // crossed the cap, was dropped and the row read as a name with one digit (read 08
      // for 82, or left unread).
      {5000016, 0, false, "second class digit dropped by the region row's cap"},
      {5000003, 0, false, "second class digit dropped by the region row's cap"},
      {6010016, 1, true, "second class digit dropped by the region row's cap"},
      {8020016, 2, true, "second class digit dropped by the region row's cap"},
      {8030028, 3, true, "second class digit dropped by the region row's cap"},
      // Kinds 4 and 6: recogniser B's syllable box began right of the syllable's left
      // strokes (a face drawn wider than its cell, or a pose), every level dropped what
      // touched the box's side and B left the letter unread, as did A. The unread syllable
      // is read again from a box reaching over the gap after the class digits.
      {20040010, 4, false, "syllable's left strokes outside recogniser B's box"},
      {20060033, 6, false, "syllable's left strokes outside recogniser B's box"},
      {21040014, 4, true, "syllable's left strokes outside recogniser B's box"},
      {25040012, 4, true, "syllable's left strokes outside recogniser B's box"},
      // The syllable stood higher over the serial digits than both of recogniser B's boxes
      // reach (0.8 of a digit), or above the found plate's top: its upper strokes were cut
      // and neither box read it, nor did A. It is read once more from the wider box raised
      // a fifth of a digit, taking the rows above the plate image from the frame window.
      // (36040003: the region plate's twin on the same digits read no region name.)
      {27040024, 4, true, "syllable's upper strokes above recogniser B's boxes"},
      {28040000, 4, false, "syllable's upper strokes above recogniser B's boxes"},
      {28040023, 4, false, "syllable's upper strokes above recogniser B's boxes"},
      {34040003, 4, false, "syllable's upper strokes above recogniser B's boxes"},
      {36040003, 4, false, "syllable's upper strokes above recogniser B's boxes"},
      {36040032, 4, false, "syllable's upper strokes above recogniser B's boxes"},
      {37060033, 6, true, "syllable's upper strokes above recogniser B's boxes"},
      // The first-syllable model read the 전 of 전남 as 천 or 산 (syllables that begin no
      // region's name), with 전 second, on most levels, under a name model reading 전남.
      {22020005, 2, false, "first syllable 전 read 천 (전 second) under a 전남 name"},
      {24030023, 3, false, "first syllable 전 read 산 (전 second) under a 전남 name"},
      // Two-row regions of kind 10: 세 read surely above a 종 read 충 with 종 second; 강
      // read above a sure 기 (강 and 경 differ in one stroke; only 경 makes a region with 기).
      {25100018, 10, true, "sure 세 over an unsure 종: 세종 completed"},
      {24100022, 10, false, "강 read over a sure 기: 경기"},
      // A lower 산 read with 전 second under a sure 대 or 인 (전 and 산 are one pair to the
      // syllable rules): 대산 and 인산 name no region, 대전 and 인천 do.
      {26100008, 10, false, "lower 전 read 산 (전 second) under a sure 대"},
      {27100021, 10, true, "lower 전 read 산 (전 second) under a sure 대"},
      {26100000, 10, false, "lower 천 read 산 (전 second) under a sure 인"},
      // Upper labels that begin no region's name (구, 산) read where their second label does.
      {28100038, 10, false, "upper 부 read 구 (부 second) over a sure 산"},
      {30100031, 10, false, "upper 전 read 산 (전 second) over a sure 북"},
      // A sure lower syllable of two regions (주: 광주, 제주; 산: 부산, 울산) under an upper
      // row whose levels name one of the two, unsurely.
      {26100026, 10, false, "unsure 제 over a sure 주: 제주"},
      {31100039, 10, true, "unsure 제 over a sure 주: 제주"},
      {29120000, 12, true, "unsure 울 over a sure 산: 울산"},
      // The name model sure of 북 or 남 only (two names of that part its two best labels on
      // every level), the first-syllable model reading the province on most levels.
      {27000027, 0, true, "name sure of its part only: province from the first syllable"},
      {31010024, 1, true, "name sure of its part only: province from the first syllable"},
      // Kind-12 region syllables boxed on a few levels of seven (the others made no row of
      // the syllables' strokes), the vote resting on them. The other levels read inside the
      // boxes those found.
      {8120027, 12, true, "kind-12 syllables boxed on a few levels only: 인천"},
      // Kinds 10 and 12: every level of each row read one label, none surely (경 over 기,
      // 대 over 구), the two spelling a region's name.
      {44120019, 12, false, "two-row region read alike, unsurely, on every level: 경기"},
      {47100016, 10, true, "two-row region read alike, unsurely, on every level: 대구"},
      // A serial of 2111: the pitch from the 2 to the first narrow '1' box, measured from
      // box edge to box edge, looked like a row cut one place off, and the whole serial
      // was left unread on every candidate.
      {23060018, 6, true, "narrow '1' boxes taken for a row cut one place off"},
      // No level of the letter area found a stroke layout (heavy strokes joined, a letter
      // taller or narrower than the layout table's): the letter never reached the models.
      // Read whole on every level, two levels or more agreeing, a vowel under the consonant.
      {80080006, 8, false, "heavy 소: no layout on any level, read whole"},
      {84110003, 11, false, "heavy 루: no layout on any level, read whole"},
      {84190017, 19, false, "heavy 호: no layout on any level, read whole"},
      {81000024, 0, true, "stroke-face 두: no layout on any level, read whole"},
      {83090006, 9, true, "로: no layout on any level, read whole"},
      {85190015, 19, true, "고: no layout on any level, read whole"},
      // The same beside a vertical vowel (ㅏ, ㅓ, ㅐ), where the whole glyph shows the tick on
      // the letter's side of the stem; held until the wider and the scaled areas read nothing.
      {94090012, 9, false, "허: no layout, read whole, tick left of the stem"},
      {98110011, 11, false, "하: no layout, read whole, tick right of the stem"},
      {95100020, 10, true, "heavy 배: no layout, read whole, bar left of the stem"},
      {97100028, 10, true, "heavy 사: no layout, read whole, tick right of the stem"},
      {99020027, 2, true, "러: no layout, read whole, tick left of the stem"},
      {97100011, 10, true, "바: no layout, read whole, the tick shown on one level only"},
      // The same, read on the levels without a layout where other levels found one and
      // their path left the letter unread.
      {95080011, 8, true, "마: levels without a layout read whole beside levels with one"},
      {96080029, 8, false, "어: levels without a layout read whole beside levels with one"},
      // A tilted region plate at night whose upper row no level's layout vote found:
      // recogniser A gave up before the letter, and recogniser B's letter alone (무, one
      // it reads for others) was refused, though B read the name and number.
      {81000007, 0, true, "upper row not found: the lower row's letter left unread"},
      // Recogniser A read both class digits and no region, B the region but one class digit
      // only: neither entry held the region beside both digits.
      {98020025, 2, false, "region of B beside A's class digits 85"},
      {99000032, 0, true, "region of B beside A's class digits 65"},
      // Kind 10 at night: the glow made the stacked region row 57-61 pixels high, over the
      // bound of the two-syllable row, and the levels that read it whole were refused; on
      // the other, four levels alone read the rows, each the same pair, none surely.
      {111100028, 10, true, "night stacked region row taller than the day's bound"},
      {109100012, 10, true, "night stacked region read alike, unsurely, on four levels"},
      // Recogniser A alone read the letter surely (0.31-0.58) while a level or two voted
      // another letter unsurely: the split vote left it unread.
      {126030027, 3, false, "아 on sure levels beside two unsure levels of 마"},
      {124060024, 6, false, "루 read whole at 0.36 beside a level of 러 at 0.87"},
      {122030032, 3, false, "자 at 0.58 beside a level of another consonant"},
      // Region plates at night: the dim name stood in the ground's grain, and no level's
      // crop was read as a name; the number area's 3 x 3 mean reads it.
      {125020026, 2, true, "night region name read from the smoothed number area"},
      {125030019, 3, true, "night region name read from the smoothed number area"},
      {125010017, 1, true, "night region name read from the number area smoothed twice"},
      // Construction plates: the letter's consonant joined its vowel in one blob on most
      // levels, which every stroke list refused, so those levels kept no stroke and no
      // layout; the blob is now read whole.
      {136120006, 12, false, "stroke-face 사: one blob on most levels, read whole"},
      {136120013, 12, false, "자: one blob on the middle levels, read whole"},
      {141120032, 12, true, "stroke-face 배 at night: one blob on most levels, read whole"},
      // Region plates whose upper row recogniser A did not find: A read the letter (one the
      // merge keeps from A) beside the serial, B the region and class digits but no letter,
      // and neither entry held both.
      {155020019, 2, true, "A's 루 without an upper row, B's 광주79 without a letter"},
      {154020023, 2, false, "A's 루 without an upper row, B's 부산71 without a letter"},
      // Recogniser A alone read the letter with its models on two thirds of the levels'
      // vote or more, the other levels split between other letters, none surely.
      {152190013, 19, false, "stroke-face 허 read whole on four votes of five"},
      {154040007, 4, false, "고 on three votes of four"},
      {154100032, 10, false, "stroke-face 배 on five votes of seven"},
      {155000015, 0, true, "stroke-face 루 on five votes of seven"},
      // Recogniser B alone read a letter it often reads for another one; A read the same
      // letter on every level of another candidate over the same digits.
      {154080006, 8, false, "조 of B backed by A's 조 on the two-row candidate"},
      {153190002, 19, true, "어 of B backed by A's 어 on the stacked-region candidate"},
      // The two read different letters; A read B's on six sure levels of the candidate
      // taking the one-row plate for a two-row one.
      {152080001, 8, false, "호 of B against A's 고, A's 호 on the two-row candidate"},
      // B read the letter it reads for A's (바 for 배, 무 for 루): A's letter, read on most of
      // a split vote or whole on one level, was left unread as if B's were a second reading.
      {166100028, 10, false, "배 of A on six votes of nine against B's 바"},
      {169030013, 3, true, "배 of A on seven votes of eight against B's 바"},
      {166190018, 19, false, "루 of A whole on one level against B's 무"},
      // B alone read 아 on a one-row commercial plate, which carries no 마 (the letter B
      // reads 아 for).
      {165010035, 1, true, "아 of B alone on a kind-1 plate"},
      {165030030, 3, true, "아 of B alone on a kind-3 plate"},
      // A's letter read whole on half a split vote or more by the models themselves.
      {169080015, 8, true, "라 read whole on two votes of four"},
      {167010007, 1, true, "배 read whole on four votes of seven, against B's 바"},
      // A kind-12 night 자 whose ㅈ joins its ㅏ: every blob level read 차, which the kind
      // does not carry.
      {165120034, 12, true, "자 read 차 on every blob level of a kind-12 plate"},
      // Construction plates whose blob levels the models read as one letter of the kind,
      // unsurely (0.8 to 0.99), the other levels as letters the kind does not carry.
      {259120024, 12, true, "사 on four blob levels unsurely, 파 on one"},
      {256120019, 12, false, "바 on five blob levels unsurely, two others"},
      {254120034, 12, false, "자 on five blob levels unsurely"},
      // Night commercial plates (kinds 1, 3, 10) whose letter stood as one blob or on
      // levels without a layout: the whole-letter read of such levels was kind 12's alone.
      {201030009, 3, true, "commercial letter on levels without a layout"},
      {205010015, 1, true, "commercial letter on levels without a layout"},
      {203100026, 10, true, "commercial letter on levels without a layout"},
      {205100032, 10, true, "commercial letter on levels without a layout"},
      // A alone read the letter whole on three sure levels (0.29), which four levels of
      // another label over the cut-off outnumbered: taken for a glyph rule's outvoted letter.
      {223000012, 0, true, "고 read surely on three levels, outnumbered by unsure levels"},
      // Recogniser B alone read 누 (a letter of its misread list) on levels whose ㄴ shows no
      // bar across its top, its vowel seen; A read no letter.
      {221040003, 4, true, "누 of B alone, its ㄴ without a top bar on six levels of seven"},
      {223040021, 4, true, "누 of B alone, its ㄴ without a top bar on four levels"},
      // A read 수 on six levels, two of them sure, against B's 구 whose ㅜ B's layout guessed.
      {223060006, 6, true, "A's sure 수 against B's 구 of a guessed vowel"},
      // A read 너 on five sure levels of twelve votes, all for it, against B's 허: a letter of
      // another consonant does not dispute A's sure one.
      {221090026, 9, true, "A's sure 너 against B's 허"},
      // Recogniser B alone read 어 (a letter of its misread list, doubted for 거) on levels whose
      // ㅇ shows no bar across its top; A read no letter.
      {237060031, 6, true, "어 of B alone, its ㅇ without a top bar on five and seven levels"},
      {239040035, 4, true, "어 of B alone, its ㅇ without a top bar on five levels"},
      {238040020, 4, false, "어 of B alone, its ㅇ without a top bar on three and four levels"},
      // ㄹ letters every whole-letter level read unsurely (0.9 to 1.0, 타 second), whose
      // levels show the ㄹ's zigzag beside ㅏ or ㅓ or its middle bar above ㅗ.
      {273110025, 11, true, "라 on seven and eight unsure levels, zigzag shown"},
      {275020012, 2, true, "러 on seven unsure levels, zigzag shown"},
      {272020024, 2, false, "러 on seven and eight unsure levels, zigzag shown"},
      {275020002, 2, true, "로 on five unsure levels, middle bar without a counter"},
  };
  tvtest::PlateCall caller(kW, kH);
  for (const UnreadFrame& f : kFrames) {
    plategen::Frame frame = tvtest::HeldOutBenchFrame(f.seed, f.kind, f.night);
    caller.ReadImage(frame.pixels.data(), kW, kH, 156, 0);
    const std::string text = caller.text();
    const std::string& truth = frame.truth.text_cp949;
    if (f.digit_disputed) {
      EXPECT_TRUE(tvtest::ReadRightOrUnread(text, truth)) << "seed " << f.seed << ": read " << platform::Cp949ToUtf8(text);
      EXPECT_EQ(text.substr(6, 2), truth.substr(6, 2)) << "seed " << f.seed << ": " << f.fault;
      continue;
    }
    EXPECT_EQ(platform::Cp949ToUtf8(text), platform::Cp949ToUtf8(truth)) << "seed " << f.seed << ": " << f.fault;
  }
}

// 다 whose inside the blur filled: every whole-letter level read 타 (다, 마 or 차 second) and
// showed a ㄹ's zigzag. The 타 is not taken for a ㄹ letter whose levels name it with 라
// second: the plates stay unread.
TEST(PlateReadFrame, DaReadTaWithoutRaSecondIsNotReadAsRa) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  const MisreadFrame kFrames[] = {
      {1054000017, 0, false, false, "다 read 타 with 다 second on seven levels"},
      {1055190032, 19, true, false, "다 read 타 with 마 second on eight levels"},
      {1051110012, 11, true, false, "다 read 타 on three levels"},
  };
  tvtest::PlateCall caller(kW, kH);
  ExpectMisreadFramesRightOrUnread(caller, kFrames);
}

// Frames still unread whose readers read part of the plate, where a reading of nothing
// (or an unread place left as '?') was handed on: what was read now stands, every place
// read is right, and no unread place is left as '?'.
struct PartlyReadFrame {
  uint64_t seed;
  int kind;
  bool night;
  bool serial_read;  // the serial digits are read whole
  const char* fault;
};

TEST(PlateReadFrame, PartReadingsAreNotLostToReadingsOfNothing) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  const PartlyReadFrame kFrames[] = {
      // A kind-9 candidate taken for kind 19 ends its reading before the digits and holds
      // only the 전국 its kind writes; its candidate's score was never set (0), and it won
      // against the readings of the same plate's other candidates.
      {6100018, 10, true, true, "reading of nothing chosen over a kind-10 reading"},
      {8100017, 10, true, true, "reading of nothing chosen over a kind-10 reading"},
      // The second pass found only such a candidate and its reading of nothing replaced
      // the first pass's reading.
      {6110014, 11, true, true, "second pass's reading of nothing replaced the first's"},
      // Kind 19: the thirteenth character (the last serial digit) was neither checked nor
      // blanked: the reading counted as complete on its first twelve and kept its '?'.
      {7190038, 19, false, false, "kind-19 last serial digit left as '?'"},
  };
  tvtest::PlateCall caller(kW, kH);
  for (const PartlyReadFrame& f : kFrames) {
    plategen::Frame frame = tvtest::HeldOutBenchFrame(f.seed, f.kind, f.night);
    caller.ReadImage(frame.pixels.data(), kW, kH, 156, 0);
    const std::string text = caller.text();
    const std::string truth = frame.truth.text_cp949;
    EXPECT_TRUE(tvtest::ReadRightOrUnread(text, truth))
        << "seed " << f.seed << ": " << f.fault << ", read " << platform::Cp949ToUtf8(text);
    EXPECT_EQ(text.find('?'), std::string::npos) << "seed " << f.seed << ": " << f.fault;
    if (!f.serial_read) continue;
    const size_t at = f.kind == 19 ? 9 : 8;
    ASSERT_GE(text.size(), at + 4) << "seed " << f.seed;
    EXPECT_EQ(text.substr(at, 4), truth.substr(at, 4)) << "seed " << f.seed << ": " << f.fault;
  }
}

// Vehicles of the demo stations' traffic read wrongly (a wrong plate in an evidence file),
// drawn as the simulated cameras draw them and read in the whole frame; each is now read
// exactly or left incomplete.
struct MisreadVehicle {
  int number;  // in the script
  uint64_t seed;
  bool truck;
  int lane;
  const char* fault;
};

TEST(PlateReadFrame, DemoVehiclesOnceReadWronglyAreNoLongerReadWrongly) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  const MisreadVehicle kVehicles[] = {
      // Red-light mix: recogniser A's region-name model read 충남 surely, its first-syllable
      // model read 경 from the upper row's crop, and the syllable's province (경남) was taken.
      {16, 1036, true, 3, "region-name 충남 overruled by a first syllable read 경"},
  };
  tvtest::PlateCall caller(kW, kH);
  std::vector<uint8_t> pixels(static_cast<size_t>(kW) * kH);
  for (const MisreadVehicle& m : kVehicles) {
    sim::TrafficVehicle v;
    v.number = m.number;
    v.plate_seed = m.seed;
    v.truck = m.truck;
    v.lane = m.lane;
    const plategen::FrameTruth truth =
        plategen::RenderFrameInto(v.plate_seed, plategen::TrafficFrameOptions(v, kW, kH), pixels.data(), kW);
    caller.ReadImage(pixels.data(), kW, kH, 160, 0);
    const std::string text = caller.text();
    EXPECT_TRUE(tvtest::ReadRightOrUnread(text, truth.text_cp949))
        << "vehicle " << m.number << ": " << m.fault << ", read " << platform::Cp949ToUtf8(text);
  }
}

// Cars of the loop station's demo traffic whose usage letter (로, 너, 너) the consonant
// models left unsure; read whole, each plate is read exactly. The two 마 had a ㅏ whose
// tick stood at ㅁ's middle, in the top fifth of the long vowel stem, above the window
// the vertical-vowel scan looked in.
TEST(PlateReadFrame, DemoTrafficLettersOnceLeftUnreadAreReadExactly) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  struct Car {
    int lane;
    uint64_t seed;
  };
  const Car kCars[] = {{2, 21}, {2, 1014}, {2, 1021}, {3, 2015}, {3, 9018}};
  tvtest::PlateCall caller(kW, kH);
  std::vector<uint8_t> frame(static_cast<size_t>(kW) * kH);
  for (const Car& c : kCars) {
    sim::TrafficVehicle v;
    v.lane = c.lane;
    v.plate_seed = c.seed;
    const plategen::FrameTruth truth =
        plategen::RenderFrameInto(v.plate_seed, plategen::TrafficFrameOptions(v, kW, kH), frame.data(), kW);
    caller.ReadImage(frame.data(), kW, kH, 160, 0);
    const std::string text = caller.text();
    EXPECT_EQ(platform::Cp949ToUtf8(text), platform::Cp949ToUtf8(truth.text_cp949)) << "plate seed " << c.seed;
  }
}

// A truck of the red-light mix whose 아 both recognisers read, recogniser A thinly on its
// vertical-vowel path. A thin vowel doubts ㅏ against ㅐ, which only 바/배 tell apart: the
// plate stands exact (it was left unread when every letter B misreads counted).
TEST(PlateReadFrame, AThinlyReadLetterBothRecognisersAgreeOnStands) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  sim::TrafficVehicle v;
  v.number = 4;
  v.plate_seed = 34;
  v.truck = true;
  v.lane = 3;
  std::vector<uint8_t> frame(static_cast<size_t>(kW) * kH);
  const plategen::FrameTruth truth =
      plategen::RenderFrameInto(v.plate_seed, plategen::TrafficFrameOptions(v, kW, kH), frame.data(), kW);
  tvtest::PlateCall caller(kW, kH);
  caller.ReadImage(frame.data(), kW, kH, 160, 0);
  EXPECT_EQ(platform::Cp949ToUtf8(caller.text()), platform::Cp949ToUtf8(truth.text_cp949));
}

// Region plates of the fourteenth round's tuning seeds, read right or left unread. A
// kind-10 서울 whose upper row read 세 surely on two levels (서 second on one) and whose
// lower row read 종 on the three levels that read it, none nearer the cut-off than 0.90:
// the completion 세종 rested on two sure levels against a row read faintly on every cut.
TEST(PlateReadFrame, RegionPlatesOfTheFourteenthRoundAreRightOrUnread) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  const MisreadFrame kFrames[] = {
      {84100038, 10, false, false, "two-row 서울 read 세종: a lone sure 세 completed over a faint row"},
      // The first pass read the plate as kind 19 a glyph late (class 636, the 7 as a letter,
      // serial 168 and an unread place past the plate's end); the second pass read it as
      // kind 10 with the serial 7168 and fewer characters, and the first pass's stood.
      {84100008, 10, false, false, "kind-10 세종 read as kind 19 a glyph late on the first pass"},
      // One-row names whose name model read the name first on every level (충남 with 전남
      // second, 충북 with 경북 second) and whose first-syllable model read the province's
      // syllable first on most levels (충 with 경 second): both torn on their second labels,
      // their first labels name one province.
      {83000005, 0, true, true, "region 충남 unread: both models' first labels name 충"},
      {84020000, 2, false, true, "region 충북 unread: both models' first labels name 충"},
      // Kind 10: 남 sure below; above, 전 over 산 on four levels and two levels torn between
      // 경 and 전, which vetoed the 전 as a reading of another province.
      {85100019, 10, true, true, "two-row 전남 unread: levels torn between two provinces vetoed 전"},
      // Kind 10: 대 sure above on two levels or more, 산 voted below (인 or 전 second), and
      // no upper level naming 부, 울 or 인: the 전 of 대전 read 산.
      {80100019, 10, false, true, "two-row 대전 unread: its 전 read 산 under a sure 대"},
      {81100029, 10, true, true, "two-row 대전 unread: its 전 read 산 under a sure 대"},
      // Kind 10: 인 sure above; below, 전 (with 인 second) or 원 with 전 second, which the pair
      // table takes for 천 under 인, on most levels: the lone sure 인 completes 인천.
      {82100022, 10, false, true, "two-row 인천 unread: 천 read 전, the table's 인천 not counted"},
      {81100012, 10, true, true, "two-row 인천 unread: 천 read 원 with 전 second"},
      {84100020, 10, false, true, "two-row 인천 unread: 천 read 원 with 전 second"},
  };
  tvtest::PlateCall caller(kW, kH);
  ExpectMisreadFramesRightOrUnread(caller, kFrames);
}

// Region names of the fifteenth round's tuning seeds, read right or left unread.
TEST(PlateReadFrame, RegionPlatesOfTheFifteenthRoundAreRightOrUnread) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  const MisreadFrame kFrames[] = {
      // The name model read 부산 surely on one level of four, 울산 unsurely on the other three
      // (부산 second), and the first-syllable model read 울 first on two levels, unsurely:
      // the lone sure name stood. Left unread, the second pass reads 울산.
      {98020035, 2, false, true, "region 울산 read 부산 on one sure level against three unsure 울산"},
      // A night row: 울산 read surely on two levels (0.72 with 부산 second, 0.76), no level
      // holding a first syllable the first-syllable model could read; B read no region.
      {97030013, 3, true, false, "region 부산 read 울산 on two levels without a first syllable"},
      // The name model read 전남 first on every level (경남 second on two, 0.70), the
      // first-syllable model 전 first with 경 second on both levels that read it; two of the
      // four name levels read 전남 with 충북 second at 0.99 and named no part of a name.
      {98030027, 3, false, false, "region 경남 read 전남: name levels of the other part counted for it"},
      // Recogniser A read 울산 surely on four or five levels, no level reading another name;
      // B's table read 부산, and the dispute left the region unread. A's name now stands.
      {95000004, 0, true, true, "region 울산 unread: A's five sure levels against B's 부산"},
      {95030014, 3, true, true, "region 울산 unread: A's four sure levels against B's 부산"},
      // Kind 10: 남 sure below; above, 충 first on four levels (two of them with 경 second)
      // and 울 on one, none sure. The two levels torn between 충 and 경 counted among the
      // levels that read the row, and 충 fell short of most of them.
      {95100037, 10, true, true, "two-row 충남 unread: levels torn between 충 and 경 counted against 충"},
      // Every level of the name model that read the row read one name of no province
      // first (대구, 인천, 대전 on four to six levels), none surely; B named no region.
      {94030031, 3, false, true, "region 대구 unread: read first on every level, none sure"},
      {95030010, 3, true, true, "region 인천 unread: read first on every level, none sure"},
      {96010008, 1, false, true, "region 대전 unread: read first on every level, none sure"},
      // Kind 10: the upper syllable sure (대, 경) begins several regions' names; every level
      // of the lower row named one of its partners, first or second, and no other (구 and 주
      // torn on every level; 북 first on four, 남 and 기 on none), none surely.
      {99100011, 10, true, true, "two-row 대구 unread: 구 named on every lower level under a sure 대"},
      {97100033, 10, true, true, "two-row 경북 unread: 북 named on every lower level under a sure 경"},
  };
  tvtest::PlateCall caller(kW, kH);
  ExpectMisreadFramesRightOrUnread(caller, kFrames);
}

// Region names of the sixteenth round's tuning seeds, read right or left unread.
TEST(PlateReadFrame, RegionPlatesOfTheSixteenthRoundAreRightOrUnread) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  const MisreadFrame kFrames[] = {
      // The name model read 전북 (전남) surely on every level that read the row, with 충북 or
      // 경북 second on most; the first-syllable model read 전 or 천 with 전 second on two
      // levels or more and 경 or 충 on none, its other labels 서, 인, 대.
      {112000033, 0, false, true, "region 전북 unread: sure on four levels, 충북 second"},
      {112010026, 1, false, true, "region 전북 unread: sure on six levels, 경북 second"},
      {111030019, 3, true, true, "region 전남 unread: sure on every level, 전 second"},
      {113010017, 1, true, true, "region 전북 unread: sure on every level, 충북 second"},
      // Kinds 10 and 12: one row read one syllable on every level (제, 기, 광, 세), a
      // syllable with one partner only, and every level of the other row held that partner
      // first or second (주 with 북, 경 with 원, 구 with 주 second, 종 with 충).
      {108100019, 10, false, true, "two-row 제주 unread: 제 on every level, 주 or 북 below"},
      {110120023, 12, false, true, "two-row 광주 unread: 광 on every level, 구 with 주 second"},
      {109100012, 10, true, true, "two-row 경기 unread: 기 on every level, 경 above"},
      {111100012, 10, true, true, "two-row 세종 unread: 세 on every level, 종 first or second"},
      // Kind 10: 세 sure above, 충 unsure below on four levels: a 종 read 충.
      {112100015, 10, false, true, "two-row 세종 unread: 세 over 충"},
      // Recogniser A read the class digits 83 and no region; B read 제주 with 8 and a blank
      // (then 88) and only two of the serial's digits: its region stood beside A's digits.
      {108030016, 3, false, false, "region 대구 read 제주 from B's misread row"},
  };
  tvtest::PlateCall caller(kW, kH);
  ExpectMisreadFramesRightOrUnread(caller, kFrames);
}

// Fresh-seed frames whose letter was read surely with the wrong vowel, each against a
// stroke the letter's own crops show. A flat vowel part read ㅡ (taken for ㅗ) whose bottom
// rows begin and end inside it, as a ㅜ's stem does (우 read 오 over B's 우); a vowel part
// a quarter of the consonant's width, one stem and the stub of ㅐ's bar, read ㅏ for want
// of a second stroke (배 read 바, A alone); a thin ㅏ of that path agreed by B's 바, which B
// reads for a 배 whose second stem it lost; a whole-letter level's 러 where five levels
// held the consonant above a bar (루: read exactly now, B's 루 standing).
TEST(PlateReadFrame, VowelsTheLetterStrokesDisputeAreNotReadWrongly) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  const MisreadFrame kFrames[] = {
      {84190003, 19, false, false, "u read o: a flat vowel part with a stem's rows at its foot"},
      {85100024, 10, true, false, "bae read ba: a vowel part one stem wide beside the consonant"},
      {80030013, 3, false, false, "bae read ba: A's thin a agreed by B's ba"},
      {84040007, 4, false, true, "ru read reo: one whole level against five consonant-over-bar levels"},
  };
  tvtest::PlateCall caller(kW, kH);
  for (const MisreadFrame& f : kFrames) {
    plategen::Frame frame = tvtest::HeldOutBenchFrame(f.seed, f.kind, f.night);
    caller.ReadImage(frame.pixels.data(), kW, kH, 156, 0);
    const std::string text = caller.text();
    const std::string truth = frame.truth.text_cp949;
    if (f.exact) {
      EXPECT_EQ(platform::Cp949ToUtf8(text), platform::Cp949ToUtf8(truth)) << "seed " << f.seed << ": " << f.fault;
      continue;
    }
    EXPECT_TRUE(tvtest::ReadRightOrUnread(text, truth))
        << "seed " << f.seed << ": " << f.fault << ", read " << platform::Cp949ToUtf8(text);
  }
}

// A kind-9 plate's 저 read on a kind-10 candidate, whose letters have no ㅓ: the
// double-stroke path read ㅏ for want of ㅐ's second stroke while the vowel part showed a
// tick left of its stem, top and bottom, and recogniser B read 자 as well. The plate is
// left unread for its region; the letter must not be read against the tick either, or
// the plate turns wrong once its kind is read.
TEST(PlateReadFrame, ALetterReadAgainstATickOnTheOtherSideIsLeftUnread) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  plategen::Frame frame = tvtest::HeldOutBenchFrame(85090023, 9, true);
  caller.ReadImage(frame.pixels.data(), kW, kH, 156, 0);
  const std::string text = caller.text();
  const std::string truth = frame.truth.text_cp949;
  ASSERT_GE(text.size(), 8u);
  const std::string letter = text.substr(6, 2);
  EXPECT_TRUE(letter == "  " || letter == truth.substr(6, 2)) << "read " << platform::Cp949ToUtf8(text);
  EXPECT_TRUE(tvtest::ReadRightOrUnread(text, truth)) << "read " << platform::Cp949ToUtf8(text);
}

// Kinds 4 and 6: the small letter stands a few grey levels over its ground, as strong as
// the grain at night; no binarisation level kept a stroke layout and both recognisers left
// it unread. It is read once more from its area smoothed. On a region plate's class-digit
// twin, whose class digits are the upper row's region number, a letter read so beside that
// row (where recogniser A found it on the region candidate) is left unread: read there it
// made a region plate 전국61버5552.
TEST(PlateReadFrame, SmallClassDigitPlateLettersAreReadFromTheirSmoothedArea) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesReadExactly(caller, {{99040013, 4, true, "letter unread"},
                                                {99040018, 4, true, "letter unread"},
                                                {99060025, 6, true, "letter and a class digit unread"},
                                                {97060010, 6, true, "letter unread"},
                                                {95060009, 6, true, "letter unread"},
                                                {7040024, 4, false, "letter unread"}});
  tvtest::ExpectBenchFramesRightOrUnread(caller, {{7000027, 0, false, "region plate read as its class-digit twin with a smoothed letter"}});
}

// Dim plates (a night frame's flash) of the kinds with a full-size letter, whose letter the
// usual reads left unread: it is read again from its area's 3 x 3 mean. A consonant read
// there unsurely beside a vertical vowel is left unread: the mean shuts an open consonant's
// strokes (a 러 read 허, a 사 read 바, each on a plate unread for another field); a ㅎ read
// there is left unread however sure (a 라 read 하).
TEST(PlateReadFrame, DimPlateLettersAreReadFromTheirSmoothedArea) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesReadExactly(caller, {{136010012, 1, false, "letter unread"},
                                                {139020002, 2, true, "letter unread"},
                                                {139020032, 2, true, "letter unread"},
                                                {141080022, 8, true, "letter unread"},
                                                {141080035, 8, true, "letter unread"}});
  for (const tvtest::BenchFrameCase& f : {tvtest::BenchFrameCase{137090013, 9, true, "reo read heo"},
                                          tvtest::BenchFrameCase{139120030, 12, true, "sa read ba"},
                                          tvtest::BenchFrameCase{149090000, 9, true, "ra read ha"}}) {
    plategen::Frame frame = tvtest::HeldOutBenchFrame(f.seed, f.kind, f.night);
    caller.ReadImage(frame.pixels.data(), kW, kH, 156, 0);
    std::string text = caller.text();
    text.resize(8, ' ');
    const std::string letter = text.substr(6, 2);
    EXPECT_TRUE(letter == "  " || letter == frame.truth.text_cp949.substr(6, 2))
        << "seed " << f.seed << ": " << f.fault << ", read " << platform::Cp949ToUtf8(caller.text());
  }
}

// Stacked region names (kinds 10 and 12) that no level read are located and read once more
// from the number area's 3 x 3 mean; a province's name read there does not stand (a 충북 read
// 경북), nor a 세종 whose syllables the first read had located (a 서울 read 세종).
TEST(PlateReadFrame, StackedRegionNamesNoLevelReadAreReadFromTheSmoothedArea) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesReadExactly(caller, {{136120007, 12, false, "region syllables not located"},
                                                {139100017, 10, true, "region syllables read as no region"},
                                                {141100030, 10, true, "region syllables read as no region"}});
  tvtest::ExpectBenchFramesRightOrUnread(caller, {{7120036, 12, false, "chungbuk read gyeongbuk from the smoothed area"},
                                                  {137100037, 10, true, "seoul read sejong from the smoothed area"}});
}

// A row every level read alike (인 on four levels) completed by its partner where a level of
// the other row read a syllable the pair table takes for that partner (전 with 인 second,
// beside 천 on the other three): the level names the same region.
TEST(PlateReadFrame, UnanimousRowsPartnerNamedThroughThePairTableIsRead) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesReadExactly(caller, {{166100000, 10, false, "incheon: jeon under in on one level"}});
}

// 세 with 제 second on every upper level over 주 on most lower levels is no sign of 제주: a
// 세종 whose 종 every level read 주 (광 or 북 second, no level holding 종 or 충) shows the same
// upper row. Such plates stay right or unread.
TEST(PlateReadFrame, SeWithJeSecondOverJuIsNotReadJeju) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesRightOrUnread(caller, {{184100027, 10, false, "sejong: jong read ju on every level"},
                                                  {165100031, 10, true, "sejong: jong read ju, jong second"}});
}

// One row read alike and surely on every level, whose syllable makes a region with more than
// one syllable of the other row, completed where every level of the other row holds one and
// the same partner, first or second, beside a label that pairs with nothing (충 with 울 second,
// or 울 with 충 second, over 남; 전 with 원 second or 원 with 전 second under 대). Over 주 the
// lower rule does not hold: 세종 plates whose 종 read 주 stay right or unread.
TEST(PlateReadFrame, SureRowCompletedByThePartnerEveryLevelOfTheOtherHolds) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesReadExactly(caller, {{186120029, 12, false, "chungnam: chung with ul second over nam"},
                                                {186100024, 10, false, "daejeon: jeon with won second under dae"}});
  tvtest::ExpectBenchFramesRightOrUnread(caller, {{184100027, 10, false, "sejong: se with je second over ju"},
                                                  {186100034, 10, false, "sejong: se over ju"}});
}

// A lower row read 산 on every level, completed by the partner most upper levels read first
// where no upper level holds the other (울 on three of four levels over 산: 울산). A 경남 whose
// upper levels hold 울 only second, over 산 read on every level, stays right or unread.
TEST(PlateReadFrame, UnanimousSanOrJuCompletedByThePartnerTheUpperRowReads) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesReadExactly(caller, {{166100031, 10, false, "ulsan: ul first on three levels over san"}});
  tvtest::ExpectBenchFramesRightOrUnread(caller, {{169100017, 10, true, "gyeongnam: ul only second over san"}});
}

// A province name read from the smoothed number area does not stand, even where the plain
// levels read its upper syllable on most of theirs: they blur 충 into 경 as the mean does (a
// 충남 whose plain levels read 경 first on most levels, read 경남 from the smoothed area).
TEST(PlateReadFrame, StackedProvinceNamesFromTheSmoothedAreaAreNotRead) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesRightOrUnread(caller, {{7120036, 12, false, "chungbuk read gyeongbuk from the smoothed area"},
                                                  {174100003, 10, false, "chungnam, gyeong on most plain levels"}});
}

// Stacked names one row of which every level read alike whose other row the partner rules
// passed over: 인 over 기 (an unsure 경 taken for 기 on four of six levels, 천 second on each),
// where the 기 makes a region only with a syllable no level above held; and 인 sure on every
// level over 산 unsure on every level, where no level above held 부 or 울. The first row's
// partner names the region. A lower 기 of that kind is no sure row (충남 whose upper row read
// 남 on every level), and frames the partner rule once read wrongly stay right or unread.
TEST(PlateReadFrame, StackedRowsWhoseOtherRowPairsWithNothingAboveAreRead) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesReadExactly(caller, {{151100000, 10, true, "incheon unread: gi under in"},
                                                {152120008, 12, false, "incheon unread: in sure over an unsure san"}});
  tvtest::ExpectBenchFramesRightOrUnread(caller, {{155120020, 12, true, "chungnam read gyeonggi: gi from unsure gyeong"},
                                                  {150100036, 10, false, "jeonbuk read jeju by the partner rule"},
                                                  {153100037, 10, true, "seoul read sejong over a sure seo"}});
}

// Region names the levels read with another region's name or syllable in their doubt, once
// read wrongly; each is now read right or left unread.
TEST(PlateReadFrame, RegionNamesTheLevelsDoubtTowardAnotherRegionAreRightOrUnread) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  const MisreadFrame kFrames[] = {
      // 대구 sure on three levels, each with 제주 second; the first-syllable model read 기
      // with 제 second on every level, never 대. B read 대구 too.
      {150020006, 2, false, false, "region 제주 read 대구 against the first-syllable model"},
      // Kind 10: 제 on every level (전 second on four of five), 북 first below on four: the
      // partner rule read 제주 where the second labels spell 전북.
      {150100036, 10, false, false, "two-row 전북 read 제주 by the partner rule"},
      // Kind 10: 울 on every level above (부 second on one), 산 below: read 울산.
      {151100019, 10, true, true, "two-row 부산 read 울산, 부 held second above"},
      // Every smoothed level read 인천 unsurely, three of four with 강원 second.
      {152020008, 2, false, false, "region 강원 read 인천 from the smoothed area"},
      // Kind 10: 서 sure on six levels above, 종 below (sure on three): the partner rule
      // took 세 for the 종.
      {153100037, 10, true, false, "two-row 서울 read 세종 over a sure 서"},
      // Kind 12: every plain level read 남 below (대 second), the smoothed read 산: 부산.
      {154120005, 12, false, false, "two-row 충남 read 부산 from the smoothed area"},
  };
  tvtest::PlateCall caller(kW, kH);
  ExpectMisreadFramesRightOrUnread(caller, kFrames);
}

// Recogniser B writes a vowel its strokes did not show: ㅗ where its vowel scan saw neither
// ㅗ's top nor ㅜ's foot (a 두 read 도), and ㅜ under a consonant its layout found alone (a 도
// read 두). Such a letter of B alone is a guess and is left unread; 99040012's second pass
// then reads the 도 itself.
TEST(PlateReadFrame, ALetterWhoseVowelRecogniserBGuessedDoesNotStandAlone) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesRightOrUnread(caller, {{94040019, 4, false, "du read do: B's o with no o or u rows seen"}});
  tvtest::ExpectBenchFramesReadExactly(caller, {{99040012, 4, true, "do read du: B's u under a consonant alone"}});
}

// Bold faces whose bars are thin: the letter area's crop of a 배 lost ㅂ's bars and ㅐ's bar,
// and shows four upright strokes. The whole-letter models read 배 on every level, but the
// glyph showed no tick on either side of the stem and the letter was not held. Four strokes
// across the glyph's middle now stand for ㅐ's tick; a 바 of the same faces (three strokes)
// stays read as before.
TEST(PlateReadFrame, BaeOfBoldFacesWhoseCropLostTheBarsIsRead) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesReadExactly(caller, {{108030038, 3, false, "bae unread: four upright strokes, no tick"},
                                                {110010032, 1, false, "bae unread: four upright strokes, no tick"},
                                                {108030031, 3, false, "ba kept"},
                                                {108030022, 3, false, "ba kept"}});
}

// A construction plate's class digit recogniser A refused, read by B at 0.5-0.6 beside a
// partner digit both recognisers read alike: B's digit completes the class number.
TEST(PlateReadFrame, ConstructionClassDigitOfBBesideASharedPartnerIsRead) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesReadExactly(caller, {{164120012, 12, false, "B's 6 at 0.50 beside a shared 2"},
                                                {167120035, 12, true, "B's 8 at 0.57 beside a shared 6"},
                                                {168120006, 12, false, "B's 3 at 0.58 beside a shared 9"},
                                                {169120034, 12, true, "B's 3 at 0.57 beside a shared 4"}});
}

// A construction plate's digit recogniser A read a little over its own bound and kept aside,
// read the same by B at 0.65-0.75: the merge took B's digit as backed by A's, and the doubt
// over B's lone digits no longer leaves it unread.
TEST(PlateReadFrame, ConstructionDigitAKeptAsideAndBReadAlikeIsRead) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesReadExactly(caller, {{201120019, 12, true, "class 1: A's aside at 0.69, B's at 0.66"},
                                                {201120039, 12, true, "class 1: A's aside at 0.70, B's at 0.67"},
                                                {204120002, 12, false, "serial 9: A's aside and B's at 0.73"},
                                                {205120036, 12, true, "serial 9: A's aside at 0.68, B's at 0.67"},
                                                {662120007, 12, false, "serial digit: A's aside, B's alike"}});
}

// A digit recogniser A came nearest to as 5 whose crops show a counter ending in the glyph's
// upper half: a 9 whose loop closed over its stem (a handwriting face's 9s), once left unread
// for the counter a 5 has not, is read 9. A 2 of the same faces denied as a 5 is not.
TEST(PlateReadFrame, FiveWithACounterInItsUpperHalfIsReadNine) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesReadExactly(caller, {{200090029, 9, false, "class 97: the 9 denied as a 5"},
                                                {200100038, 10, false, "serial 6907: the 9 denied as a 5"},
                                                {202190034, 19, false, "class 958: the 9 denied as a 5"},
                                                {203100033, 10, true, "serial 6395: the 9 denied as a 5"},
                                                {205040006, 4, true, "serial 4989: both 9s denied as 5s"},
                                                {205090039, 9, true, "serial 8091: the 9 denied as a 5"}});
  tvtest::ExpectBenchFramesRightOrUnread(caller, {{204080035, 8, false, "a 2 denied as a 5"}});
}

// A letter whose vowel crops show the vowel's tick on the other side of its stroke: a 바 whose
// single stem has its tick right of it, read 배 along the double-stroke scan; a 루 read 러
// whole while its part levels cut a ㅜ, tick under the bar, beneath the consonant. Right 배,
// 러 and 루 of the same kinds stay read.
TEST(PlateReadFrame, LettersWhoseVowelTickStandsOnTheOtherSideAreNotRead) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesRightOrUnread(caller, {{184010015, 1, false, "ba read bae: a tick right of one stem"},
                                                  {186080008, 8, false, "ru read reo: a u cut under the consonant"}});
  tvtest::ExpectBenchFramesReadExactly(caller, {{186010001, 1, false, "bae kept"},
                                                {182010009, 1, false, "bae kept"},
                                                {184080007, 8, false, "reo kept"},
                                                {184080018, 8, false, "ru kept"}});
}

// Region names whose other reading disputes them: a 세종 whose upper levels read 세 first on
// every level (서 second) over 울 sure on two levels and 종 on a third, completed 서울 from the
// second labels; a 제주 read 대구 surely by the name model while the first-syllable model held
// 대 on none of its six levels and read 제 on one. A 울산 whose syllable crop one level read
// stays read.
TEST(PlateReadFrame, RegionNamesTheOtherReadingDisputesAreNotRead) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesRightOrUnread(caller, {{201100009, 10, true, "sejong read seoul: se first on every level"},
                                                  {205030011, 3, true, "jeju read daegu: dae on no syllable level"}});
  tvtest::ExpectBenchFramesReadExactly(caller, {{202000007, 0, false, "ulsan kept: one syllable level read"}});
}

// Recogniser B's region name disputed by recogniser A's levels where A left the name unread:
// a 대구 whose one level that read the row read it surely (B read 광주, on both passes), a
// 부산 whose one level read 울산 surely (B read 인천), and a 경북 whose first-syllable levels
// hold 경 with 강 on every level and 전 on none (B read 전북, a name of the same part). A
// 제주 whose one sure level agrees with B, and a 강원 whose first pass A's unsure levels
// disputed (울산) and whose second pass reads it, stay read.
TEST(PlateReadFrame, RegionOfBDisputedByASureLevelOrBackedProvinceIsNotRead) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesRightOrUnread(caller, {{239030019, 3, true, "daegu read gwangju: one sure level"},
                                                  {890020164, 2, false, "busan read incheon: one sure level"},
                                                  {240010002, 1, false, "gyeongbuk read jeonbuk: gyeong backed"}});
  tvtest::ExpectBenchFramesReadExactly(caller, {{238020034, 2, false, "jeju: the sure level agrees with B"},
                                                {893030158, 3, true, "gangwon: read on the second pass"}});
}

// A faint 제주 no plain level read, whose levels of the smoothed area read it surely (refused,
// the first-syllable model reading nothing): recogniser B's 광주 is disputed by that name. A
// 대전 whose smoothed levels agree with B stays read.
TEST(PlateReadFrame, RegionOfBDisputedByTheSmoothedAreasLevels) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesRightOrUnread(caller, {{255020029, 2, true, "jeju read gwangju: smoothed levels"}});
  tvtest::ExpectBenchFramesReadExactly(caller, {{254000023, 0, false, "daejeon: smoothed levels agree with B"}});
}

// A province's name the name model read first on every level, surely on three or more, where
// the first-syllable model reads another syllable than a province's or nothing: read. Names
// read so on fewer sure levels (a 경남 read 전남 on two, each level holding another province's
// name second; a 경북 read 전북 on one) stay right or unread.
TEST(PlateReadFrame, ProvinceNameReadOnEveryLevelWithoutItsFirstSyllableIsRead) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesReadExactly(caller, {{254030026, 3, false, "jeonnam: syllable levels read won"},
                                                {257030003, 3, true, "jeonnam: no syllable level"}});
  tvtest::ExpectBenchFramesRightOrUnread(caller, {{950010044, 1, false, "gyeongnam: two sure levels of jeonnam"},
                                                  {951020169, 2, true, "gyeongnam: two sure levels of jeonnam"},
                                                  {254030024, 3, false, "gyeongbuk: one sure level of jeonbuk"}});
}

// 서 read surely above 종 or 울 (the 울 of a 서울 read 종 on most levels) is 서울. A 세종 whose
// upper levels read 세 over 울 stays right or unread.
TEST(PlateReadFrame, SeoulReadFromTheSureUpperSyllable) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesReadExactly(caller, {{203100021, 10, true, "seoul: seo sure over jong"},
                                                {204100034, 10, false, "seoul: seo sure over jong and ul"}});
  tvtest::ExpectBenchFramesRightOrUnread(caller, {{201100009, 10, true, "sejong: se over ul"}});
}

// A bold 루 whose ㄹ's open sides the blur closed into two counters, one over the other:
// recogniser B read 무, and the ㅁ, ㄷ or ㅇ letter A's levels show so is left unread. 로 and
// 루 read over B's 무 or 모, and 무, 모 and 마 of the same stroke faces, are read exactly.
TEST(PlateReadFrame, LettersWhoseConsonantShowsTwoCountersOneOverTheOtherAreNotReadMieum) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesRightOrUnread(caller, {{200110020, 11, false, "ru read mu: two counters stacked"}});
  tvtest::ExpectBenchFramesReadExactly(caller, {{202090011, 9, false, "ru kept"},
                                                {202110002, 11, false, "ro kept"},
                                                {204080032, 8, false, "ru kept"},
                                                {200000015, 0, false, "mu kept"},
                                                {200060028, 6, false, "mo kept"},
                                                {200090015, 9, false, "ma kept"}});
}

// A bold 서 read 저 by both recognisers: the ㅅ's apex stands right of the glyph's middle,
// its left leg reaching out under it, and recogniser A's ㅈ letter whose levels show such a
// top is left unread; the other way round, A's 서 read whole for a 저 whose levels show the
// ㅈ's bar from the left. 자 and 저 whose bar starts at the left, and 사 and 서 of the same
// faces, are read exactly.
TEST(PlateReadFrame, JieutAndSiotLettersWhoseTopIsTheOthersAreNotRead) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesRightOrUnread(caller, {{201190012, 19, true, "seo read jeo: an apex right of the middle"},
                                                  {203090007, 9, true, "jeo read seo: a bar from the left"}});
  tvtest::ExpectBenchFramesReadExactly(caller, {{201030039, 3, true, "ja kept"},
                                                {201120013, 12, true, "ja kept"},
                                                {204060001, 6, false, "jeo kept"},
                                                {200010015, 1, false, "sa kept"},
                                                {200080032, 8, false, "seo kept"},
                                                {200100021, 10, false, "sa kept"}});
}

// A stroke-face 도 that recogniser B alone read 노, its models passing over the ㄷ's top bar:
// B's own consonant crops show the bar across the top, and the ㄴ letter is left unread
// (the plate is then read right). 노, 나 and 너 of B's whose crops show the stem alone are
// read exactly.
TEST(PlateReadFrame, NieunLettersOfBWhoseConsonantShowsATopBarAreNotRead) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesRightOrUnread(caller, {{200040023, 4, false, "do read no: the top bar shown"}});
  tvtest::ExpectBenchFramesReadExactly(caller, {{204040020, 4, false, "no kept"},
                                                {205040011, 4, true, "na kept"},
                                                {202080023, 8, false, "no kept"}});
}

// A 자 and a 사 read 바, the consonant's crops showing a ㅅ's legs (or one leg) standing in
// from the glyph's sides over an open foot: the ㅂ letter is left unread. 바, 부, 보 and 버
// whose posts and bottom bar show (a 바 whose middle stands in from its sides, its foot
// closed, among them) are read exactly.
TEST(PlateReadFrame, BieupLettersWhoseConsonantShowsTheLegsOfSiotOrJieutAreNotRead) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesRightOrUnread(caller, {{218100009, 10, false, "ja read ba: one leg"},
                                                  {222030010, 3, false, "sa read ba: the legs apart"}});
  tvtest::ExpectBenchFramesReadExactly(caller, {{218100023, 10, false, "ba kept: the foot closed"},
                                                {218040015, 4, false, "bu kept"},
                                                {218060004, 6, false, "bo kept"},
                                                {218080010, 8, false, "beo kept"}});
}

// Letters whose glyph shows another vowel or consonant than the reading are left unread: a
// small night 노 whose whole-letter level shows no stem beside the consonant and a bar under
// it (read 나 by both); a 러 whose levels show a ㄹ's zigzag on every level (read 허 by B
// alone); a 루 that recogniser A read whole from two levels of a small night 로's grain, none
// of them showing the vowel's bar. A 구 that recogniser A read 고, whose whole-letter levels
// show the stem hanging under the bar, is read exactly (B's 구 stands). Right 하 and 허 (one
// showing the zigzag on four levels of six), 노, 나, 고 and 구 of the same kinds are read
// exactly.
TEST(PlateReadFrame, LettersWhoseGlyphShowsAnotherVowelOrRieulAreNotRead) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesRightOrUnread(caller, {{221040038, 4, true, "no read na: no stem, a bar under it"},
                                                  {219000007, 0, true, "reo read heo: the zigzag of rieul"},
                                                  {219040038, 4, true, "ro read ru whole: no level shows the bar"}});
  tvtest::ExpectBenchFramesReadExactly(caller, {{223080012, 8, true, "gu read go: a stem under the bar"},
                                                {222080033, 8, false, "ha kept"},
                                                {221080006, 8, true, "heo kept"},
                                                {219040017, 4, true, "no kept"},
                                                {219040007, 4, true, "na kept"},
                                                {219080001, 8, true, "go kept"},
                                                {221080028, 8, true, "gu kept"}});
}

// Letters that recogniser A read with a consonant whose glyph is another are left unread: a
// bold brush face's 주 that A alone read 구 whole on no sure level, near the models' cut-off
// (the ㅈ's legs merged into a ㄱ's stroke); a bold stroke face's 모 that A read 도 against B's
// 모, whose ㅁ shows its counter once a gap of two pixels in its right post is closed. Right
// ㄱ letters A read whole more surely, a 도 A read against B's 모, a 모 against B's 도 and a
// 더 (whose ㅓ's tick closes the ㄷ's mouth so) are read exactly.
TEST(PlateReadFrame, LettersWhoseConsonantIsAFadedOrBrokenGlyphAreNotRead) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesRightOrUnread(caller, {{237190019, 19, true, "ju read gu: a faint giyeok read whole"},
                                                  {239080021, 8, true, "mo read do: the post broken by a gap"}});
  tvtest::ExpectBenchFramesReadExactly(caller, {{237110025, 11, true, "ga kept: read whole at 0.70"},
                                                {240080009, 8, false, "gu kept: read whole at 0.66"},
                                                {860090082, 9, false, "do kept against B's mo"},
                                                {241110006, 11, true, "mo kept against B's do"},
                                                {861000180, 0, true, "deo kept: the tick beside the mouth"}});
}

// A serial or class 1 of the UnPilgi faces that every pass of recogniser A's digit reader
// came nearest to, only a little under the second digit (0.86 to 0.96), in a box narrower
// than the row's other digits, is read on the plates whose digit row holds the class digits
// too: the serials 5148, 1427, 1465 and 8816, the class 912 and the class 10 (whose row the
// 1 read so leaves to the width steps as before) were left in part unread. Not on a plate
// whose class digits the region-number readers vote: the serial 6611 of a kind-4 plate
// whose class 10 was read 30 stays unread.
TEST(PlateReadFrame, OnesEveryPassCameNearestToInANarrowBoxAreRead) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesReadExactly(caller, {{239190014, 19, true, "5148 read 5 48"},
                                                {240090003, 9, false, "1427 read  427"},
                                                {241080011, 8, true, "1465 read  465"},
                                                {241090014, 9, true, "8816 read 88 6"},
                                                {240190035, 19, false, "class 912 read 9 2"},
                                                {920100038, 10, false, "class 10 left unread"}});
  tvtest::ExpectBenchFramesRightOrUnread(caller, {{921040096, 4, true, "class 10 read 30, the serial's 1s left unread"}});
}

// The same UnPilgi 1s where only two passes came nearest to 1 (the third to a 4 or a 7), or
// all three in a box a little wider (up to 0.89 of the row's other digits), and a long
// plate's first class digit 1 in a narrow box: the serials 7102 and 1963, the class 81 and
// the class 100 were left in part unread. A long plate's 2 in a box as wide as the others,
// whose every pass came nearest to 1, stays unread.
TEST(PlateReadFrame, OnesMostPassesCameNearestToInANarrowBoxAreRead) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesReadExactly(caller, {{275090006, 9, true, "7102 read 7 02: passes 1, 1, 7"},
                                                {276110000, 11, false, "1963 read  963: passes 1, 1, 4"},
                                                {276080031, 8, false, "class 81 read 8 : box 0.89 wide"},
                                                {276190006, 19, false, "class 100 read  00: the first box"}});
  tvtest::ExpectBenchFramesRightOrUnread(caller, {{277190029, 19, true, "serial 9974: a 2 in a wide box"}});
}

// Letters whose crops lost the stroke that tells them are left unread: a 주 that recogniser A
// read 조 from whole-letter crops cut at the vowel's bar, its taller crops showing the ㅜ's
// stem under the bar; a 서 cut at the left by the letter area, whose consonant crops beside
// the vowel are slivers that read ㅂ. Right 조, 주, 서 and 버 of the same kinds are read exactly.
TEST(PlateReadFrame, LettersWhoseCropsLostTheTellingStrokeAreNotRead) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesRightOrUnread(caller, {{240090000, 9, false, "ju read jo: the stem on the taller crops"},
                                                  {240040031, 4, false, "seo read beo: the consonant a sliver"}});
  tvtest::ExpectBenchFramesReadExactly(caller, {{240090033, 9, false, "jo kept"},
                                                {238090027, 9, false, "ju kept"},
                                                {240040024, 4, false, "seo kept"},
                                                {236040003, 4, false, "beo kept"}});
}

// A two-row region plate whose kind-4 twin the second pass chose, counting it a region plate's
// twin (its letter unread), is not completed with the letter the first pass read off the
// region number: right or unread. Kind-4 plates whose digit groups also hold a kind-0 reading
// are read exactly.
TEST(PlateReadFrame, RegionPlateTwinOfTheSecondPassTakesNoFieldOfTheFirst) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesRightOrUnread(caller, {{240000031, 0, false, "incheon 35 read as kind 4 with do"}});
  tvtest::ExpectBenchFramesReadExactly(caller, {{239040007, 4, true, "seo kept"},
                                                {240040021, 4, false, "su kept"},
                                                {239060005, 6, true, "ju kept"}});
}

// Frames where no candidate stood on either search, though a one-row match of full score
// stood on the plate and failed two of its area tests: a shadow edge across the plate inked
// the clear bands beside the row, or a plate on a bright body showed no dark ground above
// and below it. The last look allows two failed tests and they are read exactly.
TEST(PlateReadFrame, OneRowPlatesFailingTwoAreaTestsAreFoundOnTheLastLook) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesReadExactly(caller, {{256080019, 8, false, "bright body: no dark ground above or below"},
                                                {256080023, 8, false, "bright body: no dark ground above or below"},
                                                {256110009, 11, false, "shadow edge beside the first digits"},
                                                {255090033, 9, true, "shadow edge beside the first digits"},
                                                {259090000, 9, true, "ink beside the letter at night"}});
}

// A serial 1 of the UnPilgi faces whose long flag recogniser A's digit tables took for a 7's
// bar: the 7 is denied for the head bar no pass shows, and in a box narrower than the row's
// other digits it is read 1 (the serials 1637, 1163, 0187 and 5801 were left in part unread).
// A 7 of another face denied so in a box as wide as the others (a class 78 on a night plate)
// is no 1: the plate stays right or unread.
TEST(PlateReadFrame, SevensWithoutAHeadBarInANarrowBoxAreReadOne) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesReadExactly(caller, {{255060039, 6, true, "1637 read  63 "},
                                                {255190020, 19, true, "1163 read   63"},
                                                {256110025, 11, false, "0187 read 0 87"},
                                                {258110012, 11, false, "5801 read 580 "}});
  tvtest::ExpectBenchFramesRightOrUnread(caller, {{983080065, 8, true, "class 78 read 18: a wide 7 without its bar"}});
}

// A digit the rules after the passes' vote turned or took (a 5 read 9 for its upper counter)
// where the best pass is the first: the first pass's own digit decides whether the passes
// back it, not the turned digit no pass came nearest to. The serials 7394 and 9338 of plates
// whose letter stays unread were read 73 4 and  338.
TEST(PlateReadFrame, DigitsTurnedOnTheFirstPassAreNotTakenForLoneReadings) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  for (const tvtest::BenchFrameCase& f : {tvtest::BenchFrameCase{258090006, 9, false, "serial 7394"},
                                          tvtest::BenchFrameCase{259190006, 19, true, "serial 9338"}}) {
    plategen::Frame frame = tvtest::HeldOutBenchFrame(f.seed, f.kind, f.night);
    caller.ReadImage(frame.pixels.data(), kW, kH, 156, 0);
    const std::string text = caller.text();
    const std::string& truth = frame.truth.text_cp949;
    ASSERT_EQ(text.size(), truth.size()) << "seed " << f.seed;
    EXPECT_EQ(text.substr(text.size() - 4), truth.substr(truth.size() - 4)) << "seed " << f.seed << ": " << f.fault;
  }
}

// UnPilgi 9s the digit tables refused, every pass coming nearest to 5 or 3 and showing the
// 9's loop in the glyph's upper part, are read 9: the class digits 981 and 926 and the
// serials 1889, 6198, 7393, 9704 and 5849 were left with the 9 unread. A serial whose 2 a
// pass read 1, and whose 9 shows its loop on two passes of three, stays right or unread.
TEST(PlateReadFrame, RefusedNinesEveryPassShowsWithTheirLoopAreRead) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesReadExactly(caller, {{291090016, 9, true, "1889 read 188 "},
                                                {291190000, 19, true, "class 981 read  81"},
                                                {294080009, 8, false, "6198 read 61 8"},
                                                {294100003, 10, false, "7393 read 73 3"},
                                                {295110029, 11, true, "9704 read  704"},
                                                {295190010, 19, true, "class 926 read  26, 5849 read 584 "}});
  tvtest::ExpectBenchFramesRightOrUnread(caller, {{1131020093, 2, true, "2397 with its 2 read 1"}});
}

// Construction plates' digits that every pass shows by a shape the digit rules read elsewhere
// are read there too: 2s whose closed top curl the passes read 1 (surely, or refused), an
// open 4 the tables took for a 9, a 9 whose loop they took for a 5's bowl. The kind's unsure
// rule, which weighs the passes' labels, left them unread.
TEST(PlateReadFrame, ConstructionDigitsEveryPassShowsByTheirShapeAreRead) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesReadExactly(caller, {{391120031, 12, true, "class 52 and 2424: 2s read 1 over their curl"},
                                                {1200120250, 12, false, "class 25 and 8246: an open 4 read 9"},
                                                {1200120043, 12, false, "class 29 and 9088: a 9 read 5"}});
  // A plate whose letter stays unread: its serial 2340 was read with both 2s unread.
  plategen::Frame frame = tvtest::HeldOutBenchFrame(392120030, 12, false);
  caller.ReadImage(frame.pixels.data(), kW, kH, 156, 0);
  const std::string text = caller.text();
  const std::string& truth = frame.truth.text_cp949;
  ASSERT_EQ(text.size(), truth.size());
  EXPECT_EQ(text.substr(text.size() - 4), truth.substr(truth.size() - 4));
}

// A 배 on the commercial kinds that both recognisers read with one vowel stroke (A's 바 read
// thinly on its vertical-vowel path beside B's 아, A's 버 read whole beside B's 바) is read 배
// where the two read the class digits alike and B the region, A none other. Where recogniser B
// left the class digits unread beside A's 21 for a 29, or the region beside A's 광주 for a
// 대구, the letter stays unread; a long plate's 버 that both read on a kind-10 candidate stays 버.
TEST(PlateReadFrame, AeReadWithOneVowelStrokeOnCommercialKindsIsRead) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesReadExactly(caller, {{258010014, 1, false, "bae: A's thin ba, B's a"},
                                                {258030010, 3, false, "bae: A's whole beo, B's ba"},
                                                {254190027, 19, false, "beo of a long plate kept"}});
  tvtest::ExpectBenchFramesRightOrUnread(caller, {{254010002, 1, false, "bae beside A's class 21 for 29"},
                                                  {968030042, 3, false, "bae beside A's region gwangju for daegu"}});
}

// A ㅁ letter whose consonant recogniser A's whole-letter levels show as a ㄹ, the middle bar
// and nothing enclosed, is left unread: 루 read 무 by recogniser B (A's 부 settled for B's 무 by
// the closed top) and by A's whole-letter models. Right 마, 머 and 무 whose counters enclose
// little (0.011 to 0.05 of the part) beside a middle bar are read exactly.
TEST(PlateReadFrame, MieumLettersWhoseLevelsShowARieulAreNotRead) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesRightOrUnread(caller, {{257000002, 0, true, "ru read mu by B"},
                                                  {257020038, 2, true, "ru read mu by A whole"}});
  tvtest::ExpectBenchFramesReadExactly(caller, {{255080001, 8, true, "ma kept: counters of 0.018 and 0.027"},
                                                {259020003, 2, true, "mu kept: the bar beside its counter"},
                                                {930000137, 0, false, "meo kept: counters of 0.022 to 0.044"},
                                                {931000114, 0, true, "mu kept: counters of 0.011 to 0.047"}});
}

// A letter the second pass left unread for its consonant's strokes is not taken from the first
// pass that read the same letter: a 더 read 너 on the first pass, whose ㄷ's bar the second
// pass's full-size levels showed closed over its inside. Letters the second pass left unread
// for other doubts (a 바 for its glyph's shape, a 모 read against its levels) still come from
// the first pass.
TEST(PlateReadFrame, LetterTheSecondPassDeniedForItsStrokesIsNotTakenFromTheFirst) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesRightOrUnread(caller, {{256000007, 0, false, "deo read neo on the first pass"}});
  tvtest::ExpectBenchFramesReadExactly(caller, {{254010004, 1, false, "ba taken from the first pass"},
                                                {259000010, 0, true, "mo taken from the first pass"}});
}

// A long plate whose letter neither reader kept takes the letter that stood on its stacked
// twin, the kind-10 candidate over the same digits that read the last two class digits and
// the serial alike: a 누 recogniser A read there on five sure levels, a 하 of B alone, a 마 of
// A there beside B's 아 on the long candidate. A 무 of B alone on the twin, one of the letters
// B reads for another (a 루 here), is not taken.
TEST(PlateReadFrame, LongPlateTakesTheLetterOfItsStackedTwin) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesReadExactly(caller, {{272190019, 19, false, "nu read by A on the twin"},
                                                {274190016, 19, false, "ha read by B alone on the twin"},
                                                {273190029, 19, true, "ma of A on the twin beside B's a"}});
  tvtest::ExpectBenchFramesRightOrUnread(caller, {{274190010, 19, false, "ru read mu by B alone on the twin"}});
}

// A stacked plate's letter that recogniser B alone read, and that stood, goes into
// recogniser A's reading, which holds the region B left unread, where the two read the class
// digits and the serial alike.
TEST(PlateReadFrame, StackedPlateTakesTheLoneLetterOfBIntoTheReadingOfA) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesReadExactly(caller, {{274100019, 10, false, "ja of B beside A's region"},
                                                {1048100065, 10, false, "ja of B beside A's region"}});
}

// A letter over or under its vowel that the letter area's levels without a stroke layout read
// whole, every one of them alike and two or more surely, is read where the levels with a
// layout left it unread: a 로 on three levels at 0.53-0.64, a 조 and a 루 at night.
TEST(PlateReadFrame, LetterTheLayoutlessLevelsNamePlainlyIsRead) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesReadExactly(caller, {{292000029, 0, false, "ro on layoutless levels"},
                                                {1110080027, 8, false, "jo on layoutless levels"},
                                                {1113090003, 9, true, "ru on layoutless levels at night"}});
}

// A ㅁ letter beside a vertical vowel whose consonant recogniser A's levels show with an open
// foot, its middle standing in from both sides (a 거 read 머 by both readers on levels of no
// layout), is left unread. Right 마 and 머 whose levels show a top bar and no counter are read
// exactly.
TEST(PlateReadFrame, MieumLettersWhoseLevelsShowOpenLegsAreNotRead) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesRightOrUnread(caller, {{277080038, 8, true, "geo read meo by both"}});
  tvtest::ExpectBenchFramesReadExactly(caller, {{274020013, 2, false, "meo kept"},
                                                {275110037, 8, true, "meo kept at night"},
                                                {272040016, 4, false, "ma kept"}});
}

// Recogniser A's 배 against recogniser B's 바, the letter B reads for a 배 that lost its second
// stem, is not settled as B's 바: not where A read 바 on another candidate over the same digits
// (a one-row candidate's crop of the lower row), nor where A's whole 배 levels show ink right
// of the last stem (a slanted face). Both plates are read exactly.
TEST(PlateReadFrame, AeOfAAgainstBaOfBIsNotSettledAsBa) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesReadExactly(caller, {{274120038, 12, false, "bae: A's ba on a one-row candidate"},
                                                {274120009, 12, false, "bae: the tick right of its last stem"}});
}

// A construction plate's 배 that the blob levels name on every level is read only where two of
// them show ㅐ's bar left of the last stem: a brush face's 바 whose levels all read 배 with no
// such bar is left unread; a 배 showing the bar on three levels is read exactly.
TEST(PlateReadFrame, AeOfTheBlobLevelsNeedsItsBar) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesRightOrUnread(caller, {{276120034, 12, false, "ba read bae on six levels"}});
  tvtest::ExpectBenchFramesReadExactly(caller, {{7120009, 12, false, "bae: the bar on three levels"}});
}

// Recogniser B's lone 아 on a one-row commercial plate is left unread where recogniser A's
// letter levels name ㅈ and never ㅇ (a 자 whose ㅈ B took for a ring). B's lone 아 beside
// levels that read 아, or a 차 the kinds do not carry, is read exactly.
TEST(PlateReadFrame, LoneAOfBBesideLevelsNamingJieutIsNotRead) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesRightOrUnread(caller, {{276010026, 1, false, "ja read a by B alone"},
                                                  {1012010062, 1, false, "ja read a by B alone"}});
  tvtest::ExpectBenchFramesReadExactly(caller, {{272010006, 1, false, "a kept: levels read a"},
                                                {1011010025, 1, true, "a kept: levels read cha"}});
}

// Stacked names resting on a guess: a 세종 read 서울 from 서 over a 종 row (the mean's 서 where
// no plain level read 서 surely, or over a 종 read as surely as no 서울's is), a 경북, a 강원 and
// a 대전 read 경기 from a 기 every sure level of which was an unsure 경. They stay right or
// unread; a 경기 whose guessed 기 row stands under 경 itself, and 서울 read from a sure 서 on
// the plain and the smoothed area, stay read.
TEST(PlateReadFrame, StackedNamesRestingOnAGuessedSyllableAreNotRead) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesRightOrUnread(caller, {{275100034, 10, true, "sejong read seoul: smoothed seo"},
                                                  {277100006, 10, true, "sejong read seoul: sure jong"},
                                                  {275120001, 12, true, "gyeongbuk read gyeonggi: gang over gi"},
                                                  {1027120287, 12, true, "gangwon read gyeonggi: gang over gi"},
                                                  {274120033, 12, false, "daejeon read gyeonggi: one guessed gi"}});
  tvtest::ExpectBenchFramesReadExactly(caller, {{273120005, 12, true, "gyeonggi: guessed gi under gyeong"},
                                                {1029100123, 10, true, "seoul: seo sure over jong"},
                                                {1020100190, 10, false, "seoul: smoothed seo, sure on plain levels"}});
}

// The partner rule on a row whose every level read another syllable first, the partner
// second only: a 서울 read 세종 (서 sure on every upper level over a 종 row) and a 전북 read 제주
// (북 first on every lower level under a 제 row) stay right or unread. A 세종 whose lower
// levels read 종 first stays read, and so does a 세종 the later rules read where the partner
// rule no longer does.
TEST(PlateReadFrame, PartnerHeldOnlySecondDoesNotCompleteAStackedName) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesRightOrUnread(caller, {{392100008, 10, false, "seoul read sejong: seo first above"},
                                                  {1150100310, 10, false, "jeonbuk read jeju: buk first below"}});
  tvtest::ExpectBenchFramesReadExactly(caller, {{393100002, 10, true, "sejong: jong first on three levels"},
                                                {1153100240, 10, true, "sejong: read by the later rules"}});
}

// A stacked 전 or 충 over 남 or 북 that the levels read 경 unsurely, no crop showing the ㅇ of
// a 경 low in it: the name stays right or unread. 경 plates whose rows the rules name from
// unsure levels, the ㅇ's counter showing on some, stay read.
TEST(PlateReadFrame, StackedKyeongGuessedWithoutItsRingIsNotRead) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesRightOrUnread(caller, {{1090100127, 10, false, "jeonnam read gyeongnam"},
                                                  {1090100270, 10, false, "chungnam read gyeongnam"},
                                                  {294100006, 10, false, "jeonbuk read gyeongbuk"},
                                                  {1091120390, 12, true, "chungnam read gyeongnam"}});
  tvtest::ExpectBenchFramesReadExactly(caller, {{1090100043, 10, false, "gyeongbuk: ring on four levels"},
                                                {1091100174, 10, true, "gyeongnam: ring on two levels"}});
}

// A stacked 충 over 남 or 북 read 경 where most upper levels that read 경 show a ㅊ's tick at
// the top, clear of both edges: the name stays right or unread, recogniser B's 경 there too.
// 경 plates with the tick on no level or on a few stay read.
TEST(PlateReadFrame, StackedKyeongWhoseTopShowsAChieutTickIsNotRead) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesRightOrUnread(caller, {{1160100119, 10, false, "chungnam read gyeongnam: B's gyeong too"},
                                                  {1160300205, 10, false, "chungnam read gyeongnam"}});
  tvtest::ExpectBenchFramesReadExactly(caller, {{1160100147, 10, false, "gyeongnam of the same face"},
                                                {1160120075, 12, false, "gyeongbuk: a tick on a few levels"},
                                                {1160120052, 12, false, "gyeongnam: a tick on one level"}});
}

// A stacked 인 that the rules name 대 where most upper levels show 인's ㅇ walled by its own
// ring: the name stays right or unread. 대 plates whose ㄷ closes against ㅐ's stem (the stem
// walls the counter) and an 인천 whose upper levels read 대 on some reads stay read.
TEST(PlateReadFrame, StackedDaeWhoseUpperLevelsShowAnIeungRingIsNotRead) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesRightOrUnread(caller, {{1250120303, 12, false, "incheon read daejeon"},
                                                  {1250120040, 12, false, "incheon read daegu"}});
  tvtest::ExpectBenchFramesReadExactly(caller, {{1250320221, 12, false, "daejeon: the closed ㄷ on three levels"},
                                                {1251320029, 12, true, "daejeon: the closed ㄷ at night"},
                                                {1250320062, 12, false, "incheon: dae on every level of a read"}});
}

// A 제주 whose one sure name level read 광주, another level reading 제주 first and the
// first-syllable model neither 제 nor 광: the name stays right or unread.
TEST(PlateReadFrame, JejuOrGwangjuOnOneSureLevelAgainstTheOtherIsNotRead) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesRightOrUnread(caller, {{274030005, 3, false, "jeju read gwangju: one sure level"}});
}

// A letter over or under ㅗ or ㅜ whose consonant recogniser A's levels show as another is left
// unread: a 무 read 우 by both whose top runs square across the glyph; a 루 read 무 (by B alone,
// and settled against A's 부 by the closed top) whose middle is as dark as the strokes; a 무
// read 두 whose ㄷ level encloses a counter; a 모 read 부 by a glyph rule on one sliver of a
// level. Right letters near those measures are read exactly: an 오 whose crown reaches 0.93 of
// the glyph, a 무 of B alone whose middle is 0.95 dark on one level of three, a 모 settled
// against A's 보 by its top, a 도 a rule read on one level.
TEST(PlateReadFrame, RoundVowelLettersWhoseConsonantShowsAnotherAreNotRead) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesRightOrUnread(caller, {{276040018, 4, false, "mu read u by both: square top"},
                                                  {275040016, 4, true, "ru read mu by B alone: inked middle"},
                                                  {277090016, 9, true, "ru read mu settled by the top: inked middle"},
                                                  {272090039, 9, false, "mu read du: counter on the digeut level"},
                                                  {273040038, 4, true, "mo read bu on one sliver level"}});
  tvtest::ExpectBenchFramesReadExactly(caller, {{276040001, 4, false, "o kept: crown reaching 0.93"},
                                                {1003000006, 0, true, "mu of B alone kept"},
                                                {1000080039, 8, false, "mo settled against A's bo kept"},
                                                {1002190168, 19, false, "do read on one level kept"}});
}

// A 무 both recognisers read over a ㄹ whose middle recogniser A's levels show as dark as its
// strokes is left unread; right 무 both read, their middles at most 0.79 of the strokes'
// darkness on most levels (two levels of eight inked on one), are read exactly.
TEST(PlateReadFrame, MuReadByBothOverAnInkedMiddleIsNotRead) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesRightOrUnread(caller, {{1084020040, 2, false, "ru read mu by both: inked middle"}});
  tvtest::ExpectBenchFramesReadExactly(caller, {{1081000138, 0, true, "mu by both: middle 0.79 dark"},
                                                {1081020043, 2, true, "mu by both: two levels of eight inked"}});
}

// A ㄹ letter whose consonant recogniser A's levels show as a ㄷ, one gap between its bars
// closed on the left alone on every level measured, is left unread (a 다 recogniser B read 타,
// which stands for 라). Right ㄹ and ㅁ letters are read exactly: two 라 that recogniser B read
// 타 (one whose upper post the binarisation broke on some levels), a 러 and a 모 that show the
// ㄷ's gap on a few levels only.
TEST(PlateReadFrame, RieulLettersWhoseLevelsShowADigeutAreNotRead) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesRightOrUnread(caller, {{1221020126, 2, true, "da read ra from B's ta: digeut gap"}});
  tvtest::ExpectBenchFramesReadExactly(caller, {{1220000054, 0, false, "ra kept: rieul gaps on every level"},
                                                {1225040157, 4, true, "ra kept: a broken upper post"},
                                                {1225020166, 2, true, "reo kept: digeut gap on two of six"},
                                                {1225060143, 6, true, "mo kept: digeut gap on one of three"}});
}

// Recogniser A's 우 against recogniser B's 무 takes B's letter where A's levels show the square
// top A's corner test rounded off (a 무 read exactly), not where they show the ㅇ's round
// crown, by its reach or by its clear top corners: there the candidate's letter is left
// unread, and the plate's other candidate, read 우 by both, stands.
TEST(PlateReadFrame, RoundTopOfAKeepsBsMuOffTheLetter) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesReadExactly(caller, {{272090021, 9, false, "u read mu: round top"},
                                                {1242110062, 11, false, "u read mu: wide ring, corners clear"},
                                                {1240690154, 19, false, "u read mu on a long plate: corners clear"},
                                                {272110000, 11, false, "mu of B against A's u: square top"},
                                                {1240520184, 2, false, "mu of B against A's u: corners 0.24-0.36"}});
}

// A 우 whose whole-letter levels show the consonant's top corners square (a ㄹ the blur filled
// at night, a ㅁ) is left unread, whichever recogniser read it; right 우, their rings' top
// corners clear (one on levels whose crops cut the ring at its foot), are read exactly.
TEST(PlateReadFrame, UReadOverASquareTopCornerIsNotRead) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesRightOrUnread(caller, {{391080006, 8, true, "ru read u by A: a filled block"},
                                                  {1181060157, 6, true, "mu read u by both: square left corner"}});
  tvtest::ExpectBenchFramesReadExactly(caller, {{392060004, 6, false, "u kept: levels cut at the ring's foot"},
                                                {1181040031, 4, true, "u kept: corners 0.42 on most levels"},
                                                {1181040177, 4, true, "u kept"}});
}

// A ㅗ that a recogniser guessed from a bar that showed no stem, where the letter area's levels
// show a stem hanging under the bar (a ㅜ whose vowel crops were cut at the bar), is left
// unread: 우 read 오 by A (B's guessed 우 then stands) and 수 read 소 by both. Right ㅗ letters
// guessed so, their areas clear under the bar or showing a stroke there on one level, stay read.
TEST(PlateReadFrame, GuessedOOverAStemTheAreaShowsIsNotRead) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesRightOrUnread(caller, {{1300080013, 8, false, "u read o by A: stem under the bar"},
                                                  {1303110038, 11, true, "su read so by both: stem under the bar"}});
  tvtest::ExpectBenchFramesReadExactly(caller, {{1305110027, 11, true, "o guessed by A: a stroke on one level"},
                                                {1303110036, 11, true, "no guessed by A: ground under the bar"},
                                                {1300000028, 0, false, "go guessed by B: ground under the bar"}});
}

// An 아 or 어 whose part levels show the consonant's top corner square (a brush face's ㅁ whose
// slanted left corner A's ㅇ/ㅁ rule took for a ring's, a stroke face's ㅁ both recognisers
// read ㅇ) is left unread; right 아 and 어 are read, one with two of seven parts square and
// one whose whole-letter levels fill the corner with the ㅓ's tick and stem.
TEST(PlateReadFrame, AOrEoWhosePartsShowASquareTopCornerIsNotRead) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesRightOrUnread(caller, {{1302110030, 11, false, "meo read eo by A: brush mieum"},
                                                  {1240110386, 11, false, "meo read eo by both"}});
  tvtest::ExpectBenchFramesReadExactly(caller, {{1240620332, 12, false, "a kept: two of seven parts square"},
                                                {1242080270, 8, false, "eo kept: whole levels' corner filled"}});
}

// Recogniser B's lone letter beside a vertical vowel, one of the letters B misreads for
// another, where every whole-letter level of recogniser A reads the same letter (three or
// more, the vote leaving them unsure): the letter is read.
TEST(PlateReadFrame, LoneLetterOfBThatEveryWholeLevelOfAReadsIsRead) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesReadExactly(caller, {{293100011, 10, true, "bae of B, bae on three whole levels of A"},
                                                {294010002, 1, false, "bae of B, bae on eight whole levels of A"},
                                                {292040008, 4, false, "meo of B, meo on three whole levels of A"},
                                                {1121620021, 2, true, "meo of B, meo on the whole levels of A"}});
}

// A ㅓ letter whose whole-letter levels show ㅏ's tick as a bump on the stem's right edge: 라
// read 러 whole, where the binarisation joined ㄹ to the stem and shortened the tick (by day
// and at night, and on levels that matched no layout). Right 러, 허 and 너 letters, two of
// them with the bump on one level, stay read.
TEST(PlateReadFrame, EoLettersWhoseWholeLevelsShowATickRightOfTheStemAreNotRead) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesRightOrUnread(caller, {{293040013, 4, true, "ra read reo: a bump on two levels"},
                                                  {1070080195, 8, false, "ra read reo: rieul joined to the stem"},
                                                  {1073000074, 0, true, "ra read reo: levels of no layout"}});
  tvtest::ExpectBenchFramesReadExactly(caller, {{293040039, 4, true, "reo kept"},
                                                {291040015, 4, true, "reo kept"},
                                                {1070190193, 19, false, "heo kept: a bump on one level"},
                                                {1071190079, 19, true, "neo kept: a bump on one level"}});
}

// Class numbers read as one digit with a written zero where the evidence holds a pair (61
// read 06 where A's first pass read the 6 first of two; 89 read 09 by B where A's levels
// read the 8 first; 91 written 09 by A where B voted a second digit and denied it), and a
// 72 where B's 1 was taken over A's surer 7, are left unread. A true 08 whose first pass B
// read as 8 at the first place, and a 71 whose 1 A read against B's surer 7, stay read.
TEST(PlateReadFrame, ClassNumbersWhosePairTheOtherEvidenceShowsAreNotReadAsOneDigit) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesRightOrUnread(caller, {{395000024, 0, true, "61 read 06: A's first pass read 6 first"},
                                                  {1144000015, 0, false, "89 read 09: A's levels read 8 first"},
                                                  {391000028, 0, true, "91 read 09: B's second digit voted, denied"},
                                                  {392020011, 2, false, "72 read 12: B's 1 over A's surer 7"}});
  tvtest::ExpectBenchFramesReadExactly(caller, {{1143030034, 3, true, "08: the first pass's 8 was B's"},
                                                {1144040025, 4, false, "71: A's 1 against B's surer 7"}});
}

// Kind-4 class digits in stroke faces: a 7 whose bar runs left from a straight stem's top,
// read 1 by recogniser B alone (A found no pair), is left unread, by day and at night; 1s
// B read alone, their flags short, stay read.
TEST(PlateReadFrame, ClassOnesOfBWhoseStemTopsShowASevensBarAreNotRead) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesRightOrUnread(caller, {{1300040013, 4, false, "73 read 13: B's 1 alone"},
                                                  {1301040023, 4, true, "57 read 51: B's 1 alone"},
                                                  {1304040003, 4, false, "57 read 51: B's 1 on one level"}});
  tvtest::ExpectBenchFramesReadExactly(caller, {{1215040007, 4, true, "19: B's 1 alone"},
                                                {1211040001, 4, true, "11: B's 1s alone"},
                                                {1210140374, 4, false, "13: B's 1 alone"}});
}

// Recogniser A's 무 or 모 read alone on the consonant path, where the corner rule that tells ㅇ
// from ㅁ over ㅗ and ㅜ decided nothing on any level: the models' own ㅁ stands, and the plate
// is read exactly (a 무 and a 모 at night).
TEST(PlateReadFrame, MieumOfTheModelsWhereTheCornersDecidedNothingIsRead) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesReadExactly(caller, {{391040038, 4, true, "mu of A alone, corners undecided"},
                                                {395080008, 8, true, "mo of A alone, corners undecided"}});
}

// A class digit recogniser A alone read just over the doubt's cut-off is read where every
// level of A came nearest to the pair the reading holds; not a 3 a voting level took 9
// second for, the 9 of 1273030026 (its plate unread for other fields).
TEST(PlateReadFrame, LoneClassDigitsOfAWhoseLevelsNameThePairAreRead) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesReadExactly(caller, {{1300010011, 1, false, "class 58 read 5 "},
                                                {1302030037, 3, false, "class 38 read  8"},
                                                {1303000015, 0, true, "class 69 read  9"}});
  plategen::Frame frame = tvtest::HeldOutBenchFrame(1273030026, 3, true);
  caller.ReadImage(frame.pixels.data(), kW, kH, 156, 0);
  const std::string text = caller.text();
  ASSERT_EQ(text.size(), 12u);
  EXPECT_NE(text[5], '3');
}

// A class place neither recogniser read takes the digit every level of both readers came
// nearest to, a 2, 4, 7 or 8, their votes having refused it as unsure.
TEST(PlateReadFrame, ClassPlacesBothReadersLevelsNameAreRead) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesReadExactly(caller, {{1300000036, 0, false, "class 45 read  5"},
                                                {1271800007, 0, true, "class 32 read 3 "}});
}

}  // namespace
