// Dialogs built from templates declared as tables in each dialog's own source file:
//
//   const ui::DlgItem kItems[] = {
//       {IDC_LANE, ui::Ctl::Edit, "", 60, 10, 50, 12},
//       {IDOK, ui::Ctl::DefButton, "확   인", 10, 120, 50, 14},
//   };
//   const ui::DlgTemplate kTemplate{148, "기타 기능 설정 ", 300, 140, "굴림", 9, 0, kItems};
//
// Rectangles are in dialog units: x units are a quarter, y units an eighth of the dialog
// font's average character width and height (the conversion of the original platform).
#pragma once

#include <span>
#include <string>

#include "ui/controls.h"
#include "ui/message_box.h"
#include "ui/wnd.h"

namespace ui {

enum class Ctl {
  Static,     // text label (CStatic)
  Icon,       // icon (CStatic::SetIcon)
  Edit,       // CEdit
  Button,     // push button (CButton)
  DefButton,  // default push button: Enter presses it
  Check,      // check box (CButton)
  Radio,      // radio button (CButton); consecutive radios form a group
  Group,      // group box frame with its label (CButton)
  DropList,   // combo box without edit field (CComboBox)
  DropDown,   // combo box with edit field (CComboBox)
  ListBox,    // CListBox
  ListCtrl,   // report view (CListCtrl)
  Progress,   // CProgressCtrl
  Slider,     // CSliderCtrl
  Tab,        // CTabCtrl
};

// Item styles (combine with |).
inline constexpr uint32_t kHidden = 1u << 0;  // created without the visible style
inline constexpr uint32_t kDisabled = 1u << 1;
inline constexpr uint32_t kGroup = 1u << 2;        // a radio that starts a new group
inline constexpr uint32_t kSort = 1u << 3;         // sorted combo or list box
inline constexpr uint32_t kMultiline = 1u << 4;    // edit of several lines
inline constexpr uint32_t kReadOnly = 1u << 5;     // edit
inline constexpr uint32_t kNumber = 1u << 6;       // edit taking digits only
inline constexpr uint32_t kPassword = 1u << 7;     // edit
inline constexpr uint32_t kCenter = 1u << 8;       // text centred (static, edit)
inline constexpr uint32_t kRight = 1u << 9;        // text to the right (static, edit)
inline constexpr uint32_t kWantReturn = 1u << 10;  // multi-line edit keeps Enter
inline constexpr uint32_t kVertical = 1u << 11;    // slider or progress bar upright
inline constexpr uint32_t kBorder = 1u << 12;      // static with a sunken frame

// One control. For combo and list boxes the label holds initial items separated by
// line feeds; for a tab control its tab labels; for a list control its column headings.
struct DlgItem {
  int id;  // -1 for labels that code never reaches
  Ctl kind;
  const char* text;
  int x, y, cx, cy;  // dialog units
  uint32_t style = 0;
};

// Dialog styles.
inline constexpr uint32_t kDlgVisible = 1u << 0;  // a modeless dialog shows when created
inline constexpr uint32_t kDlgChild = 1u << 1;    // a child inside its parent, no frame
inline constexpr uint32_t kDlgNoClose = 1u << 2;  // no close box
inline constexpr uint32_t kDlgTopMost = 1u << 3;  // above other windows

struct DlgTemplate {
  int id;
  const char* caption;  // CP949
  int cx, cy;           // dialog units
  const char* font_face;
  int font_points;
  uint32_t style;
  std::span<const DlgItem> items;
};

// Pixels per dialog unit of a template's font: x = units * base_x / 4, y = units * base_y / 8.
struct DialogBaseUnits {
  int base_x;
  int base_y;
};
DialogBaseUnits BaseUnitsOf(const DlgTemplate& tpl);
RECT DialogUnitsToPixels(const DialogBaseUnits& base, int x, int y, int cx, int cy);

class CDialog;

struct CDataExchange {
  BOOL m_bSaveAndValidate;  // TRUE: controls to members; FALSE: members to controls
  CDialog* m_pDlgWnd;
};

class CDialog : public CWnd {
 public:
  explicit CDialog(const DlgTemplate& tpl, CWnd* parent = nullptr);
  ~CDialog() override;

  // Runs the dialog modally: returns the EndDialog result, -1 when it cannot be made.
  // GUI thread.
  virtual INT_PTR DoModal();
  // Creates the modeless dialog (shown when the template has kDlgVisible). GUI thread.
  virtual BOOL Create(CWnd* parent = nullptr);
  // Ends a modal run with the result; hides a modeless dialog. Any thread.
  void EndDialog(int result);

  virtual BOOL OnInitDialog();  // default: UpdateData(FALSE); TRUE
  virtual void OnOK();          // default: UpdateData(TRUE), EndDialog(IDOK)
  virtual void OnCancel();      // default: EndDialog(IDCANCEL)
  virtual void DoDataExchange(CDataExchange* dx);
  BOOL UpdateData(BOOL save_and_validate = TRUE);

  const DlgTemplate& GetTemplate() const { return tpl_; }
  // Dialog units to pixels with this dialog's font.
  void MapDialogRect(RECT* rect) const;
  // The push button that Enter presses (the template's DefButton, else IDOK).
  int GetDefID() const { return def_id_; }
  void SetDefID(int id) { def_id_ = id; }
  bool IsModal() const { return modal_; }

 protected:
  void OnClose() override;  // as Cancel
  BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;

 private:
  BOOL CreateDialogWindow(CWnd* parent);
  const DlgTemplate& tpl_;
  CWnd* parent_;
  int def_id_ = 1;
  bool modal_ = false;
  struct ModalState;
  std::unique_ptr<ModalState> modal_state_;
};

// Data exchange between controls and members, as the original class library's.
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
void DDX_Text(CDataExchange* dx, int id, std::string& value);
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Check(CDataExchange* dx, int id, int& value);
void DDX_CBIndex(CDataExchange* dx, int id, int& index);
void DDX_LBIndex(CDataExchange* dx, int id, int& index);
// The checked radio of the group that starts at id (-1 when none).
void DDX_Radio(CDataExchange* dx, int id, int& value);

}  // namespace ui

using ui::CDataExchange;
using ui::CDialog;
using ui::DDX_CBIndex;
using ui::DDX_Check;
using ui::DDX_Control;
using ui::DDX_LBIndex;
using ui::DDX_Radio;
using ui::DDX_Text;
