// Picture matrices: a table of row pointers over one contiguous pixel block, so rows can
// be handed around as pointers and a whole picture copied with one block copy.
// Element (x, y) is row y, column x.
#pragma once

#include <cstdint>

// Allocates a cols x rows matrix of bytes (cleared to 0) and returns its row table.
// A failed allocation ends the process (it cannot go on without its pictures).
unsigned char** cmatrix(int cols, int rows);

// The same with signed 16-bit elements.
int16_t** smatrix(int cols, int rows);

// Frees a matrix made by cmatrix or smatrix (its pixel block and its row table). Owners
// that live as long as the process never call it; owners with a shorter life do.
void free_cmatrix(unsigned char** m);
void free_smatrix(int16_t** m);
