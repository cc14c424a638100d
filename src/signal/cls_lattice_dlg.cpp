// The window of the capture board's control object: the template and its commands.
#include <cstdio>
#include <string>

#include "platform/trace.h"
#include "settings/local_info_set.h"
#include "settings/local_memory_set.h"
#include "signal/cls_lattice.h"
#include "ui/controls.h"
#include "ui/dialog_helpers.h"
#include "ui/file_dialog.h"

namespace {

using ui::Ctl;

// One row of the decoder group: label, slider and read-only edit, as three table entries. The last
// has no trailing comma, so the place of use supplies it. With y = 36 the label sits at 39, the
// slider at 36 and the edit at 37, which lines up their text.
#define SLIDER(label, id, edit, y)                                     \
  {-1, Ctl::Static, label, 8, y + 3, 44, 8}, {id, Ctl::Slider, "", 54, y, 150, 14}, \
  {edit, Ctl::Edit, "", 208, y + 1, 30, 12, ui::kCenter | ui::kReadOnly}

const ui::DlgItem kItems[] = {
    {IDC_CLS_STOP, Ctl::Button, "CLS Stop", 8, 6, 54, 14},
    {IDC_CLS_START, Ctl::Button, "CLS Start", 66, 6, 54, 14},
    {IDC_CLS_RESET, Ctl::Button, "CLS Reset", 124, 6, 54, 14},
    {IDC_CLS_IMAGE_SAVE, Ctl::Button, "Image Save", 182, 6, 56, 14},
    {-1, Ctl::Group, "Decoder", 4, 24, 240, 136},
    SLIDER("Brightness", IDC_CLS_BRIGHTNESS, IDC_CLS_EDIT_BRIGHTNESS, 36),
    SLIDER("Contrast", IDC_CLS_CONTRAST, IDC_CLS_EDIT_CONTRAST, 54),
    SLIDER("Color_U", IDC_CLS_COLOR_U, IDC_CLS_EDIT_COLOR_U, 72),
    SLIDER("Color_V", IDC_CLS_COLOR_V, IDC_CLS_EDIT_COLOR_V, 90),
    SLIDER("HUE", IDC_CLS_HUE, IDC_CLS_EDIT_HUE, 108),
    SLIDER("Sharpness", IDC_CLS_SHARPNESS, IDC_CLS_EDIT_SHARPNESS, 126),
    {IDC_CLS_DEFAULT, Ctl::Button, "Default Set", 8, 143, 60, 14},
    {IDC_CLS_DAY_NIGHT, Ctl::DropList, "", 100, 144, 60, 60},
    {IDC_CLS_SET_SAVE, Ctl::Button, "Set Save", 170, 143, 68, 14},
    {-1, Ctl::Group, "Mjpg", 4, 162, 240, 56},
    {IDC_CLS_FILE_OPEN, Ctl::Button, "FileOpen", 8, 174, 54, 14},
    {IDC_CLS_RUN_STOP, Ctl::Button, "Run_Stop", 66, 174, 54, 14},
    {IDC_CLS_MJPG_START, Ctl::Button, "Mjpg Start", 124, 174, 56, 14},
    {IDC_CLS_MJPG_STOP, Ctl::Button, "Mjpg Stop", 184, 174, 56, 14},
    {IDC_CLS_BACK5, Ctl::Button, "<5", 8, 196, 42, 14},
    {IDC_CLS_PLAY_BACK, Ctl::Button, "<", 54, 196, 42, 14},
    {IDC_CLS_PLAY, Ctl::Button, ">", 100, 196, 42, 14},
    {IDC_CLS_FAST, Ctl::Button, ">>", 146, 196, 42, 14},
    {IDC_CLS_STEP5, Ctl::Button, "5>", 192, 196, 48, 14},
    {IDC_CLS_CLOSE, Ctl::Button, "Close", 184, 224, 56, 16},
};

#undef SLIDER

const ui::DlgTemplate kTemplate{196, "CLS Control", 248, 246, "굴림", 9, 0, kItems};

// The range also tells how a held byte is read: a negative low means signed. The mask is the bit
// handed to ProgramDecoder.
struct SliderInfo {
  int id, edit, low, high, mask;
};
// The order is fixed: ShowValues and OnSliderMoved pair these rows by position with their own
// lists of six values, so a row moved here must move there too. Sharpness has mask 0 because it
// goes through ProgramSharpness.
constexpr SliderInfo kSliders[] = {
    {IDC_CLS_BRIGHTNESS, IDC_CLS_EDIT_BRIGHTNESS, -127, 127, 1}, {IDC_CLS_CONTRAST, IDC_CLS_EDIT_CONTRAST, 0, 255, 2},
    {IDC_CLS_COLOR_U, IDC_CLS_EDIT_COLOR_U, 0, 255, 4},          {IDC_CLS_COLOR_V, IDC_CLS_EDIT_COLOR_V, 0, 255, 8},
    {IDC_CLS_HUE, IDC_CLS_EDIT_HUE, -127, 127, 16},              {IDC_CLS_SHARPNESS, IDC_CLS_EDIT_SHARPNESS, 0, 15, 0},
};

// The index in this list is the night flag that OnSetSave works with: 0 day, 1 night.
const char* const kDayNight[] = {"Day", "Night"};

// The held byte as the slider shows it: brightness and hue are signed.
int Shown(int value, int low) { return low < 0 ? static_cast<signed char>(value & 0xFF) : value & 0xFF; }

}  // namespace

