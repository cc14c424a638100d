// The file maker's log writers and record text routines.
#include <cstring>

#include "evidence/make_violation_file.h"
#include "evidence/maker_format.h"
#include "platform/trace.h"
#include "services/file_manage.h"
#include "settings/local_info_set.h"
#include "settings/local_memory_set.h"

// The trace gets the text as it is; the system log gets it with line ends blanked, so one call
// cannot spread over several log lines. Without a file manager only the trace is written.
void CMakeViolationFile::WriteMakerLog(int to_log, time_t, const char* text) {
  if (!text) return;
  platform::DebugTrace(text);
  if (to_log && m_pFileManage) m_pFileManage->WriteSystemLog(0, maker::Printable(text).c_str());
}

void CMakeViolationFile::WriteMakerIsLog(int to_log, time_t, const char* text) {
  if (!text) return;
  platform::DebugTrace(text);
  if (to_log && m_pFileManage) m_pFileManage->WriteIsLog(0, maker::Printable(text).c_str());
}

// Reads 14 characters without looking for a NUL, so the caller must supply them all. mktime
// carries fields that are out of range: month "00" becomes December of the year before.
time_t CMakeViolationFile::ParseRecordTime(const char* text14) {
  struct tm t {};
  t.tm_year = maker::Digits(text14, 4) - 1900;
  t.tm_mon = maker::Digits(text14 + 4, 2) - 1;
  t.tm_mday = maker::Digits(text14 + 6, 2);
  t.tm_hour = maker::Digits(text14 + 8, 2);
  t.tm_min = maker::Digits(text14 + 10, 2);
  t.tm_sec = maker::Digits(text14 + 12, 2);
  // -1 lets mktime work out whether daylight saving time applies.
  t.tm_isdst = -1;
  return mktime(&t);
}

int CMakeViolationFile::GetLaneFileKind(BYTE lamp) {
  const int type = m_pEnforceSet && m_pEnforceSet->m_pLocalMemorySet ? m_pEnforceSet->m_pLocalMemorySet->SIGNLAMP_TYPE : 0;
  // These lamp values do not count for the head type, so they give 0 before the table is reached:
  // 12 yields 6 only when the type is neither 1 nor 2. Missing settings count as type 0, which
  // filters nothing.
  if (type == 1 && (lamp == 8 || lamp == 12)) return 0;
  if (type == 2 && (lamp == 4 || lamp == 5 || lamp == 12)) return 0;
  switch (lamp) {
    case 8: return 1;
    case 2: return 2;
    case 4: return 3;
    case 5: return 3;
    case 1: return 5;
    case 12: return 6;
    default: return 0;
  }
}

void CMakeViolationFile::ShowSignalViolationText(int camera, int code) {
  static const char* const kLane[] = {"1차로", "2차로", "3차로", "4차로", "5차로", "6차로", "7차로"};
  static const char* const kDirection[] = {"좌회전 차로", "직/좌회전 차로", "직진 차로"};
  static const char* const kSignal[] = {"직진신호", "황색신호", "좌회전신호", "우회전신호", "적색신호", "동시신호(직/좌)"};
  static const char* const kMovement[] = {"정지", "좌회전", "직진"};
  static const char* const kViolation[] = {"신호위반", "차로위반"};
  // A digit without a text (0, or beyond its table) shows "?", so that a bad code is seen.
  auto pick = [](const char* const* table, int count, int digit) { return digit >= 1 && digit <= count ? table[digit - 1] : "?"; };
  const int v = code < 0 ? -1 : code;
  // The five digits are lane, lane direction, signal, movement and violation: 21231 shows "신호위반
  // (황색신호시 2차로[좌회전 차로]에서 직진)". A negative code shows "?" in all five places.
  const int d1 = v < 0 ? 0 : (v / 10000) % 10;
  const int d2 = v < 0 ? 0 : (v / 1000) % 10;
  const int d3 = v < 0 ? 0 : GetHundredsDigit(v);
  const int d4 = v < 0 ? 0 : GetTensDigit(v);
  const int d5 = v < 0 ? 0 : GetUnitsDigit(v);
  const std::string line = maker::Fmt("%s (%s시 %s[%s]에서 %s)", pick(kViolation, 2, d5), pick(kSignal, 6, d3),
                                      pick(kLane, 7, d1), pick(kDirection, 3, d2), pick(kMovement, 3, d4));
  if (m_pEnforceStsDlg) m_pEnforceStsDlg->SetSignalText(camera, line.c_str());
}

void CMakeViolationFile::ZeroPadTimeText(char* text, int width) {
  if (!text || width < 5) return;
  int p = width;
  for (int i = 0; i < width && text[i]; ++i) {
    if (text[i] == '.') {
      p = i;
      break;
    }
  }
  // Copies from the right end so that shifting "12.345" to the right does not overwrite characters
  // still to be read: with width 8 the point is at 2, text[5] goes to 7, text[0] to 2, and places
  // 0 and 1 get '0'. The text needs three decimals; one without a point ends as "0000.000".
  for (int k = 0; k < width; ++k) {
    const int pos = width - 1 - k;
    const int src = p + 3 - k;
    text[pos] = (src >= 0 && src < width) ? text[src] : '0';
  }
  text[4] = '.';
  text[width] = '\0';
}
