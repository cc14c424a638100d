// The work list of the signal settings dialog's lamp states of the site: up to ten lamp
// bytes registered one by one, saved as SIGNALLAMP_SET_1 to SIGNALLAMP_SET_10.
#pragma once

#include "platform/win_types.h"

class CFileManage;
class CLocalMemorySet;

class CSignalLampSetList {
 public:
  static constexpr int kEntries = 10;

  // Registers cycle state `selection` (0 to 8; 0 leaves an empty entry) at the next
  // position. A registration beyond the tenth is refused and logged; returns false then.
  bool Register(int selection, CFileManage* log = nullptr);
  void Reset();
  // SIGNALLAMP_SET_1 .. 10 take the ten entries, and the file is written.
  void Save(CLocalMemorySet* memory) const;
  int Position() const { return m_nPosition; }
  BYTE Entry(int k) const { return k >= 0 && k < kEntries ? m_byList[k] : 0; }

 private:
  BYTE m_byList[kEntries] = {};
  int m_nPosition = 0;
};
