// The environment unit, numeric display, second environment unit and UPS links against
// their simulators on pseudo-terminals (red-light fixture: EMU on COM5, FND on COM11).
#include <gtest/gtest.h>

#include "field_fixture.h"
#include "links/field/emu_control.h"
#include "links/field/emu_control2.h"
#include "links/field/fnd_control.h"
#include "links/field/fnd_info_dlg.h"
#include "links/field/ups_control.h"
#include "platform/ini.h"
#include "settings/shared_word.h"

namespace {

using fieldtest::Bytes;
using fieldtest::FakeWindow;
using fieldtest::kWait;

std::string Key(const char* section, const char* key) {
  char value[64] = {};
  GetPrivateProfileStringA(section, key, "", value, sizeof(value), "D:/M3QT2/Data/ConfigInfoSetup.ini");
  return value;
}

class EmuLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<FakeWindow>(windows_.loop(), kPowerEquipTitle);
    pellund_ = std::make_unique<FakeWindow>(windows_.loop(), field::kPellundTitle);
    netcam_ = std::make_unique<FakeWindow>(windows_.loop(), kNetCamControlTitle);
  }
  CLocalInfoSet& s() { return *station_.set; }
  const BYTE* EmuBlock() { return station_.blocks.c_EmuStatusMMF->byData; }
  // A byte of DARNOEMUSTATUSINFO, which the second EMU's and the UPS's links store from
  // their receiving threads.
  int Darno(int i) {
    return settings::LoadShared(reinterpret_cast<const BYTE*>(station_.blocks.c_DarnoEmuStatusMMF)[i]);
  }

  fieldtest::FieldStation station_;
  platform::MessageThread windows_;
  std::unique_ptr<FakeWindow> window_, pellund_, netcam_;
};

TEST_F(EmuLinkTest, StartSendsSettingsThenStatusAndTheAnswerFillsTheBlocks) {
  fieldtest::SimulatedDevice<sim::EmuSimulator> unit("COM5");
  unit.device.SetTemperature(-12);
  unit.device.SetFanHeater(true, false);
  CEmuControl emu(station_.set.get());
  ASSERT_TRUE(emu.Start());
  ASSERT_TRUE(window_->WaitFor(WM_EMU_423, 'A', 0));
  const auto all = unit.device.All();
  ASSERT_EQ(all.size(), 2u);  // no ACK goes to the EMU for its answers
  EXPECT_EQ(all[0].frame.opcode, 'C');
  EXPECT_EQ(all[0].frame.data, (Bytes{1, 1, 60}));  // watchdog on, EMU_ACTION_ONOFF, CCU_WATCHDOG_TIME
  EXPECT_EQ(all[1].frame.raw, (Bytes{0x10, 0x02, 0x41, 0x01, 0x00, 0x10, 0x03, 0x44, 0x20}));
  const Bytes status = unit.device.StatusBytes();
  EXPECT_EQ(Bytes(EmuBlock(), EmuBlock() + 23), status);
  const LocalStatusInfo* ls = station_.blocks.c_LocalStatusMMF;
  EXPECT_EQ(ls->byEmuState[1], 1);   // 968: minus
  EXPECT_EQ(ls->byEmuState[2], 12);  // 969
  EXPECT_EQ(ls->byEmuState[3], 0);   // 970: heater
  EXPECT_EQ(ls->byEmuState[4], 1);   // 971: fan
  EXPECT_TRUE(window_->SawText("[MainEmu] Emu 상태정보 응답 : [ 41][size:23]"));
  // The settings answer wrote the maintenance record; Pellund is not connected.
  EXPECT_STREQ(ls->szMaintText, "0043, 2");
  EXPECT_STREQ(ls->szMaintCode, "04");
  EXPECT_EQ(pellund_->Count(field::WM_PELLUND_426, field::kPellundLogRecord, 0), 0u);
  emu.Stop();
  // The shutdown's watchdog-off settings frame.
  ASSERT_TRUE(unit.device.WaitForCommand('C', 2, kWait));
  EXPECT_EQ(unit.device.Commands('C')[1].data[0], 0);
}

