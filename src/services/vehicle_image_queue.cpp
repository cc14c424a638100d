/*
 * Keeps the process-side half of the vehicle queues and moves their read index. A head holds
 * handles; the slots, images and sizes behind them live in one store with its own mutex, taken
 * after the head's mutex where both are needed. The reader calls VehicleQueueTake, works on the
 * slot, then calls VehicleQueueFreeSlot or VehicleQueueAdvance. Reader wakes sit in a separate map
 * under a third mutex.
 */
#include "services/vehicle_image_queue.h"

#include <cstddef>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include "platform/trace.h"
#include "services/file_manage.h"
#include "services/matrix.h"

namespace {

// A slot and the size of its two images; the head's pointer table points at `slot`.
struct SlotStorage {
  VehicleImageSlot slot;
  DWORD image_bytes;
};
static_assert(offsetof(SlotStorage, slot) == 0);

// Storage of the queues lives until the process ends: the head that points at it lies in
// a block that other objects keep using.
struct Storage {
  std::mutex mutex;
  std::vector<std::unique_ptr<SlotStorage>> slots;
  std::vector<ZeroedBytes> buffers;  // pages come as images are stored
  std::unordered_map<uint32_t, DWORD> full_bytes;  // handle of a full-frame buffer -> size
};

Storage& Store() {
  static Storage storage;
  return storage;
}

// The caller must hold st.mutex, since this appends to the shared list without locking.
BYTE* NewBuffer(Storage& st, DWORD bytes) {
  ZeroedBytes buffer(AllocZeroedBytes(bytes > 0 ? bytes : 1));
  if (!buffer) throw std::bad_alloc();
  st.buffers.push_back(std::move(buffer));
  return st.buffers.back().get();
}

}  // namespace

void EnsureVehicleImageQueue(VehicleQueueInfo& head, DWORD cut_bytes, DWORD full_bytes) {
  // The head's mutex comes before the store's, the same order in which VehicleQueueFreeSlot
  // reaches the store; reversing it in one place could deadlock.
  platform::LocalMutexLock queue_lock(head.head.hQueueMutex);
  Storage& st = Store();
  std::lock_guard<std::mutex> lock(st.mutex);
  if (head.pFullImage == 0 || platform::LocalHandles::Lookup(head.pFullImage) == nullptr) {
    const uint32_t handle = platform::LocalHandles::Register(NewBuffer(st, full_bytes));
    st.full_bytes[handle] = full_bytes;
    head.pFullImage = handle;
  }
  for (int n = 0; n < kQueueSlots; ++n) {
    if (head.pSlot[n] != 0 && platform::LocalHandles::Lookup(head.pSlot[n]) != nullptr) continue;
    auto storage = std::make_unique<SlotStorage>();
    std::memset(&storage->slot, 0, sizeof(storage->slot));
    storage->image_bytes = cut_bytes;
    storage->slot.pImageOne = NewBuffer(st, cut_bytes);
    storage->slot.pImageTwo = NewBuffer(st, cut_bytes);
    storage->slot.cameraNo = -1;
    storage->slot.byTriggerIndex = 255;
    // Registers an address inside the heap object, which stays put when the unique_ptr moves into
    // the list below.
    head.pSlot[n] = platform::LocalHandles::Register(&storage->slot);
    st.slots.push_back(std::move(storage));
  }
}

VehicleImageSlot* VehicleQueueSlot(const VehicleQueueInfo& head, int slot) {
  if (slot < 0 || slot >= kQueueSlots) return nullptr;
  const DWORD handle = head.pSlot[slot];
  return handle == 0 ? nullptr : static_cast<VehicleImageSlot*>(platform::LocalHandles::Lookup(handle));
}

BYTE* VehicleQueueFullImage(const VehicleQueueInfo& head, DWORD* bytes) {
  const DWORD handle = head.pFullImage;
  BYTE* image = handle == 0 ? nullptr : static_cast<BYTE*>(platform::LocalHandles::Lookup(handle));
  DWORD size = 0;
  if (image != nullptr) {
    Storage& st = Store();
    std::lock_guard<std::mutex> lock(st.mutex);
    const auto it = st.full_bytes.find(handle);
    size = it == st.full_bytes.end() ? 0 : it->second;
  }
  if (bytes != nullptr) *bytes = size;
  // An image without a recorded size is returned as null, so pointer and size always agree.
  return size > 0 ? image : nullptr;
}

DWORD VehicleSlotImageBytes(const VehicleImageSlot* slot) {
  if (slot == nullptr) return 0;
  Storage& st = Store();
  std::lock_guard<std::mutex> lock(st.mutex);
  for (const auto& s : st.slots) {
    if (&s->slot == slot) return s->image_bytes;
  }
  return 0;
}

void ClearVehicleImageSlot(VehicleImageSlot* slot) {
  if (slot == nullptr) return;
  // This lookup locks the store's mutex, so a caller must not already hold it. The image pointers
  // are left alone below, because the slot keeps its buffers for the next vehicle.
  const DWORD bytes = VehicleSlotImageBytes(slot);
  slot->cameraNo = -1;
  slot->byTriggerIndex = 255;
  slot->nImageSize = 0;
  slot->nWidth = 0;
  slot->nHeight = 0;
  std::memset(&slot->tmImage, 0, sizeof(slot->tmImage));
  slot->nLoopData = 0;
  std::memset(slot->byFirstDtuData, 0, sizeof(slot->byFirstDtuData));
  std::memset(slot->bySecondDtuData, 0, sizeof(slot->bySecondDtuData));
  ReleaseZeroedBytes(slot->pImageOne, bytes);
  ReleaseZeroedBytes(slot->pImageTwo, bytes);
}

