// The attempt journal's cost per question against the time to show one:
//  - journal: the two records a question adds (asked, then its outcome with
//    the answer text and the log lines of the question), each written and
//    flushed to disk (fdatasync) before the attempt goes on;
//  - show: reading a question from a test (ReadQuestion) and building the
//    answers model from it (shuffled), what the testing window does before
//    a question appears (painting not counted).
// Each reports the median and the 99th percentile of its iterations
// ("median_us", "p99_us"). The journal is written where the program runs
// (ORV_BENCH_DIR or the current folder), not in /tmp, which may be memory.
//
// And what reading a journal back costs by its size, which must grow in
// proportion ("us_per_KiB" stays level):
//  - read: ReadJournal of a journal of N questions answered (asked, judged,
//    outcome and a time record each), up to the largest journal read;
//  - rejudge: the same journal's answers judged again against its test.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/Cp1251.h"
#include "model/Random.h"
#include "model/TestUnit.h"
#include "session/AnswersModel.h"
#include "session/AttemptJournal.h"
#include "session/ZipTestArchive.h"

namespace {

namespace fs = std::filesystem;
using namespace orv;
using SteadyClock = std::chrono::steady_clock;

const fs::path& BenchFolder() {
  static const struct Folder {
    fs::path path;
    Folder() {
      const char* base = std::getenv("ORV_BENCH_DIR");
      std::string pattern = (fs::path(base ? base : ".") / "orvbench-journal-XXXXXX").string();
      if (!mkdtemp(pattern.data())) std::abort();
      path = pattern;
    }
    ~Folder() {
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  } folder;
  return folder.path;
}

void Percentiles(benchmark::State& state, std::vector<double>& us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["median_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

void BM_JournalPerQuestion(benchmark::State& state) {
  TAttemptJournal journal;
  std::string error;
  if (!journal.Create(BenchFolder().string(), error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  // What a question's records carry: the answer as left (five shown, one
  // chosen) and its text.
  const std::string answer(80, 'a');
  const TGivenAnswer given{{3, 0, 4, 1, 2}, {1}, ""};
  std::vector<double> us;
  std::int32_t q = 0;
  for (auto _ : state) {
    const auto t0 = SteadyClock::now();
    journal.Append(TJournalKind::Asked,
                   TJournalFields().Int(q).Int(q * 7).Moment(CurrentClock().Now()).Bytes(), true);
    journal.Append(TJournalKind::Judged,
                   TJournalFields()
                       .Int(arAnswered)
                       .Int(q)
                       .Given(given)
                       .Str(answer)
                       .Str("0x8p-3")
                       .Int(q * 10)
                       .Moment(CurrentClock().Now())
                       .Bytes(),
                   true);
    journal.Append(TJournalKind::Outcome,
                   TJournalFields()
                       .Int(arAnswered)
                       .Int(q)
                       .Int(qsAnswered)
                       .Int(350)
                       .Str("0x8.3p+7")
                       .Int(q * 10)
                       .Moment(CurrentClock().Now())
                       .Bytes(),
                   true);
    us.push_back(std::chrono::duration<double, std::micro>(SteadyClock::now() - t0).count());
    ++q;
  }
  Percentiles(state, us);
  journal.Remove();
}
BENCHMARK(BM_JournalPerQuestion)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(1000);

void BM_ShowQuestion(benchmark::State& state) {
  const std::string file = (BenchFolder() / "show.ts2").string();
  constexpr int kCount = 200;
  {
    TZipTest t;
    if (!t.CreateNew(file, "") || !t.Open(file, "")) std::abort();
    for (int i = 0; i < kCount; ++i) {
      TTestQuestion q;
      q.Text = "Question " + std::to_string(i) + std::string(300, 'x');
      q.QuestType = qtSingle;
      for (int a = 0; a < 5; ++a) {
        TTestAnswer answer;
        answer.Text = "Answer " + std::to_string(a) + std::string(60, 'y');
        answer.Prior = static_cast<std::int8_t>(a == 0 ? 10 : 0);
        q.Answers.push_back(answer);
      }
      t.AddQuestion(q);
    }
  }
  TZipTest zip;
  if (!zip.Open(file, "")) std::abort();
  TAnswersModel model;
  std::vector<double> us;
  int i = 0;
  for (auto _ : state) {
    const auto t0 = SteadyClock::now();
    TTestQuestion q;
    zip.ReadQuestion(i % kCount, q);
    if (zip.LastError() != 0) std::abort();
    model.SetAnswers(q.Answers, true, q.QuestType);
    benchmark::DoNotOptimize(model);
    us.push_back(std::chrono::duration<double, std::micro>(SteadyClock::now() - t0).count());
    ++i;
  }
  Percentiles(state, us);
}
BENCHMARK(BM_ShowQuestion)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(1000);

// The journal of an attempt that answered `count` one-choice questions of
// five answers, asked in order, in `folder`; and (with `withTest`) the test.
struct ReplayFixture {
  ReplayFixture(std::int32_t count, bool withTest) {
    const fs::path folder =
        BenchFolder() / ((withTest ? "test-" : "journal-") + std::to_string(count));
    fs::create_directories(folder);
    test = (folder / "t.ts2").string();
    TTestIdentity identity;
    identity.Size = 0;
    if (withTest) {
      MakeTest(count);
      if (!IdentifyTest(test, identity)) std::abort();
    }
    TAttemptJournal journal;
    std::string error;
    if (!journal.Create(folder.string(), error)) std::abort();
    const LocalDateTime now = CurrentClock().Now();
    TJournalFields start;
    start.Int(kJournalVersion).Str(test).Int(identity.Size).Int(identity.MTime).Int(identity.Crc);
    start.Str("t").Str("c").Str("name").Str("c").Str("group").Int(1);
    for (int i = 0; i < 8; ++i) start.Int(0);
    journal.Append(TJournalKind::Start, start.Int(500).Int(JournalNow()).Moment(now).Bytes(),
                   false);
    TJournalFields plan;
    plan.Int(count);
    for (std::int32_t i = 0; i < count; ++i) plan.Int(i);
    journal.Append(TJournalKind::Plan, plan.Int(0).Bytes(), false);
    for (std::int32_t q = 0; q < count; ++q) {
      journal.Append(TJournalKind::Asked, TJournalFields().Int(q).Int(0).Moment(now).Bytes(),
                     false);
      journal.Append(TJournalKind::Time, TJournalFields().Int(q * 10 + 5).Int(-1).Bytes(), false);
      journal.Append(TJournalKind::Judged,
                     TJournalFields()
                         .Int(arAnswered)
                         .Int(q)
                         .Given({{0, 1, 2, 3, 4}, {q % 5}, ""})
                         .Str(" - [Answer]")
                         .Str("0x0p+0")
                         .Int(q * 10 + 9)
                         .Moment(now)
                         .Bytes(),
                     false);
      journal.Append(TJournalKind::Outcome,
                     TJournalFields()
                         .Int(arAnswered)
                         .Int(q)
                         .Int(qsAnswered)
                         .Int(0)
                         .Str("0x0p+0")
                         .Int(q * 10 + 9)
                         .Moment(now)
                         .Bytes(),
                     false);
    }
    // Left on disk as a lost program leaves it.
    path = journal.Path();
    bytes = static_cast<double>(fs::file_size(path));
  }

  void MakeTest(std::int32_t count) const {
    TZipTest t;
    if (!t.CreateNew(test, "") || !t.Open(test, "")) std::abort();
    TTestSettings settings;
    settings.QuestsCount = count;
    settings.QuestsByOrder = true;
    settings.AnswersByOrder = true;
    settings.ShowRightAnswer = 0;
    t.WriteSettings(settings);
    for (std::int32_t i = 0; i < count; ++i) {
      TTestQuestion q;
      q.Text = "Question " + std::to_string(i);
      q.QuestType = qtSingle;
      for (int a = 0; a < 5; ++a) {
        TTestAnswer answer;
        answer.Text = "Answer " + std::to_string(a);
        answer.Prior = static_cast<std::int8_t>(a == 0 ? 10 : 0);
        q.Answers.push_back(answer);
      }
      t.AddQuestion(q);
    }
  }

  std::string test, path;
  double bytes = 0;
};

ReplayFixture& Replay(std::int32_t count, bool withTest) {
  static std::map<std::pair<std::int32_t, bool>, std::unique_ptr<ReplayFixture>> fixtures;
  auto& f = fixtures[{count, withTest}];
  if (!f) f = std::make_unique<ReplayFixture>(count, withTest);
  return *f;
}

// The journal's size and the time per KiB of it (CPU time, which the other
// programs on the machine disturb less).
void PerKiB(benchmark::State& state, double bytes, double cpuSeconds) {
  state.counters["KiB"] = bytes / 1024;
  if (state.iterations() > 0)
    state.counters["cpu_us_per_KiB"] =
        cpuSeconds * 1e6 / static_cast<double>(state.iterations()) / (bytes / 1024);
}

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_JournalRead(benchmark::State& state) {
  const ReplayFixture& f = Replay(static_cast<std::int32_t>(state.range(0)), false);
  const double cpu0 = CpuSeconds();
  for (auto _ : state) {
    TJournalReplay replay;
    std::string error;
    if (ReadJournal(f.path, replay, error) != TJournalRead::Read ||
        replay.Answers.size() != static_cast<std::size_t>(state.range(0)))
      std::abort();
    benchmark::DoNotOptimize(replay);
  }
  PerKiB(state, f.bytes, CpuSeconds() - cpu0);
}
// Up to about 4 MiB, the largest journal that is read (a question's four
// records here take 457 bytes).
BENCHMARK(BM_JournalRead)
    ->Arg(150)
    ->Arg(600)
    ->Arg(2400)
    ->Arg(9100)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_JournalRejudge(benchmark::State& state) {
  const ReplayFixture& f = Replay(static_cast<std::int32_t>(state.range(0)), true);
  TJournalReplay replay;
  std::string error;
  if (ReadJournal(f.path, replay, error) != TJournalRead::Read) std::abort();
  TLocalOptions options;
  options.BonusSystem = 500;
  struct NoPasswords : TPasswordLookup {
    std::string PasswordFor(const std::string&) override { return {}; }
  } passwords;
  const double cpu0 = CpuSeconds();
  for (auto _ : state) {
    TZipTest zip;
    TZipTestArchive archive(zip);
    const TRejudged judged = Rejudge(replay, archive, passwords, options, true);
    if (!judged.Complete || judged.AnsweredCount != state.range(0)) std::abort();
    benchmark::DoNotOptimize(judged);
  }
  PerKiB(state, f.bytes, CpuSeconds() - cpu0);
}
BENCHMARK(BM_JournalRejudge)
    ->Arg(100)
    ->Arg(400)
    ->Arg(1600)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
