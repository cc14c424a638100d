/*
 * Owns the process-local memory behind the trigger table, whose block holds only handles that
 * LocalHandles turns back into pointers. AllocateTriggerBuffers fills in missing handles, the
 * lookup functions resolve them, and the clear functions reset one slot for its next vehicle. The
 * buffer table locks itself, but the records are not locked here: callers hold CameraTriggerLock
 * around them.
 */
#include "services/trigger_records.h"

#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "platform/shared_memory.h"
#include "services/matrix.h"

namespace {

constexpr int kCameras = 4;

std::recursive_mutex g_camera_locks[kCameras];
std::recursive_mutex g_spare_lock;  // for a camera index outside 0 to 3

// The buffers that CAMERADTUINFO points at: their handles lie in a block that both sides
// keep using, so they live until the process ends. Each keeps its size.
struct BufferTable {
  std::mutex mutex;
  std::vector<ZeroedBytes> buffers;  // pages come as frames are stored
  std::unordered_map<uint32_t, DWORD> bytes;  // handle -> size of a cut image
};

BufferTable& Buffers() {
  static BufferTable table;
  return table;
}

BYTE* NewBuffer(DWORD bytes) {
  BufferTable& t = Buffers();
  std::lock_guard<std::mutex> lock(t.mutex);
  // A size of 0 becomes 1, so even an empty buffer has an address to register.
  ZeroedBytes buffer(AllocZeroedBytes(bytes > 0 ? bytes : 1));
  if (!buffer) throw std::bad_alloc();
  t.buffers.push_back(std::move(buffer));
  return t.buffers.back().get();
}

DWORD NewImage(DWORD bytes) {
  // NewBuffer locks the table's mutex itself and that mutex is not recursive, so the call must
  // finish before the lock below is taken.
  const DWORD handle = platform::LocalHandles::Register(NewBuffer(bytes));
  BufferTable& t = Buffers();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.bytes[handle] = bytes;
  return handle;
}

// Atomic, so marking and reading the tick need no camera lock.
std::atomic<DWORD> g_busy_since[kCameras];

}  // namespace

std::recursive_mutex& CameraTriggerLock(int camera) {
  return camera >= 0 && camera < kCameras ? g_camera_locks[camera] : g_spare_lock;
}

void AllocateTriggerBuffers(CameraDtuInfo& block, DWORD frame_bytes, DWORD cut_bytes) {
  if (block.pCaptureBuffer == 0) block.pCaptureBuffer = platform::LocalHandles::Register(NewBuffer(frame_bytes));
  for (int s = 0; s < kQueueSlots; ++s) {
    // A handle that is set but no longer resolves counts as missing and gets a new record.
    if (block.pFrameInfo[s] != 0 && platform::LocalHandles::Lookup(block.pFrameInfo[s]) != nullptr) continue;
    auto* record = reinterpret_cast<CameraFrameInfo*>(NewBuffer(sizeof(CameraFrameInfo)));
    record->pImageOne = NewImage(cut_bytes);
    record->pImageTwo = NewImage(cut_bytes);
    // Stored last, after both images exist: if an allocation throws, the slot does not point at a
    // half-built record.
    block.pFrameInfo[s] = platform::LocalHandles::Register(record);
  }
}

CameraFrameInfo* FrameRecordOf(const CameraDtuInfo& block, int slot) {
  if (slot < 0 || slot >= kQueueSlots) return nullptr;
  const DWORD handle = block.pFrameInfo[slot];
  return handle == 0 ? nullptr : static_cast<CameraFrameInfo*>(platform::LocalHandles::Lookup(handle));
}

BYTE* FrameRecordImage(DWORD handle) {
  return handle == 0 ? nullptr : static_cast<BYTE*>(platform::LocalHandles::Lookup(handle));
}

DWORD FrameRecordImageBytes(DWORD handle) {
  BufferTable& t = Buffers();
  std::lock_guard<std::mutex> lock(t.mutex);
  const auto it = t.bytes.find(handle);
  // Only handles from NewImage are listed, so the capture buffer's handle gives 0 here.
  return it == t.bytes.end() ? 0 : it->second;
}

void ClearTriggerRecord(CameraDtuInfo& block, int slot) {
  if (slot < 0 || slot >= kQueueSlots) return;
  std::memset(&block.DtuDataInfo[slot], 0, sizeof(DtuTriggerInfo));
}

void ClearFrameRecord(CameraDtuInfo& block, int slot) {
  CameraFrameInfo* f = FrameRecordOf(block, slot);
  if (f == nullptr) return;
  // Fields are reset singly because zeroing the whole record would also wipe the image handles,
  // which the loop below and the next vehicle need.
  f->bImageRecvFlag = 0;
  f->bImageRecvFlagTwo = 0;
  f->byTriggerIndex = 0;
  std::memset(&f->tmFrame, 0, sizeof(f->tmFrame));
  for (DWORD handle : {f->pImageOne, f->pImageTwo}) {
    if (BYTE* image = FrameRecordImage(handle)) ReleaseZeroedBytes(image, FrameRecordImageBytes(handle));
  }
}

void ClearTriggerSlot(CameraDtuInfo& block, int slot) {
  ClearFrameRecord(block, slot);
  ClearTriggerRecord(block, slot);
}

char VehicleKindLetter(BYTE kind, int program_kind, char previous) {
  switch (kind) {
    case 0:
    case 3: return 'V';
    case 1: return 'F';
    // With program kind 3 and previous 'F', kind 2 stays 'F'.
    case 2: return program_kind == 1 || program_kind == 2 ? 'O' : previous;
    case 4: return 'C';
    default: return previous;
  }
}

void MarkTriggerBusy(int camera, DWORD tick) {
  if (camera >= 0 && camera < kCameras) g_busy_since[camera].store(tick);
}

// A result of 0 can also mean that the camera was not marked yet or its index is out of range.
DWORD TriggerBusySince(int camera) { return camera >= 0 && camera < kCameras ? g_busy_since[camera].load() : 0; }
