// orvnet stat print: the viewer's printed layouts into a PDF without a
// display, handed over to orvnet-qt; never replacing a file without --force.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "model/Cp1251.h"
#include "orvnet/RunOrvnet.h"
#include "settings/GlobalOptionsUnit.h"
#include "statistics/StatisticUnit.h"
#include "support/TempDir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::RunOrvnet;

// The text of a PDF (poppler's pdftotext), empty when it cannot be read.
std::string PdfText(const fs::path& pdf) {
  // pdftotext -layout writes the text to stdout ("-"). Its stderr is discarded, so a failure shows
  // up only as empty text.
  std::string text;
  const std::string command =
      "pdftotext -layout " + test::ShellQuote(pdf.string()) + " - 2>/dev/null";
  // pclose is the deleter, so the pipe is closed on every return.
  std::unique_ptr<FILE, int (*)(FILE*)> p(::popen(command.c_str(), "r"), ::pclose);
  // If popen fails, the text is empty, and the searches that follow fail with it printed.
  if (!p) return text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p.get())) > 0;)
    text.append(buffer, n);
  return text;
}

class StatPrintCommand : public ::testing::Test {
 protected:
  // The test is skipped unless orvnet-qt sits next to ORVNET_BIN and pdftotext is on the PATH.
  void SetUp() override {
    if (!fs::exists(fs::path(ORVNET_BIN).parent_path() / "orvnet-qt"))
      GTEST_SKIP() << "built without the Qt programs: no orvnet-qt";
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "poppler-utils (pdftotext) is not installed";
    // No display: orvnet-qt paints offscreen by itself.
    const char* display = std::getenv("DISPLAY");
    // DISPLAY is saved for TearDown, then it and QT_QPA_PLATFORM are unset for the programs
    // started by the commands.
    if (display) display_ = display;
    ::unsetenv("DISPLAY");
    ::unsetenv("QT_QPA_PLATFORM");
    // The two names are stored out of alphabetical order, so a sorted layout visibly reorders
    // them. Each gets the mark 250 out of 500 and its own log line.
    TStatistic store((home_ / "Statistic.dat").string());
    for (const char* name : {"Борисов", "Алексеев"}) {
      TStatItem item;
      item.FIO = Utf8ToCp1251(name);
      item.TestName = Utf8ToCp1251("Физика");
      item.Mark = "250";
      item.BonusSys = "500";
      item.LogOfTest = Utf8ToCp1251(std::string("10:00:00 Журнал ") + name + "\r\n");
      ASSERT_TRUE(store.AddRecord(item));
    }
  }
  void TearDown() override {
    // Only DISPLAY is restored, and only if it was set. QT_QPA_PLATFORM stays unset.
    if (!display_.empty()) ::setenv("DISPLAY", display_.c_str(), 1);
  }
  test::CliResult Print(std::vector<std::string> args) {
    // "stat print" goes in front of the caller's arguments, and --home goes after them.
    args.insert(args.begin(), {"stat", "print"});
    args.insert(args.end(), {"--home", home_.path().string()});
    return RunOrvnet(args);
  }

  // The store's bytes, used to prove that a refused print left it untouched.
  std::string ReadStore() const { return test::ReadFileBytes(home_ / "Statistic.dat"); }

  test::TempDir home_;
  std::string display_;
};

TEST_F(StatPrintCommand, WritesBothLayoutsInTheViewersOrder) {
  const fs::path table = home_ / "table.pdf";
  auto r = Print({"--pdf", table.string(), "--table"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "printed 2 record(s) as a table to " + table.string() + "\n");
  const std::string tableText = PdfText(table);
  EXPECT_NE(tableText.find("ФИО"), std::string::npos) << tableText;
  // Sorted by name as the viewer opens: Алексеев first.
  EXPECT_LT(tableText.find("Алексеев"), tableText.find("Борисов")) << tableText;
  // The table layout carries no log.
  EXPECT_EQ(tableText.find("Журнал"), std::string::npos) << "no log in a table";

  const fs::path list = home_ / "list.pdf";
  // The field names match regardless of case ("fio"). The list layout prints "label: value" lines
  // and, with LogOfTest, the log lines.
  r = Print({"--pdf", list.string(), "--list", "--fields", "fio,Mark,LogOfTest"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string listText = PdfText(list);
  EXPECT_NE(listText.find("ФИО: Алексеев"), std::string::npos) << listText;
  EXPECT_NE(listText.find("Оценка: 250"), std::string::npos);
  EXPECT_NE(listText.find("10:00:00 Журнал Борисов"), std::string::npos);
  // The test-name field was not chosen, so its label is absent.
  EXPECT_EQ(listText.find("Название теста"), std::string::npos);
}

TEST_F(StatPrintCommand, RefusesBadInputAndKeepsFiles) {
  const fs::path kept = home_ / "kept.pdf";
  test::WriteFileBytes(kept, "mine");
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // Two of the cases target a.pdf, which is checked afterwards to show that no refusal created it.
  const Case cases[] = {
      {{"--pdf", kept.string()}, "exists (--force replaces it)"},
      {{"--pdf", (home_ / "a.pdf").string(), "--table", "--list"}, "exclude each other"},
      {{"--pdf", (home_ / "a.pdf").string(), "--fields", "FIO,Bogus"}, "unknown field 'Bogus'"},
      {{"--table"}, "needs --pdf FILE"},
      {{"--pdf", (home_ / "no" / "such" / "a.pdf").string()}, "could not write"},
  };
  for (const Case& c : cases) {
    const auto r = Print(c.args);
    EXPECT_EQ(r.exitCode, 1) << c.error;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
  }
  EXPECT_EQ(test::ReadFileBytes(kept), "mine");
  EXPECT_FALSE(fs::exists(home_ / "a.pdf"));
  // The store itself is never printed over, --force or not.
  const std::string store = ReadStore();
  // The store is protected even with --force and even though the target is a PDF.
  const auto over = Print({"--pdf", (home_ / "Statistic.dat").string(), "--force"});
  EXPECT_EQ(over.exitCode, 1);
  EXPECT_NE(over.err.find("never replaced"), std::string::npos) << over.err;
  EXPECT_EQ(ReadStore(), store);
  // With --force, the existing file is replaced, and the "%PDF-" header shows it became a PDF.
  const auto r = Print({"--pdf", kept.string(), "--force"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(test::ReadFileBytes(kept).substr(0, 5), "%PDF-");
}

}  // namespace
}  // namespace orv
