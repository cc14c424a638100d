// The per-camera trigger table CAMERADTUINFO, as the DTU trigger loops and the capture
// processes share it: each camera index has ten DTU trigger records (slot = trigger index
// mod 10) written by the trigger loops, and ten frame records (CameraFrameInfo, with two
// cut images each) written by the capture processes. Whichever side completes a vehicle
// queues it and clears the slot.
//
// The two sides run on different threads (a DTU receive thread, the grab threads). They
// take the camera's trigger lock around every read-and-update of a camera's records, its
// trigger states and the queue insert that follows, so a vehicle is matched, queued and
// cleared by one side at a time and never queued twice.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/win_types.h"
#include "services/shared_records.h"

// Vehicle frames index these tables: DTU lanes 1 to 4, in/out 0 to 3, trigger indexes
// below 200 (bDtuProcess has 200 flags per camera), at most 32 payload bytes.
inline constexpr int kTriggerLanes = 4;
inline constexpr int kTriggerInOut = 4;
inline constexpr int kTriggerIndexCount = 200;
inline constexpr int kTriggerPayloadMax = 32;
// Camera indexes that have trigger states, bDtuProcess and crop buffers.
inline constexpr int kTriggerCameras = 2;

// The lock of one camera index (0 to 3); a recursive mutex, since a 3-megapixel trigger
// loop runs the capture process while it holds it.
std::recursive_mutex& CameraTriggerLock(int camera);

// Allocates the process-local buffers of one camera's part of CAMERADTUINFO when they are
// missing: the capture work buffer (frame_bytes) and ten frame records with two cut images
// of cut_bytes each. A part that has them keeps them.
void AllocateTriggerBuffers(CameraDtuInfo& block, DWORD frame_bytes, DWORD cut_bytes);

// The frame record of a slot (0 to 9), or null when the slot has none.
CameraFrameInfo* FrameRecordOf(const CameraDtuInfo& block, int slot);
// The cut image behind a frame record's handle, and its size in bytes (0 when none).
BYTE* FrameRecordImage(DWORD handle);
DWORD FrameRecordImageBytes(DWORD handle);

// Clearing a slot: the whole trigger record set to zero, and in the frame record both
// image flags, the trigger index and the time stamp set to 0 and both
// cut images filled with zeros.
void ClearTriggerRecord(CameraDtuInfo& block, int slot);
void ClearFrameRecord(CameraDtuInfo& block, int slot);
void ClearTriggerSlot(CameraDtuInfo& block, int slot);

// The kind letter of a vehicle kind (payload byte 0): 0 and 3 'V', 1 'F', 2 'O' (only in
// a system of kind 1 or 2), 4 'C'; any other kind keeps `previous`.
char VehicleKindLetter(BYTE kind, int program_kind, char previous);

// Moments at which a camera's DTU trigger became busy (bDtuTriggerPending set to 1), on
// the station's tick count: a busy flag that nothing clears in time is released by the
// trigger side's check (the frame was lost).
void MarkTriggerBusy(int camera, DWORD tick);
DWORD TriggerBusySince(int camera);
