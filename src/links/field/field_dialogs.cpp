/*
 * Holds the list, number and icon helpers of the field dialogs and turns status records into panel
 * texts. The three panel functions touch no window: they return pairs of control number and text,
 * and the dialog puts them on its controls. Code values go through ValueText, so a value outside
 * its table still shows as a number. The list helpers work on a line count that the dialog owns
 * and passes to both the insert and the trim.
 */
#include "links/field/field_dialogs.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/clock.h"
#include "ui/message_box.h"

namespace field {

namespace {

// The format must take exactly one int; a text longer than 63 characters is cut.
std::string Format(const char* format, int value) {
  char text[64];
  std::snprintf(text, sizeof(text), format, value);
  return text;
}

}  // namespace

// A null list leaves the count alone, so lines that were not inserted are not counted. A null text
// gives a line with the time only.
void InsertTimedLine(CListBox* list, const char* text, int* count) {
  if (list == nullptr) return;
  SYSTEMTIME t;
  GetLocalTime(&t);
  char line[1200];
  std::snprintf(line, sizeof(line), "%02d:%02d:%02d : %s", t.wHour, t.wMinute, t.wSecond, text ? text : "");
  list->InsertString(0, line);
  if (count != nullptr) ++*count;
}

// Newest lines are at the top, so deleting from the end removes the oldest. The count is then read
// back from the list.
void TrimKeepNewest(CListBox* list, int* count) {
  if (list == nullptr || count == nullptr || *count <= 1500) return;
  while (list->GetCount() > 500) list->DeleteString(static_cast<UINT>(list->GetCount() - 1));
  *count = list->GetCount();
}

// The count is set to 1000 whatever the list holds. At 1501 lines, 1000 go and 501 stay; after 501
// more the count is 1501 again but the list has 1002, so the test on 500 ends the loop after 502
// deletions.
void TrimDropBlock(CListBox* list, int* count) {
  if (list == nullptr || count == nullptr || *count <= 1500) return;
  for (int i = 0; i < 1000 && list->GetCount() > 500; ++i) list->DeleteString(500);
  *count = 1000;
}

void AddItems(CWnd* dlg, int id, const char* const* items, int count) {
  auto* c = dynamic_cast<CComboBox*>(dlg->GetDlgItem(id));
  if (c == nullptr) return;
  c->ResetContent();
  for (int i = 0; i < count; ++i) c->AddString(items[i]);
}

// Accepts digits with spaces around them; an empty text, a sign or another character is refused.
// On refusal the caller's value is not touched.
bool ReadNumberInRange(CWnd* dlg, int id, int low, int high, const char* field_name, int* value) {
  const std::string text = dlg->GetDlgItemText(id);
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  long v = 0;
  bool digits = false;
  // Stopping once v has passed 100000 keeps it from overflowing on a long text. The digits left
  // over then fail the end-of-text test below.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && v <= 100000; ++i) {
    v = v * 10 + (text[i] - '0');
    digits = true;
  }
  while (i < text.size() && text[i] == ' ') ++i;
  if (digits && i == text.size() && v >= low && v <= high) {
    *value = static_cast<int>(v);
    return true;
  }
  char box[160];
  std::snprintf(box, sizeof(box), "%s : %d ~ %d", field_name, low, high);
  ui::ShowMessageBox(dlg->GetSafeHwnd(), box, "", MB_OK | MB_ICONSTOP);
  return false;
}

// The icon is made on the first call and shared by later ones, so a caller must not destroy it.
HICON LinkUpIcon() {
  static HICON icon = ui::CreateSolidIcon(RGB(0, 200, 0), 16);
  return icon;
}

HICON LinkDownIcon() {
  static HICON icon = ui::CreateSolidIcon(RGB(220, 0, 0), 16);
  return icon;
}

void ShowLinkIcon(CWnd* dlg, int id, bool up) {
  if (auto* s = dynamic_cast<CStatic*>(dlg->GetDlgItem(id))) s->SetIcon(up ? LinkUpIcon() : LinkDownIcon());
}

// For a two-entry table, 1 gives its second text and 2 gives plain "2". The count must not exceed
// the table's length.
std::string ValueText(int value, const char* const* texts, int count) {
  if (value >= 0 && value < count) return texts[value];
  return std::to_string(value);
}

