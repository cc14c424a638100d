// CDtuInOutDlg: the running log of what the DTUs and the decisions report per vehicle,
// "Dtu In/Out" (template 173). The upper list takes camera one's rows, the lower one
// camera two's; with the log switch on every row is also appended to the day's CSV file
// of its list (d:/System_Log/<year>/<yyyymmdd>_dtu1.csv or _dtu2.csv; the year folder is
// made when missing). Rows come from the decision threads and the DTU receive threads at
// once: each row (its cells, its count and its CSV line) is added under the list's lock.
#pragma once

#include <mutex>
#include <string>

#include "links/dtu/dtu_interfaces.h"
#include "services/vehicle_record.h"
#include "ui/dialog.h"

class CLocalInfoSet;

enum DtuInOutControl : int {
  IDC_INOUT_LOG_SAVE = 1369,
  IDC_INOUT_JPG_SAVE = 1371,
  IDC_INOUT_SETTING = 1431,
  IDC_INOUT_DEBUG_VIEW = 1372,
  IDC_INOUT_LIST_ONE = 1368,
  IDC_INOUT_LIST_TWO = 1370,
};

inline constexpr const char* kDtuInOutTitle = "Dtu In/Out";

// The texts of a row: the cells shown (the first `shown` of them) and the CSV text.
struct DtuInOutRow {
  std::string cells[18];
  int cell_count = 0;
  std::string csv;
};
DtuInOutRow DtuVehicleRow(int camera, const DtuInfoLoop& r, const char* text);
DtuInOutRow DtuDataRow(int camera, const DtuInfo& r, const char* text);

class CDtuInOutDlg : public CDialog, public CDtuInOutList {
 public:
  static constexpr int kTrimAbove = 500;  // rows added since the last trim
  static constexpr int kKeepRows = 300;

  explicit CDtuInOutDlg(CLocalInfoSet* settings, CWnd* parent = nullptr);
  ~CDtuInOutDlg() override;

  BOOL OnInitDialog() override;

  // Any thread.
  void InsertVehicleListOne(int camera, const DtuInfoLoop* record, const char* text) override;
  void InsertVehicleListTwo(int camera, const DtuInfoLoop* record, const char* text);
  void InsertDtuDataListOne(int camera, const DtuInfo* record, const char* text) override;
  void InsertDtuDataListTwo(int camera, const DtuInfo* record, const char* text) override;

  int LogSwitch() const;
  int JpgSwitch() const;

 protected:
  void OnClose() override;  // hides

 private:
  struct List {
    std::mutex mutex;
    int count = 0;  // rows added since the last trim
    int rows = 0;   // rows in the control
  };
  void AddRow(int which, const DtuInOutRow& row);

  CLocalInfoSet* m_pEnforceSet;
  List m_list[2];
  mutable std::mutex m_switchMutex;
  int m_nLogSave = 0;
  int m_nJpgSave = 0;
};
