// The DTU's answers to the station's commands: the status answer with its comparison,
// the settings answer, the traffic figures, the lamp levels and the acknowledgements.
#include <cstring>

#include "links/dtu/dtu_control.h"
#include "links/dtu/dtu_text.h"
#include "platform/trace.h"
#include "settings/local_info_set.h"

using dtu::Fmt;

namespace {

// Keeps the low eight bits, so a value beyond one byte wraps instead of being clamped: 300 becomes
// 44. The settings download cuts its values the same way, so a wide setting does not show up as a
// difference when the DTU reports it back.
BYTE Low(int value) { return static_cast<BYTE>(value & 0xFF); }

// Guards the arrays indexed by link; a negative number or kLinkCount itself is refused.
bool ValidLink(int link) { return link >= 0 && link < CDtuControl::kLinkCount; }

// Texts of an acknowledgement: accepted, refused, and whether it goes to the system log.
struct AckTexts {
  // Key of the lookup in Acknowledgement.
  BYTE opcode;
  // Both formats take two hexadecimal values in this order: the opcode, then the code byte of the
  // answer.
  const char* ok;
  const char* error;
  // False for 0x15 in both tables: that acknowledgement reaches the debug trace and the display,
  // but not Log.
  bool system_log;
};

// An opcode without a row is dropped by Acknowledgement, so a new acknowledged command needs a row
// here and in kAcks3. The two tables must have equal row counts: the conditional that picks one of
// them yields an array the range-for can walk only while both have the same type.
constexpr AckTexts kAcks1[] = {
    {0x12, "[MainDtu] Loop 연결유무 설정 : [ %x] 정상 %x", "[MainDtu] Loop 연결유무 설정 : [ %x] 에러 %x", true},
    {0x13, "[MainDtu] Dtu 단속차로 설정 : [ %x] 정상 %x", "[MainDtu] Dtu 단속차로 설정 : [ %x] 에러 %x", true},
    {0x14, "[MainDtu] Dtu 신호체계 설정 : [ %x] 정상 %x", "[MainDtu] Dtu 신호체계 설정 : [ %x] 에러 %x", true},
    {0x15, "[MainDtu] Dtu 단속 모드설정 : [ %x] 정상 %x", "[MainDtu] Dtu 단속 모드설정 : [ %x] 에러 %x", false},
    {0x16, "[MainDtu] Dtu 신호등 모드설정 : [ %x] 정상 %x", "[MainDtu] Dtu 신호등 모드설정 : [ %x] 에러 %x", true},
    {0x18, "[MainDtu] Dtu S/W Reset : [ %x] 정상 %x ", "[MainDtu] Dtu S/W Reset : [ %x] 에러 %x ", true},
    {0x19, "[MainDtu] DtuImageCap : [ %x] 정상 %x ", "[MainDtu] DtuImageCap : [ %x] 에러 %x ", true},
    {0x21, "[MainDtu] Dtu S/W Trigger : [ %x] 정상 %x ", "[MainDtu] Dtu S/W Trigger : [ %x] 에러 %x ", true},
    {0x22, "[MainDtu] Dtu One Trigger : [ %x] 정상 %x ", "[MainDtu] Dtu One Trigger : [ %x] 에러 %x ", true},
};

constexpr AckTexts kAcks3[] = {
    {0x12, "[MainDtu3] Loop 연결유무 설정 : [ %x] 정상 %x", "[MainDtu] Loop 연결유무 설정 : [ %x] 에러 %x", true},
    {0x13, "[MainDtu3] Dtu 단속차로 설정 : [ %x] 정상 %x", "[MainDtu3] Dtu 단속차로 설정 : [ %x] 에러 %x", true},
    {0x14, "[MainDtu3] Dtu 신호체계 설정 : [ %x] 정상 %x", "[MainDtu3] Dtu 신호체계 설정 : [ %x] 에러 %x", true},
    {0x15, "[MainDtu3] Dtu3 단속 모드설정 : [ %x] 정상 %x", "[MainDtu3] Dtu3 단속 모드설정 : [ %x] 에러 %x", false},
    {0x16, "[MainDtu3] Dtu3 신호등 모드설정 : [ %x] 정상 %x", "[MainDtu] Dtu3 신호등 모드설정 : [ %x] 에러 %x", true},
    {0x18, "[MainDtu3] Dtu S/W Reset : [ %x] 정상 %x ", "[MainDtu3] Dtu S/W Reset : [ %x] 에러 %x ", true},
    {0x19, "[MainDtu3] DtuImageCap : [ %x] 정상 %x ", "[MainDtu3] DtuImageCap : [ %x] 에러 %x ", true},
    {0x21, "[MainDtu3] Dtu S/W Trigger : [ %x] 정상 %x ", "[MainDtu3] Dtu S/W Trigger : [ %x] 에러 %x ", true},
    {0x22, "[MainDtu3] Dtu One Trigger : [ %x] 정상 %x ", "[MainDtu3] Dtu One Trigger : [ %x] 에러 %x ", true},
};

}  // namespace

