// Code tables shared by both recognisers: region codes, the internal character codes of
// Hangul syllables, the two-letter syllable codes and the label alphabets of the models.
// docs/plate-alphabet.md describes the alphabet.
#pragma once

#include <cstdint>

namespace plate {

// Label alphabets of the prototype models.
inline constexpr char kDigitLabels[] = "0123456789";             // pn, dn, rn, bh, ch models
inline constexpr char kConsonantLabels[] = "bcdghjkmnopst";      // hs_gray, hs_bin
inline constexpr char kVowelLetters[] = "aeoui";                 // second letter of a syllable code
inline constexpr char kLayoutLabels[] = "vhabcwzrdypxjACX";      // han.lrn layout classes
inline constexpr char kRowLayoutLabels[] = "0123456789abcdefghijklmnopqrstuvBCD";  // rf.lrn
inline constexpr char kRegionNameLabels[] = "bcdefghijklmnoqrs";  // rh_gray: region name codes
inline constexpr char kRegionSyllableLabels[] = "abcdefghijklmnopqrstu";  // gh_gray, dh_gray
// hl_gray: the internal character codes of the usage letters (one per syllable).
extern const char kUsageLetterCodes[];

// Writes the two-syllable CP949 region name of the code at text[0] and its NUL over the
// text (b 서울, c 경기, d 인천, e 강원, f 대전, g 충남, h 충북, i 광주, j 전남, k 전북,
// l 부산, m 대구, n 경남, o 경북, q 울산, r 제주, s 세종; any other code: four blanks).
// Returns 5, the bytes written.
int RegionCodeToName(char* text);
// One region syllable and its NUL (a 서, b 울, c 경, d 기, e 인, f 천, g 강, h 원, i 대,
// j 전, k 충, l 광, m 주, n 부, o 산, p 구, q 제, r 남, s 북, t 세, u 종; any other code:
// two blanks). Returns 3.
int RegionCodeToSyllable(char* text);
// True where a first-syllable reading names no province: its label and its second label
// are two different first syllables of the provinces (c 경, j 전, k 충). Between those the
// model is only choosing (a faint 전 reads 경 or 전 with the crop moved by a pixel), so an
// unsure label of such a level is no vote for its province.
bool ProvinceSyllableTie(uint8_t label, uint8_t second);
// The region-name vote `voted` (region name codes), settled against a tie: where another
// name was read surely (score under `cutoff`) on as many levels, a tie-break by score
// would name one of two regions on one level's word. Names of one province part (경남
// and 전남, or the three names with 북) share their second syllable and the first-syllable
// model settles the province: the vote stands and *tied_with is the other name. Any other
// tie returns 0 (unread). *tied_with is 0 where no such tie was found.
uint8_t SettleNameTie(int count, const uint8_t* labels, const float* scores, float cutoff, uint8_t voted,
                      uint8_t* tied_with);
// out[0] := the internal character code of the two-letter syllable code (consonant
// letter, vowel letter), 0 when the pair names no syllable of a plate. Only out[0] is
// written.
void SyllableCodeToCharCode(char* out, const char* code);
// out[0], out[1] := the CP949 syllable of the character code; two NULs for code 0 or a
// code outside the alphabet. Only these two bytes are written, so out may be the letter
// slot of a plate text or the buffer that holds the code.
void CharCodeToHangul(char code, char* out);
// The character code of a CP949 syllable (2 bytes), 0 when it has none.
char HangulToCharCode(const char* syllable);
// The consonant code of a syllable's character code (the first of its syllable code, 'n'
// for 노), 0 when the code is no syllable of the table.
char ConsonantOfCharCode(char code);

// The pause point after the recognisers' debug drawings: the drawing layer's wait hook
// (empty); returns 0.
int PlateRecogStageHook();

}  // namespace plate
