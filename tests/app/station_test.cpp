// The station program's whole run on the fixture stations: simulated DTUs on
// pseudo-terminals, simulated cameras, fake companion and watchdog windows and the fake
// clock. The start-up runs to detection, a second start ends at once, and the exit sends
// the watchdog its messages in order and ends with the exit code 1.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include <thread>
#include <tuple>

#include "app/tarvelo_app.h"
#include "app_station.h"
#include "camera/point_grey_class.h"
#include "dtu_sim.h"
#include "field_sim.h"
#include "plate/recog_a_read.h"
#include "plate/recog_b_entry.h"
#include "pty_port.h"
#include "sdk/sim_camera.h"
#include "sdk/sim_capture_board.h"
#include "services/trigger_records.h"
#include "services/vehicle_image_queue.h"
#include "platform/trace.h"
#include "platform/process.h"
#include "settings/shared_word.h"

namespace {

using apptest::AppStation;

struct SimulatedDtu {
  SimulatedDtu(const char* port_name, sim::DtuSimulator::Role role) : dtu(port, role) {
    std::string error;
    EXPECT_TRUE(port.Open(&error)) << error;
    EXPECT_TRUE(port.LinkAs(port_name, &error)) << error;
    dtu.Start();
  }
  sim::PtyPort port;
  sim::DtuSimulator dtu;
};

template <typename Sim>
struct SimulatedField {
  explicit SimulatedField(const char* port_name) : device(port) {
    std::string error;
    EXPECT_TRUE(port.Open(&error)) << error;
    EXPECT_TRUE(port.LinkAs(port_name, &error)) << error;
    device.Start();
  }
  sim::PtyPort port;
  Sim device;
};

struct Variant {
  const char* name;
  int cameras;
  bool exit_progress;  // a red-light system shows the exit progress
};

class StationRun : public ::testing::TestWithParam<Variant> {};

TEST_P(StationRun, StartsToDetectionAndExitsInOrder) {
  const Variant v = GetParam();
  // The camera driver reads its addresses in the fixed ddd.ddd.ddd.ddd columns.
  AppStation st(
      v.name,
      [](settingstest::Station& f) {
        apptest::SetKey(f, AppStation::kConfig, "CAMERA_NET", "0");
        apptest::SetKey(f, AppStation::kCcu, "CAMERA1_IP", "192.168.100.101");
        apptest::SetKey(f, AppStation::kCcu, "CAMERA2_IP", "192.168.100.102");
      },
      platform::MakeSystemTime(2025, 4, 12, 10, 0, 0), false);
  auto bus = std::make_shared<camsdk::SimBackend>();
  for (const char* address : {"192.168.100.101", "192.168.100.102"}) {
    camsdk::SimCameraConfig c;
    ASSERT_TRUE(c.address.Parse(address));
    c.width = 64;
    c.height = 48;
    bus->AddCamera(c);
  }
  camsdk::SetBackend(bus);
  // A red-light station's capture board plays the junction; the test hands it its fields.
  const bool red_light = v.exit_progress;
  std::shared_ptr<clsboard::SimCaptureBoard> board;
  if (red_light) {
    clsboard::SimCaptureBoardConfig config;
    config.free_run = false;
    config.source[0] = std::make_shared<clsboard::JunctionScene>();
    board = std::make_shared<clsboard::SimCaptureBoard>(config);
    clsboard::SetCaptureBoard(board);
  }
  platform::TraceCapture trace;
  SimulatedDtu main_dtu("COM3", sim::DtuSimulator::Role::kMain);
  SimulatedDtu speed_dtu("COM4", sim::DtuSimulator::Role::kSpeed);
  // The field equipment: the environment unit and a pan-tilt-lens unit per camera.
  SimulatedField<sim::EmuSimulator> emu("COM5");
  std::vector<std::unique_ptr<SimulatedField<sim::PtlcSimulator>>> ptlc;
  for (int k = 0; k < v.cameras; ++k)
    ptlc.push_back(std::make_unique<SimulatedField<sim::PtlcSimulator>>(k == 0 ? "COM7" : "COM8"));
  tvtest::RecordingWindow& quorrel = st.Window("Quorrel");
  tvtest::RecordingWindow& morvik = st.Window("Morvik");
  st.Window("Pellund");
  st.Window("Kestrav");

  apptest::CallLog log;
  std::atomic<CTarveloDlg*> dlg{nullptr};
  apptest::FakeFieldSide* field = nullptr;
  std::unique_ptr<apptest::FakeFieldSide> field_owned;
  std::atomic<int> exit_code{-1};
  std::thread station([&] {
    st.clock.AutoAdvanceOn(std::this_thread::get_id());
    CTarveloApp app(platform::Edition2());
    app.m_onDialog = [&](CTarveloDlg& d) {
      // The field side of the start-up steps stands in for the pan-tilt-lens, preset and
      // iris parts.
      field_owned = std::make_unique<apptest::FakeFieldSide>(log, &d.m_pEnforceSet);
      field = field_owned.get();
      d.m_pDcamControlDlg = field;
      d.m_pPresetCtrl = field;
      d.m_pIrisCtrl[0] = field;
      dlg = &d;
    };
    exit_code = app.InitInstance();
  });

  // The watchdog that exists is told of the new run.
  ASSERT_TRUE(quorrel.WaitFor(WM_WATCHDOG_REQUEST, 165, 7, 1, 10000));
  // A second start ends at once.
  CTarveloApp second(platform::Edition2());
  EXPECT_EQ(second.InitInstance(), 0);

  // The start-up threads walk each camera to step 5; the test plays the decision that
  // processes the background image.
  // The settings object is made by the station's thread before it told the watchdog (above).
  auto loaded = [&]() -> CLocalInfoSet* {
    CTarveloDlg* d = dlg.load();
    return d ? d->m_pEnforceSet : nullptr;
  };
  auto step = [&](int camera) { return loaded() ? settings::LoadShared(loaded()->nInitStep[camera]) : -1; };
  const bool ready = tvtest::WaitFor(
      [&] {
        st.clock.Advance(100);
        if (loaded() == nullptr) return false;
        CLocalInfoSet& s = *loaded();
        for (int k = 0; k < v.cameras; ++k) {
          if (step(k) == 1) {
            settings::StoreShared(s.nPresetState[k], 112);
            settings::StoreShared(s.nInitStep[k], 2);
          }
        }
        bool all = true;
        for (int k = 0; k < v.cameras; ++k) all = all && step(k) == 5;
        return all && main_dtu.dtu.Commands(0x11).size() >= 1 && main_dtu.dtu.Commands(0x01).size() >= 1;
      },
      60000);  // a red-light start makes the trackers' tables: seconds on a loaded sanitizer run
  ASSERT_TRUE(ready) << "steps " << step(0) << "/" << step(1);
  CLocalInfoSet& s = *loaded();
  for (int k = 0; k < v.cameras; ++k) {
    EXPECT_EQ(settings::LoadShared(s.m_nDetectStart[k]), 1) << k;
    EXPECT_EQ(settings::LoadShared(s.bRadarImageRecv[k]), 3) << k;
    EXPECT_EQ(settings::LoadShared(s.bCameraConnected[k]), 1) << k;
  }
  // The field links started: each unit got its burst, the environment unit its watchdog
  // settings and a status request. The links pace their frames on the station clock, so
  // the clock goes on while the test waits for the last ones.
  auto sent = [&](auto& device, uint8_t opcode) {
    return tvtest::WaitFor(
        [&] {
          st.clock.Advance(100);
          return !device.Commands(opcode).empty();
        },
        20000);
  };
  for (auto& unit : ptlc) {
    EXPECT_TRUE(sent(unit->device, 0xA2));
    EXPECT_GE(unit->device.Commands(0x91).size(), 1u);
    EXPECT_EQ(unit->device.Commands(0xA1).size(), 2u);
  }
  EXPECT_TRUE(sent(emu.device, 'A'));
  EXPECT_EQ(emu.device.Commands('C').size(), 1u);
  EXPECT_EQ(dlg.load()->nProgramInit, 1);
  // The evidence file maker runs, with the folders its writers need.
  EXPECT_NE(dlg.load()->m_pMakeViolationFile, nullptr);
  for (const char* folder : {"d/enforce_img", "d/maint_img", "d/Truck_Length", "d/delete_img"})
    EXPECT_TRUE(std::filesystem::is_directory(st.station.root.Path(folder))) << folder;
  EXPECT_EQ(dlg.load()->nProgramInitTwo, v.cameras == 2 ? 1 : 0);
  // The violation decision runs a queue thread for each enforcement camera.
  ASSERT_NE(dlg.load()->m_pViolationVehicle, nullptr);
  for (int k = 0; k < 2; ++k) EXPECT_EQ(dlg.load()->m_pViolationVehicle->Running(k), k < v.cameras) << k;
  EXPECT_TRUE(log.Has("SetDayFocus(0)"));
  // A red-light station made its capture board, its tracking view and a signal-violation
  // object per camera; the board (started by the delayed start timer) feeds the view.
  CTarveloDlg& d = *dlg.load();
  EXPECT_EQ(d.m_pClsLattice != nullptr, red_light);
  EXPECT_EQ(d.m_pTrackView != nullptr, red_light);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(d.m_pSignalViolation[k] != nullptr, red_light && k < v.cameras) << k;
  if (red_light) {
    EXPECT_NE(FindWindow(nullptr, "VehicleTracking"), nullptr);
    EXPECT_TRUE(tvtest::WaitFor([&] {
      st.clock.Advance(100);
      return board->capturing();
    }));
    // (No ASSERT while the station's thread runs: the exit below must still happen.)
    for (int k = 0; k < 12; ++k) {
      const bool taken = board->DeliverField(0) && board->WaitHandedBack(0, 5000);
      EXPECT_TRUE(taken) << k;
      if (!taken) break;
    }
    EXPECT_EQ(d.m_pClsLattice->FrameCount(), 12);
  }
  // The four-second timer has found the companions and shows the loops running.
  EXPECT_TRUE(tvtest::WaitFor([&] {
    st.clock.Advance(100);
    return dlg.load()->m_controls.Text(IDC_LOOP_OFF) == "SEL";
  }));

  // "Exit".
  PostMessage(FindWindow(nullptr, platform::Edition2().window_title), WM_COMMAND_MSG, ID_MENU_EXIT, 0);
  ASSERT_TRUE(tvtest::WaitFor(
      [&] {
        st.clock.Advance(100);
        return exit_code != -1;
      },
      60000));
  station.join();
  EXPECT_EQ(exit_code, 1);
  std::vector<LPARAM> codes;
  for (const auto& m : quorrel.Messages())
    if (m.msg == WM_WATCHDOG_REQUEST && m.wparam == 165 && m.lparam != 1) codes.push_back(m.lparam);
  EXPECT_EQ(codes, (std::vector<LPARAM>{7, 5, 8}));
  EXPECT_EQ(morvik.Count(WM_DESTROY, 0, 0), 1u);
  // The exit switched the lights off and the environment unit's watchdog off (the
  // simulators read the last frames on their own threads).
  EXPECT_TRUE(tvtest::WaitFor([&] { return ptlc[0]->device.Commands(0x91).size() >= 2u; }));
  EXPECT_TRUE(tvtest::WaitFor([&] { return emu.device.Commands('C').size() >= 2u; }));
  const auto settings_frames = emu.device.Commands('C');
  ASSERT_EQ(settings_frames.size(), 2u);
  EXPECT_EQ(settings_frames.back().data.at(0), 0);
  const std::string log_text = st.SystemLog();
  EXPECT_NE(log_text.find("Program Terminate[Exit Button]"), std::string::npos);
  EXPECT_NE(log_text.find("PROGRAM START READY[0] O.K"), std::string::npos);
  // The exit stopped the decision's queue threads before it took its parts away.
  EXPECT_NE(log_text.find("[MainCCU] violation decision stopped"), std::string::npos);
  EXPECT_EQ(log_text.find("violation decision: queue threads not started"), std::string::npos);
  for (auto* d : {&main_dtu, &speed_dtu}) {
    const auto problems = d->dtu.Problems();
    EXPECT_TRUE(problems.empty()) << problems.front();
  }
  if (red_light) {
    // The exit stopped the capture and closed the board; the shutdown then released the
    // signal-violation objects, the tracking view and the board, in that order.
    const std::vector<std::string> lines = trace.Lines();
    auto at = [&](const std::string& text) {
      for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find(text) != std::string::npos) return static_cast<int>(i);
      return -1;
    };
    const int order[] = {at("OnClsExit"), at("signal violation object 1 released"),
                         at("signal violation object 0 released"), at("tracking view closed"),
                         at("capture board released")};
    for (size_t i = 0; i < std::size(order); ++i) {
      EXPECT_GE(order[i], 0) << i;
      if (i > 0) {
        EXPECT_LT(order[i - 1], order[i]) << i;
      }
    }
    EXPECT_EQ(FindWindow(nullptr, "VehicleTracking"), nullptr);
    clsboard::SetCaptureBoard(nullptr);
  }
  camsdk::SetBackend(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, StationRun,
                         ::testing::Values(Variant{"redlight", 2, true}, Variant{"speed", 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A loop speed station on the simulators with its real field side: the start-up reaches
// detection through the pan-tilt-lens units' own reports, and of the DTU's vehicles the
// speeder becomes one evidence file and the legal car none.
TEST(StationEvidence, ASpeederOfTheLoopsBecomesOneEvidenceFileAndALegalCarNone) {
  AppStation st(
      "redlight",
      [](settingstest::Station& f) {
        // Both cameras' lanes enforce speed; no centre sets the time in this run.
        for (const auto& [key, value] :
             std::vector<std::pair<const char*, const char*>>{{"THIS_PROGRAM_KIND", "2"},
                                                              {"ENFORCE_MODE_1", "1"},
                                                              {"ENFORCE_MODE_2", "1"},
                                                              {"LAMP_ENFORCE_MODE_1", "1"},
                                                              {"LAMP_ENFORCE_MODE_2", "1"},
                                                              {"AUTO_TIME_CHECK", "0"},
                                                              {"CAMERA_NET", "0"}}) {
          apptest::SetKey(f, AppStation::kConfig, key, value);
        }
        apptest::SetKey(f, AppStation::kCcu, "CAMERA1_IP", "192.168.100.101");
        apptest::SetKey(f, AppStation::kCcu, "CAMERA2_IP", "192.168.100.102");
      },
      // 11:00: the fixture's night-vehicle capture hour is 10.
      platform::MakeSystemTime(2025, 4, 12, 11, 0, 0), false);
  auto bus = std::make_shared<camsdk::SimBackend>();
  // The fixture's frame sizes: 1600 x 1200 for camera one, 1280 x 960 for camera two.
  for (const auto& [address, width, height] : std::vector<std::tuple<const char*, unsigned, unsigned>>{
           {"192.168.100.101", 1600, 1200}, {"192.168.100.102", 1280, 960}}) {
    camsdk::SimCameraConfig c;
    ASSERT_TRUE(c.address.Parse(address));
    c.width = width;
    c.height = height;
    bus->AddCamera(c);
  }
  camsdk::SetBackend(bus);
  camsdk::IPAddress camera_one;
  ASSERT_TRUE(camera_one.Parse("192.168.100.101"));
  SimulatedDtu main_dtu("COM3", sim::DtuSimulator::Role::kMain);
  SimulatedDtu speed_dtu("COM4", sim::DtuSimulator::Role::kSpeed);
  SimulatedField<sim::EmuSimulator> emu("COM5");
  SimulatedField<sim::PtlcSimulator> ptlc_one("COM7");
  SimulatedField<sim::PtlcSimulator> ptlc_two("COM8");
  tvtest::RecordingWindow& quorrel = st.Window("Quorrel");
  for (const char* name : {"Morvik", "Pellund", "Kestrav"}) st.Window(name);

  std::atomic<CTarveloDlg*> dlg{nullptr};
  std::atomic<int> exit_code{-1};
  std::thread station([&] {
    st.clock.AutoAdvanceOn(std::this_thread::get_id());
    CTarveloApp app(platform::Edition2());
    app.m_onDialog = [&](CTarveloDlg& d) { dlg = &d; };
    exit_code = app.InitInstance();
  });
  // The station's thread makes the settings object before it tells the watchdog of the new
  // run; the test reads the pointer once the watchdog's window has the message.
  auto settings = [&]() -> CLocalInfoSet* {
    CTarveloDlg* d = dlg.load();
    return d && quorrel.Count(WM_WATCHDOG_REQUEST, 165, 7) >= 1 ? d->m_pEnforceSet : nullptr;
  };
  // The station's time runs on while the test waits: fifty times as fast as real time
  // during the start-up, then at the real pace (the station stops enforcing when its
  // clock jumps while detection runs).
  bool fast = true;
  auto wait = [&](const std::function<bool()>& done, int ms = 30000) {
    auto last = std::chrono::steady_clock::now();
    return tvtest::WaitFor(
        [&] {
          const auto now = std::chrono::steady_clock::now();
          const auto real = std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count();
          if (fast || real > 0) {
            st.clock.Advance(fast ? 50 : static_cast<uint64_t>(real));
            last = now;
          }
          return done();
        },
        ms);
  };
  // Whatever happens below, the station ends through its exit command and is joined.
  std::shared_ptr<void> end_station(nullptr, [&](void*) {
    fast = false;
    if (exit_code == -1) PostMessage(FindWindow(nullptr, platform::Edition2().window_title), WM_COMMAND_MSG, ID_MENU_EXIT, 0);
    wait([&] { return exit_code != -1; });
    if (station.joinable()) station.join();
    camsdk::SetBackend(nullptr);
  });
  const bool ready = wait(
      [&] {
        CLocalInfoSet* s = settings();
        return s && settings::LoadShared(s->nInitStep[0]) == 5 && settings::LoadShared(s->m_nDetectStart[0]) == 1;
      },
      90000);
  ASSERT_TRUE(ready) << "camera one at step " << (settings() ? settings::LoadShared(settings()->nInitStep[0]) : -1);
  fast = false;
  // The preset control ended the start-up preset on the unit's own report.
  EXPECT_GE(ptlc_one.device.StopReports(), 1);

  auto evidence_files = [&] {
    std::vector<std::string> files;
    for (const char* folder : {"d/enforce_img", "d/not_plate"}) {
      std::error_code ec;
      for (const auto& e : std::filesystem::directory_iterator(st.station.root.Path(folder), ec))
        if (e.is_regular_file()) files.push_back(e.path().string());
    }
    return files;
  };
  auto frames = [&] { return bus->Find(camera_one)->stats().frames_delivered; };
  // Camera one's trigger indexes, read under its trigger lock as the DTU link and the grab
  // loop write them: the one the camera's next image is for, the last one it took.
  auto image_index = [&] {
    std::lock_guard<std::recursive_mutex> lock(CameraTriggerLock(0));
    return dlg.load()->m_pPointGrey->nImageTriggerIndex[0];
  };
  auto old_index = [&] {
    std::lock_guard<std::recursive_mutex> lock(CameraTriggerLock(0));
    return dlg.load()->m_pPointGrey->nOldTriggerIndex[0];
  };
  // One vehicle of lane 2 (camera one): entry, the loop's trigger of the camera, exit with
  // the loop speeds and occupancies (a 4.5 m car) and the enforcement kind 1.
  // With `exit_first` the exit frame goes out before the camera's frame is handed over (the
  // frame then completes the vehicle, else mostly the exit frame does).
  // The loop pulses the camera as the vehicle enters, before the DTU's entry frame comes in:
  // the frame carries the time of the pulse, however long the test takes to hand it over
  // (a frame exposed well after the entry frame came in is a later vehicle's). Vehicles
  // come 100 ms apart at least, so a pulse is never taken for the previous vehicle's.
  auto vehicle = [&](uint8_t index, uint8_t speed, bool exit_first = false) {
    sim::DtuVehicle in;
    in.kind = 4;  // one image
    in.inout = 1;
    in.index = index;
    in.lane = 2;
    const int occupancy = 54 * 360 / speed;
    sim::DtuVehicle out = in;
    out.inout = 2;
    out.speed = speed;
    out.rest = {speed, 0, speed, 0, uint8_t(occupancy >> 8), uint8_t(occupancy), uint8_t(occupancy >> 8),
                uint8_t(occupancy), 0, 0, 0, 1, 0, 0, 0};
    st.clock.Advance(100);
    const uint64_t pulse_ms = st.clock.NowMs();
    ASSERT_TRUE(main_dtu.dtu.SendVehicle(0x31, in));
    ASSERT_TRUE(wait([&] { return image_index() == index; }));
    if (exit_first) {
      ASSERT_TRUE(main_dtu.dtu.SendVehicle(0x31, out));
    }
    const uint64_t before = frames();
    ASSERT_TRUE(bus->Find(camera_one)->RaiseHardwareTrigger(0, 0, pulse_ms));
    ASSERT_TRUE(wait([&] { return frames() > before; }));
    if (!exit_first) {
      ASSERT_TRUE(main_dtu.dtu.SendVehicle(0x31, out));
    }
  };
  // The decision thread has taken every vehicle of camera one's queue.
  CCreateMMF blocks;
  const VehicleQueueInfo* q = blocks.OpenVehicleQueueInfo();
  ASSERT_NE(q, nullptr);
  // The queue's start and end, read under its mutex as the DTU link and the decision
  // thread move them.
  auto queue_indexes = [&] {
    std::pair<int, int> at;
    VehicleQueueIndexes(*q, &at.first, &at.second);
    return at;
  };
  // ... after the vehicle queued at position `at`.
  auto handled = [&](int at) {
    return wait([&] {
      const auto [start, end] = queue_indexes();
      return start != at && start == end;
    });
  };
  // The first vehicle after the start puts the capture in step with the loops (its frame
  // came before the station was in step and is given up).
  vehicle(1, 55);
  ASSERT_TRUE(wait([&] { return old_index() == 1; }));
  const int speeder_at = queue_indexes().first;
  vehicle(2, 95);
  std::vector<std::string> files;
  ASSERT_TRUE(wait([&] {
    files = evidence_files();
    return !files.empty();
  }));
  ASSERT_EQ(files.size(), 1u);
  // The file's head: station address, speed, road lane, date and hour of the frame (the
  // station's clock). The simulated camera shows no plate: the file is one without a plate.
  EXPECT_NE(files[0].find("/not_plate/"), std::string::npos) << files[0];
  std::ifstream in(files[0], std::ios::binary);
  std::string head(113, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  EXPECT_EQ(head.substr(7, 5), "A1234") << head;
  EXPECT_EQ(head.substr(12, 3), "095") << head;
  EXPECT_EQ(head[16], '2') << head;
  EXPECT_EQ(head.substr(17, 10), "2025041211") << head;
  EXPECT_TRUE(handled(speeder_at));
  const int legal_at = queue_indexes().first;
  vehicle(3, 55);
  EXPECT_TRUE(handled(legal_at));
  EXPECT_EQ(evidence_files().size(), 1u);
  // A speeder whose exit frame comes before its camera frame keeps its speed.
  vehicle(4, 110, true);
  ASSERT_TRUE(wait([&] { return evidence_files().size() == 2; }));
  for (const std::string& file : evidence_files()) {
    if (file == files[0]) continue;
    std::ifstream second(file, std::ios::binary);
    std::string head2(16, '\0');
    second.read(head2.data(), static_cast<std::streamsize>(head2.size()));
    EXPECT_EQ(head2.substr(12, 3), "110") << head2;
  }

  PostMessage(FindWindow(nullptr, platform::Edition2().window_title), WM_COMMAND_MSG, ID_MENU_EXIT, 0);
  ASSERT_TRUE(wait([&] { return exit_code != -1; }));
  EXPECT_EQ(exit_code, 1);
}

TEST(StationStart, ARequiredLoginWithoutALoginDialogEndsTheStart) {
  AppStation st("speed", [](settingstest::Station& f) {
    apptest::SetKey(f, AppStation::kConfig, "LOGIN_USE", "1");
    apptest::SetKey(f, AppStation::kConfig, "SAVE_LOGIN_AUTO_RESET", "0");
  });
  tvtest::RecordingWindow& quorrel = st.Window("Quorrel");
  EXPECT_EQ(st.dlg->DoModal(), 1);
  EXPECT_TRUE(quorrel.Messages().empty());  // the start ended before the watchdog contact
  EXPECT_NE(st.SystemLog().find("로그인 필요"), std::string::npos);
}

TEST(StationStart, StartProgressPingsTwentyTimesAtMost) {
  AppStation st("speed");
  st.PrepareHandlers();
  CMainStartProgressDlg progress(st.dlg->m_pEnforceSet, &st.loop);
  int tries = 0;
  progress.m_ping = [&](const char*) { return ++tries == 3; };
  EXPECT_EQ(progress.RunPingLoop(), 1);
  EXPECT_EQ(tries, 3);
  EXPECT_EQ(progress.m_nProgress, 30);
  EXPECT_TRUE(progress.m_hFinish.IsSet());
  tries = 0;
  progress.m_ping = [&](const char*) {
    ++tries;
    return false;
  };
  progress.RunPingLoop();
  EXPECT_EQ(tries, 20);
  EXPECT_EQ(progress.m_nProgress, 0);  // the bar starts again every ten tries
}

TEST(StationStart, LeftoverCompanionsOfTheBinFolderAreEnded) {
  AppStation st("speed");
  const std::string name = "Kestrav";
  std::filesystem::create_directories(st.station.root.Path("d/M3QT2/Bin"));
  std::filesystem::create_directories(st.station.root.Path("d/Elsewhere"));
  std::filesystem::copy_file("/bin/sleep", st.station.root.Path("d/M3QT2/Bin/" + name));
  std::filesystem::copy_file("/bin/sleep", st.station.root.Path("d/Elsewhere/" + name));
  const pid_t leftover = platform::StartProgram("D:/M3QT2/Bin/Kestrav.exe", {"30"});
  const pid_t other = platform::StartProgram("D:/Elsewhere/Kestrav.exe", {"30"});
  ASSERT_GT(leftover, 0);
  ASSERT_GT(other, 0);
  ASSERT_TRUE(tvtest::WaitFor([&] { return st.dlg->FindProcessIdByName("Kestrav.exe") == leftover; }));
  st.dlg->TerminateLeftoverCompanions();
  EXPECT_TRUE(tvtest::WaitFor([&] { return kill(leftover, 0) != 0; }));
  EXPECT_EQ(kill(other, 0), 0);
  EXPECT_TRUE(platform::TerminateProcessById(other, 5000));
}

TEST(StationStart, ThePlateReadersTakeTheirRejectedNumbersFromTheSettings) {
  AppStation st("speed", [](settingstest::Station& f) {
    std::string memory = f.Read(AppStation::kMemory);
    const std::string section = "[PlateRecogInfo]\r\n";
    memory.insert(memory.find(section) + section.size(),
                  "REJECT_PLATE_NUMBERS_A=111111,222222\r\nREJECT_PLATE_B=bad\r\n");
    f.Write(AppStation::kMemory, memory);
  });
  st.PrepareHandlers();
  st.dlg->SetUpPlateReaders();
  EXPECT_EQ(plate::BlankedPlateNumbers(), "111111,222222");
  // A rejected plate that is no plate number is refused: the default stays, with a log line.
  EXPECT_EQ(plate::RecogBRejectedPlate(), plate::kDefaultRejectedPlateB);
  EXPECT_NE(st.SystemLog().find("REJECT_PLATE_B [bad]"), std::string::npos);
  plate::SetBlankedPlateNumbers(plate::kDefaultBlankedPlateNumbers);
}

}  // namespace