// ---------------------------------------------------------------------------------------
// Status answer (0x01): the settings the DTU runs with, compared with the station's.

void CDtuControl::StatusAnswer(Dtu dtu, int link, BYTE opcode, BYTE n, const BYTE* data) {
  // The flags and counters below are indexed by link, so a bad number has to leave before the
  // first of them is touched.
  if (!ValidLink(link)) return;
  const bool one = dtu == Dtu::kOne;
  const char* tag = one ? "[MainDtu]" : "[MainDtu3]";
  char text[200];
  try {
    // The status request sets 2 and the answer sets 1. This happens before the comparison, so an
    // answer with differing settings still counts as an answer.
    bStatusWait[link] = 1;
    // A status answer also proves that the DTU is alive: RequestTrafficInfoData reads 0 here as a
    // DTU that stopped answering.
    bTrafficAnswered[link] = 1;
    // A record holds 41 bytes: of a longer answer only those are taken. The shared record
    // shows what the DTU reported.
    DtuSetData& record = DtuRecord(one ? 0 : 1);
    // A shorter answer replaces just its first n bytes and leaves the rest of the record as it
    // was; null data leaves all of it.
    if (data != nullptr) std::memcpy(&record, data, n < sizeof(DtuSetData) ? n : sizeof(DtuSetData));
    // A private copy, so that the re-send further down works from one fixed set of values even if
    // the shared record is written meanwhile.
    const DtuSetData reported = record;
    if (one) OutputDebugString(Fmt(text, "e_DtuStatusMMF[0].byLoopRectSize %d", record.byLoopRectSize));

    // The payload indexes below are byte offsets into DtuSetData, for example 0 for the car limit,
    // 7 for the lane mask and 10 to 13 for the lane codes. Without a local memory set the station
    // side of its fields counts as 0.
    const CLocalInfoSet& s = *m_pEnforceSet;
    const CLocalMemorySet* m = s.m_pLocalMemorySet;
    const dtu::Payload<sizeof(DtuSetData)> p(n, data);
    const char* difference = nullptr;
    // The chain stops at the first difference, because one message and one re-send cover the whole
    // record. The load speeds at offsets 1 and 3 are not compared.
    if (p[0] != Low(settings::LoadShared(s.CAR_SPEED_LIMIT)) || p[2] != Low(settings::LoadShared(s.TRUCK_SPEED_LIMIT))) {
      difference = Fmt(text, "%s ========================>> ERROR DTU Enforce Speed : car:%d / truck:%d \n", tag, p[0], p[2]);
    } else if (p[4] != Low(m ? m->LOOP_DISTANCE : 0)) {
      // The size at offset 9 is printed for information; the distance at offset 4 alone decides.
      difference =
          Fmt(text, "%s ========================>> ERROR DTU Loop Distance/Rece : dist:%d / rect:%d \n", tag, p[4], p[9]);
    } else if (p[7] != settings::LoadShared(s.byEnforceLaneMask)) {
      difference = Fmt(text, "%s ========================>> ERROR DTU Loop Lane : set:%d / recv:%d \n", tag,
                       settings::LoadShared(s.byEnforceLaneMask), p[7]);
    } else {
      // Lane codes start at offset 10 and cameras at 14, so lane index 2 is checked at 12 and 16.
      // The loop condition keeps the message of the first lane that differs.
      for (int lane = 0; lane < 4 && difference == nullptr; ++lane) {
        if (p[10 + lane] != settings::LoadShared(s.byLaneEnforceCode[lane]) || p[14 + lane] != Low(s.CAMERA_LANE[lane])) {
          difference = Fmt(text, "%s ========================>> ERROR DTU ENF mode/target[%d] : mode:%d / target:%d \n",
                           tag, lane, p[10 + lane], p[14 + lane]);
        }
      }
      // Compared for program kind 1 alone, the same condition under which ResendStationSettings
      // renews these two fields. The delay travels in tenths of the station's value, with the
      // remainder dropped: 35 is expected back as 3.
      if (difference == nullptr && s.THIS_PROGRAM_KIND == 1 &&
          (p[29] != Low(m ? m->SIGNAL_DELAY_TIME / 10 : 0) || p[31] != Low(m ? m->nSignLampValue : 0))) {
        difference = Fmt(text, "%s ========================>> ERROR DTU Signal Delay/Lamp : delay:%d / almp:%d \n", tag,
                         p[29], p[31]);
      }
    }

    if (difference != nullptr) {
      // The message lies in text, so it must be logged before the buffer is formatted again below.
      LogAll(difference);
      // Re-send the station's settings (not the DTU's values that the record now holds),
      // but not for ever to a DTU that keeps reporting others.
      if (nStatusResendCnt[link] < kMaxStatusResends) {
        // Counted per link, and cleared by a matching answer or by a new start-up download.
        ++nStatusResendCnt[link];
        ResendStationSettings(dtu, one ? 0 : 2, reported);
      } else if (nStatusResendCnt[link] == kMaxStatusResends) {
        // Stepping one past the limit makes this branch run once; later differing answers are
        // logged above but cause neither a re-send nor this line.
        ++nStatusResendCnt[link];
        LogAll(Fmt(text, "%s ERROR DTU Setting Data still differ after %d re-sends : re-send stopped \n", tag,
                   kMaxStatusResends));
      }
      // A differing answer must not reach the code below, which clears the counter and tells the
      // main window that the settings are in force.
      return;
    }

    nStatusResendCnt[link] = 0;
    // The main window learns once that the settings are in force.
    if (bSendMessage[link] == 0) {
      // SettingAnswer asks for a fresh status while this flag is 0, so setting it here also ends
      // that round of download, acknowledgement and status request.
      SendToMainWindow(WM_DTU_MAIN_421, 272, 0);
      bSendMessage[link] = 1;
    }
    Fmt(text, "%s Dtu 설정정보 요청 응답 : [ %x] 정상 %x ", tag, opcode, p[1]);
    SendDisplayTextMessage(link, opcode, text, 0);
    Log(text);
  } catch (...) {
    // An exception ends the handling of this answer; flags and record bytes written before it keep
    // their new values.
    OutputDebugString(one ? "Try catch DTU ResponseCurrentStatusData \n" : "Try catch DTU3 ResponseCurrentStatusData3 \n");
  }
}

