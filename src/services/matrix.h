// Picture matrices: a table of row pointers over one contiguous pixel block, so rows can
// be handed around as pointers and a whole picture copied with one block copy.
// Element (x, y) is row y, column x.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

// A zeroed byte block whose pages the system supplies on their first write: a large
// picture or queue buffer costs resident memory only for the part that is used. Null when
// the memory cannot be had; freed with FreeZeroedBytes (or held in a ZeroedBytes).
unsigned char* AllocZeroedBytes(size_t bytes);
void FreeZeroedBytes(unsigned char* block) noexcept;
struct ZeroedBytesFree {
  void operator()(unsigned char* block) const noexcept { FreeZeroedBytes(block); }
};
using ZeroedBytes = std::unique_ptr<unsigned char[], ZeroedBytesFree>;
// An allocator of zeroed blocks for std::vector of plain element types whose zero bytes
// are their value-initialised state (integers, floats, structs and arrays of them): a
// vector sized with resize(n) or vector(n) leaves its elements as the zeroed pages hold
// them instead of writing them, so a large list costs memory only for the part a use
// fills. Only for vectors that never shrink (a shrunk vector grown again would keep its
// old elements where std::allocator value-initialises them).
template <typename T>
struct ZeroedPagesAllocator {
  using value_type = T;
  ZeroedPagesAllocator() = default;
  template <typename U>
  ZeroedPagesAllocator(const ZeroedPagesAllocator<U>&) noexcept {}
  T* allocate(size_t n) {
    unsigned char* block = AllocZeroedBytes(n * sizeof(T));
    if (block == nullptr) throw std::bad_alloc();
    return reinterpret_cast<T*>(block);
  }
  void deallocate(T* p, size_t) noexcept { FreeZeroedBytes(reinterpret_cast<unsigned char*>(p)); }
  // Value-initialisation: the zeroed block already holds it.
  template <typename U>
  void construct(U* p) noexcept {
    static_assert(std::is_trivially_copyable_v<U> && std::is_trivially_destructible_v<U>);
    (void)p;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <typename U>
  bool operator==(const ZeroedPagesAllocator<U>&) const noexcept { return true; }
};
template <typename T>
using ZeroedVector = std::vector<T, ZeroedPagesAllocator<T>>;

// Sets a whole block of AllocZeroedBytes back to zero. A block mapped on its own also
// gives its pages back to the system (they come again, zeroed, on the next write), so a
// buffer that is emptied after each use holds memory only while it holds something.
void ReleaseZeroedBytes(unsigned char* block, size_t bytes) noexcept;
// Sets `bytes` bytes at `block` to zero, writing only to the 4-KB stretches that hold
// something. It reads every stretch: where the system maps an untouched page on a read
// (some kernels give it a page of its own rather than the shared zero page), that costs
// the page too, so a block whose written extent is known clears only that.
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
