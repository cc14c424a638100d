/*
 * Decides under one mutex whether an occurrence is reported now or only counted towards the next
 * report.
 */
#include "services/report_rate.h"

#include "platform/clock.h"

bool CReportRate::Due(uint32_t* count) {
  const uint64_t now = platform::CurrentClock().NowMs();
  std::lock_guard<std::mutex> lock(m_mutex);
  ++m_total;
  ++m_held;
  // With an interval of 1000 and a report at 5000, calls at 5400 and 5999 are held and one at 6000
  // reports 3.
  if (m_reported && now - m_last_ms < m_interval_ms) return false;
  m_reported = true;
  m_last_ms = now;
  if (count != nullptr) *count = m_held;
  m_held = 0;
  return true;
}

void CReportRate::Reset() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Occurrences held so far drop out of the next count but stay in m_total.
  m_reported = false;
  m_held = 0;
}

uint64_t CReportRate::total() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_total;
}
