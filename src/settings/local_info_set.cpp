// The settings object: construction, the load order, the data folder and the run-time
// start values.
#include "settings/local_info_set.h"

#include <cctype>
#include <cstring>

#include "platform/paths.h"
#include "platform/trace.h"

namespace {

// The tables of two cameras (bDtuProcess, bPassVehicleInit, bStopLineRequest,
// bBackImageGrab, nRecvImageCheck, PLATE_LINE_X/Y) hold cameras one and two only.
constexpr int kMaxCameras = 2;

}  // namespace

CLocalInfoSet::CLocalInfoSet(const platform::Edition& edition) : m_pEdition(&edition) {}

CLocalInfoSet::~CLocalInfoSet() {
  if (m_pLocalMemorySet != nullptr) delete m_pLocalMemorySet;
  if (m_pCcuConfigSet != nullptr) delete m_pCcuConfigSet;
  if (m_pConfigProfile != nullptr) delete m_pConfigProfile;
}

std::string CLocalInfoSet::DataFilePath(const char* file_name) const {
  const char* folder = TestDataMode() ? m_pEdition->test_data_folder : m_pEdition->data_folder;
  std::string path = platform::WithDrive(folder, m_szDataDrive[0] ? m_szDataDrive[0] : 'D');
  path += '/';
  path += file_name;
  return path;
}

std::string CLocalInfoSet::DriveDFilePath(const char* file_name) const {
  const char* folder = TestDataMode() ? m_pEdition->test_data_folder : m_pEdition->data_folder;
  std::string path = platform::WithDrive(folder, 'D');
  path += '/';
  path += file_name;
  return path;
}

void CLocalInfoSet::ChooseDataFolder() {
  // The drive of the current directory, written as the original platform shows it.
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(platform::CurrentDriveLetter())));
  m_szDataDrive[0] = letter;
  m_szDataDrive[1] = ':';
  m_szDataDrive[2] = '\\';
  m_szDataDrive[3] = '\0';

  std::string path = platform::WithDrive(m_pEdition->data_folder, letter) + "/ConfigInfoSetup.ini";
  m_pConfigProfile = new CProfileLoad(path.c_str());
}

namespace {

void ClampCameraCount(int* count) {
  if (*count > kMaxCameras || *count < 0) {
    int used = *count < 0 ? 0 : kMaxCameras;
    platform::DebugTraceF("[Settings] ENF_CAMERA_CNT %d is outside 1 to %d: %d used", *count,
                          kMaxCameras, used);
    *count = used;
  }
}

// The per-channel tables (pan-tilt-lens units, grab threads) hold four channels.
constexpr int kMaxChannels = 4;

void ClampChannelCount(int* count) {
  if (*count > kMaxChannels || *count < 0) {
    int used = *count < 0 ? 0 : kMaxChannels;
    platform::DebugTraceF("[Settings] ENF_THREAD_CNT %d is outside 0 to %d: %d used", *count, kMaxChannels,
                          used);
    *count = used;
  }
}

}  // namespace

