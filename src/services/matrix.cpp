#include "services/matrix.h"

#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>

#include "services/display.h"

namespace {

[[noreturn]] void AllocFailure(const char* text) { FatalMessageExit(text); }

template <typename T>
T** AllocMatrix(int cols, int rows, const char* failure_text) {
  if (cols < 0 || rows < 0) AllocFailure(failure_text);
  const size_t count = static_cast<size_t>(cols) * static_cast<size_t>(rows);
  // One block for the pixels and one for the row table; a zero-sized matrix still gets
  // valid (empty) blocks so that the free routine works on it.
  T* block = new (std::nothrow) T[count == 0 ? 1 : count]();
  if (!block) AllocFailure(failure_text);
  T** table = new (std::nothrow) T*[rows == 0 ? 1 : static_cast<size_t>(rows)];
  if (!table) {
    delete[] block;
    AllocFailure(failure_text);
  }
  table[0] = block;
  for (int y = 0; y < rows; ++y) table[y] = block + static_cast<size_t>(y) * static_cast<size_t>(cols);
  return table;
}

template <typename T>
void FreeMatrix(T** m) {
  if (!m) return;
  delete[] m[0];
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
