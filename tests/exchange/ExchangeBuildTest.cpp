// Writing what a reader took from an exchange file as a test: the checks,
// the attachment lookup and its fence, and the all-or-nothing write.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "exchange/ExchangeBuild.h"
#include "model/Cp1251.h"
#include "model/TestUnit.h"
#include "support/TempDir.h"

namespace orv::exchange {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// Converts a UTF-8 literal to the Windows-1251 bytes the model keeps, so an expected caption can
// be compared byte for byte with what TZipTest returns.
std::string W(std::string_view utf8) {
  return Utf8ToCp1251(utf8);
}

TExchangeQuestion Question(int line, std::uint8_t kind, std::vector<std::int64_t> priors) {
  TExchangeQuestion q;
  q.Line = line;
  q.QuestType = kind;
  q.Text = "Q" + std::to_string(line);
  q.Priority = {1, line};
  for (std::size_t i = 0; i < priors.size(); ++i) {
    TExchangeAnswer a;
    a.Line = line + 1 + static_cast<int>(i);
    a.Text = "A" + std::to_string(i);
    a.Prior = {priors[i], a.Line};
    q.Answers.push_back(a);
  }
  return q;
}

// Returns only the bare names of the folder's direct entries, sorted, so that two listings compare
// equal whatever order the directory iterator yields.
std::vector<fs::path> Listing(const fs::path& dir) {
  std::vector<fs::path> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ExchangeBuild, ValuesOutOfTheirRangesAreErrorsOfTheirLines) {
  struct Case {
    const char* what;
    TExchangeQuestion q;
    int line;  // of the error; 0: no error
  };
  auto longText = Question(1, qtSingle, {10});
  longText.Text.assign(65536, 'x');
  longText.TextLine = 4;
  auto priority = Question(3, qtSingle, {10});
  priority.Priority = {11, 5};
  auto limit = Question(3, qtSingle, {10});
  limit.TimeLimit = {-1, 6};
  auto width = Question(3, qtSingle, {10});
  width.Attach.Width = {65536, 9};
  std::vector<std::int64_t> many(256, 1);
  Case cases[] = {
      {"single 0..10", Question(10, qtSingle, {0, 11}), 12},
      {"single, negative", Question(10, qtSingle, {-1, 10}), 11},
      {"multiple -10..10", Question(20, qtMultiple, {-10, 10}), 0},
      {"multiple below -10", Question(20, qtMultiple, {-11, 10}), 21},
      {"input -10..10", Question(30, qtInput, {10, 11}), 32},
      {"sequence ordinals 0..n-1", Question(40, qtSequence, {0, 1, 2}), 0},
      {"sequence ordinal n", Question(40, qtSequence, {0, 3, 1}), 42},
      {"text over 65535 bytes", longText, 4},
      {"question priority 11", priority, 5},
      {"time limit -1", limit, 6},
      {"width 65536", width, 9},
      {"256 answers", Question(100, qtMultiple, many), 100 + 1 + 255},
  };
  // Each case gets a fresh test and a fresh report, so errors from one case never count toward the
  // next.
  for (const Case& c : cases) {
    TExchangeTest t;
    t.Questions = {c.q};
    TExchangeReport report;
    CheckExchangeTest(t, report);
    if (c.line == 0) {
      EXPECT_FALSE(report.Failed()) << c.what << ": " << Cp1251ToUtf8(report.Text());
      continue;
    }
    // This check stops the test when there is more than one error, because the line check below
    // would then be ambiguous.
    ASSERT_EQ(report.ErrorCount(), 1) << c.what << ": " << Cp1251ToUtf8(report.Text());
    for (const TReportLine& l : report.Lines())
      if (l.Severity == TReportLine::Error) {
        EXPECT_EQ(l.Line, c.line) << c.what;
      }
  }
}

TEST(ExchangeBuild, QuestionsThatCannotGiveAMarkAreTold) {
  TExchangeTest t;
  // The all-zero single choice and the input question with no answers cannot give a mark. The
  // multiple-choice question has a positive answer, so only two report lines are expected.
  t.Questions = {Question(1, qtSingle, {0, 0}), Question(5, qtInput, {}),
                 Question(9, qtMultiple, {-2, 3})};
  TExchangeReport report;
  CheckExchangeTest(t, report);
  // These findings must not fail the check. They are told at the question's line, in question
  // order.
  EXPECT_FALSE(report.Failed());
  ASSERT_EQ(report.Lines().size(), 2u) << Cp1251ToUtf8(report.Text());
  EXPECT_EQ(report.Lines()[0].Line, 1);
  EXPECT_EQ(report.Lines()[1].Line, 5);
}

TEST(ExchangeBuild, AFailedImportLeavesTheTargetAndNothingElse) {
  TempDir dir;
  const fs::path target = dir / "test.ts2";
  // A target that already exists, so the test can prove that a failed import leaves its bytes
  // untouched.
  WriteFileBytes(target, "the examiner's old test");
  const auto before = Listing(dir.path());

  TExchangeTest bad;
  bad.Questions = {Question(1, qtSingle, {10}), Question(7, qtSingle, {12})};
  TExchangeReport report;
  EXPECT_FALSE(WriteImportedTest(bad, dir / "source.txt", target, {}, report));
  EXPECT_EQ(report.Lines().at(0).Line, 8);
  EXPECT_EQ(ReadFileBytes(target), "the examiner's old test");
  // The listing must be unchanged: no temporary file or lock file may stay beside the target.
  EXPECT_EQ(Listing(dir.path()), before);

  // A full disk while the test is written: the same.
  SetWriteFailureAfter(2000);
  TExchangeTest good;
  for (int i = 0; i < 50; ++i) good.Questions.push_back(Question(i * 3 + 1, qtSingle, {10, 0}));
  TExchangeReport full;
  const bool written = WriteImportedTest(good, dir / "source.txt", target, {}, full);
  SetWriteFailureAfter(std::nullopt);
  EXPECT_FALSE(written);
  EXPECT_TRUE(full.Failed());
  EXPECT_EQ(ReadFileBytes(target), "the examiner's old test");
  std::vector<fs::path> after = Listing(dir.path());
  // The target's lock file may outlive the failed write, so it is left out of the listing before
  // comparing. Anything else new would fail the check.
  std::erase(after, fs::path(".test.ts2.lock"));
  EXPECT_EQ(after, before);

  // And a good import replaces it whole.
  TExchangeReport ok;
  ASSERT_TRUE(WriteImportedTest(good, dir / "source.txt", target, {}, ok)) << ok.Text();
  TZipTest t;
  ASSERT_TRUE(t.Open(target.string(), ""));
  EXPECT_EQ(t.QuestCount(), 50);
  // The caption is built from a fixed prefix and the source file's path.
  EXPECT_EQ(t.GetCaption(), W("Импортирован из ") + Utf8ToCp1251((dir / "source.txt").string()));
}

// An import stopped half-way in a child process (its test partly written
// beside the target) until the parent kills it. Returns the child once it
// is there.
pid_t ImportStoppedHalfWay(const TExchangeTest& t, const fs::path& target) {
  // The child uses this pipe to tell the parent that it has stopped with a partly written test on
  // disk.
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    TImportOptions options;
    // The questions' progress: the test is there, with its lock file.
    options.OnProgress = [&](int percent) {
      if (percent <= 0 || percent >= 100) return;
      // If the byte cannot be sent, the child exits instead of sleeping. The parent then sees end
      // of file and returns -1.
      if (write(fds[1], "i", 1) != 1) _exit(4);
      for (;;) pause();
    };
    TExchangeReport report;
    WriteImportedTest(t, target.parent_path() / "source.txt", target, options, report);
    _exit(3);  // never reached: the import stops half-way
  }
  // The parent closes its own write end. If the child exits without signalling, read returns 0
  // instead of blocking forever.
  close(fds[1]);
  char c;
  // A failed fork, with pid -1, also counts as not started.
  const bool started = pid > 0 && read(fds[0], &c, 1) == 1;
  close(fds[0]);
  return started ? pid : -1;
}

