// The decisions of camera two the queue threads dispatch to (camera one's are in
// camera_one_decisions.cpp and camera_one_captures.cpp). Until a decision is in place its
// hook traces the entry, and the queue thread frees the slot as after any decision.
#include "decision/violation_vehicle.h"
#include "platform/trace.h"

namespace {

void NotBuilt(const char* name, int slot, int camera) {
  platform::DebugTraceF("%s [%d] qIndex[%d]: no decision", name, camera, slot);
}

}  // namespace

void CViolationVehicle::EnforcementByPassingVehicleTwo_1Cut_Loop(int slot, BYTE camera) {
  NotBuilt("EnforcementByPassingVehicleTwo_1Cut_Loop", slot, camera);
}
void CViolationVehicle::EnforcementByPassingVehicleTwo_1Cut(int slot, BYTE camera) {
  NotBuilt("EnforcementByPassingVehicleTwo_1Cut", slot, camera);
}
void CViolationVehicle::EnforcementByPassingVehicleTwo_2Cut_Loop(int slot, BYTE camera) {
  NotBuilt("EnforcementByPassingVehicleTwo_2Cut_Loop", slot, camera);
}
void CViolationVehicle::EnforcementByPassingVehicleTwo_2Cut(int slot, BYTE camera) {
  NotBuilt("EnforcementByPassingVehicleTwo_2Cut", slot, camera);
}
void CViolationVehicle::StopLineCaptureImageTwo(int slot, BYTE camera) {
  NotBuilt("StopLineCaptureImageTwo", slot, camera);
}
void CViolationVehicle::TestCaptureImage2IrisControlTwo_Loop(int slot, BYTE camera) {
  NotBuilt("TestCaptureImage2IrisControlTwo_Loop", slot, camera);
}
void CViolationVehicle::TestCaptureImage2IrisControlTwo(int slot, BYTE camera) {
  NotBuilt("TestCaptureImage2IrisControlTwo", slot, camera);
}