// The two entry points differ in the Dtu value, which picks the shared record (0 or 1), the tag
// and the link for re-sends (0 or 2). The link argument picks the flags and counters.
void CDtuControl::ResponseCurrentStatusData(int link, BYTE opcode, BYTE n, const BYTE* data) {
  StatusAnswer(Dtu::kOne, link, opcode, n, data);
}
void CDtuControl::ResponseCurrentStatusData3(int link, BYTE opcode, BYTE n, const BYTE* data) {
  StatusAnswer(Dtu::kThree, link, opcode, n, data);
}

// ---------------------------------------------------------------------------------------
// Settings answer (0x11).

void CDtuControl::SettingAnswer(Dtu dtu, int link, BYTE opcode, BYTE n, const BYTE* data) {
  if (!ValidLink(link)) return;
  const bool one = dtu == Dtu::kOne;
  const dtu::Payload<2> p(n, data);
  char text[200];
  // A first byte other than 0x06 counts as a refusal, not just 0x15.
  if (p[0] != 0x06) {
    // Refused: two more tries, then silence until the next download.
    if (++nSetRetryCnt[link] >= kMaxSettingRetries) {
      // Clearing the count gives the next download its full number of tries.
      nSetRetryCnt[link] = 0;
      return;
    }
    Fmt(text,
        one ? "[MainDtu] ReceivedDtuSettingResult Dtu MAX_RETRY_CNT : [ %x] 정상 %x \n"
            : "[MainDtu3] ReceivedDtuSettingResult3 Dtu MAX_RETRY_CNT : [ %x] 정상 %x \n",
        opcode, p[1]);
    OutputDebugString(text);
    Log(text);
    // The repeat goes out on link 0 or link 2 according to the DTU, while the count is kept under
    // the link the answer came from.
    if (one) {
      ControlDtuSettingData(0);
    } else {
      ControlDtuSettingData3(2);
    }
    return;
  }
  // The count covers refusals in a row, so one acceptance starts it afresh.
  nSetRetryCnt[link] = 0;
  // Acceptance alone does not show which values the DTU runs with. Until one status answer has
  // matched, each accepted download is followed by a status request, whose answer StatusAnswer
  // compares.
  if (bSendMessage[link] == 0) {
    Fmt(text,
        one ? "[MainDtu] ReceivedDtuSettingResult Dtu bSendMessage : [ %x]  %d \n"
            : "[MainDtu3] ReceivedDtuSettingResult3 Dtu bSendMessage : [ %x]  %d \n",
        opcode, bSendMessage[link].load());
    OutputDebugString(text);
    Log(text);
    if (one) {
      RequestDtuCurrentStatusData(link);
    } else {
      RequestDtuCurrentStatusData3(link);
    }
  }
  Fmt(text,
      one ? "[MainDtu] ReceivedDtuSettingResult Dtu 설정정보 설정 응답 : [ %x] 정상 %x \n"
          : "[MainDtu3] ReceivedDtuSettingResult3 Dtu 설정정보 설정 응답 : [ %x] 정상 %x \n",
      opcode, p[1]);
  OutputDebugString(text);
  SendDisplayTextMessage(link, opcode, text, 0);
  // The buffer is formatted anew here, so the display message has to be sent before this.
  LogAll(Fmt(text, one ? "[MainDtu] >>> ReceivedDtuSettingResult : %x >>> " : "[MainDtu3] >>> ReceivedDtuSettingResult3 : %x >>> ",
             opcode));
}