CNClsLatticeDlg::CNClsLatticeDlg(CLocalInfoSet* settings, CClsLattice* lattice, CWnd* parent)
    : CDialog(kTemplate, parent), m_pEnforceSet(settings), m_pLattice(lattice) {
  MapClicked(IDC_CLS_STOP, [this] {
    if (m_pLattice) m_pLattice->StopCapture();
  });
  MapClicked(IDC_CLS_START, [this] {
    if (!m_pLattice) return;
    m_pLattice->GetVideoSync();
    m_pLattice->InitVideoChannels();
  });
  MapClicked(IDC_CLS_RESET, [this] {
    if (!m_pLattice) return;
    m_pLattice->GetVideoSync();
    m_pLattice->DecoderReset();
  });
  MapClicked(IDC_CLS_IMAGE_SAVE, [this] {
    if (m_pLattice) m_pLattice->RequestTestPicture(2);
  });
  MapClicked(IDC_CLS_DEFAULT, [this] { DefaultSet(); });
  MapClicked(IDC_CLS_SET_SAVE, [this] { OnSetSave(); });
  MapClicked(IDC_CLS_CLOSE, [this] { ShowWindow(SW_HIDE); });
  MapClicked(IDC_CLS_FILE_OPEN, [this] { OnFileOpen(); });
  MapClicked(IDC_CLS_RUN_STOP, [this] {
    if (m_pLattice) m_pLattice->PauseMjpg(0);
  });
  // The period is set back to 30 ms first, because ">>" leaves it at 5. Reverse play keeps
  // whatever period is set.
  MapClicked(IDC_CLS_PLAY, [this] {
    if (!m_pLattice) return;
    m_pLattice->SetReplayPeriod(30);
    m_pLattice->PlayMjpg(0);
  });
  MapClicked(IDC_CLS_PLAY_BACK, [this] {
    if (m_pLattice) m_pLattice->PlayMjpg(1);
  });
  // Changes only the period; it neither starts the replay nor turns its direction.
  MapClicked(IDC_CLS_FAST, [this] {
    if (m_pLattice) m_pLattice->SetReplayPeriod(5);
  });
  // ReplayStep takes no direction, so it is passed with the pause, which has to come before the
  // five steps.
  auto steps = [this](int direction) {
    if (!m_pLattice) return;
    m_pLattice->PauseMjpg(direction);
    for (int i = 0; i < 5; ++i) m_pLattice->ReplayStep();
  };
  // The handlers hold their own copy of the local lambda; a reference to it would dangle once the
  // constructor returns.
  MapClicked(IDC_CLS_STEP5, [steps] { steps(0); });
  MapClicked(IDC_CLS_BACK5, [steps] { steps(1); });
  MapClicked(IDC_CLS_MJPG_START, [this] {
    if (m_pLattice) m_pLattice->StartMjpgRecording();
  });
  MapClicked(IDC_CLS_MJPG_STOP, [this] {
    if (m_pLattice) m_pLattice->StopMjpgRecording();
  });
  // All sliders report through this one message: lparam holds the slider's window handle and the
  // low word of wparam the scroll code. The position is read from the control, since the message
  // carries one only for thumb moves.
  MapMessage(WM_HSCROLL, [this](WPARAM wparam, LPARAM lparam) -> LRESULT {
    const HWND from = reinterpret_cast<HWND>(lparam);
    for (const SliderInfo& s : kSliders) {
      CWnd* w = GetDlgItem(s.id);
      if (w && w->GetSafeHwnd() == from) {
        auto* slider = dynamic_cast<CSliderCtrl*>(w);
        OnSliderMoved(s.id, LOWORD(wparam), slider ? slider->GetPos() : 0);
        break;
      }
    }
    return 0;
  });
}

BOOL CNClsLatticeDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_nChannel = 0;
  // The ranges must be set before ShowValues, because a slider limits a position to its current
  // range.
  for (const SliderInfo& s : kSliders) {
    if (auto* slider = dynamic_cast<CSliderCtrl*>(GetDlgItem(s.id))) {
      slider->SetRange(s.low, s.high);
      slider->SetTicFreq(5);
    }
  }
  ui::AddTable(this, IDC_CLS_DAY_NIGHT, ui::TextTable{kDayNight, 2}, 2);
  ui::SetSel(this, IDC_CLS_DAY_NIGHT, 0);
  ShowValues();
  return TRUE;
}

