// The state of the main dialog's own controls: button texts, enabled, shown and checked
// states, the picture of the lane-mode button and the items appended to the menu bar.
//
// The main dialog's handlers set and read the controls through this model, from its own
// thread; the main window that draws them follows the model through the observer, which
// is called after every change with the control number.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// Controls of the main dialog that the station's handlers use.
inline constexpr int IDC_LANE_MODE = 1035;        // bitmap button of camera one's lane mode
inline constexpr int IDC_LOOP_OFF = 1037;         // "OFF": the loop state text
inline constexpr int IDC_FILE_SAVE = 1104;        // "A" / "M": file saving
inline constexpr int IDC_DCAM_TWO = 1034;         // "DCam #2"
inline constexpr int IDC_TEST_CAPTURE_TWO = 1222; // "Test Capture_2"
inline constexpr int IDC_TEST_TR1 = 1430;         // "TR1"
inline constexpr int IDC_TEST_TR2 = 1431;         // "TR2"
inline constexpr int IDC_TEST_SL = 1432;          // "SL"
inline constexpr int IDC_PLATE_REGION_ONE = 1455; // check box: plate-region image of camera one
inline constexpr int IDC_PLATE_REGION_TWO = 1456; // check box: of camera two
inline constexpr int IDC_LATTICE_CHECK = 1457;    // check box: capture-board counter check

// Label bitmaps of the lane-mode button for the modes 0 to 5.
inline constexpr int kLaneModeBitmaps[6] = {144, 136, 141, 139, 143, 134};

class CMainControls {
 public:
  CMainControls();

  void SetText(int id, const std::string& text);
  std::string Text(int id) const;
  void Enable(int id, bool enable);
  bool Enabled(int id) const;
  void Show(int id, bool show);
  bool Visible(int id) const;
  void SetCheck(int id, int check);
  int Check(int id) const;
  // The bitmap resource shown on a button; 0 for none.
  void SetBitmap(int id, int resource);
  int Bitmap(int id) const;

  // An item appended to the menu bar (command id, text).
  void AppendMenuItem(int command, const std::string& text);
  std::vector<std::pair<int, std::string>> MenuItems() const;

  using Observer = std::function<void(int id)>;
  void SetObserver(Observer observer);

 private:
  struct Control {
    std::string text;
    bool enabled = true;
    bool visible = true;
    int check = 0;
    int bitmap = 0;
  };
  Control Get(int id) const;
  template <typename Change>
  void Update(int id, Change&& change);

  mutable std::mutex mutex_;
  std::map<int, Control> controls_;
  std::vector<std::pair<int, std::string>> menu_items_;
  Observer observer_;
};
