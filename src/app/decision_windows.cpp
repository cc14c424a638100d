/*
 * Passes display calls from the decision, the signal objects and the evidence file maker on to the
 * main view and the status window. Each port holds a plain pointer to its window and does nothing
 * when that pointer is null, so callers need not know whether a window exists. Plate records and
 * speed measurements are first turned into the view's own small structures by ViewPlateOf and
 * ViewSpeedOf. The ports keep no other state and do no locking of their own; they run on the
 * caller's thread, and the windows must outlive them.
 */
#include "app/decision_windows.h"

#include <algorithm>
#include <cstring>

#include "app/enforce_sts_dlg.h"
#include "app/vehicle_view.h"

// The text is copied, but the crop rows are only pointed to. The result is therefore good for as
// long as the record keeps its image, and a view that wants to paint later must copy the pixels. A
// null record gives the default result, not an error.
ViewPlateResult ViewPlateOf(const PlateWorkRecord* record) {
  ViewPlateResult out;
  if (record == nullptr) return out;
  // The copy takes its length from the target, so both text fields must have the same size. A
  // change of either one stops the build here instead of reading or writing past an end.
  static_assert(sizeof(out.text) == sizeof(record->szPlateText));
  std::memcpy(out.text, record->szPlateText, sizeof(out.text));
  // This closes the text at the end of the field; the zero at byte 14 then cuts it earlier when
  // the field is longer. At most 14 bytes of text reach the view.
  out.text[sizeof(out.text) - 1] = '\0';
  // Byte 14 is the tall-variant flag, not text.
  out.text[14] = '\0';
  out.kind = record->pl_attr;
  // The box size is the plain difference of the edges: x0 = 100 and x1 = 220 give a width of 120.
  out.box_width = record->rcPlate.x1 - record->rcPlate.x0;
  out.box_height = record->rcPlate.y1 - record->rcPlate.y0;
  // The crop the recogniser wrote: nPlateW x nPlateH rows, at most the saved plate size and
  // never more than the record's image.
  const int w = std::min({record->nPlateW, plate::kSavedPlateSize, record->nWidth});
  // The smallest of the three limits wins, so the view never reads rows beyond the image, whatever
  // size the recogniser noted.
  const int h = std::min({record->nPlateH, plate::kSavedPlateSize, record->nHeight});
  // Rows, width and height are set together or not at all. A plate height of 0, for example, makes
  // h 0 and leaves the crop at its defaults, while text and box are still shown.
  if (record->ppPlateImage != nullptr && w > 0 && h > 0) {
    out.rows = record->ppPlateImage;
    out.crop_width = w;
    out.crop_height = h;
  }
  return out;
}

// The values change their names only, with no rounding or conversion. The places in pair have a
// fixed meaning: 0 is the plate width, 1 the size ratio.
ViewSpeedMeasure ViewSpeedOf(const TwoCutSpeedInfo& info) {
  ViewSpeedMeasure m;
  m.pair[0] = info.fPlateWidth;
  m.pair[1] = info.fSizeRatio;
  m.speed_one = info.fMeasuredSpeed;
  m.speed_two = info.fImageSpeed;
  m.deviation = info.fImageSpeedRate;
  return m;
}

// ---------------------------------------------------------------------------------------

