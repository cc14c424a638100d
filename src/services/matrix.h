// Picture matrices: a table of row pointers over one contiguous pixel block, so rows can
// be handed around as pointers and a whole picture copied with one block copy.
// Element (x, y) is row y, column x.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// A zeroed byte block whose pages the system supplies on their first write: a large
// picture or queue buffer costs resident memory only for the part that is used. Null when
// the memory cannot be had; freed with FreeZeroedBytes (or held in a ZeroedBytes).
unsigned char* AllocZeroedBytes(size_t bytes);
void FreeZeroedBytes(unsigned char* block) noexcept;
struct ZeroedBytesFree {
  void operator()(unsigned char* block) const noexcept { FreeZeroedBytes(block); }
};
using ZeroedBytes = std::unique_ptr<unsigned char[], ZeroedBytesFree>;
// Sets a whole block of AllocZeroedBytes back to zero. A block mapped on its own also
// gives its pages back to the system (they come again, zeroed, on the next write), so a
// buffer that is emptied after each use holds memory only while it holds something.
void ReleaseZeroedBytes(unsigned char* block, size_t bytes) noexcept;
// Sets `bytes` bytes at `block` to zero, writing only to the 4-KB stretches that hold
// something: the untouched pages of a zeroed block stay out of memory when it is cleared.
void ClearBytesSparse(unsigned char* block, size_t bytes) noexcept;
// Copies `bytes` bytes from `from` to `to` the same way: a stretch that is zero in `from`
// is cleared in `to` with ClearBytesSparse instead of copied.
void CopyBytesSparse(unsigned char* to, const unsigned char* from, size_t bytes) noexcept;

// Allocates a cols x rows matrix of bytes (cleared to 0) and returns its row table.
// A failed allocation ends the process (it cannot go on without its pictures).
unsigned char** cmatrix(int cols, int rows);

// The same with signed 16-bit elements.
int16_t** smatrix(int cols, int rows);

// Frees a matrix made by cmatrix or smatrix (its pixel block and its row table). Owners
// that live as long as the process never call it; owners with a shorter life do.
void free_cmatrix(unsigned char** m);
void free_smatrix(int16_t** m);