void CDtuControl::ReceivedDtuSettingResult(int link, BYTE opcode, BYTE n, const BYTE* data) {
  SettingAnswer(Dtu::kOne, link, opcode, n, data);
}
void CDtuControl::ReceivedDtuSettingResult3(int link, BYTE opcode, BYTE n, const BYTE* data) {
  SettingAnswer(Dtu::kThree, link, opcode, n, data);
}

// ---------------------------------------------------------------------------------------
// Traffic answer (0x02): four lanes of six bytes into LOCALTRAFFICINFO.

void CDtuControl::TrafficAnswer(Dtu dtu, int link, BYTE opcode, BYTE n, const BYTE* data) {
  if (!ValidLink(link)) return;
  const bool one = dtu == Dtu::kOne;
  const char* tag = one ? "[MainDtu]" : "[MainDtu3]";
  try {
    // Set before the length check: a short answer has no usable figures but still shows that the
    // DTU responds.
    bTrafficAnswered[link] = 1;
    // Four lanes of six bytes make 24. A shorter answer is dropped whole, so that the shared
    // figures never mix lanes of two answers.
    if (n < 24 || data == nullptr) {
      OutputDebugString(one ? "[MainDtu] ReceivedTrafficInfoData DataSize < 24 \n"
                            : "[MainDtu3] ReceivedTrafficInfoData3 DataSize < 24 \n");
      return;
    }
    const CLocalInfoSet& s = *m_pEnforceSet;
    LocalTrafficInfo* traffic = e_LocalTrafficMMF;
    char text[200];
    for (int lane = 0; lane < 4; ++lane) {
      // Lane index 2 starts at byte 12: two bytes of count, two of occupancy, two of speed.
      const BYTE* d = data + 6 * lane;
      const BYTE number = Low(s.TARGET_LANE[lane]);
      // High byte first: 0x01 0x2C gives 1 * 256 + 44 = 300.
      const INT count = (d[0] << 8) | d[1];
      // Without the shared block the figures are still traced and displayed.
      if (traffic != nullptr) {
        traffic->byLaneNumber[lane] = number;
        traffic->nVehicleCount[lane] = count;
        traffic->byOccupancy[lane][0] = d[2];
        traffic->byOccupancy[lane][1] = d[3];
        traffic->bySpeed[lane][0] = d[4];
        traffic->bySpeed[lane][1] = d[5];
      }
      // The three formats differ in punctuation alone and take the same arguments, so a changed
      // argument list must go into all of them.
      const char* format = lane == 1   ? "%s Traffic Info : L:%d, C:%d, O:%d.%d, S:%d.%d , Dtu Status[%d] "
                           : lane == 3 ? "%s Traffic Info : L:%d, C:%d, O:%d.%d, S:%d.%d, , Dtu Status[%d] "
                                       : "%s Traffic Info : L:%d, C:%d, O:%d.%d, S:%d.%d, Dtu Status[%d] ";
      OutputDebugString(Fmt(text, format, tag, number, count, d[2], d[3], d[4], d[5], bTrafficAnswered[link].load()));
    }
    char now[15];
    dtu::TimeDigits14(dtu::LocalNow(), now);
    {
      // One szTrafficTime serves both DTUs. The lock keeps the previous and the current time a
      // matching pair when both answer at once.
      std::lock_guard<std::mutex> lock(m_csTrafficTime);
      if (traffic != nullptr) {
        // The old time has to be copied out before now replaces it below. The copies use the size
        // of their destination, so none of these fields may exceed the 15 bytes of now.
        std::memcpy(traffic->szPrevTime, szTrafficTime, sizeof(traffic->szPrevTime));
        std::memcpy(traffic->szTime, now, sizeof(traffic->szTime));
      }
      std::memcpy(szTrafficTime, now, sizeof(szTrafficTime));
    }
    // Sent after figures and times are in place, so that the window finds the new set.
    SendToMainWindow(WM_DTU_MAIN_420, 148, 0);
    // Slot 1 belongs to the traffic answer and slot 8 to the lamp levels; both are filled before
    // the display message goes out.
    byForwardOp[link][1] = opcode;
    SendDisplayTextMessage(link, opcode, text, 1);  // the lane-4 line, so that Pellund gets the report
  } catch (...) {
    OutputDebugString(one ? "try catch ReceivedTrafficInfoData \n " : "try catch ReceivedTrafficInfoData3 \n ");
  }
}