void CDecisionViewPort::DisplayCaptureTitle(int camera, int place, const char* text) {
  // A null text is dropped here, so the view keeps what it showed before. To clear a line the
  // caller has to pass a text, not null.
  if (m_view && text) m_view->DisplayCaptureTitle(camera, place, text);
}
void CDecisionViewPort::DisplayText(int x, int y, const char* text, int colour, int size) {
  if (m_view && text) m_view->DisplayText(x, y, text, colour, size);
}
void CDecisionViewPort::DisplayQueueIndex(int camera, int kind, int start, int end, int make_start, int make_end) {
  if (m_view) m_view->DisplayQueueIndex(camera, kind, start, end, make_start, make_end);
}
void CDecisionViewPort::DisplayRequestImage(int camera, const BYTE* image, int width, int height) {
  // Only the pointer is checked. Width and height go on as given, so the caller must make sure
  // that they describe the buffer.
  if (m_view && image) m_view->DisplayRequestImage(camera, image, width, height);
}
void CDecisionViewPort::DisplayRequestImageSmall(int camera, const BYTE* image, int width, int height) {
  if (m_view && image) m_view->DisplayRequestImageSmall(camera, image, width, height);
}
void CDecisionViewPort::DisplayPlateState(int camera, const char* text) {
  if (m_view && text) m_view->DisplayPlateState(camera, text);
}
void CDecisionViewPort::DisplayPlateNumberOne(int camera, const PlateWorkRecord* record, int size_class, char code,
                                              int flag) {
  // Without a record nothing is drawn at all. The check also comes before the conversion, so no
  // plate result is built when there is no window to show it.
  if (m_view && record) m_view->DisplayPlateNumberOne(camera, ViewPlateOf(record), size_class, code, flag);
}
void CDecisionViewPort::DisplayPlateNumberTwo(int camera, const PlateWorkRecord* record, int size_class, char code,
                                              int flag) {
  if (m_view && record) m_view->DisplayPlateNumberTwo(camera, ViewPlateOf(record), size_class, code, flag);
}
DecisionViewCounters& CDecisionViewPort::Counters(int camera) {
  // A reference has to be returned even without a view, so the base class supplies its own
  // counters. The class name in the call matters: a plain Counters(camera) would call this
  // override again without end.
  return m_view ? m_view->Counters(camera) : CDecisionView::Counters(camera);
}
void CDecisionViewPort::DisplayCaptureRateStatus(int camera, int width, int height, int show) {
  if (m_view) m_view->DisplayCaptureRateStatus(camera, width, height, show);
}
void CDecisionViewPort::DrawFirstPlateRectOne(int camera, const plate::PixelRect& r) {
  if (m_view) m_view->DrawFirstPlateRectOne(camera, r.x0, r.y0, r.x1, r.y1);
}
void CDecisionViewPort::DrawFirstPlateRectOneGreen(int camera, const plate::PixelRect& r) {
  if (m_view) m_view->DrawFirstPlateRectOneGreen(camera, r.x0, r.y0, r.x1, r.y1);
}
void CDecisionViewPort::DrawSecondPlateRectOne(int camera, const plate::PixelRect& r) {
  if (m_view) m_view->DrawSecondPlateRectOne(camera, r.x0, r.y0, r.x1, r.y1);
}
void CDecisionViewPort::DisplayTriggerId(int camera, int trigger_index, int dtu_trigger) {
  if (m_view) m_view->DisplayTriggerId(camera, trigger_index, dtu_trigger);
}
void CDecisionViewPort::DisplayAlterRom(int camera, int alter, int rom) {
  (void)camera;
  // The view's routine takes just the two numbers, so the camera number ends here.
  if (m_view) m_view->DisplayAlterRom(alter, rom);
}
void CDecisionViewPort::DisplayPassVehicleInfo_Loop(int camera, const DtuInfoLoop* record) {
  // The view takes the record by reference, so null must be stopped before it is dereferenced.
  if (m_view && record) m_view->DisplayPassVehicleInfo_Loop(camera, *record);
}
void CDecisionViewPort::DisplayPassVehicleInfo(int camera, const DtuInfo* record) {
  if (m_view && record) m_view->DisplayPassVehicleInfo(camera, *record);
}
void CDecisionViewPort::Lane1Clear() {
  if (m_view) m_view->Lane1Clear();
}
void CDecisionViewPort::Lane2Clear() {
  if (m_view) m_view->Lane2Clear();
}
void CDecisionViewPort::CaptureImageShowTwo(int camera, const BYTE* image, int width, int height) {
  if (m_view && image) m_view->CaptureImageShowTwo(camera, image, width, height);
}
void CDecisionViewPort::CaptureImageSmallDisplayTwo(int camera, const BYTE* image, int width, int height) {
  if (m_view && image) m_view->CaptureImageSmallDisplayTwo(camera, image, width, height);
}
void CDecisionViewPort::CaptureImageShowOne(int camera, const BYTE* image, int width, int height) {
  if (m_view && image) m_view->CaptureImageShowOne(camera, image, width, height);
}
void CDecisionViewPort::CaptureImageDisplayOne(int camera, const BYTE* image, int width, int height) {
  if (m_view && image) m_view->CaptureImageDisplayOne(camera, image, width, height);
}
void CDecisionViewPort::CaptureImageSmallDisplayOne(int camera, const BYTE* image, int width, int height) {
  if (m_view && image) m_view->CaptureImageSmallDisplayOne(camera, image, width, height);
}
void CDecisionViewPort::DisplaySignalLampState(int camera, int place, BYTE lamp_state) {
  if (m_view) m_view->DisplaySignalLampState(camera, place, lamp_state);
}
void CDecisionViewPort::DisplayLaneLRB(int camera) {
  if (m_view) m_view->DisplayLaneLRB(camera);
}
void CDecisionViewPort::Display2CutSpeedInfoOne(int camera, const TwoCutSpeedInfo& info,
                                                const PlateWorkRecord* first, const PlateWorkRecord* second) {
  // Null records are let through on purpose: ViewPlateOf turns them into blank results, and the
  // speed measurement is still shown when one plate is missing.
  if (m_view) m_view->Display2CutSpeedInfoOne(camera, ViewSpeedOf(info), ViewPlateOf(first), ViewPlateOf(second));
}
void CDecisionViewPort::DisplayMeasureValuesOne(int camera, float first_pos, float last_pos, float first_speed,
                                                float last_speed, int speed, int count, int flag) {
  if (m_view) m_view->DisplayMeasureValuesOne(camera, first_pos, last_pos, first_speed, last_speed, speed, count, flag);
}
void CDecisionViewPort::Display2CutSpeedInfoTwo(int camera, const TwoCutSpeedInfo& info,
                                                const PlateWorkRecord* first, const PlateWorkRecord* second) {
  if (m_view) m_view->Display2CutSpeedInfoTwo(camera, ViewSpeedOf(info), ViewPlateOf(first), ViewPlateOf(second));
}
void CDecisionViewPort::DisplayMeasureValuesTwo(int camera, float first_pos, float last_pos, float first_speed,
                                                float last_speed, int speed, int count, int flag) {
  if (m_view) m_view->DisplayMeasureValuesTwo(camera, first_pos, last_pos, first_speed, last_speed, speed, count, flag);
}

