// The grey BMP writer: every BMP the station writes is an 8-bit grey picture given as row
// pointers. File layout: 14-byte file header, 40-byte information header, a 256-entry
// grey palette (pixels start at 1078), then the rows from the last to the first.
#pragma once

#include <string_view>

// Writes the picture to the station path (CP949). Rows are padded with zero bytes to a
// multiple of 4, as the format requires (the station's callers pass such widths, so for
// them the file is 1078 + width x height bytes). Returns false when the file cannot be
// created (a stop box and a trace line "<path> file create error" say so) or written.
bool SaveGrayBmp(std::string_view path, int width, int height, unsigned char** rows);