void CDtuControl::ReceivedTrafficInfoData(int link, BYTE opcode, BYTE n, const BYTE* data) {
  TrafficAnswer(Dtu::kOne, link, opcode, n, data);
}
void CDtuControl::ReceivedTrafficInfoData3(int link, BYTE opcode, BYTE n, const BYTE* data) {
  TrafficAnswer(Dtu::kThree, link, opcode, n, data);
}

// Reports the acknowledgement and nothing more: bTrafficAnswered and the traffic figures stay
// untouched, unlike in TrafficAnswer.
void CDtuControl::ReceivedTrafficInfoAck(int link, BYTE opcode, BYTE code) {
  char text[96];
  Fmt(text, "[MainDtu] 교통 정보 Ack : [ %x] 정상 %x", opcode, code);
  OutputDebugString(text);
  SendDisplayTextMessage(link, opcode, text, 0);
  Log(text);
}

void CDtuControl::ReceivedTrafficInfoAck3(int link, BYTE opcode, BYTE code) {
  char text[96];
  Fmt(text, "[MainDtu3] 교통 정보 Ack : [ %x] 정상 %x", opcode, code);
  OutputDebugString(text);
  SendDisplayTextMessage(link, opcode, text, 0);
  Log(text);
}

// ---------------------------------------------------------------------------------------
// Lamp AD levels (0x17).

