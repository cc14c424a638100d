/*
 * Collects lamp bytes one after another at m_nPosition until Save copies the full array to the
 * memory set, so positions not registered since Reset overwrite stored states with 0.
 */
#include "signal/signal_lamp_set_list.h"

#include <cstdio>

#include "platform/trace.h"
#include "services/file_manage.h"
#include "settings/local_memory_set.h"
#include "signal/track_records.h"

bool CSignalLampSetList::Register(int selection, CFileManage* log) {
  // With nine entries filled m_nPosition is 9 and one more fits; a refusal changes nothing.
  if (m_nPosition >= kEntries || selection < 0 || selection > 8) {
    char text[96];
    std::snprintf(text, sizeof(text), "신호등 등록 거부: 위치 %d, 선택 %d (10개까지)", m_nPosition, selection);
    platform::DebugTrace(text);
    if (log) log->WriteSystemLog(0, text);
    return false;
  }
  m_byList[m_nPosition++] = LampByteOfState(selection);
  return true;
}

void CSignalLampSetList::Reset() {
  for (BYTE& b : m_byList) b = 0;
  m_nPosition = 0;
}

void CSignalLampSetList::Save(CLocalMemorySet* memory) const {
  if (!memory) return;
  for (int k = 0; k < kEntries; ++k) memory->SIGNALLAMP_SET[k] = m_byList[k];
  memory->SaveSignalLampSet();
}
