// What the field-equipment dialogs share: the time-stamped answer lists, the list and
// number helpers of their controls, the link icons, and the texts of the status panels
// (plain functions of the shared records, so that they are tested without windows).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "services/shared_records.h"
#include "ui/dialog.h"
#include "ui/dialog_helpers.h"

namespace field {

// A control number and the text it shows.
using PanelTexts = std::vector<std::pair<int, std::string>>;

// The answer list of a dialog: each line "%02d:%02d:%02d : %s" (local time, text) goes
// in at the top; `count` is the dialog's line count.
void InsertTimedLine(CListBox* list, const char* text, int* count);
// PTLC dialog: past 1500 lines the list is cut back to its 500 newest.
void TrimKeepNewest(CListBox* list, int* count);
// FND and EMU monitoring dialogs: past 1500 lines, 1000 lines from position 500 go and
// the count becomes 1000.
void TrimDropBlock(CListBox* list, int* count);

void AddItems(CWnd* dlg, int id, const char* const* items, int count);
// The list and number helpers of every table-driven dialog.
using ui::GetSel;
using ui::SetSel;
inline int ReadNumber(const CWnd* dlg, int id, int chars = 11) { return ui::ReadNumber(dlg, id, chars); }
// True when the text of the control is a whole number within [low, high] (given back);
// otherwise a stop box names the field and its range.
bool ReadNumberInRange(CWnd* dlg, int id, int low, int high, const char* field_name, int* value);

// The link state icons: 163 a port that is open, 164 one that is not.
HICON LinkUpIcon();
HICON LinkDownIcon();
void ShowLinkIcon(CWnd* dlg, int id, bool up);

// "0:OFF" / "1:ON"-style tables: the text of a value, or the plain number.
std::string ValueText(int value, const char* const* texts, int count);

// The status panel of a PTLC unit (controls 1282 to 1300 and 1307).
PanelTexts PtlcStatusTexts(const PtlcStatusInfo& r);
// The EMU panel of the power-equipment dialog (controls of status bytes 0 to 22).
PanelTexts EmuStatusTexts(const BYTE data[kEmuStatusSize]);
// The six fields of the EMU monitoring dialog (controls 1435 to 1440).
PanelTexts DarnoStatusTexts(const BYTE data[kDarnoEmuStatusSize]);

}  // namespace field