void CDtuControl::LevelAnswer(Dtu dtu, int link, BYTE opcode, BYTE n, const BYTE* data) {
  if (!ValidLink(link)) return;
  const bool one = dtu == Dtu::kOne;
  const dtu::Payload<4> p(n, data);
  char text[128];
  Fmt(text, one ? "[MainDtu] 적[%d],황[%d],좌[%d],녹[%d]" : "[MainDtu3] 적[%d],황[%d],좌[%d],녹[%d]", p[0], p[1], p[2], p[3]);
  OutputDebugString(text);
  // Read once, so that the test and the trace below show the same value.
  const BYTE report = byLevelReportOn.load();
  // With reporting off, the levels are traced but neither stored nor forwarded.
  if (report == 0) {
    char stop[96];
    OutputDebugString(Fmt(stop, one ? "[MainDtu] 신호등 AD변환 전송 중지[%d]" : "[MainDtu3] 신호등 AD변환 전송 중지[%d]", report));
    return;
  }
  DtuSetData& record = DtuRecord(one ? 0 : 1);
  // These four bytes (red, yellow, left, green) are also the lamp levels of the settings record. A
  // refreshing download therefore puts the station's own levels back before it sends the shared
  // record.
  std::memcpy(record.byLampLevel, p.b, 4);
  byForwardOp[link][8] = opcode;
  SendDisplayTextMessage(link, opcode, text, 0);
  Log(text);
}

void CDtuControl::ReceivedSignalLevelData(int link, BYTE opcode, BYTE n, const BYTE* data) {
  LevelAnswer(Dtu::kOne, link, opcode, n, data);
}
void CDtuControl::ReceivedSignalLevelData3(int link, BYTE opcode, BYTE n, const BYTE* data) {
  LevelAnswer(Dtu::kThree, link, opcode, n, data);
}

// ---------------------------------------------------------------------------------------
// Acknowledgements {06 or 15, code}.

void CDtuControl::Acknowledgement(Dtu dtu, int link, BYTE opcode, BYTE n, const BYTE* data) {
  const bool one = dtu == Dtu::kOne;
  const AckTexts* texts = nullptr;
  // The texts are found by opcode alone, whichever entry point was called.
  for (const AckTexts& a : one ? kAcks1 : kAcks3) {
    if (a.opcode == opcode) texts = &a;
  }
  if (texts == nullptr) return;
  const dtu::Payload<2> p(n, data);
  // Starts empty because a first byte other than 0x06 or 0x15 formats nothing; the display then
  // gets an empty text with the code.
  char text[160] = "";
  if (p[0] == 0x06) Fmt(text, texts->ok, opcode, p[1]);
  if (p[0] == 0x15) Fmt(text, texts->error, opcode, p[1]);
  OutputDebugString(text);
  SendDisplayTextMessage(link, opcode, text, p[1]);
  if (texts->system_log) Log(text);
  // A reset answer, accepted or refused, gets a further line in the control log, built in its own
  // buffer.
  if (opcode == 0x18) {
    char reset[96];
    Fmt(reset, one ? "[MainDtu] >>> ResponseSoftwareResetData : %x >>> " : "[MainDtu3] >>> ResponseSoftwareResetData3 : %x >>> ",
        opcode);
    ShowDtuControlLog(reset);
    Log(reset);
  }
}

