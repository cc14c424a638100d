/*
 * Holds the control states in a map guarded by one mutex. Setters go through Update, which changes
 * one entry and then calls the observer; getters return copies made by Get.
 */
#include "app/dialog_controls.h"

CMainControls::CMainControls() {
  // The template's texts of the controls whose text the handlers change.
  controls_[IDC_LOOP_OFF].text = "OFF";
  controls_[IDC_FILE_SAVE].text = "A";
}

CMainControls::Control CMainControls::Get(int id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = controls_.find(id);
  // An unknown control reads as the default state, enabled and visible, and no entry is created
  // for it.
  return it == controls_.end() ? Control{} : it->second;
}

template <typename Change>
void CMainControls::Update(int id, Change&& change) {
  Observer observer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    change(controls_[id]);
    // The observer is copied under the lock but called after it is released. It may therefore read
    // the controls itself; under the lock, that would block on the non-recursive mutex.
    observer = observer_;
  }
  if (observer) observer(id);
}

void CMainControls::SetText(int id, const std::string& text) {
  Update(id, [&](Control& c) { c.text = text; });
}
std::string CMainControls::Text(int id) const { return Get(id).text; }

void CMainControls::Enable(int id, bool enable) {
  Update(id, [&](Control& c) { c.enabled = enable; });
}
bool CMainControls::Enabled(int id) const { return Get(id).enabled; }

void CMainControls::Show(int id, bool show) {
  Update(id, [&](Control& c) { c.visible = show; });
}
bool CMainControls::Visible(int id) const { return Get(id).visible; }

void CMainControls::SetCheck(int id, int check) {
  Update(id, [&](Control& c) { c.check = check; });
}
int CMainControls::Check(int id) const { return Get(id).check; }

void CMainControls::SetBitmap(int id, int resource) {
  Update(id, [&](Control& c) { c.bitmap = resource; });
}
int CMainControls::Bitmap(int id) const { return Get(id).bitmap; }

void CMainControls::AppendMenuItem(int command, const std::string& text) {
  Observer observer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    menu_items_.emplace_back(command, text);
    observer = observer_;
  }
  // Here the observer gets the command id, not a control number.
  if (observer) observer(command);
}

std::vector<std::pair<int, std::string>> CMainControls::MenuItems() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return menu_items_;
}

void CMainControls::SetObserver(Observer observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  observer_ = std::move(observer);
}
