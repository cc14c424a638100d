// Recogniser B's per-instance object: the candidate stages, region-number readers and
// character binarisers, the prototype models, the work images and the reading state of
// one candidate. One instance serves one thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "plate/glyph_feature_b.h"
#include "plate/image_helpers.h"
#include "plate/mesh_model.h"
#include "plate/recog_b_readers.h"
#include "plate/recog_b_rules.h"
#include "plate/recog_b_stages.h"
#include "plate/recog_b_types.h"

namespace plate {

class CPlateRecogB {
 public:
  // Gives the work images back to the system (they read as zero again and come back page
  // by page as a read writes them); for an idle reader, see ReleasePlateWorkMemory.
  void ReleaseImages();
  static constexpr int kRectLayoutSlots = 10;
  static constexpr int kSyllableLayoutSlots = 8;
  static constexpr int kSyllableCandidates = 8;   // the first binariser's candidate count
  static constexpr int kCandidateRoom = 15;
  static constexpr int kRegionLevels = CRegionNumberReader::kLevels;

  // Builds the glyph workspace; everything else is made by InitClassifiers.
  CPlateRecogB() = default;

  // The set-up, in order: the shared parameter object, the candidate stages, the region
  // readers, the models (rf.lrn, han.lrn, pn0.lrn, pn_gray.lrn, dn0.lrn, dn_gray.lrn,
  // rn_gray.lrn, rn_bin.lrn (makes no model), rh_gray.lrn, dh_gray.lrn, gh_gray.lrn,
  // hs_gray.lrn, hs_bin.lrn, hl_gray.lrn, all from the built-in tables) and the 400 x 300
  // work images. Returns 1.
  int InitClassifiers();
  // The four candidate stages: kinds 0-3, 4-7, 12 and 8-11.
  void CreateCandidateStages();
  // The character binarisers (156 x 78, 204 x 102), the region readers' constraint
  // blocks in the shared parameter object, the number readers (156 x 78, 204 x 102,
  // 270 x 110) and the syllable candidate images.
  void CreateRegionReaders();

  // Loaders, each (learn-data name, from-file flag).
  void LoadRectLayoutModels(const char* name, int from_file);
  void LoadHangulModels(const char* name, int from_file);
  void LoadSingleModel(const char* name, int from_file);

  CMeshModel* ModelByName(const char* name) const;

  // --- Reading (one candidate) ---------------------------------------------------------

  // The per-candidate flow: the stage by the kind code, the reader of the kind, "전국"
  // for kinds 4 to 11 (not 10) and 19, the reject test, and a second pass over an
  // incomplete text for kinds 0 to 3, 8 to 12 and 19. Kind 19 is read by the kind-9
  // reader on its last two class digits and the serial.
  // rows_above: the rows readable above plate_rows[0] (see RecognizePlateB).
  void ReadPlate(uint8_t* candidate, Rows plate_rows, char* text, int rows_above = 0);

  // Per-kind readers (pass 0 first, 1 second).
  void ReadKind0_3(uint8_t* candidate, CCandStage0_3* stage, char* text, int pass);
  void ReadKind4_7(uint8_t* candidate, CCandStage4_7* stage, char* text, int pass);
  void ReadKind8_11(uint8_t* candidate, CCandStage8_11* stage, char* text, int pass);
  // Moves a kind-9 reading of a long plate's candidate (kind 19) to the long plate's
  // thirteen places, with its digit scores.
  void WidenToLongPlate(char* text);
  void ReadKind12(uint8_t* candidate, CCandStage12* stage, char* text, int pass);
  // 1: the 204 x 102 number reader and binariser; 2: the 270 x 110 number reader with the
  // 156 x 78 binariser; otherwise the 156 x 78 ones.
  void SelectReaders(int value);
  void FindRegionRects(int width, int height, Rows gray, Rows second, int kind, int pass);
  void ReadRegionDigits(int layout, int keep_zero, char* result);
  void ReadRegionSyllables12(char* result);
  void ReadRegionSyllables10(char* result);
  void ReclassifyRegionName(char* name);
  void ResolveRegionFamily(char* name);
  // Every NUL of the 12 characters becomes a space, the 13th byte a NUL; with recompute
  // the region and syllable need flags follow the completeness of their positions.
  void FinishText(char* text, bool recompute);