// This entry point and those after it differ in name alone: the opcode passed in selects the text,
// so it must be the one that was received.
void CDtuControl::ReceivedLoopConnectResult(int link, BYTE opcode, BYTE n, const BYTE* data) {
  Acknowledgement(Dtu::kOne, link, opcode, n, data);
}
void CDtuControl::ReceivedTargetLaneResult(int link, BYTE opcode, BYTE n, const BYTE* data) {
  Acknowledgement(Dtu::kOne, link, opcode, n, data);
}
void CDtuControl::ReceivedSignalInfoResult(int link, BYTE opcode, BYTE n, const BYTE* data) {
  Acknowledgement(Dtu::kOne, link, opcode, n, data);
}
void CDtuControl::ReceivedEnforceModeResult(int link, BYTE opcode, BYTE n, const BYTE* data) {
  Acknowledgement(Dtu::kOne, link, opcode, n, data);
}
void CDtuControl::ReceivedSignalModeResult(int link, BYTE opcode, BYTE n, const BYTE* data) {
  Acknowledgement(Dtu::kOne, link, opcode, n, data);
}
void CDtuControl::ResponseSoftwareResetData(int link, BYTE opcode, BYTE n, const BYTE* data) {
  Acknowledgement(Dtu::kOne, link, opcode, n, data);
}
void CDtuControl::ReceivedDtuImageCapResult(int link, BYTE opcode, BYTE n, const BYTE* data) {
  Acknowledgement(Dtu::kOne, link, opcode, n, data);
}
void CDtuControl::ReceivedSoftwareTriggerResult(int link, BYTE opcode, BYTE n, const BYTE* data) {
  Acknowledgement(Dtu::kOne, link, opcode, n, data);
}
void CDtuControl::ReceivedOneTriggerResult(int link, BYTE opcode, BYTE n, const BYTE* data) {
  Acknowledgement(Dtu::kOne, link, opcode, n, data);
}
// From here on the same opcodes are looked up in kAcks3.
void CDtuControl::ReceivedLoopConnectResult3(int link, BYTE opcode, BYTE n, const BYTE* data) {
  Acknowledgement(Dtu::kThree, link, opcode, n, data);
}
void CDtuControl::ReceivedTargetLaneResult3(int link, BYTE opcode, BYTE n, const BYTE* data) {
  Acknowledgement(Dtu::kThree, link, opcode, n, data);
}
void CDtuControl::ReceivedSignalInfoResult3(int link, BYTE opcode, BYTE n, const BYTE* data) {
  Acknowledgement(Dtu::kThree, link, opcode, n, data);
}
void CDtuControl::ReceivedEnforceModeResult3(int link, BYTE opcode, BYTE n, const BYTE* data) {
  Acknowledgement(Dtu::kThree, link, opcode, n, data);
}
void CDtuControl::ReceivedSignalModeResult3(int link, BYTE opcode, BYTE n, const BYTE* data) {
  Acknowledgement(Dtu::kThree, link, opcode, n, data);
}
void CDtuControl::ResponseSoftwareResetData3(int link, BYTE opcode, BYTE n, const BYTE* data) {
  Acknowledgement(Dtu::kThree, link, opcode, n, data);
}
void CDtuControl::ReceivedDtuImageCapResult3(int link, BYTE opcode, BYTE n, const BYTE* data) {
  Acknowledgement(Dtu::kThree, link, opcode, n, data);
}
void CDtuControl::ReceivedSoftwareTriggerResult3(int link, BYTE opcode, BYTE n, const BYTE* data) {
  Acknowledgement(Dtu::kThree, link, opcode, n, data);
}
void CDtuControl::ReceivedOneTriggerResult3(int link, BYTE opcode, BYTE n, const BYTE* data) {
  Acknowledgement(Dtu::kThree, link, opcode, n, data);
}

// ---------------------------------------------------------------------------------------
// Speed-trigger answers of links 2 and 4.

void CDtuControl::SpeedTriggerAck(int link, BYTE opcode, BYTE n, const BYTE* data, const char* ok_format,
                                  const char* error_format) {
  // Reads the same two bytes as Acknowledgement, but the texts come from the caller, since the
  // trigger opcode 0x23 has no row in the tables.
  const dtu::Payload<2> p(n, data);
  char text[128] = "";
  if (p[0] == 0x06) Fmt(text, ok_format, opcode, p[1]);
  if (p[0] == 0x15) Fmt(text, error_format, opcode, p[1]);
  // Debug view limits the trace alone; the display message below goes out regardless.
  if (m_pEnforceSet->m_pLocalMemorySet && m_pEnforceSet->m_pLocalMemorySet->bDebugView) OutputDebugString(text);
  SendDisplayTextMessage(link, opcode, text, p[1]);
}

void CDtuControl::ReceivedSpeedTriggerAck2(int link, BYTE opcode, BYTE n, const BYTE* data) {
  SpeedTriggerAck(link, opcode, n, data, "[MainDtu2] Dtu Speed Trigger : [ %x] 정상 %x ",
                  "[MainDtu2] Dtu Speed Trigger : [ %x] 에러 %x ");
}

void CDtuControl::ReceivedSpeedTriggerAck4(int link, BYTE opcode, BYTE n, const BYTE* data) {
  SpeedTriggerAck(link, opcode, n, data, "[MainDtu4] Dtu Speed Trigger : [ %x] 정상 %x ",
                  "[MainDtu4] Dtu Speed Trigger : [ %x] 에러 %x ");
}