// ---------------------------------------------------------------------------------------

void CDecisionStatusPort::SetQueueIndex(int slot, char letter) {
  // Plain char may be signed. The cast hands on a letter with code 0xB0 as 176 instead of -80.
  if (m_status) m_status->SetQueueIndex(slot, static_cast<unsigned char>(letter));
}
void CDecisionStatusPort::SetMessageText(int camera, const char* text) {
  if (m_status && text) m_status->SetMessageText(camera, text);
}
void CDecisionStatusPort::SetLaneText(int camera, const char* text) {
  if (m_status && text) m_status->SetLaneText(camera, text);
}
void CDecisionStatusPort::SetTimeText(int camera, const char* text) {
  if (m_status && text) m_status->SetTimeText(camera, text);
}
void CDecisionStatusPort::AddSpeedStatistics(int camera, int speed) {
  if (m_status) m_status->AddSpeedStatistics(camera, speed);
}

// ---------------------------------------------------------------------------------------
// Signal-violation objects.

void CSignalViewPort::DisplayText(int x, int y, const char* text, int colour, int large) {
  if (m_view && text) m_view->DisplayText(x, y, text, colour, large);
}
void CSignalViewPort::DisplaySignalText(const char* text) {
  if (m_view && text) m_view->DisplaySignalText(text);
}
void CSignalViewPort::DisplaySignalLampState(int camera, int verdict, int lamp) {
  // The lamp byte of LOCALSTATUSINFO or one of the one-byte fault codes.
  if (m_view) m_view->DisplaySignalLampState(camera, verdict, static_cast<BYTE>(lamp & 0xFF));
}
void CSignalViewPort::DisplaySignalCycleTextOne(const char* text) {
  if (m_view && text) m_view->DisplaySignalCycleTextOne(text);
}
void CSignalViewPort::DisplaySignalCycleTextTwo(const char* text) {
  if (m_view && text) m_view->DisplaySignalCycleTextTwo(text);
}
void CSignalViewPort::DisplayCaptureTitle(int camera, int place, const char* text) {
  if (m_view && text) m_view->DisplayCaptureTitle(camera, place, text);
}
void CSignalViewPort::DisplayTrackQueue(int head, int tail) {
  if (m_view) m_view->DisplayTrackQueue(head, tail);
}

// Where both base interfaces declare the same method, this one body serves both, so a change here
// affects the signal objects and the file maker alike.
void CStatusLinesPort::SetMessageText(int camera, const char* text) {
  if (m_status && text) m_status->SetMessageText(camera, text);
}
void CStatusLinesPort::SetSignalText(int camera, const char* text) {
  if (m_status && text) m_status->SetSignalText(camera, text);
}
void CStatusLinesPort::SetLaneText(int camera, const char* text) {
  if (m_status && text) m_status->SetLaneText(camera, text);
}
void CStatusLinesPort::SetTimeTextOne(const char* text) {
  if (m_status && text) m_status->SetTimeTextOne(text);
}
void CStatusLinesPort::SetViolationCount(int count_one, int count_two) {
  if (m_status) m_status->SetViolationCount(count_one, count_two);
}

// ---------------------------------------------------------------------------------------

void CMakerViewPort::DisplayCaptureRateStatus(int camera, int plate_width, int plate_height, int flag) {
  if (m_view) m_view->DisplayCaptureRateStatus(camera, plate_width, plate_height, flag);
}
void CMakerViewPort::DisplayFirstLastTime(int camera, const char* first, const char* last) {
  if (m_view) m_view->DisplayFirstLastTime(camera, first, last);
}
void CMakerViewPort::DisplayViolationCount(int v, int v_bracket, int s, int s_bracket) {
  if (m_view) m_view->DisplayViolationCount(v, v_bracket, s, s_bracket);
}