TEST_F(EmuLinkTest, EventResetIsAcknowledgedAndPassedToPellund) {
  fieldtest::SimulatedDevice<sim::EmuSimulator> unit("COM5");
  CEmuControl emu(station_.set.get());
  ASSERT_TRUE(emu.Start());
  ASSERT_TRUE(unit.device.SendEventReset(7));
  ASSERT_TRUE(unit.device.WaitForAnswer('J', 1, kWait));
  EXPECT_EQ(unit.device.Answers('J')[0].raw, (Bytes{0x10, 0x02, 0x4A, 0x02, 0x06, 0x00, 0x10, 0x03, 0x5C, 0xB4}));
  ASSERT_TRUE(pellund_->WaitFor(WM_EMU_423, 'J', 0));
  EXPECT_FALSE(emu.RequestMarked('J'));
}

TEST_F(EmuLinkTest, LongerStatusAnswerIsCutToTheBlock) {
  fieldtest::SimulatedDevice<sim::EmuSimulator> unit("COM5");
  unit.device.SetStatusLength(30);
  CEmuControl emu(station_.set.get());
  ASSERT_TRUE(emu.Start());
  ASSERT_TRUE(window_->WaitFor(WM_EMU_423, 'A', 0));
  const Bytes status = unit.device.StatusBytes();
  ASSERT_EQ(status.size(), 30u);
  EXPECT_EQ(Bytes(EmuBlock(), EmuBlock() + 23), Bytes(status.begin(), status.begin() + 23));
  ASSERT_TRUE(tvtest::WaitFor([&] { return station_.SystemLog().find("30 bytes, the first 23 kept") != std::string::npos; }, kWait));
}

TEST_F(EmuLinkTest, OutputsAndRemoteCommandsAreCheckedSentAndStored) {
  fieldtest::SimulatedDevice<sim::EmuSimulator> unit("COM5");
  s().CCU_RESET = 0;
  s().CAM1_POWER_RESET = s().CAM2_POWER_RESET = 1;
  CEmuControl emu(station_.set.get());
  ASSERT_TRUE(emu.Start());
  emu.ControlEmuEquipData(2, 0);  // camera 2 off: output 6
  ASSERT_TRUE(unit.device.WaitForCommand('B', 1, kWait));
  Bytes out = unit.device.Commands('B')[0].data;
  EXPECT_EQ(out[5], 1);
  EXPECT_EQ(out[6], 0);
  emu.ControlEmuEquipData(5, 0);  // no camera 5: the standing outputs
  ASSERT_TRUE(unit.device.WaitForCommand('B', 2, kWait));
  EXPECT_EQ(unit.device.Commands('B')[1].data[6], 1);

  // A companion's 'B': outputs 0 to 8 from the block's bytes 6, 7, 12, 14, 17 to 21.
  BYTE* block = station_.blocks.c_EmuStatusMMF->byData;
  std::memset(block, 0, 23);
  block[6] = 1;
  block[17] = 1;
  block[21] = 1;
  ASSERT_TRUE(emu.RemoteEmuCommand('B'));
  ASSERT_TRUE(unit.device.WaitForCommand('B', 3, kWait));
  EXPECT_EQ(unit.device.Commands('B')[2].data, (Bytes{1, 0, 0, 0, 1, 0, 0, 0, 1}));
  EXPECT_EQ(Key("EMUInfo", "CAM4_POWER_RESET"), "1");
  EXPECT_EQ(Key("EMUInfo", "CAM1_POWER_RESET"), "0");
  EXPECT_EQ(Key("EMUInfo", "CCU_RESET"), "0");  // outputs 0 to 2 are sent, not stored
  block[21] = 2;
  EXPECT_FALSE(emu.RemoteEmuCommand('B'));

  // 'C': watchdog use, method and minutes from bytes 2, 3 and 22; minutes outside 2 to 60
  // are refused.
  block[2] = 1;
  block[3] = 2;
  block[22] = 61;
  EXPECT_FALSE(emu.RemoteEmuCommand('C'));
  block[22] = 30;
  s().bConnectMaintTcp = 1;
  ASSERT_TRUE(emu.RemoteEmuCommand('C'));
  ASSERT_TRUE(unit.device.WaitForCommand('C', 2, kWait));
  // The simulator records a frame before it applies it.
  EXPECT_TRUE(tvtest::WaitFor([&] { return unit.device.Settings() == Bytes{1, 2, 30}; }, kWait));
  EXPECT_EQ(Key("AdditionItem", "CCU_WATCHDOG_TIME"), "30");
  EXPECT_EQ(Key("AdditionItem", "EMU_ACTION_ONOFF"), "2");
  ASSERT_TRUE(pellund_->WaitFor(field::WM_PELLUND_426, field::kPellundLogRecord, 0));
  EXPECT_NE(station_.EventLog().find("0043, 2"), std::string::npos);
  EXPECT_NE(station_.SystemLog().find("refused"), std::string::npos);
}