  // Region classification and votes.
  int ClassifyRegionChars();
  int VoteRegionName(char* result);
  void ExtractDigitFeatures(const PixelRect* boxes, int second_digit);
  uint8_t ClassifyRegionDigit(const PixelRect* boxes, int second_digit);
  uint8_t ClassifyWholeClassDigit(int second_digit);
  bool OneOnAShortenedBox(int second_digit) const;
  bool OneWithABarAtItsTop(int second_digit) const;
  bool TopDeniesOne(int second_digit) const;
  bool ClassOneUnderSevenBar(int second_digit) const;
  // A measure of each level that read the region digit as digit below the unsure cut-off (a
  // glyph measure of similar_digits.h), into shares; returns how many levels it measured
  // (0 without a number reader).
  int UnsureLevelShares(int second_digit, char digit, float (*measure)(Rows, int, int, const PixelRect&),
                        float* shares) const;
  bool LoopDeniesFive(int second_digit) const;
  bool SidesDenySix(int second_digit) const;
  bool GreyLoopDeniesOne(int second_digit) const;
  void ExtractRegionSyllableFeatures(const PixelRect* boxes, const int* found, int upper);
  uint8_t ClassifyRegionSyllable(const int* found, int upper);
  void ExtractRegionNameFeatures(const PixelRect* boxes, const int* found);
  uint8_t ClassifyRegionName(const int* found);
  void ExtractFirstSyllableFeatures(const PixelRect* boxes, const int* found);
  uint8_t ClassifyFirstSyllable(const int* found);

  // Syllable reading.
  void ReadSyllable(char* result, int kind, int width, int height, Rows gray, Rows second, int pass);
  void BinarizeSyllable(int kind, int width, int height, Rows gray, Rows second, int pass);
  void ClassifySyllableLayouts();
  void ExtractCandidateFeatures(int i, int mode);
  void ExtractAllCandidateFeatures(int mode);
  // The decision over the candidates: a character code, '>' (read again) or 0, turned
  // into two CP949 bytes in result (NUL NUL when empty).
  void DecideSyllable(int kind, char* result);
  int PickBestOfLabel(uint8_t layout, int exclude, float* score) const;
  int HasDecidedInFirstHalf(uint8_t layout, uint8_t decided) const;
  int HasDecidedLabel(uint8_t label) const;
  int HasCandidateLabel(uint8_t label) const;
  int ReadWholeSyllable(const int* histogram, int minimum, char* result) const;
  uint8_t VoteWholeSyllable(int kind);
  uint8_t ComposeWithOUI(int kind, uint8_t chosen);
  uint8_t ComposeWithAE(int kind, int mode);
  int ScanVowelAE(int kind, uint8_t consonant);
  void FixRuSyllable(char* syllable);

  CGlyphFeatureB glyph;
  int32_t regionDigitsFound = 0;

  // Readers and stages.
  CRegionNumberReader* activeNumberReader = nullptr;
  std::unique_ptr<CRegionNumberReader> numberReaders[3];
  CCharBinarizer* activeBinarizer = nullptr;
  std::unique_ptr<CCharBinarizer> binarizers[2];
  std::unique_ptr<CCandStage0_3> stage0_3;
  std::unique_ptr<CCandStage4_7> stage4_7;
  std::unique_ptr<CCandStage12> stage12;
  std::unique_ptr<CCandStage8_11> stage8_11;
  CShapeRulesB rules;