// Takes no lock; VehicleQueueInsert calls it while holding the head's mutex. The walk goes from
// end_Q up to, but not including, start_Q and wraps: with end_Q 8 and start_Q 1 it looks at
// positions 8, 9 and 0.
bool VehicleQueueSlotWaiting(const VehicleQueueInfo& head, int slot) {
  const int start = head.head.start_Q;
  int position = head.head.end_Q;
  if (!QueueIndexValid(start) || !QueueIndexValid(position)) return false;
  for (; position != start; position = QueueNext(position)) {
    if (head.qIndex[position] == slot) return true;
  }
  return false;
}

namespace {

// By the head's mutex handle: the same in every mapping of the block, where the head's
// address is not (writers and the reader may map it apart).
struct ReaderWakes {
  std::mutex mutex;
  std::unordered_map<DWORD, std::function<void()>> wake;
};

ReaderWakes& Wakes() {
  static ReaderWakes* wakes = new ReaderWakes;  // used until the last thread ends
  return *wakes;
}

}  // namespace

void SetVehicleQueueReaderWake(const VehicleQueueInfo* head, std::function<void()> wake) {
  if (head == nullptr) return;
  const DWORD key = head->head.hQueueMutex;  // a copy: the packed head's word is unaligned
  ReaderWakes& w = Wakes();
  std::lock_guard lock(w.mutex);
  if (wake) {
    w.wake[key] = std::move(wake);
  } else {
    w.wake.erase(key);
  }
}

void WakeVehicleQueueReader(const VehicleQueueInfo* head) {
  if (head == nullptr) return;
  const DWORD key = head->head.hQueueMutex;
  ReaderWakes& w = Wakes();
  std::lock_guard lock(w.mutex);
  auto it = w.wake.find(key);
  // The wake runs with the map locked, so once an unregistering call returns, the old wake is no
  // longer running. For the same reason a wake must not call back into these two functions.
  if (it != w.wake.end()) it->second();
}

void ReportVehicleSlotBusy(VehicleQueueInfo& head, int queue, int slot, BYTE trigger_index, CFileManage* log) {
  char text[160];
  std::snprintf(text, sizeof(text), "[Queue] VEHICLEQUEUEINFO[%d] slot[%d] unread, trigger index[%d] refused", queue,
                slot, trigger_index);
  platform::DebugTrace(text);
  if (log != nullptr) log->WriteSystemLog(0, text);
  // Counted the same way as the refusal for a full queue; this happens even when no log is given.
  ReportQueueRefused(QueueKind::kVehicleImage, queue, head.head, log);
}

bool VehicleQueueTake(VehicleQueueInfo& head, VehicleQueueEntry* entry) {
  platform::LocalMutexLock lock(head.head.hQueueMutex);
  const int start = head.head.start_Q;
  const int end = head.head.end_Q;
  if (!QueueIndexValid(start) || !QueueIndexValid(end) || start == end) return false;
  if (entry != nullptr) {
    entry->position = end;
    entry->slot_number = head.qIndex[end];
    // The slot can be null although the call returns true, so the reader has to check it before
    // use.
    entry->slot = VehicleQueueSlot(head, entry->slot_number);
  }
  return true;
}

void VehicleQueueFreeSlot(VehicleQueueInfo& head, const VehicleQueueEntry& entry) {
  platform::LocalMutexLock lock(head.head.hQueueMutex);
  // Clearing and advancing share one hold of the head's mutex. If end_Q moved first under a
  // separate hold, a writer could fill the slot and then have its new entry wiped.
  ClearVehicleImageSlot(entry.slot);
  const int end = head.head.end_Q;
  // Advances from the current end_Q, not from entry.position, so each take allows just one free or
  // advance; a second would drop an unread entry.
  if (QueueIndexValid(end) && end != head.head.start_Q) head.head.end_Q = QueueNext(end);
}

void VehicleQueueAdvance(VehicleQueueInfo& head) {
  platform::LocalMutexLock lock(head.head.hQueueMutex);
  const int end = head.head.end_Q;
  // An empty queue must not advance: with both indexes at 5, moving end_Q to 6 would make nine old
  // positions look like waiting entries.
  if (QueueIndexValid(end) && end != head.head.start_Q) head.head.end_Q = QueueNext(end);
}

int VehicleQueueWaiting(const VehicleQueueInfo& head) {
  platform::LocalMutexLock lock(head.head.hQueueMutex);
  return QueueWaiting(head.head);
}

void VehicleQueueIndexes(const VehicleQueueInfo& head, int* start, int* end) {
  // Both indexes are read under one hold, so they belong to the same moment; two separate reads
  // could straddle an insert.
  platform::LocalMutexLock lock(head.head.hQueueMutex);
  if (start != nullptr) *start = head.head.start_Q;
  if (end != nullptr) *end = head.head.end_Q;
}
