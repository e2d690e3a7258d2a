// The exchange forms on the large test (2,000 questions, 40 MB of
// attachments): export into the text form and into a workbook, and import of
// each back into a new test, against the floor of the archive's own read of
// every question with its attachments extracted. Export writes the
// attachments out and import packs them in again, so each does at least what
// the floor does.
// Run from a Release build; the work folder is ORV_BENCH_DIR or the current
// folder (so the disk is the one the build lives on, not a RAM disk).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "BigTest.h"
#include "exchange/Exchange.h"
#include "model/TestUnit.h"

namespace {

namespace fs = std::filesystem;
using namespace orv;
using namespace orv::exchange;

constexpr const char* kPassword = "bench";

struct Fixture {
  fs::path dir;
  fs::path test;

  Fixture() {
    const char* base = std::getenv("ORV_BENCH_DIR");
    dir = fs::absolute(base ? base : ".") / ("orv-bench-exchange-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    test = dir / "big.ts2";
    RandomSource rng(1);
    bench::WriteBigTest(test.string(), kPassword, rng);
  }
  ~Fixture() { fs::remove_all(dir); }

  // An export made once, for the imports to read.
  const fs::path& Exported(const std::string& name) {
    const fs::path target = dir / "sources" / name;
    if (!fs::exists(target)) {
      fs::create_directories(target.parent_path());
      TExchangeReport report;
      if (!ExportTest(test, kPassword, target, report)) std::abort();
    }
    exported = target;
    return exported;
  }
  fs::path exported;
};

Fixture& Shared() {
  static Fixture f;
  return f;
}

void RemoveExport(const fs::path& target) {
  fs::remove(target);
  fs::remove_all(AttachmentsFolderOf(target));
}

// The floor: open the test and read every question, attachments extracted.
void BM_ReadAllFloor(benchmark::State& state) {
  Fixture& f = Shared();
  TZipTest zt;
  zt.SetTempBase((f.dir / "work").string());
  zt.ExtractAttaches = true;
  for (auto _ : state) {
    if (!zt.Open(f.test.string(), kPassword)) state.SkipWithError("open failed");
    zt.ReadQuestions(0, zt.QuestCount(), [&](int, TTestQuestion&) {
      if (zt.LastError() != zeNone) state.SkipWithError("read failed");
      return true;
    });
    state.PauseTiming();
    zt.ClearTemp();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ReadAllFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void Export(benchmark::State& state, const char* name) {
  Fixture& f = Shared();
  const fs::path target = f.dir / "out" / name;
  fs::create_directories(target.parent_path());
  for (auto _ : state) {
    TExchangeReport report;
    if (!ExportTest(f.test, kPassword, target, report)) state.SkipWithError("export failed");
    state.PauseTiming();
    RemoveExport(target);
    state.ResumeTiming();
  }
}
void BM_ExportText(benchmark::State& state) {
  Export(state, "big.txt");
}
void BM_ExportWorkbook(benchmark::State& state) {
  Export(state, "big.xlsx");
}
BENCHMARK(BM_ExportText)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ExportWorkbook)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void Import(benchmark::State& state, const char* name) {
  Fixture& f = Shared();
  const fs::path source = f.Exported(name);
  const fs::path target = f.dir / "imported.ts2";
  for (auto _ : state) {
    TExchangeReport report;
    TImportOptions options;
    options.Password = kPassword;
    if (!ImportTest(source, target, options, report)) state.SkipWithError("import failed");
    state.PauseTiming();
    fs::remove(target);
    state.ResumeTiming();
  }
}
void BM_ImportText(benchmark::State& state) {
  Import(state, "big.txt");
}
void BM_ImportWorkbook(benchmark::State& state) {
  Import(state, "big.xlsx");
}
BENCHMARK(BM_ImportText)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ImportWorkbook)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
