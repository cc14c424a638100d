// A scripted operator login for the dialogs' protected changes, and a snapshot of a
// station's settings files to check that a refused change left them byte for byte.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "services/login_confirm.h"
#include "support/test_support.h"

namespace tvtest {

class ScriptedLogin : public CLoginConfirm {
 public:
  explicit ScriptedLogin(bool succeed = true) : succeed_(succeed) {}
  bool LoginSucceeded() override {
    ++runs;
    return succeed_;
  }
  void Set(bool succeed) { succeed_ = succeed; }
  int runs = 0;

 private:
  bool succeed_;
};

// Every file under `folder` with its bytes.
inline std::map<std::string, std::string> SnapshotFiles(const std::string& folder) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    if (e.is_regular_file()) out[e.path().string()] = ReadFileBytes(e.path().string());
  }
  return out;
}

}  // namespace tvtest
