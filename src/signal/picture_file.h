// Whole picture files of the red-light side (tracking images, test and evidence
// pictures of the analog camera): written to a temporary name beside the target and
// renamed into place, so a reader never sees half a file.
#pragma once

#include <cstddef>
#include <string>

// Writes `size` bytes to the station path; false (nothing left behind) on failure.
bool WritePictureFile(const std::string& station_path, const void* bytes, size_t size);
