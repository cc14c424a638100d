#include "plate/plate_text.h"

namespace plate {

int IsPlateTextRangeComplete(int from, int to, char* text) {
  for (int i = from; i < to; ++i)
    if (text[i] == '?' || text[i] == '\0') text[i] = ' ';
  for (int i = from; i < to; ++i)
    if (text[i] == ' ') return 0;
  return 1;
}

int IsPlateTextComplete(char* text) { return IsPlateTextRangeComplete(0, 12, text); }

}  // namespace plate
