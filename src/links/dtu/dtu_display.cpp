// Where the DTU texts and notices go: the debugger, the system and event logs, the
// "DTU Control" window, the DTU windows' refresh, the traffic window, the maintenance
// program Pellund, the main window, and the DTU speed-analysis files.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "links/dtu/dtu_control.h"
#include "links/dtu/dtu_text.h"
#include "platform/paths.h"
#include "platform/trace.h"
#include "platform/window.h"
#include "services/shared_block_lock.h"
#include "services/file_manage.h"
#include "settings/local_info_set.h"

using dtu::Fmt;

// Text goes to the system log, stamped with the current time; without a file manager or with null
// text the call does nothing.
void CDtuControl::Log(const char* text) {
  if (m_pFileManage != nullptr && text != nullptr) m_pFileManage->WriteSystemLog(std::time(nullptr), text);
}

// The window gets the text before the system log does, and ShowDtuControlLog waits for that
// window, so a slow window delays the log entry.
void CDtuControl::LogAll(const char* text) {
  OutputDebugString(text);
  ShowDtuControlLog(text);
  Log(text);
}

// The text is copied through "%s", so percent signs in it stay literal and a long text is cut to
// the buffer with its terminator kept. The lock is held until the trace is out, so the traced text
// is the one just stored.
void CDtuControl::PutLogText(const char* text) {
  std::lock_guard<std::mutex> lock(m_pEnforceSet->m_csLogText);
  std::snprintf(m_pEnforceSet->m_szLogText, sizeof(m_pEnforceSet->m_szLogText), "%s", text);
  OutputDebugString(m_pEnforceSet->m_szLogText);
}

// The handle is loaded once, so the value tested is the value used. SendMessage returns after the
// main window has handled the message.
void CDtuControl::SendToMainWindow(UINT msg, WPARAM wparam, LPARAM lparam) {
  if (HWND main = m_hMainWnd.load()) SendMessage(main, msg, wparam, lparam);
}

void CDtuControl::SendToMainByTitle(UINT msg, WPARAM wparam, LPARAM lparam) {
  if (HWND main = FindWindow(nullptr, m_pEnforceSet->edition().window_title)) SendMessage(main, msg, wparam, lparam);
}

// The byte count includes the terminator, so the receiver gets a complete C string. SendMessage is
// synchronous, so the caller's buffer needs to live just until this returns.
void CDtuControl::ShowDtuControlLog(const char* text) {
  if (text == nullptr) return;
  HWND window = FindWindow(nullptr, kDtuControlTitle);
  if (window == nullptr) return;
  COPYDATASTRUCT record{kDtuTextCopyId, static_cast<DWORD>(std::strlen(text) + 1), text};
  SendMessage(window, WM_COPYDATA, reinterpret_cast<WPARAM>(window), reinterpret_cast<LPARAM>(&record));
}

// The text goes to the control window first, then the opcode decides which other windows refresh.
// An exception in here is caught and traced, so the handler that called carries on with its
// remaining steps.
void CDtuControl::SendDisplayTextMessage(int link, BYTE opcode, const char* text, int code) {
  try {
    if (HWND control = FindWindow(nullptr, kDtuControlTitle)) {
      const char* shown = text ? text : "";
      COPYDATASTRUCT record{kDtuTextCopyId, static_cast<DWORD>(std::strlen(shown) + 1), shown};
      SendMessage(control, WM_COPYDATA, reinterpret_cast<WPARAM>(control), reinterpret_cast<LPARAM>(&record));
      if (opcode == 0x01) SendMessage(control, WM_DTU_NOTICE_425, 1, link);
    }
    if (opcode == 0x02) {
      if (HWND traffic = FindWindow(nullptr, kTrafficInfoTitle)) SendMessage(traffic, WM_DTU_MAIN_420, 2, link);
    }
    if (opcode == 0x01) {
      if (HWND lanes = FindWindow(nullptr, kDtuLaneSetTitle)) SendMessage(lanes, WM_DTU_NOTICE_425, 1, link);
    }

    // Answers that Pellund asked for are forwarded to it.
    BYTE forward = 0;
    // A slot holding 0 is free, which is why opcode 0 is not searched for. The first match is
    // cleared, so one entry forwards one answer. LoopEvent, for example, stores 0x34 in slot 12
    // and then calls here; the search finds it, frees a slot and sets `forward` to 0x34.
    if (link >= 0 && link < kLinkCount && opcode != 0) {
      for (int slot = 0; slot < kForwardSlots; ++slot) {
        if (byForwardOp[link][slot].load() == opcode) {
          byForwardOp[link][slot] = 0;
          forward = opcode;
          break;
        }
      }
    }
    char line[96];
    // Pellund is posted to, not sent to, so a busy Pellund does not hold up the link.
    if (forward == 0x02 || forward == 0x17 || forward == 0x32 || forward == 0x33 || forward == 0x34) {
      OutputDebugString(Fmt(line, "[MainDtu] Main[Dtu]->Pellund Send [%x][%x] \n", forward, code));
      if (HWND pellund = FindWindow(nullptr, kPellundTitle)) PostMessage(pellund, WM_DTU_NOTICE_425, forward, code);
    } else {
      OutputDebugString(Fmt(line, "[MainDtu] Main[Dtu]->Pellund Send Not [%x][%x] \n", 0, 0));
    }

    if (opcode == 0x13) SendDtuLogToPellund(0x13, 2);
    if (opcode == 0x34) {
      SendDtuLogToPellund(0x34, 1);
      OutputDebugString("RCV_DTU_LOOP_STATUS");
    }
  } catch (...) {
    OutputDebugString("Try catch DTU SendDisplayTextMessage() \n");
  }
}

