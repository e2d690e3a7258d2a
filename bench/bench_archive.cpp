// The test archive on a large test: 2,000 questions with 40 MB of picture and
// sound attachments.
//  (a) Open + ReadQuestion of every question with its attachments extracted
//      (one at a time, and in pairs with ReadQuestions), against Info-ZIP's
//      unzip extracting the same archive (standard signatures) into a folder.
//  (b) One WriteQuestion with a new 1 MB attachment, against one plain copy
//      of the archive file (with and without flushing it to disk): a change
//      is appended, so it should cost what it writes, not the archive's
//      size. The sustained run repeats it until the replaced attachments
//      outweigh the live content twice over, so its mean includes the
//      rewrites that reclaim them.
// Run from a Release build; the work folder is ORV_BENCH_DIR or the current
// folder (so the disk is the one the build lives on, not a RAM disk).
//
// It also writes the tests of the whole-process benchmarks (see main):
// bench/test_add_process.sh and bench/test_scale_process.sh.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "BigTest.h"
#include "model/QuestionFile.h"
#include "model/Random.h"
#include "model/TestUnit.h"
#include "model/UtilsUnit.h"
#include "model/ZipArchive.h"

namespace {

namespace fs = std::filesystem;
using namespace orv;

constexpr const char* kPassword = "bench";
using bench::Picture;

void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct Fixture {
  fs::path dir;
  std::string test;      // the .ts2
  std::string standard;  // the same bytes with ZIP's signatures
  std::string newAttachment;
  std::uint64_t size = 0;

  Fixture() {
    const char* base = std::getenv("ORV_BENCH_DIR");
    dir = fs::absolute(base ? base : ".") / ("orv-bench-archive-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    test = (dir / "big.ts2").string();
    RandomSource rng(1);
    bench::WriteBigTest(test, kPassword, rng);
    size = fs::file_size(test);
    std::ifstream in(test, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    if (SwapSignatures(bytes, kOrvSignatures, kStandardZipSignatures) != ZipResult::Ok)
      std::abort();
    standard = (dir / "big.zip").string();
    WriteFile(standard, bytes);
    newAttachment = (dir / "new.jpg").string();
    WriteFile(newAttachment, Picture(1024 * 1024, rng));
  }
  ~Fixture() { fs::remove_all(dir); }
};

Fixture& Shared() {
  static Fixture f;
  return f;
}

void BM_OpenReadAllWithAttachments(benchmark::State& state) {
  Fixture& f = Shared();
  TZipTest zt;
  zt.SetTempBase((f.dir / "work").string());
  zt.ExtractAttaches = true;
  for (auto _ : state) {
    if (!zt.Open(f.test, kPassword)) state.SkipWithError("open failed");
    for (int i = 0; i < zt.QuestCount(); ++i) {
      TTestQuestion q;
      zt.ReadQuestion(i, q);
      if (zt.LastError() != zeNone) state.SkipWithError("read failed");
    }
    state.PauseTiming();
    zt.ClearTemp();
    state.ResumeTiming();
  }
  state.counters["archive_MB"] = static_cast<double>(f.size) / (1 << 20);
}
BENCHMARK(BM_OpenReadAllWithAttachments)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// The same read two questions at a time (ReadQuestions).
void BM_OpenReadAllInPairs(benchmark::State& state) {
  Fixture& f = Shared();
  TZipTest zt;
  zt.SetTempBase((f.dir / "work").string());
  zt.ExtractAttaches = true;
  for (auto _ : state) {
    if (!zt.Open(f.test, kPassword)) state.SkipWithError("open failed");
    zt.ReadQuestions(0, zt.QuestCount(), [&](int, TTestQuestion&) {
      if (zt.LastError() != zeNone) state.SkipWithError("read failed");
      return true;
    });
    state.PauseTiming();
    zt.ClearTemp();
    state.ResumeTiming();
  }
  state.counters["archive_MB"] = static_cast<double>(f.size) / (1 << 20);
}
BENCHMARK(BM_OpenReadAllInPairs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_UnzipAll(benchmark::State& state) {
  Fixture& f = Shared();
  if (std::system("command -v unzip >/dev/null") != 0) {
    state.SkipWithError("unzip not installed");
    return;
  }
  const fs::path out = f.dir / "unzipped";
  const std::string cmd = "unzip -o -q -P PlumGarden" + std::string(kPassword) + " '" + f.standard +
                          "' -d '" + out.string() + "'";
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("unzip failed");
    state.PauseTiming();
    fs::remove_all(out);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_UnzipAll)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Opens a copy of the shared test (so the read benchmarks keep their archive)
// and gives question 1000 the new attachment, to be written.
TTestQuestion OpenCopyForWriting(benchmark::State& state, TZipTest& zt, const std::string& copy) {
  Fixture& f = Shared();
  fs::copy_file(f.test, copy, fs::copy_options::overwrite_existing);
  zt.SetTempBase((f.dir / "work").string());
  if (!zt.Open(copy, kPassword)) state.SkipWithError("open failed");
  TTestQuestion q;
  zt.ReadQuestion(1000, q);
  q.AttachFile = f.newAttachment;
  return q;
}

void BM_WriteQuestionNewAttachment(benchmark::State& state) {
  const std::string copy = (Shared().dir / "write.ts2").string();
  TZipTest zt;
  const TTestQuestion q = OpenCopyForWriting(state, zt, copy);
  for (auto _ : state) {
    zt.WriteQuestion(1000, q);
    if (zt.LastError() != zeNone) state.SkipWithError("write failed");
  }
}
BENCHMARK(BM_WriteQuestionNewAttachment)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);

void BM_WriteQuestionNewAttachmentSustained(benchmark::State& state) {
  const std::string copy = (Shared().dir / "sustained.ts2").string();
  TZipTest zt;
  const TTestQuestion q = OpenCopyForWriting(state, zt, copy);
  int compactions = 0;
  std::uint64_t largest = 0;
  for (auto _ : state) {
    const std::uint64_t before = zt.ArchiveSize();
    zt.WriteQuestion(1000, q);
    if (zt.LastError() != zeNone) state.SkipWithError("write failed");
    if (zt.ArchiveSize() < before) ++compactions;
    largest = std::max<std::uint64_t>(largest, zt.ArchiveSize());
  }
  state.counters["compactions"] = compactions;
  state.counters["largest_MB"] = static_cast<double>(largest) / (1 << 20);
  fs::remove(copy);
}
// 35 MB live, 1 MB replaced per write: a rewrite about every 35 writes.
BENCHMARK(BM_WriteQuestionNewAttachmentSustained)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(80);

void CopyFile(const std::string& from, const std::string& to, bool flush) {
  const int in = open(from.c_str(), O_RDONLY);
  const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::string buffer(1 << 20, '\0');
  for (;;) {
    const ssize_t n = read(in, buffer.data(), buffer.size());
    if (n <= 0) break;
    if (write(out, buffer.data(), static_cast<std::size_t>(n)) != n) std::abort();
  }
  if (flush) fsync(out);
  close(in);
  close(out);
}

void BM_PlainCopy(benchmark::State& state) {
  Fixture& f = Shared();
  const std::string to = (f.dir / "copy.ts2").string();
  for (auto _ : state) CopyFile(f.test, to, false);
}
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_PlainCopyFlushed(benchmark::State& state) {
  Fixture& f = Shared();
  const std::string to = (f.dir / "copy.ts2").string();
  for (auto _ : state) CopyFile(f.test, to, true);
}
BENCHMARK(BM_PlainCopyFlushed)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// A test of `questions` questions of `answers` one-letter answers each, as
// the converter makes from a small older test: little on disk, much once
// read (65,000 questions of 255 answers hold 360 MB of question files).
void WriteWideTest(const std::string& file, int questions, int answers) {
  ZipWriter w;
  if (w.Begin(file) != ZipResult::Ok) std::abort();
  const std::string password = "PlumGarden";
  TTestQuestion q;
  q.QuestType = qtMultiple;
  for (int a = 0; a < answers; ++a) {
    TTestAnswer answer;
    answer.Text = std::string(1, static_cast<char>('a' + a % 26));
    answer.Prior = static_cast<std::int8_t>(a % 2 ? -1 : 1);
    q.Answers.push_back(answer);
  }
  std::string index, bytes;
  std::uint64_t total = 0;
  for (int i = 0; i < questions; ++i) {
    q.Text = "Question " + std::to_string(i);
    char name[16];
    std::snprintf(name, sizeof name, "Q%07d.QST", i);
    if (!WriteQuestionBytes(q, bytes) || w.Add(name, bytes, password, 1) != ZipResult::Ok)
      std::abort();
    total += bytes.size();
    index += std::string(name) + "\r\n";
  }
  if (w.Add("INDEX.SYS", index, password, 6) != ZipResult::Ok ||
      w.Add("INFO.SYS", "[MAIN]\r\nPackLevel=6\r\n", password, 6) != ZipResult::Ok ||
      w.Commit("Wide") != ZipResult::Ok)
    std::abort();
  std::printf("%llu bytes of question files\n", static_cast<unsigned long long>(total));
}

}  // namespace

// "bench_archive --write-test FILE" writes the large test (BigTest.h, no test
// password) and "--write-wide-test FILE QUESTIONS ANSWERS" a test of many
// questions of many answers (and says how large its question files are),
// for the whole-process benchmarks; otherwise the
// benchmarks run.
int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (argc == 3 && mode == "--write-test") {
    RandomSource rng(1);
    bench::WriteBigTest(argv[2], "", rng);
    return 0;
  }
  if (argc == 5 && mode == "--write-wide-test") {
    WriteWideTest(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
