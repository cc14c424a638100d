#include "services/jpeg_codec.h"

#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

namespace {

// Library errors end the call through a jump back into the codec function; no message
// is printed. A JPEG whose data end before the picture does is only a warning to the
// library, which fills the missing rows itself; the decoder notes it and fails.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  bool data_ended_early;
};

void ErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  std::longjmp(err->jump, 1);
}

void OutputMessage(j_common_ptr) {}

void EmitMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;  // trace messages
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  if (err->pub.msg_code == JWRN_JPEG_EOF) err->data_ended_early = true;
  ++err->pub.num_warnings;
}

void SetUpErrors(ErrorManager* err) {
  jpeg_std_error(&err->pub);
  err->pub.error_exit = ErrorExit;
  err->pub.output_message = OutputMessage;
  err->pub.emit_message = EmitMessage;
  err->data_ended_early = false;
}

// Destination: the caller's buffer, never grown.
struct BufferDestination {
  jpeg_destination_mgr pub;
  JOCTET* buffer;
  size_t capacity;
};

void InitDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<BufferDestination*>(cinfo->dest);
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = dest->capacity;
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
  // The JPEG does not fit into the caller's buffer.
  cinfo->err->msg_code = JERR_BUFFER_SIZE;
  (*cinfo->err->error_exit)(reinterpret_cast<j_common_ptr>(cinfo));
  return FALSE;
}

void TermDestination(j_compress_ptr) {}

}  // namespace

int EncodeJpegBuffer(int width, int height, const void* pixels, int channels, int quality, DWORD* size,
                     void* output) {
  if (width <= 0 || height <= 0 || !pixels || !size || !output || *size == 0) return 0;
  if (channels != 1 && channels != 3) return 0;

  jpeg_compress_struct cinfo;
  ErrorManager err;
  BufferDestination dest;
  SetUpErrors(&err);
  cinfo.err = &err.pub;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    return 0;
  }
  jpeg_create_compress(&cinfo);

  dest.pub.init_destination = InitDestination;
  dest.pub.empty_output_buffer = EmptyOutputBuffer;
  dest.pub.term_destination = TermDestination;
  dest.buffer = static_cast<JOCTET*>(output);
  dest.capacity = *size;
  cinfo.dest = &dest.pub;

  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = channels;
  cinfo.in_color_space = channels == 3 ? JCS_EXT_BGR : JCS_GRAYSCALE;
  jpeg_set_defaults(&cinfo);  // YCbCr with 2x2 chroma for colour, grey for grey
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);

  const size_t stride = static_cast<size_t>(width) * static_cast<size_t>(channels);
  const auto* base = static_cast<const JSAMPLE*>(pixels);
  JSAMPROW rows[16];
  while (cinfo.next_scanline < cinfo.image_height) {
    JDIMENSION n = 0;
    for (; n < 16 && cinfo.next_scanline + n < cinfo.image_height; ++n) {
      rows[n] = const_cast<JSAMPLE*>(base + static_cast<size_t>(cinfo.next_scanline + n) * stride);
    }
    jpeg_write_scanlines(&cinfo, rows, n);
  }
  jpeg_finish_compress(&cinfo);
  const size_t written = dest.capacity - dest.pub.free_in_buffer;
  jpeg_destroy_compress(&cinfo);
  *size = static_cast<DWORD>(written);
  return 1;
}

int DecodeJpegBuffer(DWORD size, const void* jpeg, int* width, int* height, void* output, int* channels,
                     DWORD capacity) {
  if (size == 0 || !jpeg || !width || !height || !output || !channels) return 0;

  jpeg_decompress_struct cinfo;
  ErrorManager err;
  SetUpErrors(&err);
  cinfo.err = &err.pub;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return 0;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, static_cast<const unsigned char*>(jpeg), size);
  jpeg_read_header(&cinfo, TRUE);

  *width = static_cast<int>(cinfo.image_width);
  *height = static_cast<int>(cinfo.image_height);
  *channels = cinfo.num_components;
  if (cinfo.num_components == 3) {
    cinfo.out_color_space = JCS_EXT_BGR;
  } else if (cinfo.num_components == 1) {
    cinfo.out_color_space = JCS_GRAYSCALE;
  } else {
    cinfo.out_color_space = cinfo.jpeg_color_space;  // no conversion
  }
  jpeg_calc_output_dimensions(&cinfo);
  const size_t stride = static_cast<size_t>(cinfo.output_width) * static_cast<size_t>(cinfo.output_components);
  if (stride * static_cast<size_t>(cinfo.output_height) > capacity) {
    // A picture larger than the caller's buffer is not decoded.
    jpeg_destroy_decompress(&cinfo);
    return 0;
  }
  jpeg_start_decompress(&cinfo);

  auto* base = static_cast<JSAMPLE*>(output);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = base + static_cast<size_t>(cinfo.output_scanline) * stride;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  // A picture whose data ended early was not read whole.
  return err.data_ended_early ? 0 : 1;
}