void CLocalInfoSet::Load() {
  // 1 - 2. Data drive and ConfigInfoSetup.ini of the data folder.
  ChooseDataFolder();

  // 3. Run-time words start at 0 (member initialisers); the bus lane starts ended.
  nBusLaneState = 3;

  // 4. Station identity and operation.
  LoadSelectSystemLocalInfo();
  LoadOperationInfo();
  ClampCameraCount(&ENF_CAMERA_CNT);
  ClampChannelCount(&ENF_THREAD_CNT);

  // 5. Test data mode: every settings file from then on comes from the test folder.
  if (OPERATION_MODE == 1 && LOGIN_USE == 1) {
    std::string test_folder = m_pEdition->test_data_folder;
    std::string parent = test_folder.substr(0, test_folder.find_last_of('/') + 1);
    if (FindTestDataFolder(parent.c_str()) == 0) {
      platform::DebugTrace("폴더 못찾음");
      MakeTestDataFolder();
    } else {
      platform::DebugTrace("폴더 찾음");
    }
    delete m_pConfigProfile;
    std::string path = platform::WithDrive(test_folder, m_szDataDrive[0]) + "/ConfigInfoSetup.ini";
    platform::DebugTrace(path);
    m_pConfigProfile = new CProfileLoad(path.c_str());
    LoadSelectSystemLocalInfo();
    LoadOperationInfo();
    ClampCameraCount(&ENF_CAMERA_CNT);
    ClampChannelCount(&ENF_THREAD_CNT);
    platform::DebugTrace("다시 로드");
  }
  // The folder is decided once: a later change of OPERATION_MODE or LOGIN_USE (a DTU
  // settings record, a dialog) does not move the settings files.
  m_bTestDataMode = OPERATION_MODE == 1 && LOGIN_USE == 1;

  // 6 - 8. Lanes and plate regions, field equipment, radar.
  LoadTarveloMode();
  LoadEmuInfo();
  LoadPtlcInfo();
  LoadAdditionItem();
  if (RADAR_KIND == 0 || XQ_RADAR_PROTOCAL == 1) {
    LoadRadarInfo();
  } else if (XQ_RADAR_PROTOCAL == 2) {
    LoadRadarUtNew();
  }

  // 9 - 10. The two stores.
  std::string memory_path = DataFilePath("LocalMemorySet.ini");
  platform::DebugTrace(memory_path);
  m_pLocalMemorySet = NewLocalMemorySet(memory_path.c_str());
  m_pLocalMemorySet->LoadAll(THIS_PROGRAM_KIND, OPERATION_MODE, ENF_CAMERA_CNT);

  std::string ccu_path = DataFilePath("CcuConfig.ini");
  platform::DebugTrace(ccu_path);
  m_pCcuConfigSet = new CCcuConfigSet(ccu_path.c_str());
  m_pCcuConfigSet->LoadAll(ENF_CAMERA_CNT);

  // 11. Corrections in memory only.
  CLocalMemorySet& mem = *m_pLocalMemorySet;
  if (mem.TRUCK_DIV_METER < 45) mem.TRUCK_DIV_METER = 50;
  if (OPERATION_MODE == 0) {
    mem.INTUT_LAMP_TYPE = 0;
  } else if (OPERATION_MODE == 1) {
    mem.INTUT_LAMP_TYPE = 1;
  }
  if (CENTER_COMM_KIND == 1 && bNoCdmaWait == 0) mem.COMM_SYSTEM_RESET = 300;

  // 12. Signal-lamp inputs in use.
  byInputLampMask = InputLampMaskOf(mem.SIGNLAMP_TYPE, mem.INTUT_LAMP_TYPE);

  // 13. Per-camera run-time state.
  for (int cam = 0; cam < ENF_CAMERA_CNT; ++cam) {
    m_nDetectStart[cam] = DETECTOR_END;
    m_nReqImageKind[cam] = 1;
    m_bContImage[cam] = 0;
    m_bBackImage[cam] = 0;
    nInitStep[cam] = 0;
    bEnforceOff[cam] = 0;
    nPresetState[cam] = 0;
    bRemoteSoftTrigger[cam] = 0;
    bMaintCapture[cam] = 0;
    bVirtualRedSignal[cam] = 0;
    nNightMode[cam] = 0;
    bPresetBusy[cam] = 0;
    nRecentVehicle[cam] = 0;
    nPassInfoCnt[cam] = 0;
    bZoomLensCheck[cam] = 0;
    bRedSignalTracking[cam] = 0;
    m_bPlateRegionSaveReq[cam] = 0;
    bRecvCamOpCode[cam] = 0;
    std::memset(bDtuProcess[cam], 0, sizeof(bDtuProcess[cam]));
    std::memset(byFrameTimeRecord[cam], 0, sizeof(byFrameTimeRecord[cam]));
  }

  // 14. Single run-time words.
  for (int cam = 0; cam < 2; ++cam) {
    bBackImageGrab[cam] = 0;
    nRecvImageCheck[cam] = 0;
  }
  for (int cam = 0; cam < 4; ++cam) {
    bDtuTriggerPending[cam] = 0;
    bDtuImageRecv[cam] = 0;
    bRadarImageRecv[cam] = 0;
  }
  bySignalLampNow = 0;
  byPendingTriggerOp = 0;
  byPendingTriggerLane = 0;
  nInitLoopSleep = 1000;

  // 15 - 16. Test cars and logins.
  if (TEST_CAR_INFO_USED == 1) LoadTestCarInfo();
  if (LOGIN_USE == 1) {
    LoadLogInSet();
    std::memset(szLoginNote, 0, sizeof(szLoginNote));
    std::memset(szLoginId, 0, sizeof(szLoginId));
    std::memset(szLoginPassword, 0, sizeof(szLoginPassword));
    static_assert(sizeof(szLoginPassword) == sizeof(LOCAL_ADDRESS));
    std::memcpy(szLoginPassword, LOCAL_ADDRESS, sizeof(szLoginPassword));
    platform::DebugTrace("Login pw");
  }

  // 17. Test operation.
  if (OPERATION_MODE != 0) {
    mem.COMM_SYSTEM_RESET = 300;
    mem.SIGNAL_ALARM_TIME = 255;
  }

  // 18. Version text.
  settings::CopyToField(m_szVersion, m_pEdition->version_text);

  if (!SpeedLimitsSet()) {
    platform::DebugTraceF(
        "[Settings] speed limit missing (CAR_SPEED_LIMIT %d, TRUCK_SPEED_LIMIT %d): "
        "enforcement stays stopped until both are set",
        CAR_SPEED_LIMIT, TRUCK_SPEED_LIMIT);
  }
}

bool CLocalInfoSet::SpeedLimitsSet() const {
  return settings::LoadShared(CAR_SPEED_LIMIT) > 0 && settings::LoadShared(TRUCK_SPEED_LIMIT) > 0;
}

bool CLocalInfoSet::StartDetection(int camera) {
  if (camera < 0 || camera >= 4) return false;
  if (!SpeedLimitsSet()) {
    platform::DebugTraceF(
        "[Settings] camera %d: enforcement not started, %s is not set (CAR_SPEED_LIMIT %d, "
        "TRUCK_SPEED_LIMIT %d)",
        camera + 1, settings::LoadShared(CAR_SPEED_LIMIT) > 0 ? "TRUCK_SPEED_LIMIT" : "CAR_SPEED_LIMIT",
        settings::LoadShared(CAR_SPEED_LIMIT), settings::LoadShared(TRUCK_SPEED_LIMIT));
    settings::StoreShared(m_nDetectStart[camera], DETECTOR_END);
    return false;
  }
  settings::StoreShared(m_nDetectStart[camera], 1);
  return true;
}
