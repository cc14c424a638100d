// Drive paths of the original platform mapped into the station root.
//
// "D:/M3QT2/Data/x.ini" and "d:\\enforce_img\\a.jpg" name files under
// <station root>/<drive letter lower case>/...; the station root is $TARVELO_ROOT
// (default /var/lib/tarvelo). Paths are CP949 inside the station and UTF-8 on disk.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The station's file-creation mask: the group may read, others get nothing. Files and
// folders of the station (settings, evidence, logs, run-time files) are created with it.
inline constexpr unsigned kStationFileMask = 027;
inline constexpr unsigned kStationFileMode = 0666 & ~kStationFileMask;  // 0640
inline constexpr unsigned kStationDirMode = 0777 & ~kStationFileMask;   // 0750

// Sets the process's file-creation mask to kStationFileMask. Every program of the
// station calls it first, before it makes a file.
void SetStationFileMask();

// <root>/run, the folder of locks, sockets and links of running programs: made with mode
// 0700, and set back to 0700 when this user made it otherwise. UTF-8 path.
std::string RunDirectory();

// The station root, from $TARVELO_ROOT (read at each call, so tests can change it),
// without a trailing slash.
std::string StationRoot();

// Maps a station path (CP949) to a file-system path (UTF-8): "X:/..." or "X:\\..." goes
// under <root>/<x>/, back slashes become slashes; a path that starts with "/" is kept;
// any other relative path is kept relative.
std::string MapPath(std::string_view station_path);

// The folder that holds drive `letter` (lower-cased): <root>/<letter>.
std::string DriveRoot(char letter);

// The "current drive": the letter of the current directory when it lies in
// <root>/<letter>/..., else 'd'. Always lower case.
char CurrentDriveLetter();

// Replaces the drive letter of a station path ("D:/M3QT2/Data" with 'e' gives
// "e:/M3QT2/Data"); a path without a drive letter is returned unchanged.
std::string WithDrive(std::string_view station_path, char letter);

// Creates every missing folder of a station path (the path is a folder). Returns true
// when the folder exists afterwards.
bool CreateDirectoryTree(std::string_view station_path);

// Creates the folder part of a station file path ("d:/a/b/c.jpg" creates d:/a/b).
bool CreateParentDirectories(std::string_view station_file_path);

// Free and total bytes of the file system that holds drive `letter` (the drive's folder,
// or the station root when the drive folder does not exist yet). False on failure.
bool DriveSpace(char letter, uint64_t* free_bytes, uint64_t* total_bytes);

// True when a station path stays inside the station root once mapped: a drive path
// ("X:/...") whose ".." never climbs above its drive's folder, or a relative path whose
// ".." never climbs above its start. An absolute path ("/..." or "\\...") is not
// confined. Path-valued settings are checked with it before they are used.
bool IsConfinedStationPath(std::string_view station_path);

// True when the station path names a symbolic link (not followed).
bool IsSymbolicLink(std::string_view station_path);

// Small file helpers over station paths (CP949), with the original platform's results.
bool FileExists(std::string_view station_path);
bool DirectoryExists(std::string_view station_path);
bool CopyFileTo(std::string_view from, std::string_view to, bool fail_if_exists);
bool DeleteFileAt(std::string_view station_path);
bool RemoveDirectoryTree(std::string_view station_path);
// Names (CP949) of the entries of a folder, sorted; folders only or files only on request.
enum class ListKind { kAll, kFiles, kFolders };
std::vector<std::string> ListDirectory(std::string_view station_path, ListKind kind = ListKind::kAll);

}  // namespace platform
