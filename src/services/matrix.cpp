#include "services/matrix.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "services/display.h"

namespace {

// Blocks from this size on are mapped on their own (their untouched pages stay out of
// memory); smaller ones come from the heap. A header before the block says which.
constexpr size_t kMappedFrom = 64 * 1024;
constexpr size_t kHeader = 16;  // keeps the block 16-byte aligned

}  // namespace

unsigned char* AllocZeroedBytes(size_t bytes) {
  if (bytes == 0) bytes = 1;
  if (bytes > SIZE_MAX - kHeader - 4096) return nullptr;
  const size_t total = bytes + kHeader;
  unsigned char* base = nullptr;
  if (total >= kMappedFrom) {
    void* p = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    base = static_cast<unsigned char*>(p);
  } else {
    base = static_cast<unsigned char*>(std::calloc(1, total));
    if (!base) return nullptr;
  }
  const size_t mapped = total >= kMappedFrom ? total : 0;
  std::memcpy(base, &mapped, sizeof(mapped));
  return base + kHeader;
}

void FreeZeroedBytes(unsigned char* block) noexcept {
  if (!block) return;
  unsigned char* base = block - kHeader;
  size_t mapped = 0;
  std::memcpy(&mapped, base, sizeof(mapped));
  if (mapped != 0) {
    ::munmap(base, mapped);
  } else {
    std::free(base);
  }
}

void ReleaseZeroedBytes(unsigned char* block, size_t bytes) noexcept {
  if (block == nullptr || bytes == 0) return;
  unsigned char* base = block - kHeader;
  size_t mapped = 0;
  std::memcpy(&mapped, base, sizeof(mapped));
  if (mapped == 0) {
    // A heap block: cleared where it holds something (its untouched pages stay untouched).
    ClearBytesSparse(block, bytes);
    return;
  }
  // The first page holds the header: its part of the block is cleared in place; the
  // pages after it are given back whole.
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  const size_t usable = mapped - kHeader;
  const size_t n = bytes < usable ? bytes : usable;
  const size_t head = std::min(n, page - kHeader);
  ClearBytesSparse(block, head);
  if (mapped > page && n > head) {
    const size_t end = kHeader + n;  // offset of the block's end in the mapping
    const size_t whole = (end / page) * page;
    if (whole > page) ::madvise(base + page, whole - page, MADV_DONTNEED);
    if (end > whole && whole >= page) ClearBytesSparse(base + whole, end - whole);
  }
}

void ClearBytesSparse(unsigned char* block, size_t bytes) noexcept {
  if (block == nullptr) return;
  constexpr size_t kStretch = 4096;
  alignas(64) static const unsigned char kZero[kStretch] = {};
  // Stretches follow the page boundaries, so an untouched page is only read, never
  // written (see the header: a read may still cost a page).
  size_t at = 0;
  while (at < bytes) {
    const size_t to_page = kStretch - (reinterpret_cast<uintptr_t>(block + at) % kStretch);
    const size_t n = std::min(to_page, bytes - at);
    if (std::memcmp(block + at, kZero, n) != 0) std::memset(block + at, 0, n);
    at += n;
  }
}

void CopyBytesSparse(unsigned char* to, const unsigned char* from, size_t bytes) noexcept {
  if (to == nullptr || from == nullptr) return;
  constexpr size_t kStretch = 4096;
  alignas(64) static const unsigned char kZero[kStretch] = {};
  size_t at = 0;
  while (at < bytes) {
    const size_t to_page = kStretch - (reinterpret_cast<uintptr_t>(to + at) % kStretch);
    const size_t n = std::min(to_page, bytes - at);
    if (std::memcmp(from + at, kZero, n) != 0) {
      std::memcpy(to + at, from + at, n);
    } else {
      ClearBytesSparse(to + at, n);
    }
    at += n;
  }
}

namespace {

[[noreturn]] void AllocFailure(const char* text) { FatalMessageExit(text); }

template <typename T>
T** AllocMatrix(int cols, int rows, const char* failure_text) {
  if (cols < 0 || rows < 0) AllocFailure(failure_text);
  const size_t count = static_cast<size_t>(cols) * static_cast<size_t>(rows);
  // One block for the pixels and one for the row table; a zero-sized matrix still gets
  // valid (empty) blocks so that the free routine works on it.
  if (count > SIZE_MAX / sizeof(T)) AllocFailure(failure_text);
  T* block = reinterpret_cast<T*>(AllocZeroedBytes((count == 0 ? 1 : count) * sizeof(T)));
  if (!block) AllocFailure(failure_text);
  T** table = new (std::nothrow) T*[rows == 0 ? 1 : static_cast<size_t>(rows)];
  if (!table) {
    FreeZeroedBytes(reinterpret_cast<unsigned char*>(block));
    AllocFailure(failure_text);
  }
  table[0] = block;
  for (int y = 0; y < rows; ++y) table[y] = block + static_cast<size_t>(y) * static_cast<size_t>(cols);
  return table;
}

template <typename T>
void FreeMatrix(T** m) {
  if (!m) return;
  FreeZeroedBytes(reinterpret_cast<unsigned char*>(m[0]));
  delete[] m;
}

}  // namespace

unsigned char** cmatrix(int cols, int rows) {
  return AllocMatrix<unsigned char>(cols, rows, "memory alloc failure in cmatrix()");
}

int16_t** smatrix(int cols, int rows) {
  return AllocMatrix<int16_t>(cols, rows, "memory alloc failure in smatrix()");
}

void free_cmatrix(unsigned char** m) { FreeMatrix(m); }
void free_smatrix(int16_t** m) { FreeMatrix(m); }