TEST_F(EmuLinkTest, BadFramesGetNoAnswerAndUnknownOpcodesNoneThatIsWritten) {
  fieldtest::SimulatedDevice<sim::EmuSimulator> unit("COM5");
  CEmuControl emu(station_.set.get());
  ASSERT_TRUE(emu.Start());
  ASSERT_TRUE(window_->WaitFor(WM_EMU_423, 'A', 0));
  unit.device.ClearReceived();
  Bytes bad = sim::EncodeFrame('A', Bytes(23, 0));
  bad.back() ^= 1;
  ASSERT_TRUE(unit.device.SendRaw(sim::EncodeFrame('A', {})));  // 8 bytes
  ASSERT_TRUE(unit.device.SendRaw(bad));
  ASSERT_TRUE(unit.device.SendRaw(sim::EncodeFrame('E', {1})));
  ASSERT_TRUE(tvtest::WaitFor([&] { return emu.LastSentOpcode() == 'E'; }, kWait));  // the NAK was taken and dropped
  emu.RequestEmuStatusData();
  ASSERT_TRUE(unit.device.WaitForCommand('A', 1, kWait));
  EXPECT_EQ(unit.device.All().size(), 1u);
}

TEST_F(EmuLinkTest, SimulationModeOpensNothingAndQueuesNothing) {
  s().SINULATION_MODE = 1;
  CEmuControl emu(station_.set.get());
  EXPECT_FALSE(emu.Start());
  emu.SendEmuReply('J', 0x06, 0);
  EXPECT_EQ(emu.TxWaiting(), 0);
  EXPECT_NE(emu.e_EmuStatusMMF, nullptr);
}

TEST_F(EmuLinkTest, NumericDisplayShowsAndReportsItsContent) {
  fieldtest::SimulatedDevice<sim::FndSimulator> unit("COM11");
  CFndControl fnd(station_.set.get());
  ASSERT_TRUE(fnd.Start());
  ASSERT_TRUE(unit.device.WaitForCommand(0xB1, 1, kWait));
  EXPECT_EQ(unit.device.Commands(0xB1)[0].data, (Bytes{0, 0, 0}));
  const auto bytes = FndDisplayBytes(2, 31, 1);  // mode 2 with 'c' and '1'
  fnd.ControlFndDisplayData(bytes[0], bytes[1], bytes[2]);
  fnd.ControlFndErrorC(1);
  ASSERT_TRUE(unit.device.WaitForCommand(0xB1, 3, kWait));
  const auto frames = unit.device.Commands(0xB1);
  EXPECT_EQ(frames[1].raw, sim::EncodeFrame(0xB1, {2, 'c', '1'}));
  EXPECT_EQ(frames[1].raw.size(), 11u);
  EXPECT_EQ(frames[2].raw, frames[1].raw);
  EXPECT_EQ(unit.device.Display(), (Bytes{2, 'c', '1'}));
  ASSERT_TRUE(netcam_->WaitFor(WM_COPYDATA, reinterpret_cast<WPARAM>(netcam_->hwnd()), 0, 3));

  fnd.RequestFndDisplayData();
  ASSERT_TRUE(netcam_->WaitFor(WM_FND_424, 0xB2, 0));
  const BYTE* block = station_.blocks.c_FndStatusMMF->byData;
  EXPECT_EQ(Bytes(block, block + 3), (Bytes{2, 'c', '1'}));
  EXPECT_EQ(FndStatusLine(block), "26331");

  // A longer answer is cut to the three bytes of the block.
  unit.device.SetAnswerLength(6);
  fnd.ControlFndDisplayData(3, '-', '-');
  fnd.RequestFndDisplayData();
  ASSERT_TRUE(netcam_->WaitFor(WM_FND_424, 0xB2, 0, 2));
  EXPECT_EQ(Bytes(block, block + 3), (Bytes{3, '-', '-'}));
  EXPECT_NE(station_.SystemLog().find("6 bytes, the first 3 kept"), std::string::npos);
  fnd.Stop();
}

