// The tracking drawing toolkit: free functions that draw on the tracking view.
//
// The capture input draws each frame, the trackers their boxes, paths, regions and finish
// texts, and the view's status thread its status lines, all through these functions, on
// the one window recorded by SetTrackDrawWindow (nothing is drawn while none is). Every
// call takes its own drawing context of the view's back buffer, so any thread may draw.
// Colours are indexes 0 to 15 of the 16-colour palette (the drawing layer's palette);
// fonts: 0 small (13 pixels), 1 large (32 pixels).
#pragma once

#include "platform/win_types.h"
#include "services/display.h"
#include "ui/wnd.h"

// Makes `window` the drawing target; returns the previous one.
CWnd* SetTrackDrawWindow(CWnd* window);
// Makes the fonts and fills the grey palette of the drawing layer's grey header (once).
void InitTrackDrawObjects();
// Nothing to free: the drawing objects live until the process ends. Clears the target.
void ReleaseTrackDrawObjects();

void SelectPaletteObjects(CDC* dc, int colour, int filled);
void SelectTextStyle(CDC* dc, int colour, int font);

void TrackDrawText(int x, int y, const char* text, int font);  // colour 14
void TrackDrawColorText(int x, int y, int colour, const char* text, int font);
void TrackDrawLine(int x0, int y0, int x1, int y1, int colour);
// A closed outline through `count` points given as (x, y) pairs.
void TrackDrawPolygon(const POINT* points, int count, int colour);
void TrackDrawRect(int left, int top, int right, int bottom, int colour);
void TrackFillRect(int left, int top, int right, int bottom, int colour);

// An 8-bit grey picture (rows top first, `width` bytes each) at (x, y), stretched by zoom.
void DrawGrayImage(CDC* dc, int x, int y, const BYTE* pixels, int width, int height, double zoom);
void TrackDrawGrayFrame(int x, int y, const BYTE* pixels, int width, int height);
// A picture with its own header (8-bit grey or 24-bit colour, as the header says).
void TrackStretchImage(int x, int y, const BITMAPINFO* header, const BYTE* pixels, double zoom);

// The row length DrawGrayImage gives a picture of `width` bytes (a multiple of 4).
constexpr int TrackDrawRowLength(int width) { return (width + 3) / 4 * 4; }
