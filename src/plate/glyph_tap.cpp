/*
 * Passes glyphs synchronously to a per-thread callback, so no lock or copy is needed.
 */
#include "plate/glyph_tap.h"

namespace plate {

namespace {

thread_local GlyphTapSink t_sink = nullptr;
// Not owned: handed to the sink as given, never freed here.
thread_local void* t_context = nullptr;

}  // namespace

void SetGlyphTap(GlyphTapSink sink, void* context) {
  t_sink = sink;
  t_context = context;
}

void TapGlyph(const GlyphTap& glyph) {
  if (t_sink) t_sink(t_context, glyph);
}

}  // namespace plate