// A killed import (whatever the signal) leaves its partly written test and
// that test's lock file; the next import into the folder removes them, and
// never the files of an import still running.
TEST(ExchangeBuild, WhatAKilledImportLeftGoesWithTheNextImport) {
  TExchangeTest t;
  // Forty questions give the progress callback a value strictly between 0 and 100 to stop at.
  for (int i = 0; i < 40; ++i) t.Questions.push_back(Question(i * 3 + 1, qtSingle, {10, 0}));
  const struct {
    const char* name;
    int signal;
  } cases[] = {{"SIGKILL", SIGKILL}, {"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}};
  // Each signal runs in its own fresh folder, so the leftovers of one case cannot mask another.
  for (const auto& c : cases) {
    TempDir dir;
    const fs::path target = dir / "test.ts2";
    const pid_t killed = ImportStoppedHalfWay(t, target);
    ASSERT_GT(killed, 0) << c.name;
    ASSERT_EQ(kill(killed, c.signal), 0);
    int status = 0;
    ASSERT_EQ(waitpid(killed, &status, 0), killed);
    // The child must have died from this very signal, not from one of its _exit calls.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << c.name;
    const std::vector<fs::path> left = Listing(dir.path());
    ASSERT_FALSE(left.empty()) << c.name << ": the import left nothing";

    // A second import is stopped half-way into another target. Its files are the names that were
    // not already in the first listing.
    const pid_t running = ImportStoppedHalfWay(t, dir / "other.ts2");
    ASSERT_GT(running, 0);
    std::vector<fs::path> runningFiles;
    for (const fs::path& f : Listing(dir.path()))
      if (std::find(left.begin(), left.end(), f) == left.end()) runningFiles.push_back(f);
    ASSERT_FALSE(runningFiles.empty());

    TExchangeReport report;
    // The new import must remove the killed import's leftovers while leaving alone the files of
    // the import that is still running.
    ASSERT_TRUE(WriteImportedTest(t, dir / "source.txt", target, {}, report)) << c.name;
    std::vector<fs::path> expected = runningFiles;
    expected.push_back("test.ts2");
    expected.push_back(".test.ts2.lock");  // the target's own, which stays
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Listing(dir.path()), expected) << c.name;

    // The stopped child would otherwise sleep forever, so it is killed and reaped.
    kill(running, SIGKILL);
    waitpid(running, &status, 0);
  }
}

// With attachments allowed from anywhere, one whose file turns out not to be
// readable (a /proc file) is left out of the question with a warning, and
// the test exports.
TEST(ExchangeBuild, AnAttachmentThatCannotBeReadIsLeftOutWholly) {
  TempDir dir;
  // The .jpg name passes the kind check, but the link leads to a /proc file outside the folder.
  fs::create_symlink("/proc/self/status", dir / "status.jpg");
  WriteFileBytes(dir / "fine.jpg", "a picture");
  TExchangeTest t;
  TExchangeQuestion q = Question(1, qtSingle, {10, 0});
  // Only the question's attachment is bad. The answer's good one shows that just the unreadable
  // attachment is dropped.
  q.Attach.Path = "status.jpg";
  q.Answers[1].Attach.Path = "fine.jpg";
  t.Questions = {q};
  TImportOptions options;
  // Without AllowOutside, the link would be refused as an error, as link.jpg is in the next test,
  // before any read is tried.
  options.AllowOutside = true;
  TExchangeReport report;
  const fs::path target = dir / "out.ts2";
  ASSERT_TRUE(WriteImportedTest(t, dir / "source.txt", target, options, report))
      << Cp1251ToUtf8(report.Text());
  // The single report line must be a warning, so the import still succeeds.
  ASSERT_EQ(report.Lines().size(), 1u) << Cp1251ToUtf8(report.Text());
  EXPECT_EQ(report.Lines()[0].Severity, TReportLine::Warning);

  TZipTest read;
  ASSERT_TRUE(read.Open(target.string(), ""));
  TTestQuestion back;
  read.ReadQuestion(0, back);
  ASSERT_EQ(read.LastError(), zeNone);
  EXPECT_EQ(back.AttachFile, kNoAttachFile);
  EXPECT_NE(back.Answers[1].AttachFile, kNoAttachFile);

  TExportSource exported;
  TExchangeReport exportReport;
  // Exporting the written test must also succeed, so the dropped attachment leaves nothing behind
  // that would break loading.
  EXPECT_TRUE(LoadForExport(target, "", dir / "out.txt", exported, exportReport))
      << Cp1251ToUtf8(exportReport.Text());
}

// Attachments: where they are looked for, and the fence around the
// source's folder.
TEST(ExchangeBuild, AttachmentsAreTakenFromInsideTheSourcesFolderOnly) {
  TempDir dir;
  const fs::path src = dir / "bank";
  // A source folder, bank, holds bank.txt and a bank.txt.files folder beside it. A private folder
  // sits outside the fence.
  fs::create_directories(src / "bank.txt.files");
  fs::create_directories(src / "pics");
  fs::create_directories(dir / "private");
  WriteFileBytes(src / "pics" / "a.jpg", "relative");
  WriteFileBytes(src / "bank.txt.files" / "B.JPG", "beside");
  WriteFileBytes(src / "c.wav", "in the folder");
  WriteFileBytes(src / "notes.txt", "not an attachment kind");
  WriteFileBytes(dir / "private" / "key.jpg", "secret");
  // A link inside the source folder that leads outside it. The cases expect it to be refused like
  // a direct outside path.
  fs::create_symlink(dir / "private" / "key.jpg", src / "link.jpg");

  // The cases show the lookup order. A path is tried relative to the source's folder. An absolute
  // path inside the folder is taken as is. A path from elsewhere is found by its name in
  // bank.txt.files or in the folder itself. A file of a non-attachment kind, or a missing file, is
  // a warning. Anything outside the folder is an error unless allowOutside is set.
  struct Case {
    std::string path;
    bool allowOutside;
    const char* taken;  // the attachment's bytes; nullptr: none
    TReportLine::Kind severity;
  } cases[] = {
      {"pics/a.jpg", false, "relative", TReportLine::Note},
      {(src / "pics" / "a.jpg").string(), false, "relative", TReportLine::Note},
      {"C:\\old\\place\\bank.txt.files\\B.JPG", false, "beside", TReportLine::Note},
      {"/gone/c.wav", false, "in the folder", TReportLine::Note},
      {"notes.txt", false, nullptr, TReportLine::Warning},
      {"missing.jpg", false, nullptr, TReportLine::Warning},
      {(dir / "private" / "key.jpg").string(), false, nullptr, TReportLine::Error},
      {"../private/key.jpg", false, nullptr, TReportLine::Error},
      {"link.jpg", false, nullptr, TReportLine::Error},
      {(dir / "private" / "key.jpg").string(), true, "secret", TReportLine::Note},
      {"/dev/zero.wav", false, nullptr, TReportLine::Warning},
  };
  for (const Case& c : cases) {
    TExchangeTest t;
    TExchangeQuestion q = Question(1, qtSingle, {10});
    q.Attach.Path = c.path;
    q.Attach.Line = 3;
    t.Questions = {q};
    TImportOptions options;
    options.AllowOutside = c.allowOutside;
    TExchangeReport report;
    const fs::path target = dir / "out.ts2";
    const bool ok = WriteImportedTest(t, src / "bank.txt", target, options, report);
    SCOPED_TRACE(c.path);
    // The write succeeds exactly when the case expects no error.
    EXPECT_EQ(ok, c.severity != TReportLine::Error) << Cp1251ToUtf8(report.Text());
    if (c.severity == TReportLine::Note)
      EXPECT_TRUE(report.Lines().empty()) << Cp1251ToUtf8(report.Text());
    else {
      ASSERT_EQ(report.Lines().size(), 1u) << Cp1251ToUtf8(report.Text());
      EXPECT_EQ(report.Lines()[0].Severity, c.severity);
      EXPECT_EQ(report.Lines()[0].Line, 3);
    }
    if (!ok) continue;
    TZipTest read;
    // Attachments are extracted, so AttachFile names a real file whose bytes can be compared.
    read.ExtractAttaches = true;
    ASSERT_TRUE(read.Open(target.string(), ""));
    TTestQuestion back;
    read.ReadQuestion(0, back);
    if (c.taken)
      EXPECT_EQ(ReadFileBytes(back.AttachFile), c.taken);
    else
      EXPECT_EQ(back.AttachFile, kNoAttachFile);
  }
}

}  // namespace
}  // namespace orv::exchange
