// The PTLC link's answer handlers, the answer texts and the maintenance record.
#include <cstring>

#include "links/dtu/dtu_text.h"
#include "links/field/ptlc_control.h"
#include "platform/trace.h"
#include "services/file_manage.h"
#include "services/shared_block_lock.h"
#include "settings/local_info_set.h"
#include "settings/shared_word.h"

using dtu::Fmt;

namespace {

// The three formats take the same arguments: port, opcode and the second answer byte. A new text
// must keep that number and order.
struct AckTexts {
  BYTE opcode;
  const char* ok;
  const char* error;
  const char* other;
};

// Also decides which opcodes are handled: ResponsePtlcAck drops one without an entry before it
// stores, shows or clears anything.
constexpr AckTexts kAckTexts[] = {
    {0x91, "[MainPtlc] 설정데이타 응답 : %d[ %x] 정상 %x \n", "[MainPtlc] 설정데이타 응답 : %d[ %x] 에러 %x \n",
     "[MainPtlc] 설정데이타 응답(Not) : %d[ %x] 에러 %x \n"},
    {0x92, "[MainPtlc] Preset 응답 : %d[ %x] 정상 %x \n", "[MainPtlc] Preset 응답 : %d[ %x] 에러 %x \n",
     "[MainPtlc] Preset 응답(not) : %d[ %x] 에러 %x \n"},
    {0x93, "[MainPtlc] 시간 제어 응답 : %d[ %x] 정상 %x \n", "[MainPtlc] 시간 제어 응답 : %d[ %x] 에러 %x \n",
     "[MainPtlc] 시간 제어 응답(not) : %d[ %x] 에러 %x \n"},
    {0x94, "[MainPtlc] S/W Reset 응답 : %d[ %x] 정상 %x \n", "[MainPtlc] S/W Reset 응답 : %d[ %x] 에러 %x \n",
     "[MainPtlc] S/W Reset 응답(not) : %d[ %x] 에러 %x \n"},
    {0xA1, "[MainPtlc] Light On Time 응답 : %d[ %x] 정상 %x \n", "[MainPtlc] Light On Time 응답 : %d[ %x] 에러 %x \n",
     "[MainPtlc] Light On Time 응답(not) : %d[ %x] 에러 %x \n"},
    {0xA2, "[MainPtlc] Ctrl 응답 : %d[ %x] 정상 %x \n", "[MainPtlc] Ctrl 응답 : %d[ %x] 에러 %x \n",
     "[MainPtlc] Ctrl 응답(not) : %d[ %x] 에러 %x \n"},
};

}  // namespace

// Keeps the device type bytes in the port's record under m_csRecord and releases that lock before
// the text goes to the window. Without a record the answer is only shown.
void CPtlcControl::ResponsePtlcSettingData(int port, BYTE opcode, BYTE n, const BYTE* data) {
  const dtu::Payload<5> p(n, data);
  {
    std::lock_guard<std::mutex> lock(m_csRecord);
    if (PtlcStatusInfo* r = Record(port)) {
      // Limited by n, so a short answer changes only what it holds: three bytes replace entries 0
      // to 2 and leave 3 and 4 as they were.
      for (int k = 0; k < 5 && k < n; ++k) r->byDeviceType[k] = p[k];
    }
  }
  char text[160];
  Fmt(text, "[MainPtlc] 응답 : %d/%x [%d/%d/%d/%d/%d] \n", port, opcode, p[0], p[1], p[2], p[3], p[4]);
  OutputDebugString(text);
  SendDisplayTextMessage(port, opcode, text);
}

void CPtlcControl::ResponsePtlcAck(int port, BYTE opcode, BYTE n, const BYTE* data) {
  const dtu::Payload<2> p(n, data);
  const AckTexts* t = nullptr;
  for (const AckTexts& e : kAckTexts) {
    if (e.opcode == opcode) t = &e;
  }
  if (t == nullptr) return;
  // Only the opcodes 0x91 to 0x94 leave answer and reason in the shared block, and only when both
  // bytes came. 0xA1 and 0xA2 are shown as text.
  if (opcode >= 0x91 && opcode <= 0x94 && n >= 2 && e_LocalStatusMMF != nullptr) {
    e_LocalStatusMMF->nPtlcSetAnswer[port] = p[0];
    e_LocalStatusMMF->nPtlcSetReason[port] = p[1];
  }
  // The first byte chooses the text: 0x06 the normal one, 0x15 the error, and other values the
  // third.
  const char* format = p[0] == 0x06 ? t->ok : (p[0] == 0x15 ? t->error : t->other);
  char text[160];
  Fmt(text, format, port, opcode, p[1]);
  OutputDebugString(text);
  SendDisplayTextMessage(port, opcode, text);
}

