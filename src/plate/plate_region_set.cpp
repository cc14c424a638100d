/*
 * Lets the user edit the plate-recognition values of the in-memory settings object. OnInitDialog
 * copies them into the controls; the two drop-downs write back at each selection, while the five
 * numbers wait for OnConfirm, which stores them and then saves. Cancelling therefore drops typed
 * numbers but keeps a changed selection in memory. The settings object may be absent, so its
 * pointer is tested before use.
 */
#include "plate/plate_region_set.h"

#include "settings/local_info_set.h"
#include "settings/local_memory_set.h"
#include "ui/controls.h"
#include "ui/dialog_helpers.h"

namespace {

using ui::Ctl;

const ui::DlgItem kItems[] = {
    {-1, Ctl::Static, "번호판 인식", 5, 11, 38, 8},
    {IDC_PR_TWICE, Ctl::DropDown, "", 81, 7, 48, 48},
    {-1, Ctl::Static, "평균 번호판 넓이", 5, 27, 54, 8},
    {IDC_PR_WIDTH, Ctl::Edit, "", 81, 23, 40, 13, ui::kCenter},
    {-1, Ctl::Static, "IRIS 제어 방법(Gray)", 4, 43, 67, 8},
    {IDC_PR_IRIS, Ctl::DropDown, "", 81, 40, 48, 48},
    {-1, Ctl::Static, "번호판 영상 밝기(High)", 5, 58, 74, 8},
    {IDC_PR_HIGH, Ctl::Edit, "", 81, 56, 40, 12, ui::kCenter | ui::kNumber},
    {-1, Ctl::Static, "번호판 영상 밝기(Low)", 5, 74, 73, 8},
    {IDC_PR_LOW, Ctl::Edit, "", 81, 72, 40, 12, ui::kCenter | ui::kNumber},
    {-1, Ctl::Static, "번호판 최소 밝기", 5, 89, 54, 8},
    {IDC_PR_DELETE_LOW, Ctl::Edit, "", 81, 88, 40, 12, ui::kCenter | ui::kNumber},
    {-1, Ctl::Static, "보조석 가리기(번호판)", 5, 106, 71, 8},
    {IDC_PR_MOVE, Ctl::Edit, "", 81, 103, 33, 13, ui::kCenter | ui::kNumber},
    {-1, Ctl::Static, "%", 116, 107, 8, 8},
    {IDC_PR_CONFIRM, Ctl::Button, "확  인", 58, 123, 34, 17},
    {IDC_PR_CANCEL, Ctl::Button, "취  소", 98, 123, 34, 17},
};

const ui::DlgTemplate kTemplate{147, "번호판 영역 설정", 137, 145, "굴림", 9, 0, kItems};

// The order of the entries carries meaning: a stored zero shows entry 0 and any other value entry
// 1, so a stored 2 also shows as 두번 인식.
const char* const kTwice[] = {"한번만..", "두번 인식"};
const char* const kIris[] = {"평균으로..", "직접 적용"};

}  // namespace

CPlateRegionSet::CPlateRegionSet(CLocalInfoSet* settings, CWnd* parent)
    : CDialog(kTemplate, parent), m_pEnforceSet(settings) {
  MapSelChange(IDC_PR_TWICE, [this] {
    const int sel = ui::GetSel(this, IDC_PR_TWICE);
    // A negative index means no selection and leaves the stored value alone. The choice goes to
    // memory only; saving is left to OnConfirm.
    if (sel >= 0 && m_pEnforceSet->m_pLocalMemorySet) m_pEnforceSet->m_pLocalMemorySet->TWICE_PLATE_RECOG = sel;
  });
  MapSelChange(IDC_PR_IRIS, [this] {
    const int sel = ui::GetSel(this, IDC_PR_IRIS);
    if (sel >= 0 && m_pEnforceSet->m_pLocalMemorySet) m_pEnforceSet->m_pLocalMemorySet->IRIS_DIRECT_CONTROL = sel;
  });
  MapClicked(IDC_PR_CONFIRM, [this] { OnConfirm(); });
  // Ends with 1 just as OnConfirm does, so the caller cannot tell the two apart by the result.
  MapClicked(IDC_PR_CANCEL, [this] { EndDialog(1); });
}

BOOL CPlateRegionSet::OnInitDialog() {
  CDialog::OnInitDialog();
  ui::AddTable(this, IDC_PR_TWICE, ui::TextTable{kTwice, 2}, 2);
  ui::AddTable(this, IDC_PR_IRIS, ui::TextTable{kIris, 2}, 2);
  const CLocalMemorySet* mem = m_pEnforceSet->m_pLocalMemorySet;
  // The lists are already filled here, so without a settings object the dialog opens with its
  // choices but with empty number fields.
  if (mem == nullptr) return TRUE;
  for (int id : {IDC_PR_WIDTH, IDC_PR_HIGH, IDC_PR_LOW, IDC_PR_DELETE_LOW, IDC_PR_MOVE}) {
    if (CWnd* w = GetDlgItem(id)) w->SetTextColor(RGB(0, 0, 255));
  }
  SetDlgItemText(IDC_PR_TWICE, mem->TWICE_PLATE_RECOG != 0 ? kTwice[1] : kTwice[0]);
  SetDlgItemInt(IDC_PR_WIDTH, mem->PLATE_AVERAGE_WIDTH);
  SetDlgItemInt(IDC_PR_HIGH, mem->HIGH_PLATE_GRAY);
  SetDlgItemInt(IDC_PR_LOW, mem->LOW_PLATE_GRAY);
  SetDlgItemInt(IDC_PR_DELETE_LOW, mem->DELETE_LOW_PLATE);
  SetDlgItemText(IDC_PR_IRIS, mem->IRIS_DIRECT_CONTROL != 0 ? kIris[1] : kIris[0]);
  SetDlgItemInt(IDC_PR_MOVE, mem->MOVE_PLATE_XY);
  return TRUE;
}

void CPlateRegionSet::OnConfirm() {
  CLocalMemorySet* mem = m_pEnforceSet->m_pLocalMemorySet;
  // Without a settings object the button does nothing and the dialog stays open.
  if (mem == nullptr) return;
  // Each number is read from at most the first five characters of its field.
  mem->PLATE_AVERAGE_WIDTH = ui::ReadNumber(this, IDC_PR_WIDTH, 5);
  mem->HIGH_PLATE_GRAY = ui::ReadNumber(this, IDC_PR_HIGH, 5);
  mem->LOW_PLATE_GRAY = ui::ReadNumber(this, IDC_PR_LOW, 5);
  mem->DELETE_LOW_PLATE = ui::ReadNumber(this, IDC_PR_DELETE_LOW, 5);
  mem->MOVE_PLATE_XY = ui::ReadNumber(this, IDC_PR_MOVE, 5);
  // Must follow the assignments, since it takes no arguments and saves what the object holds.
  mem->SavePlateRecogInfo();
  EndDialog(1);
}

BOOL CPlateRegionSet::PreTranslateMessage(MSG* msg) {
  // TRUE marks the key as handled, so the base class never gets to treat Escape as a cancel.
  if (msg && msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) return TRUE;
  return CDialog::PreTranslateMessage(msg);
}

void CPlateRegionSet::OnClose() { DestroyWindow(); }