TEST_F(EmuLinkTest, SecondEmuFramesCarryTheirLengthsEscapesAndCheck) {
  s().m_pCcuConfigSet->EMU_SPORT[3] = '6';  // COM6: a port of its own for this test
  fieldtest::SimulatedDevice<sim::Emu2Simulator> unit("COM6");
  CEmuControl2 emu(station_.set.get());
  ASSERT_TRUE(emu.Start());
  emu.RequestEmu2Init();
  ASSERT_TRUE(unit.device.WaitForCommand(1, 1, kWait));
  const Bytes init = unit.device.Commands(1)[0].raw;
  ASSERT_EQ(init.size(), 20u);
  EXPECT_EQ(std::string(init.begin() + 2, init.begin() + 14), "0020S1001001");
  EXPECT_EQ(init[14], 0x11);
  EXPECT_EQ(init[15], 0x01);
  EXPECT_EQ(init[16], 0x1B);
  EXPECT_EQ(init[17], 0x03);
  ASSERT_TRUE(window_->WaitFor(WM_COPYDATA, reinterpret_cast<WPARAM>(window_->hwnd()), 0, 2));
  EXPECT_TRUE(window_->SawText("[MainEmu] Emu 초기화 응답 : [OP:1][size:1] Ack 06"));

  // Answers with a 1B among their data bytes are read with it single.
  unit.device.SetEnvironment({1, 1, 0, 0, 0x1B, 7});
  unit.device.SetUpsValues({0x08, 0x98, 0x1B, 0x1B, 0x00, 0x32, 0x00, 0x64});
  emu.RequestEmu2Status();
  emu.RequestEmu2Environment();
  emu.RequestEmu2UpsStatus();
  // Read as the power monitor window reads it, while the link's receiving thread stores.
  auto d = [&](int i) { return Darno(i); };
  ASSERT_TRUE(tvtest::WaitFor([&] { return d(15) == 7 && d(3) == 0x98 && d(20) == 0x64; }, kWait));
  EXPECT_EQ(d(0), 1);
  EXPECT_EQ(d(10), 1);
  EXPECT_EQ(d(14), 0x1B);
  EXPECT_EQ(d(4), 0x1B);
  EXPECT_EQ(d(5), 0x1B);

  // Parameters with a 1B are doubled and counted as sent; the unit reads them back whole.
  const BYTE params[9] = {0x1B, 1, 2, 3, 4, 5, 6, 7, 0x1B};
  emu.ControlEmu2Temperature(params);
  ASSERT_TRUE(unit.device.WaitForCommand(9, 1, kWait));
  EXPECT_EQ(unit.device.Commands(9)[0].data, Bytes(params, params + 9));
  EXPECT_EQ(unit.device.Commands(9)[0].raw.size(), 14u + 1 + 12 + 4);

  // A software reset answered with 2 sends the initialisation again.
  unit.device.SetResetWantsInit(true);
  emu.ControlEmu2SoftwareReset();
  ASSERT_TRUE(unit.device.WaitForCommand(1, 2, kWait));
  const auto problems = unit.device.Problems();
  EXPECT_TRUE(problems.empty()) << problems.front();
  emu.Stop();
}

TEST_F(EmuLinkTest, UpsAnswerFillsItsBytes) {
  fieldtest::SimulatedDevice<sim::UpsSimulator> unit("COM12");
  CUpsControl ups(station_.set.get());
  ups.RequestUpsStatus();  // no port yet: nothing
  ASSERT_EQ(ups.OpenUpsPort("COM12"), 1);
  ups.RequestUpsStatus();
  auto d = [&](int i) { return Darno(i); };
  ASSERT_TRUE(tvtest::WaitFor([&] { return d(1) == 1; }, kWait));
  EXPECT_EQ(d(3), 230);
  EXPECT_EQ(d(5), 220);
  EXPECT_EQ(d(7), 60);
  EXPECT_EQ(unit.device.All().size(), 1u);
  EXPECT_TRUE(tvtest::WaitFor([&] { return window_->SawText("[MainUps] Ups상태응답 : [OP:44][size:7] 230-220 정상"); }, kWait));

  // Three digits above 255 keep their high part in the byte before.
  unit.device.SetVoltages(300, 999);
  ups.RequestUpsStatus();
  ASSERT_TRUE(tvtest::WaitFor([&] { return d(3) == (300 & 0xFF); }, kWait));
  EXPECT_EQ(d(2), 1);
  EXPECT_EQ((d(4) << 8) | d(5), 999);
  // The answer handed to the parser directly.
  const BYTE answer[] = "^D007230,220";
  ups.ReceivedUpsControlValue(answer, 12);
  EXPECT_EQ(d(3), 230);
  ups.Stop();
}

}  // namespace
