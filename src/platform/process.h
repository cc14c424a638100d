// Processes of the station's user: lookup by executable name, termination, and start of
// a program from the station's Bin folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>
#include <sys/types.h>

namespace platform {

// Process ids of the processes of this user whose executable name matches `exe_name`
// case-blind; a trailing ".exe" on either side is ignored ("Quorrel.exe" finds
// "quorrel"). The calling process is never listed.
std::vector<pid_t> FindProcessesByName(std::string_view exe_name);

// As FindProcessesByName, but only programs that run from the folder `station_folder` (a
// station path such as "d:/M3QT2/Bin"): the executable file, or the script a shell runs,
// lies directly in that folder.
std::vector<pid_t> FindProcessesByNameIn(std::string_view exe_name, std::string_view station_folder);

// Ends one process of this user (SIGTERM, then SIGKILL when it has not ended within
// `grace_ms`). True when it has ended.
bool TerminateProcessById(pid_t pid, int grace_ms = 1000);

// Ends every process FindProcessesByName lists (SIGTERM, then SIGKILL when it has not
// ended within `grace_ms`). Returns the number of processes ended.
int TerminateProcessesByName(std::string_view exe_name, int grace_ms = 1000);

// Starts a program detached from the caller (own session, standard streams to
// /dev/null). `station_path` is a station path (CP949) such as "D:/M3QT2/Bin/Quorrel.exe";
// when the mapped file does not exist, the name without ".exe" is tried. Returns the
// new process id, or -1 when nothing could be started.
pid_t StartProgram(std::string_view station_path, const std::vector<std::string>& args = {});

}  // namespace platform
