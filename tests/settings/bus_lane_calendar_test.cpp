// The bus-lane calendar parser: a table of line shapes, then random and truncated texts in
// buffers of their exact size (run under AddressSanitizer, any read or write past a
// line, the text or the table stops the test).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "settings/bus_lane_schedule.h"

namespace {

// Parses `text` from a heap copy of exactly its size into a table of exactly `capacity`.
std::vector<std::string> Parse(const std::string& text, int capacity) {
  std::unique_ptr<char[]> bytes(new char[text.size()]);
  std::memcpy(bytes.get(), text.data(), text.size());
  std::unique_ptr<BusLaneCalendarLine[]> table(new BusLaneCalendarLine[static_cast<size_t>(capacity)]);
  const int kept = ParseBusLaneCalendar(bytes.get(), text.size(), table.get(), capacity);
  EXPECT_GE(kept, 0);
  EXPECT_LE(kept, capacity);
  std::vector<std::string> lines;
  for (int i = 0; i < kept; ++i) {
    EXPECT_EQ(table[i].text[28], '\0');
    lines.emplace_back(table[i].text);
  }
  return lines;
}

TEST(BusLaneCalendar, LineShapes) {
  const std::string good = "2024/05/01 07:00:00 09:00:00";
  struct Case {
    const char* name;
    std::string text;
    int capacity;
    std::vector<std::string> kept;
  };
  const Case cases[] = {
      {"one period", good + "\n", 1, {good}},
      {"CR LF line end", good + "\r\n", 1, {good}},
      {"comment and heading skipped", "# calendar\nDATE START END\n" + good + "\n", 2, {good}},
      {"no final line end", good + "\n" + good, 2, {good}},
      {"short line", "2024/05/01 07:00\n", 1, {}},
      {"long line cut to its period", good + " remark remark remark remark\n", 1, {good}},
      {"letter in a number column", "2024/05/0a 07:00:00 09:00:00\n", 1, {}},
      {"any separators", "2024-05-01T07.00.00-09.00.00\n", 1, {"2024-05-01T07.00.00-09.00.00"}},
      {"more periods than room", good + "\n" + good + "\n" + good + "\n", 2, {good, good}},
      {"no room", good + "\n", 0, {}},
      {"empty", "", 0, {}},
      {"line feeds only", "\n\n\n", 1, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.text, c.capacity), c.kept) << c.name;

  BusLaneCalendarLine line;
  std::memcpy(line.text, good.c_str(), 29);
  const BusLaneCalendarEntry e = MakeBusLaneEntry(line);
  EXPECT_EQ(e.day, 20240501000000);
  EXPECT_EQ(e.start, 20240501070000);
  EXPECT_EQ(e.end, 20240501090000);
}

TEST(BusLaneCalendar, RandomAndTruncatedTextsStayInBounds) {
  std::mt19937 random(20240501);
  const std::string alphabet = "2200000011::// \n\n\r9x";
  for (int round = 0; round < 4000; ++round) {
    const size_t size = random() % 400;
    std::string text(size, ' ');
    for (char& ch : text) {
      ch = (random() % 8 == 0) ? static_cast<char>(random() % 256) : alphabet[random() % alphabet.size()];
    }
    const int capacity = static_cast<int>(random() % 20);
    for (const std::string& kept : Parse(text, capacity)) {
      ASSERT_EQ(kept.size(), 28u);
      EXPECT_EQ(kept.compare(0, 2, "20"), 0);
    }
  }
  // Every prefix of a real calendar, with the station's room of (bytes / 29) records.
  std::string calendar;
  for (int day = 1; day <= 9; ++day) {
    calendar += "2024/05/0" + std::to_string(day) + " 07:00:00 09:00:00\n";
    calendar += "2024/05/0" + std::to_string(day) + " 17:00:00 19:00:00\r\n";
  }
  for (size_t cut = 0; cut <= calendar.size(); ++cut) {
    const std::string prefix = calendar.substr(0, cut);
    const int capacity = static_cast<int>(cut / kBusLaneLineBytes);
    const auto kept = Parse(prefix, capacity);
    size_t complete = 0;
    for (char ch : prefix) complete += ch == '\n';
    EXPECT_EQ(kept.size(), std::min<size_t>(complete, static_cast<size_t>(capacity))) << cut;
  }
}

}  // namespace