PanelTexts PtlcStatusTexts(const PtlcStatusInfo& r) {
  static const char* const kReset[] = {"0:리셋", "1:정상"};
  static const char* const kStatus[] = {"0:응답", "1:정상", "2:중지", "3:이상"};
  static const char* const kOnOff[] = {"0:OFF", "1:ON"};
  static const char* const kLink[] = {"0:통신정상", "1:통신에러"};
  static const char* const kKind[] = {"0:LED", "1:제논"};
  static const char* const kState[] = {"0:에러", "1:정상"};
  PanelTexts t;
  t.emplace_back(1282, ValueText(r.byAnswer0, kReset, 2));
  t.emplace_back(1307, ValueText(r.byStatusInfo, kStatus, 4));
  for (int w = 0; w < 6; ++w) {
    const WORD value = r.wValue[w];
    t.emplace_back(1283 + w, std::to_string(value));
  }
  // Lets the code below use the answer's own byte numbers: b(14) is element 0 of byAnswer14.
  auto b = [&](int byte) -> int { return r.byAnswer14[byte - 14]; };
  // Byte 14 is the sign and byte 15 the size: 0 and 25 show "+ 25", and a nonzero sign byte shows
  // "- 25".
  t.emplace_back(1289, Format(b(14) == 0 ? "+ %d" : "- %d", b(15)));
  t.emplace_back(1290, ValueText(b(16), kOnOff, 2));
  t.emplace_back(1291, ValueText(b(17), kOnOff, 2));
  t.emplace_back(1292, ValueText(b(18), kOnOff, 2));
  // Each light has four bytes and four controls: light 0 uses bytes 19 to 22 for 1293 to 1296,
  // light 1 uses bytes 23 to 26 for 1297 to 1300.
  for (int light = 0; light < 2; ++light) {
    const int first = 19 + 4 * light;
    t.emplace_back(1293 + 4 * light, ValueText(b(first), kLink, 2));
    t.emplace_back(1294 + 4 * light, ValueText(b(first + 1), kKind, 2));
    t.emplace_back(1295 + 4 * light, ValueText(b(first + 2), kState, 2));
    t.emplace_back(1296 + 4 * light, Format("%d %%", b(first + 3)));
  }
  return t;
}

PanelTexts EmuStatusTexts(const BYTE data[kEmuStatusSize]) {
  static const char* const kRelay[] = {"0:CCU제어신호", "1:모든전원ON"};
  static const char* const kWdt[] = {"0:WDT사용안함", "1:WDT사용"};
  static const char* const kAction[] = {"0:모든전원OFF", "1:모든전원ON", "2:현재상태유지"};
  static const char* const kReset[] = {"0:리셋안함", "1:리셋"};
  static const char* const kPcu[] = {"0:정상", "1:비정상"};
  static const char* const kDoor[] = {"0:닫힘", "1:열림"};
  static const char* const kOnOff[] = {"0:OFF", "1:ON"};
  PanelTexts t;
  t.emplace_back(1301, ValueText(data[0], kRelay, 2));
  t.emplace_back(1198, ValueText(data[1], kWdt, 2));
  t.emplace_back(1199, ValueText(data[2], kWdt, 2));
  t.emplace_back(1200, ValueText(data[3], kAction, 3));
  // Byte 4 is the sign of byte 5: 1 and 7 show "-7". With a sign byte other than 0 or 1, that byte
  // itself is shown instead of the value.
  if (data[4] == 0) {
    t.emplace_back(1201, Format("+%d", data[5]));
  } else if (data[4] == 1) {
    t.emplace_back(1201, Format("-%d", data[5]));
  } else {
    t.emplace_back(1201, std::to_string(data[4]));
  }
  t.emplace_back(1212, ValueText(data[6], kReset, 2));
  t.emplace_back(1213, ValueText(data[7], kReset, 2));
  t.emplace_back(1202, ValueText(data[8], kReset, 2));
  t.emplace_back(1203, ValueText(data[9], kReset, 2));
  t.emplace_back(1204, ValueText(data[10], kPcu, 2));
  t.emplace_back(1205, ValueText(data[11], kDoor, 2));
  // The order follows status bytes 12 to 21, not the control numbers: byte 12 goes to 1210 and
  // byte 21 to 1229.
  const int on_off_controls[10] = {1210, 1208, 1211, 1206, 1207, 1214, 1215, 1223, 1224, 1229};
  for (int i = 0; i < 10; ++i) t.emplace_back(on_off_controls[i], ValueText(data[12 + i], kOnOff, 2));
  t.emplace_back(1230, Format("%d 분", data[22]));
  return t;
}

PanelTexts DarnoStatusTexts(const BYTE data[kDarnoEmuStatusSize]) {
  static const char* const kState[] = {"0", "1:정상", "2:통신이상", "3:통신오류"};
  static const char* const kDoor[] = {"0:Close", "1:Open"};
  static const char* const kOnOff[] = {"0:OFF", "1:ON"};
  PanelTexts t;
  t.emplace_back(1435, data[0] == 0 ? std::string("0") : ValueText(data[0], kState, 4));
  t.emplace_back(1436, ValueText(data[10], kDoor, 2));
  t.emplace_back(1437, ValueText(data[11], kOnOff, 2));
  t.emplace_back(1438, ValueText(data[12], kOnOff, 2));
  // The top bit is the sign and the low seven bits the size, not two's complement: 0x85 shows "- 5
  // C" and 0x19 shows "+ 25 C".
  t.emplace_back(1439, Format((data[14] & 0x80) ? "- %d C" : "+ %d C", data[14] & 0x7F));
  t.emplace_back(1440, Format("Ver.%d", data[15]));
  return t;
}

}  // namespace field
