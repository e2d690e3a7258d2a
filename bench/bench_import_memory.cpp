// Peak memory of an import against the size of its input: ordinary text
// files and workbooks of growing size beside workbooks made to take memory
// out of all proportion to their size (one shared string in every row,
// nesting a million deep, a legacy workbook with a DIFAT chain that names
// its sectors again and again, a legacy sheet of the largest dimensions).
// Each import runs in a process of its own; its peak resident size (and
// that of the legacy reader's own child) is taken from getrusage and printed
// with the input's size and the process's size before the import. Not a Google Benchmark: one line
// per input, run from a Release build:
//   bench/bench_import_memory [work folder]
// With "--corpus FOLDER" it writes small copies of the crafted inputs into
// the fuzz seed corpus instead (FOLDER/xlsx, FOLDER/xls), named after what
// they broke.

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "exchange/Exchange.h"
#include "support/CraftedWorkbooks.h"

namespace {

namespace fs = std::filesystem;
namespace crafted = orv::test::crafted;

struct Case {
  std::string Name;
  std::string FileName;
  std::function<std::string()> Make;
};

// A text exchange file of `questions` questions with four answers each.
std::string OrdinaryText(int questions) {
  std::string t = "Заголовок теста: memory\r\n";
  for (int q = 0; q < questions; ++q) {
    t += "[НОВЫЙ ВОПРОС]\r\nВопрос: Question " + std::to_string(q) + " about item " +
         std::to_string(q * 7919 % 10007) + "\r\nПриоритет: 5\r\n";
    for (int a = 0; a < 4; ++a)
      t += "[- новый ответ -]\r\nОтвет: Answer " + std::to_string(a) + " to " +
           std::to_string(q * 31 % 977) + "\r\nПриоритет: " + (a == 0 ? "10" : "0") + "\r\n";
  }
  return t;
}

long MaxRssKb(int who) {
  rusage r{};
  getrusage(who, &r);
  return r.ru_maxrss;
}

// This process's own peak resident size (VmHWM), in kilobytes. Unlike
// ru_maxrss it starts afresh with the program: a process started from a
// large one does not inherit that one's peak.
long PeakKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return MaxRssKb(RUSAGE_SELF);
}

// The import itself, in a process of its own (started by Measure): prints
// its resident size at the start and its peak (its own or its reader
// child's, whichever is larger), in kilobytes, and whether it imported.
int ImportAndReport(const char* source, const char* target) {
  const long start = PeakKb();
  orv::exchange::TImportOptions options;
  orv::exchange::TExchangeReport report;
  const bool ok = orv::exchange::ImportTest(source, target, options, report);
  // The legacy reader's child has a fresh peak of its own too (it is forked
  // from this small process).
  const long peak = std::max(PeakKb(), MaxRssKb(RUSAGE_CHILDREN));
  std::printf("%ld %ld %d\n", start, peak, ok ? 1 : 0);
  return 0;
}

// Runs ImportAndReport in a new process. posix_spawn shares this process's
// memory until the program is loaded anew, so the new process's peak is its
// own and not this one's (a fork would count the inputs made here).
bool Measure(const char* self, const fs::path& source, const fs::path& target, long& startKb,
             long& peakKb, bool& imported) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  const std::string s = source.string(), t = target.string();
  char* argv[] = {const_cast<char*>(self), const_cast<char*>("--import"),
                  const_cast<char*>(s.c_str()), const_cast<char*>(t.c_str()), nullptr};
  pid_t child = 0;
  const int rc = posix_spawn(&child, self, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return false;
  }
  char buffer[128] = {};
  const ssize_t n = read(fds[0], buffer, sizeof buffer - 1);
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  int ok = 0;
  if (n <= 0 || std::sscanf(buffer, "%ld %ld %d", &startKb, &peakKb, &ok) != 3) return false;
  imported = ok == 1;
  return true;
}

}  // namespace

// The crafted inputs at the sizes a fuzzer mutates quickly.
int WriteCorpus(const fs::path& corpus) {
  const auto put = [&](const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::printf("%s: %zu bytes\n", file.c_str(), bytes.size());
  };
  put(corpus / "xlsx" / "shared-string-in-every-row.xlsx", crafted::SharedStringBomb(60000, 200));
  put(corpus / "xlsx" / "nesting-100000-deep.xlsx", crafted::DeepNesting(100000));
  put(corpus / "xlsx" / "formula-without-value.xlsx",
      crafted::Xlsx("<row r=\"8\"><c r=\"A8\" t=\"inlineStr\"><is><t>+</t></is></c>"
                    "<c r=\"B8\"><f>1+1</f></c></row>"));
  put(corpus / "xls" / "difat-chain-naming-sectors-again.xls", crafted::DifatChainXls(64 << 10));
  return 0;
}

int main(int argc, char** argv) {
  if (argc > 2 && std::string(argv[1]) == "--corpus") return WriteCorpus(argv[2]);
  if (argc > 3 && std::string(argv[1]) == "--import") return ImportAndReport(argv[2], argv[3]);
  const fs::path dir = fs::absolute(argc > 1 ? argv[1] : ".") /
                       ("orv-bench-import-memory-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string self = fs::canonical("/proc/self/exe").string();
  std::vector<Case> cases;
  for (int n : {100, 1000, 10000})
    cases.push_back(
        {"text, " + std::to_string(n) + " questions", "q.txt", [n] { return OrdinaryText(n); }});
  for (int n : {100, 1000, 10000})
    cases.push_back({"xlsx, " + std::to_string(n) + " questions", "q.xlsx",
                     [n] { return crafted::OrdinaryXlsx(n); }});
  for (int rows : {1000, 10000, 100000})
    cases.push_back({"xlsx, one 60000-letter shared string in " + std::to_string(rows) + " rows",
                     "s.xlsx", [rows] { return crafted::SharedStringBomb(60000, rows); }});
  for (std::size_t depth : {100000u, 1000000u, 10000000u})
    cases.push_back({"xlsx, nesting " + std::to_string(depth) + " deep", "n.xlsx",
                     [depth] { return crafted::DeepNesting(depth); }});
  for (std::size_t mb : {2u, 8u})
    cases.push_back({"xls, DIFAT chain naming its sectors again", "d.xls",
                     [mb] { return crafted::DifatChainXls(mb << 20); }});

  std::printf("%-58s %12s %10s %12s %s\n", "input", "input bytes", "peak MiB", "import's own",
              "import");
  for (const Case& c : cases) {
    const fs::path source = dir / c.FileName;
    std::size_t size = 0;
    {
      const std::string bytes = c.Make();
      size = bytes.size();
      std::ofstream(source, std::ios::binary)
          .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    long start = 0, peak = 0;
    bool imported = false;
    if (!Measure(self.c_str(), source, dir / "t.ts2", start, peak, imported)) {
      std::printf("%-58s measurement failed\n", c.Name.c_str());
      continue;
    }
    std::printf("%-58s %12zu %10.1f %9.1f MiB %s\n", c.Name.c_str(), size, peak / 1024.0,
                (peak - start) / 1024.0, imported ? "imported" : "refused");
    std::fflush(stdout);
    fs::remove(source);
    fs::remove(dir / "t.ts2");
  }
  fs::remove_all(dir);
  return 0;
}
