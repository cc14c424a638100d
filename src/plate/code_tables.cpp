/*
 * Translates between one-byte codes, consonant and vowel pairs and CP949 text by linear search of
 * small constant tables, and settles ties between region name votes. A usage letter goes from its
 * pair through SyllableCodeToCharCode to one code, and from there through CharCodeToHangul to two
 * bytes; HangulToCharCode and ConsonantOfCharCode lead back. No function keeps state, and a code
 * without an entry gives blanks or zeros.
 */
#include "plate/code_tables.h"

#include <cstring>
#include <iterator>

#include "services/display.h"

namespace plate {

namespace {

// The same code means different things in different tables: 'b' is 서울 as a region name, 울 as a
// region syllable and 나 as a character code. The lookups copy two bytes per syllable, so the
// literals must be compiled to CP949; in UTF-8 a syllable takes three.
struct CodeText {
  char code;
  const char* text;  // CP949
};

constexpr CodeText kRegionNames[] = {
    {'b', "서울"}, {'c', "경기"}, {'d', "인천"}, {'e', "강원"}, {'f', "대전"}, {'g', "충남"},
    {'h', "충북"}, {'i', "광주"}, {'j', "전남"}, {'k', "전북"}, {'l', "부산"}, {'m', "대구"},
    {'n', "경남"}, {'o', "경북"}, {'q', "울산"}, {'r', "제주"}, {'s', "세종"},
};

constexpr CodeText kRegionSyllables[] = {
    {'a', "서"}, {'b', "울"}, {'c', "경"}, {'d', "기"}, {'e', "인"}, {'f', "천"}, {'g', "강"},
    {'h', "원"}, {'i', "대"}, {'j', "전"}, {'k', "충"}, {'l', "광"}, {'m', "주"}, {'n', "부"},
    {'o', "산"}, {'p', "구"}, {'q', "제"}, {'r', "남"}, {'s', "북"}, {'t', "세"}, {'u', "종"},
};

// The internal character codes. The first 44 are the usage letters of plates (the
// whole-syllable model's labels); the rest are the region syllables that are no usage
// letter.
constexpr CodeText kCharCodes[] = {
    // private cars
    {'a', "가"}, {'b', "나"}, {'c', "다"}, {'d', "라"}, {'e', "마"},
    {'g', "거"}, {'h', "너"}, {'i', "더"}, {'k', "러"}, {'m', "머"}, {'l', "버"}, {'n', "서"}, {'j', "어"}, {'f', "저"},
    {'o', "고"}, {'q', "노"}, {'S', "도"}, {'T', "로"}, {'U', "모"}, {'r', "보"}, {'s', "소"}, {'X', "오"}, {'t', "조"},
    {'u', "구"}, {'v', "누"}, {'6', "두"}, {'7', "루"}, {'8', "무"}, {'9', "부"}, {'w', "수"}, {'!', "우"}, {'x', "주"},
    // commercial, delivery and rental; older commercial series
    {'y', "바"}, {'z', "사"}, {'A', "아"}, {'p', "자"}, {'B', "배"}, {'C', "하"}, {'D', "허"}, {'E', "호"},
    {'F', "차"}, {'G', "카"}, {'H', "타"}, {'I', "파"},
    // region syllables
    {'J', "울"}, {'K', "경"}, {'L', "기"}, {'M', "인"}, {'N', "천"}, {'O', "강"}, {'P', "원"}, {'Q', "대"},
    {'R', "전"}, {'V', "충"}, {'W', "광"}, {'Y', "산"}, {'Z', "제"}, {'0', "남"}, {'1', "북"}, {'2', "세"},
    {'3', "종"}, {'4', "국"},
};
constexpr int kUsageLetterCount = 44;

// Each code occurs once in the table below, so the search from code back to consonant has a single
// answer.
struct SyllableCode {
  char consonant;
  char vowel;
  char code;
};

// Consonant letters: g ㄱ, n ㄴ, d ㄷ, l ㄹ, m ㅁ, b ㅂ, s ㅅ, o ㅇ, j ㅈ, c ㅊ, k ㅋ,
// t ㅌ, p ㅍ, h ㅎ. Vowel letters: a ㅏ, e ㅓ, o ㅗ, u ㅜ, i the ㅐ class.
constexpr SyllableCode kSyllableCodes[] = {
    {'g', 'a', 'a'}, {'g', 'e', 'g'}, {'g', 'o', 'o'}, {'g', 'u', 'u'},
    {'n', 'a', 'b'}, {'n', 'e', 'h'}, {'n', 'o', 'q'}, {'n', 'u', 'v'},
    {'d', 'a', 'c'}, {'d', 'e', 'i'}, {'d', 'o', 'S'}, {'d', 'u', '6'},
    {'l', 'a', 'd'}, {'l', 'e', 'k'}, {'l', 'o', 'T'}, {'l', 'u', '7'},
    {'m', 'a', 'e'}, {'m', 'e', 'm'}, {'m', 'o', 'U'}, {'m', 'u', '8'},
    {'b', 'a', 'y'}, {'b', 'e', 'l'}, {'b', 'o', 'r'}, {'b', 'u', '9'}, {'b', 'i', 'B'},
    {'s', 'a', 'z'}, {'s', 'e', 'n'}, {'s', 'o', 's'}, {'s', 'u', 'w'},
    {'o', 'a', 'A'}, {'o', 'e', 'j'}, {'o', 'o', 'X'}, {'o', 'u', '!'},
    {'j', 'a', 'p'}, {'j', 'e', 'f'}, {'j', 'o', 't'}, {'j', 'u', 'x'},
    {'c', 'a', 'F'}, {'k', 'a', 'G'}, {'t', 'a', 'H'}, {'p', 'a', 'I'},
    {'h', 'a', 'C'}, {'h', 'e', 'D'}, {'h', 'o', 'E'},
};

const char* Find(const CodeText* table, size_t n, char code) {
  for (size_t i = 0; i < n; ++i)
    if (table[i].code == code) return table[i].text;
  return nullptr;
}

}  // namespace

// The codes of the first 44 entries of kCharCodes, in table order.
const char kUsageLetterCodes[] = "abcdeghikmlnjfoqSTUrsXtuv6789w!xyzApBCDEFGHI";
// Checks the length only (44 codes and the NUL). The order must be kept in step with kCharCodes by
// hand.
static_assert(sizeof(kUsageLetterCodes) == kUsageLetterCount + 1);

// The arguments are region syllable codes, not character codes. For example, 'c' with 'j' is a
// tie, while 'c' with 'c' or 'c' with 'a' is not.
bool ProvinceSyllableTie(uint8_t label, uint8_t second) {
  const auto province = [](uint8_t c) { return c == 'c' || c == 'j' || c == 'k'; };
  return label != second && province(label) && province(second);
}

uint8_t SettleNameTie(int count, const uint8_t* labels, const float* scores, float cutoff, uint8_t voted,
                      uint8_t* tied_with) {
  *tied_with = 0;
  static constexpr char kNames[] = "bcdefghijklmnoqrs";
  // The test for 0 must come first, because strchr finds the terminating NUL when asked for 0 and
  // would accept it as a name.
  if (voted == 0 || !std::strchr(kNames, voted)) return voted;
  int bins[128] = {};
  // Only sure readings are counted, a lower score being surer. The bound of 128 keeps the index
  // inside bins.
  for (int i = 0; i < count; ++i)
    if (labels[i] != 0 && labels[i] < 128 && std::strchr(kNames, labels[i]) && scores[i] < cutoff) ++bins[labels[i]];
  for (int other = 1; other < 128; ++other) {
    // Only an equal, non-zero count is a tie. A name with more sure levels than the voted one does
    // not disturb the vote, nor does any name when the voted one has no sure level.
    if (other == voted || bins[other] == 0 || bins[other] != bins[voted]) continue;
    // With two sure levels each for 'g' (충남) and 'n' (경남) and a vote for 'g', both end in 남, so
    // 'g' stands and tied_with becomes 'n'. Had 'b' (서울) tied instead, the result would be 0.
    const bool south = std::strchr("gjn", voted) && std::strchr("gjn", other);
    const bool north = std::strchr("hko", voted) && std::strchr("hko", other);
    if (!south && !north) return 0;
    *tied_with = static_cast<uint8_t>(other);
  }
  return voted;
}

// The code is read from text[0] before the copy overwrites it, and text needs room for 5 bytes.
int RegionCodeToName(char* text) {
  const char* name = Find(kRegionNames, std::size(kRegionNames), text[0]);
  std::memcpy(text, name ? name : "    ", 5);
  return 5;
}

int RegionCodeToSyllable(char* text) {
  const char* s = Find(kRegionSyllables, std::size(kRegionSyllables), text[0]);
  std::memcpy(text, s ? s : "  ", 3);
  return 3;
}

// The result is stored only after the search, so out may be the buffer that holds the pair. A null
// pointer or a pair with a zero letter gives 0.
void SyllableCodeToCharCode(char* out, const char* code) {
  char result = 0;
  if (code && code[0] && code[1])
    for (const auto& s : kSyllableCodes)
      if (s.consonant == code[0] && s.vowel == code[1]) {
        result = s.code;
        break;
      }
  out[0] = result;
}

void CharCodeToHangul(char code, char* out) {
  const char* text = code ? Find(kCharCodes, std::size(kCharCodes), code) : nullptr;
  if (text) {
    out[0] = text[0];
    out[1] = text[1];
  } else {
    out[0] = 0;
    out[1] = 0;
  }
}

// Only usage letters have a syllable code, so a code used just for a region syllable, such as 'J'
// (울), gives 0.
char ConsonantOfCharCode(char code) {
  if (code)
    for (const auto& s : kSyllableCodes)
      if (s.code == code) return s.consonant;
  return 0;
}

// The second byte is read only after the first has matched, so an empty string ends safely at its
// NUL. A syllable that is both region part and usage letter gives the usage letter's code: 서 gives
// 'n'.
char HangulToCharCode(const char* syllable) {
  if (!syllable) return 0;
  for (const auto& c : kCharCodes)
    if (c.text[0] == syllable[0] && c.text[1] == syllable[1]) return c.code;
  return 0;
}

int PlateRecogStageHook() {
  DebugWaitKey();
  return 0;
}

}  // namespace plate
