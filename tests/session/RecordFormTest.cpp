// Every program writes a record's date, duration and log times in one form:
// the local tester's engine and the network server, given the same clock,
// write the same texts, whatever locale the process runs under.

#include <gtest/gtest.h>

#include "SessionFakes.h"
#include "model/Cp1251.h"
#include "net/HalyardServer.h"
#include "session/LocalQuestionSource.h"
#include "session/SessionEngine.h"
#include "statistics/StatItem.h"

namespace orv {
namespace {

using namespace orv::literals;

// The time at the start of each event line of a record's log (the lines of
// an answer text in between start otherwise).
std::vector<std::string> LogTimes(const std::string& log) {
  std::vector<std::string> times;
  for (const std::string& line : SplitLines(log))
    if (!line.empty() && line[0] >= '0' && line[0] <= '9')
      times.push_back(line.substr(0, line.find(' ', line.find(' ') + 1)));
  return times;
}

TEST(RecordForm, EngineAndServerWriteTheSameFormsForTheSameClock) {
  // Locales of the kind a process may inherit; none may change the record.
  const LocaleFormats locales[] = {
      {'.', "%m/%d/%y", "%I:%M:%S %p"},  // en_US
      {',', "%d %b %Y", "%H:%M:%S"},     // what Qt's English locale gave
      {',', "%d.%m.%Y", "%H:%M:%S"},
  };
  for (const LocaleFormats& locale : locales) {
    SCOPED_TRACE(locale.ShortDateFormat + " " + locale.LongTimeFormat);
    SetLocale(locale);

    test::EngineRig rig;
    rig.clock.now = {2026, 12, 2, 15, 3, 46, 0};
    test::MemoryArchive archive;
    archive.title = "Физика"_w;
    archive.questions.push_back(
        test::Question("Q", qtSingle, {test::Answer("right", 10), test::Answer("no", 0)}, 1, 0));
    archive.settings.ShowRightAnswer = 0;
    test::MapPasswords passwords;
    rig.Seconds(8);
    rig.Choose({"right"});
    ASSERT_TRUE(RunTest(rig.engine, archive, passwords, TLocalOptions{}, rig.messages, "t.ts2"));
    const TStatItem& local = rig.engine.StatItem();

    TStatItem served;
    TClientModel client(500);
    client.SaveStatItem = [&](const TStatItem& item) { served = item; };
    client.ShowConnected("10.0.0.5");
    client.StartAttempt("Иванов"_w.data(), "10А"_w.data());
    client.LogTestChosen("Физика"_w.data(), 1);
    client.LogQuestion("Q", "", 1);
    client.LogAnswer(1, "right", 500);
    client.FinishAttempt(8);

    EXPECT_EQ(local.DateOfTest, "02.12.2026 15:03:46");
    EXPECT_EQ(served.DateOfTest, local.DateOfTest);
    EXPECT_EQ(Cp1251ToUtf8(local.TimeOfTest), "0 мин 8 сек");
    EXPECT_EQ(served.TimeOfTest, local.TimeOfTest);
    const auto localTimes = LogTimes(local.LogOfTest);
    const auto servedTimes = LogTimes(served.LogOfTest);
    ASSERT_FALSE(localTimes.empty());
    ASSERT_FALSE(servedTimes.empty());
    // The first two words: a time with "PM" after it would show here.
    for (const auto& t : localTimes) EXPECT_TRUE(t.starts_with("15:03:46 ")) << t;
    for (const auto& t : servedTimes) EXPECT_TRUE(t.starts_with("15:03:46 ")) << t;
  }
  SetLocale(LocaleFormats{});
}

TEST(RecordForm, DurationsAlwaysWriteTheMinutes) {
  const struct {
    std::int64_t seconds;
    const char* text;
  } cases[] = {{0, "0 мин 0 сек"}, {8, "0 мин 8 сек"}, {60, "1 мин 0 сек"}, {3725, "62 мин 5 сек"}};
  for (const auto& c : cases) EXPECT_EQ(Cp1251ToUtf8(StatDurationText(c.seconds)), c.text);
}

}  // namespace
}  // namespace orv