void CNClsLatticeDlg::ShowValues() {
  // Values can be set before the window exists; they stay in m_Values and OnInitDialog shows them.
  if (GetSafeHwnd() == nullptr) return;
  const ChannelValues& v = m_Values[m_nChannel & 3];
  const int values[6] = {v.brightness, v.contrast, v.colour_u, v.colour_v, v.hue, v.sharpness};
  for (int k = 0; k < 6; ++k) {
    // A held 246 shows as -10 for brightness and as 246 for contrast. A brightness held as -10
    // after a slider move also shows as -10, because only the low byte counts.
    const int shown = Shown(values[k], kSliders[k].low);
    if (auto* slider = dynamic_cast<CSliderCtrl*>(GetDlgItem(kSliders[k].id))) slider->SetPos(shown);
    char text[16];
    std::snprintf(text, sizeof(text), "%d", shown);
    SetDlgItemText(kSliders[k].edit, text);
  }
}

void CNClsLatticeDlg::OnSliderMoved(int id, UINT code, int pos) {
  // The end-of-scroll code 8 is dropped here too, so releasing the slider does not program the
  // decoder again.
  if (code > 5) return;  // only line, page and thumb moves
  ChannelValues& v = m_Values[m_nChannel & 3];
  for (const SliderInfo& s : kSliders) {
    if (s.id != id) continue;
    if (pos < s.low) pos = s.low;
    if (pos > s.high) pos = s.high;
    // The row's distance from the start of kSliders picks the target, so the loop variable must
    // stay a reference; a copy would give a meaningless index.
    int* targets[6] = {&v.brightness, &v.contrast, &v.colour_u, &v.colour_v, &v.hue, &v.sharpness};
    *targets[&s - kSliders] = pos;
    char text[16];
    std::snprintf(text, sizeof(text), "%d", pos);
    SetDlgItemText(s.edit, text);
    // The mask limits the write to the value that moved. For sharpness it is 0, which selects none
    // of the five, and the next line does the write.
    ProgramDecoder(m_nChannel, s.mask, v.brightness, v.contrast, v.hue, v.colour_u, v.colour_v);
    if (s.id == IDC_CLS_SHARPNESS) ProgramSharpness(m_nChannel, v.sharpness);
    return;
  }
}

// Stores channel 0's values as the day or night set, as the list selects. Without a settings
// object or a selection nothing is changed.
void CNClsLatticeDlg::OnSetSave() {
  CLocalMemorySet* m = m_pEnforceSet ? m_pEnforceSet->m_pLocalMemorySet : nullptr;
  const int night = ui::GetSel(this, IDC_CLS_DAY_NIGHT);
  if (m == nullptr || night < 0) return;
  const ChannelValues& v = m_Values[0];
  if (night == 0) {
    m->DAY_CLS_COLOR_BRIGHTNESS = v.brightness;
    m->DAY_CLS_COLOR_CONTRAST = v.contrast;
    m->DAY_CLS_COLOR_U = v.colour_u;
    m->DAY_CLS_COLOR_V = v.colour_v;
    m->DAY_CLS_COLOR_HUE = v.hue;
    m->DAY_CLS_COLOR_SHARPNESS = v.sharpness;
  } else {
    m->NIGHT_CLS_COLOR_BRIGHTNESS = v.brightness;
    m->NIGHT_CLS_COLOR_CONTRAST = v.contrast;
    m->NIGHT_CLS_COLOR_U = v.colour_u;
    m->NIGHT_CLS_COLOR_V = v.colour_v;
    m->NIGHT_CLS_COLOR_HUE = v.hue;
    m->NIGHT_CLS_COLOR_SHARPNESS = v.sharpness;
  }
  // Comes last, after the fields of the chosen set are filled in.
  m->SaveClsColorInfo(night);
}

bool CNClsLatticeDlg::ChooseRecording(std::string* path) {
  return ui::ChooseOpenFile("Mjpg Files", "*.mjpg", "d:/M3QT2/ImgData", path);
}

void CNClsLatticeDlg::OnFileOpen() {
  std::string path;
  // A cancelled choice ends here, before the current replay is touched.
  if (!m_pLattice || !ChooseRecording(&path)) return;
  if (!m_pLattice->OpenRecordingForReplay(path.c_str())) platform::DebugTraceF("[CLS] cannot open %s", path.c_str());
}

// The base handler is not called, so the window and its controls live on and can be shown again.
void CNClsLatticeDlg::OnClose() { ShowWindow(SW_HIDE); }

// Esc arrives here rather than in OnClose, and must not end the dialog either.
void CNClsLatticeDlg::OnCancel() { ShowWindow(SW_HIDE); }