// Both values come high byte first: 0x01 and 0x2C make 300. They are shown and not stored.
void CPtlcControl::ResponsePtlcLightStatus(int port, BYTE opcode, BYTE n, const BYTE* data) {
  const dtu::Payload<5> p(n, data);
  const int a = (p[0] << 8) | p[1];
  const int b = (p[2] << 8) | p[3];
  char text[128];
  Fmt(text, "[MainPtlc] Light Status[%d], %d / %d, %d", port, a, b, p[4]);
  OutputDebugString(text);
  SendDisplayTextMessage(port, opcode, text);
}

void CPtlcControl::ResponsePtlcStatusData(int port, BYTE opcode, BYTE n, const BYTE* data) {
  PortState& st = m_state[port];
  // Copies and loops below go by held, so a longer answer is cut to kStatusBytes and a shorter one
  // leaves the rest of the record as it was.
  const int held = n < kStatusBytes ? n : kStatusBytes;
  const dtu::Payload<kStatusBytes> p(static_cast<BYTE>(held), data);
  char text[256];
  if (n > kStatusBytes) {
    LogBoth(Fmt(text, "[MainPtlc] 상태정보 응답 : %d / %d bytes, the first %d kept \n", port, n, kStatusBytes));
  } else if (n < kStatusBytes) {
    LogBoth(Fmt(text, "[MainPtlc] 상태정보 응답 : %d / %d bytes of %d \n", port, n, kStatusBytes));
  }

  // 1. The answer came.
  st.nStatusFlag = 1;

  // 2. The record and the station status bytes, from the bytes the answer holds.
  {
    std::lock_guard<std::mutex> lock(m_csRecord);
    if (PtlcStatusInfo* r = Record(port)) {
      if (held > 0) r->byAnswer0 = p[0];
      if (held > 1) r->byStatusInfo = p[1];
      for (int w = 0; w < 6; ++w) {
        // A word is taken only when both its bytes came, high byte first. Word 0 needs four bytes:
        // 0x02 and 0x58 at positions 2 and 3 give 600, which the preset control reads as the
        // current pan.
        if (held > 3 + 2 * w) r->wValue[w] = static_cast<WORD>((p[2 + 2 * w] << 8) | p[3 + 2 * w]);
      }
      // The six words fill bytes 2 to 13, so the remainder starts at 14.
      for (int k = 14; k < held; ++k) r->byAnswer14[k - 14] = p[k];
    }
  }
  if (LocalStatusInfo* ls = e_LocalStatusMMF) {
    // Each unit's link writes here from its own thread, the last status bytes are both units'.
    CShareBlockLock block(kLocalStatusInfoName);
    if (held > 15) {
      ls->byPtlcStatus[port][0] = p[14];
      ls->byPtlcStatus[port][1] = p[15];
    }
    if (held > 17) {
      ls->byPtlcLastStatus[0] = p[16];
      ls->byPtlcLastStatus[1] = p[17];
    }
  }
  const BYTE reset = p[0];
  const BYTE status_info = p[1];
  const BYTE light = p[18];

  // 3. The status line.
  Fmt(text, "[MainPtlc] 상태정보 응답 : %d / OPCODE[%x] byStatusInfo[%d] \n ", port, opcode, status_info);
  OutputDebugString(text);

  // 4. A unit that has reset gets its settings again at once.
  if (held > 0 && reset == 0) {
    Fmt(text, "[MainPtlc] 상태정보 응답-리셋[%d] : %d / OPCODE[%x] \n ", reset, port, opcode);
    OutputDebugString(text);
    // The light setting follows the night mode, 1 at night and 0 by day; the mask keeps the index
    // within 0 to 3.
    ControlPtlcSettingData(port, static_cast<BYTE>(settings::LoadShared(m_pEnforceSet->nNightMode[port & 3]) ? 1 : 0));
  }

  // 5. The preset move has ended.
  if (status_info != 0 && st.bPresetMove.load() == 1) {
    Fmt(text, "[MainPtlc] 상태정보3 응답 byStatusInfo[%d] : %d / OPCODE[%x] bPresetMove[%d] \n ", status_info, port,
        opcode, st.bPresetMove.load());
    OutputDebugString(text);
    st.bPresetMove = 0;
  }

  // 6. Still moving to a lane preset: shown, and nothing more.
  if (status_info == 0 && st.bPtlcLaneChg.load() == 1) {
    Fmt(text, "[MainPtlc] 상태정보1  bPtlcLaneChg[ %d]  =  %d, LightOnOff[%d] byStatusInfo[%d]", port,
        st.bPtlcLaneChg.load(), light, status_info);
    SendDisplayTextMessage(port, opcode, text);
    Log(text);
    return;
  }

  // 7. The first status answer tells the main window once.
  if (st.bFirstStatus.load() == 0) {
    if (field::SendToTitle(MainTitle(), WM_PTLC_MAIN_421, kPtlcFirstStatusNotice, port)) {
      Fmt(text, "[MainPtlc] 상태정보 -> Main : %d / OPCODE[%x] \n ", port, opcode);
      OutputDebugString(text);
    }
    // Set whatever SendToTitle returned, so later answers don't send the notice again while the
    // flag stays 1.
    st.bFirstStatus = 1;
  }

  // 8. The last text of the steps above.
  SendDisplayTextMessage(port, opcode, text);

  // 9. A lane change has ended: a precise adjustment is wanted.
  if (st.bPtlcLaneChg.load() == 1) {
    std::atomic_ref<BYTE>(m_pEnforceSet->bPresetBusy[port & 3]).store(1);
    st.bPtlcLaneChg = 0;
  }

  // 10.
  platform::DebugTraceF("[MainPtlc] 상태정보2  bPtlcLaneChg[ %d]  =  %d, LightOnOff[%d] byStatusInfo[%d] ", port,
                        st.bPtlcLaneChg.load(), light, status_info);
}

