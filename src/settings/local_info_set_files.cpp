// The test-car list, the login table and the test data folder.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/paths.h"
#include "platform/trace.h"
#include "settings/local_info_set.h"
#include "settings/profile_keys.h"

using namespace settings;

namespace {

// Loads two lists of 20 text slots through one template, creating a list file with placeholder
// entries when it is missing, and builds a separate data folder for testing. LoadList gets the
// slots, the count and an append method from its caller, so the two lists differ only in
// arguments. MakeTestDataFolder copies the data folder recursively and then changes the operation
// mode in the copied ini.
constexpr const char* kTestCarSection = "TestCarInfo";
constexpr const char* kLoginSection = "LOGIN_INFO";
constexpr const char* kTestCarPlaceholder = "XXXXXXXXXXXX";
constexpr const char* kLoginPlaceholder = "XXXXX";

// Appends "text \r\n" to a file (created when missing; its folder is not created).
void AppendLine(const std::string& station_path, const char* text) {
  // Has room for 1024 characters of text plus the space, CR, LF and terminator; snprintf cuts
  // longer text, and the line end goes with the cut.
  char line[1028];
  std::snprintf(line, sizeof(line), "%s \r\n", text ? text : "");
  // Binary append keeps the CR LF pair as written on every platform.
  std::FILE* f = std::fopen(platform::MapPath(station_path).c_str(), "ab");
  if (f == nullptr) return;
  std::fwrite(line, 1, std::strlen(line), f);
  std::fclose(f);
}

// Loads a list file: a count and 20 text slots of N bytes.
template <size_t N>
void LoadList(const std::string& path, const char* section, const char* count_key,
              const char* slot_format, const char* placeholder, int existing_count_start,
              int* count, char (&slots)[20][N], void (CLocalInfoSet::*append)(const char*),
              CLocalInfoSet* self, const char* title, const char* section_line) {
  // The file's existence selects between two paths: a missing file is created and filled with
  // placeholders, an existing one is only read into cleared slots.
  char key[32];
  if (!platform::FileExists(path)) {
    (self->*append)(title);
    (self->*append)(section_line);
    // Opened after the two appended lines, so the title and the section header already stand at
    // the top when keys are added.
    CProfileLoad p(path.c_str());
    *count = 0;
    // The placeholder is put in the slots first, because the loop below writes the slot's own
    // content for a key that is not found.
    for (auto& slot : slots) CopyToField(slot, placeholder);
    IntOrWrite(p, section, count_key, count, 0);
    for (int i = 0; i < 20; ++i) {
      std::snprintf(key, sizeof(key), slot_format, i + 1);
      if (!p.GetProfileString(section, key, slots[i])) p.WriteProfileString(section, key, slots[i]);
    }
    return;
  }
  // Nothing is written for missing keys here. The count has a preset because IntSilent takes no
  // default: 1 for test cars, 0 for logins.
  CProfileLoad p(path.c_str());
  *count = existing_count_start;
  std::memset(slots, 0, sizeof(slots));
  IntSilent(p, section, count_key, count);
  for (int i = 0; i < 20; ++i) {
    std::snprintf(key, sizeof(key), slot_format, i + 1);
    p.GetProfileString(section, key, slots[i]);
  }
}

}  // namespace

void CLocalInfoSet::LoadTestCarInfo() {
  std::string path = DriveDFilePath("TestCarInfo.ini");
  // Must be sampled before LoadList, which creates the file; afterwards the test would no longer
  // tell a new list from an old one.
  const bool existed = platform::FileExists(path);
  LoadList(path, kTestCarSection, "CAR_LIST", "CAR_NUMBER_%02d", kTestCarPlaceholder, 1, &CAR_LIST,
           CAR_NUMBER, &CLocalInfoSet::AppendTestCarInfoLine, this, "차량등록", "[TestCarInfo]");
  if (existed) platform::DebugTrace(CAR_NUMBER[0]);
}

void CLocalInfoSet::AppendTestCarInfoLine(const char* text) {
  AppendLine(DriveDFilePath("TestCarInfo.ini"), text);
}

void CLocalInfoSet::LoadLogInSet() {
  LoadList(DriveDFilePath("LogInSet.ini"), kLoginSection, "ID_LIST", "ID_%02d", kLoginPlaceholder, 0,
           &ID_LIST, LOGIN_ID, &CLocalInfoSet::AppendLogInSetLine, this, "로그인 등록",
           "[LOGIN_INFO]");
}

void CLocalInfoSet::AppendLogInSetLine(const char* text) {
  AppendLine(DriveDFilePath("LogInSet.ini"), text);
}

namespace {

// Last component of a station path ("D:/M3QT2/DataTest" gives "DataTest").
std::string LastComponent(const std::string& path) {
  // Both separators are accepted. A path without one is returned whole, and one that ends in a
  // separator gives an empty name.
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Skipping "." and ".." also keeps CopyFolder from recursing into the same folder or its parent.
bool Skipped(const std::string& name) { return name == "." || name == ".." || name == "Thumbs.db"; }

}  // namespace

// Returns 1 when an entry of the folder has exactly the name of the edition's test data folder,
// else 0. Only the last path component is compared, so the caller chooses which parent folder to
// search.
int CLocalInfoSet::FindTestDataFolder(const char* folder) {
  const std::string wanted = LastComponent(m_pEdition->test_data_folder);
  for (const std::string& name : platform::ListDirectory(folder, platform::ListKind::kAll)) {
    if (Skipped(name)) continue;
    if (name == wanted) return 1;
  }
  return 0;
}

void CLocalInfoSet::MakeTestDataFolder() {
  platform::CreateDirectoryTree(m_pEdition->test_data_folder);
  // CopyFolder joins paths by plain concatenation, so both arguments need the trailing slash.
  std::string source = std::string(m_pEdition->data_folder) + "/";
  std::string target = std::string(m_pEdition->test_data_folder) + "/";
  CopyFolder(source.c_str(), target.c_str());
  std::string ini = std::string(m_pEdition->test_data_folder) + "/ConfigInfoSetup.ini";
  std::unique_ptr<CProfileLoad> p(new CProfileLoad(ini.c_str()));
  // Done after the copy, so the mode lands in the copied ini and the source ini is left alone.
  // LoadOperationInfo turns a nonzero OPERATION_MODE into QMWB_TEST_MODE 1.
  p->WriteProfileInt("OperationInfo", "OPERATION_MODE", 1);
}

// Copies one level and calls itself for subfolders, adding the slash that the next level relies
// on. The recursion ends at folders without subfolders.
void CLocalInfoSet::CopyFolder(const char* source, const char* target) {
  const std::string src = source;
  const std::string dst = target;
  for (const std::string& name : platform::ListDirectory(src, platform::ListKind::kAll)) {
    if (Skipped(name)) continue;
    // A link is not followed: it could lead out of the data folder (or back into it).
    if (platform::IsSymbolicLink(src + name)) {
      platform::DebugTraceF("[Settings] %s%s is a link: not copied", source, name.c_str());
      continue;
    }
    if (platform::DirectoryExists(src + name)) {
      std::string sub_src = src + name + "/";
      std::string sub_dst = dst + name + "/";
      // Created before descending, so the files have a destination and empty subfolders are
      // reproduced too.
      platform::CreateDirectoryTree(sub_dst);
      CopyFolder(sub_src.c_str(), sub_dst.c_str());
    } else {
      platform::CopyFileTo(src + name, dst + name, false);
    }
  }
}
