// Free space of drive D and the clean-up of the evidence backup folders
// "d:/backup_vol/<yyyymmdd>": when the drive runs low, the oldest dated folder goes, one
// per check. Only folders named by a date are candidates, and never today's.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/tarvelo_dlg.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/trace.h"

namespace fs = std::filesystem;

namespace {

// Reads the size of drive D and, once free space is at or below kDiskLowMb, empties and removes
// one dated backup folder. CheckDiskFreeSpace gets the figures, CleanBackupFolder refills
// m_szBackupFolders with the candidates, FindOldestBackupFolder picks the smallest date from that
// list and DeleteFolderFiles empties the folder. The files must go before the folder, since
// fs::remove takes only an empty directory.
constexpr const char* kBackupFolder = "d:/backup_vol/";

// A folder name that is a calendar date yyyymmdd.
bool IsDateName(const std::string& name) {
  if (name.size() != 8) return false;
  for (char c : name)
    if (c < '0' || c > '9') return false;
  const int year = std::atoi(name.substr(0, 4).c_str());
  const int month = std::atoi(name.substr(4, 2).c_str());
  const int day = std::atoi(name.substr(6, 2).c_str());
  // The day limit is the same for each month, so 20240231 passes; 99999999 fails on its month.
  return year >= 1990 && month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// The real folders (not links) directly inside a station folder, sorted.
std::vector<std::string> RealFolders(const std::string& station_folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // A folder that cannot be opened sets ec, so the loop is skipped and the caller gets an empty
  // list.
  for (fs::directory_iterator it(platform::MapPath(station_folder), ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    std::error_code sec;
    if (fs::is_directory(it->symlink_status(sec))) names.push_back(platform::Utf8ToCp949(it->path().filename().string()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

void CTarveloDlg::CheckDiskFreeSpace() {
  int64_t free_mb = 0;
  int64_t total_mb = 0;
  bool known = false;
  if (m_diskSpace) {
    known = m_diskSpace(&free_mb, &total_mb);
  } else {
    uint64_t free_bytes = 0;
    uint64_t total_bytes = 0;
    known = platform::DriveSpace('d', &free_bytes, &total_bytes);
    free_mb = static_cast<int64_t>(free_bytes / 1024 / 1024);
    total_mb = static_cast<int64_t>(total_bytes / 1024 / 1024);
  }
  // Without a reading nothing is logged and, above all, nothing is deleted.
  if (!known) return;
  WriteMainLogF(1, "Total Disk Space => %ld", static_cast<long>(total_mb));
  WriteMainLogF(1, "Free Disk Space => %ld", static_cast<long>(free_mb));
  WriteMainLogF(1, "Using Disk Space => %ld", static_cast<long>(total_mb - free_mb));
  if (free_mb <= kDiskLowMb) CleanBackupFolder();
}

int CTarveloDlg::CleanBackupFolder() {
  const SYSTEMTIME t = platform::CurrentClock().LocalTime();
  char today[16];
  std::snprintf(today, sizeof(today), "%04d%02d%02d", t.wYear, t.wMonth, t.wDay);
  m_szBackupFolders.clear();
  for (const std::string& name : RealFolders(kBackupFolder)) {
    // Names arrive in ascending order, so the cap drops the newest dates and the oldest stays in
    // the list.
    if (static_cast<int>(m_szBackupFolders.size()) >= kBackupFolderMax) break;
    if (!IsDateName(name) || name == today) continue;
    m_szBackupFolders.push_back(name);
  }
  if (m_szBackupFolders.empty()) {
    WriteMainLogF(1, "%s: 삭제할 날짜 폴더 없음", kBackupFolder);
    return 1;
  }
  std::string oldest;
  FindOldestBackupFolder(&oldest, static_cast<int>(m_szBackupFolders.size()));
  const std::string path = std::string(kBackupFolder) + oldest;
  DeleteFolderFiles(path);
  std::error_code ec;
  // Fails while a subfolder is left inside, because DeleteFolderFiles skips directories.
  if (fs::remove(platform::MapPath(path), ec) && !ec) {
    WriteMainLog(1, path.c_str());
    return 1;
  }
  WriteMainLogF(1, "%s Remove Error !!", path.c_str());
  // The prefix takes the folder out of the candidates: 99999999_20240105 has 17 characters, so
  // IsDateName rejects it and the next check can go on to another folder.
  fs::rename(platform::MapPath(path), platform::MapPath(std::string(kBackupFolder) + "99999999_" + oldest), ec);
  return 1;
}

void CTarveloDlg::DeleteFolderFiles(const std::string& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(platform::MapPath(folder), ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    std::error_code sec;
    const fs::file_status st = it->symlink_status(sec);
    // For a link this removes the link itself, not its target.
    if (!sec && !fs::is_directory(st)) ::unlink(it->path().c_str());
  }
}

// Compares the names as numbers and writes the smallest back as eight digits: 20240105 and
// 20231231 give 20231231. The list must hold at least one name, which the caller's empty check
// ensures.
void CTarveloDlg::FindOldestBackupFolder(std::string* out, int count) {
  int64_t oldest = 9999999999999999LL;
  for (int i = 0; i < count && i < static_cast<int>(m_szBackupFolders.size()); ++i) {
    const int64_t value = std::atoll(m_szBackupFolders[i].substr(0, m_szBackupFolders[i].find('.')).c_str());
    if (value < oldest) oldest = value;
  }
  char text[16];
  std::snprintf(text, sizeof(text), "%08d", static_cast<int>(static_cast<uint32_t>(oldest)));
  *out = text;
}
