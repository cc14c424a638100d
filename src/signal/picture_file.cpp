/*
 * Writes a buffer to disk as one complete file, syncing it before the rename so that the new name
 * does not appear ahead of its data.
 */
#include "signal/picture_file.h"

#include <unistd.h>

#include <cstdio>

#include "platform/paths.h"

bool WritePictureFile(const std::string& station_path, const void* bytes, size_t size) {
  const std::string target = platform::MapPath(station_path);
  if (target.empty()) return false;
  const std::string tmp = target + ".tmp" + std::to_string(::getpid());
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes, 1, size, f) == size;
  ok = std::fflush(f) == 0 && ok;
  ok = ::fsync(::fileno(f)) == 0 && ok;
  // Closes the stream even when ok is false.
  ok = std::fclose(f) == 0 && ok;
  ok = ok && std::rename(tmp.c_str(), target.c_str()) == 0;
  if (!ok) std::remove(tmp.c_str());
  return ok;
}