// Does more than show a text: it also strikes the opcode from the port's pending requests. An
// answer handler must therefore pass its own opcode, or the request stays pending.
void CPtlcControl::SendDisplayTextMessage(int port, BYTE opcode, const char* text) {
  try {
    // The refresh follows only when the text was delivered, and only for these two opcodes.
    if (field::SendCopyText(kPtlcControlTitle, kPtlcTextCopyId, text) && (opcode == 0x81 || opcode == 0x82)) {
      field::SendToTitle(kPtlcControlTitle, WM_PTLC_REFRESH_422, opcode, port);
    }
    bool cleared_91 = false;
    {
      std::lock_guard<std::mutex> lock(m_csPending);
      // At most one slot of a pair is cleared, the first one first: {0x92, 0x93} answered by 0x93
      // becomes {0x92, 0}.
      for (auto& pair : m_state[port].byPending) {
        if (pair[0] == opcode) {
          pair[0] = 0;
        } else if (pair[1] == opcode) {
          pair[1] = 0;
        } else {
          continue;
        }
        cleared_91 = cleared_91 || opcode == 0x91;
      }
    }
    // Logged after m_csPending is released, so the record and the window message don't hold up
    // other users of the pending list.
    if (cleared_91) PLWX3LogMessage(0x91, 2);
  } catch (...) {
    OutputDebugString("[MainPtlc] Try catch PTLC SendDisplayTextMessage() \n");
  }
}

// Code 0x91 with value 2 gives the text "0091, 2". The record is written in either case; the
// connection only decides whether the other window is told of it.
void CPtlcControl::PLWX3LogMessage(int code, int value) {
  char text[32];
  Fmt(text, "%04x, %d", code, value);
  field::WriteMaintRecord(e_LocalStatusMMF, kMaintKindPtlc, text);
  char line[64];
  if (std::atomic_ref<int>(m_pEnforceSet->bConnectMaintTcp).load() == 1) {
    field::PostToTitle(field::kPellundTitle, field::WM_PELLUND_426, field::kPellundLogRecord, 0);
    OutputDebugString(Fmt(line, "[MainPtlc] Main[Log]->Pellund [%x] \n", kMaintKindPtlc));
  } else {
    OutputDebugString(Fmt(line, "[MainPtlc] Pellund Not connect [%x] \n", kMaintKindPtlc));
  }
}
