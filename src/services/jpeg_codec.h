// In-memory JPEG encoder and decoder over libjpeg-turbo. Both work on whole pictures
// held by the caller: 8 bits per channel, rows top first and packed, three-channel
// pixels in blue, green, red order. Neither keeps state, so several threads may code at
// once.
#pragma once

#include "platform/win_types.h"

// Encodes width x height pixels of `channels` (1 grey, 3 BGR) at `quality` (1 to 100)
// into `output`. *size holds the output buffer's capacity on entry and the JPEG's length
// on success. Grey pictures become grey JPEGs; colour pictures YCbCr with the chroma
// halved both ways. Returns 1 on success; 0 on failure, *size then unchanged (a JPEG
// that would not fit the capacity is a failure).
int EncodeJpegBuffer(int width, int height, const void* pixels, int channels, int quality, DWORD* size,
                     void* output);

// Decodes the JPEG of `size` bytes into `output`, which holds `capacity` bytes. Width,
// height and channels are stored as soon as the header is read. Three-channel JPEGs come
// out as BGR, grey as grey, others in their own colour space. Returns 1 on success, 0 on
// failure; a picture of more than `capacity` bytes (width x height x channels) is a
// failure and nothing is written to `output`.
int DecodeJpegBuffer(DWORD size, const void* jpeg, int* width, int* height, void* output, int* channels,
                     DWORD capacity);
