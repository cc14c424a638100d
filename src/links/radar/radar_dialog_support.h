// What the radar windows share: their lists over the window's controls, kept bounded,
// and the reading of edits with a range check before anything is stored or sent.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "links/radar/radar_interfaces.h"
#include "links/radar/udp_radar_frame.h"
#include "ui/dialog.h"

class CLocalMemorySet;

// The lists and texts of a radar window. List boxes keep at most about 1,500 lines: when
// a box has taken 1,501 lines since its last trim, the lines from the 501st on (counted
// from the newest) go and its count becomes 1,000. List controls keep their newest 300
// rows once they have taken 501 rows. Calls may come from any thread.
class CDialogRadarLists : public CRadarLists {
 public:
  static constexpr int kTextTrigger = 1500;
  static constexpr int kTextKeepFrom = 500;
  static constexpr int kTextDeletes = 1000;
  static constexpr int kTextCountAfter = 1000;
  static constexpr int kRowTrigger = 500;
  static constexpr int kRowKeep = 300;

  explicit CDialogRadarLists(CWnd* window) : m_pWindow(window) {}

  void InsertText(int id, const char* text) override;
  void AppendText(int id, const char* text) override;
  void ClearList(int id) override;
  void InsertRow(int id, const std::vector<std::string>& cells) override;
  void SetControlText(int id, const char* text) override;
  // Lines or rows a list took since its last trim.
  int Count(int id);

 private:
  CWnd* m_pWindow;
  std::mutex m_mutex;
  std::map<int, int> m_count;
};

// What a test or the demo may change in how a radar window reaches its radar.
struct RadarDialogOptions {
  CRadarTriggerSink* sink = nullptr;  // null: the DTU object given to the constructor
  int tcp_port = 7;                   // the Byda radars' TCP port
  UdpRadarEndpoint udp;               // the UDP radars' ports
};

namespace radarui {

// Reads the edit's text (at most 23 characters) as a whole number or a decimal. A text
// that is not a number, or a number outside lo..hi, is refused: a message box names the
// field and its range, and false is returned with *out untouched.
bool ReadInt(const CWnd* window, int id, int lo, int hi, const char* label, int* out);
bool ReadDecimal(const CWnd* window, int id, double lo, double hi, const char* label, float* out);

void SetInt(CWnd* window, int id, int value);
void SetDecimal(CWnd* window, int id, const char* format, double value);

// The columns of a report list: grid lines, full-row select, the background colour and
// the headings with their widths.
void SetupReportList(CWnd* window, int id, const std::vector<std::pair<const char*, int>>& columns,
                     COLORREF background);

// The ratio pairs the radar windows edit: the speed ratios (SPD_RATIO_1/2) or the
// radar's own (RADAR_SPD_RATIO_1/2) of the shared imaging settings.
enum class RatioPair { kSpeed, kRadar };

// The lane edits of a ratio pair a window reads; a lane not read keeps its stored value.
struct RatioEdits {
  int lane1_id;
  bool lane1;
  int lane2_id;
  bool lane2;
};

// The ratio edits of one radar's window on a two-radar station: radar 1 (0) edits lane 1;
// lane 2 is radar 2's, or radar 1's when it serves both lanes (RADAR_NUMBER 1).
RatioEdits RadarLaneEdits(int radar, int radar_number, int lane1_id, int lane2_id);

// Reads the lane edits (range-checked; a refused edit stores nothing), then stores both
// ratios of the pair in the shared settings and saves them to the file.
void SetRatioPair(CWnd* window, CLocalMemorySet* mem, RatioPair pair, const RatioEdits& edits);

// Flips the radar-info-save switch (*flag), stores and saves it and checks the box.
void ToggleRadarInfoSave(CWnd* window, CLocalMemorySet* mem, int check_id, int* flag);

}  // namespace radarui

// Ranges of the radar settings the windows edit.
namespace radarrange {
inline constexpr int kDetectLengthMin = 5;  // the record window starts 5 m before it
inline constexpr int kDetectLengthMax = 250;
inline constexpr double kRatioMin = 0.01;
inline constexpr double kRatioMax = 10.0;
inline constexpr int kPercentMax = 100;
}  // namespace radarrange
