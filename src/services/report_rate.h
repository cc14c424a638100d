// A bound on the rate of a repeated report (a log line, a notice to the watchdog): the
// first occurrence is reported at once, later ones at most once per interval, each report
// with the number of occurrences since the one before. Safe to use from several threads.
#pragma once

#include <cstdint>
#include <mutex>

class CReportRate {
 public:
  explicit CReportRate(uint64_t interval_ms) : m_interval_ms(interval_ms) {}

  // Counts one occurrence. True when it is to be reported now; *count then receives the
  // occurrences since the last report, this one included.
  bool Due(uint32_t* count = nullptr);
  // Starts again: the next occurrence is reported at once (after a recovery).
  void Reset();
  // All occurrences counted.
  uint64_t total() const;

 private:
  const uint64_t m_interval_ms;
  mutable std::mutex m_mutex;
  bool m_reported = false;
  uint64_t m_last_ms = 0;
  uint32_t m_held = 0;
  uint64_t m_total = 0;
};
