// The statistics store at 1,000 and 50,000 records with logs of about 2 KB:
//  - adding one record against one plain copy of the store file (adding must
//    not rewrite what is stored; "bytes_written" counts what it writes), and
//    a series of additions that includes the periodic reclaiming of the dead
//    bytes appends leave behind;
//  - reading every record against Info-ZIP "unzip -p -P" of the same store
//    written with the standard ZIP signatures, and the container's part of
//    it alone: every entry decoded, one at a time and in pairs.
//  - the viewer's start-up (every record's cells read into its table and
//    sorted) and an .xlsx export of every row, each against reading every
//    record (the floor); "--measure" runs one of them alone in this process
//    and reports its peak memory beside the store's size.
// The whole programs (orvnet take and stat list) are measured by
// bench/stat_process.sh on a store this program writes.
// Stores are built once per size, in one pass, in a temporary folder.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "exchange/StatWorkbook.h"
#include "model/Cp1251.h"
#include "model/Random.h"
#include "model/ZipArchive.h"
#include "statistics/StatTable.h"
#include "statistics/StatisticUnit.h"

namespace {

namespace fs = std::filesystem;
using namespace orv;

// Made on first use and removed with everything in it at exit.
const fs::path& BenchFolder() {
  static const struct Folder {
    fs::path path;
    Folder() {
      std::string pattern = (fs::temp_directory_path() / "orvbench-XXXXXX").string();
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

// A log like the testing window writes: time, event, preliminary mark.
std::string MakeLog() {
  static const std::string events[] = {
      Utf8ToCp1251("Ответ верный. Предварительная оценка: "),
      Utf8ToCp1251("Ответ неверный. Предварительная оценка: "),
      Utf8ToCp1251("Вопрос пропущен"),
      Utf8ToCp1251("Время на вопрос истекло"),
  };
  std::string log = Utf8ToCp1251("10:00:00 Начало тестирования\r\n");
  while (log.size() < 2000) {
    char time[16];
    std::snprintf(time, sizeof time, "%02u:%02u:%02u ", 10 + Rng().Below(2), Rng().Below(60),
                  Rng().Below(60));
    const std::string& e = events[Rng().Below(4)];
    log += time + e + (e.back() == ' ' ? std::to_string(Rng().Below(501)) : "") + "\r\n";
  }
  return log;
}

TStatItem MakeItem(int n) {
  TStatItem item;
  item.FIO = Utf8ToCp1251("Иванов Иван Иванович ") + std::to_string(n);
  item.OtherInf = Utf8ToCp1251("Группа ") + std::to_string(n % 40);
  item.TestName = Utf8ToCp1251("Физика, раздел ") + std::to_string(n % 12);
  item.DateOfTest = "12.12.2026 10:00:00";
  item.TimeOfTest = Utf8ToCp1251("12 мин 5 сек");
  item.BonusSys = "500";
  item.Mark = std::to_string(Rng().Below(501));
  item.Interrupt = Utf8ToCp1251("Нет");
  item.HostName = "LocalHost (127.0.0.1)";
  item.LogOfTest = MakeLog();
  return item;
}

struct Store {
  std::string path;             // the store file, the suite's signatures
  std::string standardPath;     // every record under ZIP's signatures (up to 65,534)
  std::uintmax_t fileSize = 0;  // of the store file alone
  std::uintmax_t size = 0;      // of the whole store: the file and its volumes
};

// One file of the store (the store file or a sealed volume) holding the
// records `first` to `first + count - 1`, written the way the store is after
// many additions and a rewrite: records in order, the index last.
void WriteStoreFile(const std::string& path, int first, int count) {
  std::vector<std::string> names;
  ZipWriter w;
  if (w.Begin(path) != ZipResult::Ok) std::abort();
  for (int i = first; i < first + count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%08d.STT", i % 100000000);
    names.emplace_back(name);
    if (w.Add(name, EncodeStatRecord(MakeItem(i), ".bench"), kStatisticPassword,
              kStatisticPackLevel) != ZipResult::Ok)
      std::abort();
  }
  // The index as the store's own rewrites write it: growable.
  if (w.AddGrowable(kStatisticIndexEntry, EncodeStatIndex(names), kStatisticPassword,
                    kStatisticPackLevel) != ZipResult::Ok ||
      w.Commit("") != ZipResult::Ok)
    std::abort();
}

// The files of a store, sealed volumes first.
std::vector<std::string> StoreFiles(const std::string& path) {
  std::vector<std::string> files;
  for (unsigned v = 1; fs::exists(StatisticVolumePath(path, v)); ++v)
    files.push_back(StatisticVolumePath(path, v));
  files.push_back(path);
  return files;
}

std::uintmax_t StoreSize(const std::string& path) {
  std::uintmax_t size = 0;
  for (const std::string& f : StoreFiles(path)) size += fs::file_size(f);
  return size;
}

// A store of `records` records as the suite leaves it after that many
// additions: full volumes sealed, the rest (at least one record) in the
// store file. `standardPath`, when not empty and the records fit one
// archive, gets every record and the whole index under ZIP's signatures.
void WriteStore(int records, const std::string& path, const std::string& standardPath) {
  Rng().Seed(static_cast<std::uint64_t>(records));
  const int perVolume = static_cast<int>(kStatisticVolumeRecords);
  const int inFile = records == 0 ? 0 : (records - 1) % perVolume + 1;
  std::error_code ec;
  fs::remove_all(StatisticVolumeFolder(path), ec);
  if (records > inFile) fs::create_directories(StatisticVolumeFolder(path));
  int written = 0;
  for (unsigned v = 1; written < records - inFile; ++v, written += perVolume)
    WriteStoreFile(StatisticVolumePath(path, v), written, perVolume);
  WriteStoreFile(path, written, inFile);
  if (standardPath.empty() || records > 65534) return;
  ZipWriter w(kStandardZipSignatures);
  if (w.Begin(standardPath) != ZipResult::Ok) std::abort();
  std::vector<std::string> names;
  for (const std::string& file : StoreFiles(path)) {
    ZipReader r;
    if (r.Open(file) != ZipResult::Ok) std::abort();
    for (const auto& e : r.Entries())
      if (e.Name != kStatisticIndexEntry) {
        names.push_back(e.Name);
        if (w.CopyRaw(r, e) != ZipResult::Ok) std::abort();
      }
  }
  if (w.AddGrowable(kStatisticIndexEntry, EncodeStatIndex(names), kStatisticPassword,
                    kStatisticPackLevel) != ZipResult::Ok ||
      w.Commit("") != ZipResult::Ok)
    std::abort();
}

const Store& StoreOf(int records) {
  static std::map<int, Store> stores;
  auto found = stores.find(records);
  if (found != stores.end()) return found->second;
  Store s;
  s.path = (BenchFolder() / ("Statistic-" + std::to_string(records) + ".dat")).string();
  s.standardPath = (BenchFolder() / ("Statistic-" + std::to_string(records) + ".zip")).string();
  WriteStore(records, s.path, s.standardPath);
  s.fileSize = fs::file_size(s.path);
  s.size = StoreSize(s.path);
  return stores.emplace(records, s).first->second;
}

// Bytes this process has handed to write calls so far.
std::uint64_t WrittenBytes() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value)
    if (key == "wchar:") return value;
  return 0;
}

// One addition, flush included, on a store object that has just opened the
// store (as `orvnet take` does: second argument 0) or that has added a
// record before (a long-lived server or tester: 1). Either way it starts
// from the directory and index it holds.
void BM_AddRecord(benchmark::State& state) {
  const Store& s = StoreOf(static_cast<int>(state.range(0)));
  const bool added = state.range(1) != 0;
  const TStatItem item = MakeItem(-1);
  std::uint64_t written = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Appending left the stored bytes alone: cutting the file back to its
    // old length gives the very store each round starts from.
    if (truncate(s.path.c_str(), static_cast<off_t>(s.fileSize)) != 0)
      state.SkipWithError("truncate");
    TStatistic store(s.path);
    store.ProgID = ".bench";
    if (added && !store.AddRecord(item)) state.SkipWithError("AddRecord failed");
    state.ResumeTiming();
    const std::uint64_t before = WrittenBytes();
    if (!store.AddRecord(item)) state.SkipWithError("AddRecord failed");
    written += WrittenBytes() - before;
  }
  if (truncate(s.path.c_str(), static_cast<off_t>(s.fileSize)) != 0)
    state.SkipWithError("truncate");
  state.counters["bytes_written"] =
      benchmark::Counter(static_cast<double>(written), benchmark::Counter::kAvgIterations);
  state.counters["store_bytes"] = static_cast<double>(s.size);
}
BENCHMARK(BM_AddRecord)
    ->ArgsProduct({{1000, 50000}, {0, 1}})
    ->ArgNames({"records", "added"})
    ->Unit(benchmark::kMillisecond);

// Additions one after another, as a busy server makes them: the average
// includes the rewrites that reclaim the dead bytes of earlier appends.
void BM_AddRecordSeries(benchmark::State& state) {
  const Store& s = StoreOf(static_cast<int>(state.range(0)));
  const std::string copy = s.path + ".series";
  const TStatItem item = MakeItem(-2);
  std::uint64_t written = 0;
  constexpr int kSeries = 30;
  for (auto _ : state) {
    state.PauseTiming();
    fs::copy_file(s.path, copy, fs::copy_options::overwrite_existing);
    std::error_code gone;
    fs::remove_all(StatisticVolumeFolder(copy), gone);
    TStatistic store(copy);
    state.ResumeTiming();
    const std::uint64_t before = WrittenBytes();
    for (int i = 0; i < kSeries; ++i)
      if (!store.AddRecord(item)) state.SkipWithError("AddRecord failed");
    written += WrittenBytes() - before;
  }
  state.counters["bytes_written_per_add"] = benchmark::Counter(
      static_cast<double>(written) / kSeries, benchmark::Counter::kAvgIterations);
  state.counters["adds"] = kSeries;
  std::error_code ec;
  fs::remove(copy, ec);
  fs::remove_all(StatisticVolumeFolder(copy), ec);
}
BENCHMARK(BM_AddRecordSeries)->Arg(1000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CopyStore(benchmark::State& state) {
  const Store& s = StoreOf(static_cast<int>(state.range(0)));
  const std::string copy = s.path + ".copy";
  // The whole store: the file and its volumes.
  for (auto _ : state) {
    fs::copy_file(s.path, copy, fs::copy_options::overwrite_existing);
    if (fs::exists(StatisticVolumeFolder(s.path)))
      fs::copy(StatisticVolumeFolder(s.path), StatisticVolumeFolder(copy),
               fs::copy_options::overwrite_existing | fs::copy_options::recursive);
  }
  state.counters["store_bytes"] = static_cast<double>(s.size);
  std::error_code ec;
  fs::remove(copy, ec);
  fs::remove_all(StatisticVolumeFolder(copy), ec);
}
BENCHMARK(BM_CopyStore)->Arg(1000)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_ReadAllRecords(benchmark::State& state) {
  const Store& s = StoreOf(static_cast<int>(state.range(0)));
  TStatistic store(s.path);
  store.ProgID = ".bench";
  for (auto _ : state) {
    auto items = store.ReadAllRecords();
    if (store.LastError() != seNone || items.size() != static_cast<std::size_t>(state.range(0)))
      state.SkipWithError("records missing");
    benchmark::DoNotOptimize(items);
  }
}
BENCHMARK(BM_ReadAllRecords)->Arg(1000)->Arg(50000)->Unit(benchmark::kMillisecond);

// The container's part of reading every record: each entry of the store
// decrypted, inflated and checked, one at a time and two at a time.
void ReadEveryEntry(benchmark::State& state, bool inPairs) {
  const Store& s = StoreOf(static_cast<int>(state.range(0)));
  const std::vector<std::string> files = StoreFiles(s.path);
  for (auto _ : state) {
    std::size_t bytes = 0;
    bool failed = false;
    for (const std::string& file : files) {
      ZipReader reader;
      if (reader.Open(file, kOrvSignatures, ZipOpenMode::DirectoryOnly) != ZipResult::Ok)
        state.SkipWithError("open failed");
      if (inPairs) {
        std::vector<const ZipEntryInfo*> entries;
        for (const ZipEntryInfo& e : reader.Entries()) entries.push_back(&e);
        reader.ExtractEach(entries, kStatisticPassword,
                           [&](std::size_t, ZipResult r, std::string& b) {
                             failed |= r != ZipResult::Ok;
                             bytes += b.size();
                             return true;
                           });
      } else {
        std::string b;
        for (const ZipEntryInfo& e : reader.Entries()) {
          failed |= reader.Extract(e, kStatisticPassword, b) != ZipResult::Ok;
          bytes += b.size();
        }
      }
    }
    if (failed) state.SkipWithError("an entry failed");
    benchmark::DoNotOptimize(bytes);
  }
}
void BM_ReadEveryEntry(benchmark::State& state) {
  ReadEveryEntry(state, false);
}
BENCHMARK(BM_ReadEveryEntry)->Arg(1000)->Arg(50000)->Unit(benchmark::kMillisecond);
void BM_ReadEveryEntryInPairs(benchmark::State& state) {
  ReadEveryEntry(state, true);
}
BENCHMARK(BM_ReadEveryEntryInPairs)->Arg(1000)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_UnzipAll(benchmark::State& state) {
  const Store& s = StoreOf(static_cast<int>(state.range(0)));
  const std::string command =
      "unzip -p -P " + std::string(kStatisticPassword) + " '" + s.standardPath + "' >/dev/null";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("unzip failed");
}
BENCHMARK(BM_UnzipAll)->Arg(1000)->Arg(50000)->Unit(benchmark::kMillisecond);

// The viewer's start-up: the table filled from the store and sorted as the
// default options sort it (by name, increasing).
void BM_StatTableStartUp(benchmark::State& state) {
  const Store& s = StoreOf(static_cast<int>(state.range(0)));
  TStatistic store(s.path);
  store.ProgID = ".bench";
  for (auto _ : state) {
    TStatTable table(store);
    if (!table.Load() || table.RowCount() != state.range(0)) state.SkipWithError("rows missing");
    table.Sort(0, true);
    benchmark::DoNotOptimize(table.Row(0));
  }
  state.counters["store_bytes"] = static_cast<double>(s.size);
}
BENCHMARK(BM_StatTableStartUp)->Arg(1000)->Arg(50000)->Unit(benchmark::kMillisecond);

std::vector<int> AllRows(const TStatTable& table) {
  std::vector<int> rows(static_cast<std::size_t>(table.RowCount()));
  for (int r = 0; r < table.RowCount(); ++r) rows[static_cast<std::size_t>(r)] = r;
  return rows;
}

TStatFields EveryColumn() {
  TStatFields fields;
  fields.Columns.fill(true);
  return fields;
}

// Every row of the filled list into an .xlsx file.
void BM_ExportStatWorkbook(benchmark::State& state) {
  const Store& s = StoreOf(static_cast<int>(state.range(0)));
  TStatistic store(s.path);
  store.ProgID = ".bench";
  TStatTable table(store);
  if (!table.Load()) state.SkipWithError("load failed");
  table.Sort(0, true);
  const std::vector<int> rows = AllRows(table);
  const auto captions = StatColumnCaptions(Utf8ToCp1251("Группа"));
  const fs::path file = BenchFolder() / "export.xlsx";
  std::string error;
  for (auto _ : state)
    if (!ExportStatWorkbook(file, table, rows, EveryColumn(), captions, error))
      state.SkipWithError(error.c_str());
  state.counters["xlsx_bytes"] = static_cast<double>(fs::file_size(file));
  state.counters["store_bytes"] = static_cast<double>(s.size);
}
BENCHMARK(BM_ExportStatWorkbook)->Arg(1000)->Arg(50000)->Unit(benchmark::kMillisecond);

// One operation on the store FILE, alone in this process: its time and the
// process's peak memory, beside the store's size. "floor" reads every
// record, "startup" fills and sorts the viewer's table, "export" does that
// and writes every row to an .xlsx file.
int Measure(const std::string& what, const std::string& path) {
  const auto start = std::chrono::steady_clock::now();
  TStatistic store(path);
  store.ProgID = ".bench";
  std::size_t count = 0;
  if (what == "floor") {
    count = store.ReadAllRecords().size();
  } else if (what == "startup" || what == "export") {
    TStatTable table(store);
    if (!table.Load()) return 1;
    table.Sort(0, true);
    count = static_cast<std::size_t>(table.RowCount());
    if (what == "export") {
      std::string error;
      if (!ExportStatWorkbook(path + ".xlsx", table, AllRows(table), EveryColumn(),
                              StatColumnCaptions(Utf8ToCp1251("Группа")), error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
      }
    }
  } else {
    return 2;
  }
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double peak = static_cast<double>(usage.ru_maxrss) / 1024;  // kilobytes
  const double storeMb = static_cast<double>(StoreSize(path)) / (1024 * 1024);
  std::printf("%s: %zu records, %.0f ms, peak memory %.1f MB, store %.1f MB (%.2fx)\n",
              what.c_str(), count, ms, peak, storeMb, peak / storeMb);
  return 0;
}

// N additions one after another to the store FILE by one store object, as
// a server or tester that keeps the store open makes them, each timed
// alone: the median, the 99th percentile and the worst, and the worst
// against the median. Appends and sealings into volumes are among them;
// the compactions such a program makes when idle (Compact) come between
// them, timed apart.
int Additions(int count, const std::string& path) {
  TStatistic store(path);
  store.ProgID = ".bench";
  std::vector<double> ms, upkeeps, sealings;
  ino_t inode = 0;
  {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) inode = st.st_ino;
  }
  ms.reserve(static_cast<std::size_t>(count));
  const std::size_t volumesBefore = store.SealedVolumes().size();
  for (int i = 0; i < count; ++i) {
    const TStatItem item = MakeItem(i);
    const auto start = std::chrono::steady_clock::now();
    if (!store.AddRecord(item)) {
      std::fprintf(stderr, "addition %d failed: %s\n", i, store.LastErrorDetail().c_str());
      return 1;
    }
    const auto added = std::chrono::steady_clock::now();
    ms.push_back(std::chrono::duration<double, std::milli>(added - start).count());
    // A new store file (another inode) after an addition: it sealed the
    // full one into a volume.
    struct stat now {};
    if (::stat(path.c_str(), &now) == 0 && now.st_ino != inode) {
      if (inode != 0) sealings.push_back(ms.back());
      inode = now.st_ino;
    }
    // The upkeep a server does when idle, after the events that waited;
    // timed when it rewrote the store file (which then shrank).
    const std::uintmax_t before = fs::file_size(path);
    if (!store.Compact()) {
      std::fprintf(stderr, "compaction %d failed: %s\n", i, store.LastErrorDetail().c_str());
      return 1;
    }
    const double upkeep =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - added).count();
    if (fs::file_size(path) < before) upkeeps.push_back(upkeep);
    struct stat compacted {};
    if (::stat(path.c_str(), &compacted) == 0) inode = compacted.st_ino;
  }
  std::vector<double> sorted = ms;
  std::sort(sorted.begin(), sorted.end());
  const double median = sorted[sorted.size() / 2];
  const double p99 = sorted[sorted.size() * 99 / 100];
  const double worst = sorted.back();
  const auto at = std::max_element(ms.begin(), ms.end()) - ms.begin();
  store.Refresh();
  std::printf(
      "%d additions: median %.2f ms, 99th percentile %.2f ms, worst %.2f ms (addition %ld), "
      "worst/median %.2fx; %zu volume(s) sealed; store of %d records, %.1f MB\n",
      count, median, p99, worst, static_cast<long>(at), worst / median,
      store.SealedVolumes().size() - volumesBefore, store.Count(),
      static_cast<double>(StoreSize(path)) / (1024 * 1024));
  for (const double t : sealings) std::printf("an addition that sealed a volume: %.2f ms\n", t);
  std::sort(upkeeps.begin(), upkeeps.end());
  if (!upkeeps.empty())
    std::printf("compactions between them (when idle): %zu, median %.2f ms, worst %.2f ms\n",
                upkeeps.size(), upkeeps[upkeeps.size() / 2], upkeeps.back());
  return 0;
}

}  // namespace

// "bench_statistics --write-store N FILE" writes a store of N records to
// FILE (its sealed volumes beside it, and FILE.zip under ZIP's signatures
// up to 65,534 records) for the whole-process benchmarks of
// bench/stat_process.sh; "--measure floor|startup|export FILE" measures one
// operation on it (Measure above); "--additions N FILE" times N additions
// one by one (Additions above); otherwise the benchmarks run.
int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--write-store") {
    WriteStore(std::atoi(argv[2]), argv[3], std::string(argv[3]) + ".zip");
    return 0;
  }
  if (argc == 4 && std::string(argv[1]) == "--measure") return Measure(argv[2], argv[3]);
  if (argc == 4 && std::string(argv[1]) == "--additions")
    return Additions(std::atoi(argv[2]), argv[3]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
