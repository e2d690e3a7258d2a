// Peak memory of an import against the size of its input: ordinary text
// files and workbooks of growing size beside workbooks made to take memory
// out of all proportion to their size (one shared string in every row,
// nesting a million deep, a legacy workbook with a DIFAT chain that names
// its sectors again and again, a legacy sheet of the largest dimensions).
// Each import runs in a child process; its peak resident size (and that of
// the legacy reader's own child) is taken from getrusage and printed with
// the input's size. Not a Google Benchmark: one line per input, run from a
// Release build:
//   bench/bench_import_memory [work folder]
// With "--corpus FOLDER" it writes small copies of the crafted inputs into
// the fuzz seed corpus instead (FOLDER/xlsx, FOLDER/xls), named after what
// they broke.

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

// Imports `source` into a test in a child; the child's peak resident size
// (its own or its reader child's, whichever is larger) and its size at the
// start, in kilobytes.
bool Measure(const fs::path& source, const fs::path& target, long& startKb, long& peakKb,
             bool& imported) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    close(fds[0]);
    const long start = MaxRssKb(RUSAGE_SELF);
    orv::exchange::TImportOptions options;
    orv::exchange::TExchangeReport report;
    const bool ok = orv::exchange::ImportTest(source, target, options, report);
    const long peak = std::max(MaxRssKb(RUSAGE_SELF), MaxRssKb(RUSAGE_CHILDREN));
    const long values[3] = {start, peak, ok ? 1 : 0};
    if (write(fds[1], values, sizeof values) != sizeof values) _exit(2);
    _exit(0);
  }
  close(fds[1]);
  long values[3] = {};
  const bool got = read(fds[0], values, sizeof values) == sizeof values;
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  startKb = values[0];
  peakKb = values[1];
  imported = values[2] == 1;
  return got;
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
  const fs::path dir = fs::absolute(argc > 1 ? argv[1] : ".") /
                       ("orv-bench-import-memory-" + std::to_string(getpid()));
  fs::create_directories(dir);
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

  std::printf("%-58s %12s %10s %12s %s\n", "input", "input bytes", "peak MiB", "above start",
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
    if (!Measure(source, dir / "t.ts2", start, peak, imported)) {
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
