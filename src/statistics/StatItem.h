#pragma once
// One statistics record: a finished (or broken-off) attempt at a test. The
// testers fill it; the statistics store keeps and returns it unchanged. All
// texts are Windows-1251.

#include <cstdint>
#include <string>

#include "model/UtilsUnit.h"

namespace orv {

struct TStatItem {
  std::string FIO;         // the test-taker's full name as typed at login
  std::string OtherInf;    // the additional login field (group, branch...)
  std::string TestName;    // the title of the test
  std::string DateOfTest;  // start of the attempt, locale date and time
  std::string TimeOfTest;  // duration (FormatSeconds); "0" until the end
  std::string BonusSys;    // greatest possible mark, decimal
  std::string Mark;        // mark obtained, decimal; "0" until the end
  std::string Interrupt;   // "Да", "Нет" or "Обрыв соединения"
  std::string HostName;    // where the attempt took place
  std::string LogOfTest;   // the attempt's log, CR LF ended lines
  // Set when read: the record was written by another installation.
  bool OtherComputer = false;

  friend bool operator==(const TStatItem&, const TStatItem&) = default;
};

// The ten text fields in stored order, for code that walks them (the store,
// exports, JSON).
inline constexpr std::string TStatItem::*kStatItemFields[10] = {
    &TStatItem::FIO,        &TStatItem::OtherInf, &TStatItem::TestName, &TStatItem::DateOfTest,
    &TStatItem::TimeOfTest, &TStatItem::BonusSys, &TStatItem::Mark,     &TStatItem::Interrupt,
    &TStatItem::HostName,   &TStatItem::LogOfTest};

// Their names, as used for keys of exchanged records.
inline constexpr const char* kStatItemFieldNames[10] = {
    "FIO",      "OtherInf", "TestName",  "DateOfTest", "TimeOfTest",
    "BonusSys", "Mark",     "Interrupt", "HostName",   "LogOfTest"};

// The forms every program writes into a record, so that records of the local
// tester, the server and the tools read alike and sort alike whatever the
// locale of the process that wrote them: the suite's own Russian forms.
// DateOfTest: the start of the attempt as "DD.MM.YYYY HH:MM:SS".
std::string StatDateText(const LocalDateTime& t);
// TimeOfTest: the duration as "%d мин %d сек", minutes always written.
std::string StatDurationText(std::int64_t seconds);
// The time in front of each line of LogOfTest: "HH:MM:SS".
std::string StatTimeText(const LocalDateTime& t);

}  // namespace orv