// The opcode is written as four hex digits: opcode 0x34 with kind 1 becomes "0034, 1".
void CDtuControl::WriteDtuEventLog(int opcode, int kind) {
  if (m_pFileManage == nullptr) return;
  char text[32];
  // The station clock's time, as every other DTU record carries.
  m_pFileManage->WriteEventLog(dtu::TimeOf(dtu::LocalNow()), 2, Fmt(text, "%04x, %d", opcode, kind));
}

// The record is put in the shared block before the message is posted, so Pellund finds it there
// when the message arrives. Without a maintenance connection the block is still updated, but no
// message goes out.
void CDtuControl::SendDtuLogToPellund(int opcode, int kind) {
  const SYSTEMTIME t = dtu::LocalNow();
  if (LocalStatusInfo* status = e_LocalStatusMMF) {
    // The lock ends with this block, before the window lookup. The code text is "23" for opcode
    // 0x34 and "02" for other opcodes.
    CShareBlockLock lock(kLocalStatusInfoName);
    char digits[15];
    dtu::TimeDigits14(t, digits);
    std::memcpy(status->szMaintTime, digits, sizeof(digits));
    std::snprintf(status->szMaintCode, sizeof(status->szMaintCode), "%02x", opcode == 0x34 ? 0x23 : 2);
    std::snprintf(status->szMaintText, sizeof(status->szMaintText), "%04x, %d", opcode, kind);
  }
  char line[64];
  if (m_pEnforceSet->bConnectMaintTcp) {
    OutputDebugString(Fmt(line, "[MainDtu] Main[Log]->Pellund [%x] \n", 2));
    if (HWND pellund = FindWindow(nullptr, kPellundTitle)) PostMessage(pellund, WM_DTU_PELLUND_426, 194, 0);
  } else {
    OutputDebugString(Fmt(line, "[MainDtu] Pellund Not connect [%x] \n", 2));
  }
}

// Appends one line to the day's file, in a folder per year and day. On 5 March 2024, lane 1 gives
// 2024/Dtu/0305/20240305_Aanlysis_spd_dtu1.csv under the log folder; other lane values give the
// dtu2 name. The file is opened and closed for each line, and a line is dropped when the file
// cannot be opened.
void CDtuControl::WriteSpeedCsv(int enable, const char* text, int dtu_lane) {
  if (enable == 0 || text == nullptr) return;
  const SYSTEMTIME t = dtu::LocalNow();
  char folder[128], day[160], path[224];
  Fmt(folder, "%s/%d/%s", kSystemLogFolder, t.wYear, "Dtu");
  Fmt(day, "%s/%d/%s/%02d%02d", kSystemLogFolder, t.wYear, "Dtu", t.wMonth, t.wDay);
  platform::CreateDirectoryTree(folder);
  platform::CreateDirectoryTree(day);
  Fmt(path, dtu_lane == 1 ? "%s/%04d%02d%02d_Aanlysis_spd_dtu1.csv" : "%s/%04d%02d%02d_Aanlysis_spd_dtu2.csv", day,
      t.wYear, t.wMonth, t.wDay);
  std::FILE* file = std::fopen(platform::MapPath(path).c_str(), "ab");
  if (file == nullptr) return;
  std::fprintf(file, "%s \n", text);
  std::fclose(file);
}

void CDtuControl::WriteDtuSpeedCsvOne(int enable, const char* text) { WriteSpeedCsv(enable, text, 1); }
void CDtuControl::WriteDtuSpeedCsvTwo(int enable, const char* text) { WriteSpeedCsv(enable, text, 2); }
