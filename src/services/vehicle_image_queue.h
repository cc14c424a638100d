// The vehicle-image queue of one camera index (e_pVehicleImageQ): its 98-byte head lies
// in the block VEHICLEQUEUEINFO, its ten slots (VehicleImageSlot) and their images in
// the station process's own memory.
//
// Writers (the DTU trigger loops and the capture processes) insert under the head's
// mutex. A vehicle goes into the slot of its trigger index mod 10, an un-triggered frame
// into the slot numbered start_Q; the slot number is put into qIndex[start_Q] and start_Q
// advances. An entry is refused, with a log line and a count that the status shows
// (QueueRefusedCount(QueueKind::kVehicleImage, queue)), when nine entries wait or when
// its slot still holds an entry that the reader has not freed: nothing unread is ever
// overwritten.
//
// The reader (the decision thread of the camera) takes the entry at end_Q, works on its
// slot, then frees the slot and advances end_Q; while it works the slot counts as
// waiting, so no writer touches it.
#pragma once

#include <cstring>
#include <functional>

#include "platform/shared_memory.h"
#include "services/queue_head.h"
#include "services/shared_records.h"

class CFileManage;

// Gives the queue its slots, their two cut images of cut_bytes each and the head's
// full-frame buffer of full_bytes, and empties every slot. A queue that has them keeps
// them (the camera driver and the decision object may both ask).
void EnsureVehicleImageQueue(VehicleQueueInfo& head, DWORD cut_bytes, DWORD full_bytes);

// Slot n (0 to 9) of the queue, or null when the queue has no slots.
VehicleImageSlot* VehicleQueueSlot(const VehicleQueueInfo& head, int slot);
// The head's full-frame buffer and its size in bytes (null and 0 when none).
BYTE* VehicleQueueFullImage(const VehicleQueueInfo& head, DWORD* bytes);
// Bytes of each cut image of a slot made by EnsureVehicleImageQueue (0 for another).
DWORD VehicleSlotImageBytes(const VehicleImageSlot* slot);

// The empty slot: camera -1, trigger index 255, sizes, time, loop data and both data
// blocks 0, both images zero; the time text and the kind letter keep their values.
void ClearVehicleImageSlot(VehicleImageSlot* slot);

// True when slot n holds an entry between end_Q and start_Q (not yet freed by the reader).
bool VehicleQueueSlotWaiting(const VehicleQueueInfo& head, int slot);

// Inserts one entry into slot `slot` (0 to 9; -1: the slot numbered start_Q, for an
// un-triggered frame) of queue `queue` (the camera index):
// under the head's mutex, when the queue has room and the slot is free, calls
// fill(VehicleImageSlot&), sets byLastTriggerIndex, puts the slot number into
// qIndex[start_Q] and advances start_Q. Otherwise refuses: a log line (through `log`
// when given) and the queue's refusal count; false.
template <typename Fill>
bool VehicleQueueInsert(VehicleQueueInfo& head, int queue, int slot, BYTE trigger_index, CFileManage* log,
                        Fill&& fill);

// What the reader takes.
struct VehicleQueueEntry {
  int position = -1;                 // end_Q when taken
  int slot_number = -1;              // qIndex[end_Q]
  VehicleImageSlot* slot = nullptr;  // null when the head's slot number is out of range
};

// Under the head's mutex: false for an empty queue (or a head whose indexes are out of
// range); else the entry at end_Q, which stays in the queue until freed.
bool VehicleQueueTake(VehicleQueueInfo& head, VehicleQueueEntry* entry);
// Under the head's mutex: clears the taken entry's slot and advances end_Q.
void VehicleQueueFreeSlot(VehicleQueueInfo& head, const VehicleQueueEntry& entry);
// Under the head's mutex: advances end_Q without touching the slot (an entry the reader
// refuses to decide, such as one of another camera).
void VehicleQueueAdvance(VehicleQueueInfo& head);

// The number of entries waiting, and the two indexes, read under the head's mutex.
int VehicleQueueWaiting(const VehicleQueueInfo& head);
void VehicleQueueIndexes(const VehicleQueueInfo& head, int* start, int* end);

// ---------------------------------------------------------------------------------------

// The reader of a queue polls it with a pause while it is empty; a reader that registers
// a wake (its thread's StoppableThread::Wake) is woken by every entry inserted, so a
// vehicle waits for no pause. An empty wake unregisters. Any thread may call these.
void SetVehicleQueueReaderWake(const VehicleQueueInfo* head, std::function<void()> wake);
void WakeVehicleQueueReader(const VehicleQueueInfo* head);

// Writes the refusal of an entry whose slot the reader has not freed yet.
void ReportVehicleSlotBusy(VehicleQueueInfo& head, int queue, int slot, BYTE trigger_index, CFileManage* log);

template <typename Fill>
bool VehicleQueueInsert(VehicleQueueInfo& head, int queue, int slot, BYTE trigger_index, CFileManage* log,
                        Fill&& fill) {
  {
    platform::LocalMutexLock lock(head.head.hQueueMutex);
    if (slot < 0 && QueueIndexValid(head.head.start_Q)) slot = head.head.start_Q;  // an un-triggered frame
    VehicleImageSlot* s = VehicleQueueSlot(head, slot);
    if (s == nullptr || !QueueIndexValid(head.head.start_Q) || !QueueIndexValid(head.head.end_Q) ||
        QueueFull(head.head)) {
      ReportQueueRefused(QueueKind::kVehicleImage, queue, head.head, log);
      return false;
    }
    if (VehicleQueueSlotWaiting(head, slot)) {
      ReportVehicleSlotBusy(head, queue, slot, trigger_index, log);
      return false;
    }
    fill(*s);
    head.byLastTriggerIndex = trigger_index;
    head.qIndex[head.head.start_Q] = slot;
    head.head.start_Q = QueueNext(head.head.start_Q);
  }
  WakeVehicleQueueReader(&head);
  return true;
}