  // Reading state.
  int32_t regionLayout = 2;
  int32_t readKind = 0;
  uint8_t candidate[160] = {};
  FieldRecord fieldRecord;
  int32_t needDigits = 1;
  int32_t needRegion = 1;
  int32_t needSyllable = 1;
  // At the digit places of the last reading's text that the digit stages read, the digit's
  // score (best / second distance ratio over the reading levels, lower is surer); -1 at
  // the places they did not read.
  float digitScores[14] = {};
  // Whether the last reading's syllable came from the last crop tried (the raised box):
  // a letter read there only after the usual boxes read nothing.
  bool syllableFromLastCrop = false;
  // Whether the last syllable's vowel was not seen but taken as its layout's guess (see
  // VowelGuessedB).
  bool syllableVowelGuessed = false;
  // The levels whose glyph reading gave the last syllable's consonant (a consonant-part
  // reading, or a whole-syllable reading of the same consonant), and how many of them show
  // a top bar across the consonant (a top run of half its width or more).
  int consonantLevels = 0;
  int consonantTopBars = 0;
  // Of those levels, the ones whose models read the consonant surely: a best / second
  // distance ratio under kSureConsonantRatio (a glyph rule's verdict stands at 0.6 or 0.69).
  int consonantSureLevels = 0;
  static constexpr float kSureConsonantRatio = 0.5f;
  // The consonants the last syllable's levels read, sure or not: bit c - 'a' for consonant
  // letter c (see code_tables.h).
  uint32_t consonantsRead = 0;
  // How many of those levels enclose a counter in the consonant (CounterInConsonantB).
  int consonantCounters = 0;
  // The last read's class digits (the region number's two places) read 1 that showed a
  // 7's bar at the stem's top and were left unread (OneWithABarAtItsTop).
  bool barredOnes[2] = {false, false};
  // The last read's class digits over the serial read 1 whose levels show a 7's bar at the
  // stem's top (ClassOneUnderSevenBar); the 1 stays in the text, and the merge leaves it
  // unread where recogniser A read no digit there.
  bool sevenBarOnes[2] = {false, false};
  // The rows readable above the plate rows of the running read.
  int rowsAbove = 0;
  // The score of the last region or class digit read at each of its two places.
  float regionDigitScores[2] = {-1.0f, -1.0f};
  // Each level's label and score of the last vote at each of the two class-digit places.
  uint8_t regionDigitLabels[2][kRegionLevels] = {};
  float regionDigitLevelScores[2][kRegionLevels] = {};
  // The digit every level with a box came nearest to in the last vote at each of the two
  // class-digit places, sure or not, where two or more levels did and none named another
  // (0 elsewhere).
  uint8_t regionDigitLevelsLabel[2] = {};
  // The same at the class-digit places of the last reading's text (places 4 and 5; 0
  // elsewhere and where the number reader did not vote).
  char levelsDigits[14] = {};

  // Region tables, one entry per level of the number reader.
  int regionRectCount[kRegionLevels] = {};
  uint8_t regionRectLayout[kRegionLevels][100] = {};
  uint8_t regionCode[kRegionLevels] = {};
  float regionDist[kRegionLevels] = {};
  uint8_t digitFeatures[kRegionLevels][60] = {};
  int digitBestIndex[kRegionLevels] = {};
  uint8_t regionNameFeatures[kRegionLevels][256] = {};
  uint8_t firstSyllableFeatures[kRegionLevels][160] = {};
  uint8_t firstSyllableLabels[kRegionLevels] = {};  // each level's label, sure or not (0: none)
  uint8_t firstSyllableSeconds[kRegionLevels] = {};  // each level's second label (0: none)
  uint8_t regionSyllableFeatures[kRegionLevels][192] = {};
  PixelRect firstDigitBoxes[kRegionLevels];
  PixelRect secondDigitBoxes[kRegionLevels];
  int digitFlags[kRegionLevels] = {};
  PixelRect nameBoxes[kRegionLevels];
  PixelRect firstSyllableBoxes[kRegionLevels];
  PixelRect secondSyllableBoxes[kRegionLevels];
  int nameFlags[kRegionLevels] = {};
  int syllableFlags[kRegionLevels] = {};
  PixelRect upperSyllableBoxes[kRegionLevels];
  PixelRect lowerSyllableBoxes[kRegionLevels];
  int upperFlags[kRegionLevels] = {};
  int lowerFlags[kRegionLevels] = {};

