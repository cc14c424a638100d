// The decisions the queue threads dispatch to. The one- and two-image decisions, the test
// captures and the stop-line capture of each camera are built on the engine's members;
// until a camera's decision is in place its hook traces the entry, and the queue thread
// frees the slot as after any decision.
#include "decision/violation_vehicle.h"
#include "platform/trace.h"

namespace {

void NotBuilt(const char* name, int slot, int camera) {
  platform::DebugTraceF("%s [%d] qIndex[%d]: no decision", name, camera, slot);
}

}  // namespace

void CViolationVehicle::EnforcementByPassingVehicleOne_1Cut_Loop(int slot, BYTE camera) {
  NotBuilt("EnforcementByPassingVehicleOne_1Cut_Loop", slot, camera);
}
void CViolationVehicle::EnforcementByPassingVehicleOne_1Cut(int slot, BYTE camera) {
  NotBuilt("EnforcementByPassingVehicleOne_1Cut", slot, camera);
}
void CViolationVehicle::EnforcementByPassingVehicleOne_2Cut_Loop(int slot, BYTE camera) {
  NotBuilt("EnforcementByPassingVehicleOne_2Cut_Loop", slot, camera);
}
void CViolationVehicle::EnforcementByPassingVehicleOne_2Cut(int slot, BYTE camera) {
  NotBuilt("EnforcementByPassingVehicleOne_2Cut", slot, camera);
}
void CViolationVehicle::StopLineCaptureImageOne(int slot, BYTE camera) {
  NotBuilt("StopLineCaptureImageOne", slot, camera);
}
void CViolationVehicle::TestCaptureImage2IrisControl(int slot, BYTE camera) {
  NotBuilt("TestCaptureImage2IrisControl", slot, camera);
}
void CViolationVehicle::TestCaptureImage2IrisControlOne(int slot, BYTE camera) {
  NotBuilt("TestCaptureImage2IrisControlOne", slot, camera);
}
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
