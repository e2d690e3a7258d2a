// orvnet stat export and stat summary, run as a user runs them.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "model/Cp1251.h"
#include "model/Random.h"
#include "orvnet/RunOrvnet.h"
#include "statistics/StatisticUnit.h"
#include "support/TempDir.h"

namespace orv {
namespace {

using test::ReadFileBytes;
using test::RunOrvnet;
using test::WriteFileBytes;

// Each test gets its own home_ folder, which holds the statistics store and the options, and its
// own out_ folder for the exported files. Run directs every command at home_, and AddRecords fills
// the store the commands read.
class StatExportCommand : public ::testing::Test {
 protected:
  // --home is appended after the caller's arguments, so every command uses the temporary store and
  // options.
  test::CliResult Run(std::vector<std::string> args) {
    args.push_back("--home");
    args.push_back(home_.path().string());
    return RunOrvnet(args);
  }
  void AddRecords() {
    // Rng is seeded with a fixed value before the store is written, so any use of it while the
    // records are added repeats from run to run.
    Rng().Seed(9);
    // This is the same Statistic.dat that the commands open under --home.
    TStatistic s((home_ / "Statistic.dat").string());
    struct {
      const char* fio;
      const char* test;
      const char* mark;
      const char* interrupt;
    } const records[] = {{"Борисов", "Физика", "100", "Нет"},
                         {"адамов", "Физика", "500", "Да"},
                         {"Власов", "Химия", "50", "Нет"}};
    // The records are chosen so the tests can check them. Lowercase "адамов" sorts first only when
    // case is ignored. The marks 100, 500 and 50 out of a BonusSys of 500 give shares of 0.2, 1.0
    // and 0.1. Only адамов is interrupted.
    for (const auto& r : records) {
      TStatItem item;
      // The literals are UTF-8 and the store holds CP1251, so each text field is converted.
      item.FIO = Utf8ToCp1251(r.fio);
      item.TestName = Utf8ToCp1251(r.test);
      item.BonusSys = "500";
      item.Mark = r.mark;
      item.Interrupt = Utf8ToCp1251(r.interrupt);
      // Each log is one CR LF line, "10:00:00 Начало <name>". The export tests search for that
      // prefix to tell whether logs were printed.
      item.LogOfTest = Utf8ToCp1251(std::string("10:00:00 Начало ") + r.fio + "\r\n");
      // A failing ASSERT_TRUE leaves only this helper, and the calling test then goes on.
      ASSERT_TRUE(s.AddRecord(item));
    }
  }
  // The text export's lines, in UTF-8, without their CR LF.
  std::vector<std::string> Lines(const std::filesystem::path& file) {
    // The bytes are decoded once from CP1251, so the expectations can stay in UTF-8.
    const std::string text = Cp1251ToUtf8(ReadFileBytes(file));
    std::vector<std::string> lines;
    std::size_t start = 0;
    // start moves past each CR LF. For example, "a\r\nb\r\n" gives "a" and "b" and ends with start
    // at 6, the size. A trailing fragment with no CR LF is not returned and leaves start short of
    // the size.
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
      lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "a line not ended by CR LF";
    return lines;
  }
  // rfind with position 0 only matches at the very start of a line. Matching lines keep their file
  // order.
  std::vector<std::string> Starting(const std::vector<std::string>& lines,
                                    const std::string& prefix) {
    std::vector<std::string> found;
    for (const auto& l : lines)
      if (l.rfind(prefix, 0) == 0) found.push_back(l);
    return found;
  }
  // home_ and out_ are separate folders, so out_ can also serve as a folder target without
  // touching the store.
  test::TempDir home_;
  test::TempDir out_;
};

TEST_F(StatExportCommand, TextInStartUpOrderWithTheViewersFields) {
  AddRecords();
  const auto file = out_ / "all.txt";
  // The first export runs with no options file written yet, so it uses the default options.
  const auto r = Run({"stat", "export", "--txt", file.string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "exported 3 record(s) to " + file.string() + "\n");
  auto lines = Lines(file);
  // Sorted by name (SortColIndexSt 0), ignoring case; every field and the
  // log, as the default options print them.
  EXPECT_EQ(Starting(lines, "ФИО: "),
            (std::vector<std::string>{"ФИО: адамов", "ФИО: Борисов", "ФИО: Власов"}));
  // Each of the three rows prints these labels, even though the records leave OtherInf and
  // HostName empty.
  EXPECT_EQ(Starting(lines, "Дополнительно (группа, филиал и др): ").size(), 3u);
  EXPECT_EQ(Starting(lines, "Сетевая идентификация: ").size(), 3u);
  EXPECT_EQ(Starting(lines, "10:00:00 Начало ").size(), 3u);

  // The viewer's choices: another sort column (which the viewer opens
  // decreasing; marks compare by value, 500 before 100 before 50), a field
  // left out, no log.
  ASSERT_EQ(Run({"options", "set", "SortColIndexSt=6", "PrintMark=false", "PrintLogOfTest=false"})
                .exitCode,
            0);
  // --force is needed because the first export already wrote this file.
  ASSERT_EQ(Run({"stat", "export", "--txt", file.string(), "--force"}).exitCode, 0);
  lines = Lines(file);
  // With sorting on marks in decreasing order, 500, 100 and 50 give адамов, Борисов, Власов. That
  // is the same order as sorting by name.
  EXPECT_EQ(Starting(lines, "ФИО: "),
            (std::vector<std::string>{"ФИО: адамов", "ФИО: Борисов", "ФИО: Власов"}));
  // PrintMark=false drops every "Оценка" line, and PrintLogOfTest=false drops the logs.
  EXPECT_EQ(Starting(lines, "Оценка: ").size(), 0u);
  EXPECT_EQ(Starting(lines, "10:00:00").size(), 0u);

  // The command line's own fields, and the log with them.
  struct Case {
    std::vector<std::string> args;
    // Only the first row's lines and the separators that follow are compared, not the whole file.
    std::vector<std::string> expected;  // the lines of the first row and what follows
  };
  // The options set above still apply, so адамов is the first row. "Mark,FIO" prints ФИО before
  // Оценка, so the printed order does not follow the argument order. The lowercase "interrupt" is
  // accepted. --log and the LogOfTest field each bring back the log despite PrintLogOfTest=false.
  const Case cases[] = {
      {{"--fields", "Mark,FIO"}, {"ФИО: адамов", "Оценка: 500", ""}},
      {{"--fields", "interrupt", "--log"},
       {"Прерван: Да", "------------------------- ЖУРНАЛ ----------------------------",
        "10:00:00 Начало адамов", "----------------------КОНЕЦ ЖУРНАЛА -------------------------",
        "", "", ""}},
      {{"--fields", "LogOfTest"},
       {"------------------------- ЖУРНАЛ ----------------------------", "10:00:00 Начало адамов",
        "----------------------КОНЕЦ ЖУРНАЛА -------------------------", "", "", ""}},
      {{"--fields", ""}, {"", "", ""}},  // no field: one empty line per row
  };
  // Each case replaces the previous export with --force.
  for (const Case& c : cases) {
    std::vector<std::string> args = {"stat", "export", "--txt", file.string(), "--force"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto e = Run(args);
    ASSERT_EQ(e.exitCode, 0) << e.err;
    lines = Lines(file);
    // Only as many lines as expected are kept. If the file is shorter, the vectors differ and the
    // check fails.
    lines.resize(std::min(lines.size(), c.expected.size()));
    // c.args[1] is the --fields value, which names the failing case.
    EXPECT_EQ(lines, c.expected) << c.args[1];
  }
}

TEST_F(StatExportCommand, NeverOverwritesWithoutForceAndRefusesBadArguments) {
  AddRecords();
  const auto file = out_ / "old.txt";
  // "old" must survive every refused case below, including those aimed at other paths.
  WriteFileBytes(file, "old");
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // The cases cover an existing file without --force in both formats, both formats or neither, a
  // folder even with --force, an unknown field (the message lists the accepted names), and a
  // parent folder that does not exist.
  const Case cases[] = {
      {{"--txt", file.string()}, "exists; --force replaces it"},
      {{"--xlsx", file.string()}, "exists; --force replaces it"},
      {{"--txt", file.string(), "--xlsx", file.string()}, "give one of --txt FILE and --xlsx FILE"},
      {{}, "give one of --txt FILE and --xlsx FILE"},
      {{"--txt", out_.path().string(), "--force"}, "is a folder"},
      {{"--txt", file.string(), "--force", "--fields", "FIO,Grade"},
       "unknown field 'Grade' (fields: FIO,OtherInf,TestName,DateOfTest,TimeOfTest,BonusSys,Mark,"
       "Interrupt,HostName,LogOfTest)"},
      {{"--txt", (out_ / "missing" / "e.txt").string()}, "could not be written: "},
  };
  // This writes the options file, so the next loop can try to export over it.
  ASSERT_EQ(Run({"options", "set", "PrintMark=true"}).exitCode, 0);  // writes ORVNet.cin
  // The store and the options file are refused even with --force. Their bytes are compared before
  // and after.
  for (const char* kept : {"Statistic.dat", "ORVNet.cin"}) {
    const auto path = home_ / kept;
    const std::string before = ReadFileBytes(path);
    const auto r = Run({"stat", "export", "--txt", path.string(), "--force"});
    EXPECT_EQ(r.exitCode, 1) << kept;
    EXPECT_NE(r.err.find("never replaced"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFileBytes(path), before);
  }
  for (const Case& c : cases) {
    std::vector<std::string> args = {"stat", "export"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = Run(args);
    EXPECT_EQ(r.exitCode, 1) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(ReadFileBytes(file), "old");
  }
}

TEST_F(StatExportCommand, WorkbookOfAllRows) {
  AddRecords();
  const auto file = out_ / "all.xlsx";
  // Asking for logs in a workbook still succeeds, but a warning is written to stderr.
  const auto r = Run({"stat", "export", "--xlsx", file.string(), "--fields", "FIO,Mark", "--log"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("a spreadsheet holds no logs"), std::string::npos) << r.err;
  // unzip -p prints the shared-strings part of the workbook to the pipe. This requires unzip on
  // the PATH.
  FILE* pipe = ::popen(("unzip -p '" + file.string() + "' xl/sharedStrings.xml").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string strings;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) strings.append(buf, n);
  ::pclose(pipe);
  // Searching for ">text<" matches a whole string element, so "50" cannot be found inside "500".
  for (const char* text : {"ФИО", "Оценка", "адамов", "Борисов", "Власов", "100", "500", "50"})
    EXPECT_NE(strings.find(std::string(">") + text + "<"), std::string::npos) << text;
  EXPECT_EQ(strings.find("Начало"), std::string::npos);  // no log
}

TEST_F(StatExportCommand, Summary) {
  // No store yet: nothing to export, an empty summary.
  EXPECT_EQ(Run({"stat", "export", "--txt", (out_ / "e.txt").string()}).exitCode, 1);
  const auto none = Run({"stat", "summary", "--json"});
  ASSERT_EQ(none.exitCode, 0) << none.err;
  EXPECT_EQ(nlohmann::json::parse(none.out)["Attempts"], 0);

  AddRecords();
  const auto all = Run({"stat", "summary", "--json"});
  ASSERT_EQ(all.exitCode, 0) << all.err;
  const auto j = nlohmann::json::parse(all.out);
  std::vector<std::string> keys;
  // nlohmann::json objects keep their keys sorted by default, so the expected key list is
  // alphabetical.
  for (const auto& [key, value] : j.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"Attempts", "Histogram", "Interrupted", "MeanShare",
                                            "MedianShare", "Scored"}));
  EXPECT_EQ(j["Attempts"], 3);
  EXPECT_EQ(j["Interrupted"], 1);
  EXPECT_EQ(j["Scored"], 3);
  // The shares are mark divided by BonusSys: 100/500 = 0.2, 500/500 = 1.0 and 50/500 = 0.1. Their
  // mean is 1.3/3, about 0.433.
  EXPECT_DOUBLE_EQ(j["MeanShare"].get<double>(), (0.2 + 1.0 + 0.1) / 3);
  // Sorted, the shares are 0.1, 0.2 and 1.0, so the middle one, 0.2, is the median.
  EXPECT_DOUBLE_EQ(j["MedianShare"].get<double>(), 0.2);
  // There are ten bins of width 0.1. Share 0.1 falls in bin 1, 0.2 in bin 2, and 1.0 in the last
  // bin, 9.
  EXPECT_EQ(j["Histogram"], nlohmann::json::parse("[0,1,1,0,0,0,0,0,0,1]"));

  // --test keeps only records with that test name. Химия has only Власов.
  const auto chemistry = Run({"stat", "summary", "--test", "Химия", "--json"});
  ASSERT_EQ(chemistry.exitCode, 0) << chemistry.err;
  EXPECT_EQ(nlohmann::json::parse(chemistry.out)["Attempts"], 1);

  // Физика has the shares 0.2 and 1.0. The mean is 0.6, and the median of two values is their
  // average, also 0.6. The histogram fills bins 2 and 9, and the text form prints three decimals.
  const auto text = Run({"stat", "summary", "--test", "Физика"});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  EXPECT_EQ(text.out,
            "attempts: 2\ninterrupted: 1\nscored: 2\nmean share: 0.600\nmedian share: 0.600\n"
            "histogram: 0 0 1 0 0 0 0 0 0 1\n");
}

}  // namespace
}  // namespace orv
