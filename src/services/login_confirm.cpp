/*
 * Decides whether a protected change may go ahead and logs the outcome. When the settings ask for
 * no login, the change passes at once; otherwise the box comes first and the login second. The
 * login's ID and remark are then read from the settings object and put into the log lines by
 * FillLoginLine.
 */
#include "services/login_confirm.h"

#include <cstring>

#include "platform/trace.h"
#include "services/file_manage.h"
#include "settings/local_info_set.h"
#include "settings/shared_word.h"
#include "ui/message_box.h"

namespace {

void Log(CFileManage* log, const std::string& line) {
  if (log && !line.empty()) log->WriteSystemLog(0, line.c_str());
}

// The length stops at the array's size, so a field filled to its last byte without a terminator is
// not read past.
std::string Bounded(const char* text, size_t capacity) { return std::string(text, strnlen(text, capacity)); }

}  // namespace

bool ProtectedChangeNeedsLogin(const CLocalInfoSet& settings) {
  return settings::LoadShared(settings.OPERATION_MODE) == 0 && settings::LoadShared(settings.LOGIN_USE) == 1;
}

std::string FillLoginLine(const std::string& line, const char* id, const char* remark) {
  std::string out;
  const char* values[2] = {id ? id : "", remark ? remark : ""};
  int next = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    // Inserted values are not scanned again, and a third "%s" is copied unchanged.
    if (line[i] == '%' && i + 1 < line.size() && line[i + 1] == 's' && next < 2) {
      out += values[next++];
      ++i;
    } else {
      out += line[i];
    }
  }
  return out;
}

bool ConfirmProtectedChange(CLocalInfoSet& settings, CLoginConfirm* login, CFileManage* log,
                            const LoginConfirmTexts& texts, HWND owner) {
  if (!ProtectedChangeNeedsLogin(settings)) {
    Log(log, texts.plain_line);
    return true;
  }
  if (ui::ShowMessageBox(owner, texts.question, "", MB_OKCANCEL | MB_ICONSTOP) != IDOK) {
    Log(log, texts.cancel_line);
    return false;
  }
  // Must run before the two reads below, since a successful login stores the ID and remark they
  // fetch.
  const bool ok = login != nullptr && login->LoginSucceeded();
  const std::string id = Bounded(settings.szLoginId, sizeof(settings.szLoginId));
  const std::string remark = Bounded(settings.szLoginNote, sizeof(settings.szLoginNote));
  if (!ok) {
    Log(log, FillLoginLine(texts.refused_line, id.c_str(), remark.c_str()));
    return false;
  }
  if (!texts.accepted.empty()) platform::DebugTrace(texts.accepted);
  Log(log, FillLoginLine(texts.logged_line, id.c_str(), remark.c_str()));
  Log(log, FillLoginLine(texts.done_line, id.c_str(), remark.c_str()));
  return true;
}
