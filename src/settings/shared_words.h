// The run-time words of the settings object that several threads use: each is read and
// written whole through these accessors, never half-way.
#pragma once

#include <atomic>

template <typename T>
inline T LoadShared(const T& word) {
  return std::atomic_ref<T>(const_cast<T&>(word)).load(std::memory_order_acquire);
}

template <typename T, typename V>
inline void StoreShared(T& word, V value) {
  std::atomic_ref<T>(word).store(static_cast<T>(value), std::memory_order_release);
}
