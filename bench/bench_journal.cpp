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

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "model/Cp1251.h"
#include "model/Random.h"
#include "model/TestUnit.h"
#include "session/AnswersModel.h"
#include "session/AttemptJournal.h"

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
  // What an outcome record carries: the answer and the question's log lines.
  const std::string answer(80, 'a');
  const std::string log(400, 'l');
  std::vector<double> us;
  std::int32_t q = 0;
  for (auto _ : state) {
    const auto t0 = SteadyClock::now();
    journal.Append(TJournalKind::Asked, TJournalFields().Int(q).Int(q * 7).Bytes(), true);
    journal.Append(TJournalKind::Outcome,
                   TJournalFields()
                       .Int(arAnswered)
                       .Int(q)
                       .Str(answer)
                       .Int(350)
                       .Int(2)
                       .Str("0x8.3p+7")
                       .Int(-1)
                       .Int(q * 10)
                       .Int(-1)
                       .Int(q * 7)
                       .Str(log)
                       .Str(std::string(20, '\2'))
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

}  // namespace

BENCHMARK_MAIN();
