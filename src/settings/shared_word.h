// The one way to read and write a settings word that several threads share.
//
// CLocalInfoSet (and the stores it owns) keeps run-time words that the main dialog's
// thread, the link threads, the capture and decision threads and the schedules read and
// write while they run: ENFORCE_MODE, byLaneEnforceCode, byEnforceLaneMask,
// m_nTriggerType, m_nDetectStart, m_bContImage, nBusLaneState, the capture hand-over
// flags and the like. The fields stay plain ints and bytes (their layout and the loaders
// do not change); every access from a thread goes through these functions, which make it
// one atomic load or store of the whole word:
//
//     if (settings::LoadShared(s.m_bContImage[cam]) == 1) return;
//     settings::StoreShared(s.m_nTriggerType, 1);
//     settings::AddShared(s.nAnprCheckCnt, 1);
//
// A load sees every write that a store made before it (acquire and release). A plain
// read of such a word from another thread is a data race: use these even for a single
// read. Words that only the loading thread touches before the threads start need not.
#pragma once

#include <atomic>
#include <type_traits>

namespace settings {

template <class T>
concept SharedWordType = std::is_integral_v<T> || std::is_enum_v<T> || std::is_floating_point_v<T>;

template <SharedWordType T>
T LoadShared(const T& word) {
  static_assert(std::atomic_ref<T>::is_always_lock_free);
  return std::atomic_ref<T>(const_cast<T&>(word)).load(std::memory_order_acquire);
}

template <SharedWordType T>
void StoreShared(T& word, std::type_identity_t<T> value) {
  static_assert(std::atomic_ref<T>::is_always_lock_free);
  std::atomic_ref<T>(word).store(value, std::memory_order_release);
}

// Stores the value and returns the one it replaced.
template <SharedWordType T>
T ExchangeShared(T& word, std::type_identity_t<T> value) {
  return std::atomic_ref<T>(word).exchange(value, std::memory_order_acq_rel);
}

// Adds delta (integers only) and returns the value before.
template <SharedWordType T>
  requires std::is_integral_v<T>
T AddShared(T& word, std::type_identity_t<T> delta) {
  return std::atomic_ref<T>(word).fetch_add(delta, std::memory_order_acq_rel);
}

// Stores `desired` when the word holds `expected`; true when it did.
template <SharedWordType T>
bool CompareExchangeShared(T& word, std::type_identity_t<T> expected, std::type_identity_t<T> desired) {
  return std::atomic_ref<T>(word).compare_exchange_strong(expected, desired, std::memory_order_acq_rel);
}

}  // namespace settings