  // Syllable candidate tables (candidate i is the glyph found on binariser level i).
  int candidateCount = 0;
  int candClass[kCandidateRoom] = {};
  uint8_t candLayout[kCandidateRoom][200] = {};
  uint8_t candLabel[kCandidateRoom] = {};
  uint8_t candDecided[kCandidateRoom] = {};
  uint8_t candSmallFeatures[kCandidateRoom][60] = {};
  uint8_t candLargeFeatures[kCandidateRoom][192] = {};
  int candConsW[kCandidateRoom] = {};
  int candConsH[kCandidateRoom] = {};
  int candVowelW[kCandidateRoom] = {};
  int candVowelH[kCandidateRoom] = {};
  int candGlyphW[kCandidateRoom] = {};
  int candGlyphH[kCandidateRoom] = {};
  // The decision's labels and confidences (they live for one decision).
  uint8_t decidedLabel[kCandidateRoom] = {};
  float decidedConf[kCandidateRoom] = {};
  bool droppedPair = false;
  // Whether the syllable being decided took its vowel from the layout, not from the glyph.
  bool vowelGuessed = false;

  std::unique_ptr<CMeshModel> pnGrayModel;
  std::unique_ptr<CMeshModel> pn0Model;
  std::unique_ptr<CMeshModel> dn0Model;
  std::unique_ptr<CMeshModel> dnGrayModel;
  std::unique_ptr<CMeshModel> rnGrayModel;
  std::unique_ptr<CMeshModel> rhGrayModel;
  std::unique_ptr<CMeshModel> ghGrayModel;
  std::unique_ptr<CMeshModel> dhGrayModel;
  std::unique_ptr<CMeshModel> rectLayoutModels[kRectLayoutSlots];
  std::unique_ptr<CMeshModel> syllableLayoutModels[kSyllableLayoutSlots];
  std::unique_ptr<CMeshModel> hlGrayModel;
  std::unique_ptr<CMeshModel> hsBinModel;
  std::unique_ptr<CMeshModel> hsGrayModel;

  // The field record's two images, four work images and one further work image
  // (400 x 300 each); two 200 x 300 images of the han.lrn loader.
  std::array<ByteMatrix, 2> fieldImages;
  std::array<ByteMatrix, 4> workImages;
  ByteMatrix furtherWorkImage;
  std::array<ByteMatrix, 2> hanImages;
  // Four arrays of one 100 x 100 image per syllable candidate: the consonant part (binary
  // and grey), the vowel part (binary) and the glyph normalised to 32 x 48.
  std::array<std::array<ByteMatrix, kCandidateRoom>, 4> candidateImages;
  // The crop-size grey glyph of each candidate (64 columns, at most 96 rows).
  std::array<ByteMatrix, kCandidateRoom> candLargeGlyph;

 private:
  static std::unique_ptr<CMeshModel> CPlateRecogB::*SingleModelField(std::string_view name);

  // The glyph crop of one level's box of the number reader into the first and second work
  // images (grown by 2, up by `up`); false when the level has no box.
  bool CropRegionGlyph(const PixelRect& box, int level, int up, int* w, int* h);
  // The pass of a kind, shared by both passes of ReadPlate.
  void ReadPass(int kind, Rows plate_rows, char* text, int pass);
  void RejectTest(char* text);
  // Runs a syllable rule on candidate i when the binariser can cut the level's glyph.
  uint8_t LargeGlyphRule(int i, int rule);
};

}  // namespace plate
