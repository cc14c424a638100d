// Debug drawing helpers of recogniser A's readers: formatted texts on the debug window
// and the debug level they are drawn at (2 or more; the parameter loader sets 0).
#pragma once

#include <cstdint>

#include "plate/image_helpers.h"
#include "plate/plate_debug.h"
#include "plate/plate_params.h"

namespace plate {

inline int RecogADebugLevel() { return RecogAParams().m_debugLevel; }

// The text of a printf format in palette colour 14 (DisplayText) or in a colour.
void DebugTextF(int x, int y, const char* format, ...) __attribute__((format(printf, 3, 4)));
void DebugColorTextF(int x, int y, int colour, const char* format, ...) __attribute__((format(printf, 4, 5)));
// A full table of a locator refused `refused` entries (regions, strokes or segments):
// counted for the status and traced at most once a minute with the count since the last
// trace.
void NoteRecogATableFull(const char* table, int64_t refused);
// Entries refused by full tables of recogniser A since the start.
int64_t RecogARefusedEntries();

// A w x h part of an image at (x0, y0) of its row table, drawn at (x, y).
void DebugShowPart(int x, int y, Rows rows, int x0, int y0, int w, int h, float zoom);

// A row table of a rectangle of an image: row j is rows[y0 + j] + x0. Holds up to 256
// rows; a taller rectangle is cut.
class SubRows {
 public:
  static constexpr int kMaxRows = 256;
  Rows Of(Rows rows, int x0, int y0, int h) {
    if (h > kMaxRows) h = kMaxRows;
    for (int j = 0; j < h; ++j) table_[j] = rows[y0 + j] + x0;
    return table_;
  }

 private:
  uint8_t* table_[kMaxRows] = {};
};

}  // namespace plate
